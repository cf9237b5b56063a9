#include "ptykeypad.h"

#include <QCoreApplication>

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// How long the handler may take for one record, in passes of a
// millisecond: far more than it needs, so that a stuck handler still ends
// the tool.
const int patience = 2000;

} // namespace

PtyKeypad::PtyKeypad()
    : master(-1), slave(-1)
{
}

PtyKeypad::~PtyKeypad()
{
    if (slave >= 0)
        ::close(slave);
    if (master >= 0)
        ::close(master);
}

bool PtyKeypad::open()
{
    master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    const char *name = master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0 ? ptsname(master) : 0;
    if (name)
        slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    // Raw: the records pass unchanged and at once, not a line at a time.
    termios settings;
    if (slave < 0 || tcgetattr(slave, &settings) != 0) {
        fprintf(stderr, "kbdkeymap: cannot make a pseudo-terminal to stand in for the keypad: %s\n",
                strerror(errno));
        return false;
    }
    cfmakeraw(&settings);
    tcsetattr(slave, TCSANOW, &settings);
    slavePath = name;
    return true;
}

void PtyKeypad::deliver(const unsigned char *bytes, int size)
{
    if (::write(master, bytes, size_t(size)) != ssize_t(size))
        return;
    // The pty hands the bytes over to the slave side on its own time.
    for (int pass = 0; pass < patience && waiting() < size; ++pass)
        usleep(1000);
    for (int pass = 0; pass < patience && waiting() > 0; ++pass) {
        QCoreApplication::processEvents();
        if (waiting() > 0)
            usleep(1000);
    }
    QCoreApplication::processEvents();
}

void PtyKeypad::unplug()
{
    ::close(slave);
    ::close(master);
    slave = master = -1;
    for (int pass = 0; pass < patience && openings() > 0; ++pass) {
        QCoreApplication::processEvents();
        if (openings() > 0)
            usleep(1000);
    }
    QCoreApplication::processEvents();
}

int PtyKeypad::waiting() const
{
    int n = 0;
    return ::ioctl(slave, FIONREAD, &n) == 0 ? n : 0;
}

int PtyKeypad::openings() const
{
    int found = 0;
    DIR *fds = opendir("/proc/self/fd");
    if (!fds)
        return 0;
    const QByteArray gone = slavePath + " (deleted)";
    while (dirent *entry = readdir(fds)) {
        char target[PATH_MAX];
        QByteArray link("/proc/self/fd/");
        link += static_cast<const char *>(entry->d_name);
        const ssize_t n = readlink(link.constData(), target, sizeof target - 1);
        if (n <= 0)
            continue;
        const QByteArray to(target, int(n));
        found += to == slavePath || to == gone;
    }
    closedir(fds);
    return found;
}
