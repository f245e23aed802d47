#include "export/atomic_save.h"

#include <exception>

#include <QSaveFile>

namespace velmora {

std::optional<std::string> save_atomically(const QString& path,
                                           const std::function<void(QIODevice& file)>& write) {
    const std::string failed = "Could not write " + path.toStdString() + ": ";
    QSaveFile file(path);
    try {
        if (!file.open(QIODevice::WriteOnly)) return failed + file.errorString().toStdString();
        write(file);
        if (!file.commit()) return failed + file.errorString().toStdString();
        return std::nullopt;
    } catch (const std::exception& e) {
        file.cancelWriting();
        return failed + e.what();
    }
}

} // namespace velmora
