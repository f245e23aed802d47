/*
 * Builds county reliability indices from two EIA sheets saved as CSV. read_utilities reads the
 * reliability sheet into SAIDI, SAIFI and customer counts per utility and state, finding columns
 * through SheetHeader's group lines. read_eia_reliability then reads the service-territory sheet,
 * resolves each county name to a county code through the fix table, CountyIndex's exact normalised
 * name or a unique name start, and adds each serving utility's indices into customer-weighted sums
 * per county. saidi_percentiles ranks the resulting county SAIDI values, and
 * read_reliability_index separately reads a supplied RELB_INDEX table by tract or county code.
 */
#include "tools/import/eia_reliability.h"

#include "community/number_text.h"
#include "community/reference_tables.h"
#include "tools/import/delimited_text.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>

namespace velmora::importer {

namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = char(std::tolower((unsigned char)c));
    return out;
}

// Splits the lowered text at whitespace; runs of blanks produce no empty words.
std::vector<std::string> words(std::string_view text) {
    std::vector<std::string> list;
    std::istringstream in(lower(text));
    for (std::string word; in >> word;)
        list.push_back(word);
    return list;
}

// The letters of Spanish names without their marks (Doña Ana, Mayagüez, Río Grande), by code
// point of the Latin-1 supplement; 0 for anything else.
char base_letter(unsigned code) {
    // The table is searched in order; a code not in it yields 0, which normalised_county_name
    // takes as a letter to drop.
    static const std::pair<unsigned, char> kMarked[] = {
        {0xE0, 'a'}, {0xE1, 'a'}, {0xE2, 'a'}, {0xE3, 'a'}, {0xE4, 'a'}, {0xE7, 'c'},
        {0xE8, 'e'}, {0xE9, 'e'}, {0xEA, 'e'}, {0xEB, 'e'}, {0xEC, 'i'}, {0xED, 'i'},
        {0xEE, 'i'}, {0xEF, 'i'}, {0xF1, 'n'}, {0xF2, 'o'}, {0xF3, 'o'}, {0xF4, 'o'},
        {0xF5, 'o'}, {0xF6, 'o'}, {0xF9, 'u'}, {0xFA, 'u'}, {0xFB, 'u'}, {0xFC, 'u'}};
    // Codes from 0xC0 to 0xDE are shifted by 0x20 onto the range the table lists, so a capital
    // shares the entry of its small letter.
    const unsigned small = code >= 0xC0 && code <= 0xDE ? code + 0x20 : code;
    for (const auto& [marked, base] : kMarked)
        if (marked == small) return base;
    return 0;
}

// Labels as EIA prints them; a header cell matches one trimmed and without ASCII case.
constexpr std::string_view kUtilityNumber = "Utility Number";
constexpr std::string_view kIeeeStandard = "IEEE Standard";
constexpr std::string_view kOtherStandard = "Other Standard";
constexpr std::string_view kWithEventDays = "With Major Event Days";
constexpr std::string_view kCustomers = "Number of Customers";

// Every header match goes through here, so a cell " utility NUMBER " still matches "Utility
// Number".
bool same_label(std::string_view cell, std::string_view label) {
    return lower(trimmed(cell)) == lower(label);
}

// A header of the EIA sheets: the line holding "Utility Number" is the column names; the lines
// above it are groups and sub-groups (the standard, then with or without major event days),
// whose label a spreadsheet saves in the first cell of a merged range.
struct SheetHeader {
    std::string path;
    std::size_t names_line = 0; // 1-based
    // The raw cells of the names line; lookups trim and lower them on each comparison.
    std::vector<std::string> names;
    // Each inner vector has exactly names.size() entries, which under relies on when it indexes
    // line[c].
    std::vector<std::vector<std::string>> groups; // per line above the names, each column's label

