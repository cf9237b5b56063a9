// QString: UTF-16 text with deep copies, plus QLatin1String and QStringRef.
#include <QString>
#include <QStringList>
#include <QTextCodec>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Implements a UTF-16 string that owns one heap buffer: buf holds len units plus a terminating
// zero, and a null buf marks the null string, which is kept distinct from an empty one. setUnits
// replaces the contents, while grow and resize extend them in place. Comparison and search run on
// raw unit arrays through shared helpers, which QStringRef uses too. Eight-bit text is converted
// as Latin-1 here or handed to a QTextCodec. Number parsing and formatting are left to the qt_
// functions declared first, and arg() builds on the formatted text.
bool qt_parse_integer(const char *s, int base, bool isSigned, qlonglong *sv, qulonglong *uv);
std::string qt_format_unsigned(qulonglong n, int base);
std::string qt_format_signed(qlonglong n, int base);
std::string qt_format_double(double n, char f, int prec);

// Null makes fromAscii and toAscii use Latin-1. The codec is not owned here; its destructor resets
// this pointer.
QTextCodec *QString::codecForCStrings = nullptr;

namespace {

// What utf16() and unicode() return for a null string, so that readers get a zero-terminated text
// rather than a null pointer. Null strings share it, so it must stay zero.
ushort emptyUnits[1] = {0};

// Folds one unit without joining surrogate pairs, so folded text keeps its length and both sides
// of a comparison can be walked by the same index.
inline ushort foldUnit(ushort u) { return ushort(QChar::toCaseFolded(uint(u))); }

// Orders by the first differing unit, or by length when one text is a prefix of the other. Only
// the sign matters to callers: "ab" against "abcd" gives 2 - 4 = -2. The lengths are explicit, so
// zeros inside the text compare like other units.
int compareUnits(const ushort *a, int alen, const ushort *b, int blen, Qt::CaseSensitivity cs)
{
    int n = qMin(alen, blen);
    for (int i = 0; i < n; ++i) {
        ushort x = a[i], y = b[i];
        if (cs == Qt::CaseInsensitive) {
            x = foldUnit(x);
            y = foldUnit(y);
        }
        if (x != y)
            return int(x) - int(y);
    }
    return alen - blen;
}

// Widens the bytes to units, since a Latin-1 byte equals its code point, and then compares as
// usual. A null b counts as empty text.
int compareLatin1(const ushort *a, int alen, const char *b, Qt::CaseSensitivity cs)
{
    int blen = b ? int(strlen(b)) : 0;
    // The spare element keeps the vector non-empty, so data() is a valid pointer even when blen is
    // 0.
    std::vector<ushort> bu(size_t(blen) + 1);
    for (int i = 0; i < blen; ++i)
        bu[size_t(i)] = uchar(b[i]);
    return compareUnits(a, alen, bu.data(), blen, cs);
}

// The caller must make sure that nlen units can be read at h. With nlen 0 the loop never runs and
// the answer is true, which is why an empty text is found at every position.
bool matchesAt(const ushort *h, const ushort *n, int nlen, Qt::CaseSensitivity cs)
{
    for (int i = 0; i < nlen; ++i) {
        if (cs == Qt::CaseSensitive ? h[i] != n[i] : foldUnit(h[i]) != foldUnit(n[i]))
            return false;
    }
    return true;
}

int findUnits(const ushort *h, int hlen, const ushort *n, int nlen, int from, Qt::CaseSensitivity cs)
{
    // A negative start counts back from the end: with hlen 5, -2 starts at 3, while -9 would give
    // -4 and is clamped to 0.
    if (from < 0)
        from = qMax(from + hlen, 0);
    // A start equal to hlen is still allowed, and an empty needle is found there; beyond it even
    // an empty needle fails.
    if (from > hlen)
        return -1;
    for (int i = from; i + nlen <= hlen; ++i)
        if (matchesAt(h + i, n, nlen, cs))
            return i;
    return -1;
}

// Keeps a null pointer as a null string, which startsWith tells apart from an empty one.
QString latin1ToString(const char *s)
{
    return QString::fromLatin1(s);
}

// Full (one-to-many) upper-case mappings that the simple mapping lacks.
const ushort *specialUpper(ushort u)
{
    // The first element of each array is the number of units that follow; mapCase copies elements
    // 1 to sp[0].
    static const ushort sharpS[] = {2, 'S', 'S'};
    static const ushort napostrophe[] = {2, 0x2bc, 'N'};
    static const ushort jcaron[] = {2, 'J', 0x30c};
    static const ushort iotaDialytikaTonos[] = {3, 0x399, 0x308, 0x301};
    static const ushort upsilonDialytikaTonos[] = {3, 0x3a5, 0x308, 0x301};
    static const ushort echyiwn[] = {2, 0x535, 0x552};
    static const ushort hLine[] = {2, 'H', 0x331};
    static const ushort tDiaeresis[] = {2, 'T', 0x308};
    static const ushort wRing[] = {2, 'W', 0x30a};
    static const ushort yRing[] = {2, 'Y', 0x30a};
    static const ushort aRightHalfRing[] = {2, 'A', 0x2be};
    static const ushort ff[] = {2, 'F', 'F'};
    static const ushort fi[] = {2, 'F', 'I'};
    static const ushort fl[] = {2, 'F', 'L'};
    static const ushort ffi[] = {3, 'F', 'F', 'I'};
    static const ushort ffl[] = {3, 'F', 'F', 'L'};
    static const ushort st[] = {2, 'S', 'T'};
    static const ushort menNow[] = {2, 0x544, 0x546};
    static const ushort menEch[] = {2, 0x544, 0x535};
    static const ushort menIni[] = {2, 0x544, 0x53b};
    static const ushort vewNow[] = {2, 0x54e, 0x546};
    static const ushort menXeh[] = {2, 0x544, 0x53d};
    switch (u) {
    case 0xdf: return sharpS;
    case 0x149: return napostrophe;
    case 0x1f0: return jcaron;
    case 0x390: return iotaDialytikaTonos;
    case 0x3b0: return upsilonDialytikaTonos;
    case 0x587: return echyiwn;
    case 0x1e96: return hLine;
    case 0x1e97: return tDiaeresis;
    case 0x1e98: return wRing;
    case 0x1e99: return yRing;
    case 0x1e9a: return aRightHalfRing;
    case 0xfb00: return ff;
    case 0xfb01: return fi;
    case 0xfb02: return fl;
    case 0xfb03: return ffi;
    case 0xfb04: return ffl;
    case 0xfb05:
    case 0xfb06: return st;
    case 0xfb13: return menNow;
    case 0xfb14: return menEch;
    case 0xfb15: return menIni;
    case 0xfb16: return vewNow;
    case 0xfb17: return menXeh;
    default: return nullptr;
    }
}

// Collects the result in a separate vector because it can be longer than the input: a sharp s in
// upper case becomes two units. map takes and returns a whole code point, and upper selects which
// one-to-many mappings apply. A null string stays null.
template <typename Map>
QString mapCase(const QString &s, Map map, bool upper)
{
    if (s.isNull())
        return QString();
    const ushort *u = s.utf16();
    int n = s.size();
    std::vector<ushort> out;
    out.reserve(size_t(n));
    for (int i = 0; i < n; ++i) {
        uint c = u[i];
        // A complete pair is mapped as one code point; a lone half falls through and is mapped as
        // a single unit.
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(uint(u[i + 1]))) {
            uint full = QChar::surrogateToUcs4(ushort(c), u[i + 1]);
            uint m = map(full);
            // The low half was read together with the high one, so step over it.
            ++i;
            if (QChar::requiresSurrogates(m)) {
                out.push_back(QChar::highSurrogate(m));
                out.push_back(QChar::lowSurrogate(m));
            } else {
                out.push_back(ushort(m));
            }
            continue;
        }
        if (upper) {
            if (const ushort *sp = specialUpper(ushort(c))) {
                for (int k = 1; k <= sp[0]; ++k)
                    out.push_back(sp[k]);
                continue;
            }
        } else if (c == 0x130) {
            out.push_back('i');
            out.push_back(0x307);
            continue;
        }
        out.push_back(ushort(map(c)));
    }
    // An empty vector may have a null data(), which the constructor would turn into a null string;
    // empty input has to stay empty.
    if (out.empty())
        return QString::fromLatin1("");
    return QString(reinterpret_cast<const QChar *>(out.data()), int(out.size()));
}

