#pragma once

#include <string>

#include <QString>

namespace velmora {

// What the start-up settings found before they changed anything.
struct StartupEnvironment {
    bool user_engine_flags = false; // the user set QTWEBENGINE_CHROMIUM_FLAGS
};

// The toolkit settings made before the application object exists: the web engine without its
// sandbox, logging only what is fatal, and the software renderer, plus PATH and the platform
// plug-in folder when the installation prefix carries its own Library/bin and Library/plugins.
StartupEnvironment set_startup_environment(const QString& installation_prefix);

// Whether an OpenGL renderer name (GL_RENDERER) is Mesa's software rasteriser.
bool is_software_gl_renderer(const QString& renderer);

// The flags the web engine gets besides the logging level. Chromium's GPU blocklist turns WebGL
// off for Mesa's software rasteriser, which runs on the processor and shares none of the driver
// faults the list exists for; with it, the list is set aside and GPU compositing stays off (it
// makes the engine's screenshots slow there). Nothing is added to flags the user set.
QByteArray webgl_engine_flags(const StartupEnvironment& found, const QString& gl_renderer);

// The GL_RENDERER of an offscreen OpenGL context; empty when none can be made. Needs the
// application object.
QString offscreen_gl_renderer();

// Adds webgl_engine_flags for the OpenGL in use to QTWEBENGINE_CHROMIUM_FLAGS; to be called
// after the application object exists and before the web engine starts (the first web view).
// Returns the renderer found, for the debug log.
QString allow_webgl_on_software_gl(const StartupEnvironment& found);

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
