/*
 * Declares the string types and the operators that let them mix. QString owns a UTF-16 buffer,
 * QLatin1String wraps a char pointer, and QStringRef marks a range inside a QString. Inline
 * functions mostly forward: += goes to append(), operator+ copies and then uses += or prepend(),
 * and comparisons are reduced to a few out-of-line ones by swapping operands or negating. Mixing
 * in plain char text goes through fromAscii() or the QByteArray constructor, so its meaning
 * depends on a codec shared by the whole program. Those overloads disappear when
 * QT_NO_CAST_FROM_ASCII is defined.
 */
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

    // These put the wrapper on the left of a QString; the overloads inside QString cover the
    // opposite order.
    bool operator==(const QString &s) const;
    bool operator!=(const QString &s) const;
    bool operator>(const QString &s) const;
    bool operator<(const QString &s) const;
    bool operator>=(const QString &s) const;
    bool operator<=(const QString &s) const;

    bool operator==(const char *s) const;
    bool operator!=(const char *s) const;
    bool operator<(const char *s) const;
    bool operator>(const char *s) const;
    bool operator<=(const char *s) const;
    bool operator>=(const char *s) const;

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
    // The values are separate bits, so they can be combined: 0x02 | 0x04 = 0x06 keeps both the
    // leading and the trailing separator. section() takes its flags as int because or-ing
    // enumerators yields an int.
    enum SectionFlag {
        SectionDefault = 0x00,
        SectionSkipEmpty = 0x01,
        SectionIncludeLeadingSep = 0x02,
        SectionIncludeTrailingSep = 0x04,
        SectionCaseInsensitiveSeps = 0x08
    };
    // Decides what split() does with neighbouring separators: "a,,b" split at the comma gives "a",
    // "" and "b" with KeepEmptyParts, but "a" and "b" with SkipEmptyParts.
    enum SplitBehavior { KeepEmptyParts, SkipEmptyParts };
    enum NormalizationForm {
        NormalizationForm_D,
        NormalizationForm_C,
        NormalizationForm_KD,
        NormalizationForm_KC
    };

    QString();
    QString(const QChar *unicode, int size);
    // No size is passed, so the end has to be found from a terminating zero unit. It is explicit,
    // so a QChar pointer does not silently become a string.
    explicit QString(const QChar *unicode);
    QString(QChar c);
    QString(int size, QChar c);
    QString(const QLatin1String &latin1);
    QString(const QString &other);
#ifndef QT_NO_CAST_FROM_ASCII
    // Implicit on purpose of use: a literal can be passed where a QString is expected. Defining
    // QT_NO_CAST_FROM_ASCII makes such calls fail to compile, and text must then be wrapped in
    // QLatin1String or converted by a named function.
    QString(const char *ch);
    QString(const QByteArray &a);
#endif
    ~QString();

    QString &operator=(QChar c);
    QString &operator=(const QString &other);
    QString &operator=(const QLatin1String &latin1);
#ifndef QT_NO_CAST_FROM_ASCII
    QString &operator=(const char *ch);
    QString &operator=(const QByteArray &a);
    QString &operator=(char c);
