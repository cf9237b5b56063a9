#ifndef QEVENTLOOP_H
#define QEVENTLOOP_H

#include "qobject.h"
#include "qflags.h"

// A local event loop: exec() runs until exit() or quit().
class Q_CORE_EXPORT QEventLoop : public QObject
{
    Q_OBJECT

public:
    explicit QEventLoop(QObject *parent = 0);
    ~QEventLoop();

    // Each option is a single bit so that they combine with |. AllEvents is 0, the absence of any
    // option.
    enum ProcessEventsFlag {
        AllEvents = 0x00,
        ExcludeUserInputEvents = 0x01,
        ExcludeSocketNotifiers = 0x02,
        WaitForMoreEvents = 0x04,
        X11ExcludeTimers = 0x08,
        DeferredDeletion = 0x10,
        EventLoopExec = 0x20,
        DialogExec = 0x40
    };
    Q_DECLARE_FLAGS(ProcessEventsFlags, ProcessEventsFlag)

    int exec(ProcessEventsFlags flags = AllEvents);
    void exit(int returnCode = 0);

public Q_SLOTS:
    void quit();

private:
    QEventLoop(const QEventLoop &);
    QEventLoop &operator=(const QEventLoop &);

    // exit() returns nothing to exec() directly, so the request and the return code travel through
    // these members.
    bool running;
    bool exitRequested;
    int returnValue;

    friend class QCoreApplication;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(QEventLoop::ProcessEventsFlags)

#endif
