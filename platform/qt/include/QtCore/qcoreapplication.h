/*
 * Gives the process one place to run its event loop, deliver events and keep the plug-in search
 * path. Those calls are static, so code can use them without holding the object, while notify()
 * and event() are virtual and let a subclass step into delivery.
 */
#ifndef QCOREAPPLICATION_H
#define QCOREAPPLICATION_H

#include "qobject.h"
#include "qcoreevent.h"
#include "qeventloop.h"

class QStringList;

// The application object of a process and its event loop (socket
// notifiers, timers, posted events). There is at most one at a time.
class Q_CORE_EXPORT QCoreApplication : public QObject
{
    Q_OBJECT

public:
    QCoreApplication(int &argc, char **argv);
    ~QCoreApplication();

    static int argc();
    static char **argv();

    static inline QCoreApplication *instance() { return self; }

    static int exec();
    static void processEvents(QEventLoop::ProcessEventsFlags flags = QEventLoop::AllEvents);
    static void processEvents(QEventLoop::ProcessEventsFlags flags, int maxtime);
    static void exit(int retcode = 0);

    // The event is delivered before the call returns, so it may live on the stack. postEvent()
    // queues the pointer for later, so its event must be allocated with new.
    static bool sendEvent(QObject *receiver, QEvent *event);
    static void postEvent(QObject *receiver, QEvent *event);
    static void postEvent(QObject *receiver, QEvent *event, int priority);
    static void sendPostedEvents(QObject *receiver, int event_type);
    static void sendPostedEvents();
    static void removePostedEvents(QObject *receiver);
    static void removePostedEvents(QObject *receiver, int eventType);
    static bool hasPendingEvents();

    static bool startingUp();
    static bool closingDown();

    // Folders searched for plug-ins: QT_PLUGIN_PATH and the executable's
    // folder unless set otherwise.
    static void setLibraryPaths(const QStringList &);
    static QStringList libraryPaths();
    static void addLibraryPath(const QString &);
    static void removeLibraryPath(const QString &);

    virtual bool notify(QObject *, QEvent *);

public Q_SLOTS:
    static void quit();

Q_SIGNALS:
    void aboutToQuit();

protected:
    bool event(QEvent *);

private:
    // Private, so that the application object cannot be copied.
    QCoreApplication(const QCoreApplication &);
    QCoreApplication &operator=(const QCoreApplication &);

    static QCoreApplication *self;
    // A reference, not a copy: the int it is bound to must outlive the application object.
    int &argcRef;
    char **argvPtr;
};

// Expands to a call, so each use reads the current instance.
#define qApp QCoreApplication::instance()

#endif
