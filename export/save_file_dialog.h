#pragma once

#include <functional>

#include <QString>

class QWidget;

namespace velmora {

// The path with "." + suffix added unless it already ends with it (in any letter case).
QString path_with_suffix(const QString& path, const QString& suffix);

// What the save dialog shows when it opens.
struct SaveQuestion {
    QString caption;
    // A file name (the dialog opens in its default folder with it filled in) or a path whose
    // folder it opens.
    QString suggested_name;
    QString filter; // name filters, separated by ";;"
};

// Asks where to save a file with Qt's own modal save dialog and returns the path to write, empty
// when the user cancels. `complete` turns the chosen path into the path written (adding an
// extension, say). The dialog asks before replacing the file the user chose; when `complete`
// names another file that exists, the user is asked about that one too, and saying no opens the
// dialog again. So a save never replaces a file the user was not asked about.
QString ask_save_path(QWidget* parent, const SaveQuestion& question,
                      const std::function<QString(const QString& chosen)>& complete);

} // namespace velmora
