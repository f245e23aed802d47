#pragma once

#include <functional>
#include <optional>
#include <string>

#include <QString>

class QIODevice;

namespace velmora {

// Writes a file through `write`, which fills the device it is given and throws on a failure:
// the bytes go to a new file in the target's folder, renamed over the target only when all is
// written, so a failure leaves no partial file and an earlier file as it was. Never throws;
// gives "Could not write {path}: {reason}" on a failure.
std::optional<std::string> save_atomically(const QString& path,
                                           const std::function<void(QIODevice& file)>& write);

} // namespace velmora
