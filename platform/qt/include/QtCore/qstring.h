#ifndef QSTRING_H
#define QSTRING_H

#include "qglobal.h"
#include "qchar.h"
#include "qbytearray.h"
#include "qnamespace.h"

#include <string>

// These are used here just as pointers, references or return types, so a declaration is enough.
// Code that calls split() needs the full definition of QStringList.
class QTextCodec;
class QStringList;
class QStringRef;
class QLatin1String;

// A Latin-1 string literal wrapper: compares and converts without the
// C-string codec.
class Q_CORE_EXPORT QLatin1String
{
public:
    // Keeps the pointer without copying the characters, so the text must outlive the wrapper; a
    // literal does. The constructor is explicit so that a plain char pointer is not taken for
    // Latin-1 unasked.
    inline explicit QLatin1String(const char *s) : chars(s) {}
    inline const char *latin1() const { return chars; }

private:
    const char *chars;
};

// A UTF-16 string. A default constructed string is null; a string made from
// "" is empty but not null; null and empty strings compare equal. Copies
// are deep. Conversions from and to 8-bit "ASCII" text (const char *,
// fromAscii, toAscii) use the codec set with
// QTextCodec::setCodecForCStrings(), Latin-1 when none is set.
class Q_CORE_EXPORT QString
{
public:
    enum SplitBehavior { KeepEmptyParts, SkipEmptyParts };

    QString();
    QString(const QChar *unicode, int size);
    QString(QChar c);
    QString(const QLatin1String &latin1);
    QString(const QString &other);
#ifndef QT_NO_CAST_FROM_ASCII
    QString(const char *ch);
    QString(const QByteArray &a);
#endif
    ~QString();

    QString &operator=(const QString &other);

    inline int size() const { return len; }
    inline bool isEmpty() const { return len == 0; }
    inline bool isNull() const { return buf == 0; }
    void resize(int size);

    const QChar at(int i) const;
    QChar &operator[](int i);

    QString arg(qlonglong a, int fieldwidth = 0, int base = 10,
                const QChar &fillChar = QLatin1Char(' ')) const;
    QString arg(qulonglong a, int fieldwidth = 0, int base = 10,
                const QChar &fillChar = QLatin1Char(' ')) const;
    QString arg(long a, int fieldwidth = 0, int base = 10,
                const QChar &fillChar = QLatin1Char(' ')) const;
    QString arg(ulong a, int fieldwidth = 0, int base = 10,
                const QChar &fillChar = QLatin1Char(' ')) const;
    QString arg(int a, int fieldWidth = 0, int base = 10,
                const QChar &fillChar = QLatin1Char(' ')) const;
    QString arg(uint a, int fieldWidth = 0, int base = 10,
                const QChar &fillChar = QLatin1Char(' ')) const;
    QString arg(short a, int fieldWidth = 0, int base = 10,
                const QChar &fillChar = QLatin1Char(' ')) const;
    QString arg(ushort a, int fieldWidth = 0, int base = 10,
                const QChar &fillChar = QLatin1Char(' ')) const;
    QString arg(double a, int fieldWidth = 0, char fmt = 'g', int prec = -1,
                const QChar &fillChar = QLatin1Char(' ')) const;
    QString arg(char a, int fieldWidth = 0, const QChar &fillChar = QLatin1Char(' ')) const;
    QString arg(QChar a, int fieldWidth = 0, const QChar &fillChar = QLatin1Char(' ')) const;
    QString arg(const QString &a, int fieldWidth = 0,
                const QChar &fillChar = QLatin1Char(' ')) const;

    int indexOf(QChar c, int from = 0, Qt::CaseSensitivity cs = Qt::CaseSensitive) const;
    int indexOf(const QString &s, int from = 0, Qt::CaseSensitivity cs = Qt::CaseSensitive) const;

    QString left(int n) const;
    QString mid(int position, int n = -1) const;

    bool startsWith(const QString &s, Qt::CaseSensitivity cs = Qt::CaseSensitive) const;
    bool startsWith(const QLatin1String &s, Qt::CaseSensitivity cs = Qt::CaseSensitive) const;
    bool startsWith(const QChar &c, Qt::CaseSensitivity cs = Qt::CaseSensitive) const;

