/****************************************************************************
** Meta-object code from reading C++ file 'qcoreapplication.h'
**
** Created by the panel's meta-object generator (Qt 4.8 stand-in)
**
** WARNING! All changes made in this file will be lost!
*****************************************************************************/

#include "qcoreapplication.h"
#include <string.h>

#if !defined(Q_MOC_OUTPUT_REVISION)
#error "The header file 'qcoreapplication.h' doesn't include <QObject>."
#endif

static const uint qt_meta_data_QCoreApplication[] = {
    // revision, class name, methods
    1, 0, 2,
    // signature, return type, flags
    18, 17, 5,
    32, 17, 10,
    0
};

static const char qt_meta_stringdata_QCoreApplication[] = {
    "QCoreApplication\000"
    "\000"
    "aboutToQuit()\000"
    "quit()\000"
};

const QMetaObject QCoreApplication::staticMetaObject = {
    { &QObject::staticMetaObject, qt_meta_stringdata_QCoreApplication,
      qt_meta_data_QCoreApplication, 0 }
};

const QMetaObject *QCoreApplication::metaObject() const
{
    return &staticMetaObject;
}

void *QCoreApplication::qt_metacast(const char *_clname)
{
    if (!_clname)
        return 0;
    if (!strcmp(_clname, qt_meta_stringdata_QCoreApplication))
        return static_cast<void *>(const_cast< QCoreApplication *>(this));
    return QObject::qt_metacast(_clname);
}

int QCoreApplication::qt_metacall(QMetaObject::Call _c, int _id, void **_a)
{
    _id = QObject::qt_metacall(_c, _id, _a);
    if (_id < 0)
        return _id;
    if (_c == QMetaObject::InvokeMetaMethod) {
        switch (_id) {
        case 0: aboutToQuit();
            break;
        case 1: quit();
            break;
        default:
            break;
        }
        _id -= 2;
    }
    return _id;
}

// signal 0
void QCoreApplication::aboutToQuit()
{
    QMetaObject::activate(this, &staticMetaObject, 0, 0);
}

