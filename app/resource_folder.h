#pragma once

#include <initializer_list>

#include <QPixmap>
#include <QString>

namespace velmora {

// A folder of data files: the tract file, the boundary file, the optional fallback hazard table
// and icons/.
class DataFolder {
  public:
    explicit DataFolder(QString path) : path_(std::move(path)) {}
    const QString& path() const { return path_; }
    // The folder joined with the components; whether the file exists is the caller's business.
    QString file(std::initializer_list<QString> components) const;
    // An image of icons/, read as a regular file only; a null pixmap when it is missing or not
    // an image.
    QPixmap load_icon(const QString& file_name) const;

  private:
    QString path_;
};

// The folder of the program's own files; the data files lie under its data/ folder.
class ResourceFolder {
  public:
    explicit ResourceFolder(QString path) : path_(std::move(path)) {}
    // The folder joined with the components; whether the file exists is the caller's business.
    QString path(std::initializer_list<QString> components) const;
    DataFolder data() const { return DataFolder(path({"data"})); }
    QPixmap load_icon(const QString& file_name) const { return data().load_icon(file_name); }

  private:
    QString path_;
};

} // namespace velmora
