// QTextCodec: the process's codec registry and the built-in codecs.
//
// UTF-8, UTF-16/32 and Latin-1 are converted here; the other 8-bit codecs
// take their byte table from the C library's iconv once, on first use, and
// the multi-byte ones convert through iconv directly.
#include <QTextCodec>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iconv.h>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// Keeps the process-wide table of text codecs and converts between UTF-16 strings and byte
// encodings. A codec enters the table in its constructor; lookups by name or number first make
// sure that the built-in ones exist, then search a copy of the table in registration order.
// toUnicode and fromUnicode call the virtual conversion methods without a state, so each call
// stands alone, whereas a ConverterState lets some codecs carry partial characters and header
// flags into the next call. The table's mutex is not recursive, so it must not be held while
// codecs are made or looked up.
QTextCodec::ConverterState::~ConverterState()
{
    // With FreeFunction set, d is left alone; otherwise it must have come from malloc.
    if (d && !(flags & FreeFunction))
        free(d);
}

namespace {

// The Unicode replacement character, written for undecodable input. TableCodec also uses it to
// mark bytes that have no character.
const ushort Replacement = 0xfffd;

// Starts from an empty string because an empty vector may have a null data(), and a conversion
// without output should not return a null string.
QString fromUnits(const std::vector<ushort> &u)
{
    QString r = QString::fromLatin1("");
    if (!u.empty())
        r = QString(reinterpret_cast<const QChar *>(u.data()), int(u.size()));
    return r;
}

QByteArray fromBytes(const std::string &b)
{
    if (b.empty())
        return QByteArray();
    return QByteArray(b.data(), int(b.size()));
}

// ---- registry -----------------------------------------------------------

struct Registry
{
    // Guards both fields below. A thread that holds it must not call anything that locks it again,
    // such as a codec constructor or codecForName.
    std::mutex lock;
    // In order of registration, which decides between codecs that share a name or number.
    std::vector<QTextCodec *> codecs;
    // Null until codecForLocale has worked it out or setCodecForLocale has set it.
    QTextCodec *localeCodec = nullptr;
};

Registry &registry()
{
    static Registry *r = new Registry;  // never destroyed: codecs live for the whole process
    return *r;
}

void ensureBuiltins();

// Codec names match when their letters (in any case) and digits agree;
// every other character is skipped on both sides. A name ends at its first NUL.
std::string nameKey(const char *name)
{
    // Both "ISO_8859-1" and "iso-8859-1" become "iso88591". The explicit ranges keep the result
    // independent of the C locale, and a null name gives an empty key.
    std::string k;
    for (const char *p = name; p && *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c >= 'A' && c <= 'Z')
            k += char(c + 32);
        else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
            k += char(c);
    }
    return k;
}

// ---- UTF-8 --------------------------------------------------------------

