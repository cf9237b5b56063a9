#ifndef AT91SAM926XKBDHANDLER_H
#define AT91SAM926XKBDHANDLER_H

#include "brightness.h"
#include "kbdentries.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QWSKeyboardHandler>

class DeviceWatch;
class QSocketNotifier;

// Keyboard handler of the panel's keypad for the QWS server.
//
// Reads Linux input events from the keypad's event device (all whole records
// waiting, up to a bounded batch, per notification), translates the codes of
// key events through the XML key map into Qt key events, keeps the modifier
// state, lights a key's LED while the key is held and sounds the buzzer while
// a key marked for it is held.
//
// Modifier keys are delivered as key events of their own (Qt::Key_Shift,
// ...) carrying the modifier state after the change, as Qt's own keyboard
// handlers do: a Qt client takes the modifiers of each key from the key
// event before it. Kernel auto-repeat is delivered marked as auto-repeat.
//
// A device that ends or fails is closed with a warning on standard error;
// every key and modifier still held is released for the application. The
// handler then waits for the device path to appear again (as when it cannot
// be opened at start) and reopens it, with the same key map.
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
    // Closes the event device and the buzzer file, deletes the notifier.
    void closeKbdDevice();

    // Replaces the key lists by those of the key map file at `path` and
    // takes its buzzer path, if it has one. False, with nothing changed,
    // when no file exists at `path`.
    bool loadKeyMap(const QString &path);

    // The first entry with this input event code, or 0.
    ModifierEntry *findModifier(quint16 code);
    KeyEntry *findKey(quint16 code);

    // Switch the buzzer on or off; 0 when written, -1 when there is no
    // buzzer path, its file cannot be opened or the write fails.
    int buzzerOn();
    int buzzerOff();

    // Read-only views of the handler's state.
    const QList<KeyEntry> &keyEntries() const { return keyList; }
    const QList<ModifierEntry> &modifierEntries() const { return modifierList; }
    QString keyMapFile() const { return confFile; }
    QString buzzerFile() const { return buzzer.path(); }
    Qt::KeyboardModifiers currentModifiers() const { return modifiers; }

private slots:
    void readKbdData();
    // The device path may name a device again: try to open it.
    void retryKbdDevice();

private:
    // One input event record; only EV_KEY events are looked up.
    void handleEvent(quint16 type, quint16 code, qint32 value);
    // A key or modifier pressed or released: its LED, and the buzzer if the
    // key is marked for it, follow the key.
    void showKeyState(BrightnessFile &led, bool buzzes, bool press);
    // The device has ended or failed for good: stop listening, release the
    // keys held, close the device, switch off every LED and the buzzer, and
    // wait for the device to come back.
    void hangUp(const char *reason);
    // Releases every key and modifier still down, in the order they went
    // down, and clears the modifier state.
    void releaseKeysDown();
    // A key or modifier pressed (value 1 or 2) or released: its place in
    // the order of the keys down.
    void noteKeyState(quint32 &downOrder, bool press);
    // Starts waiting for the device path to appear, unless already waiting.
    void watchForDevice();

    QSocketNotifier *kbdNotifier;
    QString confFile;
    int kbdFd;
    quint16 lastUnicode;
    int lastKeyCode;
    Qt::KeyboardModifiers modifiers;
    BrightnessFile buzzer;
    QList<KeyEntry> keyList;
    QList<ModifierEntry> modifierList;
    DeviceWatch *deviceWatch; // while the device is not open
    quint32 keysDown;         // entries with a downOrder
    quint32 lastDownOrder;    // of the latest press; 0 when nothing is down
};

#endif // AT91SAM926XKBDHANDLER_H
