#include "keymapview.h"
#include "keynames.h"
#include "keynametables.h"

#include <QByteArray>

#include <stdio.h>
#include <stdlib.h>

namespace {

std::string rowName(const KeyNameRow *rows, int count, int value)
{
    for (int i = 0; i < count; ++i) {
        if (rows[i].value == value)
            return rows[i].name;
    }
    return std::string();
}

} // namespace

std::string ascii(const QString &text)
{
    const QByteArray bytes = text.toAscii();
    return std::string(bytes.constData(), size_t(bytes.size()));
}

std::string ledPathOf(const KeyEntry &entry)
{
    return ascii(entry.ledPath);
}

std::string ledPathOf(const ModifierEntry &entry)
{
    return ascii(entry.ledPath);
}

std::string scancodeName(int code)
{
    return rowName(scancodeNameTable, scancodeNameTableSize, code);
}

std::string qtKeyName(int value)
{
    return rowName(qtKeyNameTable, qtKeyNameTableSize, value);
}

std::string modifierNames(unsigned mask)
{
    std::string names;
    for (int i = 0; i < modifierNameTableSize; ++i) {
        if (mask & unsigned(modifierNameTable[i].value)) {
            if (!names.empty())
                names += '+';
            names += modifierNameTable[i].name;
        }
    }
    return names.empty() ? std::string("none") : names;
}

std::string unicodeText(unsigned unicode)
{
    if (unicode == 0xFFFF)
        return "none";
    char text[32];
    if (unicode >= 0x20 && unicode < 0x7F)
        snprintf(text, sizeof text, "0x%04x '%c'", unicode, char(unicode));
    else
        snprintf(text, sizeof text, "0x%04x", unicode);
    return text;
}

int modifierFor(const KeyMap &map, int code)
{
    for (int i = 0; i < map.modifiers.size(); ++i) {
        if (map.modifiers.at(i).scancode == code)
            return i;
    }
    return -1;
}

int keyFor(const KeyMap &map, int code)
{
    for (int i = 0; i < map.keys.size(); ++i) {
        if (map.keys.at(i).scancode == code)
            return i;
    }
    return -1;
}

int scancodeFromText(const char *text)
{
    const int code = scancodeFromName(text);
    if (code >= 0)
        return code;
    char *end = 0;
    const long number = strtol(text, &end, 0);
    if (end == text || *end != '\0' || number < 0 || number > 0xFFFF)
        return -1;
    return int(number);
}