#endif

    inline int size() const { return len; }
    inline int count() const { return len; }
    inline int length() const { return len; }
    inline bool isEmpty() const { return len == 0; }
    // Tests the buffer rather than the length, which is what tells a null string from an empty
    // one; use isEmpty() when the difference does not matter.
    inline bool isNull() const { return buf == 0; }
    void resize(int size);
    void reserve(int size);
    // Does nothing, so spare room gained by reserve() or by growth stays and capacity() does not
    // drop.
    void squeeze() {}
    int capacity() const { return cap; }

    QString &fill(QChar c, int size = -1);
    // truncate() takes the length to keep and chop() the number to drop: on "abcdef", truncate(2)
    // leaves "ab" and chop(2) leaves "abcd".
    void truncate(int pos);
    void chop(int n);
    void clear();

    // A string does not share its buffer with its copies, so there is nothing to separate, and
    // isDetached() can answer with a constant.
    inline void detach() {}
    inline bool isDetached() const { return true; }
    inline bool isSimpleText() const { return true; }
    inline bool isRightToLeft() const { return false; }

    const QChar at(int i) const;
    const QChar operator[](int i) const;
    const QChar operator[](uint i) const;
    // Returns a reference into the buffer, so it must not be kept across a call that may
    // reallocate, such as append(). The const versions return the character by value.
    QChar &operator[](int i);
    QChar &operator[](uint i);

    // Replaces the lowest-numbered place marker and returns a new string, so calls can be chained:
    // "%1 of %2" with arg(3) becomes "3 of %2", and arg(10) then gives "3 of 10".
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
    // The forms with several strings fill the markers in one pass, so markers inside the arguments
    // are not replaced again. With "%1%2", arg("%2", "x") gives "%2x", whereas arg("%2").arg("x")
    // goes through "%2%2" to "xx".
    QString arg(const QString &a1, const QString &a2) const;
    QString arg(const QString &a1, const QString &a2, const QString &a3) const;
    QString arg(const QString &a1, const QString &a2, const QString &a3,
                const QString &a4) const;

    // The searches return -1 when nothing is found, which is why a result has to be compared with
    // -1 and not used as a truth value: a match at the start is 0.
    int indexOf(QChar c, int from = 0, Qt::CaseSensitivity cs = Qt::CaseSensitive) const;
    int indexOf(const QString &s, int from = 0, Qt::CaseSensitivity cs = Qt::CaseSensitive) const;
    int indexOf(const QLatin1String &s, int from = 0,
                Qt::CaseSensitivity cs = Qt::CaseSensitive) const;
    // A negative from counts back from the end, so the default of -1 starts at the last character.
    int lastIndexOf(QChar c, int from = -1, Qt::CaseSensitivity cs = Qt::CaseSensitive) const;
    int lastIndexOf(const QString &s, int from = -1,
                    Qt::CaseSensitivity cs = Qt::CaseSensitive) const;
    int lastIndexOf(const QLatin1String &s, int from = -1,
                    Qt::CaseSensitivity cs = Qt::CaseSensitive) const;

    bool contains(QChar c, Qt::CaseSensitivity cs = Qt::CaseSensitive) const;
    bool contains(const QString &s, Qt::CaseSensitivity cs = Qt::CaseSensitive) const;
    bool contains(const QLatin1String &s, Qt::CaseSensitivity cs = Qt::CaseSensitive) const;
    int count(QChar c, Qt::CaseSensitivity cs = Qt::CaseSensitive) const;
    int count(const QString &s, Qt::CaseSensitivity cs = Qt::CaseSensitive) const;

    // Fields are numbered from 0 and negative numbers count from the right. For "a,b,c" split at
    // the comma, section(',', 1, 1) is "b", and with the default end of -1, section(',', 1) is
    // "b,c".
    QString section(QChar sep, int start, int end = -1, int flags = SectionDefault) const;
    QString section(const QString &in_sep, int start, int end = -1,
                    int flags = SectionDefault) const;

    QString left(int n) const;
    QString right(int n) const;
    // The default n of -1 takes the rest of the string: on "abcdef", mid(2, 3) is "cde" and mid(2)
    // is "cdef".
    QString mid(int position, int n = -1) const;
    // The Ref variants avoid copying the characters but point back at this string, so do not keep
    // the result of a call made on a temporary.
    QStringRef leftRef(int n) const;
    QStringRef rightRef(int n) const;
    QStringRef midRef(int position, int n = -1) const;

    bool startsWith(const QString &s, Qt::CaseSensitivity cs = Qt::CaseSensitive) const;
    bool startsWith(const QLatin1String &s, Qt::CaseSensitivity cs = Qt::CaseSensitive) const;
    bool startsWith(const QChar &c, Qt::CaseSensitivity cs = Qt::CaseSensitive) const;
    bool endsWith(const QString &s, Qt::CaseSensitivity cs = Qt::CaseSensitive) const;
    bool endsWith(const QLatin1String &s, Qt::CaseSensitivity cs = Qt::CaseSensitive) const;
    bool endsWith(const QChar &c, Qt::CaseSensitivity cs = Qt::CaseSensitive) const;

    QString leftJustified(int width, QChar fill = QLatin1Char(' '), bool trunc = false) const;
    QString rightJustified(int width, QChar fill = QLatin1Char(' '), bool trunc = false) const;

    // These conversions are const and return a new string; ignoring the result leaves the text as
    // it was. The editing functions further down, such as insert() and remove(), work in place and
    // return a reference to the string instead.
    QString toLower() const;
    QString toUpper() const;
    QString toCaseFolded() const;

    QString trimmed() const;
    QString simplified() const;

    QString &insert(int i, QChar c);
    QString &insert(int i, const QChar *uc, int len);
    QString &insert(int i, const QString &s);
    QString &insert(int i, const QLatin1String &s);
    QString &append(QChar c);
    QString &append(const QString &s);
    QString &append(const QStringRef &s);
    QString &append(const QLatin1String &s);
