#ifndef KEYMAPVALUES_P_H
#define KEYMAPVALUES_P_H

// The key map loader's own header (see keymapreader_p.h): the values of
// an entry's children and of the device settings (<buzzer>, <repeat>,
// <grab>), read where the walk (keymapwalk_p.h) meets them.

#include "keymap.h"
#include "keymapentryfields_p.h"
#include "keymapwalk_p.h"
#include "keynames.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QXmlStreamReader>
#include <Qt>

#include <stdio.h>

namespace keymapreader {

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
            noteChild(name, "buzzer", buzzerChildren, buzzerChildCount, seen);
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
                noteChild(name, "repeat", repeatChildren, repeatChildCount, seen);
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

} // namespace keymapreader

#endif // KEYMAPVALUES_P_H
