#ifndef KBDKEYMAP_REMOVALONSIGNAL_H
#define KBDKEYMAP_REMOVALONSIGNAL_H

// Files that must not outlive the process, and output that must be
// finished, even when a signal ends it: Ctrl-C (SIGINT), a timeout's
// SIGTERM, the SIGHUP of a dropped ssh session. The handler writes the
// output, removes the files and then lets the signal end the process as it
// would have.

#include <QByteArray>
#include <QList>

// What those signals remove from now on: the files, then the folder (once
// they are gone; none when empty). The first call sets up the handling; a
// signal that was ignored when the program started stays ignored.
void removeOnSignal(const QList<QByteArray> &files, const QByteArray &folder);

// What those signals write to standard output first from now on (none
// when empty): the end of a document begun there. The first call of either
// function sets up the handling.
void writeOnSignal(const QByteArray &text);

// Holds those signals back (while output is written that they must not cut
// into), and lets them through again; not nested.
void holdEndingSignals();
void releaseEndingSignals();

#endif // KBDKEYMAP_REMOVALONSIGNAL_H
