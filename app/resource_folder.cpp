#include "app/resource_folder.h"

#include <exception>

#include <QDir>
#include <QFile>

#include "community/regular_file.h"

namespace velmora {

QString ResourceFolder::path(std::initializer_list<QString> components) const {
    QString joined = path_;
    for (const QString& component : components)
        joined = QDir(joined).filePath(component);
    return joined;
}

QPixmap ResourceFolder::load_icon(const QString& file_name) const {
    QPixmap icon;
    try {
        // Read as a regular file only, so a FIFO in its place cannot stall the window.
        const QString icon_path = path({"data", "icons", file_name});
        if (const auto file = RegularFile::open(QFile::encodeName(icon_path).toStdString()))
            icon.loadFromData(QByteArray::fromStdString(file->read_all()));
    } catch (const std::exception&) {
        // a missing or unreadable icon is a null pixmap
    }
    return icon;
}

} // namespace velmora