class Utf8Codec : public QTextCodec
{
public:
    QByteArray name() const override { return QByteArray("UTF-8"); }
    int mibEnum() const override { return 106; }

protected:
    // A lead byte sets need, minUc and error; each continuation byte then adds six bits, and the
    // code point is checked and written once need reaches 0. For the bytes e2 82 ac, uc goes from
    // 0x2 to 0x82 to 0x20ac. With a state, a sequence cut off at the end of the input is finished
    // by the next call.
    QString convertToUnicode(const char *in, int length, ConverterState *state) const override
    {
        // state: remainingChars = continuation bytes still needed,
        // state_data[0] = code point so far, state_data[1] = its minimum,
        // state_data[2] = 1 once the start (where a BOM is skipped) is past.
        int need = state ? state->remainingChars : 0;
        uint uc = state ? state->state_data[0] : 0;
        uint minUc = state ? state->state_data[1] : 0;
        bool headerDone = state ? (state->state_data[2] != 0 || (state->flags & IgnoreHeader)) : false;
        int invalid = 0;
        // -1 means that the lead byte came in an earlier call and cannot be read again.
        int error = need ? -1 : 0;  // index where the pending sequence began

        std::vector<ushort> out;
        out.reserve(size_t(length > 0 ? length : 0));
        for (int i = 0; i < length; ++i) {
            uchar ch = uchar(in[i]);
            if (need) {
                if ((ch & 0xc0) == 0x80) {
                    uc = (uc << 6) | (ch & 0x3f);
                    if (--need == 0) {
                        // The minimum rejects overlong forms: c0 80 decodes to 0, which is below
                        // 0x80. Surrogates, values above 0x10ffff and noncharacters are refused as
                        // well.
                        bool bad = uc < minUc || (uc >= 0xd800 && uc <= 0xdfff) || uc > 0x10ffff ||
                                   (uc >= 0xfdd0 && uc <= 0xfdef) || (uc & 0xfffe) == 0xfffe;
                        if (bad) {
                            out.push_back(Replacement);
                            ++invalid;
                        } else if (uc > 0xffff) {
                            out.push_back(QChar::highSurrogate(uc));
                            out.push_back(QChar::lowSurrogate(uc));
                        } else if (uc == 0xfeff && !headerDone && out.empty()) {
                            // a byte order mark at the very start is dropped
                        } else {
                            out.push_back(ushort(uc));
                        }
                        headerDone = true;
                    }
                } else {
                    // The sequence broke off: one replacement, then read again
                    // from the byte after its lead byte.
                    out.push_back(Replacement);
                    ++invalid;
                    need = 0;
                    // The loop's increment then moves to the byte after the lead byte, so in e2 82
                    // 41 the 82 is read again and gets its own replacement before the "A". If the
                    // lead byte is gone with an earlier call, only the current byte is read again.
                    if (error >= 0)
                        i = error;
                    else
                        --i;
                    headerDone = true;
                }
                continue;
            }
            if (ch < 0x80) {
                out.push_back(ch);
                headerDone = true;
            } else if ((ch & 0xe0) == 0xc0) {
                // The low bits of the lead byte begin the code point. The two longer forms below
                // follow the same pattern with fewer bits, more bytes to come and a higher
                // minimum.
                uc = ch & 0x1f;
                need = 1;
                minUc = 0x80;
                error = i;
            } else if ((ch & 0xf0) == 0xe0) {
                uc = ch & 0x0f;
                need = 2;
                minUc = 0x800;
                error = i;
            } else if ((ch & 0xf8) == 0xf0) {
                uc = ch & 0x07;
                need = 3;
                minUc = 0x10000;
                error = i;
            } else {
                // A continuation byte without a lead byte, or a byte from 0xf8 up, which starts no
                // sequence.
                out.push_back(Replacement);
                ++invalid;
                headerDone = true;
            }
        }
        // Only without a state: otherwise the missing bytes may arrive in the next call.
        if (need && !state) {
            // An unfinished sequence at the end: one replacement per byte.
            for (int i = (error >= 0 ? error : 0); i < length; ++i) {
                out.push_back(Replacement);
                ++invalid;
            }
            need = 0;
        }
        if (state) {
            state->remainingChars = need;
            state->state_data[0] = uc;
            state->state_data[1] = minUc;
            // Still 0 while only a part of the first character has arrived, so a byte order mark
            // split over two calls is dropped too.
            state->state_data[2] = headerDone ? 1 : 0;
            state->invalidChars += invalid;
        }
        return fromUnits(out);
    }

    // Writes one to four bytes per code point and no byte order mark. A high surrogate is held in
    // high until the next unit shows whether its pair is complete; with a state it is carried
    // over, so a pair split between two calls is still joined.
    QByteArray convertFromUnicode(const QChar *in, int length, ConverterState *state) const override
    {
        std::string out;
        uint high = state ? state->state_data[0] : 0;
        for (int i = 0; i < length; ++i) {
            uint u = in[i].unicode();
            if (high) {
                if (QChar::isLowSurrogate(u)) {
                    u = QChar::surrogateToUcs4(ushort(high), ushort(u));
                    high = 0;
                } else {
                    high = 0;  // a high surrogate without its low half is dropped
                    if (state)
                        ++state->invalidChars;
                }
            }
            // A joined code point lies above 0xffff and passes this test and the next one; only
            // unjoined halves are caught.
            if (QChar::isHighSurrogate(u)) {
                high = u;
                continue;
            }
            if (QChar::isLowSurrogate(u)) {
                if (state)
                    ++state->invalidChars;
                continue;
            }
            if (u < 0x80) {
                out += char(u);
            } else if (u < 0x800) {
                out += char(0xc0 | (u >> 6));
                out += char(0x80 | (u & 0x3f));
            } else if (u < 0x10000) {
                out += char(0xe0 | (u >> 12));
                out += char(0x80 | ((u >> 6) & 0x3f));
                out += char(0x80 | (u & 0x3f));
            } else {
                // For example d83d de00 joins to 0x1f600 and is written as f0 9f 98 80.
                out += char(0xf0 | (u >> 18));
                out += char(0x80 | ((u >> 12) & 0x3f));
                out += char(0x80 | ((u >> 6) & 0x3f));
                out += char(0x80 | (u & 0x3f));
            }
        }
        if (state)
            state->state_data[0] = high;
        return fromBytes(out);
    }
};

