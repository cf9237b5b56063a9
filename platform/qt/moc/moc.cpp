// Meta-object generator of the Qt stand-in.
//
//   moc [-o OUT] [-i] [-f[FILE]] [-p PATH] [-I DIR] [-D NAME[=V]] [-U NAME] [-nw] HEADER
//
// Reads the Q_OBJECT classes of a C++ header (name, bases, signals, slots,
// invokable methods with their parameter types) and writes the code that
// the Q_OBJECT macro declares: staticMetaObject, metaObject(),
// qt_metacast() (the class, then every further base, then the first base),
// qt_metacall() (methods by index) and the bodies of the signals. The
// layout of the tables is the one documented at QMetaObject in
// qobjectdefs.h.

#include "../src/corelib/qsignaturetype_p.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// ---------------------------------------------------------------- tokens

enum class Tok { Ident, Number, String, Punct, End };

// The unit the parser works on. Keywords are plain Ident tokens, and a String keeps its quotes in
// text, so a literal such as '{' never equals the bare bracket that the parser compares with.
struct Token
{
    Tok kind;
    std::string text;
    int line;
};

// Thrown by both the tokenizer and the parser. main() catches it and prints the line in front of
// the message, in the form that compilers use.
struct ParseError : std::runtime_error
{
    int line;
    ParseError(int l, const std::string &what) : std::runtime_error(what), line(l) {}
};

// The cast is needed because std::isalpha() is undefined for negative values, which a plain char
// can hold for bytes above 127.
bool isIdentStart(char c)
{
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}

bool isIdentChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// Splits the header into tokens; comments and preprocessor lines are dropped.
std::vector<Token> tokenize(const std::string &src)
{
    std::vector<Token> out;
    size_t i = 0;
    const size_t n = src.size();
    int line = 1;
    // True until a token has been taken from the current line. Blanks and comments leave it set,
    // so an indented directive is still recognised, while a '#' after a token is ordinary
    // punctuation.
    bool lineStart = true;
    while (i < n) {
        char c = src[i];
        if (c == '\n') {
            ++line;
            lineStart = true;
            ++i;
            continue;
        }
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
            continue;
        }
        // Stops in front of the newline, so that the newline branch above counts the line and sets
        // lineStart again.
        if (c == '/' && i + 1 < n && src[i + 1] == '/') {
            while (i < n && src[i] != '\n')
                ++i;
            continue;
        }
        if (c == '/' && i + 1 < n && src[i + 1] == '*') {
            size_t e = src.find("*/", i + 2);
            if (e == std::string::npos)
                throw ParseError(line, "unterminated comment");
            for (size_t k = i; k < e; ++k)
                if (src[k] == '\n')
                    ++line;
            i = e + 2;
            continue;
        }
        // Drops the directive lines themselves, macro bodies included. Conditions are not
        // evaluated: declarations in both the #if and the #else branch stay in the token stream.
        if (c == '#' && lineStart) {
            // A preprocessor line, with its continuations and comments.
            while (i < n && src[i] != '\n') {
                if (src[i] == '\\' && i + 1 < n && src[i + 1] == '\n') {
                    ++line;
                    i += 2;
                    continue;
                }
                if (src[i] == '/' && i + 1 < n && src[i + 1] == '*') {
                    size_t e = src.find("*/", i + 2);
                    if (e == std::string::npos)
                        throw ParseError(line, "unterminated comment");
                    for (size_t k = i; k < e; ++k)
                        if (src[k] == '\n')
                            ++line;
                    i = e + 2;
                    continue;
                }
                ++i;
            }
            continue;
        }
        lineStart = false;
        if (isIdentStart(c)) {
            size_t s = i;
            while (i < n && isIdentChar(src[i]))
                ++i;
            out.push_back({Tok::Ident, src.substr(s, i - s), line});
            continue;
        }
        // Takes digits, letters, underscores and dots in one go, so 0x1F or 1.5f is one token. The
        // value is not interpreted.
        if (std::isdigit(static_cast<unsigned char>(c))) {
            size_t s = i;
            while (i < n && (isIdentChar(src[i]) || src[i] == '.'))
                ++i;
            out.push_back({Tok::Number, src.substr(s, i - s), line});
            continue;
        }
        // A backslash skips the character after it, so an escaped quote does not end the literal.
        // Reaching a newline or the end of the text first is an error.
        if (c == '"' || c == '\'') {
            size_t s = i++;
            while (i < n && src[i] != c) {
                if (src[i] == '\\')
                    ++i;
                else if (src[i] == '\n')
                    throw ParseError(line, "unterminated literal");
                ++i;
            }
            if (i >= n)
                throw ParseError(line, "unterminated literal");
            ++i;
            out.push_back({Tok::String, src.substr(s, i - s), line});
            continue;
        }
        // Kept as one token so that a single ':' is unambiguous; parseClass() relies on this to
        // find where the base list starts.
        if (c == ':' && i + 1 < n && src[i + 1] == ':') {
            out.push_back({Tok::Punct, "::", line});
            i += 2;
            continue;
        }
        // Other punctuation goes out one character at a time. The ">>" that closes two template
        // lists therefore arrives as two ">" tokens, and the depth counters in the parser need no
        // special case.
        out.push_back({Tok::Punct, std::string(1, c), line});
        ++i;
    }
    // The end marker lets the parser look at the current token without a bounds check, so the list
    // must always finish with it.
    out.push_back({Tok::End, "", line});
    return out;
}

// Joins tokens as C++ text: a blank only between two words.
std::string joinTokens(const std::vector<Token> &toks, size_t b, size_t e)
{
    std::string r;
    for (size_t i = b; i < e; ++i) {
        const Token &t = toks[i];
        if (!r.empty()) {
            char last = r.back();
            bool wordBefore = isIdentChar(last);
            bool wordNow = t.kind == Tok::Ident || t.kind == Tok::Number;
            // The second case keeps nested templates valid in old C++: QList<QList<int>> is joined
            // as "QList<QList<int> >". The first keeps "unsigned int" apart, while "const QString
            // &" becomes "const QString&".
            if ((wordBefore && wordNow) || (last == '>' && t.text == ">"))
                r += ' ';
        }
        r += t.text;
    }
    return r;
}

