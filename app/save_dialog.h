#pragma once

#include <functional>

#include <QString>

class QWidget;

namespace velmora {

// What the save dialog shows when it opens.
struct SaveQuestion {
    QString caption;
    QString start_path; // a bare name opens the dialog in its default folder with it filled in
    QString filter;     // name filters, separated by ";;"
};

// Asks where to save a file with the toolkit's modal save dialog and returns the path to write,
// empty when the user cancelled. `complete` turns the chosen path into the path written (adding
// an extension, say). The dialog asks before replacing the file the user chose; when `complete`
// names another file that exists, the user is asked about that one too, and saying no opens the
// dialog again. So a save never replaces a file the user was not asked about.
QString ask_save_path(QWidget* parent, const SaveQuestion& question,
                      const std::function<QString(const QString& chosen)>& complete);

} // namespace velmora
