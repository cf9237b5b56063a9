// The application object and the event loop: posted events, timers and
// socket notifiers on poll(2).

#include "qcoreapplication.h"
#include "qeventloop.h"
#include "qsocketnotifier.h"
#include "qobject_p.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <deque>
#include <mutex>
#include <vector>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// The queue owns the event from postEvent() until sendPosted() takes the entry out or
// qt_objectDestroyed() drops it. Serials rise in posting order.
struct PostedEvent
{
    QObject *receiver;
    QEvent *event;
    unsigned long serial;
};

struct Timer
{
    int id;
    QObject *obj;
    int interval;
    // An absolute time on the steady clock, so changes to the system time do not shift timers.
    Clock::time_point due;
};

// A running exec(): of the application or of a QEventLoop.
struct LoopFrame
{
    QEventLoop *loop; // null for QCoreApplication::exec()
    // Set by the exit() functions and tested by runLoop() between passes.
    bool exit;
    int returnCode;
};

// State shared by all loops of the process. processOnce() drains posted, polls the notifiers
// together with wakeFd, then fires timers; nested loops work on the same lists, so handlers can
// change them in the middle of a pass. postLock covers posted and postSerial alone.
struct Dispatcher
{
    std::recursive_mutex postLock;
    std::deque<PostedEvent> posted;
    unsigned long postSerial = 0;

    std::vector<QSocketNotifier *> notifiers;
    std::vector<Timer> timers;
    // Starts at 1 because startTimer() returns 0 for failure.
    int nextTimerId = 1;
    // Running loops, outermost first. The frames live on the stack of the exec() calls.
    std::vector<LoopFrame *> frames;
    int wakeFd = -1;

    Dispatcher()
    {
        // Non-blocking, so draining the counter in processOnce() cannot stall the loop.
        wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    }
    ~Dispatcher()
    {
        if (wakeFd >= 0)
            close(wakeFd);
    }
};

Dispatcher &dispatcher()
{
    static Dispatcher *d = new Dispatcher; // lives as long as the process
    return *d;
}

// Makes a poll() that is blocked, or about to block, return. Several wakes before the loop reads
// add up in the counter and are cleared by one read.
void wake()
{
    Dispatcher &d = dispatcher();
    if (d.wakeFd >= 0) {
        uint64_t one = 1;
        ssize_t r = write(d.wakeFd, &one, sizeof one);
        (void)r;
    }
}

// Goes through the application's notify() when there is one, and straight to the receiver
// otherwise, so delivery also works without an application object.
bool deliver(QObject *receiver, QEvent *e)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (app)
        return app->notify(receiver, e);
    return receiver->event(e);
}

// Delivers queued events; a null receiver or type 0 matches everything. The limit is taken at the
// start, so events posted by handlers wait for a later call: with serials 0 to 2 queued the limit
// is 3, and a new event numbered 3 stays. Without it, a handler that reposts would keep this loop
// running forever.
bool sendPosted(QObject *receiver, int type)
{
    Dispatcher &d = dispatcher();
    unsigned long limit;
    {
        std::lock_guard<std::recursive_mutex> g(d.postLock);
        limit = d.postSerial;
    }
    bool any = false;
    for (;;) {
        PostedEvent pe;
        {
            // The lock is held for the search and removal, not for the delivery. The search
            // restarts from the front because handlers can change the queue.
            std::lock_guard<std::recursive_mutex> g(d.postLock);
            auto it = std::find_if(d.posted.begin(), d.posted.end(), [&](const PostedEvent &p) {
                return p.serial < limit && (!receiver || p.receiver == receiver) &&
                       (type == 0 || p.event->type() == type);
            });
            if (it == d.posted.end())
                break;
            pe = *it;
            d.posted.erase(it);
        }
        any = true;
        deliver(pe.receiver, pe.event);
        // The entry has left the queue already, so qt_objectDestroyed() cannot delete this event a
        // second time if the receiver dies while handling it.
        delete pe.event;
    }
    return any;
}

bool hasPosted()
{
    Dispatcher &d = dispatcher();
    std::lock_guard<std::recursive_mutex> g(d.postLock);
    return !d.posted.empty();
}