// ---------------------------------------------------------------- model

struct Param
{
    std::string type;     // as declared, without name and default ("const QString&")
    std::string normType; // as it appears in a normalised signature ("QString")
};

// Also fixes the numbering of methods: generateClass() writes signals first, then slots, then the
// rest.
enum class Kind { Signal, Slot, Method };

struct Method
{
    std::string name;
    std::string returnType; // "" for void
    std::vector<Param> params;
    int defaults = 0;       // trailing parameters with default values
    Kind kind = Kind::Method;
    int access = 0;         // 0 private, 1 protected, 2 public
    bool isConst = false;
    bool isStatic = false;
    int line = 0;
};

struct ClassDef
{
    std::vector<std::string> namespaces;
    std::string name;         // within its namespaces, "Outer::Inner" for nested ones
    std::vector<std::string> bases;
    std::vector<std::vector<std::string>> interfaces; // each reached through the ones before
    std::vector<Method> methods;
    bool hasQObject = false;
    bool hasGadget = false;
    int line = 0;

    // An entry of namespaces may itself contain "::", since namespace a::b is stored as one name.
    // Class Outer::Inner in it gives "a::b::Outer::Inner".
    std::string qualified() const
    {
        std::string r;
        for (const std::string &n : namespaces)
            r += n + "::";
        return r + name;
    }
};

// Tells parseMember() that the last word of a parameter belongs to its type: the "int" of
// "unsigned int" must not be dropped as if it were a parameter name.
bool isBuiltinTypeWord(const std::string &w)
{
    static const char *const words[] = {"int", "char", "short", "long", "unsigned", "signed",
                                        "bool", "float", "double", "void", "wchar_t", "const",
                                        "volatile", "struct", "class", "enum", "typename"};
    for (const char *x : words)
        if (w == x)
            return true;
    return false;
}

// Uses the first count parameters, which may be fewer than the method has. For setRange(int a, int
// b = 0), a count of 2 gives "setRange(int,int)" and a count of 1 gives "setRange(int)". The count
// must not exceed the number of parameters.
std::string signature(const Method &m, int count)
{
    std::string s = m.name + "(";
    for (int i = 0; i < count; ++i) {
        if (i)
            s += ",";
        s += m.params[i].normType;
    }
    return s + ")";
}

// ---------------------------------------------------------------- parser

class Parser
{
public:
    // Expects the list from tokenize(), whose last token is End. The list is not changed
    // afterwards, so references to its tokens stay valid while pos moves.
    explicit Parser(std::vector<Token> t) : toks(std::move(t)) {}

    // Walks the file once and returns a flat list of the named classes that have a body, with or
    // without Q_OBJECT. An outer class comes before the classes nested in it.
    std::vector<ClassDef> parse()
    {
        parseScope(std::vector<std::string>(), nullptr, "");
        return classes;
    }

private:
    std::vector<Token> toks;
    size_t pos = 0;
    std::vector<ClassDef> classes;

    const Token &cur() const { return toks[pos]; }
    // Clamped to the last token, so looking ahead near the end of the file yields End instead of
    // reading past the vector.
    const Token &peek(size_t k = 1) const
    {
        return toks[std::min(pos + k, toks.size() - 1)];
    }
    bool at(const char *text) const { return cur().kind != Tok::End && cur().text == text; }

    [[noreturn]] void fail(const std::string &what) const { throw ParseError(cur().line, what); }

    void expect(const char *text)
    {
        if (!at(text))
            fail(std::string("expected '") + text + "' before '" + cur().text + "'");
        ++pos;
    }

    // pos at an opening bracket: moves past the matching closing one.
    void skipBalanced()
    {
        // Counts just the one kind of bracket it starts on and checks no others. For "(a(b)c)" the
        // depth goes 1, 2, 1, 0 and pos ends after the last ")". The body runs before the test
        // because depth is still 0 at the opening bracket. Reaching End raises an error, so the
        // loop cannot run off the list.
        std::string open = cur().text;
        std::string close = open == "(" ? ")" : open == "{" ? "}" : open == "[" ? "]" : ">";
        int depth = 0;
        do {
            if (cur().kind == Tok::End)
                fail("unbalanced '" + open + "'");
            if (cur().kind == Tok::Punct) {
                if (cur().text == open)
                    ++depth;
                else if (cur().text == close)
                    --depth;
            }
            ++pos;
        } while (depth > 0);
    }

    // Skips one declaration or statement: up to ';' at depth 0, or past a
    // braced body (and a ';' that follows it).
    void skipDeclaration()
    {
        while (cur().kind != Tok::End) {
            if (at(";")) {
                ++pos;
                return;
            }
            // Skipped as a unit, so that a ';' or brace inside the brackets does not end the
            // declaration early.
            if (at("(") || at("[")) {
                skipBalanced();
                continue;
            }
            if (at("{")) {
                skipBalanced();
                if (at(";"))
                    ++pos;
                return;
            }
            // Left in place on purpose: this brace closes the enclosing scope, and the caller of
            // parseScope() still expects to find it.
            if (at("}"))
                return;
            ++pos;
        }
    }

