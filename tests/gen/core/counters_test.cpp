// Counters held as system keys: the stepping rules on their own, each
// allocator over a real company on both backends, two processes racing for
// numbers, a process killed half way, and the waits for a locked counter.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "backend_company.h"
#include "cerecs.h"
#include "child_process.h"
#include "company_rows.h"
#include "counters.h"
#include "filelock.h"
#include "korel.h"
#include "lock_sleeps.h"
#include "ranges.h"
#include "row_holder.h"
#include "run_log.h"
#include "syskeys.h"
#include "tables.h"

namespace {

using testco::key_value;
using testco::set_key;

// ---- stepping rules ----

TEST(BatchMask, StepsUnderItsMask)
{
    // An n position runs 0 to 9, an x position 0 to 9 and then A to Z, an a position A to Z; a
    // full position falls back and carries to the left. A9ZZ under xnxx: both Z turn to 0, the 9
    // turns to 0, and the carry lifts A to B, giving B000.
    const struct {
        const char *value, *mask;
        int wrap, answer;
        const char *after;
    } table[] = {
        {"0041", "nnnn", 0, -1, "0042"},
        {"0099", "nnnn", 0, -1, "0100"},
        {"9999", "nnnn", 1, -1, "0001"},   // the all-zero number is never given
        {"9999", "nnnn", 0, 0, "9999"},
        {"A9Z9", "xnxx", 0, -1, "A9ZA"},
        {"A9ZZ", "xnxx", 0, -1, "B000"},
        {"Z999", "xnnn", 0, 0, "Z999"},
        {"12", "nnnn", 0, -1, "  13"},
        {"  99", "nnnn", 0, 0, "  99"},    // the carry reaches a blank
        {"00a1", "nnnn", 0, 0, "00a1"},    // lower case never fits
        {"A9", "an", 0, -1, "B0"},
        {"ZZ9", "aan", 1, -1, "AA0"},
    };
    for (const auto &c : table) {
        // NextBatchValue steps the text in place and may lengthen it: 12 under a four-character
        // mask comes back as two blanks and 13. The buffer therefore has to hold the mask's width,
        // not just the value's.
        char value[8];
        std::snprintf(value, sizeof value, "%s", c.value);
        EXPECT_EQ(NextBatchValue("K", value, c.mask, 0, static_cast<int>(std::strlen(c.mask)), c.wrap, 0), c.answer)
            << c.value << " " << c.mask;
        // The value is compared for the refused rows too, where the answer is 0: a refusal must
        // leave the caller's number as it was.
        EXPECT_STREQ(value, c.after) << c.value << " " << c.mask;
    }
}

// One buffer goes through three refusals for different reasons, and the last line shows that none
// of them touched it.
TEST(BatchMask, FailuresSayWhy)
{
    scr_log_clear();
    char value[8] = "Z999";
    // The three 9s carry into Z, which has nothing after it under x, and wrapping is off, so the
    // step is refused.
    EXPECT_EQ(NextBatchValue("SLLASTINV", value, "xnnn", -1, 4, 0, 0), 0);
    EXPECT_GE(scr_log_find("Counter SLLASTINV: there is no number after Z999", 0), 0);
    // The width asked for is 4 and the mask has only three characters. The next mask is long
    // enough, but b is not one of the position letters n, x and a.
    EXPECT_EQ(NextBatchValue("K", value, "xnn", 0, 4, 0, 0), 0);
    EXPECT_GE(scr_log_find("Passed mask too short", 0), 0);
    EXPECT_EQ(NextBatchValue("K", value, "xnnb", 0, 4, 0, 0), 0);
    EXPECT_GE(scr_log_find("Passed mask wrong format", 0), 0);
    char lower[8] = "00a1";
    EXPECT_EQ(NextBatchValue("K", lower, "nnnn", -1, 4, 0, 0), 0);
    EXPECT_GE(scr_log_find("Counter K: the value 00a1 does not fit its mask", 0), 0);
    EXPECT_STREQ(value, "Z999");
}

// Unlike the batch masks, this step has no failure at the end of the range: ZZ-9999 goes round to
// AA-0000 and the answer is still -1, so a caller cannot tell a wrap from the return value.
TEST(PictureMask, StepsClassPositionsOnly)
{
    // The classes string names the mask character for letters first and the one for digits second.
    // AB-9999: the four 9s turn to 0, the carry passes over the dash, which belongs to neither
    // class, and B becomes C. In "A 9" the blank digit position takes the carry and becomes 0, so
    // the A stays. Lower-case letters step within lower case, az99 to ba00.
    const struct {
        const char *mask, *classes, *value, *after;
    } table[] = {
        {"######", "@#", "000099", "000100"},
        {"@@-####", "@#", "AB-9999", "AC-0000"},
        {"@@-####", "@#", "ZZ-9999", "AA-0000"},   // a full wrap, no failure
        {"######", "@#", "12", "13"},               // aligned at the right ends
        {"@@##", "@#", "A 9", "A00"},               // a blank digit position starts at 0
        {"##/##", "@#", "19/99", "20/00"},
        {"AAnn", "An", "az99", "ba00"},            // classes of a key's own
        {"AB-@@", "@#", "AB-AZ", "AB-BA"},          // the mask's own characters stay as they are
    };
    for (const auto &c : table) {
        char value[32];
        std::snprintf(value, sizeof value, "%s", c.value);
        EXPECT_EQ(IncrementMaskedNumber(c.mask, c.classes, value), -1);
        EXPECT_STREQ(value, c.after) << c.mask << " " << c.value;
    }
}

TEST(PictureMask, FiveCharacterCode)
{
    // The first position runs through the digits and then the letters, the other four are digits.
    // Z9999 goes back to 00000 without any sign to the caller.
    const struct {
        const char *code, *after;
    } table[] = {{"09999", "10000"}, {"99999", "A0000"}, {"A0009", "A0010"}, {"Y9999", "Z0000"}, {"Z9999", "00000"}};
    for (const auto &c : table) {
        char code[6];
        std::snprintf(code, sizeof code, "%s", c.code);
        IncrementAlnumCode(code);
        EXPECT_STREQ(code, c.after) << c.code;
    }
}

TEST(ReferenceForm, MatchesConstantAndCounterPositions)
{
    // A C position must hold the same character as the last reference given, a # position may hold
    // anything. AB0013 fits after AB0012 because A and B agree and the differing last digit stands
    // under #; XY0013 fails at its first character. Without a C the last reference is not needed,
    // so it may be empty.
    const struct {
        const char *reference, *last, *form;
        int answer;
    } table[] = {
        {"AB0013", "AB0012", "CC####", -1},
        {"XY0013", "AB0012", "CC####", 0},
        {"AB0013", "AB0012", "CC##-#", 0},   // any other character makes the form unusable
        {"ZZ9999", "", "######", -1},        // no 'C': every reference of the length fits
    };
    for (const auto &c : table)
        EXPECT_EQ(MatchesRefForm(c.reference, c.last, c.form, 6), c.answer) << c.reference << " " << c.form;
}

// ---- over a company ----

class Counters : public BackendCompany {
protected:
    // Common ground for the tests over a company, run once for each backend. Tests change
    // process-wide settings, the SLEEP variable, the sleep hook and the wait limit, and count on
    // TearDown to undo them.
    void SetUp() override
    {
        BackendCompany::SetUp();
        // A skip or a fatal failure inside the base SetUp only returns from that function, so it
        // has to be asked for here before going on.
        if (IsSkipped() || HasFatalFailure()) return;
        // Set before the test body runs, so forked children inherit it. The tests that measure
        // bounded lock waits unset it themselves first.
        setenv("SLEEP", "1", 1);
    }
    void TearDown() override
    {
        // Undone here and not at the end of the tests, since a failed ASSERT leaves a test early
        // and the next one would inherit its wait limit or its missing sleep.
        unsetenv("SLEEP");
        FileLockSetSleep(nullptr);
        FileLockSetWaitLimit(0);
        BackendCompany::TearDown();
    }
    // The stored text comes back with its trailing blanks, which is why some expectations below
    // spell them out.
    static std::string value(const char *key) { return key_value(key); }
};

// A block gives its caller the first number and stores the last: from 000010 a block of three is
// 000011 to 000013. The caller has to count up to the others itself.
TEST_P(Counters, BlockReservesConsecutiveNumbers)
{
    set_key("JNLSEQ", "000010");
    set_key("JNLMASK", "######");
    char out[8] = "";
    ASSERT_NE(NextSysKeyBlock("JNLSEQ", "JNLMASK", out, 6, 3), 0);
    EXPECT_STREQ(out, "000011");
    EXPECT_EQ(value("JNLSEQ"), "000013");
    // A mask longer than the counter refuses and stores nothing.
    set_key("JNLMASK", "########");
    EXPECT_EQ(NextSysKeyBlock("JNLSEQ", "JNLMASK", out, 6, 3), 0);
    EXPECT_EQ(value("JNLSEQ"), "000013");
}

TEST_P(Counters, SequenceSteps)
{
    // Without a mask key the value's own characters decide: JZ9999 carries through the Z, which
    // turns to A, into the J and gives KA0000. With a mask only the # positions move, so JN9999
    // goes round to JN0000 and the letters stay. A stored 123 is shorter than the width of 6 and
    // is kept at the left, filled up with blanks.
    const struct {
        const char *mask, *stored, *after;
        int answer;
    } table[] = {
        {"", "JN0009", "JN0010", -1},
        {"", "JZ9999", "KA0000", -1},
        {"JN####", "JN0099", "JN0100", -1},
        {"JN####", "JN9999", "JN0000", -1},
        {"######", "123", "124   ", -1},
        {"JNXXXX", "JN0001", "JN0001", 0},   // no '#': nothing advances
    };
    for (const auto &c : table) {
        set_key("JNLSEQ", c.stored);
        set_key("JNLMASK", c.mask);
        char out[8] = "";
        // An empty name for the mask key means no mask at all; a named key with an empty value
        // would be another case.
        EXPECT_EQ(NextSysKeySequence("JNLSEQ", *c.mask ? "JNLMASK" : "", out, 6), c.answer) << c.stored;
        EXPECT_EQ(value("JNLSEQ"), c.after) << c.mask << " " << c.stored;
    }
    // Seven mask characters against a width of six: the call is refused, and the log names the
    // mask's key and not the counter's.
    set_key("JNLMASK", "JN#####");
    char out[8] = "";
    EXPECT_EQ(NextSysKeySequence("JNLSEQ", "JNLMASK", out, 6), 0);
    EXPECT_GE(scr_log_find("Mask of system key JNLMASK is too long", 0), 0);
}

TEST_P(Counters, WholeValueCounter)
{
    set_key("CBLASTJNL", "0099");
    char out[8] = "";
    ASSERT_NE(NextSysKeyNumber("CBLASTJNL", out, 4), 0);
    EXPECT_STREQ(out, "0100");
    EXPECT_EQ(value("CBLASTJNL"), "0100");
    // Six stored characters do not fit the four asked for. The call refuses and leaves the key
    // alone; cutting the number short could give one that was handed out before.
    set_key("CBLASTJNL", "123456");
    EXPECT_EQ(NextSysKeyNumber("CBLASTJNL", out, 4), 0);
    EXPECT_EQ(value("CBLASTJNL"), "123456");
    EXPECT_GE(scr_log_find("System key CBLASTJNL holds a longer number than asked for", 0), 0);
    // A counter wider than the value field is refused, naming it.
    char wide[40] = "";
    EXPECT_EQ(NextSysKeyNumber("CBLASTJNL", wide, 32), 0);
    EXPECT_GE(scr_log_find("Counter CBLASTJNL: 32 characters do not fit the value field (31 characters)", 0), 0);
}

TEST_P(Counters, RangeAndIncrement)
{
    set_key("NLGROUPNO", "0007");
    char first[8] = "", last[8] = "";
    // Here first is the value stored before the step, not the first new number: 0007 plus a count
    // of 3 gives last as 0010, and the numbers gained are 0008 to 0010. NextSysKeyBlock, in
    // contrast, answers with the first new number.
    ASSERT_EQ(SysKeyReserveRange("NLGROUPNO", 3, first, last, 4), 1);
    EXPECT_STREQ(first, "0007");
    EXPECT_STREQ(last, "0010");
    EXPECT_EQ(value("NLGROUPNO"), "0010");
    // A count of zero is no error: the call succeeds and the counter stays where it is.
    EXPECT_EQ(SysKeyReserveRange("NLGROUPNO", 0, first, last, 4), 1);
    EXPECT_EQ(value("NLGROUPNO"), "0010");
    ASSERT_EQ(SysKeyIncrement("NLGROUPNO", last, 4), 1);
    EXPECT_STREQ(last, "0011");
    // Nothing to step: the last number is never handed out again.
    set_key("NLGROUPNO", "----");
    EXPECT_EQ(SysKeyIncrement("NLGROUPNO", last, 4), 0);
    EXPECT_EQ(value("NLGROUPNO"), "----");
    // A key that does not exist is refused like one with nothing to step; it is not created on the
    // way.
    testco::drop_key("NLGROUPNO");
    EXPECT_EQ(SysKeyIncrement("NLGROUPNO", last, 4), 0);
}

// A ledger that does not post gets a fixed text and draws no number. That shows in the next call:
// the counter stood at 41 and the empty ledger name gets 42, so the refused "pl" used none up.
// Once PLNLPOST says YES, "pl" draws 43.
TEST_P(Counters, PostingGroupOnlyWhereTheLedgerPosts)
{
    set_key("NLGROUPNO", "0000000041");
    set_key("NL_INSTAL", "YES");
    set_key("PLNLPOST", "NO");
    EXPECT_STREQ(LedgerPostingGroup("pl"), "UNDEFGROUP");
    EXPECT_STREQ(LedgerPostingGroup(""), "0000000042");
    set_key("PLNLPOST", "YES");
    EXPECT_STREQ(LedgerPostingGroup("pl"), "0000000043");
}

TEST_P(Counters, PictureMaskCounter)
{
    set_key("POSCHSEQ", "AB-9999");
    set_key("POSCHMASK", "@@-####");
    set_key("POSCHCLS", "@#");
    char out[32] = "";
    ASSERT_EQ(NextSequenceNumber("POSCHSEQ", "POSCHMASK", "POSCHCLS", out, -1), 1);
    EXPECT_STREQ(out, "AC-0000");
    // The number has 7 characters and the key's value field is filled to 30, hence the 23 blanks.
    // The caller's copy above comes without them.
    EXPECT_EQ(value("POSCHSEQ"), "AC-0000" + std::string(23, ' '));
    // No class character in the mask: the number cannot move, so none is given.
    set_key("POSCHMASK", "XX-YYYY");
    EXPECT_EQ(NextSequenceNumber("POSCHSEQ", "POSCHMASK", "POSCHCLS", out, -1), 0);
    EXPECT_GE(scr_log_find("Counter POSCHSEQ: every number is in use", 0), 0);
    // With the key gone the allocator reports the missing record and gives nothing, rather than
    // starting a new counter.
    testco::drop_key("POSCHSEQ");
    EXPECT_EQ(NextSequenceNumberEx("POSCHSEQ", "", "", out, -1, 0, 1), 0);
    EXPECT_GE(scr_log_find("Record POSCHSEQ not found", 0), 0);
}

TEST_P(Counters, LockRetriesFromPoLastLock)
{
    // The key holds either a word or a count. NO means a single attempt, and a count of 0 is
    // raised to 1, so that the key is read at least once; YES and an empty value both give -1 in
    // place of a count.
    const struct {
        const char *value;
        int retries;
    } table[] = {{"NO", 1}, {"YES", -1}, {"", -1}, {"3", 3}, {"0", 1}};
    for (const auto &c : table) {
        set_key("POLASTLOCK", c.value);
        EXPECT_EQ(PoLastLockRetries(), c.retries) << c.value;
    }
}

TEST_P(Counters, LedgerBatchesSkipUsedNumbersAndFollowTheMode)
{
    // With the alphanumeric key PLLASTINVA empty the numeric counter PLLASTINV is the one that
    // steps.
    set_key("PLLASTINV", "0041");
    set_key("PLLASTINVA", "");
    // The batch table: rows begin with the batch number.
    ASSERT_GE(dbi_create("plbatch.m", 0, 40, 0, 0, 0, 20, 0, 0), 0);
    int table = dbi_open("plbatch.m", DBI_MODE_UPDATE, 0, 1);
    ASSERT_GE(table, 0);
    // The row takes number 42 before the counter gets there. The draw steps from 0041 to 0042,
    // finds PI0042 in the table and moves on to 0043; the counter then stores 0043, so the used
    // number is not looked at again.
    char row[40] = "PI0042 first line";
    ASSERT_GE(dbi_write(table, row, sizeof row, 0), 0);
    char out[8] = "";
    ASSERT_EQ(NextPlInvoiceBatch(out, table, -1, 0), 1);
    EXPECT_STREQ(out, "PI0043");
    EXPECT_EQ(value("PLLASTINV"), "0043");
    ResetRunState();   // the mode is kept for the run
    set_key("PLLASTINVA", "A9ZZ");
    // Now the other counter steps, A9ZZ to B000, and PLLASTINV keeps its 0043: the two modes do
    // not share a number. The table handle is -1 here, so no rows are consulted.
    ASSERT_EQ(NextPlInvoiceBatch(out, -1, -1, 0), 1);
    EXPECT_STREQ(out, "PIB000");
    EXPECT_EQ(value("PLLASTINVA"), "B000");
    EXPECT_EQ(value("PLLASTINV"), "0043");
    dbi_close(table, 0);
}

TEST_P(Counters, ReceiptsThroughStockComeFromTheGoodsInCounter)
{
    // The word STOCK in POLASTREC is not a number but sends the draw to another counter,
    // STLASTGRN. The receipt then carries a G before that counter's number, while the key stores
    // the number alone.
    set_key("POLASTREC", "STOCK");
    set_key("POLASTRECA", "");
    set_key("STLASTGRN", "00099");
    char out[8] = "";
    ASSERT_EQ(NextReceiptNumber(out, -1, -1), 1);
    EXPECT_STREQ(out, "G00100");
    EXPECT_EQ(value("STLASTGRN"), "00100");
}

TEST_P(Counters, BatchKeyUnderXnnn)
{
    set_key("CBLASTBAT", "A099");
    char out[5] = "";
    ASSERT_EQ(NextSysKeyBatch("CBLASTBAT", out, -1), -1);
    EXPECT_STREQ(out, "A100");
    EXPECT_EQ(value("CBLASTBAT"), "A100");
    // Z999 is the last value of this counter: it is refused and kept, not wrapped round to a
    // number already given.
    set_key("CBLASTBAT", "Z999");
    EXPECT_EQ(NextSysKeyBatch("CBLASTBAT", out, 0), 0);
    EXPECT_EQ(value("CBLASTBAT"), "Z999");
}

// ---- another process holds the counter ----

TEST_P(Counters, UnattendedWaitForALockedCounterIsBounded)
{
    // SLEEP must go before the lock wait starts, since this test is about the unattended wait; the
    // assertion on FileLockUnattended below makes sure that is the one being measured.
    unsetenv("SLEEP");
    set_key("NLGROUPNO", "0041");
    testco::RowHolder holder;
    // The row is held for as long as holder lives, here to the end of the test. The later read of
    // the key's value happens under that lock and still has to see 0041.
    ASSERT_TRUE(holder.hold("sysdir.m", "NLGROUPNO", 96));
    ASSERT_EQ(FileLockUnattended(), 1);
    testco::LockSleeps sleeps;
    FileLockSetWaitLimit(5);
    char out[8] = "";
    EXPECT_EQ(SysKeyIncrement("NLGROUPNO", out, 4), 0);
    EXPECT_EQ(sleeps.calls(), 5);   // a second apart, then given up
    const std::string log = testco::run_log();
    EXPECT_NE(log.find("Gave up waiting for table sysdir.m, key NLGROUPNO, held by another process for 5 seconds"),
              std::string::npos)
        << log;
    EXPECT_EQ(value("NLGROUPNO"), "0041");
}

TEST_P(Counters, PoLastLockLimitsTheAttempts)
{
    unsetenv("SLEEP");
    // No wait limit is set in this test, so the count in the key is what ends the attempts: the
    // second try fails, then the third, and the allocator gives up with the number unmoved.
    set_key("POLASTLOCK", "3");
    set_key("POREQSEQ", "000041");
    testco::RowHolder holder;
    ASSERT_TRUE(holder.hold("sysdir.m", "POREQSEQ", 96));
    testco::LockSleeps sleeps;
    char out[32] = "";
    EXPECT_EQ(NextSequenceNumberEx("POREQSEQ", "", "", out, -1, 1, 0), 0);
    EXPECT_EQ(sleeps.calls(), 2);   // three reads, a second apart
    EXPECT_EQ(value("POREQSEQ"), "000041");
}

// Holding the database's write lock, nobody is waited for: the holder of the
// counter could not commit. The allocator answers at once.
TEST_P(Counters, NoWaitWhileHoldingTheWriteLock)
{
    unsetenv("SLEEP");
    set_key("NLGROUPNO", "0041");
    set_key("OTHERKEY", "x");
    testco::RowHolder holder;
    ASSERT_TRUE(holder.hold("sysdir.m", "NLGROUPNO", 96));
    testco::LockSleeps sleeps;
    ASSERT_GE(dbi_beginx(), 0);
    // Writing an unrelated key is what brings the transaction to hold the write lock; the next
    // line checks that it does, as the test would otherwise prove nothing.
    ASSERT_NE(WriteSysKeyValue("OTHERKEY", "y"), 0);
    ASSERT_NE(dbi_holds_write_lock(), 0);
    char out[8] = "";
    EXPECT_EQ(SysKeyIncrement("NLGROUPNO", out, 4), 0);
    char seq[32] = "";
    EXPECT_EQ(NextSequenceNumber("NLGROUPNO", "", "", seq, -1), 0);
    // The count covers both allocators above. A sleep here would be time lost for certain, since
    // the holder could not finish before this transaction ends.
    EXPECT_EQ(sleeps.calls(), 0);
    dbi_abortx();
}

// ---- reference-number ranges ----

// The numbering INV (qualifier blank) and its ranges: first day (dd/mm/yy),
// last day (blank: open), rule, code, prefix, next number, end number.
struct RangeRow {
    const char *first, *last;
    int rule;
    // The next number is written with its prefix, the end number without: INV000041 against
    // 000100. The last date is text in dd/mm/yy, while the first and last day are turned into day
    // numbers when seeded.
    const char *code, *prefix, *next, *end, *last_given, *last_date;
};

// Writes the numbering and its ranges as seed text: a table name in brackets, a line of column
// names, then a line for each row. Prefix length 3 and number width 6 are fixed here, so the
// ranges passed in have to suit INV and six digits.
void seed_numbering(const char *date_check, const std::vector<RangeRow> &ranges)
{
    std::string rows = "[ceirang.m]\nnumbering_key,description,date_check,prefix_length,number_width\n\"INV\",\"Invoices\",\"" +
                       std::string(date_check) + "\",3,6\n[ceirand.m]\nrange_key,exhaust_rule,range_code,last_day,prefix_text,"
                       "next_number,end_number,last_given,last_date\n";
    for (const RangeRow &r : ranges) {
        char key[40];
        // A range's key is the numbering filled to 20 characters and the first day in ten digits.
        // Two ranges of one numbering from the same day would therefore have the same key.
        std::snprintf(key, sizeof key, "%-20.20s%010d", "INV", datchk(r.first));
        // An empty last day has to stay empty and not go through datchk: blank is how an
        // open-ended range is stored.
        const std::string last = *r.last ? std::to_string(datchk(r.last)) : "";
        rows += testco::seed_value(key) + "," + std::to_string(r.rule) + "," + testco::seed_value(r.code) + "," +
                testco::seed_value(last) + "," + testco::seed_value(r.prefix) + "," + testco::seed_value(r.next) + "," +
                testco::seed_value(r.end) + "," + testco::seed_value(r.last_given) + "," +
                testco::seed_value(r.last_date) + "\n";
    }
    testco::seed_rows(rows);
}

// Reads a range's next number straight from its row, so a test can see whether the range really
// moved. The text for a missing row cannot be mistaken for a number.
std::string next_number_of(const char *first)
{
    char key[40];
    std::snprintf(key, sizeof key, "%-20.20s%010d", "INV", datchk(first));
    CeirandRec r;
    std::memset(&r, 0, sizeof r);
    if (!testco::row_exists("ce/ceirand.m", key, &r, sizeof r)) return "<missing>";
    return r.next_number;
}

TEST_P(Counters, RangeGivesItsNextNumberAndKeepsItsHistory)
{
    seed_numbering("N", {{"01/01/26", "", 4, "R1", "INV", "INV000041", "000100", "", ""}});
    char code[22] = "", number[22] = "";
    // A range stores the number it will give next, so the first draw returns the stored INV000041
    // itself. The system key counters work the other way round: they store the last number given
    // and step before answering.
    ASSERT_EQ(NextReferenceNumber("INV", "", code, "SL", number, "10/02/26", "A", "B"), 1);
    EXPECT_STREQ(number, "INV000041");
    EXPECT_STREQ(code, "R1");
    EXPECT_EQ(next_number_of("01/01/26"), "INV000042");
    char key[80];
    // The history row is looked up under the range's next number after the draw, INV000042, and
    // not under INV000041, which the caller has just been given.
    std::snprintf(key, sizeof key, "%-20.20s%010d%s", "INV", datchk("01/01/26"), "INV000042");
    CerefaRec h;
    ASSERT_TRUE(testco::row_exists("ce/cerefa.m", key, &h, sizeof h)) << key;
    EXPECT_STREQ(h.source, "SL");
    ASSERT_EQ(NextReferenceNumber("INV", "", code, "SL", number, "10/02/26", "A", "B"), 1);
    EXPECT_STREQ(number, "INV000042");
}

// The number after a range's next one: by the numbering's mask when it holds
// '@' within the number's width and one more character, else arithmetically.
TEST_P(Counters, RangeNumberSteps)
{
    // The picture step is passed no classes of its own; this key supplies them, @ for letters and
    // # for digits.
    set_key("STSNCHAR", "@#");
    // The mask covers the part after the prefix: in INVA99999 the five 9s turn to 0 and A becomes
    // B, giving INVB00000. The arithmetic step has no fixed width, so INV999999 grows by a digit
    // to INV1000000 instead of going round.
    const struct {
        const char *mask, *prefix, *next, *after;
        int picture;
    } table[] = {
        {"", "INV", "INV000041", "INV000042", 0},
        {"@#####", "INV", "INVA99999", "INVB00000", 1},
        {"######@", "INV", "INV000041", "INV000042", 1},    // '@' one past the width still counts
        {"#######@", "INV", "INV000041", "INV000042", 0},   // two past: arithmetic
        {"", "INV", "INV999999", "INV1000000", 0},          // the range's end number stops it first
    };
    for (const auto &c : table) {
        // The work area is filled by hand, so these rules are tested without a stored range.
        // Clearing it first leaves the fields not set here empty.
        RangeWork w;
        std::memset(&w, 0, sizeof w);
        w.numbering.prefix_length = 3;
        w.numbering.number_width = 6;
        std::snprintf(w.numbering.picture_mask, sizeof w.numbering.picture_mask, "%s", c.mask);
        std::snprintf(w.range.prefix_text, sizeof w.range.prefix_text, "%s", c.prefix);
        std::snprintf(w.range.next_number, sizeof w.range.next_number, "%s", c.next);
        EXPECT_EQ(RangeUsesPicture(&w), c.picture) << c.mask;
        char next[64];
        RangeNextNumber(&w, next);
        EXPECT_STREQ(next, c.after) << c.mask;
        // RangePictureStep works on the whole number in place. Where the picture applies it has to
        // agree with RangeNextNumber, which leaves the range as it is and writes to a separate
        // buffer.
        if (c.picture) {
            char value[64];
            std::snprintf(value, sizeof value, "%s", c.next);
            RangePictureStep(&w, value);
            EXPECT_STREQ(value, c.after) << c.mask;
        }
    }
}

// The work on the ranges alone: it moves the range, stamps the request on
// it and leaves the history to its caller.
TEST_P(Counters, RangeAllocateOnItsOwn)
{
    seed_numbering("N", {{"01/01/26", "", 4, "R1", "INV", "INV000041", "000100", "", ""}});
    RangeWork w;
    char message[200] = "", warning[200] = "";
    // Kind F only asks whether enough numbers are left: 41 to 100 are 60 numbers, so 60 pass and
    // 61 do not, and the warning names the shortfall. Neither question moves the range, as the N
    // call below still gets INV000041.
    EXPECT_EQ(RangeAllocate('F', "INV", "", "10/02/26", "SL", 60, 1, message, warning, &w), -1);
    EXPECT_EQ(RangeAllocate('F', "INV", "", "10/02/26", "SL", 61, 1, message, warning, &w), 0);
    EXPECT_STREQ(warning, "60 numbers available instead of 61");
    ASSERT_EQ(RangeAllocate('N', "INV", "", "10/02/26", "PO", 1, 1, message, warning, &w), -1);
    // After a draw the number given is found in last_given of the work area; the range's next
    // number is already one further, as the stored row below shows.
    EXPECT_STREQ(w.range.last_given, "INV000041");
    EXPECT_STREQ(w.range.range_code, "R1");
    char key[40];
    std::snprintf(key, sizeof key, "%-20.20s%010d", "INV", datchk("01/01/26"));
    CeirandRec stored;
    ASSERT_TRUE(testco::row_exists("ce/ceirand.m", key, &stored, sizeof stored));
    EXPECT_STREQ(stored.next_number, "INV000042");
    EXPECT_STREQ(stored.last_given, "INV000041");
    EXPECT_STREQ(stored.last_source, "PO");
    EXPECT_STREQ(stored.last_date, "10/02/26");
    // A numbering that has no range at all gives the same warning as one whose ranges are used up.
    EXPECT_EQ(RangeAllocate('N', "NONE", "", "10/02/26", "PO", 1, 1, message, warning, &w), 0);
    EXPECT_STREQ(warning, "End of the reference-number range reached");
}

TEST_P(Counters, RangesPassedOverOrEnded)
{
    seed_numbering("N", {{"01/01/26", "", 3, "FULL", "INV", "INV000101", "000100", "INV000100", ""},
                         {"01/01/26", "", 4, "NEXT", "INV", "INV000500", "000900", "", ""}});
    // Two ranges from the same day cannot share a key: the second starts a day later.
    seed_numbering("N", {{"02/01/26", "", 4, "NEXT", "INV", "INV000500", "000900", "", ""}});
    char code[22] = "", number[22] = "", message[200] = "";
    // The requested day lies after the first day of both ranges, 01/01/26 and 02/01/26. The number
    // comes from the one whose next number is still within its end.
    ASSERT_EQ(NextReferenceNumberEx("INV", "", code, "SL", number, "10/02/26", "", "", 1, message), 1);
    EXPECT_STREQ(code, "NEXT");
    EXPECT_STREQ(number, "INV000500");
    // 10/12/25 is before the first day of either range, so none applies. The message is the one
    // for an exhausted range; callers cannot tell the two cases apart by it.
    EXPECT_EQ(NextReferenceNumberEx("INV", "", code, "SL", number, "10/12/25", "", "", 1, message), 0);
    EXPECT_STREQ(message, "End of the reference-number range reached");
}

TEST_P(Counters, DateOutOfSequence)
{
    // The date check is on, and the last number was given for 20/02/26, ten days after the day
    // requested below.
    seed_numbering("Y", {{"01/01/26", "", 4, "R1", "INV", "INV000041", "000100", "INV000040", "20/02/26"}});
    char code[22] = "", number[22] = "", message[200] = "";
    // The argument before the message decides what an early date does: with -1 the number is
    // refused, with 1 it is given and the message only reports the two dates. The refusal uses no
    // number up, since the second call still gets INV000041.
    EXPECT_EQ(NextReferenceNumberEx("INV", "", code, "SL", number, "10/02/26", "", "", -1, message), 0);
    EXPECT_STREQ(message, "The date is earlier than the last number's date of the range");
    ASSERT_EQ(NextReferenceNumberEx("INV", "", code, "SL", number, "10/02/26", "", "", 1, message), 1);
    EXPECT_STREQ(number, "INV000041");
    EXPECT_STREQ(message, "Date out of sequence: last date 20/02/26 requested date 10/02/26");
}

TEST_P(Counters, DateOutOfSequenceAsksTheOperator)
{
    seed_numbering("Y", {{"01/01/26", "", 4, "R1", "INV", "INV000041", "000100", "INV000040", "20/02/26"}});
    char code[22] = "", number[22] = "";
    // F1 declines the question about the date and F9 accepts it. The accepted draw gets INV000041,
    // so the declined one left the range alone.
    scr_script_push("F1");
    EXPECT_EQ(NextReferenceNumber("INV", "", code, "SL", number, "10/02/26", "", ""), 0);
    scr_script_push("F9");
    ASSERT_EQ(NextReferenceNumber("INV", "", code, "SL", number, "10/02/26", "", ""), 1);
    EXPECT_STREQ(number, "INV000041");
    // No scripted key is left over, which shows that both calls really put the question; a draw
    // that skipped it would leave its key behind.
    EXPECT_EQ(scr_script_left(), 0);
}

TEST_P(Counters, CheckingHowManyNumbersRemain)
{
    seed_numbering("N", {{"01/01/26", "", 4, "R1", "INV", "INV000098", "000100", "INV000097", ""}});
    // From 98 to the end number 100 there are three numbers, the next one included: three are
    // available and four are not.
    EXPECT_EQ(CheckReferenceNumbers("INV", "", "10/02/26", 3), -1);
    EXPECT_EQ(CheckReferenceNumbers("INV", "", "10/02/26", 4), 0);
    EXPECT_GE(scr_log_find("End of the reference-number range reached", 0), 0);
    EXPECT_EQ(next_number_of("01/01/26"), "INV000098");   // a check gives nothing
}

// ---- abandoned reference numbers ----

const char *const kAbandoned = "ce/ceabannum";

// The key of the numbering's abandoned numbers on a day.
std::string abandoned_key(int day)
{
    // Numbering and qualifier fill ten characters each, the day ten digits. The qualifier is blank
    // in these tests but keeps its columns, or the day would stand in the wrong place.
    char key[40];
    std::snprintf(key, sizeof key, "%-10.10s%-10.10s%010d", "INV", "", day);
    return key;
}

// The numbering's references on a day and their abandon dates, as stored.
std::vector<std::pair<std::string, std::string>> references_of(int day)
{
    // An empty date marks a reference in use, a date marks one that was abandoned. A table that
    // cannot be opened counts as having no rows, so a test sees an empty list.
    const std::string key = abandoned_key(day);
    std::vector<std::pair<std::string, std::string>> rows;
    int h = dbi_open(kAbandoned, DBI_MODE_ENQUIRY, 0, 1);
    if (h < 0) return rows;
    char k[DBI_KEY_SIZE + 1] = "";
    CeabannumRec r;
    // Goes through the whole table and keeps the rows whose key begins with the wanted numbering
    // and day. The comparison stops at CEABANNUM_KEY1_LEN, since the rows of one day differ only
    // in what is not part of it.
    while (dbi_read(h, DBI_READ_N, k, 1, 0, &r, sizeof r) >= 0)
        if (std::strncmp(r.abandon_key, key.c_str(), CEABANNUM_KEY1_LEN) == 0)
            rows.emplace_back(r.reference, r.abandoned_date);
    dbi_close(h, 0);
    return rows;
}

using Rows = std::vector<std::pair<std::string, std::string>>;

// Takes one reference for the day and turns a refusal into a text that can be compared. The buffer
// holds ten characters and the end mark; it starts as a question mark, so a success that wrote
// nothing would show.
std::string take(int day)
{
    char out[11] = "?";
    if (!TakeReferenceNumber(out, "INV", "", day)) return "<failed>";
    return out;
}

TEST_P(Counters, AnAbandonedReferenceIsTakenAgainBeforeANewOne)
{
    seed_numbering("N", {{"01/01/26", "", 4, "R1", "INV", "INV000041", "000100", "", ""}});
    const int day = datchk("10/02/26"), other = datchk("11/02/26");
    EXPECT_EQ(take(day), "INV000041");   // none abandoned: a new one, in use
    EXPECT_EQ(take(day), "INV000042");
    EXPECT_EQ(references_of(day), (Rows{{"INV000041", ""}, {"INV000042", ""}}));

    ASSERT_EQ(AbandonReferenceNumber("INV000041", "INV", "", day), 1);
    // The abandon date stored is the day handed in, written as dd/mm/yy, and not the day on which
    // the test runs.
    EXPECT_EQ(references_of(day), (Rows{{"INV000041", "10/02/26"}, {"INV000042", ""}}));
    EXPECT_EQ(take(other), "INV000043");   // another day's numbers stay apart
    EXPECT_EQ(take(day), "INV000041");
    EXPECT_EQ(references_of(day), (Rows{{"INV000041", ""}, {"INV000042", ""}}));
    EXPECT_EQ(next_number_of("01/01/26"), "INV000044");   // taken again, the range did not move
    EXPECT_EQ(take(day), "INV000044");

    // One never given here is kept as abandoned too; forgetting removes it.
    ASSERT_EQ(AbandonReferenceNumber("INV000099", "INV", "", other), 1);
    EXPECT_EQ(references_of(other), (Rows{{"INV000043", ""}, {"INV000099", "11/02/26"}}));
    EXPECT_EQ(ForgetReferenceNumber("INV000099", "INV", "", other), 1);
    // The first call removed the row, so a second one finds nothing to forget and answers 0.
    EXPECT_EQ(ForgetReferenceNumber("INV000099", "INV", "", other), 0);
    EXPECT_EQ(references_of(other), (Rows{{"INV000043", ""}}));
}

TEST_P(Counters, AReferenceWiderThanItsFieldIsRefused)
{
    const int day = datchk("10/02/26");
    // INV0000001X has 11 characters and the reference field holds 10. It is refused whole: a
    // shortened reference could be that of another document.
    EXPECT_EQ(AbandonReferenceNumber("INV0000001X", "INV", "", day), 0);
    EXPECT_GE(scr_log_find("INV0000001X is too long for the field reference", 0), 0);
    EXPECT_TRUE(references_of(day).empty());
    // A range giving numbers wider than a reference: nothing taken, the range kept.
    seed_numbering("N", {{"01/01/26", "", 4, "R1", "INVOICE", "INVOICE0000041", "0000100", "", ""}});
    // The range would give INVOICE0000041, 14 characters long. The refusal has to come without
    // moving the range and without leaving a row, or the number would be lost to the next caller.
    EXPECT_EQ(take(day), "<failed>");
    EXPECT_EQ(next_number_of("01/01/26"), "INVOICE0000041");
    EXPECT_TRUE(references_of(day).empty());
}

// Another process holds the abandoned row: the take does not wait for it and
// gives a new number; the row stays abandoned for the next take.
TEST_P(Counters, TakingPassesOverARowHeldElsewhere)
{
    seed_numbering("N", {{"01/01/26", "", 4, "R1", "INV", "INV000041", "000100", "", ""}});
    const int day = datchk("10/02/26");
    // Number 7 lies below the range's next number 41, so the result of a take tells where it came
    // from: INV000007 is the abandoned row, INV000041 the range.
    ASSERT_EQ(AbandonReferenceNumber("INV000007", "INV", "", day), 1);
    {
        testco::RowHolder holder;
        ASSERT_TRUE(holder.hold(kAbandoned, abandoned_key(day), 96));
        testco::LockSleeps sleeps;
        const time_t started = time(nullptr);
        EXPECT_EQ(take(day), "INV000041");
        // Passed over at once, not waited for; the clock only catches a wait
        // outside the lock-wait loop, so it allows for a loaded machine.
        EXPECT_EQ(sleeps.calls(), 0);
        EXPECT_LT(time(nullptr) - started, 10);
    }
    // The holder went out of scope with the block above and its lock with it, so the same row can
    // now be taken.
    EXPECT_EQ(take(day), "INV000007");
}

// Abandoning a reference another process is taking waits for its row rather
// than write a second row for it; unattended, the wait is bounded.
TEST_P(Counters, AbandoningWaitsForARowHeldElsewhere)
{
    unsetenv("SLEEP");
    const int day = datchk("10/02/26");
    // The row has to exist before it can be held; this first call writes it and the one under the
    // lock would have to change it.
    ASSERT_EQ(AbandonReferenceNumber("INV000007", "INV", "", day), 1);
    {
        testco::RowHolder holder;
        ASSERT_TRUE(holder.hold(kAbandoned, abandoned_key(day), 96));
        ASSERT_EQ(FileLockUnattended(), 1);
        testco::LockSleeps sleeps;
        FileLockSetWaitLimit(2);
        EXPECT_EQ(AbandonReferenceNumber("INV000007", "INV", "", day), 0);
        EXPECT_EQ(sleeps.calls(), 2);
    }
    // The refused call left a single row with its date. Taking the reference and abandoning it
    // once more below must change that same row, as a second one would let the reference be taken
    // twice.
    EXPECT_EQ(references_of(day), (Rows{{"INV000007", "10/02/26"}}));
    ASSERT_EQ(take(day), "INV000007");
    ASSERT_EQ(AbandonReferenceNumber("INV000007", "INV", "", day), 1);
    EXPECT_EQ(references_of(day), (Rows{{"INV000007", "10/02/26"}}));
}

// ---- in-use locks and pair references ----

TEST_P(Counters, InUseLockNamesItsHolder)
{
    // The value NO switches the lock off: claiming succeeds without leaving a mark, so it keeps
    // nobody else out.
    set_key("PLPAYLOCK", "NO");
    EXPECT_EQ(ClaimSysKeyLock("PLPAYLOCK"), 1);
    EXPECT_EQ(value("PLPAYLOCK"), "NO");   // not used here: nothing written
    set_key("PLPAYLOCK", "");
    ASSERT_EQ(ClaimSysKeyLock("PLPAYLOCK"), 1);
    char holder[32];
    // The holder is written as the user in 8 characters, a blank and the device in 12, which makes
    // 21. The nine blanks added below fill the value to the field's 30.
    std::snprintf(holder, sizeof holder, "%-8.8s %-12.12s", ch_getuser(), getdev(0));
    EXPECT_EQ(value("PLPAYLOCK"), (holder + std::string(9, ' ')));
    // The release names no key, so it depends on the claim made before it in this process. It
    // blanks the value and does not remove the key.
    ReleaseSysKeyLock();
    EXPECT_EQ(value("PLPAYLOCK"), std::string(30, ' '));
    // Held by someone else, and nobody here to wait or give up: refused at once.
    set_key("PLPAYLOCK", "someone tty9");
    EXPECT_EQ(ClaimSysKeyLock("PLPAYLOCK"), 0);
    EXPECT_EQ(value("PLPAYLOCK"), "someone tty9");
}

// An operator (scripted keys here) looks again with F9 and gives up with F1.
TEST_P(Counters, InUseLockAsksTheOperator)
{
    set_key("PLPAYLOCK", "someone  tty9");   // user in 8, a blank, the device
    scr_log_clear();
    scr_script_push("F9,F1");
    EXPECT_EQ(ClaimSysKeyLock("PLPAYLOCK"), 0);
    EXPECT_EQ(scr_script_left(), 0);
    // The second search starts behind the first hit, so it proves that the message was shown
    // twice, once for each look at the key. The assertion between them keeps a failed first search
    // from passing as a start position.
    const int first = scr_log_find("System key PLPAYLOCK is held by someone (tty9)", 0);
    ASSERT_GE(first, 0);
    EXPECT_GE(scr_log_find("System key PLPAYLOCK is held by someone (tty9)", first + 1), 0);
    EXPECT_EQ(value("PLPAYLOCK"), "someone  tty9");
}

TEST_P(Counters, PairReferencesAreGivenOnceAndKept)
{
    // References count through digits and letters: after 0000000Z the Z turns to 0 and carries,
    // giving 00000010. That one is entered below for another pair, so the next free reference is
    // 00000011.
    set_key("BCPLFXREF", "0000000Z");
    const std::string path = std::string(GetSysKey("BCFILESDD", "00")) + "bcplfxref.m";
    int table = -1;
    AOpen(path.c_str(), nullptr, DBI_MODE_UPDATE, 0, &table, 1, 0);
    ASSERT_GE(table, 0);
    BcplfxrefRec taken;
    std::memset(&taken, 0, sizeof taken);
    // Both fields have a fixed width and are copied without an end mark: 8 characters of
    // reference, and a pair key of two names filled to 8 each.
    std::memcpy(taken.reference, "00000010", 8);
    std::memcpy(taken.pair_key, "OTHER   PAIR    ", 16);
    ASSERT_GE(AWrite(table, &taken, sizeof taken, 0), 0);
    char out[9] = "";
    ASSERT_EQ(NextBcPlFxRef(table, out, "SUPP1", "CUST1"), 1);
    EXPECT_STREQ(out, "00000011");   // 00000010 is in use
    EXPECT_EQ(value("BCPLFXREF"), "00000011");
    ASSERT_EQ(NextBcPlFxRef(table, out, "SUPP1", "CUST1"), 1);
    EXPECT_STREQ(out, "00000011");   // the pair keeps its reference
    EXPECT_EQ(value("BCPLFXREF"), "00000011");
    dbi_close(table, 0);
}

// ---- two processes racing ----

struct Allocator {
    const char *name;
    // The key is set to the start value before the runs. The range and take entries draw from the
    // numbering's tables instead, so what their key holds says nothing about the numbers given.
    const char *key;
    const char *start;
    // Draws one number into the string and answers false when the allocator refuses. It runs in
    // forked children as well as in the test itself, so it must not depend on a table left open by
    // the test.
    std::function<bool(std::string &)> next;
    bool gapless;   // every number between start and the end is handed out
};

// Far above INV000001, where the seeded range starts, so when a taker gets this number it came
// from the abandoned row and not from the range.
const char *const kAbandonedOnce = "INV900001";

// One entry for each way of drawing numbers, so that the race and the kill test put them through
// the same steps. A block call reserves two numbers and passes on only the first, which is why
// that entry is not gapless.
std::vector<Allocator> allocators()
{
    return {
        {"reserve", "NLGROUPNO", "000000",
         [](std::string &n) { char o[8]; bool ok = SysKeyIncrement("NLGROUPNO", o, 6); n = o; return ok; }, true},
        {"sequence", "JNLSEQ", "JN0000",
         [](std::string &n) { char o[8]; bool ok = NextSysKeySequence("JNLSEQ", "JNLMASK", o, 6); n = o; return ok; }, true},
        {"block", "BLKSEQ", "000000",
         [](std::string &n) { char o[8]; bool ok = NextSysKeyBlock("BLKSEQ", "BLKMASK", o, 6, 2); n = o; return ok; }, false},
        {"number", "CBLASTJNL", "00000",
         [](std::string &n) { char o[8]; bool ok = NextSysKeyNumber("CBLASTJNL", o, 5); n = o; return ok; }, true},
        {"picture", "POREQSEQ", "R-00000",
         [](std::string &n) { char o[32]; bool ok = NextSequenceNumber("POREQSEQ", "POREQMASK", "", o, -1); n = o; return ok; }, true},
        {"range", "RANGEKEY", "",
         [](std::string &n) {
             char code[22], o[22];
             bool ok = NextReferenceNumberQuiet("INV", "", code, "SL", o, "10/02/26", "", "");
             n = o;
             return ok;
         }, false},
        {"pair", "BCPLFXREF", "00000000",
         [](std::string &n) {
             // A pair that already has a reference gets the same one again, which would look like
             // a number given twice. The process id and a running count make a new pair for each
             // call, in both children.
             static int made = 0;
             const std::string path = std::string(GetSysKey("BCFILESDD", "00")) + "bcplfxref.m";
             int table = -1;
             AOpen(path.c_str(), nullptr, DBI_MODE_UPDATE, 0, &table, 1, 0);
             char o[9] = "";
             bool ok = table >= 0 && NextBcPlFxRef(table, o, std::to_string(getpid()).c_str(),
                                                   std::to_string(++made).c_str());
             if (table >= 0) dbi_close(table, 0);
             n = o;
             return ok;
         }, true},
        {"take", "TAKEKEY", "",
         [](std::string &n) { char o[11]; bool ok = TakeReferenceNumber(o, "INV", "", datchk("10/02/26")); n = o; return ok; },
         false},
        {"batch", "CBLASTBAT", "A000",
         [](std::string &n) { char o[5]; bool ok = NextSysKeyBatch("CBLASTBAT", o, 0) != 0; n = o; return ok; }, true},
        // The ledger allocators do not wait for a locked counter: their callers retry.
        {"ledger", "SLLASTINV", "0000",
         [](std::string &n) {
             char o[8];
             // Tries again only while the error is a locked row; another error, such as a used-up
             // counter, ends the loop, which would otherwise never finish.
             for (;;) {
                 if (NextSlInvoiceBatch(o, -1, 0)) break;
                 if (*Geterrcode() != LOCKED) return false;
             }
             n = o;
             return true;
         }, true},
    };
}

// Puts the counters back to their start. The assertion in it only leaves this function, so callers
// wrap it in ASSERT_NO_FATAL_FAILURE.
void seed_counters()
{
    for (const Allocator &a : allocators()) set_key(a.key, a.start);
    set_key("JNLMASK", "JN####");
    set_key("BLKMASK", "######");
    set_key("POREQMASK", "@-#####");
    // Left empty so that the ledger entry steps the numeric SLLASTINV, the key its result is
    // compared with.
    set_key("SLLASTINVA", "");
    seed_numbering("N", {{"01/01/26", "", 4, "R1", "INV", "INV000001", "999999", "", ""}});
    // One abandoned number for the takers to meet on.
    testco::clear_table(kAbandoned);
    ASSERT_EQ(AbandonReferenceNumber(kAbandonedOnce, "INV", "", datchk("10/02/26")), 1);
}

// Runs the allocator in a child writing every number it got to a pipe.
testco::LineWriter spawn(const Allocator &a, int count)
{
    // The exit code tells the causes apart: 2 for a refused draw, 3 for a failed write to the
    // pipe. A number is written only once the allocator has returned it, so a child killed in
    // between loses a number but cannot report one it does not have.
    return testco::spawn_line_writer([&a, count](int fd) {
        for (int i = 0; i < count; ++i) {
            std::string number;
            if (!a.next(number)) return 2;
            if (!testco::write_text(fd, number + "\n")) return 3;
        }
        return 0;
    });
}

TEST_P(Counters, TwoProcessesNeverShareANumber)
{
    constexpr int kEach = 200;
    ASSERT_NO_FATAL_FAILURE(seed_counters());
    for (const Allocator &a : allocators()) {
        SCOPED_TRACE(a.name);
        const std::string start = value(a.key);
        // Database connections must not be carried across a fork: parent and child would use the
        // same socket or file locks. With the slots closed and the connection dropped, the
        // children open their own.
        FileCloseAllSlots();
        dbi_disconnect();
        std::vector<testco::LineWriter> children;
        for (int p = 0; p < 2; ++p) {
            children.push_back(spawn(a, kEach));
            ASSERT_GT(children.back().pid, 0);
        }
        const std::vector<std::string> numbers = testco::drain_all(children);
        const std::set<std::string> seen(numbers.begin(), numbers.end());
        const size_t total = numbers.size();
        // Two children of 200 draws make 400 lines. A child that stopped early shows up here, and
        // a number given twice makes the set smaller than the list below.
        EXPECT_EQ(total, 2u * kEach);
        EXPECT_EQ(seen.size(), total) << "a number was handed out twice";
        if (std::string(a.name) == "take") {
            EXPECT_EQ(seen.count(kAbandonedOnce), 1u);
        }
        // The parent may still hold values from before the children ran; it has to forget them
        // before it reads the counter they moved.
        ResetRunState();
        if (a.gapless) {
            // Handed out in order: the last one given is the one stored.
            ASSERT_FALSE(seen.empty());
            std::string stored = value(a.key);
            stored.erase(stored.find_last_not_of(' ') + 1);
            // The largest text is the last number given, because the numbers of one allocator have
            // the same width and digits sort before capital letters. For the reserve entry 400
            // draws from 000000 end at 000400, which must be the stored value.
            std::string last = *seen.rbegin();
            last.erase(last.find_last_not_of(' ') + 1);
            // The ledger allocator puts two characters before the number, but the key stores the
            // number alone.
            if (std::string(a.name) == "ledger") last = last.substr(2);
            EXPECT_EQ(stored, last);
        }
    }
}

// A process killed in the middle of drawing numbers: whatever it was given
// is never given again.
TEST_P(Counters, AKilledProcessLeavesNoNumberToHandOutTwice)
{
    ASSERT_NO_FATAL_FAILURE(seed_counters());
    for (const Allocator &a : allocators()) {
        SCOPED_TRACE(a.name);
        FileCloseAllSlots();
        dbi_disconnect();
        // The count is far more than the 50 lines read below, so the child is still drawing when
        // it is killed and not already done.
        const testco::LineWriter child = spawn(a, 100000);
        ASSERT_GT(child.pid, 0);
        // Let it draw a while, then kill it wherever it stands.
        std::string got;
        char c;
        int lines = 0;
        // Read byte by byte so that the loop stops right behind a line end. What remains in the
        // pipe then starts with a whole number and can be split into lines on its own.
        while (lines < 50 && read(child.from, &c, 1) == 1) {
            got += c;
            if (c == '\n') ++lines;
        }
        kill(child.pid, SIGKILL);
        waitpid(child.pid, nullptr, 0);
        // The pipe still holds numbers the child had written and nobody had read. They count as
        // given out, so they join the set before the test draws its own.
        const std::vector<std::string> rest = testco::drain(child.from);
        std::set<std::string> seen(rest.begin(), rest.end());
        std::istringstream in(got);
        for (std::string line; std::getline(in, line);) seen.insert(line);
        ResetRunState();
        for (int i = 0; i < 20; ++i) {
            std::string number;
            ASSERT_TRUE(a.next(number));
            // The insert fails for a number already in the set, so the 20 draws are checked
            // against the child's numbers and against each other.
            EXPECT_TRUE(seen.insert(number).second) << number << " was handed out twice";
        }
        FileCloseAllSlots();
    }
}

// ---- numeric batch keys and reference forms ----

TEST_P(Counters, NumericBatchKeyWhileTheAlphanumericOneIsBlank)
{
    // A missing key and one holding only blanks are treated alike: both leave the numeric key in
    // charge. A value such as A001 makes the batch key alphanumeric.
    testco::drop_key("PLLASTINVA");
    set_key("SLLASTINVA", "   ");
    set_key("SLLASTREFA", "A001");
    EXPECT_EQ(IsPlInvBatchNumeric(), 1);
    EXPECT_EQ(IsSlInvBatchNumeric(), 1);
    EXPECT_EQ(IsSlRefBatchNumeric(), 0);
    set_key("PLLASTINVA", "A001");
    EXPECT_EQ(IsPlInvBatchNumeric(), 1);   // kept for the run
}

TEST_P(Counters, OurReferenceKinds)
{
    // The first form has six characters and the second seven, and a reference has to fit one of
    // them in length and in its C positions. AB0013 fits the first after AB0012, CN00002 the
    // second after CN00001. AB00131 has the second form's length but not its CN, so it is neither.
    set_key("PLOURIFORM", "CC####");
    set_key("PLOURCFORM", "CC#####");
    set_key("PLLASTOURI", "AB0012");
    set_key("PLLASTOURC", "CN00001");
    const int sysdir = FileHandle(TABLE_SYSDIR, 2);
    EXPECT_EQ(PlOurRefKind(sysdir, "AB0013"), 1);
    EXPECT_EQ(PlOurRefKind(sysdir, "XY0013"), 0);
    EXPECT_EQ(PlOurRefKind(sysdir, "CN00002"), 2);
    EXPECT_EQ(PlOurRefKind(sysdir, "AB00131"), 0);
    // The forms and last references may be kept for the run, so the state is reset before each
    // change of keys for the new values to count.
    ResetRunState();
    set_key("PLLASTOURC", "PLLASTOURI");   // recognition off
    EXPECT_EQ(PlOurRefKind(FileHandle(TABLE_SYSDIR, 2), "AB0013"), 0);
    ResetRunState();
    set_key("POOURIFORM", "######");
    set_key("POOURCFORM", "######");
    EXPECT_EQ(PoOurRefKind(FileHandle(TABLE_SYSDIR, 2), "123456"), 0);   // equal forms without 'C'
}

// ---- cash-book batch locks ----

class BatchLocks : public Counters {
protected:
    // Reads the lock row of a batch from the cash book's own directory. The row is cleared first,
    // so a row that is not found leaves no holder from an earlier call.
    static bool row_of(const char *key, CblockRec *row)
    {
        std::memset(row, 0, sizeof *row);
        return testco::row_exists(std::string(GetSysKey("CBFILESDD", "00")) + "cblock.m", key, row, sizeof *row);
    }
    // Runs fn in a child process; answers its exit code.
    static int in_child(const std::function<int()> &fn)
    {
        // Closed before the fork so that the child does not use the parent's connection. The
        // parent opens a new one with its next call.
        FileCloseAllSlots();
        dbi_disconnect();
        pid_t pid = fork();
        if (pid == 0) {
            ResetRunState();   // a process of its own, not a copy of this one
            // Ends the child without running exit handlers or destructors, so it neither repeats
            // the test program's cleanup nor releases a lock on its way out.
            std::_Exit(fn());
        }
        int status = -1;
        waitpid(pid, &status, 0);
        // A child that died by a signal gives -1, which none of the expectations takes for
        // success.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

TEST_P(BatchLocks, ASecondUserIsToldWhoHoldsTheBatch)
{
    // The lock key is put together from a C, the kind and the batch number: J and 12 give CJ12.
    // The row under it carries the process id of the holder.
    ASSERT_EQ(CbBatchLock('L', "J", "12"), -1);
    CblockRec row;
    ASSERT_TRUE(row_of("CJ12", &row));
    EXPECT_EQ(row.holder_pid, getpid());
    const int pid = getpid();
    // The child is another process of this machine, and this one still runs.
    EXPECT_EQ(in_child([] {
                  scr_log_clear();
                  const bool refused = CbBatchLock('L', "J", "12") == 0;
                  return refused && scr_log_find("Journal 12 is in use by", 0) >= 0 ? 0 : 1;
              }),
              0);
    EXPECT_EQ(in_child([] {
                  return CbBatchLock('L', "", "12") == -1 ? 0 : 1;   // another lock key: free
              }),
              0);
    // The refused child must not have written itself into the row: the holder is still the parent,
    // whose id was noted before the fork.
    ASSERT_TRUE(row_of("CJ12", &row));
    EXPECT_EQ(row.holder_pid, pid);
    // The release names no batch; it gives up the lock this process holds and removes its row.
    EXPECT_EQ(CbBatchLock('R', "", ""), -1);
    EXPECT_FALSE(row_of("CJ12", &row));
}

// A process holds one batch lock at a time. Taking CB2 removes the row for CB1, so a caller that
// needs two batches cannot rely on the first staying locked.
TEST_P(BatchLocks, ASecondLockReleasesTheFirst)
{
    ASSERT_EQ(CbBatchLock('L', "B", "1"), -1);
    ASSERT_EQ(CbBatchLock('L', "B", "2"), -1);
    CblockRec row;
    EXPECT_FALSE(row_of("CB1", &row));
    EXPECT_TRUE(row_of("CB2", &row));
    CbBatchUnlockAtFinish();
    EXPECT_FALSE(row_of("CB2", &row));
}

TEST_P(BatchLocks, ALockLeftByAnEndedProcessIsTakenOver)
{
    // The child takes the lock and ends without releasing it.
    ASSERT_EQ(in_child([] { return CbBatchLock('L', "J", "7") == -1 ? 0 : 1; }), 0);
    CblockRec row;
    ASSERT_TRUE(row_of("CJ7", &row));
    // The row names a process that in_child has already waited for, so the id belongs to nothing
    // that runs. That is the difference from the first test, where the holder is alive and the
    // second user is refused.
    EXPECT_NE(row.holder_pid, getpid());
    scr_log_clear();
    EXPECT_EQ(CbBatchLock('L', "J", "7"), -1);
    ASSERT_TRUE(row_of("CJ7", &row));
    EXPECT_EQ(row.holder_pid, getpid());
    EXPECT_EQ(CbBatchLock('R', "", ""), -1);
}

TEST_P(BatchLocks, ALockKeyTooLongIsRefused)
{
    scr_log_clear();
    // CJ and the ten digits make 12 characters for a key of 10. Cut to fit, the lock would stand
    // for a different batch.
    EXPECT_EQ(CbBatchLock('L', "J", "1234567890"), 0);
    EXPECT_GE(scr_log_find("Batch lock CJ1234567890 is longer than the lock key's 10 characters", 0), 0);
}

// BatchLocks is derived from Counters but is a suite of its own: it does not run the tests of
// Counters again, and each suite needs its own line here for its tests to run on the backends.
ORDFEED_ON_BOTH_BACKENDS(BatchLocks);
ORDFEED_ON_BOTH_BACKENDS(Counters);

}  // namespace
