// QXmlStreamReader on expat.
//
// The reader takes its whole input when the first token is read: it picks
// the encoding (byte order mark, a first NUL before a '<' for UTF-16, then
// the XML declaration, else UTF-8), decodes with our codecs, drops NUL
// characters and hands expat the text as UTF-8. Where Qt's reader stops at
// a NUL (qxmlnuls_p.h), the tokens before it are delivered and then the
// error at it: after a premature end of the document, reading on resumes
// after the NUL, as Qt's reader does once more input arrives.
// Expat's events become a queue of tokens shaped like Qt's: adjacent
// text and references merge into one Characters token, comments, processing
// instructions and CDATA sections split text, white space outside the root
// element is not reported, and text that the end of the input cuts off is
// never delivered.
//
// Positions follow Qt's reader too: a token reports where the reader stands
// after reading it, counted in the decoded characters (the dropped NULs
// included), and a text token also counts the one character of look-ahead
// that ended it. Expat's byte offsets into the UTF-8 text are mapped back
// to those characters.
#include "qxmlnuls_p.h"

#include <QXmlStreamReader>
#include <QTextCodec>

#include <cctype>
#include <deque>
#include <expat.h>
#include <string>
#include <vector>

namespace {

// A null or empty range gives a string that is empty but not null, so a token with empty text can
// still be told from one whose field was never set.
QString fromUtf8(const char *s, size_t n)
{
    if (!s || n == 0)
        return QString::fromLatin1("");
    return QString::fromUtf8(s, int(n));
}

// Unlike the overload above, a null pointer gives a null string. Expat passes null for parts that
// are absent, such as a missing system id, and this keeps absent apart from present but empty.
QString fromUtf8(const char *s) { return s ? fromUtf8(s, strlen(s)) : QString(); }

// The units left out here, and the number of bytes written for the others, must agree with what
// PositionMap::step() counts. If the two drift apart, expat's byte offsets map back to the wrong
// characters.
void appendUtf8(std::string *out, const ushort *u, int n)
{
    for (int i = 0; i < n; ++i) {
        uint c = u[i];
        if (c == 0)
            continue;
        // A pair becomes one code point and its second unit is skipped: D83D DE00 joins to 1F600
        // and is written as F0 9F 98 80. Half a pair has no UTF-8 form, so it is left out.
        if (QChar::isHighSurrogate(c)) {
            if (i + 1 < n && QChar::isLowSurrogate(uint(u[i + 1]))) {
                c = QChar::surrogateToUcs4(ushort(c), u[i + 1]);
                ++i;
            } else {
                continue;
            }
        } else if (QChar::isLowSurrogate(c)) {
            continue;
        }
        // The ranges follow UTF-8's one to four byte forms. 20AC, for example, takes the
        // three-byte branch and gives E2 82 AC.
        if (c < 0x80) {
            *out += char(c);
        } else if (c < 0x800) {
            *out += char(0xc0 | (c >> 6));
            *out += char(0x80 | (c & 0x3f));
        } else if (c < 0x10000) {
            *out += char(0xe0 | (c >> 12));
            *out += char(0x80 | ((c >> 6) & 0x3f));
            *out += char(0x80 | (c & 0x3f));
        } else {
            *out += char(0xf0 | (c >> 18));
            *out += char(0x80 | ((c >> 12) & 0x3f));
            *out += char(0x80 | ((c >> 6) & 0x3f));
            *out += char(0x80 | (c & 0x3f));
        }
    }
}

// Where the reader stands: lines count from 1, the column counts the
// characters (UTF-16 units) already read on the current line.
struct Position
{
    // The offset counts units from the start of the decoded text, line breaks included, which is
    // what lets readNext() order tokens against the places where NULs end the input.
    qint64 line = 1, column = 0, offset = 0;
};

// Walks the decoded characters in step with the UTF-8 bytes that expat
// sees. NULs and lone surrogates take no bytes there but still count as
// characters read; CR LF and a lone CR each end one line.
class PositionMap
{
public:
    // Only the pointer is kept, so the vector must outlive the map and stay unchanged while
    // positions are being asked for.
    void reset(const std::vector<ushort> *units)
    {
        units_ = units;
        unit_ = byte_ = 0;
        pos_ = Position();
        afterCr_ = false;
    }

    // The position once every character that starts before byteOffset
    // has been read.
    Position at(size_t byteOffset)
    {
        // The walk only goes forward, so an earlier offset starts again from the first unit.
        // Offsets asked for in rising order cost one pass over the text in total.
        if (byteOffset < byte_)
            reset(units_);
        // The walk stops as soon as the byte count is reached, so a NUL right behind the last byte
        // is not counted yet. With the units a, NUL, b, offset 1 gives one character read and
        // offset 2 gives three.
        while (byte_ < byteOffset && unit_ < units_->size())
            step();
        return pos_;
    }

    // No input reaches this offset, so the walk runs to the last unit and takes in NULs at the
    // very end, which no byte offset would.
    Position end() { return at(size_t(-1)); }

