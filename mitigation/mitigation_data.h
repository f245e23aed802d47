#pragma once

#include <optional>
#include <string>

#include "community/log_line.h"
#include "community/value.h"
#include "mitigation/hazard_table.h"

namespace velmora {

// What the application knows about mitigations, built once at start-up.
struct MitigationData {
    HazardTable hazard_df;
    Value ontology; // _mitig_ontology, hazard key to entry in the order of the text
};

// The data file's mitigation text as the metadata step of loading found it: parsed once, with
// the embedded hazard table built from it.
struct EmbeddedMitigation {
    std::optional<Value> parsed;          // the text as JSON, when there was a usable text
    std::optional<std::string> not_json;  // the JSON reader's error, when the text is not JSON
    std::optional<HazardTable> hazard_df; // the embedded table, when one could be built
};

// The metadata step's part, given the first metadata row's text (nothing when that cell is not a
// text or is blank): parses the text, builds the embedded hazard table from it and logs the two
// lines about it. Throws std::runtime_error when no table can be built (the text is not JSON or
// not a map of records); what was learnt stays in `embedded`.
void read_embedded_mitigation(const std::optional<std::string>& json_text,
                              EmbeddedMitigation& embedded, const LogFn& log);

// The optional fallback file: a JSON map of hazard key to record, or a JSON list of records with
// a "hazard" field. Logs what it found; gives no table when the file is absent, holds nothing
// usable or cannot be read (a FIFO or device in its place is refused, never waited on).
std::optional<HazardTable> load_fallback_hazard_table(const std::string& path, const LogFn& log);

// The files the mitigation data comes from.
struct MitigationFiles {
    std::string data_file;     // the tract file whose metadata row carries the text
    std::string fallback_file; // the optional fallback hazard table
};

// After the community table is ready: keeps the embedded hazard table when it has rows and
// columns, else tries the fallback file; takes the ontology from the parse of the metadata step;
// logs the two sample lines. Throws std::runtime_error naming the data file and its
// mitigation_json column when the metadata text is not JSON, which ends start-up.
MitigationData load_mitigation_data(EmbeddedMitigation embedded, const MitigationFiles& files,
                                    const LogFn& log);

} // namespace velmora
