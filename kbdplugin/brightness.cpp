#include "brightness.h"
#include "closeonexec.h"

#include <QByteArray>
#include <QString>

#include <fcntl.h>
#include <unistd.h>

bool writeBrightness(const QString &path, int &fd, bool on)
{
    if (path.isEmpty())
        return false;

    if (fd < 0) {
        const QByteArray file = path.trimmed().toAscii();
        fd = openCloseOnExec(file.constData(), O_WRONLY);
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