uint upperOf(uint c) { return QChar::toUpper(c); }
uint lowerOf(uint c) { return QChar::toLower(c); }

bool isSpaceUnit(ushort u) { return QChar(u).isSpace(); }

} // namespace

// ---- construction -------------------------------------------------------

QString::QString() : buf(nullptr), len(0), cap(0) {}

// Copies the units, so the caller keeps its array. Null gives a null string, and a negative size
// means that the text runs to its first zero unit.
QString::QString(const QChar *unicode, int size) : buf(nullptr), len(0), cap(0)
{
    if (!unicode)
        return;
    if (size < 0) {
        size = 0;
        while (unicode[size].unicode())
            ++size;
    }
    setUnits(reinterpret_cast<const ushort *>(unicode), size);
}

// The length is given explicitly, so even the zero character makes a string of one unit.
QString::QString(QChar c) : buf(nullptr), len(0), cap(0)
{
    ushort u = c.unicode();
    setUnits(&u, 1);
}

QString::QString(const QLatin1String &latin1) : buf(nullptr), len(0), cap(0)
{
    *this = fromLatin1(latin1.latin1());
}

// A null source leaves this string null; an empty source has a buffer and gives an empty string
// with a buffer of its own.
QString::QString(const QString &other) : buf(nullptr), len(0), cap(0)
{
    if (other.buf)
        setUnits(other.buf, other.len);
}

