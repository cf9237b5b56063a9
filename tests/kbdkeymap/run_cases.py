#!/usr/bin/env python3
"""Runs kbdkeymap on small key maps and checks its output, messages and
exit status.

    run_cases.py [--case NAME] GROUP EXAMPLE_MAP -- COMMAND...
    run_cases.py --list GROUP

COMMAND runs the tool (the binary, possibly behind an emulator); the case's
arguments are appended to it. Each case runs in a fresh temporary folder
that holds its key map as "map.xml"; "{T}" in files, arguments and expected
text stands for that folder, "{EXAMPLE}" for the example key map,
"{VERSION}" in expected text for $PANEL_VERSION, the project's version. Of a
case's files, "-" is given as standard input (through a pipe) and "|NAME"
is a FIFO NAME that a writer fills once. The tool's TMPDIR is a folder of
the case's own, which must be empty again when the tool has ended.
"--case" runs one case of the group, "--list" names the group's cases
(caserunner.py).
"""

import os
import re
import signal
import struct
import subprocess
import sys
import tempfile
import threading

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from caserunner import chosen_case, exit_status, only  # noqa: E402
from placeholders import fill, pattern  # noqa: E402


def keymap(*lines):
    """A key map file of the given lines."""
    return "".join(line + "\n" for line in lines)


def event(type_, code, value):
    """The board's 16-byte input event record."""
    return struct.pack("<IIHHi", 0x11223344, 0x55667788, type_, code, value)


def key(code, value):
    return event(1, code, value) + event(0, 0, 0)


EV_MSC = 4
KEY_1, KEY_2, KEY_A, KEY_LEFTSHIFT, KEY_Z, KEY_RIGHTSHIFT, KEY_PROG1 = 2, 3, 30, 42, 44, 54, 148
LED = "/sys/class/leds/"
USAGE = ("usage: kbdkeymap check [--werror] [--files] FILE...\n"
         "       kbdkeymap show [--tsv] FILE\n"
         "       kbdkeymap try [--live] [--events RECORDING] FILE [[+|-]SCANCODE...] [unplug]\n"
         "       kbdkeymap learn [-m FILE] [--skeleton] [DEVICE]\n"
         "       kbdkeymap install [--werror] [--files] FILE [TARGET]\n"
         "       kbdkeymap --version\n")

UNKNOWN_KEY = keymap("<keyboard><key><scancode>KEY_ESCAPE</scancode></key></keyboard>")
UNKNOWN_KEY_ERROR = ("1:37: error: unknown scancode \"KEY_ESCAPE\": the entry never fires; "
                     "did you mean KEY_ESC?\n")

