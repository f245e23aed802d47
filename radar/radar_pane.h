#pragma once

#include <string>
#include <string_view>

#include <QWidget>

#include "radar/radar_view.h"
#include "web/web_view.h"

class QWebEngineView;

namespace velmora {

// The radar chart: the bold title "Community Risk Radar" over one web view showing the radar
// page. It owns both; the page's Clear Selected Tracts button calls the bridge.
class RadarPane : public QWidget, public RadarView {
  public:
    explicit RadarPane(PageHost& pages, QWidget* parent = nullptr);

    void show_radar(const RadarTraces& traces) override;
    // The data-source block of the Tool Info panel from the next page on (data_sources_html),
    // which is loaded afresh, since a chart taken in place keeps the panel it has.
    void set_data_sources(std::string_view sources_html);

    QWebEngineView* view() const { return view_; }

  private:
    PageHost& pages_;
    QWebEngineView* view_;
    std::string markup_; // what every page carries after its chart (radar_page_markup)
    bool fresh_ = false; // the next page is loaded, not taken in place
};

} // namespace velmora
