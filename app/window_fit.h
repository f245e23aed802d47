#pragma once

#include <QRect>
#include <QSize>

namespace velmora {

// Where the main window opens and how small it may get.
struct WindowFit {
    QRect geometry; // the window area without its frame
    QSize minimum;
};

// The window opens at 80, 60 with 1300 x 900 where that fits the screen's available area (less
// `frame_top`, the title bar above the window area). Elsewhere it keeps as much of that size as
// the area has and moves into it. Its minimum is what its content needs to keep every control
// usable, but never more than the area: the content scrolls then.
WindowFit fit_window(const QRect& available, const QSize& content_minimum, int frame_top);

// The height of the upper part (filters and radar chart) of a splitter `splitter_height` high in
// a window `window_height` high: what the part asks for (`upper_wanted`), but never so much that
// the lower part, the map's, is less than two fifths of the window's height.
int upper_split_height(int splitter_height, int window_height, int upper_wanted, int handle);

} // namespace velmora