QString::QString(const char *ch) : buf(nullptr), len(0), cap(0) { *this = fromAscii(ch); }

// A null array stays a null string, while an empty one reaches fromAscii with length 0 and becomes
// an empty string.
QString::QString(const QByteArray &a) : buf(nullptr), len(0), cap(0)
{
    if (a.isNull())
        return;
    // Like Qt: the text ends at the first NUL byte.
    int n = 0;
    while (n < a.size() && a.constData()[n])
        ++n;
    *this = fromAscii(a.constData(), n);
}

// The buffer comes from malloc or realloc, so it has to go back through free.
QString::~QString() { free(buf); }

QString &QString::operator=(const QString &other)
{
    if (this == &other)
        return *this;
    // Copying zero units would leave an empty string, so a null source needs its own branch that
    // gives up the buffer.
    if (!other.buf) {
        free(buf);
        buf = nullptr;
        len = cap = 0;
    } else {
        setUnits(other.buf, other.len);
    }
    return *this;
}

// Replaces the whole contents and sets the capacity to exactly size. The new buffer is filled
// before the old one is freed, so units may point into this very string. Size 0 still allocates
// the terminator, which makes the string empty rather than null; units may be null only in that
// case.
void QString::setUnits(const ushort *units, int size)
{
    if (size < 0)
        size = 0;
    ushort *n = static_cast<ushort *>(malloc((size_t(size) + 1) * sizeof(ushort)));
    if (!n)
        abort();
    if (size)
        memcpy(n, units, size_t(size) * sizeof(ushort));
    n[size] = 0;
    free(buf);
    buf = n;
    len = cap = size;
}

// Makes room for size units plus the terminator and leaves len alone. Doubling keeps repeated
// appends cheap: with cap 10, a request for 11 allocates 20 and a request for 50 allocates 50. A
// null string gets a buffer even for size 0, which ends its null state.
void QString::grow(int size)
{
    if (buf && size <= cap)
        return;
    int c = qMax(size, cap * 2);
    ushort *n = static_cast<ushort *>(realloc(buf, (size_t(c) + 1) * sizeof(ushort)));
    if (!n)
        abort();
    // A first allocation holds no defined contents, so write the terminator that belongs to length
    // 0.
    if (!buf)
        n[0] = 0;
    buf = n;
    cap = c;
}

