#pragma once

#include "tools/import/import_types.h"

#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace velmora::importer {

// The Gazetteer's internal point of each tract, by join key.
struct TractPoints {
    std::unordered_map<std::string, LonLat> points;
    RejectList rejects{"gazetteer", {}};
    std::size_t rows_read = 0;
    Vintage vintage;
};

// The ZIP code areas (ZCTAs) of each tract by join key, largest land part first.
struct TractZips {
    std::unordered_map<std::string, std::vector<std::string>> zips;
    RejectList rejects{"zcta-tract", {}};
    std::size_t rows_read = 0;
    Vintage vintage;
};

// The tracts, by join key, with land in an area of the chosen classes.
struct TribalTracts {
    std::set<std::string> tracts;
    RejectList rejects{"aiannh-tract", {}};
    std::size_t rows_read = 0;
    std::size_t parts_of_other_classes = 0;
    Vintage vintage;
};

// The classes of the reservations and off-reservation trust lands of federally recognised tribes.
std::vector<std::string> federally_recognised_classes();

// The Gazetteer tract file, tab- or pipe-separated (2025 on), blanks around names and values.
TractPoints read_gazetteer(const std::string& path);

// tab20_zcta520_tract20_natl.txt: parts without a ZCTA and water-only parts are not used.
TractZips read_zcta_tracts(const std::string& path);

// tab20_aiannh20_tract20_natl.txt: a tract is tribal when an area of one of `classes` covers
// some of its land.
TribalTracts read_aiannh_tracts(const std::string& path, const std::vector<std::string>& classes);

} // namespace velmora::importer
