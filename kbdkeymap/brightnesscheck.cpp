/*
 * Judges a path first by its kind and then by a trial open, writing nothing to it. The kind test
 * says nothing when stat() fails, so a caller runs it first and goes on to the open, whose errno
 * then gives the reason.
 */
#include "brightnesscheck.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

QByteArray brightnessFileKindProblem(const QByteArray &path)
{
    struct stat status;
    // stat() follows symbolic links, so a link to a regular file passes.
    if (::stat(path.constData(), &status) != 0 || S_ISREG(status.st_mode))
        return QByteArray();
    if (S_ISDIR(status.st_mode)) {
        // The LED's folder where its brightness file was meant; root may
        // write to a folder as far as access() can tell.
        const QByteArray inside = path + (path.endsWith('/') ? "" : "/") + "brightness";
        struct stat insideStatus;
        if (::stat(inside.constData(), &insideStatus) == 0 && S_ISREG(insideStatus.st_mode))
            return path + " is a folder: the LED's brightness file is " + inside;
        return path + " is a folder, not a brightness file";
    }
    if (S_ISFIFO(status.st_mode))
        return path + " is a FIFO, not a brightness file: the driver does not wait for a reader, "
                      "and drops what it writes while nobody reads";
    if (S_ISSOCK(status.st_mode))
        return path + " is a socket, not a brightness file: the driver cannot open it";
    return path + (S_ISCHR(status.st_mode) ? " is a character device" : " is a block device")
           + ", not a brightness file: writes to it may block, and the driver drops those";
}

bool opensForWriting(const QByteArray &path)
{
    // O_NONBLOCK makes a FIFO without a reader fail at once instead of hanging. Without O_CREAT a
    // missing file is not created.
    const int fd = ::open(path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}
