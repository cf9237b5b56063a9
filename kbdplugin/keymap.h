#ifndef KEYMAP_H
#define KEYMAP_H

#include "kbdentries.h"
#include "keymapevents.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

// A key map file as the handler uses it: the ordinary keys and the modifier
// keys in the order of their end tags, the buzzer's brightness file, and
// the settings of the keypad's device.
//
// How the handler finds the entry of an input event code: among the
// modifiers first, then among the keys (a key whose code is a modifier's
// never fires); of the entries of one list with the same scancode, the
// first counts.
struct KeyMap
{
    KeyMap() : repeatDelay(notSet), repeatPeriod(notSet), grab(false) {}

    enum { notSet = -1 };

    QList<KeyEntry> keys;
    QList<ModifierEntry> modifiers;
    QString buzzerPath; // null or empty: no buzzer
    // The kernel's auto-repeat of the keypad, in milliseconds, set each
    // time the device is opened; notSet: the kernel's own stays. 0 (as
    // <repeat>off</repeat> gives both) switches the auto-repeat off.
    int repeatDelay;
    int repeatPeriod;
    bool grab; // the device is taken for the server alone (EVIOCGRAB)

    bool setsRepeat() const { return repeatDelay != notSet || repeatPeriod != notSet; }

    // The index of the first modifier, or key, with this code; -1 when none.
    int modifierFor(int code) const { return firstWith(modifiers, code); }
    int keyFor(int code) const { return firstWith(keys, code); }

    // Why an entry never fires, as bits; 0 when it fires. An entry
    // without a scancode (-1) matches no event; a key whose code is a
    // modifier's is that modifier; of the entries of one list with the same
    // code, the first takes the events.
    enum NeverFires {
        noScancode = 1,
        scancodeTakenEarlier = 2, // by keyFor() or modifierFor() of the code
        alsoAModifier = 4         // the modifierFor() the code
    };
    unsigned whyKeyNeverFires(int index) const
    {
        const int code = keys.at(index).scancode;
        if (code < 0)
            return noScancode;
        return (keyFor(code) != index ? scancodeTakenEarlier : 0)
               | (modifierFor(code) >= 0 ? alsoAModifier : 0);
    }
    unsigned whyModifierNeverFires(int index) const
    {
        const int code = modifiers.at(index).scancode;
        if (code < 0)
            return noScancode;
        return modifierFor(code) != index ? scancodeTakenEarlier : 0;
    }

    // `visit(entry)` for each key, then each modifier: for what the two
    // kinds of entry have alike (scancode, buzzer, led, downOrder,
    // releasedEarly).
    template <class Visit>
    void forEachEntry(Visit &visit)
    {
        for (int i = 0; i < keys.size(); ++i)
            visit(keys[i]);
        for (int i = 0; i < modifiers.size(); ++i)
            visit(modifiers[i]);
    }
    template <class Visit>
    void forEachEntry(Visit &visit) const
    {
        for (int i = 0; i < keys.size(); ++i)
            visit(keys.at(i));
        for (int i = 0; i < modifiers.size(); ++i)
            visit(modifiers.at(i));
    }

    // Of the entries down, the one that went down first after the place
    // `after` (downOrder), as KeyCodeIndex names entries: index + 1 in
    // keys, -(index + 1) in modifiers; 0 when none.
    int firstDownAfter(quint32 after) const
    {
        quint32 first = 0;
        int entry = 0;
        firstDownIn(keys, 1, after, first, entry);
        firstDownIn(modifiers, -1, after, first, entry);
        return entry;
    }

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
    template <class Entry>
    static void firstDownIn(const QList<Entry> &entries, int sign, quint32 after, quint32 &first,
                            int &entry)
    {
        for (int i = 0; i < entries.size(); ++i) {
            const quint32 order = entries.at(i).downOrder;
            if (order > after && (!first || order < first)) {
                first = order;
                entry = sign * (i + 1);
            }
        }
    }
};

// How the reading of a key map file ended, for the handler's lines on
// standard error.
struct KeyMapReading
{
    enum Result {
        whole,       // read to its end
        missing,     // no file at the path
        unreadable,  // a file that cannot be opened
        stoppedEarly // the XML reader stopped at an error
    };

    KeyMapReading() : result(whole) {}

    Result result;
    QString reason;  // why it is missing or unreadable; the XML reader's error
    KeyMapPlace at;  // where the XML reader stopped
};

// Reads the key map file at `path` into `map`: the key and modifier lists
// and the settings are replaced, the buzzer path only when the file has a
// device "buzzer" element. False, with `map` unchanged, when no file exists
// at `path`. `reading`, if given, learns how the reading ended.
bool readKeyMapFile(const QString &path, KeyMap &map, KeyMapReading *reading = 0);
// The same, telling `events` what the loader reads and decides on the way;
// built into the tools (object library kbdcheck), not into the driver.
bool readKeyMapFile(const QString &path, KeyMap &map, KeyMapEvents &events);
// The same for a key map already read into memory, quietly or telling
// `events`: a tool reads each file once, since a pipe cannot be read again.
void readKeyMapText(const QByteArray &text, KeyMap &map);
void readKeyMapText(const QByteArray &text, KeyMap &map, KeyMapEvents &events);

#endif // KEYMAP_H
