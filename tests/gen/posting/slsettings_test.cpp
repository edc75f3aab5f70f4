// Sales-ledger numbers and settings on both backends: free invoice batch
// numbers (two processes at once too), cash and refund batches, items and
// invoices of a customer, the cash-allocation setting and the bank table.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "../core/backend_company.h"
#include "child_process.h"
#include "company_rows.h"
#include "dbihdr.h"
#include "filea.h"
#include "general.h"
#include "fieldtext.h"
#include "korel.h"
#include "ledgeritems.h"
#include "runstate.h"
#include "slsettings.h"
#include "syskeys_fake.h"
#include "tables.h"

namespace {

// Each case starts with no projects installed, one fixed date, closed file slots and a reset run
// state. The cases then seed rows or keys and call fresh() before the code under test, so that it
// does not go on with handles or run state from before the seeding.
class SlSettings : public BackendCompany {
protected:
    fakekeys::Projects projects;
    void SetUp() override
    {
        BackendCompany::SetUp();
        // A skip or fatal failure in the base only leaves the base's SetUp, so it has to be asked
        // about here, or the seeding would go on without a company.
        if (IsSkipped() || HasFatalFailure()) return;
        projects.install({});
        setenv("ORDFEED_DATE", "10/02/26", 1);
        fresh();
    }
    void TearDown() override
    {
        unsetenv("ORDFEED_DATE");
        BackendCompany::TearDown();
    }
    static void fresh()
    {
        FileCloseAllSlots();
        ResetRunState();
    }
    // One range of four-digit invoice batch numbers from next to end.
    static void numbering(const char *next, const char *end)
    {
        // The range key is the numbering key padded with blanks to 20 characters, then the day
        // number of the start date as ten digits with leading zeros. "SLLASTINV" has nine
        // characters, so eleven blanks follow it.
        const std::string key = fieldtext::printed("%-20s%010d", "SLLASTINV", datchk("01/01/26"));
        testco::seed_rows("[ceirang.m]\nnumbering_key,description,date_check,prefix_length,number_width\n"
                          "SLLASTINV,Invoice batches,N,0,4\n"
                          "[ceirand.m]\nrange_key,exhaust_rule,range_code,prefix_text,next_number,end_number\n" +
                          testco::seed_value(key) + ",4,R1,," + next + "," + end + "\n");
        fresh();
    }
    static std::string next_batch()
    {
        // The handle is fetched on each call because fresh() closes every slot. Success is -1
        // here, not 1, and any other answer is turned into "none"; the buffer holds four digits
        // and the terminator.
        const int handle = FileHandle(TABLE_SLINV, 1);
        char number[5] = "";
        return SlNextInvoiceBatch(handle, number) == -1 ? number : "none";
    }
};

TEST_P(SlSettings, InvoiceBatchNumbersSkipBatchesThatHaveLines)
{
    // The range is 7 to 10, and 7, 8 and 10 have lines. The first call passes over 7 and 8 and
    // gives 9. No line is written for 9, so the second call finds no number only if the first one
    // moved the counter on.
    numbering("0007", "0010");
    testco::seed_rows("[slinv.m]\nbatch_no,customer,invoice_no\nSI0007,C1,INV1\nSI0008,C1,INV2\nSI0010,C2,INV3\n");
    fresh();
    EXPECT_EQ(next_batch(), "0009");
    EXPECT_EQ(next_batch(), "none") << "0010 is used and the range ends there";
}

TEST_P(SlSettings, TwoProcessesNeverTakeTheSameBatchNumber)
{
    numbering("0001", "9999");
    // Slots and connection are given up before the children start, so that each child opens its
    // own and neither shares a handle or a database session with the parent.
    FileCloseAllSlots();
    dbi_disconnect();
    std::vector<testco::LineWriter> writers;
    // Both writers are started before either is read, so that their requests can overlap.
    for (int p = 0; p < 2; ++p)
        writers.push_back(testco::spawn_line_writer([](int fd) {
            ResetRunState();
            for (int i = 0; i < 10; ++i) {
                const std::string n = next_batch();
                if (!testco::write_text(fd, n + "\n")) return 1;
            }
            return 0;
        }));
    std::vector<std::string> all;
    for (auto &w : writers) {
        // The output is read to its end before the wait, since a child blocked on a full pipe
        // would never exit.
        ASSERT_GE(w.pid, 0);
        for (const std::string &n : testco::drain(w.from)) all.push_back(n);
        int status = 0;
        waitpid(w.pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // Two writers with ten lines each make 20. A set of 20 proves that no line came twice, but a
    // single "none" would still pass that check, so it is counted separately below.
    ASSERT_EQ(all.size(), 20u);
    EXPECT_EQ(std::set<std::string>(all.begin(), all.end()).size(), 20u) << "a number given twice";
    EXPECT_EQ(std::count(all.begin(), all.end(), "none"), 0);
}

TEST_P(SlSettings, CashAndRefundBatchesExistByTheirPrefix)
{
    // The batch key starts with SC for cash or SR for refunds, followed by the four-digit number,
    // the account padded to eight characters and the reference padded to ten. The second argument
    // of the call picks the table: 0 for cash, 1 for refunds. A number used in one must not be
    // found in the other.
    testco::seed_rows("[slcash.m]\nbatch_key,page\nSC0001C1      REF1      ,/001\n"
                      "[slrefd.m]\nbatch_key,page\nSR0002C1      REF2      ,/001\n");
    fresh();
    EXPECT_EQ(SlCashOrRefundBatchExists("0001", 0), 1);
    EXPECT_EQ(SlCashOrRefundBatchExists("0001", 1), 0);
    EXPECT_EQ(SlCashOrRefundBatchExists("0002", 1), 1);
    EXPECT_EQ(SlCashOrRefundBatchExists("0002", 0), 0);
    EXPECT_EQ(SlCashOrRefundBatchExists("0003", 0), 0);
}

TEST_P(SlSettings, CashAndRefundNumbersComeFromTheirCounters)
{
    // The counters hold the last number given, so 0041 leads to 0042 for cash and 0007 to 0008 for
    // refunds. The second argument picks the counter, and taking a cash number leaves the refund
    // one alone.
    testco::seed_rows("[sysdir.m]\nkey_name,key_value\nSLLASTCSH,0041\nSLLASTCSHA,0041\nSLLASTREF,0007\nSLLASTREFA,0007\n");
    fresh();
    char number[5] = "";
    ASSERT_EQ(SlNextCashOrRefundBatch(number, 0, 1, 0), 1);
    EXPECT_STREQ(number, "0042");
    ASSERT_EQ(SlNextCashOrRefundBatch(number, 1, 1, 0), 1);
    EXPECT_STREQ(number, "0008");
}

TEST_P(SlSettings, AnItemOrAnUnpostedInvoiceOfTheCustomer)
{
    testco::seed_rows("[slitem.m]\naccount,item_ref\nC1,INV1\n"
                      "[slinv.m]\nbatch_no,customer,invoice_no\nSI0001,C2,INV9\nSI0002,C3,INV8\n");
    fresh();
    // The third argument adds the unposted invoices to the search; -1 means found and 0 not found.
    // An item on file is found without it.
    EXPECT_EQ(SlItemOrInvoiceExists("C1", "INV1", 0, 1), -1);
    EXPECT_EQ(SlItemOrInvoiceExists("C1", "INV2", 1, 1), 0);
    EXPECT_EQ(SlItemOrInvoiceExists("C2", "INV9", 0, 1), 0) << "invoices only when asked";
    EXPECT_EQ(SlItemOrInvoiceExists("C2", "INV9", 1, 1), -1);
    // INV9 is on file for C2 and C3 has only INV8, so customer and invoice number have to match on
    // the same row.
    EXPECT_EQ(SlItemOrInvoiceExists("C3", "INV9", 1, 1), 0) << "another customer's invoice";
}

TEST_P(SlSettings, TheCashAllocationSetting)
{
    // REVERSE turns on the enhanced setting as well, unless DA1308 is installed, when both are
    // off. ITEM stands apart from the other two.
    const struct {
        const char *value;
        bool da1308;
        int enhanced, reverse, item;
    } cases[] = {
        {"ENHANCED", false, 1, 0, 0}, {"REVERSE", false, 1, 1, 0}, {"REVERSE", true, 0, 0, 0},
        {"ITEM", false, 0, 0, 1},     {"NO", false, 0, 0, 0},
    };
    // What the switch needs beside itself.
    testco::seed_rows("[sysdir.m]\nkey_name,key_value\nCK_INSTAL,YES\nSLCREDGEN,YES\nOPSTATORD,YES\n");
    for (const auto &c : cases) {
        testco::set_key("SLCASHAUTO", c.value);
        // The project list is set for every case, also when empty, or DA1308 from the third case
        // would still be installed for the ITEM and NO cases.
        if (c.da1308) projects.install({"DA1308"});
        else projects.install({});
        fresh();
        EXPECT_EQ(IsSlCashAutoEnhanced(), c.enhanced) << c.value << c.da1308;
        EXPECT_EQ(IsSlCashAutoReverse(), c.reverse) << c.value << c.da1308;
        EXPECT_EQ(IsSlCashAutoItem(), c.item) << c.value << c.da1308;
    }
}

TEST_P(SlSettings, TheBankTableThroughItsHandle)
{
    testco::seed_rows("[slbank.m]\nbank_code\nB1\n");
    fresh();
    // With a first argument of 0 the call opens nothing and reports the handle as it stands, which
    // is -1 until ITEMS_OPEN has been used.
    EXPECT_EQ(SlBankHandle(0, 0), -1) << "closed";
    SlbankRec row{};
    EXPECT_EQ(SlBankRead("B1", 0, &row), 0) << "nothing read while closed";
    ASSERT_GE(SlBankHandle(ITEMS_OPEN, DBI_MODE_ENQUIRY), 0);
    // A read answers 1 for a row found and 0 otherwise, so a closed table and an unknown code look
    // the same to the caller.
    EXPECT_EQ(SlBankRead("B1", 0, &row), 1);
    EXPECT_STREQ(row.bank_code, "B1");
    EXPECT_EQ(SlBankRead("B2", 0, &row), 0);
    EXPECT_EQ(SlBankHandle(ITEMS_CLOSE, 0), -1);
}

TEST_P(SlSettings, TheCreditReferenceOfTheCustomerOrOfItsInvoiceCustomer)
{
    // C4 is invoiced through C2, whose reference is B2. C5 names C9, which has no row, so its own
    // A5 has to be used.
    testco::seed_rows("[slcust.m]\naccount,credit_ref,invoice_account\n"
                      "C1,A1,\nC2,B2,\nC3,A3,C3\nC4,A4,C2\nC5,A5,C9\n");
    const struct {
        const char *account, *setting, *expected;
    } cases[] = {
        {"C1", "INVOICE", "A1"},    // no invoice customer
        {"C3", "INVOICE", "A3"},    // invoiced through itself
        {"C4", nullptr, "A4"},      // missing setting: the delivery customer's
        {"C4", "DELIVERY", "A4"},
        {"C4", "INVOICE", "B2"},    // the invoice customer's
        {"C5", "INVOICE", "A5"},    // the invoice customer is not on file
    };
    for (const auto &c : cases) {
        // The key outlives a case, so a case without a setting has to drop it rather than leave it
        // unset.
        if (c.setting)
            testco::set_key("SLCREDREF", c.setting);
        else
            testco::drop_key("SLCREDREF");
        fresh();
        SlcustRec customer{};
        char key[FILE_KEY_LEN + 1];
        SlcustRecKey1(key, c.account);
        ASSERT_TRUE(FileRead(TABLE_SLCUST, 1, 'D', 1, key, 0, &customer, 0)) << c.account;
        // The setting is looked up once with -1 in place of a handle and once through an open
        // system-key handle; both ways must give the same reference.
        EXPECT_STREQ(SlCreditReference(-1, &customer), c.expected) << c.account << " " << (c.setting ? c.setting : "-");
        const int sysdir = FileHandle(TABLE_SYSDIR, 1);
        ASSERT_GE(sysdir, 0);
        EXPECT_STREQ(SlCreditReference(sysdir, &customer), c.expected) << "through a handle: " << c.account;
        EXPECT_EQ(SlCustomerTable(3, 0), -1) << "the shared customer handle is closed again";
    }
}

TEST_P(SlSettings, BankDetailsOfTheCustomerAndOfItsPaymentDetails)
{
    // Without DA0417 the customer's row needs both bank and account, and the payment details are
    // ignored. With it the account is not needed: the customer's bank is enough when there are no
    // payment details, and when there are, they must name a bank too.
    const struct {
        bool da0417;
        const char *bank, *account, *details;   // details: null for no payment-details row
        int expected;
    } cases[] = {
        {false, "SORT 10-20-30", "12345678", nullptr, -1},
        {false, "SORT 10-20-30", "", nullptr, 0},     // the account is wanted too
        {false, "", "12345678", nullptr, 0},
        {false, "SORT 10-20-30", "", "BANK1", 0},     // payment details count only with DA0417
        {true, "SORT 10-20-30", "", nullptr, -1},     // the bank alone without payment details
        {true, "SORT 10-20-30", "", "", 0},           // payment details without a bank
        {true, "SORT 10-20-30", "", "BANK1", -1},
        {true, "", "12345678", "BANK1", 0},           // the customer's bank is always wanted
    };
    for (const auto &c : cases) {
        // The conditional operator takes no bare brace lists, so both arms name their type.
        projects.install(c.da0417 ? std::initializer_list<const char *>{"DA0417"}
                                  : std::initializer_list<const char *>{});
        fresh();
        // The customer is built in memory and not put on file, as the check works on the row
        // passed to it.
        SlcustRec customer{};
        fieldtext::copy(customer.account, "C1");
        fieldtext::copy(customer.bank_detail_1, c.bank);
        fieldtext::copy(customer.bank_detail_2, c.account);
        EXPECT_EQ(SlHasBankDetails(&customer, c.details, 0), c.expected)
            << c.da0417 << " [" << c.bank << "] [" << c.account << "] [" << (c.details ? c.details : "none") << "]";
    }
}

// TEST_P cases do not run until their suite is instantiated, so a new suite needs such a line too.
ORDFEED_ON_BOTH_BACKENDS(SlSettings);

} // namespace
