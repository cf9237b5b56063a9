#ifndef KBDENTRIES_H
#define KBDENTRIES_H

#include <QString>

// One ordinary key of the key map. The key map loader fills in the fields
// that the constructor leaves unset before the entry is stored.
//
// Entries are copied member by member, so a copy shares the LED descriptor;
// they are copied only while being put into the handler's list, before any
// LED file is opened. The destructor closes an open LED file.
struct KeyEntry
{
    KeyEntry();
    ~KeyEntry();

    // Switch the key's LED on or off; false when the key has no LED path,
    // its file cannot be opened or the write fails.
    bool ledOn();
    bool ledOff();

    int ledFd;          // LED brightness file, -1 while not open
    int scancode;       // Linux input event code
    int qtKey;          // Qt::Key value
    quint16 unicode;    // character, 0xFFFF for none
    quint8 buzzer;      // the buzzer sounds while the key is held
    QString ledPath;    // LED brightness file; null or empty for none
};

// One modifier key of the key map: shift, control, alt, meta, keypad or
// group switch. Copying and ownership as for KeyEntry.
struct ModifierEntry
{
    ModifierEntry();
    ~ModifierEntry();

    bool ledOn();
    bool ledOff();

    int ledFd;          // LED brightness file, -1 while not open
    int scancode;       // Linux input event code
    quint32 modKey;     // Qt::KeyboardModifier bits the key holds down
    quint8 buzzer;      // the buzzer sounds while the key is held
    QString ledPath;    // LED brightness file; null or empty for none
};

#endif // KBDENTRIES_H
