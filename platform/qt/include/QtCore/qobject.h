#ifndef QOBJECT_H
#define QOBJECT_H

#include "qobjectdefs.h"
#include "qnamespace.h"
#include "qstring.h"
#include "qcoreevent.h"
#include "qlist.h"

class QObjectPrivate;
class QObject;

// Holds plain pointers: clearing such a list frees its cells but does not delete the objects.
typedef QList<QObject *> QObjectList;

// Base of the object model: a tree of objects in which a parent owns and
// deletes its children, named objects, signals and slots connected by
// their signature texts, and events.
class Q_CORE_EXPORT QObject
{
    Q_OBJECT

public:
    explicit QObject(QObject *parent = 0);
    virtual ~QObject();

    virtual bool event(QEvent *);

    QString objectName() const;
    void setObjectName(const QString &name);

    inline bool isWidgetType() const { return false; }

    inline bool signalsBlocked() const { return blockSig; }
    bool blockSignals(bool b);

    int startTimer(int interval);
    void killTimer(int id);

    void setParent(QObject *);
    inline QObject *parent() const { return parentObj; }

    // Children in the order they were given this parent.
    const QObjectList &children() const;

    static bool connect(const QObject *sender, const char *signal, const QObject *receiver,
                        const char *member, Qt::ConnectionType = Qt::AutoConnection);
    // Uses this object as the receiver, so the member text must name one of its own methods.
    inline bool connect(const QObject *sender, const char *signal, const char *member,
                        Qt::ConnectionType type = Qt::AutoConnection) const
    {
        return connect(sender, signal, this, member, type);
    }

    static bool disconnect(const QObject *sender, const char *signal, const QObject *receiver,
                           const char *member);
    // Arguments left out travel on as null, so a call without arguments passes only this object as
    // sender.
    inline bool disconnect(const char *signal = 0, const QObject *receiver = 0,
                           const char *member = 0)
    {
        return disconnect(this, signal, receiver, member);
    }
    inline bool disconnect(const QObject *receiver, const char *member = 0)
    {
        return disconnect(this, 0, receiver, member);
    }

    bool inherits(const char *classname) const;

Q_SIGNALS:
    void destroyed(QObject * = 0);

public Q_SLOTS:
    void deleteLater();

protected:
    QObject *sender() const;

    virtual void timerEvent(QTimerEvent *);
    virtual void childEvent(QChildEvent *);
    virtual void customEvent(QEvent *);

    virtual void connectNotify(const char *signal);
    virtual void disconnectNotify(const char *signal);

private:
    // Private, so outside code cannot copy an object that has its own parent and children.
    QObject(const QObject &);
    QObject &operator=(const QObject &);

    QObjectPrivate *d_obj;
    QObject *parentObj;
    // The three bit-fields add up to 32 bits, so a new flag should take its bit from unused.
    uint blockSig : 1;
    uint wasDeleted : 1;
    uint unused : 30;

    friend class QObjectPrivate;
    friend class QMetaCallEvent;
    friend struct QMetaObject;
    friend class QCoreApplication;
};

// Casts to T (a pointer to a class with Q_OBJECT) when the object is one,
// else null.
template <class T>
struct QObjectCastTarget;
template <class T>
struct QObjectCastTarget<T *>
{
    typedef T Type;
};

// For Foo *, Target is Foo and its staticMetaObject decides. A class without Q_OBJECT would
// inherit its base's staticMetaObject, and the test would then accept objects that are merely of
// the base class.
template <class T>
inline T qobject_cast(QObject *object)
{
    typedef typename QObjectCastTarget<T>::Type Target;
    return static_cast<T>(Target::staticMetaObject.cast(object));
}

template <class T>
inline const char *qobject_interface_iid()
{
    return 0;
}

#define Q_DECLARE_INTERFACE(IFace, IId)                                              \
    template <>                                                                      \
    inline const char *qobject_interface_iid<IFace *>()                              \
    {                                                                                \
        return IId;                                                                  \
    }                                                                                \
    template <>                                                                      \
    inline IFace *qobject_cast<IFace *>(QObject * object)                            \
    {                                                                                \
        return reinterpret_cast<IFace *>((object ? object->qt_metacast(IId) : 0));   \
    }

#endif
