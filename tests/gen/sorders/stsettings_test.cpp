// Stock settings: configuration faults that end the run naming their keys,
// the block a sound set of keys fills, the nominal accounts of the movement
// types that post, and the stock lock a failed stock check leaves (the
// operator's three keys, and the row held by another process).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "../core/backend_company.h"
#include "company_rows.h"
#include "cwin.h"
#include "dbihdr.h"
#include "filea.h"
#include "filelock.h"
#include "lock_sleeps.h"
#include "row_holder.h"
#include "stock_settings_keys.h"
#include "stsettings.h"
#include "syskeys_fake.h"
#include "sysrecs.h"
#include "tables.h"

namespace {

using Keys = std::map<std::string, std::string>;

// Overwrites the named keys and leaves the others, so a case lists just what differs from the
// sound set.
void put_keys(const Keys &keys)
{
    for (const auto &k : keys) fakekeys::values()[k.first] = k.second;
}

// ---- configuration faults ----

class StockSettingsFaults : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The reset comes first, so the sound keys are laid over a clean start and not over values
        // from an earlier test.
        fakekeys::reset_all();
        testco::sound_stock_keys();
    }
    void TearDown() override { fakekeys::restore_all(); }
    fakekeys::Projects projects_;
};

TEST_F(StockSettingsFaults, AWrongSettingEndsTheRunNamingItsKeys)
{
    const struct {
        const char *what;
        // Laid over the sound keys, so the fault comes from these values alone.
        Keys keys;
        // A pattern searched for in what the child process writes to stderr, so a case may give
        // just the start of the message, as the one for STWTAVCOST does.
        const char *message;
    } cases[] = {
        {"layers off with batch information", {{"STLIFOFIFO", ""}, {"STBATINFO", "YES"}},
         "System keys STLIFOFIFO and STBATINFO may not be set together"},
        {"layers off with inspection", {{"STLIFOFIFO", ""}, {"STINSPECT", "WARNING"}},
         "System keys STLIFOFIFO and STINSPECT may not be set together"},
        {"layers off with free batches", {{"STLIFOFIFO", ""}, {"STFREEBAT", "YES"}},
         "System keys STLIFOFIFO and STFREEBAT may not be set together"},
        {"layers with works orders not by batch", {{"BMWOBOMODE", "NO"}},
         "System keys STLIFOFIFO and BMWOBOMODE may not be set together"},
        {"layers without back orders", {{"OPBACKORD", "N"}},
         "System keys STLIFOFIFO and OPBACKORD may not be set together"},
        {"inspection without batch information", {{"STINSPECT", "FORBIDDEN"}},
         "System keys STINSPECT and STBATINFO may not be set together"},
        {"bin control with a second word not CREATE", {{"STBINCTRL", "WARNING DELETE"}},
         "System key STBINCTRL holds a value that is not allowed: \"WARNING DELETE\""},
        {"bin control unknown", {{"STBINCTRL", "SOME"}}, "System key STBINCTRL holds a value that is not allowed"},
        {"batch management", {{"STBATMAN", "XYZ"}}, "System key STBATMAN holds a value that is not allowed: \"XYZ\""},
        {"bin format without characters", {{"STBINFMT", "AA99"}, {"STBINCHAR", ""}},
         "System key STBINCHAR holds a value that is not allowed"},
        {"cost type", {{"STCOSTTYPE", "AVERAGE"}}, "System key STCOSTTYPE holds a value that is not allowed: \"AVERAGE\""},
        {"weighted average", {{"STWTAVCOST", "MAYBE"}}, "System key STWTAVCOST"},
        {"queue method", {{"STLIFOFIFO", "FILO"}}, "System key STLIFOFIFO holds a value that is not allowed: \"FILO\""},
        {"batch information", {{"STBATINFO", "Y"}}, "System key STBATINFO"},
        {"inspection", {{"STINSPECT", "SOMETIMES"}}, "System key STINSPECT"},
        {"reject cost", {{"BMREJCOST", ""}}, "System key BMREJCOST"},
        {"a movement type without an account", {{"NL_INSTAL", "YES"}, {"NLCODESTR", "4-4-2"}, {"STNLMOVTYP", "A9"},
                                                {"STNLOPIACC", "4000-1234-56"}, {"STNLBSACC", "4000-1234-56"}},
         "System key STNLMOVTYP holds a value that is not allowed: \"A9\""},
        {"an account that stops at an inner segment",
         {{"NL_INSTAL", "YES"}, {"NLCODESTR", "4-4-2"}, {"STNLMOVTYP", "A"}, {"STNLOPIACC", "4000"}},
         "System key STNLOPIACC holds a value that is not allowed: \"4000\""},
        {"the balance sheet account", {{"NL_INSTAL", "YES"}, {"NLCODESTR", "4-4-2"}, {"STNLMOVTYP", "A"},
                                       {"STNLOPIACC", "4000123456"}, {"STNLBSACC", "40#0123456"}},
         "System key STNLBSACC"},
    };
    for (const auto &c : cases) {
        // Puts back the sound values that the previous case overwrote.
        testco::sound_stock_keys();
        put_keys(c.keys);
        // The load runs in a child process, so its exit with code 3 ends that child and the loop
        // goes on to the next case.
        EXPECT_EXIT(StLoadStockSettings(0, nullptr), ::testing::ExitedWithCode(3), c.message) << c.what;
        // A key that the sound set does not cover would otherwise stay and could make the next
        // case fail for the wrong reason.
        for (const auto &k : c.keys) fakekeys::values().erase(k.first);
    }
}

