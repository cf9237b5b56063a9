#ifndef KEYMAPENTRYFIELDS_P_H
#define KEYMAPENTRYFIELDS_P_H

// The key map loader's own header (see keymapreader_p.h): the fields of a
// <key> or <modifier> entry while it is read, how the entry is stored in
// the key map, and the children each kind of element reads.

#include "kbdconstants.h"
#include "kbdentries.h"
#include "keymap.h"

#include <QString>
#include <Qt>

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

// How many names each list holds, counted by the compiler.
const int keyChildCount = sizeof(keyChildren) / sizeof(keyChildren[0]);
const int modifierChildCount = sizeof(modifierChildren) / sizeof(modifierChildren[0]);
const int buzzerChildCount = sizeof(buzzerChildren) / sizeof(buzzerChildren[0]);
const int repeatChildCount = sizeof(repeatChildren) / sizeof(repeatChildren[0]);

const EntryElement keyElement = { "key", keyChildren, keyChildCount, storeKey };
const EntryElement modifierElement = { "modifier", modifierChildren, modifierChildCount,
                                       storeModifier };

} // namespace keymapreader

#endif // KEYMAPENTRYFIELDS_P_H
