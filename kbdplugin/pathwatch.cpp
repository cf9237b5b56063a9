#include "pathwatch.h"
#include "descriptors.h"

#include <QSocketNotifier>
#include <QTimerEvent>

#include <fcntl.h>
#include <limits.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const int retryMilliseconds = 1000;

// A device: a node made, a name moved or linked in, permissions set on a
// node.
const quint32 deviceChanges = IN_CREATE | IN_MOVED_TO | IN_ATTRIB | IN_ONLYDIR;
// A file, seen from its folder: besides, written and closed, removed or
// moved away. A write still in progress (IN_MODIFY) is not yet a change.
const quint32 fileChanges = deviceChanges | IN_CLOSE_WRITE | IN_DELETE | IN_MOVED_FROM;
// A file, watched itself: written and closed, its permissions or its
// links changed (another renamed over it, removed), removed, moved away.
const quint32 fileSelfChanges = IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;

int openInotify()
{
#ifdef IN_CLOEXEC
    return inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
#else
    const int fd = inotify_init();
    if (fd >= 0) {
        panelMarkCloseOnExec(fd);
        panelSetNonBlocking(fd);
    }
    return fd;
#endif
}

QByteArray folderOf(const QByteArray &file)
{
    const int slash = file.lastIndexOf('/');
    if (slash < 0)
        return QByteArray(".");
    if (slash == 0)
        return QByteArray("/");
    return file.left(slash);
}

QByteArray nameOf(const QByteArray &file)
{
    return file.mid(file.lastIndexOf('/') + 1);
}

// Where the symbolic link `file` leads, relative targets taken from the
// link's folder; empty when `file` is no link (or is not there).
QByteArray linkTarget(const QByteArray &file)
{
    char target[PATH_MAX];
    const ssize_t n = readlink(file.constData(), target, sizeof target - 1);
    if (n <= 0)
        return QByteArray();
    const QByteArray to(target, int(n));
    return to.startsWith('/') ? to : folderOf(file) + '/' + to;
}

} // namespace

PathWatch::PathWatch(const QByteArray &path, Kind kind, QObject *parent)
    : QObject(parent),
      path(path),
      kind(kind),
      inotifyFd(openInotify()),
      notifier(0),
      retryTimer(0),
      settleTimer(0),
      everyFolderWatched(false),
      watchCount(0)
{
    if (inotifyFd >= 0) {
        notifier = new QSocketNotifier(inotifyFd, QSocketNotifier::Read, this);
        connect(notifier, SIGNAL(activated(int)), this, SLOT(readNotifications()));
    }
    everyFolderWatched = watchPath();
}

PathWatch::~PathWatch()
{
    delete notifier;
    if (inotifyFd >= 0)
        ::close(inotifyFd); // takes its watches with it
}

bool PathWatch::watchPath()
{
    if (inotifyFd < 0) {
        setRetryTimer(kind == device);
        return false;
    }

    // The new watches go in before the old ones go, so that a folder that
    // stays watched keeps its watch (removing one queues a notification).
    int old[maxWatches];
    const int oldCount = watchCount;
    for (int i = 0; i < oldCount; ++i)
        old[i] = watches[i];
    watchCount = 0;

    bool everyFolder = true;
    QByteArray file = path;
    for (int link = 0; link <= maxLinks && !file.isEmpty(); ++link) {
        const QByteArray next = linkTarget(file);
        // A file that is there is watched itself, not through its folder:
        // a watched folder makes the kernel report every read and write of
        // every file in it (a keypad's LED files, its device) to the watch.
        if (kind == PathWatch::file && next.isEmpty() && addFileWatch(file)) {
            file = next;
            break;
        }
        everyFolder = addWatch(file) && everyFolder;
        file = next;
    }
    // More links than watches: the end of the chain is not watched.
    everyFolder = everyFolder && file.isEmpty();

    for (int i = 0; i < oldCount; ++i) {
        bool kept = false;
        for (int j = 0; j < watchCount; ++j)
            kept = kept || watches[j] == old[i];
        if (!kept)
            inotify_rm_watch(inotifyFd, old[i]);
    }
    struct stat named;
    setRetryTimer(!everyFolder || (kind == device && ::stat(path.constData(), &named) == 0));
    return everyFolder;
}

bool PathWatch::addWatch(const QByteArray &name)
{
    const quint32 changes = kind == device ? deviceChanges : fileChanges;
    const int wd = inotify_add_watch(inotifyFd, folderOf(name).constData(), changes);
    if (wd < 0)
        return false;
    watches[watchCount] = wd;
    watchedNames[watchCount] = nameOf(name);
    ++watchCount;
    return true;
}

bool PathWatch::addFileWatch(const QByteArray &name)
{
    const int wd = inotify_add_watch(inotifyFd, name.constData(), fileSelfChanges);
    if (wd < 0)
        return false;
    watches[watchCount] = wd;
    watchedNames[watchCount] = QByteArray(); // the file itself
    ++watchCount;
    return true;
}

void PathWatch::setRetryTimer(bool on)
{
    if (on && !retryTimer)
        retryTimer = startTimer(retryMilliseconds);
    else if (!on && retryTimer) {
        killTimer(retryTimer);
        retryTimer = 0;
    }
}

void PathWatch::noteChange()
{
    if (kind == device) {
        emit changed();
        return;
    }
    // The quiet moment starts again.
    if (settleTimer)
        killTimer(settleTimer);
    settleTimer = startTimer(settleMilliseconds);
}

void PathWatch::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == settleTimer) {
        killTimer(settleTimer);
        settleTimer = 0;
        emit changed();
        return;
    }
    if (event->timerId() != retryTimer) {
        QObject::timerEvent(event);
        return;
    }
    const bool wasEveryFolder = everyFolderWatched;
    everyFolderWatched = watchPath();
    // A device may open now; a file may be there with the folder that was
    // missing.
    if (kind == device || (everyFolderWatched && !wasEveryFolder))
        noteChange();
}

void PathWatch::readNotifications()
{
    bool changedNow = false;
    // Aligned for the records; room for several with names.
    char buffer[16 * (sizeof(inotify_event) + NAME_MAX + 1)]
        __attribute__((aligned(__alignof__(inotify_event))));
    for (;;) {
        const ssize_t n = ::read(inotifyFd, buffer, sizeof buffer);
        if (n <= 0)
            break; // EAGAIN: all read
        for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= n;) {
            const inotify_event *e = reinterpret_cast<const inotify_event *>(buffer + at);
            at += sizeof(inotify_event) + e->len;
            if (e->mask & IN_Q_OVERFLOW) {
                changedNow = true;
                continue;
            }
            for (int i = 0; i < watchCount; ++i) {
                if (e->wd != watches[i])
                    continue;
                // A watched folder or file gone (IN_IGNORED) is watched
                // again or left to the timer; a file watched itself
                // changes with every event of its own.
                if ((e->mask & IN_IGNORED)
                    || (watchedNames[i].isEmpty() ? e->len == 0
                                                  : e->len > 0 && watchedNames[i] == QByteArray(e->name)))
                    changedNow = true;
            }
        }
    }
    if (!changedNow)
        return;
    // A link may lead elsewhere now.
    everyFolderWatched = watchPath();
    noteChange();
}