#ifndef QT_NO_CAST_FROM_ASCII
    QString &append(const QByteArray &s);
    QString &append(const char *s);
#endif
    QString &prepend(QChar c);
    QString &prepend(const QString &s);
    QString &prepend(const QLatin1String &s);
#ifndef QT_NO_CAST_FROM_ASCII
    QString &prepend(const QByteArray &s);
    QString &prepend(const char *s);
#endif

    inline QString &operator+=(QChar c) { return append(c); }
    // Needed because an enumerator would otherwise prefer the char overload, an integral
    // conversion that beats the conversion to QChar, and its code would be cut to one byte and
    // read through the codec.
    inline QString &operator+=(QChar::SpecialCharacter c) { return append(QChar(c)); }
    inline QString &operator+=(const QString &s) { return append(s); }
    inline QString &operator+=(const QStringRef &s) { return append(s); }
    inline QString &operator+=(const QLatin1String &s) { return append(s); }
#ifndef QT_NO_CAST_FROM_ASCII
    inline QString &operator+=(const QByteArray &s) { return append(s); }
    inline QString &operator+=(const char *s) { return append(s); }
    inline QString &operator+=(char c) { return append(QChar::fromAscii(c)); }
#endif

    QString &remove(int i, int len);
    QString &remove(QChar c, Qt::CaseSensitivity cs = Qt::CaseSensitive);
    QString &remove(const QString &s, Qt::CaseSensitivity cs = Qt::CaseSensitive);
    QString &replace(int i, int len, QChar after);
    QString &replace(int i, int len, const QChar *s, int slen);
    QString &replace(int i, int len, const QString &after);
    // Swapping one character for another keeps the length; the overloads that insert a string can
    // make the text longer or shorter, so positions found earlier may no longer fit.
    QString &replace(QChar before, QChar after, Qt::CaseSensitivity cs = Qt::CaseSensitive);
    QString &replace(QChar c, const QString &after, Qt::CaseSensitivity cs = Qt::CaseSensitive);
    QString &replace(const QString &before, const QString &after,
                     Qt::CaseSensitivity cs = Qt::CaseSensitive);
    QString &replace(const QLatin1String &before, const QLatin1String &after,
                     Qt::CaseSensitivity cs = Qt::CaseSensitive);

    QStringList split(const QString &sep, SplitBehavior behavior = KeepEmptyParts,
                      Qt::CaseSensitivity cs = Qt::CaseSensitive) const;
    QStringList split(QChar sep, SplitBehavior behavior = KeepEmptyParts,
                      Qt::CaseSensitivity cs = Qt::CaseSensitive) const;

    QString repeated(int times) const;

    const ushort *utf16() const;

    // The result is a QByteArray by value. A pointer from toUtf8().constData() dies with that
    // temporary at the end of the full expression, so keep the array in a variable if the bytes
    // are needed longer.
    QByteArray toAscii() const;
    QByteArray toLatin1() const;
    QByteArray toUtf8() const;
    QByteArray toLocal8Bit() const;
    std::string toStdString() const;

    // In these factories the default size of -1 means up to the terminating zero. Pass the size
    // for data that has no terminator.
    static QString fromAscii(const char *str, int size = -1);
    static QString fromLatin1(const char *str, int size = -1);
    static QString fromUtf8(const char *str, int size = -1);
    static QString fromLocal8Bit(const char *str, int size = -1);
    static QString fromUtf16(const ushort *unicode, int size = -1);
    static QString fromRawData(const QChar *unicode, int size);
    static QString fromStdString(const std::string &s);

    QString &setUnicode(const QChar *unicode, int size);
    // The cast relies on QChar having the same size and layout as one ushort unit; size counts
    // units, not bytes.
    inline QString &setUtf16(const ushort *utf16, int size)
    {
        return setUnicode(reinterpret_cast<const QChar *>(utf16), size);
    }

    int compare(const QString &s) const;
    int compare(const QString &s, Qt::CaseSensitivity cs) const;
    int compare(const QLatin1String &other, Qt::CaseSensitivity cs = Qt::CaseSensitive) const;
    int compare(const QStringRef &ref, Qt::CaseSensitivity cs = Qt::CaseSensitive) const;
    static inline int compare(const QString &s1, const QString &s2) { return s1.compare(s2); }
    static inline int compare(const QString &s1, const QString &s2, Qt::CaseSensitivity cs)
    {
        return s1.compare(s2, cs);
    }
    static inline int compare(const QString &s1, const QLatin1String &s2,
                              Qt::CaseSensitivity cs = Qt::CaseSensitive)
    {
        return s1.compare(s2, cs);
    }
    // The operands are swapped to reach the member overload, so the sign has to be flipped back:
    // if s2.compare(s1) is -1, s2 sorts first and the result here is 1, meaning s1 is the greater.
    static inline int compare(const QLatin1String &s1, const QString &s2,
                              Qt::CaseSensitivity cs = Qt::CaseSensitive)
    {
        return -s2.compare(s1, cs);
    }
    // Gives the same order as compare(); no locale enters into it.
    int localeAwareCompare(const QString &s) const { return compare(s); }
    static int localeAwareCompare(const QString &s1, const QString &s2) { return s1.compare(s2); }

    // A failed conversion returns 0, which looks the same as the text "0". Pass ok to tell them
    // apart; a null ok means no report is wanted.
    short toShort(bool *ok = 0, int base = 10) const;
    ushort toUShort(bool *ok = 0, int base = 10) const;
    int toInt(bool *ok = 0, int base = 10) const;
    uint toUInt(bool *ok = 0, int base = 10) const;
    long toLong(bool *ok = 0, int base = 10) const;
    ulong toULong(bool *ok = 0, int base = 10) const;
    qlonglong toLongLong(bool *ok = 0, int base = 10) const;
    qulonglong toULongLong(bool *ok = 0, int base = 10) const;
    float toFloat(bool *ok = 0) const;
    double toDouble(bool *ok = 0) const;

    QString &setNum(short n, int base = 10);
    QString &setNum(ushort n, int base = 10);
    QString &setNum(int n, int base = 10);
    QString &setNum(uint n, int base = 10);
    QString &setNum(long n, int base = 10);
    QString &setNum(ulong n, int base = 10);
    QString &setNum(qlonglong n, int base = 10);
    QString &setNum(qulonglong n, int base = 10);
    QString &setNum(float n, char f = 'g', int prec = 6);
    QString &setNum(double n, char f = 'g', int prec = 6);

    // There is no overload for short or float, as these promote to int and double and pick those
    // versions.
    static QString number(int n, int base = 10);
    static QString number(uint n, int base = 10);
    static QString number(long n, int base = 10);
    static QString number(ulong n, int base = 10);
    static QString number(qlonglong n, int base = 10);
    static QString number(qulonglong n, int base = 10);
    static QString number(double n, char f = 'g', int prec = 6);

    bool operator==(const QString &s) const;
    bool operator<(const QString &s) const;
    // Just == and < need a body of their own; the rest follow from them. a > b runs b < a, and a
    // <= b is the negation of that, so a change to operator< carries over to the whole set.
    inline bool operator>(const QString &s) const { return s < *this; }
    inline bool operator!=(const QString &s) const { return !operator==(s); }
    inline bool operator<=(const QString &s) const { return !operator>(s); }
    inline bool operator>=(const QString &s) const { return !operator<(s); }

    bool operator==(const QLatin1String &s) const;
    bool operator<(const QLatin1String &s) const;
    bool operator>(const QLatin1String &s) const;
    inline bool operator!=(const QLatin1String &s) const { return !operator==(s); }
    inline bool operator<=(const QLatin1String &s) const { return !operator>(s); }
    inline bool operator>=(const QLatin1String &s) const { return !operator<(s); }

