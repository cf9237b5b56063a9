#ifndef QCOREEVENT_H
#define QCOREEVENT_H

#include "qglobal.h"

class QObject;

// Base of every event that the event loop delivers to QObject::event().
class Q_CORE_EXPORT QEvent
{
public:
    // Each value is written out, so the position in the list carries no meaning. Values must fit
    // the 16-bit member t, whose largest value is MaxUser.
    enum Type {
        None = 0,
        Timer = 1,
        MouseButtonPress = 2,
        MouseButtonRelease = 3,
        MouseButtonDblClick = 4,
        MouseMove = 5,
        KeyPress = 6,
        KeyRelease = 7,
        FocusIn = 8,
        FocusOut = 9,
        Enter = 10,
        Leave = 11,
        Paint = 12,
        Move = 13,
        Resize = 14,
        Create = 15,
        Destroy = 16,
        Show = 17,
        Hide = 18,
        Close = 19,
        Quit = 20,
        ParentChange = 21,
        ThreadChange = 22,
        SockAct = 50,
        DeferredDelete = 52,
        ChildAdded = 68,
        ChildPolished = 69,
        ChildRemoved = 71,
        PolishRequest = 74,
        Polish = 75,
        MetaCall = 43,
        User = 1000,
        MaxUser = 65535
    };

    QEvent(Type type);
    virtual ~QEvent();
    inline Type type() const { return static_cast<Type>(t); }

    inline bool isAccepted() const { return m_accept; }
    inline void accept() { m_accept = true; }
    inline void ignore() { m_accept = false; }

protected:
    ushort t;

private:
    // The four fields add up to 16 bits, 1 + 1 + 1 + 13. Take a new flag out of reserved to keep
    // the size unchanged.
    ushort posted : 1;
    ushort spont : 1;
    ushort m_accept : 1;
    ushort reserved : 13;

    friend class QCoreApplication;
    friend class QCoreApplicationPrivate;
};

class Q_CORE_EXPORT QTimerEvent : public QEvent
{
public:
    QTimerEvent(int timerId);
    ~QTimerEvent();
    int timerId() const { return id; }

protected:
    int id;
};

class Q_CORE_EXPORT QChildEvent : public QEvent
{
public:
    QChildEvent(Type type, QObject *child);
    ~QChildEvent();
    QObject *child() const { return c; }

protected:
    QObject *c;
};

#endif
