// Stock bins: the picture with its check letter, the serial-number picture,
// a bin's status after a movement, the on-file check, and the maintenance
// screen driven by scripted keys, on both backends.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "../core/backend_company.h"
#include "company_rows.h"
#include "cwin.h"
#include "korel.h"
#include "stbin.h"
#include "stqueue.h"
#include "stsettings.h"
#include "stock_rows.h"
#include "tables.h"

namespace {

TEST(BinPicture, CheckLetterAndCompletion)
{
    const struct {
        const char *picture, *text;
        int strict, result;
        const char *after;
    } cases[] = {
        {"!!-##?", "AB-12", 0, 0, "AB-12Y"},      // 65+132+135+196+250 = 778, 778 mod 26 = 24
        {"!!-##?", "AB-12Y", 0, 0, "AB-12Y"},
        {"!!-##?", "AB-12Y", 1, 0, "AB-12Y"},
        {"!!-##?", "AB-12Z", 0, 1, "AB-12Z"},
        {"!!-##?", "AB-1X", 0, 2, "AB-1X"},
        {"!!-##?", "AB-12?", 0, 0, "AB-12Y"},
        {"!!-##?", "AB-12?", 1, 1, "AB-12?"},     // strict: the marker is no check letter
        {"!!-##?", "AB-12  ", 0, 0, "AB-12Y"},    // trailing blanks go
        {"!?##", "A?12", 0, 2, "A?12"},           // a check position not last never fits
        {"", "anything at all", 0, 0, "anything at all"},
        {"", "", 0, 0, ""},
        {"**#", "A11", 0, 0, "A11"},
        {"**#", "A-1", 0, 2, "A-1"},
        {"!!", "ABC", 0, 2, "ABC"},
    };
    for (const auto &c : cases) {
        char text[24];
        std::strcpy(text, c.text);
        EXPECT_EQ(StBinFormatCheck(c.picture, "!#*?", text, c.strict), c.result) << c.picture << " " << c.text;
        EXPECT_STREQ(text, c.after) << c.picture << " " << c.text;
    }
    const char *text = "AB-12";
    EXPECT_EQ(StBinCheckLetter(text, text + 5), 'Y');
}

TEST(SerialPicture, BlanksStandAtMarkedPositions)
{
    const struct {
        const char *picture, *text;
        int result;
    } cases[] = {
        {"AA99", "X 12", 0}, {"AA99", "XY12", 0}, {"AA99", "XY1", 2},  {"AA99", "XY123", 2},
        {"AA99", "1Y12", 2}, {"SN-AA99", "SN-XY12", 0}, {"SN-AA99", "SX-XY12", 2}, {"", "whatever", 0},
    };
    for (const auto &c : cases) EXPECT_EQ(StCheckPicture(c.picture, "A9", c.text), c.result) << c.text;
}

class Bins : public BackendCompany {
protected:
    void SetUp() override
    {
        BackendCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        StockSettings &s = *StockSettingsBlock();
        std::memset(s.bin_control, 0, sizeof s.bin_control);
        s.bin_control[0] = 'F';
        std::strcpy(s.bin_format, "!!-##?");
        std::memcpy(s.bin_chars, "!#*?", 4);
    }
    void TearDown() override
    {
        unsetenv("ORDFEED_AUTO");
        BackendCompany::TearDown();
    }
    static void put_bin(const char *number, char status)
    {
        StkbinRec bin;
        std::memset(&bin, 0, sizeof bin);
        std::strcpy(bin.warehouse, "01");
        std::strcpy(bin.bin_number, number);
        StBinJoinStatus(&bin, status, "0010");
        std::strcpy(bin.description, "Rack");
        char key[STKBIN_M_KEY1_LEN + 1];
        testco::put_row(stockrows::path(TABLE_STKBIN), &bin, sizeof bin, StkbinRecKey1(key, "01", number));
    }
    static char status_of(const char *number)
    {
        StkbinRec bin;
        char key[STKBIN_M_KEY1_LEN + 1];
        if (!testco::row_exists(stockrows::path(TABLE_STKBIN), StkbinRecKey1(key, "01", number), &bin, sizeof bin))
            return '-';
        return bin.status_priority[0];
    }
};

TEST_P(Bins, AMovementSetsTheStatusAsTheOperatorAnswers)
{
    const struct {
        char before;
        int sign;
        const char *keys;     // the answer to "set_bin", if asked
        const char *context;
        char after;
        int changed;
    } cases[] = {
        {'E', 1, "F4", "st", 'F', -1},   // offered "full", taken
        {'E', 1, "F1", "st", 'A', -1},   // declined: an empty bin that receives goods is active
        {'F', 1, "", "st", 'F', 0},      // a full bin receiving goods: no question, no change
        {'A', 0, "F4", "st", 'E', -1},   // emptied
        {'E', 1, "", "ai", 'A', -1},     // unattended without AISETBINST: active
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(1, c.before) + " " + c.keys + " " + c.context);
        put_bin("AB-12Y", c.before);
        StkbinRec bin;
        std::memset(&bin, 0, sizeof bin);
        std::strcpy(bin.warehouse, "01");
        std::strcpy(bin.bin_number, "AB-12Y");
        StBinJoinStatus(&bin, c.before, "0010");
        scr_script_push(c.keys);
        scr_log_clear();
        EXPECT_EQ(StBinSetStatus(-1, &bin, c.sign, c.context), c.changed);
        EXPECT_EQ(status_of("AB-12Y"), c.after);
        EXPECT_EQ(bin.status_priority[0], c.after);
        EXPECT_EQ(std::string(bin.status_priority + 1), "0010") << "the priority stays";
        const bool asked = scr_log_find("Set bin AB-12Y to", 0) >= 0;
        EXPECT_EQ(asked, std::string(c.keys) != "") << "asked only when there is something to offer";
    }
}

