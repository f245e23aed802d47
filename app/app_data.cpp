#include "app/app_data.h"

#include <exception>
#include <iostream>

#include <QFile>

#include "app/resource_folder.h"
#include "mitigation/mitigation_data.h"

namespace velmora {

namespace {

std::optional<TerritoryOutlines> load_outlines(const ResourceFolder& resources, const LogFn& log) {
    try {
        return load_territory_outlines(
            QFile::encodeName(resources.path({"data", "us_states_territories.geojson"}))
                .toStdString());
    } catch (const std::exception& e) {
        log({"Territory outlines load failed:", e});
        return std::nullopt;
    }
}

// The tract file's provenance; a file without one says nothing in the log, a failure to read it
// leaves none and one line.
std::optional<Provenance> load_provenance(const std::string& parquet_path, const LogFn& log) {
    try {
        return read_provenance(parquet_path);
    } catch (const std::exception& e) {
        log({"Data provenance read failed:", e});
        return std::nullopt;
    }
}

} // namespace

QString window_title(const std::optional<Provenance>& provenance) {
    if (provenance && provenance->sample) return QString("Velmora \u2014 ") + kSampleDataNote;
    return "Velmora";
}

AppData load_app_data(const ResourceFolder& resources, const LogFn& log) {
    AppData data;
    data.outlines = load_outlines(resources, log);
    const std::string parquet_path =
        QFile::encodeName(resources.path({"data", "geo_data_slim.parquet"})).toStdString();
    EmbeddedMitigation embedded;
    LoadedCommunityData community =
        load_community_data(parquet_path, log, [&](const std::optional<std::string>& json_text) {
            read_embedded_mitigation(json_text, embedded, log);
        });
    data.geo_data = std::move(community.geo_data);
    data.positions = std::move(community.positions);
    MitigationData mitigation = load_mitigation_data(
        std::move(embedded),
        {parquet_path,
         QFile::encodeName(resources.path({"data", "brannock_data_mitigation_v2"})).toStdString()},
        log);
    data.hazard_df = std::move(mitigation.hazard_df);
    data.ontology = std::move(mitigation.ontology);
    data.provenance = load_provenance(parquet_path, log);
    std::cout << "\u2705 Loaded slim Parquet (with twins)." << std::endl;
    return data;
}

} // namespace velmora
