// Loading of the XML key map.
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
//
// The loader passes over everything it cannot use without a word, as the
// QWS server has nobody to tell. A diagnostics sink, when given, hears of
// each such decision where it is taken; the decisions are the same with or
// without one.

#include "at91sam926xkbdhandler.h"
#include "keymap.h"
#include "keynames.h"
#include "keynametables.h"
#include "namehints.h"

#include <QByteArray>
#include <QFile>
#include <QIODevice>
#include <QStringList>
#include <QXmlStreamReader>

#include <ctype.h>
#include <stdio.h>

namespace {

const int unknownQtKey = 0x01FFFFFF; // Qt::Key_unknown

const char *const keyChildren[] = { "scancode", "qtkey", "unicode", "buzzer", "led" };
const char *const modifierChildren[] = { "scancode", "modkey", "buzzer", "led" };
const char *const buzzerChildren[] = { "path" };

// Name of the reader's current token, trimmed and lower case; empty for
// tokens without a name.
QString tokenName(const QXmlStreamReader &xml)
{
    return xml.name().toString().trimmed().toLower();
}

bool endOfInput(const QXmlStreamReader &xml)
{
    return xml.hasError() || xml.atEnd();
}

QString quoted(const QString &text)
{
    return QString::fromAscii("\"%1\"").arg(text);
}

QString tag(const QString &name)
{
    return QString::fromAscii("<%1>").arg(name);
}

QString didYouMean(const QString &hint)
{
    return hint.isEmpty() ? QString() : QString::fromAscii("; did you mean %1?").arg(hint);
}

struct Place
{
    Place() : line(0), column(0) {}
    Place(const QXmlStreamReader &xml) : line(xml.lineNumber()), column(xml.columnNumber()) {}

    qint64 line;
    qint64 column;
};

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

class KeyMapLoader
{
public:
    KeyMapLoader(QXmlStreamReader &xml, KeyMap &map, KeyMapDiagnostics *diagnostics)
        : xml(xml), map(map), diagnostics(diagnostics)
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
    void checkList(const QList<EntrySource> &sources, const QList<int> &scancodes,
                   const QString &kind);
    QString entryCount() const;

    void warning(const Place &at, const QString &message)
    {
        diagnostics->report(KeyMapDiagnostics::Warning, at.line, at.column, message);
    }
    void error(const Place &at, const QString &message)
    {
        diagnostics->report(KeyMapDiagnostics::Error, at.line, at.column, message);
    }

    QXmlStreamReader &xml;
    KeyMap &map;
    KeyMapDiagnostics *diagnostics;
    QList<EntrySource> keySources;
    QList<EntrySource> modifierSources;
    QString openEntry; // the entry being read when the input ended, if any
    Place openEntryStart;
};

void KeyMapLoader::load()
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
    if (diagnostics)
        checkWholeMap();
}

