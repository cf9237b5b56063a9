#ifndef QPLUGIN_H
#define QPLUGIN_H

// Exporting a plug-in's root object from a shared object.
//
// Q_EXPORT_PLUGIN2(name, Class) gives the plug-in its two entry points with
// C linkage, as the plug-in loader expects them:
//   qt_plugin_query_verification_data()  the verification text below
//   qt_plugin_instance()                  the root object, one per process
// and puts the verification text into a section ".qtplugin" of its own, so
// that the loader can read it from the file before it loads the library:
//   "pattern=QT_PLUGIN_VERIFICATION_DATA\nversion=<Qt version>\n"
//   "debug=<true|false>\nbuildkey=<build key>"

#include "qglobal.h"
#include "qconfig.h"
#include "qobject.h"
#include "qpointer.h"

typedef QObject *(*QtPluginInstanceFunction)();

#if defined(QT_NO_DEBUG)
#  define QPLUGIN_DEBUG_STR "false"
#else
#  define QPLUGIN_DEBUG_STR "true"
#endif

#define Q_PLUGIN_VERIFICATION_SECTION __attribute__((section(".qtplugin"), used))

#define Q_PLUGIN_VERIFICATION_DATA                                                   \
    static const char qt_plugin_verification_data[] Q_PLUGIN_VERIFICATION_SECTION =  \
        "pattern=QT_PLUGIN_VERIFICATION_DATA\n"                                      \
        "version=" QT_VERSION_STR "\n"                                               \
        "debug=" QPLUGIN_DEBUG_STR "\n"                                              \
        "buildkey=" QT_BUILD_KEY;

// Body of qt_plugin_instance(): the root object lives in a guarded pointer
// that turns null when the object is deleted, and is made whenever the
// pointer is null, so a new one comes only after the previous one is gone.
// There is no lock: the plug-in loader asks from one thread at a time,
// under its own lock. The pointer is destroyed when the shared object is
// unloaded.
#define Q_PLUGIN_INSTANCE(IMPLEMENTATION)                                            \
    {                                                                                \
        static QT_PREPEND_NAMESPACE(QPointer)<QT_PREPEND_NAMESPACE(QObject)> _instance; \
        if (!_instance)                                                              \
            _instance = new IMPLEMENTATION;                                          \
        return _instance;                                                            \
    }

#define Q_EXPORT_PLUGIN2(PLUGIN, PLUGINCLASS)                                        \
    Q_PLUGIN_VERIFICATION_DATA                                                       \
    extern "C" Q_DECL_EXPORT const char *qt_plugin_query_verification_data()         \
    {                                                                                \
        return qt_plugin_verification_data;                                          \
    }                                                                                \
    extern "C" Q_DECL_EXPORT QT_PREPEND_NAMESPACE(QObject) *qt_plugin_instance()     \
        Q_PLUGIN_INSTANCE(PLUGINCLASS)

#define Q_EXPORT_PLUGIN(PLUGIN) Q_EXPORT_PLUGIN2(PLUGIN, PLUGIN)

#endif
