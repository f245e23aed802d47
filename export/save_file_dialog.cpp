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

QString ask_save_path(QWidget* parent, const SaveQuestion& question,
                      const std::function<QString(const QString& chosen)>& complete) {
    QFileDialog dialog(parent, question.caption, QString(), question.filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // Qt's own dialog on every platform, so the questions below follow its own.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.selectFile(question.suggested_name);
    for (;;) {
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
        const QString chosen = dialog.selectedFiles().first();
        const QString target = complete(chosen);
        if (target == chosen || !QFileInfo::exists(target) ||
            confirm_replace(parent, question.caption, target))
            return target;
        dialog.selectFile(chosen);
    }
}

} // namespace velmora
