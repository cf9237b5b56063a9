// QFile on POSIX descriptors.
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

QFile::QFile(const QString &n) : name(n), fd(-1) {}

QFile::~QFile() { close(); }

QByteArray QFile::encodeName(const QString &fileName) { return fileName.toLocal8Bit(); }
QString QFile::decodeName(const QByteArray &localFileName)
{
    return QString::fromLocal8Bit(localFileName.constData(), localFileName.size());
}

bool QFile::exists() const { return exists(name); }

bool QFile::exists(const QString &fileName)
{
    if (fileName.isEmpty())
        return false;
    struct stat st;
    // stat follows symbolic links, so a link whose target is gone does not exist here.
    return ::stat(encodeName(fileName).constData(), &st) == 0;
}

bool QFile::isSequential() const
{
    if (fd < 0)
        return false;
    struct stat st;
    // Regular files and block devices can be repositioned; pipes, sockets and terminals count as
    // sequential.
    return ::fstat(fd, &st) == 0 && !S_ISREG(st.st_mode) && !S_ISBLK(st.st_mode);
}

bool QFile::open(OpenMode flags)
{
    if (isOpen() || name.isEmpty())
        return false;
    int oflags = O_CLOEXEC;
    if ((flags & ReadWrite) == ReadWrite)
        oflags |= O_RDWR | O_CREAT;
    else if (flags & WriteOnly)
        oflags |= O_WRONLY | O_CREAT;
    else if (flags & ReadOnly)
        oflags |= O_RDONLY;
    else
        return false;
    if (flags & Append)
        oflags |= O_APPEND;
    if ((flags & Truncate) || ((flags & WriteOnly) && !(flags & (ReadOnly | Append))))
        oflags |= O_TRUNC;
    int f = ::open(encodeName(name).constData(), oflags, 0666);
    if (f < 0) {
        setErrorString(QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    struct stat st;
    if (::fstat(f, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(f);
        setErrorString(QString::fromLocal8Bit(strerror(EISDIR)));
        return false;
    }
    fd = f;
    QIODevice::open(flags);
    return true;
}

void QFile::close()
{
    if (!isOpen())
        return;
    if (fd >= 0)
        ::close(fd);
    fd = -1;
    QIODevice::close();
}

bool QFile::seek(qint64 offset)
{
    if (fd < 0 || offset < 0 || ::lseek(fd, off_t(offset), SEEK_SET) < 0)
        return false;
    return QIODevice::seek(offset);
}

qint64 QFile::readData(char *data, qint64 maxlen)
{
    if (fd < 0)
        return -1;
    qint64 total = 0;
    while (total < maxlen) {
        ssize_t n = ::read(fd, data + total, size_t(maxlen - total));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return total ? total : -1;
        }
        if (n == 0)
            break;
        total += n;
        if (isSequential())
            break;
    }
    return total;
}
