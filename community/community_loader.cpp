/*
 * Loads the tract Parquet file and turns it into the CommunityTable and positions the rest of the
 * program uses. load_community_data runs the steps in a fixed order: it logs problems in the raw
 * file, then fills in TRACTFIPS, then handles the metadata row, then settles the twin lists, then
 * makes columns numeric and clears out-of-range values, then builds positions, then completes the
 * state columns and filters by state. Each helper takes a table and returns a new one through
 * with_column, without_column or keep_rows. Columns stay shared and are never edited in place, and
 * every new column covers all storage rows, including rows already dropped. Row-parallel work is
 * split into ranges whose results are joined in range order, so the thread count never changes the
 * result.
 */
#include "community/community_loader.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <tuple>
#include <unordered_set>

#include "community/json_reader.h"
#include "community/literal_reader.h"
#include "community/parquet_reader.h"
#include "community/reference_tables.h"
#include "community/regular_file.h"
#include "community/row_ranges.h"
#include "community/text.h"
#include "community/value_ranges.h"

namespace velmora {

namespace {

// A row whose "type" cell holds this text is a metadata row, not a tract.
constexpr std::string_view kMetadataType = "mitigation_data";

// Columns made numeric at load, in this order.
std::vector<std::string_view> numeric_columns() {
    // Both the numeric conversion in load_community_data and need_of_column read this list, so a
    // name added here gets both the conversion and the type check.
    std::vector<std::string_view> names = {"_lat", "_lon", "EAL_SCORE", "RELB_INDEX"};
    for (const auto& hazard : HAZARDS)
        names.push_back(hazard.score_column);
    for (auto name : {"SAIDI", "SAIFI", "CAIDI"})
        names.push_back(name);
    return names;
}

// Text number t of a deduplicated text column: its characters sit in chars between offsets[t] and
// offsets[t+1]. For example, offsets {0, 2, 7} with t = 1 give characters 2 to 6.
std::string_view distinct_text(const Column::TextData& texts, std::uint32_t t) {
    return std::string_view(texts.chars)
        .substr(texts.offsets[t], texts.offsets[t + 1] - texts.offsets[t]);
}

// A text column is compared directly, and a null never matches. Any other column is compared
// through its cell value, so a non-text cell never equals the expected text.
bool cell_text_equals(const Column& column, std::uint32_t row, std::string_view expected) {
    if (column.type() == Column::Type::Text)
        return !column.is_null(row) && column.text(row) == expected;
    const Value cell = column.cell(row);
    return cell.is_text() && cell.as_text() == expected;
}

// A text cell that does not parse gives NaN, the same as a null cell. Types other than number and
// text go through coerce_number.
double numeric_at(const Column& column, std::uint32_t row) {
    switch (column.type()) {
    case Column::Type::Double:
    case Column::Type::Int:
        return column.number(row);
    case Column::Type::Text: {
        if (column.is_null(row)) return std::nan("");
        return parse_number(column.text(row)).value_or(std::nan(""));
    }
    default:
        return coerce_number(column.cell(row));
    }
}

// A Double column is returned as the same shared column, without a copy. Any other column is
// converted over every storage row. Each range writes only its own slots of values, so the threads
// need no locking.
ColumnPtr numeric_column(const ColumnPtr& column, unsigned threads) {
    if (column->type() == Column::Type::Double) return column;
    std::vector<double> values(column->size());
    for_each_range(split_rows(values.size(), threads), [&](std::size_t, RowRange range) {
        for (std::size_t r = range.begin; r < range.end; ++r)
            values[r] = numeric_at(*column, std::uint32_t(r));
    });
    return std::make_shared<const Column>(std::move(values));
}

// Builds TRACTFIPS from TRACTFIPS_INT: finite values truncated and zero-padded to 11 digits.
ColumnPtr fips_from_int(const Column& fips_int) {
    TextColumnBuilder out;
    for (std::uint32_t r = 0; r < fips_int.size(); ++r) {
        // For example, 1001020100.0 truncates to the text "1001020100", which is padded to
        // "01001020100". NaN and infinities give "", which the 11-character filter in the metadata
        // step drops when that step reaches it.
        const double v = numeric_at(fips_int, r);
        // Values beyond the 64-bit range cannot be a tract code.
        if (std::isfinite(v) && std::fabs(v) < 9.2e18)
            out.add(zero_pad_left(std::to_string(std::int64_t(std::trunc(v))), 11));
        else
            out.add("");
    }
    return out.finish();
}

// The column's values as their text forms, trimmed; the column itself when that changes nothing
// in the table's rows (rows the table has dropped, such as the metadata row, do not count).
ColumnPtr trimmed_text_column(const CommunityTable& table, const ColumnPtr& column,
                              unsigned threads) {
    // Only the table's kept rows are scanned. A null counts as a change, so the column is rebuilt
    // with text forms.
    if (column->type() == Column::Type::Text) {
        const bool changed = any_position(table.row_count(), threads, [&](std::size_t i) {
            const std::uint32_t r = table.storage_row(i);
            return column->is_null(r) || trim(column->text(r)).size() != column->text(r).size();
        });
        if (!changed) return column;
    }
    // The rebuilt column covers every storage row, because with_column requires this of any column
    // it stores.
    TextColumnBuilder out;
    out.reserve(column->size());
    for (std::uint32_t r = 0; r < column->size(); ++r)
        out.add(trim(column->text_form(r)));
    return out.finish();
}

// The metadata step: hands over the mitigation text, then removes the metadata rows and
// columns and keeps tracts with an 11-character code. A failure ends the step where it occurs.
CommunityTable handle_metadata_row(CommunityTable table, const LogFn& log,
                                   const MetadataHandler& on_metadata,
                                   std::optional<std::string>& metadata_json, unsigned threads) {
    const Column* type = table.column("type");
    const Column* json = table.column("mitigation_json");
    // Without both columns there is no metadata to find. The table comes back unchanged, and
    // on_metadata is not called.
    if (!type || !json) return table;
    auto is_metadata = [&](std::uint32_t r) { return cell_text_equals(*type, r, kMetadataType); };
    const std::vector<std::uint32_t> metadata_rows = collect_positions(
        table.row_count(), threads,
        [&](std::size_t i) { return is_metadata(table.storage_row(i)); },
        [&](std::size_t i) { return table.storage_row(i); });
    // Without a metadata row, metadata_json is left as it was and the handler is not called.
    if (metadata_rows.empty()) return table;

    // Only the first metadata row in table order is read. metadata_json takes the text even when
    // it is blank, but the handler then gets nothing.
    const Value cell = json->cell(metadata_rows.front());
    if (cell.is_text()) metadata_json = cell.as_text();
    try {
        on_metadata(cell.is_text() && !is_blank(cell.as_text()) ? metadata_json : std::nullopt);
        // The metadata rows are dropped before TRACTFIPS is trimmed, so their cells do not decide
        // whether the column needs rebuilding.
        table = table.keep_rows([&](std::uint32_t r) { return !is_metadata(r); }, threads);
        table = table.without_column("mitigation_json").without_column("type");
        if (const ColumnPtr fips = table.column_ptr("TRACTFIPS")) {
            table = table.with_column("TRACTFIPS", trimmed_text_column(table, fips, threads));
            const Column* trimmed = table.column("TRACTFIPS");
            // Only tracts whose trimmed code is exactly 11 characters are kept, such as
            // "01001020100". A 10-digit code or an empty code is dropped.
            table = table.keep_rows(
                [&](std::uint32_t r) { return character_count(trimmed->text(r)) == 11; }, threads);
        }
    } catch (const std::exception& e) {
        log({"Embedded mitigation parse failed:", e});
    }
    return table;
}

// A list column with every cell a list: list cells kept, texts parsed, anything else empty.
ColumnPtr coerce_list_column(const ColumnPtr& column) {
    // A list column that is already valid in every row is returned as it is. Otherwise its offsets
    // and child are copied, and only the validity flags are rewritten.
    if (const auto* lists = column->list_data()) {
        if (std::all_of(lists->valid.begin(), lists->valid.end(), [](bool v) { return v; }))
            return column;
        Column::ListData all_valid = *lists; // a missing list is an empty one
        all_valid.valid.assign(all_valid.valid.size(), true);
        return std::make_shared<const Column>(std::move(all_valid));
    }
    // Any other column becomes a column of list values, each cell parsed by coerce_list. A cell
    // that is not a list or does not parse as one becomes an empty list.
    std::vector<Value> cells(column->size());
    for (std::uint32_t r = 0; r < cells.size(); ++r)
        cells[r] = Value::list(coerce_list(column->cell(r)));
    return std::make_shared<const Column>(std::move(cells));
}

// An invalid list entry counts as length 0. A column of generic values uses the item count of the
// cell, and any other type counts as 0.
std::size_t list_length(const Column& column, std::uint32_t row) {
    if (const auto* lists = column.list_data())
        return lists->valid[row] ? lists->offsets[row + 1] - lists->offsets[row] : 0;
    if (column.type() == Column::Type::Values) return column.cell(row).items().size();
    return 0;
}

// The kept rows are scanned in order, and the scan stops at the first row with a non-empty list.
bool any_list_entry(const CommunityTable& table, const Column& column) {
    for (std::size_t i = 0; i < table.row_count(); ++i)
        if (list_length(column, table.storage_row(i)) > 0) return true;
    return false;
}

// The texts of all rows are appended to one child text column, and each row's list spans the child
// from its offset to the next one. For example, rows {a, b}, {}, {c} append offsets 2, 2 and 3.
ColumnPtr text_list_column(const std::vector<std::vector<std::string>>& rows) {
    Column::ListData lists;
    TextColumnBuilder child;
    for (const auto& row : rows) {
        for (const auto& text : row)
            child.add(text);
        lists.offsets.push_back(lists.offsets.back() + std::uint32_t(row.size()));
        lists.valid.push_back(true);
    }
    lists.child = child.finish();
    return std::make_shared<const Column>(std::move(lists));
}

// The check ignores case and matches "twin_1", "TWINS" and also "twin_tracts". A name shorter than
// 4 characters cannot match.
bool starts_with_twin(const std::string& name) {
    return ascii_lower(name.substr(0, 4)) == "twin";
}

// The twin source is chosen by priority. A twin_tracts column with any non-empty list comes first
// and becomes twins_topN under the same column pointer. An existing twins_topN comes next.
// Otherwise twins_topN is built from every twin* column, and with none of those it is a list
// column that is empty in every row.
CommunityTable settle_twin_source(CommunityTable table, const LogFn& log) {
    // A twin_tracts column whose kept rows are all empty falls through. It then counts as one of
    // the twin* columns.
    if (const Column* twins = table.column("twin_tracts"); twins && any_list_entry(table, *twins)) {
        table = table.with_column("twins_topN", table.column_ptr("twin_tracts"));
        log({"Twins source: PARQUET twin_tracts"});
        return table;
    }
    if (table.has_column("twins_topN")) {
        log({"Twins source: PARQUET twins_topN"});
        return table;
    }
    std::vector<const Column*> twin_columns;
    for (const auto& name : table.column_names())
        if (starts_with_twin(name)) twin_columns.push_back(table.column(name));
    // The rows are sized to storage size, not to the kept rows. Rows already dropped keep empty
    // lists, so the new column still covers every storage row, as with_column requires.
    std::vector<std::vector<std::string>> rows(table.storage_size());
    if (!twin_columns.empty()) {
        for (std::size_t i = 0; i < table.row_count(); ++i) {
            const std::uint32_t r = table.storage_row(i);
            std::vector<Value> cells;
            for (const Column* c : twin_columns)
                cells.push_back(c->cell(r));
            rows[r] = flatten_twins_row(cells);
        }
    }
    table = table.with_column("twins_topN", text_list_column(rows));
    log({twin_columns.empty() ? "Twins source: none (empty)"
                              : "Twins source: built from twin* columns"});
    return table;
}

TractPositions build_positions(const CommunityTable& table, unsigned threads) {
    const Column* fips = table.column("TRACTFIPS");
    const Column* lat = table.column("_lat");
    const Column* lon = table.column("_lon");
    // Without a code or a coordinate column, there are no positions at all.
    if (!fips || !lat || !lon) return {};
    // Each range gathers its rows with both coordinates into vectors of its own, stored once at
    // the end (see row_ranges.h); the codes of a column that is not text are formed into texts
    // that are never moved.
    const std::vector<RowRange> ranges = split_rows(table.row_count(), threads);
    std::vector<std::vector<std::string_view>> codes(ranges.size());
    std::vector<std::vector<LatLon>> at(ranges.size());
    std::vector<std::vector<std::string>> formed(ranges.size());
    for_each_range(ranges, [&](std::size_t part, RowRange range) {
        std::vector<std::string_view> own_codes;
        std::vector<LatLon> own_at;
        std::vector<std::string> own_formed;
        own_codes.reserve(range.end - range.begin);
        own_at.reserve(range.end - range.begin);
        // The reserve keeps push_back from reallocating own_formed. A reallocation would move
        // short strings and leave the views already stored in own_codes pointing at freed memory.
        if (fips->type() != Column::Type::Text) own_formed.reserve(range.end - range.begin);
        for (std::size_t i = range.begin; i < range.end; ++i) {
            const std::uint32_t r = table.storage_row(i);
            const double la = lat->number(r), lo = lon->number(r);
            // A row missing either coordinate gets no position. Its tract can still stay in the
            // table.
            if (std::isnan(la) || std::isnan(lo)) continue;
            if (fips->type() == Column::Type::Text) {
                own_codes.push_back(fips->text(r));
            } else {
                own_formed.push_back(fips->text_form(r));
                own_codes.push_back(own_formed.back());
            }
            own_at.push_back({la, lo});
        }
        codes[part] = std::move(own_codes);
        at[part] = std::move(own_at);
        formed[part] = std::move(own_formed);
    });
    // The parts are joined in range order, so positions follow table row order for any thread
    // count.
    return TractPositions::of(concatenated(std::move(codes)), concatenated(std::move(at)), threads);
}

// Derives one state column from the other through STATE_ABBR_TO_NAME; unknown values pass
// through as they are and missing ones stay missing.
ColumnPtr derive_state_column(const Column& from, bool code_to_name, unsigned threads) {
    // A value the lookup does not know is returned as it is. For example, code "ZZ" stays "ZZ" in
    // the STATE column.
    auto derived = [&](std::string_view value) {
        return (code_to_name ? state_name_of_code(value) : state_code_of_name(value))
            .value_or(value);
    };
    if (const Column::TextData* texts = from.text_data()) {
        // A state column holds a few dozen distinct texts: each is derived once, and the rows
        // take the number of their text's result.
        DistinctTexts results;
        // There is one entry per distinct text of the source. DistinctTexts numbers each result,
        // so two source texts with the same result share one output text.
        std::vector<std::uint32_t> result_of_text(texts->offsets.size() - 1);
        for (std::uint32_t t = 0; t < result_of_text.size(); ++t)
            result_of_text[t] = results.number_of(derived(distinct_text(*texts, t)));
        Column::TextData out;
        std::tie(out.chars, out.offsets) = results.take();
        // The validity flags are copied from the source, so null rows stay null in the derived
        // column.
        out.valid = texts->valid;
        out.text_of_row.resize(texts->text_of_row.size());
        for_each_range(split_rows(out.text_of_row.size(), threads),
                       [&](std::size_t, RowRange range) {
                           for (std::size_t r = range.begin; r < range.end; ++r)
                               out.text_of_row[r] = result_of_text[texts->text_of_row[r]];
                       });
        return std::make_shared<const Column>(std::move(out));
    }
    // A column that is not text is read row by row through text forms. Nulls become missing
    // entries.
    TextColumnBuilder out;
    for (std::uint32_t r = 0; r < from.size(); ++r) {
        if (from.is_null(r))
            out.add_missing();
        else
            out.add(derived(from.text_form(r)));
    }
    return out.finish();
}

CommunityTable complete_state_columns(CommunityTable table, unsigned threads) {
    const Column* state = table.column("STATE");
    const Column* abbrev = table.column("STATEABBRV");
    // A column is derived only when exactly one of the pair exists. With both or neither, the
    // table is unchanged. With only STATEABBRV, STATE is derived from it by code-to-name lookup.
    if (!state && abbrev)
        table = table.with_column("STATE", derive_state_column(*abbrev, true, threads));
    if (state && !abbrev)
        table = table.with_column("STATEABBRV", derive_state_column(*state, false, threads));
    return table;
}

// Keeps the rows of an allowed state. A text column's few distinct texts are each tested once.
CommunityTable keep_allowed_states(CommunityTable table, unsigned threads) {
    const Column* state = table.column("STATE");
    // A table without STATE keeps all its rows.
    if (!state) return table;
    const Column::TextData* texts = state->text_data();
    // A STATE column that is not text keeps no row, which log_unusable_columns reports ahead of
    // time.
    if (!texts) return table.keep_rows([](std::uint32_t) { return false; }, threads);
    std::vector<char> allowed(texts->offsets.size() - 1);
    for (std::uint32_t t = 0; t < allowed.size(); ++t)
        allowed[t] = is_allowed_app_state(distinct_text(*texts, t));
    return table.keep_rows(
        [&](std::uint32_t r) { return texts->valid[r] && allowed[texts->text_of_row[r]]; },
        threads);
}

std::string_view kind_of_values(Column::Type type) {
    switch (type) {
    case Column::Type::Double:
        return "numbers";
    case Column::Type::Int:
        return "whole numbers";
    case Column::Type::Bool:
        return "truth values";
    case Column::Type::Text:
        return "texts";
    case Column::Type::List:
        return "lists";
    case Column::Type::Values:
        // Values, and any type not listed above, fall through to the shared description after the
        // switch.
        break;
    }
    return "structures or mixed values";
}

// What loading needs of a column it reads, as kinds of stored values.
struct ColumnNeed {
    // The stored column types that loading can use for that column. A type not listed here gets a
    // log line.
    std::vector<Column::Type> kinds;
    // The wording used for the need in the log line.
    std::string_view description;
};

std::optional<ColumnNeed> need_of_column(std::string_view name) {
    using T = Column::Type;
    for (std::string_view numeric : numeric_columns())
        if (name == numeric) return ColumnNeed{{T::Double, T::Int, T::Text}, "numbers"};
    if (name == "TRACTFIPS") return ColumnNeed{{T::Text, T::Int}, "texts or whole numbers"};
    if (name == "TRACTFIPS_INT") return ColumnNeed{{T::Int, T::Double, T::Text}, "numbers"};
    if (name == "STATE" || name == "STATEABBRV" || name == "COUNTY" || name == "type" ||
        name == "mitigation_json")
        return ColumnNeed{{T::Text}, "texts"};
    if (name == "ZCTA5CE20") return ColumnNeed{{T::List, T::Text, T::Int}, "lists or texts"};
    if (name == "twin_tracts" || name == "corr_scores" || name == "distances_km")
        return ColumnNeed{{T::List, T::Text}, "lists or texts"};
    if (name == "twins_topN") return ColumnNeed{{T::List}, "lists"};
    if (name == "Tribal") return ColumnNeed{{T::Bool, T::Int, T::Double}, "truth values"};
    // A column loading does not read has no need and is never reported.
    return std::nullopt;
}

// One line per column of the file that loading reads but whose values it cannot use as they
// are stored (a STATE of numbers keeps no row, scores in lists are all missing).
void log_unusable_columns(const CommunityTable& table, const LogFn& log) {
    for (const std::string& name : table.column_names()) {
        const std::optional<ColumnNeed> need = need_of_column(name);
        const Column::Type type = table.column(name)->type();
        // For example, a STATE stored as Double gives "Column STATE holds numbers where loading
        // needs texts". The check runs on the raw file table, before any conversion.
        if (!need || std::count(need->kinds.begin(), need->kinds.end(), type) > 0) continue;
        log({"Column", name, "holds", kind_of_values(type), "where loading needs",
             need->description});
    }
}

// One line per column whose texts held ill-formed UTF-8, in column order.
void log_replaced_sequences(const ParquetTable& file, const LogFn& log) {
    // replaced_sequences has one count per column, in the same order as column_names. Columns with
    // a count of 0 are skipped.
    for (std::size_t c = 0; c < file.replaced_sequences.size(); ++c) {
        const std::size_t count = file.replaced_sequences[c];
        if (count == 0) continue;
        log({"Column", file.table.column_names()[c], "held", static_cast<unsigned long>(count),
             count == 1 ? "invalid UTF-8 sequence, shown as U+FFFD"
                        : "invalid UTF-8 sequences, each shown as U+FFFD"});
    }
}

ColumnPtr empty_list_column(std::size_t rows) {
    Column::ListData lists;
    // rows + 1 zero offsets make every list empty, and each row is marked valid. The child is an
    // empty text column.
    lists.offsets.assign(rows + 1, 0);
    lists.valid.assign(rows, true);
    lists.child = TextColumnBuilder().finish();
    return std::make_shared<const Column>(std::move(lists));
}

} // namespace

std::vector<Value> coerce_list(const Value& cell) {
    // Sequence cells are returned as they are. Non-text cells and blank texts give no elements.
    if (cell.is_sequence()) return cell.items();
    if (!cell.is_text()) return {};
    const std::string_view text = trim(cell.as_text());
    if (text.empty()) return {};
    JsonResult json = read_json(text);
    // JSON is tried first. Valid JSON that is not an array, such as "{}" or "3", gives no elements
    // and is not retried as a literal.
    if (json.ok())
        return json.value.kind() == Value::Kind::List ? json.value.items() : std::vector<Value>{};
    // Only text that is not valid JSON reaches the literal reader. An example is "['a', 'b']" with
    // single quotes.
    std::optional<Value> literal = read_literal(text);
    if (literal && literal->is_sequence()) return literal->items();
    return {};
}

// Codes keep the order in which they first appear. For example, the cells "a" and ["b", "a", " NaN
// "] give "a" then "b": the repeat and the case-insensitive "nan" are dropped.
std::vector<std::string> flatten_twins_row(const std::vector<Value>& cells) {
    std::vector<std::string> out;
    std::unordered_set<std::string> seen;
    auto take = [&](const Value& v) {
        // Empty and null-like items are skipped before the text conversion.
        if (v.is_null_like()) return;
        std::string text(trim(to_text(v)));
        if (text.empty() || ascii_lower(text) == "nan") return;
        // Repeats are detected on the trimmed text, so " a" and "a" count as the same code.
        if (seen.insert(text).second) out.push_back(std::move(text));
    };
    for (const Value& cell : cells) {
        if (cell.is_sequence()) {
            for (const Value& item : cell.items())
                take(item);
        } else {
            take(cell);
        }
    }
    return out;
}

// A text that does not parse as a number gives NaN, the same as a non-number non-text cell.
double coerce_number(const Value& cell) {
    if (cell.is_number()) return cell.as_number();
    if (cell.is_text()) return parse_number(cell.as_text()).value_or(std::nan(""));
    return std::nan("");
}

LoadedCommunityData load_community_data(const std::string& path, const LogFn& log,
                                        const MetadataHandler& on_metadata, unsigned threads) {
    log({"Using slim_parquet:", path});
    const std::optional<RegularFile> file = RegularFile::open(path);
    // A file that cannot be opened fails the whole load here, before anything is read.
    if (!file)
        throw std::runtime_error("Missing " + path +
                                 ". Bundle the slim Parquet alongside the .exe.");

    LoadedCommunityData data;
    ParquetTable read = read_parquet_file(*file, threads);
    // Both reports look at the raw file before any column is converted, so they describe the
    // stored types.
    log_replaced_sequences(read, log);
    log_unusable_columns(read.table, log);
    CommunityTable table = std::move(read.table);
    // TRACTFIPS is built before the metadata step, so that step's trim and 11-character filter
    // apply to built codes too.
    if (!table.has_column("TRACTFIPS")) {
        if (const Column* fips_int = table.column("TRACTFIPS_INT"))
            table = table.with_column("TRACTFIPS", fips_from_int(*fips_int));
    }
    table = handle_metadata_row(std::move(table), log, on_metadata, data.metadata_json, threads);

    // The list columns are parsed before the twin source is settled, so the emptiness check in
    // settle_twin_source sees parsed lists rather than raw texts.
    for (auto name : {"twin_tracts", "corr_scores", "distances_km"})
        if (ColumnPtr column = table.column_ptr(name))
            table = table.with_column(name, coerce_list_column(column));
    table = settle_twin_source(std::move(table), log);

    // Every branch of settle_twin_source leaves a twins_topN column, so twins is never null here.
    const Column* twins = table.column("twins_topN");
    const std::size_t non_empty = count_positions(table.row_count(), threads, [&](std::size_t i) {
        return list_length(*twins, table.storage_row(i)) > 0;
    });
    log({"twins_topN non-empty rows:", static_cast<unsigned long>(non_empty)});

    // Numeric conversion must come before the range step and build_positions, which read these
    // columns as numbers.
    for (auto name : numeric_columns())
        if (ColumnPtr column = table.column_ptr(name))
            table = table.with_column(std::string(name), numeric_column(column, threads));
    RangedTable ranged = set_out_of_range_missing(std::move(table), value_ranges(), threads);
    table = std::move(ranged.table);
    if (ranged.values_set_missing > 0)
        log({ranged.values_set_missing, "values out of range set missing"});

    // Positions are built before the state filter. They include tracts that keep_allowed_states
    // later drops, but not coordinates set missing by the range step.
    data.positions = build_positions(table, threads);
    table = keep_allowed_states(complete_state_columns(std::move(table), threads), threads);
    if (!table.has_column("ZCTA5CE20"))
        table = table.with_column("ZCTA5CE20", empty_list_column(table.storage_size()));
    data.geo_data = std::move(table);
    return data;
}

} // namespace velmora
