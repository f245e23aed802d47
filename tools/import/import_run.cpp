#include "tools/import/import_run.h"

#include "community/community_loader.h"
#include "community/duckdb_session.h"
#include "community/number_text.h"
#include "community/reference_tables.h"
#include "community/regular_file.h"
#include "tools/boundary_file.h"
#include "tools/filter_icon.h"
#include "tools/import/census_tables.h"
#include "tools/import/nri_table.h"
#include "tools/import/twin_adapter.h"
#include "tools/json_file.h"
#include "tools/sample_data.h"
#include "tools/tract_table.h"

#include <QCryptographicHash>
#include <QFile>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <unistd.h>

namespace velmora::importer {

namespace fs = std::filesystem;

namespace {

constexpr char kStagingTable[] = "tracts_staging.parquet";

std::string count_text(std::size_t n) {
    return std::to_string(n);
}

std::string file_name(const std::string& path) {
    return fs::path(path).filename().string();
}

SourceFile describe_source(std::string name, const std::string& path, std::string version = {},
                           std::string data_year = {}) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read " + path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return {std::move(name),
            path,
            std::uint64_t(file.size()),
            hash.result().toHex().toStdString(),
            std::move(version),
            std::move(data_year)};
}

// A file that ships with the program: under share/velmora of an installed folder, else where the
// build found it.
std::string shipped_file(const std::string& name, const std::string& build_path) {
    std::error_code error;
    const fs::path installed =
        fs::canonical("/proc/self/exe", error).parent_path().parent_path() / "share/velmora" / name;
    return !error && fs::exists(installed) ? installed.string() : build_path;
}

void require_same_vintage(const Vintage& nri, const Vintage& other) {
    if (nri.tracts.empty() || other.tracts.empty() || nri.tracts == other.tracts) return;
    throw std::runtime_error("the tract vintages differ: the NRI table uses the " + nri.tracts +
                             " tracts (" + nri.told_by + "), " + other.told_by + " the " +
                             other.tracts + " tracts; use files of the same census");
}

// The data year of an NRI release is the year of its date.
std::string year_of(const std::string& version) {
    for (std::size_t at = version.size(); at >= 4; --at)
        if (all_digits(std::string_view(version).substr(at - 4, 4)))
            return version.substr(at - 4, 4);
    return {};
}

struct Joined {
    std::vector<datagen::SampleTract> rows;
    std::size_t without_position = 0, without_zip = 0, tribal = 0;
};

Joined join_sources(const NriTable& nri, const TractPoints* points, const TractZips* zips,
                    const TribalTracts* tribal, std::vector<const NriTract*>& shown,
                    RejectList& hidden) {
    Joined joined;
    for (const NriTract& tract : nri.tracts) {
        if (!is_allowed_app_state(tract.state)) {
            hidden.add(tract.line, tract.tractfips,
                       tract.state + " is not shown by the application");
            continue;
        }
        shown.push_back(&tract);
        datagen::SampleTract& row = joined.rows.emplace_back();
        row.tractfips = tract.tractfips;
        row.state = tract.state;
        row.state_postal = tract.state_postal;
        row.county = tract.county;
        row.expected_loss = std::isnan(tract.expected_loss) ? datagen::Score()
                                                            : datagen::Score(tract.expected_loss);
        for (int h = 0; h < datagen::kHazardCount; ++h)
            if (!std::isnan(tract.scores[h])) row.hazards[h] = tract.scores[h];
        row.lat = row.lon = std::nan("");
        row.reliability = std::nan("");
        const std::string key = join_key(tract.tractfips);
        if (points) {
            const auto at = points->points.find(key);
            if (at != points->points.end()) {
                row.lat = at->second.lat;
                row.lon = at->second.lon;
            } else {
                ++joined.without_position;
            }
        }
        if (zips) {
            const auto at = zips->zips.find(key);
            if (at != zips->zips.end())
                row.zips = at->second;
            else
                ++joined.without_zip;
        }
        if (tribal) joined.tribal += row.tribal = tribal->tracts.count(key) > 0;
    }
    return joined;
}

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
void write_data_table(const std::string& staging, const std::string& target, bool positions,
                      bool zips, bool tribal) {
    std::vector<std::string> left_out = {"RELB_INDEX", "SAIDI", "SAIFI", "CAIDI"};
    if (!positions) left_out.insert(left_out.end(), {"_lat", "_lon"});
    if (!zips) left_out.push_back("ZCTA5CE20");
    if (!tribal) left_out.push_back("Tribal");
    std::string exclude;
    for (const std::string& name : left_out)
        exclude += (exclude.empty() ? "" : ", ") + quote_identifier(name);
    std::string replace = "list_transform(distances_km, d -> CASE WHEN isnan(d) THEN NULL ELSE d "
                          "END) AS distances_km";
    if (positions)
        replace += ", CASE WHEN isnan(_lat) THEN NULL ELSE _lat END AS _lat, CASE WHEN "
                   "isnan(_lon) THEN NULL ELSE _lon END AS _lon";
    DuckDbSession db;
    db.run("SET threads = 1");
    db.run("COPY (SELECT * EXCLUDE (" + exclude + ") REPLACE (" + replace + ") FROM read_parquet(" +
           quote_literal(staging) + ")) TO " + quote_literal(target) +
           " (FORMAT parquet, COMPRESSION zstd)");
}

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
        if (!out.flush())
            throw std::runtime_error("cannot write " + (folder / list->name).string());
    }
}

