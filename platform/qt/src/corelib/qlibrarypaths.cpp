// QCoreApplication's library paths: the folders searched for plug-ins.
//
// Unless set explicitly, the list is made on first use from the folders
// named in QT_PLUGIN_PATH (separated by ':'; missing ones are skipped) and
// the folder of the application's executable. Every entry is a canonical
// path and appears once.

#include <QtCore/qcoreapplication.h>
#include <QtCore/qstringlist.h>

#include <climits>
#include <cstdlib>
#include <mutex>
#include <string>
#include <unistd.h>

namespace {

struct LibraryPaths
{
    std::mutex mutex;
    bool made = false;
    QStringList paths;
};

LibraryPaths &libraryPathState()
{
    static LibraryPaths *state = new LibraryPaths; // outlives every static destructor
    return *state;
}

// The canonical path of an existing folder, else a null string.
QString canonicalFolder(const std::string &path)
{
    char resolved[PATH_MAX];
    if (path.empty() || !::realpath(path.c_str(), resolved))
        return QString();
    return QString::fromLocal8Bit(resolved);
}

QString canonicalFolder(const QString &path)
{
    return canonicalFolder(std::string(path.toLocal8Bit().constData()));
}

void appendOnce(QStringList &list, const QString &path)
{
    if (!path.isEmpty() && !list.contains(path))
        list.append(path);
}

QStringList defaultLibraryPaths()
{
    QStringList paths;
    if (const char *env = std::getenv("QT_PLUGIN_PATH")) {
        std::string all(env);
        std::size_t pos = 0;
        while (pos <= all.size()) {
            std::size_t end = all.find(':', pos);
            if (end == std::string::npos)
                end = all.size();
            appendOnce(paths, canonicalFolder(all.substr(pos, end - pos)));
            pos = end + 1;
        }
    }
    char exe[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0) {
        std::string dir(exe, static_cast<std::size_t>(n));
        dir.erase(dir.rfind('/') == 0 ? 1 : dir.rfind('/'));
        appendOnce(paths, canonicalFolder(dir));
    }
    return paths;
}

// Caller holds the mutex.
QStringList &pathsLocked(LibraryPaths &s)
{
    if (!s.made) {
        s.paths = defaultLibraryPaths();
        s.made = true;
    }
    return s.paths;
}

} // namespace

QStringList QCoreApplication::libraryPaths()
{
    LibraryPaths &s = libraryPathState();
    std::lock_guard<std::mutex> lock(s.mutex);
    return pathsLocked(s);
}

void QCoreApplication::addLibraryPath(const QString &path)
{
    const QString canonical = canonicalFolder(path);
    if (canonical.isEmpty())
        return;
    LibraryPaths &s = libraryPathState();
    std::lock_guard<std::mutex> lock(s.mutex);
    QStringList &paths = pathsLocked(s);
    if (!paths.contains(canonical))
        paths.prepend(canonical);
}

void QCoreApplication::removeLibraryPath(const QString &path)
{
    const QString canonical = canonicalFolder(path);
    if (canonical.isEmpty())
        return;
    LibraryPaths &s = libraryPathState();
    std::lock_guard<std::mutex> lock(s.mutex);
    pathsLocked(s).removeAll(canonical);
}
