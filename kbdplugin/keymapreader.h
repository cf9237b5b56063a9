#ifndef KEYMAPREADER_H
#define KEYMAPREADER_H

// The key map loader, for the driver and for the tools that check a key
// map. It is one template over its diagnostics sink: the driver's copy
// (NoKeyMapDiagnostics) reports nothing, and its compiler leaves out every
// check and message; the tools' copy (KeyMapDiagnostics) reports each
// decision where the loader takes it. The decisions are the same in both.
//
// A key map looks like this (element names are compared trimmed and without
// regard to case; elements that are not recognised are looked into):
//
//   <keyboard>
//     <buzzer><path>/sys/class/leds/buzzer/brightness</path></buzzer>
//     <key>
//       <scancode>KEY_1</scancode> <qtkey>key_1</qtkey>
//       <unicode>0x0031</unicode> <buzzer>on</buzzer>
//       <led>/sys/class/leds/key1/brightness</led>
//     </key>
//     <modifier>
//       <scancode>KEY_LEFTSHIFT</scancode> <modkey>shift</modkey>
//       <led>/sys/class/leds/shift/brightness</led>
//     </modifier>
//   </keyboard>

#include "keymap.h"
#include "keynames.h"
#include "keynametables.h"
#include "namehints.h"

#include <QByteArray>
#include <QFile>
#include <QIODevice>
#include <QStringList>
#include <QXmlStreamReader>
#include <Qt>

#include <ctype.h>
#include <stdio.h>

// The driver's sink: nothing to report to.
struct NoKeyMapDiagnostics
{
    enum { reporting = 0 };
    void report(KeyMapDiagnostics::Severity, qint64, qint64, const QString &) {}
    void brightnessFile(const QString &, qint64, qint64) {}
};

