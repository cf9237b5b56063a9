#ifndef KEYMAPEVENTS_H
#define KEYMAPEVENTS_H

#include <QByteArray>
#include <QString>
#include <QtGlobal>

struct KeyMap;

// A position in a key map file: line and column as the XML reader counts
// them.
struct KeyMapPlace
{
    KeyMapPlace() : line(0), column(0) {}
    KeyMapPlace(qint64 line, qint64 column) : line(line), column(column) {}

    qint64 line;
    qint64 column;
};

// Where a <key> or <modifier> entry came from.
struct KeyMapEntrySource
{
    KeyMapEntrySource() : scancodeGiven(false), qtKeyGiven(false), buzzerOn(false) {}

    KeyMapPlace start;    // the entry's start tag
    KeyMapPlace scancode; // its scancode text
    QString scancodeName; // as written, trimmed and upper case
    bool scancodeGiven;   // a scancode text was read, known or not
    bool qtKeyGiven;      // a Qt key text was read, known or not
    bool buzzerOn;
    KeyMapPlace buzzer;   // its first "on" buzzer flag
    // A key's first child of its Shift level and of its group-switch level
    // (line 0: none).
    KeyMapPlace shiftLevel;
    KeyMapPlace groupSwitchLevel;
};

// How the reading of a key map ended.
struct KeyMapInputEnd
{
    KeyMapInputEnd() : xmlError(false), prematureEnd(false) {}

    bool xmlError;         // the reader stopped at an XML error
    bool prematureEnd;     // ... the document ending too early
    QString errorString;   // the reader's text for the error
    KeyMapPlace at;        // where the reader stopped
    QString openEntry;     // "key" or "modifier" being read when it stopped; empty if none
    KeyMapPlace openEntryStart;
    QString innermostOpen; // the innermost element still open when it stopped, as written
    KeyMapPlace innermostOpenStart;
    QByteArray input;      // the text read, if it can be had
};

// What the key map loader meets on its way, for the tools that check a key
// map; the driver's loader tells nobody. The loader only reports what it
// reads and decides; what that means for the map's writer is the tool's.
class KeyMapEvents
{
public:
    enum { reporting = 1 };

    virtual ~KeyMapEvents() {}

    // A child of `parent` whose start tag is not followed by text: the
    // value is not read. `element`: the name of the element that stands
    // in the text's place, which is not looked at either; empty for any
    // other token.
    virtual void childWithoutText(const KeyMapPlace &at, const char *child, const char *parent,
                                  const QString &element) = 0;
    // A child that `parent` does not read (`known`: those it reads), or
    // one it has had already.
    virtual void unknownChild(const KeyMapPlace &at, const QString &child, const char *parent,
                              const char *const *known, int count) = 0;
    virtual void repeatedChild(const KeyMapPlace &at, const QString &child, const char *parent) = 0;
    // A <scancode>, <modkey> or Qt key text (<qtkey>, <shiftqtkey>,
    // <groupswitchqtkey>) that names nothing.
    virtual void unknownName(const KeyMapPlace &at, const char *child, const QString &text) = 0;
    // A <unicode> text, `read` when it had the form "0x" and hex digits
    // (`value`, up to 32 bits).
    virtual void unicodeText(const KeyMapPlace &at, const QString &text, bool read, quint32 value) = 0;
    // A <buzzer> flag of an entry, as written.
    virtual void buzzerFlag(const KeyMapPlace &at, const QString &text) = 0;
    // The device <buzzer> without a <path> child with text.
    virtual void buzzerWithoutPath(const KeyMapPlace &at) = 0;
    // The text right after the start tag of a <repeat> that is not blank,
    // as written: "off" switches the auto-repeat off.
    virtual void repeatText(const KeyMapPlace &at, const QString &text) = 0;
    // A <delay> or <period> text of a <repeat>, and the number of
    // milliseconds read from it (-1: it is none).
    virtual void repeatTime(const KeyMapPlace &at, const char *child, const QString &text,
                            int milliseconds) = 0;
    // The text of a <grab>, as written.
    virtual void grabFlag(const KeyMapPlace &at, const QString &text) = 0;
    // An LED or buzzer brightness file named at this position.
    virtual void brightnessFile(const QString &path, const KeyMapPlace &at) = 0;
    // An element outside the entries that the loader passes over (any but
    // <keyboard>), told at its end tag with the place of its start tag:
    // whether an entry was read inside it, and the name of the element
    // around it when that one is passed over too (empty otherwise).
    virtual void elementPassedOver(const KeyMapPlace &at, const QString &name, bool holdsEntries,
                                   const QString &passedOverParent) = 0;
    // A <key> or <modifier> entry stored at its end tag.
    virtual void entryRead(const char *kind, const KeyMapEntrySource &source) = 0;
    // The end of the reading, with the map as read.
    virtual void endOfInput(const KeyMap &map, const KeyMapInputEnd &end) = 0;
};

#endif // KEYMAPEVENTS_H
