// The sales invoice batch posting: the lines it writes (HEADER, the
// 247-column detail line, job-cost lines), a line split by a short code's
// shares, its totals; and on both backends a batch posted into items,
// customers and the nominal ledger, blocks of SLCOMMINV invoices, an empty
// batch, a failed nominal posting that keeps nothing, a run killed part way
// and rerun, and two processes posting one batch at once.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../core/backend_company.h"
#include "../nominal/nominal_company.h"
#include "child_process.h"
#include "currency_rows.h"
#include "fieldtext.h"
#include "letters_services.h"
#include "nlrecs.h"
#include "vatrecs.h"
#include "numbered.h"
#include "run_log.h"
#include "syskeys_fake.h"
#include "runstate.h"
#include "sales_posting_rows.h"
#include "slpost.h"
#include "table_rows.h"
#include "traced_reads.h"
#include "line_columns.h"

namespace {

// ---- the lines ----

SlNlLine sample_line()
{
    // Starts zeroed, so analysis[1] stays empty and summary stays 0. The column test relies on
    // both: columns 188-197 come out blank, and the project and expense are printed.
    SlNlLine l{};
    std::snprintf(l.account, sizeof l.account, "4000-100");
    std::snprintf(l.reference, sizeof l.reference, "INV0001");
    std::snprintf(l.date, sizeof l.date, "10/05/26");
    std::snprintf(l.text, sizeof l.text, "Widgets");
    l.base_amount = -123.45;
    l.currency_amount = -150.5;
    std::snprintf(l.period, sizeof l.period, "05");
    std::snprintf(l.year, sizeof l.year, "2026");
    std::snprintf(l.posting_date, sizeof l.posting_date, "11/05/26");
    std::snprintf(l.currency, sizeof l.currency, "EUR");
    l.rate = 1.219;
    std::snprintf(l.currency_text, sizeof l.currency_text, "*");
    std::snprintf(l.line_code, sizeof l.line_code, "V1");
    std::snprintf(l.analysis[0], sizeof l.analysis[0], "AN1");
    std::snprintf(l.analysis[2], sizeof l.analysis[2], "AN3");
    std::snprintf(l.project, sizeof l.project, "PROJ1");
    std::snprintf(l.expense, sizeof l.expense, "EXP1");
    return l;
}

TEST(SlNlLines, TheDetailLineHasItsColumns)
{
    // The two last arguments are not part of the line record: "04" lands in columns 98-99 and "01"
    // in 151-152, while the record's own period "05" goes to 96-97.
    SlNlLine l = sample_line();
    char text[SL_NL_LINE_SIZE];
    SlNlDetailLine(text, sizeof text, &l, "04", "01");
    const std::string s = text;
    // The size is the fixed width plus one byte for the newline, so a field that grew or shrank
    // shows here before any column is compared.
    ASSERT_EQ(s.size(), static_cast<size_t>(SL_NL_DETAIL_WIDTH) + 1);
    EXPECT_EQ(s.back(), '\n');
    const std::string no_reference(18, ' ');   // outlives the table that points into it
    const struct {
        size_t first, last;
        const char *value;
    } cases[] = {
        {1, 16, "4000-100        "},    {17, 26, "INV0001   "},          {27, 34, "10/05/26"},
        {35, 54, "Widgets             "}, {55, 74, "-123.45000          "}, {75, 92, no_reference.c_str()},
        {93, 93, "N"},                 {94, 95, "SI"},                  {96, 97, "05"},
        {98, 99, "04"},                {100, 119, "          -150.50000"}, {120, 139, "             0.00000"},
        {140, 147, "11/05/26"},        {148, 150, "EUR"},               {151, 152, "01"},
        {153, 172, "            1.219000"}, {173, 173, "O"},           {174, 174, "*"},
        {175, 177, "V1 "},             {178, 187, "AN1       "},        {188, 197, "          "},
        {198, 207, "AN3       "},      {208, 227, "PROJ1               "}, {228, 247, "EXP1                "},
    };
    // Positions count from 1 and include both ends. The ranges follow each other from 1 to 247
    // without a gap, so a field moved by one column fails its own case and those after it. The
    // base amount stands left-aligned in 55-74, but the currency amount and the rate stand
    // right-aligned in theirs.
    for (const auto &c : cases) EXPECT_EQ(columns(s, c.first, c.last), c.value) << c.first << "-" << c.last;
}

TEST(SlNlLines, AccountKeepsSixteenBytesAndAValueThatDoesNotFitIsRefused)
{
    SlNlLine l = sample_line();
    // The ASCII part is 15 bytes long, so a plain cut at 16 would keep the first half of the
    // two-byte character. The expected field is the 15 bytes and one space, and the reference
    // still begins at column 17.
    std::snprintf(l.account, sizeof l.account, "%s", "4000-100-200-30\xc3\x84");   // Ä takes bytes 16 and 17
    char text[SL_NL_LINE_SIZE];
    ASSERT_EQ(SlNlDetailLine(text, sizeof text, &l, "04", "01"), 0);
    EXPECT_EQ(columns(text, 1, 16), "4000-100-200-30 ");   // cut before the character, not inside it
    EXPECT_EQ(columns(text, 17, 26), "INV0001   ");
    std::snprintf(l.account, sizeof l.account, "%s", "4000-100");
    // The account is put back to a short one first, so the three-character currency type is the
    // one value left that does not fit. The refusal also empties the buffer, so a caller who
    // overlooks the -1 has no half-built line to write.
    EXPECT_EQ(SlNlDetailLine(text, sizeof text, &l, "04", "012"), -1);   // the currency type has two columns
    EXPECT_STREQ(text, "");
}

TEST(SlNlLines, SummaryLinesCarryNoProjectOrExpense)
{
    SlNlLine l = sample_line();
    // The sample still has PROJ1 and EXP1 in it, so the forty blanks come from the summary flag
    // and not from empty fields.
    l.summary = 1;
    char text[SL_NL_LINE_SIZE];
    SlNlDetailLine(text, sizeof text, &l, "05", "01");
    EXPECT_EQ(columns(text, 208, 247), std::string(40, ' '));
}

TEST(SlNlLines, HeaderLinesOfBothKinds)
{
    char text[256];
    // The description is longer than its twenty columns and is cut to "Sales invoice postin". The
    // kind 'T' leaves column 46 blank, and the 0 with an empty name leaves the fifteen columns
    // from 59 blank.
    SlNlHeaderLine(text, sizeof text, "B00001", "12/05/26", "Sales invoice posting", 'T', "GRP1", 0, "");
    std::string s = text;
    EXPECT_EQ(columns(s, 1, 6), "HEADER");
    EXPECT_EQ(columns(s, 7, 16), "B00001    ");
    EXPECT_EQ(columns(s, 17, 24), "12/05/26");
    EXPECT_EQ(columns(s, 25, 44), "Sales invoice postin");
    EXPECT_EQ(columns(s, 45, 48), "Y Y ");
    EXPECT_EQ(columns(s, 49, 58), "GRP1      ");
    EXPECT_EQ(columns(s, 59, 73), std::string(15, ' '));
    // With the flag at 1 the last field is filled: LINK, then the name padded to eight characters,
    // then 814, which makes the fifteen columns 59-73.
    SlNlHeaderLine(text, sizeof text, "B00001", "12/05/26", "x", 'N', "GRP1", 1, "acme");
    s = text;
    EXPECT_EQ(columns(s, 45, 48), "YNY ") << "an N file says so in column 46";
    EXPECT_EQ(columns(s, 59, 73), "LINKacme    814");
}

TEST(SlNlLines, JobCostLineKeepsLongValuesWhole)
{
    char text[256];
    // The text is cut to its twenty columns, the amount keeps its sign and is right-aligned with
    // five decimals, and the customer and invoice share columns 90-109 with ten columns each.
    SlJobCostLine(text, sizeof text, "JOB1", "COST1", "10/05/26", "A text longer than twenty", -12.5, "C1", "INV1");
    const std::string s = text;
    EXPECT_EQ(columns(s, 1, 10), "JOB1      ");
    EXPECT_EQ(columns(s, 11, 20), "COST1     ");
    EXPECT_EQ(columns(s, 21, 28), "10/05/26");
    EXPECT_EQ(columns(s, 29, 48), "A text longer than t");
    EXPECT_EQ(columns(s, 49, 49), "R");
    EXPECT_EQ(columns(s, 50, 69), std::string(20, ' '));
    EXPECT_EQ(columns(s, 70, 89), "           -12.50000");
    EXPECT_EQ(columns(s, 90, 109), "C1        INV1      ");
    // The job code is one character longer than its ten columns. It is written whole, which pushes
    // the rest of the line one column to the right, so column positions hold only for codes that
    // fit.
    SlJobCostLine(text, sizeof text, "JOB-CODE-11", "C", "10/05/26", "t", 1, "C1", "I");
    EXPECT_EQ(std::string(text).substr(0, 11), "JOB-CODE-11") << "a minimum width, not a cut";
}

TEST(SlSplit, SharesOfAShortCodeAddUpExactly)
{
    // The last share is what the others leave, not its own rounded percentage: 33% of 10.01 gives
    // 3.30 twice, and 10.01 - 6.60 = 3.41, where 34% alone would round to 3.40. For 0.05 the first
    // two shares round up to 0.02, so the last gets 0.01.
    const struct {
        double line;
        std::vector<double> percents, shares;
    } cases[] = {
        {10.01, {33, 33, 34}, {3.30, 3.30, 3.41}},
        {-10.01, {33, 33, 34}, {-3.30, -3.30, -3.41}},
        {100, {50, 50}, {50, 50}},
        {0.05, {33.3, 33.3, 33.4}, {0.02, 0.02, 0.01}},
    };
    for (const auto &c : cases) {
        // One state serves all shares of one line. It carries what was given out from call to
        // call, so the shares must be asked for in order, with the first one flagged.
        SlSplitState state{};
        double sum_currency = 0, sum_base = 0;
        for (size_t k = 0; k < c.percents.size(); ++k) {
            double currency = 0, base = 0;
            // The base amount is twice the currency amount, so the two are rounded separately and
            // each has to add up to its own total.
            SlSplitShare(&state, k == 0, c.line, c.line * 2, c.percents[k], 2, 2, &currency, &base);
            EXPECT_NEAR(currency, c.shares[k], 1e-9) << c.line << " share " << k;
            sum_currency += currency;
            sum_base += base;
        }
        // A sum that missed the line by a penny would leave the nominal postings of a split line
        // out of balance with the line itself.
        EXPECT_NEAR(sum_currency, c.line, 1e-9);
        EXPECT_NEAR(sum_base, c.line * 2, 1e-9);
    }
}

TEST(SlTotals, NetAmountAndTheRunsSums)
{
    SlPostingTotals block, run;
    // A block number given as 0 or more is taken as it is. With -1 the number is worked out from
    // the two last arguments: 1 for a first block, otherwise the counter plus one, so a counter of
    // 4 gives block 5.
    SlPostingTotalsReset(&run, 3, 1, 0);
    EXPECT_EQ(run.block, 3) << "the run totals carry the number of blocks";
    EXPECT_EQ(run.pr_done, -1);
    EXPECT_EQ(run.pr_checks_passed, -1);
    SlPostingTotalsReset(&block, -1, 0, 4);
    EXPECT_EQ(block.block, 5) << "a later block: the counter plus one";
    SlPostingTotalsReset(&block, -1, 1, 4);
    EXPECT_EQ(block.block, 1);
    block.invoices = 2;
    block.errors = 1;
    block.nl_lines = 5;
    block.total_amount = 120;
    block.total_vat = 20;
    block.total_tax = 5;
    // Added twice to show that the run's sums grow with each block and are not replaced by the
    // latest one: 2 invoices become 4, and 120 becomes 240.
    SlPostingTotalsAdd(&run, &block);
    SlPostingTotalsAdd(&run, &block);
    EXPECT_EQ(run.invoices, 4);
    EXPECT_EQ(run.errors, 2);
    EXPECT_DOUBLE_EQ(run.total_amount, 240);
    // The net is worked out when the totals are formatted: 120 - 20 VAT = 100 here, and 120 - 20 -
    // 5 = 95 when the flag also takes off the tax. Amounts are right-aligned in 20 characters,
    // counts in 10.
    SlPostingTotalsFormat(&block, 0);
    EXPECT_STREQ(block.net_text, "           100.00000");
    EXPECT_STREQ(block.invoices_text, "         2");
    SlPostingTotalsFormat(&block, 1);
    EXPECT_STREQ(block.net_text, "            95.00000") << "less the withholding tax";
}

TEST(SlLetterReference, EveryOtherCharacterUpToEight)
{
    const struct {
        const char *field, *reference;
    } cases[] = {{"A1B2C3D4E5F6G7H8", "ABCDEFGH"}, {"A1B", "AB"}, {"", ""}, {"X", "X"}, {"A1B2C3D4E5F6G7H8I9", "ABCDEFGH"}};
    for (const auto &c : cases) {
        // Filled with z so that a missing terminator shows: "A1B" would then read "ABzzzzzz". The
        // buffer has room for eight characters and the terminator, so the 18-character field must
        // stop at eight although a ninth character could be taken from it.
        char out[9] = "zzzzzzzz";
        EveryOtherChar(out, c.field);
        EXPECT_STREQ(out, c.reference) << c.field;
    }
}

// ---- runs on a company ----

using nominal_test::ledger_keys;
using nominal_test::master;
using nominal_test::put_master;

using slrows::customer;
using slrows::invoice;

// Builds a small company on the backend under test and posts batches into it. A test seeds rows,
// calls fresh(), posts, and then reads the stored rows and the system log. The fresh() between the
// steps matters: it closes the file slots and resets the run state, so that a posting or a check
// does not go on with what the step before left open.
class SlPosting : public BackendCompany {
protected:
    void SetUp() override
    {
        BackendCompany::SetUp();
        // A skip or a fatal failure in the base set-up returns only from that function. Without
        // this check the seeding would go on with a company that was not made.
        if (IsSkipped() || HasFatalFailure()) return;
        setenv("SLEEP", "1", 1);
        setenv("VATREG", "NO", 1);
        // SLNLPOST YES makes each posting go on into the nominal ledger; tests about other things
        // set it to NO. SLINVPOST starts as NO because one test checks that a posting turns it to
        // YES.
        testco::seed_rows(ledger_keys("SLPERIOD,05\nSLYEAR,26\nSLCURRTYPE,01\nNL_INSTAL,YES\nSLNLPOST,YES\n"
                                      "SLCONTPOST,ITEM\nSLINVPOST,NO\n") +
                          testco::kPoundEuroMaster);
        // The accounts the test invoices post to must be on file here. 3000-100 must stay out of
        // the list, since the test of a failed nominal posting counts on its absence.
        for (const char *code : {"1100", "1100-100", "4000", "4000-100", "2200", "2200-100", "9999", "9999-999"})
            put_master(code);
        slrows::control_account("1100-100");
        customer("C1");
        customer("C2");
        fresh();
    }
    void TearDown() override
    {
        // The environment belongs to the whole test process, so a kill hook left set could reach
        // the posting of a later test.
        unsetenv("ORDFEED_TEST_KILL_SL_AFTER_INVOICE");
        unsetenv("SLEEP");
        unsetenv("VATREG");
        BackendCompany::TearDown();
    }
    static void fresh()
    {
        FileCloseAllSlots();
        ResetRunState();
    }
    static int post(const char *batch)
    {
        // The empty string takes the whole batch and not one invoice, and the final 1 posts
        // without asking at the form. The result is 0 even when invoices were passed over, so a
        // test that needs all of them posted has to check unposted() as well.
        const int result = SlPostChargeInvoices(batch, "", 0, "sl", 1);
        fresh();
        return result;
    }

