#ifndef QSTRINGLIST_H
#define QSTRINGLIST_H

#include "qglobal.h"
#include "qlist.h"
#include "qstring.h"

// A list of strings.
class Q_CORE_EXPORT QStringList : public QList<QString>
{
public:
    inline QStringList() {}
    inline explicit QStringList(const QString &i) { append(i); }
    inline QStringList(const QList<QString> &l) : QList<QString>(l) {}

    QString join(const QString &sep) const;
    bool contains(const QString &str, Qt::CaseSensitivity cs = Qt::CaseSensitive) const;
    int indexOf(const QString &str, int from = 0) const { return QList<QString>::indexOf(str, from); }

    inline QStringList &operator<<(const QString &str)
    {
        append(str);
        return *this;
    }
};

typedef QListIterator<QString> QStringListIterator;

#endif
