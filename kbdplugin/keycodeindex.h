#ifndef KEYCODEINDEX_H
#define KEYCODEINDEX_H

#include "keymap.h"

#include <QtGlobal>

// The entries of a key map by input event code, so that an event finds its
// entry with one look instead of a walk through both lists (a panel's map
// has dozens of keys). It gives what KeyMap's own lookups give: the first
// modifier with the code, else the first key with it. Built from the map
// once, after every change of its lists.
class KeyCodeIndex
{
public:
    KeyCodeIndex() : complete(true)
    {
        for (int code = 0; code < codeCount; ++code)
            entryAt[code] = 0;
    }

    void build(const KeyMap &map)
    {
        *this = KeyCodeIndex();
        complete = map.keys.size() < maxEntries && map.modifiers.size() < maxEntries;
        // Keys first: a modifier with the same code takes its place.
        complete = fill(map.keys, 1) && complete;
        complete = fill(map.modifiers, -1) && complete;
    }

    // The entry that takes the code: index + 1 in map.keys, -(index + 1)
    // in map.modifiers, 0 for none.
    int entryFor(const KeyMap &map, int code) const
    {
        if (!complete) {
            const int modifier = map.modifierFor(code);
            return modifier >= 0 ? -(modifier + 1) : map.keyFor(code) + 1;
        }
        return code >= 0 && code < codeCount ? entryAt[code] : 0;
    }

private:
    // Every key and button code of the kernel (KEY_CNT); the scancode names
    // of a key map all lie below it.
    enum { codeCount = 0x300, maxEntries = 0x7FFF };

    // The first entry of each code, as `sign` times its index plus one;
    // false when an entry's code lies outside the table (the lists' own
    // walks answer then).
    template <class Entry>
    bool fill(const QList<Entry> &entries, int sign)
    {
        bool inTable = true;
        for (int i = entries.size() - 1; i >= 0; --i) {
            const int code = entries.at(i).scancode;
            if (code >= codeCount)
                inTable = false;
            else if (code >= 0 && i < maxEntries)
                entryAt[code] = qint16(sign * (i + 1));
        }
        return inTable;
    }

    bool complete; // every entry is in the table
    qint16 entryAt[codeCount];
};

#endif // KEYCODEINDEX_H
