// Narrative type and code checks and lookups over the narrative tables of a
// company made by the dictionary.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dbihdr.h"
#include "ddict.h"
#include "filea.h"
#include "korel.h"
#include "narrative.h"
#include "narrative_rows.h"
#include "suite_company.h"
#include "syskeys_fake.h"
#include "tables.h"
#include "temp_company.h"

namespace {

// The check answers -1 for an accepted code and 0 for a refused one. Shape and range are refused
// with different pop-ups: "7A9" and "07" are not three digits, while "098" is well formed but past
// the last type.
TEST(NarrativeTypeCode, ThreeDigitsFrom001To097)
{
    fakekeys::reset_all();
    SetSysKeyReader(nullptr);
    const struct {
        const char *text;
        int answer;
        const char *popup;
    } cases[] = {
        {"079", -1, nullptr},         {"001", -1, nullptr},         {"097", -1, nullptr},
        {"000", 0, "out_of_range"},   {"098", 0, "out_of_range"},   {"7A9", 0, "three_char_code"},
        {"07", 0, "three_char_code"}, {"", 0, "three_char_code"},
    };
    for (auto &c : cases) {
        // The log gathers across calls. Without this, the pop-up of a refused case would still be
        // there when an accepted case looks for none.
        scr_log_clear();
        EXPECT_EQ(CheckNarrativeTypeCode(c.text), c.answer) << c.text;
        if (c.popup) {
            EXPECT_TRUE(fakekeys::popped(c.popup)) << c.text;
        }
        else EXPECT_EQ(scr_log_find("POPUP", 0), -1) << c.text;
    }
    // The loop compares pop-up names alone, so one refusal is repeated here to see that its
    // message text gives both ends of the range.
    scr_log_clear();
    CheckNarrativeTypeCode("098");
    EXPECT_GE(scr_log_find("from 001 to 097", 0), 0);
}

TEST(NarrativeCodePad, BlanksUpToTenCharacters)
{
    // Ten zero bytes would hide a missing terminator, so 'x' and 'y' follow them. The comparison
    // passes when 'A', 'B' and eight blanks are followed by a zero written over the 'x'. A
    // caller's buffer therefore needs at least 11 bytes.
    char code[16] = {'A', 'B', 0, 0, 0, 0, 0, 0, 0, 0, 'x', 'y'};
    EXPECT_EQ(PadNarrativeCode(code), -1);
    EXPECT_STREQ(code, "AB        ");
}

// One company serves the whole suite, so rows that a test adds stay for the tests after it. The
// types differ by flag: 'm' refuses a blank code, 'n' accepts codes without a lookup, and a blank
// flag allows a blank code but looks up others.
class Narratives : public testco::CompanyKeysSuite {
protected:
    static void SetUpTestSuite()
    {
        // A failure inside make_company ends the set-up here, before any row is written to a
        // company that does not exist.
        ASSERT_NO_FATAL_FAILURE(make_company("ordfeed-narrative"));
        testco::put_narrative_type("024", 'm', "U8", "S40");
        testco::put_narrative_type("049", ' ', "U8", "S40");
        testco::put_narrative_type("061", 'n', "U8", "S40");
        testco::put_narrative_type("065", ' ', "U8", "S40");
        testco::put_narrative_code("049", "LATE", "Delivered late");
        testco::put_narrative_code("049", "DAMAGED", "Damaged in transit");
        testco::put_narrative_code("065", "A", "First");
    }
    void SetUp() override
    {
        CompanyKeysSuite::SetUp();
        ResetNarrativeCaches();
        // Reading a key that the tests do not ask for displaces the last key NarrativeCodeRead
        // remembers, so a row read by an earlier test cannot answer for this one.
        NarrativeCodeRead("000", "", nullptr);
    }
};

// HasNarrativeCodes depends on code rows and not on the type row: 024 is on file but was given no
// codes, so it answers 0.
TEST_F(Narratives, TypeOnFile)
{
    EXPECT_EQ(IsNarrativeType("049", 0), -1);
    EXPECT_EQ(IsNarrativeType("050", 1), 0);
    EXPECT_GE(scr_log_find("Narrative type 050 is not on file", 0), 0);
    EXPECT_EQ(HasNarrativeCodes("049"), -1);
    EXPECT_EQ(HasNarrativeCodes("024"), 0);
    EXPECT_EQ(HasNarrativeCodes("065"), -1);
}

// The type's flag decides what a blank means: 024 is mandatory and refuses it, 049 takes it
// without a pop-up. A code of two blanks counts as blank, just as an empty one does.
TEST_F(Narratives, BlankCodeOfAMandatoryTypeIsRefused)
{
    EXPECT_EQ(CheckNarrativeCode("024", "", 1, 1), 0);
    EXPECT_TRUE(fakekeys::popped("blank_nacode_024"));
    scr_log_clear();
    EXPECT_EQ(CheckNarrativeCode("049", "  ", 1, 1), -1);   // optional type, optional field
    EXPECT_EQ(scr_log_find("POPUP", 0), -1);
}

// An unknown code is refused just when its type is on file and validated. The same NOSUCH passes
// under 061 and 050 and fails under 049.
TEST_F(Narratives, CodesAreCheckedByTheirTypesFlag)
{
    EXPECT_EQ(CheckNarrativeCode("061", "NOSUCH", 1, 0), -1);   // not validated
    EXPECT_EQ(CheckNarrativeCode("050", "NOSUCH", 1, 0), -1);   // type not on file
    EXPECT_EQ(CheckNarrativeCode("049", "LATE", 1, 0), -1);
    EXPECT_EQ(CheckNarrativeCode("049", "NOSUCH", 1, 0), 0);
    EXPECT_TRUE(fakekeys::popped("miss_nacode_049"));
}

// The second put changes the table behind the reader's back, which makes it visible whether an
// answer came from the table or from memory.
TEST_F(Narratives, RepeatedKeyIsReadOnce)
{
    testco::put_narrative_code("065", "B", "Before");
    NarrativeCodeRec r;
    ASSERT_EQ(NarrativeCodeRead("065", "B", &r), -1);
    EXPECT_STREQ(r.description, "Before");
    testco::put_narrative_code("065", "B", "After");
    ASSERT_EQ(NarrativeCodeRead("065", "B", &r), -1);
    EXPECT_STREQ(r.description, "Before");   // the same key: taken from the cache
    // Reading A pushes B out, so the next read of B goes to the table and sees the new text. A
    // caller that updates a code must expect the old row until another key is read.
    ASSERT_EQ(NarrativeCodeRead("065", "A", &r), -1);
    ASSERT_EQ(NarrativeCodeRead("065", "B", &r), -1);
    EXPECT_STREQ(r.description, "After");
}

// The missing code is asked for between two good ones, so a text left over from LATE would show up
// as a wrong answer for NOSUCH.
TEST_F(Narratives, DescriptionOfAMissingCodeIsBlank)
{
    EXPECT_STREQ(NarrativeCodeDescription("049", "LATE"), "Delivered late");
    EXPECT_STREQ(NarrativeCodeDescription("049", "NOSUCH"), "");
    EXPECT_STREQ(NarrativeCodeDescription("049", "DAMAGED"), "Damaged in transit");
}

// 049 gives the formats stored with its type. A type without a row gives S10 for the code and S60
// for the text, so callers get a usable format either way.
TEST_F(Narratives, FormatsOfTypesNotOnFileAreDefaults)
{
    EXPECT_STREQ(NarrativeCodeFormat("049"), "U8");
    EXPECT_STREQ(NarrativeTextFormat("049"), "S40");
    EXPECT_STREQ(NarrativeCodeFormat("050"), "S10");
    EXPECT_STREQ(NarrativeTextFormat("050"), "S60");
    EXPECT_STREQ(NarrativeCodeFormat("000"), "S10");
    EXPECT_STREQ(NarrativeCodeFormat("123"), "S10");   // outside the cache: not kept
}

TEST_F(Narratives, CodeBrowseShowsOnlyItsType)
{
    // F9 takes the row the browse opens on. Type 049 has codes too, so getting A shows that the
    // browse is confined to 065. The code comes back padded to ten characters, which is why its
    // buffer has 11 bytes.
    scr_script_push("F9");
    char code[11] = "";
    char description[61] = "";
    EXPECT_EQ(NarrativeCodeLookup("065", code, description), -1);
    EXPECT_STREQ(code, "A         ");
    EXPECT_STREQ(description, "First");
}

} // namespace