    // Namespace or class body until the closing brace (or the end).
    void parseScope(const std::vector<std::string> &ns, ClassDef *cls, const std::string &outer,
                    int access = 0)
    {
        // With access, these two form the running state of a class body. The value of section
        // counts only while inSection is true; otherwise members are passed on as Kind::Method.
        Kind section = Kind::Method;
        bool inSection = false; // inside a signals/slots section
        while (cur().kind != Tok::End) {
            // The brace is not consumed here; the caller does that with expect(). If the file ends
            // first, the loop stops as well, and that same expect() reports the missing brace.
            if (at("}"))
                return;
            const Token &t = cur();
            if (t.kind == Tok::Punct && t.text == ";") {
                ++pos;
                continue;
            }
            if (t.kind == Tok::Punct && t.text == "{") {
                skipBalanced();
                continue;
            }
            // Catches declarations that begin with punctuation, for example a destructor without
            // "virtual", which starts with '~'.
            if (t.kind != Tok::Ident) {
                skipDeclaration();
                continue;
            }
            const std::string &w = t.text;
            if (w == "namespace" && !cls) {
                ++pos;
                std::string name;
                if (cur().kind == Tok::Ident) {
                    name = cur().text;
                    ++pos;
                }
                // The parts are joined into a single name. It becomes one entry of the namespace
                // list, which generateClass() opens with one line and closes with one brace.
                while (at("::")) { // namespace a::b {
                    ++pos;
                    if (cur().kind != Tok::Ident)
                        fail("namespace name expected");
                    name += "::" + cur().text;
                    ++pos;
                }
                // Without a brace this is an alias such as namespace x = y; and holds nothing to
                // parse. An unnamed namespace adds no entry, so its classes are listed under the
                // enclosing one.
                if (at("{")) {
                    ++pos;
                    std::vector<std::string> inner = ns;
                    if (!name.empty())
                        inner.push_back(name);
                    parseScope(inner, nullptr, "");
                    expect("}");
                } else {
                    skipDeclaration();
                }
                continue;
            }
            // A linkage block adds no name, so its contents are parsed with the same namespaces
            // and class as the surroundings.
            if (w == "extern" && peek().kind == Tok::String && peek(2).text == "{") {
                pos += 3;
                parseScope(ns, cls, outer);
                expect("}");
                continue;
            }
            if (w == "template") {
                ++pos;
                if (at("<"))
                    skipBalanced();
                skipTemplated();
                continue;
            }
            if (w == "class" || w == "struct") {
                parseClass(ns, outer);
                continue;
            }
            if (w == "enum" || w == "union" || w == "typedef" || w == "friend" || w == "using") {
                skipDeclaration();
                continue;
            }
            // Names that carry meaning for the parser are excepted. Markers such as Q_INVOKABLE or
            // Q_SLOT come through isSpecifier(): they begin a member and have to reach
            // parseMember() together with it, or the method would lose its mark.
            if (isMacroName(w) && !isSpecifier(w) && w != "Q_OBJECT" && w != "Q_GADGET" &&
                w != "Q_INTERFACES" && w != "Q_SIGNALS" && w != "Q_SLOTS") {
                // A macro such as QT_BEGIN_NAMESPACE or Q_DECLARE_FLAGS(...):
                // it stands on its own, without a ';' to end it.
                ++pos;
                if (at("("))
                    skipBalanced();
                if (at(";"))
                    ++pos;
                continue;
            }
            if (cls) {
                if (w == "Q_OBJECT") {
                    cls->hasQObject = true;
                    // The macro ends in "private:".
                    access = 0;
                    inSection = false;
                    ++pos;
                    continue;
                }
                if (w == "Q_GADGET") {
                    cls->hasGadget = true;
                    access = 0;
                    inSection = false;
                    ++pos;
                    continue;
                }
                if (w == "Q_INTERFACES") {
                    ++pos;
                    size_t b = pos;
                    if (!at("("))
                        fail("'(' expected after Q_INTERFACES");
                    skipBalanced();
                    // Names separated by blanks; "A:B" names A and its base
                    // interface B, reached through A.
                    std::vector<std::string> chain;
                    // The bounds leave out the two parentheses, as pos is already past the closing
                    // one. For "(A:B C)" the loop stores three chains: A alone, A then B, and C
                    // alone.
                    for (size_t k = b + 1; k + 1 < pos; ++k) {
                        if (toks[k].kind != Tok::Ident)
                            continue;
                        // Has to be worked out before the inner loop moves k across the parts of a
                        // qualified name, because it looks at the token in front of the first
                        // part.
                        bool derived = k > b + 1 && toks[k - 1].text == ":";
                        std::string name = toks[k].text;
                        while (k + 2 < pos && toks[k + 1].text == "::" &&
                               toks[k + 2].kind == Tok::Ident) {
                            name += "::" + toks[k + 2].text;
                            k += 2;
                        }
                        if (!derived)
                            chain.clear();
                        chain.push_back(name);
                        cls->interfaces.push_back(chain);
                    }
                    continue;
                }
                if (w == "Q_CLASSINFO" || w == "Q_PROPERTY" || w == "Q_ENUMS" || w == "Q_FLAGS" ||
                    w == "Q_PRIVATE_SLOT" || w == "Q_DECLARE_FLAGS" || w == "Q_DISABLE_COPY" ||
                    w == "Q_DECLARE_PRIVATE" || w == "Q_DECLARE_PUBLIC" || w == "Q_OVERRIDE" ||
                    w == "Q_PRIVATE_PROPERTY" || w == "Q_REVISION") {
                    ++pos;
                    if (at("("))
                        skipBalanced();
                    continue;
                }
                // An access label also ends a signals or slots section, unless "slots" follows it
                // directly. The numbers 2, 1 and 0 go into the flags of the method table
                // unchanged.
                if (w == "public" || w == "protected" || w == "private") {
                    access = w == "public" ? 2 : w == "protected" ? 1 : 0;
                    ++pos;
                    inSection = false;
                    if (at("slots") || at("Q_SLOTS")) {
                        ++pos;
                        inSection = true;
                        section = Kind::Slot;
                    }
                    expect(":");
                    continue;
                }
                // Signals are protected in Qt 4, hence access 1. The check for ':' keeps a member
                // that merely starts with this word from opening a section.
                if ((w == "signals" || w == "Q_SIGNALS") && peek().text == ":") {
                    access = 1;
                    inSection = true;
                    section = Kind::Signal;
                    pos += 2;
                    continue;
                }
                // No access is given here, so the one in force stays.
                if ((w == "slots" || w == "Q_SLOTS") && peek().text == ":") {
                    inSection = true;
                    section = Kind::Slot;
                    pos += 2;
                    continue;
                }
                // Members outside a section are passed on too, since Q_INVOKABLE, Q_SIGNAL or
                // Q_SLOT may mark a single one.
                parseMember(*cls, inSection ? section : Kind::Method, access, inSection);
                continue;
            }
            skipDeclaration();
        }
    }