    // The position once the first n characters (UTF-16 units) are read.
    Position afterUnits(size_t n)
    {
        if (n < unit_)
            reset(units_);
        // A surrogate pair is stepped over whole, so the walk ends one unit past n when n falls
        // between its halves.
        while (unit_ < n && unit_ < units_->size())
            step();
        return pos_;
    }

private:
    // Reads one character and moves the unit index, the byte count and the position together. The
    // caller must have checked that a unit is left.
    void step()
    {
        const std::vector<ushort> &u = *units_;
        uint c = u[unit_];
        int width = 1;
        size_t bytes;
        if (c == 0) {
            bytes = 0;
        } else if (QChar::isHighSurrogate(c) && unit_ + 1 < u.size() && QChar::isLowSurrogate(uint(u[unit_ + 1]))) {
            // A character outside the basic plane moves the offset and the column by two, although
            // expat sees it as a single four-byte character.
            width = 2;
            bytes = 4;
        } else if (QChar::isHighSurrogate(c) || QChar::isLowSurrogate(c)) {
            bytes = 0;
        } else {
            bytes = c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
        }
        unit_ += size_t(width);
        byte_ += bytes;
        pos_.offset += width;
        if (c == '\r' || (c == '\n' && !afterCr_)) {
            ++pos_.line;
            pos_.column = 0;
        } else if (c != '\n') {
            pos_.column += width;
        }
        afterCr_ = c == '\r';
    }

    const std::vector<ushort> *units_ = nullptr;
    size_t unit_ = 0, byte_ = 0;
    Position pos_;
    bool afterCr_ = false;
};

// The position after the first n characters of text that holds no
// multi-byte characters (an XML declaration, for instance).
Position positionAfter(const char *text, size_t n)
{
    std::vector<ushort> units(text, text + n);
    PositionMap map;
    map.reset(&units);
    return map.end();
}

struct AttrData
{
    QString namespaceUri, name, qualifiedName, prefix, value;
};

struct Token
{
    QXmlStreamReader::TokenType type = QXmlStreamReader::NoToken;
    QString name, namespaceUri, qualifiedName, prefix;
    QString text;
    bool cdata = false;
    bool whitespace = false;
    std::vector<AttrData> attributes;
    Position pos;
};

// This is also the grain of encoding errors. Without a byte order mark, a bad byte at raw offset
// 9000 lies in the second chunk, so tokens completed within the first 8192 bytes are still
// delivered before the error.
const int ChunkSize = 8192;  // raw bytes decoded at a time, as the reader reads its device

} // namespace

class QXmlStreamReaderPrivate
{
public:
    QIODevice *device = nullptr;
    QByteArray data;
    bool dataIsUnicode = false;
    // Set by the first readNext(), so that the input is parsed once; reset() allows a new parse.
    bool started = false;

    std::deque<Token> queue;
    Token cur;
    QXmlStreamAttributes curAttributes;
    QXmlStreamReader::TokenType type = QXmlStreamReader::NoToken;
    QXmlStreamReader::Error error = QXmlStreamReader::NoError;
    QString errorString;
    bool pendingError = false;
    QXmlStreamReader::Error pendingErrorKind = QXmlStreamReader::NoError;
    QString pendingErrorString;
    Position pendingErrorPos;
    // Where NULs stop the reader (the position once each is read), in
    // order; after the premature end reported at one, reading resumes.
    struct InputStop
    {
        Position pos;
        bool notWellFormed;
    };
    std::deque<InputStop> inputStops;
    bool resumable = false;

    // parse state
    XML_Parser parser = nullptr;
    std::string input;
    std::vector<ushort> decoded;   // the characters behind input, NULs kept
    PositionMap positions;
    std::string text;
    bool textWhitespace = true;
    size_t textEnd = 0;
    bool inCdata = false;
    bool inDoctype = false;
    int depth = 0;                 // elements open
    size_t lastEnd = 0;
    size_t doctypeStart = 0;
    Token doctype;

    // Clears what readNext() delivers. The parse state is set up by parseAll() before each parse,
    // device and data are left to clear(), and the namespace processing setting survives.
    void reset()
    {
        started = false;
        queue.clear();
        cur = Token();
        curAttributes.clear();
        type = QXmlStreamReader::NoToken;
        error = QXmlStreamReader::NoError;
        errorString = QString();
        pendingError = false;
        pendingErrorKind = QXmlStreamReader::NoError;
        pendingErrorString = QString();
        pendingErrorPos = Position();
        inputStops.clear();
        resumable = false;
    }

    // Whether the reader reaches the next NUL that stops it before the next
    // token or error. The document's start comes first also when the NUL
    // is among the characters it looked at.
    bool stopComesNext() const
    {
        if (inputStops.empty())
            return false;
        const qint64 stop = inputStops.front().pos.offset;
        if (!queue.empty()) {
            const Token &next = queue.front();
            return next.type == QXmlStreamReader::StartDocument ? next.pos.offset > stop
                                                                : next.pos.offset >= stop;
        }
        return !pendingError || pendingErrorPos.offset >= stop;
    }

    void setPendingError(QXmlStreamReader::Error kind, const QString &message,
                         const Position &where = Position())
    {
        // The first error wins; a later one is only a consequence of reading on.
        if (pendingError)
            return;
        pendingError = true;
        pendingErrorKind = kind;
        pendingErrorString = message;
        pendingErrorPos = where;
    }

