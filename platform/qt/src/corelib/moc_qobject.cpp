/****************************************************************************
** Meta-object code from reading C++ file 'qobject.h'
**
** Created by the panel's meta-object generator (Qt 4.8 stand-in)
**
** WARNING! All changes made in this file will be lost!
*****************************************************************************/

#include "qobject.h"
#include <string.h>

#if !defined(Q_MOC_OUTPUT_REVISION)
#error "The header file 'qobject.h' doesn't include <QObject>."
#endif

static const uint qt_meta_data_QObject[] = {
    // revision, class name, methods
    1, 0, 3,
    // signature, return type, flags
    9, 8, 5,
    29, 8, 37,
    41, 8, 10,
    0
};

static const char qt_meta_stringdata_QObject[] = {
    "QObject\000"
    "\000"
    "destroyed(QObject*)\000"
    "destroyed()\000"
    "deleteLater()\000"
};

const QMetaObject QObject::staticMetaObject = {
    { 0, qt_meta_stringdata_QObject,
      qt_meta_data_QObject, 0 }
};

const QMetaObject *QObject::metaObject() const
{
    return &staticMetaObject;
}

void *QObject::qt_metacast(const char *_clname)
{
    if (!_clname)
        return 0;
    if (!strcmp(_clname, qt_meta_stringdata_QObject))
        return static_cast<void *>(const_cast< QObject *>(this));
    return 0;
}

int QObject::qt_metacall(QMetaObject::Call _c, int _id, void **_a)
{
    if (_c == QMetaObject::InvokeMetaMethod) {
        switch (_id) {
        case 0: destroyed(*reinterpret_cast< QObject* *>(_a[1]));
            break;
        case 1: destroyed();
            break;
        case 2: deleteLater();
            break;
        default:
            break;
        }
        _id -= 3;
    }
    return _id;
}

// signal 0
void QObject::destroyed(QObject* _t1)
{
    void *_a[] = { 0, const_cast<void *>(reinterpret_cast<const void *>(&_t1)) };
    QMetaObject::activate(this, &staticMetaObject, 0, _a);
}