# check: group, name, files ({name: text}), arguments, status, standard
# output, standard error.
CHECK = [
    ("clean example map", {}, ["{EXAMPLE}"], 0, "", ""),
    ("mismatched end tag: where loading stopped, what it kept and which element is open",
     {"map.xml": keymap("<keyboard>",
                        "  <key><scancode>KEY_1</scancode><qtkey>key_1</qtkey></key>",
                        "  <key><scancode>KEY_2</scancode></kye>",
                        "</keyboard>")},
     ["map.xml"], 1,
     "map.xml:3:40: error: XML error: Opening and ending tag mismatch. The <key> of line 3 is not "
     "closed before </kye>. Loading stops here: 1 key and 0 modifiers kept, the <key> of line 3 "
     "dropped\n", ""),
    ("an unclosed key: the next one is read as its child, the root's end tag names it",
     {"map.xml": keymap("<keyboard>",
                        "  <key><scancode>KEY_1</scancode><qtkey>key_1</qtkey>",
                        "  <key><scancode>KEY_2</scancode><qtkey>key_2</qtkey></key>",
                        "</keyboard>")},
     ["map.xml"], 1,
     "map.xml:3:8: warning: <key> is not read inside <key>: ignored\n"
     "map.xml:3:18: warning: <scancode> again in this <key>: the last one counts\n"
     "map.xml:3:41: warning: <qtkey> again in this <key>: the last one counts\n"
     "map.xml:4:12: error: XML error: Opening and ending tag mismatch. The <key> of line 2 is not "
     "closed before </keyboard>. Loading stops here: 1 key and 0 modifiers kept\n", ""),
    ("an & written as it stands: where it is, and how it is written",
     {"map.xml": keymap("<keyboard>",
                        "  <!-- R&D keypad --><key><scancode>KEY_1</scancode><qtkey>key_1</qtkey>"
                        "<led>/leds/a&amp;b</led></key>",
                        "  <key><scancode>KEY_2</scancode><led>/leds/a&b</led></key>",
                        "</keyboard>")},
     ["map.xml"], 1,
     "map.xml:3:{C}: error: XML error: {*} The & of line 3, column 46 starts no entity reference: "
     "write &amp;. Loading stops here: 1 key and 0 modifiers kept, the <key> of line 3 dropped\n",
     ""),
    ("file cut off inside a modifier",
     {"map.xml": keymap("<keyboard>",
                        "  <key><scancode>KEY_1</scancode><qtkey>key_1</qtkey></key>",
                        "  <modifier><scancode>KEY_LEFTSHIFT</scancode>")},
     ["map.xml"], 1,
     "map.xml:4:1: error: XML error: Premature end of document. Loading stops here: "
     "1 key and 0 modifiers kept, the <modifier> of line 3 dropped\n", ""),
    # NUL bytes, as Qt's XML reader meets them: dropped inside a run of text
    # or blanks, the end of the input right after markup, after a dropped
    # NUL and inside a comment, a broken document inside a name.
    ("NULs padding the end after a power cut: the first dropped, the second ends the map",
     {"map.xml": keymap("<keyboard>",
                        "  <key><scancode>KEY_1</scancode><qtkey>key_1</qtkey></key>",
                        "  <key><scancode>KEY_2</scancode>") + "\0" * 16},
     ["map.xml"], 1,
     "map.xml:4:1: warning: NUL byte: the XML reader drops it and reads on\n"
     "map.xml:4:2: error: NUL byte: the XML reader takes it for the end of the file "
     "and reads nothing after it. Loading stops here: 1 key and 0 modifiers kept, "
     "the <key> of line 3 dropped\n", ""),
    ("a NUL right after an entry ends the map there; one in text is dropped",
     {"map.xml": keymap("<keyboard>",
                        "  <key><scancode>KEY_1\0</scancode></key>\0<key><scancode>KEY_2</scancode></key>",
                        "</keyboard>")},
     ["map.xml"], 1,
     "map.xml:2:8: warning: <key> without <qtkey>: it sends Qt::Key_unknown\n"
     "map.xml:2:23: warning: NUL byte: the XML reader drops it and reads on\n"
     "map.xml:2:41: error: NUL byte: the XML reader takes it for the end of the file "
     "and reads nothing after it. Loading stops here: 1 key and 0 modifiers kept\n", ""),
    ("a NUL at the start of a line between entries is dropped: the map loads on",
     {"map.xml": keymap("<keyboard>",
                        "  <key><scancode>KEY_1</scancode><qtkey>key_1</qtkey></key>",
                        "\0  <key><scancode>KEY_2</scancode><qtkey>key_2</qtkey></key>",
                        "</keyboard>")},
     ["map.xml"], 0,
     "map.xml:3:1: warning: NUL byte: the XML reader drops it and reads on\n", ""),
    ("a NUL inside a comment ends the map there",
     {"map.xml": keymap("<keyboard>",
                        "  <key><scancode>KEY_1</scancode><qtkey>key_1</qtkey></key>",
                        "  <!-- a \0 b -->",
                        "  <key><scancode>KEY_2</scancode></key>",
                        "</keyboard>")},
     ["map.xml"], 1,
     "map.xml:3:10: error: NUL byte: the XML reader takes it for the end of the file "
     "and reads nothing after it. Loading stops here: 1 key and 0 modifiers kept\n", ""),
    ("a NUL inside a tag name breaks the map there",
     {"map.xml": keymap("<keyboard>",
                        "  <key><scancode>KEY_1</scancode><qtkey>key_1</qtkey></key>",
                        "  <ke\0y><scancode>KEY_2</scancode></key>",
                        "</keyboard>")},
     ["map.xml"], 1,
     "map.xml:3:6: error: NUL byte inside a name: the XML reader cuts the name there, and the "
     "document is not well-formed. Loading stops here: 1 key and 0 modifiers kept\n", ""),
    ("a NUL as the first byte, before the root's '<': the map is read as UTF-16",
     {"map.xml": "\0" + keymap("<keyboard>",
                               "  <key><scancode>KEY_1</scancode></key>",
                               "</keyboard>")},
     ["map.xml"], 1,
     "map.xml:1:1: error: NUL byte before the first '<': the XML reader takes the file for UTF-16 "
     "and reads no key map from it. Loading stops here: 0 keys and 0 modifiers kept\n", ""),
    ("a UTF-8 byte order mark takes no column",
     {"map.xml": "\ufeff<keyboard><key><scancode>KEY_1</scancode></key>\0</keyboard>\n"},
     ["map.xml"], 1,
     "map.xml:1:16: warning: <key> without <qtkey>: it sends Qt::Key_unknown\n"
     "map.xml:1:48: error: NUL byte: the XML reader takes it for the end of the file "
     "and reads nothing after it. Loading stops here: 1 key and 0 modifiers kept\n", ""),
    ("a key map in UTF-16: its NUL bytes are parts of characters",
     {"map.xml": ("\ufeff" + keymap("<keyboard>",
                                   "  <key><scancode>KEY_1</scancode><qtkey>key_1</qtkey></key>",
                                   "</keyboard>")).encode("utf-16-le")},
     ["map.xml"], 0, "", ""),
    ("empty file", {"map.xml": ""}, ["map.xml"], 1,
     "map.xml:1:1: error: XML error: Premature end of document. Loading stops here: "
     "0 keys and 0 modifiers kept\n", ""),
    ("unknown scancode names, with the nearest name or the rule for numbers",
     {"map.xml": keymap("<keyboard>",
                        "  <key><scancode>KEY_ESCAPE</scancode></key>",
                        "  <key><scancode> key_entre </scancode></key>",
                        "  <key><scancode>30</scancode></key>",
                        "  <key><scancode>KEY_KATAKANA</scancode></key>",
                        "</keyboard>")},
     ["map.xml"], 1,
     "map.xml:2:29: error: unknown scancode \"KEY_ESCAPE\": the entry never fires; did you mean KEY_ESC?\n"
     "map.xml:3:30: error: unknown scancode \"key_entre\": the entry never fires; did you mean KEY_ENTER?\n"
     "map.xml:4:21: error: unknown scancode \"30\": the entry never fires; scancodes are written "
     "by name, such as KEY_1\n"
     "map.xml:5:31: error: unknown scancode \"KEY_KATAKANA\": the entry never fires\n", ""),
    ("unknown Qt key names",
     {"map.xml": keymap("<keyboard>",
                        "  <key><scancode>KEY_1</scancode><qtkey>key_braceright</qtkey></key>",
                        "  <key><scancode>KEY_2</scancode><qtkey>Key_Escpe</qtkey></key>",
                        "  <key><scancode>KEY_3</scancode><qtkey>escape</qtkey></key>",
                        "  <key><scancode>KEY_4</scancode><qtkey>key_unknown</qtkey></key>",
                        "  <key><scancode>KEY_5</scancode><qtkey>key_esc</qtkey></key>",
                        "  <key><scancode>KEY_6</scancode><qtkey>Qt::Key_2</qtkey></key>",
                        "  <key><scancode>KEY_7</scancode><qtkey>key_tba</qtkey></key>",
                        "</keyboard>")},
     ["map.xml"], 1,
     "map.xml:2:56: error: unknown Qt key \"key_braceright\": the key sends Qt::Key_unknown; "
     "did you mean key_araceright?\n"
     "map.xml:3:51: error: unknown Qt key \"Key_Escpe\": the key sends Qt::Key_unknown; "
     "did you mean key_escape?\n"
     "map.xml:4:48: error: unknown Qt key \"escape\": the key sends Qt::Key_unknown; "
     "did you mean key_escape?\n"
     "map.xml:5:53: error: unknown Qt key \"key_unknown\": the key sends Qt::Key_unknown\n"
     "map.xml:6:49: error: unknown Qt key \"key_esc\": the key sends Qt::Key_unknown; "
     "did you mean key_escape?\n"
     "map.xml:7:51: error: unknown Qt key \"Qt::Key_2\": the key sends Qt::Key_unknown; "
     "did you mean key_2?\n"
     "map.xml:8:49: error: unknown Qt key \"key_tba\": the key sends Qt::Key_unknown; "
     "did you mean key_tab?\n", ""),
    ("unknown modifier names",
     {"map.xml": keymap("<keyboard>",
                        "  <modifier><scancode>KEY_LEFTSHIFT</scancode><modkey>sift</modkey></modifier>",
                        "  <modifier><scancode>KEY_LEFTCTRL</scancode><modkey>ctrl</modkey></modifier>",
                        "</keyboard>")},
     ["map.xml"], 1,
     "map.xml:2:60: error: unknown modifier \"sift\": the key holds no modifier down; did you mean shift?\n"
     "map.xml:3:59: error: unknown modifier \"ctrl\": the key holds no modifier down "
     "(one of shift, control, alt, meta, keypad, groupswitch)\n", ""),
    ("unicode texts read differently than they look",
     {"map.xml": keymap("<keyboard>",
                        "  <key><scancode>KEY_1</scancode><unicode>0X1B</unicode><qtkey>key_1</qtkey></key>",
                        "  <key><scancode>KEY_2</scancode><unicode>1b</unicode><qtkey>key_2</qtkey></key>",
                        "  <key><scancode>KEY_3</scancode><unicode>0x1F600</unicode><qtkey>key_3</qtkey></key>",
                        "  <key><scancode>KEY_4</scancode><unicode>0x31;</unicode><qtkey>key_4</qtkey></key>",
                        "  <key><scancode>KEY_5</scancode><unicode>0x000000035</unicode><qtkey>key_5</qtkey></key>",
                        "  <key><scancode>KEY_6</scancode><unicode> 0x00e9 </unicode><qtkey>key_6</qtkey></key>",
                        "</keyboard>")},
     ["map.xml"], 1,
     "map.xml:2:48: error: unicode \"0X1B\" cannot be read: it must be \"0x\" (lower-case x) and "
     "hexadecimal digits, such as 0x0031; ignored\n"
     "map.xml:3:46: error: unicode \"1b\" cannot be read: it must be \"0x\" (lower-case x) and "
     "hexadecimal digits, such as 0x0031; ignored\n"
     "map.xml:4:51: error: unicode \"0x1F600\" has more than 16 bits: only the low 16 are kept, "
     "the key types 0xF600\n"
     "map.xml:5:49: warning: unicode \"0x31;\" is read as 0x0031\n"
     "map.xml:6:55: warning: unicode \"0x000000035\" is read as 0x0003\n", ""),
    ("misspelt child: ignored, and the key has no scancode",
     {"map.xml": keymap("<keyboard>",
                        "  <key>",
                        "    <scnacode>KEY_A</scnacode>",
                        "    <qtkey>key_a</qtkey>",
                        "  </key>",
                        "</keyboard>")},
     ["map.xml"], 1,
     "map.xml:2:8: error: <key> without <scancode>: it never fires\n"
     "map.xml:3:15: warning: <scnacode> is not read inside <key>: ignored; did you mean <scancode>?\n",
     ""),
    ("misspelt entries and children out of their entry: passed over by the driver; "
     "folders of entries and other elements are not",
     {"map.xml": keymap("<keyboard>",
                        "  <kye><scancode>KEY_1</scancode><qtkey>key_1</qtkey></kye>",
                        "  <modifer><scancode>KEY_LEFTSHIFT</scancode><modkey>shift</modkey></modifer>",
                        "  <keys>",
                        "    <key><scancode>KEY_2</scancode><qtkey>key_2</qtkey></key>",
                        "  </keys>",
                        "  <qtkey>key_3</qtkey>",
                        "  <panel><name>front</name></panel>",
                        "</keyboard>")},
     ["--werror", "map.xml"], 1,
     "map.xml:2:8: warning: <kye> is passed over by the driver; did you mean <key>?\n"
     "map.xml:3:12: warning: <modifer> is passed over by the driver; did you mean <modifier>?\n"
     "map.xml:7:10: warning: <qtkey> outside a <key> or <modifier>: ignored\n", ""),
    ("a key without Qt key, relative brightness files, an element where a child's text belongs",
     {"map.xml": keymap("<keyboard>",
                        "  <buzzer><path>buzzer</path></buzzer>",
                        "  <key><scancode>KEY_1</scancode><led>leds/key-1/brightness</led></key>",
                        "  <key><scancode>KEY_2</scancode><qtkey>key_2</qtkey><led><brightness/>/x</led></key>",
                        "  <key><scancode><qtkey>key_3</qtkey>KEY_3</scancode></key>",
                        "</keyboard>")},
     ["map.xml"], 1,
     "map.xml:2:24: warning: brightness file \"buzzer\" is a relative path: the driver looks "
     "for it in the working folder of the QWS server\n"
     "map.xml:3:8: warning: <key> without <qtkey>: it sends Qt::Key_unknown\n"
     "map.xml:3:61: warning: brightness file \"leds/key-1/brightness\" is a relative path: the "
     "driver looks for it in the working folder of the QWS server\n"
     "map.xml:4:72: warning: <led> has no text right after its start tag: ignored\n"
     "map.xml:4:72: warning: <brightness> inside <led> is not read: ignored\n"
     "map.xml:5:8: error: <key> without <scancode>: it never fires\n"
     "map.xml:5:25: warning: <scancode> has no text right after its start tag: ignored\n"
     "map.xml:5:25: warning: <qtkey> inside <scancode> is not read: ignored\n", ""),
    ("children without text and entries without scancode",
     {"map.xml": keymap("<keyboard>",
                        "  <key/>",
                        "  <modifier><scancode></scancode><modkey>shift</modkey></modifier>",
                        "  <key><scancode><!-- the A key -->KEY_A</scancode></key>",
                        "</keyboard>")},
     ["map.xml"], 1,
     "map.xml:2:9: error: <key> without <scancode>: it never fires\n"
     "map.xml:3:13: error: <modifier> without <scancode>: it never fires\n"
     "map.xml:3:34: warning: <scancode> has no text right after its start tag: ignored\n"
     "map.xml:4:8: error: <key> without <scancode>: it never fires\n"
     "map.xml:4:36: warning: <scancode> has no text right after its start tag: ignored\n", ""),
    ("the same scancode twice: the earlier entry takes it",
     {"map.xml": keymap("<keyboard>",
                        "  <key><scancode>KEY_1</scancode><qtkey>key_1</qtkey></key>",
                        "  <key><scancode>key_1</scancode><qtkey>key_9</qtkey></key>",
                        "  <modifier><scancode>KEY_LEFTSHIFT</scancode><modkey>shift</modkey></modifier>",
                        "  <modifier><scancode>KEY_LEFTSHIFT</scancode><modkey>alt</modkey></modifier>",
                        "</keyboard>")},
     ["map.xml"], 1,
     "map.xml:3:24: error: KEY_1 again: the <key> of line 2 takes it, this one never fires\n"
     "map.xml:5:37: error: KEY_LEFTSHIFT again: the <modifier> of line 4 takes it, "
     "this one never fires\n", ""),
    ("a nested key: the first end tag named key ends the entry",
     {"map.xml": keymap("<keyboard>",
                        "  <key><scancode>KEY_1</scancode><qtkey>key_1</qtkey>",
                        "    <key><scancode>KEY_2</scancode></key>",
                        "  </key>",
                        "  <key><scancode>KEY_2</scancode></key>",
                        "</keyboard>")},
     ["map.xml"], 1,
     "map.xml:3:10: warning: <key> is not read inside <key>: ignored\n"
     "map.xml:3:20: warning: <scancode> again in this <key>: the last one counts\n"
     "map.xml:5:24: error: KEY_2 again: the <key> of line 2 takes it, this one never fires\n", ""),
    ("a scancode in both lists works as the modifier only",
     {"map.xml": keymap("<keyboard>",
                        "  <key><scancode>KEY_LEFTCTRL</scancode><qtkey>key_control</qtkey></key>",
                        "  <modifier><scancode>KEY_LEFTCTRL</scancode><modkey>control</modkey></modifier>",
                        "</keyboard>")},
     ["map.xml"], 1,
     "map.xml:2:31: error: KEY_LEFTCTRL is also the scancode of the <modifier> of line 3: "
     "it works as that modifier only, this <key> never fires\n", ""),
    ("buzzer flags without a buzzer path, and flags that are not on or off",
     {"map.xml": keymap("<keyboard>",
                        "  <key><scancode>KEY_1</scancode><buzzer>ON</buzzer><qtkey>key_1</qtkey></key>",
                        "  <modifier><scancode>KEY_LEFTSHIFT</scancode><modkey>shift</modkey>"
                        "<buzzer>on</buzzer></modifier>",
                        "  <key><scancode>KEY_2</scancode><buzzer>yes</buzzer><buzzer>off</buzzer>"
                        "<qtkey>key_2</qtkey></key>",
                        "</keyboard>")},
     ["map.xml"], 0,
     "map.xml:2:45: warning: buzzer \"on\" but the key map names no buzzer <path>: it never sounds\n"
     "map.xml:3:80: warning: buzzer \"on\" but the key map names no buzzer <path>: it never sounds\n"
     "map.xml:4:46: warning: buzzer flag \"yes\" is neither \"on\" nor \"off\": it leaves the flag "
     "as it was\n"
     "map.xml:4:62: warning: <buzzer> again in this <key>: once \"on\", the flag stays on\n", ""),
    ("warnings fail the check with --werror",
     {"map.xml": keymap("<keyboard>",
                        "  <key><scancode>KEY_1</scancode><qtkey>key_1</qtkey><qtkey>key_2</qtkey></key>",
                        "</keyboard>")},
     ["--werror", "map.xml"], 1,
     "map.xml:2:61: warning: <qtkey> again in this <key>: the last one counts\n", ""),
    ("device buzzer without path, with an empty path, with a stray child",
     {"map.xml": keymap("<keyboard>",
                        "  <buzzer><pth>/leds/buzzer</pth></buzzer>",
                        "  <buzzer><path></path></buzzer>",
                        "  <key><scancode>KEY_1</scancode><qtkey>key_1</qtkey></key>",
                        "</keyboard>")},
     ["map.xml"], 0,
     "map.xml:2:11: warning: <buzzer> without <path>: the key map names no buzzer\n"
     "map.xml:2:16: warning: <pth> is not read inside <buzzer>: ignored; did you mean <path>?\n"
     "map.xml:3:24: warning: <path> has no text right after its start tag: the buzzer path "
     "is not read\n", ""),
    ("no entries at all", {"map.xml": keymap("<keyboard>", "  <!-- nothing yet -->", "</keyboard>")},
     ["map.xml"], 1,
     "map.xml:4:1: error: no <key> or <modifier> entries: no key does anything\n", ""),
    ("levels: unknown Qt keys name their level, unreadable characters, a level without its modifier",
     {"map.xml": keymap("<keyboard>",
                        "  <key><scancode>KEY_1</scancode><qtkey>key_1</qtkey>"
                        "<shiftqtkey>key_exclaim</shiftqtkey>",
                        "    <groupswitchqtkey>key_onesupperior</groupswitchqtkey>"
                        "<groupswitchunicode>0XB9</groupswitchunicode></key>",
                        "  <key><scancode>KEY_2</scancode><qtkey>key_2</qtkey><shiftunicode>0x40</shiftunicode>"
                        "<shiftunicode>0x0040</shiftunicode></key>",
                        "  <modifier><scancode>KEY_LEFTSHIFT</scancode><modkey>shift</modkey></modifier>",
                        "</keyboard>")},
     ["map.xml"], 1,
     "map.xml:2:78: error: unknown Qt key \"key_exclaim\": with Shift held the key sends "
     "Qt::Key_unknown; did you mean key_exclam?\n"
     "map.xml:3:40: error: unknown Qt key \"key_onesupperior\": with the group switch held the key "
     "sends Qt::Key_unknown; did you mean key_onesuperior?\n"
     "map.xml:3:40: warning: a group-switch level, but no <modifier> holds groupswitch down: "
     "it is never chosen\n"
     "map.xml:3:83: error: unicode \"0XB9\" cannot be read: it must be \"0x\" (lower-case x) and "
     "hexadecimal digits, such as 0x0031; ignored\n"
     "map.xml:4:101: warning: <shiftunicode> again in this <key>: the last one counts\n", ""),
    ("levels written as the children of a level element, and level children out of a key",
     {"map.xml": keymap("<keyboard>",
                        "  <key><scancode>KEY_1</scancode><qtkey>key_1</qtkey>",
                        "    <shift><qtkey>key_exclam</qtkey></shift></key>",
                        "  <shiftqtkey>key_at</shiftqtkey>",
                        "  <modifier><scancode>KEY_LEFTSHIFT</scancode><modkey>shift</modkey></modifier>",
                        "</keyboard>")},
     ["map.xml"], 0,
     "map.xml:3:12: warning: <shift> is not read inside <key>: ignored; a key's Shift level is "
     "written <shiftqtkey> and <shiftunicode>\n"
     "map.xml:3:19: warning: <qtkey> again in this <key>: the last one counts\n"
     "map.xml:4:15: warning: <shiftqtkey> outside a <key> or <modifier>: ignored\n", ""),
    ("repeat and grab settings that are not read",
     {"map.xml": keymap("<keyboard>",
                        "  <repeat>on<delay>250 ms</delay><period>0</period><dealy>5</dealy></repeat>",
                        "  <grab>yes</grab><grap>on</grap>",
                        "  <period>33</period>",
                        "  <key><scancode>KEY_1</scancode><qtkey>key_1</qtkey></key>",
                        "</keyboard>")},
     ["map.xml"], 0,
     "map.xml:2:14: warning: <repeat> text \"on\" is not \"off\": ignored; <delay> and <period> "
     "set the auto-repeat\n"
     "map.xml:2:27: warning: <delay> \"250 ms\" is not a number of milliseconds: ignored, "
     "the kernel's delay stays\n"
     "map.xml:2:44: warning: <period> 0 switches the kernel's auto-repeat off, as "
     "<repeat>off</repeat> does\n"
     "map.xml:2:59: warning: <dealy> is not read inside <repeat>: ignored; did you mean <delay>?\n"
     "map.xml:3:13: warning: grab flag \"yes\" is neither \"on\" nor \"off\": it leaves the setting "
     "as it was\n"
     "map.xml:3:25: warning: <grap> is passed over by the driver; did you mean <grab>?\n"
     "map.xml:4:11: warning: <period> outside a <repeat>: ignored\n", ""),
    ("several files: each with its own name, all of them checked",
     {"good.xml": keymap("<keyboard><key><scancode>KEY_1</scancode><qtkey>key_1</qtkey></key>"
                         "</keyboard>"),
      "bad.xml": keymap("<keyboard><key><scancode>KEY_ESCAPE</scancode></key></keyboard>")},
     ["good.xml", "bad.xml", "good.xml"], 1,
     "bad.xml:1:37: error: unknown scancode \"KEY_ESCAPE\": the entry never fires; "
     "did you mean KEY_ESC?\n", ""),
    ("brightness files with letters beyond ASCII, by their names, with --files",
     {"map.xml": keymap("<keyboard>",
                        "  <key><scancode>KEY_1</scancode><qtkey>key_1</qtkey><led>{T}/Größe/led-é</led></key>",
                        "  <key><scancode>KEY_2</scancode><qtkey>key_2</qtkey><led>{T}/Größe/fehlt-é</led></key>",
                        "</keyboard>"),
      "Größe/led-é": ""},
     ["--files", "map.xml"], 1,
     "map.xml:3:{C}: error: brightness file {T}/Größe/fehlt-é cannot be written: "
     "No such file or directory\n", ""),
    ("brightness files that cannot be written, with --files",
     {"map.xml": keymap("<keyboard>",
                        "  <buzzer><path>{T}/buzzer</path></buzzer>",
                        "  <key><scancode>KEY_1</scancode><led>{T}/led1</led><qtkey>key_1</qtkey></key>",
                        "  <key><scancode>KEY_2</scancode><led>{T}/missing</led><qtkey>key_2</qtkey></key>",
                        "</keyboard>"),
      "buzzer": "", "led1": ""},
     ["--files", "map.xml"], 1,
     "map.xml:4:{C}: error: brightness file {T}/missing cannot be written: "
     "No such file or directory\n", ""),
    ("missing file", {}, ["missing.xml"], 2, "",
     "kbdkeymap: cannot read missing.xml: No such file or directory\n"),
    ("a folder instead of a file", {"map.xml": keymap("<keyboard/>")}, ["map.xml", "."], 2,
     "map.xml:2:1: error: no <key> or <modifier> entries: no key does anything\n",
     "kbdkeymap: cannot read .: Is a directory\n"),
    ("a folder where an LED's brightness file belongs, FIFOs and devices, with --files",
     {"map.xml": keymap("<keyboard>",
                        "  <buzzer><path>{T}/buzzer</path></buzzer>",
                        "  <key><scancode>KEY_1</scancode><led>{T}/key-1</led><qtkey>key_1</qtkey></key>",
                        "  <key><scancode>KEY_2</scancode><led>{T}</led><qtkey>key_2</qtkey></key>",
                        "  <key><scancode>KEY_3</scancode><led>/dev/null</led><qtkey>key_3</qtkey></key>",
                        "  <key><scancode>KEY_4</scancode><led>{T}/key-1/brightness</led>"
                        "<qtkey>key_4</qtkey></key>",
                        "</keyboard>"),
      "|buzzer": "", "key-1/brightness": ""},
     ["--files", "map.xml"], 1,
     "map.xml:2:{C}: error: {T}/buzzer is a FIFO, not a brightness file: the driver does not wait "
     "for a reader, and drops what it writes while nobody reads\n"
     "map.xml:3:{C}: error: {T}/key-1 is a folder: the LED's brightness file is "
     "{T}/key-1/brightness\n"
     "map.xml:4:{C}: error: {T} is a folder, not a brightness file\n"
     "map.xml:5:{C}: error: /dev/null is a character device, not a brightness file: writes to it "
     "may block, and the driver drops those\n", ""),
    # Files that can be read only once.
    ("standard input as /dev/stdin", {"-": UNKNOWN_KEY}, ["/dev/stdin"], 1,
     "/dev/stdin:" + UNKNOWN_KEY_ERROR, ""),
    ("standard input as -", {"-": UNKNOWN_KEY}, ["-"], 1,
     "<stdin>:" + UNKNOWN_KEY_ERROR, ""),
    ("a FIFO", {"|map.xml": UNKNOWN_KEY}, ["map.xml"], 1, "map.xml:" + UNKNOWN_KEY_ERROR, ""),
    ("standard input twice", {"-": UNKNOWN_KEY}, ["-", "-"], 2, "",
     "kbdkeymap: standard input can be read only once\n"),
    ("standard input twice, once by its name", {"-": UNKNOWN_KEY}, ["-", "/dev/stdin"], 2, "",
     "kbdkeymap: standard input can be read only once\n"),
    ("no file given", {}, [], 2, "", USAGE),
    ("unknown option", {}, ["--pedantic", "map.xml"], 2, "", None),
]

