#include "at91sam926xkbdhandler.h"
#include "closeonexec.h"
#include "devicewatch.h"

#include <QByteArray>
#include <QSocketNotifier>
#include <QtGlobal>

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char defaultKeyMapFile[] = "/etc/at91sam9263xKbd.xml";
const char defaultKbdDevice[] = "/dev/input/event0";

// Whole records taken in one read per notification: a held key, a scanner
// or a burst of key events costs one pass of the event loop per batch
// instead of one per record (and one more for each record's EV_SYN).
const int maxEventsPerRead = 32;

const char *kbdDevicePath()
{
    const char *device = ::getenv("AT91SAM926x_KBD_DEV");
    return device ? device : defaultKbdDevice;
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

} // namespace

AT91SAM926xKbdHandler::AT91SAM926xKbdHandler()
    : QObject(),
      QWSKeyboardHandler(),
      kbdNotifier(0),
      confFile(QString::fromAscii(defaultKeyMapFile)),
      kbdFd(-1),
      lastUnicode(0xFFFF),
      lastKeyCode(0),
      modifiers(Qt::NoModifier),
      deviceWatch(0),
      keysDown(0),
      lastDownOrder(0)
{
    if (openKbdDevice() != 0) {
        // Qt's own handlers say so too; the keypad may still be plugged in.
        qWarning("AT91SAM926xKbdHandler: cannot open keyboard device %s: %s; waiting for it",
                 kbdDevicePath(), strerror(errno));
        watchForDevice();
    }
    loadKeyMap(confFile);
}

AT91SAM926xKbdHandler::~AT91SAM926xKbdHandler()
{
    closeKbdDevice();
    // The members go in reverse order: the modifier entries, then the key
    // entries, each closing its own LED file.
}

int AT91SAM926xKbdHandler::openKbdDevice()
{
    closeKbdDevice();

    const char *conf = ::getenv("AT91SAM926x_KBD_CONF_FILE");
    confFile = QString::fromAscii(conf ? conf : defaultKeyMapFile);

    const int fd = panelOpenCloseOnExec(kbdDevicePath(), O_RDWR);
    if (fd < 0)
        return -1;

    kbdFd = fd;
    kbdNotifier = new QSocketNotifier(kbdFd, QSocketNotifier::Read, this);
    connect(kbdNotifier, SIGNAL(activated(int)), this, SLOT(readKbdData()));
    if (deviceWatch) {
        // This may run from the watch's own signal.
        deviceWatch->deleteLater();
        deviceWatch = 0;
    }
    return 0;
}

void AT91SAM926xKbdHandler::closeKbdDevice()
{
    if (kbdFd >= 0) {
        ::close(kbdFd);
        kbdFd = -1;
    }
    buzzer.close();
    if (kbdNotifier) {
        delete kbdNotifier;
        kbdNotifier = 0;
    }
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
    unsigned char events[maxEventsPerRead * InputRecord::size];
    const ssize_t n = ::read(kbdFd, events, sizeof(events));
    if (n < 0 && (errno == EINTR || errno == EAGAIN))
        return;
    if (n <= 0) {
        // The device went away (driver unbound, keypad unplugged): it stays
        // readable for ever, so keep it and every pass of the event loop
        // would come straight back here.
        hangUp(n == 0 ? "end of file" : strerror(errno));
        return;
    }

    // A trailing part of a record is dropped, as the kernel never splits one.
    const int records = int(n) / InputRecord::size;
    for (int i = 0; i < records; ++i)
        handleEvent(decodeInputRecord(events + i * InputRecord::size));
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
    releaseKeysDown();
    for (int i = 0; i < keyMap.keys.size(); ++i) {
        if (keyMap.keys.at(i).led.isOpen())
            keyMap.keys[i].led.off();
    }
    for (int i = 0; i < keyMap.modifiers.size(); ++i) {
        if (keyMap.modifiers.at(i).led.isOpen())
            keyMap.modifiers[i].led.off();
    }
    if (buzzer.isOpen())
        buzzer.off();

    struct stat gone;
    const bool known = ::fstat(kbdFd, &gone) == 0;
    closeKbdDevice();
    watchForDevice();

    // The path may name a new device already (a link made anew before this
    // read failed): the watch would not see it come. The device that went
    // is not taken again: a file at its end would hang up at once, for
    // ever.
    struct stat now;
    if (known && ::stat(kbdDevicePath(), &now) == 0
        && (now.st_dev != gone.st_dev || now.st_ino != gone.st_ino || now.st_rdev != gone.st_rdev))
        retryKbdDevice();
}