    // Gives the first matching column; a missing one throws with the sheet's path, which stops the
    // run.
    std::size_t column(std::string_view name) const {
        for (std::size_t c = 0; c < names.size(); ++c)
            if (same_label(names[c], name)) return c;
        throw std::runtime_error(path + " has no column \"" + std::string(name) + "\"");
    }

    // An empty label matches every column; otherwise any one group line must carry it at column c,
    // so the group and the sub-group may sit on either line.
    bool under(std::size_t c, std::string_view label) const {
        return label.empty() || std::any_of(groups.begin(), groups.end(), [&](const auto& line) {
                   return same_label(line[c], label);
               });
    }

    // The first column `name` whose group lines hold `group` and `sub_group` (empty: any).
    std::optional<std::size_t> find_under(std::string_view group, std::string_view sub_group,
                                          std::string_view name = {}) const {
        for (std::size_t c = 0; c < names.size(); ++c)
            if (under(c, group) && under(c, sub_group) &&
                (name.empty() || same_label(names[c], name)))
                return c;
        return std::nullopt;
    }

    // When the column is missing, two wider searches tell which level is absent, so the error
    // names the group first, then the sub-group, and only then the column name.
    std::size_t column_under(std::string_view group, std::string_view sub_group,
                             std::string_view name) const {
        if (const std::optional<std::size_t> c = find_under(group, sub_group, name)) return *c;
        const std::string g = "\"" + std::string(group) + "\"";
        const std::string s = "\"" + std::string(sub_group) + "\"";
        std::string missing = "no column \"" + std::string(name) + "\" under " + g + ", " + s;
        if (!find_under(group, {}))
            missing = "no group " + g + " in the lines above its column names";
        else if (!find_under(group, sub_group))
            missing = "no sub-group " + s + " under " + g;
        throw std::runtime_error(path + " has " + missing);
    }
};

SheetHeader read_sheet_header(const std::string& path) {
    // Only the first eight lines are searched; the first holding a "Utility Number" cell becomes
    // the names line and ends the loop, so later lines never count as groups.
    const std::vector<std::string> lines = first_lines(path, 8);
    std::vector<std::string_view> fields;
    std::vector<std::string> scratch;
    SheetHeader header;
    header.path = path;
    std::vector<std::vector<std::string>> above;
    for (std::size_t l = 0; l < lines.size() && header.names.empty(); ++l) {
        split_line(lines[l], ',', fields, scratch);
        std::vector<std::string> cells(fields.begin(), fields.end());
        if (std::any_of(cells.begin(), cells.end(),
                        [](const std::string& cell) { return same_label(cell, kUtilityNumber); })) {
            header.names_line = l + 1;
            header.names = std::move(cells);
        } else {
            above.push_back(std::move(cells));
        }
    }
    if (header.names.empty())
        throw std::runtime_error(path + " has no header line with the column \"Utility Number\" "
                                        "(save the sheet as CSV with commas)");
    // A merged label goes on to the right until the next one.
    for (const std::vector<std::string>& cells : above) {
        std::vector<std::string>& line = header.groups.emplace_back(header.names.size());
        for (std::size_t c = 0; c < line.size(); ++c)
            line[c] = c < cells.size() && !trimmed(cells[c]).empty()
                          ? std::string(trimmed(cells[c]))
                      : c > 0 ? line[c - 1]
                              : std::string();
    }
    return header;
}

// Indices under one standard, with major event days.
struct StandardColumns {
    std::size_t saidi = 0, saifi = 0, customers = 0;
};

// The customers are counted under the standard, or once for the sheet.
StandardColumns standard_columns(const SheetHeader& header, std::string_view standard) {
    // A customers column under the standard is preferred; without one the sheet's first "Number of
    // Customers" column is used, and a sheet with none throws. Missing SAIDI or SAIFI columns
    // under the standard with major event days also throw.
    const std::optional<std::size_t> customers = header.find_under(standard, {}, kCustomers);
    return {header.column_under(standard, kWithEventDays, "SAIDI"),
            header.column_under(standard, kWithEventDays, "SAIFI"),
            customers ? *customers : header.column(kCustomers)};
}

