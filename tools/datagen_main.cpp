// velmora-datagen OUT_DIR [--small] [--atlas PATH] [--knowledge-base PATH]
// Writes the sample tract table, state boundaries and filter icon into OUT_DIR.
#include "tools/sample_data.h"

#include <chrono>
#include <cstring>
#include <exception>
#include <iostream>

namespace {

// Prints the accepted arguments and returns 2, the exit status for a bad command line.
int usage() {
    std::cerr << "usage: velmora-datagen OUT_DIR [--small] [--atlas COUNTIES_TOPOJSON] "
                 "[--knowledge-base JSON]\n";
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    using namespace velmora::datagen;
    GeneratorOptions options;
    options.atlas_path = default_atlas_path();
    options.knowledge_base_path = default_knowledge_base_path();
    // Flags may come before or after the output directory. A value flag with nothing after it, an
    // unknown flag or a second directory all end in usage. For example, a trailing --atlas fails
    // has_value and is then rejected by the dash test.
    for (int i = 1; i < argc; ++i) {
        const bool has_value = i + 1 < argc;
        if (std::strcmp(argv[i], "--small") == 0)
            options.small = true;
        else if (std::strcmp(argv[i], "--atlas") == 0 && has_value)
            options.atlas_path = argv[++i];
        else if (std::strcmp(argv[i], "--knowledge-base") == 0 && has_value)
            options.knowledge_base_path = argv[++i];
        else if (argv[i][0] != '-' && options.out_dir.empty())
            options.out_dir = argv[i];
        else
            return usage();
    }
    if (options.out_dir.empty()) return usage();
    // A generation error is reported with its message and exit status 1. The elapsed time uses the
    // steady clock, so changes to the system clock cannot skew it.
    try {
        const auto start = std::chrono::steady_clock::now();
        const GenerationSummary summary = generate_sample_data(options);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        std::cout << "wrote " << summary.tract_rows << " tracts to " << options.out_dir << " in "
                  << took.count() << " s\n";
    } catch (const std::exception& error) {
        std::cerr << "velmora-datagen: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
