/*
 * Keeps the selection order, colour indexes and shown twins in three containers that remove and
 * clear keep in step. Unlike the plain adder, select reuses a palette index freed by a removed
 * tract before it cycles.
 */
#include "detail/selection_model.h"

#include <algorithm>

#include "community/reference_tables.h"
#include "community/tract_colour.h"
#include "detail/shown_twins.h"

namespace velmora {

void SelectionModel::select(const std::string& fips) {
    if (std::find(fips_.begin(), fips_.end(), fips) == fips_.end()) fips_.push_back(fips);
    if (color_map_.count(fips)) return;
    // Marks each index in use and takes the lowest free one. With a palette of 4 and 0 and 2
    // taken, the result is 1; with all four taken, it is 4 % 4 = 0.
    std::vector<bool> taken(_palette.size(), false);
    for (const auto& [code, index] : color_map_)
        taken[std::size_t(index)] = true;
    const auto free = std::find(taken.begin(), taken.end(), false);
    const int index =
        free != taken.end() ? int(free - taken.begin()) : int(color_map_.size() % _palette.size());
    color_map_.emplace(fips, index);
}

bool SelectionModel::remove(const std::string& fips) {
    const auto at = std::find(fips_.begin(), fips_.end(), fips);
    if (at == fips_.end()) return false;
    fips_.erase(at);
    color_map_.erase(fips);
    // The twins leave with the tract, so a tract selected again starts without any.
    twins_by_parent_.erase(fips);
    return true;
}

void SelectionModel::show_twins_of(const std::string& fips, const Value& twins,
                                   const RowLookup& lookup) {
    if (auto shown = shown_twins(twins, lookup))
        twins_by_parent_[fips] = std::move(*shown);
    else
        twins_by_parent_.erase(fips);
}

void SelectionModel::deselect_all() {
    fips_.clear();
    color_map_.clear();
}

void SelectionModel::clear() {
    deselect_all();
    twins_by_parent_.clear();
}

std::string SelectionModel::color_of(std::string_view fips) const {
    return std::string(color_for_fips(fips, color_map_));
}

} // namespace velmora