std::string_view field(const TextRow& row, std::size_t column) {
    // A short row yields an empty view, which sheet_number treats as missing.
    return column < row.fields.size() ? trimmed(row.fields[column]) : std::string_view();
}

// "." and an empty cell are missing; "1,234" counts customers with a thousands comma.
std::optional<double> sheet_number(std::string_view text) {
    std::string digits;
    for (char c : text)
        if (c != ',') digits += c;
    if (digits.empty() || digits == ".") return std::nullopt;
    const std::optional<double> value = parse_number(digits);
    // Negative, infinite and unparsable values are missing too; zero is kept.
    return value && std::isfinite(*value) && *value >= 0 ? value : std::nullopt;
}

struct UtilityIndices {
    std::optional<double> saidi, saifi;
    // Stored entries always have more than zero customers, so every utility adds weight.
    double customers = 0;
};

using UtilityKey = std::pair<std::string, std::string>; // utility number, state postal code

std::map<UtilityKey, UtilityIndices> read_utilities(const std::string& path,
                                                    ReliabilityTables& tables) {
    const SheetHeader header = read_sheet_header(path);
    const std::size_t year = header.column("Data Year");
    const std::size_t utility = header.column(kUtilityNumber);
    const std::size_t state = header.column("State");
    const StandardColumns ieee = standard_columns(header, kIeeeStandard);
    const StandardColumns other = standard_columns(header, kOtherStandard);
    std::map<UtilityKey, UtilityIndices> utilities;
    // Each utility-state pair's first line, recorded before the index checks: a repeat is rejected
    // even when the first row was, and the message points to that first row.
    std::map<UtilityKey, std::size_t> line_of;
    read_delimited(path, ',', header.names_line, [&](const TextRow& row) {
        const std::string number(field(row, utility));
        const std::string postal(field(row, state));
        RejectList& rejects = tables.reliability_rejects;
        if (!all_digits(number)) return rejects.add(row.line, number, "not a utility row");
        if (!state_name_of_code(postal))
            return rejects.add(row.line, number, "unknown State \"" + postal + "\"");
        // The data year comes from the first row passing the number and state checks; later rows'
        // years are not compared.
        if (tables.data_year.empty()) tables.data_year = std::string(field(row, year));
        const auto [seen, fresh] = line_of.emplace(UtilityKey{number, postal}, row.line);
        if (!fresh)
            return rejects.add(row.line, number,
                               "repeats utility " + number + " in " + postal + " of line " +
                                   std::to_string(seen->second));
        UtilityIndices indices;
        indices.saidi = sheet_number(field(row, ieee.saidi));
        indices.saifi = sheet_number(field(row, ieee.saifi));
        std::optional<double> customers = sheet_number(field(row, ieee.customers));
        // The other standard is tried only when both IEEE indices are missing, and its customer
        // count replaces the IEEE one, so a row takes all its values from one standard.
        if (!indices.saidi && !indices.saifi) {
            indices.saidi = sheet_number(field(row, other.saidi));
            indices.saifi = sheet_number(field(row, other.saifi));
            customers = sheet_number(field(row, other.customers));
            // Counted only when the fallback found at least one index.
            tables.utilities_other_standard += indices.saidi || indices.saifi;
        }
        if (!indices.saidi && !indices.saifi)
            return rejects.add(row.line, number, "no SAIDI or SAIFI under either standard");
        // Missing or zero customers would give the utility no weight in the county means, so the
        // row is rejected.
        if (!customers || *customers <= 0)
            return rejects.add(row.line, number, "no number of customers");
        indices.customers = *customers;
        utilities[{number, postal}] = indices;
        ++tables.utilities;
    });
    return utilities;
}

