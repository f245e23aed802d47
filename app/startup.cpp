/*
 * Prepares the process around the Qt application object: web engine, OpenGL and library-path
 * variables, extra engine flags chosen from the offscreen renderer's name, a message handler that
 * keeps only fatal lines, and the page cache folder. set_startup_environment runs before the
 * application object and records whether the user set engine flags. allow_webgl_on_software_gl
 * reads that record after the application exists and before the first web view. Folder problems
 * end in std::runtime_error, whose message one_line flattens.
 */
#include "app/startup.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QtGlobal>

namespace velmora {

namespace {

// Standard error carries the one line of a failed start-up; the libraries' own complaints (a
// runtime folder Qt cannot make in a read-only temporary folder, say) would come before it. Only
// what ends the program is still printed.
void drop_chatter(QtMsgType type, const QMessageLogContext&, const QString& message) {
    // Non-fatal messages are dropped; a fatal one is still printed, in the local 8-bit encoding.
    if (type == QtFatalMsg) fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

[[noreturn]] void refuse(const QString& path, const std::string& why) {
    throw std::runtime_error("Cannot use the page cache folder " + path.toStdString() + ": " + why);
}

} // namespace

StartupEnvironment set_startup_environment(const QString& installation_prefix) {
    StartupEnvironment found;
    // Read before the log level is appended below, so a flag added here never counts as the
    // user's.
    found.user_engine_flags = !qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").trimmed().isEmpty();
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    qputenv("QT_OPENGL", "angle");
    qputenv("QT_ANGLE_PLATFORM", "warp");
    // The web engine's processes log to standard error too (a GPU process that failed to start
    // under load, say); only their fatal lines stay. A level the user chose is kept.
    const QByteArray engine_flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    // Any --log-level already present keeps its value; trimmed() drops the leading blank when the
    // variable was empty.
    if (!engine_flags.contains("--log-level"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", (engine_flags + " --log-level=3").trimmed());

    const QString library_bin = QDir(installation_prefix).filePath("Library/bin");
    const QByteArray path = qgetenv("PATH");
    // When PATH already contains the folder's encoded path anywhere, it is left alone, so a second
    // call does not grow it.
    if (QFileInfo(library_bin).isDir() && !path.contains(QFile::encodeName(library_bin)))
        qputenv("PATH", QFile::encodeName(library_bin) + QDir::listSeparator().toLatin1() + path);

    const QString library_plugins = QDir(installation_prefix).filePath("Library/plugins");
    if (QFileInfo(library_plugins).isDir())
        qputenv("QT_QPA_PLATFORM_PLUGIN_PATH", QFile::encodeName(library_plugins));
    return found;
}

bool is_software_gl_renderer(const QString& renderer) {
    // Case-insensitive substring test, so a longer description that contains one of the three
    // words counts; an empty name matches none.
    for (const char* name : {"llvmpipe", "softpipe", "SWR"})
        if (renderer.contains(QLatin1String(name), Qt::CaseInsensitive)) return true;
    return false;
}

QByteArray webgl_engine_flags(const StartupEnvironment& found, const QString& gl_renderer) {
    if (found.user_engine_flags || !is_software_gl_renderer(gl_renderer)) return {};
    return "--ignore-gpu-blocklist --disable-gpu-compositing";
}

QString offscreen_gl_renderer() {
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext context;
    // Any failure of surface, context or makeCurrent yields an empty name, which
    // webgl_engine_flags treats as no software renderer.
    if (!surface.isValid() || !context.create() || !context.makeCurrent(&surface)) return {};
    const auto* name = context.functions()->glGetString(GL_RENDERER);
    const QString renderer =
        name ? QString::fromLatin1(reinterpret_cast<const char*>(name)) : QString();
    context.doneCurrent();
    return renderer;
}

QString allow_webgl_on_software_gl(const StartupEnvironment& found) {
    // The user's own flags stand as they are, so the renderer is not even asked for.
    if (found.user_engine_flags) return {};
    const QString renderer = offscreen_gl_renderer();
    const QByteArray webgl = webgl_engine_flags(found, renderer);
    // Appended after whatever the variable holds now, including the --log-level added earlier,
    // with one blank between.
    if (!webgl.isEmpty())
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
                (qgetenv("QTWEBENGINE_CHROMIUM_FLAGS") + " " + webgl).trimmed());
    return renderer;
}

QString resource_folder() {
    return QFileInfo(QFileInfo("/proc/self/exe").canonicalFilePath()).absolutePath();
}

QString system_temp_folder() {
    const QString folder = QFile::decodeName(qgetenv("TMPDIR"));
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder)) return QStringLiteral("/tmp");
    // cleanPath removes a trailing slash and doubled separators: "/var/tmp//" becomes "/var/tmp".
    return QDir::cleanPath(folder);
}

PageCacheFolder make_page_cache_folder(const QString& temp_folder) {
    if (!QDir().mkpath(temp_folder)) refuse(temp_folder, "its parent folder cannot be created");
    const QString path = QDir(temp_folder).absoluteFilePath("ostrel_cache");
    const QByteArray native = QFile::encodeName(path);
    // EEXIST is accepted so an existing entry is reused; mode 0700 applies only to a folder made
    // now, and what that entry is gets checked below.
    if (mkdir(native.constData(), 0700) != 0 && errno != EEXIST) refuse(path, std::strerror(errno));

    // Every check is made on the folder opened without following a link, so the folder checked
    // is the folder changed.
    const int fd = open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // O_NOFOLLOW makes open fail on a link; errno is saved first because lstat may change it, and
    // lstat then tells a link apart from other failures.
    if (fd < 0) {
        const int error = errno;
        struct stat link {};
        if (lstat(native.constData(), &link) == 0 && S_ISLNK(link.st_mode))
            refuse(path, "it is a symbolic link");
        refuse(path, error == ENOTDIR ? "it is not a folder" : std::strerror(error));
    }
    struct stat info {};
    const bool examined = fstat(fd, &info) == 0;
    // Copied at once because close below may change errno; used only when fstat failed.
    const int stat_error = errno;
    PageCacheFolder folder{path, {}};
    // Only a folder we own is changed: mode 0777, say, is written as "0777" in the note and
    // becomes 0700.
    if (examined && info.st_uid == geteuid() && (info.st_mode & (S_IWGRP | S_IWOTH))) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", unsigned(info.st_mode & 07777));
        if (fchmod(fd, 0700) == 0)
            folder.note = "Page cache folder " + native.toStdString() + " was writable by other " +
                          "users (mode " + mode + "); made it private (0700).";
    }
    close(fd);
    // The descriptor is already closed here, so no refusal below leaks it.
    if (!examined) refuse(path, std::strerror(stat_error));
    if (info.st_uid != geteuid()) refuse(path, "it belongs to another user");
    // Write bits still set in the fstat result with no note means fchmod failed.
    if (folder.note.empty() && (info.st_mode & (S_IWGRP | S_IWOTH)))
        refuse(path, "it is writable by other users and could not be made private");
    if (access(native.constData(), W_OK | X_OK) != 0) refuse(path, "it is not writable");
    return folder;
}

std::string one_line(std::string message) {
    // Trailing breaks go first, so "failed\n" ends as "failed"; each inner break becomes one
    // blank, so "\r\n" gives two.
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r'))
        message.pop_back();
    for (char& c : message)
        if (c == '\n' || c == '\r') c = ' ';
    return message;
}

void silence_library_warnings() {
    qInstallMessageHandler(drop_chatter);
}

} // namespace velmora
