#ifndef KBDKEYMAP_BRIGHTNESSCHECK_H
#define KBDKEYMAP_BRIGHTNESSCHECK_H

// Whether the driver can use a LED or buzzer brightness file that a key map
// names. The driver opens the file for writing without waiting and drops
// any write that would block, so only a regular file (a LED-class
// attribute such as /sys/class/leds/NAME/brightness is one) takes its
// values.

#include <QByteArray>

// Why `path` is, by its kind, no brightness file: a folder, a FIFO, a
// device or a socket. Empty for a regular file and for a path that is not
// there (opensForWriting says why not).
QByteArray brightnessFileKindProblem(const QByteArray &path);

// True when the driver's own open of `path` succeeds; otherwise false,
// with errno telling why.
bool opensForWriting(const QByteArray &path);

#endif // KBDKEYMAP_BRIGHTNESSCHECK_H
