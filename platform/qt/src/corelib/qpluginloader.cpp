// QPluginLoader: verification from the ".qtplugin" section, dlopen, root
// object.

#include <QtCore/qpluginloader.h>
#include <QtCore/qconfig.h>
#include <QtCore/qplugin.h>
#include <QtCore/qpointer.h>

#include "corelib/qelfsection_p.h"

#include <climits>
#include <cstdlib>
#include <dlfcn.h>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace {

// One loaded shared object, shared by every loader of the same file.
struct PluginLibrary
{
    void *handle = nullptr;
    QtPluginInstanceFunction instanceFunction = nullptr;
    int loadCount = 0; // loaders that loaded it and have not unloaded it
    QPointer<QObject> root;
};

// The libraries by canonical path. Deliberately never destroyed: plug-ins
// stay loaded until the process ends.
std::mutex &registryMutex()
{
    static std::mutex *m = new std::mutex;
    return *m;
}

std::map<std::string, PluginLibrary> &registry()
{
    static auto *libraries = new std::map<std::string, PluginLibrary>;
    return *libraries;
}

std::string localPath(const QString &s)
{
    return std::string(s.toLocal8Bit().constData());
}

QString fromLocal(const std::string &s)
{
    return QString::fromLocal8Bit(s.c_str(), static_cast<int>(s.size()));
}

// "4.8.5" -> 0x040805; -1 when the text is not three numbers.
int parseVersion(const std::string &text)
{
    int parts[3];
    std::size_t pos = 0;
    for (int i = 0; i < 3; ++i) {
        std::size_t end = pos;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9' && end - pos < 3)
            ++end;
        if (end == pos || (i < 2 ? end >= text.size() || text[end] != '.' : end != text.size()))
            return -1;
        parts[i] = std::atoi(text.substr(pos, end - pos).c_str());
        if (parts[i] > 255)
            return -1;
        pos = end + 1;
    }
    return (parts[0] << 16) | (parts[1] << 8) | parts[2];
}

// Checks the plug-in's verification text against this library. Returns an
// empty string when the plug-in fits, else the reason.
std::string verify(const std::string &path)
{
    std::string section;
    switch (qt_standin::readElfSection(path, ".qtplugin", &section)) {
    case qt_standin::ElfSectionResult::Found:
        break;
    case qt_standin::ElfSectionResult::Unreadable:
        return "The shared library was not found.";
    case qt_standin::ElfSectionResult::NotElf:
    case qt_standin::ElfSectionResult::NoSection:
        return "The file '" + path + "' is not a valid Qt plugin.";
    case qt_standin::ElfSectionResult::Corrupt:
        return "The file '" + path + "' is not a valid Qt plugin (corrupt ELF file).";
    }

    // The text ends at its NUL; the section may be padded beyond it.
    const std::string text = section.substr(0, section.find('\0'));
    std::map<std::string, std::string> fields;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(pos, end - pos);
        const std::size_t eq = line.find('=');
        if (eq != std::string::npos)
            fields[line.substr(0, eq)] = line.substr(eq + 1);
        pos = end + 1;
    }
    const int version = parseVersion(fields["version"]);
    if (fields["pattern"] != "QT_PLUGIN_VERIFICATION_DATA" || version < 0
        || fields.count("buildkey") == 0)
        return "The file '" + path + "' is not a valid Qt plugin.";

    // Same major version, and no minor version newer than ours.
    if ((version & 0xff0000) != (QT_VERSION & 0xff0000)
        || (version & 0x00ff00) > (QT_VERSION & 0x00ff00))
        return "The plugin '" + path + "' uses incompatible Qt library. (" + fields["version"]
            + ") [" + fields["buildkey"] + "]";
    if (fields["buildkey"] != QT_BUILD_KEY)
        return "The plugin '" + path + "' uses incompatible Qt library. Expected build key \""
            + QT_BUILD_KEY + "\", got \"" + fields["buildkey"] + "\"";
    return std::string();
}

} // namespace

class QPluginLoaderPrivate
{
public:
    std::string fileName; // canonical, or empty
    std::string error;
    PluginLibrary *library = nullptr; // set while this loader has it loaded
};

QPluginLoader::QPluginLoader(const QString &fileName, QObject *parent)
    : QObject(parent), d(new QPluginLoaderPrivate), did_load(false)
{
    setFileName(fileName);
}

// The library stays loaded: only unload() lets it go.
QPluginLoader::~QPluginLoader()
{
    delete d;
}

void QPluginLoader::setFileName(const QString &fileName)
{
    // A loaded library stays loaded; this loader just forgets it.
    d->library = nullptr;
    did_load = false;
    d->fileName.clear();
    char resolved[PATH_MAX];
    if (!fileName.isEmpty() && ::realpath(localPath(fileName).c_str(), resolved))
        d->fileName = resolved;
}

QString QPluginLoader::fileName() const
{
    return fromLocal(d->fileName);
}

QString QPluginLoader::errorString() const
{
    return d->error.empty() ? QString::fromLatin1("Unknown error") : fromLocal(d->error);
}

bool QPluginLoader::isLoaded() const
{
    return did_load;
}

bool QPluginLoader::load()
{
    if (did_load)
        return true;
    if (d->fileName.empty()) {
        d->error = "The shared library was not found.";
        return false;
    }
    const std::string refusal = verify(d->fileName);
    if (!refusal.empty()) {
        d->error = refusal;
        return false;
    }

    std::lock_guard<std::mutex> lock(registryMutex());
    PluginLibrary &lib = registry()[d->fileName];
    if (!lib.handle) {
        void *handle = ::dlopen(d->fileName.c_str(), RTLD_NOW);
        if (!handle) {
            const char *why = ::dlerror();
            d->error = "Cannot load library " + d->fileName + ": (" + (why ? why : "") + ")";
            return false;
        }
        void *entry = ::dlsym(handle, "qt_plugin_instance");
        if (!entry) {
            ::dlclose(handle);
            d->error = "The file '" + d->fileName + "' is not a valid Qt plugin.";
            return false;
        }
        lib.handle = handle;
        lib.instanceFunction = reinterpret_cast<QtPluginInstanceFunction>(entry);
    }
    ++lib.loadCount;
    d->library = &lib;
    d->error.clear();
    did_load = true;
    return true;
}

QObject *QPluginLoader::instance()
{
    if (!load())
        return 0;
    std::lock_guard<std::mutex> lock(registryMutex());
    PluginLibrary &lib = *d->library;
    if (!lib.root)
        lib.root = lib.instanceFunction();
    return lib.root;
}

bool QPluginLoader::unload()
{
    if (!did_load) {
        d->error = "The plugin was not loaded.";
        return false;
    }
    did_load = false;
    std::lock_guard<std::mutex> lock(registryMutex());
    PluginLibrary &lib = *d->library;
    d->library = nullptr;
    if (--lib.loadCount > 0)
        return false; // other loaders still use it
    delete lib.root.data();
    if (::dlclose(lib.handle) != 0) {
        const char *why = ::dlerror();
        d->error = "Cannot unload library " + d->fileName + ": (" + (why ? why : "") + ")";
        return false;
    }
    lib.handle = nullptr;
    lib.instanceFunction = nullptr;
    return true;
}
