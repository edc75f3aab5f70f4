// The print of a sales invoice batch, read back from its spooled report.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "file_text.h"
#include "cerecs.h"
#include "company_rows.h"
#include "filea.h"
#include "general.h"
#include "korprint.h"
#include "runstate.h"
#include "slrecs.h"
#include "syskeys_fake.h"
#include "tables.h"

namespace {

// Stores the rows of a sales invoice batch in a test company, prints the batch and looks through
// the text of the spooled report. A test builds its records with row(), stores them with put(),
// and gets the report back from print(), which also checks that the spool entry is closed and has
// the expected definition. The company and its USD currency are set up once for the suite, while
// SetUp empties the invoice table before each test. Texts placed by fill() are padded with blanks,
// cut at the width, and get no NUL.
void fill(char *field, size_t width, const char *text)
{
    std::memset(field, ' ', width);
    std::memcpy(field, text, std::strlen(text) < width ? std::strlen(text) : width);
}

class InvoiceBatchPrint : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        testco::use_shared_company();
        CencurRow c;
        std::memset(&c, 0, sizeof c);
        fill(c.first_currency, 3, "");
        fill(c.rate_year, 2, "");
        fill(c.second_currency, 3, "USD");
        fill(c.currency_type, 2, "");
        // Three decimals, so that the currency's setting can be told from the base one: 7.1234 in
        // USD has to print as 7.123, while 120.5 on the invoice without a currency prints as
        // 120.50.
        c.decimals = 3;
        testco::put_row(testco::table_path(TABLE_CENCUR), &c, sizeof c, "USD");
    }
    void SetUp() override
    {
        FileCloseAllSlots();
        fakekeys::reset_all();
        SetSysKeyReader(nullptr);
        testco::clear_table(testco::table_path(TABLE_SLINV));
    }
    void TearDown() override { FileCloseAllSlots(); }

    static SlinvRec row(const char *batch, const char *customer, const char *invoice, const char *currency)
    {
        SlinvRec r;
        // Amounts and codes that a test does not set stay zero or empty. fill() writes only the
        // given width, so a byte of a field beyond that width keeps its NUL.
        std::memset(&r, 0, sizeof r);
        fill(r.batch_no, 6, batch);
        fill(r.customer, 8, customer);
        fill(r.invoice_no, 10, invoice);
        std::snprintf(r.currency, sizeof r.currency, "%s", currency);
        std::snprintf(r.cust_name, sizeof r.cust_name, "Name of %s", customer);
        std::snprintf(r.reference, sizeof r.reference, "REF-%s", invoice);
        return r;
    }
    static void put(const SlinvRec &r)
    {
        char key[32];
        // The three parts are blank-padded and need not end in a NUL, so the precisions stop each
        // one at its width. The key is always 24 characters: B1, CUST1 and INV1 sit at places 0, 6
        // and 14.
        std::snprintf(key, sizeof key, "%.6s%.8s%.10s", r.batch_no, r.customer, r.invoice_no);
        testco::put_row(testco::table_path(TABLE_SLINV), &r, sizeof r, key);
    }
    static std::string print(const char *batch)
    {
        SlInvBatchPrint(FileHandle(TABLE_SLINV, 1), FileHandle(TABLE_CENCUR, 1), batch, 2);
        std::vector<SpoolEntry> spools(256);
        const int n = spool_list(spools.data(), (int)spools.size());
        EXPECT_GT(n, 0);
        // EXPECT_GT does not leave the function, so this return keeps an empty list from being
        // indexed at n - 1. The last entry listed is taken to be the report just printed.
        if (n <= 0) return "";
        EXPECT_STREQ(spools[n - 1].report_def, "b4ab0adc-0b50-4417-9468-cbe9097406b1");
        EXPECT_EQ(spools[n - 1].closed, 1);
        char path[512];
        EXPECT_EQ(spool_path(spools[n - 1].spool_id, path, sizeof path), 0);
        return testco::file_text(path);
    }
    static int count(const std::string &text, const std::string &what)
    {
        int n = 0;
        // The search goes on one character after the start of the last hit, so overlapping hits
        // count too: "aa" is found twice in "aaa".
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    }
};

TEST_F(InvoiceBatchPrint, OneInvoiceLineAndTheAnalysisLinesOfAllItsRows)
{
    SlinvRec a = row("B1", "CUST1", "INV1", "");
    a.amount = 120.5;
    // Codes 0 and 3 are filled with blank ones between them, so a print that stopped at the first
    // blank code would miss NL-FREIGHT.
    fill(a.nl_code_0, 17, "NL-SALES");
    fill(a.nl_code_3, 17, "NL-FREIGHT");
    a.value_0 = 100;
    a.value_3 = 20.5;
    std::snprintf(a.vat_code_0, sizeof a.vat_code_0, "S1");
    put(a);
    // A second row of the invoice: the invoice number is what joins them.
    SlinvRec a2 = row("B1", "CUST1A", "INV1", "");
    // The customer CUST1A gives this row a key of its own. It sorts between CUST1 and CUST2, so
    // the two rows of INV1 stay next to each other.
    fill(a2.nl_code_9, 17, "NL-EXTRA");
    a2.value_9 = 1.25;
    put(a2);
    SlinvRec b = row("B1", "CUST2", "INV2", "USD");   // all codes blank: no analysis line
    b.foreign_amount = 7.1234;
    put(b);
    // This row follows directly after batch B1 in key order, so the print has to notice the change
    // of batch and not run on to the end of the table.
    SlinvRec next = row("B2", "CUST3", "INV3", "");
    fill(next.nl_code_0, 17, "NL-NEXTBATCH");
    put(next);

    const std::string text = print("B1");
    EXPECT_EQ(count(text, "Sales Invoice Batch B1"), 1) << text;
    EXPECT_EQ(count(text, "REF-INV1"), 1) << text;   // one invoice line for the two rows
    EXPECT_EQ(count(text, "REF-INV2"), 1) << text;
    EXPECT_NE(text.find("NL-SALES"), std::string::npos) << text;
    EXPECT_NE(text.find("NL-FREIGHT"), std::string::npos) << text;
    EXPECT_NE(text.find("NL-EXTRA"), std::string::npos) << text;   // the last output of the print
    EXPECT_EQ(text.find("NL-NEXTBATCH"), std::string::npos) << text;
    EXPECT_EQ(text.find("INV3"), std::string::npos) << text;
    EXPECT_NE(text.find("120.50"), std::string::npos) << text;     // base decimals
    EXPECT_NE(text.find("20.50"), std::string::npos) << text;
    EXPECT_NE(text.find("Foreign amount 7.123"), std::string::npos) << text;   // the currency's decimals
    // No discount was set, so the value is zero. The three decimals belong to the USD invoice, and
    // the blank after them makes sure that no fourth digit follows.
    EXPECT_NE(text.find("Discount 0.000 "), std::string::npos) << text;
    EXPECT_EQ(count(text, "S1 "), 1) << text;
}

TEST_F(InvoiceBatchPrint, AnEmptyBatchPrintsOnlyTheHeader)
{
    // The only row belongs to a batch that sorts after B5, so a read for the first key from B5 on
    // would land on it and must not print it.
    put(row("B9", "CUST1", "INV9", ""));
    const std::string text = print("B5");
    EXPECT_NE(text.find("Sales Invoice Batch B5"), std::string::npos) << text;
    EXPECT_EQ(text.find("INV9"), std::string::npos) << text;
    EXPECT_EQ(text.find("REF-"), std::string::npos) << text;
}

} // namespace
