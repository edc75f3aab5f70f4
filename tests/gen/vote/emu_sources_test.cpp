// The ledger sources under EMU (DA0659) on both backends: a cash line, a
// ledger item and a cash-book batch converted into base by the rates and
// operators of their extension rows (multiplied, divided, through a cross
// currency), the line's single rate where the extension row is missing or
// EMU is off.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "cbrecs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filex.h"
#include "ledger_sources.h"
#include "runstate.h"
#include "syskeys_fake.h"
#include "tables.h"
#include "vlledger.h"
#include "vote_company.h"
#include "xstructs.h"

namespace {

using namespace vote_test;

// The rates of an extension row; rate1 0 stands for no row at all.
struct Rates {
    double rate1 = 0;
    const char *op1 = "";
    double rate2 = 0;
    const char *op2 = "";
};

class EmuSources : public LedgerSources {
protected:
    fakekeys::Projects projects_;

    void SetUp() override
    {
        LedgerSources::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        emu(true);
    }
    void TearDown() override
    {
        projects_.install({});
        ResetRunState();
        LedgerSources::TearDown();
    }

    void emu(bool on)
    {
        if (on) projects_.install({"DA0659"});
        else projects_.install({});
        ResetRunState();
    }
};

// A payment of 100 EUR whose line says rate 2 ("/"), allocated in full to an
// invoice of 60 and 40: each vote line and the bank's line in base.
TEST_P(EmuSources, ACashLineIsConvertedByItsOwnRates)
{
    struct Case {
        const char *batch;
        bool emu;
        Rates rates;
        double first, second, bank;
    } cases[] = {
        {"B1", true, {0.25, "*"}, 15, 10, -25},           // 100 x 0.25
        {"B2", true, {5, "/"}, 12, 8, -20},               // 100 / 5
        {"B3", true, {2, "/", 0.8, "*"}, 24, 16, -40},    // 100 / 2 = 50 EUR-cross, x 0.8
        {"B4", true, {}, 30, 20, -50},                    // no extension row: the line's rate 2
        {"B5", false, {0.25, "*"}, 30, 20, -50},          // EMU off: the line's rate 2
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.batch);
        emu(c.emu);
        testco::clear_table(testco::table_path(TABLE_NLTRAN));
        const std::string invoice = std::string("INV") + c.batch;
        put_invoice("IB1", "S1", invoice.c_str(), {{"1000-100", 60}, {"2000-100", 40}});
        const VlCashView v = cash_view(c.batch, "S1", "PAY1", 100, {{invoice.c_str(), 100}}, 0, "EUR", 2);
        put_purchase_cash(v);
        if (c.rates.rate1 != 0) put_purchase_emu_rates(v, c.rates.rate1, c.rates.op1, c.rates.rate2, c.rates.op2);
        put_allocation_list(c.batch, {cash_key(c.batch, "S1", "PAY1")});
        VlPostFromLedger("PP", c.batch, "05");
        EXPECT_EQ(posted(), (Postings{{"4000-100", c.first}, {"4000-200", c.second}, {"8000-100", c.bank}}))
            << testco::system_log();
    }
}

TEST_P(EmuSources, ASalesReceiptIsConvertedByTheRatesOfItsExtensionRecord)
{
    // 100 EUR received, not matched to an invoice: the control vote and the
    // bank take 100 / 4 = 25 (the line's own rate 2 would give 50).
    SlcashX ext{};
    ext.exrate1 = 4;
    fieldtext::copy(ext.exop1, "/");
    put_sales_cash(cash_view("B1", "C1", "REC1", 100, {{"NOSUCH", 100}}, 0, "EUR", 2), 0, &ext);
    put_allocation_list("B1", {cash_key("B1", "C1", "REC1")});
    VlPostFromLedger("SR", "B1", "05");
    EXPECT_EQ(posted(), (Postings{{"8000-100", 25}, {"9999-999", -25}})) << testco::system_log();
}

// A purchase invoice of goods 100 and VAT 20 in EUR whose item says 120 at
// base: the split converted by the item's rates, the control vote taking
// the item's currency remainder (set to balance).
TEST_P(EmuSources, AnInvoiceIsConvertedByItsItemsRates)
{
    struct Case {
        const char *batch;
        Rates rates;
        double goods, vat, remainder;
    } cases[] = {
        {"IB1", {0.5, "*"}, 50, 10, 60},
        {"IB2", {4, "/"}, 25, 5, 30},
        {"IB3", {2, "/", 0.8, "*"}, 40, 8, 48},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.batch);
        testco::clear_table(testco::table_path(TABLE_NLTRAN));
        const std::string invoice = std::string("INV") + c.batch;
        put_invoice(c.batch, "S1", invoice.c_str(), {{"1000-100", 100, 'G'}, {"2200", 20, 'V'}});
        PlitemX ext{};
        ext.exrate1 = c.rates.rate1;
        ext.exrate2 = c.rates.rate2;
        fieldtext::copy(ext.exop1, c.rates.op1);
        fieldtext::copy(ext.exop2, c.rates.op2);
        ASSERT_NO_FATAL_FAILURE(put_item("S1", invoice.c_str(), "EUR", 120, c.remainder, &ext));
        VlPostFromLedger("PI", c.batch, "05");
        Postings expected{{"4000-100", c.goods}, {"4000-100", c.vat}, {"9999-999", -c.remainder}};
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(posted(), expected) << testco::system_log();
        EXPECT_EQ(invoice_status(c.batch, "S1", invoice.c_str()), 'P');
    }
    // No extension row: the item's own values give no rate (no first
    // currency value), so the batch is refused as without EMU.
    testco::clear_table(testco::table_path(TABLE_NLTRAN));
    put_invoice("IB4", "S1", "INVIB4", {{"1000-100", 100, 'G'}, {"2200", 20, 'V'}});
    ASSERT_NO_FATAL_FAILURE(put_item("S1", "INVIB4", "EUR", 120, 60));
    const long from = log_size();
    VlPostFromLedger("PI", "IB4", "05");
    EXPECT_TRUE(transactions().empty());
    EXPECT_NE(log_since(from).find("no currency value"), std::string::npos) << log_since(from);
}

ORDFEED_ON_BOTH_BACKENDS(EmuSources);

}  // namespace