// Units gained by growing have no defined value; fromLatin1 and insert fill them straight away.
// Shrinking keeps the allocation and just moves the terminator. On a null string resize(0) makes
// an empty one.
void QString::resize(int size)
{
    if (size < 0)
        size = 0;
    grow(size);
    len = size;
    buf[len] = 0;
}

// An index outside the text gives a default QChar. For a null string len is 0, so buf is not
// touched.
const QChar QString::at(int i) const { return (i >= 0 && i < len) ? QChar(buf[i]) : QChar(); }

// An index at or past the end lengthens the string: with length 3, index 5 resizes it to 6. The
// index must not be negative. The reference points into buf, so it must not be kept across a call
// that may reallocate.
QChar &QString::operator[](int i)
{
    if (i >= len)
        resize(i + 1);
    return reinterpret_cast<QChar *>(buf)[i];
}

const ushort *QString::utf16() const { return buf ? buf : emptyUnits; }
// The cast relies on QChar having the same size and layout as one 16-bit unit.
const QChar *QString::unicode() const { return reinterpret_cast<const QChar *>(utf16()); }
const QChar *QString::constData() const { return unicode(); }

QString::const_iterator QString::begin() const { return unicode(); }
QString::const_iterator QString::end() const { return unicode() + len; }

// ---- 8-bit conversions --------------------------------------------------

QString QString::fromLatin1(const char *str, int size)
{
    // A null str returns this null string, whereas "" goes through resize(0) and returns an empty
    // one. Other functions here call fromLatin1("") for that difference.
    QString r;
    if (!str)
        return r;
    if (size < 0)
        size = int(strlen(str));
    r.resize(size);
    // Going through uchar prevents sign extension: byte 0xe9 must become 0x00e9, not 0xffe9.
    for (int i = 0; i < size; ++i)
        r.buf[i] = uchar(str[i]);
    return r;
}

// Needs codecForCStrings to be set, which fromAscii has checked. Empty text is answered without
// the codec, so the result is empty rather than null whatever the codec would return.
QString QString::fromCodecForCStrings(const char *str, int size)
{
    if (!str)
        return QString();
    if (size == 0 || (size < 0 && !*str))
        return fromLatin1("");
    return codecForCStrings->toUnicode(str, size < 0 ? int(strlen(str)) : size);
}

QString QString::fromAscii(const char *str, int size)
{
    if (codecForCStrings)
        return fromCodecForCStrings(str, size);
    return fromLatin1(str, size);
}

QString QString::fromUtf8(const char *str, int size)
{
    if (!str)
        return QString();
    if (size < 0)
        size = int(strlen(str));
    if (size == 0)
        return fromLatin1("");
    // Looked up on the first call and kept for later ones; 106 is the number that Utf8Codec
    // reports.
    static QTextCodec *utf8 = QTextCodec::codecForMib(106);
    return utf8->toUnicode(str, size);
}

QString QString::fromLocal8Bit(const char *str, int size)
{
    if (!str)
        return QString();
    if (size < 0)
        size = int(strlen(str));
    if (size == 0)
        return fromLatin1("");
    // Asked for at each call rather than cached, so a change through setCodecForLocale takes
    // effect at once.
    QTextCodec *c = QTextCodec::codecForLocale();
    return c ? c->toUnicode(str, size) : fromLatin1(str, size);
}

// Writes one byte per unit, with '?' for units above 0xff, so a surrogate pair becomes two
// question marks. Null and empty strings both return a default byte array.
QByteArray QString::toLatin1() const
{
    QByteArray r;
    if (!len)
        return r;
    r.resize(len);
    char *d = r.data();
    for (int i = 0; i < len; ++i)
        d[i] = buf[i] > 0xff ? '?' : char(buf[i]);
    return r;
}

QByteArray QString::toAscii() const
{
    if (codecForCStrings)
        return codecForCStrings->fromUnicode(*this);
    return toLatin1();
}

