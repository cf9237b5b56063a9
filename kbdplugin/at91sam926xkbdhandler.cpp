#include "at91sam926xkbdhandler.h"
#include "descriptors.h"
#include "pathwatch.h"

#include <QByteArray>
#include <QFile>
#include <QSocketNotifier>
#include <QtGlobal>

#include <errno.h>
#include <fcntl.h>
#include <linux/input.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

const char defaultKeyMapFile[] = "/etc/at91sam9263xKbd.xml";
const char defaultKbdDevice[] = "/dev/input/event0";

// Whole records taken in one read per notification: a held key, a scanner
// or a burst of key events costs one pass of the event loop per batch
// instead of one per record (and one more for each record's EV_SYN).
const int maxEventsPerRead = 32;

// EV_SYN and two of its codes: the end of a report, and the kernel's word
// that it dropped events because the reader was too slow.
const quint16 inputSyncEvent = EV_SYN;
const quint16 syncReport = SYN_REPORT;
const quint16 syncDropped = SYN_DROPPED;

// The kernel's key state: one bit per key and button code.
const int keyBitBytes = (KEY_MAX + 1) / 8;

bool keyBitSet(const unsigned char *bits, int code)
{
    return code >= 0 && code <= KEY_MAX && (bits[code / 8] & (1 << (code % 8)));
}

const char *kbdDevicePath()
{
    const char *device = ::getenv("AT91SAM926x_KBD_DEV");
    return device ? device : defaultKbdDevice;
}

// The keypad is never a controlling terminal (a keypad behind a serial
// bridge is a tty, whose hang-up would then end the server).
int openDevice(const char *path)
{
    return panelOpenCloseOnExec(path, O_RDWR | O_NOCTTY);
}

// The Qt key that a modifier key is delivered as, by the first of its bits
// in this order; 0 for a modifier that holds no bit down (nothing to tell).
// Qt has no key for the keypad modifier: a modifier key that holds only
// that bit is delivered as Qt::Key_unknown, which widgets pass over, so
// that the application still learns of the change when it happens and not
// one key later.
int modifierQtKey(quint32 modKey)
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

const int noUnicode = 0xFFFF;

// "3 keys and 1 modifier".
QByteArray entryCount(const KeyMap &map)
{
    const int keys = map.keys.size();
    const int modifiers = map.modifiers.size();
    return QByteArray::number(keys) + (keys == 1 ? " key and " : " keys and ")
           + QByteArray::number(modifiers) + (modifiers == 1 ? " modifier" : " modifiers");
}

template <class Entry>
void switchOffOpen(QList<Entry> &entries)
{
    for (int i = 0; i < entries.size(); ++i) {
        if (entries.at(i).led.isOpen())
            entries[i].led.off();
    }
}

template <class Entry>
void closeAll(QList<Entry> &entries)
{
    for (int i = 0; i < entries.size(); ++i) {
        if (entries.at(i).led.isOpen())
            entries[i].led.close();
    }
}

} // namespace

AT91SAM926xKbdHandler::AT91SAM926xKbdHandler()
    : QObject(),
      QWSKeyboardHandler(),
      kbdNotifier(0),
      confFile(QString::fromAscii(defaultKeyMapFile)),
      keyMapWatch(0),
      keyMapInForce(false),
      grabbed(false),
      kbdFd(-1),
      lastUnicode(0xFFFF),
      lastKeyCode(0),
      modifiers(Qt::NoModifier),
      deviceWatch(0),
      keysDown(0),
      lastDownOrder(0),
      partialBytes(0),
      droppingEvents(false),
      deviceServed(false),
      goneNodeMayServe(false)
{
    if (openKbdDevice() != 0) {
        // Qt's own handlers say so too; the keypad may still be plugged in.
        qWarning("AT91SAM926xKbdHandler: cannot open keyboard device %s: %s; waiting for it",
                 kbdDevicePath(), strerror(errno));
        watchForDevice();
    }
    loadKeyMapAtStart();
}

AT91SAM926xKbdHandler::~AT91SAM926xKbdHandler()
{
    // A key held as the server ends (a restart of the runtime, a "restart"
    // key that also sounds the buzzer) must not leave its LED lit or the
    // buzzer sounding with nobody left to switch them off.
    switchOffLights();
    closeKbdDevice();
}

