#ifndef KBDENTRIES_H
#define KBDENTRIES_H

#include "brightness.h"

#include <QtGlobal>

// One ordinary key of the key map. The key map loader fills in every field
// before the entry is stored.
//
// An entry may be copied at any time: the copy names the same LED file but
// holds no descriptor of the original's (see BrightnessFile).
struct KeyEntry
{
    KeyEntry() : downOrder(0) {}

    int scancode;       // Linux input event code
    int qtKey;          // Qt::Key value
    quint16 unicode;    // character, 0xFFFF for none
    quint8 buzzer;      // the buzzer sounds while the key is held
    BrightnessFile led; // lit while the key is held; no path for none
    quint32 downOrder;  // the handler's: place among the keys down, 0 when up
};

// One modifier key of the key map: shift, control, alt, meta, keypad or
// group switch. Filling and copying as for KeyEntry.
struct ModifierEntry
{
    ModifierEntry() : modKey(0), downOrder(0) {}

    int scancode;       // Linux input event code
    quint32 modKey;     // Qt::KeyboardModifier bits the key holds down
    quint8 buzzer;      // the buzzer sounds while the key is held
    BrightnessFile led; // lit while the key is held; no path for none
    quint32 downOrder;  // as for KeyEntry
};

#endif // KBDENTRIES_H