std::string report_text(const ImportOptions& options, const ImportSummary& summary,
                        const std::vector<const RejectList*>& rejects,
                        const std::vector<std::pair<std::string, std::string>>& counts) {
    std::string text =
        "# Import report\n\nMade by velmora-import " + std::string(kImporterVersion) +
        (options.check ? " (check only, nothing written)" : "") + ".\n\n## Sources\n\n";
    text +=
        "| Source | File | Bytes | SHA-256 | Version | Data year |\n|---|---|---|---|---|---|\n";
    for (const SourceFile& source : summary.sources)
        text += "| " + source.name + " | " + file_name(source.path) + " | " +
                std::to_string(source.size_bytes) + " | " + source.sha256 + " | " + source.version +
                " | " + source.data_year + " |\n";
    text += "\n## Counts\n\n";
    for (const auto& [what, count] : counts)
        text += "- " + what + ": " + count + "\n";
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

// The output folder is built beside its final place, so the rename never crosses file systems.
fs::path staging_folder(const fs::path& out) {
    return out.parent_path() / (out.filename().string() + ".importing-" + std::to_string(getpid()));
}

void put_in_place(const fs::path& built, const fs::path& out) {
    if (!fs::exists(out)) return fs::rename(built, out);
    const fs::path old =
        out.parent_path() / (out.filename().string() + ".replaced-" + std::to_string(getpid()));
    fs::rename(out, old);
    fs::rename(built, out);
    fs::remove_all(old);
}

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
    const fs::path out = fs::absolute(options.out_dir).lexically_normal();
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
    datagen::parse_json_object(knowledge_base, "the knowledge base " + kb_path);

    NriTable nri = read_nri_table(options.nri, progress);
    const Vintage nri_tracts = nri_vintage(nri.version);
    progress.step("NRI table", count_text(nri.rows_read) + " rows, " +
                                   count_text(nri.tracts.size()) + " tracts, " +
                                   count_text(nri.rejects.rows.size()) + " rejected");
    summary.sources.push_back(describe_source("FEMA National Risk Index, census tracts",
                                              options.nri, nri.version, year_of(nri.version)));
    counts.push_back({"NRI rows read", count_text(nri.rows_read)});
    counts.push_back({"NRI columns", count_text(nri.columns)});
    counts.push_back(
        {"leading apostrophes removed from TRACTFIPS", count_text(nri.apostrophes_removed)});
    counts.push_back({"empty scores rated \"No Expected Annual Losses\", read as 0",
                      count_text(nri.no_loss_scores)});
    counts.push_back({"tracts whose COUNTY got its COUNTYTYPE (names shared within a state)",
                      count_text(nri.names_with_county_type)});

    std::optional<TractPoints> points;
    if (!options.gazetteer.empty()) {
        points = read_gazetteer(options.gazetteer);
        require_same_vintage(nri_tracts, points->vintage);
        progress.step("Gazetteer", count_text(points->rows_read) + " rows, " +
                                       count_text(points->points.size()) + " positions");
        summary.sources.push_back(describe_source("U.S. Census Bureau Gazetteer, census tracts",
                                                  options.gazetteer, {}, points->vintage.tracts));
    } else {
        summary.warnings.push_back("no Gazetteer file: the tracts have no map position");
    }
    std::optional<TractZips> zips;
    if (!options.zcta_tract.empty()) {
        zips = read_zcta_tracts(options.zcta_tract);
        require_same_vintage(nri_tracts, zips->vintage);
        progress.step("ZCTA-tract", count_text(zips->rows_read) + " rows, " +
                                        count_text(zips->zips.size()) + " tracts with ZIP codes");
        summary.sources.push_back(
            describe_source("U.S. Census Bureau ZCTA to census tract relationship",
                            options.zcta_tract, {}, zips->vintage.tracts));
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
        summary.sources.push_back(
            describe_source("U.S. Census Bureau AIANNH to census tract relationship",
                            options.aiannh_tract, {}, tribal->vintage.tracts));
    } else {
        summary.warnings.push_back("no AIANNH-tract file: the Tribal column is left out");
    }
    summary.warnings.push_back("no EIA-861 files: RELB_INDEX, SAIDI, SAIFI and CAIDI are left out");
    summary.sources.push_back(describe_source("Velmora mitigation knowledge base", kb_path));

    RejectList hidden{"not-shown", {}};
    std::vector<const NriTract*> shown;
    Joined joined = join_sources(nri, points ? &*points : nullptr, zips ? &*zips : nullptr,
                                 tribal ? &*tribal : nullptr, shown, hidden);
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
    counts.push_back({"tracts written", count_text(joined.rows.size())});
    counts.push_back({"tracts without a map position", count_text(joined.without_position)});
    counts.push_back({"tracts without a ZIP code", count_text(joined.without_zip)});
    if (tribal) {
        std::string list;
        for (const std::string& c : classes)
            list += (list.empty() ? "" : ", ") + c;
        counts.push_back({"tribal tracts (AIANNH classes " + list + ", land part > 0)",
                          count_text(joined.tribal)});
    }

    const std::vector<const RejectList*> rejects = {
        &nri.rejects, points ? &points->rejects : nullptr, zips ? &zips->rejects : nullptr,
        tribal ? &tribal->rejects : nullptr, &hidden};
    std::vector<const RejectList*> used_rejects;
    for (const RejectList* list : rejects)
        if (list) {
            used_rejects.push_back(list);
            summary.rejected += list->rows.size();
        }
    summary.tracts_written = joined.rows.size();

    if (options.check) {
        summary.report = report_text(options, summary, used_rejects, counts);
        return summary;
    }

    attach_twins(joined, options.twins);
    std::size_t with_twins = 0;
    for (const datagen::SampleTract& row : joined.rows)
        with_twins += !row.twin_tracts.empty();
    progress.step("twins", count_text(with_twins) + " tracts with up to " +
                               count_text(options.twins) + " twins");
    counts.push_back({"tracts with twins", count_text(with_twins)});

    const fs::path built = staging_folder(out);
    fs::remove_all(built);
    try {
        fs::create_directories(built / fs::path(datagen::kFilterIconFile).parent_path());
        const fs::path staging = built / kStagingTable;
        datagen::write_tract_table(staging.string(), joined.rows, knowledge_base);
        write_data_table(staging.string(), (built / datagen::kTractTableFile).string(),
                         points.has_value(), zips.has_value(), tribal.has_value());
        fs::remove(staging);
        datagen::write_boundary_file(
            (built / datagen::kBoundaryFile).string(),
            datagen::load_atlas(shipped_file("counties-10m.json", datagen::default_atlas_path())));
        datagen::write_filter_icon((built / datagen::kFilterIconFile).string());
        progress.step("write", count_text(joined.rows.size()) + " tracts");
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
        put_in_place(built, out);
    } catch (...) {
        std::error_code ignored;
        fs::remove_all(built, ignored);
        throw;
    }
    return summary;
}

} // namespace velmora::importer
