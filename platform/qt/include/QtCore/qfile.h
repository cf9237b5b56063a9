#ifndef QFILE_H
#define QFILE_H

#include "qglobal.h"
#include "qiodevice.h"
#include "qstring.h"

// A file of the local file system, read through a descriptor. File names
// are converted with QFile::encodeName (local 8-bit text).
class Q_CORE_EXPORT QFile : public QIODevice
{
public:
    QFile(const QString &name);
    ~QFile();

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

    bool isSequential() const;

    bool open(OpenMode flags);
    void close();
    bool seek(qint64 offset);

protected:
    qint64 readData(char *data, qint64 maxlen);

private:
    QString name;
    int fd;
};

#endif
