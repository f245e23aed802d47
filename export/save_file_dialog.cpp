#include "export/save_file_dialog.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

namespace velmora {

namespace {

// The question the file dialog asks before it replaces a file, for a name it did not see.
bool confirm_replace(QWidget* parent, const QString& caption, const QString& path) {
    return QMessageBox::warning(parent, caption,
                                QFileDialog::tr("%1 already exists.\nDo you want to replace it?")
                                    .arg(QFileInfo(path).fileName()),
                                QMessageBox::Yes | QMessageBox::No,
                                QMessageBox::No) == QMessageBox::Yes;
}

} // namespace

QString path_with_suffix(const QString& path, const QString& suffix) {
    const QString ending = "." + suffix;
    return path.endsWith(ending, Qt::CaseInsensitive) ? path : path + ending;
}

QString ask_save_path(QWidget* parent, const QString& caption, const QString& suggested_name,
                      const QString& filter, const QString& suffix) {
    QFileDialog dialog(parent, caption, QString(), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // Qt's own dialog adds the default suffix before it asks about replacing a file, so the
    // question is about the file that will be written; a platform dialog may not.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setDefaultSuffix(suffix);
    dialog.selectFile(suggested_name);
    for (;;) {
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
        const QString chosen = dialog.selectedFiles().first();
        // The dialog adds its suffix only to a name without any dot ("report"), so a name such
        // as "report.2024" gets it here, and the question is asked here for it.
        const QString target = path_with_suffix(chosen, suffix);
        if (target == chosen || !QFileInfo::exists(target) ||
            confirm_replace(parent, caption, target))
            return target;
        dialog.selectFile(target);
    }
}

} // namespace velmora
