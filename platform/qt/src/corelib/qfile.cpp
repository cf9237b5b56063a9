// QFile on POSIX descriptors.
#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Reads and writes a file through a POSIX descriptor, while the QIODevice base keeps the open
// state and the logical position. The descriptor's own offset and that position must stay in step,
// so seeking moves both. A descriptor opened by name is owned and closed here; one passed in by
// the caller is left open. While the file is open, size queries and resizing use the descriptor,
// otherwise the name. Most failures are kept in fileError until unsetError() or the next open by
// name.
QFile::QFile() : fd(-1), ownsFd(false), fileError(NoError) {}

QFile::QFile(const QString &n) : name(n), fd(-1), ownsFd(false), fileError(NoError) {}

QFile::~QFile() { close(); }

QFile::FileError QFile::error() const { return fileError; }
void QFile::unsetError() { fileError = NoError; }

QString QFile::fileName() const { return name; }

void QFile::setFileName(const QString &n)
{
    // An open descriptor belongs to the old name, so it is closed before the name changes.
    if (isOpen())
        close();
    name = n;
}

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

bool QFile::remove()
{
    if (isOpen())
        close();
    if (name.isEmpty() || ::unlink(encodeName(name).constData()) != 0) {
        fileError = RemoveError;
        setErrorString(QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    return true;
}

bool QFile::remove(const QString &fileName) { return QFile(fileName).remove(); }

bool QFile::rename(const QString &newName)
{
    if (isOpen())
        close();
    // An existing file at the new name is replaced, as rename(2) does. The object takes the new
    // name only on success.
    if (::rename(encodeName(name).constData(), encodeName(newName).constData()) != 0) {
        fileError = RenameError;
        setErrorString(QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    name = newName;
    return true;
}

bool QFile::rename(const QString &oldName, const QString &newName) { return QFile(oldName).rename(newName); }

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
    if (isOpen()) {
        return false;
    }
    fileError = NoError;
    if (name.isEmpty()) {
        fileError = OpenError;
        setErrorString(QString::fromLatin1("No file name specified"));
        return false;
    }
    int oflags = O_CLOEXEC;
    // Tested first and against the whole mask, because ReadWrite also satisfies the two tests for
    // one direction.
    if ((flags & ReadWrite) == ReadWrite)
        oflags |= O_RDWR | O_CREAT;
    else if (flags & WriteOnly)
        oflags |= O_WRONLY | O_CREAT;
    else if (flags & ReadOnly)
        oflags |= O_RDONLY;
    else {
        fileError = OpenError;
        return false;
    }
    if (flags & Append)
        oflags |= O_APPEND;
    // WriteOnly alone empties the file. WriteOnly with Append, or ReadWrite, keeps the contents
    // unless Truncate is given.
    if ((flags & Truncate) || ((flags & WriteOnly) && !(flags & (ReadOnly | Append))))
        oflags |= O_TRUNC;
    int f = ::open(encodeName(name).constData(), oflags, 0666);
    if (f < 0) {
        fileError = OpenError;
        setErrorString(QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    struct stat st;
    // Opening a directory for reading succeeds on POSIX, so it has to be turned away here.
    if (::fstat(f, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(f);
        fileError = OpenError;
        setErrorString(QString::fromLatin1("Is a directory"));
        return false;
    }
    fd = f;
    ownsFd = true;
    // The base is opened last, so a failure above leaves the object closed.
    QIODevice::open(flags);
    return true;
}

bool QFile::open(int handle, OpenMode flags)
{
    if (isOpen() || handle < 0)
        return false;
    fd = handle;
    ownsFd = false;
    QIODevice::open(flags);
    // The descriptor may already stand past the start; the base is then moved to match, without
    // another lseek. On a pipe lseek returns -1 and the position stays at 0.
    off_t p = ::lseek(fd, 0, SEEK_CUR);
    if (p > 0)
        QIODevice::seek(p);
    return true;
}

void QFile::close()
{
    if (!isOpen())
        return;
    if (fd >= 0 && ownsFd)
        ::close(fd);
    fd = -1;
    ownsFd = false;
    QIODevice::close();
}

qint64 QFile::size() const
{
    struct stat st;
    if (fd >= 0) {
        if (::fstat(fd, &st) == 0)
            return st.st_size;
        return 0;
    }
    if (::stat(encodeName(name).constData(), &st) == 0)
        return st.st_size;
    return 0;
}

qint64 QFile::pos() const { return QIODevice::pos(); }

bool QFile::seek(qint64 offset)
{
    if (fd < 0 || offset < 0)
        return false;
    // The descriptor moves first, so if this fails, as on a pipe, the base position is unchanged.
    if (::lseek(fd, off_t(offset), SEEK_SET) < 0) {
        fileError = PositionError;
        return false;
    }
    return QIODevice::seek(offset);
}

bool QFile::atEnd() const
{
    if (!isOpen())
        return true;
    if (isSequential())
        return QIODevice::atEnd();
    // The size is asked for each time, so a file that has grown is no longer at its end.
    return pos() >= size();
}

// writeData hands its bytes straight to write(2), so there is nothing to push out here.
bool QFile::flush() { return fd >= 0; }

bool QFile::resize(qint64 sz)
{
    int r = fd >= 0 ? ::ftruncate(fd, off_t(sz)) : ::truncate(encodeName(name).constData(), off_t(sz));
    if (r != 0) {
        fileError = ResizeError;
        return false;
    }
    return true;
}

bool QFile::resize(const QString &filename, qint64 sz) { return QFile(filename).resize(sz); }

int QFile::handle() const { return fd; }

// Fills the buffer as far as the file allows. It returns 0 at the end and -1 only if an error
// comes before the first byte; after that the bytes read so far are returned and fileError is set.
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
            fileError = ReadError;
            setErrorString(QString::fromLocal8Bit(strerror(errno)));
            return total ? total : -1;
        }
        if (n == 0)
            break;
        total += n;
        // A pipe or terminal would block while waiting for the rest: if 100 bytes are wanted and
        // 30 are there, 30 are returned.
        if (isSequential())
            break;
    }
    return total;
}

qint64 QFile::writeData(const char *data, qint64 len)
{
    if (fd < 0)
        return -1;
    qint64 total = 0;
    while (total < len) {
        // write may take only part of the data, so the rest is offered again. If 4096 of 10000
        // bytes fit and the next call fails, 4096 is returned with fileError set.
        ssize_t n = ::write(fd, data + total, size_t(len - total));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fileError = WriteError;
            setErrorString(QString::fromLocal8Bit(strerror(errno)));
            return total ? total : -1;
        }
        total += n;
    }
    return total;
}