// Compares pointers without dereferencing n, so it may be asked about a notifier that has been
// deleted.
bool isRegistered(QSocketNotifier *n)
{
    const auto &v = dispatcher().notifiers;
    return std::find(v.begin(), v.end(), n) != v.end();
}

// One pass of the event loop.
bool processOnce(QEventLoop::ProcessEventsFlags flags)
{
    Dispatcher &d = dispatcher();
    bool did = sendPosted(0, 0);

    const bool wantSockets = !(flags & QEventLoop::ExcludeSocketNotifiers);
    std::vector<pollfd> fds;
    std::vector<QSocketNotifier *> watched;
    if (wantSockets) {
        for (QSocketNotifier *n : d.notifiers) {
            if (!n->isEnabled())
                continue;
            short ev = n->type() == QSocketNotifier::Read    ? POLLIN
                       : n->type() == QSocketNotifier::Write ? POLLOUT
                                                             : POLLPRI;
            // Pushed in step, so fds[i] belongs to watched[i]; the wake descriptor is added after
            // them and is the last entry.
            fds.push_back(pollfd{n->socket(), ev, 0});
            watched.push_back(n);
        }
    }
    if (d.wakeFd >= 0)
        fds.push_back(pollfd{d.wakeFd, POLLIN, 0});

    int timeout = 0;
    // Blocks only if this pass has done nothing yet. An event posted after the hasPosted() test
    // still ends the poll(), since wake() leaves wakeFd readable.
    if ((flags & QEventLoop::WaitForMoreEvents) && !did && !hasPosted()) {
        timeout = -1;
        auto now = Clock::now();
        for (const Timer &t : d.timers) {
            auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.due - now).count();
            // duration_cast drops the fraction, so 1 ms is added: a timer due in 2.7 ms waits 3,
            // not 2, and poll() does not return just before it is due. The cap keeps the value
            // within int.
            int w = ms < 0 ? 0 : static_cast<int>(std::min<long long>(ms + 1, 1 << 30));
            if (timeout < 0 || w < timeout)
                timeout = w;
        }
        // A handler in sendPosted() may have ended a loop; poll() must then return at once so that
        // runLoop() can see the flag.
        bool stopping = false;
        for (LoopFrame *f : d.frames)
            stopping = stopping || f->exit;
        if (stopping)
            timeout = 0;
    }

    int r = poll(fds.data(), fds.size(), timeout);
    if (r < 0 && errno != EINTR)
        qWarning("QEventLoop: poll failed (%d)", errno);
    if (r > 0) {
        // The counter must be read back to zero, or the next poll() would return immediately.
        if (d.wakeFd >= 0 && (fds.back().revents & POLLIN)) {
            uint64_t v;
            ssize_t n = read(d.wakeFd, &v, sizeof v);
            (void)n;
        }
        // Level-triggered: every ready notifier fires once per pass.
        for (size_t i = 0; i < watched.size(); ++i) {
            short re = fds[i].revents;
            // POLLNVAL marks a descriptor that is not open. Errors and hang-ups do reach the
            // notifier.
            if (!re || (re & POLLNVAL))
                continue;
            QSocketNotifier *n = watched[i];
            // An earlier slot may have deleted or disabled it.
            if (!isRegistered(n) || !n->isEnabled() || n->socket() != fds[i].fd)
                continue;
            QEvent e(QEvent::SockAct);
            deliver(n, &e);
            did = true;
        }
    }

    // Timers that are due, each once.
    auto now = Clock::now();
    // Ids are collected first because a handler may start or kill timers and so invalidate
    // iterators into the list.
    std::vector<int> due;
    for (const Timer &t : d.timers)
        if (t.due <= now)
            due.push_back(t.id);
    for (int id : due) {
        auto it = std::find_if(d.timers.begin(), d.timers.end(),
                               [id](const Timer &t) { return t.id == id; });
        if (it == d.timers.end())
            continue;
        // Rearmed before delivery, as the iterator may be stale afterwards and a nested loop must
        // see the new time. Counting from now skips missed ticks: a 100 ms timer due at 1000 but
        // served at 1030 is next due at 1130.
        it->due = now + std::chrono::milliseconds(it->interval);
        QObject *obj = it->obj;
        QTimerEvent e(id);
        deliver(obj, &e);
        did = true;
    }
    return did;
}

