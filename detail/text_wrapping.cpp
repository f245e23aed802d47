/*
 * Measures a text's wrapped height by stacking QTextLayout lines of a fixed width.
 */
#include "detail/text_wrapping.h"

#include <cmath>

#include <QTextLayout>

namespace velmora {

double lay_out_wrapped(QTextLayout& layout, double width) {
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    double height = 0;
    layout.beginLayout();
    // Each line is placed at the running height. The final ceil rounds a fractional total up, so
    // three lines of 9.4 give 28.2, then 29.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();
    return std::ceil(height);
}

} // namespace velmora
