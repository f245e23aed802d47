#include "map/map_colour.h"

#include "community/reference_tables.h"

namespace velmora {

const std::vector<ColourMeasure>& colour_measures() {
    static const std::vector<ColourMeasure> measures = [] {
        std::vector<ColourMeasure> out{kNoColour};
        // The radar's axes are the same measures with their columns.
        for (std::size_t i = 0; i < NRI_names.size(); ++i)
            out.push_back({NRI_names[i], RADAR_COLUMNS[i]});
        return out;
    }();
    return measures;
}

} // namespace velmora