// ---- Latin-1 ------------------------------------------------------------

class Latin1Codec : public QTextCodec
{
public:
    QByteArray name() const override { return QByteArray("ISO-8859-1"); }
    QList<QByteArray> aliases() const override
    {
        QList<QByteArray> l;
        l << "latin1" << "CP819" << "IBM819" << "iso-ir-100" << "csISOLatin1";
        return l;
    }
    int mibEnum() const override { return 4; }

protected:
    QString convertToUnicode(const char *in, int length, ConverterState *) const override
    {
        // fromLatin1 would measure the text for a negative length and return a null string for a
        // null pointer; both are replaced so that the result is empty.
        QString r = QString::fromLatin1(in ? in : "", length > 0 ? length : 0);
        return r;
    }
    QByteArray convertFromUnicode(const QChar *in, int length, ConverterState *state) const override
    {
        // One byte per unit, filled in place; a surrogate pair gives two question marks.
        std::string out(size_t(length > 0 ? length : 0), '\0');
        for (int i = 0; i < length; ++i) {
            ushort u = in[i].unicode();
            if (u > 0xff) {
                out[size_t(i)] = '?';
                if (state)
                    ++state->invalidChars;
            } else {
                out[size_t(i)] = char(u);
            }
        }
        return fromBytes(out);
    }
};

// ---- UTF-16 and UTF-32 --------------------------------------------------

enum Endian { Detect, Big, Little };

// One class serves six encodings, by unit width in bytes and by byte order. Detect has to stay the
// enumerator with value 0, because a 0 in state_data[1] means that no order is known yet.
class UtfWideCodec : public QTextCodec
{
public:
    UtfWideCodec(int width, Endian e, const char *nm, int mib) : w(width), endian(e), nm(nm), mib(mib) {}
    QByteArray name() const override { return QByteArray(nm); }
    int mibEnum() const override { return mib; }

protected:
    QString convertToUnicode(const char *in, int length, ConverterState *state) const override
    {
        std::vector<ushort> out;
        Endian e = endian;
        int i = 0;
        bool headerDone = state && (state->state_data[2] || (state->flags & IgnoreHeader));
        // The order found by an earlier call holds for the rest of the stream.
        if (state && state->state_data[1])
            e = Endian(state->state_data[1]);
        if (!headerDone && length >= w) {
            uint first = readUnit(in, Big);
            // Only a detecting codec looks for the mark and skips it. With a fixed order the mark
            // is ordinary text and comes out as 0xfeff.
            if (endian == Detect) {
                if (first == 0xfeff) {
                    e = Big;
                    i = w;
                } else if (readUnit(in, Little) == 0xfeff) {
                    e = Little;
                    i = w;
                }
            }
        }
        if (e == Detect)
            e = Little;  // the host's order
        for (; i + w <= length; i += w) {
            uint u = readUnit(in + i, e);
            // Two-byte units are already UTF-16 and are copied without checking pairs; four-byte
            // values need a range check and may have to be split.
            if (w == 2) {
                out.push_back(ushort(u));
            } else if (u > 0x10ffff) {
                out.push_back(Replacement);
            } else if (u > 0xffff) {
                out.push_back(QChar::highSurrogate(u));
                out.push_back(QChar::lowSurrogate(u));
            } else {
                out.push_back(ushort(u));
            }
        }
        // Later calls neither look for a mark again nor choose another order.
        if (state) {
            state->state_data[1] = uint(e);
            state->state_data[2] = 1;
        }
        return fromUnits(out);
    }

