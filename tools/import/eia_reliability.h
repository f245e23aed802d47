#pragma once

#include "tools/import/import_types.h"

#include <map>
#include <string>
#include <vector>

namespace velmora::importer {

// A county of the NRI table, for matching the county names of the service-territory sheet.
struct CountyName {
    std::string state_postal;
    std::string county_code; // STCOFIPS
    std::string name;        // NRI's bare COUNTY
    std::string kind;        // COUNTYTYPE
};

// Reliability indices of one county: customer-weighted means over the utilities serving it.
struct CountyReliability {
    double saidi = 0; // minutes per customer and year
    double saifi = 0; // interruptions per customer and year
    double caidi = 0; // SAIDI / SAIFI, minutes per interruption
    std::size_t utilities = 0;
};

struct ReliabilityTables {
    std::map<std::string, CountyReliability> counties; // by STCOFIPS
    RejectList reliability_rejects{"eia-reliability", {}};
    RejectList territory_rejects{"eia-territory", {}};
    std::size_t utilities = 0;                // utility-state rows with indices
    std::size_t utilities_other_standard = 0; // of which the IEEE indices were missing
    std::size_t names_fixed = 0;              // matched through the fix table
    std::size_t names_truncated = 0;          // matched as the unique start of a county name
    std::string data_year;
};

// County names compared without case, accents, punctuation, blanks and the words of the county
// kinds ("De Kalb" = "DeKalb", "St. Mary's" = "Saint Marys").
std::string normalised_county_name(std::string_view name);

// Reads the EIA-861 reliability sheet (one row per utility and state; the group lines "IEEE
// Standard" / "Other Standard" and "With Major Event Days" / "Without Major Event Days" above
// column names that repeat per group, as from 2021 on; "." for missing) and the
// service-territory sheet (utility, state, county name), both saved as CSV. Labels are matched
// exactly, trimmed and without ASCII case; a missing one stops the run, named. A utility's
// indices are those under the IEEE standard with major event days, else under its other standard
// with major event days. county_fixes, when given, is a CSV of State, County (the sheet's
// spelling) and STCOFIPS.
ReliabilityTables read_eia_reliability(const std::string& reliability_path,
                                       const std::string& territory_path,
                                       const std::string& county_fixes_path,
                                       const std::vector<CountyName>& counties);

// The national percentile (0..100, higher = less reliable) of each county's SAIDI among the
// counties that have one.
std::map<std::string, double>
saidi_percentiles(const std::map<std::string, CountyReliability>& counties);

} // namespace velmora::importer

namespace velmora::importer {

// A supplied reliability index: RELB_INDEX per tract (TRACTFIPS) or per county (STCOFIPS).
struct ReliabilityIndexTable {
    std::map<std::string, double> by_code;
    bool by_tract = false;
    RejectList rejects{"reliability-index", {}};
};

ReliabilityIndexTable read_reliability_index(const std::string& path);

} // namespace velmora::importer
