/*
 * Builds a tract data folder from the National Risk Index table and any Gazetteer, ZCTA, AIANNH,
 * EIA-861 and reliability-index files given. run_import reads each source while SourceList hashes
 * the files on background threads, then checks that all sources use the same tract vintage.
 * join_sources turns each NRI tract into one output row, and attach_twins adds similar tracts to
 * each row. The rows are written into a staging folder beside the output, read back with the
 * application's loader, and moved into place by rename. Reject lists, counts, rules and warnings
 * collect along the way and end up in import-report.md and rejects/.
 */
#include "tools/import/import_run.h"

#include "community/community_loader.h"
#include "community/duckdb_session.h"
#include "community/number_text.h"
#include "community/provenance.h"
#include "community/reference_tables.h"
#include "community/regular_file.h"
#include "tools/boundary_file.h"
#include "tools/filter_icon.h"
#include "tools/import/census_tables.h"
#include "tools/import/eia_reliability.h"
#include "tools/import/nri_table.h"
#include "tools/json_file.h"
#include "tools/sample_data.h"
#include "tools/tract_table.h"
#include "tools/twin_search.h"

#include <QCryptographicHash>
#include <QFile>

#include <cmath>
#include <deque>
#include <filesystem>
#include <fstream>
#include <future>
#include <stdexcept>
#include <unistd.h>

namespace velmora::importer {

namespace fs = std::filesystem;

namespace {

// The generator's table writer fills this intermediate parquet file; write_data_table copies it to
// the final table, and run_import then deletes it so the folder holds only shipped files.
constexpr char kStagingTable[] = "tracts_staging.parquet";

std::string count_text(std::size_t n) {
    return std::to_string(n);
}

std::string file_name(const std::string& path) {
    return fs::path(path).filename().string();
}

// Streams the whole file through SHA-256 and returns lowercase hex. It runs on SourceList's worker
// threads, so a throw here surfaces only when finish() calls get() on that future.
std::string sha256_of_file(const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read " + path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file)) throw std::runtime_error("cannot read " + path);
    return hash.result().toHex().toStdString();
}

// The files read, each hashed on a thread of its own while the run goes on: hashing the
// national NRI table takes as long as reading it.
class SourceList {
  public:
    // The hash starts at once on its own thread and runs while the caller goes on reading the
    // file. The sources are kept in a deque because emplace_back on a deque leaves references to
    // earlier elements valid. run_import relies on this: it keeps the NRI entry's reference and
    // fills in its version after later adds.
    SourceFile& add(std::string name, const std::string& path, std::string data_year = {}) {
        hashes_.push_back(std::async(std::launch::async, sha256_of_file, path));
        return sources_.emplace_back(
            SourceFile{std::move(name), path, fs::file_size(path), {}, {}, std::move(data_year)});
    }
    // Waits for every hash in the order the files were added and copies the entries into a vector.
    // Each future gives its result only once, so finish is called once per run. A read error from
    // hashing is rethrown here.
    std::vector<SourceFile> finish() {
        for (std::size_t i = 0; i < sources_.size(); ++i)
            sources_[i].sha256 = hashes_[i].get();
        return {sources_.begin(), sources_.end()};
    }

