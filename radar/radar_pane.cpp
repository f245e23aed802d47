#include "radar/radar_pane.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWebEngineView>

namespace velmora {

RadarPane::RadarPane(ShowPage show_page, QWidget* parent)
    : QWidget(parent), show_page_(std::move(show_page)), view_(make_web_view("radar_view")) {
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
    show_page_(view_, kRadarPageFile, build_radar_html(traces));
}

} // namespace velmora