int AT91SAM926xKbdHandler::openKbdDevice()
{
    closeKbdDevice();

    // The names are the file system's bytes, as Qt takes file names.
    const char *conf = ::getenv("AT91SAM926x_KBD_CONF_FILE");
    confFile = QFile::decodeName(QByteArray(conf ? conf : defaultKeyMapFile));

    const int fd = openDevice(kbdDevicePath());
    if (fd < 0)
        return -1;

    kbdFd = fd;
    kbdNotifier = new QSocketNotifier(kbdFd, QSocketNotifier::Read, this);
    connect(kbdNotifier, SIGNAL(activated(int)), this, SLOT(readKbdData()));
    applyDeviceSettings();
    if (deviceWatch) {
        // This may run from the watch's own signal.
        deviceWatch->deleteLater();
        deviceWatch = 0;
    }
    goneNode = DeviceNode();
    return 0;
}

void AT91SAM926xKbdHandler::closeKbdDevice()
{
    if (kbdFd >= 0) {
        ::close(kbdFd); // lets go of a grab too
        kbdFd = -1;
    }
    grabbed = false;
    // A device that comes back may bring its LEDs back as new files (a USB
    // keypad replugged): each is opened afresh at its next write.
    buzzer.close();
    closeAll(keyMap.keys);
    closeAll(keyMap.modifiers);
    if (kbdNotifier) {
        delete kbdNotifier;
        kbdNotifier = 0;
    }
    // The next device starts at a record of its own.
    partialBytes = 0;
    droppingEvents = false;
    deviceServed = false;
}

int AT91SAM926xKbdHandler::buzzerOn()
{
    return buzzer.on() ? 0 : -1;
}

int AT91SAM926xKbdHandler::buzzerOff()
{
    return buzzer.off() ? 0 : -1;
}

void AT91SAM926xKbdHandler::readKbdData()
{
    unsigned char bytes[maxEventsPerRead * InputRecord::size];
    // A stream (a pty, a FIFO, a serial bridge) may hand a record over in
    // two reads; an event device never splits one, and then this is empty.
    const unsigned kept = unsigned(partialBytes);
    if (kept)
        memcpy(bytes, partialRecord, kept);
    const ssize_t n = ::read(kbdFd, bytes + kept, sizeof(bytes) - kept);
    if (n <= 0) {
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            return;
        // The device went away (driver unbound, keypad unplugged): it stays
        // readable for ever, so keep it and every pass of the event loop
        // would come straight back here.
        hangUp(n == 0 ? "end of file" : strerror(errno));
        return;
    }
    deviceServed = true;

    const unsigned have = kept + unsigned(n);
    const unsigned whole = have / InputRecord::size * InputRecord::size;
    partialBytes = int(have - whole);
    if (partialBytes)
        memcpy(partialRecord, bytes + whole, size_t(partialBytes));

    const int count = int(whole / InputRecord::size);
    int i = droppingEvents ? skipDropped(bytes, 0, count) : 0;
    for (; i < count; ++i) {
        const InputRecord event = decodeInputRecord(bytes + i * InputRecord::size);
        // EV_MSC (a USB keyboard's or matrix keypad's MSC_SCAN before every
        // press and release, whose code would read as KEY_3), EV_LED, EV_REP
        // and the rest are passed over.
        if (event.type == inputKeyEvent)
            handleKeyEvent(event.code, event.value);
        else if (event.type == inputSyncEvent && event.code == syncDropped)
            i = skipDropped(bytes, i + 1, count) - 1;
    }
}

int AT91SAM926xKbdHandler::skipDropped(const unsigned char *bytes, int from, int count)
{
    // What comes between is a part of what was lost.
    droppingEvents = true;
    for (int i = from; i < count; ++i) {
        const InputRecord event = decodeInputRecord(bytes + i * InputRecord::size);
        if (event.type == inputSyncEvent && event.code == syncReport) {
            catchUpWithDevice();
            return i + 1;
        }
    }
    return count;
}

