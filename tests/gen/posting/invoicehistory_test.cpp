// The history copy of an invoice's header, written, rebuilt and erased by the
// update's mode, on both backends.
#include <gtest/gtest.h>

#include <string>

#include "../core/backend_company.h"
#include "company_rows.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filelock.h"
#include "invoicehistory.h"
#include "row_holder.h"
#include "tables.h"
#include "typedrow.h"

namespace {

// Each test hands an invoice page to the history update with a mode and then reads the history row
// back by batch, account and invoice number. The write mode creates or rebuilds the row and the
// erase mode removes it, while another mode such as 2 only rebuilds a row that is already there.
// The sales helpers build the page and fetch its row. The purchase side is tested in the same way
// on its own table.
class InvoiceHistory : public BackendCompany {
protected:
    // The VAT total is a fifth of the amount, so 120 carries 24. The key fields are the same for
    // every amount, so two pages address the same history row.
    static SlinvRec sales_page(double amount)
    {
        SlinvRec p{};
        fieldtext::fill(p.batch_no, "B00001");
        fieldtext::fill(p.customer, "CUST1");
        fieldtext::fill(p.invoice_no, "INV0000001");
        fieldtext::copy(p.page_no, "/001");
        fieldtext::copy(p.reference, "CN1234");
        fieldtext::copy(p.invoice_date, "01/02/20");
        p.amount = amount;
        p.vat_total = amount / 5;
        fieldtext::fill(p.letter_ref, "L1L2L3L4L5L6L7L8");
        fieldtext::copy(p.goods_vat_3, "V");
        fieldtext::copy(p.analysis_2, "AN2");
        fieldtext::copy(p.control_account, "1100-000");
        fieldtext::copy(p.year, "2020");
        return p;
    }
    static bool sales_history(SlinvhRec &row)
    {
        char key[SLINVH_M_KEY1_LEN + 1];
        SlinvhRecKey1(key, "B00001", "CUST1", "INV0000001");
        // Emptied before the read, so a failed read can't leave values from an earlier one behind.
        row = SlinvhRec{};
        return FileReadRow(TABLE_SLINVH, 1, 'D', 1, key, 0, row) == 1;
    }
};

// With no history row, both mode 2 and erasing answer MISSING, and the lookups confirm that
// neither created one.
TEST_P(InvoiceHistory, AnotherModeWritesNothingWhereThereIsNoHistory)
{
    const SlinvRec page = sales_page(120);
    EXPECT_EQ(SlInvoiceHistoryUpdate(&page, 2), MISSING);
    SlinvhRec row{};
    EXPECT_FALSE(sales_history(row));
    EXPECT_EQ(SlInvoiceHistoryUpdate(&page, INVOICE_HISTORY_ERASE), MISSING);
    EXPECT_FALSE(sales_history(row));
}

TEST_P(InvoiceHistory, WriteCopiesTheHeaderAndRebuildsAnExistingRow)
{
    const SlinvRec first = sales_page(120);
    EXPECT_GE(SlInvoiceHistoryUpdate(&first, INVOICE_HISTORY_WRITE), 0);
    SlinvhRec row{};
    ASSERT_TRUE(sales_history(row));
    EXPECT_EQ(fieldtext::trimmed(row.reference), "CN1234");
    EXPECT_EQ(fieldtext::trimmed(row.invoice_date), "01/02/20");
    EXPECT_EQ(+row.amount, 120);
    EXPECT_EQ(+row.vat_total, 24);
    // Compared without trimming, so all sixteen characters must have been copied.
    EXPECT_EQ(std::string(row.letter_ref), "L1L2L3L4L5L6L7L8");
    EXPECT_EQ(fieldtext::trimmed(row.goods_vat_3), "V");
    EXPECT_EQ(fieldtext::trimmed(row.analysis_2), "AN2");
    EXPECT_EQ(fieldtext::trimmed(row.control_account), "1100-000");
    EXPECT_EQ(fieldtext::trimmed(row.year), "2020");

    SlinvRec changed = sales_page(300);
    fieldtext::copy(changed.goods_vat_3, "G");
    EXPECT_GE(SlInvoiceHistoryUpdate(&changed, INVOICE_HISTORY_WRITE), 0);
    ASSERT_TRUE(sales_history(row));
    EXPECT_EQ(+row.amount, 300) << "the existing row is rebuilt from the page";
    EXPECT_EQ(fieldtext::trimmed(row.goods_vat_3), "G");
    // Mode 2, which answered MISSING without a row, now rebuilds the existing one and brings the
    // amount back from 300 to 120.
    EXPECT_GE(SlInvoiceHistoryUpdate(&first, 2), 0);
    ASSERT_TRUE(sales_history(row));
    EXPECT_EQ(+row.amount, 120);

    EXPECT_GE(SlInvoiceHistoryUpdate(&first, INVOICE_HISTORY_ERASE), 0);
    EXPECT_FALSE(sales_history(row));
}

TEST_P(InvoiceHistory, AHistoryRowHeldElsewhereIsLeftAsItWas)
{
    const SlinvRec first = sales_page(120);
    ASSERT_GE(SlInvoiceHistoryUpdate(&first, INVOICE_HISTORY_WRITE), 0);
    // This process closes its own tables before the other one takes the row.
    FileCloseAllSlots();
    testco::RowHolder holder;
    char key[SLINVH_M_KEY1_LEN + 1];
    ASSERT_TRUE(holder.hold(testco::table_path(TABLE_SLINVH), SlinvhRecKey1(key, "B00001", "CUST1", "INV0000001"),
                            SLINVH_M_RECLEN));
    unsetenv("SLEEP");
    // Static because the plain function pointer below can't capture a local, and zeroed by hand
    // because each backend runs the test in turn.
    static int slept;
    slept = 0;
    FileLockSetSleep([](int seconds) { slept += seconds; });
    FileLockSetWaitLimit(2);
    const SlinvRec changed = sales_page(300);
    // Writing and erasing both give up with LOCKED once the wait limit is reached, and the row
    // read after the release still has 120.
    EXPECT_EQ(SlInvoiceHistoryUpdate(&changed, INVOICE_HISTORY_WRITE), LOCKED);
    EXPECT_EQ(SlInvoiceHistoryUpdate(&changed, INVOICE_HISTORY_ERASE), LOCKED);
    FileLockSetSleep(nullptr);
    FileLockSetWaitLimit(0);
    EXPECT_GE(slept, 2);
    holder.release();
    SlinvhRec row{};
    ASSERT_TRUE(sales_history(row));
    EXPECT_EQ(+row.amount, 120);
}

TEST_P(InvoiceHistory, ThePurchaseTwinKeepsItsOwnTable)
{
    PlinvRec p{};
    fieldtext::fill(p.batch_no, "B00002");
    fieldtext::fill(p.supplier, "SUPP1");
    fieldtext::fill(p.invoice_no, "PINV1");
    fieldtext::copy(p.invoice_date, "03/04/21");
    fieldtext::copy(p.currency, "EUR");
    p.exchange_rate = 1.25;
    fieldtext::copy(p.goods_vat_9, "T");
    // Mode 2 comes before the first write, so that it finds no row and must answer MISSING here
    // too.
    EXPECT_EQ(PlInvoiceHistoryUpdate(&p, 2), MISSING);
    EXPECT_GE(PlInvoiceHistoryUpdate(&p, INVOICE_HISTORY_WRITE), 0);
    char key[PLINVH_M_KEY1_LEN + 1];
    PlinvhRecKey1(key, "B00002", "SUPP1", "PINV1");
    PlinvhRec row{};
    ASSERT_EQ(FileReadRow(TABLE_PLINVH, 1, 'D', 1, key, 0, row), 1);
    EXPECT_EQ(fieldtext::trimmed(row.currency), "EUR");
    EXPECT_EQ(+row.exchange_rate, 1.25);
    EXPECT_EQ(fieldtext::trimmed(row.goods_vat_9), "T");
    SlinvhRec sales{};
    EXPECT_FALSE(sales_history(sales));
    EXPECT_GE(PlInvoiceHistoryUpdate(&p, INVOICE_HISTORY_ERASE), 0);
    // The same key that found the row above now finds nothing, which shows that the erase removed
    // it.
    EXPECT_EQ(FileReadRow(TABLE_PLINVH, 1, 'D', 1, key, 0, row), 0);
}

// Runs the TEST_P bodies above once on each backend.
ORDFEED_ON_BOTH_BACKENDS(InvoiceHistory);

} // namespace
