#pragma once

#include <optional>

#include <QString>

#include "community/community_loader.h"
#include "community/community_table.h"
#include "community/log_line.h"
#include "community/provenance.h"
#include "community/value.h"
#include "map/territory_outlines.h"
#include "mitigation/hazard_table.h"

namespace velmora {

class DataFolder;

// The files of a data folder the window reads; the icon lies under icons/.
inline constexpr const char* kTractFileName = "geo_data_slim.parquet";
inline constexpr const char* kBoundaryFileName = "us_states_territories.geojson";
inline constexpr const char* kFilterIconName = "F_NB.png";

// Everything the program reads from its data folder. It never changes afterwards; opening
// another folder replaces it whole.
struct AppData {
    CommunityTable geo_data;  // the tracts of the allowed places
    TractPositions positions; // every tract's map point
    HazardTable hazard_df;    // the mitigation records by hazard key
    Value ontology;           // the mitigation knowledge base as the data file holds it
    // The Puerto Rico outline of the boundary file; none when the file could not be used.
    std::optional<TerritoryOutlines> outlines;
    // What the tract file says about its making; none when it says nothing or cannot be read.
    std::optional<Provenance> provenance;
};

// "Velmora", and for the sample data its note after a dash, so no window passes made-up values
// for official ones.
QString window_title(const std::optional<Provenance>& provenance);

// Reads the boundary file (a failure is logged and leaves no outline), the tract file with its
// mitigation text and the optional fallback hazard table, logging each decision, and prints the
// load line on standard output. Throws std::runtime_error when start-up cannot go on.
AppData load_app_data(const DataFolder& folder, const LogFn& log);

// The data of a folder opened while the window runs, read as at start-up, except that the folder
// must hold all three files, the tract file, the boundary file and the filter icon, each
// usable: otherwise throws std::runtime_error naming the file and the reason, and the window
// keeps what it has.
AppData load_opened_data_folder(const DataFolder& folder, const LogFn& log);

} // namespace velmora
