#ifndef KBDKEYMAP_REMOVALONSIGNAL_H
#define KBDKEYMAP_REMOVALONSIGNAL_H

// Files that must not outlive the process, output that must be finished
// and LEDs that must not stay lit, even when a signal ends it: Ctrl-C
// (SIGINT), a timeout's SIGTERM, the SIGHUP of a dropped ssh session,
// SIGQUIT, and the SIGPIPE of a reader that has seen enough ("| head").
// The handler writes the output, switches off the LEDs and the buzzer
// given, removes the files and then lets the signal end the process as it
// would have.

#include <QByteArray>
#include <QList>

// What those signals remove from now on: the files, then the folder (once
// they are gone; none when empty). The first call of any of these
// functions sets up the handling; a signal that was ignored when the
// program started stays ignored.
void removeOnSignal(const QList<QByteArray> &files, const QByteArray &folder);

// What those signals write to standard output first from now on (none
// when empty): the end of a document begun there.
void writeOnSignal(const QByteArray &text);

// The brightness files those signals write "0\n" to from now on.
void switchOffOnSignal(const QList<QByteArray> &brightnessFiles);

// Holds those signals back (while output is written that they must not cut
// into), and lets them through again; not nested.
void holdEndingSignals();
void releaseEndingSignals();

#endif // KBDKEYMAP_REMOVALONSIGNAL_H
