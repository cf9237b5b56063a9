#ifndef QKBDDRIVERFACTORY_QWS_H
#define QKBDDRIVERFACTORY_QWS_H

// Makes keyboard handlers by driver key from the keyboard-driver plug-ins
// in the "kbddrivers" folder of every library path
// (QCoreApplication::libraryPaths(), which includes QT_PLUGIN_PATH). Keys
// are matched without regard to letter case; the plug-in's create() gets
// the key in lower case.

#include <QtCore/qglobal.h>
#include <QtCore/qstring.h>
#include <QtCore/qstringlist.h>

class QWSKeyboardHandler;

class Q_GUI_EXPORT QKbdDriverFactory
{
public:
    static QStringList keys();
    static QWSKeyboardHandler *create(const QString &driver, const QString &device);
};

#endif