# The other commands: group, name, files, arguments, standard input
# records (for learn, through a FIFO given as the device), status,
# standard output (lines that must appear in this order, or the whole
# output when it ends in a newline), standard error.
TWO_KEYS = keymap(
    "<keyboard>",
    "  <buzzer><path>/leds/buzzer</path></buzzer>",
    "  <key><scancode>KEY_A</scancode><qtkey>key_a</qtkey><unicode>0x0061</unicode>",
    "       <led>/leds/a</led></key>",
    "  <key><scancode>KEY_A</scancode><qtkey>key_b</qtkey></key>",
    "  <key><scancode>KEY_LEFTSHIFT</scancode><qtkey>key_shift</qtkey></key>",
    "  <key><qtkey>key_c</qtkey></key>",
    "  <modifier><scancode>KEY_LEFTSHIFT</scancode><modkey>shift</modkey>",
    "       <buzzer>on</buzzer><led>/leds/shift</led></modifier>",
    "</keyboard>")

# The example's digits have a Shift level: the characters above them on a
# PC keyboard.
LEVELS_1 = ("    levels: key_1 0x00000031, unicode 0x0031 '1'; "
            "shift: key_exclam 0x00000021, unicode 0x0021 '!'\n")
LEVELS_2 = ("    levels: key_2 0x00000032, unicode 0x0032 '2'; "
            "shift: key_at 0x00000040, unicode 0x0040 '@'\n")

