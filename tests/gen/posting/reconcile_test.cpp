// Invoice reconciliation of both ledgers and the extra-fields screens run
// headless, on both backends.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../core/backend_company.h"
#include "company_rows.h"
#include "currency_rows.h"
#include "cwin.h"
#include "dbihdr.h"
#include "fieldtext.h"
#include "reconcile.h"
#include "row_holder.h"
#include "runstate.h"
#include "tables.h"
#include "typedrow.h"

namespace {

// One invoice line as a test sets it up: the type letter goes to the page's goods_vat_N column,
// the currency amount to foreign_value_N and the base amount to value_N.
struct Line {
    char type;
    double in_currency, base;
};

// Half a pound to the dollar, two decimals each side.
CurrConversion dollars_to_pounds(double rate = 0.5)
{
    CurrConversion c{};
    std::strcpy(c.target_currency, "GBP");
    std::strcpy(c.source_currency, "USD");
    c.target_decimals = c.source_decimals = 2;
    c.exchange_rate1 = rate;
    // With this operator the rate multiplies, so 100 dollars become 50 pounds. A test that needs a
    // conversion without a result overwrites it.
    std::strcpy(c.operator1, "*");
    return c;
}

class Reconcile : public BackendCompany {
protected:
    // A skip or fatal failure in the base SetUp does not end this function by itself, hence the
    // check before any seeding. Slots are closed and the run state is reset after the rows go in,
    // so each test starts from the seeded settings.
    void SetUp() override
    {
        BackendCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        testco::seed_rows(testco::kSterlingTwoDecimals);
        FileCloseAllSlots();
        ResetRunState();
    }
    // The invoice's one page of the sales or the purchase ledger.
    static void put_invoice(bool sales, const std::vector<Line> &lines, double total = 0)
    {
        // Builds a column list and a value list in step, then loads them as one row. The two
        // ledgers differ here just in the section name and in customer against supplier. A page
        // has places 0 to 9, so at most ten lines fit.
        std::string columns = "batch_no,", values = "SI0001,";
        columns += sales ? "customer" : "supplier";
        columns += ",invoice_no,amount";
        values += "C1,INV1," + std::to_string(total);
        for (size_t i = 0; i < lines.size(); ++i) {
            const std::string n = std::to_string(i);
            columns += ",goods_vat_" + n + ",foreign_value_" + n + ",value_" + n;
            values += "," + std::string(1, lines[i].type) + "," + std::to_string(lines[i].in_currency) + "," +
                      std::to_string(lines[i].base);
        }
        testco::seed_rows(std::string(sales ? "[slinv.m]\n" : "[plinv.m]\n") + columns + "\n" + values + "\n");
        FileCloseAllSlots();
    }
    // Closes the slots before reading, so that the row is fetched afresh after the code under test
    // has run. A failed read is reported, and the zeroed record is returned.
    template <class Rec>
    static Rec page(int table)
    {
        FileCloseAllSlots();
        Rec r{};
        char key[FILE_KEY_LEN + 1];
        // The key is padded to fixed widths: six characters of batch, eight of account, ten of
        // invoice number.
        fieldtext::copy(key, "SI0001C1      INV1      ");
        EXPECT_TRUE(FileReadRow(table, 1, 'D', 1, key, 0, r));
        return r;
    }
    // The record has ten separate fields instead of an array; gathering them lets the checks index
    // by line number. The overload below does the same for the purchase record.
    static std::vector<double> bases(const SlinvRec &r)
    {
        return {r.value_0, r.value_1, r.value_2, r.value_3, r.value_4,
                r.value_5, r.value_6, r.value_7, r.value_8, r.value_9};
    }
    static std::vector<double> bases(const PlinvRec &r)
    {
        return {r.value_0, r.value_1, r.value_2, r.value_3, r.value_4,
                r.value_5, r.value_6, r.value_7, r.value_8, r.value_9};
    }
};

TEST_P(Reconcile, TheDifferenceGoesToTheRightLine)
{
    const struct {
        const char *what;
        std::vector<Line> lines;
        int answer;
        int corrected;      // line given the difference, -1 none
        double difference;
    } cases[] = {
        {"lines add up exactly", {{'G', 100, 50}, {'V', 20, 10}}, 0, -1, 0},
        {"two goods lines of equal size: the first", {{'G', 100, 49.99}, {'G', 100, 49.99}, {'V', 20, 10}}, 1, 0, 0.02},
        {"a larger other line before a goods line: the goods line", {{'V', 600, 300}, {'G', 100, 50.02}}, 1, 1, -0.02},
        {"no goods line: the largest other", {{'V', 100, 50}, {'X', 400, 199.97}, {'V', 20, 10}}, 1, 1, 0.03},
        {"a goods line of nothing: the largest other", {{'G', 0, 0}, {'V', 10, 5}, {'X', 30, 14.99}}, 1, 2, 0.01},
        {"a later line must be strictly larger", {{'V', 100, 50.01}, {'X', 100, 50.01}}, 1, 0, -0.02},
    };
    for (bool sales : {true, false}) {
        for (const auto &c : cases) {
            // The total of 123 matches no case's converted sum, so the check further down can tell
            // an untouched total from a rewritten one.
            put_invoice(sales, c.lines, 123);
            CurrConversion conv = dollars_to_pounds();
            const int answer = sales ? SlReconcileInvoice(-1, &conv, "SI0001", "C1", "INV1", 0, 0)
                                     : PlReconcileInvoice(-1, &conv, "SI0001", "C1", "INV1", 0, 0);
            EXPECT_EQ(answer, c.answer) << c.what << (sales ? " (sales)" : " (purchase)");
            const std::vector<double> now = sales ? bases(page<SlinvRec>(TABLE_SLINV)) : bases(page<PlinvRec>(TABLE_PLINV));
            double converted = 0;
            for (size_t i = 0; i < c.lines.size(); ++i) {
                const double expected = c.lines[i].base + (int(i) == c.corrected ? c.difference : 0);
                EXPECT_NEAR(now[i], expected, 1e-9) << c.what << " line " << i + 1;
                // The factor repeats the default rate of dollars_to_pounds; change both together.
                converted += c.lines[i].in_currency * 0.5;
            }
            const double total = sales ? page<SlinvRec>(TABLE_SLINV).amount : page<PlinvRec>(TABLE_PLINV).amount;
            EXPECT_NEAR(total, c.answer ? converted : 123, 1e-9) << c.what << ": the total only when corrected";
        }
    }
}

TEST_P(Reconcile, ACorrectionIsToldWhenAsked)
{
    put_invoice(true, {{'G', 100, 49.99}});
    CurrConversion conv = dollars_to_pounds();
    scr_log_clear();
    // The sixth argument, -1 here and 0 in the other tests, asks for the popup. The answer 1 means
    // a line was corrected.
    ASSERT_EQ(SlReconcileInvoice(-1, &conv, "SI0001", "C1", "INV1", -1, 0), 1);
    EXPECT_GE(scr_log_find("POPUP reconcile_invoice: Invoice SI0001 C1 INV1: page 1 line 1 corrected by 0.01 "
                           "(lines 49.99, converted total 50.00)",
                           0),
              0);
    scr_log_clear();
    // The first run raised the line from 49.99 to 50.00, which equals the converted total, so
    // nothing is left to correct or tell.
    EXPECT_EQ(SlReconcileInvoice(-1, &conv, "SI0001", "C1", "INV1", -1, 0), 0) << "a second run finds it right";
    EXPECT_EQ(scr_log_find("POPUP", 0), -1);
}

TEST_P(Reconcile, AConversionThatGivesNothingChangesNothing)
{
    put_invoice(true, {{'G', 100, 49.99}}, 7);
    CurrConversion conv = dollars_to_pounds(0);
    std::strcpy(conv.operator1, "?");   // not an operator: the conversion gives 0
    // The answer -1 stands apart from 0, which means nothing needed correcting. Both the line and
    // the total of 7 must survive.
    EXPECT_EQ(SlReconcileInvoice(-1, &conv, "SI0001", "C1", "INV1", 0, 0), -1);
    const SlinvRec r = page<SlinvRec>(TABLE_SLINV);
    EXPECT_EQ(+r.value_0, 49.99);
    EXPECT_EQ(+r.amount, 7);
}

TEST_P(Reconcile, AnInvoiceNotOnFileIsLeftAlone)
{
    CurrConversion conv = dollars_to_pounds();
    // A missing invoice gives the same answer as one that already adds up.
    EXPECT_EQ(SlReconcileInvoice(-1, &conv, "SI0009", "C1", "INV1", 0, 0), 0);
}

TEST_P(Reconcile, APageHeldElsewhereIsNotWaitedForAndNothingChanges)
{
    put_invoice(false, {{'G', 100, 49.99}}, 7);
    // Slots and connection are given up before the holder starts, so this process keeps no hold of
    // its own on the row.
    FileCloseAllSlots();
    dbi_disconnect();
    testco::RowHolder holder;
    ASSERT_TRUE(holder.hold(testco::table_path(TABLE_PLINV), "SI0001C1      INV1      ", sizeof(PlinvRec)));
    CurrConversion conv = dollars_to_pounds();
    EXPECT_EQ(PlReconcileInvoice(-1, &conv, "SI0001", "C1", "INV1", 0, 1), -1);
    // A refused run must not leave a transaction open behind it.
    EXPECT_EQ(dbi_in_transaction(), 0);
    holder.release();
    EXPECT_EQ(+page<PlinvRec>(TABLE_PLINV).value_0, 49.99);
    EXPECT_EQ(PlReconcileInvoice(-1, &conv, "SI0001", "C1", "INV1", 0, 1), 1) << "corrected once free";
}

// ---- the extra-fields screens ----

class ExtraFields : public Reconcile {};

TEST_P(ExtraFields, F9TakesTheEditsAndF1LeavesTheRow)
{
    SlExtraFieldsRec row{};
    std::strcpy(row.payment_ref, "PAY-1");
    row.extra_num02 = 2.5;
    scr_reset();
    // Each "=" entry fills a field and moves on: the first three reach the payment reference,
    // received date and first description. The four RETURNs pass over fields unchanged, so A1
    // lands in extra_anal01.
    scr_script_push("=PAY-2,=01/02/26,=First,RETURN,RETURN,RETURN,RETURN,=A1,F9");
    EXPECT_EQ(SlExtraFieldsScreen(&row, 0, 0, 2, 0), 9);
    EXPECT_STREQ(row.payment_ref, "PAY-2");
    EXPECT_STREQ(row.received_date, "01/02/26");
    EXPECT_STREQ(row.extra_desc01, "First");
    EXPECT_STREQ(row.extra_anal01, "A1");
    // No entry reaches this number, so it shows that untouched fields come back intact. The unary
    // plus hands the macro a copy instead of a reference to the record's field.
    EXPECT_EQ(+row.extra_num02, 2.5);
    EXPECT_GE(scr_log_find("FIELD extra_header.desc_prompt_1=Description 1", 0), 0);

    const SlExtraFieldsRec before = row;
    scr_reset();
    scr_script_push("=CHANGED,F1");
    EXPECT_EQ(SlExtraFieldsScreen(&row, 0, 0, 2, 0), 1);
    EXPECT_EQ(std::memcmp(&row, &before, sizeof row), 0) << "F1 keeps the row as it was";
}

TEST_P(ExtraFields, DisplayOnlyEditsNothing)
{
    SlExtraFieldsRec row{};
    std::strcpy(row.extra_desc03, "Shown");
    scr_reset();
    scr_script_push("=typed,F9");
    // The last argument, 1, makes the screen display-only, so the typed text in the script must
    // reach no field.
    SlExtraFieldsScreen(&row, 0, 0, 2, 1);
    EXPECT_STREQ(row.extra_desc03, "Shown");
    EXPECT_STREQ(row.payment_ref, "");
    EXPECT_EQ(scr_log_find("INPUT", 0), -1) << "no field was entered";
}

TEST_P(ExtraFields, ThePurchaseTwinKeepsAFixedPaymentReferenceAndCanLeaveOutTheDates)
{
    testco::set_key("PLPAYREF", "YES");
    // Repeated after the key is set, because SetUp's reset came before it.
    ResetRunState();
    PlExtraFieldsRec row{};
    std::strcpy(row.payment_ref, "FIXED");
    scr_reset();
    // The first item entered is the received date; with no dates, the first description.
    scr_script_push("=01/03/26,=Desc,F9");
    EXPECT_EQ(PlExtraFieldsScreen(&row, 0, 0, 2, 0, 0), 9);
    EXPECT_STREQ(row.payment_ref, "FIXED");
    EXPECT_STREQ(row.received_date, "01/03/26");
    EXPECT_STREQ(row.extra_desc01, "Desc");

    PlExtraFieldsRec nodates{};
    scr_reset();
    scr_script_push("=Desc,F9");
    // The fifth argument, 1, leaves out the dates, so the first entry goes to the description and
    // the received date stays empty.
    EXPECT_EQ(PlExtraFieldsScreen(&nodates, 0, 0, 2, 1, 0), 9);
    EXPECT_STREQ(nodates.extra_desc01, "Desc");
    EXPECT_STREQ(nodates.received_date, "");
}

// TEST_P bodies run only for suites that are instantiated, and a derived fixture is not covered by
// its base, so each needs its own line.
ORDFEED_ON_BOTH_BACKENDS(Reconcile);
ORDFEED_ON_BOTH_BACKENDS(ExtraFields);

} // namespace
