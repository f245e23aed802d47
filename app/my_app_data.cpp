// Loading the community data and the mitigation knowledge base, and the row lookups over it.
#include <iostream>

#include <QFile>

#include "app/my_app.h"
#include "mitigation/mitigation_data.h"

namespace velmora {

// Loads the bundled slim Parquet in two passes: the community table and tract positions first,
// then the mitigation data from the Parquet, the mitigation data folder and whatever embedded JSON
// the first pass handed to the callback.
void MyApp::_load_data() {
    NRI_names.assign(velmora::NRI_names.begin(), velmora::NRI_names.end());
    const LogFn log = [this](LogParts parts) { _log(parts); };
    const std::string parquet_path =
        QFile::encodeName(resource_path({"data", "geo_data_slim.parquet"})).toStdString();

    EmbeddedMitigation embedded;
    LoadedCommunityData data =
        load_community_data(parquet_path, log, [&](const std::optional<std::string>& json_text) {
            // Runs inside load_community_data and fills embedded by reference, so embedded is
            // complete once that call returns.
            read_embedded_mitigation(json_text, embedded, log);
        });
    geo_data = std::move(data.geo_data);
    _map_fips_to_latlon_all = std::move(data.positions);
    // Built from the member after the move, not from data.geo_data, which the move has left in an
    // unspecified state.
    tract_lookup_ = TractLookup(geo_data);

    MitigationData mitigation = load_mitigation_data(
        std::move(embedded),
        {parquet_path,
         QFile::encodeName(resource_path({"data", "brannock_data_mitigation_v2"})).toStdString()},
        log);
    hazard_df = std::move(mitigation.hazard_df);
    _mitig_ontology = std::move(mitigation.ontology);

    // Cleared first so a second load replaces the aliases; emplace keeps the first entry for a
    // duplicate label and never overwrites it.
    HAZARD_ALIASES.clear();
    for (const auto& [label, key] : velmora::HAZARD_ALIASES)
        HAZARD_ALIASES.emplace(std::string(label), std::string(key));
    std::cout << "\u2705 Loaded slim Parquet (with twins)." << std::endl;
}

void MyApp::_set_current_df(std::optional<CommunityTable> table) {
    // Copied before the move on the next line; the other order would store a moved-from table
    // here.
    _current_df = table;
    tract_lookup_.set_current(std::move(table));
}

std::optional<TractRow> MyApp::_row_for_fips(const Value& fips) const {
    return tract_lookup_.row_for_fips(fips);
}

std::string MyApp::_format_twin_label(const Value& fips) const {
    return format_twin_label(fips, tract_lookup_);
}

} // namespace velmora
