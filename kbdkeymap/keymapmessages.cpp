/*
 * Turns the loader's events into worded warnings and errors for the writer of a key map. Handlers
 * for single elements build their text with message() and pass it at once to report(), which a
 * subclass supplies. entryRead() only stores where an entry stood in the file; endOfInput() then
 * checks the finished map against those places, because a clash of scancodes or a missing modifier
 * shows only when the whole map is known. The loader must therefore call entryRead() in the order
 * of the map's lists, and endOfInput() last.
 */
#include "keymapmessages.h"
#include "keymap.h"
#include "keynametables.h"
#include "namehints.h"
#include "xmltextscan.h"

#include <QByteArray>

#include <stdio.h>
#include <string.h>

namespace {

// A message's text: `format` with %1, %2 and %3 replaced by the arguments.
QString message(const char *format, const QString &a1 = QString(), const QString &a2 = QString(),
                const QString &a3 = QString())
{
    // Held by pointer so that the digit picks one: %1 gives index 0, %3 index 2. Text put in is
    // not scanned again, so a %2 inside a quoted file name stays as written. A % before anything
    // but 1 to 3 is copied as it is, and at the end of the format the closing NUL fails the range
    // test.
    const QString *args[] = { &a1, &a2, &a3 };
    QString result;
    for (const char *p = format; *p; ++p) {
        if (p[0] == '%' && p[1] >= '1' && p[1] <= '3')
            result += *args[*++p - '1'];
        else
            result += QLatin1Char(*p);
    }
    return result;
}

QString didYouMean(const char *format, const QString &hint)
{
    return hint.isEmpty() ? QString() : message(format, hint);
}

QString ascii(const char *text)
{
    return QString::fromAscii(text);
}

// What the text shows of why the reader stopped: an element that an end
// tag for another leaves open, or an & written as it stands.
QString causeOfXmlError(const KeyMapInputEnd &end)
{
    if (isUtf16(end.input))
        return QString(); // the scans read 8-bit text

    const int stop = byteAt(end.input, end.at);
    // A negative result means that no such & was found. The ampersand is looked for before the
    // tags, so when both causes are present only the ampersand is told.
    const int ampersand = bareAmpersand(end.input, stop);
    if (ampersand >= 0) {
        const KeyMapPlace at = placeOfByte(end.input, ampersand);
        return message(" The & of line %1, column %2 starts no entity reference: write &amp;.",
                       QString::number(at.line), QString::number(at.column + 1));
    }
    // An end tag must have been found, an element must still be open, and their names must differ.
    // For <key><qtkey>Key_1</key> the open element is qtkey and the end tag is key, so the message
    // says that <qtkey> is not closed.
    const QString endTag = endTagBefore(end.input, stop);
    if (!endTag.isEmpty() && !end.innermostOpen.isEmpty() && endTag != end.innermostOpen)
        return message(" The <%1> of line %2 is not closed before </%3>.", end.innermostOpen,
                       QString::number(end.innermostOpenStart.line), endTag);
    return QString();
}

// The names the loader reads outside the entries, and those it reads only
// inside them or inside a <repeat>.
const char *const outerNames[] = { "keyboard", "key", "modifier", "buzzer", "repeat", "grab" };
const int outerNameCount = int(sizeof outerNames / sizeof outerNames[0]);
const char *const entryChildNames[] = { "scancode", "qtkey", "unicode", "modkey", "led",
                                        "shiftqtkey", "shiftunicode", "groupswitchqtkey",
                                        "groupswitchunicode" };
const int entryChildNameCount = int(sizeof entryChildNames / sizeof entryChildNames[0]);
const char *const repeatChildNames[] = { "delay", "period" };

bool isOneOf(const QString &name, const char *const *names, int count)
{
    for (int i = 0; i < count; ++i) {
        if (name == QLatin1String(names[i]))
            return true;
    }
    return false;
}

// "with Shift held " for a child of the Shift level, and so on.
QString levelHeld(const char *child)
{
    if (strncmp(child, "shift", 5) == 0)
        return ascii("with Shift held ");
    if (strncmp(child, "groupswitch", 11) == 0)
        return ascii("with the group switch held ");
    return QString();
}

QString entryCount(const KeyMap &map)
{
    return message(map.keys.size() == 1 ? "%1 key and " : "%1 keys and ",
                   QString::number(map.keys.size()))
           + message(map.modifiers.size() == 1 ? "%1 modifier kept" : "%1 modifiers kept",
                     QString::number(map.modifiers.size()));
}

} // namespace

void KeyMapMessages::warning(const KeyMapPlace &at, const char *format, const QString &a1,
                             const QString &a2, const QString &a3)
{
    report(Warning, at, message(format, a1, a2, a3));
}

