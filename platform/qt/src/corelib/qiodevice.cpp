// QIODevice: open mode bookkeeping and the buffered read helpers on top of
// a subclass's readData/writeData.
#include <QIODevice>

#include <cstring>
#include <vector>

// Keeps a device's open mode, position and pushback buffer, and builds reads, lines and peeks from
// them. Reads take bytes from the pushback first and then ask readData, so what peek or ungetChar
// put back comes out before new data. Reads raise the position, while peek and ungetChar lower it
// again. The device must be open with the matching mode bit before read or write does any work.
// Opening, closing and a successful seek drop the pushback.
QIODevice::QIODevice() : mode(NotOpen), position(0) {}

QIODevice::~QIODevice() {}

QIODevice::OpenMode QIODevice::openMode() const { return mode; }

void QIODevice::setOpenMode(OpenMode openMode) { mode = openMode; }

// The flag is just recorded; read and write here do no line-ending translation.
void QIODevice::setTextModeEnabled(bool enabled)
{
    if (enabled)
        mode |= Text;
    else
        mode &= ~int(Text);
}

bool QIODevice::isTextModeEnabled() const { return (mode & Text) != 0; }
bool QIODevice::isOpen() const { return mode != NotOpen; }
bool QIODevice::isReadable() const { return (mode & ReadOnly) != 0; }
bool QIODevice::isWritable() const { return (mode & WriteOnly) != 0; }
bool QIODevice::isSequential() const { return false; }

bool QIODevice::open(OpenMode m)
{
    mode = m;
    position = 0;
    pushback.clear();
    errorText = QString();
    return true;
}

void QIODevice::close()
{
    mode = NotOpen;
    position = 0;
    pushback.clear();
}

qint64 QIODevice::pos() const { return position; }
// bytesAvailable() asks for size() only when the device is not sequential, so the two do not call
// each other endlessly.
qint64 QIODevice::size() const { return isSequential() ? bytesAvailable() : 0; }

bool QIODevice::seek(qint64 p)
{
    if (p < 0 || !isOpen())
        return false;
    // A target past the end is accepted, as size() is not consulted. The pushed back bytes belong
    // to the old place and must go.
    position = p;
    pushback.clear();
    return true;
}

bool QIODevice::atEnd() const { return !isOpen() || (pushback.isEmpty() && bytesAvailable() == 0); }
bool QIODevice::reset() { return seek(0); }
qint64 QIODevice::bytesAvailable() const
{
    qint64 n = pushback.size();
    // Clamped at zero: size 10 at position 12 adds 0, not -2.
    if (!isSequential())
        n += qMax(size() - position, qint64(0));
    return n;
}
qint64 QIODevice::bytesToWrite() const { return 0; }

qint64 QIODevice::read(char *data, qint64 maxlen)
{
    if (!isOpen() || !isReadable() || maxlen < 0)
        return -1;
    qint64 got = 0;
    while (got < maxlen && !pushback.isEmpty()) {
        data[got++] = pushback.at(0);
        pushback.remove(0, 1);
    }
    // With 3 bytes pushed back and maxlen 10, those 3 are copied first and readData is asked for 7
    // at data + 3.
    if (got < maxlen) {
        qint64 r = readData(data + got, maxlen - got);
        if (r < 0)
            return got ? got : -1;
        got += r;
    }
    position += got;
    return got;
}

QByteArray QIODevice::read(qint64 maxlen)
{
    QByteArray r;
    if (maxlen <= 0)
        return r;
    std::vector<char> buf(static_cast<size_t>(maxlen));
    qint64 n = read(buf.data(), maxlen);
    if (n > 0)
        r = QByteArray(buf.data(), int(n));
    return r;
}

QByteArray QIODevice::readAll()
{
    QByteArray r;
    if (!isOpen() || !isReadable())
        return r;
    char buf[16384];
    for (;;) {
        qint64 n = read(buf, sizeof buf);
        // Zero and error both end the loop, so bytes gathered before an error are still returned.
        if (n <= 0)
            break;
        r.append(buf, int(n));
    }
    return r;
}

qint64 QIODevice::readLineData(char *data, qint64 maxlen)
{
    qint64 n = 0;
    while (n < maxlen) {
        char c;
        qint64 r = readData(&c, 1);
        if (r <= 0)
            break;
        data[n++] = c;
        if (c == '\n')
            break;
    }
    return n;
}

// The buffer must hold maxlen bytes, as the NUL takes one of them. The newline is kept in the data
// and counted in the result.
qint64 QIODevice::readLine(char *data, qint64 maxlen)
{
    if (!isOpen() || !isReadable() || maxlen < 2)
        return -1;
    qint64 n = 0;
    --maxlen;  // room for the terminating NUL
    while (n < maxlen && !pushback.isEmpty()) {
        char c = pushback.at(0);
        pushback.remove(0, 1);
        data[n++] = c;
        if (c == '\n') {
            data[n] = 0;
            position += n;
            return n;
        }
    }
    qint64 r = readLineData(data + n, maxlen - n);
    if (r < 0 && n == 0)
        return -1;
    if (r > 0)
        n += r;
    data[n] = 0;
    position += n;
    return n;
}

QByteArray QIODevice::readLine(qint64 maxlen)
{
    QByteArray r;
    // Zero or a negative limit means practically unlimited.
    if (maxlen <= 0)
        maxlen = qint64(1) << 30;
    for (;;) {
        char c;
        if (!getChar(&c))
            break;
        r.append(c);
        if (c == '\n' || r.size() >= maxlen)
            break;
    }
    return r;
}

bool QIODevice::canReadLine() const { return pushback.contains('\n'); }

qint64 QIODevice::write(const char *data, qint64 len)
{
    if (!isOpen() || !isWritable() || len < 0)
        return -1;
    qint64 w = writeData(data, len);
    if (w > 0)
        position += w;
    return w;
}

qint64 QIODevice::write(const char *data) { return write(data, data ? qint64(strlen(data)) : 0); }

// Reads normally, then undoes it: at position 5, peeking 3 bytes moves to 8, and putting them back
// returns to 5.
qint64 QIODevice::peek(char *data, qint64 maxlen)
{
    qint64 n = read(data, maxlen);
    if (n > 0) {
        pushback.prepend(QByteArray(data, int(n)));
        position -= n;
    }
    return n;
}

QByteArray QIODevice::peek(qint64 maxlen)
{
    QByteArray r = read(maxlen);
    if (!r.isEmpty()) {
        pushback.prepend(r);
        position -= r.size();
    }
    return r;
}

bool QIODevice::waitForReadyRead(int) { return false; }
bool QIODevice::waitForBytesWritten(int) { return false; }

void QIODevice::ungetChar(char c)
{
    if (!isOpen() || !isReadable())
        return;
    // Last in, first out: after pushing back 'a' and then 'b', the next reads give 'b', 'a'.
    pushback.prepend(c);
    --position;
}

bool QIODevice::putChar(char c) { return write(&c, 1) == 1; }

bool QIODevice::getChar(char *c)
{
    char ch;
    if (read(&ch, 1) != 1)
        return false;
    if (c)
        *c = ch;
    return true;
}

QString QIODevice::errorString() const
{
    if (errorText.isEmpty())
        return QString::fromLatin1("Unknown error");
    return errorText;
}

void QIODevice::setErrorString(const QString &errorString) { errorText = errorString; }
