// The IEC declarations that PLC programmers compile against must lay out
// exactly the memory that the component reads and writes. This test reads
// the declaration file, lays its variables out as the IEC compiler does for
// the panel (32-bit little-endian ARM) and compares each with the C record.
// Built for ARM and run under emulation, the C side is the board's own.
#include "plcShellIec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "casename.h"

namespace {

struct IecVariable
{
    std::string name;
    size_t offset = 0;
    size_t size = 0;
};

struct IecLayout
{
    std::vector<IecVariable> variables;  // in memory order
    size_t size = 0;
};

std::string upper(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return s;
}

// Words and the punctuation between them, comments left out.
std::vector<std::string> tokens(const std::string &source)
{
    std::vector<std::string> out;
    size_t i = 0;
    while (i < source.size()) {
        unsigned char c = static_cast<unsigned char>(source[i]);
        if (source.compare(i, 2, "(*") == 0) {
            size_t end = source.find("*)", i + 2);
            i = end == std::string::npos ? source.size() : end + 2;
        } else if (source[i] == '\'') {
            size_t end = source.find('\'', i + 1);
            end = end == std::string::npos ? source.size() : end + 1;
            out.push_back(source.substr(i, end - i));
            i = end;
        } else if (std::isalnum(c) || c == '_') {
            size_t start = i;
            while (i < source.size() && (std::isalnum(static_cast<unsigned char>(source[i])) || source[i] == '_'))
                ++i;
            out.push_back(upper(source.substr(start, i - start)));
        } else if (source.compare(i, 2, ":=") == 0) {
            out.push_back(":=");
            i += 2;
        } else if (std::isspace(c)) {
            ++i;
        } else {
            out.push_back(std::string(1, source[i]));
            ++i;
        }
    }
    return out;
}

struct IecType
{
    size_t size;
    size_t alignment;
};

// Sizes and alignments of the IEC compiler for the panel's ARM target.
// Reads a type at tokens[i], moving i past it.
IecType readType(const std::vector<std::string> &t, size_t &i)
{
    static const std::map<std::string, IecType> elementary = {
        {"BOOL", {1, 1}},  {"BYTE", {1, 1}},  {"SINT", {1, 1}},  {"USINT", {1, 1}},
        {"INT", {2, 2}},   {"UINT", {2, 2}},  {"WORD", {2, 2}},  {"DINT", {4, 4}},
        {"UDINT", {4, 4}}, {"DWORD", {4, 4}}, {"REAL", {4, 4}},  {"TIME", {4, 4}},
    };
    const std::string name = t.at(i++);
    if (name == "STRING") {
        size_t length = 80;  // STRING without a length
        if (i < t.size() && t[i] == "(") {
            length = std::stoul(t.at(i + 1));
            EXPECT_EQ(")", t.at(i + 2));
            i += 3;
        }
        return {length + 1, 1};
    }
    auto found = elementary.find(name);
    if (found == elementary.end()) {
        ADD_FAILURE() << "type " << name << " has no layout rule in this test";
        return {0, 1};
    }
    return found->second;
}

size_t alignUp(size_t offset, size_t alignment) { return (offset + alignment - 1) / alignment * alignment; }

// Lays out every FUNCTION and FUNCTION_BLOCK of a declaration source:
// a function's parameter block holds its inputs and then its result, a
// function block's instance starts after 4 reserved bytes; every variable
// sits at the next offset that its alignment allows, and the whole is
// padded to a multiple of 4. A function's own variables are not part of its
// parameter block.
std::map<std::string, IecLayout> layOut(const std::string &source)
{
    std::map<std::string, IecLayout> pous;
    std::vector<std::string> t = tokens(source);
    for (size_t i = 0; i < t.size(); ++i) {
        if (t[i] != "FUNCTION" && t[i] != "FUNCTION_BLOCK")
            continue;
        const bool block = t[i] == "FUNCTION_BLOCK";
        const std::string endWord = block ? "END_FUNCTION_BLOCK" : "END_FUNCTION";
        const std::string name = t.at(++i);
        ++i;
        IecType result{0, 1};
        if (!block) {
            EXPECT_EQ(":", t.at(i)) << name << ": function without a result type";
            ++i;
            result = readType(t, i);
        }
        IecLayout &layout = pous[name];
        size_t offset = block ? 4 : 0;
        size_t maxAlignment = 4;
        bool inVariables = false;
        for (; i < t.size() && t[i] != endWord; ++i) {
            if (t[i] == "VAR_INPUT" || t[i] == "VAR_OUTPUT" || t[i] == "VAR_IN_OUT") {
                inVariables = true;
            } else if (t[i] == "VAR") {
                inVariables = block;  // a block's own variables live in its instance
            } else if (t[i] == "END_VAR") {
                inVariables = false;
            } else if (inVariables && i + 1 < t.size() && t[i + 1] == ":") {
                IecVariable v;
                v.name = t[i];
                i += 2;
                IecType type = readType(t, i);
                offset = alignUp(offset, type.alignment);
                v.offset = offset;
                v.size = type.size;
                offset += type.size;
                maxAlignment = std::max(maxAlignment, type.alignment);
                layout.variables.push_back(v);
                while (i < t.size() && t[i] != ";")
                    ++i;  // an initial value
            }
        }
        if (!block) {
            offset = alignUp(offset, result.alignment);
            layout.variables.push_back({name, offset, result.size});
            offset += result.size;
        }
        layout.size = alignUp(offset, maxAlignment);
    }
    return pous;
}

std::string readFile(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// One field of a C record, in memory order.
struct Field
{
    const char *name;
    size_t offset;
    size_t size;
};

#define FIELD(record, member) \
    Field { #member, offsetof(record, member), sizeof(static_cast<record *>(nullptr)->member) }

struct Record
{
    const char *pou;
    std::vector<Field> fields;  // those the IEC side declares
    size_t size;
};

// Room that a variable or field takes up to the next one (or to the end).
template <class Item>
size_t room(const std::vector<Item> &items, size_t k, size_t total)
{
    return (k + 1 < items.size() ? items[k + 1].offset : total) - items[k].offset;
}

void expectSameLayout(const Record &record, const IecLayout &iec)
{
    ASSERT_EQ(record.fields.size(), iec.variables.size()) << record.pou << ": number of variables";
    for (size_t k = 0; k < record.fields.size(); ++k) {
        const Field &c = record.fields[k];
        const IecVariable &v = iec.variables[k];
        SCOPED_TRACE(std::string(record.pou) + "." + v.name + " / " + c.name);
        EXPECT_EQ(c.offset, v.offset);
        EXPECT_LE(v.size, c.size);
        EXPECT_EQ(room(record.fields, k, record.size), room(iec.variables, k, iec.size));
    }
    EXPECT_EQ(record.size, iec.size) << record.pou;
}

TEST(IecDeclarations, MatchTheRecordsTheComponentUses)
{
    const char *sourceDir = std::getenv("PANEL_SOURCE_DIR");
    ASSERT_NE(nullptr, sourceDir);
    const std::string path = std::string(sourceDir) + "/plcshell/iec/PlcShell.st";
    const std::string source = readFile(path);
    ASSERT_FALSE(source.empty()) << "cannot read " << path;
    std::map<std::string, IecLayout> pous = layOut(source);

    const Record records[] = {
        {"SYSEXECUTE",
         {FIELD(SysExecuteParams, command), FIELD(SysExecuteParams, result)},
         sizeof(SysExecuteParams)},
        {"SYSEXECUTE2",
         {FIELD(PlcCommandBlock, command), FIELD(PlcCommandBlock, output), FIELD(PlcCommandBlock, done),
          FIELD(PlcCommandBlock, slot)},
         sizeof(PlcCommandBlock)},
        {"SYSEXECUTE3",
         {FIELD(PlcStatusCommandBlock, command), FIELD(PlcStatusCommandBlock, timeout),
          FIELD(PlcStatusCommandBlock, abort), FIELD(PlcStatusCommandBlock, errorLines),
          FIELD(PlcStatusCommandBlock, line), FIELD(PlcStatusCommandBlock, done),
          FIELD(PlcStatusCommandBlock, timedOut), FIELD(PlcStatusCommandBlock, status),
          FIELD(PlcStatusCommandBlock, slot), FIELD(PlcStatusCommandBlock, waitingSince)},
         sizeof(PlcStatusCommandBlock)},
    };
    EXPECT_EQ(std::size(records), pous.size());
    for (const Record &record : records) {
        ASSERT_EQ(1u, pous.count(record.pou)) << record.pou << " is not declared in " << path;
        expectSameLayout(record, pous[record.pou]);
    }
}

struct RuleCase
{
    const char *name;
    const char *source;
    const char *expected;  // "NAME@offset+size ..." then "=size"
};

PRINT_CASE_BY_NAME(RuleCase)

class LayoutRules : public ::testing::TestWithParam<RuleCase>
{
};

TEST_P(LayoutRules, FollowTheArmTarget)
{
    std::map<std::string, IecLayout> pous = layOut(GetParam().source);
    ASSERT_EQ(1u, pous.size());
    std::string got;
    for (const IecVariable &v : pous.begin()->second.variables)
        got += v.name + "@" + std::to_string(v.offset) + "+" + std::to_string(v.size) + " ";
    got += "=" + std::to_string(pous.begin()->second.size);
    EXPECT_EQ(GetParam().expected, got);
}

const RuleCase ruleCases[] = {
    {"function_result_follows_inputs_aligned",
     "FUNCTION F : DINT VAR_INPUT s : STRING(5); (* x : BOOL; *) END_VAR ; END_FUNCTION", "S@0+6 F@8+4 =12"},
    {"string_without_length_holds_80_characters",
     "FUNCTION F : BOOL VAR_INPUT s : STRING; END_VAR ; END_FUNCTION", "S@0+81 F@81+1 =84"},
    {"block_starts_after_four_reserved_bytes",
     "FUNCTION_BLOCK B VAR_INPUT a : BOOL; END_VAR VAR_OUTPUT i : INT := 3; d : DINT; END_VAR END_FUNCTION_BLOCK",
     "A@4+1 I@6+2 D@8+4 =12"},
    {"block_pads_to_a_word", "function_block b var_output x : bool; end_var end_function_block", "X@4+1 =8"},
};

std::string ruleName(const ::testing::TestParamInfo<RuleCase> &info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Cases, LayoutRules, ::testing::ValuesIn(ruleCases), ruleName);

} // namespace