#ifndef QT_NO_CAST_FROM_ASCII
    // Decodes s into a temporary QString for the comparison, so its outcome follows the C-string
    // codec. In a loop over fixed text, QLatin1String avoids that conversion step.
    inline bool operator==(const char *s) const { return *this == QString::fromAscii(s); }
    inline bool operator!=(const char *s) const { return !(*this == QString::fromAscii(s)); }
    inline bool operator<(const char *s) const { return *this < QString::fromAscii(s); }
    inline bool operator<=(const char *s) const { return *this <= QString::fromAscii(s); }
    inline bool operator>(const char *s) const { return *this > QString::fromAscii(s); }
    inline bool operator>=(const char *s) const { return *this >= QString::fromAscii(s); }

    inline bool operator==(const QByteArray &s) const { return *this == QString(s); }
    inline bool operator!=(const QByteArray &s) const { return !(*this == QString(s)); }
    inline bool operator<(const QByteArray &s) const { return *this < QString(s); }
    inline bool operator>(const QByteArray &s) const { return *this > QString(s); }
    inline bool operator<=(const QByteArray &s) const { return *this <= QString(s); }
    inline bool operator>=(const QByteArray &s) const { return *this >= QString(s); }
#endif

    // Iterators are plain pointers into the buffer, so a change that reallocates it leaves them
    // dangling. Fetch begin() and end() again after such a change.
    typedef QChar *iterator;
    typedef const QChar *const_iterator;
    typedef iterator Iterator;
    typedef const_iterator ConstIterator;
    iterator begin();
    const_iterator begin() const;
    const_iterator constBegin() const;
    iterator end();
    const_iterator end() const;
    const_iterator constEnd() const;

    typedef const QChar &const_reference;
    typedef QChar &reference;
    typedef QChar value_type;
    inline void push_back(QChar c) { append(c); }
    inline void push_back(const QString &s) { append(s); }
    inline void push_front(QChar c) { prepend(c); }
    inline void push_front(const QString &s) { prepend(s); }

    const QChar *unicode() const;
    QChar *data();
    const QChar *data() const;
    const QChar *constData() const;

    static const QString null_string;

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
// With the literal on the left, the operands are swapped and the operator mirrored, so "a" < s is
// evaluated as s > "a". Equality keeps its operator, as order does not matter there.
inline bool operator==(const char *s1, const QString &s2) { return s2 == s1; }
inline bool operator!=(const char *s1, const QString &s2) { return s2 != s1; }
inline bool operator<(const char *s1, const QString &s2) { return s2 > s1; }
inline bool operator>(const char *s1, const QString &s2) { return s2 < s1; }
inline bool operator<=(const char *s1, const QString &s2) { return s2 >= s1; }
inline bool operator>=(const char *s1, const QString &s2) { return s2 <= s1; }
#endif