TEST_F(StockSettingsFaults, BinZonesAllowNoBinControl)
{
    // Installing DA0771 is what puts bin zones in use here. "FULL CREATE" is accepted without it,
    // as the load tests below show, so the refusal comes from the combination.
    projects_.install({"DA0771"});
    fakekeys::values()["STBINCTRL"] = "FULL CREATE";
    EXPECT_EXIT(StLoadStockSettings(0, nullptr), ::testing::ExitedWithCode(3),
                "System key STBINCTRL must be NONE while bin zones are in use: \"FULL CREATE\"");
}

TEST(StockAccountKeys, EachTypeNamesItsKey)
{
    // Several types share one account key: '1', '2', 'F' and 'Q' all give STNLWOIACC. Case
    // matters, as 'A' and 'a' differ. A blank type gives a one-blank name, while an unknown type
    // gives nullptr, so callers must tell the two apart.
    const struct {
        char type;
        const char *key;
    } cases[] = {
        {' ', " "},         {'1', "STNLWOIACC"}, {'2', "STNLWOIACC"}, {'3', "SCNLADJACC"}, {'4', "SCNLOFFACC"},
        {'5', "BMNLSPMAT"}, {'6', "BMNLSPLAB"},  {'7', "BMNLSPOVH"},  {'8', "BMNLSPSUB"},  {'A', "STNLOPIACC"},
        {'B', "STNLDEKACC"}, {'R', "STNLDEKACC"}, {'C', "STNLADJACC"}, {'D', "STNLSTIACC"}, {'E', "STNLDSPACC"},
        {'F', "STNLWOIACC"}, {'Q', "STNLWOIACC"}, {'G', "STNLFINACC"}, {'P', "STNLFINACC"}, {'H', "STNLOPRACC"},
        {'I', "STNLCRTACC"}, {'J', "STNLPRACC"},  {'K', "STNLTRNACC"}, {'L', "STNLBADACC"}, {'M', "STNLOFFACC"},
        {'N', "STNLPORACC"}, {'O', "STNLGRNACC"}, {'S', "STNLREWACC"}, {'T', "STNLAPVACC"}, {'U', "STNLAAVACC"},
        {'V', "STNLSPVACC"}, {'W', "STNLSAVACC"}, {'X', "STNLNPVACC"}, {'Y', "STNLNAVACC"}, {'Z', "STNLWOPACC"},
        {'a', "STNLSRVACC"}, {'9', nullptr},      {'b', nullptr},      {'0', nullptr},      {'\0', nullptr},
    };
    for (const auto &c : cases) {
        const char *key = StNlAccountKeyName(c.type);
        // An unknown type is compared as a pointer, a known one by its text.
        if (!c.key) EXPECT_EQ(key, nullptr) << "type '" << c.type << "'";
        else EXPECT_STREQ(key, c.key) << "type '" << c.type << "'";
    }
}

