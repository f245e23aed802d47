#pragma once

#include <QString>

namespace velmora {

// The name the save dialog starts with: the download's suggested name, "plot.png" when it has
// none.
QString download_start_name(const QString& suggested);

// Where a chart image is saved: the chosen path, with ".png" added when the suggested name ends
// with ".png" and the chosen path does not (both compared in lower case).
QString download_target_path(const QString& chosen, const QString& suggested);

} // namespace velmora
