#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "filter/filters.h"

namespace velmora {

// The lists of the four place selectors.
struct PlaceLists {
    std::vector<std::string> states, counties, zips, tracts;
};

// The place selectors.
enum class PlaceField { State, County, Zip, Tract };

// A place found by name: the selector texts it sets, in this order; an empty text leaves its
// selector as it is.
struct PlaceChoice {
    std::string state, county, zip, tract;

    friend bool operator==(const PlaceChoice& a, const PlaceChoice& b) {
        return a.state == b.state && a.county == b.county && a.zip == b.zip && a.tract == b.tract;
    }
};

// What the refresh cycle asks of the filter controls. Nothing here runs a change handler: the
// controller runs each step of its sequences itself.
class FilterView {
  public:
    virtual ~FilterView() = default;

    // The selectors' current texts and the check boxes.
    virtual FilterState filter_state() const = 0;
    // Fills the four selectors, each showing its first item, and unchecks every box.
    virtual void show_start(const PlaceLists& lists) = 0;
    // Refills County, ZIP and Tract, each showing its first item ("None").
    virtual void show_places_of_state(const std::vector<std::string>& counties,
                                      const std::vector<std::string>& zips,
                                      const std::vector<std::string>& tracts) = 0;
    // Refill one list, keeping the current text when the list holds it, else "None".
    virtual void show_zips(const std::vector<std::string>& zips) = 0;
    virtual void show_tracts(const std::vector<std::string>& tracts) = 0;
    // "Number of Communities in Dataset: {rows}".
    virtual void show_count(std::size_t rows) = 0;
    // Makes the text current in the selector, when the selector lists it.
    virtual void choose(PlaceField field, const std::string& text) = 0;
    // Unchecks one box, numbered as check_box numbers them.
    virtual void uncheck(std::size_t box) = 0;
};

} // namespace velmora
