#pragma once

#include <QWidget>

#include "map/map_view.h"
#include "web/web_view.h"

class QLabel;
class QWebEngineView;

namespace velmora {

// The map: one web view showing the map page. It owns the view; the page's own script reports
// hovers and clicks through the bridge.
class MapPane : public QWidget, public MapView {
  public:
    explicit MapPane(PageHost& pages, QWidget* parent = nullptr);

    void show_map(const PageText& page, const std::string& in_place_script,
                  std::size_t tract_count) override;
    void draw_overlay(const std::string& script) override;
    void zoom_to(const MapRanges& ranges) override;

    QWebEngineView* view() const { return view_; }

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    PageHost& pages_;
    QWebEngineView* view_;
    // Stands over the view until the first map is drawn.
    QLabel* drawing_note_;
    // Whether the page shown draws the map with WebGL.
    bool webgl_ = false;
};

} // namespace velmora
