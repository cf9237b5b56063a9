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
// Here the entry points; the walk through the XML in keymapwalk_p.h, the
// values of the elements it meets in keymapvalues_p.h, an entry's fields
// and how it is stored in keymapentryfields_p.h.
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

#include "keymap.h"
#include "keymapevents.h"
#include "keymapvalues_p.h"
#include "keymapwalk_p.h"

#include <QByteArray>
#include <QFile>
#include <QIODevice>
#include <QList>
#include <QString>
#include <QXmlStreamReader>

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
