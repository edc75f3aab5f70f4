// Codes laid out in their segments.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "gbrowse.h"

namespace {

// left_over is a flag and not a count: "4000010099" has two characters too many for 4-4 and still
// gives 1.
struct ListCase {
    const char *code;
    int lengths[5];
    const char *laid_out;
    int left_over;
};

TEST(Hyphens, CodesAreCutIntoTheListedSegments)
{
    const ListCase cases[] = {
        {"40000100", {4, 4, 0, 0, 0}, "4000-0100", 0},
        {"4000-01 00", {4, 4, 0, 0, 0}, "4000-0100", 0},
        {"400001", {4, 4, 0, 0, 0}, "4000-01", 0},
        {"4000", {4, 4, 0, 0, 0}, "4000", 0},
        {"4000010099", {4, 4, 0, 0, 0}, "4000-0100", 1},
        {"ABCDEFGHIJ", {2, 2, 2, 2, 2}, "AB-CD-EF-GH-IJ", 0},
        {"ABCDEFGHIJK", {2, 2, 2, 2, 2}, "AB-CD-EF-GH-IJ", 1},
        {"ABCD1234EFGH", {4, 4, 2, 0, 0}, "ABCD-1234-EF", 1},
        {"", {4, 4, 0, 0, 0}, "", 0},
    };
    for (const ListCase &c : cases) {
        char code[50];
        // The code is laid out in its own buffer, which needs room for the hyphens: "ABCDEFGHIJ"
        // grows from 10 to 14 characters.
        std::snprintf(code, sizeof code, "%s", c.code);
        // "I" goes with lengths in an integer array, "S" in the next case with a mask text.
        EXPECT_EQ(HyphenateCode(code, code, c.lengths, "I"), c.left_over) << c.code;
        EXPECT_STREQ(code, c.laid_out) << c.code;
    }
}

TEST(Hyphens, MaskTextGivesTheLengths)
{
    char code[50] = "12345678AB";
    char mask[] = "4-4-2   ";
    EXPECT_EQ(HyphenateCode(code, code, mask, "S"), 0);
    EXPECT_STREQ(code, "1234-5678-AB");
    EXPECT_STREQ(mask, "4-4-2   ") << "the caller's mask is only read";
    char result[50];
    char longer[50] = "123456789ABCD";
    // The mask takes 4+4+2 characters of the thirteen; "BCD" is left over and gives 1.
    EXPECT_EQ(HyphenateCode(result, longer, "4-4-2", "S"), 1);
    EXPECT_STREQ(result, "1234-5678-9A");
    EXPECT_STREQ(longer, "123456789ABCD") << "the code itself loses only hyphens and blanks";
}

TEST(Hyphens, MaskLengthsOneAfterAnother)
{
    // A call with a mask starts it, and calls with a null pointer carry on from the remembered
    // place until 0 marks the end. Two masks therefore cannot be read in turns.
    EXPECT_EQ(NextSegmentLength("3-12-1", 1), 3);
    EXPECT_EQ(NextSegmentLength(nullptr, 0), 12);
    EXPECT_EQ(NextSegmentLength(nullptr, 0), 1);
    EXPECT_EQ(NextSegmentLength(nullptr, 0), 0);
    EXPECT_EQ(NextSegmentLength("5- 4", 1), 5);
    EXPECT_EQ(NextSegmentLength(nullptr, 0), 0) << "a blank ends the mask";
    char text[] = " 40-00 -1 ";
    StripHyphensAndBlanks(text);
    EXPECT_STREQ(text, "40001");
}

}  // namespace
