// QByteArray: a deep-copied, always terminated byte buffer.
#include <QByteArray>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// Implements a byte array that owns one malloc'd buffer, along with C string helpers and the
// number parsing and formatting behind its conversions. A null buf marks a null array, which
// differs from an empty one that holds just a terminator. Content enters mainly through setBytes
// and insert, while reserve and resize manage capacity; each keeps a zero byte at buf[len], so the
// buffer is one byte larger than cap. Searches and comparisons go through constData(), which
// yields a valid pointer even for a null array.
char *qstrdup(const char *src)
{
    if (!src)
        return nullptr;
    size_t n = strlen(src) + 1;
    // The copy comes from new[], so the caller must release it with delete[], not with free() as
    // buf is.
    char *d = new char[n];
    memcpy(d, src, n);
    return d;
}

int qstrcmp(const char *str1, const char *str2)
{
    // Null sorts before any string, even an empty one, and two nulls are equal.
    return (str1 && str2) ? strcmp(str1, str2) : (str1 ? 1 : (str2 ? -1 : 0));
}

int qstricmp(const char *str1, const char *str2)
{
    if (!str1 || !str2)
        return str1 ? 1 : (str2 ? -1 : 0);
    for (;; ++str1, ++str2) {
        // The uchar cast matters: tolower is undefined for negative values other than EOF, which a
        // signed char above 127 would give.
        int a = tolower(uchar(*str1)), b = tolower(uchar(*str2));
        // Testing a alone is enough to stop at the end: if only str2 has ended, the bytes already
        // differ.
        if (a != b || !a)
            return a - b;
    }
}

int qstrnicmp(const char *str1, const char *str2, uint len)
{
    if (!str1 || !str2)
        return str1 ? 1 : (str2 ? -1 : 0);
    // The test comes before the decrement, so len 0 compares nothing and the strings count as
    // equal.
    for (; len--; ++str1, ++str2) {
        int a = tolower(uchar(*str1)), b = tolower(uchar(*str2));
        if (a != b || !a)
            return a - b;
    }
    return 0;
}

QByteArray::QByteArray() : buf(nullptr), len(0), cap(0) {}

QByteArray::QByteArray(const char *str) : buf(nullptr), len(0), cap(0)
{
    // A null str leaves the array null, whereas "" allocates and gives an empty, non-null array.
    if (str)
        setBytes(str, int(strlen(str)));
}

QByteArray::QByteArray(const char *data, int size) : buf(nullptr), len(0), cap(0)
{
    if (data) {
        // A negative size means data is zero-terminated and must be measured.
        if (size < 0)
            size = int(strlen(data));
        setBytes(data, size);
    }
}

QByteArray::QByteArray(int size, char c) : buf(nullptr), len(0), cap(0)
{
    if (size < 0)
        size = 0;
    // Reserving even for size 0 makes the result non-null and gives memset and the terminator a
    // buffer to write to.
    reserve(size);
    memset(buf, c, size_t(size));
    len = size;
    buf[len] = 0;
}

QByteArray::QByteArray(const QByteArray &other) : buf(nullptr), len(0), cap(0)
{
    // Copies just the used bytes, so spare capacity in other isn't carried over, and a null source
    // stays null.
    if (other.buf)
        setBytes(other.buf, other.len);
}

QByteArray::~QByteArray() { free(buf); }

