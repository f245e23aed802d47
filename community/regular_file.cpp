/*
 * Wraps a read-only descriptor that refers either to a regular file checked by fstat or to a
 * memory-backed file filled from a string, and reads it by offset. Objects come only from open and
 * in_memory. The move operations hand the descriptor over and leave -1 behind, and the destructor
 * closes any descriptor that is not -1. Each failure goes through fail as a std::runtime_error
 * that names the path.
 */
#include "community/regular_file.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <utility>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora {

namespace {

[[noreturn]] void fail(const std::string& path, const std::string& why) {
    throw std::runtime_error("Cannot read " + path + ": " + why);
}

} // namespace

std::optional<RegularFile> RegularFile::open(const std::string& path) {
    // Without O_NONBLOCK opening a FIFO would wait for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        // A missing entry, or a non-folder on the way, means nothing is there. The caller then
        // gets nullopt rather than an exception.
        if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
        fail(path, std::strerror(errno));
    }
    // The descriptor is owned before the checks below, so the destructor closes it when fail
    // throws.
    RegularFile file(path, fd);
    struct stat info {};
    if (fstat(fd, &info) != 0) fail(path, std::strerror(errno));
    // A folder, device or FIFO is refused here. O_NONBLOCK already made the open itself return at
    // once.
    if (!S_ISREG(info.st_mode)) fail(path, "it is not a regular file");
    return file;
}

RegularFile RegularFile::in_memory(const std::string& path, std::string_view content) {
    const int fd = memfd_create("velmora-file", MFD_CLOEXEC);
    if (fd < 0) fail(path, std::strerror(errno));
    RegularFile file(path, fd);
    for (std::size_t written = 0; written < content.size();) {
        const ssize_t n = ::write(fd, content.data() + written, content.size() - written);
        // An interrupted write is retried. After a short write, the loop goes on from the bytes
        // written so far.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) fail(path, std::strerror(errno));
        written += std::size_t(n);
    }
    return file;
}

RegularFile::RegularFile(RegularFile&& other) noexcept
    : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)) {}

RegularFile& RegularFile::operator=(RegularFile&& other) noexcept {
    // A self-move would close the descriptor it then keeps, so it is skipped.
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        path_ = std::move(other.path_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

RegularFile::~RegularFile() {
    if (fd_ >= 0) ::close(fd_);
}

std::string RegularFile::read_all() const {
    std::string content;
    struct stat info {};
    // The reserve is only a hint. A failed fstat or a zero size still reads on until end of file.
    if (fstat(fd_, &info) == 0 && info.st_size > 0) content.reserve(std::size_t(info.st_size));
    char buffer[1 << 16];
    off_t offset = 0;
    while (true) {
        // pread reads at an explicit offset and leaves the file offset alone. So in_memory's file,
        // left positioned at its end by the writes, still reads from byte 0, and read_all can be
        // called again.
        const ssize_t n = ::pread(fd_, buffer, sizeof buffer, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) fail(path_, std::strerror(errno));
        if (n == 0) return content;
        content.append(buffer, std::size_t(n));
        offset += n;
    }
}

std::size_t RegularFile::size() const {
    struct stat info {};
    if (::fstat(fd_, &info) != 0) fail(path_, std::strerror(errno));
    return std::size_t(info.st_size);
}

std::string RegularFile::descriptor_path() const {
    // This path works only while this object keeps the descriptor open, and only where /proc is
    // mounted.
    return "/proc/self/fd/" + std::to_string(fd_);
}

std::string read_whole_file(const std::string& path) {
    std::optional<RegularFile> file = RegularFile::open(path);
    // open gives nullopt only when nothing exists at the path, so the message uses that wording.
    if (!file) fail(path, "No such file or directory");
    return file->read_all();
}

} // namespace velmora