// ---- loads that pass, on each backend (the stock lock is read from the company) ----

class StockSettingsLoad : public BackendCompany {
protected:
    void SetUp() override
    {
        BackendCompany::SetUp();
        // The base has already run, so a skipped backend leaves here before the keys are touched;
        // TearDown still runs afterwards.
        if (IsSkipped()) return;
        fakekeys::reset_all();
        testco::sound_stock_keys();
    }
    void TearDown() override
    {
        // The sleep function and the wait limit outlive a test. Without these two calls the limit
        // of 3 set in a lock test would carry over to the tests after it.
        FileLockSetSleep(nullptr);
        FileLockSetWaitLimit(0);
        fakekeys::restore_all();
        BackendCompany::TearDown();
    }
    // The lock is an ordinary sysdir row: its value holds the date and its description the reason.
    // The load decides by the reason whether to ask the operator.
    void put_stock_lock(const char *reason)
    {
        testco::seed_rows(std::string("[sysdir.m]\nkey_name,key_value,description\nSTLOCK,15/12/26,") +
                          testco::seed_value(reason) + "\n");
    }
    std::string stock_lock_reason()
    {
        SysdirRec r;
        std::memset(&r, 0, sizeof r);
        // The text returned for a missing row equals neither reason, so a lock row deleted by
        // mistake fails the comparison.
        if (!testco::row_exists("sysdir.m", "STLOCK", &r, sizeof r)) return "<missing>";
        // The length is bounded by the field, so a description that fills it without a terminator
        // is still read correctly.
        return std::string(r.description, strnlen(r.description, sizeof r.description));
    }
    // Searches the log from its start, so a test that loads more than once clears the log in
    // between.
    bool form_shown() { return scr_log_find("FORM OPEN st/lifo_fifo/stock_locked", 0) >= 0; }
    // The stock lock put in and held by another connection.
    void stock_lock_held_elsewhere(testco::RowHolder &holder, const char *reason)
    {
        unsetenv("SLEEP");
        // The row has to exist before the other connection can hold it.
        put_stock_lock(reason);
        // A failed ASSERT leaves this helper but not the test that called it, which is why the
        // callers wrap the call in ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(holder.hold("sysdir.m", "STLOCK", 512));
    }
    fakekeys::Projects projects_;
};

const char *const kImbalance = "Stock check found an imbalance";
// The load itself writes this reason when the operator presses F8, and a lock that carries it
// raises no form at the next load.
const char *const kIgnored = "Stock lock ignored by the operator";

