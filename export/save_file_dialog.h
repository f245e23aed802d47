#pragma once

#include <functional>

#include <QMessageBox>
#include <QString>

class QStatusBar;
class QWidget;

namespace velmora {

// The path with "." + suffix added unless it already ends with it (in any letter case).
QString path_with_suffix(const QString& path, const QString& suffix);

// Where the save dialogs of one run open: the folder of the last file chosen in this run, else
// the user's Documents folder, else the home folder; never the program's working folder.
class SaveFolder {
  public:
    QString start_folder() const;
    // Notes the folder of a path the user chose.
    void remember(const QString& chosen_path);

  private:
    QString last_;
};

// What the save dialog shows when it opens.
struct SaveQuestion {
    QString caption;
    // A file name (the dialog opens in the start folder with it filled in) or a path whose
    // folder it opens.
    QString suggested_name;
    QString filter; // name filters, separated by ";;"
};

// Asks where to save a file with Qt's own modal save dialog and returns the path to write, empty
// when the user cancels. `complete` turns the chosen path into the path written (adding an
// extension, say). The user is asked before an existing file at that path is replaced, and
// saying no opens the dialog again; a path that holds a symbolic link (dangling or not), a
// folder, a pipe, a device or a socket is refused with a message, and the dialog opens again.
// So a save never replaces a file the user was not asked about. The folder of the path chosen
// becomes the start folder of the next dialog.
QString ask_save_path(QWidget* parent, const SaveQuestion& question, SaveFolder& folder,
                      const std::function<QString(const QString& chosen)>& complete);

// A warning box whose text is shown as written: file names and reasons are never read as markup.
// Returns the button pressed.
QMessageBox::StandardButton
warn_plainly(QWidget* parent, const QString& caption, const QString& text,
             QMessageBox::StandardButtons buttons = QMessageBox::Ok,
             QMessageBox::StandardButton default_button = QMessageBox::NoButton);

// Tells in the status bar, for a while, that a save succeeded: "Saved {what} to {path}".
void show_saved(QStatusBar& bar, const QString& what, const QString& path);

} // namespace velmora
