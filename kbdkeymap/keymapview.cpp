/*
 * Puts the values of a key map into words for display, and reads a scancode typed as text. Names
 * come from the shared name tables by a search for the value, and the larger texts are built from
 * the smaller: levelsText() calls keyText() for each extra level, which joins name, hexadecimal
 * value and character.
 */
#include "keymapview.h"
#include "kbdconstants.h"
#include "keynames.h"
#include "keynametables.h"

#include <QFile>

#include <stdio.h>
#include <stdlib.h>

namespace {

QByteArray rowName(const KeyNameRow *rows, int count, int value)
{
    // The first row with the value wins where several names share it; an empty result means that
    // no row has it.
    for (int i = 0; i < count; ++i) {
        if (rows[i].value == value)
            return QByteArray(rows[i].name());
    }
    return QByteArray();
}

struct LedPaths
{
    QList<QString> paths;

    template <class Entry>
    void operator()(const Entry &entry)
    {
        paths.append(entry.led.path());
    }
};

} // namespace

QList<QString> ledPaths(const KeyMap &map)
{
    LedPaths leds;
    // The paths gather in `leds` itself, so forEachEntry() must work on this object and not on a
    // copy.
    map.forEachEntry(leds);
    return leds.paths;
}

QByteArray buzzerPathOf(const KeyMap &map)
{
    return QFile::encodeName(map.buzzerPath);
}

QByteArray scancodeName(int code)
{
    return rowName(scancodeNameTable, scancodeNameTableSize, code);
}

QByteArray qtKeyName(int value)
{
    return rowName(qtKeyNameTable, qtKeyNameTableSize, value);
}

QByteArray modifierNames(unsigned mask)
{
    QByteArray names;
    for (int i = 0; i < modifierNameTableSize; ++i) {
        // Bits that no table row covers are left out of the text without notice.
        if (mask & unsigned(modifierNameTable[i].value)) {
            if (!names.isEmpty())
                names += '+';
            names += modifierNameTable[i].name();
        }
    }
    return names.isEmpty() ? QByteArray("none") : names;
}

QByteArray unicodeText(unsigned unicode)
{
    if (unicode == noCharacter)
        return QByteArray("none");
    char text[32];
    if (unicode >= 0x20 && unicode < 0x7F)
        snprintf(text, sizeof text, "0x%04x '%c'", unicode, char(unicode));
    else
        snprintf(text, sizeof text, "0x%04x", unicode);
    return QByteArray(text);
}

QByteArray hex(unsigned value, int digits)
{
    char text[16];
    // `digits` is a least width, filled with zeros: 0x31 with 4 gives 0x0031.
    snprintf(text, sizeof text, "0x%0*x", digits, value);
    return QByteArray(text);
}

QByteArray keyText(int qtKey, unsigned unicode)
{
    const QByteArray name = qtKeyName(qtKey);
    return (name.isEmpty() ? QByteArray("?") : name) + " " + hex(unsigned(qtKey), 8) + ", unicode "
           + unicodeText(unicode);
}

const char *levelName(KeyEntry::Level level)
{
    return level == KeyEntry::shiftLevel ? "shift" : level == KeyEntry::groupSwitchLevel ? "group switch"
                                                                                           : "own";
}

QByteArray levelsText(const KeyEntry &key)
{
    QByteArray text;
    const KeyEntry::Level levels[] = { KeyEntry::shiftLevel, KeyEntry::groupSwitchLevel };
    for (int i = 0; i < 2; ++i) {
        if (!key.hasLevel(levels[i]))
            continue;
        if (!text.isEmpty())
            text += "; ";
        text += QByteArray(levelName(levels[i])) + ": "
                + keyText(key.qtKeyAt(levels[i]), key.unicodeAt(levels[i]));
    }
    return text;
}

QByteArray repeatText(const KeyMap &map)
{
    if (!map.setsRepeat())
        return QByteArray("the kernel's");
    // Both must be 0 for "off". With only a delay of 300 set, the text is "delay 300 ms, the
    // kernel's period".
    if (map.repeatDelay == 0 && map.repeatPeriod == 0)
        return QByteArray("off");
    const QByteArray delay = map.repeatDelay == KeyMap::notSet
                                 ? QByteArray("the kernel's delay")
                                 : "delay " + QByteArray::number(map.repeatDelay) + " ms";
    const QByteArray period = map.repeatPeriod == KeyMap::notSet
                                  ? QByteArray("the kernel's period")
                                  : "period " + QByteArray::number(map.repeatPeriod) + " ms";
    return delay + ", " + period;
}

int scancodeFromText(const char *text)
{
    const int code = scancodeFromName(text);
    if (code >= 0)
        return code;
    // Text that is no known name is tried as a number; base 0 makes 30, 0x1e and 036 the same
    // code. Empty text leaves `end` at the start, "30x" leaves it at the x, and a number too long
    // for strtol() comes back as its limit, so each of these gives -1.
    char *end = 0;
    const long number = strtol(text, &end, 0);
    if (end == text || *end != '\0' || number < 0 || number > 0xFFFF)
        return -1;
    return int(number);
}