void KeyMapMessages::error(const KeyMapPlace &at, const char *format, const QString &a1,
                           const QString &a2, const QString &a3)
{
    report(Error, at, message(format, a1, a2, a3));
}

void KeyMapMessages::checkBrightnessFile(const QString &, const KeyMapPlace &)
{
}

void KeyMapMessages::brightnessFile(const QString &path, const KeyMapPlace &at)
{
    // The QWS server's working folder is wherever the runtime was started.
    if (!path.isEmpty() && !path.startsWith(QLatin1Char('/')))
        warning(at, "brightness file \"%1\" is a relative path: the driver looks for it in "
                    "the working folder of the QWS server", path);
    // The hook runs for an empty or a relative path as well, so an override must cope with both.
    checkBrightnessFile(path, at);
}

void KeyMapMessages::childWithoutText(const KeyMapPlace &at, const char *child, const char *parent,
                                      const QString &element)
{
    if (strcmp(parent, "buzzer") == 0 && strcmp(child, "path") == 0)
        warning(at, "<path> has no text right after its start tag: the buzzer path is not read");
    else
        warning(at, "<%1> has no text right after its start tag: ignored", ascii(child));
    if (!element.isEmpty())
        warning(at, "<%1> inside <%2> is not read: ignored", element, ascii(child));
}

void KeyMapMessages::unknownChild(const KeyMapPlace &at, const QString &child, const char *parent,
                                  const char *const *known, int count)
{
    // A level written as an element around the key's own children.
    if (strcmp(parent, "key") == 0 && (child == "shift" || child == "groupswitch")) {
        // Here %1 runs straight into fixed text: with the child "shift", <%1qtkey> becomes
        // <shiftqtkey>.
        warning(at, "<%1> is not read inside <key>: ignored; a key's %2 level is written <%1qtkey> "
                    "and <%1unicode>", child, ascii(child == "shift" ? "Shift" : "group-switch"));
        return;
    }
    warning(at, "<%1> is not read inside <%2>: ignored%3", child, ascii(parent),
            didYouMean("; did you mean <%1>?", nearestName(child, known, count)));
}

void KeyMapMessages::repeatedChild(const KeyMapPlace &at, const QString &child, const char *parent)
{
    warning(at, child == "buzzer" ? "<%1> again in this <%2>: once \"on\", the flag stays on"
                                  : "<%1> again in this <%2>: the last one counts",
            child, ascii(parent));
}

void KeyMapMessages::unknownName(const KeyMapPlace &at, const char *child, const QString &text)
{
    const QString written = text.trimmed();
    if (strcmp(child, "scancode") == 0) {
        // Base 0 lets toInt() take decimal, 0x and leading-zero octal forms. So 30 or 0x1e gets
        // the advice to write a name, where a spelling hint would be of no use.
        bool number = false;
        written.toInt(&number, 0);
        const QString hint = number ? ascii("; scancodes are written by name, such as KEY_1")
                                    : didYouMean("; did you mean %1?", scancodeHint(written));
        error(at, "unknown scancode \"%1\": the entry never fires%2", written, hint);
    } else if (strcmp(child, "modkey") != 0) {
        // Any child other than <scancode> and <modkey> comes here, so the plain, Shift and
        // group-switch Qt keys share this message; levelHeld() tells from the child's name which
        // level is meant.
        error(at, "unknown Qt key \"%1\": %2the key sends Qt::Key_unknown%3", written,
              levelHeld(child), didYouMean("; did you mean %1?", qtKeyHint(written)));
    } else {
        QString hint = didYouMean("; did you mean %1?", modifierHint(written));
        if (hint.isEmpty()) {
            hint = ascii(" (one of ");
            for (int i = 0; i < modifierNameTableSize; ++i)
                hint += message(i ? ", %1" : "%1", ascii(modifierNameTable[i].name()));
            hint += QLatin1Char(')');
        }
        error(at, "unknown modifier \"%1\": the key holds no modifier down%2", written, hint);
    }
}

void KeyMapMessages::unicodeText(const KeyMapPlace &at, const QString &text, bool read,
                                 quint32 value)
{
    const QString written = text.trimmed();
    if (!read) {
        error(at, "unicode \"%1\" cannot be read: it must be \"0x\" (lower-case x) "
                  "and hexadecimal digits, such as 0x0031; ignored", written);
        return;
    }
    // The mask leaves at most four hexadecimal digits, so the text needs seven of the eight bytes,
    // the ending NUL included. A value of 0x10041 is shown as 0x0041.
    char storedText[8];
    ::snprintf(storedText, sizeof storedText, "0x%04X", unsigned(value & 0xFFFFu));
    const QString stored = ascii(storedText);
    if (value > 0xFFFFu) {
        error(at, "unicode \"%1\" has more than 16 bits: only the low 16 are kept, "
                  "the key types %2", written, stored);
        return;
    }
    const QByteArray digitsText = written.toAscii();
    // Counting starts after the two characters of "0x" and stops after eight digits. For 0x31 it
    // ends at 4, the length of the text, and nothing is said. For 0x31g it also ends at 4, but the
    // text is five long, so the writer is told which value was taken. No digit at all, a count of
    // 2, is warned of too.
    int digits = 2;
    while (digits < digitsText.size() && digits < 10
           && isxdigit((unsigned char)digitsText.at(digits)))
        ++digits;
    if (digits == 2 || digits != digitsText.size())
        warning(at, "unicode \"%1\" is read as %2", written, stored);
}

