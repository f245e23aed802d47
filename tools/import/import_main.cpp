// velmora-import OUT_DIR --nri NRI_Table_CensusTracts.csv [--gazetteer FILE] [--zcta-tract FILE]
//   [--aiannh-tract FILE] [--eia-reliability FILE --eia-territory FILE] [--county-fixes FILE]
//   [--reliability-index FILE] [--knowledge-base FILE] [--tribal-classes D1,D2,...] [--twins N]
//   [--check] [--force]
// Builds a data folder for the application from the public tables downloaded beside it.
#include "tools/import/import_run.h"

#include <cstring>
#include <exception>
#include <iostream>
#include <sstream>

namespace {

// Exit code 2 marks a command line that cannot be used, apart from 1 for a failed import.
int usage() {
    std::cerr << "usage: velmora-import OUT_DIR --nri NRI_Table_CensusTracts.csv "
                 "[--gazetteer FILE] [--zcta-tract FILE] [--aiannh-tract FILE] "
                 "[--eia-reliability FILE --eia-territory FILE] [--county-fixes FILE] "
                 "[--reliability-index FILE] "
                 "[--knowledge-base FILE] [--tribal-classes LIST] [--twins N] [--check] "
                 "[--force]\n";
    return 2;
}

// Empty items are dropped, so "D1,,D2," gives D1 and D2.
std::vector<std::string> comma_list(const std::string& text) {
    std::vector<std::string> items;
    std::istringstream in(text);
    for (std::string item; std::getline(in, item, ',');)
        if (!item.empty()) items.push_back(item);
    return items;
}

} // namespace

int main(int argc, char** argv) {
    using namespace velmora::importer;
    ImportOptions options;
    // The first argument not starting with a dash is the output folder; a second such argument
    // ends in the usage message.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option whose value is missing fails its own test and falls through to the last
        // branch, which prints the usage.
        const bool has_value = i + 1 < argc;
        if (arg == "--check")
            options.check = true;
        else if (arg == "--force")
            options.force = true;
        else if (arg == "--nri" && has_value)
            options.nri = argv[++i];
        else if (arg == "--gazetteer" && has_value)
            options.gazetteer = argv[++i];
        else if (arg == "--zcta-tract" && has_value)
            options.zcta_tract = argv[++i];
        else if (arg == "--aiannh-tract" && has_value)
            options.aiannh_tract = argv[++i];
        else if (arg == "--eia-reliability" && has_value)
            options.eia_reliability = argv[++i];
        else if (arg == "--eia-territory" && has_value)
            options.eia_territory = argv[++i];
        else if (arg == "--county-fixes" && has_value)
            options.county_fixes = argv[++i];
        else if (arg == "--reliability-index" && has_value)
            options.reliability_index = argv[++i];
        else if (arg == "--knowledge-base" && has_value)
            options.knowledge_base = argv[++i];
        else if (arg == "--ct-crosswalk") {
            std::cerr << "velmora-import: --ct-crosswalk is not needed: a Connecticut tract keeps "
                         "its six-digit tract code under the old counties and the planning "
                         "regions, and the tables are joined on that code\n";
            // Refused with exit 2 and an explanation rather than ignored, so a command line
            // written with it stops before any import.
            return 2;
        } else if (arg == "--tribal-classes" && has_value)
            options.tribal_classes = comma_list(argv[++i]);
        else if (arg == "--twins" && has_value) {
            // atoi gives 0 for text that is not a number, so that is refused along with counts
            // outside 1 to 10.
            const int n = std::atoi(argv[++i]);
            if (n < 1 || n > 10) return usage();
            options.twins = std::size_t(n);
        } else if (arg[0] != '-' && options.out_dir.empty())
            options.out_dir = arg;
        else
            return usage();
    }
    // The output folder and the NRI table are the only required inputs.
    if (options.out_dir.empty() || options.nri.empty()) return usage();
    try {
        Progress progress;
        const ImportSummary summary = run_import(options, progress);
        // The report goes to standard output only with --check; warnings go to standard error in
        // both modes.
        if (options.check) std::cout << summary.report;
        for (const std::string& warning : summary.warnings)
            std::cerr << "velmora-import: warning: " << warning << "\n";
        // In check mode the summary line leaves out the folder and the pointer to rejects/ and
        // import-report.md.
        std::cout << (options.check ? "checked " : "wrote ") << summary.tracts_written << " tracts"
                  << (options.check ? "" : " to " + options.out_dir) << ", " << summary.rejected
                  << " rows not used"
                  << (options.check ? "\n" : " (see rejects/ and import-report.md)\n");
    } catch (const std::exception& error) {
        // Any exception from the import, such as a reader naming a missing column, ends with its
        // message and exit code 1.
        std::cerr << "velmora-import: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