    QString toLower() const;
    QString toUpper() const;

    QString trimmed() const;

    QString &insert(int i, const QChar *uc, int len);
    QString &append(QChar c);
    QString &append(const QString &s);
    QString &prepend(QChar c);

    inline QString &operator+=(QChar c) { return append(c); }
    inline QString &operator+=(const QString &s) { return append(s); }

    QStringList split(const QString &sep, SplitBehavior behavior = KeepEmptyParts,
                      Qt::CaseSensitivity cs = Qt::CaseSensitive) const;
    QStringList split(QChar sep, SplitBehavior behavior = KeepEmptyParts,
                      Qt::CaseSensitivity cs = Qt::CaseSensitive) const;

    const ushort *utf16() const;

    // The result is a QByteArray by value. A pointer from toUtf8().constData() dies with that
    // temporary at the end of the full expression, so keep the array in a variable if the bytes
    // are needed longer.
    QByteArray toAscii() const;
    QByteArray toLatin1() const;
    QByteArray toUtf8() const;
    QByteArray toLocal8Bit() const;
    std::string toStdString() const;

    static QString fromAscii(const char *str, int size = -1);
    static QString fromLatin1(const char *str, int size = -1);
    static QString fromUtf8(const char *str, int size = -1);
    static QString fromLocal8Bit(const char *str, int size = -1);

    int compare(const QString &s) const;
    int compare(const QString &s, Qt::CaseSensitivity cs) const;
    int compare(const QLatin1String &other, Qt::CaseSensitivity cs = Qt::CaseSensitive) const;

    int toInt(bool *ok = 0, int base = 10) const;
    uint toUInt(bool *ok = 0, int base = 10) const;

    QString &setNum(int n, int base = 10);
    QString &setNum(qlonglong n, int base = 10);
    QString &setNum(qulonglong n, int base = 10);
    QString &setNum(double n, char f = 'g', int prec = 6);

    static QString number(int n, int base = 10);
    static QString number(qlonglong n, int base = 10);
    static QString number(qulonglong n, int base = 10);
    static QString number(double n, char f = 'g', int prec = 6);

    bool operator==(const QString &s) const;
    inline bool operator!=(const QString &s) const { return !operator==(s); }

    bool operator==(const QLatin1String &s) const;
    inline bool operator!=(const QLatin1String &s) const { return !operator==(s); }

#ifndef QT_NO_CAST_FROM_ASCII
    inline bool operator==(const char *s) const { return *this == QString::fromAscii(s); }
    inline bool operator!=(const char *s) const { return !(*this == QString::fromAscii(s)); }

    inline bool operator==(const QByteArray &s) const { return *this == QString(s); }
    inline bool operator!=(const QByteArray &s) const { return !(*this == QString(s)); }
#endif

    // What a container of QChar has, as test frameworks see it.
    typedef const QChar *const_iterator;
    const_iterator begin() const;
    const_iterator end() const;

    const QChar *unicode() const;
    const QChar *constData() const;

private:
    void setUnits(const ushort *units, int size);
    void grow(int size);
    static QString fromCodecForCStrings(const char *str, int size);

    ushort *buf;  // null for a null string; otherwise len units plus 0
    // Counts UTF-16 units without the terminator: "abc" has len 3 and takes 4 units in buf. A
    // character outside the basic plane counts as 2.
    int len;
    int cap;

    // Shared by the whole program. Setting another codec affects conversions made afterwards;
    // strings already built hold UTF-16 and stay as they are.
    static QTextCodec *codecForCStrings;

    friend class QTextCodec;
    friend class QStringRef;
};

#ifndef QT_NO_CAST_FROM_ASCII
inline bool operator==(const char *s1, const QString &s2) { return s2 == s1; }
inline bool operator!=(const char *s1, const QString &s2) { return s2 != s1; }
#endif

