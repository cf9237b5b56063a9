#ifndef TESTS_KBDPLUGIN_KBDTESTCASES_H
#define TESTS_KBDPLUGIN_KBDTESTCASES_H

// The key map of the handler's and the translation's event tables ('@'
// stands for the folder of its LED and buzzer files), the key events its
// keys deliver, and the translation's table: key events and what they
// deliver and write, run through the translation alone and, in one pass,
// through the handler.

#include "casename.h"
#include "serverkeyevent.h"

#include <Qt>

#include <linux/input-event-codes.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kbdtest {

const int shiftBit = Qt::ShiftModifier;
const int controlBit = Qt::ControlModifier;

const char keyMap[] =
    "<keyboard>\n"
    "  <buzzer><path>@/buzzer</path></buzzer>\n"
    "  <key><scancode>KEY_1</scancode><qtkey>key_1</qtkey><unicode>0x0031</unicode>\n"
    "       <buzzer>on</buzzer><led>@/led1</led></key>\n"
    "  <key><scancode>KEY_2</scancode><qtkey>key_2</qtkey><unicode>0x0032</unicode>\n"
    "       <led>@/led2</led></key>\n"
    "  <key><scancode>KEY_3</scancode><qtkey>key_f1</qtkey></key>\n"
    "  <key><scancode>KEY_1</scancode><qtkey>key_9</qtkey><unicode>0x0039</unicode></key>\n"
    "  <key><scancode>BTN_0</scancode><qtkey>key_a</qtkey><unicode>0x0061</unicode></key>\n"
    "  <key><scancode>KEY_4</scancode><qtkey>key_4</qtkey><led>@/late</led></key>\n"
    "  <key><scancode>KEY_LEFTCTRL</scancode><qtkey>key_control</qtkey></key>\n"
    "  <modifier><scancode>KEY_LEFTSHIFT</scancode><modkey>shift</modkey>\n"
    "       <buzzer>on</buzzer><led>@/ledshift</led></modifier>\n"
    "  <modifier><scancode>KEY_RIGHTSHIFT</scancode><modkey>shift</modkey></modifier>\n"
    "  <modifier><scancode>KEY_LEFTCTRL</scancode><modkey>control</modkey></modifier>\n"
    "</keyboard>\n";

const ServerKeyEvent key1Press{0x31, Qt::Key_1, 0, true, false};
const ServerKeyEvent key1Release{0x31, Qt::Key_1, 0, false, false};
const ServerKeyEvent key2Press{0x32, Qt::Key_2, 0, true, false};
const ServerKeyEvent key2Release{0x32, Qt::Key_2, 0, false, false};
const ServerKeyEvent key2Repeat{0x32, Qt::Key_2, 0, true, true};
// A modifier key's own event: no character, the state after the change.
inline ServerKeyEvent modifierKey(int qtKey, int state, bool press, bool repeat = false)
{
    return ServerKeyEvent{0xFFFF, qtKey, state, press, repeat};
}

struct TranslationCase
{
    const char *name;
    std::vector<std::pair<uint16_t, int32_t>> events; // EV_KEY code, value
    std::vector<ServerKeyEvent> delivered;
    std::string led1, led2, ledShift, buzzer;
};

inline PRINT_CASE_BY_NAME(TranslationCase)