    // Makes the error final: with the queue emptied and resumable off, readNext() returns Invalid
    // until clear(). The rest of cur is kept, so the position stays at the last token unless the
    // caller sets another.
    void raise(QXmlStreamReader::Error kind, const QString &message)
    {
        type = QXmlStreamReader::Invalid;
        error = kind;
        errorString = message;
        resumable = false;
        queue.clear();
        cur.type = QXmlStreamReader::Invalid;
    }

    // Byte offset of the start of the event that expat reports.
    size_t eventStart() const
    {
        // Expat answers -1 when it has no current position, and the end of the last markup is then
        // the closest known place.
        long idx = XML_GetCurrentByteIndex(parser);
        return idx >= 0 ? size_t(idx) : lastEnd;
    }

    // Byte offset just after the markup that expat reports; an empty
    // element's end has no bytes of its own and ends with its start tag.
    size_t eventEnd() const
    {
        long idx = XML_GetCurrentByteIndex(parser);
        int cnt = XML_GetCurrentByteCount(parser);
        if (idx >= 0 && cnt > 0)
            return size_t(idx) + size_t(cnt);
        return lastEnd;
    }

    void stamp(Token &t) { t.pos = positions.at(eventEnd()); }

    void markEnd() { lastEnd = eventEnd(); }

    // A text token is delivered once the character after it (the '<' of
    // the markup at byte offset end) has been read.
    void flushText(size_t end)
    {
        // Handlers call this before every piece of markup they queue, so nothing gathered must
        // mean no token rather than an empty one.
        if (text.empty())
            return;
        Token t;
        t.type = QXmlStreamReader::Characters;
        t.text = fromUtf8(text.data(), text.size());
        t.whitespace = textWhitespace;
        // The extra one counts the look-ahead. For text in bytes 3 to 5 with '<' at byte 6, end is
        // 6 and the token reports the position after byte 6, an offset of 7 in plain ASCII.
        t.pos = positions.at(end + 1);
        queue.push_back(t);
        text.clear();
        textWhitespace = true;
    }

    // Where the reader stands when it reports the error that expat found at
    // byte offset at: a broken tag or declaration is read up to its '>', a
    // broken reference up to its ';', anything else by one character, and
    // outside the root element the first character that cannot start
    // markup is the error itself.
    size_t errorEnd(size_t at) const
    {
        if (at >= input.size())
            return input.size();
        if (depth == 0 && !inDoctype) {
            // Blanks are allowed between markup here, so the search begins after the last markup.
            // With an empty root element in bytes 0 to 3 and an x at byte 4, lastEnd is 4 and the
            // result is 5.
            size_t first = input.find_first_not_of(" \t\r\n", lastEnd);
            if (first != std::string::npos && first <= at && input[first] != '<')
                return nextCharacter(first);
        }
        bool inTag = false;
        char quote = 0;
        // Expat may point into the middle of a tag, so the bytes since the last markup are
        // replayed to learn whether this one is inside a tag or a quoted value. With a start tag
        // in bytes 0 to 2 and a wrongly named end tag in bytes 3 to 6, the result is 7 whether the
        // error is put at 3 or at 5.
        for (size_t i = lastEnd; i < at; ++i)
            inTag = scanTag(input[i], inTag, &quote);
        if (input[at] == '&') {
            // A reference that is never closed makes the reader take in the rest of the input.
            size_t semicolon = input.find(';', at);
            return semicolon == std::string::npos ? input.size() : semicolon + 1;
        }
        if (!inTag && input[at] != '<')
            return nextCharacter(at);
        for (size_t i = at; i < input.size(); ++i) {
            bool wasInTag = inTag;
            inTag = scanTag(input[i], inTag, &quote);
            if (wasInTag && !inTag)
                return i + 1;
        }
        return input.size();
    }

    // Qt's reader takes every character beyond ASCII for a name character,
    // expat only those that XML 1.0 names. Whether expat's invalid token at
    // byte offset at is such a character in the name of a start tag that
    // runs to the end of the input, which Qt's reader finds cut off (a file
    // of ASCII text read as UTF-16 is one such name).
    bool nameRunsToEnd(size_t at) const
    {
        if (at >= input.size() || uchar(input[at]) < 0x80)
            return false;
        const size_t open = input.rfind('<', at);
        if (open == std::string::npos)
            return false;
        for (size_t i = open + 1; i < input.size(); ++i) {
            const uchar c = uchar(input[i]);
            if (c < 0x80 && !isalnum(c) && c != '_' && c != '-' && c != '.' && c != ':')
                return false;
        }
        return true;
    }

    // Skips UTF-8 continuation bytes, so the result is a character boundary. A three-byte
    // character at 10 gives 13.
    size_t nextCharacter(size_t at) const
    {
        size_t next = at + 1;
        while (next < input.size() && (uchar(input[next]) & 0xc0) == 0x80)
            ++next;
        return next;
    }

    // One step of telling markup from text: whether the reader is inside a
    // tag after c, with quoted attribute values taken as a whole.
    static bool scanTag(char c, bool inTag, char *quote)
    {
        if (!inTag)
            return c == '<';
        // Inside a value everything up to the matching quote is skipped, so a '>' there does not
        // end the tag.
        if (*quote) {
            if (c == *quote)
                *quote = 0;
            return true;
        }
        if (c == '"' || c == '\'')
            *quote = c;
        return c != '>';
    }