// Registers the frame so that exit() can find it; an exit() before this point has no effect on the
// loop. The frame belongs to the caller's stack and must leave the list before the return.
int runLoop(LoopFrame &frame, QEventLoop::ProcessEventsFlags flags)
{
    Dispatcher &d = dispatcher();
    d.frames.push_back(&frame);
    while (!frame.exit)
        processOnce(flags | QEventLoop::WaitForMoreEvents | QEventLoop::EventLoopExec);
    d.frames.erase(std::find(d.frames.begin(), d.frames.end(), &frame));
    return frame.returnCode;
}

} // namespace

// Drops the events and timers that name o, so the loop never delivers to a dead object. Notifiers
// are removed by their own destructor.
void qt_objectDestroyed(QObject *o)
{
    Dispatcher &d = dispatcher();
    {
        std::lock_guard<std::recursive_mutex> g(d.postLock);
        for (auto it = d.posted.begin(); it != d.posted.end();) {
            if (it->receiver == o) {
                delete it->event;
                it = d.posted.erase(it);
            } else {
                ++it;
            }
        }
    }
    d.timers.erase(std::remove_if(d.timers.begin(), d.timers.end(),
                                  [o](const Timer &t) { return t.obj == o; }),
                   d.timers.end());
}

void qt_registerSocketNotifier(QSocketNotifier *n)
{
    auto &v = dispatcher().notifiers;
    // Keeps a notifier from being listed, and so fired, twice per pass.
    if (std::find(v.begin(), v.end(), n) == v.end())
        v.push_back(n);
}

void qt_unregisterSocketNotifier(QSocketNotifier *n)
{
    auto &v = dispatcher().notifiers;
    v.erase(std::remove(v.begin(), v.end(), n), v.end());
}

// ---------------------------------------------------------------- timers

int QObject::startTimer(int interval)
{
    if (interval < 0) {
        qWarning("QObject::startTimer: Timers cannot have negative intervals");
        return 0;
    }
    Dispatcher &d = dispatcher();
    int id = d.nextTimerId++;
    d.timers.push_back(Timer{id, this, interval, Clock::now() + std::chrono::milliseconds(interval)});
    return id;
}

// An unknown id is ignored. Works from inside a timer handler too, since processOnce() looks up
// each id again before firing.
void QObject::killTimer(int id)
{
    Dispatcher &d = dispatcher();
    d.timers.erase(std::remove_if(d.timers.begin(), d.timers.end(),
                                  [id](const Timer &t) { return t.id == id; }),
                   d.timers.end());
}

// ---------------------------------------------------------------- QCoreApplication

QCoreApplication *QCoreApplication::self = 0;

static bool appClosingDown = false;

QCoreApplication::QCoreApplication(int &argc, char **argv)
    : QObject(0), argcRef(argc), argvPtr(argv)
{
    if (self)
        qWarning("QCoreApplication: there should be only one application object");
    // The latest object wins even after the warning, which is why the destructor clears self only
    // if it still points to itself.
    self = this;
    appClosingDown = false;
}

QCoreApplication::~QCoreApplication()
{
    appClosingDown = true;
    if (self == this)
        self = 0;
}

int QCoreApplication::exec()
{
    if (!self) {
        qWarning("QCoreApplication::exec: Please instantiate the QApplication object first");
        return -1;
    }
    LoopFrame frame = {0, false, 0};
    int rc = runLoop(frame, QEventLoop::AllEvents);
    // runLoop() has removed its frame by now, so an empty list means the outermost exec() has
    // ended; nested calls skip this. self is tested again because the application may have been
    // destroyed meanwhile.
    if (dispatcher().frames.empty() && self) {
        emit self->aboutToQuit();
        // No further pass will run, so deferred deletions still queued are carried out here.
        sendPosted(0, QEvent::DeferredDelete);
    }
    return rc;
}

void QCoreApplication::processEvents(QEventLoop::ProcessEventsFlags flags)
{
    // The wait flag is stripped, so this handles what is ready and returns.
    processOnce(flags & ~QEventLoop::WaitForMoreEvents);
}

