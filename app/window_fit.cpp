#include "app/window_fit.h"

#include <algorithm>

namespace velmora {

WindowFit fit_window(const QRect& available, const QSize& content_minimum, int frame_top) {
    const QRect preferred(80, 60, 1300, 900);
    const QRect room = available.adjusted(0, frame_top, 0, 0);
    const QSize size = preferred.size().boundedTo(room.size());
    const int x = std::clamp(preferred.x(), room.left(), room.left() + room.width() - size.width());
    const int y = std::clamp(preferred.y(), room.top(), room.top() + room.height() - size.height());
    return {QRect(QPoint(x, y), size), content_minimum.boundedTo(room.size())};
}

int upper_split_height(int splitter_height, int window_height, int upper_wanted, int handle) {
    // Two fifths of the window for the map, rounded up: at 1300 x 900 and 1024 x 768 the filter
    // block then shows whole, down to its Reset button and the count line.
    const int lower_least = (window_height * 2 + 4) / 5;
    return std::max(0, std::min(upper_wanted, splitter_height - handle - lower_least));
}

} // namespace velmora