    // After "template <...>": a templated class or member; never a
    // meta-object class of ours.
    void skipTemplated()
    {
        if (at("class") || at("struct")) {
            while (cur().kind != Tok::End && !at("{") && !at(";"))
                ++pos;
            if (at("{"))
                skipBalanced();
            if (at(";"))
                ++pos;
            return;
        }
        skipDeclaration();
    }

    void parseClass(const std::vector<std::string> &ns, const std::string &outer)
    {
        int line = cur().line;
        // The default access of C++: public in a struct, private in a class.
        const int access = at("struct") ? 2 : 0;
        ++pos; // class / struct
        size_t headStart = pos;
        // Head: up to '{' (definition) or ';' (declaration, variable).
        while (cur().kind != Tok::End && !at("{") && !at(";")) {
            if (at("(")) { // e.g. a function returning "struct X *"
                skipDeclaration();
                return;
            }
            ++pos;
        }
        // No body follows, so this was a forward declaration or a variable, and no class is
        // recorded.
        if (!at("{")) {
            if (at(";"))
                ++pos;
            return;
        }
        size_t headEnd = pos;
        // Split at the first ':' (not '::').
        size_t colon = headEnd;
        for (size_t k = headStart; k < headEnd; ++k)
            if (toks[k].text == ":") {
                colon = k;
                break;
            }
        std::string name;
        // The last word wins, which steps over export macros: in "class Q_GUI_EXPORT QWidget
        // final" the name is QWidget.
        for (size_t k = headStart; k < colon; ++k)
            if (toks[k].kind == Tok::Ident && toks[k].text != "final")
                name = toks[k].text;
        ClassDef def;
        def.namespaces = ns;
        def.name = outer.empty() ? name : outer + "::" + name;
        def.line = line;
        if (colon < headEnd) {
            size_t b = colon + 1;
            int depth = 0;
            // Runs one step beyond the last token of the head, so that the final base is closed as
            // well. Commas count only at depth 0: "public B<int, C>, D" gives the two bases
            // "B<int,C>" and "D".
            for (size_t k = colon + 1; k <= headEnd; ++k) {
                bool endOfBase = k == headEnd || (depth == 0 && toks[k].text == ",");
                if (k < headEnd) {
                    if (toks[k].text == "<" || toks[k].text == "(")
                        ++depth;
                    else if (toks[k].text == ">" || toks[k].text == ")")
                        --depth;
                }
                if (!endOfBase)
                    continue;
                size_t s = b;
                while (s < k && (toks[s].text == "public" || toks[s].text == "protected" ||
                                 toks[s].text == "private" || toks[s].text == "virtual"))
                    ++s;
                // The order of the bases matters: generateClass() treats the first one as the
                // parent that has a meta-object.
                if (s < k)
                    def.bases.push_back(joinTokens(toks, s, k));
                b = k + 1;
            }
        }
        ++pos; // '{'
        if (name.empty()) {
            // Anonymous class: nothing of ours can be in it.
            --pos;
            skipBalanced();
            skipDeclaration();
            return;
        }
        // The place in the list is reserved before the body is parsed, which keeps an outer class
        // ahead of its nested ones. Those are pushed while the body is being read and may
        // reallocate the vector, so the body is filled in a local copy and stored by index
        // afterwards; a pointer into classes could dangle.
        size_t index = classes.size();
        classes.push_back(def);
        ClassDef body = def;
        parseScope(ns, &body, body.name, access);
        expect("}");
        classes[index] = body;
        // Declarators after the body ("} x;") and the ';'.
        skipDeclaration();
    }

    // All capitals, digits and underscores, with an underscore or at least
    // two letters: a macro by convention.
    static bool isMacroName(const std::string &w)
    {
        int letters = 0;
        bool underscore = false;
        for (char c : w) {
            if (c == '_')
                underscore = true;
            else if (c >= 'A' && c <= 'Z')
                ++letters;
            else if (!(c >= '0' && c <= '9'))
                return false;
        }
        // QT_BEGIN_NAMESPACE and URL pass, a template parameter like T does not, and QString
        // already failed on its lower-case letters. At least one letter is required, so a name of
        // underscores alone is refused.
        return letters > 0 && (underscore || letters > 1);
    }

    // Serves two callers: parseScope() uses it to keep these words out of the macro branch, and
    // parseMember() to strip them from the return type.
    static bool isSpecifier(const std::string &w)
    {
        return w == "virtual" || w == "static" || w == "inline" || w == "explicit" ||
               w == "Q_INVOKABLE" || w == "Q_SCRIPTABLE" || w == "Q_SIGNAL" || w == "Q_SLOT" ||
               w == "Q_DECL_EXPORT" || w == "Q_DECL_HIDDEN" || w == "Q_REQUIRED_RESULT" ||
               w == "Q_DECL_DEPRECATED" || w == "QT_DEPRECATED";
    }

