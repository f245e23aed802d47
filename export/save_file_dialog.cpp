/*
 * Runs the save dialog and its warnings: ask_save_path opens Qt's own file dialog in the folder
 * SaveFolder gives, passes each accepted choice through `complete`, then classifies the resulting
 * path with save_target and either refuses it, asks before replacing it, or returns it. Refusals
 * and replace questions go through warn_plainly, so a file name with markup characters is shown
 * literally. A returned path is remembered in the SaveFolder, the only state carried from one
 * dialog to the next. show_saved reports a finished write in a status bar.
 */
#include "export/save_file_dialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QStandardPaths>
#include <QStatusBar>

#include "export/atomic_save.h"

namespace velmora {

namespace {

// Long enough to be read after the dialog has gone.
constexpr int kSavedMessageMs = 15000;

// The question Qt's file dialog asks before it replaces a file; the dialog leaves the check to
// ask_save_path, which also sees a link that points nowhere.
bool confirm_replace(QWidget* parent, const QString& caption, const QString& path) {
    // The text uses QFileDialog's translation context. No is the default button, so pressing Enter
    // keeps the existing file.
    return warn_plainly(parent, caption,
                        QFileDialog::tr("%1 already exists.\nDo you want to replace it?")
                            .arg(QFileInfo(path).fileName()),
                        QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

void tell_refused(QWidget* parent, const QString& caption, const QString& path,
                  const std::string& what) {
    // `what` is the kind of thing found, as refused_target named it; only the file name is shown,
    // not its folder.
    warn_plainly(parent, caption,
                 QString("%1 is %2, not a file; nothing is saved over it.\n"
                         "Choose another name.")
                     .arg(QFileInfo(path).fileName(), QString::fromStdString(what)));
}

} // namespace

QMessageBox::StandardButton warn_plainly(QWidget* parent, const QString& caption,
                                         const QString& text, QMessageBox::StandardButtons buttons,
                                         QMessageBox::StandardButton default_button) {
    QMessageBox box(QMessageBox::Warning, caption, text, buttons, parent);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(default_button);
    // exec returns the pressed button as an int, which is cast back to StandardButton because the
    // box holds standard buttons only.
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

// Example: path "report" with suffix "csv" gives "report.csv", and "Report.CSV" comes back
// unchanged. The dot is part of the test, so "reportcsv" still gets ".csv".
QString path_with_suffix(const QString& path, const QString& suffix) {
    const QString ending = "." + suffix;
    return path.endsWith(ending, Qt::CaseInsensitive) ? path : path + ending;
}

// Each candidate is used only while it is still an existing folder, so a folder removed since the
// last save falls through to Documents and then to home.
QString SaveFolder::start_folder() const {
    if (!last_.isEmpty() && QFileInfo(last_).isDir()) return last_;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir()) return documents;
    return QDir::homePath();
}

void SaveFolder::remember(const QString& chosen_path) {
    // absolutePath drops the file name, so "/data/out/a.csv" leaves "/data/out"; a relative path
    // is resolved against the working folder at this moment.
    last_ = QFileInfo(chosen_path).absolutePath();
}

QString ask_save_path(QWidget* parent, const SaveQuestion& question, SaveFolder& folder,
                      const std::function<QString(const QString& chosen)>& complete) {
    QFileDialog dialog(parent, question.caption, QString(), question.filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // Qt's own dialog on every platform, so the questions below follow its own.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // The dialog's own overwrite question is off, and the loop below asks instead once `complete`
    // has had its say, so the question concerns the path that is actually written.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    // Only a bare file name opens in the remembered folder; a suggestion with a folder part is
    // left to selectFile, which opens that folder.
    if (QFileInfo(question.suggested_name).fileName() == question.suggested_name)
        dialog.setDirectory(folder.start_folder());
    dialog.selectFile(question.suggested_name);
    // Repeats until the user cancels or a target is accepted; a refusal or a No answer reopens the
    // same dialog.
    for (;;) {
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
        const QString chosen = dialog.selectedFiles().first();
        // The checks below apply to the completed path, for example "notes" turned into
        // "notes.csv", not to what was typed.
        const QString target = complete(chosen);
        const SaveTarget standing = save_target(target);
        // A standing that refused_target names is turned down before any replace question, so the
        // user is never offered to replace it.
        if (const auto refused = refused_target(standing)) {
            tell_refused(parent, question.caption, target, *refused);
        } else if (standing == SaveTarget::Absent ||
                   confirm_replace(parent, question.caption, target)) {
            folder.remember(target);
            return target;
        }
        // Puts back the raw choice rather than the completed target, so `complete` is applied
        // afresh to whatever is accepted next.
        dialog.selectFile(chosen);
    }
}

void show_saved(QStatusBar& bar, const QString& what, const QString& path) {
    // Native separators make the message show the path in the platform's own form, with
    // backslashes on Windows.
    bar.showMessage(QString("Saved %1 to %2").arg(what, QDir::toNativeSeparators(path)),
                    kSavedMessageMs);
}

} // namespace velmora
