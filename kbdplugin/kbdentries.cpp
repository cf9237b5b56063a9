/*
 * Switches the LEDs of key and modifier entries through writeBrightness, and closes an entry's LED
 * descriptor when the entry is destroyed.
 */
#include "kbdentries.h"
#include "brightness.h"

#include <unistd.h>

KeyEntry::KeyEntry()
    : ledFd(-1)
{
}

KeyEntry::~KeyEntry()
{
    // 0 is a valid descriptor; the constructor's -1 means none to close.
    if (ledFd >= 0)
        ::close(ledFd);
}

bool KeyEntry::ledOn()
{
    return writeBrightness(ledPath, ledFd, true);
}

bool KeyEntry::ledOff()
{
    return writeBrightness(ledPath, ledFd, false);
}

// A modKey of 0 holds no modifier bits.
ModifierEntry::ModifierEntry()
    : ledFd(-1), modKey(0)
{
}

ModifierEntry::~ModifierEntry()
{
    if (ledFd >= 0)
        ::close(ledFd);
}

bool ModifierEntry::ledOn()
{
    return writeBrightness(ledPath, ledFd, true);
}

bool ModifierEntry::ledOff()
{
    return writeBrightness(ledPath, ledFd, false);
}
