// S-tax and withholding documents: what each document holds, the numbers
// drawn from the counter keys, numbers on file passed over, the counter held
// by another run, and runs at once never sharing a number.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "lock_sleeps.h"
#include "row_holder.h"
#include "dbihdr.h"
#include "filea.h"
#include "filelock.h"
#include "filex.h"
#include "korel.h"
#include "numbered.h"
#include "scopes.h"
#include "plrecs.h"
#include "slrecs.h"
#include "taxdocs.h"
#include "table_rows.h"
#include "vat_register_company.h"
#include "xstructs.h"

namespace {

using namespace vatreg_test;

// ---- invoices and documents put in and read back ----

struct Slot {
    char type;
    const char *code;
    double amount, second;
};

// An invoice row of a ledger with its extension, by field name.
template <class Rec, class X>
void put_invoice_row(int table, const char *key, const char *currency, double rate, const std::vector<Slot> &slots)
{
    Rec base;
    X x;
    std::memset(&base, 0, sizeof base);
    std::memset(&x, 0, sizeof x);
    std::memcpy(&base, key, 24);
    std::snprintf(base.invoice_date, sizeof base.invoice_date, "%s", "20260210");
    std::snprintf(base.currency, sizeof base.currency, "%s", currency);
    base.exchange_rate = rate;
    for (size_t i = 0; i < slots.size(); ++i) {
        const int slot = static_cast<int>(i);
        numbered::text(base, &Rec::goods_vat_0, slot)[0] = slots[i].type;
        std::snprintf(reinterpret_cast<char *>(&x.stax_code) + 4 * i, 4, "%s", slots[i].code);
        numbered::set_number(base, &Rec::value_0, slot, slots[i].amount);
        numbered::set_number(base, &Rec::foreign_value_0, slot, slots[i].second);
    }
    SelectExtensions(table, -1);
    ASSERT_EQ(FileWriteX(table, 2, -1, &base, &x, 0, 0, static_cast<int>(sizeof x)), 1) << *Geterrcode() << " " << table;
}

// An invoice row of either ledger; key: batch (6), account (8), invoice (10).
void put_invoice(bool sales, const char *key, const std::vector<Slot> &slots)
{
    if (sales) put_invoice_row<SlinvRec, SlinvX>(TABLE_SLINV, key, "USD", 1.25, slots);
    else put_invoice_row<PlinvRec, PlinvX>(TABLE_PLINV, key, "CHF", 0.8, slots);
}

void put_double(char *row, int offset, double value) { std::memcpy(row + offset, &value, sizeof value); }

void put_stax_code(const char *code, const char *text)
{
    CestaxRec r;
    std::memset(&r, 0, sizeof r);
    std::snprintf(r.stax_code, sizeof r.stax_code, "%s", code);
    std::snprintf(r.document_text, sizeof r.document_text, "%s", text);
    testco::put_row(path(TABLE_CESTAX), &r, sizeof r, code);
}

void put_wtax_code(const char *code, const char *text)
{
    CewtaxRec r;
    std::memset(&r, 0, sizeof r);
    std::snprintf(r.wtax_code, sizeof r.wtax_code, "%s", code);
    std::snprintf(r.document_text, sizeof r.document_text, "%s", text);
    testco::put_row(path(TABLE_CEWTAX), &r, sizeof r, code);
}

struct ExtensionRow {
    char bytes[39];
};

const char kSalesKey[] = "SI0001CUST0001INV0000001";
const char kPurchaseKey[] = "PI0001SUPP0001PIN0000001";

void two_stax_invoice(bool sales, const char *key)
{
    put_invoice(sales, key,
                {{'G', "", 100.0, 80.0}, {'G', "", 200.0, 160.0}, {'T', "S1", 10.0, 8.0}, {'T', "S2", 20.0, 16.0}});
}

class TaxDocs : public VatRegFixture {
protected:
    void SetUp() override
    {
        VatRegFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        switches({"DA0460"});
        testco::set_key("CELASTSTAX", "0000000041");
        testco::set_key("CELASTWTAX", "0000000100");
        put_stax_code("S1", "stax one");
    }
    void switches(std::initializer_list<const char *> names)
    {
        install(names);
        for (int t : {TABLE_SLINV, TABLE_PLINV, TABLE_CESTAXA, TABLE_CEWTAXA}) FXForgetTable(t);
    }
};

TEST_P(TaxDocs, EachStaxLineTakesTheNextNumber)
{
    two_stax_invoice(true, kSalesKey);
    EXPECT_GE(CeNextStaxNumbers(kSalesKey, "AR"), 0);
    const auto docs = testco::stored_rows<CestaxaRec>(TABLE_CESTAXA);
    ASSERT_EQ(docs.size(), 2u);
    EXPECT_STREQ(docs[0].doc_no, "0000000042");
    EXPECT_STREQ(docs[0].stax_code, "S1");
    EXPECT_STREQ(docs[0].stax_text, "stax one");
    EXPECT_DOUBLE_EQ(docs[0].goods_total, 300.0);
    EXPECT_DOUBLE_EQ(docs[0].stax_amount, 10.0);
    EXPECT_STREQ(docs[0].account, "CUST0001");
    EXPECT_STREQ(docs[0].invoice_no, "INV0000001");
    EXPECT_STREQ(docs[0].invoice_date, "20260210");
    EXPECT_STREQ(docs[1].doc_no, "0000000043");
    EXPECT_STREQ(docs[1].stax_code, "S2");
    EXPECT_STREQ(docs[1].stax_text, "");   // a code not on file: the document is still written
    EXPECT_DOUBLE_EQ(docs[1].stax_amount, 20.0);
    EXPECT_EQ(testco::key_value("CELASTSTAX"), "0000000043");
    // Without DA0525 no extension rows.
    EXPECT_TRUE(testco::stored_rows<ExtensionRow>(TABLE_CESTAXAA).empty());
}

TEST_P(TaxDocs, PurchaseInvoicesWithTheirExtensionRows)
{
    switches({"DA0460", "DA0525"});
    two_stax_invoice(false, kPurchaseKey);
    EXPECT_GE(CeNextStaxNumbers(kPurchaseKey, "AP"), 0);
    const auto docs = testco::stored_rows<CestaxaRec>(TABLE_CESTAXA);
    ASSERT_EQ(docs.size(), 2u);
    EXPECT_STREQ(docs[0].account, "SUPP0001");
    EXPECT_DOUBLE_EQ(docs[0].goods_total, 300.0);
    CestaxaRec base;
    CestaxaX x;
    char key[FILE_KEY_LEN + 1] = "0000000043";
    SelectExtensions(TABLE_CESTAXA, -1);
    ASSERT_EQ(FileReadX(TABLE_CESTAXA, 1, -1, 'D', 1, key, 0, &base, &x, 0, 0, sizeof x), 1);
    EXPECT_DOUBLE_EQ(x.inv_amountf, 240.0);   // the goods' second amounts
    EXPECT_DOUBLE_EQ(x.tax_amountf, 16.0);
    EXPECT_DOUBLE_EQ(x.ex_rate, 0.8);
    EXPECT_STREQ(x.curr_code, "CHF");
}

TEST_P(TaxDocs, NumbersOnFileArePassedOver)
{
    CestaxaRec taken;
    std::memset(&taken, 0, sizeof taken);
    std::snprintf(taken.doc_no, sizeof taken.doc_no, "0000000042");
    std::snprintf(taken.stax_code, sizeof taken.stax_code, "OLD");
    testco::put_row(path(TABLE_CESTAXA), &taken, sizeof taken, taken.doc_no);
    two_stax_invoice(true, kSalesKey);
    EXPECT_GE(CeNextStaxNumbers(kSalesKey, "AR"), 0);
    const auto docs = testco::stored_rows<CestaxaRec>(TABLE_CESTAXA);
    ASSERT_EQ(docs.size(), 3u);
    EXPECT_STREQ(docs[0].stax_code, "OLD");   // left as it was
    EXPECT_STREQ(docs[1].doc_no, "0000000043");
    EXPECT_STREQ(docs[2].doc_no, "0000000044");
    EXPECT_EQ(testco::key_value("CELASTSTAX"), "0000000044");
}

TEST_P(TaxDocs, NothingToNumberLeavesTheCounter)
{
    put_invoice(true, kSalesKey, {{'G', "", 100.0, 0.0}});
    EXPECT_GE(CeNextStaxNumbers(kSalesKey, "AR"), 0);
    EXPECT_GE(CeNextStaxNumbers("NOSUCHINVOICE", "AR"), 0);
    EXPECT_TRUE(testco::stored_rows<CestaxaRec>(TABLE_CESTAXA).empty());
    EXPECT_EQ(testco::key_value("CELASTSTAX"), "0000000041");
}

TEST_P(TaxDocs, UsedUpNumbersKeepNothingOfTheCall)
{
    testco::set_key("CELASTSTAX", "9999999998");
    two_stax_invoice(true, kSalesKey);
    EXPECT_LT(CeNextStaxNumbers(kSalesKey, "AR"), 0);
    EXPECT_TRUE(fakekeys::popped("tax_doc_numbers_used_up"));
    EXPECT_TRUE(testco::stored_rows<CestaxaRec>(TABLE_CESTAXA).empty()) << "the first document went back with the second";
    EXPECT_EQ(testco::key_value("CELASTSTAX"), "9999999998");
}

TEST_P(TaxDocs, MissingCounterEndsTheRun)
{
    testco::drop_key("CELASTSTAX");
    two_stax_invoice(true, kSalesKey);
    disconnect();
    EXPECT_EXIT(CeNextStaxNumbers(kSalesKey, "AR"), ::testing::ExitedWithCode(3), "CELASTSTAX");
}

// ---- withholding documents ----

struct Documents {
    std::vector<char> sales = std::vector<char>(WTAX_SL_DOC_SIZE, '\0');
    std::vector<char> sales_wtax = std::vector<char>(WTAX_SL_RECORD_SIZE, '\0');
    Documents(double a0, double a1, double a2)
    {
        std::memcpy(sales.data(), "SI0001CUST0001INV0000001", 24);
        std::snprintf(sales.data() + 30, 9, "20260210");
        std::snprintf(sales.data() + 88, 4, "EUR");
        std::snprintf(sales.data() + 92, 11, "REF0000001");
        put_double(sales.data(), 106, 1000.0);
        put_double(sales.data(), 154, 2.0);
        std::snprintf(sales.data() + 1480, 3, "FT");
        const double amounts[] = {a0, a1, a2};
        const char *codes[] = {"W1", "W2", "W3"};
        for (int i = 0; i < 3; ++i) {
            std::snprintf(sales_wtax.data() + 47 + 4 * i, 4, "%s", codes[i]);
            put_double(sales_wtax.data(), 59 + 8 * i, amounts[i]);
            put_double(sales_wtax.data(), 145 + 8 * i, amounts[i] / 2);
        }
    }
};

TEST_P(TaxDocs, WithholdingSlotsWithAnAmountAreNumbered)
{
    put_wtax_code("W3", "wtax three");
    Documents d(5.0, 0.0, 7.0);
    EXPECT_GE(CeNextWtaxNumbers(d.sales.data(), d.sales_wtax.data(), nullptr, nullptr, "AR"), 0);
    const auto docs = testco::stored_rows<CewtaxaRec>(TABLE_CEWTAXA);
    ASSERT_EQ(docs.size(), 2u);
    EXPECT_STREQ(docs[0].doc_no, "0000000101");
    EXPECT_STREQ(docs[0].account_code, "CUST0001W1 ");
    EXPECT_DOUBLE_EQ(docs[0].wtax_amount, 5.0);
    EXPECT_DOUBLE_EQ(docs[0].taxable, 1000.0);
    EXPECT_STREQ(docs[0].document_kind, "FT");
    EXPECT_STREQ(docs[0].document_no, "INV0000001");
    EXPECT_STREQ(docs[0].document_ref, "REF0000001");
    EXPECT_STREQ(docs[0].document_date, "20260210");
    EXPECT_STREQ(docs[1].doc_no, "0000000102");
    EXPECT_STREQ(docs[1].wtax_text, "wtax three");
    EXPECT_EQ(testco::key_value("CELASTWTAX"), "0000000102");
}

TEST_P(TaxDocs, WithholdingWithoutAmountsWritesNothing)
{
    Documents d(0.0, 0.0, 0.0);
    EXPECT_GE(CeNextWtaxNumbers(d.sales.data(), d.sales_wtax.data(), nullptr, nullptr, "AR"), 0);
    EXPECT_TRUE(testco::stored_rows<CewtaxaRec>(TABLE_CEWTAXA).empty());
    EXPECT_EQ(testco::key_value("CELASTWTAX"), "0000000100");
}

TEST_P(TaxDocs, WithholdingTaxableAmountByTheDocumentsRate)
{
    switches({"DA0460", "DA0525"});
    Documents d(5.0, 0.0, 0.0);
    EXPECT_GE(CeNextWtaxNumbers(d.sales.data(), d.sales_wtax.data(), nullptr, nullptr, "AR"), 0);
    auto docs = testco::stored_rows<CewtaxaRec>(TABLE_CEWTAXA);
    ASSERT_EQ(docs.size(), 1u);
    EXPECT_DOUBLE_EQ(docs[0].taxable, 500.0);
    // A rate never set leaves the amount as it is.
    Documents no_rate(5.0, 0.0, 0.0);
    put_double(no_rate.sales.data(), 154, 0.0);
    EXPECT_GE(CeNextWtaxNumbers(no_rate.sales.data(), no_rate.sales_wtax.data(), nullptr, nullptr, "AR"), 0);
    docs = testco::stored_rows<CewtaxaRec>(TABLE_CEWTAXA);
    ASSERT_EQ(docs.size(), 2u);
    EXPECT_DOUBLE_EQ(docs[1].taxable, 1000.0);
}

// ---- the counter held elsewhere, and runs at once ----

// The sales invoice's two S-tax lines to number while another connection
// holds their counter.
void numbering_with_the_counter_held(testco::RowHolder &holder)
{
    unsetenv("SLEEP");
    two_stax_invoice(true, kSalesKey);
    ASSERT_TRUE(holder.hold("sysdir.m", "CELASTSTAX", 512));
}

TEST_P(TaxDocs, CounterHeldElsewhereIsGivenUpWhenNobodyWatches)
{
    testco::RowHolder holder;
    ASSERT_NO_FATAL_FAILURE(numbering_with_the_counter_held(holder));
    testco::LockSleeps sleeps;
    FileLockSetWaitLimit(2);
    EXPECT_EQ(CeNextStaxNumbers(kSalesKey, "AR"), LOCKED);
    EXPECT_EQ(sleeps.calls(), 2);
    FileLockSetWaitLimit(0);
    EXPECT_TRUE(testco::stored_rows<CestaxaRec>(TABLE_CESTAXA).empty());
}

TEST_P(TaxDocs, NoWaitForTheCounterWhileHoldingTheWriteLock)
{
    testco::RowHolder holder;
    ASSERT_NO_FATAL_FAILURE(numbering_with_the_counter_held(holder));
    testco::LockSleeps sleeps;
    ASSERT_GE(dbi_beginx(), 0);
    CestaxRec code;
    std::memset(&code, 0, sizeof code);
    std::snprintf(code.stax_code, sizeof code.stax_code, "S9");
    ASSERT_EQ(FileWrite(TABLE_CESTAX, 2, &code, 0), 1);   // takes the write lock
    ASSERT_NE(dbi_holds_write_lock(), 0);
    EXPECT_EQ(CeNextStaxNumbers(kSalesKey, "AR"), LOCKED);
    EXPECT_EQ(sleeps.calls(), 0);
    dbi_abortx();
}

// Each child numbers the invoice's two S-tax lines count times.
pid_t spawn_numbering(int count)
{
    pid_t pid = fork();
    if (pid != 0) return pid;
    for (int i = 0; i < count; ++i)
        if (CeNextStaxNumbers(kSalesKey, "AR") < 0) std::_Exit(2);
    FileCloseAllSlots();
    dbi_disconnect();
    std::_Exit(0);
}

TEST_P(TaxDocs, RunsAtOnceNeverShareANumber)
{
    constexpr int kRuns = 3, kEach = 15;
    two_stax_invoice(true, kSalesKey);
    FileCloseAllSlots();
    dbi_disconnect();
    pid_t pids[kRuns];
    for (pid_t &p : pids) ASSERT_GT(p = spawn_numbering(kEach), 0);
    for (pid_t p : pids) {
        int status = 0;
        waitpid(p, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    const auto docs = testco::stored_rows<CestaxaRec>(TABLE_CESTAXA);
    std::set<std::string> numbers;
    for (const auto &d : docs) numbers.insert(d.doc_no);
    constexpr int kTotal = kRuns * kEach * 2;
    EXPECT_EQ(docs.size(), static_cast<size_t>(kTotal));
    EXPECT_EQ(numbers.size(), docs.size());
    // Gapless from 42, and the counter holds the last one given.
    EXPECT_EQ(*numbers.begin(), "0000000042");
    char last[11];
    std::snprintf(last, sizeof last, "%010d", 41 + kTotal);
    EXPECT_EQ(*numbers.rbegin(), last);
    EXPECT_EQ(testco::key_value("CELASTSTAX"), last);
}

ORDFEED_ON_BOTH_BACKENDS(TaxDocs);

} // namespace
