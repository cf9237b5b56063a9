#ifndef KBDKEYMAP_READABLE_H
#define KBDKEYMAP_READABLE_H

// True when the file at `path` can be opened and read; otherwise prints
// why to standard error. The loader itself cannot tell an unreadable file
// from an empty one.
bool readableFile(const char *path);

#endif // KBDKEYMAP_READABLE_H
