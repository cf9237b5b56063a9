#ifndef KEYMAP_H
#define KEYMAP_H

#include "kbdentries.h"
#include "keymapevents.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

// A key map file as the handler uses it: the ordinary keys and the modifier
// keys in the order of their end tags, and the buzzer's brightness file.
//
// How the handler finds the entry of an input event code: among the
// modifiers first, then among the keys (a key whose code is a modifier's
// never fires); of the entries of one list with the same scancode, the
// first counts.
struct KeyMap
{
    QList<KeyEntry> keys;
    QList<ModifierEntry> modifiers;
    QString buzzerPath; // null or empty: no buzzer

    // The index of the first modifier, or key, with this code; -1 when none.
    int modifierFor(int code) const { return firstWith(modifiers, code); }
    int keyFor(int code) const { return firstWith(keys, code); }

private:
    template <class Entry>
    static int firstWith(const QList<Entry> &entries, int code)
    {
        for (int i = 0; i < entries.size(); ++i) {
            if (entries.at(i).scancode == code)
                return i;
        }
        return -1;
    }
};

// Reads the key map file at `path` into `map`: the key and modifier lists
// are replaced, the buzzer path only when the file has a device "buzzer"
// element. False, with `map` unchanged, when no file exists at `path`.
bool readKeyMapFile(const QString &path, KeyMap &map);
// The same, telling `events` what the loader reads and decides on the way;
// built into the tools (object library kbdcheck), not into the driver.
bool readKeyMapFile(const QString &path, KeyMap &map, KeyMapEvents &events);
// The same for a key map already read into memory, quietly or telling
// `events`: a tool reads each file once, since a pipe cannot be read again.
void readKeyMapText(const QByteArray &text, KeyMap &map);
void readKeyMapText(const QByteArray &text, KeyMap &map, KeyMapEvents &events);

#endif // KEYMAP_H