    // Takes apart the names that expat joins with line feeds as namespace URI, local name and
    // prefix. The parts urn:x, item and p give the namespace urn:x, the name item, the prefix p
    // and the qualified name p:item.
    void splitName(const XML_Char *raw, QString *ns, QString *local, QString *prefix, QString *qualified)
    {
        std::string s = raw ? raw : "";
        std::string a, b, c;
        size_t p1 = s.find('\n');
        // Without a separator the name has no namespace, or namespace processing is off. In the
        // latter case p:item stays whole as both name and qualified name, and the prefix is null.
        if (p1 == std::string::npos) {
            *ns = QString();
            *local = fromUtf8(s.c_str());
            *prefix = QString();
            *qualified = *local;
            return;
        }
        a = s.substr(0, p1);
        size_t p2 = s.find('\n', p1 + 1);
        // Two parts only mean a namespace without a prefix, as with a default namespace, so the
        // qualified name is just the local name.
        if (p2 == std::string::npos) {
            b = s.substr(p1 + 1);
        } else {
            b = s.substr(p1 + 1, p2 - p1 - 1);
            c = s.substr(p2 + 1);
        }
        *ns = fromUtf8(a.c_str());
        *local = fromUtf8(b.c_str());
        *prefix = c.empty() ? QString() : fromUtf8(c.c_str());
        *qualified = c.empty() ? *local : *prefix + QLatin1String(":") + *local;
    }

    static QXmlStreamReaderPrivate *self(void *u) { return static_cast<QXmlStreamReaderPrivate *>(u); }

    static void onXmlDecl(void *u, const XML_Char *, const XML_Char *, int)
    {
        QXmlStreamReaderPrivate *d = self(u);
        if (!d->queue.empty() && d->queue.front().type == QXmlStreamReader::StartDocument)
            d->queue.front().pos = d->positions.at(d->eventEnd());
        d->markEnd();
    }

    static void onStartDoctype(void *u, const XML_Char *, const XML_Char *, const XML_Char *, int)
    {
        QXmlStreamReaderPrivate *d = self(u);
        d->flushText(d->eventStart());
        d->inDoctype = true;
        d->doctypeStart = d->lastEnd;
        d->doctype = Token();
        d->doctype.type = QXmlStreamReader::DTD;
    }

    static void onEndDoctype(void *u)
    {
        QXmlStreamReaderPrivate *d = self(u);
        d->inDoctype = false;
        long idx = XML_GetCurrentByteIndex(d->parser);
        size_t end = idx >= 0 ? size_t(idx) : d->input.size();
        // Expat's offset is only where the search for the closing '>' starts. The end is worked
        // out here and stored in lastEnd directly, so the markup that follows is measured from
        // behind the declaration.
        size_t gt = d->input.find('>', end);
        end = gt == std::string::npos ? d->input.size() : gt + 1;
        if (end > d->doctypeStart)
            d->doctype.text = fromUtf8(d->input.data() + d->doctypeStart, end - d->doctypeStart);
        d->doctype.pos = d->positions.at(end);
        d->queue.push_back(d->doctype);
        d->lastEnd = end;
    }

    static void onStartElement(void *u, const XML_Char *name, const XML_Char **atts)
    {
        QXmlStreamReaderPrivate *d = self(u);
        d->flushText(d->eventStart());
        ++d->depth;
        Token t;
        t.type = QXmlStreamReader::StartElement;
        d->splitName(name, &t.namespaceUri, &t.name, &t.prefix, &t.qualifiedName);
        for (int i = 0; atts && atts[i]; i += 2) {
            AttrData a;
            d->splitName(atts[i], &a.namespaceUri, &a.name, &a.prefix, &a.qualifiedName);
            a.value = fromUtf8(atts[i + 1]);
            t.attributes.push_back(a);
        }
        d->stamp(t);
        d->queue.push_back(t);
        d->markEnd();
    }

    // Also called for an empty element, directly after its start handler, so each StartElement is
    // paired with an EndElement.
    static void onEndElement(void *u, const XML_Char *name)
    {
        QXmlStreamReaderPrivate *d = self(u);
        d->flushText(d->eventStart());
        --d->depth;
        Token t;
        t.type = QXmlStreamReader::EndElement;
        d->splitName(name, &t.namespaceUri, &t.name, &t.prefix, &t.qualifiedName);
        d->stamp(t);
        d->queue.push_back(t);
        d->markEnd();
    }

    static void onCharacters(void *u, const XML_Char *s, int len)
    {
        QXmlStreamReaderPrivate *d = self(u);
        if (d->inDoctype || len <= 0)
            return;
        d->text.append(s, size_t(len));
        // The white space test and textEnd serve ordinary text only; a CDATA section becomes its
        // own token in onEndCdata().
        if (d->inCdata)
            return;
        long idx = XML_GetCurrentByteIndex(d->parser);
        int cnt = XML_GetCurrentByteCount(d->parser);
        bool fromReference = idx >= 0 && cnt > 0 && size_t(idx) < d->input.size() && d->input[size_t(idx)] == '&';
        // For text that comes from a reference, expat's offset points at the '&'. Such text never
        // counts as white space, not even when the reference stands for a blank.
        if (fromReference) {
            d->textWhitespace = false;
        } else {
            for (int i = 0; i < len && d->textWhitespace; ++i) {
                char c = s[i];
                if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
                    d->textWhitespace = false;
            }
        }
        // Remembers where this piece ended in the input, not where the flushed token will be
        // placed.
        if (idx >= 0 && cnt > 0)
            d->textEnd = size_t(idx) + size_t(cnt);
    }

