#ifndef KEYMAPREADER_P_H
#define KEYMAPREADER_P_H

//
//  W A R N I N G
//  -------------
// The key map loader's own header: included by the driver's loader
// (keymaploader.cpp) and the tools' (keymapcheck.cpp) only. Everything else
// goes through keymap.h and keymapevents.h.
//
// The loader is one template over its event sink: the driver's copy
// (NoKeyMapEvents) tells nobody and its members are empty; the tools' copy
// (KeyMapEvents) reports what the loader reads and decides, where it does.
// The decisions are the same in both; what they mean for the map's writer
// is worked out by the tools.
//
// A key map looks like this (element names are compared trimmed and without
// regard to case; elements that are not recognised are looked into):
//
//   <keyboard>
//     <buzzer><path>/sys/class/leds/buzzer/brightness</path></buzzer>
//     <repeat><delay>250</delay><period>33</period></repeat>
//     <grab>on</grab>
//     <key>
//       <scancode>KEY_1</scancode> <qtkey>key_1</qtkey>
//       <unicode>0x0031</unicode> <buzzer>on</buzzer>
//       <led>/sys/class/leds/key1/brightness</led>
//       <shiftqtkey>key_exclam</shiftqtkey> <shiftunicode>0x0021</shiftunicode>
//     </key>
//     <modifier>
//       <scancode>KEY_LEFTSHIFT</scancode> <modkey>shift</modkey>
//       <led>/sys/class/leds/shift/brightness</led>
//     </modifier>
//   </keyboard>
//
// The levels of a key are children of their own (<shiftqtkey>,
// <groupswitchunicode>, ...) rather than a <shift> holding a <qtkey>: a
// loader that knows no levels reads every <qtkey> inside a <key> as the
// key's own, and passes over names it does not know.

#include "kbdconstants.h"
#include "keymap.h"
#include "keymapevents.h"
#include "keynames.h"

#include <QByteArray>
#include <QFile>
#include <QIODevice>
#include <QStringList>
#include <QXmlStreamReader>
#include <Qt>

#include <stdio.h>

// The driver's sink: nobody to tell.
struct NoKeyMapEvents
{
    enum { reporting = 0 };
    void childWithoutText(const KeyMapPlace &, const char *, const char *, const QString &) {}
    void unknownChild(const KeyMapPlace &, const QString &, const char *, const char *const *, int) {}
    void repeatedChild(const KeyMapPlace &, const QString &, const char *) {}
    void unknownName(const KeyMapPlace &, const char *, const QString &) {}
    void unicodeText(const KeyMapPlace &, const QString &, bool, quint32) {}
    void buzzerFlag(const KeyMapPlace &, const QString &) {}
    void buzzerWithoutPath(const KeyMapPlace &) {}
    void repeatText(const KeyMapPlace &, const QString &) {}
    void repeatTime(const KeyMapPlace &, const char *, const QString &, int) {}
    void grabFlag(const KeyMapPlace &, const QString &) {}
    void brightnessFile(const QString &, const KeyMapPlace &) {}
    void elementPassedOver(const KeyMapPlace &, const QString &, bool, const QString &) {}
    void entryRead(const char *, const KeyMapEntrySource &) {}
    void endOfInput(const KeyMap &, const KeyMapInputEnd &) {}
};

namespace keymapreader {

// The values of one <key> or <modifier> entry while it is read, each at
// what the handler takes for "not given".
// A level that the key map gives only half of takes the other half from
// the key's own: a letter's Shift level names its character alone.
struct EntryFields
{
    EntryFields()
        : scancode(-1), qtKey(Qt::Key_unknown), unicode(noCharacter), modKey(0), buzzer(false),
          levels(0)
    {
        for (int i = 0; i < levelCount; ++i) {
            levelQtKey[i] = 0;
            levelUnicode[i] = 0;
            levelQtKeyGiven[i] = false;
            levelUnicodeGiven[i] = false;
        }
    }

