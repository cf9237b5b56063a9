#ifndef KBDKEYMAP_INPUTFILE_H
#define KBDKEYMAP_INPUTFILE_H

// The files the tool is given: read once, whole, so that a pipe, a FIFO or
// standard input ("-") works as well as a file on disk.

#include "keymap.h"

#include <QByteArray>

// Reads the file at `path` into `content`; "-" is standard input. False,
// with the reason on standard error, when it cannot be read or is far
// larger than any key map.
bool readInputFile(const char *path, QByteArray &content);

// How messages name the file at `path`: "<stdin>" for "-".
const char *inputFileName(const char *path);

// Whether reading `path` reads standard input: "-", or a name of the pipe,
// FIFO, terminal or socket it is (/dev/stdin, /dev/fd/0), which can be read
// only once. A regular file is read afresh under any of its names.
bool namesStandardInput(const char *path);

// Reads a key map the way the driver does, with no word about what the
// loader passes over.
void readKeyMapQuietly(const QByteArray &text, KeyMap &map);

#endif // KBDKEYMAP_INPUTFILE_H
