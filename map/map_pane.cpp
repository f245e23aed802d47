#include "map/map_pane.h"

#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineView>

#include "map/map_page.h"

namespace velmora {

MapPane::MapPane(ShowPage show_page, QWidget* parent)
    : QWidget(parent), show_page_(std::move(show_page)), view_(make_web_view("map_view")) {
    setObjectName("map_pane");
    // The smallest map that can still be read and clicked.
    view_->setMinimumSize(320, 200);
    view_->setToolTip("");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
}

void MapPane::show_map(const std::string& page) {
    show_page_(view_, kMapPageFile, page);
}

void MapPane::draw_overlay(const std::string& script) {
    view_->page()->runJavaScript(QString::fromStdString(script));
}

void MapPane::zoom_to(const MapRanges& ranges) {
    view_->page()->runJavaScript(QString::fromStdString(zoom_script(ranges)));
}

} // namespace velmora
