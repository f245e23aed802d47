#include "app/app_data.h"

#include <exception>
#include <iostream>
#include <stdexcept>

#include <QFile>

#include "app/resource_folder.h"
#include "community/regular_file.h"
#include "mitigation/mitigation_data.h"

namespace velmora {

namespace {

std::string native_path(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

// Whether a boundary file that cannot be used leaves the map without its outline (at start-up)
// or refuses the folder (one opened later, so the window keeps the folder it has).
enum class Outlines { optional, required };

std::optional<TerritoryOutlines> load_outlines(const DataFolder& folder, const LogFn& log,
                                               Outlines rule) {
    const std::string path = native_path(folder.file({kBoundaryFileName}));
    try {
        return load_territory_outlines(path);
    } catch (const std::exception& e) {
        if (rule == Outlines::required) throw std::runtime_error(path + ": " + e.what());
        log({"Territory outlines load failed:", e});
        return std::nullopt;
    }
}

// Refuses a file that is not there or not a readable regular file, naming it.
void require_file(const QString& path) {
    if (!RegularFile::open(native_path(path)))
        throw std::runtime_error(native_path(path) + ": the file is missing");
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

AppData read_data_folder(const DataFolder& folder, const LogFn& log, Outlines rule) {
    AppData data;
    data.outlines = load_outlines(folder, log, rule);
    const std::string parquet_path = native_path(folder.file({kTractFileName}));
    EmbeddedMitigation embedded;
    LoadedCommunityData community =
        load_community_data(parquet_path, log, [&](const std::optional<std::string>& json_text) {
            read_embedded_mitigation(json_text, embedded, log);
        });
    data.geo_data = std::move(community.geo_data);
    data.positions = std::move(community.positions);
    MitigationData mitigation = load_mitigation_data(
        std::move(embedded),
        {parquet_path, native_path(folder.file({"brannock_data_mitigation_v2"}))}, log);
    data.hazard_df = std::move(mitigation.hazard_df);
    data.ontology = std::move(mitigation.ontology);
    data.provenance = load_provenance(parquet_path, log);
    std::cout << "\u2705 Loaded slim Parquet (with twins)." << std::endl;
    return data;
}

} // namespace

QString window_title(const std::optional<Provenance>& provenance) {
    if (provenance && provenance->sample) return QString("Velmora \u2014 ") + kSampleDataNote;
    return "Velmora";
}

AppData load_app_data(const DataFolder& folder, const LogFn& log) {
    return read_data_folder(folder, log, Outlines::optional);
}

AppData load_opened_data_folder(const DataFolder& folder, const LogFn& log) {
    const QString icon = folder.file({"icons", kFilterIconName});
    for (const QString& path :
         {folder.file({kTractFileName}), folder.file({kBoundaryFileName}), icon})
        require_file(path);
    if (folder.load_icon(kFilterIconName).isNull())
        throw std::runtime_error(native_path(icon) + ": not an image");
    return read_data_folder(folder, log, Outlines::required);
}

} // namespace velmora
