/*
 * Declares a byte string that owns its buffer, plus C-string helpers. Much of the inline code is
 * thin forwarding: operator+= and push_back go to append, and operator+ copies its left side and
 * then uses +=. The comparisons rest on the == and < overloads, and the iterators are plain
 * pointers computed from data() and len. A change to append, data(), == or < therefore changes the
 * functions built on them too.
 */
#ifndef QBYTEARRAY_H
#define QBYTEARRAY_H

#include "qglobal.h"
#include "qnamespace.h"

#include <string.h>

class QString;

Q_CORE_EXPORT char *qstrdup(const char *);
// A null pointer counts as an empty string here, whereas strlen must not be given one. The length
// is narrowed to uint.
inline uint qstrlen(const char *str) { return str ? uint(strlen(str)) : 0; }
Q_CORE_EXPORT int qstrcmp(const char *str1, const char *str2);
Q_CORE_EXPORT int qstricmp(const char *, const char *);
Q_CORE_EXPORT int qstrnicmp(const char *, const char *, uint len);
// Null pointers are ordered, not dereferenced: null against null gives 0, null against a string
// gives -1, and a string against null gives 1. A null pointer therefore sorts before "", and
// strncmp only sees two real strings.
inline int qstrncmp(const char *str1, const char *str2, uint len)
{
    return (str1 && str2) ? strncmp(str1, str2, len) : (str1 ? 1 : (str2 ? -1 : 0));
}

// A byte array that is always followed by a terminating '\0'. A default
// constructed array is null; an array of no bytes made from "" is empty
// but not null. Copies are deep.
class Q_CORE_EXPORT QByteArray
{
public:
    QByteArray();
    // Not explicit, so a C string converts by itself where a const QByteArray & is expected, as in
    // fromHex("0a").
    QByteArray(const char *str);
    // Takes the length from the caller, so the data needs no terminator; operator+(char, const
    // QByteArray &) relies on this.
    QByteArray(const char *data, int size);
    QByteArray(int size, char c);
    QByteArray(const QByteArray &other);
    ~QByteArray();

    QByteArray &operator=(const QByteArray &other);
    QByteArray &operator=(const char *str);

    inline int size() const { return len; }
    inline int length() const { return len; }
    inline int count() const { return len; }
    // Tests only the length, so it is true for a null array and for one made from "". Use isNull()
    // to tell the two apart.
    inline bool isEmpty() const { return len == 0; }
    inline bool isNull() const { return buf == 0; }
    void resize(int size);
    void reserve(int size);
    // Does nothing, so capacity() stays as it was after the call.
    void squeeze() {}
    int capacity() const { return cap; }

    QByteArray &fill(char c, int size = -1);
    void clear();
    void truncate(int pos);
    void chop(int n);

    char *data();
    const char *data() const;
    const char *constData() const;
#ifndef QT_NO_CAST_FROM_BYTEARRAY
    // The pointer refers to the array's own storage. One taken from a temporary, such as the
    // result of operator+, dangles once the full expression ends.
    inline operator const char *() const { return constData(); }
    inline operator const void *() const { return constData(); }
#endif
    // Copies are deep, so no other array can share this buffer: there is nothing to detach from,
    // and isDetached() can answer true unconditionally.
    void detach() {}
    bool isDetached() const { return true; }

    char at(int i) const;
    char operator[](int i) const;
    char operator[](uint i) const;
    // The non-const overloads return a reference into the array for writing, while the const ones
    // return the byte by value.
    char &operator[](int i);
    char &operator[](uint i);

    int indexOf(char c, int from = 0) const;
    int indexOf(const char *c, int from = 0) const;
    int indexOf(const QByteArray &a, int from = 0) const;
    int lastIndexOf(char c, int from = -1) const;
    int lastIndexOf(const char *c, int from = -1) const;
    int lastIndexOf(const QByteArray &a, int from = -1) const;

    bool contains(char c) const;
    bool contains(const char *a) const;
    bool contains(const QByteArray &a) const;
    int count(char c) const;
    int count(const char *a) const;
    int count(const QByteArray &a) const;

    QByteArray left(int len) const;
    QByteArray right(int len) const;
    QByteArray mid(int index, int len = -1) const;

    bool startsWith(const QByteArray &a) const;
    bool startsWith(char c) const;
    bool startsWith(const char *c) const;
    bool endsWith(const QByteArray &a) const;
    bool endsWith(char c) const;
    bool endsWith(const char *c) const;

    QByteArray toLower() const;
    QByteArray toUpper() const;
    QByteArray trimmed() const;
    QByteArray simplified() const;

    QByteArray &prepend(char c);
    QByteArray &prepend(const char *s);
    QByteArray &prepend(const char *s, int len);
    QByteArray &prepend(const QByteArray &a);
    QByteArray &append(char c);
    QByteArray &append(const char *s);
    QByteArray &append(const char *s, int len);
    QByteArray &append(const QByteArray &a);
    QByteArray &insert(int i, char c);
    QByteArray &insert(int i, const char *s);
    QByteArray &insert(int i, const char *s, int len);
    QByteArray &insert(int i, const QByteArray &a);
    QByteArray &remove(int index, int len);
    QByteArray &replace(int index, int len, const char *s);
    QByteArray &replace(int index, int len, const QByteArray &s);
    QByteArray &replace(char before, char after);
    QByteArray &replace(const QByteArray &before, const QByteArray &after);
    QByteArray &replace(const char *before, const char *after);

    QByteArray repeated(int times) const;

    inline QByteArray &operator+=(char c) { return append(c); }
    inline QByteArray &operator+=(const char *s) { return append(s); }
    inline QByteArray &operator+=(const QByteArray &a) { return append(a); }

