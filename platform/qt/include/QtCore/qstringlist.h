/*
 * Extends QList<QString> with text operations on whole lists, such as sorting, joining, filtering
 * and replacing, and adds no data members of its own. A plain QList<QString> converts to it
 * implicitly, through the constructor that takes one. The stream operators append in place and
 * return the list itself, so calls can be chained.
 */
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

    void sort();
    int removeDuplicates();
    QString join(const QString &sep) const;
    QStringList filter(const QString &str, Qt::CaseSensitivity cs = Qt::CaseSensitive) const;
    bool contains(const QString &str, Qt::CaseSensitivity cs = Qt::CaseSensitive) const;
    QStringList &replaceInStrings(const QString &before, const QString &after,
                                  Qt::CaseSensitivity cs = Qt::CaseSensitive);
    int indexOf(const QString &str, int from = 0) const { return QList<QString>::indexOf(str, from); }
    // The default of -1 starts the backward search at the last item.
    int lastIndexOf(const QString &str, int from = -1) const
    {
        return QList<QString>::lastIndexOf(str, from);
    }

    // Works on a copy, so neither operand changes.
    inline QStringList operator+(const QStringList &other) const
    {
        QStringList n = *this;
        n += other;
        return n;
    }
    inline QStringList &operator<<(const QString &str)
    {
        append(str);
        return *this;
    }
    inline QStringList &operator<<(const QStringList &l)
    {
        *this += l;
        return *this;
    }
};

typedef QListIterator<QString> QStringListIterator;

#endif
