#ifndef QCHAR_H
#define QCHAR_H

#include "qglobal.h"

class QString;

// Marks a char as Latin-1, so that the QChar made from it bypasses the C-string codec.
class QLatin1Char
{
public:
    inline explicit QLatin1Char(char c) : ch(c) {}
    inline char toLatin1() const { return ch; }
    // The cast through uchar prevents sign extension: where char is signed, byte 0xE9 would
    // otherwise become 0xFFE9 instead of 0x00E9.
    inline ushort unicode() const { return ushort(uchar(ch)); }

private:
    char ch;
};

// One UTF-16 code unit.
class Q_CORE_EXPORT QChar
{
public:
    enum SpecialCharacter {
        Null = 0x0000,
        Nbsp = 0x00a0,
        ReplacementCharacter = 0xfffd,
        ObjectReplacementCharacter = 0xfffc,
        ByteOrderMark = 0xfeff,
        ByteOrderSwapped = 0xfffe,
        ParagraphSeparator = 0x2029,
        LineSeparator = 0x2028
    };

    enum Category {
        NoCategory,
        Mark_NonSpacing,
        Mark_SpacingCombining,
        Mark_Enclosing,
        Number_DecimalDigit,
        Number_Letter,
        Number_Other,
        Separator_Space,
        Separator_Line,
        Separator_Paragraph,
        Other_Control,
        Other_Format,
        Other_Surrogate,
        Other_PrivateUse,
        Other_NotAssigned,
        Letter_Uppercase,
        Letter_Lowercase,
        Letter_Titlecase,
        Letter_Modifier,
        Letter_Other,
        Punctuation_Connector,
        Punctuation_Dash,
        Punctuation_Open,
        Punctuation_Close,
        Punctuation_InitialQuote,
        Punctuation_FinalQuote,
        Punctuation_Other,
        Symbol_Math,
        Symbol_Currency,
        Symbol_Modifier,
        Symbol_Other,
        Punctuation_Dask = Punctuation_Dash
    };

    inline QChar() : ucs(0) {}
    QChar(char c);   // through the C-string codec when one is set
    QChar(uchar c);  // likewise
    inline QChar(QLatin1Char ch) : ucs(ch.unicode()) {}
    inline QChar(ushort rc) : ucs(rc) {}
    inline QChar(short rc) : ucs(ushort(rc)) {}
    inline QChar(uint rc) : ucs(ushort(rc & 0xffff)) {}
    inline QChar(int rc) : ucs(ushort(rc & 0xffff)) {}
    inline QChar(SpecialCharacter s) : ucs(ushort(s)) {}

    Category category() const;

    int digitValue() const;

    char toAscii() const;  // through the C-string codec when one is set
    inline ushort unicode() const { return ucs; }
    inline ushort &unicode() { return ucs; }

    static QChar fromAscii(char c);

    bool isSpace() const;

    inline bool isLowSurrogate() const { return (ucs & 0xfc00) == 0xdc00; }

    // The wider mask also keeps the upper 16 bits, so 0x1D800 is not mistaken for a surrogate.
    static inline bool isHighSurrogate(uint ucs4) { return (ucs4 & 0xfffffc00) == 0xd800; }
    static inline bool isLowSurrogate(uint ucs4) { return (ucs4 & 0xfffffc00) == 0xdc00; }
    static inline bool requiresSurrogates(uint ucs4) { return ucs4 >= 0x10000; }
    // The constant is (0xD800 << 10) + 0xDC00 - 0x10000, which removes both surrogate bases and
    // adds the offset in one step. For 0xD83D and 0xDE00: 0x360F400 + 0xDE00 - 0x35FDC00 =
    // 0x1F600. The arguments must be a valid pair; nothing is checked.
    static inline uint surrogateToUcs4(ushort high, ushort low)
    {
        return (uint(high) << 10) + low - 0x35fdc00;
    }
    static inline uint surrogateToUcs4(QChar high, QChar low)
    {
        return (uint(high.ucs) << 10) + low.ucs - 0x35fdc00;
    }
    // Valid only when requiresSurrogates() is true. 0xD7C0 is 0xD800 less 0x10000 >> 10, so
    // 0x1F600 gives 0x7D + 0xD7C0 = 0xD83D, and lowSurrogate() gives 0x200 + 0xDC00 = 0xDE00.
    static inline ushort highSurrogate(uint ucs4) { return ushort((ucs4 >> 10) + 0xd7c0); }
    static inline ushort lowSurrogate(uint ucs4) { return ushort(ucs4 % 0x400 + 0xdc00); }

    static Category category(uint ucs4);
    static uint toLower(uint ucs4);
    static uint toUpper(uint ucs4);
    static uint toCaseFolded(uint ucs4);

private:
    ushort ucs;
};

// Compares unit values, not alphabetical order. Surrogates sort below 0xE000 to 0xFFFF, so this is
// not code point order either.
inline bool operator==(QChar c1, QChar c2) { return c1.unicode() == c2.unicode(); }
inline bool operator!=(QChar c1, QChar c2) { return c1.unicode() != c2.unicode(); }
inline bool operator<=(QChar c1, QChar c2) { return c1.unicode() <= c2.unicode(); }
inline bool operator>=(QChar c1, QChar c2) { return c1.unicode() >= c2.unicode(); }
inline bool operator<(QChar c1, QChar c2) { return c1.unicode() < c2.unicode(); }
inline bool operator>(QChar c1, QChar c2) { return c1.unicode() > c2.unicode(); }

#endif
