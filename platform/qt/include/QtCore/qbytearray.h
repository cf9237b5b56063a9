/*
 * Declares a byte array that can stand in for a C string, with the comparisons and concatenations
 * that go with it. Text comes in through the constructors and append() and goes out through
 * constData() or the implicit pointer conversions. The += operators forward to append(), and the +
 * operators build on them with a temporary copy. Of the comparisons, only == and < are declared
 * for definition elsewhere; the others are derived from them inline.
 */
#ifndef QBYTEARRAY_H
#define QBYTEARRAY_H

#include "qglobal.h"
#include "qnamespace.h"

#include <string.h>

class QString;

// Unlike strlen, accepts a null pointer and gives 0 for it.
inline uint qstrlen(const char *str) { return str ? uint(strlen(str)) : 0; }
Q_CORE_EXPORT int qstrcmp(const char *str1, const char *str2);

// A byte array that is always followed by a terminating '\0'. A default
// constructed array is null; an array of no bytes made from "" is empty
// but not null. Copies are deep.
class Q_CORE_EXPORT QByteArray
{
public:
    QByteArray();
    QByteArray(const char *str);
    // The length is given, so the data may contain zero bytes and needs no terminator.
    QByteArray(const char *data, int size);
    QByteArray(const QByteArray &other);
    ~QByteArray();

    QByteArray &operator=(const QByteArray &other);

    inline int size() const { return len; }
    inline bool isEmpty() const { return len == 0; }
    inline bool isNull() const { return buf == 0; }
    void resize(int size);
    void reserve(int size);

    void clear();
    void truncate(int pos);

    char *data();
    const char *constData() const;
#ifndef QT_NO_CAST_FROM_BYTEARRAY
    // Lets an array be passed where a C string is expected. The pointer refers to the array's own
    // buffer, so it must not be used after the array is changed or destroyed.
    inline operator const char *() const { return constData(); }
    inline operator const void *() const { return constData(); }
#endif

    char at(int i) const;
    char &operator[](int i);
    // With the int overload alone, an unsigned index would be ambiguous with the built-in
    // subscript on the converted const char pointer.
    char &operator[](uint i);

    int indexOf(char c, int from = 0) const;
    int indexOf(const char *c, int from = 0) const;
    int indexOf(const QByteArray &a, int from = 0) const;
    int lastIndexOf(char c, int from = -1) const;

    QByteArray left(int len) const;
    QByteArray mid(int index, int len = -1) const;

    bool startsWith(const QByteArray &a) const;
    bool startsWith(char c) const;
    bool startsWith(const char *c) const;
    bool endsWith(char c) const;

    QByteArray &append(char c);
    QByteArray &append(const char *s);
    QByteArray &append(const char *s, int len);
    QByteArray &append(const QByteArray &a);
    QByteArray &insert(int i, const char *s, int len);
    QByteArray &insert(int i, const QByteArray &a);
    QByteArray &remove(int index, int len);
    QByteArray &replace(int index, int len, const QByteArray &s);

    inline QByteArray &operator+=(char c) { return append(c); }
    inline QByteArray &operator+=(const char *s) { return append(s); }
    inline QByteArray &operator+=(const QByteArray &a) { return append(a); }

    QByteArray &setNum(int n, int base = 10);
    QByteArray &setNum(qlonglong n, int base = 10);

    static QByteArray number(int n, int base = 10);
    static QByteArray number(qlonglong n, int base = 10);

private:
    // Private, so code outside the class that selects this conversion does not compile.
    operator QNoImplicitBoolCast() const;  // declared only: see qglobal.h
    void setBytes(const char *data, int size);

    char *buf;  // null for a null array; otherwise len bytes plus '\0'
    int len;
    int cap;
};

// Free functions, so that a C string can stand on the left as well. The const char * overloads
// match exactly; without them, array == "x" would be ambiguous between converting the string and
// converting the array.
Q_CORE_EXPORT bool operator==(const QByteArray &a1, const QByteArray &a2);
Q_CORE_EXPORT bool operator==(const QByteArray &a1, const char *a2);
Q_CORE_EXPORT bool operator==(const char *a1, const QByteArray &a2);
Q_CORE_EXPORT bool operator<(const QByteArray &a1, const QByteArray &a2);
Q_CORE_EXPORT bool operator<(const QByteArray &a1, const char *a2);
Q_CORE_EXPORT bool operator<(const char *a1, const QByteArray &a2);

inline bool operator!=(const QByteArray &a1, const QByteArray &a2) { return !(a1 == a2); }
inline bool operator!=(const QByteArray &a1, const char *a2) { return !(a1 == a2); }
inline bool operator!=(const char *a1, const QByteArray &a2) { return !(a1 == a2); }
// Swaps the operands, and with them the overload: an array > a C string calls the < that takes the
// C string first.
inline bool operator>(const QByteArray &a1, const QByteArray &a2) { return a2 < a1; }
inline bool operator>(const QByteArray &a1, const char *a2) { return a2 < a1; }
inline bool operator>(const char *a1, const QByteArray &a2) { return a2 < a1; }
// Rests on < being false for equal arrays: for "ab" <= "ab", "ab" < "ab" is false, so the result
// is true.
inline bool operator<=(const QByteArray &a1, const QByteArray &a2) { return !(a2 < a1); }
inline bool operator<=(const QByteArray &a1, const char *a2) { return !(a2 < a1); }
inline bool operator<=(const char *a1, const QByteArray &a2) { return !(a2 < a1); }
inline bool operator>=(const QByteArray &a1, const QByteArray &a2) { return !(a1 < a2); }
inline bool operator>=(const QByteArray &a1, const char *a2) { return !(a1 < a2); }
inline bool operator>=(const char *a1, const QByteArray &a2) { return !(a1 < a2); }

inline const QByteArray operator+(const QByteArray &a1, const QByteArray &a2)
{
    // The append goes to a temporary copy, so a1 is unchanged; the result is copied out before the
    // temporary ends.
    return QByteArray(a1) += a2;
}
inline const QByteArray operator+(const QByteArray &a1, const char *a2) { return QByteArray(a1) += a2; }
inline const QByteArray operator+(const QByteArray &a1, char a2) { return QByteArray(a1) += a2; }
inline const QByteArray operator+(const char *a1, const QByteArray &a2) { return QByteArray(a1) += a2; }
// The length 1 is needed because a single char has no terminating zero after it.
inline const QByteArray operator+(char a1, const QByteArray &a2) { return QByteArray(&a1, 1) += a2; }

#endif
