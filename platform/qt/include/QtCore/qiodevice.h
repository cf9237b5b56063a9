/*
 * Declares an abstract byte device that combines an open mode, a position, pushed-back bytes and
 * an error text. Subclasses must supply readData and writeData, the two pure virtual transfer
 * hooks, while the public read and write functions are not virtual and form the fixed interface
 * for callers. Opening, closing, seeking and the size queries are virtual, so a subclass can adapt
 * them too.
 */
#ifndef QIODEVICE_H
#define QIODEVICE_H

#include "qglobal.h"
#include "qflags.h"
#include "qbytearray.h"
#include "qstring.h"

// The interface of devices that read and write bytes. Unlike Qt's, this
// class is not a QObject: the stand-in's devices emit no signals.
class Q_CORE_EXPORT QIODevice
{
public:
    // Each basic mode is a bit of its own, so modes combine with OR. ReadWrite is 1 | 2 = 3, so a
    // non-zero AND with it shows only that at least one direction is set.
    enum OpenModeFlag {
        NotOpen = 0x0000,
        ReadOnly = 0x0001,
        WriteOnly = 0x0002,
        ReadWrite = ReadOnly | WriteOnly,
        Append = 0x0004,
        Truncate = 0x0008,
        Text = 0x0010,
        Unbuffered = 0x0020
    };
    Q_DECLARE_FLAGS(OpenMode, OpenModeFlag)

    QIODevice();
    virtual ~QIODevice();

    OpenMode openMode() const;

    void setTextModeEnabled(bool enabled);
    bool isTextModeEnabled() const;

    bool isOpen() const;
    bool isReadable() const;
    bool isWritable() const;
    virtual bool isSequential() const;

    virtual bool open(OpenMode mode);
    virtual void close();

    virtual qint64 pos() const;
    virtual qint64 size() const;
    virtual bool seek(qint64 pos);
    virtual bool atEnd() const;
    virtual bool reset();

    virtual qint64 bytesAvailable() const;
    virtual qint64 bytesToWrite() const;

    qint64 read(char *data, qint64 maxlen);
    QByteArray read(qint64 maxlen);
    QByteArray readAll();
    qint64 readLine(char *data, qint64 maxlen);
    QByteArray readLine(qint64 maxlen = 0);
    virtual bool canReadLine() const;

    qint64 write(const char *data, qint64 len);
    qint64 write(const char *data);
    // Passes the array's own size, so zero bytes inside the data count as content.
    inline qint64 write(const QByteArray &data) { return write(data.constData(), data.size()); }

    qint64 peek(char *data, qint64 maxlen);
    QByteArray peek(qint64 maxlen);

    virtual bool waitForReadyRead(int msecs);
    virtual bool waitForBytesWritten(int msecs);

    void ungetChar(char c);
    bool putChar(char c);
    bool getChar(char *c);

    QString errorString() const;

protected:
    virtual qint64 readData(char *data, qint64 maxlen) = 0;
    virtual qint64 readLineData(char *data, qint64 maxlen);
    virtual qint64 writeData(const char *data, qint64 len) = 0;

    void setOpenMode(OpenMode openMode);
    void setErrorString(const QString &errorString);

private:
    // Declared private so that outside code cannot copy a device along with its position and
    // pushed-back bytes.
    QIODevice(const QIODevice &);
    QIODevice &operator=(const QIODevice &);

    OpenMode mode;
    qint64 position;
    QByteArray pushback;  // bytes given back with ungetChar or kept by peek
    QString errorText;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(QIODevice::OpenMode)

#endif
