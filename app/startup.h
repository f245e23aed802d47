#pragma once

#include <string>

#include <QString>

namespace velmora {

// The toolkit settings made before the application object exists: the web engine without its
// sandbox, logging only what is fatal, and the software renderer, plus PATH and the platform
// plug-in folder when the installation prefix carries its own Library/bin and Library/plugins.
void set_startup_environment(const QString& installation_prefix);

// The folder that holds the program and the data files beside it (links resolved). It is also
// the runtime installation prefix. Usable before the application object exists.
QString resource_folder();

// The system's temporary folder: TMPDIR when it names an absolute path, else /tmp (a missing,
// empty or relative TMPDIR is ignored, as common tools do).
QString system_temp_folder();

struct PageCacheFolder {
    QString path;     // absolute
    std::string note; // a line for the debug log when the folder had to be made private
};

// Creates the page cache folder `ostrel_cache` under the temporary folder (parents included),
// readable and writable by the owner only, and returns its path. Because the temporary folder is
// shared by every local user, a folder there that is a symbolic link or belongs to another user
// is refused, and a folder of ours that others may write is made private (0700) first. Throws
// std::runtime_error naming the folder when it cannot be used.
PageCacheFolder make_page_cache_folder(const QString& temp_folder);

// The message of a failed start-up as the one line it is printed as: line breaks (a library's
// message may hold some) become blanks.
std::string one_line(std::string message);

// Drops the libraries' messages but fatal ones for the rest of the run.
void silence_library_warnings();

} // namespace velmora
