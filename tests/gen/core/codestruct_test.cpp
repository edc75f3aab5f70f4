// Code structures: parsing segment lengths, the printed width, a code checked
// and rewritten with its hyphens (letters and digits, or with the wildcards
// of nominal accounts kept in system keys), and hyphens put into a bare code.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "codestruct.h"

namespace {

struct Lengths {
    int l[5];
};

Lengths parsed(const char *text, int *count = nullptr)
{
    Lengths s = {{-1, -1, -1, -1, -1}};
    const int n = ParseCodeStructure(text, s.l);
    if (count) *count = n;
    return s;
}

TEST(CodeStructure, ParsedLengthsAndWidth)
{
    const std::string thirty_one = std::string(28, ' ') + "4-4";   // "-4" ends past the 30th character
    const struct {
        const char *text;
        int lengths[5];
        int count, width;
    } cases[] = {
        {"4-4-2", {4, 4, 2, 0, 0}, 3, 12},
        {"4-4-2     ", {4, 4, 2, 0, 0}, 3, 12},
        {"", {0, 0, 0, 0, 0}, 0, 0},
        {"4--2", {4, 0, 2, 0, 0}, 3, 7},                 // an empty segment is 0
        {"2-2-2-2-2", {2, 2, 2, 2, 2}, 5, 14},
        {"1-1-1-1-1-9", {1, 1, 1, 1, 1}, 5, 9},          // no sixth entry is written
        {"A-3", {0, 3, 0, 0, 0}, 2, 3},                  // no digits convert to 0
        {thirty_one.c_str(), {4, 0, 0, 0, 0}, 1, 4},
    };
    for (const auto &c : cases) {
        int count = -1;
        const Lengths s = parsed(c.text, &count);
        for (int i = 0; i < 5; ++i) EXPECT_EQ(s.l[i], c.lengths[i]) << '"' << c.text << "\" entry " << i;
        EXPECT_EQ(count, c.count) << c.text;
        EXPECT_EQ(CodeStructureWidth(s.l, 5), c.width) << c.text;
    }
}

TEST(CodeStructure, ParsingNeverWritesPastFiveEntries)
{
    int guarded[7] = {-7, -7, -7, -7, -7, -7, -7};
    ParseCodeStructure("1-2-3-4-5-6-7-8-9", guarded + 1);
    EXPECT_EQ(guarded[0], -7);
    EXPECT_EQ(guarded[5], 5);
    EXPECT_EQ(guarded[6], -7);
    EXPECT_EQ(ParseCodeStructure(nullptr, guarded + 1), 0);
}

enum Check { Plain, Ex, Both };

struct CodeCase {
    Check check;
    const char *structure;
    const char *code;
    int answer;
    const char *after;   // the code once the check is done
};

void expect_case(const CodeCase &c, int (*check)(char *, const int *), const char *name)
{
    const Lengths s = parsed(c.structure);
    char code[32];
    std::snprintf(code, sizeof code, "%s", c.code);
    EXPECT_EQ(check(code, s.l), c.answer) << name << " \"" << c.code << "\" by " << c.structure;
    EXPECT_STREQ(code, c.after) << name << " \"" << c.code << "\" by " << c.structure;
}

TEST(CodeStructure, CodesCheckedAndRewritten)
{
    const CodeCase cases[] = {
        {Both, "4-4-2", "ABCD", 1, "ABCD"},
        {Both, "4-4-2", "ABCD1234", 2, "ABCD-1234"},
        {Both, "4-4-2", "ABCD12345X", 0, "ABCD-1234-5X"},
        {Both, "4-4-2", "AB-CD-1234-5X", 0, "ABCD-1234-5X"},
        {Both, "4-4-2", "ABCD-1234-5X   ", 0, "ABCD-1234-5X"},
        {Both, "4-4-2", "ABC", -1, "ABC"},
        {Both, "4-4-2", "ABCD12345", -1, "ABCD12345"},
        {Both, "4-4-2", "ABCD 1234", -1, "ABCD 1234"},
        {Both, "4-4-2", "", -1, ""},
        {Both, "4-4-2", "ABCDEFGHIJKLMNOPQ", -1, "ABCDEFGHIJKLMNOPQ"},   // 17 characters
        {Both, "9-9", "ABCDEFGHIJKLMNOPQ", -1, "ABCDEFGHIJKLMNOPQ"},
        {Both, "2-2-2-2-2", "ABCDEFGHIJ", 0, "AB-CD-EF-GH-IJ"},         // no partial answer 5
        {Both, "2-2-2-2-2", "ABCDEFGH", 4, "AB-CD-EF-GH"},
        {Both, "4--2", "ABCD12", -1, "ABCD12"},                          // a 0 length ends the structure
        {Both, "4--2", "ABCD", 0, "ABCD"},
        {Both, "", "", 0, ""},
        {Both, "", "--", 0, ""},
        {Both, "", "A", -1, "A"},
        // The rewritten code must still fit a 16-character code field.
        {Both, "6-6-4", "ABCDEFGHIJKLMNOP", -1, "ABCDEFGHIJKLMNOP"},
        {Plain, "4-4-2", "40**12345?", -1, "40**12345?"},
        {Ex, "4-4-2", "40**12345?", 0, "40**-1234-5?"},
        {Ex, "4-4-2", "40**", 1, "40**"},
        {Ex, "4-4-2", "!*!*?!?!*?", 0, "!*!*-?!?!-*?"},
        {Both, "4-4-2", "40#412345X", -1, "40#412345X"},
        {Ex, "4-4-2", "40** 12345?", -1, "40** 12345?"},
        {Both, "4-4-2", "AB\xC3\xA9" "12345X", -1, "AB\xC3\xA9" "12345X"},   // letters are A-Z and a-z
    };
    for (const CodeCase &c : cases) {
        if (c.check != Ex) expect_case(c, FormatCodeByStructure, "plain");
        if (c.check != Plain) expect_case(c, FormatCodeByStructureEx, "ex");
    }
}

TEST(CodeStructure, HyphensPutIntoABareCode)
{
    const struct {
        const char *structure, *source, *result;
    } cases[] = {
        {"4-4-2", "ABCD12345X", "ABCD-1234-5X"},
        {"4-4-2", "ABCD1234", "ABCD-1234"},          // none behind the last character
        {"4-4-2", "ABC", "ABC"},
        {"4-4-2", "ABCD12345XYZ", "ABCD-1234-5X-YZ"},   // the rest after the last boundary
        {"4--2", "ABCD1234", "ABCD-1234"},             // a 0 length ends the boundaries
        {"", "ABCD", "ABCD"},
        {"1-1-1-1-1", "ABCDEFGHIJKLMNOPQRST", "A-B-C-D-EFGHIJKLMNOP"},   // 16 characters, four hyphens at most
        {"4-4-2", "", ""},
    };
    for (const auto &c : cases) {
        const Lengths s = parsed(c.structure);
        char out[21];
        std::memset(out, 'x', sizeof out);
        EXPECT_EQ(InsertCodeHyphens(s.l, out, c.source), 0);
        EXPECT_STREQ(out, c.result) << c.source << " by " << c.structure;
        std::memset(out, 'x', sizeof out);
        EXPECT_EQ(InsertCodeHyphensEx(s.l, out, c.source), 0);
        EXPECT_STREQ(out, c.result) << c.source << " by " << c.structure << " (ex)";
    }
    const Lengths s = parsed("4-4-2");
    char out[21];
    InsertCodeHyphensEx(s.l, out, "40**12345?");
    EXPECT_STREQ(out, "40**-1234-5?");
}

}  // namespace
