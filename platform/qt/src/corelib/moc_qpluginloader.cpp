/****************************************************************************
** Meta-object code from reading C++ file 'qpluginloader.h'
**
** Created by the panel's meta-object generator (Qt 4.8 stand-in)
**
** WARNING! All changes made in this file will be lost!
*****************************************************************************/

#include "qpluginloader.h"
#include <string.h>

#if !defined(Q_MOC_OUTPUT_REVISION)
#error "The header file 'qpluginloader.h' doesn't include <QObject>."
#endif

static const uint qt_meta_data_QPluginLoader[] = {
    // revision, class name, methods
    1, 0, 0,
    0
};

static const char qt_meta_stringdata_QPluginLoader[] = {
    "QPluginLoader\000"
    "\000"
};

const QMetaObject QPluginLoader::staticMetaObject = {
    { &QObject::staticMetaObject, qt_meta_stringdata_QPluginLoader,
      qt_meta_data_QPluginLoader, 0 }
};

const QMetaObject *QPluginLoader::metaObject() const
{
    return &staticMetaObject;
}

void *QPluginLoader::qt_metacast(const char *_clname)
{
    if (!_clname)
        return 0;
    if (!strcmp(_clname, qt_meta_stringdata_QPluginLoader))
        return static_cast<void *>(const_cast< QPluginLoader *>(this));
    return QObject::qt_metacast(_clname);
}

int QPluginLoader::qt_metacall(QMetaObject::Call _c, int _id, void **_a)
{
    _id = QObject::qt_metacall(_c, _id, _a);
    if (_id < 0)
        return _id;
    return _id;
}

