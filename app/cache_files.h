#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <QString>

namespace velmora {

// Files in the page cache folder. The folder sits in a temporary folder that other local users
// share, so every write opens the folder anew without following a link and checks it (a real
// folder of ours that no one else may write) before it touches a file in it; a file is never
// reached through a link either. A folder swapped or a link planted after start-up therefore
// never redirects a write elsewhere.

// Appends text to a regular file of ours in the folder (created owner-only when absent). Returns
// false, writing nothing, when the folder or the file is not safe (a link, a FIFO, a device, a
// folder, a file with other hard links) or cannot be written. Never blocks on a FIFO.
bool append_to_cache_file(const QString& cache_dir, const QString& file_name,
                          const std::string& text);

// Replaces a file in the folder by a new one holding the text: written beside it and renamed
// over it, so a link planted under the name is replaced, not followed. Throws std::runtime_error
// naming the file when it cannot be written.
void write_cache_file(const QString& cache_dir, const QString& file_name, const std::string& text);
// The same for a text given as pieces, written one after the other.
void write_cache_file(const QString& cache_dir, const QString& file_name,
                      const std::vector<std::string_view>& pieces);

} // namespace velmora
