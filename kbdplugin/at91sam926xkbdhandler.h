#ifndef AT91SAM926XKBDHANDLER_H
#define AT91SAM926XKBDHANDLER_H

#include "brightness.h"
#include "devicenode.h"
#include "inputrecord.h"
#include "kbdentries.h"
#include "keycodeindex.h"
#include "keymap.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QWSKeyboardHandler>

class PathWatch;
class QSocketNotifier;

// Keyboard handler of the panel's keypad for the QWS server.
//
// Reads Linux input events from the keypad's event device (all whole records
// waiting, up to a bounded batch, per notification; a record that a stream
// hands over in two reads is put together again), translates the codes of
// key events through the XML key map into Qt key events, keeps the modifier
// state, lights a key's LED while the key is held and sounds the buzzer while
// a key marked for it is held.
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
//
// Events the kernel dropped for a slow reader (SYN_DROPPED): the events up
// to the next SYN_REPORT are passed over, then the device is asked which
// keys are down, and every key and modifier held here that is not is
// released; a modifier down there that the handler missed is pressed.
//
// A device that ends or fails is closed with a warning on standard error;
// every key and modifier still held is released for the application, every
// LED and the buzzer switched off and their files closed. The handler then
// waits for the device path to name a device again (as when it cannot be
// opened at start) and reopens it, with the same key map; the LED and
// buzzer files are opened afresh at their next write. The handler's end
// switches every LED and the buzzer off too.
//
// The key map is watched (PathWatch): a short moment after it was written in
// place and closed, renamed into place or removed, it is read anew. A key map read
// whole takes the place of the one in force: every key and modifier held is
// released for the application first and every LED and the buzzer switched
// off, as at a hang-up, and the keys still held on the keypad deliver no
// second release. A key map that cannot be read, or whose XML stops early,
// leaves the one in force. Each reading says so in one line on standard
// error, except the first when it reads the map whole. The key map's device
// settings (the kernel's auto-repeat, the keypad taken for the server
// alone) are applied each time the device is opened and when a new map
// takes over.
//
// Environment: AT91SAM926x_KBD_DEV names the event device (default
// /dev/input/event0), AT91SAM926x_KBD_CONF_FILE the key map (default
// /etc/at91sam9263xKbd.xml).
class AT91SAM926xKbdHandler : public QObject, public QWSKeyboardHandler
{
    Q_OBJECT

public:
    AT91SAM926xKbdHandler();
    virtual ~AT91SAM926xKbdHandler();

    // Opens the event device and connects a read notifier to it; 0 on
    // success, -1 when the device cannot be opened.
    int openKbdDevice();
    // Closes the event device, the buzzer and LED files, deletes the
    // notifier.
    void closeKbdDevice();

    // Replaces the key lists by those of the key map file at `path` and
    // takes its buzzer path, if it has one. False, with nothing changed,
    // when no file exists at `path`.
    bool loadKeyMap(const QString &path);

    // The first entry with this input event code, or 0 (KeyMap's lookups).
    ModifierEntry *findModifier(quint16 code)
    {
        const int i = keyMap.modifierFor(code);
        return i < 0 ? 0 : &keyMap.modifiers[i];
    }
    KeyEntry *findKey(quint16 code)
    {
        const int i = keyMap.keyFor(code);
        return i < 0 ? 0 : &keyMap.keys[i];
    }

    // Switch the buzzer on or off; 0 when written, -1 when there is no
    // buzzer path, its file cannot be opened or the write fails.
    int buzzerOn();
    int buzzerOff();

    // Read-only views of the handler's state.
    const QList<KeyEntry> &keyEntries() const { return keyMap.keys; }
    const QList<ModifierEntry> &modifierEntries() const { return keyMap.modifiers; }
    QString keyMapFile() const { return confFile; }
    QString buzzerFile() const { return keyMap.buzzerPath; }
    Qt::KeyboardModifiers currentModifiers() const { return modifiers; }

private slots:
    void readKbdData();
    // The device path may name a device again: try to open it.
    void retryKbdDevice();
    // The key map file changed a moment ago: read it anew.
    void reloadKeyMap();

private:
    // The device's side: the records read, the device lost and found again.

    // The device has ended or failed for good: stop listening, release the
    // keys held, close the device, switch off every LED and the buzzer, and
    // wait for the device to come back.
    void hangUp(const char *reason);
    // Starts waiting for the device path to appear, unless already waiting.
    void watchForDevice();
    // Whether the node the path names now may be the keypad again.
    bool mayTakeUp(const DeviceNode &now);

