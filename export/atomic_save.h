#pragma once

#include <functional>
#include <optional>
#include <string>

#include <QString>

class QIODevice;

namespace velmora {

// What stands at a save target, looked at without following a symbolic link.
enum class SaveTarget { Absent, RegularFile, SymbolicLink, Folder, Pipe, Device, Socket };

// What stands at `path` now. A path that cannot be looked at (a missing folder on the way, say)
// counts as absent: a save there then fails with the system's reason.
SaveTarget save_target(const QString& path);

// Why a save never replaces such a target: "a symbolic link", "a folder", "a named pipe",
// "a device", "a socket"; nothing for an absent target or a regular file.
std::optional<std::string> refused_target(SaveTarget target);

// Writes a file through `write`, which fills the device it is given and throws on a failure.
// The folder of the target is opened once and everything happens inside it: the bytes go to a
// new file there (created exclusively, never through a link), are flushed to the disk, and the
// file is renamed over the target only when all is written. The target has to be absent or a
// regular file, which the save dialog asked the user to replace (it keeps its permissions); a
// symbolic link, a folder, a pipe, a device or a socket is refused untouched. A failure leaves
// no new file and an earlier file as it was. Never throws; gives "Could not write {path}:
// {reason}" on a failure, the system's own reason where it gave one ("No space left on device").
std::optional<std::string> save_atomically(const QString& path,
                                           const std::function<void(QIODevice& file)>& write);

} // namespace velmora