inline bool operator==(const char *s1, const QLatin1String &s2) { return s2 == s1; }
inline bool operator!=(const char *s1, const QLatin1String &s2) { return s2 != s1; }
// In Latin-1 one byte is one character, so equal bytes mean equal text and neither side has to be
// converted to UTF-16.
inline bool operator==(const QLatin1String &s1, const QLatin1String &s2)
{
    return qstrcmp(s1.latin1(), s2.latin1()) == 0;
}
inline bool operator!=(const QLatin1String &s1, const QLatin1String &s2)
{
    return qstrcmp(s1.latin1(), s2.latin1()) != 0;
}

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

    inline const QString *string() const { return m_string; }
    inline int position() const { return m_position; }
    inline int size() const { return m_size; }
    inline int count() const { return m_size; }
    inline int length() const { return m_size; }

    inline QStringRef &operator=(const QString *string)
    {
        m_string = string;
        m_position = 0;
        m_size = string ? string->size() : 0;
        return *this;
    }

    const QChar *unicode() const;
    inline const QChar *data() const { return unicode(); }
    inline const QChar *constData() const { return unicode(); }

    QByteArray toAscii() const;
    QByteArray toLatin1() const;
    QByteArray toUtf8() const;
    QByteArray toLocal8Bit() const;

    // Lets go of the string and touches no characters, since the reference does not own them.
    inline void clear()
    {
        m_string = 0;
        m_position = m_size = 0;
    }
    QString toString() const;
    inline bool isEmpty() const { return m_size == 0; }
    bool isNull() const;

    QStringRef appendTo(QString *string) const;

    const QChar at(int i) const;

    int compare(const QString &s, Qt::CaseSensitivity cs = Qt::CaseSensitive) const;
    int compare(const QStringRef &s, Qt::CaseSensitivity cs = Qt::CaseSensitive) const;
    int compare(QLatin1String s, Qt::CaseSensitivity cs = Qt::CaseSensitive) const;
    static int compare(const QStringRef &s1, const QString &s2,
                       Qt::CaseSensitivity cs = Qt::CaseSensitive);
    static int compare(const QStringRef &s1, const QStringRef &s2,
                       Qt::CaseSensitivity cs = Qt::CaseSensitive);
    static int compare(const QStringRef &s1, QLatin1String s2,
                       Qt::CaseSensitivity cs = Qt::CaseSensitive);

    bool startsWith(const QString &s, Qt::CaseSensitivity cs = Qt::CaseSensitive) const;
    bool startsWith(QLatin1String s, Qt::CaseSensitivity cs = Qt::CaseSensitive) const;
    bool endsWith(const QString &s, Qt::CaseSensitivity cs = Qt::CaseSensitive) const;
    bool endsWith(QLatin1String s, Qt::CaseSensitivity cs = Qt::CaseSensitive) const;
    int indexOf(const QString &s, int from = 0, Qt::CaseSensitivity cs = Qt::CaseSensitive) const;
    int indexOf(QChar c, int from = 0, Qt::CaseSensitivity cs = Qt::CaseSensitive) const;
    bool contains(const QString &s, Qt::CaseSensitivity cs = Qt::CaseSensitive) const;
    bool contains(QChar c, Qt::CaseSensitivity cs = Qt::CaseSensitive) const;