    enum { levelCount = 3 };

    int scancode;
    int qtKey;
    quint16 unicode;
    quint32 modKey;
    quint8 buzzer;
    QString ledPath;
    // The Shift and group-switch levels (KeyEntry::Level), as far as given.
    quint8 levels;
    int levelQtKey[levelCount];
    quint16 levelUnicode[levelCount];
    bool levelQtKeyGiven[levelCount];
    bool levelUnicodeGiven[levelCount];

    // The key's own level for baseLevel.
    KeyLevel level(int at) const
    {
        KeyLevel l;
        l.qtKey = at != KeyEntry::baseLevel && levelQtKeyGiven[at] ? levelQtKey[at] : qtKey;
        l.unicode = at != KeyEntry::baseLevel && levelUnicodeGiven[at] ? levelUnicode[at] : unicode;
        return l;
    }
};

inline void storeKey(KeyMap &map, const EntryFields &fields)
{
    KeyEntry entry;
    entry.scancode = fields.scancode;
    entry.qtKey = fields.qtKey;
    entry.unicode = fields.unicode;
    entry.buzzer = fields.buzzer;
    entry.led = BrightnessFile(fields.ledPath);
    entry.levels = fields.levels;
    entry.shift = fields.level(KeyEntry::shiftLevel);
    entry.groupSwitch = fields.level(KeyEntry::groupSwitchLevel);
    entry.delivered = fields.level(KeyEntry::baseLevel);
    map.keys.append(entry);
}

inline void storeModifier(KeyMap &map, const EntryFields &fields)
{
    ModifierEntry entry;
    entry.scancode = fields.scancode;
    entry.modKey = fields.modKey;
    entry.buzzer = fields.buzzer;
    entry.led = BrightnessFile(fields.ledPath);
    map.modifiers.append(entry);
}

// An entry element: its name, the children it reads and where its entry
// goes.
struct EntryElement
{
    const char *name;
    const char *const *children;
    int childCount;
    void (*store)(KeyMap &map, const EntryFields &fields);
};

const char *const keyChildren[] = { "scancode", "qtkey", "unicode", "buzzer", "led",
                                     "shiftqtkey", "shiftunicode", "groupswitchqtkey",
                                     "groupswitchunicode" };
const char *const modifierChildren[] = { "scancode", "modkey", "buzzer", "led" };
const char *const buzzerChildren[] = { "path" };
const char *const repeatChildren[] = { "delay", "period" };

const EntryElement keyElement = { "key", keyChildren, 9, storeKey };
const EntryElement modifierElement = { "modifier", modifierChildren, 4, storeModifier };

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

inline KeyMapPlace placeOf(const QXmlStreamReader &xml)
{
    return KeyMapPlace(xml.lineNumber(), xml.columnNumber());
}

inline int indexOfName(const QString &name, const char *const *names, int count)
{
    for (int i = 0; i < count; ++i) {
        if (name == names[i])
            return i;
    }
    return -1;
}

// A number of milliseconds: one to nine decimal digits, blanks around
// them; -1 for any other text.
inline int millisecondsOf(const QString &text)
{
    const QByteArray digits = text.trimmed().toAscii();
    if (digits.isEmpty() || digits.size() > 9)
        return -1;
    int value = 0;
    for (int i = 0; i < digits.size(); ++i) {
        if (digits.at(i) < '0' || digits.at(i) > '9')
            return -1;
        value = value * 10 + (digits.at(i) - '0');
    }
    return value;
}

template <class Sink>
class KeyMapLoader
{
public:
    // `input`: the text the reader reads, when it reads no device.
    KeyMapLoader(QXmlStreamReader &xml, KeyMap &map, Sink *events, const QByteArray *input = 0)
        : xml(xml), map(map), events(events), input(input), entriesStarted(0)
    {
    }

