#ifndef KEYTRANSLATOR_H
#define KEYTRANSLATOR_H

#include "brightness.h"
#include "kbdentries.h"
#include "kbdconstants.h"
#include "keycodeindex.h"
#include "keymap.h"

#include <QList>
#include <Qt>
#include <QtGlobal>

#include <linux/input.h>

// The keypad's key events translated through the key map: the modifier
// state, the keys down in the order they went down, and for each key event
// the Qt key events and the LED and buzzer writes it calls for. It holds no
// descriptor and no QObject: what it decides goes to `out`, an object of
// the caller's with these members, which carries it out (the keyboard
// handler, or a test's recorder):
//
//   // A Qt key event, as QWSKeyboardHandler::processKeyEvent() takes it.
//   void deliverKey(int unicode, int qtKey, Qt::KeyboardModifiers modifiers,
//                   bool press, bool autoRepeat);
//   // An entry's LED, and the buzzer if the entry is marked for it
//   // (`buzzes`), follow the key: on while pressed, off when released.
//   void showKeyState(BrightnessFile &led, bool buzzes, bool press);
//   // A code without an entry: the buzzer stops.
//   void silenceBuzzer();
//
// The calls are made through a template, not virtual functions: an
// ordinary key's event stays inline in the caller's read loop.
//
// A key with a Shift or group-switch level delivers that level's Qt key and
// character when the modifier is held as it goes down ('!' for Shift and
// 1); its auto-repeats and its release keep the level of the press, also
// when the modifier was let go first.
//
// Modifier keys are delivered as key events of their own (Qt::Key_Shift,
// ...) carrying the modifier state after the change, as Qt's own keyboard
// handlers do: a Qt client takes the modifiers of each key from the key
// event before it. Kernel auto-repeat of an ordinary key is delivered marked
// as auto-repeat; that of a modifier key changes nothing and is not
// delivered (a Qt client would take it for the modifier let go).
class KeyTranslator
{
public:
    // The kernel's key state: one bit per key and button code.
    enum { keyBitBytes = (KEY_MAX + 1) / 8 };

    KeyTranslator();

    // `map` in force from now on: its entries are all up, the modifier
    // state stays.
    void takeKeyMap(const KeyMap &map);

    // One key event (EV_KEY) of the device: an ordinary key's here, a
    // modifier's and a code's without an entry out of line.
    template <class Actions>
    void keyEvent(Actions &out, quint16 code, qint32 value)
    {
        const int entry = codeIndex.entryFor(keyMap, code);
        if (entry <= 0) {
            otherKeyEvent(out, entry, value);
            return;
        }
        KeyEntry &key = keyMap.keys[entry - 1];
        // 1 is a press, 2 the kernel's auto-repeat; only 0 is a release.
        const bool press = value != 0;
        // A key without levels, up and not released early, has nothing to
        // choose: its own level stays.
        if (!key.downOrder && (key.levels | key.releasedEarly) && !keyGoesDown(out, key, press))
            return;
        lastKeyCode = key.delivered.qtKey;
        lastUnicode = key.delivered.unicode;
        noteKeyState(key.downOrder, press);
        out.showKeyState(key.led, key.buzzer, press);
        out.deliverKey(lastUnicode, lastKeyCode, modifiers, press, value == 2);
    }

    // Releases every key and modifier still down except those that
    // `stillDown` (the kernel's key bits, KEY_CNT of them; 0: none) has
    // down, in the order they went down; `lights`: their LEDs and the
    // buzzer follow, as for a release from the device.
    template <class Actions>
    void releaseKeysDown(Actions &out, const unsigned char *stillDown, bool lights);
    // After events the kernel dropped, with the keys the device has down
    // (keyBitBytes of the kernel's key bits; all 0 and not `known` when
    // the device cannot tell): the keys held brought in line with them.
    template <class Actions>
    void catchUpWith(Actions &out, const unsigned char *down, bool known);