QByteArray &QByteArray::operator=(const QByteArray &other)
{
    if (this != &other) {
        // Assigning a null array must free the buffer rather than set the length to 0, or the
        // target would become empty instead of null.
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

QByteArray &QByteArray::operator=(const char *str)
{
    if (!str) {
        free(buf);
        buf = nullptr;
        len = cap = 0;
    } else {
        // The temporary copies str before this array changes, so str may point into this array's
        // own bytes.
        QByteArray t(str);
        *this = t;
    }
    return *this;
}

// Replaces the whole content. The existing buffer is reused when it is large enough and data lies
// outside it; otherwise a block of exactly size + 1 bytes is allocated.
void QByteArray::setBytes(const char *data, int size)
{
    if (size < 0)
        size = 0;
    if (!buf || size > cap || (data >= buf && data <= buf + len)) {
        char *n = static_cast<char *>(malloc(size_t(size) + 1));
        if (!n)
            abort();
        // The copy must happen before free(buf), because data may point into the old buffer.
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

// Only ever grows capacity; the length and content stay as they are. After it returns buf is
// non-null, so reserve(0) is the way to turn a null array into an empty one.
void QByteArray::reserve(int size)
{
    if (size < 0)
        size = 0;
    if (buf && size <= cap)
        return;
    char *n = static_cast<char *>(realloc(buf, size_t(size) + 1));
    if (!n)
        abort();
    // realloc of a null pointer acts like malloc, so a first buffer has no terminator yet.
    if (!buf)
        n[0] = 0;
    buf = n;
    cap = size;
}

void QByteArray::resize(int size)
{
    if (size < 0)
        size = 0;
    // Growth at least doubles the capacity, so repeated appends don't reallocate each time: with
    // cap 10, resize(11) reserves 20 while resize(50) reserves 50. Shrinking keeps the buffer.
    if (size > cap || !buf)
        reserve(size > cap * 2 ? size : cap * 2);
    // Bytes gained by growing are not initialised here; fill() overwrites them straight after.
    len = size;
    buf[len] = 0;
}

QByteArray &QByteArray::fill(char c, int size)
{
    resize(size < 0 ? len : size);
    if (len)
        memset(buf, c, size_t(len));
    return *this;
}

// Leaves the array null, unlike truncate(0) on a filled array, which keeps the buffer and leaves
// it empty.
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

void QByteArray::chop(int n)
{
    // Chopping more than the length empties the array: with len 3, chop(10) resizes to 0.
    if (n > 0)
        resize(len - n < 0 ? 0 : len - n);
}

// Shared terminator that the const accessors return for a null array, so they need not allocate
// and their callers need no null check.
static char emptyBytes[1] = {0};

char *QByteArray::data()
{
    // A caller of the non-const overload may write through the pointer, so a null array gets a
    // buffer of its own instead of the shared emptyBytes.
    if (!buf)
        reserve(0);
    return buf;
}

const char *QByteArray::data() const { return buf ? buf : emptyBytes; }
const char *QByteArray::constData() const { return buf ? buf : emptyBytes; }

// Reading outside the array gives '\0' rather than touching memory.
char QByteArray::at(int i) const { return (i >= 0 && i < len) ? buf[i] : '\0'; }
char QByteArray::operator[](int i) const { return at(i); }
char QByteArray::operator[](uint i) const { return at(int(i)); }

char &QByteArray::operator[](int i)
{
    // Writing past the end grows the array. The returned reference is valid only until the next
    // reallocation.
    if (i >= len)
        resize(i + 1);
    return data()[i];
}
char &QByteArray::operator[](uint i) { return operator[](int(i)); }

static int findBytes(const char *hay, int hlen, const char *needle, int nlen, int from)
{
    // A negative from counts back from the end: with hlen 5, -2 starts at 3, and -9 is clamped to
    // 0.
    if (from < 0)
        from = qMax(from + hlen, 0);
    // An empty needle matches at from itself, including the position just past the last byte.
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
    // The last place a match can begin is hlen - nlen, so 5 bytes and a 2-byte needle start at 3
    // at the latest. A needle longer than the data makes this negative, the loop is skipped and
    // the result is -1.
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
int QByteArray::lastIndexOf(const char *c, int from) const
{
    return findBytesBack(constData(), len, c, int(qstrlen(c)), from);
}
int QByteArray::lastIndexOf(const QByteArray &a, int from) const
{
    return findBytesBack(constData(), len, a.constData(), a.len, from);
}

bool QByteArray::contains(char c) const { return indexOf(c) >= 0; }
bool QByteArray::contains(const char *a) const { return indexOf(a) >= 0; }
bool QByteArray::contains(const QByteArray &a) const { return indexOf(a) >= 0; }

int QByteArray::count(char c) const
{
    int n = 0;
    for (int i = 0; i < len; ++i)
        if (buf[i] == c)
            ++n;
    return n;
}
int QByteArray::count(const char *a) const { return count(QByteArray(a)); }
int QByteArray::count(const QByteArray &a) const
{
    int n = 0;
    int i = -1;
    // Advancing by one byte rather than by the needle's length counts overlapping matches: "aa" is
    // found in "aaa" at 0 and at 1, giving 2. An empty needle matches at each position from 0 to
    // len, so three bytes give 4.
    while ((i = indexOf(a, i + 1)) != -1) {
        ++n;
        if (a.len == 0 && i >= len)
            break;
    }
    return n;
}

QByteArray QByteArray::left(int n) const
{
    // A negative or too large n returns the whole array, and a null array stays null.
    if (n >= len || n < 0)
        return *this;
    return QByteArray(constData(), n);
}

QByteArray QByteArray::right(int n) const
{
    if (n >= len || n < 0)
        return *this;
    return QByteArray(constData() + len - n, n);
}

QByteArray QByteArray::mid(int index, int n) const
{
    // An index beyond the end gives a null array, while an index equal to len gives an empty one.
    if (!buf || index > len)
        return QByteArray();
    if (index < 0) {
        if (n >= 0)
            n += index;
        index = 0;
    }
    // Comparing n with len - index, instead of index + n with len, avoids int overflow for a huge
    // n.
    if (n < 0 || n > len - index)
        n = len - index;
    if (index == 0 && n == len)
        return *this;
    return QByteArray(constData() + index, qMax(n, 0));
}

bool QByteArray::startsWith(const QByteArray &a) const
{
    // The length test comes first so that memcmp can't read past this array. An empty or null
    // argument matches any array.
    return a.len <= len && memcmp(constData(), a.constData(), size_t(a.len)) == 0;
}
bool QByteArray::startsWith(char c) const { return len > 0 && buf[0] == c; }
bool QByteArray::startsWith(const char *c) const { return startsWith(QByteArray(c)); }
bool QByteArray::endsWith(const QByteArray &a) const
{
    return a.len <= len && memcmp(constData() + len - a.len, a.constData(), size_t(a.len)) == 0;
}
bool QByteArray::endsWith(char c) const { return len > 0 && buf[len - 1] == c; }
bool QByteArray::endsWith(const char *c) const { return endsWith(QByteArray(c)); }

QByteArray QByteArray::toLower() const
{
    QByteArray r(*this);
    // Only ASCII letters change, whatever the locale, so bytes of a multibyte encoding such as
    // UTF-8 stay intact.
    for (int i = 0; i < r.len; ++i)
        if (r.buf[i] >= 'A' && r.buf[i] <= 'Z')
            r.buf[i] = char(r.buf[i] + 32);
    return r;
}

QByteArray QByteArray::toUpper() const
{
    QByteArray r(*this);
    for (int i = 0; i < r.len; ++i)
        if (r.buf[i] >= 'a' && r.buf[i] <= 'z')
            r.buf[i] = char(r.buf[i] - 32);
    return r;
}

static bool isAsciiSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

QByteArray QByteArray::trimmed() const
{
    if (!buf)
        return QByteArray();
    int s = 0, e = len;
    while (s < e && isAsciiSpace(buf[s]))
        ++s;
    // The bound e > s stops the second scan when everything was white space; the result is then
    // empty but not null.
    while (e > s && isAsciiSpace(buf[e - 1]))
        --e;
    return QByteArray(buf + s, e - s);
}

QByteArray QByteArray::simplified() const
{
    if (!buf)
        return QByteArray();
    QByteArray r;
    // The result can't be longer than the source, so this one reservation covers the appends
    // below.
    r.reserve(len);
    bool space = false;
    for (int i = 0; i < len; ++i) {
        if (isAsciiSpace(buf[i])) {
            // White space is only noted here and written as one blank before the next other byte.
            // That drops leading runs, as r is still empty, and trailing ones, as nothing follows:
            // " a  b " becomes "a b".
            space = r.len > 0;
        } else {
            if (space)
                r.append(' ');
            space = false;
            r.append(buf[i]);
        }
    }
    return r;
}

QByteArray &QByteArray::insert(int i, const char *s, int n)
{
    // Nothing to insert, yet a non-null s still turns a null array into an empty one.
    if (i < 0 || !s || n <= 0) {
        if (!buf && s)
            reserve(0);
        return *this;
    }
    // s may point into this buffer, which resize can move and memmove shifts, so the bytes are
    // saved first.
    std::string copy(s, size_t(n));
    int old = len;
    if (i > old)
        resize(i);
    old = len;
    resize(old + n);
    // Opens the gap by moving the tail right; the ranges may overlap, hence memmove. Inserting
    // "XY" at 1 into "abcd" moves 3 bytes from offset 1 to 3, and the copy then gives "aXYbcd".
    memmove(buf + i + n, buf + i, size_t(old - i));
    memcpy(buf + i, copy.data(), size_t(n));
    return *this;
}

QByteArray &QByteArray::insert(int i, char c) { return insert(i, &c, 1); }
QByteArray &QByteArray::insert(int i, const char *s) { return insert(i, s, int(qstrlen(s))); }
QByteArray &QByteArray::insert(int i, const QByteArray &a)
{
    if (a.isNull())
        return *this;
    return insert(i, a.constData(), a.len);
}

QByteArray &QByteArray::append(const char *s, int n)
{
    // A negative n means s is zero-terminated.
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
    // Appending to a null array is a plain assignment, so an empty argument makes it empty rather
    // than null.
    if (!buf) {
        *this = a;
        return *this;
    }
    return append(a.constData(), a.len);
}

QByteArray &QByteArray::prepend(char c) { return insert(0, &c, 1); }
QByteArray &QByteArray::prepend(const char *s) { return insert(0, s); }
QByteArray &QByteArray::prepend(const char *s, int n) { return insert(0, s, n); }
QByteArray &QByteArray::prepend(const QByteArray &a) { return insert(0, a); }

QByteArray &QByteArray::remove(int index, int n)
{
    if (n <= 0 || index < 0 || index >= len)
        return *this;
    if (index + n >= len) {
        resize(index);
    } else {
        // Closes the gap from the left: remove(1, 2) on "abcde" moves "de" to offset 1, and
        // resize(3) cuts the rest to leave "ade".
        memmove(buf + index, buf + index + n, size_t(len - index - n));
        resize(len - n);
    }
    return *this;
}

QByteArray &QByteArray::replace(int index, int n, const char *s)
{
    return replace(index, n, QByteArray(s));
}

QByteArray &QByteArray::replace(int index, int n, const QByteArray &s)
{
    // s may be this very array, which remove() is about to change, so a copy is taken first.
    QByteArray copy(s);
    remove(index, n);
    return insert(index, copy);
}

QByteArray &QByteArray::replace(char before, char after)
{
    for (int i = 0; i < len; ++i)
        if (buf[i] == before)
            buf[i] = after;
    return *this;
}

QByteArray &QByteArray::replace(const QByteArray &before, const QByteArray &after)
{
    // An empty pattern would match without advancing i, and the loop would never end.
    if (before.len == 0)
        return *this;
    QByteArray out;
    int i = 0;
    while (true) {
        // The search runs over the unchanged source while the result grows in out, so replacement
        // text is never searched again: replacing "a" with "aa" in "aba" gives "aabaa". It also
        // lets before or after be this array.
        int j = indexOf(before, i);
        if (j < 0)
            break;
        out.append(constData() + i, j - i);
        out.append(after);
        i = j + before.len;
    }
    out.append(constData() + i, len - i);
    *this = out;
    return *this;
}

QByteArray &QByteArray::replace(const char *before, const char *after)
{
    return replace(QByteArray(before), QByteArray(after));
}

QByteArray QByteArray::repeated(int times) const
{
    QByteArray r;
    // With nothing to repeat, a null array gives null and any other gives an empty one.
    if (times <= 0 || isEmpty())
        return isNull() ? r : QByteArray("");
    for (int i = 0; i < times; ++i)
        r.append(*this);
    return r;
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
    // strtoull would accept a minus sign and return the negated value wrapped round, so "-1" must
    // be refused here.
    if (!isSigned && *s == '-')
        return false;
    char *end = nullptr;
    // strtoll and strtoull report overflow only through errno and never reset it, so it has to be
    // cleared first.
    errno = 0;
    if (isSigned)
        *sv = strtoll(s, &end, base);
    else
        *uv = strtoull(s, &end, base);
    // end equal to s means no digits were read.
    if (errno != 0 || end == s)
        return false;
    while (isAsciiSpace(*end))
        ++end;
    // Anything other than white space after the number, as in "12x", makes the parse fail.
    return *end == 0;
}

// Parses at full width, then narrows only if the value fits: toShort() on "40000" exceeds 32767,
// so ok becomes false and the result is 0.
template <typename T>
static T toSigned(const QByteArray &a, bool *ok, int base, qlonglong min, qlonglong max)
{
    qlonglong v = 0;
    qulonglong u = 0;
    // The strlen comparison rejects arrays with an embedded zero byte, where the parser would stop
    // early and accept only the first part.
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

short QByteArray::toShort(bool *ok, int base) const { return toSigned<short>(*this, ok, base, -32768, 32767); }
ushort QByteArray::toUShort(bool *ok, int base) const { return toUnsigned<ushort>(*this, ok, base, 0xffff); }
int QByteArray::toInt(bool *ok, int base) const
{
    return toSigned<int>(*this, ok, base, -2147483647LL - 1, 2147483647LL);
}
uint QByteArray::toUInt(bool *ok, int base) const { return toUnsigned<uint>(*this, ok, base, 0xffffffffULL); }
long QByteArray::toLong(bool *ok, int base) const
{
    // The width of long differs between platforms, so the limits follow sizeof(long). The minimum
    // is written as a subtraction because 9223372036854775808 doesn't fit in a signed long long
    // literal.
    return toSigned<long>(*this, ok, base, sizeof(long) == 8 ? (-9223372036854775807LL - 1) : (-2147483647LL - 1),
                          sizeof(long) == 8 ? 9223372036854775807LL : 2147483647LL);
}
ulong QByteArray::toULong(bool *ok, int base) const
{
    return toUnsigned<ulong>(*this, ok, base, sizeof(long) == 8 ? ~0ULL : 0xffffffffULL);
}
qlonglong QByteArray::toLongLong(bool *ok, int base) const
{
    return toSigned<qlonglong>(*this, ok, base, -9223372036854775807LL - 1, 9223372036854775807LL);
}
qulonglong QByteArray::toULongLong(bool *ok, int base) const
{
    return toUnsigned<qulonglong>(*this, ok, base, ~0ULL);
}

double QByteArray::toDouble(bool *ok) const
{
    const char *s = constData();
    char *end = nullptr;
    errno = 0;
    double d = strtod(s, &end);
    // A value out of range for double sets errno and is reported as a failure, not as infinity.
    bool good = end != s && errno == 0;
    if (good) {
        while (isAsciiSpace(*end))
            ++end;
        good = *end == 0;
    }
    if (ok)
        *ok = good;
    return good ? d : 0.0;
}

QByteArray QByteArray::toHex() const
{
    static const char digits[] = "0123456789abcdef";
    QByteArray r(len * 2, '\0');
    for (int i = 0; i < len; ++i) {
        // The uchar cast keeps a byte such as 0xab from being negative and indexing before digits;
        // it yields 'a' here and 'b' on the next line.
        r.buf[2 * i] = digits[uchar(buf[i]) >> 4];
        r.buf[2 * i + 1] = digits[uchar(buf[i]) & 15];
    }
    return r;
}

QByteArray QByteArray::fromHex(const QByteArray &hexEncoded)
{
    QByteArray r;
    int nibble = -1;
    // Scanning from the end pairs the digits so that an odd count leaves the first digit as a byte
    // of its own: "abc" gives 0xbc, then 0x0a is put in front. Characters that aren't hex digits
    // are skipped, even between the two halves of a pair.
    for (int i = hexEncoded.size() - 1; i >= 0; --i) {
        char c = hexEncoded.at(i);
        int v = (c >= '0' && c <= '9') ? c - '0'
                : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                         : -1;
        if (v < 0)
            continue;
        if (nibble < 0) {
            nibble = v;
        } else {
            r.prepend(char(v * 16 + nibble));
            nibble = -1;
        }
    }
    if (nibble >= 0)
        r.prepend(char(nibble));
    return r;
}

std::string qt_format_unsigned(qulonglong n, int base)
{
    if (base < 2 || base > 36)
        base = 10;
    std::string s;
    // The do loop runs once even for 0, so zero prints as "0". Digits come out lowest first and
    // are put in front: 255 in base 16 adds 'f' twice.
    do {
        int d = int(n % qulonglong(base));
        s.insert(s.begin(), char(d < 10 ? '0' + d : 'a' + d - 10));
        n /= qulonglong(base);
    } while (n);
    return s;
}

std::string qt_format_signed(qlonglong n, int base)
{
    // Negating after the cast to unsigned is defined even for the smallest value, where -n would
    // overflow. The sign is kept in every base, so -255 in base 16 is "-ff".
    if (n < 0)
        return "-" + qt_format_unsigned(qulonglong(0) - qulonglong(n), base);
    return qt_format_unsigned(qulonglong(n), base);
}

std::string qt_format_double(double n, char f, int prec)
{
    char fmt[8] = {'%', '.', '*', f, 0};
    // An unknown format letter falls back to 'g', which keeps the format string matched to the
    // double argument.
    if (f != 'e' && f != 'E' && f != 'f' && f != 'g' && f != 'G')
        fmt[3] = 'g';
    char b[512];
    // The largest double with six decimals needs about 316 characters and fits; longer output,
    // from a large prec, is cut at 511.
    snprintf(b, sizeof b, fmt, prec < 0 ? 6 : prec, n);
    return b;
}

QByteArray &QByteArray::setNum(int n, int base) { return setNum(qlonglong(n), base); }
QByteArray &QByteArray::setNum(uint n, int base) { return setNum(qulonglong(n), base); }
QByteArray &QByteArray::setNum(qlonglong n, int base)
{
    std::string s = qt_format_signed(n, base);
    setBytes(s.data(), int(s.size()));
    return *this;
}
QByteArray &QByteArray::setNum(qulonglong n, int base)
{
    std::string s = qt_format_unsigned(n, base);
    setBytes(s.data(), int(s.size()));
    return *this;
}
QByteArray &QByteArray::setNum(double n, char f, int prec)
{
    std::string s = qt_format_double(n, f, prec);
    setBytes(s.data(), int(s.size()));
    return *this;
}

QByteArray &QByteArray::setRawData(const char *a, uint n)
{
    // Despite the name the bytes are copied, so the caller may free or change a afterwards.
    setBytes(a, int(n));
    return *this;
}

// setNum returns a reference to the temporary; returning by value copies it before the temporary
// dies.
QByteArray QByteArray::number(int n, int base) { return QByteArray().setNum(n, base); }
QByteArray QByteArray::number(uint n, int base) { return QByteArray().setNum(n, base); }
QByteArray QByteArray::number(qlonglong n, int base) { return QByteArray().setNum(n, base); }
QByteArray QByteArray::number(qulonglong n, int base) { return QByteArray().setNum(n, base); }
QByteArray QByteArray::number(double n, char f, int prec) { return QByteArray().setNum(n, f, prec); }
QByteArray QByteArray::fromRawData(const char *data, int size) { return QByteArray(data, size); }

bool operator==(const QByteArray &a1, const QByteArray &a2)
{
    // A null and an empty array compare equal here, since only size and bytes count.
    return a1.size() == a2.size() && memcmp(a1.constData(), a2.constData(), size_t(a1.size())) == 0;
}
bool operator==(const QByteArray &a1, const char *a2)
{
    // qstrcmp stops at the first zero byte, so the length check is needed to tell "ab" from an
    // array holding "ab", a zero and more. A null a2 equals any empty array.
    return a2 ? qstrcmp(a1.constData(), a2) == 0 && int(strlen(a2)) == a1.size() : a1.isEmpty();
}
bool operator==(const char *a1, const QByteArray &a2) { return a2 == a1; }

static int compareBytes(const char *a, int alen, const char *b, int blen)
{
    int c = memcmp(a, b, size_t(qMin(alen, blen)));
    // When the shared prefix is equal the shorter one sorts first: "ab" against "abc" gives 2 - 3
    // = -1.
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