// Works on a copy of the left operand, and copies are deep. For a + b + c with lengths 3, 4 and 5,
// first 3 units are copied and 4 added, then those 7 are copied and 5 added; repeated += on one
// string avoids the extra copying.
inline const QString operator+(const QString &s1, const QString &s2)
{
    QString t(s1);
    t += s2;
    return t;
}
inline const QString operator+(const QString &s1, QChar s2)
{
    QString t(s1);
    t += s2;
    return t;
}
inline const QString operator+(QChar s1, const QString &s2)
{
    QString t(s1);
    t += s2;
    return t;
}
#ifndef QT_NO_CAST_FROM_ASCII
inline const QString operator+(const QString &s1, const char *s2)
{
    QString t(s1);
    t += QString::fromAscii(s2);
    return t;
}
inline const QString operator+(const char *s1, const QString &s2)
{
    QString t = QString::fromAscii(s1);
    t += s2;
    return t;
}
// Copies s first and then puts the decoded character in front, unlike the QChar version, which
// starts from the character and appends.
inline const QString operator+(char c, const QString &s)
{
    QString t = s;
    t.prepend(QChar::fromAscii(c));
    return t;
}
inline const QString operator+(const QString &s, char c)
{
    QString t = s;
    t += QChar::fromAscii(c);
    return t;
}
// Passes the array's own size instead of the default -1, so the length does not depend on where a
// zero byte stands.
inline const QString operator+(const QByteArray &ba, const QString &s)
{
    QString t = QString::fromAscii(ba.constData(), ba.size());
    t += s;
    return t;
}
inline const QString operator+(const QString &s, const QByteArray &ba)
{
    QString t(s);
    t += QString::fromAscii(ba.constData(), ba.size());
    return t;
}
#endif

// A read-only view of part of a QString. It refers to the string it was
// made from and becomes invalid when that string changes or goes away.
class Q_CORE_EXPORT QStringRef
{
public:
    inline QStringRef() : m_string(0), m_position(0), m_size(0) {}
    // Takes the range as given, without checking it: position and size must lie within the string.
    // Position 2 and size 3 over "abcdef" stand for "cde".
    inline QStringRef(const QString *string, int position, int size)
        : m_string(string), m_position(position), m_size(size)
    {
    }
    // Covers the whole string; a null pointer gives size 0. The size is read once here, so the
    // range does not grow along with the string.
    inline QStringRef(const QString *string)
        : m_string(string), m_position(0), m_size(string ? string->size() : 0)
    {
    }

    inline int size() const { return m_size; }

    const QChar *unicode() const;

    QString toString() const;

    int compare(const QString &s, Qt::CaseSensitivity cs = Qt::CaseSensitive) const;
    int compare(QLatin1String s, Qt::CaseSensitivity cs = Qt::CaseSensitive) const;

private:
    // Address of the QString object, not of its characters, and not owned. The string must
    // therefore stay alive and in place while the reference is used.
    const QString *m_string;
    int m_position;
    int m_size;
};

Q_CORE_EXPORT bool operator==(const QString &s1, const QStringRef &s2);
inline bool operator!=(const QString &s1, const QStringRef &s2) { return !(s1 == s2); }
inline bool operator==(const QStringRef &s1, const QString &s2) { return s2 == s1; }
inline bool operator!=(const QStringRef &s1, const QString &s2) { return s2 != s1; }
Q_CORE_EXPORT bool operator==(const QLatin1String &s1, const QStringRef &s2);
inline bool operator!=(const QLatin1String &s1, const QStringRef &s2) { return !(s1 == s2); }
inline bool operator==(const QStringRef &s1, const QLatin1String &s2) { return s2 == s1; }
inline bool operator!=(const QStringRef &s1, const QLatin1String &s2) { return s2 != s1; }
#ifndef QT_NO_CAST_FROM_ASCII
inline bool operator==(const char *s1, const QStringRef &s2)
{
    return QString::fromAscii(s1) == s2;
}
inline bool operator!=(const char *s1, const QStringRef &s2)
{
    return QString::fromAscii(s1) != s2;
}
inline bool operator==(const QStringRef &s1, const char *s2)
{
    return QString::fromAscii(s2) == s1;
}
inline bool operator!=(const QStringRef &s1, const char *s2)
{
    return QString::fromAscii(s2) != s1;
}
#endif

#endif