// County codes of each state by normalised name; a bare name shared by a city and a county
// ("Baltimore") is the county's, "Baltimore City" the city's.
class CountyIndex {
  public:
    // Each county is filed under its bare and its full normalised name. Kind words are dropped, so
    // "Baltimore" of kind County normalises fully to "baltimore", while of kind City it gives
    // "baltimorecity"; the key "baltimore" then holds both codes.
    explicit CountyIndex(const std::vector<CountyName>& counties) {
        for (const CountyName& county : counties) {
            const std::string bare = normalised_county_name(county.name);
            const std::string full = normalised_county_name(county.name + " " + county.kind);
            codes_[{county.state_postal, bare}].insert(county.county_code);
            codes_[{county.state_postal, full}].insert(county.county_code);
            full_name_[county.county_code] = full;
            by_state_[county.state_postal].push_back({full, county.county_code});
        }
    }

    // A key holding several codes resolves only to the one whose full name equals it, the county
    // in the Baltimore case; otherwise there is no match rather than a guess.
    std::optional<std::string> exact(const std::string& postal, const std::string& key) const {
        const auto at = codes_.find({postal, key});
        if (at == codes_.end()) return std::nullopt;
        if (at->second.size() == 1) return *at->second.begin();
        for (const std::string& code : at->second)
            if (full_name_.at(code) == key) return code;
        return std::nullopt;
    }

    // The one county whose name starts with `key`: the sheet cuts long names short.
    std::optional<std::string> by_start(const std::string& postal, const std::string& key) const {
        // Only full names are compared, and a start shared by two or more counties gives no match.
        const auto state = by_state_.find(postal);
        if (state == by_state_.end()) return std::nullopt;
        std::set<std::string> found;
        for (const auto& [name, code] : state->second)
            if (name.compare(0, key.size(), key) == 0) found.insert(code);
        return found.size() == 1 ? std::optional<std::string>(*found.begin()) : std::nullopt;
    }

  private:
    // (state, normalised name) to every county code filed under it, bare and full names alike.
    std::map<std::pair<std::string, std::string>, std::set<std::string>> codes_;
    std::map<std::string, std::string> full_name_;
    // Per state, the (full name, code) pairs that by_start scans.
    std::map<std::string, std::vector<std::pair<std::string, std::string>>> by_state_;
};

// A name of this many characters may have been cut at the sheet's column width.
constexpr std::size_t kCutNameLength = 11;

std::map<std::pair<std::string, std::string>, std::string>
read_county_fixes(const std::string& path) {
    std::map<std::pair<std::string, std::string>, std::string> fixes;
    // An empty path means no fix table, and every name goes through the county index.
    if (path.empty()) return fixes;
    const std::vector<std::string> lines = first_lines(path, 1);
    if (lines.empty()) throw std::runtime_error("the county fix table " + path + " is empty");
    std::vector<std::string_view> fields;
    std::vector<std::string> scratch;
    split_line(lines.front(), ',', fields, scratch);
    std::vector<std::string> names;
    for (std::string_view f : fields)
        names.emplace_back(trimmed(f));
    // Fix table headers are trimmed but compared with their case, unlike the EIA labels.
    auto column = [&](const char* name) {
        const auto at = std::find(names.begin(), names.end(), name);
        if (at == names.end())
            throw std::runtime_error("the county fix table " + path + " has no column " + name);
        return std::size_t(at - names.begin());
    };
    const std::size_t state = column("State"), county = column("County"), code = column("STCOFIPS");
    read_delimited(path, ',', 1, [&](const TextRow& row) {
        auto cell = [&](std::size_t c) {
            return c < row.fields.size() ? std::string(trimmed(row.fields[c])) : std::string();
        };
        // Keys are the trimmed state and county as spelled; a later line for the same pair
        // replaces the earlier one.
        fixes[{cell(state), cell(county)}] = cell(code);
    });
    return fixes;
}

} // namespace