SHIFTED_TRY = (
    "press KEY_1 (2)\n"
    + LEVELS_1 +
    "    LED /sys/class/leds/key-1/brightness gets \"255\\n\"\n"
    "    buzzer /sys/class/leds/buzzer/brightness gets \"255\\n\"\n"
    "    key event: key_1 0x00000031, unicode 0x0031 '1', modifiers none, press\n"
    "release KEY_1 (2)\n"
    "    LED /sys/class/leds/key-1/brightness gets \"0\\n\"\n"
    "    buzzer /sys/class/leds/buzzer/brightness gets \"0\\n\"\n"
    "    key event: key_1 0x00000031, unicode 0x0031 '1', modifiers none, release\n"
    "press KEY_LEFTSHIFT (42)\n"
    "    modifiers: shift\n"
    "    LED /sys/class/leds/key-shift/brightness gets \"255\\n\"\n"
    "    buzzer /sys/class/leds/buzzer/brightness gets \"0\\n\"\n"
    "    key event: key_shift 0x01000020, unicode none, modifiers shift, press\n"
    "press KEY_2 (3)\n"
    + LEVELS_2 +
    "    LED /sys/class/leds/key-2/brightness gets \"255\\n\"\n"
    "    buzzer /sys/class/leds/buzzer/brightness gets \"255\\n\"\n"
    "    key event: key_at 0x00000040, unicode 0x0040 '@', modifiers shift, press\n"
    "release KEY_2 (3)\n"
    "    LED /sys/class/leds/key-2/brightness gets \"0\\n\"\n"
    "    buzzer /sys/class/leds/buzzer/brightness gets \"0\\n\"\n"
    "    key event: key_at 0x00000040, unicode 0x0040 '@', modifiers shift, release\n"
    "release KEY_LEFTSHIFT (42)\n"
    "    modifiers: none\n"
    "    LED /sys/class/leds/key-shift/brightness gets \"0\\n\"\n"
    "    buzzer /sys/class/leds/buzzer/brightness gets \"0\\n\"\n"
    "    key event: key_shift 0x01000020, unicode none, modifiers none, release\n"
    "press KEY_Z (44)\n"
    "    not in the key map\n"
    "    buzzer /sys/class/leds/buzzer/brightness gets \"0\\n\"\n")

# A recording ends as its device did: the keypad goes, and what was lit is
# switched off.
SHIFTED_END = (
    "end of the events: the keypad goes away\n"
    "    LED /sys/class/leds/key-shift/brightness gets \"0\\n\"\n"
    "    LED /sys/class/leds/key-1/brightness gets \"0\\n\"\n"
    "    LED /sys/class/leds/key-2/brightness gets \"0\\n\"\n"
    "    buzzer /sys/class/leds/buzzer/brightness gets \"0\\n\"\n")

SHIFTED_RECORDING = (key(KEY_1, 1) + key(KEY_1, 0) + key(KEY_LEFTSHIFT, 1)
                     + event(EV_MSC, 4, KEY_2) + key(KEY_2, 1) + key(KEY_2, 0)
                     + key(KEY_LEFTSHIFT, 0) + key(KEY_Z, 1))

REPEATED_RECORDING = (key(KEY_LEFTSHIFT, 1) + key(KEY_LEFTSHIFT, 2) + key(KEY_1, 1)
                      + key(KEY_1, 2) + key(KEY_1, 0) + key(KEY_LEFTSHIFT, 0))

REPEATED_TRY = (
    "press KEY_LEFTSHIFT (42)\n"
    "    modifiers: shift\n"
    "    LED /sys/class/leds/key-shift/brightness gets \"255\\n\"\n"
    "    buzzer /sys/class/leds/buzzer/brightness gets \"0\\n\"\n"
    "    key event: key_shift 0x01000020, unicode none, modifiers shift, press\n"
    "repeat KEY_LEFTSHIFT (42)\n"
    "    LED /sys/class/leds/key-shift/brightness gets \"255\\n\"\n"
    "    buzzer /sys/class/leds/buzzer/brightness gets \"0\\n\"\n"
    "press KEY_1 (2)\n"
    + LEVELS_1 +
    "    LED /sys/class/leds/key-1/brightness gets \"255\\n\"\n"
    "    buzzer /sys/class/leds/buzzer/brightness gets \"255\\n\"\n"
    "    key event: key_exclam 0x00000021, unicode 0x0021 '!', modifiers shift, press\n"
    "repeat KEY_1 (2)\n"
    "    LED /sys/class/leds/key-1/brightness gets \"255\\n\"\n"
    "    buzzer /sys/class/leds/buzzer/brightness gets \"255\\n\"\n"
    "    key event: key_exclam 0x00000021, unicode 0x0021 '!', modifiers shift, press, auto-repeat\n"
    "release KEY_1 (2)\n"
    "    LED /sys/class/leds/key-1/brightness gets \"0\\n\"\n"
    "    buzzer /sys/class/leds/buzzer/brightness gets \"0\\n\"\n"
    "    key event: key_exclam 0x00000021, unicode 0x0021 '!', modifiers shift, release\n"
    "release KEY_LEFTSHIFT (42)\n"
    "    modifiers: none\n"
    "    LED /sys/class/leds/key-shift/brightness gets \"0\\n\"\n"
    "    buzzer /sys/class/leds/buzzer/brightness gets \"0\\n\"\n"
    "    key event: key_shift 0x01000020, unicode none, modifiers none, release\n"
    "end of the events: the keypad goes away\n"
    "    LED /sys/class/leds/key-shift/brightness gets \"0\\n\"\n"
    "    LED /sys/class/leds/key-1/brightness gets \"0\\n\"\n"
    "    buzzer /sys/class/leds/buzzer/brightness gets \"0\\n\"\n")

