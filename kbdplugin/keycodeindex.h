#ifndef KEYCODEINDEX_H
#define KEYCODEINDEX_H

#include "keymap.h"

#include <QtGlobal>

// The entries of a key map by input event code, so that an event finds its
// entry with one look instead of a walk through both lists (a panel's map
// has dozens of keys). It gives what KeyMap's own lookups give: the first
// modifier with the code, the first key with it. Built from the map once,
// after every change of its lists.
class KeyCodeIndex
{
public:
    KeyCodeIndex() : complete(true)
    {
        for (int code = 0; code < codeCount; ++code)
            modifierAt[code] = keyAt[code] = 0;
    }

    void build(const KeyMap &map)
    {
        *this = KeyCodeIndex();
        complete = map.keys.size() < maxEntries && map.modifiers.size() < maxEntries;
        complete = fill(map.modifiers, modifierAt) && complete;
        complete = fill(map.keys, keyAt) && complete;
    }

    // The index in map.modifiers, or map.keys, of the entry that takes the
    // code; -1 for none.
    int modifierFor(const KeyMap &map, int code) const
    {
        if (!complete)
            return map.modifierFor(code);
        return code >= 0 && code < codeCount ? modifierAt[code] - 1 : -1;
    }
    int keyFor(const KeyMap &map, int code) const
    {
        if (!complete)
            return map.keyFor(code);
        return code >= 0 && code < codeCount ? keyAt[code] - 1 : -1;
    }

private:
    // Every key and button code of the kernel (KEY_CNT); the scancode names
    // of a key map all lie below it.
    enum { codeCount = 0x300, maxEntries = 0x7FFF };

    // Index plus one of the first entry with each code; false when an
    // entry's code lies outside the table (the lists' own walks answer
    // then).
    template <class Entry>
    static bool fill(const QList<Entry> &entries, qint16 *at)
    {
        bool inTable = true;
        for (int i = 0; i < entries.size() && i < maxEntries; ++i) {
            const int code = entries.at(i).scancode;
            if (code >= codeCount)
                inTable = false;
            else if (code >= 0 && at[code] == 0)
                at[code] = qint16(i + 1);
        }
        return inTable;
    }

    bool complete; // every entry is in the table
    qint16 modifierAt[codeCount];
    qint16 keyAt[codeCount];
};

#endif // KEYCODEINDEX_H
