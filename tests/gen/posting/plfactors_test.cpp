// Factor checks, advance items, the invoice hold screen run headless, the
// disputes menu and the kept totals, on both backends.
#include <gtest/gtest.h>

#include <string>

#include "../core/backend_company.h"
#include "company_rows.h"
#include "cwin.h"
#include "dbihdr.h"
#include "fieldtext.h"
#include "fxrecs.h"
#include "narrative_rows.h"
#include "plfactors.h"
#include "row_holder.h"
#include "runstate.h"
#include "syskeys_fake.h"
#include "tables.h"
#include "typedrow.h"

namespace {

// Suppliers, factors and items are seeded as rows, and the checks are judged by their answer code,
// their message and the pop-ups in the screen log. S1 is the paying supplier, with three factors
// that differ in dates and currency. Switches go through use(), which also clears the kept run
// state. A derived fixture adds narrative codes and a fixed clock for the invoice hold screen,
// which is driven by key scripts and then checked against the stored record.
class PlFactors : public BackendCompany {
protected:
    fakekeys::Projects projects;
    void SetUp() override
    {
        BackendCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // F1 has a date range, F2 pays in another currency and F3 has no currency. F2 and F3 have
        // no dates, so that currency alone decides their answer.
        testco::seed_rows("[plsupp.m]\nsupplier,name,currency\n"
                          "S1,Supplier one,GBP\nF1,Factor one,GBP\nF2,Factor two,USD\nF3,Factor three,\n"
                          "[plsupfct.m]\nsupplier,factor,valid_from,valid_to\n"
                          "S1,F1,10/03/26,20/03/26\nS1,F2,,\nS1,F3,,\n");
        testco::set_key("BASECURR", "GBP");
        // No switch is on at the start. The call comes after the seeding so that nothing read
        // earlier is kept.
        use({});
    }
    void use(std::initializer_list<const char *> names)
    {
        // The reset must follow the installation, or an answer kept under the former switches
        // could still be used.
        projects.install(names);
        ResetRunState();
        FileCloseAllSlots();
    }
    static std::string check(const char *factor, const char *date, int table_flag, int *code = nullptr)
    {
        // The buffer starts with "x", so an answer of "0 " proves that a passed check clears the
        // message instead of leaving it alone.
        char message[32] = "x";
        const int c = PlFactorCheck("S1", factor, date, 1, 0, message, table_flag);
        if (code) *code = c;
        // Code and message become one string such as "4 factor_not_current", so one comparison
        // covers both.
        return std::to_string(c) + " " + message;
    }
};

TEST_P(PlFactors, FactorCheckAnswers)
{
    // Both ends of F1's range count as current: the 10th and the 20th pass, the 9th and the 21st
    // do not. S1X shows that a factor must be on file as a supplier even with the table flag at 0.
    const struct {
        const char *factor, *date;
        int table_flag;
        const char *answer;
    } cases[] = {
        {"", "15/03/26", 1, "0 "},                        // no factor
        {"S1", "15/03/26", 1, "0 "},                      // the supplier itself
        {"NOSUCH", "15/03/26", 1, "1 factor_missing"},    // not a supplier
        {"S1X", "", 0, "1 factor_missing"},
        {"F1", "15/03/26", 1, "0 "},                      // within its dates
        {"F1", "10/03/26", 1, "0 "},                      // valid from the payment day: current
        {"F1", "20/03/26", 1, "0 "},                      // valid to the payment day: current
        {"F1", "09/03/26", 1, "4 factor_not_current"},    // valid from after the payment
        {"F1", "21/03/26", 1, "4 factor_not_current"},    // valid to before it
        {"F1", "", 1, "0 "},                              // no payment date: no limit
        {"F2", "15/03/26", 1, "3 factor_diff_currency"},
        {"F3", "15/03/26", 1, "0 "},                      // a blank currency is the base one
    };
    for (const auto &c : cases) EXPECT_EQ(check(c.factor, c.date, c.table_flag), c.answer) << c.factor << " " << c.date;

    // A supplier that is no factor of S1: refused only when the table is asked.
    testco::seed_rows("[plsupp.m]\nsupplier,name,currency\nF4,Factor four,GBP\n");
    // Factor and date are the same in both calls, so the change from 2 to 0 comes from the table
    // flag alone.
    EXPECT_EQ(check("F4", "15/03/26", 1), "2 factor_invalid");
    EXPECT_EQ(check("F4", "15/03/26", 0), "0 ");
}

TEST_P(PlFactors, FactorEqualToTheSupplierReadsNothing)
{
    // S9 is on file as nothing: a read of it would answer "factor_missing".
    char message[32];
    EXPECT_EQ(PlFactorCheck("S9", "S9", "15/03/26", 1, 0, message, 1), 0);
    EXPECT_STREQ(message, "");
}

TEST_P(PlFactors, OnlyMissingInvalidAndOtherCurrencyBlock)
{
    // Indexed by the answer code. Code 4, a factor outside its dates, is reported but does not
    // block.
    const int blocks[] = {0, 1, 1, 1, 0};
    for (int code = 0; code <= 4; ++code) EXPECT_EQ(FactorCheckBlocks(code), blocks[code]) << code;
}

TEST_P(PlFactors, AReportedFactorProblemIsShownWithFactorAndSupplier)
{
    scr_log_clear();
    char message[32];
    // The fifth argument decides about the pop-up: -1 shows it and 0 does not. The answer is 3
    // either way.
    EXPECT_EQ(PlFactorCheck("S1", "F2", "", 1, -1, message, 0), 3);
    EXPECT_GE(scr_log_find("POPUP factor_diff_currency: Factor F2 pays in another currency than supplier S1", 0), 0);
    // The search below starts at the beginning of the log, so the pop-up just shown has to be
    // cleared first.
    scr_log_clear();
    EXPECT_EQ(PlFactorCheck("S1", "F2", "", 1, 0, message, 0), 3);
    EXPECT_EQ(scr_log_find("POPUP", 0), -1) << "not reported";
}

TEST_P(PlFactors, AdvanceItemsGoToTheSamePayee)
{
    use({"DA1174"});
    // The factor of an item is found by the account padded to 8 and the reference, which is why
    // the second table spells out that key for ADV2. ADV1 has no such row and therefore no factor.
    testco::seed_rows("[plitem.m]\naccount,item_ref,status\nS1,ADV1,O\nS1,ADV2,O\nS1,ADV3,C\n"
                      "[plitemf.m]\nkey_text,factor\n\"S1      ADV2\",F1\n");
    scr_log_clear();
    EXPECT_EQ(PlAdvanceItemCheck("S1", "", "ADV1", 0, 0), 1) << "no factor, paid to the supplier";
    EXPECT_EQ(PlAdvanceItemCheck("S1", "F1", "ADV2", 0, 0), 1) << "the item's factor is the payee";
    // Here the payment goes to a factor and the item does not. The ADV2 call below is the opposite
    // mix and gets a message of its own. With -1 as the fourth argument the refusal is shown.
    EXPECT_EQ(PlAdvanceItemCheck("S1", "F1", "ADV1", -1, 0), 0);
    EXPECT_GE(scr_log_find("POPUP adv_mixed_factor2", 0), 0);
    EXPECT_EQ(PlAdvanceItemCheck("S1", "", "ADV2", -1, 0), 0);
    EXPECT_GE(scr_log_find("POPUP adv_mixed_factor1: Advance item ADV2 is paid through factor F1", 0), 0);
    EXPECT_EQ(PlAdvanceItemCheck("S1", "", "ADV3", -1, 0), 0);
    EXPECT_GE(scr_log_find("POPUP adv_item_closed", 0), 0);
    EXPECT_EQ(PlAdvanceItemCheck("S1", "", "NONE", -1, 0), 0);
    EXPECT_GE(scr_log_find("POPUP adv_item_missing: Advance item NONE is not on file", 0), 0);
}

TEST_P(PlFactors, TheSupplierNameOrBlank)
{
    EXPECT_STREQ(PlSupplierName("F1", 1), "Factor one");
    EXPECT_STREQ(PlSupplierName("NOSUCH", 1), "");
}

TEST_P(PlFactors, KeptTotalsComeBackAsSaved)
{
    // The second block starts with nines, so a fetch that copies nothing cannot pass. 1 saves the
    // block and 0 overwrites the caller's block with the saved one.
    PlTotalsBlock saved{{3, 4}, {1.5, 2.5, -3, 100}}, other{{9, 9}, {9, 9, 9, 9}};
    PlKeepTotals(1, &saved);
    PlKeepTotals(0, &other);
    EXPECT_EQ(other.count[1], 4);
    // The unary plus hands the comparison a plain number instead of a reference to the field.
    EXPECT_EQ(+other.amount[3], 100);
    EXPECT_EQ(+other.amount[2], -3);
}

// ---- the invoice hold screen ----

class PlInvoiceHold : public PlFactors {
protected:
    void SetUp() override
    {
        PlFactors::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // The screen checks reasons against narrative type 008, which requires one, so a blank
        // reason and NOCODE are both refused.
        testco::put_narrative_type("008", 'm');
        testco::put_narrative_code("008", "DISPUTE", "Price in dispute");
        testco::put_narrative_code("008", "QUERY", "Query with buyer");
        // The screen stays closed without this switch. It is set last, so that the reset also
        // drops what was read before the narrative rows were there.
        use({"DA1173"});
        // Fixed values let the tests compare the date and time that the screen fills in itself.
        setenv("ORDFEED_DATE", "05/03/26", 1);
        setenv("ORDFEED_TIME", "10:11:12", 1);
    }
    void TearDown() override
    {
        // The environment belongs to the whole process, so later tests would otherwise run on this
        // date.
        unsetenv("ORDFEED_DATE");
        unsetenv("ORDFEED_TIME");
        PlFactors::TearDown();
    }
    static bool stored(PlinvpsRec &row)
    {
        FileCloseAllSlots();
        char key[FILE_KEY_LEN + 1];
        // The batch is right-justified in 6, the supplier padded to 8 and the reference to 10,
        // followed by the page: B001 becomes "  B001".
        PlinvpsRecKey1(key, "  B001S1      INV1      /001");
        return FileReadRow(TABLE_PLINVPS, 1, 'D', 1, key, 0, row) != 0;
    }
    static int run(const char *keys, const char *reason = "", const char *hold = "")
    {
        scr_reset();
        scr_script_push(keys);
        const int answer = PlInvoiceHoldScreen("B001", "S1", "INV1", reason, hold);
        // Checked after each run, whichever key ended it, because a transaction left open would
        // keep its locks.
        EXPECT_EQ(dbi_in_transaction(), 0) << "no transaction is left open";
        return answer;
    }
};

TEST_P(PlInvoiceHold, WithoutTheSwitchNothingIsShown)
{
    // Takes back the switch that SetUp turned on.
    use({});
    scr_script_push("F9");
    EXPECT_EQ(PlInvoiceHoldScreen("B001", "S1", "INV1", "DISPUTE", "H"), 0);
    EXPECT_EQ(scr_log_find("FORM OPEN", 0), -1);
}

TEST_P(PlInvoiceHold, F9StoresTheRecordWithTodayAndNow)
{
    // A value given with = also moves to the next field. The two RETURNs pass over date and time
    // and so keep today's values, and =h then lands on the indicator.
    EXPECT_EQ(run("=dispute,RETURN,RETURN,=h,=First line,=Second line,F9"), -1);
    PlinvpsRec row{};
    ASSERT_TRUE(stored(row));
    EXPECT_EQ(fieldtext::trimmed(row.reason_code), "DISPUTE");
    EXPECT_EQ(fieldtext::trimmed(row.date), "05/03/26");
    EXPECT_EQ(fieldtext::trimmed(row.time), "10:11:12");
    EXPECT_EQ(fieldtext::trimmed(row.pay_indicator), "H") << "upper-cased";
    EXPECT_EQ(fieldtext::trimmed(row.comment), "First line");
    EXPECT_GE(scr_log_find("FIELD reason_code.reason_desc=Price in dispute", 0), 0);

    // Shown again with what is stored and the caller's reason and
    // indicator; a change rewrites it.
    EXPECT_EQ(run("RETURN,=1.2.2026,RETURN,=p,F9", "DISPUTE", "H"), -1);
    ASSERT_TRUE(stored(row));
    EXPECT_EQ(fieldtext::trimmed(row.date), "01/02/26") << "the standard form";
    EXPECT_EQ(fieldtext::trimmed(row.pay_indicator), "P");
    EXPECT_EQ(fieldtext::trimmed(row.reason_code), "DISPUTE");
}

TEST_P(PlInvoiceHold, F1LeavesNothingStoredNorHeld)
{
    // Leaving with F1 answers -1 just as storing does, so the answer tells that the form was shown
    // and not that anything was written.
    EXPECT_EQ(run("=DISPUTE,RETURN,RETURN,=H,F1"), -1);
    PlinvpsRec row{};
    EXPECT_FALSE(stored(row));
    // No lock is left behind: another process can take the record at once.
    ASSERT_EQ(run("=QUERY,F9"), -1);
    FileCloseAllSlots();
    dbi_disconnect();
    testco::RowHolder holder;
    ASSERT_TRUE(holder.hold(testco::table_path(TABLE_PLINVPS), "  B001S1      INV1      /001", sizeof(PlinvpsRec)))
        << "the screen's F1 left the record locked";
    holder.release();
}

TEST_P(PlInvoiceHold, WrongFieldsKeepTheFormOpenOnThem)
{
    // F9 is refused in these scripts and the form stays open, so the final F1 is needed to leave
    // it.
    const struct {
        const char *keys, *refusal;
    } cases[] = {
        {"=NOCODE,F9,F1", "INPUT reason_code.reason_code=NOCODE"},
        {"=DISPUTE,=31/02/26,F9,F1", "POPUP Inv_reason_date"},
        {"=DISPUTE,RETURN,RETURN,=X,F9,F1", "POPUP inv_hold_ind: Hold indicator X must be H, P, B or blank"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(run(c.keys), -1) << c.keys;
        EXPECT_GE(scr_log_find(c.refusal, 0), 0) << c.keys;
        PlinvpsRec row{};
        EXPECT_FALSE(stored(row)) << c.keys;
    }
}

TEST_P(PlInvoiceHold, F5ClearsTheReasonOnlyWhenConfirmed)
{
    ASSERT_EQ(run("=DISPUTE,RETURN,RETURN,=B,=Note,F9"), -1);
    // F5 asks first, F1 says no, and F9 then stores the record with its reason unchanged.
    EXPECT_EQ(run("F5,F1,F9", "DISPUTE", "B"), -1) << "F1 cancels the clearing";
    PlinvpsRec row{};
    ASSERT_TRUE(stored(row));
    EXPECT_EQ(fieldtext::trimmed(row.reason_code), "DISPUTE");
    // Confirmed: the reason and the rest are cleared, the form stays; a
    // blank reason is refused by the mandatory narrative type on F9 (its
    // pop-up taken away with Return).
    EXPECT_EQ(run("F5,F5,F9,RETURN,=QUERY,F9", "DISPUTE", "B"), -1);
    ASSERT_TRUE(stored(row));
    EXPECT_EQ(fieldtext::trimmed(row.reason_code), "QUERY");
    EXPECT_EQ(fieldtext::trimmed(row.comment), "") << "the comments went with the clearing";
    EXPECT_EQ(fieldtext::trimmed(row.date), "") << "and the date";
    EXPECT_EQ(fieldtext::trimmed(row.pay_indicator), "B") << "the indicator stays";
}

TEST_P(PlInvoiceHold, ARecordHeldElsewhereIsNotWaitedForInsideTheTransaction)
{
    ASSERT_EQ(run("=DISPUTE,F9"), -1);
    // This process lets go of its slots and its connection before the holder takes the record.
    FileCloseAllSlots();
    dbi_disconnect();
    testco::RowHolder holder;
    ASSERT_TRUE(holder.hold(testco::table_path(TABLE_PLINVPS), "  B001S1      INV1      /001", sizeof(PlinvpsRec)));
    // F9 finds it held: told, the form stays; unattended the script ends it.
    EXPECT_EQ(run("=QUERY,F9"), -1);
    EXPECT_GE(scr_log_find("POPUP inv_hold_in_use", 0), 0);
    holder.release();
    PlinvpsRec row{};
    ASSERT_TRUE(stored(row));
    EXPECT_EQ(fieldtext::trimmed(row.reason_code), "DISPUTE") << "nothing was written while held";
    // The same script succeeds once the record is free, so the refused attempt left nothing behind
    // that blocks a later one.
    EXPECT_EQ(run("=QUERY,F9"), -1);
    ASSERT_TRUE(stored(row));
    EXPECT_EQ(fieldtext::trimmed(row.reason_code), "QUERY");
}

TEST_P(PlInvoiceHold, TheDisputesMenu)
{
    scr_reset();
    scr_script_push("F9");
    // F9 pressed at once answers 1, and leaving with F1 answers 0.
    EXPECT_EQ(PlDisputesMenu(), 1);
    EXPECT_GE(scr_log_find("FIELD f12_more.fkey_text=F1 Exit  F9 Choose", 0), 0);
    scr_reset();
    scr_script_push("F1");
    EXPECT_EQ(PlDisputesMenu(), 0);
}

ORDFEED_ON_BOTH_BACKENDS(PlFactors);
// Parameterized tests are instantiated by suite name, so the derived fixture needs a line of its
// own. It inherits the helpers of PlFactors but not its tests.
ORDFEED_ON_BOTH_BACKENDS(PlInvoiceHold);

} // namespace
