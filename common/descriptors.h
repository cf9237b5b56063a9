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

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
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

/* A marked descriptor numbered at least `lowest`: fd itself when it is,
   else a duplicate there, and fd is closed. -1 (fd closed) when no
   duplicate can be made. Keeps a pipe's ends off descriptors that a child
   is to be given (its standard ones, a helper's fixed ones). */
static inline int panelMoveUp(int fd, int lowest)
{
    if (fd < 0 || fd >= lowest)
        return fd;
    const int moved = panelDupCloseOnExec(fd, lowest);
    close(fd);
    return moved;
}

/* A marked pipe whose ends are numbered at least `lowest`; false with
   nothing left open when none can be made. */
static inline bool panelPipeAbove(int fds[2], int lowest)
{
    if (!panelPipeCloseOnExec(fds))
        return false;
    fds[0] = panelMoveUp(fds[0], lowest);
    fds[1] = panelMoveUp(fds[1], lowest);
    if (fds[0] >= 0 && fds[1] >= 0)
        return true;
    if (fds[0] >= 0)
        close(fds[0]);
    if (fds[1] >= 0)
        close(fds[1]);
    return false;
}

/* Closes *fd if it is open, and marks it closed (-1). */
static inline void panelCloseFd(int *fd)
{
    if (*fd >= 0)
        close(*fd);
    *fd = -1;
}

/* Reads and writes on fd fail with EAGAIN where they would wait. */
static inline void panelSetNonBlocking(int fd)
{
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0 && !(flags & O_NONBLOCK))
        fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

/* read(), again when a signal interrupts it. */
static inline ssize_t panelRead(int fd, void *buffer, size_t size)
{
    ssize_t n;
    while ((n = read(fd, buffer, size)) < 0 && errno == EINTR) {
    }
    return n;
}

/* Writes all of `data`, again after a signal; gives up on an error (a
   reader that has gone is no error of the writer's). */
static inline void panelWriteAll(int fd, const void *data, size_t size)
{
    const char *p = (const char *)data;
    while (size) {
        ssize_t n = write(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        p += n;
        size -= (size_t)n;
    }
}

/* waitpid(), again when a signal interrupts it. */
static inline pid_t panelWaitPid(pid_t pid, int *status, int options)
{
    pid_t r;
    while ((r = waitpid(pid, status, options)) < 0 && errno == EINTR) {
    }
    return r;
}

/* Closes every descriptor from `first` on, whatever was left open without
   the close-on-exec mark (before an exec): in one system call where the
   kernel has close_range, else through the list in /proc, else up to the
   descriptor limit. */
static inline void panelCloseFrom(int first)
{
#ifdef SYS_close_range
    if (syscall(SYS_close_range, (unsigned)first, ~0U, 0) == 0)
        return;
#endif
    DIR *dir = opendir("/proc/self/fd");
    if (dir) {
        const int own = dirfd(dir);
        for (int closedAny = 1; closedAny;) {
            closedAny = 0;
            rewinddir(dir);
            struct dirent *e;
            while ((e = readdir(dir)) != 0) {
                char *end;
                long fd = strtol(e->d_name, &end, 10);
                if (*end || end == e->d_name || fd < first || fd == own)
                    continue;
                close((int)fd);
                closedAny = 1;
            }
        }
        closedir(dir);
        return;
    }
    struct rlimit files;
    int last = getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY
        ? (int)files.rlim_cur : 1024;
    for (int fd = first; fd < last; ++fd)
        close(fd);
}

#ifdef __cplusplus
/* A file opened without O_CREAT needs no mode. */
static inline int panelOpenCloseOnExec(const char *path, int flags)
{
    return panelOpenCloseOnExec(path, flags, 0);
}
#endif

#endif
