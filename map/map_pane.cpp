#include "map/map_pane.h"

#include <QLabel>
#include <QPointer>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineView>

#include "community/number_text.h"
#include "map/map_page.h"

namespace velmora {

MapPane::MapPane(PageHost& pages, QWidget* parent)
    : QWidget(parent), pages_(pages), view_(make_web_view("map_web_view")),
      drawing_note_(new QLabel(this)) {
    setObjectName("map_pane");
    // The smallest map that can still be read and clicked.
    view_->setMinimumSize(320, 200);
    view_->setToolTip("");
    drawing_note_->setObjectName("map_drawing_note");
    drawing_note_->setAlignment(Qt::AlignCenter);
    drawing_note_->setAttribute(Qt::WA_TransparentForMouseEvents);
    drawing_note_->setStyleSheet("QLabel { background: rgb(240,240,240); color: #2a3f5f; }");
    drawing_note_->hide();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
    // The view's first page draws the map as it loads; until then the note says what comes.
    connect(view_, &QWebEngineView::loadFinished, this, [this](bool ok) {
        drawing_note_->hide();
        webgl_ = false;
        if (!ok) return;
        const QPointer<MapPane> self(this);
        view_->page()->runJavaScript("!!(window.velmoraMap && velmoraMap.usesWebGL())",
                                     [self](const QVariant& webgl) {
                                         if (self) self->webgl_ = webgl.toBool();
                                     });
    });
}

void MapPane::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The note stands over the whole view, outside the layout.
    drawing_note_->setGeometry(rect());
}

void MapPane::show_map(const PageText& page, const std::string& in_place_script,
                       std::size_t tract_count) {
    if (view_->url().isEmpty()) {
        drawing_note_->setText(
            QString::fromStdString("Drawing " + grouped_count(tract_count) + " tracts\u2026"));
        drawing_note_->show();
        drawing_note_->raise();
    }
    // Only the WebGL map takes a new figure in place quickly; the geographic one redraws its
    // points faster from a fresh load.
    pages_.show(view_, kMapPageFile, page,
                webgl_ ? QString::fromStdString(in_place_script) : QString());
}

void MapPane::draw_overlay(const std::string& script) {
    pages_.run(view_, QString::fromStdString(script));
}

void MapPane::zoom_to(const MapRanges& ranges) {
    pages_.run(view_, QString::fromStdString(zoom_script(ranges)));
}

} // namespace velmora
