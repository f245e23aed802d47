#pragma once

#include <QPixmap>

#include "detail/detail_view.h"

class QTableWidget;

namespace velmora {

// The table of one hazard tab: systems, subsystems and mitigations, the system and subsystem
// cells spanning their mitigations' rows, in 7-point type; or the one "No data" row. The first
// two header sections carry the filter icon (none when the icon is null) and are clickable.
// Rows are as low as their texts allow, and never cut a mitigation, whatever the column's width.
QTableWidget* make_hazard_table(const HazardTab& hazard, const QPixmap& header_icon);

} // namespace velmora
