#include "radar/radar_pane.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWebEngineView>

namespace velmora {

RadarPane::RadarPane(PageHost& pages, QWidget* parent)
    : QWidget(parent), pages_(pages), view_(make_web_view("radar_web_view")),
      markup_(radar_page_markup()) {
    setObjectName("radar_box");
    // The smallest chart whose axes can still be read.
    view_->setMinimumSize(320, 200);
    auto* title = new QLabel("Community Risk Radar");
    title->setObjectName("radar_title");
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    auto* wrapper = new QVBoxLayout(this);
    wrapper->setObjectName("radar_wrapper");
    wrapper->addWidget(title);
    wrapper->addWidget(view_);
}

void RadarPane::show_radar(const RadarTraces& traces) {
    // The chart changes in place: the view goes on showing the old one until the new one is
    // drawn, so a hover never blanks it.
    const PlotlyFigure figure = radar_figure(traces);
    const QString in_place =
        fresh_ ? QString() : QString::fromStdString(radar_update_script(figure));
    fresh_ = false;
    pages_.show(view_, kRadarPageFile, radar_page_text(figure, markup_), in_place);
}

void RadarPane::set_data_sources(std::string_view sources_html) {
    markup_ = radar_page_markup(sources_html);
    fresh_ = true;
}

} // namespace velmora
