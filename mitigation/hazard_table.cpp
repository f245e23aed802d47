#include "mitigation/hazard_table.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "community/json_reader.h"

namespace velmora {

namespace {

Value parse_json_or_throw(std::string_view text) {
    JsonResult parsed = read_json(text);
    if (!parsed.ok()) throw std::runtime_error(parsed.error);
    return std::move(parsed.value);
}

Value text_list(const std::vector<std::string>& texts, std::size_t limit) {
    std::vector<Value> items;
    for (std::size_t i = 0; i < texts.size() && i < limit; ++i)
        items.push_back(Value::text(texts[i]));
    return Value::list(std::move(items));
}

void rekey_by_hazard_field(HazardTable& table) {
    const int hazard = table.column_index("hazard");
    if (hazard < 0) return;
    for (std::size_t r = 0; r < table.keys.size(); ++r) {
        table.keys[r] = to_text(table.cells[r][hazard]);
        table.cells[r].erase(table.cells[r].begin() + hazard);
    }
    table.columns.erase(table.columns.begin() + hazard);
}

void add_empty_list_column(HazardTable& table, const std::string& name) {
    if (table.column_index(name) >= 0) return;
    table.columns.push_back(name);
    for (auto& row : table.cells)
        row.push_back(Value::list({}));
}

// Records of a list form the rows, keyed by their position until a "hazard" field re-keys them.
Value records_from_list(const Value& list) {
    ValueEntries entries;
    for (std::size_t i = 0; i < list.items().size(); ++i)
        entries.emplace_back(Value::text(std::to_string(i)), list.items()[i]);
    return Value::map(std::move(entries));
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + path);
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) throw std::runtime_error("cannot read " + path);
    return text.str();
}

} // namespace

int HazardTable::column_index(std::string_view name) const {
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (columns[i] == name) return int(i);
    return -1;
}

const Value* HazardTable::cell(std::string_view key, std::string_view column) const {
    const int c = column_index(column);
    if (c < 0) return nullptr;
    for (std::size_t r = 0; r < keys.size(); ++r) {
        if (keys[r] != key) continue;
        const Value& v = cells[r][std::size_t(c)];
        return v.is_missing() ? nullptr : &v;
    }
    return nullptr;
}

HazardTable hazard_table_from_records(const Value& records) {
    if (!records.is_map())
        throw std::runtime_error("mitigation data is not a map of hazard records");
    HazardTable table;
    for (const auto& [key, record] : records.entries()) {
        for (const auto& [field, _] : record.entries()) {
            const std::string name = to_text(field);
            if (table.column_index(name) < 0) table.columns.push_back(name);
        }
    }
    for (const auto& [key, record] : records.entries()) {
        table.keys.push_back(to_text(key));
        std::vector<Value> row(table.columns.size());
        for (const auto& [field, value] : record.entries())
            row[table.column_index(to_text(field))] = value.is_null_like() ? Value() : value;
        table.cells.push_back(std::move(row));
    }
    rekey_by_hazard_field(table);
    return table;
}

std::optional<HazardTable> load_embedded_hazard_table(const std::optional<std::string>& json_text,
                                                      const LogFn& log) {
    if (!json_text) {
        log({"Embedded hazard_df loaded:", false, "rows:", "N/A"});
        log({"Embedded hazard_df columns:", "N/A"});
        return std::nullopt;
    }
    HazardTable table = hazard_table_from_records(parse_json_or_throw(*json_text));
    log({"Embedded hazard_df loaded:", true, "rows:", table.keys.size()});
    log({"Embedded hazard_df columns:", text_list(table.columns, table.columns.size())});
    return table;
}

std::optional<HazardTable> load_fallback_hazard_table(const std::string& path, const LogFn& log) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return std::nullopt;
    try {
        const std::string text = read_file(path);
        Value stored = is_blank(text) ? Value() : parse_json_or_throw(text);
        if (stored.kind() == Value::Kind::List) stored = records_from_list(stored);
        if (!stored.is_map() || stored.entries().empty()) {
            log({"Fallback hazard_df: no usable table in", path});
            return std::nullopt;
        }
        HazardTable table = hazard_table_from_records(stored);
        const int mitigation = table.column_index("mitigation");
        if (mitigation >= 0 && table.column_index("mitigations") < 0)
            table.columns[mitigation] = "mitigations";
        add_empty_list_column(table, "infrastructure");
        add_empty_list_column(table, "mitigations");
        log({"Fallback hazard_df loaded from", path, "rows:", table.keys.size()});
        return table;
    } catch (const std::exception& e) {
        log({"Fallback hazard_df load failed:", e});
        return std::nullopt;
    }
}

Value load_mitigation_ontology(const std::optional<std::string>& json_text) {
    if (!json_text || is_blank(*json_text)) return Value::map({});
    Value parsed = parse_json_or_throw(*json_text);
    return parsed.is_map() ? parsed : Value::map({});
}

void log_mitigation_samples(const HazardTable& hazard_df, const Value& ontology, const LogFn& log) {
    log({"hazard_df index sample:", text_list(hazard_df.keys, 5)});
    std::vector<std::string> keys;
    for (const auto& [key, _] : ontology.entries())
        keys.push_back(to_text(key));
    if (keys.empty())
        log({"_mitig_ontology keys sample:", "None"});
    else
        log({"_mitig_ontology keys sample:", text_list(keys, 5)});
}

} // namespace velmora
