#include "closeonexec.h"

#include <fcntl.h>

int openCloseOnExec(const char *path, int flags)
{
#ifdef O_CLOEXEC
    return ::open(path, flags | O_CLOEXEC);
#else
    // A C library without the flag: mark it right after the open; a command
    // forked by another thread in between could still inherit it.
    const int fd = ::open(path, flags);
    if (fd >= 0)
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    return fd;
#endif
}
