// What a planner takes away: the communities CSV of every tract, the community report of ten
// tracts, and the Find completion per keystroke over every place of the sample data.
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include <QString>

#include "bench/bench_common.h"
#include "community/duckdb_session.h"
#include "community/reference_tables.h"
#include "community/tract_lookup.h"
#include "detail/community_data_tab.h"
#include "export/communities_csv.h"
#include "export/community_report.h"
#include "find/find_index.h"
#include "mitigation/mitigation_data.h"
#include "mitigation/mitigation_queries.h"

namespace velmora::bench {

namespace {

namespace fs = std::filesystem;

const LogFn kQuiet = [](LogParts) {};

QString qpath(const fs::path& path) {
    return QString::fromStdString(path.string());
}

// The processor time this thread spends on the work, in milliseconds: on a machine shared with
// other work the wall time grows with the load, this does not.
double thread_cpu_ms(const std::function<void()>& work) {
    auto now = [] {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
    };
    const double start = now();
    work();
    return now() - start;
}

// Median wall time and median processor time of `runs` runs.
std::pair<double, double> median_times(int runs, const std::function<void()>& work) {
    std::vector<double> wall, cpu;
    for (int i = 0; i < runs; ++i)
        wall.push_back(elapsed_ms([&] { cpu.push_back(thread_cpu_ms(work)); }));
    return {median(wall), median(cpu)};
}

bool report_csv_figures(const SamplePageData& sample, const fs::path& folder) {
    const CommunityTable& table = sample.data.geo_data;
    const TractLookup lookup(table);
    const RowLookup rows = [&](const Value& code) { return lookup.row_for_fips(code); };
    const fs::path target = folder / "communities.csv";
    bool ok = true;
    const auto [ours, ours_cpu] =
        median_times(3, [&] { ok = !save_communities_csv(qpath(target), table, rows) && ok; });
    if (!ok) std::fprintf(stderr, "csv export failed\n");
    std::printf("csv_export_all_time: %.1f ms (processor %.1f ms, %zu tracts, %.1f MB)\n", ours,
                ours_cpu, table.row_count(), double(fs::file_size(target)) / (1024.0 * 1024.0));

    // DuckDB's own CSV writer on one thread over the same tract file, as a yardstick measured in
    // the same run: it writes the stored columns and lists, without ZIP text or twin lookups.
    DuckDbSession session;
    session.run("SET threads = 1");
    session.run(
        "CREATE TABLE tracts AS SELECT * EXCLUDE (type, mitigation_json) FROM read_parquet(" +
        quote_literal(sample.tract_file.string()) +
        ") WHERE type IS DISTINCT FROM 'mitigation_data'");
    const fs::path theirs_file = folder / "duckdb_copy.csv";
    const double theirs = median_ms(3, [&] {
        session.run("COPY tracts TO " + quote_literal(theirs_file.string()) + " (HEADER)");
    });
    std::printf("csv_export_duckdb_copy_time: %.1f ms\n", theirs);
    std::printf("csv_export_to_duckdb_copy_ratio: %.2f\n", ours / theirs);
    return ok;
}

// The ten tracts with the most top hazards (the longest reports), in table order among equals.
std::vector<std::string> ten_busy_tracts(const CommunityTable& table) {
    std::vector<std::pair<std::size_t, std::size_t>> counts; // hazards, position
    for (std::size_t i = 0; i < table.row_count(); ++i)
        counts.emplace_back(top_hazards(table.row(i), hazard_limit).size(), i);
    std::stable_sort(counts.begin(), counts.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<std::string> fips;
    for (std::size_t i = 0; i < 10 && i < counts.size(); ++i)
        fips.push_back(table.row(counts[i].second).text("TRACTFIPS"));
    return fips;
}

// The report of the ten busy tracts over a knowledge base (the data file's metadata text).
CommunityReportInput busy_tracts_report(const SamplePageData& sample,
                                        const std::optional<std::string>& knowledge_base) {
    EmbeddedMitigation embedded;
    read_embedded_mitigation(knowledge_base, embedded, kQuiet);
    CommunityReportInput input;
    input.lookup = TractLookup(sample.data.geo_data);
    input.mitigation = load_mitigation_data(std::move(embedded), {"bench", "/nonexistent"}, kQuiet);
    std::size_t colour = 0;
    input.tracts =
        report_tracts(ten_busy_tracts(sample.data.geo_data), input.lookup, [&](const std::string&) {
            return std::string(_palette[colour++ % _palette.size()]);
        });
    input.filters = {"High risk (score above 90): Hurricane"};
    input.date = QDate::currentDate();
    return input;
}

// The median wall and processor times of `runs` reports written to `target`.
std::pair<double, double> report_times(int runs, const fs::path& target,
                                       const CommunityReportInput& input, bool& ok) {
    const auto times =
        median_times(runs, [&] { ok = !save_community_report(qpath(target), input) && ok; });
    if (!ok) std::fprintf(stderr, "community report failed\n");
    return times;
}

bool report_report_figures(const SamplePageData& sample, const fs::path& folder,
                           const std::optional<fs::path>& keep_dir) {
    const fs::path target = folder / "community_report.pdf";
    bool ok = true;
    const auto [time, cpu] =
        report_times(3, target, busy_tracts_report(sample, sample.data.metadata_json), ok);
    std::printf("report_ten_tracts_time: %.1f ms (processor %.1f ms, %.0f kB)\n", time, cpu,
                double(fs::file_size(target)) / 1024.0);
    if (keep_dir) {
        fs::create_directories(*keep_dir);
        fs::copy_file(target, *keep_dir / "community_report.pdf",
                      fs::copy_options::overwrite_existing);
    }
    return ok;
}

// A knowledge base whose every hazard has three subsystems of one mitigation of 2,000 words:
// rows two to three pages tall, as a planner's own long texts make them.
std::string long_rows_knowledge_base() {
    std::string words;
    for (int i = 0; i < 2000; ++i)
        words += (i ? " " : "") + std::string(i % 7 ? "inspect" : "replace");
    std::string json = "{";
    for (const Hazard& hazard : HAZARDS) {
        json += (json.size() > 1 ? ", \"" : "\"") + hazard_lookup_name(hazard.label) +
                "\": {\"mitigations\": [";
        for (const char* subsystem : {"Overhead Power Lines", "Substations", "Sensors"})
            json += std::string(*subsystem == 'O' ? "" : ", ") + "\"" + subsystem + ":: " + words +
                    "\"";
        json += "]}";
    }
    return json + "}";
}

std::size_t pdf_page_count(const fs::path& pdf) {
    std::ifstream file(pdf, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), {});
    std::size_t pages = 0;
    for (std::size_t at = bytes.find("/Type /Page"); at != std::string::npos;
         at = bytes.find("/Type /Page", at + 1))
        pages += bytes.compare(at, 12, "/Type /Pages") != 0;
    return pages;
}

// The ten busy tracts again, each of their tables made of rows taller than a page.
bool report_long_report_figures(const SamplePageData& sample, const fs::path& folder) {
    const fs::path target = folder / "community_report_long.pdf";
    bool ok = true;
    const auto [time, cpu] =
        report_times(1, target, busy_tracts_report(sample, long_rows_knowledge_base()), ok);
    std::printf("report_ten_long_tracts_time: %.1f ms (processor %.1f ms, %zu pages)\n", time, cpu,
                pdf_page_count(target));
    return ok;
}

// Each query typed a character at a time; every keystroke asks the index for its suggestions.
// Gives the time of each keystroke.
std::vector<double> keystroke_times(const FindIndex& index, const std::vector<std::string>& queries,
                                    std::size_t& shown) {
    std::vector<double> keystrokes;
    for (const std::string& query : queries)
        for (std::size_t n = 1; n <= query.size(); ++n)
            keystrokes.push_back(
                elapsed_ms([&] { shown += index.suggest(query.substr(0, n)).size(); }));
    return keystrokes;
}

// The sample's tracts with one more: a copy of a tract whose county name is 200,000 characters
// of short words, with accents, as a hostile file could have it.
CommunityTable with_hostile_county(const SamplePageData& sample, const fs::path& folder) {
    const fs::path hostile = folder / "hostile_county.parquet";
    const std::string tracts = "read_parquet(" + quote_literal(sample.tract_file.string()) + ")";
    DuckDbSession session;
    session.run("COPY (SELECT * FROM " + tracts +
                " UNION ALL (SELECT * REPLACE ('99999000100' AS "
                "TRACTFIPS, left(repeat('R\u00edo Grande a b c de ', 10000), 200000) AS COUNTY) "
                "FROM " +
                tracts + " WHERE type IS DISTINCT FROM 'mitigation_data' LIMIT 1)) TO " +
                quote_literal(hostile.string()) + " (FORMAT parquet)");
    return load_community_data(hostile.string(), kQuiet, [](const auto&) {}).geo_data;
}

void report_find_figures(const SamplePageData& sample, const fs::path& folder) {
    // The builds over the sample and over the sample with a hostile county take turns, so a
    // machine busy with other work slows both alike.
    const CommunityTable hostile_table = with_hostile_county(sample, folder);
    FindIndex index, hostile;
    std::vector<double> builds, hostile_builds;
    for (int run = 0; run < 5; ++run) {
        builds.push_back(elapsed_ms([&] { index = FindIndex(sample.data.geo_data); }));
        hostile_builds.push_back(elapsed_ms([&] { hostile = FindIndex(hostile_table); }));
    }
    const double build = median(builds), hostile_build = median(hostile_builds);
    std::printf("find_index_build_time: %.1f ms (%zu places)\n", build, index.size());
    std::size_t shown = 0;
    const std::vector<double> keystrokes =
        keystroke_times(index,
                        {"los angeles county", "06037", "01001020100", "rio grande", "washington",
                         "9", "new york", "st. louis"},
                        shown);
    std::printf("find_completion_time: %.3f ms (slowest of %zu keystrokes)\n",
                *std::max_element(keystrokes.begin(), keystrokes.end()), keystrokes.size());
    std::printf("find_completion_median_time: %.3f ms (%zu suggestions shown)\n",
                median(keystrokes), shown);

    // With the hostile county the index stays linear in the text of the names.
    std::printf("find_index_hostile_county_time: %.1f ms (one county of 200,000 characters)\n",
                hostile_build);
    std::printf("find_index_hostile_to_build_ratio: %.2f\n", hostile_build / build);
    std::size_t hostile_shown = 0;
    const std::vector<double> hostile_keystrokes = keystroke_times(
        hostile, {"rio grande a b c de rio grande a b", "a b c", "de r"}, hostile_shown);
    std::printf("find_completion_hostile_time: %.3f ms (slowest of %zu keystrokes)\n",
                *std::max_element(hostile_keystrokes.begin(), hostile_keystrokes.end()),
                hostile_keystrokes.size());
}

} // namespace

bool run_export_figures(const SamplePageData& sample,
                        const std::optional<std::filesystem::path>& screenshot_dir) {
    const fs::path folder = output_folder("velmora_bench_export");
    const bool csv = report_csv_figures(sample, folder);
    const bool report = report_report_figures(sample, folder, screenshot_dir);
    const bool long_report = report_long_report_figures(sample, folder);
    report_find_figures(sample, folder);
    return csv && report && long_report;
}

} // namespace velmora::bench
