#ifndef QOBJECT_P_H
#define QOBJECT_P_H

// Inside of the object model, shared by the core library's sources.

#include "qobject.h"

#include <memory>
#include <string>
#include <vector>

struct QObjectConnection
{
    QObject *sender;
    QObject *receiver;
    int signalIndex; // absolute, never a default-argument clone
    int methodIndex; // absolute
    int type;        // Qt::ConnectionType without UniqueConnection
    bool alive;      // false once disconnected or one end is destroyed
};

class QObjectPrivate
{
public:
    QObjectPrivate();
    ~QObjectPrivate();

    QString objectName;
    QObjectList children;
    std::vector<std::shared_ptr<QObjectConnection> > outgoing;
    std::vector<std::shared_ptr<QObjectConnection> > incoming;
    QObject *currentSender;
    // Turns false when the object is being destroyed; held by emissions
    // in progress to notice that.
    std::shared_ptr<bool> alive;

    static QObjectPrivate *get(QObject *o) { return o->d_obj; }
};

// A slot call posted by a queued connection (no arguments).
class QMetaCallEvent : public QEvent
{
public:
    QMetaCallEvent(int methodIndex, QObject *sender);
    ~QMetaCallEvent();
    void placeCall(QObject *receiver);

private:
    int method;
    QObject *from;
};

std::string qt_normalizedSignature(const char *sig);

// Called by ~QObject: drops the object's posted events and timers.
void qt_objectDestroyed(QObject *o);

#endif