    // One member declaration of a class body. In a signals or slots section
    // (or marked Q_INVOKABLE, Q_SIGNAL, Q_SLOT) a function becomes a method.
    void parseMember(ClassDef &cls, Kind kind, int access, bool inSection)
    {
        // The tokens from b up to, but not including, e are the declaration without its ';' or
        // body. The member is consumed before anything is decided about it, so the early returns
        // below leave pos at the next member.
        size_t b = pos;
        // Find the end: ';' at depth 0, or the '{' of a body.
        size_t e = pos;
        while (true) {
            if (cur().kind == Tok::End)
                fail("unexpected end of file in class " + cls.name);
            if (at(";")) {
                e = pos;
                ++pos;
                break;
            }
            if (at("(") || at("[")) {
                skipBalanced();
                continue;
            }
            if (at("{")) {
                e = pos;
                skipBalanced();
                if (at(";"))
                    ++pos;
                break;
            }
            if (at("}")) {
                e = pos;
                break;
            }
            ++pos;
        }
        // A mark works in any section. Q_SIGNAL and Q_SLOT override the kind passed in, while
        // Q_INVOKABLE and Q_SCRIPTABLE keep it, which outside a section means Kind::Method.
        bool marked = false;
        for (size_t k = b; k < e; ++k) {
            const std::string &w = toks[k].text;
            if (w == "Q_INVOKABLE" || w == "Q_SCRIPTABLE")
                marked = true;
            else if (w == "Q_SIGNAL") {
                marked = true;
                kind = Kind::Signal;
            } else if (w == "Q_SLOT") {
                marked = true;
                kind = Kind::Slot;
            }
        }
        if (!inSection && !marked)
            return;
        // The function name: the word before the first '(' at depth 0.
        size_t open = e;
        for (size_t k = b; k < e; ++k) {
            if (toks[k].text == "(") {
                open = k;
                break;
            }
        }
        // Data members have no parenthesis and end here. So do operators spelled with symbols,
        // such as operator==, because the token before the parenthesis is not a word.
        if (open == e || open == b || toks[open - 1].kind != Tok::Ident)
            return; // not a function
        Method m;
        m.name = toks[open - 1].text;
        m.kind = kind;
        m.access = access;
        m.line = toks[open - 1].line;
        // The class name may be "Outer::Inner", but its constructor is called just Inner, so the
        // part after the last colon is compared.
        std::string shortName = cls.name.substr(cls.name.rfind(':') == std::string::npos
                                                    ? 0
                                                    : cls.name.rfind(':') + 1);
        // The operator test is for conversions such as operator bool(), where the token before the
        // parenthesis is a word.
        if (m.name == shortName || (open >= b + 2 && toks[open - 2].text == "~") ||
            (open >= b + 2 && toks[open - 2].text == "operator"))
            return; // constructors, destructors, operators
        size_t rs = b;
        std::vector<Token> ret;
        // Everything before the name, less the specifiers, is the return type. For "static inline
        // const QString &f()" this leaves "const QString&" and sets isStatic.
        for (size_t k = rs; k + 1 < open; ++k) {
            if (isSpecifier(toks[k].text)) {
                if (toks[k].text == "static")
                    m.isStatic = true;
                continue;
            }
            ret.push_back(toks[k]);
        }
        std::string rt = joinTokens(ret, 0, ret.size());
        if (rt == "void")
            rt.clear();
        // An empty rt has two causes. One token means it was "void", which is stored as an empty
        // string; no token means that no type was written, which is an error.
        if (rt.empty() && ret.size() != 1)
            fail("method " + m.name + " has no return type");
        m.returnType = rt;
        // Parameters.
        size_t k = open + 1;
        size_t close = open;
        {
            // Finds the parenthesis that matches the first one, so a parameter with parentheses of
            // its own, such as a default value f(1), does not end the list too soon.
            int depth = 0;
            for (size_t j = open; j < e; ++j) {
                if (toks[j].text == "(")
                    ++depth;
                else if (toks[j].text == ")" && --depth == 0) {
                    close = j;
                    break;
                }
            }
        }
        if (close == open)
            fail("unbalanced parameter list of " + m.name);
        // Starts behind the parameter list, so a const inside a parameter does not make the method
        // const.
        for (size_t j = close + 1; j < e; ++j)
            if (toks[j].text == "const")
                m.isConst = true;
        std::vector<std::pair<size_t, size_t>> ranges;
        {
            // Cuts the list at commas of depth 0 into half-open token ranges. "const
            // QMap<int,QString> &m, int n" gives two ranges, not three. With an empty list j
            // equals s at the closing parenthesis, and nothing is stored.
            int depth = 0;
            size_t s = k;
            for (size_t j = k; j <= close; ++j) {
                const std::string &x = toks[j].text;
                if (j == close || (depth == 0 && x == ",")) {
                    if (j > s)
                        ranges.push_back({s, j});
                    s = j + 1;
                    continue;
                }
                if (x == "(" || x == "<" || x == "[")
                    ++depth;
                else if (x == ")" || x == ">" || x == "]")
                    --depth;
            }
        }
        // A lone "void" is the C spelling of an empty parameter list.
        if (ranges.size() == 1 && ranges[0].second - ranges[0].first == 1 &&
            toks[ranges[0].first].text == "void")
            ranges.clear();
        bool sawDefault = false;
        for (auto r : ranges) {
            size_t s = r.first, t = r.second;
            // Moves the end of the range to the '=', so neither the default value nor the sign
            // gets into the type.
            for (size_t j = s; j < t; ++j)
                if (toks[j].text == "=") {
                    t = j;
                    break;
                }
            if (t != r.second) {
                // The count has to describe trailing parameters, because generateClass() makes its
                // shorter signatures by dropping parameters from the end. A gap in the defaults is
                // therefore refused.
                sawDefault = true;
                ++m.defaults;
            } else if (sawDefault) {
                fail("parameter without default after one with a default in " + m.name);
            }
            if (toks[t - 1].text == "]" || toks[s].text == "...")
                fail("array or variadic parameters are not supported in " + m.name);
            // Drop a parameter name: a last word after a complete type.
            if (t - s >= 2 && toks[t - 1].kind == Tok::Ident && !isBuiltinTypeWord(toks[t - 1].text) &&
                toks[t - 2].text != "::" && toks[t - 2].text != "struct" &&
                toks[t - 2].text != "class" && toks[t - 2].text != "enum" &&
                toks[t - 2].text != "typename" &&
                !(toks[t - 2].text == "const" && t - s == 2))
                --t;
            // From s to t there is now the type alone. "const QString &text" has lost its last
            // word, while "unsigned int", "ns::Type" and "const Foo" keep theirs, because there
            // the last word is part of the type.
            Param p;
            p.type = joinTokens(toks, s, t);
            // Both forms are needed: type is written into signal definitions and argument casts,
            // normType into the signatures by which methods are looked up.
            p.normType = qSignatureTypeWithoutConst(p.type);   // p.type: blanks as joinTokens() gives them
            m.params.push_back(p);
        }
        cls.methods.push_back(m);
    }
};