QByteArray QString::toUtf8() const
{
    if (!len)
        return QByteArray();
    static QTextCodec *utf8 = QTextCodec::codecForMib(106);
    return utf8->fromUnicode(*this);
}

QByteArray QString::toLocal8Bit() const
{
    if (!len)
        return QByteArray();
    QTextCodec *c = QTextCodec::codecForLocale();
    return c ? c->fromUnicode(*this) : toLatin1();
}

// Uses the same encoding as toAscii. The size is passed along, so NUL bytes inside the text are
// kept.
std::string QString::toStdString() const
{
    QByteArray a = toAscii();
    return std::string(a.constData(), size_t(a.size()));
}

// ---- comparison ---------------------------------------------------------

int QString::compare(const QString &s) const { return compareUnits(utf16(), len, s.utf16(), s.len, Qt::CaseSensitive); }
int QString::compare(const QString &s, Qt::CaseSensitivity cs) const
{
    return compareUnits(utf16(), len, s.utf16(), s.len, cs);
}
int QString::compare(const QLatin1String &other, Qt::CaseSensitivity cs) const
{
    return compareLatin1(utf16(), len, other.latin1(), cs);
}

// Unequal lengths settle the answer without looking at the units. Only length and units count, so
// a null string equals an empty one.
bool QString::operator==(const QString &s) const
{
    return len == s.len && compareUnits(utf16(), len, s.utf16(), s.len, Qt::CaseSensitive) == 0;
}
bool QString::operator==(const QLatin1String &s) const { return compare(s) == 0; }

// ---- searching ----------------------------------------------------------

int QString::indexOf(QChar c, int from, Qt::CaseSensitivity cs) const
{
    ushort u = c.unicode();
    return findUnits(utf16(), len, &u, 1, from, cs);
}
int QString::indexOf(const QString &s, int from, Qt::CaseSensitivity cs) const
{
    return findUnits(utf16(), len, s.utf16(), s.len, from, cs);
}

// A null string starts only with another null string. Otherwise a null or empty s matches, since
// zero units always agree. The length test must come first because matchesAt does no bounds check.
bool QString::startsWith(const QString &s, Qt::CaseSensitivity cs) const
{
    if (isNull())
        return s.isNull();
    return s.len <= len && matchesAt(utf16(), s.utf16(), s.len, cs);
}
bool QString::startsWith(const QLatin1String &s, Qt::CaseSensitivity cs) const
{
    return startsWith(latin1ToString(s.latin1()), cs);
}
// The length test also protects buf[0], as buf is null for a null string.
bool QString::startsWith(const QChar &c, Qt::CaseSensitivity cs) const
{
    return len > 0 && (cs == Qt::CaseSensitive ? buf[0] == c.unicode() : foldUnit(buf[0]) == foldUnit(c.unicode()));
}

// ---- pieces -------------------------------------------------------------

QString QString::left(int n) const
{
    // A negative n asks for the whole string, just like an n that reaches the end.
    if (n >= len || n < 0)
        return *this;
    return QString(unicode(), n);
}

// Cuts the requested range down to the text; a negative n means up to the end. A position equal to
// len gives an empty string, a larger one a null string.
QString QString::mid(int position, int n) const
{
    if (!buf || position > len)
        return QString();
    // The part in front of the text counts against n: mid(-2, 5) returns the first 3 units.
    if (position < 0) {
        if (n >= 0)
            n += position;
        position = 0;
    }
    if (n < 0 || n > len - position)
        n = len - position;
    if (position == 0 && n == len)
        return *this;
    return QString(unicode() + position, qMax(n, 0));
}

QString QString::toLower() const { return mapCase(*this, lowerOf, false); }
QString QString::toUpper() const { return mapCase(*this, upperOf, true); }

