/*
 * Builds the sample data set the application reads. generate_sample_data runs a fixed pipeline: it
 * lays out tracts on the atlas, describes each tract's site, scores hazards from those sites,
 * derives community measures and finds twins. It then writes the tract table, the boundary file
 * and the filter icon into the output folder. Every stage's vector follows the tract order that
 * lay_out_tracts returns, and assemble_tracts joins them by that shared index. The knowledge base
 * is read and checked before anything else, so a bad file stops the run before any output is
 * written.
 */
#include "tools/sample_data.h"
#include "community/regular_file.h"
#include "tools/json_file.h"

#include "tools/boundary_file.h"
#include "tools/community_measures.h"
#include "tools/filter_icon.h"
#include "tools/hazard_model.h"
#include "tools/site.h"
#include "tools/tract_table.h"
#include "tools/twin_search.h"

#include <rapidjson/document.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <stdexcept>

namespace velmora::datagen {

namespace {

// The knowledge base is embedded as written, once it is known to hold a JSON object.
std::string read_knowledge_base(const std::string& path) {
    std::string text = read_whole_file(path);
    // The text is only checked here; the bytes read from disk are what gets embedded.
    parse_json_object(text, path);
    return text;
}

std::vector<SampleTract> assemble_tracts(const Atlas& atlas, const std::vector<PlacedTract>& tracts,
                                         const std::vector<HazardScores>& scores,
                                         const std::vector<CommunityMeasures>& measures,
                                         const std::vector<std::vector<Twin>>& twins) {
    std::vector<SampleTract> rows(tracts.size());
    for (std::size_t t = 0; t < tracts.size(); ++t) {
        const PlacedTract& tract = tracts[t];
        const CommunityMeasures& m = measures[t];
        SampleTract& row = rows[t];
        row.tractfips = tract.fips;
        row.state = std::string(state_name(*tract.state));
        row.state_postal = tract.state->postal;
        row.county = atlas.counties[tract.county].name;
        row.zips = tract.zips;
        row.lat = tract.at.lat;
        // The row takes the longitude through wrapped_lon, while the site and the models work in
        // the counties' longitudes.
        row.lon = wrapped_lon(tract.at.lon);
        row.expected_loss = m.expected_loss;
        row.hazards = scores[t];
        row.reliability = m.reliability;
        row.saidi_minutes = m.saidi_minutes;
        row.saifi = m.saifi;
        row.caidi_minutes = m.caidi_minutes;
        row.tribal = m.tribal;
        // twin.row is already a row of tracts, because shown_twins remaps it, so its fips names
        // the twin; the three twin vectors stay parallel, one entry per twin.
        for (const Twin& twin : twins[t]) {
            row.twin_tracts.push_back(tracts[twin.row].fips);
            row.twin_correlations.push_back(twin.correlation);
            row.twin_distances_km.push_back(twin.distance_km);
        }
    }
    return rows;
}

// Each tract's twins among the tracts the application shows, so every stored twin can be shown;
// a tract of a territory it hides keeps none. Twin rows are rows of `tracts`.
std::vector<std::vector<Twin>> shown_twins(const std::vector<PlacedTract>& tracts,
                                           const std::vector<HazardScores>& scores) {
    std::vector<std::size_t> shown;
    std::vector<std::array<double, kHazardCount>> profiles;
    std::vector<LonLat> points;
    for (std::size_t t = 0; t < tracts.size(); ++t) {
        // A tract of a hidden state gets no profile, so find_twins never sees it and it can never
        // be anyone's twin.
        if (!is_allowed_app_state(state_name(*tracts[t].state))) continue;
        shown.push_back(t);
        std::array<double, kHazardCount> profile;
        for (int h = 0; h < kHazardCount; ++h)
            profile[h] = scores[t][h].value_or(std::numeric_limits<double>::quiet_NaN());
        profiles.push_back(profile);
        points.push_back(tracts[t].at);
    }
    // Sized for every tract, so hidden tracts keep an empty list.
    std::vector<std::vector<Twin>> twins(tracts.size());
    // found[i] belongs to shown[i], and each twin.row it holds indexes profiles; the loop below
    // maps both back to rows of tracts.
    std::vector<std::vector<Twin>> found = find_twins(profiles, points, kDefaultTwinCount);
    for (std::size_t i = 0; i < shown.size(); ++i) {
        for (Twin& twin : found[i])
            twin.row = shown[twin.row];
        twins[shown[i]] = std::move(found[i]);
    }
    return twins;
}

Provenance sample_provenance() {
    Provenance provenance;
    provenance.made_by = std::string("velmora-datagen ") + kProgramVersion;
    provenance.sample = true;
    provenance.twin_definition = twin_definition(kDefaultTwinCount);
    return provenance;
}

} // namespace

std::string default_atlas_path() {
    return VELMORA_US_ATLAS_COUNTIES;
}
std::string default_knowledge_base_path() {
    return VELMORA_KNOWLEDGE_BASE;
}

Coverage small_coverage() {
    // A non-empty county list makes tract_counts give each listed county exactly 40 tracts and
    // every other county none.
    return {{"06037", "06075", "12057", "12086", "40143", "66010", "72113", "72127"}, 40};
}

GenerationSummary generate_sample_data(const GeneratorOptions& options) {
    const std::string knowledge_base = read_knowledge_base(options.knowledge_base_path);
    const Atlas atlas = load_atlas(options.atlas_path);
    const std::vector<PlacedTract> tracts =
        lay_out_tracts(atlas, options.small ? small_coverage() : Coverage{});
    const std::vector<Site> sites = describe_sites(atlas, tracts);
    const std::vector<HazardScores> scores = score_hazards(sites);
    const std::vector<CommunityMeasures> measures = measure_communities(tracts, sites, scores);
    const std::vector<std::vector<Twin>> twins = shown_twins(tracts, scores);

    const std::filesystem::path out(options.out_dir);
    // Only the icon needs a subfolder; create_directories also makes the output folder itself,
    // where the table and boundary file go.
    std::filesystem::create_directories(out / std::filesystem::path(kFilterIconFile).parent_path());
    write_tract_table((out / kTractTableFile).string(),
                      assemble_tracts(atlas, tracts, scores, measures, twins), knowledge_base,
                      sample_provenance());
    write_boundary_file((out / kBoundaryFile).string(), atlas);
    write_filter_icon((out / kFilterIconFile).string());
    // The count includes tracts of hidden territories, which are written to the table too.
    return {tracts.size()};
}

} // namespace velmora::datagen