# Shift and a key held when the keypad goes: the driver releases both, in
# the order they went down, and switches off what they lit.
HELD_TRY = (
    "press KEY_LEFTSHIFT (42)\n"
    "    modifiers: shift\n"
    "    LED /sys/class/leds/key-shift/brightness gets \"255\\n\"\n"
    "    buzzer /sys/class/leds/buzzer/brightness gets \"0\\n\"\n"
    "    key event: key_shift 0x01000020, unicode none, modifiers shift, press\n"
    "press KEY_1 (2)\n"
    + LEVELS_1 +
    "    LED /sys/class/leds/key-1/brightness gets \"255\\n\"\n"
    "    buzzer /sys/class/leds/buzzer/brightness gets \"255\\n\"\n"
    "    key event: key_exclam 0x00000021, unicode 0x0021 '!', modifiers shift, press\n"
    "end of the events: the keypad goes away\n"
    "    modifiers: none\n"
    "    LED /sys/class/leds/key-shift/brightness gets \"0\\n\"\n"
    "    LED /sys/class/leds/key-1/brightness gets \"0\\n\"\n"
    "    buzzer /sys/class/leds/buzzer/brightness gets \"0\\n\"\n"
    "    key event: key_shift 0x01000020, unicode none, modifiers none, release\n"
    "    key event: key_exclam 0x00000021, unicode 0x0021 '!', modifiers none, release\n")

LEVELS_MAP = keymap(
    "<keyboard>",
    "  <repeat><delay>250</delay></repeat><grab>on</grab>",
    "  <key><scancode>KEY_1</scancode><qtkey>key_1</qtkey><unicode>0x0031</unicode>",
    "       <shiftqtkey>key_exclam</shiftqtkey><shiftunicode>0x0021</shiftunicode>",
    "       <groupswitchqtkey>key_onesuperior</groupswitchqtkey><groupswitchunicode>0x00b9</groupswitchunicode></key>",
    "  <key><scancode>KEY_A</scancode><qtkey>key_a</qtkey><unicode>0x0061</unicode>"
    "<shiftunicode>0x0041</shiftunicode></key>",
    "  <modifier><scancode>KEY_LEFTSHIFT</scancode><modkey>shift</modkey></modifier>",
    "  <modifier><scancode>KEY_RIGHTALT</scancode><modkey>groupswitch</modkey></modifier>",
    "</keyboard>")

