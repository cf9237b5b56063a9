#ifndef KBDENTRIES_H
#define KBDENTRIES_H

#include "brightness.h"
#include "kbdconstants.h"

#include <Qt>
#include <QtGlobal>

// What a key delivers at one of its levels: its Qt key and character.
struct KeyLevel
{
    KeyLevel() : qtKey(Qt::Key_unknown), unicode(noCharacter) {}

    int qtKey;       // Qt::Key value
    quint16 unicode; // character, noCharacter for none
};

// One ordinary key of the key map. The key map loader fills in every field
// before the entry is stored.
//
// Beside its own Qt key and character, a key may have a Shift level and a
// group-switch (AltGr) level, each a Qt key and a character of its own
// ('!' for Shift and 1). The level is chosen by the modifiers held when the
// key goes down; the key's auto-repeats and its release keep it.
//
// An entry may be copied at any time: the copy names the same LED file but
// holds no descriptor of the original's (see BrightnessFile).
struct KeyEntry
{
    enum Level {
        baseLevel = 0,
        shiftLevel = 1,
        groupSwitchLevel = 2
    };

    KeyEntry() : levels(0), downOrder(0), releasedEarly(0) {}

    int scancode;       // Linux input event code
    int qtKey;          // Qt::Key value
    quint16 unicode;    // character, noCharacter for none
    quint8 buzzer;      // the buzzer sounds while the key is held
    BrightnessFile led; // lit while the key is held; no path for none
    KeyLevel shift;       // with Shift held, where `levels` has the Shift level
    KeyLevel groupSwitch; // with the group switch held, where `levels` has that level
    quint8 levels;        // the levels the key map gives it: 1 << shiftLevel, 1 << groupSwitchLevel
    // The handler's: place among the keys down, 0 when up; what the key
    // delivers (its own level, or while it is down the level of its
    // press); released for the application while still held on the keypad
    // (see AT91SAM926xKbdHandler).
    quint32 downOrder;
    KeyLevel delivered;
    quint8 releasedEarly;

    bool hasLevel(Level level) const { return (levels >> level) & 1; }

    // The level that a press with these modifiers chooses: the group
    // switch's where the key has one and the group switch is held, else
    // Shift's where it has one and Shift is held, else its own.
    Level levelFor(Qt::KeyboardModifiers modifiers) const
    {
        if ((modifiers & Qt::GroupSwitchModifier) && hasLevel(groupSwitchLevel))
            return groupSwitchLevel;
        if ((modifiers & Qt::ShiftModifier) && hasLevel(shiftLevel))
            return shiftLevel;
        return baseLevel;
    }

    int qtKeyAt(quint8 level) const
    {
        return level == baseLevel ? qtKey : level == shiftLevel ? shift.qtKey : groupSwitch.qtKey;
    }
    quint16 unicodeAt(quint8 level) const
    {
        return level == baseLevel ? unicode : level == shiftLevel ? shift.unicode : groupSwitch.unicode;
    }
};

// One modifier key of the key map: shift, control, alt, meta, keypad or
// group switch. Filling and copying as for KeyEntry.
struct ModifierEntry
{
    ModifierEntry() : modKey(0), downOrder(0), releasedEarly(0) {}

    int scancode;       // Linux input event code
    quint32 modKey;     // Qt::KeyboardModifier bits the key holds down
    quint8 buzzer;      // the buzzer sounds while the key is held
    BrightnessFile led; // lit while the key is held; no path for none
    quint32 downOrder;  // as for KeyEntry
    quint8 releasedEarly;
};

#endif // KBDENTRIES_H