    static void onComment(void *u, const XML_Char *data)
    {
        QXmlStreamReaderPrivate *d = self(u);
        // The DOCTYPE's text is taken as a whole in onEndDoctype(), and markEnd() must not move
        // lastEnd while the declaration is open.
        if (d->inDoctype)
            return;
        d->flushText(d->eventStart());
        Token t;
        t.type = QXmlStreamReader::Comment;
        t.text = fromUtf8(data);
        d->stamp(t);
        d->queue.push_back(t);
        d->markEnd();
    }

    static void onProcessingInstruction(void *u, const XML_Char *, const XML_Char *)
    {
        QXmlStreamReaderPrivate *d = self(u);
        if (d->inDoctype)
            return;
        d->flushText(d->eventStart());
        Token t;
        t.type = QXmlStreamReader::ProcessingInstruction;
        d->stamp(t);
        d->queue.push_back(t);
        d->markEnd();
    }

    static void onStartCdata(void *u)
    {
        QXmlStreamReaderPrivate *d = self(u);
        // Empties the buffer, so that the section's content does not mix with the text in front of
        // it.
        d->flushText(d->eventStart());
        d->inCdata = true;
    }

    static void onEndCdata(void *u)
    {
        QXmlStreamReaderPrivate *d = self(u);
        // The token is built here and not by flushText(), because an empty section must still give
        // a Characters token and its closing bracket needs no look-ahead to be recognised.
        Token t;
        t.type = QXmlStreamReader::Characters;
        t.cdata = true;
        t.text = fromUtf8(d->text.data(), d->text.size());
        d->text.clear();
        d->textWhitespace = true;
        d->inCdata = false;
        d->stamp(t);
        d->queue.push_back(t);
        d->markEnd();
    }

    // Looks for the encoding name in the raw bytes, before anything is decoded, so it only finds
    // declarations written in an encoding that keeps ASCII as it is. A null result at any step
    // lets the caller stay with UTF-8.
    QString declaredEncoding(const QByteArray &raw)
    {
        if (!raw.startsWith("<?xml"))
            return QString();
        // The search is limited to the declaration, so the word encoding further down in the
        // document is not taken for it.
        int end = raw.indexOf("?>");
        if (end < 0)
            return QString();
        QByteArray decl = raw.left(end);
        int p = decl.indexOf("encoding");
        if (p < 0)
            return QString();
        p += 8;
        while (p < decl.size() && (decl.at(p) == ' ' || decl.at(p) == '\t' || decl.at(p) == '\r' || decl.at(p) == '\n'))
            ++p;
        if (p >= decl.size() || decl.at(p) != '=')
            return QString();
        ++p;
        while (p < decl.size() && (decl.at(p) == ' ' || decl.at(p) == '\t' || decl.at(p) == '\r' || decl.at(p) == '\n'))
            ++p;
        if (p >= decl.size() || (decl.at(p) != '"' && decl.at(p) != '\''))
            return QString();
        // Either kind of quote may open the name, and the same one has to close it.
        char quote = decl.at(p++);
        int close = decl.indexOf(quote, p);
        if (close < 0)
            return QString();
        return QString::fromLatin1(decl.constData() + p, close - p);
    }

