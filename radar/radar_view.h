#pragma once

#include "radar/radar_page.h"

namespace velmora {

// What the controller asks of the radar chart.
class RadarView {
  public:
    virtual ~RadarView() = default;
    // Shows the radar page of these traces (written as radar.html).
    virtual void show_radar(const RadarTraces& traces) = 0;
};

} // namespace velmora
