/****************************************************************************
** Meta-object code from reading C++ file 'qeventloop.h'
**
** Created by the panel's meta-object generator (Qt 4.8 stand-in)
**
** WARNING! All changes made in this file will be lost!
*****************************************************************************/

#include "qeventloop.h"
#include <string.h>

#if !defined(Q_MOC_OUTPUT_REVISION)
#error "The header file 'qeventloop.h' doesn't include <QObject>."
#endif

static const uint qt_meta_data_QEventLoop[] = {
    // revision, class name, methods
    1, 0, 1,
    // signature, return type, flags
    12, 11, 10,
    0
};

static const char qt_meta_stringdata_QEventLoop[] = {
    "QEventLoop\000"
    "\000"
    "quit()\000"
};

const QMetaObject QEventLoop::staticMetaObject = {
    { &QObject::staticMetaObject, qt_meta_stringdata_QEventLoop,
      qt_meta_data_QEventLoop, 0 }
};

const QMetaObject *QEventLoop::metaObject() const
{
    return &staticMetaObject;
}

void *QEventLoop::qt_metacast(const char *_clname)
{
    if (!_clname)
        return 0;
    if (!strcmp(_clname, qt_meta_stringdata_QEventLoop))
        return static_cast<void *>(const_cast< QEventLoop *>(this));
    return QObject::qt_metacast(_clname);
}

int QEventLoop::qt_metacall(QMetaObject::Call _c, int _id, void **_a)
{
    _id = QObject::qt_metacall(_c, _id, _a);
    if (_id < 0)
        return _id;
    if (_c == QMetaObject::InvokeMetaMethod) {
        switch (_id) {
        case 0: quit();
            break;
        default:
            break;
        }
        _id -= 1;
    }
    return _id;
}

