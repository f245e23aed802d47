#pragma once

#include <cstdint>
#include <vector>

#include "map/map_point_texts.h"
#include "web/json_writer.h"

namespace velmora {

// The traces, layout and config of the map's figure, as plotly.js takes them.

// Trace 0: one light-grey point per drawn tract; `pieces` are the drawn rows' point texts.
void write_tract_points(JsonWriter& w, const MapPointTexts& texts,
                        const std::vector<std::uint32_t>& pieces);

// Trace 0 as a live page that holds those points' texts takes it: the drawn tracts' storage rows
// (as runs) in place of their positions, codes and texts.
void write_tract_point_rows(JsonWriter& w, const std::vector<std::uint32_t>& storage_rows);

// Storage rows as runs of consecutive rows, each its first row and its length: the rows of a
// table of whole states are a few runs, where every row would be half a megabyte of script.
void write_row_runs(JsonWriter& w, const std::vector<std::uint32_t>& rows);

// Traces 1 to 12: the selection overlays, empty until the overlay script fills them.
void write_overlay_traces(JsonWriter& w);

// The one trace of a map without points.
void write_empty_points(JsonWriter& w);

// One grey for land, ocean and background, and no base geography of plotly's own: the outline
// traces are the only shapes on the map.
ScriptJson map_layout();

// The mode bar without the lasso; the wheel zooms when `scroll_zoom`.
ScriptJson map_config(bool scroll_zoom);

} // namespace velmora
