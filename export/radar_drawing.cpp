/*
 * Paints one tract's radar chart with a QPainter on any paint device, sized from that device's
 * font metrics and DPI. draw_radar_chart first sets the radius from the room the widest axis label
 * leaves. It then paints in layers, each over the last: the disc, the rings and spokes, the
 * baseline, the tract's shape, the ring numbers, the labels and the legend. axis_point is the
 * single mapping from axis and value to a point, shared by the grid, the shapes and the labels.
 */
#include "export/radar_drawing.h"

#include <algorithm>
#include <cmath>

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include "community/reference_tables.h"

namespace velmora {

namespace {

// The colours of the radar page's layout template: the polar area, its grid and its text.
const QColor kPolarBackground("#E5ECF6");
const QColor kGridLine("#FFFFFF");
const QColor kAxisText("#2A3F5F");
// Rings and their numbers fall on every multiple of this up to kRadarRadialMax; with a maximum of
// 100 that is five rings, at 20 to 100.
constexpr int kRingStep = 20;

// The point at a value on an axis; axes run counter-clockwise from three o'clock.
QPointF axis_point(const QPointF& centre, double radius, std::size_t axis, double value) {
    // Axis i of N sits at i/N of a full turn, so axis 0 is at angle 0. Values are clamped into
    // 0..kRadarRadialMax; with a maximum of 100, a value of 50 lands halfway out.
    const double angle = 2 * M_PI * double(axis) / double(NRI_names.size());
    const double r = radius * std::clamp(value, 0.0, kRadarRadialMax) / kRadarRadialMax;
    // The y term is negated because device y grows downward; that keeps the axes counter-clockwise
    // on the page.
    return centre + QPointF(r * std::cos(angle), -r * std::sin(angle));
}

QPolygonF shape(const QPointF& centre, double radius, const RadarValues& values) {
    QPolygonF polygon;
    for (std::size_t i = 0; i < values.size(); ++i)
        polygon << axis_point(centre, radius, i, values[i]);
    return polygon;
}

void draw_shape(QPainter& painter, const QPolygonF& polygon, QColor color, double opacity) {
    QColor fill = color;
    fill.setAlphaF(opacity);
    painter.setBrush(fill);
    // A pen width of logicalDpiX/96 is one pixel at 96 dpi and keeps the same physical width
    // elsewhere: 12.5 device units at 1200 dpi.
    painter.setPen(QPen(color, painter.device()->logicalDpiX() / 96.0));
    painter.drawPolygon(polygon);
}

// The label of an axis, placed just outside the outer ring and aligned away from the centre.
void draw_axis_label(QPainter& painter, const QPointF& centre, double radius, std::size_t axis,
                     const QFontMetricsF& metrics) {
    const QString label = QString::fromUtf8(NRI_names[axis].data(), int(NRI_names[axis].size()));
    const double gap = metrics.height() * 0.4;
    const QPointF anchor = axis_point(centre, radius + gap, axis, kRadarRadialMax);
    const double dx = anchor.x() - centre.x(), dy = anchor.y() - centre.y();
    const QSizeF size(metrics.horizontalAdvance(label), metrics.height());
    QPointF top_left(anchor.x() - size.width() / 2, anchor.y() - size.height() / 2);
    // Labels well right of centre start at the anchor and those well left end at it, so text runs
    // away from the disc; within a tenth of the radius of the vertical they stay centred.
    if (dx > radius * 0.1) top_left.setX(anchor.x());
    if (dx < -radius * 0.1) top_left.setX(anchor.x() - size.width());
    // Only labels near the top or bottom (beyond nine tenths of the radius) move wholly below or
    // above the anchor; the rest are centred on it.
    if (dy > radius * 0.9) top_left.setY(anchor.y());
    if (dy < -radius * 0.9) top_left.setY(anchor.y() - size.height());
    painter.drawText(QRectF(top_left, size), Qt::AlignCenter, label);
}

void draw_legend(QPainter& painter, const QRectF& area, const RadarTrace& tract,
                 const QFontMetricsF& metrics) {
    const QString name = QString::fromStdString(tract.name);
    const double swatch = metrics.height() * 0.8, pad = metrics.height() * 0.3;
    // The name takes at most a third of the area's width and is elided past that; the box hugs the
    // area's top right corner.
    const double text_width = std::min(metrics.horizontalAdvance(name), area.width() / 3);
    const QRectF box(area.right() - text_width - swatch - 3 * pad, area.top(),
                     text_width + swatch + 3 * pad, metrics.height() + 2 * pad);
    painter.setPen(QColor(0, 0, 0, 51));
    painter.setBrush(QColor(255, 255, 255, 153));
    painter.drawRect(box);
    QColor fill(QString::fromStdString(tract.color));
    fill.setAlphaF(kSelectedOpacity);
    painter.setBrush(fill);
    painter.setPen(QColor(QString::fromStdString(tract.color)));
    painter.drawRect(QRectF(box.left() + pad, box.center().y() - swatch / 2, swatch, swatch));
    painter.setPen(kAxisText);
    painter.drawText(
        QRectF(box.left() + 2 * pad + swatch, box.top() + pad, text_width, metrics.height()),
        Qt::AlignLeft | Qt::AlignVCenter, metrics.elidedText(name, Qt::ElideRight, text_width));
}

} // namespace

void draw_radar_chart(QPainter& painter, const QRectF& area, const RadarTrace& tract,
                      const QFont& font) {
    // Saved here and restored at the end, so the caller's pen, brush, font and hints come back
    // unchanged.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(font);
    const QFontMetricsF metrics(font, painter.device());
    double label_width = 0;
    for (std::string_view label : NRI_names)
        label_width =
            std::max(label_width,
                     metrics.horizontalAdvance(QString::fromUtf8(label.data(), int(label.size()))));
    const QPointF centre = area.center();
    // The radius leaves the widest label plus half a line at each side and 1.6 lines at top and
    // bottom, and never drops below 1. Example: a 600 by 400 area with a widest label of 120 and a
    // line height of 12 gives min(300 - 120 - 6, 200 - 19.2) = 174.
    const double radius =
        std::max(1.0, std::min(area.width() / 2 - label_width - metrics.height() * 0.5,
                               area.height() / 2 - metrics.height() * 1.6));

    painter.setPen(Qt::NoPen);
    painter.setBrush(kPolarBackground);
    painter.drawEllipse(centre, radius, radius);
    painter.setPen(QPen(kGridLine, painter.device()->logicalDpiX() / 96.0));
    painter.setBrush(Qt::NoBrush);
    for (int ring = kRingStep; ring <= int(kRadarRadialMax); ring += kRingStep)
        painter.drawEllipse(centre, radius * ring / kRadarRadialMax,
                            radius * ring / kRadarRadialMax);
    for (std::size_t axis = 0; axis < NRI_names.size(); ++axis)
        painter.drawLine(centre, axis_point(centre, radius, axis, kRadarRadialMax));

    // Every axis gets kBaselineRadius, so the baseline is a regular polygon.
    RadarValues baseline;
    baseline.fill(kBaselineRadius);
    // The baseline takes the first colour of the chart's colour sequence, as on the page.
    draw_shape(painter, shape(centre, radius, baseline), QColor(_palette[0].data()),
               kBaselineOpacity);
    // Drawn after the baseline, so the tract's shape lies on top of it.
    draw_shape(painter, shape(centre, radius, tract.r), QColor(QString::fromStdString(tract.color)),
               kSelectedOpacity);

    // The ring values along the line halfway between the first two axes, clear of both labels.
    painter.setPen(kAxisText);
    // This is π/N, half of one axis step: the direction halfway between axis 0 and axis 1.
    const double half_step = M_PI / double(NRI_names.size());
    for (int ring = kRingStep; ring <= int(kRadarRadialMax); ring += kRingStep) {
        const double r = radius * ring / kRadarRadialMax;
        const QPointF at = centre + QPointF(r * std::cos(half_step), -r * std::sin(half_step));
        const QString text = QString::number(ring);
        painter.drawText(QRectF(at.x() - metrics.horizontalAdvance(text) / 2,
                                at.y() - metrics.height() / 2, metrics.horizontalAdvance(text),
                                metrics.height()),
                         Qt::AlignCenter, text);
    }
    // Labels and the legend come last, so no fill covers them.
    for (std::size_t axis = 0; axis < NRI_names.size(); ++axis)
        draw_axis_label(painter, centre, radius, axis, metrics);
    draw_legend(painter, area, tract, metrics);
    painter.restore();
}

} // namespace velmora
