// Readers, kept getters, the odometer and the value checks of the system-key
// layer over keys held in memory; the row access over a real company.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dbihdr.h"
#include "ddict.h"
#include "filea.h"
#include "suite_company.h"
#include "syskeys.h"
#include "syskeys_fake.h"
#include "temp_company.h"

namespace {

using fakekeys::reads;
using fakekeys::values;

// Runs the system-key getters against a map of keys in memory, with a log of reads that shows
// which keys were asked for and with which flags. Some getters keep a value once found, so a test
// that changes such a key must reset the getters before it asks again. The fake is reset before
// each test and the reader is taken out afterwards, so the later tests on a real company read rows
// from its table. The odometer tests need no keys, as they work on plain text.
class SysKeys : public ::testing::Test {
protected:
    void SetUp() override { fakekeys::reset_all(); }
    void TearDown() override { SetSysKeyReader(nullptr); }
};

TEST_F(SysKeys, ReadOptionSetsTheReadersFlags)
{
    const struct {
        const char *option;
        // The flags start at 1; a '1' in the first place adds 4 and a '1' in the second adds 16,
        // so "11" gives 1 + 4 + 16 = 21. Other characters and missing places add nothing: "X1"
        // gives 17 and "1" gives 5.
        int flags;
    } cases[] = {{"00", 1}, {"10", 5}, {"01", 17}, {"11", 21}, {"X1", 17}, {"1", 5}, {"", 1}};
    for (auto &c : cases) {
        reads().clear();
        GetSysKey("POGENORDER", c.option);
        ASSERT_EQ(reads().size(), 1u);
        EXPECT_EQ(reads()[0].second, c.flags) << c.option;
    }
}

TEST_F(SysKeys, OnlyUpperCaseYesIsYes)
{
    // The comparison is exact, so even "YES" with a trailing blank fails. True is reported as -1
    // here, so callers should test for non-zero and not for 1.
    for (const char *v : {"Yes", "yes", "YES ", "Y", ""}) {
        values()["CHEQLANG"] = v;
        EXPECT_EQ(IsSysKeyYes("CHEQLANG", "00"), 0) << v;
    }
    values()["CHEQLANG"] = "YES";
    EXPECT_EQ(IsSysKeyYes("CHEQLANG", "00"), -1);
    EXPECT_EQ(IsChequeLanguageOn(), -1);
}

TEST_F(SysKeys, ReadSysKeyLeavesTheBufferOfAMissingKey)
{
    char buffer[32] = "before";
    EXPECT_EQ(ReadSysKey("NOSUCHKEY", buffer), 0);
    EXPECT_STREQ(buffer, "before");
    // 5 are the flags that option "10" gives.
    EXPECT_EQ(reads().back().second, 5);
    values()["NLYEAR"] = "17";
    EXPECT_EQ(ReadSysKey("NLYEAR", buffer), -1);
    EXPECT_STREQ(buffer, "17");
    EXPECT_EQ(SysKeyExists("NLYEAR"), -1);
    EXPECT_EQ(SysKeyExists("NOSUCHKEY"), 0);
}

TEST_F(SysKeys, KeptGetterReadsUntilFoundThenKeepsTheValue)
{
    EXPECT_STREQ(SlPeriod(), "");
    EXPECT_STREQ(SlPeriod(), "");
    // A missing key is not kept, so both calls went to the reader. The third read finds "04", and
    // the last call is answered without a fourth.
    EXPECT_EQ(fakekeys::reads_of("SLPERIOD"), 2);   // missing: asked again
    values()["SLPERIOD"] = "04";
    EXPECT_STREQ(SlPeriod(), "04");
    values()["SLPERIOD"] = "05";
    EXPECT_STREQ(SlPeriod(), "04");   // found once: kept for the run
    EXPECT_EQ(fakekeys::reads_of("SLPERIOD"), 3);
}

TEST_F(SysKeys, NlPeriodSeesEveryChange)
{
    values()["NLPERIOD"] = "03";
    EXPECT_STREQ(NlPeriod(), "03");
    values()["NLPERIOD"] = "04";
    EXPECT_STREQ(NlPeriod(), "04");
    values().erase("NLPERIOD");
    // The getter hands back a text that outlives the call, and a failed read does not blank it.
    EXPECT_STREQ(NlPeriod(), "04");   // a missing key leaves the earlier text
}

TEST_F(SysKeys, BaseCurrencyFallsBackToTheLedgerCurrency)
{
    // A value of blanks counts as no currency, just like the missing key tried next.
    values()["BASECURR"] = "   ";
    values()["NLBASECURR"] = "GBP";
    EXPECT_STREQ(BaseCurrency(), "GBP");
    ResetSysKeyGetters();
    values().erase("BASECURR");
    EXPECT_STREQ(BaseCurrency(), "GBP");
    ResetSysKeyGetters();
    // The ledger currency is still GBP at this point, so EUR shows that the base key comes first
    // when it has a value.
    values()["BASECURR"] = "EUR";
    EXPECT_STREQ(BaseCurrency(), "EUR");
}

TEST_F(SysKeys, ChequeNumberLengthDefaultsToSix)
{
    const struct {
        const char *value;
        // Lengths from 1 to 10 are accepted; 0, 11, -3 and a missing key give 6.
        int length;
    } cases[] = {{"0", 6}, {"11", 6}, {nullptr, 6}, {"8", 8}, {"1", 1}, {"10", 10}, {"-3", 6}};
    for (auto &c : cases) {
        ResetSysKeyGetters();
        if (c.value) values()["CECHEQNUM"] = c.value;
        else values().erase("CECHEQNUM");
        EXPECT_EQ(ChequeNumberLength(), c.length) << (c.value ? c.value : "missing");
    }
}

TEST_F(SysKeys, FlagGettersCompareWithYes)
{
    values()["SLSEQCUST"] = "YES";
    values()["PLSEQSUPP"] = "NO";
    // This key is compared with AUS and not with YES.
    values()["CUCOUNTRY"] = "AUS";
    values()["LOCALDEC"] = "3";
    EXPECT_EQ(IsSlSeqCustomer(), 1);
    EXPECT_EQ(IsPlSeqSupplier(), 0);
    EXPECT_EQ(IsCountryAus(), 1);
    // SLTURNOVER-style flags are off when their key has not been set, as here.
    EXPECT_EQ(IsSlTurnover(), 0);
    EXPECT_EQ(LocalDecimals(), 3);
}

TEST_F(SysKeys, CostingAndBankPredicates)
{
    values()["STLIFOFIFO"] = "FIFO";
    EXPECT_EQ(IsLifoFifoCosting(), 1);
    // Changed without a reset, and the next answer follows it, so this predicate does not keep its
    // value.
    values()["STLIFOFIFO"] = "AVERAGE";
    EXPECT_EQ(IsLifoFifoCosting(), 0);
    values()["STLIFOFIFO"] = "LIFO";
    values()["STPSERIAL"] = "YES";
    // An error code set beforehand must still be there afterwards: the predicate reads keys, but
    // may not disturb the code its caller is about to look at.
    Seterrcode(MISSING);
    EXPECT_EQ(IsSerialLifoFifo(), -1);
    EXPECT_EQ(*Geterrcode(), MISSING);
    values()["BA_INSTAL"] = "YES";
    values()["BAFORMAT"] = "LOCAL";
    EXPECT_EQ(IsLocalBankFormat(), 1);
    values()["BAFORMAT"] = "SWIFT";
    EXPECT_EQ(IsLocalBankFormat(), 0);
}

TEST_F(SysKeys, AqOrphanLedgerBlankCountsAsOp)
{
    values()["AQ_INSTAL"] = "YES";
    // An empty value stands for "OP", so "OP" is accepted and "AQ" refused, while "BOTH" accepts
    // "AQ".
    values()["AQORPHANS"] = "";
    EXPECT_EQ(IsAqOrphanLedger("OP"), 1);
    ResetSysKeyGetters();
    EXPECT_EQ(IsAqOrphanLedger("AQ"), 0);
    ResetSysKeyGetters();
    values()["AQORPHANS"] = "BOTH";
    EXPECT_EQ(IsAqOrphanLedger("AQ"), 1);
}

TEST_F(SysKeys, CheckSysKeysExistNamesTheFirstMissingKey)
{
    values()["A_KEY"] = "1";
    // The argument list has no count, so a null pointer must end it; the cast gives it the pointer
    // type of the names.
    EXPECT_EQ(CheckSysKeysExist("A_KEY", static_cast<const char *>(nullptr)), -1);
    EXPECT_FALSE(fakekeys::popped("no_system_key"));
    EXPECT_EQ(CheckSysKeysExist("A_KEY", "B_KEY", "C_KEY", static_cast<const char *>(nullptr)), 0);
    EXPECT_GE(scr_log_find("System key B_KEY is missing", 0), 0);
    // C_KEY is missing as well, but the check stops at the first gap and so never reports it.
    EXPECT_LT(scr_log_find("C_KEY", 0), 0);
}

TEST(Odometer, IncrementAlnum)
{
    const struct {
        const char *before;
        const char *after;
        int answer;
    } cases[] = {
        {"0099", "0100", -1}, {"AZ", "BA", -1}, {"az", "ba", 1},  {"Z9", "A0", -1},
        {"99", "00", -1},     {"1-9", "2-0", -1}, {"   ", "   ", 0}, {"a9", "b0", 1},
        {"zz", "aa", 1},      {"A/Z", "B/A", -1},
    };
    for (auto &c : cases) {
        char text[16];
        std::snprintf(text, sizeof text, "%s", c.before);
        const int answer = IncrementAlnum(text, 1, int(std::strlen(text)));
        EXPECT_STREQ(text, c.after) << c.before;
        EXPECT_EQ(answer, c.answer) << c.before;
    }
}

TEST(Odometer, OnlyTheRunAdvances)
{
    char text[] = "JN0999X";
    // Positions count from 1, so the run is "0999"; the letters around it stay as they are.
    EXPECT_NE(IncrementAlnum(text, 3, 4), 0);
    EXPECT_STREQ(text, "JN1000X");
    char past[] = "AB9";
    EXPECT_NE(IncrementAlnum(past, 3, 5), 0);   // a run past the end stops at it
    // The carry out of the 9 is dropped at the start of the run, so B does not become C.
    EXPECT_STREQ(past, "AB0");
}

TEST(Odometer, FindMaskRun)
{
    int position = 0, count = 0;
    FindMaskRun("JN####X", &position, &count);
    // The position counts from 1 and can be passed straight to IncrementAlnum with the count.
    EXPECT_EQ(position, 3);
    EXPECT_EQ(count, 4);
    FindMaskRun("JN##X##", &position, &count);
    // Where a mask has two runs, the first one is reported.
    EXPECT_EQ(position, 3);
    EXPECT_EQ(count, 2);
    FindMaskRun("ABCDE", &position, &count);
    // Without a '#' the position is one past the end, 5 + 1, and the count is 0.
    EXPECT_EQ(position, 6);
    EXPECT_EQ(count, 0);
}

TEST_F(SysKeys, ParseMrFences)
{
    const struct {
        const char *text;
        int answer;
        const char *popup;
        // The second value must not be below the first, except that 0 is accepted: "10 5" is
        // refused and "10 0" passes. An empty text passes as 0 and 0, but a single value does not.
        int first, second;
    } cases[] = {
        {"10 5", 0, "mrfences_invalid", -1, -1}, {"10 0", 1, nullptr, 10, 0},
        {"5 10", 1, nullptr, 5, 10},             {"10", 0, "two_values_needed", -1, -1},
        {"12345 1", 0, "greater_than_max", -1, -1}, {"", 1, nullptr, 0, 0},
        {"1a 2", 0, "contains_non_digit", -1, -1},   {"  3   4 ", 1, nullptr, 3, 4},
    };
    for (auto &c : cases) {
        // Otherwise a popup from an earlier case would still be found in the log.
        scr_log_clear();
        char text[32];
        std::snprintf(text, sizeof text, "%s", c.text);
        int first = -1, second = -1;
        EXPECT_EQ(ParseMrFences("Fences", text, &first, &second), c.answer) << c.text;
        if (c.popup) {
            EXPECT_TRUE(fakekeys::popped(c.popup)) << c.text;
        }
        else EXPECT_EQ(scr_log_find("POPUP", 0), -1) << c.text;
        if (c.answer) {
            EXPECT_EQ(first, c.first) << c.text;
            EXPECT_EQ(second, c.second) << c.text;
        }
    }
}

TEST_F(SysKeys, CheckMrReqStatus)
{
    EXPECT_EQ(CheckMrReqStatus("   ", "0"), 1);
    EXPECT_EQ(CheckMrReqStatus("1 24", "0"), 1);
    // The '0' in the first text clashes with the second argument, which is also "0".
    EXPECT_EQ(CheckMrReqStatus("10", "0"), 0);
    EXPECT_TRUE(fakekeys::popped("both_zero"));
    // Needed for the last check, since the both_zero popup above would still be in the log.
    scr_log_clear();
    EXPECT_EQ(CheckMrReqStatus("15", "1"), 0);
    EXPECT_TRUE(fakekeys::popped("invalid_MRREQSTAT"));
    EXPECT_FALSE(fakekeys::popped("both_zero"));
}

// Rows of "sysdir.m" in a company made by the dictionary's set-up.
class SysKeyRows : public testco::CompanyKeysSuite {
protected:
    // Runs once before the first test of the suite, so the tests share one company.
    static void SetUpTestSuite()
    {
        ASSERT_NO_FATAL_FAILURE(make_company("ordfeed-syskeys"));
        setenv("SLEEP", "1", 1);
    }
};

TEST_F(SysKeyRows, WrittenValueIsSeenByTheNextRead)
{
    int missing = -1;
    char record[SYSREC_SIZE];
    ReadSysKeyRecord("PORUNSWITCH", record, &missing, FileHandle(0, 2));
    ASSERT_EQ(missing, 1);   // a new company has no such key yet
    EXPECT_STREQ(record, "PORUNSWITCH");
    // A record holds the key name in its first 12 bytes and the value in the 32 after them, each
    // with a closing zero. For a missing key the name is filled in and the value is empty.
    EXPECT_STREQ(record + 12, "");
    EXPECT_EQ(WriteSysKeyValue("PORUNSWITCH", "IN PROGRESS"), 0);   // nothing written for a missing key
    EXPECT_STREQ(GetSysKey("PORUNSWITCH", "11"), "");

    // The row is written directly through the database layer, because WriteSysKeyValue changes an
    // existing row and does not create one.
    int h = dbi_open("sysdir.m", 1, 0, 1);
    ASSERT_GE(h, 0);
    char row[SYSREC_SIZE] = {};
    std::snprintf(row, 12, "PORUNSWITCH");
    std::snprintf(row + 12, 32, "NO");
    ASSERT_GE(dbi_write(h, row, sizeof row, 0), 0);
    dbi_close(h, 0);

    EXPECT_STREQ(GetSysKey("PORUNSWITCH", "11"), "NO");
    EXPECT_EQ(WriteSysKeyValue("PORUNSWITCH", "TERMINATE"), -1);
    EXPECT_STREQ(GetSysKey("PORUNSWITCH", "11"), "TERMINATE");
    EXPECT_EQ(WriteSysKeyValue("PORUNSWITCH", "A VALUE LONGER THAN THE THIRTY-ONE CHARACTERS"), -1);
    // The value field has 32 bytes with its closing zero, so a longer value is cut to 31
    // characters while the write still answers -1.
    EXPECT_EQ(std::string(GetSysKey("PORUNSWITCH", "11")), std::string("A VALUE LONGER THAN THE THIRTY-ONE CHARACTERS").substr(0, 31));
    char answer[SYSREC_SIZE];
    EXPECT_STREQ(ReadSysKeyRecord("PORUNSWITCH", answer, &missing, FileHandle(0, 2)),
                 "A VALUE LONGER THAN THE THIRTY-");
    EXPECT_EQ(missing, 0);
    dbi_unlock(FileHandle(0, 2), 0);
}

TEST_F(SysKeyRows, ChequeLayoutAndLegalPaperReadTheirRows)
{
    ResetPredicateCells();
    // A missing row gives each mode its own default, 1 for the cheque layout and 0 for legal
    // paper.
    EXPECT_EQ(ChequeLayoutMode(), 1);   // no row
    EXPECT_EQ(LegalPaperMode(), 0);
    int h = dbi_open("sysdir.m", 1, 0, 1);
    ASSERT_GE(h, 0);
    for (auto [name, value] : {std::pair{"CHEQLAYOUT", "YES"}, std::pair{"LEGALPAPER", "COMMERCIAL"}}) {
        char row[SYSREC_SIZE] = {};
        std::snprintf(row, 12, "%s", name);
        std::snprintf(row + 12, 32, "%s", value);
        ASSERT_GE(dbi_write(h, row, sizeof row, 0), 0);
    }
    dbi_close(h, 0);
    // The row now says YES, but the first answer stays until the cells are reset.
    EXPECT_EQ(ChequeLayoutMode(), 1);   // kept for the run
    ResetPredicateCells();
    // Planted so that the last check can show that reading the rows leaves the caller's error code
    // alone.
    Seterrcode(DUPLICATE);
    EXPECT_EQ(ChequeLayoutMode(), 2);
    EXPECT_EQ(IsChequeLayoutYes(), 1);
    EXPECT_EQ(LegalPaperMode(), 2);
    EXPECT_EQ(*Geterrcode(), DUPLICATE);
}

TEST_F(SysKeyRows, SharedHandleOpensClosesAndAdopts)
{
    // Code 0 asks for the shared handle and gives -1 while none is open; 1 opens it and 2 closes
    // it.
    EXPECT_EQ(SysDirTable(0, 0), -1);
    int h = SysDirTable(1, 0);
    ASSERT_GE(h, 0);
    EXPECT_EQ(SysDirTable(2, 0), -1);
    // Code 4 takes over a handle from the caller and returns it as given; 77 was not opened here.
    // Passing -1 afterwards replaces it, so the made-up number is not left behind.
    EXPECT_EQ(SysDirTable(4, 77), 77);
    EXPECT_EQ(SysDirTable(4, -1), -1);
}

} // namespace
