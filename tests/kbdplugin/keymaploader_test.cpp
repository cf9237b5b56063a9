// The key map loader on small XML files: layouts, defaults, names, value
// formats, broken files and repeated loading.

#include "at91sam926xkbdhandler.h"
#include "casename.h"
#include "keymap.h"
#include "keypadsetup.h"
#include "tempdir.h"

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <stdlib.h>

namespace {

// Expected qtKey when an entry has no qtkey element or names a key the loader does not know.
const int noKey = Qt::Key_unknown;
// Expected unicode when the element is missing or its text lacks the 0x prefix: "41" gives this
// value, while " 0x41zz " gives 0x41.
const unsigned noChar = 0xFFFF;

// Plain copy of a KeyEntry with the LED reduced to its path, so that expected rows can be written
// as brace lists and compared whole. The rows fill the fields by position, so their order must not
// change on its own.
struct Key
{
    // -1 when the element is missing or its text is not a known name; a bare number such as "30"
    // is not a known name either.
    int scancode;
    int qtKey;
    unsigned unicode;
    bool buzzer;
    std::string led;

    // EXPECT_EQ on the vectors compares through this. A field added to the struct has to be added
    // here and in PrintTo, or a difference in it passes unnoticed or cannot be seen in the failure
    // text.
    bool operator==(const Key &o) const
    {
        return scancode == o.scancode && qtKey == o.qtKey && unicode == o.unicode
               && buzzer == o.buzzer && led == o.led;
    }
};

// The same kind of copy for a ModifierEntry. modKey is 0 when the name is missing or unknown:
// "Control" gives Qt::ControlModifier, but "ctrl" gives 0.
struct Modifier
{
    int scancode;
    unsigned modKey;
    bool buzzer;
    std::string led;

