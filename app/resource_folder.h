#pragma once

#include <initializer_list>

#include <QPixmap>
#include <QString>

namespace velmora {

// The folder of the program's own files; the data files lie under its data/ folder.
class ResourceFolder {
  public:
    explicit ResourceFolder(QString path) : path_(std::move(path)) {}
    // The folder joined with the components; whether the file exists is the caller's business.
    QString path(std::initializer_list<QString> components) const;
    // An image of data/icons, read as a regular file only; a null pixmap when it is missing or
    // not an image.
    QPixmap load_icon(const QString& file_name) const;

  private:
    QString path_;
};

} // namespace velmora