// Repeats passes until one finds nothing to do or maxtime milliseconds are over. The time is
// checked between passes, so one long handler can exceed it.
void QCoreApplication::processEvents(QEventLoop::ProcessEventsFlags flags, int maxtime)
{
    auto end = Clock::now() + std::chrono::milliseconds(maxtime);
    while (processOnce(flags & ~QEventLoop::WaitForMoreEvents) && Clock::now() < end) {
    }
}

void QCoreApplication::exit(int retcode)
{
    // Every running loop ends; without one this does nothing.
    for (LoopFrame *f : dispatcher().frames) {
        f->exit = true;
        f->returnCode = retcode;
    }
    wake();
}

void QCoreApplication::quit()
{
    exit(0);
}

// Delivers at once in the caller's thread. The event stays the caller's and may live on the stack,
// unlike one given to postEvent().
bool QCoreApplication::sendEvent(QObject *receiver, QEvent *event)
{
    if (!receiver || !event)
        return false;
    event->spont = 0;
    return deliver(receiver, event);
}

void QCoreApplication::postEvent(QObject *receiver, QEvent *event)
{
    postEvent(receiver, event, 0);
}

// Takes ownership: the event must be on the heap and is deleted after delivery, or right here if
// the receiver is null.
void QCoreApplication::postEvent(QObject *receiver, QEvent *event, int)
{
    if (!receiver) {
        qWarning("QCoreApplication::postEvent: Unexpected null receiver");
        delete event;
        return;
    }
    Dispatcher &d = dispatcher();
    {
        std::lock_guard<std::recursive_mutex> g(d.postLock);
        // Marked before it is queued; once the lock is released, the loop may deliver and delete
        // the event, so it must not be touched again.
        event->posted = 1;
        d.posted.push_back(PostedEvent{receiver, event, d.postSerial++});
    }
    wake();
}

bool QCoreApplication::notify(QObject *receiver, QEvent *event)
{
    return receiver->event(event);
}

bool QCoreApplication::event(QEvent *e)
{
    if (e->type() == QEvent::Quit) {
        quit();
        return true;
    }
    return QObject::event(e);
}

// ---------------------------------------------------------------- QEventLoop

QEventLoop::QEventLoop(QObject *parent)
    : QObject(parent), running(false), exitRequested(false), returnValue(0)
{
}

QEventLoop::~QEventLoop() {}

int QEventLoop::exec(ProcessEventsFlags flags)
{
    // The same object cannot run twice at once; a nested call returns -1 without disturbing the
    // running loop.
    if (running) {
        qWarning("QEventLoop::exec: instance %p has already called exec()", this);
        return -1;
    }
    running = true;
    LoopFrame frame = {this, false, 0};
    int rc = runLoop(frame, flags);
    running = false;
    return rc;
}

void QEventLoop::exit(int returnCode)
{
    for (LoopFrame *f : dispatcher().frames) {
        // Ends this loop's frame alone. If another loop runs nested inside it, exec() returns once
        // that one has finished too.
        if (f->loop == this) {
            f->exit = true;
            f->returnCode = returnCode;
        }
    }
    wake();
}

void QEventLoop::quit()
{
    exit(0);
}

// ---------------------------------------------------------------- QSocketNotifier

QSocketNotifier::QSocketNotifier(int socket, Type type, QObject *parent)
    : QObject(parent), sockfd(socket), sntype(type), snenabled(socket >= 0)
{
    // An invalid socket leaves the notifier disabled and unregistered, and setEnabled() keeps it
    // that way.
    if (socket < 0)
        qWarning("QSocketNotifier: Invalid socket specified");
    else
        qt_registerSocketNotifier(this);
}

QSocketNotifier::~QSocketNotifier()
{
    // processOnce() relies on this to recognise notifiers deleted by an earlier handler in the
    // same pass.
    qt_unregisterSocketNotifier(this);
}

void QSocketNotifier::setEnabled(bool enable)
{
    if (sockfd < 0 || snenabled == enable)
        return;
    snenabled = enable;
    if (enable)
        qt_registerSocketNotifier(this);
    else
        qt_unregisterSocketNotifier(this);
}

bool QSocketNotifier::event(QEvent *e)
{
    // Sent by processOnce() when the descriptor is ready. If the slot leaves the data unread,
    // poll() reports it again and the signal repeats in the next pass.
    if (e->type() == QEvent::SockAct) {
        emit activated(sockfd);
        return true;
    }
    return QObject::event(e);
}
