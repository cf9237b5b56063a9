#ifndef KEYMAP_H
#define KEYMAP_H

#include "kbdentries.h"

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

// Receives what the loader passes over silently, each at the position in
// the file of the element or text concerned (line and column as the XML
// reader counts them). Errors make a key dead or the file unreadable;
// warnings are what a writer may have meant.
class KeyMapDiagnostics
{
public:
    enum Severity { Warning, Error };
    enum { reporting = 1 };

    virtual ~KeyMapDiagnostics() {}
    virtual void report(Severity severity, qint64 line, qint64 column,
                        const QString &message) = 0;
    // An LED or buzzer brightness file named at this position.
    virtual void brightnessFile(const QString &path, qint64 line, qint64 column)
    {
        (void)path;
        (void)line;
        (void)column;
    }
};

// Reads the key map file at `path` into `map`: the key and modifier lists
// are replaced, the buzzer path only when the file has a device "buzzer"
// element. False, with `map` unchanged, when no file exists at `path`.
bool readKeyMapFile(const QString &path, KeyMap &map);
// The same, telling `diagnostics` of every problem on the way; built into
// the tools (object library kbdcheck), not into the driver.
bool readKeyMapFile(const QString &path, KeyMap &map, KeyMapDiagnostics &diagnostics);
// The same for a key map already read into memory: a tool reads each file
// once, since a pipe cannot be read again.
void readKeyMapText(const QByteArray &text, KeyMap &map, KeyMapDiagnostics &diagnostics);

#endif // KEYMAP_H
