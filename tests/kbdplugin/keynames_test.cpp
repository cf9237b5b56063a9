// The name tables and their lookups. The scancode names are checked against
// this machine's kernel header, read at run time; the Qt key names against
// Qt 4.8's values, written out below.

#include "casename.h"
#include "keynames.h"
#include "keynametables.h"

#include <Qt>
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <map>
#include <ostream>
#include <sstream>
#include <set>
#include <string>

namespace {

// name -> value of every "#define NAME value" in a header, with names that
// are defined as other names resolved.
std::map<std::string, long> readDefines(const std::string &path)
{
    // An unreadable path leaves the stream failed, so the loop never runs and the result is an
    // empty map, not an exception. Callers therefore have to look for a name they know before
    // trusting any comparison.
    std::ifstream in(path);
    std::map<std::string, std::string> raw;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string directive, name, value;
        if (words >> directive >> name >> value && directive == "#define")
            raw[name] = value;
    }
    std::map<std::string, long> values;
    // Names are resolved only after the whole header has been read, so an alias may point to a
    // name that is defined further down.
    for (const auto &[name, text] : raw) {
        std::string v = text;
        // Follows aliases until the text is no longer a defined name. With KEY_SCREENLOCK defined
        // as KEY_COFFEE and KEY_COFFEE as 152, v goes from "KEY_COFFEE" to "152" and the loop
        // stops. The limit of 8 steps ends the walk for names defined in a circle. The count()
        // test also keeps raw[v] from inserting entries into the map being iterated.
        for (int depth = 0; depth < 8 && raw.count(v); ++depth)
            v = raw[v];
        // std::stol throws for text that starts with no number and for a number too large for
        // long. Such names are dropped from the result, so one odd define does not end the
        // reading.
        try {
            // Base 0 takes the notation from the prefix: "30" is decimal and "0x150" is
            // hexadecimal, giving 336.
            size_t used = 0;
            const long number = std::stol(v, &used, 0);
            // Accepts the text only if all of it was the number. "0x150" uses 5 of 5 characters
            // and is kept, while "30L" would use 2 of 3 and be left out, since std::stol itself
            // stops quietly at the first character it can't use.
            if (used == v.size())
                values[name] = number;
        } catch (const std::exception &) {
        }
    }
    return values;
}

// Compares table and header in both directions: each row must exist in the header with the same
// value, and header names without a row must be refused by the lookup. The result depends on the
// header installed where the test runs, so a kernel name that is missing there fails the test.
TEST(ScancodeNames, AgreeWithTheKernelHeader)
{
    const std::map<std::string, long> kernel = readDefines("/usr/include/linux/input-event-codes.h");
    // Stops here if the header gave nothing. Otherwise the first row would be reported as "not a
    // kernel name", which hides the real cause.
    ASSERT_GT(kernel.count("KEY_A"), 0u) << "kernel header not readable";

    // Lies below the smallest scancode, so that the first row, KEY_RESERVED with value 0, passes
    // the order check.
    int previous = -1;
    for (int i = 0; i < scancodeNameTableSize; ++i) {
        const KeyNameRow &row = scancodeNameTable[i];
        const auto it = kernel.find(row.name());
        // Has to be an ASSERT, because the next line dereferences the iterator, and end() must not
        // be dereferenced.
        ASSERT_NE(it, kernel.end()) << row.name() << " is not a kernel name";
        EXPECT_EQ(row.value, it->second) << row.name();
        // Rows are in ascending order of value, but equal neighbours are allowed because aliases
        // share a value: KEY_COFFEE and KEY_SCREENLOCK are both 152. A strict comparison would
        // reject the second of them.
        EXPECT_GE(row.value, previous) << row.name() << " out of order";
        previous = row.value;
        // Takes the row's name back through the lookup. Since a duplicate name could lead to
        // another row, the value is compared and not just the fact that something was found.
        EXPECT_EQ(scancodeFromName(row.name()), row.value) << row.name();
    }

    // Every other kernel key or button name is unknown to the table.
    std::set<std::string> inTable;
    // The names go into a set of std::string so that the loop below compares text; a set of const
    // char * would compare addresses.
    for (int i = 0; i < scancodeNameTableSize; ++i)
        inTable.insert(scancodeNameTable[i].name());
    for (const auto &[name, value] : kernel) {
        // rfind with position 0 can only match at the start, so this is a prefix test that does
        // not search the rest of the name. Defines for event types and other groups are passed
        // over. The expected answer is -1 and not 0, because 0 is the real value of KEY_RESERVED.
        if ((name.rfind("KEY_", 0) == 0 || name.rfind("BTN_", 0) == 0) && !inTable.count(name)) {
            EXPECT_EQ(scancodeFromName(name.c_str()), -1) << name;
        }
    }
}

