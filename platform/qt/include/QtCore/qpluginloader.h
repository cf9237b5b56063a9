#ifndef QPLUGINLOADER_H
#define QPLUGINLOADER_H

// Loads a plug-in (a shared object made with Q_EXPORT_PLUGIN2) and hands
// out its root object.
//
// Before the library is loaded, its verification text is read from the
// file's ".qtplugin" section; a plug-in made for another build key, for
// another major version or for a newer minor version of Qt is refused.
// Loaders of the same file share one loaded library and one root object;
// the library is unloaded, and the root object deleted, when the last
// loader that loaded it calls unload().

#include "qglobal.h"
#include "qobject.h"
#include "qstring.h"

class QPluginLoaderPrivate;

class Q_CORE_EXPORT QPluginLoader : public QObject
{
    Q_OBJECT
public:
    explicit QPluginLoader(const QString &fileName, QObject *parent = 0);
    ~QPluginLoader();

    QObject *instance();

    bool load();
    bool unload();
    bool isLoaded() const;

    void setFileName(const QString &fileName);
    QString fileName() const;

    QString errorString() const;

private:
    QPluginLoader(const QPluginLoader &);
    QPluginLoader &operator=(const QPluginLoader &);

    QPluginLoaderPrivate *d;
    bool did_load;
};

#endif