// Example: "St. Mary's Parish" becomes "st  mary's parish", whose words st, marys and the dropped
// parish join into "stmarys", the same key as "Saint Marys".
std::string normalised_county_name(std::string_view name) {
    std::string ascii;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const unsigned char c = (unsigned char)name[i];
        if (c < 0x80) {
            ascii += char(std::tolower(c));
        } else if ((c & 0xE0) == 0xC0 && i + 1 < name.size()) {
            const unsigned code = (c & 0x1F) << 6 | ((unsigned char)name[i + 1] & 0x3F);
            if (const char base = base_letter(code)) ascii += base;
            ++i;
        }
    }
    for (char& c : ascii)
        if (!std::isalnum((unsigned char)c) && c != '\'') c = ' ';
    std::string key;
    static const std::set<std::string> kKinds = {"county", "parish",       "borough",   "census",
                                                 "area",   "municipality", "municipio", "and"};
    for (std::string word : words(ascii)) {
        word.erase(std::remove(word.begin(), word.end(), '\''), word.end());
        if (word == "saint") word = "st";
        // Kind words are dropped anywhere in the name, not only at its end.
        if (!kKinds.count(word)) key += word;
    }
    return key;
}

ReliabilityTables read_eia_reliability(const std::string& reliability_path,
                                       const std::string& territory_path,
                                       const std::string& county_fixes_path,
                                       const std::vector<CountyName>& counties) {
    ReliabilityTables tables;
    const std::map<UtilityKey, UtilityIndices> utilities = read_utilities(reliability_path, tables);
    const auto fixes = read_county_fixes(county_fixes_path);
    const CountyIndex index(counties);

    const SheetHeader header = read_sheet_header(territory_path);
    const std::size_t utility = header.column(kUtilityNumber);
    const std::size_t state = header.column("State");
    const std::size_t county = header.column("County");
    struct Sums {
        double saidi = 0, saidi_weight = 0, saifi = 0, saifi_weight = 0;
        std::size_t utilities = 0;
    };
    std::map<std::string, Sums> sums;
    // One entry per utility, state and resolved county, so two spellings resolving to the same
    // county do not count a utility twice.
    std::set<std::tuple<std::string, std::string, std::string>> served;
    read_delimited(territory_path, ',', header.names_line, [&](const TextRow& row) {
        RejectList& rejects = tables.territory_rejects;
        const std::string number(field(row, utility));
        const std::string postal(field(row, state));
        const std::string name(field(row, county));
        if (!all_digits(number)) return rejects.add(row.line, number, "not a utility row");
        std::optional<std::string> code;
        // The fix table is checked first, on the sheet's trimmed spelling before any normalising,
        // and its code is used as given.
        if (const auto fix = fixes.find({postal, name}); fix != fixes.end()) {
            code = fix->second;
            ++tables.names_fixed;
        } else {
            const std::string key = normalised_county_name(name);
            code = index.exact(postal, key);
            // The prefix search runs only for names long enough to have been cut at the sheet's
            // column width.
            if (!code && name.size() >= kCutNameLength && (code = index.by_start(postal, key)))
                ++tables.names_truncated;
        }
        if (!code)
            return rejects.add(row.line, number,
                               "county \"" + name + "\" of " + postal + " matches no NRI county");
        if (!served.insert({number, postal, *code}).second)
            return rejects.add(row.line, number, "repeats utility " + number + " in " + name);
        // A utility rejected or absent in the reliability sheet adds nothing, and its territory
        // row is rejected.
        const auto indices = utilities.find({number, postal});
        if (indices == utilities.end())
            return rejects.add(row.line, number,
                               "utility " + number + " has no reliability indices in " + postal);
        // SAIDI and SAIFI keep separate weights because a utility may report only one. Example:
        // 1,000 customers at SAIDI 100 and 3,000 at SAIDI 200 give (100,000 + 600,000) / 4,000 =
        // 175 minutes.
        Sums& county_sums = sums[*code];
        const UtilityIndices& u = indices->second;
        if (u.saidi)
            county_sums.saidi += u.customers * *u.saidi, county_sums.saidi_weight += u.customers;
        if (u.saifi)
            county_sums.saifi += u.customers * *u.saifi, county_sums.saifi_weight += u.customers;
        ++county_sums.utilities;
    });
    // Only counties with at least one accepted territory row get an entry.
    for (const auto& [code, s] : sums) {
        CountyReliability& r = tables.counties[code];
        // NaN marks an index no serving utility reported; CAIDI is NaN too when SAIFI is zero or
        // NaN, as the comparison is then false.
        r.saidi = s.saidi_weight > 0 ? s.saidi / s.saidi_weight : std::nan("");
        r.saifi = s.saifi_weight > 0 ? s.saifi / s.saifi_weight : std::nan("");
        r.caidi = r.saifi > 0 ? r.saidi / r.saifi : std::nan("");
        r.utilities = s.utilities;
    }
    return tables;
}

