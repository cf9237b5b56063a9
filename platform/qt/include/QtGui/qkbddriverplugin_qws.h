#ifndef QKBDDRIVERPLUGIN_QWS_H
#define QKBDDRIVERPLUGIN_QWS_H

// Keyboard-driver plug-ins of the QWS server. A plug-in derives from
// QKbdDriverPlugin, names the drivers it serves in keys(), makes their
// handlers in create() and exports itself with Q_EXPORT_PLUGIN2; the
// server finds it through QKbdDriverFactory in the "kbddrivers" folder of
// its library paths.

#include <QtCore/qfactoryinterface.h>
#include <QtCore/qobject.h>
#include <QtCore/qplugin.h>
#include <QtCore/qstring.h>
#include <QtCore/qstringlist.h>

class QWSKeyboardHandler;

struct Q_GUI_EXPORT QWSKeyboardHandlerFactoryInterface : public QFactoryInterface
{
    virtual QWSKeyboardHandler *create(const QString &name, const QString &device) = 0;
};

#define QWSKeyboardHandlerFactoryInterface_iid "com.trolltech.Qt.QWSKeyboardHandlerFactoryInterface"
Q_DECLARE_INTERFACE(QWSKeyboardHandlerFactoryInterface, QWSKeyboardHandlerFactoryInterface_iid)

class Q_GUI_EXPORT QKbdDriverPlugin : public QObject, public QWSKeyboardHandlerFactoryInterface
{
    Q_OBJECT
    Q_INTERFACES(QWSKeyboardHandlerFactoryInterface:QFactoryInterface)
public:
    explicit QKbdDriverPlugin(QObject *parent = 0);
    ~QKbdDriverPlugin();

    virtual QStringList keys() const = 0;
    virtual QWSKeyboardHandler *create(const QString &driver, const QString &device) = 0;
};

#endif
