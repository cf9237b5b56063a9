/*
 * Keeps an object's address in a field that is itself registered with QMetaObject as a guard,
 * which is how the field can be nulled from outside. Constructing from a pointer registers the
 * field, assigning goes through changeGuard(), and the destructor withdraws it. The comparison
 * templates unwrap the raw pointer first.
 */
#ifndef QPOINTER_H
#define QPOINTER_H

#include "qobject.h"

// A pointer to a QObject that becomes null by itself when the object is
// deleted.
template <class T>
class QPointer
{
public:
    inline QPointer() : o(0) {}
    inline QPointer(T *p) : o(p) { QMetaObject::addGuard(&o); }
    // The guard belongs to the address of this object's own o, so a copy has to register itself;
    // copying just the value would leave it dangling after the delete.
    inline QPointer(const QPointer<T> &p) : o(p.o) { QMetaObject::addGuard(&o); }
    inline ~QPointer() { QMetaObject::removeGuard(&o); }

    inline QPointer<T> &operator=(const QPointer<T> &p)
    {
        // Assigning to itself would change nothing, so the guard is left in place.
        if (this != &p)
            QMetaObject::changeGuard(&o, p.o);
        return *this;
    }
    inline QPointer<T> &operator=(T *p)
    {
        if (o != p)
            QMetaObject::changeGuard(&o, p);
        return *this;
    }

    inline bool isNull() const { return !o; }

    // The downcast needs T to be a complete class derived from QObject. Test isNull() before
    // dereferencing.
    inline T *operator->() const { return static_cast<T *>(const_cast<QObject *>(o)); }
    inline T &operator*() const { return *static_cast<T *>(const_cast<QObject *>(o)); }
    inline operator T *() const { return static_cast<T *>(const_cast<QObject *>(o)); }
    inline T *data() const { return static_cast<T *>(const_cast<QObject *>(o)); }

private:
    QObject *o;
};

template <class T>
inline bool operator==(const T *o, const QPointer<T> &p)
{
    return o == p.operator->();
}
template <class T>
inline bool operator==(const QPointer<T> &p, const T *o)
{
    return p.operator->() == o;
}
template <class T>
inline bool operator==(T *o, const QPointer<T> &p)
{
    return o == p.operator->();
}
template <class T>
inline bool operator==(const QPointer<T> &p, T *o)
{
    return p.operator->() == o;
}
template <class T>
inline bool operator==(const QPointer<T> &p1, const QPointer<T> &p2)
{
    return p1.operator->() == p2.operator->();
}
template <class T>
inline bool operator!=(const T *o, const QPointer<T> &p)
{
    return o != p.operator->();
}
template <class T>
inline bool operator!=(const QPointer<T> &p, const T *o)
{
    return p.operator->() != o;
}
template <class T>
inline bool operator!=(T *o, const QPointer<T> &p)
{
    return o != p.operator->();
}
template <class T>
inline bool operator!=(const QPointer<T> &p, T *o)
{
    return p.operator->() != o;
}
template <class T>
inline bool operator!=(const QPointer<T> &p1, const QPointer<T> &p2)
{
    return p1.operator->() != p2.operator->();
}

#endif
