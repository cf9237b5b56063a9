// QByteArray: a deep-copied, always terminated byte buffer.
#include <QByteArray>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// A null string sorts before a non-null one and two nulls compare equal, so strcmp() is never
// handed a null pointer.
int qstrcmp(const char *str1, const char *str2)
{
    return (str1 && str2) ? strcmp(str1, str2) : (str1 ? 1 : (str2 ? -1 : 0));
}

QByteArray::QByteArray() : buf(nullptr), len(0), cap(0) {}

QByteArray::QByteArray(const char *str) : buf(nullptr), len(0), cap(0)
{
    if (str)
        setBytes(str, int(strlen(str)));
}

// Null data leaves the array null whatever the size, while non-null data with size 0 gives an
// empty array that owns a buffer. A negative size means the data is zero-terminated and gets
// measured.
QByteArray::QByteArray(const char *data, int size) : buf(nullptr), len(0), cap(0)
{
    if (data) {
        if (size < 0)
            size = int(strlen(data));
        setBytes(data, size);
    }
}

QByteArray::QByteArray(const QByteArray &other) : buf(nullptr), len(0), cap(0)
{
    if (other.buf)
        setBytes(other.buf, other.len);
}

QByteArray::~QByteArray() { free(buf); }

QByteArray &QByteArray::operator=(const QByteArray &other)
{
    if (this != &other) {
        // Assigning a null array frees the buffer, so the target becomes null too and not merely
        // empty.
        if (!other.buf) {
            free(buf);
            buf = nullptr;
            len = cap = 0;
        } else {
            setBytes(other.buf, other.len);
        }
    }
    return *this;
}

// Replaces the contents. cap counts usable bytes without the terminator, hence the extra byte
// allocated here and in reserve().
void QByteArray::setBytes(const char *data, int size)
{
    if (size < 0)
        size = 0;
    // Data that points into the current buffer also takes this path: its bytes are copied to the
    // new block before the old one is freed.
    if (!buf || size > cap || (data >= buf && data <= buf + len)) {
        char *n = static_cast<char *>(malloc(size_t(size) + 1));
        if (!n)
            abort();
        if (size)
            memcpy(n, data, size_t(size));
        free(buf);
        buf = n;
        cap = size;
    } else if (size) {
        memmove(buf, data, size_t(size));
    }
    len = size;
    buf[len] = 0;
}

// Never shrinks the buffer and never changes len. A first allocation writes the terminator, so the
// result is a valid empty string.
void QByteArray::reserve(int size)
{
    if (size < 0)
        size = 0;
    if (buf && size <= cap)
        return;
    char *n = static_cast<char *>(realloc(buf, size_t(size) + 1));
    if (!n)
        abort();
    if (!buf)
        n[0] = 0;
    buf = n;
    cap = size;
}

// Added bytes are left uninitialised for the caller to fill; just the terminator is written.
void QByteArray::resize(int size)
{
    if (size < 0)
        size = 0;
    // At least doubles the capacity, so repeated appends seldom reallocate: with cap 10, asking
    // for 11 reserves 20 and asking for 25 reserves 25.
    if (size > cap || !buf)
        reserve(size > cap * 2 ? size : cap * 2);
    len = size;
    buf[len] = 0;
}

// Returns to the null state, unlike resize(0), which keeps a buffer.
void QByteArray::clear()
{
    free(buf);
    buf = nullptr;
    len = cap = 0;
}

void QByteArray::truncate(int pos)
{
    if (pos < len)
        resize(pos < 0 ? 0 : pos);
}

// Null arrays hand out this byte through constData(), so strlen() and memcmp() get a readable,
// terminated string.
static char emptyBytes[1] = {0};

// A null array gets a buffer here and is empty, no longer null, afterwards.
char *QByteArray::data()
{
    if (!buf)
        reserve(0);
    return buf;
}

const char *QByteArray::constData() const { return buf ? buf : emptyBytes; }

char QByteArray::at(int i) const { return (i >= 0 && i < len) ? buf[i] : '\0'; }

// An index at or past the end grows the array even for a read, which can move the buffer and
// invalidate earlier pointers and references.
char &QByteArray::operator[](int i)
{
    if (i >= len)
        resize(i + 1);
    return data()[i];
}
char &QByteArray::operator[](uint i) { return operator[](int(i)); }

static int findBytes(const char *hay, int hlen, const char *needle, int nlen, int from)
{
    // A negative start counts from the end: -2 in 5 bytes starts at 3. One that reaches before the
    // beginning starts at 0.
    if (from < 0)
        from = qMax(from + hlen, 0);
    if (nlen == 0)
        return from <= hlen ? from : -1;
    for (int i = from; i + nlen <= hlen; ++i)
        if (memcmp(hay + i, needle, size_t(nlen)) == 0)
            return i;
    return -1;
}

