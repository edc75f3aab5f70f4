// The instalments of ledger items on both backends: an invoice split by its
// payment terms (percentages, fixed parts, the balance term, negative
// invoices, order terms), written whole or not at all (a missing payment
// type, a failed write, a kill and a rerun), and allocations spread over
// the open instalments.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "child_process.h"
#include "cwin.h"
#include "company_rows.h"
#include "currency_rows.h"
#include "currency_services.h"
#include "syskeys.h"
#include "fieldtext.h"
#include "filelock.h"
#include "held_row.h"
#include "filea.h"
#include "itemletters.h"
#include "letter_company.h"
#include "paydetails.h"
#include "run_log.h"
#include "runstate.h"
#include "table_rows.h"
#include "tables.h"

namespace {

// The terms sets of the cases: CAT1 30/30/40 %, FIX a fixed 150 that does not
// fit a total of 100 and a balance term, NINE ten terms of 10 %, MISS a
// payment type that is not on file.
const char *const kSeed =
    "[sysdir.m]\nkey_name,key_value\nBASECURR,GBP\nLOCALDEC,2\n"
    "\n[cmpaytyp.m]\npay_type_code,charge_code\nPT1,C1\nPT2,\n"
    "\n[cmpaycat.m]\ncategory_code,description,letter_indicator,terms_type,number_of_terms\n"
    "CAT1,Three bills,Y,I,3\nFIX,Fixed and rest,Y,I,3\nTEN,Ten bills,Y,I,10\nMISS,Missing type,Y,I,2\n"
    "ORD,Order terms,Y,I,2\n"
    "\n[cmpayt.m]\nmethod,pay_class,sales_type,term_number,terms,apportionment,description,amount,"
    "balance_indicator,payment_type,status\n"
    "CAT1,CL1,S1,001,30,30,x,0,,PT1,A\nCAT1,CL1,S1,002,60,30,x,0,,PT2,U\nCAT1,CL1,S1,003,0,35,x,0,,PT1,A\n"
    "FIX,CL1,S1,001,30,0,x,20,,PT1,A\nFIX,CL1,S1,002,45,0,x,150,,PT1,A\nFIX,CL1,S1,003,60,0,x,0,b,PT2,A\n"
    "FIX,CL1,S1,004,90,0,x,0,B,PT2,A\n"
    "MISS,CL1,S1,001,30,50,x,0,,PT1,A\nMISS,CL1,S1,002,60,50,x,0,,PTX,A\n";

// Drives the split and the allocation through helpers that finish with fresh(), so what a case
// then reads comes from the tables and not from handles or run state left by the call before. The
// seed is laid down anew for every case.
class ItemLetters : public LetterCompany {
protected:
    void SetUp() override
    {
        LetterCompany::SetUp();
        // A skipped or failed company setup leaves nothing to seed, and going on would only bury
        // the first failure under others.
        if (IsSkipped() || HasFatalFailure()) return;
        std::string seed = kSeed;
        // Adds the terms of TEN: 001 after 10 days up to 010 after 100 days, each 10 %. The
        // three-digit format keeps 010 behind 009 in key order.
        for (int i = 1; i <= 10; ++i) {
            char line[80];
            std::snprintf(line, sizeof line, "TEN,CL1,S1,%03d,%d,10,x,0,,PT1,A\n", i, i * 10);
            seed += line;
        }
        testco::seed_rows(seed);
        fresh();
    }
    void TearDown() override
    {
        // The kill setting is taken out of the environment, so that it cannot stop a split in a
        // later case.
        unsetenv("ORDFEED_TEST_KILL_SPLIT_AFTER");
        OpPayTermsHandle(LETTER_HANDLE_CLOSE, 0);
        PaymentTypeHandle(LETTER_HANDLE_CLOSE, 0);
        LetterCompany::TearDown();
    }
    // Closes the letter tables, the two handles kept apart from them and then the remaining file
    // slots, and resets the run state last. Cases call it after seeding as well, so that the next
    // call opens its tables anew and sees the new rows.
    static void fresh()
    {
        close_letter_tables();
        OpPayTermsHandle(LETTER_HANDLE_CLOSE, 0);
        PaymentTypeHandle(LETTER_HANDLE_CLOSE, 0);
        FileCloseAllSlots();
        ResetRunState();
    }
    // The base total equals the total, which suits an invoice in the base currency; the foreign
    // cases set base_total and the currencies themselves. Fields not set here are zero or null
    // from the initialiser. Origin 'i' takes the terms of category, class and sales type, 'o'
    // those of the order named in order_no.
    static SplitByTermsCall invoice(const char *category, double total, char origin = 'i')
    {
        SplitByTermsCall c{};
        c.ledger = "R";
        c.decimals = 2;
        c.account = "CUST1";
        c.reference = "INV1";
        c.item_date = "10/01/26";
        c.short_name = "SN";
        c.total = c.base_total = total;
        c.pay_category = category;
        c.pay_class = "CL1";
        c.sales_type = "S1";
        c.origin = origin;
        c.order_no = "ORDER1";
        return c;
    }
    // The result; status, when given, the status word it left.
    static int split(const SplitByTermsCall &c, int *status = nullptr)
    {
        int count = 0;
        const int result = CmSplitAmountByTerms(&c, nullptr, 0, &count);
        // The status word is copied before fresh(), whose closing of files could put another
        // status in its place.
        if (status) *status = *Geterrcode();
        fresh();
        return result;
    }
    // The item is the account padded to eight characters and then the reference, as in "CUST1
    // INV1". The ledger letter is passed on its own, and is R throughout.
    static std::vector<ItemLetterRec> rows(const char *item = "CUST1   INV1")
    {
        std::vector<ItemLetterRec> out(120);
        const int n = CmItemLetters(item, "R", out.data(), (int)out.size());
        // The count returned may be larger than the buffer, so it is cut at the 120 rows there is
        // room for before the vector shrinks to it.
        out.resize((size_t)std::min(n, 120));
        fresh();
        return out;
    }
    static std::vector<double> amounts(const std::vector<ItemLetterRec> &r)
    {
        std::vector<double> out;
        // The unary plus makes a plain value of the field, so no reference is bound to a member of
        // the record. The comparisons on amount and open_amount below do the same.
        for (const ItemLetterRec &x : r) out.push_back(+x.amount);
        return out;
    }
    // Every row of the table, read past the instalment readers.
    static std::vector<ItemLetterRec> stored() { return testco::all_rows<ItemLetterRec>(TABLE_CMILETT); }
};

TEST_P(ItemLetters, PercentagesSplitAndTheLastTermTakesTheRest)
{
    // 30 % of 100 gives 30 for each of the first two terms. The third is the last of the
    // category's three, so it gets 100 - 60 = 40 instead of its own 35.
    ASSERT_EQ(split(invoice("CAT1", 100.0)), SPLIT_DONE);
    const std::vector<ItemLetterRec> r = rows();
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(amounts(r), (std::vector<double>{30.0, 30.0, 40.0})) << "35 % on the last term gives way to the rest";
    EXPECT_EQ(fieldtext::trimmed(r[0].term_no), "01");
    EXPECT_EQ(fieldtext::trimmed(r[2].term_no), "03");
    EXPECT_EQ(std::string(r[0].payment_type), "PT1");
    EXPECT_EQ(std::string(r[0].charge_code), "C1");
    // The second term was seeded with status U, and the instalment takes it over.
    EXPECT_EQ(std::string(r[1].letter_status), "U");
    EXPECT_EQ(std::string(r[0].discount_ind), "N");
    EXPECT_EQ(std::string(r[2].discount_ind), "X") << "a day count of 0";
    // The invoice is dated 10 January and the first term runs 30 days, 21 to the end of the month
    // and 9 more: 9 February, written day first.
    EXPECT_EQ(std::string(r[0].due_date), "09/02/26");
    EXPECT_EQ(std::string(r[0].create_letter), "Y");
    EXPECT_EQ(std::string(r[0].payment_cat), "CAT1");
    EXPECT_EQ(std::string(r[0].short_name), "SN");
    EXPECT_EQ(+r[1].open_amount, 30.0);
    EXPECT_EQ(stored().size(), 3u);
}

TEST_P(ItemLetters, NegativeInvoicesAndFixedPartsThatDoNotFit)
{
    // 20 fits; 150 is larger than the 80 still open and is passed over in both
    // passes; "b" is no balance mark in the second pass, "B" takes the rest.
    ASSERT_EQ(split(invoice("FIX", 100.0)), SPLIT_DONE);
    std::vector<ItemLetterRec> r = rows();
    EXPECT_EQ(amounts(r), (std::vector<double>{20.0, 80.0}));
    ASSERT_EQ(r.size(), 2u);
    // The balance term is 004 in the seed, yet its row is 02: the number counts the rows written
    // and is not the number of the term.
    EXPECT_EQ(fieldtext::trimmed(r[1].term_no), "02") << "the terms taken are numbered without gaps";

    // Each credit has a reference of its own, because its rows would otherwise meet the keys of
    // the invoice before it. For a negative total the fit is judged by size: -20 is taken, 150 is
    // more than the 80 left, and the balance term gets -80.
    SplitByTermsCall credit = invoice("CAT1", -100.0);
    credit.reference = "CRN1";
    ASSERT_EQ(split(credit), SPLIT_DONE);
    EXPECT_EQ(amounts(rows("CUST1   CRN1")), (std::vector<double>{-30.0, -30.0, -40.0}));

    SplitByTermsCall fixed_credit = invoice("FIX", -100.0);
    fixed_credit.reference = "CRN2";
    ASSERT_EQ(split(fixed_credit), SPLIT_DONE);
    EXPECT_EQ(amounts(rows("CUST1   CRN2")), (std::vector<double>{-20.0, -80.0}));
}

TEST_P(ItemLetters, TheTenthTermIsNumberedTen)
{
    ASSERT_EQ(split(invoice("TEN", 1000.0)), SPLIT_DONE);
    const std::vector<ItemLetterRec> r = rows();
    ASSERT_EQ(r.size(), 10u);
    // The terms are stored with three digits and the instalments with two, so the step from 09 to
    // 10 is where a number built from a single digit would go wrong.
    EXPECT_EQ(fieldtext::trimmed(r[8].term_no), "09");
    EXPECT_EQ(fieldtext::trimmed(r[9].term_no), "10");
    EXPECT_EQ(+r[9].amount, 100.0);
}

TEST_P(ItemLetters, AnOrderInvoiceTakesTheOrdersTermsAndTheCategorysCount)
{
    // Two order terms of 50 % under a category of two terms; the order's own
    // three terms are cut at the category's count: the second takes the rest.
    OpPayTermsHandle(LETTER_HANDLE_OPEN, DBI_MODE_UPDATE);
    const struct {
        const char *no;
        double apport;
    } order_terms[] = {{"001", 20}, {"002", 20}, {"003", 60}};
    for (const auto &t : order_terms) {
        OplttrmRec row{};
        OplttrmX ext{};
        fieldtext::copy(row.doc_key, "ORDER1");
        fieldtext::copy(row.term_no, t.no);
        fieldtext::copy(row.terms, "30");
        row.apport = t.apport;
        fieldtext::copy(ext.payment_type, "PT2");
        ASSERT_EQ(OpPayTermsWrite(&row, &ext, '1'), 1);
    }
    // Closes the update handle the order terms were written through, so the split opens the table
    // for itself.
    fresh();
    // ORD has no rows in cmpayt.m, so these amounts can only come from the order. 20 % of 200 is
    // 40; the second term reaches the category's count of two and gets the remaining 160. The
    // third is still written, with nothing on it, which is why three rows come back.
    ASSERT_EQ(split(invoice("ORD", 200.0, 'o')), SPLIT_DONE);
    const std::vector<ItemLetterRec> r = rows();
    EXPECT_EQ(amounts(r), (std::vector<double>{40.0, 160.0, 0.0}))
        << "the second term is the category's last: it takes the rest";
    ASSERT_FALSE(r.empty());
    EXPECT_EQ(std::string(r[0].payment_type), "PT2");
}

TEST_P(ItemLetters, AMissingPaymentTypeWritesNothing)
{
    // The first term's PT1 is on file and only the second names PTX, so the failure comes after a
    // term that was good by itself. That makes the empty table below a check of all or nothing.
    ASSERT_EQ(split(invoice("MISS", 100.0)), SPLIT_PAYMENT_TYPE_MISSING);
    EXPECT_TRUE(stored().empty()) << "the first term's row is not left behind";
    EXPECT_EQ(split(invoice("NOPE", 100.0)), SPLIT_NO_CATEGORY);
    EXPECT_TRUE(stored().empty());
}

TEST_P(ItemLetters, AFailedWriteIsReportedAndLeavesNoRow)
{
    // A row of the item left under term 02 makes the second write fail.
    testco::seed_rows("[cmilett.m]\nkey_text,payment_type,amount,open_amount\n"
                      "RCUST1   INV1      02 ,OLD,5,5\n");
    fresh();
    // The log is read from this point on, so lines from earlier work cannot satisfy the search.
    const long log_from = testco::run_log_size();
    int status = 0;
    EXPECT_EQ(split(invoice("CAT1", 100.0), &status), SPLIT_DUPLICATE);
    EXPECT_EQ(status, DUPLICATE) << "the status word keeps the failure";
    const std::string log = testco::run_log_since(log_from);
    EXPECT_NE(log.find("The instalments of CUST1 INV1 are not written (row R CUST1 INV1 02: DUPLICATE)"),
              std::string::npos)
        << log;
    // Read straight from the table: the one row left is the one seeded, known by its type OLD, so
    // the split neither kept its term 01 nor changed the row it ran into.
    const std::vector<ItemLetterRec> s = stored();
    ASSERT_EQ(s.size(), 1u) << "term 01 is rolled back with it";
    EXPECT_EQ(fieldtext::trimmed(s[0].payment_type), "OLD");
}

TEST_P(ItemLetters, KilledMidSplitThenRunAgain)
{
    // The child is a process of its own with the kill setting at 2, so it dies in the middle of
    // the three terms without any chance to tidy up. It resets its run state first, to shed what
    // it took over from the parent.
    const int killed = testco::status_of_child("ORDFEED_TEST_KILL_SPLIT_AFTER", "2", [] {
        ResetRunState();
        return split(invoice("CAT1", 100.0)) == SPLIT_DONE;
    });
    fresh();
    // Had the child ended normally, the empty table and the rerun below would prove nothing, so
    // the case stops here unless it was SIGKILL that ended it.
    ASSERT_TRUE(WIFSIGNALED(killed) && WTERMSIG(killed) == SIGKILL) << killed;
    EXPECT_TRUE(stored().empty());
    ASSERT_EQ(split(invoice("CAT1", 100.0)), SPLIT_DONE) << "the rerun writes the invoice once";
    EXPECT_EQ(amounts(rows()), (std::vector<double>{30.0, 30.0, 40.0}));
}

TEST_P(ItemLetters, TwoProcessesSplittingOneInvoiceWriteItOnce)
{
    // The parent closes its files before the children start, so that neither of them works through
    // a handle shared with the other.
    fresh();
    std::vector<std::string> results = testco::lines_of_children(2, [](int fd) {
        ResetRunState();
        testco::write_text(fd, std::to_string(split(invoice("CAT1", 100.0))) + "\n");
        return 0;
    });
    // Either child may finish first, so the results are sorted before they are compared.
    std::sort(results.begin(), results.end());
    EXPECT_EQ(results, (std::vector<std::string>{"0", "4"})) << "one splits, the other meets its rows";
    fresh();
    EXPECT_EQ(amounts(rows()), (std::vector<double>{30.0, 30.0, 40.0}));
}

TEST_P(ItemLetters, AllocationsSpreadOverTheOpenInstalments)
{
    // A key is the ledger letter, the account in 8 characters, the reference in 10 and the term in
    // 3. The rows cover an instalment with nothing open between two open ones, a credit item, and
    // another account with the same reference.
    testco::seed_rows("[cmilett.m]\nkey_text,payment_type,amount,open_amount\n"
                      "RCUST1   INV1      01 ,PT1,100,100\n"
                      "RCUST1   INV1      02 ,PT1,7,0\n"
                      "RCUST1   INV1      03 ,PT1,50,50\n"
                      "RCUST1   INV2      01 ,PT1,-80,-80\n"
                      "RCUST1   INV2      02 ,PT1,-40,-40\n"
                      "RCUST2   INV1      01 ,PT1,10,10\n");
    fresh();
    EXPECT_EQ(CmItemHasLetters("CUST1   INV1", "R"), -1);
    EXPECT_EQ(CmItemHasLetters("CUST1   INV1", "P"), 0) << "another ledger";
    EXPECT_EQ(CmItemHasLetters("CUST1   INV9", "R"), 0);
    EXPECT_EQ(CmAllocateItemLetters("CUST1   INV9", 10, 2, "RJ", 10, "", 0), 0) << "no rows";

    // 120 clears the 100 of the first row, passes over the second and takes 20 of the third row's
    // 50, leaving 30. The answer is -1 once the whole amount has found a place.
    EXPECT_EQ(CmAllocateItemLetters("CUST1   INV1", 120, 2, "RJ", 120, "", 0), -1);
    fresh();
    std::vector<ItemLetterRec> r = rows();
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(+r[0].open_amount, 0.0);
    EXPECT_EQ(+r[1].open_amount, 0.0) << "a row with nothing open is passed over";
    EXPECT_EQ(+r[2].open_amount, 30.0);
    EXPECT_EQ(+r[0].amount, 100.0) << "the instalment itself stays";

    // Only 30 is still open, so 170 of the 200 finds no row. The answer is 0, yet the 30 is taken
    // and stays taken: unlike the call for INV9, a 0 here does not mean that nothing changed.
    EXPECT_EQ(CmAllocateItemLetters("CUST1   INV1", 200, 2, "RJ", 200, "", 0), 0) << "the rows ran out";
    fresh();
    r = rows();
    EXPECT_EQ(+r[2].open_amount, 0.0);
    EXPECT_EQ(+rows("CUST2   INV1")[0].open_amount, 10.0) << "another item's row is left alone";

    // A negative amount works on negative instalments in the same way: -80 is cleared, and the -20
    // left over brings the second from -40 to -20.
    EXPECT_EQ(CmAllocateItemLetters("CUST1   INV2", -100, 2, "RJ", -100, "", 0), -1) << "a refund";
    fresh();
    r = rows("CUST1   INV2");
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(+r[0].open_amount, 0.0);
    EXPECT_EQ(+r[1].open_amount, -20.0);
}

TEST_P(ItemLetters, ForeignInstalmentsTakeBaseAmountsThatAddUpToTheItems)
{
    use({"DA0417", "DA0659", "DA0766"});
    testco::seed_rows(testco::kPoundEuroMaster);
    fresh();
    // 300 euros at 3 to the pound: 90, 90 and 120 euros; 30.00, 30.00 and
    // the rest of the item's 100.01 pounds on the last.
    SplitByTermsCall c = invoice("CAT1", 300.0);
    c.currency = "EUR";
    // At 3 to the pound 300 euros are exactly 100.00, a penny less than the item's base total. The
    // first two rows convert to 90 / 3 = 30.00 each, and the last is not converted but gets 100.01
    // - 60.00 = 40.01, so the rows add up to the item.
    c.base_total = 100.01;
    c.exrate1 = 3.0;
    c.exop1 = "/";
    c.customer_currency = "EUR";
    ASSERT_EQ(split(c), SPLIT_DONE);
    std::vector<ItemLetterRec> r = rows();
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(amounts(r), (std::vector<double>{90.0, 90.0, 120.0}));
    EXPECT_DOUBLE_EQ(r[0].base_amount, 30.0);
    EXPECT_DOUBLE_EQ(r[1].base_open_amt, 30.0);
    EXPECT_DOUBLE_EQ(r[2].base_amount, 40.01) << "the last takes the rest of the item's base amount";
    EXPECT_DOUBLE_EQ(r[0].exrate1, 3.0);
    EXPECT_EQ(std::string(r[0].exop1), "/");
    EXPECT_EQ(std::string(r[0].currency_code), "EUR");

    // A base-currency invoice: rate one, base amounts the amounts.
    SplitByTermsCall home = invoice("CAT1", 100.0);
    home.reference = "INV2";
    home.currency = "GBP";
    ASSERT_EQ(split(home), SPLIT_DONE);
    r = rows("CUST1   INV2");
    ASSERT_EQ(r.size(), 3u);
    EXPECT_DOUBLE_EQ(r[2].base_amount, 40.0);
    EXPECT_DOUBLE_EQ(r[0].exrate1, 1.0);
    EXPECT_EQ(std::string(r[0].exop1), "*");

    // An allocation of 60 pounds in base (the journal's amount is a base
    // amount), converted back with the caller's prepared conversion into 180
    // euros: the first row's 90 and the second's 90.
    CurrPrepareWithRates(BaseCurrency(), "EUR", 3.0, "/", 0, "", "10/01/26", "", 0, 0);
    // The allocation below depends on this shared conversion, so the case stops if the rate did
    // not arrive there.
    ASSERT_DOUBLE_EQ(CurrSharedConversion()->exchange_rate1, 3.0);
    EXPECT_EQ(CmAllocateItemLetters("CUST1   INV1", 60.0, 2, "RJ", 60.0, "EUR", 0), -1);
    fresh();
    r = rows();
    EXPECT_DOUBLE_EQ(r[0].open_amount, 0.0);
    EXPECT_DOUBLE_EQ(r[0].base_open_amt, 0.0);
    EXPECT_DOUBLE_EQ(r[1].open_amount, 0.0);
    EXPECT_DOUBLE_EQ(r[1].base_open_amt, 0.0);
    // The third row keeps its odd penny in base because the 180 euros ran out exactly at the end
    // of the second.
    EXPECT_DOUBLE_EQ(r[2].open_amount, 120.0);
    EXPECT_DOUBLE_EQ(r[2].base_open_amt, 40.01);
}

TEST_P(ItemLetters, InTheAccountCurrencyEachInstalmentAlsoCarriesTheCustomersAmount)
{
    use({"DA0417", "DA0659", "DA0766", "DA0814", "DA0918"});
    // A euro is 1.25 pounds at the sales ledger's period: 100 pounds are 80
    // euros. Terms 30/30/40 %.
    testco::seed_rows(std::string(testco::kPoundEuroMaster) + testco::pound_period_rate("EUR", "1.25"));
    fresh();
    struct Case {
        const char *name, *invoice_currency, *customer_currency;
        double total, base_total;
        std::vector<double> amounts, base, account;
        const char *currency_code, *account_currency;
        double rate;
    };
    // HOME shows the sums: 100 pounds at 1.25 are 80 euros, 30 pounds are 24, and the last row
    // gets 80 - 48 = 32. In ODD the first two are 30.003 rounded to 30.00, so the last row is
    // 40.01 pounds and 80.01 - 48 = 32.01 euros.
    const Case cases[] = {
        // Customer and invoice in euros: the customer's amounts are the
        // instalments; base 112.50 each for 90 euros, the last the rest of 375.01.
        {"EURO", "EUR", "EUR", 300.0, 375.01, {90, 90, 120}, {112.5, 112.5, 150.01}, {90, 90, 120}, "EUR", "EUR", 1.25},
        // A pound invoice of a euro customer: 24 and 24 euros, the last the
        // rest of the 80 euros the invoice is.
        {"HOME", "GBP", "EUR", 100.0, 100.0, {30, 30, 40}, {30, 30, 40}, {24, 24, 32}, "GBP", "EUR", 1.0},
        // A blank invoice currency is the pound: 100.01 pounds are 80.008,
        // so 80.01 euros; 24 and 24, the last 32.01.
        {"ODD", "", "EUR", 100.01, 100.01, {30, 30, 40.01}, {30, 30, 40.01}, {24, 24, 32.01}, "GBP", "EUR", 1.0},
        // A customer without a currency of its own: the base amounts.
        {"NONE", "EUR", "", 300.0, 375.0, {90, 90, 120}, {112.5, 112.5, 150}, {112.5, 112.5, 150}, "EUR", "", 1.25},
    };
    for (const Case &k : cases) {
        SplitByTermsCall c = invoice("CAT1", k.total);
        // The name of the case is its reference, so the rows of all four can stand in the table
        // side by side.
        c.reference = k.name;
        c.currency = k.invoice_currency;
        c.customer_currency = k.customer_currency;
        c.base_total = k.base_total;
        ASSERT_EQ(split(c), SPLIT_DONE) << k.name;
        const std::vector<ItemLetterRec> r = rows((std::string("CUST1   ") + k.name).c_str());
        // Must stop the case on a wrong count, since the loop below indexes the expected lists by
        // the row number.
        ASSERT_EQ(r.size(), 3u) << k.name;
        EXPECT_EQ(amounts(r), k.amounts) << k.name;
        for (size_t i = 0; i < r.size(); ++i) {
            EXPECT_DOUBLE_EQ(r[i].base_amount, k.base[i]) << k.name << " " << i;
            EXPECT_DOUBLE_EQ(r[i].account_value, k.account[i]) << k.name << " " << i;
            EXPECT_DOUBLE_EQ(r[i].account_open_value, k.account[i]) << k.name << " " << i;
            EXPECT_EQ(std::string(r[i].currency_code), k.currency_code) << k.name;
            EXPECT_EQ(std::string(r[i].account_currency), k.account_currency) << k.name;
            // The rate stored is the one from the invoice's currency to the base: HOME has 1
            // although its customer's amounts were converted at 1.25.
            EXPECT_DOUBLE_EQ(r[i].exrate1, k.rate) << k.name;
        }
    }

    // No rate from pounds into dollars: nothing is written, the log says why.
    const long from = testco::run_log_size();
    SplitByTermsCall dollars = invoice("CAT1", 100.0);
    dollars.reference = "USD1";
    dollars.customer_currency = "USD";
    EXPECT_EQ(split(dollars), SPLIT_NO_RATE);
    EXPECT_TRUE(rows("CUST1   USD1").empty());
    // Exactly one line for the whole invoice, not one for each of its three terms.
    EXPECT_EQ(testco::run_log_count(from, "No rate from GBP into USD: the instalments of CUST1 USD1 are not written"),
              1)
        << testco::run_log_since(from);
}

TEST_P(ItemLetters, AnInvoicesTermsAreCheckedBeforeTheSplit)
{
    // Two more categories: CASH has its letter indicator at N, and NOTS asks for letters but has
    // no row in cmpayt.m.
    testco::seed_rows("[cmpaycat.m]\ncategory_code,description,letter_indicator,number_of_terms\nCASH,Cash,N,0\n"
                      "NOTS,No terms,Y,1\n");
    fresh();
    // The key is six characters of batch, eight of account and then the reference, whose leading
    // CN marks a credit note. The answer is -1 when the invoice may go on and 0 when it is
    // refused, and each refusal also pops up its message.
    const struct {
        const char *category, *pay_class, *sales_type, *key;
        int result;
        const char *popup;
    } cases[] = {
        {"", "", "", "BATCH1CUST1   INV1", -1, nullptr},          // nothing to check
        {"NOPE", "CxLx1x", "S1", "BATCH1CUST1   CN0001", -1, nullptr},  // a credit note
        {"NOPE", "CxLx1x", "S1", "BATCH1CUST1   INV1", 0, "Payment category NOPE is not on file"},
        {"CASH", "CxLx1x", "S1", "BATCH1CUST1   INV1", -1, nullptr},  // no letters
        {"NOTS", "CxLx1x", "S1", "BATCH1CUST1   INV1", 0, "No payment terms for NOTSCL1     S1"},
        {"CAT1", "CxLx1x", "S1", "BATCH1CUST1   INV1", -1, nullptr},  // class CL1: every other character
    };
    for (const auto &c : cases) {
        scr_reset();
        EXPECT_EQ(CmCheckInvoiceTerms(c.category, c.pay_class, c.sales_type, c.key), c.result) << c.category;
        if (c.popup) {
            EXPECT_GE(scr_log_find(c.popup, 0), 0) << c.category;
        }
        fresh();
    }
    // With this key set, the same credit note that passed in the table above is refused for its
    // unknown category.
    testco::set_key("OPCRNCOP", "YES");
    fresh();
    EXPECT_EQ(CmCheckInvoiceTerms("NOPE", "CxLx1x", "S1", "BATCH1CUST1   CN0001"), 0) << "credit notes checked too";
    scr_reset();
}

TEST_P(ItemLetters, AnInstalmentHeldElsewhereIsWaitedForOutsideTheTransaction)
{
    testco::seed_rows("[cmilett.m]\nkey_text,payment_type,amount,open_amount\n"
                      "RCUST1   INV1      01 ,PT1,100,100\n"
                      "RCUST1   INV1      02 ,PT1,50,50\n");
    fresh();
    testco::HeldRow held;
    // The second row is the one held, not the first: the allocation has then already changed row
    // 01 when it meets the lock, and the case can see that change undone.
    ASSERT_NO_FATAL_FAILURE(held.hold(TABLE_CMILETT, "RCUST1   INV1      02 "));
    // The shorter wait keeps the case from standing still for the usual time. The former limit is
    // returned by the call and put back below, since later cases share it.
    const int limit = FileLockSetWaitLimit(1);
    const long from = testco::run_log_size();
    EXPECT_EQ(CmAllocateItemLetters("CUST1   INV1", 120, 2, "RJ", 120, "", 0), 0);
    // The answer 0 is also given when the rows run out, with what was taken kept. The negative
    // status word is what tells this case apart, so a caller has to look at both.
    EXPECT_LT(*Geterrcode(), 0) << "not spread: the caller is told";
    FileLockSetWaitLimit(limit);
    EXPECT_EQ(testco::run_log_count(from, "the instalments of item CUST1   INV1 wait"), 1);
    fresh();
    std::vector<ItemLetterRec> r = rows();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(+r[0].open_amount, 100.0) << "the first row's change went with the rest";
    held.release();
    // The same call now goes through in full, 100 from the first row and 20 from the second, which
    // it could not do had the failed attempt left part of its work behind.
    EXPECT_EQ(CmAllocateItemLetters("CUST1   INV1", 120, 2, "RJ", 120, "", 0), -1);
    fresh();
    r = rows();
    EXPECT_EQ(+r[0].open_amount, 0.0);
    EXPECT_EQ(+r[1].open_amount, 30.0);
}

TEST(SpreadChars, EveryCharacterItsOwnField)
{
    // Each field is one character and its terminator. The array starts zeroed, so a field the text
    // does not reach reads as empty.
    char fields[8][2] = {};
    SpreadCharsToFields(fields, "ABC");
    EXPECT_EQ(std::string(fields[0]), "A");
    EXPECT_EQ(std::string(fields[2]), "C");
    EXPECT_EQ(std::string(fields[3]), "") << "stops at the end of the text";
    // Nine characters for eight fields: the eighth field holds 8, and the 9 has no field to go to.
    SpreadCharsToFields(fields, "123456789");
    EXPECT_EQ(std::string(fields[7]), "8");
}

ORDFEED_ON_BOTH_BACKENDS(ItemLetters);

} // namespace
