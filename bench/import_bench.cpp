// velmora-bench --only import: the importer over a national-size NRI table (85,000 tracts, 467
// columns, as FEMA publishes it) with a matching Gazetteer and ZCTA file, made here; against
// DuckDB reading the same table as text, measured in the same run. The importer runs as its own
// process, so its peak memory is its own.
#include "bench/bench_common.h"
#include "community/duckdb_session.h"
#include "community/reference_tables.h"
#include "tests/import_fixture.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace velmora::bench {

namespace {

namespace fs = std::filesystem;

// The 85,000 tracts are dealt out in turn over the 52 state codes of tract_codes, about 1,635 to a
// state.
constexpr std::size_t kTracts = 85'000;
constexpr std::size_t kColumns = 467;

// The three input paths the importer is given, in the order of its --nri, --gazetteer and
// --zcta-tract arguments.
struct NationalFiles {
    fs::path nri, gazetteer, zcta;
};

// The tracts of the fifty states, DC and Puerto Rico, one county per 500 tracts of a state.
std::vector<std::string> tract_codes() {
    std::vector<std::string> codes;
    const std::vector<std::string> states = {
        "01", "02", "04", "05", "06", "08", "09", "10", "11", "12", "13", "15", "16",
        "17", "18", "19", "20", "21", "22", "23", "24", "25", "26", "27", "28", "29",
        "30", "31", "32", "33", "34", "35", "36", "37", "38", "39", "40", "41", "42",
        "44", "45", "46", "47", "48", "49", "50", "51", "53", "54", "55", "56", "72"};
    // Tract i goes to state i % 52 as its in_state-th tract. For example, i = 53 gives state "02",
    // in_state 1, county 001 and tract 000200, so the code is "02001000200". The largest in_state,
    // 1,634, gives county 007 and tract 163500, which still fits six digits. The code is 11
    // characters and fits in the 16-byte buffer.
    for (std::size_t i = 0; i < kTracts; ++i) {
        char code[16];
        const std::size_t in_state = i / states.size();
        // The six-digit tract is unique within the state, as Connecticut's joins need.
        std::snprintf(code, sizeof code, "%s%03zu%06zu", states[i % states.size()].c_str(),
                      1 + 2 * (in_state / 500), 100 + in_state * 100);
        codes.push_back(code);
    }
    return codes;
}

// A linear search over 52 pairs, which returns an empty string for an unknown code. Every state
// code that tract_codes makes is in this table.
std::string postal_of(const std::string& state_fips) {
    static const std::vector<std::pair<std::string, std::string>> codes = {
        {"01", "AL"}, {"02", "AK"}, {"04", "AZ"}, {"05", "AR"}, {"06", "CA"}, {"08", "CO"},
        {"09", "CT"}, {"10", "DE"}, {"11", "DC"}, {"12", "FL"}, {"13", "GA"}, {"15", "HI"},
        {"16", "ID"}, {"17", "IL"}, {"18", "IN"}, {"19", "IA"}, {"20", "KS"}, {"21", "KY"},
        {"22", "LA"}, {"23", "ME"}, {"24", "MD"}, {"25", "MA"}, {"26", "MI"}, {"27", "MN"},
        {"28", "MS"}, {"29", "MO"}, {"30", "MT"}, {"31", "NE"}, {"32", "NV"}, {"33", "NH"},
        {"34", "NJ"}, {"35", "NM"}, {"36", "NY"}, {"37", "NC"}, {"38", "ND"}, {"39", "OH"},
        {"40", "OK"}, {"41", "OR"}, {"42", "PA"}, {"44", "RI"}, {"45", "SC"}, {"46", "SD"},
        {"47", "TN"}, {"48", "TX"}, {"49", "UT"}, {"50", "VT"}, {"51", "VA"}, {"53", "WA"},
        {"54", "WV"}, {"55", "WI"}, {"56", "WY"}, {"72", "PR"}};
    for (const auto& [fips, postal] : codes)
        if (fips == state_fips) return postal;
    return "";
}

NationalFiles write_national_files(const fs::path& folder) {
    namespace fx = import_fixture;
    const std::vector<std::string> codes = tract_codes();
    std::vector<std::string> header = fx::nri_header();
    // Columns from `published` on are EXTRA_ padding up to kColumns; they are filled with random
    // scores below.
    const std::size_t published = header.size();
    for (std::size_t c = header.size(); c < kColumns; ++c)
        header.push_back("EXTRA_" + std::to_string(c));
    NationalFiles files{folder / "NRI_Table_CensusTracts.csv",
                        folder / "2020_Gaz_tracts_national.txt",
                        folder / "tab20_zcta520_tract20_natl.txt"};
    // A fixed seed makes the random scores and coordinates the same on every run, so the files are
    // identical from run to run.
    std::mt19937_64 random(20230301);
    std::uniform_real_distribution<double> score(0, 100);
    {
        std::ofstream nri(files.nri, std::ios::binary);
        // The file starts with a UTF-8 byte order mark and uses CRLF line endings.
        nri << "\xEF\xBB\xBF";
        for (std::size_t c = 0; c < header.size(); ++c)
            nri << (c ? "," : "") << header[c];
        nri << "\r\n";
        fx::Layout layout;
        std::string line;
        char number[32];
        for (std::size_t r = 0; r < codes.size(); ++r) {
            fx::NriRow row(codes[r], postal_of(codes[r].substr(0, 2)),
                           "County " + codes[r].substr(2, 3));
            line.clear();
            for (std::size_t c = 0; c < header.size(); ++c) {
                if (c) line += ',';
                // Published columns come from the fixture, except those whose names contain
                // "_EALS" and EAL_SCORE. Those, like the padding columns, get a uniform score in
                // [0, 100) printed with 15 decimals.
                if (c < published && header[c].find("_EALS") == std::string::npos &&
                    header[c] != "EAL_SCORE") {
                    line += fx::nri_cell(header[c], row, r, layout);
                } else {
                    std::snprintf(number, sizeof number, "%.15f", score(random));
                    line += number;
                }
            }
            nri << line << "\r\n";
        }
    }
    std::ofstream gazetteer(files.gazetteer, std::ios::binary);
    gazetteer << "USPS\tGEOID\tALAND\tAWATER\tALAND_SQMI\tAWATER_SQMI\tINTPTLAT\tINTPTLONG   \n";
    std::ofstream zcta(files.zcta, std::ios::binary);
    zcta << fx::relationship_text("ZCTA5_20", {});
    std::uniform_real_distribution<double> lat(25, 49), lon(-124, -67);
    for (std::size_t r = 0; r < codes.size(); ++r) {
        char line[160];
        // Each tract gets one Gazetteer row with fixed areas and a random point with latitude in
        // [25, 49) and longitude in [-124, -67).
        std::snprintf(line, sizeof line, "XX\t%s\t1000\t0\t0.386\t0.000\t%.6f\t%11.6f   \n",
                      codes[r].c_str(), lat(random), lon(random));
        gazetteer << line;
        // Each tract gets two ZCTA relationship rows. The ZCTA is 10000 + (r*7 + part) % 89999;
        // for example, r = 2 and part 1 give 10015. Part 0 ends with 900 + r % 7 and part 1 with
        // 100.
        for (int part = 0; part < 2; ++part)
            zcta << "1|" << 10000 + (r * 7 + part) % 89999 << "|ZCTA|5000|0|G6350|B5|S|2|"
                 << codes[r] << "|Census Tract|2000|0|G5020|S|" << (part ? 100 : 900 + r % 7)
                 << "|0\r\n";
    }
    return files;
}

// status stays -1 when the child did not exit normally.
struct ChildRun {
    double seconds = 0;
    double peak_mb = 0;
    int status = -1;
};

ChildRun run_importer(const std::vector<std::string>& arguments) {
    // The pointers in argv stay valid only while `arguments` lives, which covers the fork and the
    // execv.
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    ChildRun run;
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    // In the child, _exit(127) is reached only when execv fails. Unlike exit, it skips the
    // parent's atexit handlers and stdio flushing.
    if (child == 0) {
        // The importer's own progress lines would interleave with the figures.
        std::freopen("/dev/null", "w", stdout);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    // wait4 returns the child's own resource use. On Linux ru_maxrss is in kilobytes, so dividing
    // by 1024 gives megabytes.
    wait4(child, &status, 0, &usage);
    // The time covers fork, exec and the whole import.
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.peak_mb = double(usage.ru_maxrss) / 1024;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

} // namespace

// The order is fixed: make the files, time DuckDB reading the NRI table as text, then run the
// importer. Returns false only when the importer exits with a nonzero status or does not exit
// normally.
bool run_import_figures() {
    const fs::path folder = output_folder("velmora-import-bench");
    const double make_ms = elapsed_ms([&] { write_national_files(folder); });
    std::printf("import_bench_files_made: %.1f s\n", make_ms / 1000);
    const NationalFiles files{folder / "NRI_Table_CensusTracts.csv",
                              folder / "2020_Gaz_tracts_national.txt",
                              folder / "tab20_zcta520_tract20_natl.txt"};
    std::printf("import_nri_file_size: %.0f MB\n", double(fs::file_size(files.nri)) / 1e6);

    const double read_ms = elapsed_ms([&] {
        DuckDbSession db;
        db.run("CREATE TABLE nri AS SELECT * FROM read_csv(" + quote_literal(files.nri.string()) +
               ", header = true, all_varchar = true)");
    });
    // The importer binary is expected beside the running executable, found through the Linux
    // /proc/self/exe link.
    const fs::path importer = fs::canonical("/proc/self/exe").parent_path() / "velmora-import";
    const ChildRun run = run_importer(
        {importer.string(), (folder / "out").string(), "--force", "--nri", files.nri.string(),
         "--gazetteer", files.gazetteer.string(), "--zcta-tract", files.zcta.string()});
    // The generated files are removed before the status is checked, so they are removed whether or
    // not the import succeeded.
    fs::remove_all(folder);
    if (run.status != 0) {
        std::fprintf(stderr, "velmora-import exited with %d\n", run.status);
        return false;
    }
    std::printf("import_threads_available: %ld\n", sysconf(_SC_NPROCESSORS_ONLN));
    std::printf("import_duckdb_read_as_text_time: %.2f s\n", read_ms / 1000);
    std::printf("import_national_time: %.2f s\n", run.seconds);
    // A ratio above 1 means the importer took longer than DuckDB's text read of the same table.
    std::printf("import_to_duckdb_read_ratio: %.2f\n", run.seconds / (read_ms / 1000));
    std::printf("import_peak_memory: %.0f MB\n", run.peak_mb);
    return true;
}

} // namespace velmora::bench