    template <typename Rec>
    static std::vector<Rec> rows(int table)
    {
        return testco::stored_rows<Rec>(table);
    }
    static std::vector<SlitemRec> items() { return rows<SlitemRec>(TABLE_SLITEM); }
    static int unposted()
    {
        // Counts stored pages, not invoices, and in every batch: an invoice of two pages counts as
        // two until it is posted.
        int n = 0;
        for (const SlinvRec &r : rows<SlinvRec>(TABLE_SLINV)) n += r.posting_ind[0] == 'N';
        return n;
    }
    static SlcustRec customer_row(const char *code)
    {
        SlcustRec c{};
        // Customer keys are eight characters, padded with spaces. A missing row fails the test
        // without stopping it, and the caller then gets a zeroed record.
        char key[16];
        std::snprintf(key, sizeof key, "%-8.8s", code);
        EXPECT_TRUE(testco::row_exists(testco::table_path(TABLE_SLCUST), key, &c, sizeof c));
        return c;
    }
    static std::string system_log()
    {
        // Reads the whole log from the start of the test's company; if there is no log yet, the
        // text is empty. A test that posts more than once notes the size beforehand and looks only
        // at what follows.
        std::ifstream in(std::string(Get_wdname()) + "/log/system.log");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // The "Invoices posted" counts of the totals reports, in print order.
    static std::vector<int> printed_counts()
    {
        std::vector<int> out;
        std::istringstream in(system_log());
        std::string line;
        while (std::getline(in, line)) {
            const size_t at = line.find("Invoices posted");
            // The label is 15 characters long, and atoi skips the spaces between it and the count.
            if (at != std::string::npos) out.push_back(std::atoi(line.substr(at + 15).c_str()));
        }
        return out;
    }
    // The ledgers agree: the control account holds the items' gross, the
    // sales and VAT accounts the lines.
    void expect_ledgers_agree()
    {
        // Holds only for invoices of one page whose lines all have an account. A default invoice
        // gives an item of 120, with 120 on 1100-100, -100 on 4000-100 and -20 on 2200-100. An
        // item takes its gross from the first page, while the nominal ledger takes the lines of
        // every page, so the two differ for longer invoices.
        double gross = 0;
        for (const SlitemRec &i : items()) gross += i.base_value;
        EXPECT_DOUBLE_EQ(master("1100-100").current_balance, gross);
        EXPECT_DOUBLE_EQ(master("4000-100").current_balance + master("2200-100").current_balance, -gross);
    }
    // Posts the batch in a child that ends as the hook says; its status.
    int post_in_child(const char *batch, const char *kill_at)
    {
        // Closed before the child starts, so that parent and child do not share open file slots.
        // The child also resets the run state it inherits.
        FileCloseAllSlots();
        // The hook's value says where the child dies: a number stops it after that many invoices,
        // and "nominal" stops it after the nominal posting. The wait status comes back, so the
        // caller can tell a kill from a normal exit.
        const int status = testco::status_of_child("ORDFEED_TEST_KILL_SL_AFTER_INVOICE", kill_at, [batch] {
            ResetRunState();
            return SlPostChargeInvoices(batch, "", 0, "sl", 1) == 0;
        });
        fresh();
        return status;
    }
};

TEST_P(SlPosting, AnEmptyBatchIsABatchFileError)
{
    // An invoice in the next batch makes sure that the search for B00001 stops at the end of its
    // own batch and does not run on into B00002.
    invoice("B00002", "C1", "INV1");
    fresh();
    const long from = testco::run_log_size();
    EXPECT_EQ(post("B00001"), -1);
    EXPECT_EQ(testco::run_log_count(from, "Batch B00001 has no invoices to post"), 1);
    EXPECT_TRUE(items().empty());
    EXPECT_EQ(unposted(), 1) << "the other batch is left alone";
}

TEST_P(SlPosting, ABatchBecomesItemsCustomerTotalsAndNominalPostings)
{
    invoice("B00001", "C1", "INV1", 1, {{"4000-100", 100}, {"2200-100", 20, 'V'}}, "N", "10/05/26");
    // The second page adds 50 to the nominal ledger only: the item keeps the first page's 120, and
    // the customer's total takes 100 for this invoice.
    invoice("B00001", "C1", "INV1", 2, {{"4000-100", 50}});
    // The line of 99 has no account. It counts in the invoice's gross of 111 and in the customer's
    // net of 109, but no nominal account receives it, so 4000-100 gets just 10 from this invoice.
    invoice("B00001", "C1", "INV2", 1, {{"4000-100", 10}, {"", 99}, {"2200-100", 2, 'V'}}, "N", "12/05/26");
    invoice("B00001", "C2", "INV3");
    invoice("B00001", "C2", "INV4", 1, {{"4000-100", 7}}, "Y");
    fresh();
    ASSERT_EQ(post("B00001"), 0) << system_log();
    const std::vector<SlitemRec> posted = items();
    ASSERT_EQ(posted.size(), 3u) << "an invoice already posted is passed over";
    std::map<std::string, SlitemRec> by_ref;
    // Looking up a reference that was not posted would add a zeroed record to the map, which then
    // fails on its values. The size check above comes first so that a missing item is reported as
    // such.
    for (const SlitemRec &i : posted) by_ref[fieldtext::trimmed(i.item_ref)] = i;
    EXPECT_DOUBLE_EQ(by_ref["INV1"].base_value, 120) << "the first page's gross";
    EXPECT_DOUBLE_EQ(by_ref["INV1"].vat_base, 20) << "the VAT lines of every page";
    EXPECT_EQ(fieldtext::trimmed(by_ref["INV1"].doc_type), "INV");
    EXPECT_EQ(fieldtext::trimmed(by_ref["INV1"].status), "O");
    EXPECT_EQ(fieldtext::trimmed(by_ref["INV1"].control_account), "1100-100");
    EXPECT_EQ(unposted(), 0) << "every page of every invoice marked posted";

    // Two invoices of one customer: one entry, the sum of their nets, the
    // date of the later one.
    const SlcustRec c1 = customer_row("C1");
    // The two nets are 100 and 109, so both totals stand at 209.
    EXPECT_DOUBLE_EQ(c1.sales_total_1, (120 - 20) + (111 - 2));
    EXPECT_DOUBLE_EQ(c1.sales_total_2, c1.sales_total_1);
    EXPECT_EQ(fieldtext::trimmed(c1.last_invoice), "12/05/26");
    EXPECT_DOUBLE_EQ(customer_row("C2").sales_total_1, 100);

    // The nominal ledger: each line on its account (pages 1 and 2 both), the
    // invoices' totals on the control account.
    EXPECT_DOUBLE_EQ(master("4000-100").current_balance, -(100 + 50 + 10 + 100));
    EXPECT_DOUBLE_EQ(master("2200-100").current_balance, -(20 + 2 + 20));
    // This is 302, the opposite of the -260 and -42 above, so the nominal ledger balances. The
    // items add up to 351 (120 + 111 + 120), which is why expect_ledgers_agree() is not used here.
    EXPECT_DOUBLE_EQ(master("1100-100").current_balance, 100 + 50 + 20 + 10 + 2 + 100 + 20);
    EXPECT_EQ(testco::key_value("SLINVPOST").substr(0, 3), "YES");
    EXPECT_EQ(printed_counts(), std::vector<int>{3});

    // The batch still has its invoices, all marked posted, so the result is 0. A batch without any
    // invoices gives -1 instead.
    ASSERT_EQ(post("B00001"), 0) << "a second run finds nothing to post";
    EXPECT_EQ(items().size(), 3u);
    EXPECT_DOUBLE_EQ(customer_row("C1").sales_total_1, c1.sales_total_1);
}

TEST_P(SlPosting, SlcomminvThreeWithSevenInvoicesRunsBlocksOfThreeThreeAndOne)
{
    testco::set_key("SLCOMMINV", "3");
    // Odd numbers go to C1 and even ones to C2. In key order the batch is therefore INV1, INV3,
    // INV5, INV7 of C1 and then INV2, INV4, INV6 of C2, so the second block runs across both
    // customers.
    for (int i = 1; i <= 7; ++i) invoice("B00001", i % 2 ? "C1" : "C2", ("INV" + std::to_string(i)).c_str());
    fresh();
    int handle = -1;
    scr_script_push("F9");   // the first block asks; the later ones go on
    // Here -1 does not mean a failure as it does for SlPostChargeInvoices: the checks below find
    // all seven invoices posted. The rows and reports show success, not the result.
    EXPECT_EQ(SlPostInvoiceBlocks("B00001", "", 0, "sl", nullptr, &handle), -1);
    fresh();
    EXPECT_EQ(items().size(), 7u);
    EXPECT_EQ(unposted(), 0);
    // Each block's report, then the run's; the batch is in key order,
    // customer by customer.
    EXPECT_EQ(printed_counts(), (std::vector<int>{3, 3, 1, 7})) << system_log();
    const std::string log = system_log();
    EXPECT_NE(log.find("Batch B00001 invoices C1 INV1 to C1 INV5"), std::string::npos) << log;
    EXPECT_NE(log.find("Batch B00001 invoices C1 INV7 to C2 INV4"), std::string::npos) << log;
    EXPECT_NE(log.find("Batch B00001 invoices C2 INV6 to C2 INV6"), std::string::npos) << log;
    expect_ledgers_agree();
}

TEST_P(SlPosting, AFailedNominalPostingKeepsNothingOfTheBatch)
{
    // This invoice could be posted by itself. It is here to show that one bad account in the batch
    // also takes back the good invoice's item, customer total and nominal lines.
    invoice("B00001", "C1", "INV1");
    invoice("B00001", "C2", "INV2", 1, {{"3000-100", 100}});   // no such nominal account
    fresh();
    EXPECT_EQ(post("B00001"), -1);
    EXPECT_TRUE(items().empty()) << "the sales ledger is not kept without its nominal postings";
    EXPECT_EQ(unposted(), 2);
    EXPECT_DOUBLE_EQ(customer_row("C1").sales_total_1, 0);
    EXPECT_DOUBLE_EQ(master("1100-100").current_balance, 0);
    EXPECT_NE(system_log().find("Nominal posting failed"), std::string::npos) << system_log();
}

TEST_P(SlPosting, InvoicesPassedOverOrReported)
{
    customer("C3", -1);   // a credit limit of -1 is reported on every invoice
    invoice("B00001", "C3", "INV1");
    invoice("B00001", "NOCUST", "INV2");
    invoice("B00001", "C1", "INV3");
    fresh();
    SlitemRec taken{};   // INV3 is already an item of C1
    // The planted item has the same customer and reference as the third invoice, and both go into
    // its key. With another customer it would not be a duplicate, since references are told apart
    // by account.
    fieldtext::fill(taken.account, "C1");
    std::snprintf(taken.item_ref, sizeof taken.item_ref, "%-10.10s", "INV3");
    char key[SLITEM_M_KEY1_LEN + 1];
    SlitemRecKey1(key, taken.account, taken.item_ref);
    testco::put_row(testco::table_path(TABLE_SLITEM), &taken, sizeof taken, key);
    const long from = testco::run_log_size();
    // Passing invoices over is not a failure of the run: the result is 0, and the log and the rows
    // left unposted tell what happened.
    ASSERT_EQ(post("B00001"), 0);
    EXPECT_EQ(items().size(), 2u) << "INV1 posted, INV3's item was there before";
    EXPECT_EQ(testco::run_log_count(from, "Customer NOCUST is not on file"), 1);
    EXPECT_EQ(unposted(), 2) << "the passed-over invoices wait for the next run";
    const std::string log = system_log();
    EXPECT_NE(log.find("customer C3       over its credit limit"), std::string::npos) << log;
    EXPECT_NE(log.find("invoice INV3       of customer C1       is already"), std::string::npos) << log;
    EXPECT_EQ(testco::run_log_count(from, "Some invoices were not posted"), 1) << testco::run_log_since(from);
    EXPECT_NE(log.find("Errors                        2"), std::string::npos)
        << "the missing customer counted with the duplicate: " << log;
}

TEST_P(SlPosting, ARunKilledPartWayPostsNothingAndTheRerunPostsEachInvoiceOnce)
{
    for (int i = 1; i <= 4; ++i) invoice("B00001", i % 2 ? "C1" : "C2", ("INV" + std::to_string(i)).c_str());
    fresh();
    // SIGKILL cannot be caught, so the child runs no clean-up of its own. Whatever it wrote before
    // the kill has to vanish because it was never committed.
    const int status = post_in_child("B00001", "2");
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    EXPECT_TRUE(items().empty());
    EXPECT_EQ(unposted(), 4);
    EXPECT_DOUBLE_EQ(master("1100-100").current_balance, 0);

    // The later kill point comes when the nominal postings have been made as well, so it shows
    // that both ledgers are kept or dropped together.
    const int after_nominal = post_in_child("B00001", "nominal");
    ASSERT_TRUE(WIFSIGNALED(after_nominal) && WTERMSIG(after_nominal) == SIGKILL) << after_nominal;
    EXPECT_TRUE(items().empty()) << "killed after the nominal posting, before the commit";
    EXPECT_DOUBLE_EQ(master("1100-100").current_balance, 0);

    ASSERT_EQ(post("B00001"), 0);
    EXPECT_EQ(items().size(), 4u);
    EXPECT_EQ(unposted(), 0);
    expect_ledgers_agree();
    // One more run over the finished batch must change nothing. A doubled posting would show as
    // extra items or as balances that no longer match them.
    ASSERT_EQ(post("B00001"), 0);
    EXPECT_EQ(items().size(), 4u);
    expect_ledgers_agree();
}

TEST_P(SlPosting, TwoProcessesPostingOneBatchPostEachInvoiceOnce)
{
    constexpr int kInvoices = 8;
    for (int i = 1; i <= kInvoices; ++i)
        invoice("B00001", i % 2 ? "C1" : "C2", ("INV" + std::to_string(i)).c_str());
    FileCloseAllSlots();
    // The children must not inherit the parent's database connection: two processes using one
    // connection would mix up their traffic. Each child opens its own.
    dbi_disconnect();
    std::vector<testco::LineWriter> writers;
    for (int p = 0; p < 2; ++p)
        writers.push_back(testco::spawn_line_writer([](int fd) {
            ResetRunState();
            const int result = SlPostChargeInvoices("B00001", "", 0, "sl", 1);
            testco::write_text(fd, std::to_string(result) + "\n");
            return 0;
        }));
    testco::drain_all(writers);
    fresh();
    // A process may leave invoices that the other one held, so a remainder is allowed and one more
    // run must finish it. The children's own results are not checked for the same reason.
    if (unposted() > 0) {
        ASSERT_EQ(post("B00001"), 0) << "what one left while the other held it";
    }
    EXPECT_EQ(items().size(), static_cast<size_t>(kInvoices));
    EXPECT_EQ(unposted(), 0);
    // Four invoices of 100 net each give 400. An invoice posted by both processes would raise this
    // total even if its item was stored once.
    EXPECT_DOUBLE_EQ(customer_row("C1").sales_total_1, 100.0 * kInvoices / 2);
    EXPECT_DOUBLE_EQ(customer_row("C2").sales_total_1, 100.0 * kInvoices / 2);
    expect_ledgers_agree();
}

TEST_P(SlPosting, TheScreenPostsOnF9AndLeavesTheBatchOnF1)
{
    invoice("B00001", "C1", "INV1");
    fresh();
    // The final 0 in the call makes the posting ask at its form, so a key has to be scripted
    // first. F1 gives -1 and leaves the invoice unposted for the second half of the test.
    scr_script_push("F1");
    EXPECT_EQ(SlPostChargeInvoices("B00001", "", 0, "sl", 0), -1);
    fresh();
    EXPECT_TRUE(items().empty());
    EXPECT_GE(scr_log_find("F9 post the batch, F1 abandon", 0), 0);

    // Cleared so that the search for the total below sees only the second posting's screens.
    scr_log_clear();
    // F9 starts the posting, and RETURN answers the totals that wait on the screen afterwards.
    scr_script_push("F9,RETURN");
    EXPECT_EQ(SlPostChargeInvoices("B00001", "", 0, "sl", 0), 0);
    fresh();
    EXPECT_EQ(items().size(), 1u);
    EXPECT_GE(scr_log_find("120.00000", 0), 0) << "the totals on the form";
}

TEST_P(SlPosting, ControlLinesPerInvoiceOrPerBatch)
{
    const struct {
        const char *method;
        size_t control_lines;
    } cases[] = {{"ITEM", 2}, {"BATCH", 1}};
    for (const auto &c : cases) {
        // Emptied for each method, so that the count below holds only the control lines of this
        // batch and not those of the one before.
        testco::clear_table(testco::table_path(TABLE_NLTRAN));
        testco::set_key("SLCONTPOST", c.method);
        const std::string batch = std::string("B") + c.method;
        invoice(batch.c_str(), "C1", (std::string(c.method) + "1").c_str());
        invoice(batch.c_str(), "C1", (std::string(c.method) + "2").c_str());
        fresh();
        ASSERT_EQ(post(batch.c_str()), 0) << c.method;
        // A result of 0 does not prove that both invoices were posted, and an invoice passed over
        // would also lower the number of control lines.
        ASSERT_EQ(unposted(), 0) << c.method;
        size_t control = 0;
        for (const NltranRec &t : rows<NltranRec>(TABLE_NLTRAN))
            control += fieldtext::trimmed(t.posting_code, sizeof t.posting_code) == "1100-100";
        EXPECT_EQ(control, c.control_lines) << c.method;
    }
}

TEST_P(SlPosting, ItemStatusTypeAndTheCreditChecks)
{
    testco::set_key("SLNLPOST", "NO");
    testco::set_key("SLCLOSZERO", "YES");
    customer("C3", -1);
    // Neither invoice has a VAT line, so the amount is the whole gross: 0 closes the item at once,
    // and -50 makes it a credit note that stays open.
    invoice("B00001", "C3", "ZERO", 1, {{"4000-100", 0}});
    invoice("B00001", "C3", "CREDIT", 1, {{"4000-100", -50}});
    fresh();
    ASSERT_EQ(post("B00001"), 0);
    std::map<std::string, SlitemRec> by_ref;
    for (const SlitemRec &i : items()) by_ref[fieldtext::trimmed(i.item_ref)] = i;
    ASSERT_EQ(by_ref.size(), 2u);
    EXPECT_EQ(fieldtext::trimmed(by_ref["ZERO"].status), "C") << "nothing to pay, SLCLOSZERO YES";
    EXPECT_EQ(fieldtext::trimmed(by_ref["CREDIT"].status), "O");
    EXPECT_EQ(fieldtext::trimmed(by_ref["CREDIT"].doc_type), "CRN");
    const std::string log = system_log();
    EXPECT_NE(log.find("invoice ZERO"), std::string::npos) << "a credit limit of -1 is always reported: " << log;
    EXPECT_EQ(log.find("invoice CREDIT"), std::string::npos) << "a credit note is never checked: " << log;
}

TEST_P(SlPosting, ACustomerDeletedDuringTheRunIsCountedMissing)
{
    testco::set_key("SLNLPOST", "NO");
    invoice("B00001", "C1", "INV1");
    invoice("B00001", "C2", "INV2");
    fresh();
    // C2 goes once its invoice is read, before the customers are updated.
    testco::erase_row(testco::table_path(TABLE_SLCUST), "C2      ");
    fresh();
    const long from = testco::run_log_size();
    ASSERT_EQ(post("B00001"), 0);
    EXPECT_EQ(items().size(), 2u);
    EXPECT_DOUBLE_EQ(customer_row("C1").sales_total_1, 100) << "the other customers are still updated";
    EXPECT_EQ(testco::run_log_count(from, "Customer C2 not found"), 1);
    EXPECT_NE(system_log().find("Accounts missing              1"), std::string::npos) << system_log();
}

// VAT protocols: each invoice with a register takes the register's next
// number; a "C" invoice naming the register twice takes it for both, one
// naming two registers a number of each; a register that cannot give one
// leaves the invoice unposted and printed.
TEST_P(SlPosting, VatProtocolNumbersOfTheInvoicesRegisters)
{
    fakekeys::Projects projects;
    projects.install({"DA0370"});
    // VA1 stands at 7 and VA2 at 20. The batch is posted in key order, so VA1 gives 8, 9 and 10 to
    // INV1, INV2 and INV3, and INV3 also takes 21 from VA2. VZZ is not seeded, so INV5 cannot get
    // its second number.
    testco::seed_rows("[ceregs.m]\nreg_code,description,type,normal_reg\nVA1,Sales,N,\nVA2,Normal,N,\n"
                      "\n[cevprot.m]\nreg_code,last_number\nVA1,0000000007\nVA2,0000000020\n");
    const struct {
        const char *customer, *number, *reg, *type, *normal;
        const char *protocol;  // null: not posted
    } cases[] = {
        {"C1", "INV1", "VA1", "N", "", "0000000008"},
        {"C1", "INV2", "VA1", "C", "VA1", "0000000009"},
        {"C2", "INV3", "VA1", "C", "VA2", "0000000010"},
        {"C2", "INV4", "", "", "", ""},
        {"C2", "INV5", "VA1", "C", "VZZ", nullptr},
    };
    for (const auto &c : cases) {
        SlinvX x{};
        fieldtext::copy(x.vat_register, c.reg);
        fieldtext::copy(x.vat_type, c.type);
        fieldtext::copy(x.normal_register, c.normal);
        ASSERT_TRUE(slrows::invoice_with_extension("B00001", c.customer, c.number, x)) << *Geterrcode();
    }
    fresh();
    ASSERT_EQ(post("B00001"), 0) << system_log();
    std::map<std::string, SlitemX> posted;
    for (const SlitemRec &i : items()) {
        // items() gives only the base records. The protocol number and the register are in the
        // item's extension, so each item is read again by its key together with that extension.
        char key[SLITEM_M_KEY1_LEN + 1];
        SlitemRecKey1(key, i.account, i.item_ref);
        SlitemRec base{};
        SlitemX x{};
        SelectExtensions(TABLE_SLITEM, -1);
        ASSERT_TRUE(FileReadX(TABLE_SLITEM, 1, -1, 'D', 1, key, 0, &base, &x, 0, sizeof base, sizeof x));
        posted[fieldtext::trimmed(i.item_ref)] = x;
    }
    fresh();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.number);
        if (!c.protocol) {
            EXPECT_EQ(posted.count(c.number), 0u);
            continue;
        }
        ASSERT_EQ(posted.count(c.number), 1u);
        EXPECT_EQ(fieldtext::trimmed(posted[c.number].vat_protocol), c.protocol);
        EXPECT_EQ(fieldtext::trimmed(posted[c.number].vat_register), c.reg);
        EXPECT_EQ(fieldtext::trimmed(posted[c.number].vat_type), c.type);
    }
    EXPECT_EQ(unposted(), 1);
    EXPECT_NE(system_log().find("no protocol number in VAT register VA1 VZZ for customer C2       invoice INV5"),
              std::string::npos)
        << system_log();
    CevprotRec second{};
    // INV3 is the one invoice that names VA2, so its number moves on by exactly one, from 20 to
    // 21.
    ASSERT_TRUE(testco::row_exists(testco::table_path(TABLE_CEVPROT), "VA2", &second, sizeof second));
    EXPECT_EQ(fieldtext::trimmed(second.last_number), "0000000021") << "the normal register's own number";
    projects.install({});
}