    // A byte order mark is written only by the detecting codecs, and with a state only by its
    // first call.
    QByteArray convertFromUnicode(const QChar *in, int length, ConverterState *state) const override
    {
        std::string out;
        Endian e = endian == Detect ? Little : endian;
        bool headerDone = state && (state->state_data[2] || (state->flags & IgnoreHeader));
        if (endian == Detect && !headerDone)
            writeUnit(&out, 0xfeff, e);
        for (int i = 0; i < length; ++i) {
            uint u = in[i].unicode();
            // Only the four-byte form joins a pair; the two-byte form writes both halves as they
            // are.
            if (w == 4 && QChar::isHighSurrogate(u) && i + 1 < length && in[i + 1].isLowSurrogate()) {
                u = QChar::surrogateToUcs4(ushort(u), in[i + 1].unicode());
                ++i;
            }
            writeUnit(&out, u, e);
        }
        if (state)
            state->state_data[2] = 1;
        return fromBytes(out);
    }

private:
    // Collects the bytes from the most significant one down, so little-endian input is read
    // backwards: 41 00 with w 2 gives 0x0041. The caller must have w bytes available at p.
    uint readUnit(const char *p, Endian e) const
    {
        uint u = 0;
        for (int k = 0; k < w; ++k) {
            uint b = uchar(p[e == Little ? w - 1 - k : k]);
            u = (u << 8) | b;
        }
        return u;
    }
    // Little-endian output starts with shift 0, big-endian output with 8 * (w - 1), which is 24
    // for four bytes.
    void writeUnit(std::string *out, uint u, Endian e) const
    {
        for (int k = 0; k < w; ++k) {
            int shift = 8 * (e == Little ? k : w - 1 - k);
            *out += char((u >> shift) & 0xff);
        }
    }

    int w;
    Endian endian;
    // Not copied, so the text must outlive the codec; the built-in codecs pass string literals.
    const char *nm;
    int mib;
};

// ---- 8-bit table codecs -------------------------------------------------

QList<QByteArray> splitAliases(const char *aliases)
{
    // "latin9|latin-9" gives two names; null or empty text gives an empty list.
    QList<QByteArray> l;
    std::string s = aliases ? aliases : "";
    size_t start = 0;
    while (start < s.size()) {
        size_t end = s.find('|', start);
        if (end == std::string::npos)
            end = s.size();
        l << QByteArray(s.data() + start, int(end - start));
        start = end + 1;
    }
    return l;
}

