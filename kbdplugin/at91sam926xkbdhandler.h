#ifndef AT91SAM926XKBDHANDLER_H
#define AT91SAM926XKBDHANDLER_H

#include "brightness.h"
#include "devicenode.h"
#include "inputrecord.h"
#include "kbdentries.h"
#include "keymap.h"
#include "keytranslator.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QWSKeyboardHandler>

class PathWatch;
class QSocketNotifier;

// Keyboard handler of the panel's keypad for the QWS server.
//
// Owns the keypad's event device and its key map for their whole life.
// Reads Linux input events from the device (all whole records waiting, up
// to a bounded batch, per notification; a record that a stream hands over
// in two reads is put together again) and hands the key events to its
// KeyTranslator, which translates them through the XML key map and keeps
// the modifier state; the handler carries out what it decides: the Qt key
// events, a key's LED lit while the key is held, the buzzer sounding while
// a key marked for it is held.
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
        const int i = translator.map().modifierFor(code);
        return i < 0 ? 0 : &translator.map().modifiers[i];
    }
    KeyEntry *findKey(quint16 code)
    {
        const int i = translator.map().keyFor(code);
        return i < 0 ? 0 : &translator.map().keys[i];
    }

    // Switch the buzzer on or off; 0 when written, -1 when there is no
    // buzzer path, its file cannot be opened or the write fails.
    int buzzerOn();
    int buzzerOff();

    // Read-only views of the handler's state.
    const KeyMap &keyMap() const { return translator.map(); }
    const QList<KeyEntry> &keyEntries() const { return translator.map().keys; }
    const QList<ModifierEntry> &modifierEntries() const { return translator.map().modifiers; }
    QString keyMapFile() const { return confFile; }
    QString buzzerFile() const { return translator.map().buzzerPath; }
    Qt::KeyboardModifiers currentModifiers() const { return translator.currentModifiers(); }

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

    // The translation's actions (see KeyTranslator), carried out here.
    friend class KeyTranslator;

    void deliverKey(int unicode, int qtKey, Qt::KeyboardModifiers state, bool press,
                    bool autoRepeat)
    {
        processKeyEvent(unicode, qtKey, state, press, autoRepeat);
    }
    void showKeyState(BrightnessFile &led, bool buzzes, bool press)
    {
        led.write(press);
        buzzer.write(press && buzzes);
    }
    void silenceBuzzer() { buzzer.off(); }

    // The records from SYN_DROPPED on up to the next SYN_REPORT, which
    // ends the dropping; the index of the record after it, or `count`.
    int skipDropped(const unsigned char *bytes, int from, int count);
    // After events the kernel dropped: the keys held brought in line with
    // the keys the device has down.
    void catchUpWithDevice();
    // Every LED and the buzzer that are open switched off.
    void switchOffLights();

    QSocketNotifier *kbdNotifier;
    QString confFile;
    PathWatch *keyMapWatch;   // of confFile, for the handler's life
    bool keyMapInForce;       // a key map has been read, whole or up to an XML error
    bool grabbed;             // the device open now is taken for the server alone
    int kbdFd;
    BrightnessFile buzzer; // the key map's buzzerPath, kept open
    KeyTranslator translator;
    PathWatch *deviceWatch;   // while the device is not open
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
