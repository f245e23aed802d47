#pragma once

#include <QFont>
#include <QRectF>

#include "radar/radar_page.h"

class QPainter;

namespace velmora {

// Draws one tract's radar chart into `area` with the painter, as the radar page shows it: the
// twenty axes from "Composite Risk" at three o'clock counter-clockwise, the radial axis 0 to 100
// with rings every 20, the faint baseline shape, the tract's shape in its colour, and its name
// in a legend at the top right. Text uses `font` (its size included), so the chart reads alike
// on screen and paper.
void draw_radar_chart(QPainter& painter, const QRectF& area, const RadarTrace& tract,
                      const QFont& font);

} // namespace velmora