TEST_P(SlPosting, OneInvoiceOfABatch)
{
    invoice("B00001", "C1", "INV1");
    invoice("B00001", "C1", "INV2");
    // C2 has the same reference as C1's second invoice, and C1 comes first in key order. This is
    // what tells a choice by customer from a choice by reference alone.
    invoice("B00001", "C2", "INV2");
    fresh();
    // Unlike a batch without invoices, a reference that is not found gives 0.
    ASSERT_EQ(SlPostChargeInvoices("B00001", "NOPE", -1, "op", 1), 0);
    fresh();
    EXPECT_TRUE(items().empty()) << "a reference not in the batch posts nothing";
    // The customer is given too, so C1's INV2 is passed by although it comes first in the batch.
    ASSERT_EQ(SlPostSingleInvoice("B00001", "INV2", "C2", "sl", 1), 0);
    fresh();
    std::vector<SlitemRec> posted = items();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(fieldtext::trimmed(posted[0].account, sizeof posted[0].account), "C2");
    EXPECT_EQ(fieldtext::trimmed(posted[0].item_ref), "INV2");
    ASSERT_EQ(SlPostChargeInvoices("B00001", "INV2", -1, "op", 1), 0);
    fresh();
    EXPECT_EQ(items().size(), 2u) << "the first unposted INV2 of the batch: C1's";
    EXPECT_EQ(unposted(), 1);
}

