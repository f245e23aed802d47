#pragma once

// Small public tables in their published layouts, for the importer's tests and benchmark.
#include "community/reference_tables.h"

#include <cstdio>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmora::import_fixture {

// One tract row of the NRI table; cells names columns whose text differs from the default.
struct NriRow {
    NriRow(std::string code, std::string state_postal = "MD", std::string county_name = "Allegany",
           std::string type = "County")
        : fips(std::move(code)), postal(std::move(state_postal)), county(std::move(county_name)),
          county_type(std::move(type)) {}
    std::string fips;
    std::string postal;
    std::string county;
    std::string county_type;
    std::map<std::string, std::string> cells;
};

struct Layout {
    bool byte_order_mark = true; // as FEMA publishes it
    std::string line_end = "\r\n";
    char delimiter = ',';
    std::string version = "March 2023";
    std::string left_out;             // a column the table lacks
    std::vector<std::string> columns; // the header in this order; empty: as published
};

inline std::vector<std::string> nri_header() {
    std::vector<std::string> header = {
        "OID_",       "NRI_ID",   "STATE", "STATEABBRV", "STATEFIPS", "COUNTY",   "COUNTYTYPE",
        "COUNTYFIPS", "STCOFIPS", "TRACT", "TRACTFIPS",  "NRI_VER",   "EAL_SCORE"};
    for (const Hazard& hazard : HAZARDS) {
        const std::string prefix(hazard.score_column.substr(0, 4));
        header.push_back(prefix + "_EALS");
        header.push_back(prefix + "_EALR");
    }
    return header;
}

// A score that varies with the row and the hazard, so no two profiles are the same.
inline std::string default_score(std::size_t row, std::size_t column) {
    char text[32];
    std::snprintf(text, sizeof text, "%.15f", double((row * 37 + column * column * 11) % 997) / 10);
    return text;
}

inline std::string nri_cell(const std::string& column, const NriRow& row, std::size_t index,
                            const Layout& layout) {
    if (const auto at = row.cells.find(column); at != row.cells.end()) return at->second;
    if (column == "OID_") return std::to_string(index + 1);
    if (column == "NRI_ID") return "T" + row.fips;
    if (column == "STATE") return std::string(state_name_of_code(row.postal).value_or(row.postal));
    if (column == "STATEABBRV") return row.postal;
    if (column == "STATEFIPS") return row.fips.substr(0, 2);
    if (column == "COUNTY") return row.county;
    if (column == "COUNTYTYPE") return row.county_type;
    if (column == "COUNTYFIPS") return row.fips.substr(2, 3);
    if (column == "STCOFIPS") return row.fips.substr(0, 5);
    if (column == "TRACT") return row.fips.substr(5);
    if (column == "TRACTFIPS") return row.fips;
    if (column == "NRI_VER") return layout.version;
    if (column == "Version Date") return "12/1/2025";
    if (column.size() > 5 && column.substr(4) == "_EALR") return "Relatively Low";
    return default_score(index, column.size() + std::size_t(column[0]) + std::size_t(column[1]));
}

inline void write_text(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (!out.flush()) throw std::runtime_error("cannot write " + path);
}

inline std::string nri_text(const std::vector<NriRow>& rows, const Layout& layout = {}) {
    std::vector<std::string> header;
    for (const std::string& column : layout.columns.empty() ? nri_header() : layout.columns)
        if (column != layout.left_out) header.push_back(column);
    std::string text = layout.byte_order_mark ? "\xEF\xBB\xBF" : "";
    for (std::size_t c = 0; c < header.size(); ++c)
        text += (c ? std::string(1, layout.delimiter) : "") + header[c];
    text += layout.line_end;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        for (std::size_t c = 0; c < header.size(); ++c)
            text += (c ? std::string(1, layout.delimiter) : "") +
                    nri_cell(header[c], rows[r], r, layout);
        text += layout.line_end;
    }
    return text;
}

