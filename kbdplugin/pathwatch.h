#ifndef PATHWATCH_H
#define PATHWATCH_H

#include <QByteArray>
#include <QObject>

class QSocketNotifier;
class QTimerEvent;

// Watches what a path names and emits changed() when that may have changed,
// for one of two listeners:
//
// - A device path that is waited for (again): a keypad unplugged and
//   plugged back, a driver bound late, a udev link made anew. changed()
//   comes at once when the path's names are created, moved in or changed
//   in their attributes (udev sets a node's permissions after making it);
//   the listener tries to open the device.
// - A file that is read again when it changes: the key map, written in
//   place and closed, renamed or linked into place, removed or changed in
//   its permissions. changed() comes a short moment after the last change,
//   so that a file written in steps (a copy, then a rename) is read once,
//   whole. Reading it changes nothing that is watched.
//
// One inotify instance watches the folder of the path and, when the path is
// a symbolic link, the folders of the files the link leads to; a file that
// is there is watched itself instead of through its folder, so that the
// other files of that folder cost nothing more to read and write. A timer asks
// once a second where inotify is missing or a folder cannot be watched (it
// does not exist yet), where the links lead further than the watch follows
// them (the kernel follows up to 40), and for a device also while the path
// names a file, which the listener could not take: a static /dev keeps a
// keypad's node while its driver is unbound, and nothing changes at the path
// when the driver comes back. For a file the timer only places the watches
// (changed() once they are all in place), and without inotify nothing is
// watched at all: the file is never read just in case. Nothing spins: the
// watch is quiet until a name of interest changes or the second is up.
class PathWatch : public QObject
{
    Q_OBJECT

public:
    enum Kind { device, file };

    PathWatch(const QByteArray &path, Kind kind, QObject *parent);
    ~PathWatch();

    // The quiet moment a file's changes are let settle, in milliseconds.
    enum { settleMilliseconds = 100 };

Q_SIGNALS:
    void changed();

protected:
    void timerEvent(QTimerEvent *event);

private Q_SLOTS:
    void readNotifications();

private:
    // (Re)places the watches on the folders that lead to the path; starts
    // the retry timer where they cannot tell (or the device path names a
    // file already), stops it where they can. True when every folder is
    // watched.
    bool watchPath();
    void setRetryTimer(bool on);
    // A watch of the folder of `name` for that name, or of the file `name`
    // itself.
    bool addWatch(const QByteArray &name);
    bool addFileWatch(const QByteArray &name);
    // What the listener hears of a change: a device's at once, a file's
    // after the quiet moment.
    void noteChange();

    enum { maxLinks = 8, maxWatches = maxLinks + 1 };

    QByteArray path;
    Kind kind;
    int inotifyFd;
    QSocketNotifier *notifier;
    int retryTimer;
    int settleTimer;
    bool everyFolderWatched;
    int watches[maxWatches];
    QByteArray watchedNames[maxWatches];
    int watchCount;
};

#endif // PATHWATCH_H