    void parseAll()
    {
        QByteArray raw;
        if (device) {
            if (!device->isOpen() || !device->isReadable()) {
                setPendingError(QXmlStreamReader::PrematureEndOfDocumentError,
                                QString::fromLatin1("Premature end of document."));
                return;
            }
            raw = device->readAll();
        } else {
            raw = data;
        }
        if (raw.isEmpty()) {
            setPendingError(QXmlStreamReader::PrematureEndOfDocumentError,
                            QString::fromLatin1("Premature end of document."));
            return;
        }

        // Encoding.
        QTextCodec *codec = QTextCodec::codecForMib(106);
        int skip = 0;
        const uchar *b = reinterpret_cast<const uchar *>(raw.constData());
        if (dataIsUnicode) {
            // added as a QString: already UTF-8 here
        } else if (raw.size() >= 3 && b[0] == 0xef && b[1] == 0xbb && b[2] == 0xbf) {
            skip = 3;
        } else if (raw.size() >= 2 && b[0] == 0xfe && b[1] == 0xff) {
            codec = QTextCodec::codecForMib(1013);
            skip = 2;
        } else if (raw.size() >= 2 && b[0] == 0xff && b[1] == 0xfe) {
            codec = QTextCodec::codecForMib(1014);
            skip = 2;
        } else if (raw.size() >= 2 && b[0] == 0 && b[1] == '<') {
            // A '<' in UTF-16, big-endian, without a byte order mark: so
            // Qt's reader reads a file whose first byte is a NUL.
            codec = QTextCodec::codecForMib(1013);
        } else {
            QString enc = declaredEncoding(raw);
            if (!enc.isEmpty()) {
                QTextCodec *c = QTextCodec::codecForName(enc.toLatin1());
                if (!c) {
                    // Reported once the declaration has been read.
                    int declEnd = raw.indexOf("?>") + 2;
                    setPendingError(QXmlStreamReader::NotWellFormedError,
                                    QString::fromLatin1("Encoding %1 is unsupported").arg(enc),
                                    positionAfter(raw.constData(), size_t(declEnd)));
                    return;
                }
                codec = c;
            }
        }

        // Decode a chunk at a time; stop before the first chunk that holds
        // incorrectly encoded content.
        std::vector<ushort> &units = decoded;
        units.clear();
        bool badEncoding = false;
        bool badInFirstChunk = false;
        {
            QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
            int chunk = 0;
            for (int pos = skip; pos < raw.size(); pos += ChunkSize, ++chunk) {
                int n = qMin(ChunkSize, raw.size() - pos);
                int before = state.invalidChars;
                QString part = codec->toUnicode(raw.constData() + pos, n, &state);
                if (state.invalidChars != before) {
                    badEncoding = true;
                    badInFirstChunk = chunk == 0;
                    break;
                }
                const ushort *u = part.utf16();
                units.insert(units.end(), u, u + part.size());
            }
            if (!badEncoding && state.remainingChars > 0) {
                badEncoding = true;
                badInFirstChunk = raw.size() - skip <= ChunkSize;
            }
        }
        input.clear();
        appendUtf8(&input, units.data(), int(units.size()));
        positions.reset(&decoded);
        {
            PositionMap map;
            map.reset(&decoded);
            const std::vector<XmlNulStop> nuls = xmlNulStops(decoded);
            for (size_t i = 0; i < nuls.size(); ++i)
                inputStops.push_back(InputStop{map.afterUnits(nuls[i].index + 1), nuls[i].notWellFormed});
        }

        // Without an XML declaration the document starts once the reader
        // has looked at its first character, or at two when that one is
        // '<' (a declaration moves the start to its end).
        Token start;
        start.type = QXmlStreamReader::StartDocument;
        bool markupFirst = units.empty() ? raw.size() > skip && raw.at(skip) == '<' : units[0] == '<';
        start.pos.column = start.pos.offset = markupFirst ? qMin(2, raw.size() - skip) : 1;
        queue.push_back(start);
        QString encodingMessage = QString::fromLatin1("Encountered incorrectly encoded content.");
        if (badEncoding && badInFirstChunk) {
            setPendingError(QXmlStreamReader::NotWellFormedError, encodingMessage, start.pos);
            return;
        }

        parser = XML_ParserCreateNS("UTF-8", '\n');
        if (!parser) {
            setPendingError(QXmlStreamReader::CustomError, QString::fromLatin1("Out of memory"));
            return;
        }
        XML_SetReturnNSTriplet(parser, 1);
        XML_SetUserData(parser, this);
        XML_SetXmlDeclHandler(parser, onXmlDecl);
        XML_SetDoctypeDeclHandler(parser, onStartDoctype, onEndDoctype);
        XML_SetElementHandler(parser, onStartElement, onEndElement);
        XML_SetCharacterDataHandler(parser, onCharacters);
        XML_SetCommentHandler(parser, onComment);
        XML_SetProcessingInstructionHandler(parser, onProcessingInstruction);
        XML_SetCdataSectionHandler(parser, onStartCdata, onEndCdata);

        text.clear();
        textWhitespace = true;
        textEnd = 0;
        inCdata = inDoctype = false;
        depth = 0;
        lastEnd = 0;

        bool final = !badEncoding;
        XML_Status status = XML_Parse(parser, input.data(), int(input.size()), final ? 1 : 0);
        if (status == XML_STATUS_OK) {
            if (final) {
                flushText(input.size());
                Token end;
                end.type = QXmlStreamReader::EndDocument;
                end.pos = positions.end();
                queue.push_back(end);
            } else {
                setPendingError(QXmlStreamReader::NotWellFormedError, encodingMessage, positions.end());
            }
        } else {
            XML_Error code = XML_GetErrorCode(parser);
            QXmlStreamReader::Error kind = QXmlStreamReader::NotWellFormedError;
            switch (code) {
            case XML_ERROR_NO_ELEMENTS:
            case XML_ERROR_UNCLOSED_TOKEN:
            case XML_ERROR_PARTIAL_CHAR:
            case XML_ERROR_UNCLOSED_CDATA_SECTION:
                kind = QXmlStreamReader::PrematureEndOfDocumentError;
                break;
            default:
                break;
            }
            size_t stop = errorEnd(eventStart());
            if (code == XML_ERROR_INVALID_TOKEN && nameRunsToEnd(eventStart())) {
                kind = QXmlStreamReader::PrematureEndOfDocumentError;
                stop = input.size();
            }
            // Text ended by markup counts; text that runs into the end of
            // the input does not, and text that runs into a broken
            // reference is delivered where the reader stops.
            if (!inCdata && !text.empty() && textEnd < input.size())
                flushText(input[textEnd] == '&' ? stop - 1 : textEnd);
            // At the end of the input every character is read, the NULs
            // after the last byte included.
            setPendingError(kind, errorMessage(code, kind),
                            stop < input.size() ? positions.at(stop) : positions.end());
        }
        XML_ParserFree(parser);
        parser = nullptr;
        input.clear();
        decoded.clear();
    }

