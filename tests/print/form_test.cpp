// Print form files: their syntax, field placement and value formats.
#include <gtest/gtest.h>

#include "../../src/runtime/print/print_internal.h"
#include "korel.h"

namespace {

prt::Form parse_ok(const std::string &text)
{
    prt::Form form;
    std::string error;
    EXPECT_TRUE(prt::parse_form(text, form, error)) << error;
    return form;
}

TEST(PrintFormSyntax, BlocksFieldsAndPageLength)
{
    prt::Form form = parse_ok(
        "# a comment\n"
        "form demo\n"
        "page_length 20\n"
        "block head\n"
        "|Title [[draft]   Page [>@page:3]\n"
        "end\n"
        "block row repeat 4\n"
        "|  [code:2] [name      ] [>amount:8] [addr(2):5]\r\n"
        "end\n");
    EXPECT_EQ(form.name, "demo");
    EXPECT_EQ(form.page_length, 20);
    ASSERT_EQ(form.blocks.size(), 2u);
    const prt::Block *row = form.find("row");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->repeat, 4);
    const auto &fields = row->lines.at(0).fields;
    ASSERT_EQ(fields.size(), 4u);
    EXPECT_EQ(fields[0].name, "code");
    EXPECT_EQ(fields[0].col, 2u);
    EXPECT_EQ(fields[0].width, 2u);           // explicit width
    EXPECT_EQ(fields[1].name, "name");
    EXPECT_EQ(fields[1].col, 5u);
    EXPECT_EQ(fields[1].width, 12u);          // the bracket span
    EXPECT_TRUE(fields[2].right);
    EXPECT_EQ(fields[3].index, 2);
    EXPECT_EQ(form.find("head")->lines[0].text.substr(0, 13), "Title [draft]");
    EXPECT_EQ(form.find("missing"), nullptr);
}

TEST(PrintFormSyntax, ErrorsNameTheLine)
{
    struct Case { const char *text; const char *error; };
    const Case cases[] = {
        {"|text\n", "line 1: text outside a block"},
        {"block a\n|x\n", "line 2: block a has no 'end'"},
        {"block a\nend\nblock a\nend\n", "line 3: block a defined twice"},
        {"block a\n|[name\nend\n", "line 2: field without ']'"},
        {"block a\n|[]\nend\n", "line 2: field without a name"},
        {"block a\n|[x:0]\nend\n", "line 2: bad width of field x"},
        {"block a\n|[x(0)]\nend\n", "line 2: bad array index of field x"},
        {"block a\n|[x y]\nend\n", "line 2: unexpected text in field x"},
        {"page_length many\n", "line 1: bad page length"},
        {"colour red\n", "line 1: unknown line 'colour red'"},
        {"block a repeat 1\n|1\n|2\nend\n", "block a is taller than its repeat lines"},
        {"block a\nwidth 3\nend\n", "line 2: block a lines begin with '|'"},
        {"end\n", "line 1: 'end' without a block"},
    };
    for (const Case &c : cases) {
        prt::Form form;
        std::string error;
        EXPECT_FALSE(prt::parse_form(c.text, form, error)) << c.text;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.text << " -> " << error;
    }
}

TEST(PrintFormRender, PlacesCutsAndAlignsValues)
{
    prt::Form form = parse_ok(
        "block b\n"
        "|<[code:3]|[>qty:6]|[addr(2):4]|[addr:4]> p[@page:2]\n"
        "|[unset:5]   \n"
        "end\n");
    prt::FieldValues values{{{"code", 1}, "ABCDEF"},
                            {{"qty", 1}, "  12.5 "},
                            {{"addr", 1}, "one"},
                            {{"addr", 2}, "two\tX"}};
    auto lines = prt::render(*form.find("b"), values, 7);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "<ABC|  12.5|two |one > p7");
    EXPECT_EQ(lines[1], "");  // empty field and trailing blanks dropped

    values[{"qty", 1}] = "1234567.89";  // wider than the field: never a cut number
    EXPECT_EQ(prt::render(*form.find("b"), values, 1)[0].substr(4, 7), "|******");
}

