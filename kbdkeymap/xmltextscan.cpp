#include "xmltextscan.h"

#include <ctype.h>
#include <string.h>

namespace {

bool isBefore(const KeyMapPlace &a, const KeyMapPlace &b)
{
    return a.line < b.line || (a.line == b.line && a.column < b.column);
}

} // namespace

// A UTF-16 text, by its byte order mark.
bool isUtf16(const QByteArray &bytes)
{
    return bytes.startsWith("\xFE\xFF") || bytes.startsWith("\xFF\xFE");
}

namespace {

// The first byte of the text: the UTF-8 byte order mark is no character of
// it.
int textStart(const QByteArray &bytes)
{
    return bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
}

// Moves `at` past the byte `i` of `bytes`, counting lines and columns as
// the XML reader does.
void stepPlace(const QByteArray &bytes, int i, KeyMapPlace &at)
{
    const char c = bytes.at(i);
    if (c == '\n' && i > 0 && bytes.at(i - 1) == '\r')
        return; // CR LF ends one line
    if (c == '\r' || c == '\n') {
        ++at.line;
        at.column = 0;
    } else if ((uchar(c) & 0xC0) != 0x80) { // a UTF-8 character's first byte
        ++at.column;
    }
}

} // namespace

NulBytes nulBytes(const QByteArray &bytes, const KeyMapInputEnd &end)
{
    NulBytes nuls;
    if (bytes.startsWith(QByteArray("\0<", 2))) {
        nuls.firstBeforeMarkup = bytes.size() > 2 && bytes.at(2) != '\0';
        return nuls;
    }
    if (isUtf16(bytes))
        return nuls;
    KeyMapPlace at(1, 0);
    for (int i = textStart(bytes); i < bytes.size(); ++i) {
        const char c = bytes.at(i);
        if (c == '\0') {
            const KeyMapPlace after(at.line, at.column + 1);
            if (end.xmlError && !isBefore(after, end.at)) {
                nuls.stopped = !isBefore(end.at, after);
                nuls.stop = at;
                break;
            }
            nuls.dropped.append(at);
        }
        stepPlace(bytes, i, at);
    }
    return nuls;
}

// The byte of `bytes` at which the XML reader stands at `place`; the size
// of `bytes` when it lies beyond.
int byteAt(const QByteArray &bytes, const KeyMapPlace &place)
{
    KeyMapPlace at(1, 0);
    int i = textStart(bytes);
    for (; i < bytes.size(); ++i) {
        if (at.line > place.line || (at.line == place.line && at.column >= place.column))
            break;
        stepPlace(bytes, i, at);
    }
    return i;
}

// Where the XML reader stands at the byte `byte` of `bytes`.
KeyMapPlace placeOfByte(const QByteArray &bytes, int byte)
{
    KeyMapPlace at(1, 0);
    for (int i = textStart(bytes); i < byte && i < bytes.size(); ++i)
        stepPlace(bytes, i, at);
    return at;
}

// The name of the end tag that ends right before `byte`, if one does.
QString endTagBefore(const QByteArray &bytes, int byte)
{
    if (byte <= 0 || byte > bytes.size() || bytes.at(byte - 1) != '>')
        return QString();
    int end = byte - 1;
    while (end > 0 && isspace((unsigned char)bytes.at(end - 1)))
        --end;
    int start = end;
    while (start > 0 && !strchr("</> \t\r\n", bytes.at(start - 1)))
        --start;
    if (start == end || start < 2 || bytes.at(start - 1) != '/' || bytes.at(start - 2) != '<')
        return QString();
    return QString::fromAscii(bytes.constData() + start, end - start);
}

namespace {

bool isNameByte(char c)
{
    return isalpha((unsigned char)c) || isdigit((unsigned char)c) || (c && strchr("_:-.", c))
           || (uchar(c) & 0x80);
}

// Whether the & at `at` starts an entity or character reference.
bool startsReference(const QByteArray &bytes, int at)
{
    int i = at + 1;
    if (i < bytes.size() && bytes.at(i) == '#') {
        ++i;
        const bool hex = i < bytes.size() && bytes.at(i) == 'x';
        i += hex;
        const int digits = i;
        while (i < bytes.size() && (hex ? isxdigit((unsigned char)bytes.at(i))
                                        : isdigit((unsigned char)bytes.at(i))))
            ++i;
        return i > digits && i < bytes.size() && bytes.at(i) == ';';
    }
    const int name = i;
    while (i < bytes.size() && isNameByte(bytes.at(i)))
        ++i;
    return i > name && !isdigit((unsigned char)bytes.at(name)) && bytes.at(name) != '-'
           && bytes.at(name) != '.' && i < bytes.size() && bytes.at(i) == ';';
}

} // namespace

// The first & up to `last` (a byte) that starts no reference, outside
// comments, CDATA sections and processing instructions, where an & is
// plain text; -1 when there is none. The XML reader stops at such an &.
int bareAmpersand(const QByteArray &bytes, int last)
{
    static const char *const literal[][2] = {
        { "<!--", "-->" }, { "<![CDATA[", "]]>" }, { "<?", "?>" }
    };
    const char *const text = bytes.constData();
    const int size = bytes.size();
    for (int i = 0; i <= last && i < size; ++i) {
        if (text[i] == '&' && !startsReference(bytes, i))
            return i;
        for (int k = 0; k < 3 && text[i] == '<'; ++k) {
            const int open = int(strlen(literal[k][0]));
            if (size - i < open || memcmp(text + i, literal[k][0], size_t(open)) != 0)
                continue;
            // Past the literal's end, or the whole text when it has none.
            const int close = int(strlen(literal[k][1]));
            int end = i + open;
            while (end <= size - close && memcmp(text + end, literal[k][1], size_t(close)) != 0)
                ++end;
            i = end + close - 1;
            break;
        }
    }
    return -1;
}
