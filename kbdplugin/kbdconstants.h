#ifndef KBDCONSTANTS_H
#define KBDCONSTANTS_H

// What the keyboard driver and its tool (kbdkeymap) must spell alike.

#include <QtGlobal>

// The character of a key, or of a key's level, that types none.
const quint16 noCharacter = 0xFFFF;

// The environment variables that name the keypad's event device and the
// key map to the handler, read when it is made, and what it takes when
// they are not set.
const char kbdDeviceVariable[] = "AT91SAM926x_KBD_DEV";
const char keyMapFileVariable[] = "AT91SAM926x_KBD_CONF_FILE";
const char defaultKbdDevice[] = "/dev/input/event0";
const char defaultKeyMapFile[] = "/etc/at91sam9263xKbd.xml";

#endif // KBDCONSTANTS_H
