// The name tables and their lookups. The scancode names are checked against
// this machine's kernel header, read at run time.

#include "casename.h"
#include "keynames.h"
#include "keynametables.h"

#include <Qt>
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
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
    for (const auto &[name, text] : raw) {
        std::string v = text;
        for (int depth = 0; depth < 8 && raw.count(v); ++depth)
            v = raw[v];
        try {
            size_t used = 0;
            const long number = std::stol(v, &used, 0);
            if (used == v.size())
                values[name] = number;
        } catch (const std::exception &) {
        }
    }
    return values;
}

TEST(ScancodeNames, AgreeWithTheKernelHeader)
{
    const std::map<std::string, long> kernel = readDefines("/usr/include/linux/input-event-codes.h");
    ASSERT_GT(kernel.count("KEY_A"), 0u) << "kernel header not readable";

    int previous = -1;
    for (int i = 0; i < scancodeNameTableSize; ++i) {
        const KeyNameRow &row = scancodeNameTable[i];
        const auto it = kernel.find(row.name);
        ASSERT_NE(it, kernel.end()) << row.name << " is not a kernel name";
        EXPECT_EQ(row.value, it->second) << row.name;
        EXPECT_GE(row.value, previous) << row.name << " out of order";
        previous = row.value;
        EXPECT_EQ(scancodeFromName(row.name), row.value) << row.name;
    }

    // Every other kernel key or button name is unknown to the table.
    std::set<std::string> inTable;
    for (int i = 0; i < scancodeNameTableSize; ++i)
        inTable.insert(scancodeNameTable[i].name);
    for (const auto &[name, value] : kernel) {
        if ((name.rfind("KEY_", 0) == 0 || name.rfind("BTN_", 0) == 0) && !inTable.count(name)) {
            EXPECT_EQ(scancodeFromName(name.c_str()), -1) << name;
        }
    }
}

TEST(NameTables, ShapeOfTheRows)
{
    EXPECT_EQ(scancodeNameTableSize, 439);
    EXPECT_EQ(qtKeyNameTableSize, 270);
    EXPECT_EQ(modifierNameTableSize, 6);
    EXPECT_STREQ(scancodeNameTable[0].name, "KEY_RESERVED");
    EXPECT_STREQ(scancodeNameTable[scancodeNameTableSize - 1].name, "KEY_NUMERIC_POUND");
    EXPECT_STREQ(qtKeyNameTable[0].name, "key_escape");
    EXPECT_STREQ(qtKeyNameTable[qtKeyNameTableSize - 1].name, "key_flip");

    const struct { const KeyNameRow *rows; int size; } tables[] = {
        {scancodeNameTable, scancodeNameTableSize},
        {qtKeyNameTable, qtKeyNameTableSize},
        {modifierNameTable, modifierNameTableSize},
    };
    for (const auto &table : tables) {
        std::set<std::string> seen;
        for (int i = 0; i < table.size; ++i)
            EXPECT_TRUE(seen.insert(table.rows[i].name).second) << table.rows[i].name << " twice";
    }
}

struct LookupCase
{
    int (*lookup)(const char *);
    const char *name;
    int expected;
};

void PrintTo(const LookupCase &c, std::ostream *os)
{
    *os << '"' << c.name << '"';
}

class NameLookup : public ::testing::TestWithParam<LookupCase>
{
};

TEST_P(NameLookup, GivesTheRowValueOrNotFound)
{
    const LookupCase &c = GetParam();
    EXPECT_EQ(c.lookup(c.name), c.expected) << '"' << c.name << '"';
}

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
        std::string name = c.lookup == scancodeFromName ? "scancode_"
                           : c.lookup == qtKeyFromName  ? "qtkey_"
                                                        : "modifier_";
        return name + caseName(c.name) + "_" + std::to_string(info.index);
    });

// The Qt key rows against the Qt::Key enumerators of the Qt headers in use:
// "key_" plus the lower-cased enumerator name must carry its value.
TEST(QtKeyNames, AgreeWithQtKeyEnumerators)
{
    const char *source = getenv("PANEL_SOURCE_DIR");
    if (!source)
        GTEST_SKIP() << "PANEL_SOURCE_DIR not set";
    std::ifstream in(std::string(source) + "/platform/qt/include/QtCore/qnamespace.h");
    if (!in)
        GTEST_SKIP() << "no Qt namespace header to compare with";

    // Lines of the form "Key_Name = value," (value a number or another Key_).
    std::map<std::string, std::string> raw;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string name, equals, value;
        if (!(words >> name >> equals >> value) || name.rfind("Key_", 0) != 0 || equals != "=")
            continue;
        while (!value.empty() && (value.back() == ',' || value.back() == ' '))
            value.pop_back();
        name = "key_" + name.substr(4);
        for (char &ch : name)
            ch = char(std::tolower(static_cast<unsigned char>(ch)));
        raw[name] = value;
    }
    ASSERT_FALSE(raw.empty());

    for (int i = 0; i < qtKeyNameTableSize; ++i) {
        const KeyNameRow &row = qtKeyNameTable[i];
        std::string name = row.name == std::string("key_araceright") ? "key_braceright" : row.name;
        std::string v = raw.count(name) ? raw[name] : "";
        for (int depth = 0; depth < 4 && v.rfind("Key_", 0) == 0; ++depth) {
            std::string alias = "key_" + v.substr(4);
            for (char &ch : alias)
                ch = char(std::tolower(static_cast<unsigned char>(ch)));
            v = raw.count(alias) ? raw[alias] : "";
        }
        ASSERT_FALSE(v.empty()) << row.name << " has no Qt::Key enumerator";
        EXPECT_EQ(row.value, std::stol(v, nullptr, 0)) << row.name;
    }
}

} // namespace
