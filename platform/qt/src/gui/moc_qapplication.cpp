/****************************************************************************
** Meta-object code from reading C++ file 'qapplication.h'
**
** Created by the panel's meta-object generator (Qt 4.8 stand-in)
**
** WARNING! All changes made in this file will be lost!
*****************************************************************************/

#include "qapplication.h"
#include <string.h>

#if !defined(Q_MOC_OUTPUT_REVISION)
#error "The header file 'qapplication.h' doesn't include <QObject>."
#endif

static const uint qt_meta_data_QApplication[] = {
    // revision, class name, methods
    1, 0, 0,
    0
};

static const char qt_meta_stringdata_QApplication[] = {
    "QApplication\000"
    "\000"
};

const QMetaObject QApplication::staticMetaObject = {
    { &QCoreApplication::staticMetaObject, qt_meta_stringdata_QApplication,
      qt_meta_data_QApplication, 0 }
};

const QMetaObject *QApplication::metaObject() const
{
    return &staticMetaObject;
}

void *QApplication::qt_metacast(const char *_clname)
{
    if (!_clname)
        return 0;
    if (!strcmp(_clname, qt_meta_stringdata_QApplication))
        return static_cast<void *>(const_cast< QApplication *>(this));
    return QCoreApplication::qt_metacast(_clname);
}

int QApplication::qt_metacall(QMetaObject::Call _c, int _id, void **_a)
{
    _id = QCoreApplication::qt_metacall(_c, _id, _a);
    if (_id < 0)
        return _id;
    return _id;
}