// Works from two tables, one from byte to unit and one back, which build() fills at the first
// conversion. Name, aliases and number do not need them, so registering a codec or finding it by
// name does not start iconv.
class TableCodec : public QTextCodec
{
public:
    TableCodec(const char *nm, const char *iconvName, int mib, const char *aliases, int undefinedByte = -1)
        : nm(nm), iconvName(iconvName), mib(mib), aliasText(aliases), undefinedByte(undefinedByte)
    {
    }
    QByteArray name() const override { return QByteArray(nm); }
    QList<QByteArray> aliases() const override { return splitAliases(aliasText); }
    int mibEnum() const override { return mib; }

protected:
    QString convertToUnicode(const char *in, int length, ConverterState *) const override
    {
        // Has to come before any use of the tables, here as in the other direction.
        build();
        std::vector<ushort> out(size_t(length > 0 ? length : 0));
        // The uchar index matters where char is signed: bytes from 0x80 up would otherwise index
        // in front of the table.
        for (int i = 0; i < length; ++i)
            out[size_t(i)] = toU[uchar(in[i])];
        return fromUnits(out);
    }
    QByteArray convertFromUnicode(const QChar *in, int length, ConverterState *state) const override
    {
        build();
        std::string out(size_t(length > 0 ? length : 0), '\0');
        for (int i = 0; i < length; ++i) {
            ushort u = in[i].unicode();
            std::map<ushort, uchar>::const_iterator it = fromU.find(u);
            // A unit without a byte becomes '?', so the output has as many bytes as the input has
            // units.
            if (it == fromU.end() || u == Replacement) {
                out[size_t(i)] = '?';
                if (state)
                    ++state->invalidChars;
            } else {
                out[size_t(i)] = char(it->second);
            }
        }
        return fromBytes(out);
    }

private:
    // Runs once per codec. Threads that convert at the same time wait until the tables are
    // complete and afterwards only read them. The conversions are const, hence the mutable
    // members.
    void build() const
    {
        std::call_once(built, [this] {
            // These defaults remain if iconv cannot open the table: ASCII maps to itself and the
            // upper half stays undefined.
            for (int b = 0; b < 0x80; ++b)
                toU[b] = ushort(b);
            for (int b = 0x80; b < 0x100; ++b)
                toU[b] = Replacement;
            iconv_t cd = iconv_open("UTF-16LE", iconvName);
            if (cd != iconv_t(-1)) {
                for (int b = 0; b < 0x100; ++b) {
                    char byte = char(b);
                    char units[8];
                    char *ip = &byte, *op = units;
                    size_t il = 1, ol = sizeof units;
                    // Returns the descriptor to its initial state, so each byte is converted on
                    // its own.
                    iconv(cd, nullptr, nullptr, nullptr, nullptr);
                    size_t r = iconv(cd, &ip, &il, &op, &ol);
                    // Accepts a byte only if it gives exactly one UTF-16 unit, that is 2 of the 8
                    // bytes in units. Otherwise the default above stays.
                    if (r != size_t(-1) && ol == sizeof units - 2)
                        toU[b] = ushort(uchar(units[0]) | (uchar(units[1]) << 8));
                }
                iconv_close(cd);
            }
            // Must follow the iconv loop, which would set the entry again, and precede the reverse
            // table, which would otherwise contain this byte.
            if (undefinedByte >= 0)
                toU[undefinedByte] = Replacement;
            // Counts down so that the lowest byte wins when several bytes stand for the same
            // character, since later writes replace earlier ones.
            for (int b = 0xff; b >= 0; --b)
                if (toU[b] != Replacement)
                    fromU[toU[b]] = uchar(b);
        });
    }

    const char *nm;
    const char *iconvName;
    int mib;
    const char *aliasText;
    // A byte to treat as undefined whatever iconv says, or -1 for none.
    int undefinedByte;
    mutable std::once_flag built;
    mutable ushort toU[256];
    mutable std::map<ushort, uchar> fromU;
};

// ---- multi-byte codecs through iconv ------------------------------------

class IconvCodec : public QTextCodec
{
public:
    IconvCodec(const char *nm, const char *iconvName, int mib, const char *aliases)
        : nm(nm), iconvName(iconvName), mib(mib), aliasText(aliases)
    {
    }
    QByteArray name() const override { return QByteArray(nm); }
    QList<QByteArray> aliases() const override { return splitAliases(aliasText); }
    int mibEnum() const override { return mib; }

protected:
    QString convertToUnicode(const char *in, int length, ConverterState *state) const override
    {
        std::vector<ushort> out;
        // An iconv descriptor carries conversion state, so each call opens its own and calls on
        // different threads do not disturb each other. If the encoding is not available, the
        // result is an empty string.
        iconv_t cd = iconv_open("UTF-16LE", iconvName);
        if (cd == iconv_t(-1))
            return fromUnits(out);
        char *ip = const_cast<char *>(in);
        size_t il = size_t(length > 0 ? length : 0);
        std::vector<char> buf(4096);
        while (il > 0) {
            char *op = buf.data();
            size_t ol = buf.size();
            size_t r = iconv(cd, &ip, &il, &op, &ol);
            // Collected before the error check, because iconv may have converted part of the input
            // before it stopped.
            for (char *p = buf.data(); p + 1 < op; p += 2)
                out.push_back(ushort(uchar(p[0]) | (uchar(p[1]) << 8)));
            if (r == size_t(-1)) {
                // The output buffer was full, which is no error: ip and il have advanced, and the
                // loop goes on with the rest.
                if (errno == E2BIG)
                    continue;
                out.push_back(Replacement);
                if (state)
                    ++state->invalidChars;
                // The input ends in the middle of a character, so the rest gets one replacement
                // and the loop ends.
                if (errno == EINVAL)
                    break;
                // The byte at ip is not valid: step over it alone and try again from the next one.
                ++ip;
                --il;
            }
        }
        iconv_close(cd);
        return fromUnits(out);
    }