// Brightness files stay open from their first write on, so each file shows
// every write in order.
const TranslationCase translationCases[] = {
    {"key with buzzer flag: press and release",
     {{KEY_1, 1}, {KEY_1, 0}},
     {key1Press, key1Release}, "255\n0\n", "", "", "255\n0\n"},
    {"key without buzzer flag switches the buzzer off",
     {{KEY_2, 1}, {KEY_2, 0}},
     {key2Press, key2Release}, "", "255\n0\n", "", "0\n0\n"},
    {"auto-repeat is a press marked as auto-repeat",
     {{KEY_2, 1}, {KEY_2, 2}, {KEY_2, 2}, {KEY_2, 0}},
     {key2Press, key2Repeat, key2Repeat, key2Release}, "", "255\n255\n255\n0\n", "", "0\n0\n0\n0\n"},
    {"auto-repeat of a modifier key lights it again and changes nothing else",
     {{KEY_LEFTSHIFT, 1}, {KEY_LEFTSHIFT, 2}, {KEY_2, 1}, {KEY_LEFTSHIFT, 2}, {KEY_2, 2},
      {KEY_2, 0}, {KEY_LEFTSHIFT, 0}},
     {modifierKey(Qt::Key_Shift, shiftBit, true), {0x32, Qt::Key_2, shiftBit, true, false},
      {0x32, Qt::Key_2, shiftBit, true, true}, {0x32, Qt::Key_2, shiftBit, false, false},
      modifierKey(Qt::Key_Shift, 0, false)},
     "", "255\n255\n0\n", "255\n255\n255\n0\n", "255\n255\n0\n255\n0\n0\n0\n"},
    {"auto-repeat of a modifier whose bit another one cleared",
     {{KEY_LEFTSHIFT, 1}, {KEY_RIGHTSHIFT, 1}, {KEY_RIGHTSHIFT, 0}, {KEY_LEFTSHIFT, 2}, {KEY_2, 1}},
     {modifierKey(Qt::Key_Shift, shiftBit, true), modifierKey(Qt::Key_Shift, shiftBit, true),
      modifierKey(Qt::Key_Shift, 0, false), key2Press},
     "", "255\n", "255\n255\n", "255\n0\n0\n255\n0\n"},
    {"any non-zero value is a press",
     {{KEY_2, 0x10000}, {KEY_2, -1}},
     {key2Press, key2Press}, "", "255\n255\n", "", "0\n0\n"},
    {"code in neither list only switches the buzzer off",
     {{KEY_1, 1}, {KEY_9, 1}, {KEY_9, 0}},
     {key1Press}, "255\n", "", "", "255\n0\n0\n"},
    {"the buzzer stays on until an event switches it off",
     {{KEY_1, 1}, {KEY_2, 1}},
     {key1Press, key2Press}, "255\n", "255\n", "", "255\n0\n"},
    {"modifier bits ride on the keys while it is held",
     {{KEY_LEFTSHIFT, 1}, {KEY_2, 1}, {KEY_2, 0}, {KEY_LEFTSHIFT, 0}, {KEY_2, 1}},
     {modifierKey(Qt::Key_Shift, shiftBit, true), {0x32, Qt::Key_2, shiftBit, true, false},
      {0x32, Qt::Key_2, shiftBit, false, false}, modifierKey(Qt::Key_Shift, 0, false), key2Press},
     "", "255\n0\n255\n", "255\n0\n", "255\n0\n0\n0\n0\n"},
    {"releasing one modifier clears bits another still holds",
     {{KEY_LEFTSHIFT, 1}, {KEY_RIGHTSHIFT, 1}, {KEY_RIGHTSHIFT, 0}, {KEY_2, 1}},
     {modifierKey(Qt::Key_Shift, shiftBit, true), modifierKey(Qt::Key_Shift, shiftBit, true),
      modifierKey(Qt::Key_Shift, 0, false), key2Press},
     "", "255\n", "255\n", "255\n0\n0\n0\n"},
    {"a code in both lists is a modifier only",
     {{KEY_LEFTCTRL, 1}, {KEY_2, 1}, {KEY_LEFTCTRL, 0}, {KEY_2, 0}},
     {modifierKey(Qt::Key_Control, controlBit, true), {0x32, Qt::Key_2, controlBit, true, false},
      modifierKey(Qt::Key_Control, 0, false), key2Release},
     "", "255\n0\n", "", "0\n0\n0\n0\n"},
    {"key without LED or character",
     {{KEY_3, 1}, {KEY_3, 0}},
     {{0xFFFF, Qt::Key_F1, 0, true, false}, {0xFFFF, Qt::Key_F1, 0, false, false}},
     "", "", "", "0\n0\n"},
    {"16-bit code above 255",
     {{BTN_0, 1}},
     {{0x61, Qt::Key_A, 0, true, false}}, "", "", "", "0\n"},
};

} // namespace kbdtest

#endif
