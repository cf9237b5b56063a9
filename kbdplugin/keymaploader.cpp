// Loading of the XML key map into the keyboard handler.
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

#include "at91sam926xkbdhandler.h"
#include "keynames.h"

#include <QByteArray>
#include <QFile>
#include <QIODevice>
#include <QXmlStreamReader>
#include <Qt>

#include <stdio.h>

namespace {

// Name of the reader's current token, trimmed and lower case; empty for
// tokens without a name.
QString tokenName(const QXmlStreamReader &xml)
{
    return xml.name().toString().trimmed().toLower();
}

// The value readers stand on a child's start tag. Each reads the next token
// and uses it only when it is character data; the field keeps its value
// otherwise.

void readScancodeValue(QXmlStreamReader &xml, int &field)
{
    xml.readNext();
    if (!xml.isCharacters())
        return;
    const QByteArray name = xml.text().toString().toAscii();
    field = scancodeFromName(name.constData());
}

void readQtKeyValue(QXmlStreamReader &xml, int &field)
{
    xml.readNext();
    if (!xml.isCharacters())
        return;
    const QByteArray name = xml.text().toString().toAscii();
    field = qtKeyFromName(name.constData());
}

void readModKeyValue(QXmlStreamReader &xml, quint32 &field)
{
    xml.readNext();
    if (!xml.isCharacters())
        return;
    const QByteArray name = xml.text().toString().toAscii();
    field = quint32(modifierFromName(name.constData()));
}

// "0x" and up to eight hexadecimal digits; the low 16 bits are kept.
void readUnicodeValue(QXmlStreamReader &xml, quint16 &field)
{
    xml.readNext();
    if (!xml.isCharacters())
        return;
    const QByteArray text = xml.text().toString().trimmed().toAscii();
    unsigned int number = 0;
    if (::sscanf(text.constData(), "0x%8X", &number) == 1)
        field = quint16(number & 0xFFFFu);
}

// "on" in any case sets the flag; any other text leaves it as it is.
void readBuzzerFlag(QXmlStreamReader &xml, quint8 &field)
{
    xml.readNext();
    if (!xml.isCharacters())
        return;
    if (xml.text().toString().trimmed().toLower() == "on")
        field = true;
}

void readTextValue(QXmlStreamReader &xml, QString &field)
{
    xml.readNext();
    if (!xml.isCharacters())
        return;
    field = xml.text().toString().trimmed();
}

bool endOfInput(const QXmlStreamReader &xml)
{
    return xml.hasError() || xml.atEnd();
}

} // namespace

bool AT91SAM926xKbdHandler::loadKeyMap(const QString &path)
{
    if (!QFile::exists(path))
        return false;

    keyList = QList<KeyEntry>();
    modifierList = QList<ModifierEntry>();

    // A file that cannot be opened leaves the reader in error at once.
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    QXmlStreamReader xml(&file);

    while (!endOfInput(xml)) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        const QString name = tokenName(xml);
        if (name == "key")
            readKeyElement(xml);
        else if (name == "modifier")
            readModifierElement(xml);
        else if (name == "buzzer")
            readBuzzerElement(xml);
        // "keyboard" and unknown elements: go on into their content.
    }

    file.close();
    return true;
}

// Every start tag up to the first end tag named "key" counts as a child of
// the entry, at any depth; the entry is stored at that end tag.
void AT91SAM926xKbdHandler::readKeyElement(QXmlStreamReader &xml)
{
    QString ledPath;
    KeyEntry entry;
    entry.scancode = -1;
    entry.qtKey = Qt::Key_unknown;
    entry.unicode = 0xFFFF;
    entry.buzzer = false;

    xml.readNext();
    QString name = tokenName(xml);
    for (;;) {
        if (xml.isEndElement() && name == "key") {
            entry.led = BrightnessFile(ledPath);
            keyList.append(entry);
            return;
        }
        if (xml.isStartElement()) {
            if (name == "scancode")
                readScancodeValue(xml, entry.scancode);
            else if (name == "qtkey")
                readQtKeyValue(xml, entry.qtKey);
            else if (name == "unicode")
                readUnicodeValue(xml, entry.unicode);
            else if (name == "buzzer")
                readBuzzerFlag(xml, entry.buzzer);
            else if (name == "led")
                readTextValue(xml, ledPath);
        }
        if (endOfInput(xml))
            return;
        xml.readNext();
        name = tokenName(xml);
    }
}

void AT91SAM926xKbdHandler::readModifierElement(QXmlStreamReader &xml)
{
    QString ledPath;
    ModifierEntry entry;
    entry.scancode = -1;
    entry.modKey = 0;
    entry.buzzer = false;

    xml.readNext();
    QString name = tokenName(xml);
    for (;;) {
        if (xml.isEndElement() && name == "modifier") {
            entry.led = BrightnessFile(ledPath);
            modifierList.append(entry);
            return;
        }
        if (xml.isStartElement()) {
            if (name == "scancode")
                readScancodeValue(xml, entry.scancode);
            else if (name == "modkey")
                readModKeyValue(xml, entry.modKey);
            else if (name == "buzzer")
                readBuzzerFlag(xml, entry.buzzer);
            else if (name == "led")
                readTextValue(xml, ledPath);
        }
        if (endOfInput(xml))
            return;
        xml.readNext();
        name = tokenName(xml);
    }
}

// The device "buzzer" element: the last "path" child with text gives the
// buzzer's brightness file. Without one the buzzer path becomes empty; a
// "path" child without text ends the element's reading and leaves the
// buzzer path as it was.
void AT91SAM926xKbdHandler::readBuzzerElement(QXmlStreamReader &xml)
{
    QString path = QString::fromAscii("");

    xml.readNext();
    QString name = tokenName(xml);
    for (;;) {
        if (xml.isEndElement() && name == "buzzer") {
            buzzer = BrightnessFile(path);
            return;
        }
        if (xml.isStartElement() && name == "path") {
            xml.readNext();
            if (!xml.isCharacters())
                return;
            path = QString::fromAscii(xml.text().toString().trimmed().toAscii().constData());
        }
        if (endOfInput(xml))
            return;
        xml.readNext();
        name = tokenName(xml);
    }
}
