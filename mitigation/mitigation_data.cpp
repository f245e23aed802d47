/*
 * Turns the mitigation text from the data file's metadata row into an ontology and a hazard table.
 * read_embedded_mitigation runs first: it parses the text once and records the parsed value, any
 * JSON error and the embedded table in EmbeddedMitigation. load_mitigation_data runs later and
 * consumes that record. It keeps the embedded table, or else tries the fallback file. It throws
 * for a recorded JSON error only after the fallback attempt, and the ontology is the parsed map or
 * an empty one.
 */
#include "mitigation/mitigation_data.h"

#include <stdexcept>
#include <utility>
#include <vector>

#include "community/json_reader.h"
#include "community/regular_file.h"

namespace velmora {

namespace {

// Takes at most the first `limit` texts, so a log line stays short.
Value text_list(const std::vector<std::string>& texts, std::size_t limit) {
    std::vector<Value> items;
    for (std::size_t i = 0; i < texts.size() && i < limit; ++i)
        items.push_back(Value::text(texts[i]));
    return Value::list(std::move(items));
}

// Records of a list form the rows, keyed by their position until a "hazard" field re-keys them.
Value records_from_list(const Value& list) {
    // Keys are "0", "1", ...; hazard_table_from_records re-keys the rows by their "hazard" field
    // when they carry one.
    ValueEntries entries;
    for (std::size_t i = 0; i < list.items().size(); ++i)
        entries.emplace_back(Value::text(std::to_string(i)), list.items()[i]);
    return Value::map(std::move(entries));
}

void log_samples(const HazardTable& hazard_df, const Value& ontology, const LogFn& log) {
    log({"hazard_df index sample:", text_list(hazard_df.keys(), 5)});
    std::vector<std::string> keys;
    for (std::size_t i = 0; i < ontology.entries().size() && i < 5; ++i)
        keys.push_back(to_text(ontology.entries()[i].first));
    if (keys.empty())
        log({"_mitig_ontology keys sample:", "None"});
    else
        log({"_mitig_ontology keys sample:", text_list(keys, 5)});
}

} // namespace

void read_embedded_mitigation(const std::optional<std::string>& json_text,
                              EmbeddedMitigation& embedded, const LogFn& log) {
    if (!json_text) {
        log({"Embedded hazard_df loaded:", false, "rows:", "N/A"});
        log({"Embedded hazard_df columns:", "N/A"});
        return;
    }
    JsonResult parsed = read_json(*json_text);
    if (!parsed.ok()) {
        // The error is recorded before throwing, so that load_mitigation_data can rethrow it with
        // the data file's name.
        embedded.not_json = parsed.error;
        throw std::runtime_error(parsed.error);
    }
    // Stored before the table is built, so the parse survives when hazard_table_from_records
    // throws for a non-map.
    embedded.parsed = std::move(parsed.value);
    HazardTable table = hazard_table_from_records(*embedded.parsed);
    log({"Embedded hazard_df loaded:", true, "rows:", table.row_count()});
    log({"Embedded hazard_df columns:", text_list(table.columns(), table.columns().size())});
    embedded.hazard_df = std::move(table);
}

std::optional<HazardTable> load_fallback_hazard_table(const std::string& path, const LogFn& log) {
    try {
        const std::optional<RegularFile> file = RegularFile::open(path);
        if (!file) return std::nullopt;
        const std::string text = file->read_all();
        Value stored;
        // A blank file skips parsing and leaves `stored` default-constructed.
        if (!is_blank(text)) {
            JsonResult parsed = read_json(text);
            if (!parsed.ok()) throw std::runtime_error(parsed.error);
            stored = std::move(parsed.value);
        }
        if (stored.kind() == Value::Kind::List) stored = records_from_list(stored);
        if (!stored.is_map() || stored.entries().empty()) {
            log({"Fallback hazard_df: no usable table in", path});
            return std::nullopt;
        }
        // The rename comes first: when "mitigation" became "mitigations", the second fill finds
        // that column and adds nothing. Missing columns are filled with empty lists.
        const HazardTable table = hazard_table_from_records(stored)
                                      .with_column_renamed("mitigation", "mitigations")
                                      .with_column_filled("infrastructure", Value::list({}))
                                      .with_column_filled("mitigations", Value::list({}));
        log({"Fallback hazard_df loaded from", path, "rows:", table.row_count()});
        return table;
    } catch (const std::exception& e) {
        log({"Fallback hazard_df load failed:", e});
        return std::nullopt;
    }
}

MitigationData load_mitigation_data(EmbeddedMitigation embedded, const MitigationFiles& files,
                                    const LogFn& log) {
    std::optional<HazardTable> table = std::move(embedded.hazard_df);
    // An embedded table without rows or without columns gives way to the fallback. If there is no
    // fallback, it is still kept when it has rows.
    if (!table || !table->has_rows_and_columns()) {
        if (auto fallback = load_fallback_hazard_table(files.fallback_file, log))
            table = std::move(fallback);
    }
    MitigationData data;
    if (table && table->row_count() > 0) data.hazard_df = std::move(*table);
    if (embedded.not_json)
        throw std::runtime_error("The mitigation_json column of " + files.data_file +
                                 " does not hold valid JSON: " + *embedded.not_json);
    data.ontology =
        embedded.parsed && embedded.parsed->is_map() ? std::move(*embedded.parsed) : Value::map({});
    log_samples(data.hazard_df, data.ontology, log);
    return data;
}

} // namespace velmora
