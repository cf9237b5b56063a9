// QKbdDriverFactory: keyboard drivers from the plug-ins in the
// "kbddrivers" folder of the library paths.
//
// Each call looks through the folders again, so that folders added to the
// library paths later are found; a file is loaded and asked for its keys
// only the first time it is seen. Its loader is kept, so the plug-in stays
// loaded and its root object is made again should it have been deleted.

#include <QtGui/qkbddriverfactory_qws.h>
#include <QtGui/qkbddriverplugin_qws.h>
#include <QtCore/qcoreapplication.h>
#include <QtCore/qpluginloader.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <mutex>
#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

struct DriverKey
{
    QString key;            // as the plug-in names it
    QString lowerKey;       // what lookups compare
    QPluginLoader *loader;  // never deleted: the plug-in stays loaded
};

struct DriverPlugins
{
    std::mutex mutex;
    std::set<std::string> seen; // files already looked at
    std::vector<DriverKey> keys; // in the order found; the first plug-in for a key wins
};

DriverPlugins &driverPlugins()
{
    static DriverPlugins *state = new DriverPlugins;
    return *state;
}

bool debugPlugins()
{
    const char *v = std::getenv("QT_DEBUG_PLUGINS");
    return v && *v && std::string(v) != "0";
}

std::vector<std::string> filesIn(const std::string &folder)
{
    std::vector<std::string> files;
    if (DIR *dir = ::opendir(folder.c_str())) {
        while (struct dirent *e = ::readdir(dir)) {
            if (e->d_name[0] == '.')
                continue;
            std::string path = folder + "/" + e->d_name;
            struct stat st;
            if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
                files.push_back(path);
        }
        ::closedir(dir);
    }
    std::sort(files.begin(), files.end());
    return files;
}

QWSKeyboardHandlerFactoryInterface *factoryOf(QPluginLoader *loader)
{
    return qobject_cast<QWSKeyboardHandlerFactoryInterface *>(loader->instance());
}

// Caller holds the mutex.
void update(DriverPlugins &state)
{
    const QStringList paths = QCoreApplication::libraryPaths();
    for (int i = 0; i < paths.size(); ++i) {
        const std::string folder = std::string(paths.at(i).toLocal8Bit().constData()) + "/kbddrivers";
        for (const std::string &file : filesIn(folder)) {
            if (!state.seen.insert(file).second)
                continue;
            QPluginLoader *loader = new QPluginLoader(QString::fromLocal8Bit(file.c_str()));
            QWSKeyboardHandlerFactoryInterface *factory = factoryOf(loader);
            if (!factory) {
                if (debugPlugins())
                    std::fprintf(stderr, "QKbdDriverFactory: %s: %s\n", file.c_str(),
                                 loader->errorString().toLocal8Bit().constData());
                delete loader;
                continue;
            }
            const QStringList keys = factory->keys();
            for (int k = 0; k < keys.size(); ++k) {
                DriverKey entry = {keys.at(k), keys.at(k).toLower(), loader};
                bool known = false;
                for (const DriverKey &d : state.keys)
                    known = known || d.lowerKey == entry.lowerKey;
                if (!known)
                    state.keys.push_back(entry);
            }
        }
    }
}

} // namespace

QStringList QKbdDriverFactory::keys()
{
    DriverPlugins &state = driverPlugins();
    std::lock_guard<std::mutex> lock(state.mutex);
    update(state);
    QStringList list;
    for (const DriverKey &d : state.keys)
        list.append(d.key);
    return list;
}

QWSKeyboardHandler *QKbdDriverFactory::create(const QString &key, const QString &device)
{
    const QString driver = key.toLower();
    QWSKeyboardHandlerFactoryInterface *factory = 0;
    {
        DriverPlugins &state = driverPlugins();
        std::lock_guard<std::mutex> lock(state.mutex);
        update(state);
        for (const DriverKey &d : state.keys) {
            if (d.lowerKey == driver) {
                factory = factoryOf(d.loader);
                break;
            }
        }
    }
    return factory ? factory->create(driver, device) : 0;
}