    // Gives Qt-style wording for the common errors and falls back on expat's own text. The kind is
    // tested first, so all the codes that mean premature end share one message.
    QString errorMessage(XML_Error code, QXmlStreamReader::Error kind)
    {
        if (kind == QXmlStreamReader::PrematureEndOfDocumentError)
            return QString::fromLatin1("Premature end of document.");
        switch (code) {
        case XML_ERROR_TAG_MISMATCH:
            return QString::fromLatin1("Opening and ending tag mismatch.");
        case XML_ERROR_JUNK_AFTER_DOC_ELEMENT:
            return QString::fromLatin1("Extra content at end of document.");
        case XML_ERROR_SYNTAX:
            return QString::fromLatin1("Start tag expected.");
        case XML_ERROR_MISPLACED_XML_PI:
            return QString::fromLatin1("XML declaration not at start of document.");
        case XML_ERROR_DUPLICATE_ATTRIBUTE:
            return QString::fromLatin1("Attribute redefined.");
        case XML_ERROR_UNBOUND_PREFIX:
            return QString::fromLatin1("Namespace prefix not declared");
        case XML_ERROR_UNDEFINED_ENTITY:
            return QString::fromLatin1("Entity not declared.");
        default:
            return QString::fromLatin1(XML_ErrorString(code));
        }
    }

    void buildAttributes()
    {
        curAttributes.clear();
        for (size_t i = 0; i < cur.attributes.size(); ++i) {
            AttrData &a = cur.attributes[i];
            QXmlStreamAttribute attr;
            attr.refs[QXmlStreamAttribute::NamespaceUri] = QStringRef(&a.namespaceUri);
            attr.refs[QXmlStreamAttribute::Name] = QStringRef(&a.name);
            attr.refs[QXmlStreamAttribute::QualifiedName] = QStringRef(&a.qualifiedName);
            attr.refs[QXmlStreamAttribute::Value] = QStringRef(&a.value);
            curAttributes.append(attr);
        }
    }
};

// ---- QXmlStreamAttribute ------------------------------------------------

QXmlStreamAttribute::QXmlStreamAttribute() {}

QXmlStreamAttribute::QXmlStreamAttribute(const QXmlStreamAttribute &other) { *this = other; }

QXmlStreamAttribute &QXmlStreamAttribute::operator=(const QXmlStreamAttribute &other)
{
    for (int i = 0; i < PartCount; ++i)
        refs[i] = other.refs[i];
    return *this;
}

QXmlStreamAttribute::~QXmlStreamAttribute() {}

QStringRef QXmlStreamAttribute::ref(Part p) const { return refs[p]; }

// A linear search that returns the first match. A null reference means that there is no such
// attribute, whereas an attribute with an empty value gives an empty one.
QStringRef QXmlStreamAttributes::value(const QString &namespaceUri, const QString &name) const
{
    for (int i = 0; i < size(); ++i) {
        const QXmlStreamAttribute &a = at(i);
        if (a.name() == name && a.namespaceUri() == namespaceUri)
            return a.value();
    }
    return QStringRef();
}

// Matches the name as written in the document, prefix included, so it depends on the prefix the
// document chose.
QStringRef QXmlStreamAttributes::value(const QString &qualifiedName) const
{
    for (int i = 0; i < size(); ++i) {
        const QXmlStreamAttribute &a = at(i);
        if (a.qualifiedName() == qualifiedName)
            return a.value();
    }
    return QStringRef();
}

QStringRef QXmlStreamAttributes::value(const QLatin1String &qualifiedName) const
{
    return value(QString(qualifiedName));
}

// ---- QXmlStreamReader ---------------------------------------------------

QXmlStreamReader::QXmlStreamReader() : d(new QXmlStreamReaderPrivate) {}

// The private object must exist before setDevice() runs, as that clears and fills it.
QXmlStreamReader::QXmlStreamReader(QIODevice *device) : d(new QXmlStreamReaderPrivate) { setDevice(device); }

QXmlStreamReader::QXmlStreamReader(const QByteArray &data) : d(new QXmlStreamReaderPrivate) { addData(data); }

QXmlStreamReader::~QXmlStreamReader() { delete d; }

void QXmlStreamReader::setDevice(QIODevice *device)
{
    // Comes first because clear() also drops the device. Data added earlier is lost with it.
    clear();
    d->device = device;
}

QIODevice *QXmlStreamReader::device() const { return d->device; }

void QXmlStreamReader::addData(const QByteArray &data)
{
    // A reader works either from a device or from added data, and the device wins.
    if (d->device)
        return;
    // Data has to be added before the first readNext(), which takes the whole buffer at once.
    d->data.append(data);
}

void QXmlStreamReader::clear()
{
    d->reset();
    d->device = nullptr;
    d->data.clear();
    d->dataIsUnicode = false;
}

bool QXmlStreamReader::atEnd() const
{
    // Also true at a premature end from which reading can resume, so a loop on atEnd() stops there
    // and it takes another readNext() to go on.
    return d->type == Invalid || d->type == EndDocument;
}