    QByteArray convertFromUnicode(const QChar *in, int length, ConverterState *state) const override
    {
        std::string out;
        iconv_t cd = iconv_open(iconvName, "UTF-16LE");
        if (cd == iconv_t(-1))
            return QByteArray();
        std::vector<char> src;
        // Writes the low byte first, which matches the "UTF-16LE" given to iconv_open on any host.
        for (int i = 0; i < length; ++i) {
            src.push_back(char(in[i].unicode() & 0xff));
            src.push_back(char(in[i].unicode() >> 8));
        }
        char *ip = src.data();
        size_t il = src.size();
        std::vector<char> buf(4096);
        while (il > 0) {
            char *op = buf.data();
            size_t ol = buf.size();
            size_t r = iconv(cd, &ip, &il, &op, &ol);
            out.append(buf.data(), size_t(op - buf.data()));
            if (r == size_t(-1)) {
                if (errno == E2BIG)
                    continue;
                out += '?';
                if (state)
                    ++state->invalidChars;
                // An incomplete unit sequence at the end, such as a high surrogate as the last
                // unit.
                if (errno == EINVAL)
                    break;
                // One unit is two bytes in src; skip the one that has no equivalent after writing
                // its '?'.
                ip += 2;
                il -= 2;
            }
        }
        // Encodings with shift states, such as ISO-2022-JP, may need a closing sequence to return
        // to the initial state. A null input makes iconv write it, which has to happen before the
        // descriptor is closed.
        char *op = buf.data();
        size_t ol = buf.size();
        iconv(cd, nullptr, nullptr, &op, &ol);
        out.append(buf.data(), size_t(op - buf.data()));
        iconv_close(cd);
        return fromBytes(out);
    }

private:
    const char *nm;
    const char *iconvName;
    int mib;
    const char *aliasText;
};

std::once_flag builtinsMade;

