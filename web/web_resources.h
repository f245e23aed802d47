#pragma once

#include <string>

namespace velmora {

// Files compiled into the program as Qt resources, each read on first use and kept for the rest
// of the process. A missing resource is a build fault and throws std::logic_error.

// The pinned plotly.js bundle.
const std::string& plotly_bundle();

// A script that sets window.PlotlyGeoAssets to plotly's own world and US topojson (the files
// plotly.js would otherwise fetch from its CDN), so a map draws its land without network.
const std::string& geo_assets_script();

// The inline script of the map page (hover, click, end of hover, box-selection zoom).
const std::string& map_page_script();

// The radar page's script (buttons, Tool Info panel) and style rules.
const std::string& radar_page_script();
const std::string& radar_page_style();

} // namespace velmora
