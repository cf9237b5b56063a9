/****************************************************************************
** Meta-object code from reading C++ file 'qkbddriverplugin_qws.h'
**
** Created by the panel's meta-object generator (Qt 4.8 stand-in)
**
** WARNING! All changes made in this file will be lost!
*****************************************************************************/

#include "qkbddriverplugin_qws.h"
#include <string.h>

#if !defined(Q_MOC_OUTPUT_REVISION)
#error "The header file 'qkbddriverplugin_qws.h' doesn't include <QObject>."
#endif

// Gives QKbdDriverPlugin its run-time type identity: a static meta-object chained to QObject's,
// and a cast by name that also reaches the plugin's interfaces. The meta-object and the cast share
// one class-name string. Names and calls not handled here are left to QObject.
static const uint qt_meta_data_QKbdDriverPlugin[] = {
    // revision, class name, methods
    1, 0, 0,
    0
};

// The embedded NUL ends the class name, so strcmp can use the whole array as a plain string.
static const char qt_meta_stringdata_QKbdDriverPlugin[] = {
    "QKbdDriverPlugin\000"
    "\000"
};

const QMetaObject QKbdDriverPlugin::staticMetaObject = {
    { &QObject::staticMetaObject, qt_meta_stringdata_QKbdDriverPlugin,
      qt_meta_data_QKbdDriverPlugin, 0 }
};

const QMetaObject *QKbdDriverPlugin::metaObject() const
{
    return &staticMetaObject;
}

void *QKbdDriverPlugin::qt_metacast(const char *_clname)
{
    if (!_clname)
        return 0;
    if (!strcmp(_clname, qt_meta_stringdata_QKbdDriverPlugin))
        return static_cast<void *>(const_cast< QKbdDriverPlugin *>(this));
    // The cast to the interface must come before the conversion to void *, because a base
    // subobject may sit at a different address from this.
    if (!strcmp(_clname, "QWSKeyboardHandlerFactoryInterface"))
        return static_cast< QWSKeyboardHandlerFactoryInterface *>(const_cast< QKbdDriverPlugin *>(this));
    if (qobject_interface_iid< QWSKeyboardHandlerFactoryInterface *>() && !strcmp(_clname, qobject_interface_iid< QWSKeyboardHandlerFactoryInterface *>()))
        return static_cast< QWSKeyboardHandlerFactoryInterface *>(const_cast< QKbdDriverPlugin *>(this));
    // The id is tested first because strcmp must not receive a null pointer.
    if (qobject_interface_iid< QFactoryInterface *>() && !strcmp(_clname, qobject_interface_iid< QFactoryInterface *>()))
        return static_cast< QFactoryInterface *>(static_cast< QWSKeyboardHandlerFactoryInterface *>(const_cast< QKbdDriverPlugin *>(this)));
    return QObject::qt_metacast(_clname);
}

int QKbdDriverPlugin::qt_metacall(QMetaObject::Call _c, int _id, void **_a)
{
    // QObject goes first; a negative result means the call was consumed.
    _id = QObject::qt_metacall(_c, _id, _a);
    if (_id < 0)
        return _id;
    return _id;
}