OTHERS = [
    ("show", "example map, readable columns", {}, ["show", "{EXAMPLE}"], None, 0,
     ["SCANCODE            CODE  QT KEY           VALUE       CHARACTER    BUZZER  LED",
      "KEY_1                  2  key_1            0x00000031  0x0031 '1'   on      "
      + LED + "key-1/brightness",
      "KEY_UP               103  key_up           0x01000013  none         -       "
      + LED + "key-up/brightness",
      "KEY_ESC                1  key_escape       0x01000000  0x001b       on      "
      + LED + "key-escape/brightness",
      "MODIFIER            CODE  HOLDS DOWN       BUZZER  LED",
      "KEY_LEFTSHIFT         42  shift            -       " + LED + "key-shift/brightness",
      "buzzer: " + LED + "buzzer/brightness"], ""),
    ("show", "entries that never fire are marked", {"map.xml": TWO_KEYS}, ["show", "map.xml"], None, 0,
     "SCANCODE            CODE  QT KEY           VALUE       CHARACTER    BUZZER  LED\n"
     "KEY_A                 30  key_a            0x00000041  0x0061 'a'   -       /leds/a\n"
     "KEY_A                 30  key_b            0x00000042  none         -       -"
     "  # never fires: scancode taken earlier\n"
     "KEY_LEFTSHIFT         42  key_shift        0x01000020  none         -       -"
     "  # never fires: also a modifier\n"
     "-                     -1  key_c            0x00000043  none         -       -"
     "  # never fires: no scancode\n"
     "\n"
     "MODIFIER            CODE  HOLDS DOWN       BUZZER  LED\n"
     "KEY_LEFTSHIFT         42  shift            on      /leds/shift\n"
     "\n"
     "buzzer: /leds/buzzer\n"
     "auto-repeat: the kernel's\n"
     "grab: off\n", ""),
    ("show", "tab-separated for scripts", {"map.xml": TWO_KEYS}, ["show", "--tsv", "map.xml"], None, 0,
     "kind\tscancode\tcode\tqtkey\tvalue\tunicode\tbuzzer\tled\tfires\n"
     "key\tKEY_A\t30\tkey_a\t0x00000041\t0x0061\toff\t/leds/a\tyes\n"
     "key\tKEY_A\t30\tkey_b\t0x00000042\t\toff\t\tno\n"
     "key\tKEY_LEFTSHIFT\t42\tkey_shift\t0x01000020\t\toff\t\tno\n"
     "key\t\t-1\tkey_c\t0x00000043\t\toff\t\tno\n"
     "modifier\tKEY_LEFTSHIFT\t42\tshift\t0x02000000\t\ton\t/leds/shift\tyes\n"
     "buzzer\t\t\t\t\t\t\t/leds/buzzer\t\n", ""),
    ("show", "missing file", {}, ["show", "missing.xml"], None, 2, "",
     "kbdkeymap: cannot read missing.xml: No such file or directory\n"),
    ("show", "two files", {}, ["show", "{EXAMPLE}", "{EXAMPLE}"], None, 2, "", USAGE),
    ("show", "levels under their key, and the settings", {"map.xml": LEVELS_MAP}, ["show", "map.xml"],
     None, 0,
     "SCANCODE            CODE  QT KEY           VALUE       CHARACTER    BUZZER  LED\n"
     "KEY_1                  2  key_1            0x00000031  0x0031 '1'   -       -\n"
     "  shift                   key_exclam       0x00000021  0x0021 '!'\n"
     "  group switch            key_onesuperior  0x000000b9  0x00b9\n"
     "KEY_A                 30  key_a            0x00000041  0x0061 'a'   -       -\n"
     "  shift                   key_a            0x00000041  0x0041 'A'\n"
     "\n"
     "MODIFIER            CODE  HOLDS DOWN       BUZZER  LED\n"
     "KEY_LEFTSHIFT         42  shift            -       -\n"
     "KEY_RIGHTALT         100  groupswitch      -       -\n"
     "\n"
     "buzzer: none\n"
     "auto-repeat: delay 250 ms, the kernel's period\n"
     "grab: on, the keypad for the server alone\n", ""),
    ("show", "levels and settings for scripts", {"map.xml": LEVELS_MAP.replace("<delay>250</delay></repeat>", "off</repeat>")},
     ["show", "--tsv", "map.xml"], None, 0,
     "kind\tscancode\tcode\tqtkey\tvalue\tunicode\tbuzzer\tled\tfires\n"
     "key\tKEY_1\t2\tkey_1\t0x00000031\t0x0031\toff\t\tyes\n"
     "shift\tKEY_1\t2\tkey_exclam\t0x00000021\t0x0021\t\t\tyes\n"
     "groupswitch\tKEY_1\t2\tkey_onesuperior\t0x000000b9\t0x00b9\t\t\tyes\n"
     "key\tKEY_A\t30\tkey_a\t0x00000041\t0x0061\toff\t\tyes\n"
     "shift\tKEY_A\t30\tkey_a\t0x00000041\t0x0041\t\t\tyes\n"
     "modifier\tKEY_LEFTSHIFT\t42\tshift\t0x02000000\t\toff\t\tyes\n"
     "modifier\tKEY_RIGHTALT\t100\tgroupswitch\t0x40000000\t\toff\t\tyes\n"
     "repeat-delay\t\t\t\t0\t\t\t\t\n"
     "repeat-period\t\t\t\t0\t\t\t\t\n"
     "grab\t\t\t\ton\t\t\t\t\n", ""),
    ("try", "the settings it would apply, and each level's character at a press",
     {"map.xml": LEVELS_MAP},
     ["try", "map.xml", "+KEY_RIGHTALT", "+KEY_1", "-KEY_RIGHTALT", "-KEY_1"], None, 0,
     "the driver sets the keypad's auto-repeat: delay 250 ms, the kernel's period\n"
     "the driver takes the keypad for the server alone\n"
     "press KEY_RIGHTALT (100)\n"
     "    modifiers: groupswitch\n"
     "    key event: key_mode_switch 0x0100117e, unicode none, modifiers groupswitch, press\n"
     "press KEY_1 (2)\n"
     "    levels: key_1 0x00000031, unicode 0x0031 '1'; shift: key_exclam 0x00000021, unicode 0x0021 '!'; "
     "group switch: key_onesuperior 0x000000b9, unicode 0x00b9\n"
     "    key event: key_onesuperior 0x000000b9, unicode 0x00b9, modifiers groupswitch, press\n"
     "release KEY_RIGHTALT (100)\n"
     "    modifiers: none\n"
     "    key event: key_mode_switch 0x0100117e, unicode none, modifiers none, release\n"
     "release KEY_1 (2)\n"
     "    key event: key_onesuperior 0x000000b9, unicode 0x00b9, modifiers none, release\n", ""),
    ("try", "a shifted key on the example map, from the command line", {},
     ["try", "{EXAMPLE}", "KEY_1", "+KEY_LEFTSHIFT", "KEY_2", "-KEY_LEFTSHIFT", "+44"], None, 0,
     SHIFTED_TRY, ""),
    ("try", "the same from a recording of the device, which ends as the device did",
     {"rec": SHIFTED_RECORDING}, ["try", "--events", "rec", "{EXAMPLE}"], None, 0,
     SHIFTED_TRY + SHIFTED_END, ""),
    ("try", "keys held at the end of a recording", {"rec": key(KEY_LEFTSHIFT, 1) + key(KEY_1, 1)},
     ["try", "--events", "rec", "{EXAMPLE}"], None, 0, HELD_TRY, ""),
    ("try", "keys held when a step unplugs the keypad", {},
     ["try", "{EXAMPLE}", "+KEY_LEFTSHIFT", "+KEY_1", "unplug"], None, 0, HELD_TRY, ""),
    ("try", "a step after the keypad is unplugged", {},
     ["try", "{EXAMPLE}", "unplug", "KEY_1"], None, 2, "",
     "kbdkeymap: \"unplug\" ends the events: no step can follow it\n" + USAGE),
    ("try", "the first entry of a scancode, modifiers before keys", {"map.xml": TWO_KEYS},
     ["try", "map.xml", "+KEY_LEFTSHIFT", "+KEY_A"], None, 0,
     "press KEY_LEFTSHIFT (42)\n"
     "    modifiers: shift\n"
     "    LED /leds/shift gets \"255\\n\"\n"
     "    buzzer /leds/buzzer gets \"255\\n\"\n"
     "    key event: key_shift 0x01000020, unicode none, modifiers shift, press\n"
     "press KEY_A (30)\n"
     "    LED /leds/a gets \"255\\n\"\n"
     "    buzzer /leds/buzzer gets \"0\\n\"\n"
     "    key event: key_a 0x00000041, unicode 0x0061 'a', modifiers shift, press\n", ""),
    ("try", "two Shift keys share the bit: releasing either clears it", {"map.xml": keymap(
        "<keyboard>",
        "  <key><scancode>KEY_A</scancode><qtkey>key_a</qtkey></key>",
        "  <modifier><scancode>KEY_LEFTSHIFT</scancode><modkey>shift</modkey></modifier>",
        "  <modifier><scancode>KEY_RIGHTSHIFT</scancode><modkey>shift</modkey></modifier>",
        "</keyboard>")},
     ["try", "map.xml", "+KEY_LEFTSHIFT", "+KEY_RIGHTSHIFT", "-KEY_RIGHTSHIFT", "+KEY_A"], None, 0,
     "press KEY_LEFTSHIFT (42)\n"
     "    modifiers: shift\n"
     "    key event: key_shift 0x01000020, unicode none, modifiers shift, press\n"
     "press KEY_RIGHTSHIFT (54)\n"
     "    key event: key_shift 0x01000020, unicode none, modifiers shift, press\n"
     "release KEY_RIGHTSHIFT (54)\n"
     "    modifiers: none\n"
     "    key event: key_shift 0x01000020, unicode none, modifiers none, release\n"
     "press KEY_A (30)\n"
     "    key event: key_a 0x00000041, unicode none, modifiers none, press\n", ""),
    ("try", "the kernel's auto-repeat of a modifier and of a key", {"rec": REPEATED_RECORDING},
     ["try", "--events", "rec", "{EXAMPLE}"], None, 0, REPEATED_TRY, ""),
    ("try", "a recording cut off inside an event", {"rec": key(KEY_Z, 1) + b"\x01\x02"},
     ["try", "--events", "rec", "{EXAMPLE}"], None, 0,
     "press KEY_Z (44)\n"
     "    not in the key map\n"
     "    buzzer /sys/class/leds/buzzer/brightness gets \"0\\n\"\n"
     "end of the events: the keypad goes away\n"
     "    buzzer /sys/class/leds/buzzer/brightness gets \"0\\n\"\n",
     "kbdkeymap: rec: the last 2 bytes are not a whole event; left out\n"),
    ("try", "live: the key map's own files are written", {
        "map.xml": keymap("<keyboard><buzzer><path>{T}/buzzer</path></buzzer>",
                          "<key><scancode>KEY_1</scancode><buzzer>on</buzzer><led>{T}/led1</led></key>",
                          "</keyboard>"),
        "led1": "", "buzzer": ""},
     ["try", "--live", "map.xml", "KEY_1"], None, 0,
     "press KEY_1 (2)\n"
     "    LED {T}/led1 now reads \"255\\n\"\n"
     "    buzzer {T}/buzzer now reads \"255\\n\"\n"
     "    key event: ? 0x01ffffff, unicode none, modifiers none, press\n"
     "release KEY_1 (2)\n"
     "    LED {T}/led1 now reads \"255\\n0\\n\"\n"
     "    buzzer {T}/buzzer now reads \"255\\n0\\n\"\n"
     "    key event: ? 0x01ffffff, unicode none, modifiers none, release\n", ""),
    ("try", "brightness files with letters beyond ASCII stand in under their names", {
        "map.xml": keymap("<keyboard><buzzer><path>/leds/summer-Ω</path></buzzer>",
                          "<key><scancode>KEY_1</scancode><buzzer>on</buzzer><led>/leds/Größe-é</led></key>",
                          "</keyboard>")},
     ["try", "map.xml", "+KEY_1"], None, 0,
     "press KEY_1 (2)\n"
     "    LED /leds/Größe-é gets \"255\\n\"\n"
     "    buzzer /leds/summer-Ω gets \"255\\n\"\n"
     "    key event: ? 0x01ffffff, unicode none, modifiers none, press\n", ""),
    ("try", "a real file that cannot be stood in for is never written", {
        "map.xml": keymap("<keyboard><key><scancode>KEY_1</scancode><led>{T}/a&amp;b</led></key>"
                          "</keyboard>"),
        "a&b": ""},
     ["try", "map.xml", "KEY_1"], None, 2, "",
     "kbdkeymap: cannot stand in for the brightness file {T}/a&b (written with XML escapes?); "
     "use --live to write it\n"),
    ("try", "an unknown scancode name", {}, ["try", "{EXAMPLE}", "+KEY_ESCAPE"], None, 2, "",
     "kbdkeymap: unknown scancode \"KEY_ESCAPE\"; did you mean KEY_ESC?\n" + USAGE),
    ("learn", "scancodes of the keys pressed, with what the map does", {},
     ["learn", "-m", "{EXAMPLE}", "{T}/event0"],
     key(KEY_1, 1) + key(KEY_1, 2) + key(KEY_1, 0) + key(KEY_LEFTSHIFT, 1)
     + event(EV_MSC, 4, 30) + key(KEY_A, 1), 0,
     "KEY_1 2: key key_1 0x00000031, unicode 0x0031 '1'; "
     "shift: key_exclam 0x00000021, unicode 0x0021 '!'\n"
     "KEY_LEFTSHIFT 42: modifier shift\n"
     "KEY_A 30: not in the key map\n",
     "kbdkeymap: press the keys of {T}/event0 one by one (interrupt to stop)\n"),
    ("learn", "without a key map", {}, ["learn", "{T}/event0"], key(0x20B, 1), 0,
     "KEY_NUMERIC_POUND 523\n", None),
    ("learn", "a skeleton map of the new scancodes only, in the order first pressed", {},
     ["learn", "--skeleton", "-m", "{EXAMPLE}", "{T}/event0"],
     key(KEY_A, 1) + key(KEY_1, 1) + key(KEY_A, 1) + key(103, 1) + key(KEY_RIGHTSHIFT, 1)
     + key(85, 1) + key(KEY_PROG1, 1), 0,
     "<keyboard>\n"
     "    <key>\n        <scancode>KEY_A</scancode>\n        <qtkey>key_a</qtkey>\n"
     "        <unicode>0x0061</unicode>\n    </key>\n"
     "    <modifier>\n        <scancode>KEY_RIGHTSHIFT</scancode>\n        <modkey>shift</modkey>\n"
     "    </modifier>\n"
     "    <!-- scancode 85 has no name in the driver's table: no entry can map it -->\n"
     "    <key>\n        <scancode>KEY_PROG1</scancode>\n"
     "        <!-- no Qt key of this name: add <qtkey>key_...</qtkey> -->\n    </key>\n"
     "</keyboard>\n", ""),
    ("learn", "the device from the environment", {}, ["learn"], key(KEY_1, 1), 0,
     "KEY_1 2\n", None),
    ("learn", "a device that cannot be opened", {}, ["learn", "{T}/nothing"], None, 2, "",
     "kbdkeymap: cannot open {T}/nothing: No such file or directory\n"),
    # What is no input-event device is refused, or ends learn at the first
    # bytes that are no whole event record.
    ("learn", "a character device without the event protocol", {}, ["learn", "/dev/zero"], None, 2, "",
     "kbdkeymap: /dev/zero is not an input-event device: it does not answer EVIOCGVERSION "
     "(the keypad is one of /dev/input/event*)\n"),
    ("learn", "a regular file", {"rec": key(KEY_1, 1)}, ["learn", "rec"], None, 2, "",
     "kbdkeymap: rec is not an input-event device: a regular file "
     "(a recording is replayed with kbdkeymap try --events)\n"),
    ("learn", "a folder", {}, ["learn", "{T}"], None, 2, "",
     "kbdkeymap: {T} is not an input-event device: a folder (the keypad is one of /dev/input/event*)\n"),
    ("learn", "a mouse's 3-byte packets", {}, ["learn", "{T}/event0"],
     bytes([0x08, 1, 0xFF]) * 7, 2, "",
     "kbdkeymap: press the keys of {T}/event0 one by one (interrupt to stop)\n"
     "kbdkeymap: {T}/event0: the stream ended 5 bytes into an event record: it does not carry "
     "the board's 16-byte input events\n"),
]

