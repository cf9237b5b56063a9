// Positions that QXmlStreamReader reports after each token: where the reader
// stands once the token has been read, a text token counting the character
// of look-ahead that ended it. Diagnostics about key-map files print them.
// And what it does at a NUL character, as Qt 4.8.7 was recorded doing it:
// dropped and read on, the end of the input so far (a premature end after
// which reading resumes), or not well-formed.
#include "casename.h"

#include <QByteArray>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

using namespace std::string_literals;

namespace {

// Feeds short XML texts to QXmlStreamReader and compares a written trace of its tokens and
// positions with an expected one. Two suites share this case type. Positions reads until the
// reader says it is at its end, so an error closes the trace; NulCharacters keeps reading after an
// error and also notes its kind. A last test checks the character offset, which the traces leave
// out.
struct PositionCase
{
    // Becomes part of the test's name, so it has to be unique within its suite and made of
    // letters, digits and underscores.
    const char *name;
    // A std::string with its own length, since some inputs hold a NUL.
    std::string xml;
    // Each token as "Type line:column", then "end line:column" after the
    // last token.
    const char *expected;
};

PRINT_CASE_BY_NAME(PositionCase)

std::string place(const QXmlStreamReader &r)
{
    // Lines count from 1 and columns from 0, so a text that ends in a line feed ends at column 0
    // of the next line, as in "5:0".
    return std::to_string(r.lineNumber()) + ":" + std::to_string(r.columnNumber());
}

std::string positions(const std::string &xml)
{
    // The size is passed along because QByteArray would otherwise stop at the first NUL.
    QXmlStreamReader r(QByteArray(xml.data(), int(xml.size())));
    std::string out;
    int guard = 0;
    // The guard ends the loop if the reader never reports its end; no case here comes near 1000
    // tokens.
    while (!r.atEnd() && ++guard < 1000) {
        r.readNext();
        QByteArray type = r.tokenString().toLatin1();
        out += std::string(type.constData()) + " " + place(r) + "\n";
    }
    // Taken once more after the loop, to show that asking for the end has not moved the position.
    out += "end " + place(r);
    return out;
}

class Positions : public ::testing::TestWithParam<PositionCase>
{
};

TEST_P(Positions, AfterEachToken)
{
    EXPECT_EQ(GetParam().expected, positions(GetParam().xml));
}

// Worked example for the references case: "<k>" ends at column 3, the seven characters of
// "a&amp;b" reach 10, and the "<" that ends the text makes it 11. The comment starts with that
// same "<" and is eight characters long, so it ends at 18. In the UTF-16 case the three characters
// take 1, 1 and 2 units, so the text ends at 3 + 4 + 1 = 8.
const PositionCase positionCases[] = {
    {"declaration_then_indented_elements",
     "<?xml version=\"1.0\"?>\n<k>\n  <a>x</a>\n</k>\n",
     "StartDocument 1:21\nStartElement 2:3\nCharacters 3:3\nStartElement 3:5\n"
     "Characters 3:7\nEndElement 3:10\nCharacters 4:1\nEndElement 4:4\nEndDocument 5:0\nend 5:0"},
    {"start_without_declaration_peeks_two_characters_of_markup",
     "<k/>",
     "StartDocument 1:2\nStartElement 1:4\nEndElement 1:4\nEndDocument 1:4\nend 1:4"},
    {"references_and_comment_end_where_their_text_ends",
     "<k>a&amp;b<!--c-->&#65;</k>",
     "StartDocument 1:2\nStartElement 1:3\nCharacters 1:11\nComment 1:18\n"
     "Characters 1:24\nEndElement 1:27\nEndDocument 1:27\nend 1:27"},
    {"cdata_has_no_look_ahead",
     "<k>x<![CDATA[<y>]]></k>",
     "StartDocument 1:2\nStartElement 1:3\nCharacters 1:5\nCharacters 1:19\n"
     "EndElement 1:23\nEndDocument 1:23\nend 1:23"},
    {"crlf_and_lone_cr_end_one_line_each",
     "<k>\r\n<a>1\r2\r\n</a></k>",
     "StartDocument 1:2\nStartElement 1:3\nCharacters 2:1\nStartElement 2:3\n"
     "Characters 4:1\nEndElement 4:4\nEndElement 4:8\nEndDocument 4:8\nend 4:8"},
    {"dropped_nul_still_counts_as_a_character",
     std::string("<k>a\0b</k>", 10),
     "StartDocument 1:2\nStartElement 1:3\nCharacters 1:7\nEndElement 1:10\n"
     "EndDocument 1:10\nend 1:10"},
    {"columns_count_utf16_units_not_bytes",
     "<k>\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80</k>",
     "StartDocument 1:2\nStartElement 1:3\nCharacters 1:8\nEndElement 1:11\n"
     "EndDocument 1:11\nend 1:11"},
    {"mismatched_end_tag_is_read_to_its_end",
     "<k><a>x</b></k>",
     "StartDocument 1:2\nStartElement 1:3\nStartElement 1:6\nCharacters 1:8\n"
     "Invalid 1:11\nend 1:11"},
    {"text_before_an_undeclared_entity_stops_after_the_reference",
     "<k>a&nbsp;b</k>",
     "StartDocument 1:2\nStartElement 1:3\nCharacters 1:10\nInvalid 1:10\nend 1:10"},
    {"duplicate_attribute_reports_after_the_whole_tag",
     "<k><a x=\"1>\" x='2'/></k>",
     "StartDocument 1:2\nStartElement 1:3\nInvalid 1:20\nend 1:20"},
    {"text_before_the_root_stops_after_one_character",
     "junk<k/>",
     "StartDocument 1:1\nInvalid 1:1\nend 1:1"},
    {"text_after_the_root_stops_after_one_character",
     "<k/>\n x<k/>",
     "StartDocument 1:2\nStartElement 1:4\nEndElement 1:4\nInvalid 2:2\nend 2:2"},
    {"input_cut_off_reports_its_end",
     "<k>\n <a>text",
     "StartDocument 1:2\nStartElement 1:3\nCharacters 2:2\nStartElement 2:4\nInvalid 2:8\nend 2:8"},
    {"unknown_encoding_reports_after_the_declaration",
     "<?xml version=\"1.0\" encoding=\"X-NONE\"?><k/>",
     "Invalid 1:39\nend 1:39"},
    {"empty_input", "", "Invalid 1:0\nend 1:0"},
};

// Used by both suites, as they share the parameter type; a case then runs as, for example,
// Cases/Positions.AfterEachToken/empty_input.
std::string caseName(const ::testing::TestParamInfo<PositionCase> &info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Cases, Positions, ::testing::ValuesIn(positionCases), caseName);

// Each token as "Type line:column", an error with its kind; reading goes on
// after an error for as long as the reader resumes.
std::string tokensReadOn(const std::string &xml)
{
    QXmlStreamReader r(QByteArray(xml.data(), int(xml.size())));
    std::string out;
    std::string lastError;
    // Does not ask atEnd(), since reading may resume after a premature end. A pass ends at
    // EndDocument, at a repeated error or after 100 tokens.
    for (int guard = 0; guard < 100; ++guard) {
        r.readNext();
        std::string line = r.tokenString().toLatin1().constData() + std::string(" ") + place(r);
        if (r.hasError()) {
            // Any error other than a premature end is written as not well-formed.
            line += r.error() == QXmlStreamReader::PrematureEndOfDocumentError ? " premature end"
                                                                               : " not well-formed";
            // The same error at the same place means that another read brought nothing new. It is
            // left out, so a final error stands in the trace once.
            if (line == lastError)
                break;  // the reader stays at its end
            lastError = line;
        }
        // The line break goes before every line but the first, so the expected texts end without
        // one.
        out += (out.empty() ? "" : "\n") + line;
        if (r.isEndDocument())
            break;
    }
    return out;
}

// A suite of its own, although the parameters are alike, because its cases expect the trace of
// tokensReadOn().
class NulCharacters : public ::testing::TestWithParam<PositionCase>
{
};

TEST_P(NulCharacters, TokensAndPositions)
{
    EXPECT_EQ(GetParam().expected, tokensReadOn(GetParam().xml));
}

// The s suffix keeps the NUL and what follows it in the string. In "<k><a/>\0<b/></k>" the NUL is
// the eighth character, hence the premature end at 1:8; then "<b/>" is read up to 12 and "</k>" up
// to 16. In the last case the six bytes, taken in pairs as UTF-16, are only three characters, so
// the input ends at 1:3.
const PositionCase nulCases[] = {
    {"in_text_and_in_an_attribute_value_dropped_and_counted",
     "<k a='x\0y'>a\0b</k>"s,
     "StartDocument 1:2\nStartElement 1:11\nCharacters 1:15\nEndElement 1:18\nEndDocument 1:18"},
    {"after_a_line_end_dropped",
     "<k>\n\0 <a/></k>"s,
     "StartDocument 1:2\nStartElement 1:3\nCharacters 2:3\nStartElement 2:6\nEndElement 2:6\n"
     "EndElement 2:10\nEndDocument 2:10"},
    {"right_after_markup_ends_the_input_and_reading_resumes",
     "<k><a/>\0<b/></k>"s,
     "StartDocument 1:2\nStartElement 1:3\nStartElement 1:7\nEndElement 1:7\n"
     "Invalid 1:8 premature end\nStartElement 1:12\nEndElement 1:12\nEndElement 1:16\nEndDocument 1:16"},
    {"right_after_a_dropped_one_ends_the_input",
     "<k>\r\n\0\0"s,
     "StartDocument 1:2\nStartElement 1:3\nInvalid 2:2 premature end"},
    {"between_attributes_ends_the_input",
     "<k a='1'\0 b='2'/>"s,
     "StartDocument 1:2\nInvalid 1:9 premature end\nStartElement 1:17\nEndElement 1:17\nEndDocument 1:17"},
    {"in_a_comment_ends_the_input",
     "<k><!--a\0b--></k>"s,
     "StartDocument 1:2\nStartElement 1:3\nInvalid 1:9 premature end\nComment 1:13\nEndElement 1:17\n"
     "EndDocument 1:17"},
    {"in_a_tag_name_not_well_formed",
     "<k>\n<a\0b/></k>"s,
     "StartDocument 1:2\nStartElement 1:3\nCharacters 2:1\nInvalid 2:3 not well-formed"},
    {"in_an_entity_reference_not_well_formed",
     "<k>&am\0p;</k>"s,
     "StartDocument 1:2\nStartElement 1:3\nInvalid 1:7 not well-formed"},
    {"first_byte_before_markup_makes_the_text_utf16",
     "\0<k/>\n"s,
     "StartDocument 1:2\nInvalid 1:3 premature end"},
};

INSTANTIATE_TEST_SUITE_P(Cases, NulCharacters, ::testing::ValuesIn(nulCases), caseName);

TEST(PositionOffset, CountsCharactersReadIncludingTheLookAhead)
{
    QXmlStreamReader r(QByteArray("<k>\r\n\xc3\xa9</k>"));
    // Nothing is read before the first readNext().
    EXPECT_EQ(0, r.characterOffset());
    r.readNext();  // StartDocument
    r.readNext();  // <k>
    EXPECT_EQ(3, r.characterOffset());
    r.readNext();  // CR LF and the e-acute, then the '<'
    EXPECT_EQ(QXmlStreamReader::Characters, r.tokenType());
    // Three characters of "<k>", then CR, LF, the e-acute and the "<" make 7. The two bytes of the
    // e-acute count once, while CR and LF count as two characters here but as one line end.
    EXPECT_EQ(7, r.characterOffset());
    EXPECT_EQ(2, r.lineNumber());
    EXPECT_EQ(2, r.columnNumber());
}

} // namespace