    bool operator==(const Modifier &o) const
    {
        return scancode == o.scancode && modKey == o.modKey && buzzer == o.buzzer && led == o.led;
    }
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Key.
// The switch back to std::dec keeps the hexadecimal format from leaking into whatever is printed
// next on the same stream.
void PrintTo(const Key &k, std::ostream *os)
{
    *os << "{scancode " << k.scancode << ", qtKey 0x" << std::hex << k.qtKey << ", unicode 0x"
        << k.unicode << std::dec << ", buzzer " << k.buzzer << ", led \"" << k.led << "\"}";
}

void PrintTo(const Modifier &m, std::ostream *os)
{
    *os << "{scancode " << m.scancode << ", modKey 0x" << std::hex << m.modKey << std::dec
        << ", buzzer " << m.buzzer << ", led \"" << m.led << "\"}";
}

// The byte array from toAscii is a temporary that lives until the end of the return statement; the
// std::string has copied the characters by then, so no pointer into it escapes.
std::string str(const QString &s)
{
    return s.toAscii().constData();
}

// Copies the handler's entries in list order, which the rows compare as well.
std::vector<Key> keysOf(const AT91SAM926xKbdHandler &h)
{
    std::vector<Key> out;
    for (int i = 0; i < h.keyEntries().size(); ++i) {
        const KeyEntry &e = h.keyEntries().at(i);
        // Comparing with 0 folds any non-zero buzzer flag to true, so the rows need only true and
        // false.
        out.push_back(Key{e.scancode, e.qtKey, e.unicode, e.buzzer != 0, str(e.led.path())});
        // Loading only records the LED path and must not open the file. EXPECT rather than ASSERT,
        // because a fatal assertion cannot be used in a function that returns a value.
        EXPECT_FALSE(e.led.isOpen());
    }
    return out;
}

std::vector<Modifier> modifiersOf(const AT91SAM926xKbdHandler &h)
{
    std::vector<Modifier> out;
    for (int i = 0; i < h.modifierEntries().size(); ++i) {
        const ModifierEntry &e = h.modifierEntries().at(i);
        out.push_back(Modifier{e.scancode, e.modKey, e.buzzer != 0, str(e.led.path())});
        EXPECT_FALSE(e.led.isOpen());
    }
    return out;
}

// A handler without device and without key map; each test loads its own.
std::unique_ptr<AT91SAM926xKbdHandler> bareHandler(const TempDir &tmp)
{
    // Nothing creates this name in the test's own directory, so a real keypad on the machine is
    // not touched.
    useDevice(tmp.file("no-such-device"));
    // Without a map at construction the lists and the buzzer path start empty; rows that expect an
    // empty buzzer path with no earlier map depend on that.
    useKeyMapFile("");
    return std::unique_ptr<AT91SAM926xKbdHandler>(new AT91SAM926xKbdHandler);
}

// Also serves as the first map in the rows that load twice, where its entries and its buzzer path
// show what the second load kept. The second key stands after the modifier, so the two kinds are
// mixed in the file but end up in separate lists.
const char usualMap[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<keyboard>\n"
    "  <buzzer><path>/leds/buzzer</path></buzzer>\n"
    "  <key>\n"
    "    <scancode>KEY_1</scancode>\n"
    "    <qtkey>key_1</qtkey>\n"
    "    <unicode>0x0031</unicode>\n"
    "    <buzzer>on</buzzer>\n"
    "    <led>/leds/key1</led>\n"
    "  </key>\n"
    "  <modifier>\n"
    "    <scancode>KEY_LEFTSHIFT</scancode>\n"
    "    <modkey>shift</modkey>\n"
    "    <led>/leds/shift</led>\n"
    "  </modifier>\n"
    "  <key><scancode>KEY_F1</scancode><qtkey>key_f1</qtkey></key>\n"
    "</keyboard>\n";

// These three are what usualMap must produce. They hold strings and are copied into loadCases, so
// they have to be defined above it.
const Key key1{KEY_1, Qt::Key_1, 0x31, true, "/leds/key1"};
// Only scancode and qtkey are given in the map, so the other fields show the defaults.
const Key keyF1{KEY_F1, Qt::Key_F1, noChar, false, ""};
const Modifier shiftMod{KEY_LEFTSHIFT, Qt::ShiftModifier, false, "/leds/shift"};

std::string wrapKeys(const std::string &body)
{
    return "<keyboard>" + body + "</keyboard>";
}

// What the path given to the loader leads to; a row's xml is used only with File.
enum PathKind { File, Missing, EmptyPath, Directory };

struct LoadCase
{
    const char *name;
    // Loaded into the same handler, so a row can tell replaced state from kept state.
    std::string before; // key map loaded first, if any
    PathKind kind;
    std::string xml;
    // Tells whether there was something to load, not whether it was good XML: malformed, cut-off
    // and empty files and even a directory give true; only a missing file or an empty path gives
    // false.
    bool result;
    // Entries in file order, duplicates included. An entry counts once its end tag is read, so a
    // key cut off halfway is absent. With a key nested in a key, the inner scancode KEY_2
    // overwrites KEY_1 and the inner end tag closes the entry; the qtkey after it is lost, leaving
    // KEY_2 with noKey.
    std::vector<Key> keys;
    std::vector<Modifier> modifiers;
    // Unlike the lists, this survives a second load whose file has no buzzer element. It also
    // survives a buzzer element that is cut off before its end tag, even when a new path was
    // already read.
    std::string buzzerPath;
};

PRINT_CASE_BY_NAME(LoadCase)

class LoadKeyMap : public ::testing::TestWithParam<LoadCase>
{
};

// Loads the optional first map, then the row's own, and compares the return value and all the
// state with the row.
TEST_P(LoadKeyMap, FillsListsAndBuzzerPath)
{
    const LoadCase &c = GetParam();
    TempDir tmp;
    std::unique_ptr<AT91SAM926xKbdHandler> handler = bareHandler(tmp);

    if (!c.before.empty()) {
        // Fatal, since the row's expectations mean nothing if the starting state is not there.
        ASSERT_TRUE(handler->loadKeyMap(QString::fromAscii(tmp.write("before.xml", c.before).c_str())));
    }

    std::string path;
    // The first map went to before.xml, so missing.xml does not exist even in rows that loaded
    // one.
    switch (c.kind) {
    case File: path = tmp.write("map.xml", c.xml); break;
    case Missing: path = tmp.file("missing.xml"); break;
    case EmptyPath: path = ""; break;
    // A path that exists but cannot be read as a file: the loader gets past its check for a
    // missing file and leaves both lists empty.
    case Directory: path = tmp.path(); break;
    }

    EXPECT_EQ(handler->loadKeyMap(QString::fromAscii(path.c_str())), c.result);
    // Checked after a failed load too, because a missing file must leave the earlier entries in
    // place.
    EXPECT_EQ(keysOf(*handler), c.keys);
    EXPECT_EQ(modifiersOf(*handler), c.modifiers);
    EXPECT_EQ(str(handler->buzzerFile()), c.buzzerPath);
}

// Unicode values keep their low 16 bits: 0x1F600 becomes 0xF600 and 0x123456789 becomes 0x5678. A
// repeated child overwrites the earlier one, except that a buzzer flag once on stays on.
const LoadCase loadCases[] = {
    {"usual layout", "", File, usualMap, true, {key1, keyF1}, {shiftMod}, "/leds/buzzer"},
    {"other root and wrapping elements", "", File,
     "<panel><group><buzzer><path>/leds/buzzer</path></buzzer></group>"
     "<group><x><key><scancode>KEY_1</scancode><qtkey>key_1</qtkey><unicode>0x0031</unicode>"
     "<buzzer>on</buzzer><led>/leds/key1</led></key></x>"
     "<modifier><scancode>KEY_LEFTSHIFT</scancode><modkey>shift</modkey><led>/leds/shift</led>"
     "</modifier></group><key><scancode>KEY_F1</scancode><qtkey>key_f1</qtkey></key></panel>",
     true, {key1, keyF1}, {shiftMod}, "/leds/buzzer"},
    {"element names in any case", "", File,
     "<KEYBOARD><Key><SCANCODE>KEY_1</SCANCODE><QtKey>key_1</QtKey><Unicode>0x0031</Unicode>"
     "<BUZZER>on</BUZZER><LED>/leds/key1</LED></Key><MODIFIER><ScanCode>KEY_LEFTSHIFT</ScanCode>"
     "<ModKey>shift</ModKey><Led>/leds/shift</Led></MODIFIER>"
     "<Buzzer><PATH>/leds/buzzer</PATH></Buzzer></KEYBOARD>",
     true, {key1}, {shiftMod}, "/leds/buzzer"},
    {"empty elements take the defaults", "", File,
     wrapKeys("<key/><modifier></modifier>"), true, {{-1, noKey, noChar, false, ""}},
     {{-1, 0, false, ""}}, ""},
    {"names trimmed and without regard to case", "", File,
     wrapKeys("<key><scancode> key_a </scancode><qtkey> Key_A </qtkey></key>"
              "<modifier><scancode>key_leftctrl</scancode><modkey>Control</modkey></modifier>"),
     true, {{KEY_A, Qt::Key_A, noChar, false, ""}}, {{KEY_LEFTCTRL, Qt::ControlModifier, false, ""}}, ""},
    {"unknown names store the not-found values", "", File,
     wrapKeys("<key><scancode>30</scancode><qtkey>key_braceright</qtkey></key>"
              "<key><scancode>KEY_KATAKANA</scancode><qtkey>key_araceright</qtkey></key>"
              "<modifier><scancode>KEY_A</scancode><modkey>ctrl</modkey></modifier>"),
     true, {{-1, noKey, noChar, false, ""}, {-1, Qt::Key_BraceRight, noChar, false, ""}},
     {{KEY_A, 0, false, ""}}, ""},
    {"unicode formats", "", File,
     wrapKeys("<key><unicode>0X0041</unicode></key>"
              "<key><unicode>0x1F600</unicode></key>"
              "<key><unicode> 0x41zz </unicode></key>"
              "<key><unicode>41</unicode></key>"
              "<key><unicode>0x123456789</unicode></key>"
              "<key><unicode><![CDATA[0x00e9]]></unicode></key>"),
     true,
     {{-1, noKey, noChar, false, ""}, {-1, noKey, 0xF600, false, ""}, {-1, noKey, 0x41, false, ""},
      {-1, noKey, noChar, false, ""}, {-1, noKey, 0x5678, false, ""}, {-1, noKey, 0xE9, false, ""}},
     {}, ""},
    {"buzzer flag: on in any case, later text does not clear it", "", File,
     wrapKeys("<key><buzzer>on</buzzer><unicode>0x0061</unicode></key>"
              "<key><buzzer> ON </buzzer><buzzer>off</buzzer></key>"
              "<key><buzzer>yes</buzzer></key>"
              "<modifier><buzzer>On</buzzer></modifier>"),
     true,
     {{-1, noKey, 0x61, true, ""}, {-1, noKey, noChar, true, ""}, {-1, noKey, noChar, false, ""}},
     {{-1, 0, true, ""}}, ""},
    {"modifier over several lines with comments between children", "", File,
     "<keyboard>\n  <modifier>\n    <!-- left alt -->\n    <scancode>\n      KEY_LEFTALT\n    </scancode>\n"
     "\n    <modkey>alt</modkey>\n    <led>  /leds/alt  </led>\n  </modifier>\n</keyboard>\n",
     true, {}, {{KEY_LEFTALT, Qt::AltModifier, false, "/leds/alt"}}, ""},
    {"every modifier name", "", File,
     wrapKeys("<modifier><modkey>shift</modkey></modifier><modifier><modkey>control</modkey></modifier>"
              "<modifier><modkey>alt</modkey></modifier><modifier><modkey>meta</modkey></modifier>"
              "<modifier><modkey>keypad</modkey></modifier><modifier><modkey>groupswitch</modkey></modifier>"),
     true, {},
     {{-1, Qt::ShiftModifier, false, ""}, {-1, Qt::ControlModifier, false, ""},
      {-1, Qt::AltModifier, false, ""}, {-1, Qt::MetaModifier, false, ""},
      {-1, Qt::KeypadModifier, false, ""}, {-1, Qt::GroupSwitchModifier, false, ""}},
     ""},
    {"same scancode twice: both kept in file order", "", File,
     wrapKeys("<key><scancode>KEY_1</scancode><qtkey>key_1</qtkey></key>"
              "<key><scancode>KEY_1</scancode><qtkey>key_9</qtkey></key>"),
     true, {{KEY_1, Qt::Key_1, noChar, false, ""}, {KEY_1, Qt::Key_9, noChar, false, ""}}, {}, ""},
    {"later child overwrites an earlier one; children count at any depth", "", File,
     wrapKeys("<key><scancode>KEY_1</scancode><scancode>KEY_2</scancode>"
              "<extra><qtkey>key_2</qtkey></extra></key>"),
     true, {{KEY_2, Qt::Key_2, noChar, false, ""}}, {}, ""},
    {"a nested key's end tag ends the entry", "", File,
     wrapKeys("<key><scancode>KEY_1</scancode><key><scancode>KEY_2</scancode></key>"
              "<qtkey>key_1</qtkey></key>"),
     true, {{KEY_2, noKey, noChar, false, ""}}, {}, ""},
    {"known child directly inside another child is not read", "", File,
     wrapKeys("<key><scancode><qtkey>key_a</qtkey>KEY_A</scancode></key>"
              "<key><led><!-- none -->/leds/x</led></key>"),
     true, {{-1, noKey, noChar, false, ""}, {-1, noKey, noChar, false, ""}}, {}, ""},
    {"several buzzer paths: the last wins", "", File,
     wrapKeys("<buzzer><path>/leds/a</path><path> /leds/b </path></buzzer>"), true, {}, {}, "/leds/b"},
    {"buzzer without path empties the buzzer path", usualMap, File,
     wrapKeys("<buzzer><other>/leds/x</other></buzzer>"), true, {}, {}, ""},
    {"buzzer with an empty first path keeps the buzzer path", usualMap, File,
     wrapKeys("<buzzer><path></path><path>/leds/b</path></buzzer>"), true, {}, {}, "/leds/buzzer"},
    {"loading twice replaces the lists and keeps the buzzer path", usualMap, File,
     wrapKeys("<key><scancode>KEY_F1</scancode><qtkey>key_f1</qtkey></key>"), true, {keyF1}, {},
     "/leds/buzzer"},
    {"cut off inside a key", "", File,
     "<keyboard><key><scancode>KEY_F1</scancode><qtkey>key_f1</qtkey></key>"
     "<modifier><scancode>KEY_LEFTSHIFT</scancode><modkey>shift</modkey><led>/leds/shift</led></modifier>"
     "<key><scancode>KEY_1</scancode><qtk",
     true, {keyF1}, {shiftMod}, ""},
    {"cut off inside the buzzer element", usualMap, File,
     "<keyboard><buzzer><path>/leds/new</path>", true, {}, {}, "/leds/buzzer"},
    {"malformed: entries before the error stay", "", File,
     "<keyboard><key><scancode>KEY_F1</scancode><qtkey>key_f1</qtkey></key>"
     "<key><scancode>KEY_1</wrong></key><key><scancode>KEY_2</scancode></key></keyboard>",
     true, {keyF1}, {}, ""},
    {"empty file empties the lists", usualMap, File, "", true, {}, {}, "/leds/buzzer"},
    {"unreadable file empties the lists", usualMap, Directory, "", true, {}, {}, "/leds/buzzer"},
    {"missing file changes nothing", usualMap, Missing, "", false, {key1, keyF1}, {shiftMod},
     "/leds/buzzer"},
    {"empty path counts as missing", usualMap, EmptyPath, "", false, {key1, keyF1}, {shiftMod},
     "/leds/buzzer"},
};

INSTANTIATE_TEST_SUITE_P(Cases, LoadKeyMap, ::testing::ValuesIn(loadCases),
                         [](const ::testing::TestParamInfo<LoadCase> &info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names and wants each one unique, while the row names contain
                             // spaces, commas and colons.
                             return caseName(info.param.name);
                         });

// A key's Shift and group-switch levels: children of their own, each half
// of a level taken from the key where the map leaves it out.
struct LevelCase
{
    const char *name;
    std::string children; // of the one key, after its scancode
    int qtKey;
    unsigned levels;
    KeyLevel shift, groupSwitch; // where `levels` has them
};

PRINT_CASE_BY_NAME(LevelCase)

KeyLevel level(int qtKey, unsigned unicode)
{
    KeyLevel l;
    l.qtKey = qtKey;
    l.unicode = quint16(unicode);
    return l;
}

class KeyLevels : public ::testing::TestWithParam<LevelCase>
{
};

TEST_P(KeyLevels, AreReadFromChildrenOfTheirOwn)
{
    const LevelCase &c = GetParam();
    TempDir tmp;
    KeyMap map;
    ASSERT_TRUE(readKeyMapFile(QString::fromAscii(tmp.write("map.xml",
        wrapKeys("<key><scancode>KEY_1</scancode>" + c.children + "</key>")).c_str()), map));
    ASSERT_EQ(map.keys.size(), 1);
    const KeyEntry &key = map.keys.at(0);
    EXPECT_EQ(key.qtKey, c.qtKey);
    EXPECT_EQ(unsigned(key.levels), c.levels);
    const KeyEntry::Level levels[] = {KeyEntry::shiftLevel, KeyEntry::groupSwitchLevel};
    const KeyLevel *want[] = {&c.shift, &c.groupSwitch};
    for (int i = 0; i < 2; ++i) {
        if (!key.hasLevel(levels[i]))
            continue;
        EXPECT_EQ(key.qtKeyAt(levels[i]), want[i]->qtKey) << i;
        EXPECT_EQ(key.unicodeAt(levels[i]), want[i]->unicode) << i;
    }
}

const unsigned shiftLevel = 1 << KeyEntry::shiftLevel;
const unsigned groupLevel = 1 << KeyEntry::groupSwitchLevel;

const LevelCase levelCases[] = {
    {"no levels", "<qtkey>key_1</qtkey><unicode>0x0031</unicode>", Qt::Key_1, 0, {}, {}},
    {"both halves of both levels",
     "<qtkey>key_1</qtkey><unicode>0x0031</unicode><shiftqtkey>key_exclam</shiftqtkey>"
     "<shiftunicode>0x0021</shiftunicode><groupswitchqtkey>key_onesuperior</groupswitchqtkey>"
     "<groupswitchunicode>0x00b9</groupswitchunicode>",
     Qt::Key_1, shiftLevel | groupLevel, level(Qt::Key_Exclam, 0x21), level(Qt::Key_onesuperior, 0xB9)},
    {"the half a level leaves out is the key's own",
     "<shiftunicode>0x0041</shiftunicode><qtkey>key_a</qtkey><unicode>0x0061</unicode>"
     "<groupswitchqtkey>key_ae</groupswitchqtkey>",
     Qt::Key_A, shiftLevel | groupLevel, level(Qt::Key_A, 0x41), level(Qt::Key_AE, 0x61)},
    {"names in any case and trimmed", "<ShiftQtKey> Key_Exclam </ShiftQtKey>", noKey, shiftLevel,
     level(Qt::Key_Exclam, noChar), {}},
    {"a child without a value that is read gives no level",
     "<qtkey>key_1</qtkey><shiftunicode>0X21</shiftunicode><groupswitchqtkey/>", Qt::Key_1, 0, {}, {}},
    {"an unknown Qt key name is a level that sends Qt::Key_unknown",
     "<qtkey>key_1</qtkey><shiftqtkey>key_bang</shiftqtkey>", Qt::Key_1, shiftLevel,
     level(noKey, noChar), {}},
    // Why the levels have names of their own: a loader reads a known child
    // at any depth inside a key.
    {"a qtkey inside another element is the key's own",
     "<qtkey>key_1</qtkey><shift><qtkey>key_exclam</qtkey></shift>", Qt::Key_Exclam, 0, {}, {}},
};

INSTANTIATE_TEST_SUITE_P(Cases, KeyLevels, ::testing::ValuesIn(levelCases),
                         [](const ::testing::TestParamInfo<LevelCase> &info) {
                             return caseName(info.param.name);
                         });

// The device settings: the kernel's auto-repeat and the grab, outside the
// entries; what a file does not set is not set.
struct SettingsCase
{
    const char *name;
    std::string before; // key map read first, if any
    std::string xml;
    int delay, period;
    bool grab;
};

PRINT_CASE_BY_NAME(SettingsCase)

class DeviceSettingsOfTheMap : public ::testing::TestWithParam<SettingsCase>
{
};

TEST_P(DeviceSettingsOfTheMap, AreReadOutsideTheEntries)
{
    const SettingsCase &c = GetParam();
    TempDir tmp;
    KeyMap map;
    if (!c.before.empty()) {
        ASSERT_TRUE(readKeyMapFile(QString::fromAscii(tmp.write("before.xml", c.before).c_str()), map));
    }
    ASSERT_TRUE(readKeyMapFile(QString::fromAscii(tmp.write("map.xml", c.xml).c_str()), map));
    EXPECT_EQ(map.repeatDelay, c.delay);
    EXPECT_EQ(map.repeatPeriod, c.period);
    EXPECT_EQ(map.grab, c.grab);
}

const int notSet = KeyMap::notSet;

const SettingsCase settingsCases[] = {
    {"none", "", usualMap, notSet, notSet, false},
    {"delay and period, trimmed",
     "", wrapKeys("<repeat>\n <delay> 250 </delay>\n <period>33</period>\n</repeat>"), 250, 33, false},
    {"off in any case", "", wrapKeys("<Repeat> OFF </Repeat>"), 0, 0, false},
    {"off, then a delay", "", wrapKeys("<repeat>off<delay>300</delay></repeat>"), 300, 0, false},
    {"times that are no number of milliseconds are passed over", "",
     wrapKeys("<repeat><delay>250ms</delay><period>-5</period><period>1234567890</period></repeat>"),
     notSet, notSet, false},
    {"a later repeat sets what it names", "",
     wrapKeys("<repeat><delay>250</delay></repeat><repeat><period>40</period></repeat>"), 250, 40, false},
    {"children at any depth up to the end tag", "",
     wrapKeys("<repeat><times><delay>250</delay></times></repeat><delay>99</delay>"), 250, notSet, false},
    {"grab on", "", wrapKeys("<grab> ON </grab>"), notSet, notSet, true},
    {"grab off after on; other texts leave it", "",
     wrapKeys("<grab>on</grab><grab>off</grab><grab>yes</grab>"), notSet, notSet, false},
    {"settings inside a key are not read", "",
     wrapKeys("<key><grab>on</grab><repeat>off</repeat></key>"), notSet, notSet, false},
    {"a second file's own settings only",
     wrapKeys("<repeat>off</repeat><grab>on</grab>"), usualMap, notSet, notSet, false},
};

INSTANTIATE_TEST_SUITE_P(Cases, DeviceSettingsOfTheMap, ::testing::ValuesIn(settingsCases),
                         [](const ::testing::TestParamInfo<SettingsCase> &info) {
                             return caseName(info.param.name);
                         });

TEST(KeyMapFile, ConstructorLoadsTheFileNamedInTheEnvironment)
{
    TempDir tmp;
    useDevice(tmp.file("no-such-device"));
    // Both settings have to be made before the handler is built, as its constructor reads them.
    useKeyMapFile(tmp.write("map.xml", usualMap));
    AT91SAM926xKbdHandler handler;
    EXPECT_EQ(str(handler.keyMapFile()), tmp.file("map.xml"));
    // The parentheses keep the macro from splitting its arguments at the comma inside the braces;
    // the one-element list below needs none.
    EXPECT_EQ(keysOf(handler), (std::vector<Key>{key1, keyF1}));
    EXPECT_EQ(modifiersOf(handler), std::vector<Modifier>{shiftMod});
    EXPECT_EQ(str(handler.buzzerFile()), "/leds/buzzer");
}

// An unset variable and an empty one differ: unset falls back to the built-in path, empty is taken
// as it is and loads nothing.
TEST(KeyMapFile, DefaultPathAndEmptyVariable)
{
    TempDir tmp;
    setenv("AT91SAM926x_KBD_DEV", tmp.file("no-such-device").c_str(), 1);
    // An earlier test in the same process may have left a value behind.
    unsetenv("AT91SAM926x_KBD_CONF_FILE");
    {
        AT91SAM926xKbdHandler handler;
        // Only the name is checked, since the machine running the test may or may not have that
        // file.
        EXPECT_EQ(str(handler.keyMapFile()), "/etc/at91sam9263xKbd.xml");
    }
    setenv("AT91SAM926x_KBD_CONF_FILE", "", 1);
    AT91SAM926xKbdHandler handler;
    EXPECT_TRUE(handler.keyMapFile().isEmpty());
    EXPECT_TRUE(handler.keyEntries().isEmpty());
    EXPECT_TRUE(handler.modifierEntries().isEmpty());
}

} // namespace
