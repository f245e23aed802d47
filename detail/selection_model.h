#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "community/value.h"
#include "detail/community_data_tab.h"

namespace velmora {

// The selected tracts: their codes in selection order, the palette index each was given when it
// was first selected, and the twins each shows on the map. The radar chart and the map overlay
// read it; only the selection's owner changes it.
class SelectionModel {
  public:
    // Adds a tract once, in click order, and gives it, the first time it is seen, the first of
    // the palette's colours that no selected tract has (with every colour taken, the next in
    // turn). The code is kept as the page sent it, known tract or not.
    void select(const std::string& fips);

    // Takes one tract out of the selection with its colour and twins; the others keep theirs.
    // False when it was not selected.
    bool remove(const std::string& fips);

    // Records the twins a selected tract shows on the map (the first five of its list with a row
    // in a state the application shows), or forgets them when its twin value is not a list.
    void show_twins_of(const std::string& fips, const Value& twins, const RowLookup& lookup);

    // Empties the selection and its colours, as the Tract selector and Reset do. The recorded
    // twins stay: they are read only for selected tracts, and a tract selected again records
    // its own anew.
    void deselect_all();

    // Empties the selection, its colours and the recorded twins (Clear Selected Tracts).
    void clear();

    const std::vector<std::string>& fips() const { return fips_; }
    const std::map<std::string, int>& color_map() const { return color_map_; }
    const std::map<std::string, std::vector<std::string>>& twins_by_parent() const {
        return twins_by_parent_;
    }
    // The palette colour of a tract: its own when selected, else one derived from its code.
    std::string color_of(std::string_view fips) const;

  private:
    std::vector<std::string> fips_;
    std::map<std::string, int> color_map_;
    std::map<std::string, std::vector<std::string>> twins_by_parent_;
};

} // namespace velmora