    short toShort(bool *ok = 0, int base = 10) const;
    ushort toUShort(bool *ok = 0, int base = 10) const;
    int toInt(bool *ok = 0, int base = 10) const;
    uint toUInt(bool *ok = 0, int base = 10) const;
    long toLong(bool *ok = 0, int base = 10) const;
    ulong toULong(bool *ok = 0, int base = 10) const;
    qlonglong toLongLong(bool *ok = 0, int base = 10) const;
    qulonglong toULongLong(bool *ok = 0, int base = 10) const;
    double toDouble(bool *ok = 0) const;
    QByteArray toHex() const;

    // There is no overload for long: such an argument converts equally well to int, uint, the
    // 64-bit types and double, so the call is ambiguous and needs a cast. The same holds for
    // number().
    QByteArray &setNum(int n, int base = 10);
    QByteArray &setNum(uint n, int base = 10);
    QByteArray &setNum(qlonglong n, int base = 10);
    QByteArray &setNum(qulonglong n, int base = 10);
    QByteArray &setNum(double n, char f = 'g', int prec = 6);
    QByteArray &setRawData(const char *a, uint n);

    static QByteArray number(int n, int base = 10);
    static QByteArray number(uint n, int base = 10);
    static QByteArray number(qlonglong n, int base = 10);
    static QByteArray number(qulonglong n, int base = 10);
    static QByteArray number(double n, char f = 'g', int prec = 6);
    static QByteArray fromRawData(const char *data, int size);
    static QByteArray fromHex(const QByteArray &hexEncoded);

    typedef char *iterator;
    typedef const char *const_iterator;
    typedef iterator Iterator;
    typedef const_iterator ConstIterator;
    // Iterators are raw pointers into the buffer, so any change that reallocates it leaves them
    // dangling. Fetch begin() and end() again after appending or inserting.
    iterator begin() { return data(); }
    const_iterator begin() const { return data(); }
    const_iterator constBegin() const { return data(); }
    iterator end() { return data() + len; }
    const_iterator end() const { return data() + len; }
    const_iterator constEnd() const { return data() + len; }

    typedef const char &const_reference;
    typedef char &reference;
    typedef char value_type;
    void push_back(char c) { append(c); }
    void push_back(const char *c) { append(c); }
    void push_back(const QByteArray &a) { append(a); }
    inline bool empty() const { return len == 0; }

private:
    // Competes with the two public pointer conversions, which makes a truth test of an array
    // ambiguous. With QT_NO_CAST_FROM_BYTEARRAY defined those two are gone, and the test then
    // fails because this one is private.
    operator QNoImplicitBoolCast() const;  // declared only: see qglobal.h
    void setBytes(const char *data, int size);

    char *buf;  // null for a null array; otherwise len bytes plus '\0'
    int len;
    int cap;
};

// These six operators carry the whole set of comparisons. The mixed forms let a C string stand on
// either side.
Q_CORE_EXPORT bool operator==(const QByteArray &a1, const QByteArray &a2);
Q_CORE_EXPORT bool operator==(const QByteArray &a1, const char *a2);
Q_CORE_EXPORT bool operator==(const char *a1, const QByteArray &a2);
Q_CORE_EXPORT bool operator<(const QByteArray &a1, const QByteArray &a2);
Q_CORE_EXPORT bool operator<(const QByteArray &a1, const char *a2);
Q_CORE_EXPORT bool operator<(const char *a1, const QByteArray &a2);

inline bool operator!=(const QByteArray &a1, const QByteArray &a2) { return !(a1 == a2); }
inline bool operator!=(const QByteArray &a1, const char *a2) { return !(a1 == a2); }
inline bool operator!=(const char *a1, const QByteArray &a2) { return !(a1 == a2); }
// Derived by swapping the operands: a > b is b < a, and a <= b is !(b < a). The operators stay
// consistent with each other as long as < is a strict ordering that agrees with ==.
inline bool operator>(const QByteArray &a1, const QByteArray &a2) { return a2 < a1; }
inline bool operator>(const QByteArray &a1, const char *a2) { return a2 < a1; }
inline bool operator>(const char *a1, const QByteArray &a2) { return a2 < a1; }
inline bool operator<=(const QByteArray &a1, const QByteArray &a2) { return !(a2 < a1); }
inline bool operator<=(const QByteArray &a1, const char *a2) { return !(a2 < a1); }
inline bool operator<=(const char *a1, const QByteArray &a2) { return !(a2 < a1); }
inline bool operator>=(const QByteArray &a1, const QByteArray &a2) { return !(a1 < a2); }
inline bool operator>=(const QByteArray &a1, const char *a2) { return !(a1 < a2); }
inline bool operator>=(const char *a1, const QByteArray &a2) { return !(a1 < a2); }

// Appends to a temporary copy, so neither operand changes: "ab" + "cd" copies "ab" and extends the
// copy to "abcd". The const result cannot be assigned to or modified by mistake.
inline const QByteArray operator+(const QByteArray &a1, const QByteArray &a2)
{
    return QByteArray(a1) += a2;
}
inline const QByteArray operator+(const QByteArray &a1, const char *a2) { return QByteArray(a1) += a2; }
inline const QByteArray operator+(const QByteArray &a1, char a2) { return QByteArray(a1) += a2; }
inline const QByteArray operator+(const char *a1, const QByteArray &a2) { return QByteArray(a1) += a2; }
// The explicit length of 1 is needed because a lone char has no '\0' after it.
inline const QByteArray operator+(char a1, const QByteArray &a2) { return QByteArray(&a1, 1) += a2; }

#endif