// Makes the built-in codecs once, however many threads ask. It must be called without the
// registry's lock, because each constructor takes it. The new pointers are not stored here: the
// constructors put them in the table.
void ensureBuiltins()
{
    std::call_once(builtinsMade, [] {
        // Constructing a codec registers it; the order decides which codec
        // a name finds first.
        new Utf8Codec;
        new Latin1Codec;
        new TableCodec("ISO-8859-15", "ISO-8859-15", 111, "latin9|latin-9");
        new UtfWideCodec(2, Detect, "UTF-16", 1015);
        new UtfWideCodec(2, Big, "UTF-16BE", 1013);
        new UtfWideCodec(2, Little, "UTF-16LE", 1014);
        new UtfWideCodec(4, Detect, "UTF-32", 1017);
        new UtfWideCodec(4, Big, "UTF-32BE", 1018);
        new UtfWideCodec(4, Little, "UTF-32LE", 1019);
        new TableCodec("KOI8-R", "KOI8-R", 2084, "csKOI8R");
        new TableCodec("KOI8-U", "KOI8-U", 2088, "KOI8-RU");
        new TableCodec("ISO-8859-2", "ISO-8859-2", 5, "latin2|iso-ir-101|ISO_8859-2:1987|csISOLatin2");
        new TableCodec("ISO-8859-3", "ISO-8859-3", 6, "latin3|iso-ir-109|ISO_8859-3:1988|csISOLatin3");
        new TableCodec("ISO-8859-4", "ISO-8859-4", 7, "latin4|iso-ir-110|ISO_8859-4:1988|csISOLatin4");
        new TableCodec("ISO-8859-5", "ISO-8859-5", 8, "cyrillic|iso-ir-144|ISO_8859-5:1988|csISOLatinCyrillic");
        new TableCodec("ISO-8859-6", "ISO-8859-6", 82,
                       "ISO-8859-6-I|ECMA-114|ASMO-708|arabic|iso-ir-127|ISO_8859-6:1987|csISOLatinArabic");
        new TableCodec("ISO-8859-7", "ISO-8859-7", 10, "ECMA-118|greek|iso-ir-126|ISO_8859-7:1987|csISOLatinGreek");
        new TableCodec("ISO-8859-8", "ISO-8859-8", 85,
                       "ISO 8859-8-I|iso-ir-138|hebrew|ISO_8859-8:1988|csISOLatinHebrew");
        new TableCodec("ISO-8859-9", "ISO-8859-9", 12, "iso-ir-148|latin5|ISO_8859-9:1989|csISOLatin5");
        new TableCodec("ISO-8859-10", "ISO-8859-10", 13, "iso-ir-157|latin6|ISO_8859-10:1992|csISOLatin6");
        new TableCodec("ISO-8859-13", "ISO-8859-13", 109, "");
        new TableCodec("ISO-8859-14", "ISO-8859-14", 110, "iso-ir-199|latin8|iso-celtic");
        new TableCodec("ISO-8859-16", "ISO-8859-16", 112, "iso-ir-226|latin10");
        new TableCodec("IBM850", "IBM850", 2009, "CP850|csPC850Multilingual");
        new TableCodec("IBM866", "IBM866", 2086, "CP866|csIBM866");
        new TableCodec("IBM874", "CP874", -874, "CP874");
        // The first name is what name() reports, the second is what iconv is asked for; the two
        // can differ, as here.
        new TableCodec("windows-1250", "CP1250", 2250, "CP1250");
        new TableCodec("windows-1251", "CP1251", 2251, "CP1251");
        new TableCodec("windows-1252", "CP1252", 2252, "CP1252");
        new TableCodec("windows-1253", "CP1253", 2253, "CP1253");
        new TableCodec("windows-1254", "CP1254", 2254, "CP1254");
        new TableCodec("windows-1255", "CP1255", 2255, "CP1255");
        new TableCodec("windows-1256", "CP1256", 2256, "CP1256");
        new TableCodec("windows-1257", "CP1257", 2257, "CP1257");
        new TableCodec("windows-1258", "CP1258", 2258, "CP1258");
        new TableCodec("Apple Roman", "MACINTOSH", -168, "macintosh|MacRoman");
        // Qt's TIS-620 is the Windows Thai table without a no-break space.
        new TableCodec("TIS-620", "CP874", 2259, "ISO 8859-11", 0xa0);
        new TableCodec("ROMAN8", "HP-ROMAN8", 2004, "hp-roman8|csHPRoman8");
        // These encodings use more than one byte for many characters, so a table of 256 entries
        // cannot describe them.
        new IconvCodec("GB18030", "GB18030", -114, "");
        new IconvCodec("GBK", "GBK", -113, "CP936|MS936|windows-936");
        new IconvCodec("GB2312", "GB2312", 2025, "EUC-CN|csGB2312");
        new IconvCodec("Big5", "BIG5", 2026, "Big5-ETen|CP950");
        new IconvCodec("Big5-HKSCS", "BIG5-HKSCS", 2101, "");
        new IconvCodec("EUC-JP", "EUC-JP", 18, "");
        new IconvCodec("ISO-2022-JP", "ISO-2022-JP", 39, "JIS7");
        new IconvCodec("Shift_JIS", "SHIFT_JIS", 17, "SJIS|MS_Kanji");
        new IconvCodec("EUC-KR", "EUC-KR", 38, "");
        new IconvCodec("cp949", "CP949", -949, "");
    });
}

// Returns a copy, so callers can go through the codecs and call their virtual methods without
// holding the lock. The built-in codecs are made before the lock is taken, as their constructors
// need it.
std::vector<QTextCodec *> allCodecs()
{
    ensureBuiltins();
    Registry &r = registry();
    std::lock_guard<std::mutex> g(r.lock);
    return r.codecs;
}

} // namespace

// Does not create the built-in codecs itself, since it also runs while they are being made. A
// codec constructed before the first lookup therefore stands in front of them and wins for a
// shared name.
QTextCodec::QTextCodec()
{
    Registry &r = registry();
    std::lock_guard<std::mutex> g(r.lock);
    r.codecs.push_back(this);
}

