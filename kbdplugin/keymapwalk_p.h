#ifndef KEYMAPWALK_P_H
#define KEYMAPWALK_P_H

// The key map loader's own header (see keymapreader_p.h): the walk through
// the XML, element by element, with what it tells the sink on the way;
// the values of the elements it meets are read in keymapvalues_p.h.

#include "keymap.h"
#include "keymapentryfields_p.h"
#include "keymapevents.h"

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QString>
#include <QStringList>
#include <QXmlStreamReader>

namespace keymapreader {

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

} // namespace keymapreader

#endif // KEYMAPWALK_P_H
