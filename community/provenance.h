#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora {

// Where the numbers of a data file come from, stored in the Parquet file's key/value metadata
// under kProvenanceKey as JSON text, so the file itself says whether it is the made-up sample or
// built from public tables, and from which ones.
inline constexpr char kProvenanceKey[] = "velmora.provenance";
inline constexpr char kSampleDataNote[] = "Sample data: made-up values, not official figures";
// The version the programs of this project write into the files they make.
inline constexpr char kProgramVersion[] = "0.29";

struct DataSource {
    std::string name, file_name;
    std::uint64_t size_bytes = 0;
    std::string sha256, version, data_year;
};

struct Provenance {
    std::string made_by; // program and version, e.g. "velmora-datagen 0.29"
    bool sample = false; // made-up values
    std::vector<DataSource> sources;
    std::string twin_definition;
    std::vector<std::pair<std::string, std::string>> rules; // {"reliability index", "..."}, ...
};

// The JSON text stored in the file.
std::string provenance_json(const Provenance&);
// The provenance a JSON text describes; nullopt when the text is not such a description.
std::optional<Provenance> parse_provenance(std::string_view json);
// The provenance stored in a Parquet file; nullopt when the file has none or it is invalid.
// Throws std::runtime_error when the file cannot be read as Parquet.
std::optional<Provenance> read_provenance(const std::string& parquet_path);
// The KV_METADATA clause for a DuckDB COPY ... (FORMAT parquet, <clause>) that stores it.
std::string provenance_copy_option(const Provenance&);

} // namespace velmora
