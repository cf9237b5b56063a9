/*
 * Files of the panel that are opened without waiting.
 *
 * A brightness file, a settings file or a key map's LED path is usually a
 * regular file or a sysfs attribute, but it may be anything the integrator
 * or a script put there: a FIFO whose open() waits for its other end, a
 * device whose read or write waits. The thread that opens such a file (the
 * QWS server's event loop, the runtime's cycle hook, the ready thread) must
 * never stand still on it, so it is opened non-blocking and stays so: an
 * open, read or write that would wait fails instead, and the caller treats
 * the file as it treats a missing or failing one. A regular file is not
 * affected.
 *
 * Every descriptor is close-on-exec (descriptors.h).
 *
 * Header-only: the keyboard plug-in and the PLC component each compile
 * their own copy, hidden in their binary.
 *
 * C++98; safe to call from any thread.
 */
#ifndef PANEL_OPENWITHOUTWAITING_H
#define PANEL_OPENWITHOUTWAITING_H

#include "descriptors.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/types.h>
#include <unistd.h>

/* open() that never waits; -1 with errno on failure (ENXIO: a FIFO that
   nobody reads, opened for writing). */
inline int panelOpenWithoutWaiting(const char *path, int flags, mode_t mode = 0)
{
    return panelOpenCloseOnExec(path, flags | O_NONBLOCK, mode);
}

/* A stdio stream for reading ("r") or for writing from the start ("w"),
   whose reads and writes fail where they would wait. */
inline FILE *panelFopenWithoutWaiting(const char *path, const char *mode)
{
    const bool write = mode[0] == 'w';
    int fd = panelOpenWithoutWaiting(path, write ? O_WRONLY | O_CREAT | O_TRUNC : O_RDONLY, 0666);
    if (fd < 0)
        return 0;
    FILE *f = fdopen(fd, mode);
    if (!f)
        close(fd);
    return f;
}

#endif
