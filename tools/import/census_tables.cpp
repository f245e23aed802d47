/*
 * Reads three Census tables into lookup structures keyed by tract: Gazetteer interior points, ZCTA
 * parts of tracts, and tribal-area parts of tracts. Each reader first reads the header line,
 * detecting its delimiter and locating columns by name or prefix, then streams the remaining rows
 * through read_delimited. Every data row is counted, and a bad row is recorded as a reject with
 * its line, tract code and reason rather than stopping the read. Each table also records the tract
 * vintage it uses, taken from the file name or from a column's year suffix.
 */
#include "tools/import/census_tables.h"

#include "community/number_text.h"
#include "tools/import/delimited_text.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <stdexcept>

namespace velmora::importer {

namespace {

// A table's header: names trimmed, the delimiter checked against the ones its publisher uses.
struct Header {
    // Only a default; read_header replaces it with the delimiter detected on the header line.
    char delimiter = '|';
    std::vector<std::string> names;

    // Exact match on the trimmed name, first occurrence; throws runtime_error naming the file when
    // the column is absent.
    std::size_t column(const std::string& path, std::string_view name) const {
        const auto at = std::find(names.begin(), names.end(), name);
        if (at == names.end())
            throw std::runtime_error(path + " has no column " + std::string(name));
        return std::size_t(at - names.begin());
    }
    // The first column whose name starts with `prefix`.
    std::size_t column_starting(const std::string& path, std::string_view prefix) const {
        // Lets a caller accept any vintage suffix, e.g. the prefix GEOID_TRACT_ matches
        // GEOID_TRACT_20.
        for (std::size_t c = 0; c < names.size(); ++c)
            if (std::string_view(names[c]).substr(0, prefix.size()) == prefix) return c;
        throw std::runtime_error(path + " has no column " + std::string(prefix) + "...");
    }
};

std::string delimiter_name(char delimiter) {
    return delimiter == '\t' ? "tab" : delimiter == '|' ? "pipe" : std::string(1, delimiter);
}

// Reads only the first line. allowed lists the accepted delimiter characters; a one-character list
// is named in the error message, while a longer one is always described as tab or pipe. Names are
// trimmed so that padded headers still match exact lookups.
Header read_header(const std::string& path, const std::string& what, std::string_view allowed) {
    const std::vector<std::string> lines = first_lines(path, 1);
    if (lines.empty()) throw std::runtime_error(what + " " + path + " is empty");
    Header header;
    header.delimiter = likely_delimiter(lines.front());
    if (allowed.find(header.delimiter) == std::string_view::npos)
        throw std::runtime_error(what + " " + path + " is separated by '" +
                                 delimiter_name(header.delimiter) + "', not by " +
                                 (allowed.size() > 1 ? "tab or pipe" : delimiter_name(allowed[0])) +
                                 " as published");
    std::vector<std::string_view> fields;
    std::vector<std::string> scratch;
    split_line(lines.front(), header.delimiter, fields, scratch);
    for (std::string_view field : fields)
        header.names.emplace_back(trimmed(field));
    return header;
}

// A row shorter than the header yields an empty field instead of failing, so it reaches the
// callers' checks and becomes a reject.
std::string_view field(const TextRow& row, std::size_t column) {
    return column < row.fields.size() ? trimmed(row.fields[column]) : std::string_view();
}

bool is_tract_code(std::string_view code) {
    return code.size() == 11 && all_digits(code);
}

// "2020_Gaz_tracts_national.txt" uses the tracts of the decade's census.
Vintage vintage_of_file_name(const std::string& path) {
    const std::string name = std::filesystem::path(path).filename().string();
    // E.g. a name starting 2023 gives 2023 / 10 * 10 = 2020; a name without four leading digits
    // gives an empty Vintage.
    if (name.size() >= 4 && all_digits(std::string_view(name).substr(0, 4))) {
        const int year = std::stoi(name.substr(0, 4));
        return {std::to_string(year / 10 * 10), "the file name " + name};
    }
    return {};
}

// "GEOID_TRACT_20" uses the 2020 tracts.
Vintage vintage_of_column(const std::string& path, const std::string& column) {
    // Takes the text after the last underscore: GEOID_TRACT_20 gives 2020, while a four-digit or
    // non-digit suffix gives an empty Vintage. With no underscore at all, npos + 1 wraps to 0 and
    // the whole name is tested.
    const std::string suffix = column.substr(column.rfind('_') + 1);
    if (suffix.size() != 2 || !all_digits(suffix)) return {};
    return {"20" + suffix,
            "the column " + column + " of " + std::filesystem::path(path).filename().string()};
}

std::optional<double> land_area(std::string_view text) {
    const std::optional<double> area = parse_number(text);
    // Unparseable or negative areas become nullopt; zero passes here, and the callers reject it as
    // water only.
    return area && *area >= 0 ? area : std::nullopt;
}

} // namespace

std::vector<std::string> federally_recognised_classes() {
    // The Census class codes of the land bases of federally recognised tribes: D1 an area with a
    // reservation and trust land taken whole, D2 a reservation only, D3 trust land only, and, of
    // an area that has both, D5 its trust land and D8 its reservation (the Navajo Nation's, for
    // one). Left out: D4 state reservations, D6 and D9 statistical areas (Oklahoma's cover most
    // of the east of the state), D0 joint-use areas, E1 Alaska Native village statistical areas
    // and F1 Hawaiian home lands.
    return {"D1", "D2", "D3", "D5", "D8"};
}

TractPoints read_gazetteer(const std::string& path) {
    const Header header = read_header(path, "the Gazetteer file", "\t|");
    const std::size_t geoid = header.column(path, "GEOID");
    const std::size_t lat = header.column(path, "INTPTLAT");
    const std::size_t lon = header.column(path, "INTPTLONG");
    TractPoints table;
    table.vintage = vintage_of_file_name(path);
    // Data starts after the one header line; rows_read counts every row, whether kept or rejected.
    read_delimited(path, header.delimiter, 1, [&](const TextRow& row) {
        ++table.rows_read;
        const std::string_view code = field(row, geoid);
        if (!is_tract_code(code))
            return table.rejects.add(row.line, code, "GEOID is not 11 digits");
        const std::optional<double> y = parse_number(field(row, lat));
        const std::optional<double> x = parse_number(field(row, lon));
        // The negated range tests also reject a NaN coordinate, which fails every comparison.
        if (!y || !x || !(*y >= -90 && *y <= 90) || !(*x >= -180 && *x <= 180))
            return table.rejects.add(row.line, code, "INTPTLAT/INTPTLONG is not a position");
        // On a repeated tract the first line's point is kept and the later line is rejected.
        if (!table.points.emplace(join_key(code), LonLat{*x, *y}).second)
            table.rejects.add(row.line, code, "a second line for this tract");
    });
    return table;
}

TractZips read_zcta_tracts(const std::string& path) {
    const Header header = read_header(path, "the ZCTA-tract file", "|");
    const std::size_t zcta = header.column_starting(path, "GEOID_ZCTA5_");
    const std::size_t tract = header.column_starting(path, "GEOID_TRACT_");
    const std::size_t land = header.column(path, "AREALAND_PART");
    TractZips table;
    table.vintage = vintage_of_column(path, header.names[tract]);
    // Per tract join key, the (land area, ZCTA) pairs of its parts, collected before ordering.
    std::unordered_map<std::string, std::vector<std::pair<double, std::string>>> parts;
    read_delimited(path, header.delimiter, 1, [&](const TextRow& row) {
        ++table.rows_read;
        const std::string_view code = field(row, tract);
        const std::string_view zip = field(row, zcta);
        if (!is_tract_code(code))
            return table.rejects.add(row.line, code, "GEOID_TRACT is not 11 digits");
        if (zip.empty())
            return table.rejects.add(row.line, code, "part of the tract outside every ZCTA");
        if (zip.size() != 5 || !all_digits(zip))
            return table.rejects.add(row.line, code, "GEOID_ZCTA5 is not 5 digits");
        const std::optional<double> area = land_area(field(row, land));
        if (!area) return table.rejects.add(row.line, code, "AREALAND_PART is not an area");
        if (*area == 0) return table.rejects.add(row.line, code, "water only (AREALAND_PART 0)");
        parts[join_key(code)].push_back({*area, std::string(zip)});
    });
    for (auto& [key, list] : parts) {
        // Largest land area first, with ties broken by ZCTA code, then each code is kept once at
        // its first place. E.g. parts (100, 12345), (300, 12346), (50, 12345) give 12346 then
        // 12345.
        std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
            return a.first != b.first ? a.first > b.first : a.second < b.second;
        });
        std::vector<std::string>& zips = table.zips[key];
        for (auto& part : list)
            if (std::find(zips.begin(), zips.end(), part.second) == zips.end())
                zips.push_back(std::move(part.second));
    }
    return table;
}

