#ifndef QIODEVICE_H
#define QIODEVICE_H

#include "qglobal.h"
#include "qflags.h"
#include "qbytearray.h"
#include "qstring.h"

// The interface of devices that bytes are read from. Unlike Qt's, this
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

    bool isOpen() const;
    bool isReadable() const;

    virtual bool open(OpenMode mode);
    virtual void close();

    virtual bool seek(qint64 pos);

    qint64 read(char *data, qint64 maxlen);
    QByteArray readAll();

    // What the last failure was, in words ("Unknown error" before any).
    QString errorString() const;

protected:
    virtual qint64 readData(char *data, qint64 maxlen) = 0;
    void setErrorString(const QString &errorString);

private:
    // Declared private so that outside code cannot copy a device along with its position and
    // pushed-back bytes.
    QIODevice(const QIODevice &);
    QIODevice &operator=(const QIODevice &);

    OpenMode mode;
    QString errorText;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(QIODevice::OpenMode)

#endif
