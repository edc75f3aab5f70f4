#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "korel.h"

namespace {

int sign(int v) { return (v > 0) - (v < 0); }

struct CompareCase {
    const char *a;
    const char *b;
    int expected;
};

TEST(Scomp, OrdersTextsWithTrailingBlanksNotCounting)
{
    const CompareCase cases[] = {
        {"abc", "abc", 0},
        {"abc", "abc   ", 0},
        {"", "    ", 0},
        {nullptr, "", 0},
        {"abc", "abd", -1},
        {"abd", "abc  ", 1},
        {"ab", "abc", -1},
        {"ab c", "ab", 1},       // inner blank counts
        {" ab", "ab", -1},       // leading blank counts
        {"ab\x01", "ab", -1},    // below blank sorts before the padded shorter text
        {"A", "a", -1},
        {"\xe9", "z", 1},        // bytes compare unsigned
    };
    for (const auto &c : cases) {
        EXPECT_EQ(sign(_scomp(c.a, c.b)), c.expected) << '"' << (c.a ? c.a : "(null)") << "\" vs \"" << c.b << '"';
        EXPECT_EQ(sign(_scomp(c.b, c.a)), -c.expected) << "not antisymmetric for " << c.b;
    }
}

TEST(Scomp, IsATotalOrderUsableForSorting)
{
    std::vector<std::string> texts = {"b", "a ", "ab", "a", "a\x01", "", " ", "ab ", "\xff", "a b", "B"};
    for (const auto &x : texts)
        for (const auto &y : texts)
            for (const auto &z : texts)
                if (_scomp(x.c_str(), y.c_str()) <= 0 && _scomp(y.c_str(), z.c_str()) <= 0) {
                    EXPECT_LE(_scomp(x.c_str(), z.c_str()), 0) << x << "|" << y << "|" << z;
                }
}

TEST(Substrings, CopyFromOneBasedPositionWithinTheField)
{
    char out[8];
    EXPECT_STREQ(s_cpsubstr(out, "ABCDEFGH", 3, 4, sizeof out), "CDEF");
    EXPECT_STREQ(s_cpsubstr(out, "ABC", 2, 10, sizeof out), "BC");       // stops at the end
    EXPECT_STREQ(s_cpsubstr(out, "ABC", 5, 2, sizeof out), "");          // beyond the end
    EXPECT_STREQ(s_cpsubstr(out, "ABCDEFGHIJKL", 1, 12, sizeof out), "ABCDEFG"); // cut to the field
    EXPECT_STREQ(s_cpsubstr(out, "AB  ", 1, 4, sizeof out), "AB  ");     // blanks kept
    char key_part[5];
    EXPECT_STREQ(_cpsubstr(key_part, "XXNAMEYY", 3, 4), "NAME");
}

TEST(Join, JoinsTextsAndCutsToTheDestination)
{
    char out[402];
    EXPECT_STREQ(s_joinstr(out, sizeof out, "Order ", "          ", " no order number."),
                 "Order            no order number.");
    char small[6];
    EXPECT_STREQ(s_joinstr(small, sizeof small, "/data/", "pohead.m"), "/data");
    std::strcpy(out, "/co/");
    EXPECT_STREQ(s_joinstr(out, sizeof out, out, "sysdir.m"), "/co/sysdir.m");
}

TEST(Trim, RemovesTrailingBlanksInPlaceOrInto)
{
    char text[16] = "VALUE   ";
    EXPECT_STREQ(s_rspace(text, text, sizeof text), "VALUE");
    char out[4];
    EXPECT_STREQ(s_rspace(out, "ABCDEF  ", sizeof out), "ABC");
    EXPECT_STREQ(s_rspace(out, "     ", sizeof out), "");
}

TEST(Repeat, RepeatsWithinTheField)
{
    char out[12];
    EXPECT_STREQ(s_repeat(out, " ", 10, sizeof out), "          ");
    EXPECT_STREQ(s_repeat(out, "ab", 10, sizeof out), "abababababa");
    EXPECT_STREQ(s_repeat(out, "*", 0, sizeof out), "");
}

TEST(Pad, PadsOrCutsToExactWidth)
{
    char out[21];
    EXPECT_STREQ(strpad(out, "", 5), "     ");
    EXPECT_STREQ(strpad(out, "abc", 5), "abc  ");
    EXPECT_STREQ(strpad(out, "abcdefgh", 5), "abcde");
    EXPECT_STREQ(strpad(out, "abcd\xC3\xA9", 5), "abcd ");  // the cut character is blanked
}

// "é" is 2 bytes, "€" 3, "𝄞" 4; a cut keeps only whole characters, and looks
// past the cut only over the character it splits (a fixed field's last
// whole character needs nothing of the field after it).
TEST(Utf8Cut, CutsFallBetweenCharacters)
{
    struct Case { const char *text; size_t max, kept, past; };
    const Case cases[] = {
        {"abcdef", 4, 4, 0},                    // plain ASCII: the limit
        {"ab\xC3\xA9", 3, 2, 1},               // inside "é"
        {"ab\xC3\xA9", 4, 4, 0},               // right after it
        {"a\xE2\x82\xAC", 2, 1, 2},           // inside "€", after its first byte
        {"a\xE2\x82\xAC", 3, 1, 1},           // ... after its second
        {"\xF0\x9D\x84\x9E!", 3, 0, 1},        // inside "𝄞"
        {"\xF0\x9D\x84\x9E!", 4, 4, 0},
        {"\xF0\x9D\x84\x9E!", 1, 0, 3},
        {"ab\x80\x80\x80\x80", 3, 3, 0},       // stray continuation bytes: cut as bytes
        {"\xE9t\xE9", 1, 1, 2},                // Latin-1 bytes are not taken for UTF-8 (0xE9 claims two more)
    };
    for (const Case &c : cases) {
        EXPECT_EQ(utf8_fit(c.text, std::strlen(c.text), c.max), c.kept) << c.text << " " << c.max;
        EXPECT_EQ(utf8_bytes_past_cut(c.text, c.max), c.past) << c.text << " " << c.max;
    }
    EXPECT_EQ(utf8_fit("abc", 3, 5), 3u);   // fits

    char field[5];
    EXPECT_STREQ(s_joinstr(field, sizeof field, "No ", "\xC3\xA9t\xC3\xA9"), "No ");
    EXPECT_STREQ(s_rspace(field, "ab\xE2\x82\xAC  ", sizeof field), "ab");
}

TEST(Append, AppendsWithinTheField)
{
    char word[8] = "WORD";
    EXPECT_STREQ(s_stradd(word, " ", sizeof word), "WORD ");
    EXPECT_STREQ(s_stradd(word, "LONGER", sizeof word), "WORD LO");
    EXPECT_EQ(std::strlen(word), sizeof word - 1);
}

TEST(Case, ConvertsInPlace)
{
    char a[] = "Mixed Case 1";
    EXPECT_STREQ(s_upcase(a), "MIXED CASE 1");
    EXPECT_STREQ(s_lowcase(a), "mixed case 1");
    char b[] = "hELLO wORLD";
    EXPECT_STREQ(caseconv(b, 'C'), "Hello World");
    EXPECT_STREQ(caseconv(b, 'U'), "HELLO WORLD");
}

TEST(HighChars, SortAfterEveryStoredText)
{
    EXPECT_EQ(std::strlen(HighChar(6)), 6u);
    EXPECT_EQ(std::strlen(HighChar(0)), 1u);
    EXPECT_EQ((unsigned char)HighChar(1)[0], GetHighCharVal());
    std::string top(HighChar(3));
    for (const char *t : {"zzz", "999", "~~~", "\xc3\xa9t\xc3\xa9"})
        EXPECT_GT(_scomp(top.c_str(), t), 0) << t;
}

}  // namespace
