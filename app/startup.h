#pragma once

#include <QString>

namespace velmora {

// The toolkit settings made before the application object exists: the web engine without its
// sandbox and the software renderer, plus PATH and the platform plug-in folder when the
// installation prefix carries its own Library/bin and Library/plugins.
void set_startup_environment(const QString& installation_prefix);

// The folder that holds the program and the data files beside it (links resolved). It is also
// the runtime installation prefix. Usable before the application object exists.
QString resource_folder();

// Creates the page cache folder `ostrel_cache` under the temporary folder, readable and
// writable by the owner only, and returns its absolute path. Because the temporary folder is
// shared by every local user, a folder there that is a symbolic link, belongs to another user or
// is writable by others is refused. Throws std::runtime_error when the folder cannot be used.
QString make_page_cache_folder(const QString& temp_folder);

// Drops debug, info and warning messages of the libraries for the rest of the run.
void silence_library_warnings();

} // namespace velmora
