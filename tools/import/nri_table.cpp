/*
 * Reads the National Risk Index tract table into validated tracts. The header is split locally to
 * choose columns by name. DuckDB then reads the file with every column typed as text, on a
 * separate thread while the caller polls its progress. Each result chunk is walked row by row:
 * read_row either fills an NriTract or names why the row goes to the rejects. Whole-table checks
 * follow in order: a single NRI_VER, no duplicate join key, at most 1 % rejects, then county
 * labels made unique.
 */
#include "tools/import/nri_table.h"

#include "community/duckdb_session.h"
#include "community/number_text.h"
#include "community/reference_tables.h"
#include "tools/import/delimited_text.h"

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <unordered_map>

namespace velmora::importer {

namespace {

// Compared exactly with the trimmed rating cell; only on a match does an empty score count as 0.
constexpr char kNoLossRating[] = "No Expected Annual Losses";

// The columns read, in this order; ratings are read only to tell an empty "no losses" score.
struct NriColumns {
    std::vector<std::string> names;
    // Fixed positions into names and into each chunk's vectors, which follow names in order. An
    // absent optional column keeps its slot with an empty name.
    std::size_t fips = 0, postal = 1, county = 2, county_type = 3, county_code = 4, version = 5,
                expected_loss = 6;
    std::size_t first_score = 7; // 18 scores, then 18 ratings
    std::size_t first_rating = first_score + kHazardCount;
    bool has_county_type = false, has_version = false;
};

// Replaces the last character of the score column's name with R.
std::string rating_column(std::string_view score_column) {
    return std::string(score_column.substr(0, score_column.size() - 1)) + "R"; // X_EALS -> X_EALR
}

// Checks the header and chooses the columns; the ratings and COUNTYTYPE and NRI_VER may be absent.
NriColumns choose_columns(const std::string& path, const std::vector<std::string>& header) {
    const std::set<std::string> present(header.begin(), header.end());
    auto require = [&](const std::string& name) {
        if (!present.count(name))
            throw std::runtime_error("the NRI table " + path + " has no column " + name);
        return name;
    };
    // An absent optional column gives the empty name, which select_sql turns into NULL, so every
    // fixed position stays valid.
    auto optional = [&](const std::string& name) { return present.count(name) ? name : ""; };
    NriColumns columns;
    columns.names = {require("TRACTFIPS"),   require("STATEABBRV"), require("COUNTY"),
                     optional("COUNTYTYPE"), require("STCOFIPS"),   optional("NRI_VER"),
                     require("EAL_SCORE")};
    columns.has_county_type = !columns.names[columns.county_type].empty();
    columns.has_version = !columns.names[columns.version].empty();
    // One required score per hazard in HAZARDS order, so hazard h is read from first_score + h and
    // its rating from first_rating + h.
    for (const Hazard& hazard : HAZARDS)
        columns.names.push_back(require(std::string(hazard.score_column)));
    for (const Hazard& hazard : HAZARDS)
        columns.names.push_back(optional(rating_column(hazard.score_column)));
    return columns;
}

std::string select_sql(const std::string& path, const std::vector<std::string>& header,
                       const NriColumns& columns) {
    std::string sql = "SELECT ";
    for (std::size_t c = 0; c < columns.names.size(); ++c)
        sql += (c ? ", " : "") + (columns.names[c].empty() ? std::string("NULL")
                                                           : quote_identifier(columns.names[c]));
    // Every column as text by name, nothing sniffed: codes keep their leading zeros.
    sql += " FROM read_csv(" + quote_literal(path) +
           ", header = true, delim = ',', quote = '\"', escape = '\"', auto_detect = false, "
           "null_padding = false, columns = {";
    // Types every header column as VARCHAR, not only the selected ones, because detection is off.
    for (std::size_t c = 0; c < header.size(); ++c)
        sql += (c ? ", " : "") + quote_literal(header[c]) + ": 'VARCHAR'";
    return sql + "})";
}

// A cell's text, trimmed; an empty cell (NULL) gives the empty text.
std::string_view cell(duckdb_vector vector, idx_t row) {
    // A null validity mask means no row of the vector is NULL.
    uint64_t* validity = duckdb_vector_get_validity(vector);
    if (validity && !duckdb_validity_row_is_valid(validity, row)) return {};
    auto* strings = static_cast<duckdb_string_t*>(duckdb_vector_get_data(vector));
    // The view points into the chunk's string data, so it stays usable only while that chunk is
    // held.
    return trimmed({duckdb_string_t_data(&strings[row]), duckdb_string_t_length(strings[row])});
}

struct RowCells {
    std::vector<std::string_view> text;
};

// A score cell: empty stays missing unless its rating says there are no losses; a number
// outside 0..100 rejects the row (reason set).
double read_score(std::string_view text, std::string_view rating, std::string_view column,
                  std::size_t& no_loss, std::string& reason) {
    if (text.empty()) {
        if (rating == kNoLossRating) {
            ++no_loss;
            return 0;
        }
        return kMissing;
    }
    const std::optional<double> value = parse_number(text);
    // The negated range test also catches a NaN parse. Unparsable text leaves the value empty and
    // yields NaN along with the reason. -9999 parses but fails the range, and its reason adds the
    // note on that marker.
    if (!value || !(*value >= 0 && *value <= 100))
        reason = std::string(column) + " \"" + std::string(text) +
                 "\" is not a score from 0 to 100" +
                 (value == -9999.0 ? " (-9999 marks a missing value in the shapefile and "
                                     "geodatabase downloads; the CSV table leaves it empty)"
                                   : "");
    return value.value_or(kMissing);
}

// Reads one row into `tract`; gives the reason it cannot be used, or empty.
std::string read_row(const RowCells& row, const NriColumns& columns, NriTable& table,
                     NriTract& tract) {
    std::string_view fips = row.text[columns.fips];
    // A leading apostrophe, as a spreadsheet saves a text code, is dropped and counted.
    if (!fips.empty() && fips.front() == '\'') {
        fips.remove_prefix(1);
        ++table.apostrophes_removed;
    }
    // A ten-digit all-digit code stops the whole run rather than becoming one reject.
    if (fips.size() == 10 && all_digits(fips))
        throw std::runtime_error(
            "TRACTFIPS \"" + std::string(fips) + "\" on line " + std::to_string(tract.line) +
            " has 10 digits: its leading zero was lost, most likely in a spreadsheet round trip "
            "(open and save as text, or use the table as downloaded)");
    tract.tractfips = std::string(fips);
    if (fips.size() != 11 || !all_digits(fips)) return "TRACTFIPS is not 11 digits";
    tract.state_postal = std::string(row.text[columns.postal]);
    const std::optional<std::string_view> state = state_name_of_code(tract.state_postal);
    if (!state) return "unknown STATEABBRV \"" + tract.state_postal + "\"";
    tract.state = std::string(*state);
    // county starts as the bare name; label_counties may later append the kind to it alone.
    tract.county = tract.county_name = std::string(row.text[columns.county]);
    if (tract.county.empty()) return "COUNTY is empty";
    if (columns.has_county_type) tract.county_kind = std::string(row.text[columns.county_type]);
    tract.county_code = std::string(row.text[columns.county_code]);
    // The county code must be the tract code's first five digits: tract 01001020100 needs STCOFIPS
    // 01001.
    if (tract.county_code.size() != 5 || !all_digits(tract.county_code) ||
        tract.county_code != tract.tractfips.substr(0, 5))
        return "STCOFIPS \"" + tract.county_code + "\" is not the county of the tract";
    std::string reason;
    tract.expected_loss =
        read_score(row.text[columns.expected_loss], {}, "EAL_SCORE", table.no_loss_scores, reason);
    // Stops at the first bad score, and the row is then rejected with that reason.
    for (int h = 0; h < kHazardCount && reason.empty(); ++h)
        tract.scores[h] =
            read_score(row.text[columns.first_score + h], row.text[columns.first_rating + h],
                       HAZARDS[h].score_column, table.no_loss_scores, reason);
    return reason;
}

// COUNTY is NRI's bare name; where two county codes of a state share it, each gets its kind
// appended ("Baltimore City", "Baltimore County") so that every label names one county.
void label_counties(NriTable& table) {
    // Two passes: the first gathers the codes each (state, bare name) is seen with, and the second
    // labels names that have two or more.
    std::map<std::pair<std::string, std::string>, std::set<std::string>> codes_by_name;
    for (const NriTract& tract : table.tracts)
        codes_by_name[{tract.state_postal, tract.county}].insert(tract.county_code);
    for (NriTract& tract : table.tracts) {
        if (codes_by_name[{tract.state_postal, tract.county}].size() < 2) continue;
        // Without COUNTYTYPE every kind is empty, so any shared name throws.
        if (tract.county_kind.empty())
            throw std::runtime_error("the NRI table names two counties of " + tract.state + " \"" +
                                     tract.county + "\" and has no COUNTYTYPE to tell them apart");
        tract.county += " " + tract.county_kind;
        ++table.names_with_county_type;
    }
}

// The scan materialised in full, rather than streamed, so that a run stopping at a bad row
// abandons no scan in flight (DuckDB can hang shutting one down); meanwhile its progress is shown.
DuckDbResult query_with_progress(DuckDbSession& db, const std::string& sql, Progress& progress) {
    // Progress tracking is turned on so duckdb_query_progress can report, and its printing is off
    // so DuckDB writes nothing itself.
    db.run("SET enable_progress_bar = true");
    db.run("SET enable_progress_bar_print = false");
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    DuckDbResult result;
    std::exception_ptr failure;
    // The thread captures locals by reference; they outlive it because it is joined before this
    // function returns.
    std::thread scan([&] {
        // An exception leaving a std::thread's function would end the program, so it is stored
        // here and rethrown on the calling thread.
        try {
            result = db.query(sql);
        } catch (...) {
            failure = std::current_exception();
        }
        // done is set under the mutex, so the waiting predicate cannot miss the notification.
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
        finished.notify_one();
    });
    {
        std::unique_lock<std::mutex> lock(mutex);
        // Wakes at least every 200 ms and polls on each timeout. A negative percentage means
        // unknown and is skipped; 37.5 is passed on as 0.375.
        while (!finished.wait_for(lock, std::chrono::milliseconds(200), [&] { return done; })) {
            const duckdb_query_progress_type state = duckdb_query_progress(db.connection());
            if (state.percentage >= 0)
                progress.advance("reading the NRI table", state.percentage / 100);
        }
    }
    // Joined before any rethrow, since destroying a joinable std::thread ends the program.
    scan.join();
    if (failure) std::rethrow_exception(failure);
    return result;
}

// A tract listed twice stops the run; so do two Connecticut codes of one six-digit tract, since
// the other tables are joined on that code.
void reject_duplicates(const NriTable& table) {
    // Keyed by join_key, so the Connecticut codes 09001010100 and 09110010100 collide on 09010100.
    std::unordered_map<std::string, const NriTract*> by_key;
    by_key.reserve(table.tracts.size());
    for (const NriTract& tract : table.tracts) {
        // Pointers into table.tracts hold, because the vector is not changed here.
        const auto [at, fresh] = by_key.emplace(join_key(tract.tractfips), &tract);
        if (fresh) continue;
        const NriTract& first = *at->second;
        const std::string lines = "lines " + std::to_string(first.line) + " and " +
                                  std::to_string(tract.line) + " of the NRI table";
        // Equal full codes mean a tract listed twice. Unequal ones can only be Connecticut codes
        // that differ in the county part.
        if (first.tractfips == tract.tractfips)
            throw std::runtime_error("tract " + tract.tractfips + " appears twice, on " + lines);
        throw std::runtime_error("the Connecticut tracts " + first.tractfips + " and " +
                                 tract.tractfips + " (" + lines +
                                 ") share their six-digit tract code: the table mixes the county "
                                 "and the planning-region codes of one tract");
    }
}

} // namespace

NriTable read_nri_table(const std::string& path, Progress& progress) {
    // These first lines serve only to guess the delimiter and split the header.
    const std::vector<std::string> lines = first_lines(path, 64);
    if (lines.empty()) throw std::runtime_error("the NRI table " + path + " is empty");
    const char delimiter = likely_delimiter(lines.front());
    if (delimiter != ',')
        throw std::runtime_error(
            "the NRI table " + path +
            " is not comma-separated (its header "
            "splits at '" +
            std::string(delimiter == '\t' ? "\\t" : std::string(1, delimiter)) +
            "'): save it as CSV with commas, or use the file as downloaded");
    std::vector<std::string_view> fields;
    std::vector<std::string> scratch;
    split_line(lines.front(), ',', fields, scratch);
    std::vector<std::string> header;
    for (std::string_view field : fields)
        header.emplace_back(trimmed(field));
    const NriColumns columns = choose_columns(path, header);

    NriTable table;
    table.columns = header.size();

    DuckDbSession db;
    DuckDbResult result = query_with_progress(db, select_sql(path, header, columns), progress);
    RowCells row;
    // Sized once and overwritten for each row.
    row.text.resize(columns.names.size());
    std::set<std::string> versions;
    while (const OwnedDuckDbChunk chunk = OwnedDuckDbChunk(result.fetch_chunk())) {
        const idx_t size = duckdb_data_chunk_get_size(chunk.get());
        std::vector<duckdb_vector> vectors(columns.names.size());
        for (std::size_t c = 0; c < vectors.size(); ++c)
            vectors[c] = duckdb_data_chunk_get_vector(chunk.get(), c);
        for (idx_t r = 0; r < size; ++r) {
            for (std::size_t c = 0; c < vectors.size(); ++c)
                row.text[c] = cell(vectors[c], r);
            NriTract tract;
            tract.line = table.rows_read + 2; // the header is line 1; no field holds a line end
            ++table.rows_read;
            const std::string reason = read_row(row, columns, table, tract);
            if (!reason.empty()) {
                // The reject keeps the raw cell, apostrophe included.
                table.rejects.add(tract.line, row.text[columns.fips], reason);
                continue;
            }
            // Versions are gathered from accepted rows only.
            if (columns.has_version && !row.text[columns.version].empty())
                versions.emplace(row.text[columns.version]);
            table.tracts.push_back(std::move(tract));
        }
    }
    // The set is sorted, so the message names the lexically first and last versions.
    if (versions.size() > 1)
        throw std::runtime_error("the NRI table mixes the versions \"" + *versions.begin() +
                                 "\" and \"" + *versions.rbegin() + "\"");
    if (!versions.empty()) table.version = *versions.begin();
    reject_duplicates(table);
    // More than 1 %, in integers: 10 rejects of 1000 rows pass because 1000 is not above 1000,
    // while 11 throw. With no rejects nothing throws, so rows.front() is read only when a reject
    // exists.
    if (table.rejects.rows.size() * 100 > table.rows_read)
        throw std::runtime_error(std::to_string(table.rejects.rows.size()) + " of " +
                                 std::to_string(table.rows_read) +
                                 " NRI rows cannot be used, more than 1 %; the first, on line " +
                                 std::to_string(table.rejects.rows.front().line) + ": " +
                                 table.rejects.rows.front().reason);
    // Runs on the accepted tracts, after every check above has passed.
    label_counties(table);
    return table;
}

Vintage nri_vintage(const std::string& version) {
    // The last four-digit year of the release date.
    for (std::size_t at = version.size(); at >= 4; --at) {
        const std::string_view year = std::string_view(version).substr(at - 4, 4);
        if (all_digits(year) && (at == version.size() || !std::isdigit((unsigned char)version[at])))
            return {std::stoi(std::string(year)) >= 2023 ? "2020" : "2010",
                    "NRI_VER \"" + version + "\""};
    }
    return {};
}

} // namespace velmora::importer
