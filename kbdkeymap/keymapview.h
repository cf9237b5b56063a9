#ifndef KBDKEYMAP_KEYMAPVIEW_H
#define KBDKEYMAP_KEYMAPVIEW_H

// How the tool names what a key map holds.

#include "keymap.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

// The LED brightness file of an entry (a KeyEntry or a ModifierEntry),
// and the buzzer's, in the file system's bytes as the driver opens them;
// empty for none.
template <class Entry>
QByteArray ledPathOf(const Entry &entry)
{
    return QFile::encodeName(entry.led.path());
}
QByteArray buzzerPathOf(const KeyMap &map);
// The LED path of each entry, keys first, as the key map has it (null or
// empty for none).
QList<QString> ledPaths(const KeyMap &map);

// "KEY_A"; the first of a code's names; empty for a code without a name.
QByteArray scancodeName(int code);
// "key_a"; empty for a value without a name.
QByteArray qtKeyName(int value);
// "shift+control"; "none" for no bit.
QByteArray modifierNames(unsigned mask);
// "0x0061 'a'", "0x00e9", "none" for noCharacter.
QByteArray unicodeText(unsigned unicode);
// "0x00000041": a number in hexadecimal with at least `digits` digits.
QByteArray hex(unsigned value, int digits);
// What the handler delivers for a key: "key_a 0x00000041, unicode 0x0061 'a'".
QByteArray keyText(int qtKey, unsigned unicode);
// "shift", "group switch": how the tool names a key's levels.
const char *levelName(KeyEntry::Level level);
// The levels of a key beyond its own: "shift: key_exclam 0x00000021,
// unicode 0x0021 '!'; group switch: ..."; empty for a key without levels.
QByteArray levelsText(const KeyEntry &key);
// The key map's auto-repeat: "delay 250 ms, period 33 ms", "off",
// "delay 250 ms, the kernel's period", "the kernel's".
QByteArray repeatText(const KeyMap &map);

// The code of a scancode name, or of a number written in C notation; -1
// when the text is neither.
int scancodeFromText(const char *text);

#endif // KBDKEYMAP_KEYMAPVIEW_H
