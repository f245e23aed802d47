#pragma once

#include <QImage>

#include <string>

namespace velmora::datagen {

// A dark grey funnel on a transparent square, for filterable table headers.
QImage draw_filter_icon(int size);

void write_filter_icon(const std::string& path);

} // namespace velmora::datagen
