#include "app/resource_folder.h"

#include <exception>

#include <QDir>
#include <QFile>

#include "community/regular_file.h"

namespace velmora {

namespace {

QString joined(QString folder, std::initializer_list<QString> components) {
    for (const QString& component : components)
        folder = QDir(folder).filePath(component);
    return folder;
}

} // namespace

QString DataFolder::file(std::initializer_list<QString> components) const {
    return joined(path_, components);
}

QPixmap DataFolder::load_icon(const QString& file_name) const {
    QPixmap icon;
    try {
        // Read as a regular file only, so a FIFO in its place cannot stall the window.
        const QString icon_path = file({"icons", file_name});
        if (const auto found = RegularFile::open(QFile::encodeName(icon_path).toStdString()))
            icon.loadFromData(QByteArray::fromStdString(found->read_all()));
    } catch (const std::exception&) {
        // a missing or unreadable icon is a null pixmap
    }
    return icon;
}

QString ResourceFolder::path(std::initializer_list<QString> components) const {
    return joined(path_, components);
}

} // namespace velmora