// -- credit control: the general credit check of the customers posted to. In
// credit-control mode the check answers with flags; each is reported by its
// meaning all the same.
TEST_P(SlPosting, TheGeneralCreditCheckReportsOverdueAndOverTheLimit)
{
    for (const bool credit_control : {false, true}) {
        SCOPED_TRACE(credit_control ? "credit-control mode" : "standard mode");
        testco::set_key("SLNLPOST", "NO");
        testco::set_key("SLCREDGEN", "YES");
        testco::set_key("SLCREDDAYS", "30");
        testco::set_key("CK_INSTAL", credit_control ? "YES" : "NO");
        testco::set_key("OPSTATORD", credit_control ? "YES" : "NO");
        testco::set_key("SLCREDOVER", credit_control ? "YES" : "NO");
        fakekeys::Projects projects;
        projects.install(credit_control ? std::initializer_list<const char *>{"DA1308"}
                                        : std::initializer_list<const char *>{});
        // Each mode its own batch, customers and invoices.
        const std::string batch = credit_control ? "B00002" : "B00001";
        const std::string late = credit_control ? "C5" : "C3", big = credit_control ? "C6" : "C4";
        customer(late.c_str(), 100000);
        customer(big.c_str(), 50);
        // The batch's last digit goes into the references, which makes OLD1 and BIG1 in the first
        // mode and OLD2 and BIG2 in the second.
        const std::string old_invoice = "OLD" + batch.substr(5), big_invoice = "BIG" + batch.substr(5);
        invoice(batch.c_str(), late.c_str(), old_invoice.c_str());   // dated 10/05/26: long past its credit days
        // The gross of 120 is over the limit of 50. This invoice is as old as the other one, yet
        // only the limit is reported: a customer over the limit gets no second line for overdue
        // items.
        invoice(batch.c_str(), big.c_str(), big_invoice.c_str());
        fresh();
        const long from = testco::file_size(std::string(Get_wdname()) + "/log/system.log");
        ASSERT_EQ(post(batch.c_str()), 0);
        const std::string log = system_log().substr(from);
        const auto line = [&](const std::string &account, const char *what) {
            // The log pads the account to eight characters and adds a space. The account must not
            // be longer than that, because the number of spaces is unsigned and would wrap round.
            return "customer " + account + std::string(8 - account.size(), ' ') + " " + what;
        };
        EXPECT_NE(log.find(line(late, "has overdue items: batch ") + batch), std::string::npos) << log;
        EXPECT_NE(log.find(line(big, "over its credit limit: batch ") + batch), std::string::npos) << log;
        EXPECT_EQ(log.find(line(big, "has overdue items")), std::string::npos) << log;
        EXPECT_EQ(log.find(line(late, "over its credit limit")), std::string::npos) << log;
    }
}

