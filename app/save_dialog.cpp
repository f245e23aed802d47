/*
 * Loops the save dialog. Each chosen path passes through `complete`, and a different target that
 * already exists is returned only after a replace question. Answering No reopens the dialog at the
 * chosen path.
 */
#include "app/save_dialog.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

namespace velmora {

QString ask_save_path(QWidget* parent, const SaveQuestion& question,
                      const std::function<QString(const QString& chosen)>& complete) {
    QString start = question.start_path;
    for (;;) {
        const QString chosen =
            QFileDialog::getSaveFileName(parent, question.caption, start, question.filter);
        // Cancel ends the loop with an empty path.
        if (chosen.isEmpty()) return {};
        const QString target = complete(chosen);
        // An unchanged path was already confirmed by the dialog itself.
        if (target == chosen || !QFileInfo::exists(target)) return target;
        const QMessageBox::StandardButton answer =
            QMessageBox::question(parent, question.caption,
                                  QString("%1 already exists.\nDo you want to replace it?")
                                      .arg(QFileInfo(target).fileName()),
                                  QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer == QMessageBox::Yes) return target;
        start = chosen;
    }
}

} // namespace velmora