// Pins the row counts and the end rows of the two long tables, so that a row lost or added at
// either end shows up even when the remaining rows are correct. Whoever adds or removes a row must
// change the count here as well.
TEST(NameTables, ShapeOfTheRows)
{
    EXPECT_EQ(scancodeNameTableSize, 439);
    EXPECT_EQ(qtKeyNameTableSize, 270);
    EXPECT_EQ(modifierNameTableSize, 6);
    EXPECT_STREQ(scancodeNameTable[0].name(), "KEY_RESERVED");
    EXPECT_STREQ(scancodeNameTable[scancodeNameTableSize - 1].name(), "KEY_NUMERIC_POUND");
    EXPECT_STREQ(qtKeyNameTable[0].name(), "key_escape");
    EXPECT_STREQ(qtKeyNameTable[qtKeyNameTableSize - 1].name(), "key_flip");

    // Each table is reached through a pointer, which carries no length, so its size travels beside
    // it.
    const struct { const KeyNameRow *rows; int size; } tables[] = {
        {scancodeNameTable, scancodeNameTableSize},
        {qtKeyNameTable, qtKeyNameTableSize},
        {modifierNameTable, modifierNameTableSize},
    };
    for (const auto &table : tables) {
        // A new set for each table: names must be unique within a table, not across tables.
        // insert().second is false when the name was already there. Only names are compared, as
        // values may repeat: key_any and key_space are both 0x20.
        std::set<std::string> seen;
        for (int i = 0; i < table.size; ++i)
            EXPECT_TRUE(seen.insert(table.rows[i].name()).second)
                << table.rows[i].name() << " twice";
    }
}

// One lookup call and its answer. The three lookups have the same signature, so a function pointer
// lets a single parameterised test serve them all.
struct LookupCase
{
    int (*lookup)(const char *);
    const char *name;
    // The value for an unknown name differs by lookup: -1 for scancodes, 0x01FFFFFF for Qt keys
    // and 0 for modifiers. A new case for a missing name must use the one that belongs to its
    // lookup.
    int expected;
};

// GoogleTest finds this function through the namespace of its argument, so it must stay in the
// same namespace as LookupCase. Without it a failing parameter would be printed as raw bytes,
// pointers included.
void PrintTo(const LookupCase &c, std::ostream *os)
{
    *os << '"' << c.name << '"';
}

class NameLookup : public ::testing::TestWithParam<LookupCase>
{
};

// The quotes in the message make blanks and the empty string visible when a case fails.
TEST_P(NameLookup, GivesTheRowValueOrNotFound)
{
    const LookupCase &c = GetParam();
    EXPECT_EQ(c.lookup(c.name), c.expected) << '"' << c.name << '"';
}

