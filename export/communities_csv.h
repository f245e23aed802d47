#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QString>

#include "community/community_table.h"
#include "detail/community_data_tab.h"

namespace velmora {

// The columns of the communities export, in this order: TRACTFIPS, STATE, STATEABBRV, COUNTY,
// ZIP_CODES (from ZCTA5CE20), EAL_SCORE, the eighteen hazard scores in catalogue order,
// RELB_INDEX, SAIDI, SAIFI, CAIDI, Tribal, TWINS (from twins_topN); those whose source column
// the table lacks are left out.
std::vector<std::string> csv_export_columns(const CommunityTable& table);

// Appends one field: as it is, or in double quotes with inner quotes doubled when it holds a
// comma, a quote, a carriage return or a line feed (RFC 4180).
void append_csv_field(std::string& out, std::string_view field);

// Whether a spreadsheet would read a text cell as a formula or strip its start: it begins with
// "=", "+", "-", "@", a tab or a carriage return. Such a text is written with a leading "'".
bool needs_formula_guard(std::string_view text);

// Appends a text cell: invalid UTF-8 replaced, guarded against formulas, quoted as needed.
void append_text_cell(std::string& out, std::string_view text);

// Appends the shortest decimal that reads back as exactly this double; nothing for NaN.
void append_shortest_number(std::string& out, double value);

// Writes the CSV of the table (a header line, then one line per row in table order) in pieces
// to `sink`. UTF-8 without byte-order mark, "\n" line ends; numbers in their shortest exact
// form whatever the locale, missing cells empty, text cells guarded against formulas.
// ZIP_CODES is the ZIP text of the Community Data tab (empty for none), TWINS the codes of the
// twins that tab lists (at most five), joined by spaces; `lookup` finds the twins' rows.
void write_communities_csv(const CommunityTable& table, const RowLookup& lookup,
                           const std::function<void(std::string_view)>& sink);

// Where a CSV goes, piece by piece.
using CsvSink = std::function<void(std::string_view)>;

// Saves the CSV that `write` gives its sink at `path`: written to a new file in the same folder
// and renamed over the target only when complete. Never throws; gives the reason when the file
// could not be written.
std::optional<std::string> save_csv(const QString& path,
                                    const std::function<void(const CsvSink&)>& write);

// Saves the CSV at `path`: written to a new file in the same folder and renamed over the target
// only when complete, so a failure leaves no partial file and any earlier file as it was. Never
// throws; gives the reason when the file could not be written.
std::optional<std::string> save_communities_csv(const QString& path, const CommunityTable& table,
                                                const RowLookup& lookup);

} // namespace velmora