// Outstanding orders count in both credit checks: limit 150, orders 100 and
// an invoice of 100 long past its credit days is over the limit, not only
// overdue.
TEST_P(SlPosting, BothCreditChecksCountTheCustomersOrderTotal)
{
    testco::set_key("SLNLPOST", "NO");
    testco::set_key("SLCREDDAYS", "30");
    testco::set_key("OP_INSTAL", "YES");
    testco::set_key("OPOUTORD", "YES");
    for (const bool general : {false, true}) {
        SCOPED_TRACE(general ? "the general credit check" : "the posting's own check");
        testco::set_key("SLCREDGEN", general ? "YES" : "NO");
        const std::string batch = general ? "B00002" : "B00001", code = general ? "C8" : "C7";
        // Orders of 100 and the invoice of 100 make 200 against a limit of 150. Without the orders
        // the customer would be within the limit and reported as overdue, so the message shows
        // whether they were counted.
        customer(code.c_str(), 150, 100);
        invoice(batch.c_str(), code.c_str(), ("INV" + batch.substr(5)).c_str(), 1, {{"4000-100", 100}});
        fresh();
        const long from = testco::file_size(std::string(Get_wdname()) + "/log/system.log");
        ASSERT_EQ(post(batch.c_str()), 0);
        const std::string log = system_log().substr(from);
        const std::string line = "customer " + code + "       ";
        EXPECT_NE(log.find(line + "over its credit limit: batch " + batch), std::string::npos) << log;
        EXPECT_EQ(log.find(line + "has overdue items"), std::string::npos) << log;
    }
}