std::map<std::string, double>
saidi_percentiles(const std::map<std::string, CountyReliability>& counties) {
    std::vector<double> values;
    // Counties with NaN SAIDI are left out of both the ranking and the result.
    for (const auto& [code, county] : counties)
        if (!std::isnan(county.saidi)) values.push_back(county.saidi);
    std::sort(values.begin(), values.end());
    std::map<std::string, double> percentiles;
    for (const auto& [code, county] : counties) {
        if (std::isnan(county.saidi)) continue;
        // lower_bound gives tied values the rank of their first copy: among 10, 20, 20 and 40 both
        // 20s get 100 × 1 / 3 ≈ 33.3 and 40 gets 100, while a lone county gets 50.
        const auto below = std::lower_bound(values.begin(), values.end(), county.saidi);
        percentiles[code] = values.size() > 1
                                ? 100.0 * double(below - values.begin()) / double(values.size() - 1)
                                : 50.0;
    }
    return percentiles;
}

} // namespace velmora::importer

namespace velmora::importer {

ReliabilityIndexTable read_reliability_index(const std::string& path) {
    const std::vector<std::string> lines = first_lines(path, 1);
    if (lines.empty())
        throw std::runtime_error("the reliability index table " + path + " is empty");
    std::vector<std::string_view> fields;
    std::vector<std::string> scratch;
    split_line(lines.front(), ',', fields, scratch);
    std::optional<std::size_t> code, value;
    ReliabilityIndexTable table;
    // When both code columns are present, the later one in the header wins and sets by_tract.
    for (std::size_t c = 0; c < fields.size(); ++c) {
        const std::string_view name = trimmed(fields[c]);
        if (name == "TRACTFIPS" || name == "STCOFIPS") {
            code = c;
            table.by_tract = name == "TRACTFIPS";
        }
        if (name == "RELB_INDEX") value = c;
    }
    if (!code || !value)
        throw std::runtime_error("the reliability index table " + path +
                                 " needs the columns TRACTFIPS or STCOFIPS, and RELB_INDEX");
    const std::size_t digits = table.by_tract ? 11 : 5;
    read_delimited(path, ',', 1, [&](const TextRow& row) {
        const std::string key(field(row, *code));
        const std::optional<double> index = parse_number(field(row, *value));
        if (key.size() != digits || !all_digits(key))
            return table.rejects.add(row.line, key,
                                     "the code is not " + std::to_string(digits) + " digits");
        // The negated comparison also rejects NaN, which fails every comparison.
        if (!index || !(*index >= 0) || !std::isfinite(*index))
            return table.rejects.add(row.line, key, "RELB_INDEX is not a number of 0 or more");
        // The first line for a code is kept; later ones are rejected.
        if (!table.by_code.emplace(key, *index).second)
            table.rejects.add(row.line, key, "a second line for this code");
    });
    return table;
}

} // namespace velmora::importer