static int findBytesBack(const char *hay, int hlen, const char *needle, int nlen, int from)
{
    if (from < 0)
        from += hlen;
    // Keeps the compare from reading past the end. A needle longer than the data makes from
    // negative, and the loop does not run.
    if (from > hlen - nlen)
        from = hlen - nlen;
    for (int i = from; i >= 0; --i)
        if (memcmp(hay + i, needle, size_t(nlen)) == 0)
            return i;
    return -1;
}

int QByteArray::indexOf(char c, int from) const { return findBytes(constData(), len, &c, 1, from); }
int QByteArray::indexOf(const char *c, int from) const
{
    return findBytes(constData(), len, c, int(qstrlen(c)), from);
}
int QByteArray::indexOf(const QByteArray &a, int from) const
{
    return findBytes(constData(), len, a.constData(), a.len, from);
}
int QByteArray::lastIndexOf(char c, int from) const
{
    return findBytesBack(constData(), len, &c, 1, from);
}

QByteArray QByteArray::left(int n) const
{
    // A negative or too large count yields the whole array.
    if (n >= len || n < 0)
        return *this;
    return QByteArray(constData(), n);
}

QByteArray QByteArray::mid(int index, int n) const
{
    if (!buf || index > len)
        return QByteArray();
    // A negative index uses up part of the count: mid(-2, 5) on a longer array gives its first 3
    // bytes.
    if (index < 0) {
        if (n >= 0)
            n += index;
        index = 0;
    }
    if (n < 0 || n > len - index)
        n = len - index;
    if (index == 0 && n == len)
        return *this;
    return QByteArray(constData() + index, qMax(n, 0));
}

bool QByteArray::startsWith(const QByteArray &a) const
{
    return a.len <= len && memcmp(constData(), a.constData(), size_t(a.len)) == 0;
}
bool QByteArray::startsWith(char c) const { return len > 0 && buf[0] == c; }
bool QByteArray::startsWith(const char *c) const { return startsWith(QByteArray(c)); }
bool QByteArray::endsWith(char c) const { return len > 0 && buf[len - 1] == c; }

static bool isAsciiSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

QByteArray &QByteArray::insert(int i, const char *s, int n)
{
    if (i < 0 || !s || n <= 0) {
        // Inserting nothing from a non-null pointer still turns a null array into an empty one.
        if (!buf && s)
            reserve(0);
        return *this;
    }
    // s may point into this array's own buffer, which resize() can free and memmove() can
    // overwrite, so its bytes are copied out first.
    std::string copy(s, size_t(n));
    int old = len;
    if (i > old)
        resize(i);
    old = len;
    resize(old + n);
    // Opens the gap before filling it: inserting 2 bytes at 1 in "abc" moves "bc" from 1 to 3. The
    // regions may overlap, so memcpy() would not do.
    memmove(buf + i + n, buf + i, size_t(old - i));
    memcpy(buf + i, copy.data(), size_t(n));
    return *this;
}

QByteArray &QByteArray::insert(int i, const QByteArray &a)
{
    if (a.isNull())
        return *this;
    return insert(i, a.constData(), a.len);
}

QByteArray &QByteArray::append(const char *s, int n)
{
    if (s && n < 0)
        n = int(strlen(s));
    if (s && !buf)
        reserve(0);
    return insert(len, s, n);
}
QByteArray &QByteArray::append(char c) { return append(&c, 1); }
QByteArray &QByteArray::append(const char *s) { return append(s, int(qstrlen(s))); }
QByteArray &QByteArray::append(const QByteArray &a)
{
    if (a.isNull())
        return *this;
    if (!buf) {
        *this = a;
        return *this;
    }
    return append(a.constData(), a.len);
}

QByteArray &QByteArray::remove(int index, int n)
{
    if (n <= 0 || index < 0 || index >= len)
        return *this;
    if (index + n >= len) {
        resize(index);
    } else {
        memmove(buf + index, buf + index + n, size_t(len - index - n));
        resize(len - n);
    }
    return *this;
}

QByteArray &QByteArray::replace(int index, int n, const QByteArray &s)
{
    // s may be this very array, which remove() is about to change.
    QByteArray copy(s);
    remove(index, n);
    return insert(index, copy);
}

// Shared by QByteArray and QString: parses a whole number in the given base
// (0: C prefixes), with optional surrounding white space.
bool qt_parse_integer(const char *s, int base, bool isSigned, qlonglong *sv, qulonglong *uv)
{
    if (!s || (base != 0 && (base < 2 || base > 36)))
        return false;
    while (isAsciiSpace(*s))
        ++s;
    if (!*s)
        return false;
    // strtoull() accepts a minus sign and wraps the value, so "-1" has to be refused here.
    if (!isSigned && *s == '-')
        return false;
    char *end = nullptr;
    // The C functions set errno on overflow but do not clear it on success, so a stale value would
    // look like a failure.
    errno = 0;
    if (isSigned)
        *sv = strtoll(s, &end, base);
    else
        *uv = strtoull(s, &end, base);
    if (errno != 0 || end == s)
        return false;
    // After trailing white space the string must end: "42 " passes, "42x" does not.
    while (isAsciiSpace(*end))
        ++end;
    return *end == 0;
}

