#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "community/log_line.h"
#include "community/value.h"

namespace velmora {

// hazard_df: one row per hazard key, one column per record field; a field a record lacks is a
// missing cell.
struct HazardTable {
    std::vector<std::string> keys;
    std::vector<std::string> columns;
    std::vector<std::vector<Value>> cells; // [row][column]

    bool has_rows_and_columns() const { return !keys.empty() && !columns.empty(); }
    bool has_column(std::string_view name) const { return column_index(name) >= 0; }
    int column_index(std::string_view name) const;
    // The cell of the first row keyed by key in that column; nullptr when there is no such row
    // or column, or the cell is missing.
    const Value* cell(std::string_view key, std::string_view column) const;
};

// A table from a map of hazard key to record, re-keyed by a "hazard" field when the records
// carry one. Throws std::runtime_error when the value is not such a map.
HazardTable hazard_table_from_records(const Value& records);

// The embedded hazard table of the data file's mitigation text, with its two log lines; no text
// builds none. Throws when the text is not JSON or holds no table.
std::optional<HazardTable> load_embedded_hazard_table(const std::optional<std::string>& json_text,
                                                      const LogFn& log);

// The optional fallback file: a JSON map of hazard key to record, or a JSON list of records
// with a "hazard" field. Logs what it found; gives no table when the file is absent, holds
// nothing usable or cannot be read.
std::optional<HazardTable> load_fallback_hazard_table(const std::string& path, const LogFn& log);

// _mitig_ontology: the parsed mitigation text, a map of hazard key to entry; empty without a
// usable text. Throws with the JSON reader's error when the text is not valid JSON.
Value load_mitigation_ontology(const std::optional<std::string>& json_text);

// The two sample lines that close the mitigation loading.
void log_mitigation_samples(const HazardTable& hazard_df, const Value& ontology, const LogFn& log);

} // namespace velmora
