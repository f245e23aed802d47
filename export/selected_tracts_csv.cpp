/*
 * Builds the selected-tracts CSV in one string, a header and then a line per compared tract, and
 * hands it to the sink in a single call; saving wraps this writer in save_csv.
 */
#include "export/selected_tracts_csv.h"

#include "export/communities_csv.h"

namespace velmora {

void write_selected_tracts_csv(const ComparisonTable& comparison,
                               const std::function<void(std::string_view)>& sink) {
    std::string out = "TRACTFIPS,COUNTY,STATEABBRV,COLOR_INDEX";
    for (const ComparisonMeasure& measure : comparison.measures) {
        out += ',';
        append_csv_field(out, measure.column);
    }
    out += '\n';
    for (std::size_t t = 0; t < comparison.tracts.size(); ++t) {
        const ComparedTract& tract = comparison.tracts[t];
        // Texts go through append_text_cell and numbers through append_shortest_number, the
        // communities export's helpers, so both exports escape and format cells alike.
        append_text_cell(out, tract.fips);
        out += ',';
        append_text_cell(out, tract.county);
        out += ',';
        append_text_cell(out, tract.state_code);
        out += ',' + std::to_string(tract.palette_index);
        for (const ComparisonMeasure& measure : comparison.measures) {
            out += ',';
            // Cells are indexed by the tract's position t, so every measure must hold a cell for
            // each tract, in the order of comparison.tracts.
            append_shortest_number(out, measure.cells[t].value);
        }
        out += '\n';
    }
    sink(out);
}

std::optional<std::string> save_selected_tracts_csv(const QString& path,
                                                    const ComparisonTable& comparison) {
    return save_csv(path,
                    [&](const CsvSink& sink) { write_selected_tracts_csv(comparison, sink); });
}

} // namespace velmora
