#include "export/atomic_save.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QRandomGenerator>

namespace velmora {

namespace {

// The system's description of an error number; strerror_r keeps it safe on the report's thread.
std::string system_reason(int error) {
    char buffer[256];
    return strerror_r(error, buffer, sizeof buffer);
}

SaveTarget target_of_mode(mode_t mode) {
    if (S_ISREG(mode)) return SaveTarget::RegularFile;
    if (S_ISLNK(mode)) return SaveTarget::SymbolicLink;
    if (S_ISDIR(mode)) return SaveTarget::Folder;
    if (S_ISFIFO(mode)) return SaveTarget::Pipe;
    if (S_ISSOCK(mode)) return SaveTarget::Socket;
    return SaveTarget::Device;
}

// A file descriptor closed when it goes out of scope.
class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    // Closes now; the error number of a failed close, or 0.
    int close() {
        const int result = ::close(fd_);
        fd_ = -1;
        return result == 0 ? 0 : errno;
    }

  private:
    int fd_;
};

// The new file as the writer sees it. Writes are gathered into pieces of kPieceBytes (the PDF
// writer writes a few bytes at a time), and a failure keeps the system's reason, "No space left
// on device"; after one, every write fails.
class NewFileDevice : public QIODevice {
  public:
    explicit NewFileDevice(int fd) : fd_(fd) { open(QIODevice::WriteOnly | QIODevice::Unbuffered); }
    bool isSequential() const override { return true; }
    // Writes what is gathered; the error number of a failure, or 0.
    int finish() {
        write_pending();
        return error_;
    }
    int error() const { return error_; }

  protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override {
        if (error_) return -1;
        pending_.append(data, std::size_t(size));
        if (pending_.size() >= kPieceBytes) write_pending();
        return error_ ? -1 : size;
    }

  private:
    static constexpr std::size_t kPieceBytes = 1 << 16;

    void write_pending() {
        std::size_t done = 0;
        while (!error_ && done < pending_.size()) {
            const ssize_t n = ::write(fd_, pending_.data() + done, pending_.size() - done);
            if (n >= 0)
                done += std::size_t(n);
            else if (errno != EINTR)
                error_ = errno;
        }
        pending_.clear();
        if (error_) setErrorString(QString::fromStdString(system_reason(error_)));
    }

    int fd_;
    int error_ = 0;
    std::string pending_;
};

// A new file beside the target, created exclusively so that nothing planted there is reused.
struct TempFile {
    std::string name;
    int fd = -1;
    int error = 0;
};

TempFile create_temp_file(int folder) {
    TempFile temp;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[48];
        std::snprintf(name, sizeof name, ".velmora-save-%016llx.tmp",
                      static_cast<unsigned long long>(QRandomGenerator::global()->generate64()));
        temp.fd =
            ::openat(folder, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (temp.fd >= 0) {
            temp.name = name;
            return temp;
        }
        if (errno != EEXIST) break;
    }
    temp.error = errno;
    return temp;
}

// Puts the written file in place. Over an absent target the rename must not replace what
// appeared meanwhile; a file system without that kind of rename gets the plain one.
int rename_into_place(int folder, const std::string& temp, const std::string& name,
                      bool target_absent) {
    if (target_absent) {
        if (::renameat2(folder, temp.c_str(), folder, name.c_str(), RENAME_NOREPLACE) == 0)
            return 0;
        if (errno != EINVAL && errno != ENOSYS) return errno;
    }
    return ::renameat(folder, temp.c_str(), folder, name.c_str()) == 0 ? 0 : errno;
}

// The steps of one save; the reason of a failure, nothing on success.
std::optional<std::string> save_in_folder(const QString& path,
                                          const std::function<void(QIODevice&)>& write) {
    const QFileInfo info(path);
    const std::string name = QFile::encodeName(info.fileName()).toStdString();
    auto refusal = [](SaveTarget target) {
        return "it is " + *refused_target(target) + ", which a save never replaces";
    };
    if (name.empty() || name == "." || name == "..") return refusal(SaveTarget::Folder);
    const Descriptor folder(::open(QFile::encodeName(info.absolutePath()).constData(),
                                   O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0) return system_reason(errno);

    struct stat existing {};
    SaveTarget target = SaveTarget::Absent;
    if (::fstatat(folder.get(), name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0)
        target = target_of_mode(existing.st_mode);
    else if (errno != ENOENT)
        return system_reason(errno);
    if (refused_target(target)) return refusal(target);

    TempFile temp = create_temp_file(folder.get());
    if (temp.fd < 0) return system_reason(temp.error);
    Descriptor file_fd(temp.fd);
    auto failed = [&](std::string reason) {
        ::unlinkat(folder.get(), temp.name.c_str(), 0);
        return std::optional(reason.empty() ? std::string("the file could not be written")
                                            : reason);
    };
    // A replaced file keeps its permissions, as an editor's save keeps them.
    if (target == SaveTarget::RegularFile) ::fchmod(file_fd.get(), existing.st_mode & 0777);

    NewFileDevice file(file_fd.get());
    try {
        write(file);
    } catch (const std::exception& e) {
        return failed(file.error() ? system_reason(file.error()) : e.what());
    } catch (...) {
        return failed("the writer failed");
    }
    if (const int error = file.finish()) return failed(system_reason(error));
    if (::fsync(file_fd.get()) != 0) return failed(system_reason(errno));
    if (const int error = file_fd.close()) return failed(system_reason(error));
    if (const int error =
            rename_into_place(folder.get(), temp.name, name, target == SaveTarget::Absent))
        return failed(error == EEXIST ? std::string("a file of that name appeared meanwhile")
                                      : system_reason(error));
    // The rename itself reaches the disk with the folder; a file system that cannot sync a
    // folder still has the file in place.
    ::fsync(folder.get());
    return std::nullopt;
}

} // namespace

SaveTarget save_target(const QString& path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return SaveTarget::Absent;
    return target_of_mode(st.st_mode);
}

std::optional<std::string> refused_target(SaveTarget target) {
    switch (target) {
    case SaveTarget::Absent:
    case SaveTarget::RegularFile:
        return std::nullopt;
    case SaveTarget::SymbolicLink:
        return "a symbolic link";
    case SaveTarget::Folder:
        return "a folder";
    case SaveTarget::Pipe:
        return "a named pipe";
    case SaveTarget::Device:
        return "a device";
    case SaveTarget::Socket:
        return "a socket";
    }
    return std::nullopt;
}

std::optional<std::string> save_atomically(const QString& path,
                                           const std::function<void(QIODevice& file)>& write) {
    try {
        const std::optional<std::string> reason = save_in_folder(path, write);
        if (!reason) return std::nullopt;
        return "Could not write " + path.toStdString() + ": " + *reason;
    } catch (const std::exception& e) {
        return "Could not write " + path.toStdString() + ": " + e.what();
    }
}

} // namespace velmora