namespace keymapreader {


const char *const keyChildren[] = { "scancode", "qtkey", "unicode", "buzzer", "led" };
const char *const modifierChildren[] = { "scancode", "modkey", "buzzer", "led" };
const char *const buzzerChildren[] = { "path" };

// Name of the reader's current token, trimmed and lower case; empty for
// tokens without a name.
inline QString tokenName(const QXmlStreamReader &xml)
{
    return xml.name().toString().trimmed().toLower();
}

inline bool endOfInput(const QXmlStreamReader &xml)
{
    return xml.hasError() || xml.atEnd();
}

// A diagnostic's text: `format` with %1, %2 and %3 replaced by the
// arguments. One function builds them all, so that the messages cost the
// plug-in little more than their text.
inline QString message(const char *format, const QString &a1 = QString(), const QString &a2 = QString(),
                const QString &a3 = QString())
{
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

inline QString didYouMean(const char *format, const QString &hint)
{
    return hint.isEmpty() ? QString() : message(format, hint);
}

struct Place
{
    Place() : line(0), column(0) {}
    Place(const QXmlStreamReader &xml) : line(xml.lineNumber()), column(xml.columnNumber()) {}

    qint64 line;
    qint64 column;
};

// The NUL byte that ended the reader's input, if one did. Qt's XML reader
// takes a NUL outside text (between elements, or the NULs that pad a file
// after a power cut) for the end of its input and reports a premature end of
// the document at it: the NUL at, or one character before, where the reader
// stopped. Lines and columns are counted as the reader counts them.
inline bool nulThatEndedInput(const QByteArray &bytes, const Place &stop, Place *nul)
{
    Place at;
    at.line = 1;
    for (int i = 0; i < bytes.size() && at.line <= stop.line; ++i) {
        const char c = bytes.at(i);
        if (c == '\0' && at.line == stop.line
            && (at.column == stop.column || at.column + 1 == stop.column)) {
            *nul = at;
            return true;
        }
        if (c == '\n' && i > 0 && bytes.at(i - 1) == '\r')
            continue; // CR LF ends one line
        if (c == '\r' || c == '\n') {
            ++at.line;
            at.column = 0;
        } else if ((uchar(c) & 0xC0) != 0x80) { // a UTF-8 character's first byte
            ++at.column;
        }
    }
    return false;
}

// Where an entry of the lists came from, for the checks that look at the
// whole map once it is read.
struct EntrySource
{
    EntrySource() : scancodeGiven(false), buzzerOn(false) {}

    Place start;          // the entry's start tag
    Place scancode;       // its scancode text
    QString scancodeName; // as written, trimmed and upper case
    bool scancodeGiven;   // a scancode text was read, known or not
    bool buzzerOn;
    Place buzzer;         // its "on" buzzer flag
};

template <class Sink>
class KeyMapLoader
{
public:
    // `input`: the text the reader reads, when it reads no device.
    KeyMapLoader(QXmlStreamReader &xml, KeyMap &map, Sink *diagnostics,
                 const QByteArray *input = 0)
        : xml(xml), map(map), diagnostics(diagnostics), input(input)
    {
    }

    void load();

private:
    void readKeyElement();
    void readModifierElement();
    void readBuzzerElement();

    // The value readers stand on a child's start tag. Each reads the next
    // token and uses it only when it is character data; the field keeps its
    // value otherwise.
    bool readChildText(const QString &child, QString &text);
    void readScancodeValue(int &field, EntrySource &source);
    void readQtKeyValue(int &field);
    void readModKeyValue(quint32 &field);
    void readUnicodeValue(quint16 &field);
    void readBuzzerFlag(quint8 &field, EntrySource &source);
    void readLedPath(QString &field);

    // A child that the entry has already had, or one it does not know.
    void otherChild(const QString &name, const QString &parent, const char *const *known,
                    int count, QStringList &seen);

    void checkWholeMap();
    void checkList(const QList<EntrySource> &sources, const QList<int> &firsts,
                   const QString &kind);
    QString entryCount() const;
    QByteArray inputBytes() const;

    // Compiled out of the driver, which has nobody to tell.
    bool reporting() const { return Sink::reporting && diagnostics; }

    void warning(const Place &at, const char *format, const QString &a1 = QString(),
                 const QString &a2 = QString(), const QString &a3 = QString())
    {
        diagnostics->report(KeyMapDiagnostics::Warning, at.line, at.column,
                            message(format, a1, a2, a3));
    }
    void error(const Place &at, const char *format, const QString &a1 = QString(),
               const QString &a2 = QString(), const QString &a3 = QString())
    {
        diagnostics->report(KeyMapDiagnostics::Error, at.line, at.column,
                            message(format, a1, a2, a3));
    }

    QXmlStreamReader &xml;
    KeyMap &map;
    Sink *diagnostics;
    const QByteArray *input;
    QList<EntrySource> keySources;
    QList<EntrySource> modifierSources;
    QString openEntry; // the entry being read when the input ended, if any
    Place openEntryStart;
};

template <class Sink>
void KeyMapLoader<Sink>::load()
{
    while (!endOfInput(xml)) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        const QString name = tokenName(xml);
        if (name == "key")
            readKeyElement();
        else if (name == "modifier")
            readModifierElement();
        else if (name == "buzzer")
            readBuzzerElement();
        // "keyboard" and unknown elements: go on into their content.
    }
    if (reporting())
        checkWholeMap();
}

// Every start tag up to the first end tag named "key" counts as a child of
// the entry, at any depth; the entry is stored at that end tag.
template <class Sink>
void KeyMapLoader<Sink>::readKeyElement()
{
    QString ledPath;
    KeyEntry entry;
    entry.scancode = -1;
    entry.qtKey = Qt::Key_unknown;
    entry.unicode = 0xFFFF;
    entry.buzzer = false;
    EntrySource source;
    source.start = Place(xml);
    QStringList seen;

    xml.readNext();
    QString name = tokenName(xml);
    for (;;) {
        if (xml.isEndElement() && name == "key") {
            entry.led = BrightnessFile(ledPath);
            map.keys.append(entry);
            if (reporting())
                keySources.append(source);
            return;
        }
        if (xml.isStartElement()) {
            if (reporting())
                otherChild(name, QString::fromAscii("key"), keyChildren, 5, seen);
            if (name == "scancode")
                readScancodeValue(entry.scancode, source);
            else if (name == "qtkey")
                readQtKeyValue(entry.qtKey);
            else if (name == "unicode")
                readUnicodeValue(entry.unicode);
            else if (name == "buzzer")
                readBuzzerFlag(entry.buzzer, source);
            else if (name == "led")
                readLedPath(ledPath);
        }
        if (endOfInput(xml)) {
            openEntry = QString::fromAscii("key");
            openEntryStart = source.start;
            return;
        }
        xml.readNext();
        name = tokenName(xml);
    }
}

template <class Sink>
void KeyMapLoader<Sink>::readModifierElement()
{
    QString ledPath;
    ModifierEntry entry;
    entry.scancode = -1;
    entry.modKey = 0;
    entry.buzzer = false;
    EntrySource source;
    source.start = Place(xml);
    QStringList seen;

    xml.readNext();
    QString name = tokenName(xml);
    for (;;) {
        if (xml.isEndElement() && name == "modifier") {
            entry.led = BrightnessFile(ledPath);
            map.modifiers.append(entry);
            if (reporting())
                modifierSources.append(source);
            return;
        }
        if (xml.isStartElement()) {
            if (reporting())
                otherChild(name, QString::fromAscii("modifier"), modifierChildren, 4, seen);
            if (name == "scancode")
                readScancodeValue(entry.scancode, source);
            else if (name == "modkey")
                readModKeyValue(entry.modKey);
            else if (name == "buzzer")
                readBuzzerFlag(entry.buzzer, source);
            else if (name == "led")
                readLedPath(ledPath);
        }
        if (endOfInput(xml)) {
            openEntry = QString::fromAscii("modifier");
            openEntryStart = source.start;
            return;
        }
        xml.readNext();
        name = tokenName(xml);
    }
}

// The device "buzzer" element: the last "path" child with text gives the
// buzzer's brightness file. Without one the buzzer path becomes empty; a
// "path" child without text ends the element's reading and leaves the
// buzzer path as it was.
template <class Sink>
void KeyMapLoader<Sink>::readBuzzerElement()
{
    QString path = QString::fromAscii("");
    const Place start(xml);
    bool pathGiven = false;
    QStringList seen;

    xml.readNext();
    QString name = tokenName(xml);
    for (;;) {
        if (xml.isEndElement() && name == "buzzer") {
            if (reporting() && !pathGiven)
                warning(start, "<buzzer> without <path>: the key map names no buzzer");
            map.buzzerPath = path;
            return;
        }
        if (xml.isStartElement() && reporting())
            otherChild(name, QString::fromAscii("buzzer"), buzzerChildren, 1, seen);
        if (xml.isStartElement() && name == "path") {
            xml.readNext();
            if (!xml.isCharacters()) {
                if (reporting())
                    warning(Place(xml), "<path> has no text right after its start tag: "
                                        "the buzzer path is not read");
                return;
            }
            path = QString::fromAscii(xml.text().toString().trimmed().toAscii().constData());
            pathGiven = true;
            if (reporting())
                diagnostics->brightnessFile(path, xml.lineNumber(), xml.columnNumber());
        }
        if (endOfInput(xml))
            return;
        xml.readNext();
        name = tokenName(xml);
    }
}

template <class Sink>
bool KeyMapLoader<Sink>::readChildText(const QString &child, QString &text)
{
    xml.readNext();
    if (!xml.isCharacters()) {
        if (reporting())
            warning(Place(xml), "<%1> has no text right after its start tag: ignored", child);
        return false;
    }
    text = xml.text().toString();
    return true;
}

template <class Sink>
void KeyMapLoader<Sink>::readScancodeValue(int &field, EntrySource &source)
{
    QString text;
    if (!readChildText(QString::fromAscii("scancode"), text))
        return;
    const QByteArray name = text.toAscii();
    field = scancodeFromName(name.constData());

    if (!reporting())
        return;
    source.scancode = Place(xml);
    source.scancodeName = text.trimmed().toUpper();
    source.scancodeGiven = true;
    if (field >= 0)
        return;
    const QString written = text.trimmed();
    bool number = false;
    written.toInt(&number, 0);
    const QString hint = number ? QString::fromAscii("; scancodes are written by name, such as KEY_1")
                                : didYouMean("; did you mean %1?",
                                             nearestRowName(written.toUpper(), scancodeNameTable,
                                                            scancodeNameTableSize));
    error(source.scancode, "unknown scancode \"%1\": the entry never fires%2", written, hint);
}

template <class Sink>
void KeyMapLoader<Sink>::readQtKeyValue(int &field)
{
    QString text;
    if (!readChildText(QString::fromAscii("qtkey"), text))
        return;
    const QByteArray name = text.toAscii();
    field = qtKeyFromName(name.constData());

    if (!reporting() || field != Qt::Key_unknown)
        return;
    const QString written = text.trimmed();
    error(Place(xml), "unknown Qt key \"%1\": the key sends Qt::Key_unknown%2", written,
          didYouMean("; did you mean %1?",
                     nearestRowName(written.toLower(), qtKeyNameTable, qtKeyNameTableSize)));
}

template <class Sink>
void KeyMapLoader<Sink>::readModKeyValue(quint32 &field)
{
    QString text;
    if (!readChildText(QString::fromAscii("modkey"), text))
        return;
    const QByteArray name = text.toAscii();
    field = quint32(modifierFromName(name.constData()));

    if (!reporting() || field != 0)
        return;
    const QString written = text.trimmed();
    QString hint = didYouMean("; did you mean %1?", nearestRowName(written.toLower(),
                                                                    modifierNameTable,
                                                                    modifierNameTableSize));
    if (hint.isEmpty()) {
        hint = QString::fromAscii(" (one of ");
        for (int i = 0; i < modifierNameTableSize; ++i)
            hint += message(i ? ", %1" : "%1", QString::fromAscii(modifierNameTable[i].name()));
        hint += QLatin1Char(')');
    }
    error(Place(xml), "unknown modifier \"%1\": the key holds no modifier down%2", written, hint);
}

// "0x" and up to eight hexadecimal digits; the low 16 bits are kept.
template <class Sink>
void KeyMapLoader<Sink>::readUnicodeValue(quint16 &field)
{
    QString text;
    if (!readChildText(QString::fromAscii("unicode"), text))
        return;
    const QByteArray ascii = text.trimmed().toAscii();
    unsigned int number = 0;
    const bool read = ::sscanf(ascii.constData(), "0x%8X", &number) == 1;
    if (read)
        field = quint16(number & 0xFFFFu);

    if (!reporting())
        return;
    const Place at(xml);
    const QString written = text.trimmed();
    char storedText[8];
    ::snprintf(storedText, sizeof storedText, "0x%04X", unsigned(field));
    const QString stored = QString::fromAscii(storedText);
    if (!read) {
        error(at, "unicode \"%1\" cannot be read: it must be \"0x\" (lower-case x) "
                  "and hexadecimal digits, such as 0x0031; ignored", written);
        return;
    }
    if (number > 0xFFFFu) {
        error(at, "unicode \"%1\" has more than 16 bits: only the low 16 are kept, "
                  "the key types %2", written, stored);
        return;
    }
    int digits = 2;
    while (digits < ascii.size() && digits < 10 && isxdigit((unsigned char)ascii.at(digits)))
        ++digits;
    if (digits == 2 || digits != ascii.size())
        warning(at, "unicode \"%1\" is read as %2", written, stored);
}

// "on" in any case sets the flag; any other text leaves it as it is.
template <class Sink>
void KeyMapLoader<Sink>::readBuzzerFlag(quint8 &field, EntrySource &source)
{
    QString text;
    if (!readChildText(QString::fromAscii("buzzer"), text))
        return;
    const QString flag = text.trimmed().toLower();
    if (flag == "on") {
        field = true;
        if (reporting() && !source.buzzerOn) {
            source.buzzerOn = true;
            source.buzzer = Place(xml);
        }
    } else if (reporting() && flag != "off") {
        warning(Place(xml), "buzzer flag \"%1\" is neither \"on\" nor \"off\": "
                            "it leaves the flag as it was", text.trimmed());
    }
}

template <class Sink>
void KeyMapLoader<Sink>::readLedPath(QString &field)
{
    QString text;
    if (!readChildText(QString::fromAscii("led"), text))
        return;
    field = text.trimmed();
    if (reporting())
        diagnostics->brightnessFile(field, xml.lineNumber(), xml.columnNumber());
}

template <class Sink>
void KeyMapLoader<Sink>::otherChild(const QString &name, const QString &parent,
                              const char *const *known, int count, QStringList &seen)
{
    for (int i = 0; i < count; ++i) {
        if (name != known[i])
            continue;
        if (seen.contains(name)) {
            warning(Place(xml), name == "buzzer"
                                    ? "<%1> again in this <%2>: once \"on\", the flag stays on"
                                    : "<%1> again in this <%2>: the last one counts",
                    name, parent);
        }
        seen.append(name);
        return;
    }
    warning(Place(xml), "<%1> is not read inside <%2>: ignored%3", name, parent,
            didYouMean("; did you mean <%1>?", nearestName(name, known, count)));
}

template <class Sink>
QString KeyMapLoader<Sink>::entryCount() const
{
    return message(map.keys.size() == 1 ? "%1 key and " : "%1 keys and ",
                   QString::number(map.keys.size()))
           + message(map.modifiers.size() == 1 ? "%1 modifier kept" : "%1 modifiers kept",
                     QString::number(map.modifiers.size()));
}

// The whole input again, to find where a NUL ended it.
template <class Sink>
QByteArray KeyMapLoader<Sink>::inputBytes() const
{
    if (input)
        return *input;
    QIODevice *device = xml.device();
    return device && device->seek(0) ? device->readAll() : QByteArray();
}

template <class Sink>
void KeyMapLoader<Sink>::checkWholeMap()
{
    if (xml.hasError()) {
        const QString dropped = openEntry.isEmpty()
            ? QString()
            : message(", the <%1> of line %2 dropped", openEntry,
                      QString::number(openEntryStart.line));
        Place nul;
        if (xml.error() == QXmlStreamReader::PrematureEndOfDocumentError
            && nulThatEndedInput(inputBytes(), Place(xml), &nul))
            error(nul, "NUL byte outside text: the XML reader takes it for the end of the file "
                       "and reads nothing after it. Loading stops here: %1%2", entryCount(), dropped);
        else
            error(Place(xml), "XML error: %1 Loading stops here: %2%3", xml.errorString(),
                  entryCount(), dropped);
    }

    // Of each entry, the one the handler's lookup finds for its scancode.
    QList<int> firstKeys;
    for (int i = 0; i < map.keys.size(); ++i) {
        const int code = map.keys.at(i).scancode;
        firstKeys.append(code < 0 ? -1 : map.keyFor(code));
    }
    QList<int> firstModifiers;
    for (int i = 0; i < map.modifiers.size(); ++i) {
        const int code = map.modifiers.at(i).scancode;
        firstModifiers.append(code < 0 ? -1 : map.modifierFor(code));
    }
    checkList(keySources, firstKeys, QString::fromAscii("key"));
    checkList(modifierSources, firstModifiers, QString::fromAscii("modifier"));

    // The handler looks a code up among the modifiers first.
    for (int i = 0; i < map.keys.size(); ++i) {
        const int code = map.keys.at(i).scancode;
        const int modifier = code < 0 ? -1 : map.modifierFor(code);
        if (modifier < 0)
            continue;
        error(keySources.at(i).scancode,
              "%1 is also the scancode of the <modifier> of line %2: "
              "it works as that modifier only, this <key> never fires",
              keySources.at(i).scancodeName, QString::number(modifierSources.at(modifier).start.line));
    }

    if (map.buzzerPath.isEmpty()) {
        QList<EntrySource> all = keySources;
        all.append(modifierSources);
        for (int i = 0; i < all.size(); ++i) {
            if (all.at(i).buzzerOn)
                warning(all.at(i).buzzer,
                        "buzzer \"on\" but the key map names no buzzer <path>: it never sounds");
        }
    }

    if (map.keys.isEmpty() && map.modifiers.isEmpty() && !xml.hasError())
        error(Place(xml), "no <key> or <modifier> entries: no key does anything");
}

// Of two entries of one list with the same scancode the handler finds the
// first (`firsts`: the entry found for each one's scancode, -1 for none); an
// entry that no scancode text reached matches no event.
template <class Sink>
void KeyMapLoader<Sink>::checkList(const QList<EntrySource> &sources, const QList<int> &firsts,
                             const QString &kind)
{
    for (int i = 0; i < sources.size(); ++i) {
        const EntrySource &source = sources.at(i);
        if (!source.scancodeGiven) {
            error(source.start, "<%1> without <scancode>: it never fires", kind);
            continue;
        }
        const int first = firsts.at(i);
        if (first < 0 || first == i)
            continue;
        error(source.scancode, "%1 again: the <%2> of line %3 takes it, this one never fires",
              source.scancodeName, kind, QString::number(sources.at(first).start.line));
    }
}

// Reads a key map from `xml` into `map`: the key and modifier lists are
// replaced.
// `input`: the text `xml` reads, when it reads no device.
template <class Sink>
void readKeyMap(QXmlStreamReader &xml, KeyMap &map, Sink *diagnostics,
                const QByteArray *input = 0)
{
    map.keys = QList<KeyEntry>();
    map.modifiers = QList<ModifierEntry>();
    KeyMapLoader<Sink>(xml, map, diagnostics, input).load();
}

// Reads the key map file at `path` into `map` (see readKeyMapFile).
template <class Sink>
bool readKeyMap(const QString &path, KeyMap &map, Sink *diagnostics)
{
    if (!QFile::exists(path))
        return false;

    // A file that cannot be opened leaves the reader in error at once.
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    QXmlStreamReader xml(&file);
    readKeyMap(xml, map, diagnostics);

    file.close();
    return true;
}

} // namespace keymapreader

#endif // KEYMAPREADER_H
