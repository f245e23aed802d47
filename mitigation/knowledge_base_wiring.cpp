// The window's questions to the mitigation knowledge base, answered from the data it loaded.
#include "app/my_app.h"

namespace velmora {

namespace {

// The lambda holds the raw app pointer, so it must not outlive the app.
LogFn debug_log(const MyApp* app) {
    return [app](LogParts parts) { app->_log(parts); };
}

} // namespace

// Each query hands the loaded ontology and hazard_df, with a log bound to this app, to the free
// function of the same name.
GroupedMitigations MyApp::_grouped_mitigations_for_hazard(std::string_view hazard_name) const {
    return grouped_mitigations_for_hazard(hazard_name, _mitig_ontology, hazard_df, debug_log(this));
}

std::vector<std::string> MyApp::_assets_for_hazard(std::string_view hazard_name) const {
    return assets_for_hazard(hazard_name, _mitig_ontology, hazard_df, debug_log(this));
}

std::vector<std::string> MyApp::_systems_for_hazard_synthetic(std::string_view hazard_name) const {
    return systems_for_hazard_synthetic(hazard_name, _mitig_ontology, hazard_df, debug_log(this));
}

std::vector<std::string>
MyApp::_assets_for_hazard_and_systems(std::string_view hazard_name,
                                      const NormLabelSet& systems_selected_norm) const {
    return assets_for_hazard_and_systems(hazard_name, systems_selected_norm, _mitig_ontology,
                                         hazard_df, debug_log(this));
}

} // namespace velmora
