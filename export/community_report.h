#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QDate>
#include <QString>

#include "community/community_table.h"
#include "community/log_line.h"
#include "community/reference_tables.h"
#include "community/tract_lookup.h"
#include "detail/comparison_table.h"
#include "mitigation/mitigation_data.h"
#include "mitigation/synthetic_systems.h"
#include "radar/radar_page.h"

namespace velmora {

// One tract of the report with the colour it has on the map and the radar chart.
struct ReportTract {
    TractRow row;
    std::string color; // "#RRGGBB"
};

// Everything the community report shows; no window is involved.
struct CommunityReportInput {
    std::vector<ReportTract> tracts;  // in report order, one section each
    // The selected tracts side by side, as the Compare tab shows them, on the pages after the
    // title page; none when it has no tracts.
    ComparisonTable comparison;
    TractLookup lookup;               // finds the rows of twins for their labels
    MitigationData mitigation;        // the knowledge base behind the hazard tables
    std::vector<std::string> filters; // the filters in force, one line each (filter_description)
    // The header filters of the hazard tables (normalized labels); empty sets filter nothing.
    NormLabelSet selected_systems, selected_subsystems;
    QDate date;
    // The title page's data sources (as the Tool Info panel shows them), and a note every page
    // carries in its footer when it is not empty (the sample data's).
    std::string data_sources_html = std::string(DB_SOURCES_HTML);
    std::string page_note;
    int hazard_limit = velmora::hazard_limit;
    LogFn log = [](LogParts) {};
};

// The selected tracts in selection order, those without a row left out as on the radar chart,
// each with its selection colour. The report follows the order in which the planner picked the
// tracts, which is also the order of their colours and of the radar chart's legend.
std::vector<ReportTract>
report_tracts(const std::vector<std::string>& selected_fips, const TractLookup& lookup,
              const std::function<std::string(const std::string& fips)>& color_for_fips);

// "Systems at-risk: …" and "Subsystems at-risk: …" for the header filters in force, each
// normalized label under the names the hazard tables show for it (every spelling of the
// knowledge base, the label itself when none has it), names in code point order; empty when
// neither filters.
std::vector<std::string> header_filter_lines(const NormLabelSet& selected_systems,
                                             const NormLabelSet& selected_subsystems,
                                             const MitigationData& mitigation);

// Told how far the report has come (0 to 1) while it is made; answers false to stop it.
using ReportProgress = std::function<bool(double done)>;

// Writes the report as a PDF at `path`: a title page (application, date, data sources, filters
// in force, header filters, the tracts), the comparison of the tracts (six to a page, the
// tracts after the sixth on the pages after), then per tract its Community Data texts, its radar
// chart against the baseline and one table of systems, subsystems and mitigations per top
// hazard; long tables continue on the next pages under their header. The file is written beside
// the target and renamed over it when complete, so a stopped or failed report leaves none. Needs
// a QGuiApplication (fonts) and runs on any thread. Never throws; gives the reason when the
// report could not be written or was stopped.
std::optional<std::string> save_community_report(const QString& path,
                                                 const CommunityReportInput& input,
                                                 const ReportProgress& progress = {});

} // namespace velmora