// ---------------------------------------------------------------- output

std::string cEscape(const std::string &s)
{
    // Alters just the spelling in the generated source. The compiler turns each escape back into
    // one character, so offsets computed from the unescaped text still hold.
    std::string r;
    for (char c : s) {
        if (c == '\\' || c == '"')
            r += '\\';
        r += c;
    }
    return r;
}

// Makes a name usable inside a C++ identifier; "a::B" becomes "a__B".
std::string mangle(const std::string &qualified)
{
    std::string r;
    for (char c : qualified)
        r += c == ':' ? '_' : c;
    return r;
}

// The type to read an argument through, from its declared type.
std::string argumentType(const std::string &declared)
{
    // A pointer to a reference does not exist in C++, so the '&' has to go before the type is used
    // in a cast. "const QString&" is read through a pointer to const QString.
    std::string t = declared;
    if (!t.empty() && t.back() == '&')
        t.pop_back();
    return t;
}

// One entry of the method table. The pointer m refers into the ClassDef, which must outlive the
// rows. A method with two parameters, one of them with a default, yields a row with count 2 and a
// cloned row with count 1.
struct Row
{
    const Method *m;
    int count;  // parameters used by this row
    bool cloned;
};

// Builds the rows first and derives everything else from them. The position of a row is the
// method's local index, and it appears in the data table, in the switch of qt_metacall() and in
// the calls to activate(). The three agree only because they use the same list, so a change to its
// order must affect them together.
void generateClass(std::ostream &o, const ClassDef &c)
{
    const std::string id = mangle(c.qualified());
    // Without the namespaces, because the definitions are written inside reopened namespace
    // blocks.
    const std::string cname = c.name;

    std::vector<Row> rows;
    // Signals first, then slots, then other methods: each group in
    // declaration order, default-argument clones right after their method.
    for (Kind k : {Kind::Signal, Kind::Slot, Kind::Method})
        for (const Method &m : c.methods) {
            if (m.kind != k)
                continue;
            int n = static_cast<int>(m.params.size());
            rows.push_back({&m, n, false});
            for (int d = 1; d <= m.defaults; ++d)
                rows.push_back({&m, n - d, true});
        }

    // String table.
    std::string strings;
    std::vector<std::pair<std::string, unsigned>> offsets;
    // Returns the offset of s in the table, adding it with a terminating zero if it is new. Equal
    // strings share one entry. For a class Foo, "Foo" is at 0 and "" at 4; "changed(int)" then
    // goes to 5 and the next new string to 18.
    auto add = [&](const std::string &s) -> unsigned {
        for (auto &p : offsets)
            if (p.first == s)
                return p.second;
        unsigned off = static_cast<unsigned>(strings.size());
        strings += s;
        strings += '\0';
        offsets.push_back({s, off});
        return off;
    };
    // Must be the first string added: the header of the data table below gives the class name the
    // fixed offset 0.
    add(c.qualified());
    add("");
    std::vector<unsigned> data;
    data.push_back(1);
    data.push_back(0);
    data.push_back(static_cast<unsigned>(rows.size()));
    for (const Row &r : rows) {
        // The low bits hold the access, and the others mark the kind and a clone. A public slot
        // gets 2 | 0x08 = 0x0a, and the clone of a protected signal gets 1 | 0x04 | 0x20 = 0x25. A
        // plain method has no kind bit.
        unsigned flags = static_cast<unsigned>(r.m->access);
        if (r.m->kind == Kind::Signal)
            flags |= 0x04;
        else if (r.m->kind == Kind::Slot)
            flags |= 0x08;
        if (r.cloned)
            flags |= 0x20;
        data.push_back(add(signature(*r.m, r.count)));
        data.push_back(add(r.m->returnType));
        data.push_back(flags);
    }
    data.push_back(0);

    for (const std::string &n : c.namespaces)
        o << "namespace " << n << " {\n";
    if (!c.namespaces.empty())
        o << "\n";

    o << "static const uint qt_meta_data_" << id << "[] = {\n";
    o << "    // revision, class name, methods\n";
    o << "    " << data[0] << ", " << data[1] << ", " << data[2] << ",\n";
    if (!rows.empty())
        o << "    // signature, return type, flags\n";
    // Three header values come first and each row takes three more, so row r starts at 3 + 3 * r;
    // row 2 starts at index 9.
    for (size_t r = 0; r < rows.size(); ++r)
        o << "    " << data[3 + 3 * r] << ", " << data[4 + 3 * r] << ", " << data[5 + 3 * r]
          << ",\n";
    o << "    0\n};\n\n";

    o << "static const char qt_meta_stringdata_" << id << "[] = {\n";
    size_t s = 0;
    // Writes one literal per stored string, and the compiler joins neighbouring literals. The zero
    // is written out as an escape because joining adds none between them. Each stored string ends
    // with a zero, so find() succeeds on every round.
    while (s < strings.size()) {
        size_t e = strings.find('\0', s);
        o << "    \"" << cEscape(strings.substr(s, e - s)) << "\\000\"\n";
        s = e + 1;
    }
    o << "};\n\n";

    // The generated code refers to staticMetaObject, qt_metacast() and qt_metacall() of the first
    // base. A class with Q_OBJECT must therefore name its QObject-derived base first, or the
    // output will not compile.
    const bool hasBase = !c.bases.empty();
    o << "const QMetaObject " << cname << "::staticMetaObject = {\n";
    o << "    { " << (hasBase ? "&" + c.bases[0] + "::staticMetaObject" : std::string("0"))
      << ", qt_meta_stringdata_" << id << ",\n      qt_meta_data_" << id << ", 0 }\n};\n\n";

    o << "const QMetaObject *" << cname << "::metaObject() const\n{\n"
      << "    return &staticMetaObject;\n}\n\n";

    o << "void *" << cname << "::qt_metacast(const char *_clname)\n{\n";
    o << "    if (!_clname)\n        return 0;\n";
    o << "    if (!strcmp(_clname, qt_meta_stringdata_" << id << "))\n";
    o << "        return static_cast<void *>(const_cast< " << cname << " *>(this));\n";
    // Begins at 1 because the first base is asked through its own qt_metacast() at the end. The
    // others may have no meta-object, so their names are compared here. The cast also adjusts the
    // pointer to the right subobject.
    for (size_t i = 1; i < c.bases.size(); ++i) {
        o << "    if (!strcmp(_clname, \"" << cEscape(c.bases[i]) << "\"))\n";
        o << "        return static_cast< " << c.bases[i] << " *>(const_cast< " << cname
          << " *>(this));\n";
    }
    // Casts step by step along the chain, built from the inside out. For A:B the object is cast to
    // A and then to B, since a direct cast would be ambiguous if B were a base of several
    // interfaces.
    for (const std::vector<std::string> &chain : c.interfaces) {
        const std::string &iface = chain.back();
        std::string ptr = "const_cast< " + cname + " *>(this)";
        for (const std::string &step : chain)
            ptr = "static_cast< " + step + " *>(" + ptr + ")";
        o << "    if (qobject_interface_iid< " << iface << " *>() && !strcmp(_clname, "
          << "qobject_interface_iid< " << iface << " *>()))\n";
        o << "        return " << ptr << ";\n";
    }
    if (hasBase)
        o << "    return " << c.bases[0] << "::qt_metacast(_clname);\n}\n\n";
    else
        o << "    return 0;\n}\n\n";

    o << "int " << cname << "::qt_metacall(QMetaObject::Call _c, int _id, void **_a)\n{\n";
    // The base goes first and takes its own methods off the index. A negative result means that
    // the base has dealt with the call; otherwise the remainder is an index local to this class.
    // If the base has 4 methods, index 5 arrives as 1.
    if (hasBase) {
        o << "    _id = " << c.bases[0] << "::qt_metacall(_c, _id, _a);\n";
        o << "    if (_id < 0)\n        return _id;\n";
    }
    if (rows.empty()) {
        if (!hasBase)
            o << "    (void)_c;\n    (void)_a;\n";
        o << "    return _id;\n}\n\n";
    } else {
        o << "    if (_c == QMetaObject::InvokeMetaMethod) {\n";
        o << "        switch (_id) {\n";
        for (size_t r = 0; r < rows.size(); ++r) {
            const Row &row = rows[r];
            std::string call = row.m->name + "(";
            // Arguments start at _a[1], as _a[0] is reserved for the return value. A cloned row
            // passes fewer arguments and lets the compiler fill in the defaults.
            for (int i = 0; i < row.count; ++i) {
                if (i)
                    call += ", ";
                call += "*reinterpret_cast< " + argumentType(row.m->params[i].type) +
                        " *>(_a[" + std::to_string(i + 1) + "])";
            }
            call += ")";
            o << "        case " << r << ": ";
            if (row.m->returnType.empty()) {
                o << call << ";\n            break;\n";
            } else {
                // The caller may pass a null _a[0] when it does not want the result. The braces
                // limit _r to its case, without which the jump to later case labels would not
                // compile.
                o << "{\n            " << row.m->returnType << " _r = " << call << ";\n"
                  << "            if (_a[0])\n                *reinterpret_cast< "
                  << row.m->returnType << " *>(_a[0]) = _r;\n        }\n            break;\n";
            }
        }
        o << "        default:\n            break;\n        }\n";
        // Written inside the invoke branch, after the switch. With 3 rows a handled index 1
        // becomes -2, which tells a derived class that nothing is left to do; an index of 3 or
        // more stays non-negative for that class.
        o << "        _id -= " << rows.size() << ";\n    }\n";
        o << "    return _id;\n}\n\n";
    }

    // Signal bodies.
    for (size_t r = 0; r < rows.size(); ++r) {
        const Row &row = rows[r];
        // A signal has one definition, however many default arguments it has, so clones get no
        // body. The index r still counts them.
        if (row.m->kind != Kind::Signal || row.cloned)
            continue;
        const Method &m = *row.m;
        o << "// signal " << r << "\n";
        o << (m.returnType.empty() ? "void" : m.returnType) << " " << cname << "::" << m.name
          << "(";
        for (size_t i = 0; i < m.params.size(); ++i) {
            if (i)
                o << ", ";
            o << m.params[i].type << " _t" << (i + 1);
        }
        o << ")" << (m.isConst ? " const" : "") << "\n{\n";
        // activate() takes a non-const sender, so a const signal has to cast its this pointer.
        std::string self = m.isConst ? "const_cast< " + cname + " *>(this)" : "this";
        if (!m.returnType.empty())
            o << "    " << m.returnType << " _t0 = " << m.returnType << "();\n";
        if (m.params.empty() && m.returnType.empty()) {
            o << "    QMetaObject::activate(" << self << ", &staticMetaObject, " << r
              << ", 0);\n";
        } else {
            // Fills the same layout that qt_metacall() reads: slot 0 for the result, then the
            // addresses of the parameters in order. The double cast accepts const parameters as
            // well. A signal with neither parameters nor result passes 0 instead of an array.
            o << "    void *_a[] = { ";
            o << (m.returnType.empty()
                      ? std::string("0")
                      : std::string("const_cast<void *>(reinterpret_cast<const void *>(&_t0))"));
            for (size_t i = 0; i < m.params.size(); ++i)
                o << ", const_cast<void *>(reinterpret_cast<const void *>(&_t" << (i + 1)
                  << "))";
            o << " };\n";
            o << "    QMetaObject::activate(" << self << ", &staticMetaObject, " << r
              << ", _a);\n";
        }
        if (!m.returnType.empty())
            o << "    return _t0;\n";
        o << "}\n\n";
    }

    for (size_t i = 0; i < c.namespaces.size(); ++i)
        o << "}\n";
    if (!c.namespaces.empty())
        o << "\n";
}

