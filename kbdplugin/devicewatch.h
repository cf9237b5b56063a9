#ifndef DEVICEWATCH_H
#define DEVICEWATCH_H

#include <QByteArray>
#include <QObject>

class QSocketNotifier;
class QTimerEvent;

// Waits for a device path to appear (again): a keypad unplugged and plugged
// back, a driver bound late, a udev link made anew. Emits appeared() when
// the path may name a device now; whoever listens tries to open it.
//
// One inotify instance watches the folder of the path and, when the path is
// a symbolic link, the folders of the files the link leads to, for the
// path's own names being created, moved in or changed in their attributes
// (udev sets a node's permissions after making it). A timer asks once a
// second instead, or besides: where inotify is missing or a folder cannot
// be watched (it does not exist yet); where the links lead further than the
// watch follows them (the kernel follows up to 40); and while the path
// names a file, which the listener could not take: a static /dev keeps a
// keypad's node while its driver is unbound, and nothing changes at the
// path when the driver comes back. Nothing spins: the watch is quiet until
// a name of interest changes or the second is up.
class DeviceWatch : public QObject
{
    Q_OBJECT

public:
    DeviceWatch(const QByteArray &path, QObject *parent);
    ~DeviceWatch();

Q_SIGNALS:
    void appeared();

protected:
    void timerEvent(QTimerEvent *event);

private Q_SLOTS:
    void readNotifications();

private:
    // (Re)places the watches on the folders that lead to the path; starts
    // the retry timer where they cannot tell (or the path names a file
    // already), stops it where they can.
    void watchPath();
    void removeWatches();
    void setRetryTimer(bool on);
    bool addWatch(const QByteArray &file);

    enum { maxLinks = 8, maxWatches = maxLinks + 1 };

    QByteArray path;
    int inotifyFd;
    QSocketNotifier *notifier;
    int retryTimer;
    int watches[maxWatches];
    QByteArray watchedNames[maxWatches];
    int watchCount;
};

#endif // DEVICEWATCH_H
