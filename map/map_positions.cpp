/*
 * Looks up a tract's latitude and longitude by the text form of its code. The table is held
 * through a shared pointer, and the code-to-position index is built lazily on the first `find` or
 * `size`, then reused.
 */
#include "map/map_positions.h"

#include <cmath>
#include <unordered_map>

namespace velmora {

struct MapPositions::Index {
    std::unordered_map<std::string, LatLon> positions;
};

// The moved table becomes shared and const, so copies of this object share it.
MapPositions::MapPositions(CommunityTable map_table)
    : table_(std::make_shared<const CommunityTable>(std::move(map_table))) {}

const MapPositions::Index& MapPositions::index() const {
    // Once built, the index is cached and returned as is.
    if (index_) return *index_;
    auto index = std::make_shared<Index>();
    // A default-constructed object has no table, so its index stays empty.
    const Column* lat = table_ ? table_->column("_lat") : nullptr;
    const Column* lon = table_ ? table_->column("_lon") : nullptr;
    const Column* fips = table_ ? table_->column("TRACTFIPS") : nullptr;
    if (lat && lon && fips) {
        index->positions.reserve(table_->row_count());
        for (std::size_t i = 0; i < table_->row_count(); ++i) {
            const std::uint32_t row = table_->storage_row(i);
            const double la = lat->number(row), lo = lon->number(row);
            if (!std::isfinite(la) || !std::isfinite(lo)) continue;
            // A text column's cell is used as is; any other type is converted through text_form.
            const std::string code = fips->type() == Column::Type::Text
                                         ? std::string(fips->text(row))
                                         : fips->text_form(row);
            // A later row with the same code replaces the earlier position.
            index->positions.insert_or_assign(code, LatLon{la, lo});
        }
    }
    index_ = std::move(index);
    return *index_;
}

std::optional<LatLon> MapPositions::find(const std::string& fips) const {
    const auto& positions = index().positions;
    const auto found = positions.find(fips);
    if (found == positions.end()) return std::nullopt;
    return found->second;
}

std::size_t MapPositions::size() const {
    return index().positions.size();
}

} // namespace velmora
