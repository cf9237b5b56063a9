/****************************************************************************
** Meta-object code from reading C++ file 'qsocketnotifier.h'
**
** Created by the panel's meta-object generator (Qt 4.8 stand-in)
**
** WARNING! All changes made in this file will be lost!
*****************************************************************************/

#include "qsocketnotifier.h"
#include <string.h>

#if !defined(Q_MOC_OUTPUT_REVISION)
#error "The header file 'qsocketnotifier.h' doesn't include <QObject>."
#endif

// Runtime dispatch glue for QSocketNotifier. A raised signal packs its argument into a pointer
// array and hands it to QMetaObject::activate; a call by number enters qt_metacall, which unpacks
// such an array and calls the method. Method numbers here must match the table order, signal
// first.
static const uint qt_meta_data_QSocketNotifier[] = {
    // revision, class name, methods
    1, 0, 2,
    // signature, return type, flags
    17, 16, 5,
    32, 16, 10,
    0
};

// The numbers in the table above are byte offsets into this string: 17 skips the 16 bytes of the
// class name and the empty string's terminator, landing on "activated(int)".
static const char qt_meta_stringdata_QSocketNotifier[] = {
    "QSocketNotifier\000"
    "\000"
    "activated(int)\000"
    "setEnabled(bool)\000"
};

const QMetaObject QSocketNotifier::staticMetaObject = {
    { &QObject::staticMetaObject, qt_meta_stringdata_QSocketNotifier,
      qt_meta_data_QSocketNotifier, 0 }
};

const QMetaObject *QSocketNotifier::metaObject() const
{
    return &staticMetaObject;
}

void *QSocketNotifier::qt_metacast(const char *_clname)
{
    if (!_clname)
        return 0;
    if (!strcmp(_clname, qt_meta_stringdata_QSocketNotifier))
        return static_cast<void *>(const_cast< QSocketNotifier *>(this));
    return QObject::qt_metacast(_clname);
}

int QSocketNotifier::qt_metacall(QMetaObject::Call _c, int _id, void **_a)
{
    // QObject takes its own three ids first, so an incoming id of 4 arrives here as 1 and selects
    // setEnabled. A negative result means a base class handled the call.
    _id = QObject::qt_metacall(_c, _id, _a);
    if (_id < 0)
        return _id;
    if (_c == QMetaObject::InvokeMetaMethod) {
        switch (_id) {
        case 0: activated(*reinterpret_cast< int *>(_a[1]));
            break;
        case 1: setEnabled(*reinterpret_cast< bool *>(_a[1]));
            break;
        default:
            break;
        }
        _id -= 2;
    }
    return _id;
}

// signal 0
void QSocketNotifier::activated(int _t1)
{
    // Slot 0 is for a return value, unused here; arguments start at slot 1, where qt_metacall
    // reads them.
    void *_a[] = { 0, const_cast<void *>(reinterpret_cast<const void *>(&_t1)) };
    QMetaObject::activate(this, &staticMetaObject, 0, _a);
}

