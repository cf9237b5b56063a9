#ifndef KBDKEYMAP_REMOVALONSIGNAL_H
#define KBDKEYMAP_REMOVALONSIGNAL_H

// Files that must not outlive the process even when a signal ends it:
// Ctrl-C (SIGINT), a timeout's SIGTERM, the SIGHUP of a dropped ssh
// session. The handler removes them and then lets the signal end the
// process as it would have.

#include <QByteArray>
#include <QList>

// What those signals remove from now on: the files, then the folder (once
// they are gone; none when empty). The first call sets up the handling; a
// signal that was ignored when the program started stays ignored.
void removeOnSignal(const QList<QByteArray> &files, const QByteArray &folder);

#endif // KBDKEYMAP_REMOVALONSIGNAL_H