# The tool's own options, outside the commands.
OTHERS += [
    ("main", "the version of the software it belongs to", {}, ["--version"], None, 0,
     "kbdkeymap {VERSION}\n", ""),
    ("main", "help", {}, ["--help"], None, 0, "", USAGE),
    ("main", "no command", {}, [], None, 2, "", USAGE),
]

# Every command on files that can be read only once.
OTHERS += [
    ("show", "a key map from a FIFO", {"|map.xml": TWO_KEYS}, ["show", "--tsv", "map.xml"], None, 0,
     ["key\tKEY_A\t30\tkey_a\t0x00000041\t0x0061\toff\t/leds/a\tyes"], ""),
    ("show", "a key map from standard input", {"-": TWO_KEYS}, ["show", "--tsv", "-"], None, 0,
     ["key\tKEY_A\t30\tkey_a\t0x00000041\t0x0061\toff\t/leds/a\tyes"], ""),
    ("try", "a key map from standard input", {"-": TWO_KEYS}, ["try", "-", "+KEY_A"], None, 0,
     ["    LED /leds/a gets \"255\\n\"",
      "    key event: key_a 0x00000041, unicode 0x0061 'a', modifiers none, press"], ""),
    ("try", "a recording from standard input", {"-": SHIFTED_RECORDING},
     ["try", "--events", "-", "{EXAMPLE}"], None, 0, SHIFTED_TRY + SHIFTED_END, ""),
    ("try", "a key map and a recording from standard input", {},
     ["try", "--events", "-", "-"], None, 2, "",
     "kbdkeymap: the key map and the recording cannot both be standard input\n"),
    ("try", "a key map and a recording from standard input, once by its name", {"-": TWO_KEYS},
     ["try", "--events", "/dev/stdin", "-"], None, 2, "",
     "kbdkeymap: the key map and the recording cannot both be standard input\n"),
    ("learn", "a key map from a FIFO", {"|map.xml": TWO_KEYS}, ["learn", "-m", "map.xml", "{T}/event0"],
     key(KEY_A, 1), 0, "KEY_A 30: key key_a 0x00000041, unicode 0x0061 'a'\n", None),
    ("learn", "events from standard input", {"-": key(KEY_1, 1) + key(KEY_A, 1)}, ["learn", "-"], None, 0,
     "KEY_1 2\nKEY_A 30\n", "kbdkeymap: press the keys of <stdin> one by one (interrupt to stop)\n"),
]

# try --live ended by a signal, or at the end of its steps with a key
# held: its working folder goes with it, and what it lit on the panel is
# switched off. SIGPIPE: the reader of its output goes ("| head -1").
INTERRUPTS = [signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT, signal.SIGPIPE, None]

LIVE_MAP = keymap("<keyboard><buzzer><path>{T}/buzzer</path></buzzer>",
                  "<key><scancode>KEY_1</scancode><buzzer>on</buzzer><led>{T}/led1</led></key>",
                  "</keyboard>")

# learn --skeleton writes a key map that check takes as it stands: the
# keys pressed, and what check --werror says of the map.
SKELETONS = [
    ("letters, modifiers, control, keypad and function keys: nothing to mend",
     [KEY_A, KEY_LEFTSHIFT, 29, 100, 125, 1, 28, 96, 57, 14, 15, 71, 55, 83, 59, 52, 41, 26], ""),
    ("a scancode without a Qt key of its name",
     [KEY_PROG1], "skeleton.xml:2:10: warning: <key> without <qtkey>: it sends Qt::Key_unknown\n"),
]


def skeleton_checked(command, tmp, example, name, codes, want):
    """learn --skeleton on the presses of codes, then check --werror on
    what it wrote."""
    records = b"".join(key(code, 1) + key(code, 0) for code in codes)
    learnt = run(command, tmp, example, {}, ["learn", "--skeleton", "{T}/event0"], records)
    with open(os.path.join(tmp, "skeleton.xml"), "wb") as f:
        f.write(learnt.stdout)
    checked = run(command, tmp, example, {}, ["check", "--werror", "skeleton.xml"], None)
    if learnt.returncode == 0 and compare(name, "check's output", checked.stdout.decode(), want,
                                          tmp, example):
        return checked.returncode == (1 if want else 0)
    print("FAIL %s: learn status %d, skeleton:\n%s" % (name, learnt.returncode, learnt.stdout.decode()))
    return False