// The cases fix the matching rules. Letter case and surrounding blanks don't count: "  key_a\t"
// gives 30. Digits are not taken as a scancode, so "30" gives -1. The name must match a row's
// spelling exactly: key_araceright gives 0x7D and key_braceright the not-found value. Key and
// modifier names are kept apart, so "shift" is no Qt key and "key_shift" is no modifier.
INSTANTIATE_TEST_SUITE_P(Cases, NameLookup, ::testing::Values(
    LookupCase{scancodeFromName, "KEY_HANGEUL", 122},
    LookupCase{scancodeFromName, "KEY_HANGUEL", 122},
    LookupCase{scancodeFromName, "KEY_COFFEE", 152},
    LookupCase{scancodeFromName, "KEY_SCREENLOCK", 152},
    LookupCase{scancodeFromName, "BTN_MISC", 0x100},
    LookupCase{scancodeFromName, "BTN_0", 0x100},
    LookupCase{scancodeFromName, "BTN_WHEEL", 0x150},
    LookupCase{scancodeFromName, "BTN_GEAR_DOWN", 0x150},
    LookupCase{scancodeFromName, "KEY_RESERVED", 0},
    LookupCase{scancodeFromName, "KEY_NUMERIC_POUND", 0x20B},
    LookupCase{scancodeFromName, "  key_a\t", 30},
    LookupCase{scancodeFromName, "KEY_KATAKANA", -1},
    LookupCase{scancodeFromName, "KEY_ZENKAKUHANKAKU", -1},
    LookupCase{scancodeFromName, "KEY_CAMERA_FOCUS", -1},
    LookupCase{scancodeFromName, "30", -1},
    LookupCase{scancodeFromName, "", -1},
    LookupCase{qtKeyFromName, "key_escape", Qt::Key_Escape},
    LookupCase{qtKeyFromName, "Key_A", Qt::Key_A},
    LookupCase{qtKeyFromName, "key_araceright", 0x7D},
    LookupCase{qtKeyFromName, "key_braceright", 0x01FFFFFF},
    LookupCase{qtKeyFromName, "key_unknown", 0x01FFFFFF},
    LookupCase{qtKeyFromName, "key_dead_grave", 0x01FFFFFF},
    LookupCase{qtKeyFromName, "key_kanji", 0x01FFFFFF},
    LookupCase{qtKeyFromName, "key_any", 0x20},
    LookupCase{qtKeyFromName, "key_space", 0x20},
    LookupCase{qtKeyFromName, "key_nobreakspace", 0xA0},
    LookupCase{qtKeyFromName, "key_ydiaeresis", 0xFF},
    LookupCase{qtKeyFromName, "key_direction_r", Qt::Key_Direction_R},
    LookupCase{qtKeyFromName, "key_mode_switch", Qt::Key_Mode_switch},
    LookupCase{qtKeyFromName, "key_medialast", Qt::Key_MediaLast},
    LookupCase{qtKeyFromName, "key_flip", Qt::Key_Flip},
    LookupCase{qtKeyFromName, "key_shift", Qt::Key_Shift},
    LookupCase{qtKeyFromName, "shift", 0x01FFFFFF},
    LookupCase{modifierFromName, "shift", Qt::ShiftModifier},
    LookupCase{modifierFromName, " GroupSwitch ", Qt::GroupSwitchModifier},
    LookupCase{modifierFromName, "key_shift", 0},
    LookupCase{modifierFromName, "ctrl", 0}),
    [](const ::testing::TestParamInfo<LookupCase> &info) {
        const LookupCase &c = info.param;
        // Comparing the function pointer tells which lookup the case uses, and anything that is
        // neither of the first two counts as a modifier case.
        std::string name = c.lookup == scancodeFromName ? "scancode_"
                           : c.lookup == qtKeyFromName  ? "qtkey_"
                                                        : "modifier_";
        // GoogleTest demands a distinct name for each case. The index at the end guarantees that
        // even if two names come out of caseName() alike; the first case ends in "_0".
        return name + caseName(c.name) + "_" + std::to_string(info.index);
    });

