#include "at91sam926xkbdhandler.h"
#include "descriptors.h"
#include "kbdconstants.h"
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

// Whole records taken in one read per notification: a held key, a scanner
// or a burst of key events costs one pass of the event loop per batch
// instead of one per record (and one more for each record's EV_SYN).
const int maxEventsPerRead = 32;

// EV_SYN and two of its codes: the end of a report, and the kernel's word
// that it dropped events because the reader was too slow.
const quint16 inputSyncEvent = EV_SYN;
const quint16 syncReport = SYN_REPORT;
const quint16 syncDropped = SYN_DROPPED;

const char *kbdDevicePath()
{
    const char *device = ::getenv(kbdDeviceVariable);
    return device ? device : defaultKbdDevice;
}

// The keypad is never a controlling terminal (a keypad behind a serial
// bridge is a tty, whose hang-up would then end the server).
int openDevice(const char *path)
{
    return panelOpenCloseOnExec(path, O_RDWR | O_NOCTTY);
}

// "3 keys and 1 modifier".
QByteArray entryCount(const KeyMap &map)
{
    const int keys = map.keys.size();
    const int modifiers = map.modifiers.size();
    return QByteArray::number(keys) + (keys == 1 ? " key and " : " keys and ")
           + QByteArray::number(modifiers) + (modifiers == 1 ? " modifier" : " modifiers");
}

// An entry's LED, if it is open, switched off; closed.
struct SwitchOffLed
{
    template <class Entry>
    void operator()(Entry &entry)
    {
        if (entry.led.isOpen())
            entry.led.off();
    }
};
struct CloseLed
{
    template <class Entry>
    void operator()(Entry &entry)
    {
        if (entry.led.isOpen())
            entry.led.close();
    }
};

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
      deviceWatch(0),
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
    const char *conf = ::getenv(keyMapFileVariable);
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
    CloseLed close;
    translator.map().forEachEntry(close);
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
            translator.keyEvent(*this, event.code, event.value);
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
    translator.releaseKeysDown(*this, 0, false);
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

void AT91SAM926xKbdHandler::catchUpWithDevice()
{
    droppingEvents = false;
    unsigned char down[KeyTranslator::keyBitBytes];
    memset(down, 0, sizeof down);
    // A stream (a FIFO, a pty) cannot tell: then nothing counts as down,
    // and nothing stays held for a release that may be lost.
    const bool known = ::ioctl(kbdFd, EVIOCGKEY(sizeof down), down) >= 0;
    translator.catchUpWith(*this, down, known);
}

void AT91SAM926xKbdHandler::switchOffLights()
{
    SwitchOffLed switchOff;
    translator.map().forEachEntry(switchOff);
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
    translator.takeKeyMap(map);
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
    const QList<int> held = translator.codesDown();
    // As at a hang-up; the new map's files are opened at their first write.
    translator.releaseKeysDown(*this, 0, false);
    switchOffLights();
    buzzer.close();
    takeKeyMap(map);
    translator.markReleasedEarly(held);
    keyMapInForce = true;
    applyDeviceSettings();
    qWarning("AT91SAM926xKbdHandler: key map %s loaded: %s", QFile::encodeName(confFile).constData(),
             entryCount(translator.map()).constData());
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
    const KeyMap &keyMap = translator.map();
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