void KeyMapMessages::buzzerFlag(const KeyMapPlace &at, const QString &text)
{
    const QString flag = text.trimmed().toLower();
    if (flag != "on" && flag != "off")
        warning(at, "buzzer flag \"%1\" is neither \"on\" nor \"off\": "
                    "it leaves the flag as it was", text.trimmed());
}

void KeyMapMessages::buzzerWithoutPath(const KeyMapPlace &at)
{
    warning(at, "<buzzer> without <path>: the key map names no buzzer");
}

void KeyMapMessages::repeatText(const KeyMapPlace &at, const QString &text)
{
    if (text.toLower() != "off")
        warning(at, "<repeat> text \"%1\" is not \"off\": ignored; <delay> and <period> "
                    "set the auto-repeat", text);
}

// A negative `milliseconds` stands for text that gave no number; a positive time passes without a
// word.
void KeyMapMessages::repeatTime(const KeyMapPlace &at, const char *child, const QString &text,
                                int milliseconds)
{
    if (milliseconds < 0)
        warning(at, "<%1> \"%2\" is not a number of milliseconds: ignored, the kernel's %1 "
                    "stays", ascii(child), text.trimmed());
    else if (milliseconds == 0)
        warning(at, "<%1> 0 switches the kernel's auto-repeat off, as <repeat>off</repeat> does",
                ascii(child));
}

void KeyMapMessages::grabFlag(const KeyMapPlace &at, const QString &text)
{
    const QString flag = text.trimmed().toLower();
    if (flag != "on" && flag != "off")
        warning(at, "grab flag \"%1\" is neither \"on\" nor \"off\": it leaves the setting "
                    "as it was", text.trimmed());
}

void KeyMapMessages::elementPassedOver(const KeyMapPlace &at, const QString &name,
                                       bool holdsEntries, const QString &passedOverParent)
{
    // The 2 is the length of repeatChildNames, so a name added to that table must be counted here.
    if (isOneOf(name, repeatChildNames, 2)) {
        warning(at, "<%1> outside a <repeat>: ignored", name);
        return;
    }
    if (isOneOf(name, entryChildNames, entryChildNameCount)) {
        // Inside a misspelt entry, that entry's warning says it all.
        if (passedOverParent.isEmpty()
            || nearestName(passedOverParent, outerNames, outerNameCount).isEmpty())
            warning(at, "<%1> outside a <key> or <modifier>: ignored", name);
        return;
    }
    // An element around entries is a folder of them (<keys>, <modifiers>).
    if (holdsEntries)
        return;
    const QString hint = nearestName(name, outerNames, outerNameCount);
    if (!hint.isEmpty())
        warning(at, "<%1> is passed over by the driver; did you mean <%2>?", name, hint);
}

// Stores the entry's place in the order read. endOfInput() uses one index for both keySources and
// map.keys, and likewise for the modifiers, so there must be exactly one call for each entry that
// enters the map; a missing call would tie later messages to the wrong line or run past the end of
// the list. Any kind other than "key" counts as a modifier.
void KeyMapMessages::entryRead(const char *kind, const KeyMapEntrySource &source)
{
    (strcmp(kind, "key") == 0 ? keySources : modifierSources).append(source);
}