    // The key map's side: read at the start and anew when it changes.

    // The first reading, from the constructor.
    void loadKeyMapAtStart();
    // `map` in force from now on, its LED and buzzer files not open yet.
    void takeKeyMap(const KeyMap &map);
    // The line on standard error of a reading that did not take the map
    // whole (`kept`: what it kept at the start).
    void reportReading(const KeyMapReading &reading, const KeyMap &kept, bool atStart);
    // The key map's settings of the open device, if it is open.
    void applyDeviceSettings();

    // The translation: key events to Qt key events, LEDs and buzzer.

    // One key event (EV_KEY) of the device: an ordinary key's here, a
    // modifier's and a code's without an entry out of line.
    void handleKeyEvent(quint16 code, qint32 value)
    {
        const int entry = codeIndex.entryFor(keyMap, code);
        if (entry <= 0) {
            handleOtherKeyEvent(entry, value);
            return;
        }
        KeyEntry &key = keyMap.keys[entry - 1];
        // 1 is a press, 2 the kernel's auto-repeat; only 0 is a release.
        const bool press = value != 0;
        // A key without levels, up and not released early, has nothing to
        // choose: its own level stays.
        if (!key.downOrder && (key.levels | key.releasedEarly) && !keyGoesDown(key, press))
            return;
        lastKeyCode = key.delivered.qtKey;
        lastUnicode = key.delivered.unicode;
        noteKeyState(key.downOrder, press);
        showKeyState(key.led, key.buzzer, press);
        processKeyEvent(lastUnicode, lastKeyCode, modifiers, press, value == 2);
    }
    // A key event of a key that is up, with levels or released early (out
    // of line: the ordinary key's event stays short): a press takes the
    // level that the modifiers choose, and so does a release that comes
    // without one. False for the release of a key released early, which
    // only follows on the LED and buzzer: the application has had it.
    bool keyGoesDown(KeyEntry &key, bool press);
    // `entry` as KeyCodeIndex gives it: a modifier's, or none.
    void handleOtherKeyEvent(int entry, qint32 value);
    // The records from SYN_DROPPED on up to the next SYN_REPORT, which
    // ends the dropping; the index of the record after it, or `count`.
    int skipDropped(const unsigned char *bytes, int from, int count);
    void pressModifier(ModifierEntry &mod);
    // A key or modifier pressed or released: its LED, and the buzzer if the
    // key is marked for it, follow the key.
    void showKeyState(BrightnessFile &led, bool buzzes, bool press)
    {
        led.write(press);
        buzzer.write(press && buzzes);
    }
    // Releases every key and modifier still down except those that
    // `stillDown` (the kernel's key bits, KEY_CNT of them; 0: none) has
    // down, in the order they went down; `lights`: their LEDs and the
    // buzzer follow, as for a release from the device.
    void releaseKeysDown(const unsigned char *stillDown, bool lights);
    // After events the kernel dropped: the keys held brought in line with
    // the keys the device has down.
    void catchUpWithDevice();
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
    // Every LED and the buzzer that are open switched off.
    void switchOffLights();

    QSocketNotifier *kbdNotifier;
    QString confFile;
    PathWatch *keyMapWatch;   // of confFile, for the handler's life
    bool keyMapInForce;       // a key map has been read, whole or up to an XML error
    bool grabbed;             // the device open now is taken for the server alone
    int kbdFd;
    quint16 lastUnicode;
    int lastKeyCode;
    Qt::KeyboardModifiers modifiers;
    BrightnessFile buzzer; // keyMap.buzzerPath, kept open
    KeyMap keyMap;
    PathWatch *deviceWatch;   // while the device is not open
    quint32 keysDown;         // entries with a downOrder
    quint32 lastDownOrder;    // of the latest press; 0 when nothing is down
    KeyCodeIndex codeIndex;   // of keyMap
    // The first bytes of a record that a stream split, waiting for the rest.
    unsigned char partialRecord[InputRecord::size];
    int partialBytes;
    bool droppingEvents;      // after SYN_DROPPED, up to the next SYN_REPORT
    bool deviceServed;        // the device open now has given bytes
    // While waiting: the node that hung up last, and whether it may be
    // taken up again (a device node whose driver may come back).
    DeviceNode goneNode;
    bool goneNodeMayServe;
};

#endif // AT91SAM926XKBDHANDLER_H
