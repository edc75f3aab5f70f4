// Nominal codes taken apart by their segments, code masks and structure
// widths, companion lines of a posting file, amount fields and the posting
// company of a run.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "journalpage.h"
#include "nlgeneral.h"
#include "nlpostfile.h"

namespace {

// A short code's row: the code blank-padded to ten, the line right-justified
// in four; a longer code is cut to its ten.
TEST(CodeLineKey, CodeThenRightJustifiedLine)
{
    const struct {
        const char *code;
        int line;
        const char *key;
    } cases[] = {
        {"SALES", 1, "SALES        1"},
        {"", 12, "            12"},
        {"ABCDEFGHIJ", 9999, "ABCDEFGHIJ9999"},
        {"ABCDEFGHIJKL", 3, "ABCDEFGHIJ   3"},
    };
    for (const auto &c : cases) {
        char key[64];
        // The buffer starts full of x, so the compare holds only if the function writes its own
        // terminator after the fourteen characters.
        std::memset(key, 'x', sizeof key);
        EXPECT_STREQ(NlCodeLineKey(key, c.code, c.line), c.key) << c.code << " " << c.line;
    }
}

// A journal page's key: the number left in ten, then "/" and the page in
// three digits, or four blanks for page 0; a page past 999 gives no key.
TEST(JournalPageKey, NumberAndPagePart)
{
    const struct {
        const char *number;
        int page;
        int result;
        const char *key;
    } cases[] = {
        {"J123", 0, 0, "J123          "},
        {"J123", 7, 0, "J123      /007"},
        {"1234567890", 999, 0, "1234567890/999"},
        {"12345678901", 1, 0, "1234567890/001"},
        {"J123", 1000, -1, ""},
        {"J123", -1, -1, ""},
    };
    for (const auto &c : cases) {
        // Fifteen bytes are exactly ten for the number, four for the page part and the terminator.
        // The x filling also shows that a refused page, 1000 or -1, still leaves an empty string.
        char key[15];
        std::memset(key, 'x', sizeof key);
        EXPECT_EQ(NlJournalPageKey(key, c.number, c.page), c.result) << c.number << " " << c.page;
        EXPECT_STREQ(key, c.key) << c.number << " " << c.page;
    }
}

// The leading blank belongs to the mark, so "EMU " is no companion line; nor is a line that ends
// before the mark is complete, such as " EM".
TEST(CompanionLines, EmuAndLinkLinesAreTheirFirstCharacters)
{
    EXPECT_EQ(IsEmuLine(" EMUHEADER"), 1);
    EXPECT_EQ(IsEmuLine(" EM"), 0);
    EXPECT_EQ(IsEmuLine("EMU "), 0);
    EXPECT_EQ(IsLinkLine(" LINKED"), 1);
    EXPECT_EQ(IsLinkLine(" LIN"), 0);
    EXPECT_EQ(IsLinkLine("LINK "), 0);
}

// The code is taken as blank-padded to sixteen and an element is the tail behind its hyphen,
// padding included: 16, 12 and 9 characters here. When the hyphens run out, the element is a
// single blank.
TEST(SplitCode, EachElementIsTheTextAfterOneMoreHyphen)
{
    char e[5][17];
    NlSplitCode("100-20-3", e[0], e[1], e[2], e[3], e[4]);
    EXPECT_STREQ(e[0], "100-20-3        ");
    EXPECT_STREQ(e[1], "20-3        ");
    EXPECT_STREQ(e[2], "3        ");
    EXPECT_STREQ(e[3], " ");
    EXPECT_STREQ(e[4], " ");
}

TEST(SplitCode, HyphenInTheLastPlaceGivesABlankElement)
{
    char e[5][17];
    NlSplitCode("AAAAAAAAAAAAAAA-", e[0], e[1], e[2], e[3], e[4]);
    EXPECT_STREQ(e[0], "AAAAAAAAAAAAAAA-");
    EXPECT_STREQ(e[1], " ");
}

// Unlike in NlSplitCode, an element stops at the end of its own segment. The padded widths do not
// follow the segments 4, 3, 2 but fall by two: 16, 14, 12, 10, 8.
TEST(CodeElements, SegmentsPaddedToTheirWidths)
{
    const int segments[5] = {4, 3, 2, 0, 0};
    char e[5][17];
    NlCodeElements("1000-200-30", segments, e[0], e[1], e[2], e[3], e[4]);
    EXPECT_STREQ(e[0], "1000            ");
    EXPECT_STREQ(e[1], "200           ");
    EXPECT_STREQ(e[2], "30          ");
    EXPECT_STREQ(e[3], "          ");
    EXPECT_STREQ(e[4], "        ");
}

TEST(CodeSegment, EightResultsHeldAtOnce)
{
    const char *held[8];
    const char *codes[8] = {"A1-B1", "A2-B2", "A3-B3", "A4-B4", "A5-B5", "A6-B6", "A7-B7", "A8-B8"};
    // All eight calls are made before the first result is read, so no result may reuse the storage
    // of another among the last eight.
    for (int i = 0; i < 8; ++i) held[i] = NlCodeSegment(codes[i], 2);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(std::string(held[i]), std::string("B").append(std::to_string(i + 1)));
    EXPECT_STREQ(NlCodeSegment("1000-200-30", 1), "1000");
    EXPECT_STREQ(NlCodeSegment("1000-200-30", 3), "30");
    // Segments count from 1, and one past the last gives an empty string.
    EXPECT_STREQ(NlCodeSegment("1000-200-30", 4), "");
}

// The digits are added up with one place for each separator, 4+1+4+1+2 = 12; the 9 behind the
// blank no longer counts.
TEST(StructureTextWidth, DigitsAndSeparatorsUpToTheFirstBlank)
{
    EXPECT_EQ(NlStructureTextWidth("4-4-2 "), 12);
    EXPECT_EQ(NlStructureTextWidth("4-4-2 9"), 12);
    EXPECT_EQ(NlStructureTextWidth(""), 0);
    EXPECT_EQ(NlStructureTextWidth("6"), 6);
}

// An accepted mask is rewritten in place: its characters without hyphens are laid out over the
// segments. Under 4 and 3, "XX*XX-XX" has seven and becomes "XX*X-XXX"; under 4 and 4, seven are
// one too few. A refused mask comes back unchanged.
TEST(CodeMask, MaskMustFillTheSegments)
{
    const int four_three[5] = {4, 3, 0, 0, 0};
    const int four_four[5] = {4, 4, 0, 0, 0};
    struct Case {
        const char *mask;
        const int *segments;
        int any;
        int result;
        const char *after;
    } cases[] = {
        {"XXXX-XXX", four_three, 0, 0, "XXXX-XXX"},
        {"XXXXXXX", four_three, 0, 0, "XXXX-XXX"},
        {"XX*XX-XX", four_three, 0, 0, "XX*X-XXX"},
        {"XXXX-XXX", four_four, 0, -1, "XXXX-XXX"},
        {"AB12-C34", four_three, 0, -1, "AB12-C34"},
        {"AB12-C34", four_three, 1, 0, "AB12-C34"},
        {"****-***", four_three, 0, -1, "****-***"},
        {"XXXXXXXXXXXXXXXXX", four_three, 1, -1, "XXXXXXXXXXXXXXXXX"},
    };
    for (const Case &c : cases) {
        char mask[32];
        std::strcpy(mask, c.mask);
        EXPECT_EQ(NlCheckCodeMask(mask, c.segments, c.any), c.result) << c.mask;
        EXPECT_STREQ(mask, c.after) << c.mask;
    }
}

TEST(MaskFromStructure, OneRunOfXPerSegment)
{
    const int three[5] = {4, 3, 2, 0, 0};
    // A first width of 0 ends the structure, so the 4 behind it gives no X, and the empty result
    // must replace the mask left in the buffer.
    const int none[5] = {0, 4, 0, 0, 0};
    char out[32] = "junk";
    NlMaskFromStructure(three, out);
    EXPECT_STREQ(out, "XXXX-XXX-XX");
    NlMaskFromStructure(none, out);
    EXPECT_STREQ(out, "");
}

// The second argument picks the action: 1 keeps the company, 3 reads it back, 2 forgets it. The
// value outlives the call, so the test first forgets whatever an earlier one kept. A read with
// nothing kept returns 0 and leaves the buffer alone.
TEST(PostingCompany, KeptUntilForgotten)
{
    char company[16] = "untouched";
    NlPostingCompany(company, 2);
    EXPECT_EQ(NlPostingCompany(company, 3), 0);
    EXPECT_STREQ(company, "untouched");
    char other[16] = "COMPANY12";
    // Nine characters go in and the first eight are kept.
    EXPECT_EQ(NlPostingCompany(other, 1), -1);
    EXPECT_EQ(NlPostingCompany(company, 3), -1);
    EXPECT_STREQ(company, "COMPANY1");
    EXPECT_EQ(NlPostingCompany(company, 2), -1);
    std::strcpy(company, "again");
    EXPECT_EQ(NlPostingCompany(company, 3), 0);
    EXPECT_STREQ(company, "again");
}

// A detail line with the three amount fields as given (each 20 characters).
std::string detail_line(const std::string &base, const std::string &transaction, const std::string &reporting)
{
    std::string line(180, ' ');
    line.replace(0, 8, "1000-200");
    // An amount shorter than twenty shortens the line, yet the later fields still land on 99 and
    // 119, because the fields are filled from left to right and only blanks stand behind them.
    line.replace(54, 20, base);
    line.replace(99, 20, transaction);
    line.replace(119, 20, reporting);
    return line;
}

TEST(AmountFields, DecimalPointWithinFifteenCharacters)
{
    char buf[32];
    const std::string ok = "              0.00000";
    char fourteen[32], fifteen[32];
    std::snprintf(fourteen, sizeof fourteen, "%-20.5f", 12345678901234.0);   // point at 15
    std::snprintf(fifteen, sizeof fifteen, "%-20.5f", 123456789012345.0);    // point at 16
    ASSERT_EQ(std::string(fourteen).find('.'), 14u);
    EXPECT_EQ(NlCheckAmountFields(detail_line(fourteen, "", "").c_str(), buf, 0, ""), 0);
    EXPECT_EQ(NlCheckAmountFields(detail_line(fifteen, "", "").c_str(), buf, 0, ""), -1);
    EXPECT_EQ(std::string(buf), std::string(fifteen).substr(0, 20));
    // Right-justified with five decimals the point stands at 15 until the
    // number overflows its twenty characters.
    char right[32], overflow[32];
    std::snprintf(right, sizeof right, "%20.5f", -9999999999999.0);
    ASSERT_EQ(std::strlen(right), 20u);
    std::snprintf(overflow, sizeof overflow, "%20.5f", 1e15);
    EXPECT_EQ(NlCheckAmountFields(detail_line("", right, right).c_str(), buf, 0, ""), 0);
    EXPECT_EQ(NlCheckAmountFields(detail_line("", right, std::string(overflow, 20)).c_str(), buf, 0, ""), -1);
    EXPECT_EQ(std::string(buf), std::string(overflow, 20));
    // Digits without a decimal point are refused. The line ends soon after them, so the reported
    // field is padded to its twenty characters.
    EXPECT_EQ(NlCheckAmountFields(detail_line("", "", "12345").c_str(), buf, 0, ""), -1);
    EXPECT_EQ(std::string(buf), "12345               ");
}

TEST(AmountFields, BlankAndShortLinesPass)
{
    char buf[32];
    EXPECT_EQ(NlCheckAmountFields(detail_line("", "", "").c_str(), buf, 0, ""), 0);
    EXPECT_EQ(NlCheckAmountFields("1000-200", buf, 0, ""), 0);
}

}  // namespace