void KeyMapMessages::endOfInput(const KeyMap &map, const KeyMapInputEnd &end)
{
    const NulBytes nuls = nulBytes(end.input, end);
    if (end.xmlError) {
        const QString dropped = end.openEntry.isEmpty()
            ? QString()
            : message(", the <%1> of line %2 dropped", end.openEntry,
                      QString::number(end.openEntryStart.line));
        if (nuls.firstBeforeMarkup)
            error(KeyMapPlace(1, 0), "NUL byte before the first '<': the XML reader takes the file "
                                     "for UTF-16 and reads no key map from it. Loading stops here: %1%2",
                  entryCount(map), dropped);
        else if (nuls.stopped && end.prematureEnd)
            error(nuls.stop, "NUL byte: the XML reader takes it for the end of the file and reads "
                             "nothing after it. Loading stops here: %1%2", entryCount(map), dropped);
        else if (nuls.stopped)
            error(nuls.stop, "NUL byte inside a name: the XML reader cuts the name there, and the "
                             "document is not well-formed. Loading stops here: %1%2",
                  entryCount(map), dropped);
        else
            error(end.at, "XML error: %1 Loading stops here: %2%3",
                  end.errorString + causeOfXmlError(end), entryCount(map), dropped);
    }
    for (int i = 0; i < nuls.dropped.size(); ++i)
        warning(nuls.dropped.at(i), "NUL byte: the XML reader drops it and reads on");

    checkList(keySources, map, false);
    checkList(modifierSources, map, true);
    // Of the keys that fire: the others have worse trouble.
    for (int i = 0; i < map.keys.size(); ++i) {
        if (!keySources.at(i).qtKeyGiven && !map.whyKeyNeverFires(i))
            warning(keySources.at(i).start, "<key> without <qtkey>: it sends Qt::Key_unknown");
    }

    // The handler looks a code up among the modifiers first.
    for (int i = 0; i < map.keys.size(); ++i) {
        if (!(map.whyKeyNeverFires(i) & KeyMap::alsoAModifier))
            continue;
        // The bit tested above says that a modifier has this scancode, so the index found here is
        // used on modifierSources without a range test.
        const int modifier = map.modifierFor(map.keys.at(i).scancode);
        error(keySources.at(i).scancode,
              "%1 is also the scancode of the <modifier> of line %2: "
              "it works as that modifier only, this <key> never fires",
              keySources.at(i).scancodeName, QString::number(modifierSources.at(modifier).start.line));
    }

    // Asked only at the end, since the path belongs to the whole map and may be read after the
    // entries whose flag is on. Both lists are joined, and each such entry is warned of at its own
    // flag.
    if (map.buzzerPath.isEmpty()) {
        QList<KeyMapEntrySource> all = keySources;
        all.append(modifierSources);
        for (int i = 0; i < all.size(); ++i) {
            if (all.at(i).buzzerOn)
                warning(all.at(i).buzzer,
                        "buzzer \"on\" but the key map names no buzzer <path>: it never sounds");
        }
    }

    checkLevels(map);

    // After an XML error the empty map is already explained, so this error is held back.
    if (map.keys.isEmpty() && map.modifiers.isEmpty() && !end.xmlError)
        error(end.at, "no <key> or <modifier> entries: no key does anything");
}

// A level is chosen by a modifier that the map must have.
void KeyMapMessages::checkLevels(const KeyMap &map)
{
    // Gathers the bits of all the modifiers before the first key is looked at, so a <modifier>
    // written after the keys in the file counts as well.
    quint32 held = 0;
    for (int i = 0; i < map.modifiers.size(); ++i)
        held |= map.modifiers.at(i).modKey;
    for (int i = 0; i < map.keys.size(); ++i) {
        const KeyEntry &key = map.keys.at(i);
        // The two levels are tested apart: a key with both, in a map whose only modifier holds
        // Shift, gets just the group-switch warning.
        if (key.hasLevel(KeyEntry::shiftLevel) && !(held & Qt::ShiftModifier))
            warning(keySources.at(i).shiftLevel,
                    "a Shift level, but no <modifier> holds shift down: it is never chosen");
        if (key.hasLevel(KeyEntry::groupSwitchLevel) && !(held & Qt::GroupSwitchModifier))
            warning(keySources.at(i).groupSwitchLevel,
                    "a group-switch level, but no <modifier> holds groupswitch down: "
                    "it is never chosen");
    }
}

// Of two entries of one list with the same scancode the handler finds the
// first (KeyMap's answer); an entry that no scancode text reached matches
// no event.
void KeyMapMessages::checkList(const QList<KeyMapEntrySource> &sources, const KeyMap &map,
                               bool modifiers)
{
    const QString kind = ascii(modifiers ? "modifier" : "key");
    for (int i = 0; i < sources.size(); ++i) {
        const KeyMapEntrySource &source = sources.at(i);
        // An entry without a scancode gets this one error; the continue keeps it out of the
        // duplicate test, which would compare a code that no text has set.
        if (!source.scancodeGiven) {
            error(source.start, "<%1> without <scancode>: it never fires", kind);
            continue;
        }
        const unsigned why = modifiers ? map.whyModifierNeverFires(i) : map.whyKeyNeverFires(i);
        if (!(why & KeyMap::scancodeTakenEarlier))
            continue;
        const int code = modifiers ? map.modifiers.at(i).scancode : map.keys.at(i).scancode;
        const int first = modifiers ? map.modifierFor(code) : map.keyFor(code);
        error(source.scancode, "%1 again: the <%2> of line %3 takes it, this one never fires",
              source.scancodeName, kind, QString::number(sources.at(first).start.line));
    }
}