// Control characters (DEL and C1 included) print as blanks; a value is cut
// and padded to its field by columns, keeping whole UTF-8 characters, so the
// fields after an accented name stay in their columns.
TEST(PrintFormRender, ControlsPrintAsBlanksAndCutsKeepWholeCharacters)
{
    prt::Form form = parse_ok(
        "block b\n"
        "|[name:6]|\n"  // the first | only marks the line's start
        "end\n");
    struct Case { const char *value, *line; };
    const Case cases[] = {
        {"ab\x7f" "cd", "ab cd |"},
        {"a\tb\x1b[", "a b [ |"},
        {"x\xC2\x9By", "x y   |"},             // C1 control in its UTF-8 form
        {"caf\xC3\xA9", "caf\xC3\xA9  |"},     // five columns, padded to six
        {"abcde\xC3\xA9x", "abcde\xC3\xA9|"},     // six columns of seven
        {"ab\xE2\x82\xAC\xE2\x82\xAC", "ab\xE2\x82\xAC\xE2\x82\xAC  |"},
        {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE6\x96\x87", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E|"},  // wide: two columns each
        {"e\xCC\x81tude", "e\xCC\x81tude |"},   // a combining accent takes no column
    };
    for (const Case &c : cases)
        EXPECT_EQ(prt::render(*form.find("b"), {{{"name", 1}, c.value}}, 1)[0], c.line) << c.value;
}

// Fields after a name of several-byte characters keep their columns, as in
// the run report's supplier lines.
TEST(PrintFormRender, FieldsAfterAUtf8NameKeepTheirColumns)
{
    prt::Form form = parse_ok(
        "block b\n"
        "|[name:22] [code:4] [>qty:6]|\n"
        "end\n");
    const auto line = [&](const char *name) {
        const std::string text = prt::render(*form.find("b"), {{{"name", 1}, name}, {{"code", 1}, "S001"}, {{"qty", 1}, "12"}}, 1)[0];
        return std::make_pair(utf8_columns(text.data(), text.size()), text.substr(text.size() - 13));
    };
    const auto plain = line("MUELLER Schrauben GmbH"), accented = line("M\xC3\x9CLLER Schrauben GmbH");
    EXPECT_EQ(accented.first, plain.first);
    EXPECT_EQ(accented.second, plain.second);
    EXPECT_EQ(accented.second, " S001     12|");
}

TEST(PrintFormRender, FieldKeysCarryArrayIndexes)
{
    EXPECT_EQ(prt::field_key("addr"), std::make_pair(std::string("addr"), 1));
    EXPECT_EQ(prt::field_key("addr(3)"), std::make_pair(std::string("addr"), 3));
    EXPECT_EQ(prt::field_key("addr", 0), std::make_pair(std::string("addr"), 1));
    EXPECT_EQ(prt::field_key("addr", 5), std::make_pair(std::string("addr"), 5));
}

TEST(PrintFieldFormat, Pictures)
{
    struct Case { const char *value, *format, *expected; };
    const Case cases[] = {
        {"hello", "", "hello"},
        {"hello world", "S5", "hello"},
        {"abc", "U10", "ABC"},
        {"12.345", "N8.2", "   12.35"},
        {"-3", "N5.0", "   -3"},
        {"2.675", "N8.2", "    2.68"},   // decimal rounding, half away from zero
        {"-1.005", "N8.2", "   -1.01"},
        {"-0.004", "N6.2", "  0.00"},    // never a negative zero
        {"12x", "N8.2", "12x"},          // not a number: left as it is
        {"yes", "Y1", "Y"},
        {"ab", "%-5s", "ab   "},
        {"ab", "%5s", "   ab"},
        {"abcdefgh", "%-4.4s", "abcd"},
        {"abc\xC3\xA9x", "%.4s", "abc\xC3\xA9"},   // four characters, never half of one
        {"abc\xC3\xA9x", "S4", "abc\xC3\xA9"},
        {"\xC3\xA9", "%-3s", "\xC3\xA9  "},          // padded by columns
        {"ab", "%d", "ab"},              // only text conversions are applied
        {"ab", "%s%s", "ab"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(prt::apply_format(c.value, c.format), c.expected) << c.value << " " << c.format;
}

}  // namespace