def interrupted_skeleton(command, tmp):
    """learn --skeleton on a FIFO that stays open, interrupted once the
    first entry is out: the map it wrote is closed."""
    fifo = os.path.join(tmp, "event0")
    os.mkfifo(fifo)
    env = dict(os.environ, TMPDIR=own_tmpdir(tmp))
    proc = subprocess.Popen(command + ["learn", "--skeleton", fifo], cwd=tmp, env=env,
                            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    with open(fifo, "wb", buffering=0) as device:
        device.write(key(KEY_A, 1))
        out = b""
        while not out.endswith(b"</key>\n"):
            chunk = proc.stdout.read1(4096)
            if not chunk:
                break
            out += chunk
        proc.send_signal(signal.SIGINT)
        out += proc.stdout.read()
        status = proc.wait(timeout=60)
    if status == -signal.SIGINT and out.endswith(b"    </key>\n</keyboard>\n"):
        return True
    print("FAIL learn --skeleton interrupted: status %s, output %r" % (status, out))
    return False


def feed(fifo, records):
    try:
        with open(fifo, "wb") as out:
            out.write(records)
    except BrokenPipeError:
        pass


def run(command, tmp, example, files, args, records, environment=None):
    sub = lambda s: fill(s, {"T": tmp, "EXAMPLE": example})
    stdin = None
    fifos = []
    for name, content in files.items():
        data = content if isinstance(content, bytes) else sub(content).encode()
        if name == "-":
            stdin = data
            continue
        if name.startswith("|"):
            fifos.append((os.path.join(tmp, name[1:]), data))
            continue
        path = os.path.join(tmp, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
    # A UTF-8 locale, as on a panel: names with any letter.
    env = dict(os.environ, TMPDIR=own_tmpdir(tmp), LC_ALL="C.UTF-8")
    env.update({k: sub(v) for k, v in (environment or {}).items()})
    if records is not None:
        fifos.append((os.path.join(tmp, "event0"), records))
        env["AT91SAM926x_KBD_DEV"] = fifos[-1][0]
    writers = []
    for fifo, data in fifos:
        os.mkfifo(fifo)
        writers.append(threading.Thread(target=feed, args=(fifo, data)))
        writers[-1].start()
    done = subprocess.run(command + [sub(a) for a in args], cwd=tmp, env=env, input=stdin,
                          stdin=subprocess.DEVNULL if stdin is None else None,
                          capture_output=True, timeout=60)
    for (fifo, _), writer in zip(fifos, writers):
        if writer.is_alive():
            # The tool never opened the FIFO: let the writer go.
            os.close(os.open(fifo, os.O_RDONLY | os.O_NONBLOCK))
        writer.join()
    return done


def own_tmpdir(tmp):
    """The temporary folder of the tool in the case's folder tmp."""
    path = os.path.join(tmp, "tmpdir")
    os.makedirs(path, exist_ok=True)
    return path


def interrupted_try(command, tmp, signum):
    """Runs try --live with KEY_1 pressed again and again: ended by the
    signal once its output fills the pipe that nobody reads, or (no signal)
    to the end of a single press. True when it ended so, left nothing
    behind, and its LED and buzzer read off at the end."""
    files = {"map.xml": fill(LIVE_MAP, {"T": tmp}), "led1": "", "buzzer": ""}
    for name, content in files.items():
        with open(os.path.join(tmp, name), "w") as f:
            f.write(content)
    env = dict(os.environ, TMPDIR=own_tmpdir(tmp), LC_ALL="C.UTF-8")
    presses = ["+KEY_1"] * (2000 if signum else 1)
    proc = subprocess.Popen(command + ["try", "--live", "map.xml"] + presses, cwd=tmp, env=env,
                            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    # The first output comes once the working folder is there.
    first = proc.stdout.read(1)
    if signum not in (None, signal.SIGPIPE):
        # The pipe stays open until the signal has ended it: a write that
        # met the closed pipe first would end it by SIGPIPE, which the
        # kernel hands the writing thread before a signal sent to its
        # process.
        proc.send_signal(signum)
        status = proc.wait(timeout=60)
        proc.stdout.close()
    else:
        proc.stdout.close()  # the reader goes: SIGPIPE at the next write
        status = proc.wait(timeout=60)
    leftovers = os.listdir(own_tmpdir(tmp))
    written = {}
    for name in ("led1", "buzzer"):
        with open(os.path.join(tmp, name), "rb") as f:
            written[name] = f.read()
    lit_then_off = all(w.startswith(b"255\n") and w.endswith(b"0\n") for w in written.values())
    if first and status == (-signum if signum else 0) and not leftovers and lit_then_off:
        return True
    print("FAIL try --live ended by %s: status %s, output %r, left behind %s, written %r, messages %r"
          % (signal.Signals(signum).name if signum else "its end", status, first, leftovers, written,
             proc.stderr.read()))
    return False


def compare(name, what, got, want, tmp, example):
    if want is None:
        return True
    if isinstance(want, list):
        lines = got.splitlines()
        at = 0
        for line in want:
            while at < len(lines) and lines[at] != line:
                at += 1
            if at == len(lines):
                print("FAIL %s: %s lacks the line (in order)\n  %r\n--- got:\n%s" % (name, what, line, got))
                return False
        return True
    want = fill(want, {"T": tmp, "EXAMPLE": example, "VERSION": os.environ.get("PANEL_VERSION", "?")})
    if "{C}" in want or "{*}" in want:
        # {C}: a column, any number; {*}: any text of one line (the XML
        # reader's own words where Qt's recordings do not show them).
        if re.fullmatch(pattern(want, {"{C}": r"\d+", "{*}": r"[^\n]*"}), got):
            return True
    if got != want:
        print("FAIL %s: %s\n--- want:\n%s--- got:\n%s" % (name, what, want, got))
        return False
    return True


def interrupt_name(signum):
    return "live, ended by %s" % signal.Signals(signum).name if signum else "live, to its end"


def skeleton_name(name):
    return "skeleton checked: %s" % name


INTERRUPTED_SKELETON = "learn --skeleton ended by SIGINT"


def group_names(group):
    """The names of the cases of group; learn's skeletons and the
    interruptions of try after the table's."""
    if group is None:
        sys.exit("run_cases.py --list GROUP: the names are unique within a group only")
    if group == "check":
        return [c[0] for c in CHECK]
    names = [c[1] for c in OTHERS if c[0] == group]
    if group == "learn":
        names += [skeleton_name(c[0]) for c in SKELETONS] + [INTERRUPTED_SKELETON]
    if group == "try":
        names += [interrupt_name(s) for s in INTERRUPTS]
    if group == "install":
        names = [c[0] for c in INSTALLS]
    return names


def run_case(command, example, case):
    name, files, args, records, status, out, err = case
    with tempfile.TemporaryDirectory(prefix="kbdkeymap-test.") as tmp:
        done = run(command, tmp, example, files, args, records)
        ok = compare(name, "standard output", done.stdout.decode(errors="backslashreplace"), out, tmp,
                     example)
        ok = compare(name, "standard error", done.stderr.decode(errors="backslashreplace"), err, tmp,
                     example) and ok
        if done.returncode != status:
            print("FAIL %s: exit status %d, want %d" % (name, done.returncode, status))
            ok = False
        leftovers = os.listdir(own_tmpdir(tmp))
        if leftovers:
            print("FAIL %s: working folders left behind: %s" % (name, leftovers))
            ok = False
    return ok


# install: name, files, arguments, environment, status, standard output,
# standard error, and what the case's folder holds afterwards: a file's
# text, "-> TARGET" for a link, None for no such file; the mode a file
# must have, if any. Nothing else is left behind (no temporary file).
GOOD_MAP = keymap("<keyboard><key><scancode>KEY_1</scancode><qtkey>key_1</qtkey></key></keyboard>")
WARNED_MAP = keymap("<keyboard><key><scancode>KEY_1</scancode></key></keyboard>")
OLD_MAP = keymap("<keyboard><!-- the map in force --></keyboard>")

INSTALLS = [
    ("checked, then renamed into place with the old map's permissions",
     {"new.xml": GOOD_MAP, "keymap.xml": OLD_MAP}, {"keymap.xml": 0o600},
     ["new.xml", "keymap.xml"], {}, 0, "", "", {"keymap.xml": GOOD_MAP}, {"keymap.xml": 0o600}),
    ("a map with errors leaves the map in force as it was",
     {"new.xml": UNKNOWN_KEY, "keymap.xml": OLD_MAP}, {},
     ["new.xml", "keymap.xml"], {}, 1, "new.xml:" + UNKNOWN_KEY_ERROR,
     "kbdkeymap: keymap.xml left as it was: new.xml has errors\n", {"keymap.xml": OLD_MAP}, {}),
    ("warnings are shown and the map installed",
     {"new.xml": WARNED_MAP}, {}, ["new.xml", "keymap.xml"], {}, 0,
     "new.xml:1:16: warning: <key> without <qtkey>: it sends Qt::Key_unknown\n", "",
     {"keymap.xml": WARNED_MAP}, {"keymap.xml": 0o644}),
    ("warnings leave the map in force with --werror",
     {"new.xml": WARNED_MAP, "keymap.xml": OLD_MAP}, {}, ["--werror", "new.xml", "keymap.xml"], {}, 1,
     "new.xml:1:16: warning: <key> without <qtkey>: it sends Qt::Key_unknown\n",
     "kbdkeymap: keymap.xml left as it was: new.xml has errors or warnings\n",
     {"keymap.xml": OLD_MAP}, {}),
    ("a link stays a link: the file it leads to is replaced",
     {"new.xml": GOOD_MAP, "maps/panel.xml": OLD_MAP}, {}, ["new.xml", "keymap.xml"], {}, 0, "", "",
     {"keymap.xml": "-> maps/panel.xml", "maps/panel.xml": GOOD_MAP}, {}),
    ("from standard input to the map the driver is told of",
     {"-": GOOD_MAP}, {}, ["-"], {"AT91SAM926x_KBD_CONF_FILE": "{T}/etc/keymap.xml"}, 0, "", "",
     {"etc/keymap.xml": GOOD_MAP}, {}),
    ("a folder that does not exist",
     {"new.xml": GOOD_MAP}, {}, ["new.xml", "{T}/none/keymap.xml"], {}, 2, "",
     "kbdkeymap: cannot install {T}/none/keymap.xml: No such file or directory\n", {}, {}),
]


def run_install(command, example, case):
    name, files, modes, args, environment, status, out, err, after, after_modes = case
    with tempfile.TemporaryDirectory(prefix="kbdkeymap-test.") as tmp:
        os.makedirs(os.path.join(tmp, "etc"))
        if "maps/panel.xml" in files:
            os.symlink("maps/panel.xml", os.path.join(tmp, "keymap.xml"))
        for path, text in files.items():
            if path != "-":
                os.makedirs(os.path.dirname(os.path.join(tmp, path)), exist_ok=True)
                with open(os.path.join(tmp, path), "w") as f:
                    f.write(text)
        for path, mode in modes.items():
            os.chmod(os.path.join(tmp, path), mode)
        stdin = {"-": files["-"]} if "-" in files else {}
        done = run(command, tmp, example, stdin, ["install"] + args, None, environment)
        ok = compare(name, "standard output", done.stdout.decode(), out, tmp, example)
        ok = compare(name, "standard error", done.stderr.decode(), fill(err, {"T": tmp}), tmp,
                     example) and ok
        if done.returncode != status:
            print("FAIL %s: exit status %d, want %d" % (name, done.returncode, status))
            ok = False
        for path, want in after.items():
            full = os.path.join(tmp, path)
            got = ("-> " + os.readlink(full) if os.path.islink(full)
                   else open(full).read() if os.path.exists(full) else None)
            if got != want:
                print("FAIL %s: %s holds %r, want %r" % (name, path, got, want))
                ok = False
        for path, mode in after_modes.items():
            got = os.stat(os.path.join(tmp, path)).st_mode & 0o7777
            if got != mode:
                print("FAIL %s: %s has mode %o, want %o" % (name, path, got, mode))
                ok = False
        for folder, _, names in os.walk(tmp):
            left = [n for n in names if n.startswith(".")]
            if left:
                print("FAIL %s: left behind in %s: %s" % (name, folder, left))
                ok = False
    return ok


def run_skeleton(command, example, name, codes, want):
    with tempfile.TemporaryDirectory(prefix="kbdkeymap-test.") as tmp:
        return skeleton_checked(command, tmp, example, name, codes, want)


def run_interrupted_skeleton(command):
    with tempfile.TemporaryDirectory(prefix="kbdkeymap-test.") as tmp:
        return interrupted_skeleton(command, tmp)


def run_interrupted(command, signum):
    with tempfile.TemporaryDirectory(prefix="kbdkeymap-test.") as tmp:
        return interrupted_try(command, tmp, signum)


def main():
    chosen = chosen_case(group_names)
    group, example = sys.argv[1], os.path.abspath(sys.argv[2])
    command = sys.argv[sys.argv.index("--") + 1:]
    command[-1] = os.path.abspath(command[-1])
    if group == "check":
        cases = [(n, f, ["check"] + a, None, s, o, e) for (n, f, a, s, o, e) in CHECK]
    else:
        cases = [c[1:] for c in OTHERS if c[0] == group]
    runs = [(case[0], lambda case=case: run_case(command, example, case)) for case in cases]
    if group == "install":
        runs = [(case[0], lambda case=case: run_install(command, example, case)) for case in INSTALLS]
    if group == "learn":
        runs += [(skeleton_name(name), lambda name=name, codes=codes, want=want:
                  run_skeleton(command, example, name, codes, want)) for name, codes, want in SKELETONS]
        runs.append((INTERRUPTED_SKELETON, lambda: run_interrupted_skeleton(command)))
    runs += [(interrupt_name(signum), lambda signum=signum: run_interrupted(command, signum))
             for signum in (INTERRUPTS if group == "try" else [])]
    results = []
    for name, run_one in only(runs, chosen, lambda r: r[0]):
        results.append(run_one())
        print("%s %s" % ("ok  " if results[-1] else "FAIL", name))
    print("%d passed, %d failed" % (results.count(True), results.count(False)))
    return exit_status(results)


if __name__ == "__main__":
    sys.exit(main())
