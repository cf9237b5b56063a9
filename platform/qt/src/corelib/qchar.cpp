// QChar: character classes and simple case mapping. Characters outside
// Latin-1 are classified through the C library's UTF-8 locale data.
#include <QChar>
#include <QString>
#include <QTextCodec>

#include <clocale>
#include <cwctype>
#include <locale.h>
#include <wctype.h>

namespace {

// Opens a UTF-8 character-type locale once, trying the names in turn, and keeps it for later
// calls; the process-wide locale is not touched. The result is null when none of the names exists,
// so callers must test it before using the *_l functions.
locale_t unicodeLocale()
{
    static locale_t loc = [] {
        locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", (locale_t)0);
        if (!l)
            l = newlocale(LC_CTYPE_MASK, "C.utf8", (locale_t)0);
        if (!l)
            l = newlocale(LC_CTYPE_MASK, "en_US.UTF-8", (locale_t)0);
        return l;
    }();
    return loc;
}

// Tab, line feed and the other controls are not in this set; isSpace() adds them itself.
bool isSeparatorSpace(uint u)
{
    return u == 0x20 || u == 0xa0 || u == 0x1680 || u == 0x180e || (u >= 0x2000 && u <= 0x200a) ||
           u == 0x202f || u == 0x205f || u == 0x3000;
}

uint latin1Upper(uint u)
{
    // Small Latin-1 letters sit 32 above their capitals, as 0xe9 does above 0xc9. 0xf7 is the
    // division sign and has no case.
    if ((u >= 'a' && u <= 'z') || (u >= 0xe0 && u <= 0xfe && u != 0xf7))
        return u - 32;
    // The capitals of 0xff and 0xb5 lie outside Latin-1, so the result can exceed 0xff.
    if (u == 0xff)
        return 0x178;
    if (u == 0xb5)
        return 0x39c;
    return u;
}

uint latin1Lower(uint u)
{
    // 0xd7, the multiplication sign, sits among the capitals but has no small form.
    if ((u >= 'A' && u <= 'Z') || (u >= 0xc0 && u <= 0xde && u != 0xd7))
        return u + 32;
    return u;
}

} // namespace

QChar::QChar(char c)
{
    QTextCodec *codec = QTextCodec::codecForCStrings();
    // With a codec set, the byte is decoded on its own; if that yields no character, the value is
    // 0.
    if (codec) {
        QString s = codec->toUnicode(&c, 1);
        ucs = s.isEmpty() ? 0 : s.at(0).unicode();
    } else {
        // The cast stops a negative char from being sign-extended: byte 0xe9 stays 0xe9 and does
        // not become 0xffe9.
        ucs = uchar(c);
    }
}

QChar::QChar(uchar c)
{
    QTextCodec *codec = QTextCodec::codecForCStrings();
    if (codec) {
        char ch = char(c);
        QString s = codec->toUnicode(&ch, 1);
        ucs = s.isEmpty() ? 0 : s.at(0).unicode();
    } else {
        ucs = c;
    }
}

QChar QChar::fromAscii(char c) { return QChar(c); }

char QChar::toAscii() const
{
    QTextCodec *codec = QTextCodec::codecForCStrings();
    if (codec) {
        QByteArray b = codec->fromUnicode(QString(*this));
        // The codec may produce several bytes for one character; the first is returned.
        return b.isEmpty() ? '\0' : b.at(0);
    }
    return ucs > 0xff ? '\0' : char(ucs);
}