// Moves inward from both ends. The second loop stops at s, so text made of spaces alone gives an
// empty string, not a null one.
QString QString::trimmed() const
{
    if (isNull())
        return QString();
    int s = 0, e = len;
    while (s < e && isSpaceUnit(buf[s]))
        ++s;
    while (e > s && isSpaceUnit(buf[e - 1]))
        --e;
    return QString(unicode() + s, e - s);
}

// ---- modification -------------------------------------------------------

QString &QString::insert(int i, const QChar *uc, int n)
{
    if (i < 0 || n < 0)
        return *this;
    // Done before the check for nothing to insert, so even an insertion of no units turns a null
    // string into an empty one.
    if (!buf)
        resize(0);
    if (!uc || n == 0)
        return *this;
    // uc may point into this string's own buffer, as when a string is appended to itself, and
    // resize may move that buffer.
    std::vector<ushort> copy(reinterpret_cast<const ushort *>(uc), reinterpret_cast<const ushort *>(uc) + n);
    // Blanks fill the gap when the index lies past the end: "x" inserted at 5 into "abc" gives
    // "abc", two blanks and "x".
    if (i > len) {
        int old = len;
        resize(i);
        for (int k = old; k < i; ++k)
            buf[k] = ' ';
    }
    // Read again because the padding may have changed len.
    int old = len;
    resize(old + n);
    // The old and new places of the tail can overlap, hence memmove. The terminator is not moved,
    // as resize has already written it at the new end.
    memmove(buf + i + n, buf + i, size_t(old - i) * sizeof(ushort));
    memcpy(buf + i, copy.data(), size_t(n) * sizeof(ushort));
    return *this;
}

QString &QString::append(QChar c) { return insert(len, &c, 1); }
QString &QString::append(const QString &s)
{
    // Appending a null string changes nothing, so null plus null stays null, while null plus empty
    // becomes empty.
    if (s.isNull())
        return *this;
    if (!buf) {
        *this = s;
        return *this;
    }
    return insert(len, s.unicode(), s.len);
}

QString &QString::prepend(QChar c) { return insert(0, &c, 1); }

QStringList QString::split(const QString &sep, SplitBehavior behavior, Qt::CaseSensitivity cs) const
{
    QStringList list;
    int start = 0;
    int end;
    // An empty separator matches right at start, so the search has to begin one unit later or it
    // would never advance. Splitting "ab" this way gives "a" and "b", and with KeepEmptyParts a
    // final empty part.
    int extra = sep.len == 0 ? 1 : 0;
    while ((end = indexOf(sep, start + extra, cs)) != -1) {
        if (start != end || behavior == KeepEmptyParts)
            list.append(mid(start, end - start));
        start = end + sep.len;
        extra = sep.len == 0 ? 1 : 0;
        if (sep.len == 0 && start >= len)
            break;
    }
    // What follows the last separator. Text that ends in a separator adds an empty part here only
    // with KeepEmptyParts.
    if (start != len || behavior == KeepEmptyParts)
        list.append(mid(start));
    return list;
}

QStringList QString::split(QChar sep, SplitBehavior behavior, Qt::CaseSensitivity cs) const
{
    return split(QString(sep), behavior, cs);
}

// ---- numbers ------------------------------------------------------------

namespace {

// The text as plain ASCII; false when it holds anything else.
bool asciiOf(const QString &s, std::string *out)
{
    out->clear();
    for (int i = 0; i < s.size(); ++i) {
        ushort u = s.at(i).unicode();
        if (u >= 0x80) {
            // Wide or no-break spaces become a plain blank; other characters beyond ASCII, digits
            // of other scripts included, reject the text.
            if (QChar(u).isSpace()) {
                *out += ' ';
                continue;
            }
            return false;
        }
        // The text is passed on as a C string, where an inner NUL would hide whatever follows it.
        if (u == 0)
            return false;
        *out += char(u);
    }
    return true;
}

// Parses with 64 bits and then checks the range of the narrower type, so too large a number fails
// instead of wrapping: toInt on "2147483648" returns 0 and sets ok to false. ok may be null.
template <typename T>
T stringToSigned(const QString &s, bool *ok, int base, qlonglong min, qlonglong max)
{
    std::string a;
    qlonglong v = 0;
    qulonglong u = 0;
    bool good = asciiOf(s, &a) && qt_parse_integer(a.c_str(), base, true, &v, &u) && v >= min && v <= max;
    if (ok)
        *ok = good;
    return good ? T(v) : T(0);
}

// Unsigned counterpart: the parser is told so by its third argument, the result is read from u,
// and only an upper bound is needed.
template <typename T>
T stringToUnsigned(const QString &s, bool *ok, int base, qulonglong max)
{
    std::string a;
    qlonglong v = 0;
    qulonglong u = 0;
    bool good = asciiOf(s, &a) && qt_parse_integer(a.c_str(), base, false, &v, &u) && u <= max;
    if (ok)
        *ok = good;
    return good ? T(u) : T(0);
}

} // namespace

