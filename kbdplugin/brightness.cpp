#include "brightness.h"
#include "openwithoutwaiting.h"

#include <QByteArray>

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

bool BrightnessFile::write(bool on)
{
    if (filePath.isEmpty())
        return false;

    if (fd < 0) {
        const QByteArray file = filePath.trimmed().toAscii();
        // Never waited on: a FIFO without a reader does not open (tried
        // again at the next write), a full one or a slow device refuses the
        // write, which is then dropped like a failed one.
        fd = panelOpenWithoutWaiting(file.constData(), O_WRONLY);
        if (fd < 0) {
            fd = -1;
            return false;
        }
    }

    static const char onText[] = "255\n";
    static const char offText[] = "0\n";
    const ssize_t written = on ? ::write(fd, onText, sizeof(onText) - 1)
                               : ::write(fd, offText, sizeof(offText) - 1);
    return written >= 0;
}

void BrightnessFile::close()
{
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}