// The first matching test wins, so the order matters: 0xa0 and 0xad must be caught before the
// Latin-1 block, which would call them punctuation.
QChar::Category QChar::category(uint u)
{
    if (u > 0x10ffff)
        return NoCategory;
    if (u < 0x20 || (u >= 0x7f && u <= 0x9f))
        return Other_Control;
    if (isSeparatorSpace(u))
        return Separator_Space;
    if (u == 0x2028)
        return Separator_Line;
    if (u == 0x2029)
        return Separator_Paragraph;
    if (u >= 0xd800 && u <= 0xdfff)
        return Other_Surrogate;
    if ((u >= 0xe000 && u <= 0xf8ff) || u >= 0xf0000)
        return Other_PrivateUse;
    if (u >= '0' && u <= '9')
        return Number_DecimalDigit;
    if (u == 0xad || (u >= 0x200b && u <= 0x200f) || u == 0xfeff)
        return Other_Format;
    locale_t loc = unicodeLocale();
    // Latin-1 is settled by the tests below without the locale. Characters above it need the
    // locale and count as unassigned when there is none.
    if (u < 0x100 || !loc) {
        if (u < 0x100) {
            // A character that a case mapping changes is a letter of the opposite case. 0xdf has
            // no single capital in latin1Upper(), so it is named separately.
            if (latin1Lower(u) != u)
                return Letter_Uppercase;
            if (latin1Upper(u) != u || u == 0xdf)
                return Letter_Lowercase;
            if (u == 0xaa || u == 0xba)
                return Letter_Other;
            if (u == 0xb2 || u == 0xb3 || u == 0xb9 || (u >= 0xbc && u <= 0xbe))
                return Number_Other;
            if (u == '_')
                return Punctuation_Connector;
            if (u == '-')
                return Punctuation_Dash;
            if (u == '(' || u == '[' || u == '{')
                return Punctuation_Open;
            if (u == ')' || u == ']' || u == '}')
                return Punctuation_Close;
            if (u == '+' || u == '<' || u == '=' || u == '>' || u == '|' || u == '~' || u == 0xac ||
                u == 0xb1 || u == 0xd7 || u == 0xf7)
                return Symbol_Math;
            if (u == '$' || (u >= 0xa2 && u <= 0xa5))
                return Symbol_Currency;
            if (u == '^' || u == '`' || u == 0xa8 || u == 0xaf || u == 0xb4 || u == 0xb8)
                return Symbol_Modifier;
            if (u == 0xa6 || u == 0xa9 || u == 0xae || u == 0xb0)
                return Symbol_Other;
            if (u == 0xab)
                return Punctuation_InitialQuote;
            if (u == 0xbb)
                return Punctuation_FinalQuote;
            return Punctuation_Other;
        }
        return Other_NotAssigned;
    }
    wint_t w = wint_t(u);
    // The case tests precede iswalpha_l(), which is true for cased letters as well. iswprint_l()
    // comes last to collect what the narrower classes left.
    if (iswupper_l(w, loc))
        return Letter_Uppercase;
    if (iswlower_l(w, loc))
        return Letter_Lowercase;
    if (iswalpha_l(w, loc))
        return Letter_Other;
    if (iswdigit_l(w, loc))
        return Number_DecimalDigit;
    if (iswpunct_l(w, loc))
        return Punctuation_Other;
    if (iswspace_l(w, loc))
        return Separator_Space;
    if (iswprint_l(w, loc))
        return Symbol_Other;
    return Other_NotAssigned;
}

QChar::Category QChar::category() const { return category(ucs); }

uint QChar::toUpper(uint u)
{
    if (u < 0x100)
        return latin1Upper(u);
    locale_t loc = unicodeLocale();
    // Surrogates are halves of a pair and not characters, so they pass through unchanged, as does
    // everything here without a locale.
    if (!loc || (u >= 0xd800 && u <= 0xdfff))
        return u;
    return uint(towupper_l(wint_t(u), loc));
}

uint QChar::toLower(uint u)
{
    if (u < 0x100)
        return latin1Lower(u);
    locale_t loc = unicodeLocale();
    if (!loc || (u >= 0xd800 && u <= 0xdfff))
        return u;
    return uint(towlower_l(wint_t(u), loc));
}

uint QChar::toCaseFolded(uint u)
{
    // These three are lowercase already, so toLower() would keep them, yet they must match another
    // letter when case is ignored: micro sign and mu, long s and s, final sigma and sigma.
    switch (u) {
    case 0xb5:
        return 0x3bc;
    case 0x17f:
        return 's';
    case 0x3c2:
        return 0x3c3;
    default:
        return toLower(u);
    }
}

// Knows ASCII, Arabic-Indic and fullwidth digits: 0x665 gives 5. Other characters give -1.
int QChar::digitValue() const
{
    if (ucs >= '0' && ucs <= '9')
        return ucs - '0';
    if (ucs >= 0x660 && ucs <= 0x669)
        return ucs - 0x660;
    if (ucs >= 0xff10 && ucs <= 0xff19)
        return ucs - 0xff10;
    return -1;
}

bool QChar::isSpace() const
{
    // category() reports tab to carriage return as control characters, so they are tested before
    // it is asked.
    if (ucs >= 9 && ucs <= 13)
        return true;
    Category c = category();
    return c == Separator_Space || c == Separator_Line || c == Separator_Paragraph;
}

