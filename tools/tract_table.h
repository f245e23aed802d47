#pragma once

#include "community/provenance.h"
#include "tools/hazard_model.h"

#include <string>
#include <vector>

namespace velmora::datagen {

// One tract of the sample data, as the generator writes it into the tract file.
struct SampleTract {
    std::string tractfips;
    std::string state;        // full name
    std::string state_postal; // two letters
    std::string county;
    std::vector<std::string> zips;
    double lat = 0;
    double lon = 0;
    Score expected_loss;
    HazardScores hazards;
    double reliability = 0;
    Score saidi_minutes;
    Score saifi;
    Score caidi_minutes;
    bool tribal = false;
    std::vector<std::string> twin_tracts;
    std::vector<double> twin_correlations;
    std::vector<double> twin_distances_km;
};

// Writes one row per tract, then one metadata row (type "mitigation_data") that carries the
// mitigation knowledge base as JSON text, as Parquet through an in-memory DuckDB table, with the
// provenance in the file's key/value metadata. Single-threaded, so the same rows always give the
// same bytes.
void write_tract_table(const std::string& path, const std::vector<SampleTract>& tracts,
                       const std::string& knowledge_base_json, const Provenance& provenance);

} // namespace velmora::datagen