TEST_P(StockSettingsLoad, SoundKeysFillTheBlock)
{
    StockSettings *block = StockSettingsBlock();
    // These fields are filled before the load to show which of them it clears. The audit reason
    // must survive, while the project, the line accounts and the line references must come back
    // empty.
    std::snprintf(block->movement.audit_reason, sizeof block->movement.audit_reason, "damaged");
    std::snprintf(block->movement.current_project, sizeof block->movement.current_project, "P1");
    std::snprintf(block->movement.line_accounts[3], sizeof block->movement.line_accounts[3], "EXP-SUB");
    std::snprintf(block->movement.line_refs[0], sizeof block->movement.line_refs[0], "REF-MAT");
    put_keys({{"SCFILESDD", "sc/"}, {"STEXPIRY", "YES"}, {"POBATCHSEL", "YES"}, {"STSNCHAR", "SNX"}});
    StockSettingTexts texts;
    // Filled with x so that each text has to be written together with its terminator; otherwise
    // the string comparisons below would run on into the x's.
    std::memset(&texts, 'x', sizeof texts);
    StLoadStockSettings(0, &texts);
    const StockSettings &s = *block;
    // The plus sign turns a narrow integer into an int, so a failure prints a number and not a
    // character.
    EXPECT_EQ(+s.qty_decimals, 2);
    EXPECT_EQ(s.qty_decimals_char, '2');
    EXPECT_EQ(+s.value_decimals, 4);
    EXPECT_EQ(s.queue_method, 'F');
    EXPECT_EQ(s.batch_info, 'N');
    EXPECT_EQ(s.inspection, 'N');
    EXPECT_EQ(s.cost_type, 'C');
    EXPECT_EQ(s.weighted_average, 'N');
    EXPECT_EQ(s.stock_period, 7);
    EXPECT_EQ(s.bom_reject_cost, 'N');
    // The block keeps the first two characters of "SNX", while the texts returned to the caller
    // keep all three.
    EXPECT_EQ(std::string(s.serial_chars, 2), "SN");
    EXPECT_EQ(s.run_mode, 0);
    // This is 0 with POBATCHSEL at YES. The lock tests below do not put that key and find -1.
    EXPECT_EQ(s.movement.po_batch_select, 0);
    EXPECT_EQ(s.movement.expiry_control, 'Y');
    EXPECT_STREQ(s.movement.sc_dir, "sc/");
    EXPECT_EQ(s.movement.alloc_table_slot, -1);
    EXPECT_EQ(s.movement.layer_info_slot, -1);
    EXPECT_STREQ(s.movement.current_project, "") << "the work area starts again";
    EXPECT_STREQ(s.movement.audit_reason, "damaged") << "kept for the reservation audit";
    EXPECT_STREQ(s.movement.line_accounts[3], "") << "the line's accounts start again";
    EXPECT_STREQ(s.movement.line_refs[0], "");
    EXPECT_STREQ(texts.queue_method, "FIFO");
    EXPECT_STREQ(texts.cost_type, "CURRENT");
    EXPECT_STREQ(texts.bin_control, "NONE");
    EXPECT_STREQ(texts.serial_chars, "SNX");
    EXPECT_STREQ(texts.bin_chars, "");
    EXPECT_FALSE(form_shown());
}

using Check = std::function<void(const StockSettings &)>;

// The bin control's two letters: the control, and whether it creates bins.
Check bin_control(char control, char creates)
{
    // Captured by copy, because the check runs long after this function has returned.
    return [=](const StockSettings &s) {
        EXPECT_EQ(s.bin_control[0], control);
        EXPECT_EQ(s.bin_control[1], creates);
    };
}

// The bin format and the four characters its places allow.
Check bin_format(const char *chars, const char *format)
{
    // What is copied here are the pointers, not the characters, so the arguments must outlive the
    // check, as string literals do.
    return [=](const StockSettings &s) {
        // Exactly four characters are compared without relying on a terminator: "AZ09XX" is kept
        // as "AZ09", and without a bin format all four are blanks.
        EXPECT_EQ(std::string(s.bin_chars, 4), chars);
        EXPECT_STREQ(s.bin_format, format);
    };
}

