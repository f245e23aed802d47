#include "map/map_pane.h"

#include <QVBoxLayout>
#include <QWebEngineView>

#include "map/map_page.h"

namespace velmora {

MapPane::MapPane(PageHost& pages, QWidget* parent)
    : QWidget(parent), pages_(pages), view_(make_web_view("map_view")) {
    setObjectName("map_pane");
    // The smallest map that can still be read and clicked.
    view_->setMinimumSize(320, 200);
    view_->setToolTip("");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
}

void MapPane::show_map(const PageText& page) {
    pages_.show(view_, kMapPageFile, page);
}

void MapPane::draw_overlay(const std::string& script) {
    pages_.run(view_, QString::fromStdString(script));
}

void MapPane::zoom_to(const MapRanges& ranges) {
    pages_.run(view_, QString::fromStdString(zoom_script(ranges)));
}

} // namespace velmora