    // The codes of the entries down now.
    QList<int> codesDown() const;
    // The entries of these codes count as released for the application
    // while they are still held on the keypad: their release from the
    // keypad only follows on the LED and buzzer.
    void markReleasedEarly(const QList<int> &codes);

    // The key map in force; its entries' LEDs are the caller's to write.
    const KeyMap &map() const { return keyMap; }
    KeyMap &map() { return keyMap; }
    Qt::KeyboardModifiers currentModifiers() const { return modifiers; }

private:
    // A key event of a key that is up, with levels or released early (out
    // of line: the ordinary key's event stays short): a press takes the
    // level that the modifiers choose, and so does a release that comes
    // without one. False for the release of a key released early, which
    // only follows on the LED and buzzer: the application has had it.
    // (A template's body would be inlined into keyEvent(), and keyEvent()
    // then no longer into the caller's loop.)
    template <class Actions>
    __attribute__((noinline)) bool keyGoesDown(Actions &out, KeyEntry &key, bool press);
    // `entry` as KeyCodeIndex gives it: a modifier's, or none.
    template <class Actions>
    __attribute__((noinline)) void otherKeyEvent(Actions &out, int entry, qint32 value);
    template <class Actions>
    void pressModifier(Actions &out, ModifierEntry &mod);
    // A key or modifier pressed (value 1 or 2) or released: its place in
    // the order of the keys down.
    void noteKeyState(quint32 &downOrder, bool press)
    {
        if (press && !downOrder) {
            downOrder = ++lastDownOrder;
            ++keysDown;
        } else if (!press && downOrder) {
            downOrder = 0;
            if (--keysDown == 0)
                lastDownOrder = 0;
        }
    }

    static int modifierQtKey(quint32 modKey);
    static bool keyBitSet(const unsigned char *bits, int code);

    KeyMap keyMap;
    KeyCodeIndex codeIndex;   // of keyMap
    Qt::KeyboardModifiers modifiers;
    quint16 lastUnicode;
    int lastKeyCode;
    quint32 keysDown;         // entries with a downOrder
    quint32 lastDownOrder;    // of the latest press; 0 when nothing is down
};

// The Qt key that a modifier key is delivered as, by the first of its bits
// in this order; 0 for a modifier that holds no bit down (nothing to tell).
// Qt has no key for the keypad modifier: a modifier key that holds only
// that bit is delivered as Qt::Key_unknown, which widgets pass over, so
// that the application still learns of the change when it happens and not
// one key later.
inline int KeyTranslator::modifierQtKey(quint32 modKey)
{
    if (modKey & Qt::ShiftModifier)
        return Qt::Key_Shift;
    if (modKey & Qt::ControlModifier)
        return Qt::Key_Control;
    if (modKey & Qt::AltModifier)
        return Qt::Key_Alt;
    if (modKey & Qt::MetaModifier)
        return Qt::Key_Meta;
    if (modKey & Qt::GroupSwitchModifier)
        return Qt::Key_Mode_switch;
    return modKey ? int(Qt::Key_unknown) : 0;
}

inline bool KeyTranslator::keyBitSet(const unsigned char *bits, int code)
{
    return code >= 0 && code <= KEY_MAX && (bits[code / 8] & (1 << (code % 8)));
}

template <class Actions>
void KeyTranslator::otherKeyEvent(Actions &out, int entry, qint32 value)
{
    if (!entry) {
        out.silenceBuzzer();
        return;
    }
    ModifierEntry &mod = keyMap.modifiers[-entry - 1];
    if (value == 2) {
        // Held already: nothing changes. A Qt client turns a modifier key's
        // own bit around in its key event, so a repeat delivered would read
        // as the modifier let go. One released early stays dark.
        if (!mod.releasedEarly)
            out.showKeyState(mod.led, mod.buzzer, true);
    } else if (value != 0) {
        pressModifier(out, mod);
    } else if (!mod.downOrder && mod.releasedEarly) {
        // The application has had its release; a second one would read as
        // the modifier pressed.
        mod.releasedEarly = 0;
        out.showKeyState(mod.led, mod.buzzer, false);
    } else {
        modifiers &= ~mod.modKey;
        noteKeyState(mod.downOrder, false);
        out.showKeyState(mod.led, mod.buzzer, false);
        if (const int qtKey = modifierQtKey(mod.modKey))
            out.deliverKey(noCharacter, qtKey, modifiers, false, false);
    }
}

