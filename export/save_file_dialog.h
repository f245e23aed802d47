#pragma once

#include <QString>

class QWidget;

namespace velmora {

// The path with "." + suffix added unless it already ends with it (in any letter case).
QString path_with_suffix(const QString& path, const QString& suffix);

// Asks where to save a file: a save dialog titled `caption` that starts on `suggested_name` (a
// file name, or a path whose folder it opens), offers `filter` ("CSV files (*.csv)") and adds
// "." + suffix to a name typed without it. Replacing an existing file is confirmed first, for the
// name that will be written. Gives the chosen path, or an empty text when the user cancels.
QString ask_save_path(QWidget* parent, const QString& caption, const QString& suggested_name,
                      const QString& filter, const QString& suffix);

} // namespace velmora
