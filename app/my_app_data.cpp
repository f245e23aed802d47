// Loading the community data and the mitigation knowledge base, and the row lookups over it.
#include <iostream>

#include "app/my_app.h"

namespace velmora {

void MyApp::_load_data() {
    NRI_names.assign(velmora::NRI_names.begin(), velmora::NRI_names.end());
    const LogFn log = [this](LogParts parts) { _log(parts); };
    const QString parquet_path = resource_path({"data", "geo_data_slim.parquet"});

    std::optional<HazardTable> embedded;
    LoadedCommunityData data = load_community_data(
        parquet_path.toStdString(), log, [&](const std::optional<std::string>& json_text) {
            embedded = load_embedded_hazard_table(json_text, log);
        });
    geo_data = std::move(data.geo_data);
    _map_fips_to_latlon_all = std::move(data.positions);
    tract_lookup_ = TractLookup(geo_data);

    if (!embedded || !embedded->has_rows_and_columns()) {
        if (auto fallback = load_fallback_hazard_table(
                resource_path({"data", "brannock_data_mitigation_v2"}).toStdString(), log))
            embedded = std::move(fallback);
    }
    hazard_df = embedded && !embedded->keys.empty() ? std::move(*embedded) : HazardTable{};
    _mitig_ontology = load_mitigation_ontology(data.metadata_json);
    log_mitigation_samples(hazard_df, _mitig_ontology, log);

    HAZARD_ALIASES.clear();
    for (const auto& [label, key] : velmora::HAZARD_ALIASES)
        HAZARD_ALIASES.emplace(std::string(label), std::string(key));
    std::cout << "\u2705 Loaded slim Parquet (with twins)." << std::endl;
}

void MyApp::_set_current_df(std::optional<CommunityTable> table) {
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