TEST_P(Bins, TheOnFileCheckCompletesReadsAndRefuses)
{
    put_bin("AB-12Y", 'A');
    StkbinRec bin;
    char number[12] = "AB-12";
    EXPECT_EQ(StBinCheckOnFile(-1, "01", number, &bin), -1);
    EXPECT_STREQ(number, "AB-12Y") << "completed with its check letter";
    EXPECT_EQ(*Getgotkey(), 9);
    EXPECT_STREQ(bin.description, "Rack");
    // Missing under FULL control: refused with the bin named.
    char missing[12] = "CD-34";
    scr_log_clear();
    EXPECT_EQ(StBinCheckOnFile(-1, "01", missing, &bin), 0);
    EXPECT_EQ(*Getgotkey(), 1);
    EXPECT_GE(scr_log_find("is not on file", 0), 0);
    // A wrong check letter never reaches the table.
    char wrong[12] = "AB-12Z";
    EXPECT_EQ(StBinCheckOnFile(-1, "01", wrong, &bin), 0);
    EXPECT_EQ(*Getgotkey(), 1);
    EXPECT_GE(scr_log_find("check letter", 0), 0);
    // WARNING control lets the operator go on without a bin.
    StockSettingsBlock()->bin_control[0] = 'W';
    char warned[12] = "CD-34";
    scr_script_push("F9");
    EXPECT_EQ(StBinCheckOnFile(-1, "01", warned, &bin), 0);
    EXPECT_EQ(*Getgotkey(), 9);
    // Unattended: a missing bin passes unless control is FULL and it is named.
    setenv("ORDFEED_AUTO", "1", 1);
    char unattended[12] = "CD-34";
    EXPECT_EQ(StBinCheckOnFile(-1, "01", unattended, &bin), 0);
    EXPECT_EQ(*Getgotkey(), 9);
    StockSettingsBlock()->bin_control[0] = 'F';
    EXPECT_EQ(StBinCheckOnFile(-1, "01", unattended, &bin), 0);
    EXPECT_EQ(*Getgotkey(), 1);
}

TEST_P(Bins, IssueRulesAndValidity)
{
    put_bin("AB-12Y", 'A');
    StkbinRec bin;
    EXPECT_EQ(StBinCheckIssueRules("AB-12Y", 'B', 'E', "01", -1, &bin), 0);
    EXPECT_EQ(StBinCheckIssueRules("CD-34", ' ', ' ', "01", -1, &bin), 1);
    EXPECT_EQ(StBinCheckIssueRules("", 'Q', ' ', "01", -1, &bin), 2);
    EXPECT_EQ(StBinCheckIssueRules("", 'B', 'Z', "01", -1, &bin), 3);
    testco::set_key("STBINFMT", "!!-##?");
    testco::set_key("STBINCHAR", "!#*?");
    EXPECT_EQ(StBinIsValid("01", "AB-12Y"), 1);
    EXPECT_EQ(StBinIsValid("02", "AB-12Y"), 0) << "another warehouse";
    put_bin("AB-12Z", 'A');
    EXPECT_EQ(StBinIsValid("01", "AB-12Z"), 0) << "on file but its check letter is wrong";
}

// The maintenance screen headless: a new bin typed in and saved, then found
// again by a blank number, emptied, and deleted.
TEST_P(Bins, TheMaintenanceScreenAddsCyclesAndDeletes)
{
    scr_script_push("=CD-34,F9,=Shelf,F9,F1");
    EXPECT_EQ(StBinMaintenance("01", -1, 0, ""), -1) << "a bin was saved";
    EXPECT_EQ(status_of("CD-34W"), 'E') << "a new bin is empty, its check letter completed";
    StkbinRec bin;
    char key[STKBIN_M_KEY1_LEN + 1];
    ASSERT_TRUE(testco::row_exists(stockrows::path(TABLE_STKBIN), StkbinRecKey1(key, "01", "CD-34W"), &bin,
                                   sizeof bin));
    EXPECT_STREQ(bin.description, "Shelf");
    // F4 twice: E to F to A; an active bin cannot be deleted (F5 rings).
    scr_script_push("F9,F4,F4,F5,F9,F1");
    StBinMaintenance("01", -1, 0, "");
    EXPECT_EQ(status_of("CD-34W"), 'A');
    // F4 once more: A to E, then F5 and its confirmation.
    scr_script_push("F9,F4,F5,F5,F1");
    StBinMaintenance("01", -1, 0, "");
    EXPECT_EQ(status_of("CD-34W"), '-') << "an empty bin is deleted";
    // Abandoning a new bin leaves nothing.
    scr_script_push("=EF-56,F9,=Gone,F1,F1");
    EXPECT_EQ(StBinMaintenance("01", -1, 0, ""), 0);
    EXPECT_EQ(stockrows::row_count(TABLE_STKBIN), 0);
}

// A negative volume is never saved: the field refuses it, or the save does.
TEST_P(Bins, NoNegativeVolumeIsSaved)
{
    scr_script_push("=CD-34,F9,=Shelf,RETURN,=-2,F9,F1,F1");
    StBinMaintenance("01", -1, 0, "");
    StkbinRec bin;
    char key[STKBIN_M_KEY1_LEN + 1];
    if (testco::row_exists(stockrows::path(TABLE_STKBIN), StkbinRecKey1(key, "01", "CD-34W"), &bin, sizeof bin)) {
        EXPECT_GE(+bin.volume, 0);
    } else {
        EXPECT_GE(scr_log_find("The volume must be a number", 0), 0);
    }
}

ORDFEED_ON_BOTH_BACKENDS(Bins);

}  // namespace