void AT91SAM926xKbdHandler::releaseKeysDown()
{
    // Bounded by the key map: each pass releases one entry or ends.
    while (keysDown > 0) {
        KeyEntry *key = 0;
        ModifierEntry *mod = 0;
        quint32 first = 0;
        for (int i = 0; i < keyMap.keys.size(); ++i) {
            const quint32 order = keyMap.keys.at(i).downOrder;
            if (order && (!first || order < first)) {
                first = order;
                key = &keyMap.keys[i];
            }
        }
        for (int i = 0; i < keyMap.modifiers.size(); ++i) {
            const quint32 order = keyMap.modifiers.at(i).downOrder;
            if (order && (!first || order < first)) {
                first = order;
                key = 0;
                mod = &keyMap.modifiers[i];
            }
        }
        if (mod) {
            modifiers &= ~mod->modKey;
            noteKeyState(mod->downOrder, false);
            if (const int qtKey = modifierQtKey(mod->modKey))
                processKeyEvent(noUnicode, qtKey, modifiers, false, false);
        } else if (key) {
            noteKeyState(key->downOrder, false);
            lastKeyCode = key->qtKey;
            lastUnicode = key->unicode;
            processKeyEvent(lastUnicode, lastKeyCode, modifiers, false, false);
        } else {
            break;
        }
    }
    keysDown = 0;
    lastDownOrder = 0;
    modifiers = Qt::NoModifier;
}

void AT91SAM926xKbdHandler::noteKeyState(quint32 &downOrder, bool press)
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

void AT91SAM926xKbdHandler::watchForDevice()
{
    if (deviceWatch)
        return;
    deviceWatch = new DeviceWatch(QByteArray(kbdDevicePath()), this);
    connect(deviceWatch, SIGNAL(appeared()), this, SLOT(retryKbdDevice()));
}

void AT91SAM926xKbdHandler::retryKbdDevice()
{
    if (kbdFd >= 0 || openKbdDevice() != 0)
        return;
    qWarning("AT91SAM926xKbdHandler: keyboard device %s opened", kbdDevicePath());
}

void AT91SAM926xKbdHandler::handleEvent(const InputRecord &event)
{
    // EV_SYN, EV_MSC (a USB keyboard's or matrix keypad's MSC_SCAN before
    // every press and release, whose code would read as KEY_3), EV_LED,
    // EV_REP and the rest are passed over.
    if (event.type != inputKeyEvent)
        return;

    // 1 is a press, 2 the kernel's auto-repeat; only 0 is a release.
    const bool press = event.value != 0;
    const bool autoRepeat = event.value == 2;

    if (ModifierEntry *mod = findModifier(event.code)) {
        if (press)
            modifiers |= Qt::KeyboardModifiers(QFlag(int(mod->modKey)));
        else
            modifiers &= ~mod->modKey;
        noteKeyState(mod->downOrder, press);
        showKeyState(mod->led, mod->buzzer, press);
        // With the state after the change, as QWS has it: a client takes
        // the modifiers of a key from the key event before it.
        if (const int qtKey = modifierQtKey(mod->modKey))
            processKeyEvent(noUnicode, qtKey, modifiers, press, autoRepeat);
        return;
    }

    KeyEntry *key = findKey(event.code);
    if (!key) {
        buzzer.off();
        return;
    }

    lastKeyCode = key->qtKey;
    lastUnicode = key->unicode;
    noteKeyState(key->downOrder, press);
    showKeyState(key->led, key->buzzer, press);
    processKeyEvent(lastUnicode, lastKeyCode, modifiers, press, autoRepeat);
}

void AT91SAM926xKbdHandler::showKeyState(BrightnessFile &led, bool buzzes, bool press)
{
    led.write(press);
    buzzer.write(press && buzzes);
}
