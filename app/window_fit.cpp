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

} // namespace velmora
