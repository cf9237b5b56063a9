// QIODevice: open mode bookkeeping and the read helpers on top of a
// subclass's readData.
#include <QIODevice>

QIODevice::QIODevice() : mode(NotOpen) {}

QIODevice::~QIODevice() {}

bool QIODevice::isOpen() const { return mode != NotOpen; }
bool QIODevice::isReadable() const { return (mode & ReadOnly) != 0; }

bool QIODevice::open(OpenMode m)
{
    mode = m;
    return true;
}

void QIODevice::close() { mode = NotOpen; }

QString QIODevice::errorString() const
{
    return errorText.isEmpty() ? QString::fromLatin1("Unknown error") : errorText;
}

void QIODevice::setErrorString(const QString &errorString) { errorText = errorString; }

bool QIODevice::seek(qint64 pos) { return pos >= 0 && isOpen(); }

qint64 QIODevice::read(char *data, qint64 maxlen)
{
    if (!isOpen() || !isReadable() || maxlen < 0)
        return -1;
    return readData(data, maxlen);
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