TribalTracts read_aiannh_tracts(const std::string& path, const std::vector<std::string>& classes) {
    const Header header = read_header(path, "the AIANNH-tract file", "|");
    const std::size_t kind = header.column_starting(path, "CLASSFP_AIANNH_");
    const std::size_t tract = header.column_starting(path, "GEOID_TRACT_");
    const std::size_t land = header.column(path, "AREALAND_PART");
    TribalTracts table;
    table.vintage = vintage_of_column(path, header.names[tract]);
    read_delimited(path, header.delimiter, 1, [&](const TextRow& row) {
        ++table.rows_read;
        const std::string_view code = field(row, tract);
        if (!is_tract_code(code))
            return table.rejects.add(row.line, code, "GEOID_TRACT is not 11 digits");
        const std::optional<double> area = land_area(field(row, land));
        if (!area) return table.rejects.add(row.line, code, "AREALAND_PART is not an area");
        if (*area == 0) return table.rejects.add(row.line, code, "water only (AREALAND_PART 0)");
        const std::string_view class_code = field(row, kind);
        // Parts of other classes are counted here and also recorded as rejects, so they show up in
        // both.
        if (std::find(classes.begin(), classes.end(), class_code) == classes.end()) {
            ++table.parts_of_other_classes;
            return table.rejects.add(row.line, code,
                                     "class " + std::string(class_code) + " not counted as tribal");
        }
        table.tracts.insert(join_key(code));
    });
    return table;
}

} // namespace velmora::importer
