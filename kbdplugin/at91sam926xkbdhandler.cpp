#include "at91sam926xkbdhandler.h"
#include "closeonexec.h"

#include <QByteArray>
#include <QSocketNotifier>
#include <QtGlobal>

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

namespace {

const char defaultKeyMapFile[] = "/etc/at91sam9263xKbd.xml";
const char defaultKbdDevice[] = "/dev/input/event0";

// The input_event record of the board's 32-bit kernel, little endian:
// time stamp (8 bytes, not used), type (u16), code (u16), value (s32).
const int inputEventSize = 16;

// Whole records taken in one read per notification: a held key, a scanner
// or a burst of key events costs one pass of the event loop per batch
// instead of one per record (and one more for each record's EV_SYN).
const int maxEventsPerRead = 32;

const quint16 evKey = 1; // EV_KEY; the kernel's other types carry no key

quint16 u16At(const unsigned char *p)
{
    return quint16(p[0] | (p[1] << 8));
}

qint32 s32At(const unsigned char *p)
{
    return qint32(quint32(p[0]) | (quint32(p[1]) << 8)
                  | (quint32(p[2]) << 16) | (quint32(p[3]) << 24));
}

} // namespace

AT91SAM926xKbdHandler::AT91SAM926xKbdHandler()
    : QObject(),
      QWSKeyboardHandler(),
      kbdNotifier(0),
      confFile(QString::fromAscii(defaultKeyMapFile)),
      kbdFd(-1),
      lastUnicode(0xFFFF),
      lastKeyCode(0),
      modifiers(Qt::NoModifier)
{
    openKbdDevice();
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

    const char *device = ::getenv("AT91SAM926x_KBD_DEV");
    const int fd = openCloseOnExec(device ? device : defaultKbdDevice, O_RDWR);
    if (fd < 0)
        return -1;

    kbdFd = fd;
    kbdNotifier = new QSocketNotifier(kbdFd, QSocketNotifier::Read, this);
    connect(kbdNotifier, SIGNAL(activated(int)), this, SLOT(readKbdData()));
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

ModifierEntry *AT91SAM926xKbdHandler::findModifier(quint16 code)
{
    for (int i = 0; i < modifierList.size(); ++i) {
        if (modifierList.at(i).scancode == int(code))
            return &modifierList[i];
    }
    return 0;
}

KeyEntry *AT91SAM926xKbdHandler::findKey(quint16 code)
{
    for (int i = 0; i < keyList.size(); ++i) {
        if (keyList.at(i).scancode == int(code))
            return &keyList[i];
    }
    return 0;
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
    unsigned char events[maxEventsPerRead * inputEventSize];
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
    const int records = int(n) / inputEventSize;
    for (int i = 0; i < records; ++i) {
        const unsigned char *event = events + i * inputEventSize;
        handleEvent(u16At(event + 8), u16At(event + 10), s32At(event + 12));
    }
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

    // No release will ever come for a key held now: nothing may stay lit
    // or sound.
    for (int i = 0; i < keyList.size(); ++i) {
        if (keyList.at(i).led.isOpen())
            keyList[i].led.off();
    }
    for (int i = 0; i < modifierList.size(); ++i) {
        if (modifierList.at(i).led.isOpen())
            modifierList[i].led.off();
    }
    if (buzzer.isOpen())
        buzzer.off();

    closeKbdDevice();
}

void AT91SAM926xKbdHandler::handleEvent(quint16 type, quint16 code, qint32 value)
{
    // EV_SYN, EV_MSC (a USB keyboard's or matrix keypad's MSC_SCAN before
    // every press and release, whose code would read as KEY_3), EV_LED,
    // EV_REP and the rest are passed over.
    if (type != evKey)
        return;

    // 1 is a press, 2 the kernel's auto-repeat; only 0 is a release.
    const bool press = value != 0;

    if (ModifierEntry *mod = findModifier(code)) {
        if (press)
            modifiers |= Qt::KeyboardModifiers(QFlag(int(mod->modKey)));
        else
            modifiers &= ~mod->modKey;
        showKeyState(mod->led, mod->buzzer, press);
        return;
    }

    KeyEntry *key = findKey(code);
    if (!key) {
        buzzer.off();
        return;
    }

    lastKeyCode = key->qtKey;
    lastUnicode = key->unicode;
    showKeyState(key->led, key->buzzer, press);
    processKeyEvent(lastUnicode, lastKeyCode, modifiers, press, false);
}

void AT91SAM926xKbdHandler::showKeyState(BrightnessFile &led, bool buzzes, bool press)
{
    led.write(press);
    buzzer.write(press && buzzes);
}
