#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// A file opened for reading that is known to be a regular file. Opening never blocks: a FIFO, a
// device or a folder in its place is refused instead of waited on or read.
class RegularFile {
  public:
    // Nothing when nothing exists at the path (also a dangling link or a missing folder on the
    // way); throws std::runtime_error naming the path when something other than a regular file
    // is there or it cannot be opened.
    static std::optional<RegularFile> open(const std::string& path);
    // A file that lives in memory only, holding content; `path` names it in messages. Throws
    // std::runtime_error naming the path when it cannot be made.
    static RegularFile in_memory(const std::string& path, std::string_view content);

    RegularFile(RegularFile&& other) noexcept;
    RegularFile& operator=(RegularFile&& other) noexcept;
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;
    ~RegularFile();

    const std::string& path() const { return path_; }
    // The size in bytes; throws std::runtime_error naming the path when it cannot be told.
    std::size_t size() const;
    // The whole content; throws std::runtime_error naming the path when it cannot be read.
    std::string read_all() const;
    // A path that names this open file itself, for a library that opens files by path: it
    // reaches the same file whatever the original path holds (pattern characters, a file put in
    // its place since).
    std::string descriptor_path() const;

  private:
    RegularFile(std::string path, int descriptor) : path_(std::move(path)), fd_(descriptor) {}
    std::string path_;
    int fd_ = -1;
};

// The whole content of a regular file; throws std::runtime_error naming the path when there is
// none or it cannot be read.
std::string read_whole_file(const std::string& path);

} // namespace velmora
