#include "skeleton.h"
#include "kbdconstants.h"
#include "keymapview.h"
#include "keynames.h"
#include "removalonsignal.h"

#include <QByteArray>
#include <Qt>

#include <ctype.h>
#include <stdio.h>
#include <string.h>

namespace {

const char rootEnd[] = "</keyboard>\n";

struct NamePair
{
    const char *scancode;
    const char *name;
};

// The modifier keys of a PC keyboard.
const NamePair modifierKeys[] = {
    { "KEY_LEFTSHIFT", "shift" }, { "KEY_RIGHTSHIFT", "shift" },
    { "KEY_LEFTCTRL", "control" }, { "KEY_RIGHTCTRL", "control" },
    { "KEY_LEFTALT", "alt" }, { "KEY_RIGHTALT", "alt" },
    { "KEY_LEFTMETA", "meta" }, { "KEY_RIGHTMETA", "meta" },
};

// Scancodes of a keypad or keyboard whose Qt key is named otherwise; the
// others have the Qt key of their own name (KEY_F1, key_f1), the keypad's
// that of the main keys' (KEY_KP7, key_7). A panel has no media keys.
const NamePair otherQtKeys[] = {
    { "KEY_ESC", "key_escape" }, { "KEY_ENTER", "key_return" },
    { "KEY_LEFTBRACE", "key_bracketleft" }, { "KEY_RIGHTBRACE", "key_bracketright" },
    { "KEY_GRAVE", "key_quoteleft" }, { "KEY_DOT", "key_period" }, { "KEY_KPDOT", "key_period" },
    { "KEY_KPLEFTPAREN", "key_parenleft" }, { "KEY_KPRIGHTPAREN", "key_parenright" },
    { "KEY_SYSRQ", "key_sysreq" },
    { "KEY_COMPOSE", "key_multi_key" }, { "KEY_MUTE", "key_volumemute" },
};

// The characters that Qt gives the keys of control characters.
const struct { int qtKey; unsigned unicode; } controlCharacters[] = {
    { Qt::Key_Escape, 0x1B }, { Qt::Key_Return, 0x0D }, { Qt::Key_Enter, 0x0D },
    { Qt::Key_Tab, 0x09 }, { Qt::Key_Backspace, 0x08 },
};

const char *lookUp(const NamePair *pairs, int count, const char *scancode)
{
    for (int i = 0; i < count; ++i) {
        if (strcmp(scancode, pairs[i].scancode) == 0)
            return pairs[i].name;
    }
    return 0;
}

// The Qt key name of a scancode name into `name`; false when there is none.
bool obviousQtKey(const char *scancode, char (&name)[32])
{
    const int others = int(sizeof otherQtKeys / sizeof otherQtKeys[0]);
    if (const char *other = lookUp(otherQtKeys, others, scancode)) {
        snprintf(name, sizeof name, "%s", other);
        return true;
    }
    if (strncmp(scancode, "KEY_", 4) != 0)
        return false;
    const char *stem = scancode + 4;
    if (strncmp(stem, "KP", 2) == 0 && stem[2])
        stem += 2;
    snprintf(name, sizeof name, "key_%s", stem);
    return qtKeyFromName(name) != Qt::Key_unknown; // the lookup ignores the case
}

// The character a key types; noCharacter for none.
unsigned characterOf(int qtKey)
{
    const int controls = int(sizeof controlCharacters / sizeof controlCharacters[0]);
    for (int i = 0; i < controls; ++i) {
        if (controlCharacters[i].qtKey == qtKey)
            return controlCharacters[i].unicode;
    }
    if (qtKey >= 'A' && qtKey <= 'Z')
        return unsigned(qtKey - 'A' + 'a');
    if (qtKey >= 0x20 && qtKey < 0x7F)
        return unsigned(qtKey);
    return noCharacter;
}

// The ending signals are held off while an entry is written, so that they
// never cut into one.
void beginEntry()
{
    holdEndingSignals();
}

void endEntry()
{
    fflush(stdout);
    releaseEndingSignals();
}

} // namespace

void beginSkeleton()
{
    beginEntry();
    fputs("<keyboard>\n", stdout);
    endEntry();
    writeOnSignal(rootEnd);
}

void writeSkeletonEntry(int code)
{
    const QByteArray scancode = scancodeName(code);
    const int modifiers = int(sizeof modifierKeys / sizeof modifierKeys[0]);
    const char *modifier = lookUp(modifierKeys, modifiers, scancode.constData());
    char qtKey[32];
    const bool known = !scancode.isEmpty() && !modifier && obviousQtKey(scancode.constData(), qtKey);
    beginEntry();
    if (scancode.isEmpty()) {
        printf("    <!-- scancode %d has no name in the driver's table: no entry can map it -->\n",
               code);
    } else if (modifier) {
        printf("    <modifier>\n        <scancode>%s</scancode>\n        <modkey>%s</modkey>\n"
               "    </modifier>\n", scancode.constData(), modifier);
    } else if (!known) {
        printf("    <key>\n        <scancode>%s</scancode>\n"
               "        <!-- no Qt key of this name: add <qtkey>key_...</qtkey> -->\n    </key>\n",
               scancode.constData());
    } else {
        for (char *c = qtKey; *c; ++c)
            *c = char(tolower((unsigned char)*c));
        printf("    <key>\n        <scancode>%s</scancode>\n        <qtkey>%s</qtkey>\n",
               scancode.constData(), qtKey);
        const unsigned character = characterOf(qtKeyFromName(qtKey));
        if (character != noCharacter)
            printf("        <unicode>0x%04x</unicode>\n", character);
        printf("    </key>\n");
    }
    endEntry();
}

void endSkeleton()
{
    writeOnSignal(QByteArray());
    beginEntry();
    fputs(rootEnd, stdout);
    endEntry();
}