void AT91SAM926xKbdHandler::hangUp(const char *reason)
{
    qWarning("AT91SAM926xKbdHandler: keyboard device closed: %s", reason);

    // The notifier is the sender of the signal being handled: disable it now
    // and let the event loop delete it.
    if (kbdNotifier) {
        kbdNotifier->setEnabled(false);
        kbdNotifier->deleteLater();
        kbdNotifier = 0;
    }

    // No release will ever come for a key held now (a real kernel's evdev
    // fails the read before handing out the releases it queued as the
    // device went): the application must not keep it held, nothing may
    // stay lit or sound.
    releaseKeysDown(0, false);
    switchOffLights();

    const DeviceNode gone = DeviceNode::ofDescriptor(kbdFd);
    // A device node (a static /dev, where the node stays while its driver
    // is unbound) serves a device again once it opens; one that failed
    // before it gave a byte must be seen not to open first, or a node that
    // always hangs up at once would be taken up every second.
    const bool mayServe = gone.isCharacterDevice() && deviceServed;
    closeKbdDevice();
    goneNode = gone;
    goneNodeMayServe = mayServe;
    watchForDevice();

    // The path may name a device already (a link made anew before this read
    // failed, a driver bound again): the watch would not see it come.
    retryKbdDevice();
}

void AT91SAM926xKbdHandler::watchForDevice()
{
    if (deviceWatch)
        return;
    deviceWatch = new PathWatch(QByteArray(kbdDevicePath()), PathWatch::device, this);
    connect(deviceWatch, SIGNAL(changed()), this, SLOT(retryKbdDevice()));
}

bool AT91SAM926xKbdHandler::mayTakeUp(const DeviceNode &now)
{
    if (!now.sameAs(goneNode))
        return true;
    // The node that hung up: a file or FIFO at its end would hang up again
    // at once.
    if (!now.isCharacterDevice())
        return false;
    if (goneNodeMayServe)
        return true;
    const int fd = openDevice(kbdDevicePath());
    if (fd >= 0)
        ::close(fd);
    else
        goneNodeMayServe = true; // its driver is gone; it serves when it opens
    return false;
}

void AT91SAM926xKbdHandler::retryKbdDevice()
{
    if (kbdFd >= 0)
        return;
    if (goneNode.known && !mayTakeUp(DeviceNode::atPath(kbdDevicePath())))
        return;
    if (openKbdDevice() != 0)
        return;
    qWarning("AT91SAM926xKbdHandler: keyboard device %s opened", kbdDevicePath());
}

void AT91SAM926xKbdHandler::handleOtherKeyEvent(int entry, qint32 value)
{
    if (!entry) {
        buzzer.off();
        return;
    }
    ModifierEntry &mod = keyMap.modifiers[-entry - 1];
    if (value == 2) {
        // Held already: nothing changes. A Qt client turns a modifier key's
        // own bit around in its key event, so a repeat delivered would read
        // as the modifier let go. One released early stays dark.
        if (!mod.releasedEarly)
            showKeyState(mod.led, mod.buzzer, true);
    } else if (value != 0) {
        pressModifier(mod);
    } else if (!mod.downOrder && mod.releasedEarly) {
        // The application has had its release; a second one would read as
        // the modifier pressed.
        mod.releasedEarly = 0;
        showKeyState(mod.led, mod.buzzer, false);
    } else {
        modifiers &= ~mod.modKey;
        noteKeyState(mod.downOrder, false);
        showKeyState(mod.led, mod.buzzer, false);
        if (const int qtKey = modifierQtKey(mod.modKey))
            processKeyEvent(noUnicode, qtKey, modifiers, false, false);
    }
}