template <class Actions>
bool KeyTranslator::keyGoesDown(Actions &out, KeyEntry &key, bool press)
{
    if (!press && key.releasedEarly) {
        key.releasedEarly = 0;
        out.showKeyState(key.led, key.buzzer, false);
        return false;
    }
    key.releasedEarly = 0;
    const KeyEntry::Level level = key.levelFor(modifiers);
    key.delivered.qtKey = key.qtKeyAt(level);
    key.delivered.unicode = key.unicodeAt(level);
    return true;
}

// With the state after the change, as QWS has it: a client takes the
// modifiers of a key from the key event before it.
template <class Actions>
void KeyTranslator::pressModifier(Actions &out, ModifierEntry &mod)
{
    mod.releasedEarly = 0;
    modifiers |= Qt::KeyboardModifiers(QFlag(int(mod.modKey)));
    noteKeyState(mod.downOrder, true);
    out.showKeyState(mod.led, mod.buzzer, true);
    if (const int qtKey = modifierQtKey(mod.modKey))
        out.deliverKey(noCharacter, qtKey, modifiers, true, false);
}

template <class Actions>
void KeyTranslator::releaseKeysDown(Actions &out, const unsigned char *stillDown, bool lights)
{
    // Bounded by the key map: each pass releases or keeps one entry, or ends.
    quint32 after = 0; // the place of the last entry kept or released
    while (const int entry = keyMap.firstDownAfter(after)) {
        KeyEntry *key = entry > 0 ? &keyMap.keys[entry - 1] : 0;
        ModifierEntry *mod = entry < 0 ? &keyMap.modifiers[-entry - 1] : 0;
        after = mod ? mod->downOrder : key->downOrder;
        if (stillDown && keyBitSet(stillDown, mod ? mod->scancode : key->scancode))
            continue;
        if (mod) {
            modifiers &= ~mod->modKey;
            noteKeyState(mod->downOrder, false);
            if (lights)
                out.showKeyState(mod->led, mod->buzzer, false);
            if (const int qtKey = modifierQtKey(mod->modKey))
                out.deliverKey(noCharacter, qtKey, modifiers, false, false);
        } else {
            // The level of its press.
            lastKeyCode = key->delivered.qtKey;
            lastUnicode = key->delivered.unicode;
            noteKeyState(key->downOrder, false);
            if (lights)
                out.showKeyState(key->led, key->buzzer, false);
            out.deliverKey(lastUnicode, lastKeyCode, modifiers, false, false);
        }
    }
    if (!stillDown) {
        keysDown = 0;
        lastDownOrder = 0;
        modifiers = Qt::NoModifier;
    }
}

template <class Actions>
void KeyTranslator::catchUpWith(Actions &out, const unsigned char *down, bool known)
{
    releaseKeysDown(out, down, true);
    if (!known)
        return;
    // A modifier pressed while events were lost and still held: the keys
    // that follow carry it. A key missed so is not pressed late: its moment
    // has passed (its next auto-repeat delivers it).
    for (int i = 0; i < keyMap.modifiers.size(); ++i) {
        ModifierEntry &mod = keyMap.modifiers[i];
        if (!mod.downOrder && keyBitSet(down, mod.scancode)
            && codeIndex.entryFor(keyMap, mod.scancode) == -(i + 1))
            pressModifier(out, mod);
    }
}

#endif // KEYTRANSLATOR_H