// Takes the codec out of each place where a lookup could still find it. Without a C string codec,
// QString goes back to Latin-1; without a locale codec, the next request works it out again.
QTextCodec::~QTextCodec()
{
    Registry &r = registry();
    std::lock_guard<std::mutex> g(r.lock);
    r.codecs.erase(std::remove(r.codecs.begin(), r.codecs.end(), this), r.codecs.end());
    if (r.localeCodec == this)
        r.localeCodec = nullptr;
    if (QString::codecForCStrings == this)
        QString::codecForCStrings = nullptr;
}

QList<QByteArray> QTextCodec::aliases() const { return QList<QByteArray>(); }

QTextCodec *QTextCodec::codecForName(const QByteArray &name)
{
    std::string key = nameKey(name.constData());
    // A null or empty name, or one made of punctuation alone, has no key and finds nothing.
    if (key.empty())
        return nullptr;
    std::vector<QTextCodec *> codecs = allCodecs();
    for (QTextCodec *c : codecs) {
        // A codec's own name and then its aliases are tried before the next codec, so an alias of
        // an earlier codec beats the name of a later one.
        if (nameKey(c->name().constData()) == key)
            return c;
        QList<QByteArray> al = c->aliases();
        for (int i = 0; i < al.size(); ++i)
            if (nameKey(al.at(i).constData()) == key)
                return c;
    }
    return nullptr;
}

// The first registered codec with this number wins; null if there is none.
QTextCodec *QTextCodec::codecForMib(int mib)
{
    std::vector<QTextCodec *> codecs = allCodecs();
    for (QTextCodec *c : codecs)
        if (c->mibEnum() == mib)
            return c;
    return nullptr;
}

QTextCodec *QTextCodec::codecForLocale()
{
    ensureBuiltins();
    Registry &r = registry();
    {
        // The block ends the lock before the search below, because codecForName and codecForMib
        // take it again.
        std::lock_guard<std::mutex> g(r.lock);
        if (r.localeCodec)
            return r.localeCodec;
    }
    // The code set named by the locale variables; Latin-1 for the C locale
    // and whatever names no codec of ours.
    const char *vars[] = {"LC_ALL", "LC_CTYPE", "LANG"};
    QTextCodec *found = nullptr;
    for (const char *v : vars) {
        const char *value = getenv(v);
        // An empty variable counts as unset, and the next one is tried.
        if (!value || !*value)
            continue;
        std::string s = value;
        size_t dot = s.find('.');
        // "de_DE.ISO-8859-15@euro" gives "ISO-8859-15": the part after the dot, without the
        // modifier.
        if (dot != std::string::npos) {
            std::string cs = s.substr(dot + 1);
            size_t at = cs.find('@');
            if (at != std::string::npos)
                cs.erase(at);
            found = codecForName(QByteArray(cs.c_str()));
        }
        // The first variable with a value decides, even if it names no code set: with LC_ALL set
        // to "C", LANG is not looked at.
        break;
    }
    // 4 is the number of Latin1Codec.
    if (!found)
        found = codecForMib(4);
    std::lock_guard<std::mutex> g(r.lock);
    // Another thread may have set a codec while the lock was free; that choice is kept, so both
    // calls return the same one.
    if (!r.localeCodec)
        r.localeCodec = found;
    return r.localeCodec;
}

// Null makes the next codecForLocale() read the environment again. The codec is not owned by the
// registry.
void QTextCodec::setCodecForLocale(QTextCodec *c)
{
    Registry &r = registry();
    std::lock_guard<std::mutex> g(r.lock);
    r.localeCodec = c;
}

// Without a state nothing is kept for a later call, so a UTF-8 sequence cut off at the end is
// replaced at once.
QString QTextCodec::toUnicode(const QByteArray &a) const { return convertToUnicode(a.constData(), a.size(), nullptr); }

// Each call counts as the start of a text, so the "UTF-16" and "UTF-32" codecs write a byte order
// mark every time.
QByteArray QTextCodec::fromUnicode(const QString &uc) const
{
    return convertFromUnicode(uc.constData(), uc.size(), nullptr);
}