QXmlStreamReader::TokenType QXmlStreamReader::readNext()
{
    if (d->type == Invalid) {
        if (!d->resumable)
            return Invalid;
        // The input went on after the NUL that ended it.
        d->resumable = false;
        d->error = NoError;
        d->errorString = QString();
    }
    if (d->type == EndDocument) {
        d->raise(PrematureEndOfDocumentError, QString::fromLatin1("Premature end of document."));
        return Invalid;
    }
    if (!d->started) {
        d->started = true;
        d->parseAll();
    }
    if (d->stopComesNext()) {
        const QXmlStreamReaderPrivate::InputStop stop = d->inputStops.front();
        d->inputStops.pop_front();
        d->curAttributes.clear();
        d->cur = Token();
        if (stop.notWellFormed) {
            d->raise(NotWellFormedError, QString::fromLatin1("Unexpected NUL character in a name."));
        } else {
            // The tokens after it stay queued for reading on.
            d->type = d->cur.type = Invalid;
            d->error = PrematureEndOfDocumentError;
            d->errorString = QString::fromLatin1("Premature end of document.");
            d->resumable = true;
        }
        d->cur.pos = stop.pos;
        return Invalid;
    }
    if (!d->queue.empty()) {
        d->cur = d->queue.front();
        d->queue.pop_front();
        d->type = d->cur.type;
        d->buildAttributes();
        return d->type;
    }
    if (d->pendingError) {
        d->raise(d->pendingErrorKind, d->pendingErrorString);
        d->cur.pos = d->pendingErrorPos;
    }
    else
        d->raise(PrematureEndOfDocumentError, QString::fromLatin1("Premature end of document."));
    return Invalid;
}

void QXmlStreamReader::skipCurrentElement()
{
    // The element whose start tag was just read counts as the one open level. A child raises the
    // depth to 2 and its end brings it back to 1, so the loop stops on the element's own end tag,
    // or on an error.
    int depth = 1;
    while (depth && readNext() != Invalid) {
        if (isEndElement())
            --depth;
        else if (isStartElement())
            ++depth;
    }
}

QXmlStreamReader::TokenType QXmlStreamReader::tokenType() const { return d->type; }

QString QXmlStreamReader::tokenString() const
{
    // Indexed by the token type, so the order has to follow the enumerators.
    static const char *const names[] = {"NoToken", "Invalid", "StartDocument", "EndDocument",
                                        "StartElement", "EndElement", "Characters", "Comment",
                                        "DTD", "EntityReference", "ProcessingInstruction"};
    return QString::fromLatin1(names[d->type]);
}

// A CDATA section never counts as white space, even if it holds only blanks.
bool QXmlStreamReader::isWhitespace() const { return d->type == Characters && !d->cur.cdata && d->cur.whitespace; }
bool QXmlStreamReader::isCDATA() const { return d->type == Characters && d->cur.cdata; }

qint64 QXmlStreamReader::lineNumber() const { return d->cur.pos.line; }
qint64 QXmlStreamReader::columnNumber() const { return d->cur.pos.column; }
qint64 QXmlStreamReader::characterOffset() const { return d->cur.pos.offset; }

// The list is a copy, but its values still point into the current token and have to be used or
// copied before the next readNext().
QXmlStreamAttributes QXmlStreamReader::attributes() const { return d->curAttributes; }

// Joins the element's text across comments, instructions and CDATA sections and leaves the reader
// on its end tag. When it fails, the text gathered up to then is returned, so callers have to
// check error().
QString QXmlStreamReader::readElementText(ReadElementTextBehaviour behaviour)
{
    if (!isStartElement())
        return QString();
    QString result;
    for (;;) {
        switch (readNext()) {
        case Characters:
        case EntityReference:
            result += d->cur.text;
            break;
        case EndElement:
            return result;
        case ProcessingInstruction:
        case Comment:
            break;
        case StartElement:
            if (behaviour == SkipChildElements) {
                // Moves to the child's end tag, so the EndElement seen next by this loop belongs
                // to this element or to a later child's parent level, not to the skipped child.
                skipCurrentElement();
                break;
            }
            if (behaviour == IncludeChildElements) {
                // The recursive call consumes the child up to its end tag, so an EndElement seen
                // by this loop is its own.
                result += readElementText(behaviour);
                break;
            }
            raiseError(QString::fromLatin1("Expected character data."));
            // Must come after raiseError(), which marks the error as a custom one.
            d->error = UnexpectedElementError;
            return result;
        default:
            // An error the reader has already reported is kept, not replaced by this message.
            if (!hasError())
                raiseError(QString::fromLatin1("Expected character data."));
            return result;
        }
    }
}

QStringRef QXmlStreamReader::name() const { return QStringRef(&d->cur.name); }
QStringRef QXmlStreamReader::qualifiedName() const { return QStringRef(&d->cur.qualifiedName); }

QStringRef QXmlStreamReader::text() const
{
    // The other types give a null reference, whereas an empty comment or CDATA section gives an
    // empty one.
    switch (d->type) {
    case Characters:
    case Comment:
    case DTD:
    case EntityReference:
        return QStringRef(&d->cur.text);
    default:
        return QStringRef();
    }
}

// Throws away the tokens still queued, so reading cannot go on afterwards. The position stays at
// the token the caller objected to.
void QXmlStreamReader::raiseError(const QString &message) { d->raise(CustomError, message); }

QString QXmlStreamReader::errorString() const
{
    if (d->type == Invalid)
        return d->errorString;
    return QString();
}

QXmlStreamReader::Error QXmlStreamReader::error() const
{
    // An error found in advance by parseAll() stays hidden until readNext() has reached it.
    if (d->type == Invalid)
        return d->error;
    return NoError;
}
