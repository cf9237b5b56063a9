#include "brightness.h"
#include "devicenode.h"
#include "openwithoutwaiting.h"

#include <QByteArray>
#include <QFile>

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

BrightnessFile::BrightnessFile()
    : fd(-1)
{
}

BrightnessFile::BrightnessFile(const QString &path)
    : filePath(path), fd(-1)
{
}

BrightnessFile::BrightnessFile(const BrightnessFile &other)
    : filePath(other.filePath), fd(-1)
{
}

BrightnessFile &BrightnessFile::operator=(const BrightnessFile &other)
{
    if (this != &other) {
        close();
        filePath = other.filePath;
    }
    return *this;
}

BrightnessFile::~BrightnessFile()
{
    close();
}

bool BrightnessFile::writeFile(bool on)
{
    if (fd < 0)
        return open() && put(on);
    // The write failed.
    if (!deviceGone())
        return false;
    // The LED may be back already as a new file.
    close();
    return open() && put(on);
}

bool BrightnessFile::open()
{
    const QByteArray file = QFile::encodeName(filePath.trimmed());
    // Never waited on: a FIFO without a reader does not open (tried again
    // at the next write), a full one or a slow device refuses the write,
    // which is then dropped like a failed one.
    fd = panelOpenWithoutWaiting(file.constData(), O_WRONLY);
    if (fd < 0)
        fd = -1;
    return fd >= 0;
}

bool BrightnessFile::deviceGone() const
{
    if (errno == ENODEV || errno == ENXIO || errno == EIO)
        return true;
    // A full FIFO (EAGAIN) or a full disk keeps its descriptor, unless the
    // path names another file now.
    const QByteArray file = QFile::encodeName(filePath.trimmed());
    return !DeviceNode::atPath(file.constData()).sameAs(DeviceNode::ofDescriptor(fd));
}

void BrightnessFile::close()
{
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}