// Returns 1 so that main() can end with it on a bad command line. The help option ignores that
// value and returns 0.
int usage(const char *msg)
{
    if (msg)
        std::fprintf(stderr, "moc: %s\n", msg);
    std::fprintf(stderr,
                 "Usage: moc [options] <header-file>\n"
                 "  -o<file>           write output to file rather than stdout\n"
                 "  -I<dir>, -D<macro>, -U<macro>  accepted and ignored\n"
                 "  -i                 do not generate an #include statement\n"
                 "  -f[<file>]         include this file instead of the header\n"
                 "  -p<path>           path prefix for the included header\n"
                 "  -nw                do not display warnings\n"
                 "  -v, -version       display version of moc\n");
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    std::string outFile, input, forceInclude, prefix;
    bool noInclude = false, noWarnings = false, haveForce = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Accepts a value attached to the option or in the next argument, so "-oout.cpp" and "-o
        // out.cpp" are the same. In the second case it advances i, which keeps the value from
        // being read as the input file.
        auto value = [&](size_t skip) -> std::string {
            if (a.size() > skip)
                return a.substr(skip);
            if (i + 1 >= argc)
                throw std::invalid_argument("option " + a + " needs a value");
            return argv[++i];
        };
        try {
            if (a == "-v" || a == "-version" || a == "--version") {
                std::printf("Qt Meta Object Compiler version %d (panel stand-in)\n", 63);
                return 0;
            } else if (a == "-h" || a == "-help" || a == "--help") {
                usage(nullptr);
                return 0;
            } else if (a == "-nw") {
                noWarnings = true;
            } else if (a == "-i") {
                noInclude = true;
            } else if (a.compare(0, 2, "-o") == 0) {
                outFile = value(2);
            } else if (a.compare(0, 2, "-f") == 0) {
                // Unlike -o, this option takes an attached name only. A bare -f leaves
                // forceInclude empty, and the choice of the include further down then goes on as
                // if -f were absent.
                haveForce = true;
                forceInclude = a.substr(2);
            } else if (a.compare(0, 2, "-p") == 0) {
                prefix = value(2);
            } else if (a.compare(0, 2, "-I") == 0 || a.compare(0, 2, "-D") == 0 ||
                       a.compare(0, 2, "-U") == 0) {
                // The result is dropped, but the call is needed to step over a value given as a
                // separate argument.
                value(2);
            } else if (!a.empty() && a[0] == '-') {
                return usage(("unknown option " + a).c_str());
            } else if (input.empty()) {
                input = a;
            } else {
                return usage("more than one input file");
            }
        } catch (const std::invalid_argument &e) {
            return usage(e.what());
        }
    }
    (void)noWarnings;
    if (input.empty())
        return usage("no input file");

    std::ifstream in(input, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "moc: Cannot open %s\n", input.c_str());
        return 1;
    }
    std::stringstream buf;
    buf << in.rdbuf();

    std::vector<ClassDef> classes;
    try {
        Parser p(tokenize(buf.str()));
        classes = p.parse();
    } catch (const ParseError &e) {
        std::fprintf(stderr, "%s:%d: Error: %s\n", input.c_str(), e.line, e.what());
        return 1;
    }

    // Nested classes are found as well, because the parser's list is flat.
    std::vector<ClassDef> meta;
    for (const ClassDef &c : classes)
        if (c.hasQObject)
            meta.push_back(c);

    // The output is collected in memory and the file is opened at the very end, so a header that
    // fails to parse leaves an existing output file untouched.
    std::ostringstream o;
    o << "/****************************************************************************\n"
         "** Meta-object code from reading C++ file '"
      << std::filesystem::path(input).filename().string()
      << "'\n"
         "**\n"
         "** Created by the panel's meta-object generator (Qt 4.8 stand-in)\n"
         "**\n"
         "** WARNING! All changes made in this file will be lost!\n"
         "*****************************************************************************/\n\n";
    std::string include;
    if (haveForce && !forceInclude.empty()) {
        include = forceInclude;
    } else if (!noInclude) {
        namespace fs = std::filesystem;
        if (!prefix.empty()) {
            include = prefix + "/" + fs::path(input).filename().string();
        } else {
            // Makes the include relative to the directory of the output file. For /src/a/foo.h and
            // /src/build/moc_foo.cpp it is "../a/foo.h". If no relative path exists, for instance
            // across drives, the absolute path is used.
            fs::path header = fs::absolute(input).lexically_normal();
            if (!outFile.empty()) {
                fs::path outDir = fs::absolute(outFile).parent_path();
                fs::path rel = header.lexically_relative(outDir);
                include = rel.empty() ? header.string() : rel.string();
            } else {
                include = input;
            }
        }
    }
    if (!include.empty())
        o << "#include \"" << include << "\"\n";
    o << "#include <string.h>\n\n";
    // Not an error: the file is still written, with the banner and includes alone, and the exit
    // status stays 0.
    if (meta.empty()) {
        if (!noWarnings)
            std::fprintf(stderr, "%s:0: Note: No relevant classes found. No output generated.\n",
                         input.c_str());
    } else {
        o << "#if !defined(Q_MOC_OUTPUT_REVISION)\n"
             "#error \"The header file '"
          << std::filesystem::path(input).filename().string()
          << "' doesn't include <QObject>.\"\n"
             "#endif\n\n";
        for (const ClassDef &c : meta)
            generateClass(o, c);
    }

    if (outFile.empty()) {
        std::cout << o.str();
        return std::cout.good() ? 0 : 1;
    }
    std::ofstream out(outFile, std::ios::binary | std::ios::trunc);
    out << o.str();
    // Closed before the test, because buffered data may reach the disk only now and a failure
    // would otherwise be missed. The test also covers a file that could not be opened.
    out.close();
    if (!out) {
        std::fprintf(stderr, "moc: Cannot create %s\n", outFile.c_str());
        return 1;
    }
    return 0;
}
