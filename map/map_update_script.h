#pragma once

#include <string>

#include "map/map_page.h"

namespace velmora {

// The script that shows the page's figure on the live map page in place (no new load), keeping
// the user's zoom; the selection overlay is emptied unless `keep_overlay`. Answers kPageDrawn
// when the page took it.
std::string map_update_script(const MapPage& page, bool keep_overlay);

} // namespace velmora
