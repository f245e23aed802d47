/*
 * Paints a filled funnel icon with Qt and saves it as a PNG. draw_filter_icon lays the shape out
 * on a 64-unit grid and scales the painter, so every pixel size keeps the same proportions.
 */
#include "tools/filter_icon.h"

#include <QPainter>
#include <QPainterPath>

#include <stdexcept>

namespace velmora::datagen {

QImage draw_filter_icon(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / 64.0, size / 64.0);

    // A wide rim narrowing into a short spout, drawn on a 64-unit grid.
    QPainterPath funnel;
    funnel.moveTo(8, 10);
    funnel.lineTo(56, 10);
    funnel.lineTo(37, 32);
    funnel.lineTo(37, 50);
    funnel.lineTo(27, 56);
    funnel.lineTo(27, 32);
    funnel.closeSubpath();

    const QColor dark_grey(0x44, 0x44, 0x44);
    // The 4-unit pen with round joins softens the corners and widens the shape slightly beyond its
    // path.
    QPen outline(dark_grey, 4);
    outline.setJoinStyle(Qt::RoundJoin);
    painter.setPen(outline);
    painter.setBrush(dark_grey);
    painter.drawPath(funnel);
    return image;
}

void write_filter_icon(const std::string& path) {
    // A failed save, such as to an unwritable path, becomes an exception.
    if (!draw_filter_icon(64).save(QString::fromStdString(path), "PNG"))
        throw std::runtime_error("cannot write " + path);
}

} // namespace velmora::datagen