TEST_P(StockSettingsLoad, EachSettingAsItsKeysGiveIt)
{
    // The three cost cases show how the keys combine: STWTAVCOST with STWTCOST gives mode 1,
    // STSTOCOST without weighted averages gives 2, and STWTAVCOST with STSTOCOST gives 0, so
    // STSTOCOST has no effect once averages are on.
    const struct {
        const char *what;
        Keys keys;
        Check check;
    } cases[] = {
        {"no layers, no batches, no inspection",
         {{"STLIFOFIFO", ""}, {"STBATINFO", "NO"}, {"STINSPECT", "NONE"}},
         [](const StockSettings &s) { EXPECT_EQ(s.queue_method, '\0'); }},
        {"LIFO with batches and forbidden use of uninspected stock",
         {{"STLIFOFIFO", "LIFO"}, {"STBATINFO", "YES"}, {"STINSPECT", "FORBIDDEN"}},
         [](const StockSettings &s) {
             EXPECT_EQ(s.queue_method, 'L');
             EXPECT_EQ(s.batch_info, 'Y');
             EXPECT_EQ(s.inspection, 'F');
         }},
        {"full bin control that creates bins", {{"STBINCTRL", "FULL CREATE"}}, bin_control('F', 'C')},
        {"NONE drops the second word", {{"STBINCTRL", "NONE CREATE"}}, bin_control('N', '\0')},
        {"warning alone", {{"STBINCTRL", "WARNING"}}, bin_control('W', '\0')},
        {"an empty bin control controls nothing", {{"STBINCTRL", ""}}, bin_control('N', '\0')},
        {"no bin format: bin characters blank", {{"STBINFMT", ""}, {"STBINCHAR", "AZ09"}},
         bin_format("    ", "")},
        {"a bin format with its characters", {{"STBINFMT", "AA99"}, {"STBINCHAR", "AZ09XX"}},
         bin_format("AZ09", "AA99")},
        {"weighted cost", {{"STWTAVCOST", "YES"}, {"STWTCOST", "YES"}},
         [](const StockSettings &s) { EXPECT_EQ(s.weighted_cost_mode, 1); }},
        {"standard cost kept", {{"STSTOCOST", "YES"}}, [](const StockSettings &s) { EXPECT_EQ(s.weighted_cost_mode, 2); }},
        {"weighted without its cost", {{"STWTAVCOST", "YES"}, {"STSTOCOST", "YES"}},
         [](const StockSettings &s) { EXPECT_EQ(s.weighted_cost_mode, 0); }},
        {"blank decimals", {{"STQTYDEC", ""}},
         [](const StockSettings &s) {
             // A blank key counts as no decimals, but its character is the null character and not
             // '0'.
             EXPECT_EQ(+s.qty_decimals, 0);
             EXPECT_EQ(s.qty_decimals_char, '\0');
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        testco::sound_stock_keys();
        put_keys(c.keys);
        // Runs in the test process itself, so a combination refused as a fault would end the whole
        // run here.
        StLoadStockSettings(0, nullptr);
        c.check(*StockSettingsBlock());
    }
}

TEST_P(StockSettingsLoad, TheAccountsOfThePostingTypesAreChecked)
{
    // Types A and T lead to STNLOPIACC and STNLAPVACC. Accounts pass with or without their dashes,
    // and with *, ? or ! in place of a digit, while the faults above show # being refused.
    put_keys({{"NL_INSTAL", "YES"}, {"NLCODESTR", "4-4-2"}, {"STNLMOVTYP", "AT"}, {"STNLOPIACC", "4000-1234-56"},
              {"STNLAPVACC", "40**12345?"}, {"STNLBSACC", "7000000001"}, {"STNLWOIACC", "5000-0000-0!"}});
    fakekeys::reads().clear();
    StLoadStockSettings(0, nullptr);
    // The balance sheet account and STNLWOIACC are read as well, though neither A nor T leads to
    // STNLWOIACC.
    for (const char *key : {"STNLOPIACC", "STNLAPVACC", "STNLBSACC", "STNLWOIACC"})
        EXPECT_EQ(fakekeys::reads_of(key), 1) << key;
    // These belong to types that STNLMOVTYP does not list, so a bad account there cannot stop the
    // load.
    for (const char *key : {"STNLDEKACC", "BMNLSPMAT", "STNLREWACC"}) EXPECT_EQ(fakekeys::reads_of(key), 0) << key;
    // Without the nominal ledger nothing is looked at.
    fakekeys::values()["NL_INSTAL"] = "NO";
    // Cleared so that the counts below belong to the second load alone.
    fakekeys::reads().clear();
    StLoadStockSettings(0, nullptr);
    EXPECT_EQ(fakekeys::reads_of("STNLMOVTYP"), 0);
    EXPECT_EQ(fakekeys::reads_of("STNLBSACC"), 0);
}

// ---- the stock lock ----

TEST_P(StockSettingsLoad, ALockAlreadyIgnoredRaisesNoForm)
{
    put_stock_lock(kIgnored);
    StLoadStockSettings(0, nullptr);
    EXPECT_FALSE(form_shown());
    EXPECT_EQ(stock_lock_reason(), kIgnored);
}

TEST_P(StockSettingsLoad, F8SetsTheLockToBeIgnoredAndF4LeavesIt)
{
    put_stock_lock(kImbalance);
    scr_script_push("F4");
    StLoadStockSettings(0, nullptr);
    EXPECT_TRUE(form_shown());
    // The date on the form is the value of the STLOCK key.
    EXPECT_GE(scr_log_find("FIELD stock_locked.date=15/12/26", 0), 0);
    EXPECT_GE(scr_log_find("POPLIST Stock is locked after a failed stock check", 0), 0);
    EXPECT_EQ(stock_lock_reason(), kImbalance);
    EXPECT_EQ(testco::key_value("STLOCK"), "15/12/26");

    // Without this the form of the first load would still be found in the log and the next check
    // would prove nothing.
    scr_log_clear();
    // A marker: the load sets this field to -1 after the lock has been dealt with, so finding 5
    // would mean that it stopped early.
    StockSettingsBlock()->movement.po_batch_select = 5;
    scr_script_push("F8");
    StLoadStockSettings(0, nullptr);
    EXPECT_TRUE(form_shown());
    EXPECT_EQ(stock_lock_reason(), kIgnored);
    EXPECT_EQ(testco::key_value("STLOCK"), "15/12/26") << "the date of the lock stays";
    EXPECT_EQ(StockSettingsBlock()->movement.po_batch_select, -1) << "both loads went on to the end";

    // Ignored now: the next load asks nothing.
    scr_log_clear();
    StLoadStockSettings(0, nullptr);
    EXPECT_FALSE(form_shown());
}

TEST_P(StockSettingsLoad, F1EndsTheProgram)
{
    put_stock_lock(kImbalance);
    // The child process that runs the load would otherwise share this process's open files and
    // database connection, and its exit could upset them.
    FileCloseAllSlots();
    dbi_disconnect();
    // If the load came back instead of ending the program, the child would leave with 7 and the
    // expected code 0 would not match.
    EXPECT_EXIT(
        {
            scr_script_push("F1");
            StLoadStockSettings(0, nullptr);
            std::fprintf(stderr, "went on\n");
            std::_Exit(7);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(stock_lock_reason(), kImbalance);
}

TEST_P(StockSettingsLoad, ALockHeldElsewhereIsGivenUpWhenNobodyWatches)
{
    testco::RowHolder holder;
    ASSERT_NO_FATAL_FAILURE(stock_lock_held_elsewhere(holder, kImbalance));
    testco::LockSleeps sleeps;
    // With the limit at 3 the load sleeps three times and then gives up. The sleeps are counted by
    // the object above.
    FileLockSetWaitLimit(3);
    StockSettingsBlock()->movement.po_batch_select = 5;
    // The operator asks for the lock to be ignored, but the row cannot be changed while the holder
    // has it, so the reason stays as it was.
    scr_script_push("F8");
    StLoadStockSettings(0, nullptr);
    EXPECT_EQ(sleeps.calls(), 3) << "a second apart up to the bound";
    EXPECT_TRUE(fakekeys::popped("stock_lock_still_held"));
    EXPECT_EQ(StockSettingsBlock()->movement.po_batch_select, -1) << "the load goes on with the lock in place";
    holder.release();
    EXPECT_EQ(stock_lock_reason(), kImbalance);
}

TEST_P(StockSettingsLoad, NoWaitForTheLockWhileHoldingTheWriteLock)
{
    testco::RowHolder holder;
    ASSERT_NO_FATAL_FAILURE(stock_lock_held_elsewhere(holder, kImbalance));
    testco::LockSleeps sleeps;
    // The transaction has to be open before the write below, so that the write lock is still held
    // when the load begins.
    ASSERT_GE(dbi_beginx(), 0);
    SysdirRec other;
    std::memset(&other, 0, sizeof other);
    std::snprintf(other.key_name, sizeof other.key_name, "ZZWRITE");
    ASSERT_EQ(FileWrite(TABLE_SYSDIR, 2, &other, 0), 1);   // takes the write lock
    // Confirms the precondition; without the write lock the absence of sleeps would show nothing.
    ASSERT_NE(dbi_holds_write_lock(), 0);
    scr_script_push("F8");
    StLoadStockSettings(0, nullptr);
    // Waiting while holding the write lock would keep other writers out for as long as the wait
    // lasts, so the load gives up at once.
    EXPECT_EQ(sleeps.calls(), 0);
    EXPECT_TRUE(fakekeys::popped("stock_lock_still_held"));
    // Undoes the ZZWRITE row and lets go of the write lock before the holder is released.
    dbi_abortx();
    holder.release();
    EXPECT_EQ(stock_lock_reason(), kImbalance);
}

ORDFEED_ON_BOTH_BACKENDS(StockSettingsLoad);

}  // namespace