// Qt 4.8's Qt::Key values, written out by hand rather than taken from a Qt
// header: the table names Qt's enumerators, so only numbers from outside any
// Qt tell whether a row names the right key.
const struct
{
    // Spelled exactly as the row's name(), in lower case, because the test below finds it with an
    // exact map lookup that knows nothing of the lookup function's looser matching.
    const char *name;
    int value;
} qt48Keys[] = {
    {"key_escape", 0x01000000},
    {"key_tab", 0x01000001},
    {"key_backtab", 0x01000002},
    {"key_backspace", 0x01000003},
    {"key_return", 0x01000004},
    {"key_enter", 0x01000005},
    {"key_insert", 0x01000006},
    {"key_delete", 0x01000007},
    {"key_pause", 0x01000008},
    {"key_print", 0x01000009},
    {"key_sysreq", 0x0100000a},
    {"key_clear", 0x0100000b},
    {"key_home", 0x01000010},
    {"key_end", 0x01000011},
    {"key_left", 0x01000012},
    {"key_up", 0x01000013},
    {"key_right", 0x01000014},
    {"key_down", 0x01000015},
    {"key_pageup", 0x01000016},
    {"key_pagedown", 0x01000017},
    {"key_shift", 0x01000020},
    {"key_control", 0x01000021},
    {"key_meta", 0x01000022},
    {"key_alt", 0x01000023},
    {"key_capslock", 0x01000024},
    {"key_numlock", 0x01000025},
    {"key_scrolllock", 0x01000026},
    {"key_f1", 0x01000030},
    {"key_f2", 0x01000031},
    {"key_f3", 0x01000032},
    {"key_f4", 0x01000033},
    {"key_f5", 0x01000034},
    {"key_f6", 0x01000035},
    {"key_f7", 0x01000036},
    {"key_f8", 0x01000037},
    {"key_f9", 0x01000038},
    {"key_f10", 0x01000039},
    {"key_f11", 0x0100003a},
    {"key_f12", 0x0100003b},
    {"key_f13", 0x0100003c},
    {"key_f14", 0x0100003d},
    {"key_f15", 0x0100003e},
    {"key_f16", 0x0100003f},
    {"key_f17", 0x01000040},
    {"key_f18", 0x01000041},
    {"key_f19", 0x01000042},
    {"key_f20", 0x01000043},
    {"key_f21", 0x01000044},
    {"key_f22", 0x01000045},
    {"key_f23", 0x01000046},
    {"key_f24", 0x01000047},
    {"key_f25", 0x01000048},
    {"key_f26", 0x01000049},
    {"key_f27", 0x0100004a},
    {"key_f28", 0x0100004b},
    {"key_f29", 0x0100004c},
    {"key_f30", 0x0100004d},
    {"key_f31", 0x0100004e},
    {"key_f32", 0x0100004f},
    {"key_f33", 0x01000050},
    {"key_f34", 0x01000051},
    {"key_f35", 0x01000052},
    {"key_super_l", 0x01000053},
    {"key_super_r", 0x01000054},
    {"key_menu", 0x01000055},
    {"key_hyper_l", 0x01000056},
    {"key_hyper_r", 0x01000057},
    {"key_help", 0x01000058},
    {"key_direction_l", 0x01000059},
    {"key_direction_r", 0x01000060},
    {"key_space", 0x20},
    {"key_any", 0x20},
    {"key_exclam", 0x21},
    {"key_quotedbl", 0x22},
    {"key_numbersign", 0x23},
    {"key_dollar", 0x24},
    {"key_percent", 0x25},
    {"key_ampersand", 0x26},
    {"key_apostrophe", 0x27},
    {"key_parenleft", 0x28},
    {"key_parenright", 0x29},
    {"key_asterisk", 0x2a},
    {"key_plus", 0x2b},
    {"key_comma", 0x2c},
    {"key_minus", 0x2d},
    {"key_period", 0x2e},
    {"key_slash", 0x2f},
    {"key_0", 0x30},
    {"key_1", 0x31},
    {"key_2", 0x32},
    {"key_3", 0x33},
    {"key_4", 0x34},
    {"key_5", 0x35},
    {"key_6", 0x36},
    {"key_7", 0x37},
    {"key_8", 0x38},
    {"key_9", 0x39},
    {"key_colon", 0x3a},
    {"key_semicolon", 0x3b},
    {"key_less", 0x3c},
    {"key_equal", 0x3d},
    {"key_greater", 0x3e},
    {"key_question", 0x3f},
    {"key_at", 0x40},
    {"key_a", 0x41},
    {"key_b", 0x42},
    {"key_c", 0x43},
    {"key_d", 0x44},
    {"key_e", 0x45},
    {"key_f", 0x46},
    {"key_g", 0x47},
    {"key_h", 0x48},
    {"key_i", 0x49},
    {"key_j", 0x4a},
    {"key_k", 0x4b},
    {"key_l", 0x4c},
    {"key_m", 0x4d},
    {"key_n", 0x4e},
    {"key_o", 0x4f},
    {"key_p", 0x50},
    {"key_q", 0x51},
    {"key_r", 0x52},
    {"key_s", 0x53},
    {"key_t", 0x54},
    {"key_u", 0x55},
    {"key_v", 0x56},
    {"key_w", 0x57},
    {"key_x", 0x58},
    {"key_y", 0x59},
    {"key_z", 0x5a},
    {"key_bracketleft", 0x5b},
    {"key_backslash", 0x5c},
    {"key_bracketright", 0x5d},
    {"key_asciicircum", 0x5e},
    {"key_underscore", 0x5f},
    {"key_quoteleft", 0x60},
    {"key_braceleft", 0x7b},
    {"key_bar", 0x7c},
    {"key_araceright", 0x7d},
    {"key_asciitilde", 0x7e},
    {"key_nobreakspace", 0xa0},
    {"key_exclamdown", 0xa1},
    {"key_cent", 0xa2},
    {"key_sterling", 0xa3},
    {"key_currency", 0xa4},
    {"key_yen", 0xa5},
    {"key_brokenbar", 0xa6},
    {"key_section", 0xa7},
    {"key_diaeresis", 0xa8},
    {"key_copyright", 0xa9},
    {"key_ordfeminine", 0xaa},
    {"key_guillemotleft", 0xab},
    {"key_notsign", 0xac},
    {"key_hyphen", 0xad},
    {"key_registered", 0xae},
    {"key_macron", 0xaf},
    {"key_degree", 0xb0},
    {"key_plusminus", 0xb1},
    {"key_twosuperior", 0xb2},
    {"key_threesuperior", 0xb3},
    {"key_acute", 0xb4},
    {"key_mu", 0xb5},
    {"key_paragraph", 0xb6},
    {"key_periodcentered", 0xb7},
    {"key_cedilla", 0xb8},
    {"key_onesuperior", 0xb9},
    {"key_masculine", 0xba},
    {"key_guillemotright", 0xbb},
    {"key_onequarter", 0xbc},
    {"key_onehalf", 0xbd},
    {"key_threequarters", 0xbe},
    {"key_questiondown", 0xbf},
    {"key_agrave", 0xc0},
    {"key_aacute", 0xc1},
    {"key_acircumflex", 0xc2},
    {"key_atilde", 0xc3},
    {"key_adiaeresis", 0xc4},
    {"key_aring", 0xc5},
    {"key_ae", 0xc6},
    {"key_ccedilla", 0xc7},
    {"key_egrave", 0xc8},
    {"key_eacute", 0xc9},
    {"key_ecircumflex", 0xca},
    {"key_ediaeresis", 0xcb},
    {"key_igrave", 0xcc},
    {"key_iacute", 0xcd},
    {"key_icircumflex", 0xce},
    {"key_idiaeresis", 0xcf},
    {"key_eth", 0xd0},
    {"key_ntilde", 0xd1},
    {"key_ograve", 0xd2},
    {"key_oacute", 0xd3},
    {"key_ocircumflex", 0xd4},
    {"key_otilde", 0xd5},
    {"key_odiaeresis", 0xd6},
    {"key_multiply", 0xd7},
    {"key_ooblique", 0xd8},
    {"key_ugrave", 0xd9},
    {"key_uacute", 0xda},
    {"key_ucircumflex", 0xdb},
    {"key_udiaeresis", 0xdc},
    {"key_yacute", 0xdd},
    {"key_thorn", 0xde},
    {"key_ssharp", 0xdf},
    {"key_division", 0xf7},
    {"key_ydiaeresis", 0xff},
    {"key_altgr", 0x01001103},
    {"key_multi_key", 0x01001120},
    {"key_codeinput", 0x01001137},
    {"key_singlecandidate", 0x0100113c},
    {"key_multiplecandidate", 0x0100113d},
    {"key_previouscandidate", 0x0100113e},
    {"key_mode_switch", 0x0100117e},
    {"key_back", 0x01000061},
    {"key_forward", 0x01000062},
    {"key_stop", 0x01000063},
    {"key_refresh", 0x01000064},
    {"key_volumedown", 0x01000070},
    {"key_volumemute", 0x01000071},
    {"key_volumeup", 0x01000072},
    {"key_bassboost", 0x01000073},
    {"key_bassup", 0x01000074},
    {"key_bassdown", 0x01000075},
    {"key_trebleup", 0x01000076},
    {"key_trebledown", 0x01000077},
    {"key_mediaplay", 0x01000080},
    {"key_mediastop", 0x01000081},
    {"key_mediaprevious", 0x01000082},
    {"key_medianext", 0x01000083},
    {"key_mediarecord", 0x01000084},
    {"key_homepage", 0x01000090},
    {"key_favorites", 0x01000091},
    {"key_search", 0x01000092},
    {"key_standby", 0x01000093},
    {"key_openurl", 0x01000094},
    {"key_launchmail", 0x010000a0},
    {"key_launchmedia", 0x010000a1},
    {"key_launch0", 0x010000a2},
    {"key_launch1", 0x010000a3},
    {"key_launch2", 0x010000a4},
    {"key_launch3", 0x010000a5},
    {"key_launch4", 0x010000a6},
    {"key_launch5", 0x010000a7},
    {"key_launch6", 0x010000a8},
    {"key_launch7", 0x010000a9},
    {"key_launch8", 0x010000aa},
    {"key_launch9", 0x010000ab},
    {"key_launcha", 0x010000ac},
    {"key_launchb", 0x010000ad},
    {"key_launchc", 0x010000ae},
    {"key_launchd", 0x010000af},
    {"key_launche", 0x010000b0},
    {"key_launchf", 0x010000b1},
    {"key_medialast", 0x0100ffff},
    {"key_select", 0x01010000},
    {"key_yes", 0x01010001},
    {"key_no", 0x01010002},
    {"key_cancel", 0x01020001},
    {"key_printer", 0x01020002},
    {"key_execute", 0x01020003},
    {"key_sleep", 0x01020004},
    {"key_play", 0x01020005},
    {"key_zoom", 0x01020006},
    {"key_context1", 0x01100000},
    {"key_context2", 0x01100001},
    {"key_context3", 0x01100002},
    {"key_context4", 0x01100003},
    {"key_call", 0x01100004},
    {"key_hangup", 0x01100005},
    {"key_flip", 0x01100006},
};

// Works in both directions, so neither list can hold a name that the other lacks: the first loop
// starts from the table's rows, the second from the list above and goes through qtKeyFromName().
TEST(QtKeyNames, AgreeWithQtKeyEnumerators)
{
    std::map<std::string, int> expected;
    // Keyed by name and not by value, since key_space and key_any share 0x20 and would otherwise
    // displace each other.
    for (const auto &key : qt48Keys)
        expected[key.name] = key.value;

    for (int i = 0; i < qtKeyNameTableSize; ++i) {
        const KeyNameRow &row = qtKeyNameTable[i];
        const auto it = expected.find(row.name());
        // Fatal for the sake of the next line, which reads through the iterator.
        ASSERT_NE(it, expected.end()) << row.name() << " is not a Qt 4.8 key";
        EXPECT_EQ(row.value, it->second) << row.name();
    }
    // A name without a row would give 0x01FFFFFF. No entry in the list has that value, so a
    // missing row can't pass for a correct one.
    for (const auto &key : qt48Keys)
        EXPECT_EQ(qtKeyFromName(key.name), key.value) << key.name;
}

} // namespace