template <typename T>
static T toSigned(const QByteArray &a, bool *ok, int base, qlonglong min, qlonglong max)
{
    qlonglong v = 0;
    qulonglong u = 0;
    // The range test comes before the cast, so a narrower T cannot cut the value. The parser stops
    // at the first zero byte; comparing strlen() with size() rejects arrays that hold one inside.
    bool good = qt_parse_integer(a.constData(), base, true, &v, &u) && v >= min && v <= max &&
                int(strlen(a.constData())) == a.size();
    if (ok)
        *ok = good;
    return good ? T(v) : T(0);
}

template <typename T>
static T toUnsigned(const QByteArray &a, bool *ok, int base, qulonglong max)
{
    qlonglong v = 0;
    qulonglong u = 0;
    bool good = qt_parse_integer(a.constData(), base, false, &v, &u) && u <= max &&
                int(strlen(a.constData())) == a.size();
    if (ok)
        *ok = good;
    return good ? T(u) : T(0);
}

std::string qt_format_unsigned(qulonglong n, int base)
{
    if (base < 2 || base > 36)
        base = 10;
    std::string s;
    // The body runs once even for 0, giving "0". Digits come out lowest first and go in front: 255
    // in base 16 gives "f", then "ff".
    do {
        int d = int(n % qulonglong(base));
        s.insert(s.begin(), char(d < 10 ? '0' + d : 'a' + d - 10));
        n /= qulonglong(base);
    } while (n);
    return s;
}

std::string qt_format_signed(qlonglong n, int base)
{
    // Negates in unsigned arithmetic, because negating the smallest qlonglong would overflow.
    if (n < 0)
        return "-" + qt_format_unsigned(qulonglong(0) - qulonglong(n), base);
    return qt_format_unsigned(qulonglong(n), base);
}

std::string qt_format_double(double n, char f, int prec)
{
    // Builds a format such as "%.*f", where the '*' takes the precision from the argument list. An
    // unknown letter falls back to 'g'.
    char fmt[8] = {'%', '.', '*', f, 0};
    if (f != 'e' && f != 'E' && f != 'f' && f != 'g' && f != 'G')
        fmt[3] = 'g';
    char b[512];
    snprintf(b, sizeof b, fmt, prec < 0 ? 6 : prec, n);
    return b;
}

QByteArray &QByteArray::setNum(int n, int base) { return setNum(qlonglong(n), base); }
QByteArray &QByteArray::setNum(qlonglong n, int base)
{
    std::string s = qt_format_signed(n, base);
    setBytes(s.data(), int(s.size()));
    return *this;
}

QByteArray QByteArray::number(int n, int base) { return QByteArray().setNum(n, base); }
QByteArray QByteArray::number(qlonglong n, int base) { return QByteArray().setNum(n, base); }

bool operator==(const QByteArray &a1, const QByteArray &a2)
{
    return a1.size() == a2.size() && memcmp(a1.constData(), a2.constData(), size_t(a1.size())) == 0;
}
bool operator==(const QByteArray &a1, const char *a2)
{
    // A null a2 equals an empty array. The length test tells an array with an embedded zero from
    // its prefix, which qstrcmp() alone would call equal.
    return a2 ? qstrcmp(a1.constData(), a2) == 0 && int(strlen(a2)) == a1.size() : a1.isEmpty();
}
bool operator==(const char *a1, const QByteArray &a2) { return a2 == a1; }

// Orders by the common prefix, then puts the shorter one first: "ab" against "abc" gives -1.
// memcmp() compares unsigned bytes, so those above 0x7f sort after ASCII.
static int compareBytes(const char *a, int alen, const char *b, int blen)
{
    int c = memcmp(a, b, size_t(qMin(alen, blen)));
    return c ? c : alen - blen;
}

bool operator<(const QByteArray &a1, const QByteArray &a2)
{
    return compareBytes(a1.constData(), a1.size(), a2.constData(), a2.size()) < 0;
}
bool operator<(const QByteArray &a1, const char *a2)
{
    return compareBytes(a1.constData(), a1.size(), a2 ? a2 : "", int(qstrlen(a2))) < 0;
}
bool operator<(const char *a1, const QByteArray &a2)
{
    return compareBytes(a1 ? a1 : "", int(qstrlen(a1)), a2.constData(), a2.size()) < 0;
}
