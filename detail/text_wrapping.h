#pragma once

class QTextLayout;

namespace velmora {

// Lays a text out line under line in lines of the given width, wrapped at word boundaries or,
// for a word longer than a line, anywhere in it, as the item views wrap cell texts; gives the
// height of the lines, rounded up. The hazard tables on screen and on paper wrap alike.
double lay_out_wrapped(QTextLayout& layout, double width);

} // namespace velmora
