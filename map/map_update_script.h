#pragma once

#include <string>

#include "map/map_page.h"

namespace velmora {

// The script that shows the page's figure on the live map page in place (no new load), keeping
// the user's zoom, with the selection overlay emptied; its tracts go as storage rows, and a page
// that lacks one of them declines it (the file then loads). With `keep_overlay` (a new colouring of
// the points the page shows) it sends the colouring alone and the overlay stays; a page that
// shows other points declines it. Answers kPageDrawn when the page took it.
std::string map_update_script(const MapPage& page, bool keep_overlay);

} // namespace velmora
