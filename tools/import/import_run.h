#pragma once

#include "tools/import/import_types.h"

#include <cstdint>
#include <string>
#include <vector>

namespace velmora::importer {

struct ImportOptions {
    std::string out_dir;
    std::string nri;
    std::string gazetteer;
    std::string zcta_tract;
    std::string aiannh_tract;
    std::string eia_reliability;   // Reliability_<year> sheet saved as CSV
    std::string eia_territory;     // Service_Territory_<year> sheet saved as CSV
    std::string county_fixes;      // State, County, STCOFIPS for names the sheets misspell
    std::string reliability_index; // RELB_INDEX by TRACTFIPS or STCOFIPS
    std::string knowledge_base;    // empty: the shipped mitigation knowledge base
    std::vector<std::string> tribal_classes; // empty: the federally recognised classes
    std::size_t twins = 5;
    bool check = false; // read, join and report, write nothing
    bool force = false; // replace an existing output folder
};

// A file read, for the report and the file's provenance.
struct SourceFile {
    std::string name; // e.g. "FEMA National Risk Index, census tracts"
    std::string path;
    std::uint64_t size_bytes = 0;
    std::string sha256;
    std::string version;
    std::string data_year;
};

struct ImportSummary {
    std::size_t tracts_written = 0; // tract rows of the data file
    std::size_t tracts_loaded = 0;  // as the application's loader counts them
    std::size_t rejected = 0;       // rows of all sources, listed in rejects/
    std::vector<SourceFile> sources;
    std::vector<std::string> warnings;
    std::vector<std::pair<std::string, std::string>> rules; // e.g. {"reliability index", "..."}
    std::string report;                                     // the text of import-report.md
};

// Reads the sources, joins them and, unless checking, writes the data folder: the tract table
// with the knowledge base in its metadata row, the state outlines, the table icon,
// import-report.md and rejects/. The folder is built under a temporary name and renamed when
// complete and loaded back. Throws std::runtime_error saying why a run stops.
ImportSummary run_import(const ImportOptions& options, Progress& progress);

} // namespace velmora::importer
