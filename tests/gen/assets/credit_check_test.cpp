// The customer credit check on both backends: the standard verdicts, the
// credit-control flags, the credit-days rule, excluded item codes, the
// statement account and hostile customer codes.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "credit.h"
#include "credit_company.h"
#include "syskeys_fake.h"

namespace {

using credit_test::Customer;
using credit_test::Item;
using credit_test::put_customer;
using credit_test::put_item;

// Runs the customer credit check on both backends against customers and items written by the test,
// and compares the verdict and the balance. A test sets the system keys and projects that choose
// the rules, stores its rows, then calls check. Without credit control the verdict is a single
// code: 0 for passed, 1 for over the limit, 2 for overdue, 99 for an unknown customer. With it the
// verdict adds up 1 for a hold, 2 for over the limit and 4 for overdue. Dates are set against a
// fixed today, 15/06/26.
class CreditCheck : public credit_test::CreditCompany {
protected:
    void SetUp() override
    {
        CreditCompany::SetUp();
        // A skip or a fatal failure in the base set-up returns from that function only, so it has
        // to be tested here before the keys are touched.
        if (IsSkipped() || HasFatalFailure()) return;
        // The common ground for the tests: 30 credit days, and limits already in the customer's
        // currency, so nothing is converted.
        keys({{"SLCREDDAYS", "30"}, {"SLCREDCCY", "CUSTOMER"}});
    }
    int check(const char *customer, double value = 0, double *balance = nullptr, const char *statement = "",
              int all_items = -1)
    {
        // Starting at -1 shows whether the check wrote a balance at all, since 0 is a valid
        // result.
        double b = -1;
        const int r = SlCreditCheck(customer, statement, value, &b, 0, all_items, -1, "");
        if (balance) *balance = b;
        return r;
    }
};

TEST_P(CreditCheck, StandardVerdicts)
{
    struct Case {
        const char *name;
        double limit;
        std::vector<Item> items;
        const char *credit_notes_count;
        int expected;
        double balance;
    };
    // Due on 01/05/26 is 45 days before today and so overdue; an invoice of 10/06/26 is 5 days old
    // and is not. Where credit notes count, 100 less 150 leaves nothing overdue. The balance is
    // -50 whether they count or not. When an account is both overdue and over its limit, the limit
    // decides the verdict.
    const std::vector<Case> cases = {
        {"nothing owed", 1000, {}, "NO", 0, 0},
        {"within the limit", 1000, {{"C", "I1", "INV", "10/06/26", "", 400}}, "NO", 0, 400},
        {"one overdue invoice", 1000, {{"C", "I1", "INV", "01/04/26", "01/05/26", 100}}, "NO", 2, 100},
        {"credit notes cover the overdue", 1000,
         {{"C", "I1", "INV", "01/04/26", "01/05/26", 100}, {"C", "C1", "CRN", "02/04/26", "", -150}}, "YES", 0, -50},
        {"credit notes not counted", 1000,
         {{"C", "I1", "INV", "01/04/26", "01/05/26", 100}, {"C", "C1", "CRN", "02/04/26", "", -150}}, "NO", 2, -50},
        {"overdue and over the limit", 50, {{"C", "I1", "INV", "01/04/26", "01/05/26", 100}}, "NO", 1, 100},
        {"limit 0: never over it", 0, {{"C", "I1", "INV", "01/04/26", "01/05/26", 100}}, "NO", 2, 100},
        {"limit -2: nothing read", -2, {{"C", "I1", "INV", "01/04/26", "01/05/26", 100}}, "NO", 0, 0},
        {"limit -1: scanned, still -1", -1, {{"C", "I1", "INV", "10/06/26", "", 100}}, "NO", -1, 100},
        {"closed items left out", 10, {{"C", "I1", "INV", "01/04/26", "01/05/26", 100, 0, 'C'}}, "NO", 0, 0},
    };
    int n = 0;
    for (const Case &c : cases) {
        // A new customer for each case keeps the items of earlier cases out of its balance.
        const std::string code = "C" + std::to_string(++n);
        put_customer({code.c_str(), c.limit});
        for (Item i : c.items) {
            // The account written in the table is a placeholder; the item gets the case's own
            // customer.
            i.account = code;
            put_item(i);
        }
        keys({{"SLCREDCRN", c.credit_notes_count}});
        double balance = -1;
        EXPECT_EQ(check(code.c_str(), 0, &balance), c.expected) << c.name;
        EXPECT_DOUBLE_EQ(balance, c.balance) << c.name;
    }
}

TEST_P(CreditCheck, TheValueInHandCountsAgainstTheLimit)
{
    put_customer({"C1", 500});
    put_item({"C1", "I1", "INV", "10/06/26", "", 400});
    EXPECT_EQ(check("C1", 100), 0) << "400 + 100 is not above 500";
    EXPECT_EQ(check("C1", 100.01), 1);
    keys({{"OPOUTORD", "YES"}});
    // The last value is the customer's order total. 400 + 150 is 550, above 500; taking off the 60
    // of this document leaves 490.
    put_customer({"C2", 500, ' ', "", "", 150});
    put_item({"C2", "I1", "INV", "10/06/26", "", 400});
    EXPECT_EQ(SlCreditCheck("C2", "", 0, nullptr, 0, -1, -1, ""), 1) << "the outstanding orders count";
    EXPECT_EQ(SlCreditCheck("C2", "", 0, nullptr, 60, -1, -1, ""), 0) << "less the part of this document";
}

// The order total pick confirmation cuts is the one the check adds: limit
// 150, orders 100 and an invoice of 100 due today is over the limit.
TEST_P(CreditCheck, TheCustomersOrderTotalCountsWhenOrdersAreCounted)
{
    struct Case {
        const char *name, *count_orders;
        double orders;
        int expected;
    };
    const std::vector<Case> cases = {
        {"orders counted: 100 + 100 over 150", "YES", 100, 1},
        {"orders counted: 100 + 50 not over 150", "YES", 50, 0},
        {"orders not counted", "NO", 100, 0},
    };
    int n = 0;
    for (const Case &c : cases) {
        const std::string code = "O" + std::to_string(++n);
        keys({{"OPOUTORD", c.count_orders}});
        put_customer({code.c_str(), 150, ' ', "", "", c.orders});
        // Due today, the invoice cannot be overdue, so a verdict of 1 comes from the limit alone.
        // 100 + 50 equals the limit of 150 and passes.
        put_item({code, "I1", "INV", credit_test::kToday, "", 100});
        EXPECT_EQ(check(code.c_str()), c.expected) << c.name;
    }
}

TEST_P(CreditCheck, TheCreditDaysRuleOnTheDueOrTheInvoiceDate)
{
    put_customer({"C1", 1000});
    // Due 30 days before today is on the limit, 31 days before is past it.
    put_item({"C1", "I1", "INV", "01/03/26", "16/05/26", 100});
    EXPECT_EQ(check("C1"), 0);
    // The items add up on one customer. This one was invoiced 5 days ago but was due 31 days ago,
    // so the verdict changes on the due date.
    put_item({"C1", "I2", "INV", "10/06/26", "15/05/26", 100});
    EXPECT_EQ(check("C1"), 2);
    // Now the invoice date counts. I2 would pass at 5 days, but I1 was invoiced 106 days ago, so
    // the verdict stays 2 because of the other item.
    keys({{"SLCRCHECK", "I"}});
    EXPECT_EQ(check("C1"), 2) << "I1's invoice date is long past";
    put_customer({"C2", 1000});
    put_item({"C2", "I1", "INV", "", "", 100});
    EXPECT_EQ(check("C2"), 0) << "an item without a date is never overdue";
}

TEST_P(CreditCheck, CreditControlFlags)
{
    credit_control();
    keys({{"SLCREDDAYS", "30"}, {"SLCREDOVER", "YES"}});
    put_customer({"H1", 100, 'S'});
    put_item({"H1", "I1", "INV", "01/04/26", "01/05/26", 150});
    double balance = -1;
    // 1 + 2 + 4, with 150 owed against a limit of 100.
    EXPECT_EQ(check("H1", 0, &balance), 7) << "held, over the limit, overdue";
    EXPECT_DOUBLE_EQ(balance, 150);
    // Without this key the 4 for overdue items drops out, leaving 1 + 2.
    keys({{"SLCREDOVER", "NO"}});
    EXPECT_EQ(check("H1"), 3);

    put_customer({"U1", 100, 'U'});
    put_item({"U1", "I1", "INV", "01/04/26", "01/05/26", 150});
    // The 150 owed is both over the limit and overdue, yet neither counts, and the balance comes
    // back as 0 because the items are passed over.
    EXPECT_EQ(check("U1", 0, &balance), 0) << "unlimited: nothing read";
    EXPECT_DOUBLE_EQ(balance, 0);

    put_customer({"Z1", 0, 'C'});
    put_item({"Z1", "I1", "INV", "01/04/26", "01/05/26", 150});
    keys({{"SLCREDOVER", "YES"}});
    // 1 for the hold and 4 for the overdue invoice; the 2 for the limit stays out.
    EXPECT_EQ(check("Z1"), 5) << "a limit of 0 is never broken";
}

TEST_P(CreditCheck, OverdueTotalsAreRoundedBeforeTheyCount)
{
    credit_control();
    keys({{"SLCREDDAYS", "30"}, {"SLCREDOVER", "YES"}});
    // With a limit of 0 the verdict cannot include the 2 for the limit, so a 4 can come only from
    // the overdue total.
    put_customer({"R1", 0, ' '});
    // An amount this small rounds to 0 and counts as nothing overdue, while the 0.01 added next
    // survives the rounding.
    put_item({"R1", "I1", "INV", "01/04/26", "01/05/26", 0.0000004});
    EXPECT_EQ(check("R1"), 0);
    put_item({"R1", "I2", "INV", "01/04/26", "01/05/26", 0.01});
    EXPECT_EQ(check("R1"), 4);
}

TEST_P(CreditCheck, TheStatementAccountOrTheCustomer)
{
    keys({{"OPSTATORD", "YES"}});
    // CUST owes 150 against 100 and STAT owes nothing against 1000, so the verdict tells which of
    // the two accounts was checked.
    put_customer({"CUST", 100});
    put_customer({"STAT", 1000});
    put_item({"CUST", "I1", "INV", "10/06/26", "", 150});
    EXPECT_EQ(check("CUST", 0, nullptr, "STAT"), 0) << "the statement account is checked";
    EXPECT_FALSE(fakekeys::popped("no_stat_cust"));
    EXPECT_EQ(check("CUST", 0, nullptr, "GONE"), 1) << "a missing statement account: the customer";
    EXPECT_TRUE(fakekeys::popped("no_stat_cust"));
    keys({{"OPSTATORD", "NO"}});
    EXPECT_EQ(check("CUST", 0, nullptr, "STAT"), 1) << "without OPSTATORD the customer itself";

    double balance = -1;
    EXPECT_EQ(check("NOBODY", 0, &balance), 99);
    // The balance is set to 0 for an unknown customer too, not left at the caller's -1.
    EXPECT_DOUBLE_EQ(balance, 0);
    EXPECT_TRUE(fakekeys::popped("no_customer"));
}

TEST_P(CreditCheck, ExcludedItemCodesAreReadOncePerRun)
{
    keys({{"ATDISPCDES", "AB,CD"}});
    put_customer({"X1", 150});
    put_item({"X1", "I1", "INV", "10/06/26", "", 100});
    put_item({"X1", "I2", "INV", "10/06/26", "", 100});
    put_item({"X1", "I3", "INV", "10/06/26", "", 100});
    char key1[SLITEM_M_KEY1_LEN + 1], key2[SLITEM_M_KEY1_LEN + 1];
    SlitemRecKey1(key1, "X1", "I1");
    SlitemRecKey1(key2, "X1", "I2");
    // The rows give I1 and I2 the two excluded codes. I3 has no row here and therefore counts.
    testco::seed_rows("[slinvx.m]\ninvoice_key,doc_group\n" + testco::seed_value(key1) + ",AB\n" +
                      testco::seed_value(key2) + ",CD\n");
    double balance = 0;
    // With the exclusion on, 100 is within the limit of 150; with all items it is 300 and over it.
    EXPECT_EQ(check("X1", 0, &balance, "", 0), 0);
    EXPECT_DOUBLE_EQ(balance, 100) << "only I3 counts";
    EXPECT_EQ(check("X1", 0, &balance, "", 1), 1) << "all items";
    EXPECT_DOUBLE_EQ(balance, 300);
    // The new code matches no item, so reading the key again would bring the balance to 300 and
    // the verdict to 1.
    testco::set_key("ATDISPCDES", "ZZ");
    EXPECT_EQ(check("X1", 0, &balance, "", 0), 0) << "the codes stay as first read";
    EXPECT_DOUBLE_EQ(balance, 100);
}

TEST_P(CreditCheck, HostileCustomerCodesSelectOnlyTheirOwnItems)
{
    // The codes contain quotes and comment marks that would change a query if they were pasted
    // into its text.
    for (const char *code : {"O'B", "A' OR '", "X'--"}) {
        put_customer({code, 50});
        put_item({code, "I1", "INV", "10/06/26", "", 40});
    }
    // A owes 400 against a limit of 50, so any of its items reaching another customer would push
    // that balance above 40 and the verdict to 1.
    put_customer({"A", 50});
    put_item({"A", "I1", "INV", "10/06/26", "", 400});
    for (const char *code : {"O'B", "A' OR '", "X'--"}) {
        double balance = -1;
        EXPECT_EQ(check(code, 0, &balance), 0) << code;
        EXPECT_DOUBLE_EQ(balance, 40) << code;
    }
}

TEST_P(CreditCheck, TheLowestOverdueReferenceIsKept)
{
    projects({"DA1046"});
    keys({{"SLCREDDAYS", "30"}});
    put_customer({"L1", 1000});
    // All three items are overdue. The one kept is the one with the earliest due date, I2 on
    // 03/03/26, wherever it stands in the order of entry.
    put_item({"L1", "I9", "INV", "01/03/26", "01/04/26", 10});
    put_item({"L1", "I2", "INV", "01/02/26", "03/03/26", 10});
    put_item({"L1", "I5", "INV", "01/05/26", "10/05/26", 10});
    EXPECT_EQ(check("L1"), 2);
    long day = 0;
    char reference[11] = "";
    // Mode 1 hands back the day and reference kept so far, mode 2 offers a new pair, which is
    // taken if its day is earlier, and mode 0 clears them.
    KeepLowestRef(1, &day, reference);
    EXPECT_STREQ(reference, "I2");
    EXPECT_EQ(day, datchk("03/03/26"));
    long later = day + 5;
    // The parameter is writable because mode 1 fills it. The literals are passed with modes that
    // must not write to it.
    KeepLowestRef(2, &later, const_cast<char *>("LATER"));
    KeepLowestRef(7, &later, const_cast<char *>("NONE"));
    KeepLowestRef(1, &day, reference);
    EXPECT_STREQ(reference, "I2") << "a later day does not replace it; other modes do nothing";
    // Clearing uses neither pointer, so both may be null; reading afterwards gives day 0 and an
    // empty reference.
    KeepLowestRef(0, nullptr, nullptr);
    KeepLowestRef(1, &day, reference);
    EXPECT_EQ(day, 0);
    EXPECT_STREQ(reference, "");
}

TEST_P(CreditCheck, TheLimitInTheCustomersCurrency)
{
    // This replaces the fixture's setting, so the limit now needs converting. No dollar rate is
    // stored, and the limit comes back unchanged with a message instead of turning into 0.
    keys({{"SLCREDCCY", "LOCAL"}, {"BASECURR", "GBP"}, {"SLYEAR", "2026"}, {"SLCURRTYPE", "S"}, {"SLPERIOD", "06"}});
    EXPECT_DOUBLE_EQ(CreditLimitToCustomerCurrency(500, ""), 500) << "no currency";
    EXPECT_DOUBLE_EQ(CreditLimitToCustomerCurrency(500, "USD"), 500) << "no rate: as stored";
    EXPECT_TRUE(fakekeys::popped("rate_missing"));
}

TEST_P(CreditCheck, CopItemsByTheCustomersRiskMode)
{
    projects({"DA0417"});
    keys({{"SLCREDDAYS", "30"}});
    struct Case {
        const char *code;
        char risk;
        double amount;
        char status;
        double balance;
    };
    // The risk letter decides which sign counts, and what counts is added as a positive amount:
    // -50 under 'c' adds 50, while 50 under 'c' adds nothing instead of lowering the balance.
    const Case cases[] = {
        {"KN", 'n', -50, 'O', 0},    // no risk counted
        {"KC1", 'c', 50, 'O', 0},    // 'c': only items below 0
        {"KC2", 'c', -50, 'O', 50},  // the negated amount
        {"KD1", 'd', -50, 'O', 0},   // 'd': nothing outstanding below 0
        {"KD2", 'd', 50, 'O', 50},
        {"KY", 'y', -30, 'O', 30},
        {"KX", 'y', -30, 'C', 0},    // not open: passed over
    };
    for (const Case &c : cases) {
        put_customer({c.code, 1000, ' ', "", "", 0, c.risk});
        put_item({c.code, "P1", "COP", "10/06/26", "", c.amount, 0, c.status});
        double balance = -1;
        EXPECT_EQ(check(c.code, 0, &balance), 0) << c.code;
        EXPECT_DOUBLE_EQ(balance, c.balance) << c.code;
    }
    put_customer({"KOLD", 1000, ' ', "", "", 0, 'y'});
    // Due 75 days ago, well past the 30 credit days.
    put_item({"KOLD", "P1", "COP", "01/03/26", "01/04/26", -30});
    EXPECT_EQ(check("KOLD"), 2) << "a COP item goes through the credit-days test";
}

TEST_P(CreditCheck, CreditControlHoldOfTheCustomerUnderItsStatementAccount)
{
    credit_control();
    put_customer({"HQ", 1000, ' '});
    // BR is held while its statement account HQ is not. The verdict is 1 for BR and 0 for HQ on
    // its own, so the hold comes from the customer even when another account is checked.
    put_customer({"BR", 1000, 'S', "HQ"});
    put_customer({"BRU", 1000, ' ', "HQU"});
    put_customer({"HQU", 1000, 'U'});
    EXPECT_EQ(check("BR", 0, nullptr, "HQ"), 1) << "the customer's own hold";
    EXPECT_EQ(check("HQ"), 0);
    // BRU has no hold and its statement account is unlimited, so nothing stands against it.
    EXPECT_EQ(check("BRU", 0, nullptr, "HQU"), 0) << "an unlimited statement account";
}

TEST_P(CreditCheck, ARiskAmountUnderDa0799ComesFromTheLettersOfTheItems)
{
    projects({"DA0799"});
    put_customer({"RK", 1000});
    put_item({"RK", "I1", "INV", "10/06/26", "", 100});
    double balance = -1;
    EXPECT_EQ(check("RK", 0, &balance), 0) << "ordinary items need no risk amount";
    EXPECT_DOUBLE_EQ(balance, 100);
    put_customer({"RK2", 1000, 'C'});
    credit_control();
    projects({"DA1308", "DA0799", "DA0417"});
    // Letter 000001 is due after today: at risk. Letter 000002 was due on
    // the 1st; its payment type's 3 risk days ended on the 4th: no risk.
    testco::seed_rows("[cmlettc.m]\nkey_text,pay_type\n000001,PT1\n000002,PT1\n"
                      "\n[cmptypex.m]\nkey_text,ledger,risk_days\nPT1,R,3\n");
    // The digits in the item's reference are the key of its letter, through which the payment type
    // and its risk days are found.
    put_item({"RK2", "CP000001", "COP", "01/06/26", "20/06/26", 300});
    put_item({"RK2", "CP000002", "COP", "01/06/26", "01/06/26", 500});
    // Files are closed after seeding so that the check opens them again and sees the new rows.
    FileCloseAllSlots();
    // Reset so that a balance left from the previous check cannot pass for this one.
    balance = -1;
    EXPECT_EQ(check("RK2", 0, &balance), 0);
    EXPECT_DOUBLE_EQ(balance, 300) << "the letter at risk counts; the other not at all";
    // Fourteen risk days keep the second letter at risk until today.
    testco::seed_rows("[cmptypex.m]\nkey_text,ledger,risk_days\nPT1,R,14\n");
    // The 1st plus 14 days is the 15th, which is today, and the last risk day still counts: 300 +
    // 500.
    FileCloseAllSlots();
    balance = -1;
    EXPECT_EQ(check("RK2", 0, &balance), 0);
    EXPECT_DOUBLE_EQ(balance, 800) << "both letters are at risk";
}

// Runs the parameterised tests above on both backends; without it they would not be executed.
ORDFEED_ON_BOTH_BACKENDS(CreditCheck);

}  // namespace