// `count` tracts of one county, codes counting up from `first`.
inline std::vector<NriRow> county_tracts(const std::string& county_code, std::size_t count,
                                         std::size_t first = 100) {
    std::vector<NriRow> rows;
    for (std::size_t t = 0; t < count; ++t) {
        char tract[8];
        std::snprintf(tract, sizeof tract, "%06zu", first + t * 100);
        rows.push_back({county_code + tract});
    }
    return rows;
}

// The Gazetteer's layout: a header whose last name has trailing blanks, values likewise.
inline std::string
gazetteer_text(const std::vector<std::pair<std::string, std::pair<double, double>>>& points,
               bool pipe_2025 = false) {
    const char d = pipe_2025 ? '|' : '\t';
    std::string text = std::string("USPS") + d + "GEOID" +
                       (pipe_2025 ? std::string(1, d) + "GEOIDFQ" : "") + d + "ALAND" + d +
                       "AWATER" + d + "ALAND_SQMI" + d + "AWATER_SQMI" + d + "INTPTLAT" + d +
                       "INTPTLONG                                                  \n";
    for (const auto& [code, at] : points) {
        char lat[32], lon[32];
        std::snprintf(lat, sizeof lat, "%.6f", at.first);
        std::snprintf(lon, sizeof lon, "%11.6f", at.second); // a leading blank before short ones
        text += std::string("MD") + d + code +
                (pipe_2025 ? std::string(1, d) + "1400000US" + code : "") + d + "1000" + d + "0" +
                d + "0.386" + d + "0.000" + d + lat + d + lon + "      \n";
    }
    return text;
}

// One part of a tract in a ZCTA or an AIANNH area: (area code, class, tract, land part).
struct Part {
    std::string area;
    std::string area_class;
    std::string tract;
    std::string land = "1000";
};

inline std::string relationship_text(const std::string& area_kind, const std::vector<Part>& parts) {
    const std::string a = area_kind; // "ZCTA5_20" or "AIANNH_20"
    std::string text = "\xEF\xBB\xBFOID_" + a + "|GEOID_" + a + "|NAMELSAD_" + a + "|AREALAND_" +
                       a + "|AREAWATER_" + a + "|MTFCC_" + a + "|CLASSFP_" + a + "|FUNCSTAT_" + a +
                       "|OID_TRACT_20|GEOID_TRACT_20|NAMELSAD_TRACT_20|AREALAND_TRACT_20|"
                       "AREAWATER_TRACT_20|MTFCC_TRACT_20|FUNCSTAT_TRACT_20|AREALAND_PART|"
                       "AREAWATER_PART\r\n";
    for (const Part& p : parts)
        text += "1|" + p.area + "|Area " + p.area + "|5000|0|G6350|" + p.area_class + "|S|2|" +
                p.tract + "|Census Tract|2000|0|G5020|S|" + p.land + "|0\r\n";
    return text;
}

} // namespace velmora::import_fixture

namespace velmora::import_fixture {

// The reliability sheet as saved from Reliability_2022.xlsx: a group row and a sub-group row
// above the column names, whose names repeat per group; "." for missing.
inline const std::string kReliabilityHeader =
    ",,,,,IEEE Standard,,,,,,,Other Standard,,,,,,\r\n"
    ",,,,,Without Major Event Days,,,With Major Event Days,,,,Without Major Event Days,,,"
    "With Major Event Days,,,\r\n"
    "Data Year,Utility Number,Utility Name,State,Ownership,SAIDI,SAIFI,CAIDI,SAIDI,SAIFI,"
    "CAIDI,Number of Customers,SAIDI,SAIFI,CAIDI,SAIDI,SAIFI,CAIDI,Number of Customers\r\n";

inline std::string reliability_text(const std::vector<std::string>& rows,
                                    const std::string& header = kReliabilityHeader) {
    std::string text = header;
    for (const std::string& row : rows)
        text += row + "\r\n";
    return text;
}

// The service-territory sheet; the Short Form column is in some years' sheets only.
inline std::string territory_text(const std::vector<std::string>& rows, bool short_form = true) {
    std::string text = std::string("Data Year,Utility Number,Utility Name,") +
                       (short_form ? "Short Form," : "") + "State,County\r\n";
    for (const std::string& row : rows)
        text += row + "\r\n";
    return text;
}

} // namespace velmora::import_fixture