    void load();

private:
    // An element whose end tag has not come yet, followed only for the
    // sink: where it started, and whether the loader passed it over.
    struct OpenElement
    {
        QString name; // as written
        KeyMapPlace start;
        int entriesBefore; // entries started before it
        bool passedOver;
    };

    // The reader's next token; for the sink, the elements open around it.
    void next();

    void readEntryElement(const EntryElement &element);
    void readBuzzerElement();
    // The settings of the keypad's device: <repeat> with its <delay> and
    // <period> (or "off"), and <grab>.
    void readRepeatElement();
    void readGrabElement();

    // The value readers stand on a child's start tag. Each reads the next
    // token and uses it only when it is character data; the field keeps its
    // value otherwise.
    bool readChildText(const char *child, const char *parent, QString &text);
    void readEntryChild(const QString &name, const char *parent, EntryFields &fields,
                        KeyMapEntrySource &source);
    // A Qt key (<qtkey>, <shiftqtkey>, ...) or character (<unicode>, ...)
    // child into `field`; false when its value was not read.
    bool readQtKeyChild(const char *child, const char *parent, int &field);
    bool readUnicodeChild(const char *child, const char *parent, quint16 &field);
    // A child of one of the key's levels.
    void readLevelChild(const char *child, const char *parent, KeyEntry::Level level, bool qtKey,
                        EntryFields &fields, KeyMapEntrySource &source);

    // Tells the sink of a child that the element has already had, or of
    // one it does not know.
    void noteChild(const QString &name, const char *parent, const char *const *known, int count,
                   QStringList &seen);

    void reportEnd();

    // Compiled out of the driver, which has nobody to tell.
    bool reporting() const { return Sink::reporting && events; }