int QString::toInt(bool *ok, int base) const
{
    return stringToSigned<int>(*this, ok, base, -2147483647LL - 1, 2147483647LL);
}
uint QString::toUInt(bool *ok, int base) const { return stringToUnsigned<uint>(*this, ok, base, 0xffffffffULL); }

// The cast selects the 64-bit overload; without it this function would call itself.
QString &QString::setNum(int n, int base) { return setNum(qlonglong(n), base); }
QString &QString::setNum(qlonglong n, int base) { return *this = fromLatin1(qt_format_signed(n, base).c_str()); }
QString &QString::setNum(qulonglong n, int base)
{
    return *this = fromLatin1(qt_format_unsigned(n, base).c_str());
}
QString &QString::setNum(double n, char f, int prec) { return *this = fromLatin1(qt_format_double(n, f, prec).c_str()); }

QString QString::number(int n, int base) { return QString().setNum(n, base); }
QString QString::number(qlonglong n, int base) { return QString().setNum(n, base); }
QString QString::number(qulonglong n, int base) { return QString().setNum(n, base); }
QString QString::number(double n, char f, int prec) { return QString().setNum(n, f, prec); }

// ---- arg ----------------------------------------------------------------

namespace {

// Replaces every "%N" with the lowest N in s by the argument.
QString replaceLowestArg(const QString &s, const QString &arg, int fieldWidth, QChar fill)
{
    // Markers have at most two digits, so 100 lies above them all and also means that none was
    // found.
    int lowest = 100;
    for (int i = 0; i + 1 < s.size(); ++i) {
        if (s.at(i) != QLatin1Char('%'))
            continue;
        int d = s.at(i + 1).digitValue();
        if (d < 0)
            continue;
        int n = d;
        // A second digit belongs to the marker: "%12" is number 12, not "%1" followed by a 2.
        if (i + 2 < s.size() && s.at(i + 2).digitValue() >= 0)
            n = n * 10 + s.at(i + 2).digitValue();
        if (n < lowest)
            lowest = n;
    }
    // Without a marker the text comes back unchanged and the argument is not used.
    if (lowest == 100)
        return s;
    QString padded = arg;
    // A negative width puts the fill after the argument: "7" with width 3 becomes two fill
    // characters and "7", with width -3 "7" and two fill characters.
    int w = fieldWidth < 0 ? -fieldWidth : fieldWidth;
    if (padded.size() < w) {
        QString pad;
        while (pad.size() < w - padded.size())
            pad += fill;
        padded = fieldWidth < 0 ? padded + pad : pad + padded;
    }
    QString r;
    // Turns r from null to empty, so replacing a lone marker by an empty argument does not give a
    // null string.
    r.resize(0);
    for (int i = 0; i < s.size(); ++i) {
        if (s.at(i) == QLatin1Char('%') && i + 1 < s.size() && s.at(i + 1).digitValue() >= 0) {
            int n = s.at(i + 1).digitValue();
            int used = 2;
            if (i + 2 < s.size() && s.at(i + 2).digitValue() >= 0) {
                n = n * 10 + s.at(i + 2).digitValue();
                used = 3;
            }
            // Each occurrence of the lowest number is replaced in this pass: "%1 %2 %1" with "a"
            // gives "a %2 a". The inserted text is not scanned here, but a later arg() call does
            // scan it.
            if (n == lowest) {
                r += padded;
                // The loop adds the remaining one.
                i += used - 1;
                continue;
            }
        }
        r += s.at(i);
    }
    return r;
}

} // namespace