bool AT91SAM926xKbdHandler::keyGoesDown(KeyEntry &key, bool press)
{
    if (!press && key.releasedEarly) {
        key.releasedEarly = 0;
        showKeyState(key.led, key.buzzer, false);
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
void AT91SAM926xKbdHandler::pressModifier(ModifierEntry &mod)
{
    mod.releasedEarly = 0;
    modifiers |= Qt::KeyboardModifiers(QFlag(int(mod.modKey)));
    noteKeyState(mod.downOrder, true);
    showKeyState(mod.led, mod.buzzer, true);
    if (const int qtKey = modifierQtKey(mod.modKey))
        processKeyEvent(noUnicode, qtKey, modifiers, true, false);
}

void AT91SAM926xKbdHandler::releaseKeysDown(const unsigned char *stillDown, bool lights)
{
    // Bounded by the key map: each pass releases or keeps one entry, or ends.
    quint32 after = 0; // the place of the last entry kept or released
    for (;;) {
        KeyEntry *key = 0;
        ModifierEntry *mod = 0;
        quint32 first = 0;
        for (int i = 0; i < keyMap.keys.size(); ++i) {
            const quint32 order = keyMap.keys.at(i).downOrder;
            if (order > after && (!first || order < first)) {
                first = order;
                key = &keyMap.keys[i];
            }
        }
        for (int i = 0; i < keyMap.modifiers.size(); ++i) {
            const quint32 order = keyMap.modifiers.at(i).downOrder;
            if (order > after && (!first || order < first)) {
                first = order;
                key = 0;
                mod = &keyMap.modifiers[i];
            }
        }
        if (!first)
            break;
        after = first;
        if (stillDown && keyBitSet(stillDown, mod ? mod->scancode : key->scancode))
            continue;
        if (mod) {
            modifiers &= ~mod->modKey;
            noteKeyState(mod->downOrder, false);
            if (lights)
                showKeyState(mod->led, mod->buzzer, false);
            if (const int qtKey = modifierQtKey(mod->modKey))
                processKeyEvent(noUnicode, qtKey, modifiers, false, false);
        } else {
            // The level of its press.
            lastKeyCode = key->delivered.qtKey;
            lastUnicode = key->delivered.unicode;
            noteKeyState(key->downOrder, false);
            if (lights)
                showKeyState(key->led, key->buzzer, false);
            processKeyEvent(lastUnicode, lastKeyCode, modifiers, false, false);
        }
    }
    if (!stillDown) {
        keysDown = 0;
        lastDownOrder = 0;
        modifiers = Qt::NoModifier;
    }
}

void AT91SAM926xKbdHandler::catchUpWithDevice()
{
    droppingEvents = false;
    unsigned char down[keyBitBytes];
    memset(down, 0, sizeof down);
    // A stream (a FIFO, a pty) cannot tell: then nothing counts as down,
    // and nothing stays held for a release that may be lost.
    const bool known = ::ioctl(kbdFd, EVIOCGKEY(sizeof down), down) >= 0;
    releaseKeysDown(down, true);
    if (!known)
        return;
    // A modifier pressed while events were lost and still held: the keys
    // that follow carry it. A key missed so is not pressed late: its moment
    // has passed (its next auto-repeat delivers it).
    for (int i = 0; i < keyMap.modifiers.size(); ++i) {
        ModifierEntry &mod = keyMap.modifiers[i];
        if (!mod.downOrder && keyBitSet(down, mod.scancode)
            && codeIndex.entryFor(keyMap, mod.scancode) == -(i + 1))
            pressModifier(mod);
    }
}

void AT91SAM926xKbdHandler::switchOffLights()
{
    switchOffOpen(keyMap.keys);
    switchOffOpen(keyMap.modifiers);
    if (buzzer.isOpen())
        buzzer.off();
}

void AT91SAM926xKbdHandler::loadKeyMapAtStart()
{
    // Watched before it is read: a change right after the reading is seen.
    if (!confFile.isEmpty()) {
        keyMapWatch = new PathWatch(QFile::encodeName(confFile), PathWatch::file, this);
        connect(keyMapWatch, SIGNAL(changed()), this, SLOT(reloadKeyMap()));
    }
    KeyMap map;
    KeyMapReading reading;
    if (readKeyMapFile(confFile, map, &reading))
        takeKeyMap(map);
    // Up to an XML error the entries read count, as they always have.
    keyMapInForce = reading.result == KeyMapReading::whole
                    || reading.result == KeyMapReading::stoppedEarly;
    if (reading.result != KeyMapReading::whole)
        reportReading(reading, map, true);
    applyDeviceSettings();
}

void AT91SAM926xKbdHandler::takeKeyMap(const KeyMap &map)
{
    keyMap = map;
    codeIndex.build(keyMap);
    // The new entries are all up; the modifier state stays.
    keysDown = 0;
    lastDownOrder = 0;
    // A buzzer file of another path must not keep the old one's descriptor.
    if (map.buzzerPath != buzzer.path() || map.buzzerPath.isNull() != buzzer.path().isNull())
        buzzer = BrightnessFile(map.buzzerPath);
}

void AT91SAM926xKbdHandler::reloadKeyMap()
{
    // As at the start, the map read is the file's alone (no buzzer path
    // carried over): what a restart would read.
    KeyMap map;
    KeyMapReading reading;
    readKeyMapFile(confFile, map, &reading);
    if (reading.result != KeyMapReading::whole) {
        reportReading(reading, map, false);
        return;
    }

    // The codes held on the keypad now: released for the application
    // here, their release from the keypad is not delivered again.
    QList<int> held;
    for (int i = 0; i < keyMap.keys.size(); ++i) {
        if (keyMap.keys.at(i).downOrder)
            held.append(keyMap.keys.at(i).scancode);
    }
    for (int i = 0; i < keyMap.modifiers.size(); ++i) {
        if (keyMap.modifiers.at(i).downOrder)
            held.append(keyMap.modifiers.at(i).scancode);
    }
    // As at a hang-up; the new map's files are opened at their first write.
    releaseKeysDown(0, false);
    switchOffLights();
    buzzer.close();
    takeKeyMap(map);
    for (int i = 0; i < held.size(); ++i) {
        const int entry = codeIndex.entryFor(keyMap, held.at(i));
        if (entry > 0)
            keyMap.keys[entry - 1].releasedEarly = 1;
        else if (entry < 0)
            keyMap.modifiers[-entry - 1].releasedEarly = 1;
    }
    keyMapInForce = true;
    applyDeviceSettings();
    qWarning("AT91SAM926xKbdHandler: key map %s loaded: %s", QFile::encodeName(confFile).constData(),
             entryCount(keyMap).constData());
}

void AT91SAM926xKbdHandler::reportReading(const KeyMapReading &reading, const KeyMap &kept,
                                          bool atStart)
{
    const QByteArray file = QFile::encodeName(confFile);
    // At the start the entries before an XML error are in force; later
    // the map in force stays, if there is one.
    const QByteArray outcome = atStart && reading.result == KeyMapReading::stoppedEarly
                                   ? entryCount(kept) + " kept"
                               : keyMapInForce ? QByteArray("keeping the key map in force")
                                               : QByteArray("waiting for it");
    if (reading.result == KeyMapReading::stoppedEarly) {
        qWarning("AT91SAM926xKbdHandler: key map %s stops early at line %lld, column %lld (%s); %s",
                 file.constData(), (long long)reading.at.line, (long long)reading.at.column + 1,
                 reading.reason.toLocal8Bit().constData(), outcome.constData());
        return;
    }
    const QString reason = reading.reason.isEmpty() ? QString::fromAscii("no such file") : reading.reason;
    qWarning("AT91SAM926xKbdHandler: cannot read key map %s: %s; %s", file.constData(),
             reason.toLocal8Bit().constData(), outcome.constData());
}

void AT91SAM926xKbdHandler::applyDeviceSettings()
{
    if (kbdFd < 0)
        return;
    if (keyMap.setsRepeat()) {
        // A time the key map leaves out stays the kernel's.
        unsigned int repeat[2];
        bool set = ::ioctl(kbdFd, EVIOCGREP, repeat) == 0;
        if (set) {
            if (keyMap.repeatDelay != KeyMap::notSet)
                repeat[0] = unsigned(keyMap.repeatDelay);
            if (keyMap.repeatPeriod != KeyMap::notSet)
                repeat[1] = unsigned(keyMap.repeatPeriod);
            set = ::ioctl(kbdFd, EVIOCSREP, repeat) == 0;
        }
        if (!set)
            qWarning("AT91SAM926xKbdHandler: cannot set the auto-repeat of keyboard device %s: %s",
                     kbdDevicePath(), strerror(errno));
    }
    if (keyMap.grab == grabbed)
        return;
    if (::ioctl(kbdFd, EVIOCGRAB, long(keyMap.grab ? 1 : 0)) == 0)
        grabbed = keyMap.grab;
    else if (keyMap.grab)
        qWarning("AT91SAM926xKbdHandler: cannot take keyboard device %s for the server alone: %s",
                 kbdDevicePath(), strerror(errno));
}
