/*
 * Writes and appends files in the page cache folder through descriptors rather than paths. Each
 * call opens the folder with open_cache_folder, which checks its owner and mode, and then reaches
 * the file only by openat, renameat or unlinkat relative to that descriptor. Descriptor closes
 * each descriptor on every exit, including the throws of write_cache_file. write_all drives writev
 * until every piece is out. write_cache_file writes a temporary file beside the target and renames
 * it over the name.
 */
#include "app/cache_files.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <QDir>
#include <QFile>

namespace velmora {

namespace {

// Closes a file descriptor with the object.
class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    // A negative value, which open returns on failure, is held without being closed, so a failed
    // open can still be wrapped and then tested with ok().
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    // Copying is deleted so no two objects ever close the same descriptor.
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    bool ok() const { return fd_ >= 0; }

  private:
    int fd_;
};

// The cache folder opened without following a link, or -1 when it is not a folder of ours that
// only we may write.
int open_cache_folder(const QString& cache_dir) {
    if (cache_dir.isEmpty()) return -1;
    const int fd = ::open(QFile::encodeName(cache_dir).constData(),
                          O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat info {};
    // The checks run on the opened descriptor, not the path, so the folder checked is the very one
    // the later openat calls use; a folder owned by another user or writable by group or others is
    // refused.
    if (fstat(fd, &info) != 0 || info.st_uid != geteuid() || (info.st_mode & (S_IWGRP | S_IWOTH))) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A name directly inside the folder: no separator, not the folder itself or its parent.
bool is_plain_name(const QByteArray& name) {
    return !name.isEmpty() && !name.contains('/') && name != "." && name != "..";
}

// Writes the pieces one after the other, as few calls as the system allows.
bool write_all(int fd, const std::vector<std::string_view>& pieces) {
    std::size_t piece = 0, offset = 0; // the first byte not yet written
    while (piece < pieces.size()) {
        std::vector<iovec> parts;
        // At most IOV_MAX entries go into one call, and the first starts offset bytes into its
        // piece, so a short write resumes exactly where it stopped.
        for (std::size_t i = piece; i < pieces.size() && parts.size() < IOV_MAX; ++i) {
            const std::size_t skip = i == piece ? offset : 0;
            parts.push_back({const_cast<char*>(pieces[i].data()) + skip, pieces[i].size() - skip});
        }
        const ssize_t n = ::writev(fd, parts.data(), int(parts.size()));
        // An interrupted call retries with the same entries, since nothing was counted as written.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        std::size_t left = std::size_t(n);
        // This advances past every piece the call finished. For example, with pieces of 4 and 6
        // bytes and n = 7, the first completes (left 3) and offset becomes 3 in the second. An
        // empty piece is passed at once.
        while (piece < pieces.size() && left >= pieces[piece].size() - offset) {
            left -= pieces[piece].size() - offset;
            ++piece, offset = 0;
        }
        offset += left;
        // A call that wrote nothing while bytes remain ends with failure instead of looping
        // forever.
        if (n == 0 && piece < pieces.size()) return false;
    }
    return true;
}

// A name for a new file beside `name`, unique within this process and unlikely elsewhere.
QByteArray temporary_name(const QByteArray& name) {
    // The counter is atomic so two threads of this process never draw the same number; the pid
    // separates processes.
    static std::atomic<unsigned> counter{0};
    return "." + name + "." + QByteArray::number(qint64(getpid())) + "." +
           QByteArray::number(counter++) + ".tmp";
}

} // namespace

bool append_to_cache_file(const QString& cache_dir, const QString& file_name,
                          const std::string& text) {
    const QByteArray name = QFile::encodeName(file_name);
    // A name with a slash or a dot entry would let openat leave the checked folder.
    if (!is_plain_name(name)) return false;
    const Descriptor folder(open_cache_folder(cache_dir));
    if (!folder.ok()) return false;
    // O_NOFOLLOW refuses a link at the name, O_NONBLOCK keeps a FIFO from stalling the open, and
    // 0600 applies only when the file is created.
    const Descriptor file(::openat(
        folder.get(), name.constData(),
        O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0600));
    if (!file.ok()) return false;
    struct stat info {};
    // These are checked after opening: a second hard link would let the append reach a file that
    // also lives under another name.
    if (fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid() ||
        info.st_nlink != 1)
        return false;
    return write_all(file.get(), {text});
}

void write_cache_file(const QString& cache_dir, const QString& file_name, const std::string& text) {
    write_cache_file(cache_dir, file_name, std::vector<std::string_view>{text});
}

void write_cache_file(const QString& cache_dir, const QString& file_name,
                      const std::vector<std::string_view>& pieces) {
    const QString path = QDir(cache_dir).filePath(file_name);
    auto fail = [&](const std::string& why) {
        throw std::runtime_error("Cannot write page " + path.toStdString() + ": " + why);
    };
    const QByteArray name = QFile::encodeName(file_name);
    // fail always throws, so each failed check ends the call.
    if (!is_plain_name(name)) fail("not a plain file name");
    const Descriptor folder(open_cache_folder(cache_dir));
    if (!folder.ok()) fail("the page cache folder is missing, a link or not private");
    const QByteArray temporary = temporary_name(name);
    {
        // O_EXCL makes the open fail if anything, a link included, already holds the temporary
        // name. The enclosing braces close the file before the rename.
        const Descriptor file(::openat(folder.get(), temporary.constData(),
                                       O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!file.ok()) fail(std::strerror(errno));
        if (!write_all(file.get(), pieces)) {
            // errno is saved first because unlinkat may overwrite it.
            const int error = errno;
            ::unlinkat(folder.get(), temporary.constData(), 0);
            fail(std::strerror(error));
        }
    }
    // renameat replaces whatever entry holds the name, a link included, in one step, so a reader
    // sees either the old file or the new one whole.
    if (::renameat(folder.get(), temporary.constData(), folder.get(), name.constData()) != 0) {
        const int error = errno;
        ::unlinkat(folder.get(), temporary.constData(), 0);
        fail(std::strerror(error));
    }
}

} // namespace velmora