// The posting's own credit check reads a customer's open items once a run,
// not once an invoice. Runs of 2, 4 and 8 invoices for each of two fresh
// customers: the items table is read as often in each (one pass over each
// customer's items), and every invoice more costs the run the same reads.
TEST_P(SlPosting, ACustomersInvoicesCostTheRunTheSameReadsEach)
{
    testco::set_key("SLNLPOST", "NO");
    testco::set_key("SLCREDDAYS", "30");
    struct Counted {
        int invoices, item_reads, reads;
    };
    std::vector<Counted> runs;
    for (const int each : {2, 4, 8}) {
        const std::string batch = "R0000" + std::to_string(each);
        for (const char *prefix : {"A", "B"}) {
            // New customers for each run, so that items from an earlier run do not add to the
            // reads being counted.
            const std::string code = prefix + std::to_string(each);
            customer(code.c_str(), 1000000);
            for (int n = 1; n <= each; ++n)
                invoice(batch.c_str(), code.c_str(), ("I" + code + "-" + std::to_string(n)).c_str());
        }
        fresh();
        // The trace covers the posting alone: it starts after the seeding and is stopped before
        // the rows are looked at.
        TracedReads traced;
        ASSERT_EQ(post(batch.c_str()), 0);
        traced.stop();
        runs.push_back({2 * each, traced.reads("slitem.m"), traced.reads()});
    }
    ASSERT_GT(runs[0].item_reads, 0) << "the trace counts the credit check's reads";
    for (const Counted &r : runs) EXPECT_EQ(r.item_reads, runs[0].item_reads) << r.invoices << " invoices";
    // 4 invoices more from the first run to the second, 8 from the second to the third.
    EXPECT_EQ(runs[2].reads - runs[1].reads, 2 * (runs[1].reads - runs[0].reads))
        << runs[0].reads << ", " << runs[1].reads << ", " << runs[2].reads << " reads";
    EXPECT_EQ(items().size(), 28u);
}

// Parameterised tests run only once they are instantiated; this line gives the whole fixture its
// backends.
ORDFEED_ON_BOTH_BACKENDS(SlPosting);

}  // namespace
