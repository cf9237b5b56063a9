/*
 * Tries a one-byte read after opening, since a directory opens but cannot be read.
 */
#include "readable.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

bool readableFile(const char *path)
{
    const int fd = ::open(path, O_RDONLY);
    char byte;
    if (fd >= 0 && ::read(fd, &byte, 1) >= 0) {
        ::close(fd);
        return true;
    }
    // Saved first, because close may change errno before the message is printed.
    const int error = errno;
    if (fd >= 0)
        ::close(fd);
    fprintf(stderr, "kbdkeymap: cannot read %s: %s\n", path, strerror(error));
    return false;
}