QString QString::arg(qlonglong a, int fw, int base, const QChar &fill) const
{
    return replaceLowestArg(*this, number(a, base), fw, fill);
}
QString QString::arg(qulonglong a, int fw, int base, const QChar &fill) const
{
    return replaceLowestArg(*this, number(a, base), fw, fill);
}
// The narrower integer types widen with their sign kept, so the two 64-bit overloads do the
// formatting for all of them.
QString QString::arg(long a, int fw, int base, const QChar &fill) const { return arg(qlonglong(a), fw, base, fill); }
QString QString::arg(ulong a, int fw, int base, const QChar &fill) const { return arg(qulonglong(a), fw, base, fill); }
QString QString::arg(int a, int fw, int base, const QChar &fill) const { return arg(qlonglong(a), fw, base, fill); }
QString QString::arg(uint a, int fw, int base, const QChar &fill) const { return arg(qulonglong(a), fw, base, fill); }
QString QString::arg(short a, int fw, int base, const QChar &fill) const { return arg(qlonglong(a), fw, base, fill); }
QString QString::arg(ushort a, int fw, int base, const QChar &fill) const
{
    return arg(qulonglong(a), fw, base, fill);
}
QString QString::arg(double a, int fw, char fmt, int prec, const QChar &fill) const
{
    return replaceLowestArg(*this, number(a, fmt, prec), fw, fill);
}
QString QString::arg(char a, int fw, const QChar &fill) const
{
    return replaceLowestArg(*this, QString(QChar::fromAscii(a)), fw, fill);
}
QString QString::arg(QChar a, int fw, const QChar &fill) const { return replaceLowestArg(*this, QString(a), fw, fill); }
QString QString::arg(const QString &a, int fw, const QChar &fill) const { return replaceLowestArg(*this, a, fw, fill); }

// ---- QStringRef ---------------------------------------------------------

const QChar *QStringRef::unicode() const
{
    if (!m_string)
        return reinterpret_cast<const QChar *>(emptyUnits);
    // Points into the referenced string's buffer, so it is valid only while that string is alive
    // and unchanged.
    return m_string->unicode() + m_position;
}

QString QStringRef::toString() const
{
    if (!m_string)
        return QString();
    // An empty reference at the start takes over whether the string itself is null or empty.
    if (m_size == 0 && m_position == 0)
        return m_string->isNull() ? QString() : QString::fromLatin1("");
    return QString(unicode(), m_size);
}

static const ushort *refUnits(const QStringRef &r) { return reinterpret_cast<const ushort *>(r.unicode()); }

int QStringRef::compare(const QString &s, Qt::CaseSensitivity cs) const
{
    return compareUnits(refUnits(*this), m_size, s.utf16(), s.size(), cs);
}
int QStringRef::compare(QLatin1String s, Qt::CaseSensitivity cs) const
{
    return compareLatin1(refUnits(*this), m_size, s.latin1(), cs);
}

bool operator==(const QString &s1, const QStringRef &s2)
{
    return s1.size() == s2.size() && s2.compare(s1) == 0;
}
bool operator==(const QLatin1String &s1, const QStringRef &s2) { return s2.compare(s1) == 0; }

// ---- QStringList --------------------------------------------------------

QString QStringList::join(const QString &sep) const
{
    // Starts out null, so joining an empty list returns a null string.
    QString r;
    for (int i = 0; i < size(); ++i) {
        if (i)
            r += sep;
        r += at(i);
    }
    return r;
}

bool QStringList::contains(const QString &str, Qt::CaseSensitivity cs) const
{
    for (int i = 0; i < size(); ++i)
        if (at(i).compare(str, cs) == 0 && at(i).size() == str.size())
            return true;
    return false;
}