// Every start tag up to the first end tag named "key" counts as a child of
// the entry, at any depth; the entry is stored at that end tag.
void KeyMapLoader::readKeyElement()
{
    KeyEntry entry;
    entry.scancode = -1;
    entry.qtKey = unknownQtKey;
    entry.unicode = 0xFFFF;
    entry.buzzer = false;
    EntrySource source;
    source.start = Place(xml);
    QStringList seen;

    xml.readNext();
    QString name = tokenName(xml);
    for (;;) {
        if (xml.isEndElement() && name == "key") {
            map.keys.append(entry);
            keySources.append(source);
            return;
        }
        if (xml.isStartElement()) {
            if (diagnostics)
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
                readLedPath(entry.ledPath);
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

void KeyMapLoader::readModifierElement()
{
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
            map.modifiers.append(entry);
            modifierSources.append(source);
            return;
        }
        if (xml.isStartElement()) {
            if (diagnostics)
                otherChild(name, QString::fromAscii("modifier"), modifierChildren, 4, seen);
            if (name == "scancode")
                readScancodeValue(entry.scancode, source);
            else if (name == "modkey")
                readModKeyValue(entry.modKey);
            else if (name == "buzzer")
                readBuzzerFlag(entry.buzzer, source);
            else if (name == "led")
                readLedPath(entry.ledPath);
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
void KeyMapLoader::readBuzzerElement()
{
    QString path = QString::fromAscii("");
    const Place start(xml);
    bool pathGiven = false;
    QStringList seen;

    xml.readNext();
    QString name = tokenName(xml);
    for (;;) {
        if (xml.isEndElement() && name == "buzzer") {
            if (diagnostics && !pathGiven)
                warning(start, QString::fromAscii("<buzzer> without <path>: the key map names no buzzer"));
            map.buzzerPath = path;
            return;
        }
        if (xml.isStartElement() && diagnostics)
            otherChild(name, QString::fromAscii("buzzer"), buzzerChildren, 1, seen);
        if (xml.isStartElement() && name == "path") {
            xml.readNext();
            if (!xml.isCharacters()) {
                if (diagnostics)
                    warning(Place(xml), QString::fromAscii(
                        "<path> has no text right after its start tag: the buzzer path is not read"));
                return;
            }
            path = QString::fromAscii(xml.text().toString().trimmed().toAscii().constData());
            pathGiven = true;
            if (diagnostics)
                diagnostics->brightnessFile(path, xml.lineNumber(), xml.columnNumber());
        }
        if (endOfInput(xml))
            return;
        xml.readNext();
        name = tokenName(xml);
    }
}

bool KeyMapLoader::readChildText(const QString &child, QString &text)
{
    xml.readNext();
    if (!xml.isCharacters()) {
        if (diagnostics)
            warning(Place(xml), QString::fromAscii("%1 has no text right after its start tag: ignored")
                                    .arg(tag(child)));
        return false;
    }
    text = xml.text().toString();
    return true;
}

void KeyMapLoader::readScancodeValue(int &field, EntrySource &source)
{
    QString text;
    if (!readChildText(QString::fromAscii("scancode"), text))
        return;
    const QByteArray name = text.toAscii();
    field = scancodeFromName(name.constData());

    if (!diagnostics)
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
                                : didYouMean(nearestRowName(written.toUpper(), scancodeNameTable,
                                                            scancodeNameTableSize));
    error(source.scancode, QString::fromAscii("unknown scancode %1: the entry never fires%2")
                               .arg(quoted(written), hint));
}

void KeyMapLoader::readQtKeyValue(int &field)
{
    QString text;
    if (!readChildText(QString::fromAscii("qtkey"), text))
        return;
    const QByteArray name = text.toAscii();
    field = qtKeyFromName(name.constData());

    if (!diagnostics || field != unknownQtKey)
        return;
    const QString written = text.trimmed();
    error(Place(xml), QString::fromAscii("unknown Qt key %1: the key sends Qt::Key_unknown%2")
                          .arg(quoted(written),
                               didYouMean(nearestRowName(written.toLower(), qtKeyNameTable,
                                                         qtKeyNameTableSize))));
}

void KeyMapLoader::readModKeyValue(quint32 &field)
{
    QString text;
    if (!readChildText(QString::fromAscii("modkey"), text))
        return;
    const QByteArray name = text.toAscii();
    field = quint32(modifierFromName(name.constData()));

    if (!diagnostics || field != 0)
        return;
    const QString written = text.trimmed();
    QString hint = didYouMean(nearestRowName(written.toLower(), modifierNameTable,
                                             modifierNameTableSize));
    if (hint.isEmpty()) {
        QStringList names;
        for (int i = 0; i < modifierNameTableSize; ++i)
            names.append(QString::fromAscii(modifierNameTable[i].name));
        hint = QString::fromAscii(" (one of %1)").arg(names.join(QString::fromAscii(", ")));
    }
    error(Place(xml), QString::fromAscii("unknown modifier %1: the key holds no modifier down%2")
                          .arg(quoted(written), hint));
}

// "0x" and up to eight hexadecimal digits; the low 16 bits are kept.
void KeyMapLoader::readUnicodeValue(quint16 &field)
{
    QString text;
    if (!readChildText(QString::fromAscii("unicode"), text))
        return;
    const QByteArray ascii = text.trimmed().toAscii();
    unsigned int number = 0;
    const bool read = ::sscanf(ascii.constData(), "0x%8X", &number) == 1;
    if (read)
        field = quint16(number & 0xFFFFu);

    if (!diagnostics)
        return;
    const Place at(xml);
    const QString written = quoted(text.trimmed());
    const QString stored = QString::fromAscii("0x")
        + QString::fromAscii("%1").arg(uint(field), 4, 16, QChar('0')).toUpper();
    if (!read) {
        error(at, QString::fromAscii("unicode %1 cannot be read: it must be \"0x\" (lower-case x) "
                                     "and hexadecimal digits, such as 0x0031; ignored")
                      .arg(written));
        return;
    }
    if (number > 0xFFFFu) {
        error(at, QString::fromAscii("unicode %1 has more than 16 bits: only the low 16 are kept, "
                                     "the key types %2").arg(written, stored));
        return;
    }
    int digits = 2;
    while (digits < ascii.size() && digits < 10 && isxdigit((unsigned char)ascii.at(digits)))
        ++digits;
    if (digits == 2 || digits != ascii.size())
        warning(at, QString::fromAscii("unicode %1 is read as %2").arg(written, stored));
}

// "on" in any case sets the flag; any other text leaves it as it is.
void KeyMapLoader::readBuzzerFlag(quint8 &field, EntrySource &source)
{
    QString text;
    if (!readChildText(QString::fromAscii("buzzer"), text))
        return;
    const QString flag = text.trimmed().toLower();
    if (flag == "on") {
        field = true;
        if (diagnostics && !source.buzzerOn) {
            source.buzzerOn = true;
            source.buzzer = Place(xml);
        }
    } else if (diagnostics && flag != "off") {
        warning(Place(xml), QString::fromAscii("buzzer flag %1 is neither \"on\" nor \"off\": "
                                               "it leaves the flag as it was")
                                .arg(quoted(text.trimmed())));
    }
}

void KeyMapLoader::readLedPath(QString &field)
{
    QString text;
    if (!readChildText(QString::fromAscii("led"), text))
        return;
    field = text.trimmed();
    if (diagnostics)
        diagnostics->brightnessFile(field, xml.lineNumber(), xml.columnNumber());
}

void KeyMapLoader::otherChild(const QString &name, const QString &parent,
                              const char *const *known, int count, QStringList &seen)
{
    for (int i = 0; i < count; ++i) {
        if (name != known[i])
            continue;
        if (seen.contains(name)) {
            warning(Place(xml), name == "buzzer"
                ? QString::fromAscii("<buzzer> again in this <%1>: once \"on\", the flag stays on")
                      .arg(parent)
                : QString::fromAscii("%1 again in this <%2>: the last one counts")
                      .arg(tag(name), parent));
        }
        seen.append(name);
        return;
    }
    const QString hint = nearestName(name, known, count);
    warning(Place(xml), QString::fromAscii("%1 is not read inside <%2>: ignored%3")
                            .arg(tag(name), parent,
                                 hint.isEmpty() ? QString() : didYouMean(tag(hint))));
}

QString KeyMapLoader::entryCount() const
{
    return QString::fromAscii("%1 %2 and %3 %4 kept")
        .arg(map.keys.size()).arg(QString::fromAscii(map.keys.size() == 1 ? "key" : "keys"))
        .arg(map.modifiers.size())
        .arg(QString::fromAscii(map.modifiers.size() == 1 ? "modifier" : "modifiers"));
}

void KeyMapLoader::checkWholeMap()
{
    if (xml.hasError()) {
        QString dropped;
        if (!openEntry.isEmpty())
            dropped = QString::fromAscii(", the <%1> of line %2 dropped")
                          .arg(openEntry).arg(openEntryStart.line);
        error(Place(xml), QString::fromAscii("XML error: %1 Loading stops here: %2%3")
                              .arg(xml.errorString(), entryCount(), dropped));
    }

    QList<int> keyCodes;
    for (int i = 0; i < map.keys.size(); ++i)
        keyCodes.append(map.keys.at(i).scancode);
    QList<int> modifierCodes;
    for (int i = 0; i < map.modifiers.size(); ++i)
        modifierCodes.append(map.modifiers.at(i).scancode);
    checkList(keySources, keyCodes, QString::fromAscii("key"));
    checkList(modifierSources, modifierCodes, QString::fromAscii("modifier"));

    // The handler looks a code up among the modifiers first.
    for (int i = 0; i < keyCodes.size(); ++i) {
        const int modifier = keyCodes.at(i) < 0 ? -1 : modifierCodes.indexOf(keyCodes.at(i));
        if (modifier < 0)
            continue;
        error(keySources.at(i).scancode,
              QString::fromAscii("%1 is also the scancode of the <modifier> of line %2: "
                                 "it works as that modifier only, this <key> never fires")
                  .arg(keySources.at(i).scancodeName).arg(modifierSources.at(modifier).start.line));
    }

    if (map.buzzerPath.isEmpty()) {
        QList<EntrySource> all = keySources;
        all.append(modifierSources);
        for (int i = 0; i < all.size(); ++i) {
            if (all.at(i).buzzerOn)
                warning(all.at(i).buzzer, QString::fromAscii(
                    "buzzer \"on\" but the key map names no buzzer <path>: it never sounds"));
        }
    }

    if (map.keys.isEmpty() && map.modifiers.isEmpty() && !xml.hasError())
        error(Place(xml), QString::fromAscii("no <key> or <modifier> entries: no key does anything"));
}

// Of two entries of one list with the same scancode the handler finds the
// first; an entry that no scancode text reached matches no event.
void KeyMapLoader::checkList(const QList<EntrySource> &sources, const QList<int> &scancodes,
                             const QString &kind)
{
    for (int i = 0; i < sources.size(); ++i) {
        const EntrySource &source = sources.at(i);
        if (!source.scancodeGiven) {
            error(source.start, QString::fromAscii("<%1> without <scancode>: it never fires").arg(kind));
            continue;
        }
        const int first = scancodes.at(i) < 0 ? -1 : scancodes.indexOf(scancodes.at(i));
        if (first < 0 || first == i)
            continue;
        error(source.scancode, QString::fromAscii("%1 again: the <%2> of line %3 takes it, "
                                                  "this one never fires")
                                   .arg(source.scancodeName, kind)
                                   .arg(sources.at(first).start.line));
    }
}

} // namespace

bool readKeyMapFile(const QString &path, KeyMap &map, KeyMapDiagnostics *diagnostics)
{
    if (!QFile::exists(path))
        return false;

    map.keys = QList<KeyEntry>();
    map.modifiers = QList<ModifierEntry>();

    // A file that cannot be opened leaves the reader in error at once.
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    QXmlStreamReader xml(&file);
    KeyMapLoader(xml, map, diagnostics).load();

    file.close();
    return true;
}

bool AT91SAM926xKbdHandler::loadKeyMap(const QString &path)
{
    KeyMap map;
    map.buzzerPath = buzzerPath;
    if (!readKeyMapFile(path, map))
        return false;
    keyList = map.keys;
    modifierList = map.modifiers;
    buzzerPath = map.buzzerPath;
    return true;
}