    QXmlStreamReader &xml;
    KeyMap &map;
    Sink *events;
    const QByteArray *input;
    QString openEntry; // the entry being read when the input ended, if any
    KeyMapPlace openEntryStart;
    QList<OpenElement> open;
    int entriesStarted;
};

template <class Sink>
void KeyMapLoader<Sink>::next()
{
    xml.readNext();
    if (!reporting())
        return;
    if (xml.isStartElement()) {
        OpenElement element;
        element.name = xml.qualifiedName().toString();
        element.start = placeOf(xml);
        element.entriesBefore = entriesStarted;
        element.passedOver = false;
        open.append(element);
    } else if (xml.isEndElement() && !open.isEmpty()) {
        // The reader stops with an error at an end tag that does not match.
        const OpenElement element = open.takeLast();
        if (!element.passedOver)
            return;
        const bool parentPassedOver = !open.isEmpty() && open.last().passedOver;
        events->elementPassedOver(element.start, element.name.trimmed().toLower(),
                                  entriesStarted > element.entriesBefore,
                                  parentPassedOver ? open.last().name.trimmed().toLower()
                                                   : QString());
    }
}

template <class Sink>
void KeyMapLoader<Sink>::load()
{
    while (!endOfInput(xml)) {
        next();
        if (!xml.isStartElement())
            continue;
        const QString name = tokenName(xml);
        if (name == keyElement.name)
            readEntryElement(keyElement);
        else if (name == modifierElement.name)
            readEntryElement(modifierElement);
        else if (name == "buzzer")
            readBuzzerElement();
        else if (name == "repeat")
            readRepeatElement();
        else if (name == "grab")
            readGrabElement();
        else if (reporting() && name != "keyboard")
            open.last().passedOver = true;
        // "keyboard" and unknown elements: go on into their content.
    }
    if (reporting())
        reportEnd();
}

// Every start tag up to the first end tag of the element's name counts as
// a child of the entry, at any depth; the entry is stored at that end tag.
template <class Sink>
void KeyMapLoader<Sink>::readEntryElement(const EntryElement &element)
{
    EntryFields fields;
    KeyMapEntrySource source;
    source.start = placeOf(xml);
    QStringList seen;
    ++entriesStarted;

    next();
    QString name = tokenName(xml);
    for (;;) {
        if (xml.isEndElement() && name == element.name) {
            element.store(map, fields);
            if (reporting())
                events->entryRead(element.name, source);
            return;
        }
        if (xml.isStartElement()) {
            if (reporting())
                noteChild(name, element.name, element.children, element.childCount, seen);
            if (indexOfName(name, element.children, element.childCount) >= 0)
                readEntryChild(name, element.name, fields, source);
        }
        if (endOfInput(xml)) {
            openEntry = QString::fromAscii(element.name);
            openEntryStart = source.start;
            return;
        }
        next();
        name = tokenName(xml);
    }
}

// One child of an entry that the entry reads.
template <class Sink>
void KeyMapLoader<Sink>::readEntryChild(const QString &name, const char *parent,
                                        EntryFields &fields, KeyMapEntrySource &source)
{
    QString text;
    if (name == "scancode") {
        if (!readChildText("scancode", parent, text))
            return;
        fields.scancode = scancodeFromName(text.toAscii().constData());
        if (!reporting())
            return;
        source.scancode = placeOf(xml);
        source.scancodeName = text.trimmed().toUpper();
        source.scancodeGiven = true;
        if (fields.scancode < 0)
            events->unknownName(source.scancode, "scancode", text);
    } else if (name == "qtkey") {
        if (readQtKeyChild("qtkey", parent, fields.qtKey) && reporting())
            source.qtKeyGiven = true;
    } else if (name == "modkey") {
        if (!readChildText("modkey", parent, text))
            return;
        fields.modKey = quint32(modifierFromName(text.toAscii().constData()));
        if (reporting() && fields.modKey == 0)
            events->unknownName(placeOf(xml), "modkey", text);
    } else if (name == "unicode") {
        readUnicodeChild("unicode", parent, fields.unicode);
    } else if (name == "buzzer") {
        // "on" in any case sets the flag; any other text leaves it as it is.
        if (!readChildText("buzzer", parent, text))
            return;
        const bool on = text.trimmed().toLower() == "on";
        if (on)
            fields.buzzer = true;
        if (!reporting())
            return;
        if (on && !source.buzzerOn) {
            source.buzzerOn = true;
            source.buzzer = placeOf(xml);
        }
        events->buzzerFlag(placeOf(xml), text);
    } else if (name == "led") {
        if (!readChildText("led", parent, text))
            return;
        fields.ledPath = text.trimmed();
        if (reporting())
            events->brightnessFile(fields.ledPath, placeOf(xml));
    } else if (name == "shiftqtkey") {
        readLevelChild("shiftqtkey", parent, KeyEntry::shiftLevel, true, fields, source);
    } else if (name == "shiftunicode") {
        readLevelChild("shiftunicode", parent, KeyEntry::shiftLevel, false, fields, source);
    } else if (name == "groupswitchqtkey") {
        readLevelChild("groupswitchqtkey", parent, KeyEntry::groupSwitchLevel, true, fields, source);
    } else if (name == "groupswitchunicode") {
        readLevelChild("groupswitchunicode", parent, KeyEntry::groupSwitchLevel, false, fields,
                       source);
    }
}

template <class Sink>
bool KeyMapLoader<Sink>::readQtKeyChild(const char *child, const char *parent, int &field)
{
    QString text;
    if (!readChildText(child, parent, text))
        return false;
    field = qtKeyFromName(text.toAscii().constData());
    if (reporting() && field == Qt::Key_unknown)
        events->unknownName(placeOf(xml), child, text);
    return true;
}

// "0x" and up to eight hexadecimal digits; the low 16 bits are kept.
template <class Sink>
bool KeyMapLoader<Sink>::readUnicodeChild(const char *child, const char *parent, quint16 &field)
{
    QString text;
    if (!readChildText(child, parent, text))
        return false;
    unsigned int number = 0;
    const bool read = ::sscanf(text.trimmed().toAscii().constData(), "0x%8X", &number) == 1;
    if (read)
        field = quint16(number & 0xFFFFu);
    if (reporting())
        events->unicodeText(placeOf(xml), text, read, number);
    return read;
}

// A level is the key's once a child of it has a value; what the level
// does not give is the key's own.
template <class Sink>
void KeyMapLoader<Sink>::readLevelChild(const char *child, const char *parent,
                                        KeyEntry::Level level, bool qtKey, EntryFields &fields,
                                        KeyMapEntrySource &source)
{
    const bool read = qtKey ? readQtKeyChild(child, parent, fields.levelQtKey[level])
                            : readUnicodeChild(child, parent, fields.levelUnicode[level]);
    if (!read)
        return;
    (qtKey ? fields.levelQtKeyGiven : fields.levelUnicodeGiven)[level] = true;
    fields.levels |= quint8(1 << level);
    KeyMapPlace &first = level == KeyEntry::shiftLevel ? source.shiftLevel : source.groupSwitchLevel;
    if (reporting() && first.line == 0)
        first = placeOf(xml);
}

// The device "buzzer" element: the last "path" child with text gives the
// buzzer's brightness file. Without one the buzzer path becomes empty; a
// "path" child without text ends the element's reading and leaves the
// buzzer path as it was.
template <class Sink>
void KeyMapLoader<Sink>::readBuzzerElement()
{
    QString path = QString::fromAscii("");
    const KeyMapPlace start = placeOf(xml);
    bool pathGiven = false;
    QStringList seen;
    ++entriesStarted;

    next();
    QString name = tokenName(xml);
    for (;;) {
        if (xml.isEndElement() && name == "buzzer") {
            if (reporting() && !pathGiven)
                events->buzzerWithoutPath(start);
            map.buzzerPath = path;
            return;
        }
        if (xml.isStartElement() && reporting())
            noteChild(name, "buzzer", buzzerChildren, 1, seen);
        if (xml.isStartElement() && name == "path") {
            QString text;
            if (!readChildText("path", "buzzer", text))
                return;
            // As written: the file system's bytes are made when it is opened.
            path = text.trimmed();
            pathGiven = true;
            if (reporting())
                events->brightnessFile(path, placeOf(xml));
        }
        if (endOfInput(xml))
            return;
        next();
        name = tokenName(xml);
    }
}

// <repeat>: "off" right after its start tag switches the auto-repeat off
// (both times 0); a <delay> or <period> child with a number of
// milliseconds sets that time, at any depth up to the end tag. What it
// does not set stays as it was.
template <class Sink>
void KeyMapLoader<Sink>::readRepeatElement()
{
    QStringList seen;
    ++entriesStarted;

    next();
    if (xml.isCharacters()) {
        const QString text = xml.text().toString().trimmed();
        if (text.toLower() == "off") {
            map.repeatDelay = 0;
            map.repeatPeriod = 0;
        }
        if (reporting() && !text.isEmpty())
            events->repeatText(placeOf(xml), text);
    }
    for (;;) {
        QString name = tokenName(xml);
        if (xml.isEndElement() && name == "repeat")
            return;
        if (xml.isStartElement()) {
            if (reporting())
                noteChild(name, "repeat", repeatChildren, 2, seen);
            const bool delay = name == "delay";
            QString text;
            if ((delay || name == "period") && readChildText(delay ? "delay" : "period", "repeat", text)) {
                const int milliseconds = millisecondsOf(text);
                if (milliseconds >= 0)
                    (delay ? map.repeatDelay : map.repeatPeriod) = milliseconds;
                if (reporting())
                    events->repeatTime(placeOf(xml), delay ? "delay" : "period", text,
                                       milliseconds);
            }
        }
        if (endOfInput(xml))
            return;
        next();
    }
}

// <grab>: "on" takes the keypad for the server alone, "off" leaves it to
// every reader; any other text changes nothing.
template <class Sink>
void KeyMapLoader<Sink>::readGrabElement()
{
    QString text;
    if (!readChildText("grab", "keyboard", text))
        return;
    const QString flag = text.trimmed().toLower();
    if (flag == "on")
        map.grab = true;
    else if (flag == "off")
        map.grab = false;
    if (reporting())
        events->grabFlag(placeOf(xml), text);
}

template <class Sink>
bool KeyMapLoader<Sink>::readChildText(const char *child, const char *parent, QString &text)
{
    next();
    if (!xml.isCharacters()) {
        if (reporting())
            events->childWithoutText(placeOf(xml), child, parent,
                                     xml.isStartElement() ? tokenName(xml) : QString());
        return false;
    }
    text = xml.text().toString();
    return true;
}

template <class Sink>
void KeyMapLoader<Sink>::noteChild(const QString &name, const char *parent,
                                   const char *const *known, int count, QStringList &seen)
{
    if (indexOfName(name, known, count) < 0) {
        events->unknownChild(placeOf(xml), name, parent, known, count);
        return;
    }
    if (seen.contains(name))
        events->repeatedChild(placeOf(xml), name, parent);
    seen.append(name);
}

template <class Sink>
void KeyMapLoader<Sink>::reportEnd()
{
    KeyMapInputEnd end;
    end.xmlError = xml.hasError();
    end.prematureEnd = xml.error() == QXmlStreamReader::PrematureEndOfDocumentError;
    end.errorString = xml.errorString();
    end.at = placeOf(xml);
    end.openEntry = openEntry;
    end.openEntryStart = openEntryStart;
    if (end.xmlError && !open.isEmpty()) {
        end.innermostOpen = open.last().name;
        end.innermostOpenStart = open.last().start;
    }
    // The whole input again, to find the NUL bytes the reader met and what
    // it stopped at.
    QIODevice *device = xml.device();
    if (input)
        end.input = *input;
    else if (device && device->seek(0))
        end.input = device->readAll();
    events->endOfInput(map, end);
}

// Reads a key map from `xml` into `map`: the key and modifier lists are
// replaced.
// `input`: the text `xml` reads, when it reads no device.
template <class Sink>
void readKeyMap(QXmlStreamReader &xml, KeyMap &map, Sink *events, const QByteArray *input = 0)
{
    map.keys = QList<KeyEntry>();
    map.modifiers = QList<ModifierEntry>();
    map.repeatDelay = KeyMap::notSet;
    map.repeatPeriod = KeyMap::notSet;
    map.grab = false;
    KeyMapLoader<Sink>(xml, map, events, input).load();
}

// Reads the key map file at `path` into `map` (see readKeyMapFile).
template <class Sink>
bool readKeyMap(const QString &path, KeyMap &map, Sink *events, KeyMapReading *reading = 0)
{
    QFile file(path);
    if (!QFile::exists(path)) {
        if (reading) {
            // What the file system says of the path.
            reading->result = KeyMapReading::missing;
            reading->reason = path.isEmpty() ? QString::fromAscii("no file name")
                              : file.open(QIODevice::ReadOnly) ? QString()
                                                                : file.errorString();
        }
        return false;
    }

    // A file that cannot be opened leaves the reader in error at once.
    const bool opened = file.open(QIODevice::ReadOnly);
    QXmlStreamReader xml(&file);
    readKeyMap(xml, map, events);
    if (reading) {
        reading->result = !opened         ? KeyMapReading::unreadable
                          : xml.hasError() ? KeyMapReading::stoppedEarly
                                           : KeyMapReading::whole;
        reading->reason = !opened ? file.errorString() : xml.hasError() ? xml.errorString() : QString();
        reading->at = placeOf(xml);
    }

    file.close();
    return true;
}

} // namespace keymapreader

#endif // KEYMAPREADER_P_H
