/*
 * Scans decoded UTF-16 units once with a small state machine and collects the NULs at which
 * reading stops. The state says which construct the current unit belongs to, and inRun says
 * whether a NUL there merely ends a run or is a stop. parseAll turns each index into a position,
 * and readNext reports it between the queued tokens.
 */
#include "qxmlnuls_p.h"

namespace {

bool isBlank(uint c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Qt's reader takes every character beyond ASCII for a name character.
bool isNameCharacter(uint c)
{
    return c >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '_' || c == '-' || c == '.' || c == ':';
}

bool startsAt(const std::vector<ushort> &u, std::size_t i, const char *s)
{
    for (std::size_t k = 0; s[k]; ++k) {
        // Input that ends inside the prefix is no match, so a trailing "<!-" is taken for a
        // declaration, not a comment.
        if (i + k >= u.size() || u[i + k] != uchar(s[k]))
            return false;
    }
    return true;
}

} // namespace

std::vector<XmlNulStop> xmlNulStops(const std::vector<ushort> &u)
{
    // Tag: inside a start or end tag, outside its names and values.
    enum State { Content, Reference, Tag, Name, Value, Comment, Cdata, Instruction, Declaration };
    std::vector<XmlNulStop> stops;
    State state = Content;
    bool inRun = false;  // a run has begun: a NUL now ends it and is dropped
    ushort quote = 0;
    int run = 0;         // '-' before a comment's '>', ']' before a CDATA's '>', '[' open in a DOCTYPE
    for (std::size_t i = 0; i < u.size(); ++i) {
        const ushort c = u[i];
        if (c == 0) {
            const bool inMarkup = state == Comment || state == Cdata || state == Instruction || state == Declaration;
            // In text, "a", NUL, NUL, "b" gives one stop, at index 2: the first NUL ends the run
            // and clears inRun, so the second stands where a token starts.
            if (inMarkup || !inRun) {
                stops.push_back(XmlNulStop{i, false});
            } else if ((state == Name || state == Reference) && i + 1 < u.size() && isNameCharacter(u[i + 1])) {
                stops.push_back(XmlNulStop{i, true});
                break;
            } else {
                inRun = false;
                // Only a NUL that no name character follows gets here, so the name is complete and
                // the tag goes on.
                if (state == Name)
                    state = Tag;
            }
            continue;
        }
        switch (state) {
        case Content:
            inRun = c != '<' && c != '&';
            // A closed attribute value leaves its quote character set; a later declaration would
            // otherwise begin as if inside a literal.
            quote = 0;
            run = 0;
            if (c == '&') {
                state = Reference;
            } else if (c != '<') {
                break;
            } else if (startsAt(u, i, "<!--")) {
                state = Comment;
                // The opener's own dashes are skipped and so never count towards the closing "--".
                i += 3;
            } else if (startsAt(u, i, "<![CDATA[")) {
                state = Cdata;
                i += 8;
            } else if (startsAt(u, i, "<?")) {
                state = Instruction;
                i += 1;
            } else if (startsAt(u, i, "<!")) {
                // Tested after the comment and CDATA openers, which also begin with "<!".
                state = Declaration;
                i += 1;
            } else {
                state = Tag;
            }
            break;
        case Reference:
            inRun = c != ';';
            if (c == ';')
                state = Content;
            break;
        case Tag:
            if (c == '>') {
                state = Content;
                inRun = false;
            } else if (c == '"' || c == '\'') {
                quote = c;
                state = Value;
                inRun = false;
            } else if (isNameCharacter(c)) {
                state = Name;
                inRun = true;
            } else {
                inRun = isBlank(c);  // '/' and '=' stand alone
            }
            break;
        case Name:
            if (!isNameCharacter(c)) {
                state = Tag;
                // Cannot underflow, as a name starts at least one unit after its '<'. Reading the
                // unit again lets '>' close the tag and '=' clear inRun.
                --i;  // the character after the name, read in the tag
            }
            break;
        case Value:
            // False right after the closing quote, so a NUL there is a stop.
            inRun = c != quote;
            if (c == quote)
                state = Tag;
            break;
        case Comment:
        case Cdata:
            if (c == '>' && run >= 2)
                state = Content;
            // Counts consecutive units, so "--->" closes a comment too, with run at 3.
            run = c == (state == Comment ? '-' : ']') ? run + 1 : 0;
            break;
        case Instruction:
            if (c == '>' && u[i - 1] == '?')
                state = Content;
            break;
        case Declaration:
            // Brackets and '>' inside a quoted literal are ignored. In "<!DOCTYPE a [<!ELEMENT b
            // ANY>]>" the first '>' is met with run at 1 and the last with run at 0, which ends
            // the declaration.
            if (quote)
                quote = c == quote ? 0 : quote;
            else if (c == '"' || c == '\'')
                quote = c;
            else if (c == '[')
                ++run;
            else if (c == ']')
                --run;
            else if (c == '>' && run <= 0)
                state = Content;
            break;
        }
    }
    return stops;
}
