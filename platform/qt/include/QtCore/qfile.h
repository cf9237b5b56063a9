/*
 * Puts file access behind the QIODevice interface. An object works on a name or on a descriptor
 * that the caller already has open, and static variants of exists, remove, rename and resize take
 * names alone.
 */
#ifndef QFILE_H
#define QFILE_H

#include "qglobal.h"
#include "qiodevice.h"
#include "qstring.h"

// A file of the local file system, read and written through a descriptor.
// File names are converted with QFile::encodeName (local 8-bit text).
class Q_CORE_EXPORT QFile : public QIODevice
{
public:
    enum FileError {
        NoError = 0,
        ReadError = 1,
        WriteError = 2,
        FatalError = 3,
        ResourceError = 4,
        OpenError = 5,
        AbortError = 6,
        TimeOutError = 7,
        UnspecifiedError = 8,
        RemoveError = 9,
        RenameError = 10,
        PositionError = 11,
        ResizeError = 12,
        PermissionsError = 13,
        CopyError = 14
    };

    // One hex digit per class of user, with 4 for read, 2 for write and 1 for execute. Unix mode
    // digits are three bits wide, not four, so a mode cannot be copied over: rw-r--r-- is 0644
    // there but 0x6044 here with the owner flags.
    enum Permission {
        ReadOwner = 0x4000, WriteOwner = 0x2000, ExeOwner = 0x1000,
        ReadUser = 0x0400, WriteUser = 0x0200, ExeUser = 0x0100,
        ReadGroup = 0x0040, WriteGroup = 0x0020, ExeGroup = 0x0010,
        ReadOther = 0x0004, WriteOther = 0x0002, ExeOther = 0x0001
    };
    Q_DECLARE_FLAGS(Permissions, Permission)

    QFile();
    QFile(const QString &name);
    ~QFile();

    FileError error() const;
    void unsetError();

    QString fileName() const;
    void setFileName(const QString &name);

    static QByteArray encodeName(const QString &fileName);
    static QString decodeName(const QByteArray &localFileName);
    static inline QString decodeName(const char *localFileName)
    {
        // The explicit QByteArray selects the other overload; passing the pointer on unchanged
        // would call this function again.
        return decodeName(QByteArray(localFileName));
    }

    bool exists() const;
    static bool exists(const QString &fileName);

    bool remove();
    static bool remove(const QString &fileName);
    bool rename(const QString &newName);
    static bool rename(const QString &oldName, const QString &newName);

    bool isSequential() const;

    bool open(OpenMode flags);
    bool open(int fd, OpenMode flags);
    void close();

    qint64 size() const;
    qint64 pos() const;
    bool seek(qint64 offset);
    bool atEnd() const;
    bool flush();
    bool resize(qint64 sz);
    static bool resize(const QString &filename, qint64 sz);

    int handle() const;

protected:
    // Hooks behind the public read and write functions of QIODevice.
    qint64 readData(char *data, qint64 maxlen);
    qint64 writeData(const char *data, qint64 len);

private:
    QString name;
    int fd;
    // Tells a descriptor opened by this object from one handed to open(int, OpenMode).
    bool ownsFd;
    FileError fileError;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(QFile::Permissions)

#endif
