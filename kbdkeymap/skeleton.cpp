#include "skeleton.h"
#include "keymapview.h"
#include "keynames.h"
#include "removalonsignal.h"

#include <QByteArray>
#include <Qt>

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

// Scancodes whose Qt key is named otherwise; the others have the Qt key of
// their own name (KEY_F1, key_f1), the keypad's that of the main keys'
// (KEY_KP7, key_7).
const NamePair otherQtKeys[] = {
    { "KEY_ESC", "key_escape" }, { "KEY_ENTER", "key_return" },
    { "KEY_LEFTBRACE", "key_bracketleft" }, { "KEY_RIGHTBRACE", "key_bracketright" },
    { "KEY_GRAVE", "key_quoteleft" }, { "KEY_DOT", "key_period" }, { "KEY_KPDOT", "key_period" },
    { "KEY_KPLEFTPAREN", "key_parenleft" }, { "KEY_KPRIGHTPAREN", "key_parenright" },
    { "KEY_SYSRQ", "key_sysreq" },
    { "KEY_COMPOSE", "key_multi_key" }, { "KEY_MUTE", "key_volumemute" },
    { "KEY_PLAYPAUSE", "key_mediaplay" }, { "KEY_STOPCD", "key_mediastop" },
    { "KEY_NEXTSONG", "key_medianext" }, { "KEY_PREVIOUSSONG", "key_mediaprevious" },
    { "KEY_RECORD", "key_mediarecord" }, { "KEY_MAIL", "key_launchmail" },
};

// The characters that Qt gives the keys of control characters.
const struct { int qtKey; unsigned unicode; } controlCharacters[] = {
    { Qt::Key_Escape, 0x1B }, { Qt::Key_Return, 0x0D }, { Qt::Key_Enter, 0x0D },
    { Qt::Key_Tab, 0x09 }, { Qt::Key_Backspace, 0x08 },
};

const char *lookUp(const NamePair *pairs, int count, const QByteArray &scancode)
{
    for (int i = 0; i < count; ++i) {
        if (scancode == pairs[i].scancode)
            return pairs[i].name;
    }
    return 0;
}

// The Qt key name of a scancode name; empty when there is none.
QByteArray obviousQtKey(const QByteArray &scancode)
{
    const int others = int(sizeof otherQtKeys / sizeof otherQtKeys[0]);
    if (const char *name = lookUp(otherQtKeys, others, scancode))
        return name;
    if (!scancode.startsWith("KEY_"))
        return QByteArray();
    QByteArray stem = scancode.mid(4).toLower();
    if (stem.startsWith("kp") && stem.size() > 2)
        stem = stem.mid(2);
    const QByteArray name = "key_" + stem;
    return qtKeyFromName(name.constData()) == Qt::Key_unknown ? QByteArray() : name;
}

// The character a key types; 0xFFFF for none.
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
    return 0xFFFF;
}

// What the ending signals write; held off while an entry is written, so
// that they never cut into one.
void writeEntry(const QByteArray &text)
{
    holdEndingSignals();
    fputs(text.constData(), stdout);
    fflush(stdout);
    releaseEndingSignals();
}

} // namespace

void beginSkeleton()
{
    writeEntry("<keyboard>\n");
    writeOnSignal(rootEnd);
}

void writeSkeletonEntry(int code)
{
    const QByteArray scancode = scancodeName(code);
    QByteArray entry;
    if (scancode.isEmpty()) {
        entry = "    <!-- scancode " + QByteArray::number(code)
                + " has no name in the driver's table: no entry can map it -->\n";
        writeEntry(entry);
        return;
    }
    const int modifiers = int(sizeof modifierKeys / sizeof modifierKeys[0]);
    if (const char *modifier = lookUp(modifierKeys, modifiers, scancode)) {
        entry = "    <modifier>\n        <scancode>" + scancode + "</scancode>\n        <modkey>"
                + modifier + "</modkey>\n    </modifier>\n";
        writeEntry(entry);
        return;
    }
    entry = "    <key>\n        <scancode>" + scancode + "</scancode>\n";
    const QByteArray qtKey = obviousQtKey(scancode);
    if (qtKey.isEmpty()) {
        entry += "        <!-- no Qt key of this name: add <qtkey>key_...</qtkey> -->\n";
    } else {
        entry += "        <qtkey>" + qtKey + "</qtkey>\n";
        const unsigned character = characterOf(qtKeyFromName(qtKey.constData()));
        if (character != 0xFFFF) {
            char text[40];
            snprintf(text, sizeof text, "        <unicode>0x%04x</unicode>\n", character);
            entry += text;
        }
    }
    entry += "    </key>\n";
    writeEntry(entry);
}

void endSkeleton()
{
    writeOnSignal(QByteArray());
    writeEntry(rootEnd);
}
