/*
 * Descriptors as every binary of the panel handles them.
 *
 * On the panel one process is the PLC runtime and the QWS server: it runs
 * shell commands from several threads (system() in PLC tasks, the command
 * worker), and none of them may inherit the keypad device (a command could
 * inject key events through it), the LED and buzzer files or the
 * component's own files. A descriptor marked close-on-exec only after it
 * was opened could be inherited by a command forked in between, so the mark
 * is set by the call that opens it wherever the C library and kernel offer
 * that, and right after it only on older ones.
 *
 * Header-only, C99 and C++98: the keyboard plug-in, the PLC component and
 * its command helper each compile their own copy, hidden in their binary.
 * A C file defines _GNU_SOURCE before it includes this.
 *
 * Safe to call from any thread.
 */
#ifndef PANEL_DESCRIPTORS_H
#define PANEL_DESCRIPTORS_H

#if !defined(__cplusplus) && !defined(_GNU_SOURCE)
#error "descriptors.h needs _GNU_SOURCE (pipe2, F_DUPFD_CLOEXEC)"
#endif

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

static inline void panelMarkCloseOnExec(int fd)
{
    if (fd >= 0)
        fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC);
}

/* open() with the close-on-exec mark; -1 with errno on failure. */
static inline int panelOpenCloseOnExec(const char *path, int flags, mode_t mode)
{
#ifdef O_CLOEXEC
    int fd = open(path, flags | O_CLOEXEC, mode);
#else
    int fd = open(path, flags, mode);
#endif
    /* A kernel older than the flag ignores it. */
    panelMarkCloseOnExec(fd);
    return fd;
}

/* pipe() with both ends marked; false with errno on failure. */
static inline bool panelPipeCloseOnExec(int fds[2])
{
#ifdef O_CLOEXEC
    if (pipe2(fds, O_CLOEXEC) == 0)
        return true;
    if (errno != ENOSYS)
        return false;
#endif
    if (pipe(fds) != 0)
        return false;
    panelMarkCloseOnExec(fds[0]);
    panelMarkCloseOnExec(fds[1]);
    return true;
}

/* A marked duplicate of fd numbered at least `lowest`, or -1. */
static inline int panelDupCloseOnExec(int fd, int lowest)
{
    int copy;
#ifdef F_DUPFD_CLOEXEC
    copy = fcntl(fd, F_DUPFD_CLOEXEC, lowest);
    if (copy >= 0 || errno != EINVAL)
        return copy;
#endif
    copy = fcntl(fd, F_DUPFD, lowest);
    panelMarkCloseOnExec(copy);
    return copy;
}

#ifdef __cplusplus
/* A file opened without O_CREAT needs no mode. */
static inline int panelOpenCloseOnExec(const char *path, int flags)
{
    return panelOpenCloseOnExec(path, flags, 0);
}
#endif

#endif
