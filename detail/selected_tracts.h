#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace velmora {

// Adds a clicked tract to the selection: appended once, in click order, and given the next of
// palette_size colours the first time it is seen. The code is kept as the page sent it, known
// tract or not.
void add_selected_tract(const std::string& fips, std::vector<std::string>& selected_fips,
                        std::map<std::string, int>& selected_color_map, std::size_t palette_size);

} // namespace velmora
