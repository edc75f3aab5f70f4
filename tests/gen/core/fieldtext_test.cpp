// Fixed-width field texts: blanks, trimming and copies that never split a character.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "fieldtext.h"

namespace {

TEST(FieldTextTest, BlankLooksOnlyAtTheFieldsWidth)
{
    EXPECT_TRUE(fieldtext::blank(nullptr));
    EXPECT_TRUE(fieldtext::blank("   "));
    EXPECT_FALSE(fieldtext::blank("  x"));
    EXPECT_TRUE(fieldtext::blank("  x", 2));   // the next field starts at x
    EXPECT_FALSE(fieldtext::blank("  x", 3));
    EXPECT_TRUE(fieldtext::blank(nullptr, 4));
}

TEST(FieldTextTest, TrimmedAndStrippedReadToTheWidth)
{
    EXPECT_EQ("ab", fieldtext::trimmed("ab  "));
    EXPECT_EQ("  ab", fieldtext::trimmed("  ab cd", 4));
    EXPECT_EQ("ab", fieldtext::stripped("  ab cd", 4));
    EXPECT_EQ("", fieldtext::stripped("    "));
    EXPECT_EQ("", fieldtext::stripped(nullptr));
}

// "é" is two bytes and "€" three: a cut inside either keeps the bytes before it.
TEST(FieldTextTest, CopyCutsOnACharacterBoundary)
{
    struct Case {
        const char *text;
        size_t max;
        const char *kept;
    } cases[] = {
        {"abc", 10, "abc"},
        {"abcdef", 4, "abcd"},
        {"ab\xC3\xA9", 3, "ab"},             // cut inside é
        {"ab\xC3\xA9", 4, "ab\xC3\xA9"},     // é ends on the width
        {"a\xE2\x82\xAC" "b", 2, "a"},       // cut after the first byte of €
        {"a\xE2\x82\xAC" "b", 3, "a"},       // cut after its second byte
        {"a\xE2\x82\xAC" "b", 4, "a\xE2\x82\xAC"},
        {nullptr, 4, ""},
    };
    for (const Case &c : cases) {
        char field[9];
        std::memset(field, '#', sizeof field);
        fieldtext::copy(field, sizeof field, c.text, c.max);
        EXPECT_STREQ(c.kept, field) << (c.text ? c.text : "(null)") << " to " << c.max;
    }
}

// One table for the three ways into a field of six bytes (copy, pad, fill)
// and the runtime's cut of a text of known length (utf8_fit): one rule, a
// cut keeps whole characters and never drops a byte that starts none.
TEST(FieldTextTest, ACutKeepsWholeCharactersAndEveryByteThatStartsNone)
{
    struct Case {
        const char *text, *kept, *why;
    } cases[] = {
        {"\xFF" "0050\xFE", "\xFF" "0050\xFE", "0xFE and 0xFF start no character"},
        {"abcde\xFE" "x", "abcde\xFE", "0xF8-0xFF at the cut"},
        {"abcde\xF7" "x", "abcde\xF7", "0xF5-0xF7 start none either"},
        {"abcde\xC0" "x", "abcde\xC0", "nor do 0xC0 and 0xC1"},
        {"abcde\xA9" "x", "abcde\xA9", "a continuation byte with no lead"},
        {"abcd\xC3\xA9" "x", "abcd\xC3\xA9", "a two-byte character ending on the width"},
        {"abcde\xC3\xA9", "abcde", "a two-byte character across the cut"},
        {"abcde\xE2\x82\xAC", "abcde", "a lead at the cut whose tail does not fit"},
        {"abcd\xF0\x9F\x98\x80", "abcd", "a four-byte character across the cut"},
        {"ab\xF0\x9F\x98\x80" "x", "ab\xF0\x9F\x98\x80", "a four-byte character ending on the width"},
        {"abc\xE2", "abc\xE2", "text shorter than the field is kept whole"},
        {"abcde\xC2\x80", "abcde", "the lowest two-byte lead across the cut"},
        {"abcde\xC2" "x", "abcde\xC2", "a lead without its tail starts no character"},
        {"abcde\xE2" "x", "abcde\xE2", "a three-byte lead without its tail"},
        {"abcde\xF4\x8F\xBF\xBF", "abcde", "the highest four-byte lead across the cut"},
        {"abcde\xF4" "x", "abcde\xF4", "a four-byte lead without its tail"},
        {"abcde\xF5" "x", "abcde\xF5", "0xF5 leads no character"},
        {"abcde\xC1" "x", "abcde\xC1", "0xC1 leads none either"},
        {"abcd\xE2\x82\xAC", "abcd", "a three-byte character cut after two"},
        {"abcd\xE2\x82" "x", "abcd\xE2\x82", "a three-byte lead with one continuation byte only"},
        {"abcd\xC3\xA9\xA9", "abcd\xC3\xA9", "a continuation byte past the cut goes with the rest"},
        {"a\x80\x80\x80\x80\x80" "x", "a\x80\x80\x80\x80\x80", "continuation bytes alone are kept"},
        {"abcde\xFF" "\x80", "abcde\xFF", "0xFF before a continuation byte"},
    };
    for (const Case &c : cases) {
        const std::string kept = c.kept, padded = kept + std::string(6 - kept.size(), ' ');
        char copied[7];
        fieldtext::copy(copied, c.text);
        EXPECT_EQ(std::string(copied), kept) << "copy: " << c.why;
        char pad_field[7];
        fieldtext::pad(pad_field, c.text);
        EXPECT_EQ(std::string(pad_field), padded) << "pad: " << c.why;
        char fill_field[6];
        fieldtext::fill(fill_field, c.text);
        EXPECT_EQ(std::string(fill_field, sizeof fill_field), padded) << "fill: " << c.why;
        EXPECT_EQ(utf8_fit(c.text, std::strlen(c.text), 6), kept.size()) << "utf8_fit: " << c.why;
    }
}

TEST(FieldTextTest, CopyNeverPassesTheField)
{
    char field[4];
    fieldtext::copy(field, "\xC3\xA9\xC3\xA9");  // room for three bytes: one é and no half
    EXPECT_STREQ("\xC3\xA9", field);
    fieldtext::copy(field, "abcdef");
    EXPECT_STREQ("abc", field);
}

TEST(FieldTextTest, PadFillsTheWidthWithBlanks)
{
    char field[7];
    fieldtext::pad(field, "kg", 6);
    EXPECT_STREQ("kg    ", field);
    fieldtext::pad(field, "kilograms", 6);
    EXPECT_STREQ("kilogr", field);
    fieldtext::pad(field, "kil\xC3\xB3gr", 4);  // ó would straddle the width
    EXPECT_STREQ("kil ", field);
    fieldtext::pad(field, nullptr, 3);
    EXPECT_STREQ("   ", field);
}

TEST(FieldTextTest, WholeFieldsTakeTheirWidthFromTheRecord)
{
    // A terminated field, then an unterminated one the next column follows:
    // neither may write past its own bytes.
    struct Row {
        char name[5];
        char code[3];
        char next[2];
    } row;
    std::memset(&row, 'x', sizeof row);
    fieldtext::pad(row.name, "ab");
    EXPECT_EQ(std::string(row.name, sizeof row.name), std::string("ab  \0", 5));
    fieldtext::fill(row.code, "abcdef");
    EXPECT_EQ(std::string(row.code, sizeof row.code), "abc");
    EXPECT_EQ(std::string(row.next, sizeof row.next), "xx");
    fieldtext::fill(row.code, "a");
    EXPECT_EQ(std::string(row.code, sizeof row.code), "a  ");
    fieldtext::fill(row.code, nullptr);
    EXPECT_EQ(std::string(row.code, sizeof row.code), "   ");
    fieldtext::fill(row.code, "a\xC3\xA9\xC3\xA9");   // the second é would straddle the end
    EXPECT_EQ(std::string(row.code, sizeof row.code), "a\xC3\xA9");
    fieldtext::fill(row.code, "ab\xC3\xA9");
    EXPECT_EQ(std::string(row.code, sizeof row.code), "ab ");
    EXPECT_EQ(std::string(row.next, sizeof row.next), "xx");
}

// A field at the very end of its memory, without terminator: copying it
// whole reads none of the bytes after it (the sanitizer job sees any).
TEST(FieldTextTest, AFullFieldIsReadNoFurtherThanItsWidth)
{
    for (const char *text : {"ABCD", "AB\xC3\xA9", "\xF0\x9D\x84\x9E"}) {
        std::unique_ptr<char[]> field(new char[4]);
        std::memcpy(field.get(), text, 4);
        char dest[8];
        fieldtext::copy(dest, sizeof dest, field.get(), 4);
        EXPECT_EQ(std::string(dest), std::string(text, 4));
    }
}

TEST(FieldTextTest, CodesCompareAsBlankPaddedToTheWidth)
{
    const char unterminated[4] = {'A', 'B', 'C', 'D'};   // a field without its terminator
    struct Case {
        const char *a, *b;
        size_t width;
        bool same;
    } cases[] = {
        {"AB", "AB   ", 5, true},     {"AB", "ABC", 5, false},   {"ABCDEF", "ABCDXX", 4, true},
        {"", nullptr, 3, true},       {"  ", nullptr, 3, true},  {unterminated, "ABCD", 4, true},
        {unterminated, "ABC", 4, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(fieldtext::same_padded(c.a, c.b, c.width), c.same)
            << (c.b ? c.b : "(null)") << " at " << c.width;
}

TEST(FieldTextTest, PrintedKeepsTheWholeText)
{
    EXPECT_EQ(fieldtext::printed("%-4.4s|%03d", "ab", 7), "ab  |007");
    const std::string long_text(700, 'x');   // longer than any fixed buffer the callers had
    EXPECT_EQ(fieldtext::printed("<%s>", long_text.c_str()), "<" + long_text + ">");
    EXPECT_EQ(fieldtext::printed("%s", ""), "");
}

} // namespace