  private:
    // Index i of hashes_ belongs to index i of sources_; add pushes to both, which keeps the
    // pairing that finish depends on.
    std::deque<SourceFile> sources_;
    std::deque<std::future<std::string>> hashes_;
};

// A file that ships with the program: under share/velmora of an installed folder, else where the
// build found it.
std::string shipped_file(const std::string& name, const std::string& build_path) {
    // Resolves the running executable through /proc/self/exe and goes up two levels. For example,
    // /opt/v/bin/velmora-import gives /opt/v/share/velmora/<name>. If that link cannot be
    // resolved, or no file exists there, the build-time path is used instead.
    std::error_code error;
    const fs::path installed =
        fs::canonical("/proc/self/exe", error).parent_path().parent_path() / "share/velmora" / name;
    return !error && fs::exists(installed) ? installed.string() : build_path;
}

// An empty tracts string on either side means the vintage could not be told from the file, so the
// check is skipped rather than failed. Only two known, unequal vintages stop the run.
void require_same_vintage(const Vintage& nri, const Vintage& other) {
    if (nri.tracts.empty() || other.tracts.empty() || nri.tracts == other.tracts) return;
    throw std::runtime_error("the tract vintages differ: the NRI table uses the " + nri.tracts +
                             " tracts (" + nri.told_by + "), " + other.told_by + " the " +
                             other.tracts + " tracts; use files of the same census");
}

// The data year of an NRI release is the year of its date.
std::string year_of(const std::string& version) {
    // Slides a four-character window from the end of the string toward its start and returns the
    // rightmost window that all_digits accepts. For "December 2023" that window is "2023". A
    // string shorter than four characters, or one with no such window, gives an empty year.
    for (std::size_t at = version.size(); at >= 4; --at)
        if (all_digits(std::string_view(version).substr(at - 4, 4)))
            return version.substr(at - 4, 4);
    return {};
}

// The joined output rows and the counts of tracts an optional source had no entry for. run_import
// reports these counts as counts and warnings.
struct Joined {
    std::vector<datagen::SampleTract> rows;
    std::size_t without_position = 0, without_zip = 0, tribal = 0, without_reliability = 0;
};

// What the optional sources gave; a null one was not supplied.
struct Sources {
    // None of these pointers own anything; they point into the optionals held by run_import, which
    // outlive the join.
    const TractPoints* points = nullptr;
    const TractZips* zips = nullptr;
    const TribalTracts* tribal = nullptr;
    const ReliabilityTables* reliability = nullptr;
    const ReliabilityIndexTable* index = nullptr;
    std::map<std::string, double> saidi_percentiles; // by county, when no index is supplied
};

// NaN marks a missing score in the readers' output and becomes an empty Score. attach_twins turns
// an empty Score back into NaN with value_or.
datagen::Score score_of(double value) {
    return std::isnan(value) ? datagen::Score() : datagen::Score(value);
}

void join_reliability(const NriTract& tract, const Sources& sources, datagen::SampleTract& row,
                      Joined& joined) {
    // The county's SAIDI, SAIFI and CAIDI come from the EIA tables. A county missing from the
    // tables counts toward without_reliability, but only when those tables were supplied at all.
    if (sources.reliability) {
        const auto at = sources.reliability->counties.find(tract.county_code);
        if (at != sources.reliability->counties.end()) {
            row.saidi_minutes = score_of(at->second.saidi);
            row.saifi = score_of(at->second.saifi);
            row.caidi_minutes = score_of(at->second.caidi);
        } else {
            ++joined.without_reliability;
        }
    }
    // A supplied index file takes precedence over the SAIDI percentiles and is keyed by tract or
    // by county, as the file says. If there is no match, RELB_INDEX keeps the NaN that
    // join_sources set, and the tract is not counted anywhere.
    if (sources.index) {
        const auto at = sources.index->by_code.find(sources.index->by_tract ? tract.tractfips
                                                                            : tract.county_code);
        if (at != sources.index->by_code.end()) row.reliability = at->second;
    } else if (const auto at = sources.saidi_percentiles.find(tract.county_code);
               at != sources.saidi_percentiles.end()) {
        row.reliability = at->second;
    }
}

// Makes one output row per NRI tract in NRI order. Tracts of states the application does not show
// go to the hidden reject list instead. Every other source is looked up through join_key of the
// tract's FIPS code, and a source that is absent leaves its fields at their defaults without
// counting a miss.
Joined join_sources(const NriTable& nri, const Sources& sources, RejectList& hidden) {
    Joined joined;
    for (const NriTract& tract : nri.tracts) {
        if (!is_allowed_app_state(tract.state)) {
            hidden.add(tract.line, tract.tractfips,
                       tract.state + " is not shown by the application");
            continue;
        }
        datagen::SampleTract& row = joined.rows.emplace_back();
        row.tractfips = tract.tractfips;
        row.state = tract.state;
        row.state_postal = tract.state_postal;
        row.county = tract.county;
        row.expected_loss = score_of(tract.expected_loss);
        for (int h = 0; h < datagen::kHazardCount; ++h)
            row.hazards[h] = score_of(tract.scores[h]);
        // NaN in place of a missing position or index; write_data_table turns these NaNs into
        // NULL.
        row.lat = row.lon = std::nan("");
        row.reliability = std::nan("");
        const std::string key = join_key(tract.tractfips);
        if (sources.points) {
            const auto at = sources.points->points.find(key);
            if (at != sources.points->points.end()) {
                row.lat = at->second.lat;
                row.lon = at->second.lon;
            } else {
                ++joined.without_position;
            }
        }
        if (sources.zips) {
            const auto at = sources.zips->zips.find(key);
            if (at != sources.zips->zips.end())
                row.zips = at->second;
            else
                ++joined.without_zip;
        }
        // The bool is stored in the row and also added to the tribal count, so each tribal tract
        // adds one.
        if (sources.tribal) joined.tribal += row.tribal = sources.tribal->tracts.count(key) > 0;
        join_reliability(tract, sources, row, joined);
    }
    return joined;
}

// One entry per county code, sorted by code through the map. emplace never overwrites, so the
// first tract of a county decides its name and kind. These names are what the EIA reader matches
// the sheets' county names against.
std::vector<CountyName> county_names(const NriTable& nri) {
    std::map<std::string, CountyName> by_code;
    for (const NriTract& tract : nri.tracts)
        by_code.emplace(tract.county_code, CountyName{tract.state_postal, tract.county_code,
                                                      tract.county_name, tract.county_kind});
    std::vector<CountyName> names;
    for (auto& [code, name] : by_code)
        names.push_back(std::move(name));
    return names;
}

// The profiles and points are built parallel to joined.rows, so the row index inside each Twin
// refers straight back into joined.rows. Missing hazard scores are passed on as NaN, and the point
// is given as lon, lat in that order. per_row caps the number of twins per tract.
void attach_twins(Joined& joined, std::size_t per_row) {
    std::vector<std::array<double, datagen::kHazardCount>> profiles;
    std::vector<datagen::LonLat> points;
    for (const datagen::SampleTract& row : joined.rows) {
        auto& profile = profiles.emplace_back();
        for (int h = 0; h < datagen::kHazardCount; ++h)
            profile[h] = row.hazards[h].value_or(std::nan(""));
        points.push_back({row.lon, row.lat});
    }
    const auto twins = datagen::find_twins(profiles, points, per_row);
    for (std::size_t r = 0; r < joined.rows.size(); ++r)
        for (const datagen::Twin& twin : twins[r]) {
            joined.rows[r].twin_tracts.push_back(joined.rows[twin.row].tractfips);
            joined.rows[r].twin_correlations.push_back(twin.correlation);
            joined.rows[r].twin_distances_km.push_back(twin.distance_km);
        }
}

// The generator's table writer makes every column; what a source did not give is left out here,
// and NaN written for a missing number becomes NULL.
struct WrittenColumns {
    // The field order matters: run_import fills this struct by position as positions, zips,
    // tribal, indices (the EIA tables were given), reliability (the EIA tables or an index file
    // were given).
    bool positions, zips, tribal, indices, reliability;
};

// Copies the staging parquet to the target with DuckDB, compressed with zstd and carrying the
// provenance option. EXCLUDE drops the columns of sources not supplied, and REPLACE turns NaN into
// NULL in the float columns that remain. For example, a run without a Gazetteer or EIA files
// excludes "SAIDI", "SAIFI", "CAIDI", "_lat" and "_lon", and replaces only distances_km.
void write_data_table(const std::string& staging, const std::string& target,
                      const WrittenColumns& written, const Provenance& provenance) {
    std::vector<std::string> left_out;
    const bool positions = written.positions;
    if (!written.indices) left_out.insert(left_out.end(), {"SAIDI", "SAIFI", "CAIDI"});
    if (!written.reliability) left_out.push_back("RELB_INDEX");
    if (!positions) left_out.insert(left_out.end(), {"_lat", "_lon"});
    if (!written.zips) left_out.push_back("ZCTA5CE20");
    if (!written.tribal) left_out.push_back("Tribal");
    std::string exclude;
    for (const std::string& name : left_out)
        exclude += (exclude.empty() ? "" : ", ") + quote_identifier(name);
    // distances_km is always rewritten, and each missing distance inside the list becomes NULL.
    std::string replace = "list_transform(distances_km, d -> CASE WHEN isnan(d) THEN NULL ELSE d "
                          "END) AS distances_km";
    // _lat and _lon are rewritten only when they are kept: REPLACE can only name columns still in
    // the select list after EXCLUDE.
    if (positions)
        replace += ", CASE WHEN isnan(_lat) THEN NULL ELSE _lat END AS _lat, CASE WHEN "
                   "isnan(_lon) THEN NULL ELSE _lon END AS _lon";
    DuckDbSession db;
    db.run("SET threads = 1");
    if (written.reliability)
        replace += ", CASE WHEN isnan(RELB_INDEX) THEN NULL ELSE RELB_INDEX END AS RELB_INDEX";
    db.run("COPY (SELECT * " + (exclude.empty() ? "" : "EXCLUDE (" + exclude + ") ") + "REPLACE (" +
           replace + ") FROM read_parquet(" + quote_literal(staging) + ")) TO " +
           quote_literal(target) + " (FORMAT parquet, COMPRESSION zstd, " +
           provenance_copy_option(provenance) + ")");
}

// Writes one CSV per reject list that has rows, named after the list. Empty lists write no file,
// which matches report_text linking only to lists that are not empty. The line number is written
// unquoted, and the key and reason are quoted.
void write_rejects(const fs::path& folder, const std::vector<const RejectList*>& lists) {
    fs::create_directories(folder);
    for (const RejectList* list : lists) {
        if (list->rows.empty()) continue;
        std::ofstream out(folder / (list->name + ".csv"), std::ios::binary);
        out << "line,key,reason\n";
        // Keys and reasons come from the sources: quoted as CSV, inner quotes doubled.
        auto quoted = [](const std::string& text) {
            std::string q = "\"";
            for (char c : text)
                q += c == '"' ? std::string("\"\"") : std::string(1, c);
            return q + "\"";
        };
        for (const Reject& reject : list->rows)
            out << reject.line << "," << quoted(reject.key) << "," << quoted(reject.reason) << "\n";
        // A failed write shows only after the buffer is flushed, so the flush result is what
        // reports a full disk or a write error.
        if (!out.flush())
            throw std::runtime_error("cannot write " + (folder / list->name).string());
    }
}

// Builds the markdown report from the sources, the twin definition, counts, rules, reject totals
// and warnings. In check mode the heading notes that nothing was written. Source hashes appear
// only if SourceList::finish ran first.
std::string report_text(const ImportOptions& options, const ImportSummary& summary,
                        const std::vector<const RejectList*>& rejects,
                        const std::vector<std::pair<std::string, std::string>>& counts) {
    std::string text = "# Import report\n\nMade by velmora-import " + std::string(kProgramVersion) +
                       (options.check ? " (check only, nothing written)" : "") +
                       ".\n\n## Sources\n\n";
    text +=
        "| Source | File | Bytes | SHA-256 | Version | Data year |\n|---|---|---|---|---|---|\n";
    for (const SourceFile& source : summary.sources)
        text += "| " + source.name + " | " + file_name(source.path) + " | " +
                std::to_string(source.size_bytes) + " | " + source.sha256 + " | " + source.version +
                " | " + source.data_year + " |\n";
    text += "\n## Twins\n\n" + datagen::twin_definition(options.twins) + ".\n\n## Counts\n\n";
    for (const auto& [what, count] : counts)
        text += "- " + what + ": " + count + "\n";
    text += "\n## Rules\n\n";
    for (const auto& [rule, text_of_rule] : summary.rules)
        text += "- " + rule + ": " + text_of_rule + "\n";
    text += "\n## Rows not used\n\n";
    for (const RejectList* list : rejects)
        text += "- " + list->name + ": " + std::to_string(list->rows.size()) +
                (list->rows.empty() ? "" : " (rejects/" + list->name + ".csv)") + "\n";
    text += "\n## Warnings\n\n";
    if (summary.warnings.empty()) text += "None.\n";
    for (const std::string& warning : summary.warnings)
        text += "- " + warning + "\n";
    return text;
}

// Mirrors the summary's sources, rules and twin definition into the provenance that is written
// with the table. It is built after finish, so every sha256 is already filled in.
Provenance import_provenance(const ImportSummary& summary, std::size_t twins) {
    Provenance provenance;
    provenance.made_by = std::string("velmora-import ") + kProgramVersion;
    for (const SourceFile& source : summary.sources)
        provenance.sources.push_back({source.name, file_name(source.path), source.size_bytes,
                                      source.sha256, source.version, source.data_year});
    provenance.twin_definition = datagen::twin_definition(twins);
    provenance.rules = summary.rules;
    return provenance;
}

// The output folder is built beside its final place, so the rename never crosses file systems.
fs::path staging_folder(const fs::path& out) {
    // For example, /data/velmora written by process 4242 is built in /data/velmora.importing-4242.
    // The process id keeps concurrent runs into the same parent apart.
    return out.parent_path() / (out.filename().string() + ".importing-" + std::to_string(getpid()));
}

void put_in_place(const fs::path& built, const fs::path& out) {
    // With no existing output, a single rename is enough. Otherwise the old folder is first
    // renamed aside, because rename cannot replace a directory that is not empty. The new folder
    // is moved in and only then is the old one deleted.
    if (!fs::exists(out)) return fs::rename(built, out);
    const fs::path old =
        out.parent_path() / (out.filename().string() + ".replaced-" + std::to_string(getpid()));
    fs::rename(out, old);
    fs::rename(built, out);
    fs::remove_all(old);
}

// Reads the written table back with the application's own loader, discarding its log lines and
// recording whether a metadata JSON came with it. The run fails unless the row count equals the
// number of rows written and the knowledge base is present.
std::size_t verify_with_loader(const fs::path& table, std::size_t expected) {
    bool metadata = false;
    const LoadedCommunityData loaded = load_community_data(
        table.string(), [](LogParts) {},
        [&](const std::optional<std::string>& json) { metadata = json.has_value(); });
    const std::size_t rows = loaded.geo_data.row_count();
    if (rows != expected || !metadata)
        throw std::runtime_error("the application's loader reads " + std::to_string(rows) +
                                 " tracts" + (metadata ? "" : " and no knowledge base") +
                                 " from the table written with " + std::to_string(expected));
    return rows;
}

} // namespace

ImportSummary run_import(const ImportOptions& options, Progress& progress) {
    // The output path is made absolute and normalised so that staging_folder's parent_path is a
    // real directory even for a relative or trailing-slash path.
    const fs::path out = fs::absolute(options.out_dir).lexically_normal();
    // An existing, non-empty output needs --force; an empty directory is accepted, and check mode
    // writes nothing, so it skips this test.
    if (!options.check && fs::exists(out) && !options.force &&
        !(fs::is_directory(out) && fs::is_empty(out)))
        throw std::runtime_error(out.string() + " exists; --force replaces it");

    ImportSummary summary;
    std::vector<std::pair<std::string, std::string>> counts;
    const std::string kb_path =
        options.knowledge_base.empty()
            ? shipped_file("mitigation_knowledge_base.json", datagen::default_knowledge_base_path())
            : options.knowledge_base;
    const std::string knowledge_base = read_whole_file(kb_path);
    // The knowledge base is parsed only to stop the run early on bad JSON; the parsed value is
    // dropped, and the raw text is what goes into the table's metadata.
    datagen::parse_json_object(knowledge_base, "the knowledge base " + kb_path);

    SourceList sources_read;
    // The NRI file is registered before it is read so its hash runs alongside the parse. The
    // reference stays valid across later adds because SourceList uses a deque.
    SourceFile& nri_source =
        sources_read.add("FEMA National Risk Index, census tracts", options.nri);
    NriTable nri = read_nri_table(options.nri, progress);
    nri_source.version = nri.version;
    nri_source.data_year = year_of(nri.version);
    const Vintage nri_tracts = nri_vintage(nri.version);
    progress.step("NRI table", count_text(nri.rows_read) + " rows, " +
                                   count_text(nri.tracts.size()) + " tracts, " +
                                   count_text(nri.rejects.rows.size()) + " rejected");
    counts.push_back({"NRI rows read", count_text(nri.rows_read)});
    counts.push_back({"NRI columns", count_text(nri.columns)});
    counts.push_back(
        {"leading apostrophes removed from TRACTFIPS", count_text(nri.apostrophes_removed)});
    counts.push_back({"empty scores rated \"No Expected Annual Losses\", read as 0",
                      count_text(nri.no_loss_scores)});
    counts.push_back({"tracts whose COUNTY got its COUNTYTYPE (names shared within a state)",
                      count_text(nri.names_with_county_type)});

    summary.rules.push_back({"scores", "an empty NRI score is missing, never 0, unless its rating "
                                       "is \"No Expected Annual Losses\"; a score outside 0-100 "
                                       "rejects the row"});
    summary.rules.push_back({"county labels", "NRI's COUNTY, with COUNTYTYPE appended only where "
                                              "two counties of a state share the name"});
    std::optional<TractPoints> points;
    if (!options.gazetteer.empty()) {
        points = read_gazetteer(options.gazetteer);
        // Every optional census source is checked against the NRI vintage straight after it is
        // read. This stops the run before tract keys from different censuses are joined.
        require_same_vintage(nri_tracts, points->vintage);
        progress.step("Gazetteer", count_text(points->rows_read) + " rows, " +
                                       count_text(points->points.size()) + " positions");
        sources_read.add("U.S. Census Bureau Gazetteer, census tracts", options.gazetteer,
                         points->vintage.tracts);
    } else {
        summary.warnings.push_back("no Gazetteer file: the tracts have no map position");
    }
    std::optional<TractZips> zips;
    if (!options.zcta_tract.empty()) {
        zips = read_zcta_tracts(options.zcta_tract);
        require_same_vintage(nri_tracts, zips->vintage);
        progress.step("ZCTA-tract", count_text(zips->rows_read) + " rows, " +
                                        count_text(zips->zips.size()) + " tracts with ZIP codes");
        sources_read.add("U.S. Census Bureau ZCTA to census tract relationship", options.zcta_tract,
                         zips->vintage.tracts);
    } else {
        summary.warnings.push_back("no ZCTA-tract file: the tracts have no ZIP codes");
    }
    std::optional<TribalTracts> tribal;
    const std::vector<std::string> classes =
        options.tribal_classes.empty() ? federally_recognised_classes() : options.tribal_classes;
    if (!options.aiannh_tract.empty()) {
        tribal = read_aiannh_tracts(options.aiannh_tract, classes);
        require_same_vintage(nri_tracts, tribal->vintage);
        progress.step("AIANNH-tract", count_text(tribal->rows_read) + " rows, " +
                                          count_text(tribal->tracts.size()) + " tribal tracts");
        sources_read.add("U.S. Census Bureau AIANNH to census tract relationship",
                         options.aiannh_tract, tribal->vintage.tracts);
    } else {
        summary.warnings.push_back("no AIANNH-tract file: the Tribal column is left out");
    }
    std::optional<ReliabilityTables> reliability;
    // The two EIA-861 sheets are used only as a pair; giving one without the other stops the run.
    if (!options.eia_reliability.empty() || !options.eia_territory.empty()) {
        if (options.eia_reliability.empty() || options.eia_territory.empty())
            throw std::runtime_error("--eia-reliability and --eia-territory go together");
        reliability = read_eia_reliability(options.eia_reliability, options.eia_territory,
                                           options.county_fixes, county_names(nri));
        const std::size_t unmatched = reliability->territory_rejects.rows.size();
        progress.step("EIA-861", count_text(reliability->utilities) + " utilities, " +
                                     count_text(reliability->counties.size()) + " counties, " +
                                     count_text(unmatched) + " service rows not used");
        sources_read.add("EIA Form 861, reliability", options.eia_reliability,
                         reliability->data_year);
        sources_read.add("EIA Form 861, service territory", options.eia_territory,
                         reliability->data_year);
        if (!options.county_fixes.empty())
            sources_read.add("County name fixes", options.county_fixes);
        counts.push_back({"utilities with indices (of which under their other standard)",
                          count_text(reliability->utilities) + " (" +
                              count_text(reliability->utilities_other_standard) + ")"});
        counts.push_back({"county names matched through the fix table / as cut short",
                          count_text(reliability->names_fixed) + " / " +
                              count_text(reliability->names_truncated)});
        if (unmatched)
            summary.warnings.push_back(count_text(unmatched) +
                                       " service-territory rows not used (unmatched county "
                                       "names among them), listed in rejects/eia-territory.csv");
        summary.rules.push_back(
            {"county reliability",
             "SAIDI and SAIFI are the means of the utilities serving the county weighted by their "
             "customers in the state (EIA-861 publishes no customers per county), under IEEE "
             "1366 with major event days, else the utility's other standard; CAIDI = SAIDI / "
             "SAIFI"});
    } else {
        summary.warnings.push_back("no EIA-861 files: SAIDI, SAIFI and CAIDI are left out");
    }
    // RELB_INDEX has three cases: a supplied index file, else SAIDI percentiles computed from the
    // EIA tables, else the column is left out. The rule or warning recorded follows the same
    // choice.
    std::optional<ReliabilityIndexTable> index;
    if (!options.reliability_index.empty()) {
        index = read_reliability_index(options.reliability_index);
        progress.step("reliability index", count_text(index->by_code.size()) +
                                               (index->by_tract ? " tracts" : " counties"));
        sources_read.add("Reliability index", options.reliability_index);
        summary.rules.push_back(
            {"reliability index", "RELB_INDEX from " + file_name(options.reliability_index)});
    } else if (reliability) {
        summary.rules.push_back(
            {"reliability index",
             "RELB_INDEX is the national percentile (0-100, higher = less reliable) of the "
             "county's SAIDI among the counties that have one"});
    } else {
        summary.warnings.push_back("no reliability index: RELB_INDEX is left out");
    }
    if (tribal) {
        std::string list;
        for (const std::string& c : classes)
            list += (list.empty() ? "" : ", ") + c;
        summary.rules.push_back({"tribal classes", "Tribal: an AIANNH area of class " + list +
                                                       " covers land of the tract"});
    }
    // The knowledge base is listed as a source last, so its path and hash appear in the report and
    // provenance like the data files.
    sources_read.add("Velmora mitigation knowledge base", kb_path);

    // Tracts of states the application does not show collect here and become
    // rejects/not-shown.csv.
    RejectList hidden{"not-shown", {}};
    Sources sources;
    sources.points = points ? &*points : nullptr;
    sources.zips = zips ? &*zips : nullptr;
    sources.tribal = tribal ? &*tribal : nullptr;
    sources.reliability = reliability ? &*reliability : nullptr;
    sources.index = index ? &*index : nullptr;
    // Percentiles are computed only when they will be used, that is, when there are EIA tables and
    // no index file.
    if (reliability && !index) sources.saidi_percentiles = saidi_percentiles(reliability->counties);
    Joined joined = join_sources(nri, sources, hidden);
    progress.step("join", count_text(joined.rows.size()) + " tracts shown, " +
                              count_text(joined.without_position) + " without position, " +
                              count_text(joined.without_zip) + " without ZIP code, " +
                              count_text(joined.tribal) + " tribal");
    if (points && joined.without_position)
        summary.warnings.push_back(count_text(joined.without_position) +
                                   " tracts have no position in the Gazetteer");
    if (zips && joined.without_zip)
        summary.warnings.push_back(count_text(joined.without_zip) +
                                   " tracts have no ZCTA with land");
    counts.push_back({"tracts of the data file", count_text(joined.rows.size())});
    counts.push_back({"tracts without a map position", count_text(joined.without_position)});
    counts.push_back({"tracts without a ZIP code", count_text(joined.without_zip)});
    if (tribal) counts.push_back({"tribal tracts", count_text(joined.tribal)});
    if (reliability) {
        counts.push_back(
            {"tracts without county reliability indices", count_text(joined.without_reliability)});
        if (joined.without_reliability)
            summary.warnings.push_back(count_text(joined.without_reliability) +
                                       " tracts lie in counties no utility of the sheets serves");
    }

    // A null entry stands for a source that was not supplied. The loop below drops these nulls and
    // totals the rows of the lists that remain.
    const std::vector<const RejectList*> rejects = {
        &nri.rejects,
        points ? &points->rejects : nullptr,
        zips ? &zips->rejects : nullptr,
        tribal ? &tribal->rejects : nullptr,
        reliability ? &reliability->reliability_rejects : nullptr,
        reliability ? &reliability->territory_rejects : nullptr,
        index ? &index->rejects : nullptr,
        &hidden};
    std::vector<const RejectList*> used_rejects;
    for (const RejectList* list : rejects)
        if (list) {
            used_rejects.push_back(list);
            summary.rejected += list->rows.size();
        }
    summary.tracts_written = joined.rows.size();

    // Check mode stops after the join: twins are not computed, nothing is written and
    // tracts_loaded stays 0. The hashes are still collected so the report can list them.
    if (options.check) {
        summary.sources = sources_read.finish();
        summary.report = report_text(options, summary, used_rejects, counts);
        return summary;
    }

    // Twins are found only when writing, since twin search runs over every joined row.
    attach_twins(joined, options.twins);
    std::size_t with_twins = 0;
    for (const datagen::SampleTract& row : joined.rows)
        with_twins += !row.twin_tracts.empty();
    progress.step("twins", count_text(with_twins) + " tracts with up to " +
                               count_text(options.twins) + " twins");
    counts.push_back({"tracts with twins", count_text(with_twins)});

    // The sources are finished before import_provenance so that every hash is known when it is
    // written into the table.
    summary.sources = sources_read.finish();
    const fs::path built = staging_folder(out);
    // Clears a folder left under the same staging name by an earlier run with this process id.
    fs::remove_all(built);
    try {
        // Creating the icon's parent directory also creates the staging folder itself.
        fs::create_directories(built / fs::path(datagen::kFilterIconFile).parent_path());
        const fs::path staging = built / kStagingTable;
        const Provenance provenance = import_provenance(summary, options.twins);
        datagen::write_tract_table(staging.string(), joined.rows, knowledge_base, provenance);
        // The positional fields follow WrittenColumns: indices is whether EIA tables were read,
        // and reliability is whether any RELB_INDEX source exists.
        write_data_table(staging.string(), (built / datagen::kTractTableFile).string(),
                         {points.has_value(), zips.has_value(), tribal.has_value(),
                          reliability.has_value(), reliability || index},
                         provenance);
        fs::remove(staging);
        datagen::write_boundary_file(
            (built / datagen::kBoundaryFile).string(),
            datagen::load_atlas(shipped_file("counties-10m.json", datagen::default_atlas_path())));
        datagen::write_filter_icon((built / datagen::kFilterIconFile).string());
        progress.step("write", count_text(joined.rows.size()) + " tracts");
        // Verification runs on the staged copy before it replaces anything, so a table the loader
        // cannot read never reaches the output path.
        summary.tracts_loaded =
            verify_with_loader(built / datagen::kTractTableFile, joined.rows.size());
        progress.step("check with the application's loader",
                      count_text(summary.tracts_loaded) + " tracts");
        write_rejects(built / "rejects", used_rejects);
        summary.report = report_text(options, summary, used_rejects, counts);
        std::ofstream report(built / "import-report.md", std::ios::binary);
        report << summary.report;
        if (!report.flush()) throw std::runtime_error("cannot write import-report.md");
        report.close();
        // The rename comes last, so the output path only ever holds a folder that was complete and
        // had passed the loader check.
        put_in_place(built, out);
    } catch (...) {
        std::error_code ignored;
        fs::remove_all(built, ignored);
        throw;
    }
    return summary;
}

} // namespace velmora::importer