private:
    // Address of the QString object, not of its characters, and not owned. The string must
    // therefore stay alive and in place while the reference is used.
    const QString *m_string;
    int m_position;
    int m_size;
};

Q_CORE_EXPORT bool operator==(const QStringRef &s1, const QStringRef &s2);
// Mixed comparisons are reduced to the few exported functions. Operands are swapped when the
// QStringRef stands on the left of another type, so ref == str runs str == ref.
inline bool operator!=(const QStringRef &s1, const QStringRef &s2) { return !(s1 == s2); }
Q_CORE_EXPORT bool operator==(const QString &s1, const QStringRef &s2);
inline bool operator!=(const QString &s1, const QStringRef &s2) { return !(s1 == s2); }
inline bool operator==(const QStringRef &s1, const QString &s2) { return s2 == s1; }
inline bool operator!=(const QStringRef &s1, const QString &s2) { return s2 != s1; }
Q_CORE_EXPORT bool operator==(const QLatin1String &s1, const QStringRef &s2);
inline bool operator!=(const QLatin1String &s1, const QStringRef &s2) { return !(s1 == s2); }
inline bool operator==(const QStringRef &s1, const QLatin1String &s2) { return s2 == s1; }
inline bool operator!=(const QStringRef &s1, const QLatin1String &s2) { return s2 != s1; }
Q_CORE_EXPORT bool operator<(const QStringRef &s1, const QStringRef &s2);
// Ordering between two references rests on operator< alone: s1 > s2 runs s2 < s1, and <= and >=
// negate the opposite test.
inline bool operator>(const QStringRef &s1, const QStringRef &s2) { return s2 < s1; }
inline bool operator<=(const QStringRef &s1, const QStringRef &s2) { return !(s1 > s2); }
inline bool operator>=(const QStringRef &s1, const QStringRef &s2) { return !(s1 < s2); }
#ifndef QT_NO_CAST_FROM_ASCII
// The char text is decoded with fromAscii() first, and the resulting temporary is compared as a
// QString, so the codec matters here too.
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
