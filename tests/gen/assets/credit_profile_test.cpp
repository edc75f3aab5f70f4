// The customer credit profile and the outstanding sales-order total on both
// backends: ages, the open-invoice list, the cache, unposted invoices,
// excluded item codes, order statuses, credit orders and the statement
// account.
#include <gtest/gtest.h>

#include <string>

#include "credit.h"
#include "credit_company.h"

namespace {

using credit_test::Customer;
using credit_test::Item;
using credit_test::put_customer;
using credit_test::put_item;

// Seeds customers, ledger items, unposted invoice pages and sales orders, then compares the credit
// profile, the order totals and the credit check with sums worked out by hand. Amounts are chosen
// so that a wrongly counted or missing row changes the result recognisably. One fixture asks for
// profiles with 30 credit days set; the other writes sales orders with their lines. Both the
// profile and the order totals can be answered from kept figures, so several cases add a row
// between two calls to tell a kept answer from a fresh one.
class CreditProfileTest : public credit_test::CreditCompany {
protected:
    void SetUp() override
    {
        CreditCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // The overdue totals depend on these days. The helper also resets the run state, so the
        // setting is in force for the first profile.
        keys({{"SLCREDDAYS", "30"}});
    }
    // By default the profile is read afresh and the latest documents are not asked for; a case
    // passes only what it wants to differ.
    CreditProfile profile(const char *code, int cache = 0, int all = -1, int last = 0)
    {
        CreditProfile p;
        CustomerCreditProfile(code, &p, cache, all, last);
        return p;
    }
};

TEST_P(CreditProfileTest, AgeBuckets)
{
    // The edges of the buckets: 0 holds what is not yet past due, then come 1 to 30, 31 to 60 and
    // 61 to 90 days, and 4 takes everything older.
    const std::pair<long, int> cases[] = {{-3, 0}, {0, 0}, {1, 1}, {30, 1}, {31, 2}, {60, 2}, {61, 3}, {90, 3}, {91, 4}};
    for (const auto &[days, bucket] : cases) EXPECT_EQ(CreditAgeBucket(days), bucket) << days;

    put_customer({"AG", 1000});
    // Due today, 30, 31, 90 and 91 days ago (today 15/06/26).
    put_item({"AG", "I0", "INV", "15/06/26", "15/06/26", 1});
    // From 16/05/26 to 15/06/26 is 30 days, the last day of bucket 1; the next item is one day
    // older and falls into bucket 2. Each amount is ten times the one before, so every digit of a
    // sum names its item.
    put_item({"AG", "I1", "INV", "16/05/26", "16/05/26", 10});
    put_item({"AG", "I2", "INV", "15/05/26", "15/05/26", 100});
    put_item({"AG", "I3", "INV", "17/03/26", "17/03/26", 1000});
    put_item({"AG", "I4", "INV", "16/03/26", "16/03/26", 10000});
    const CreditProfile p = profile("AG");
    EXPECT_DOUBLE_EQ(p.age[0], 1);
    EXPECT_DOUBLE_EQ(p.age[1], 10);
    EXPECT_DOUBLE_EQ(p.age[2], 100);
    EXPECT_DOUBLE_EQ(p.age[3], 1000);
    EXPECT_DOUBLE_EQ(p.age[4], 10000);
    // 100 + 1000 + 10000: the item of exactly 30 days is still within the credit days and is not
    // overdue.
    EXPECT_DOUBLE_EQ(p.overdue_total, 11100) << "past the 30 credit days";
    EXPECT_DOUBLE_EQ(p.balance, 11111);
    EXPECT_EQ(p.item_count, 5);
}

TEST_P(CreditProfileTest, ACustomerWithoutItems)
{
    put_customer({"EMPTY", 500});
    const CreditProfile p = profile("EMPTY");
    EXPECT_EQ(fieldtext::trimmed(p.customer.account), "EMPTY");
    EXPECT_DOUBLE_EQ(p.customer.credit_limit, 500);
    EXPECT_EQ(p.item_count, 0);
    EXPECT_DOUBLE_EQ(p.balance + p.items_total + p.overdue_total + p.unposted_total + p.open_credit_notes, 0);
    // Asked with the cache allowed right after another customer: the kept profile of EMPTY must
    // not be handed out for NOBODY.
    const CreditProfile none = profile("NOBODY", 1);
    EXPECT_EQ(none.item_count, 0);
    EXPECT_EQ(fieldtext::trimmed(none.customer.account), "");
}

TEST_P(CreditProfileTest, ThirteenOpenInvoicesListTwelveInDateOrder)
{
    put_customer({"TH", 0});
    // Items go in latest first, and their references run against the dates: 13/06/26 is N87 and
    // 01/06/26 is N99. Neither the order of entry nor that of the references can pass for date
    // order.
    for (int i = 13; i >= 1; --i) {
        char date[9];
        std::snprintf(date, sizeof date, "%02d/06/26", i);
        put_item({"TH", std::string("N").append(std::to_string(100 - i)), "INV", date, date, 10});
    }
    const CreditProfile p = profile("TH");
    EXPECT_EQ(p.open_invoice_count, 12);
    EXPECT_STREQ(p.open_invoices[0].item, "N99") << "the earliest first";
    EXPECT_STREQ(p.open_invoices[0].date, "01/06/26");
    // The twelfth by date is 12/06/26, reference 100 - 12 = N88. The latest, N87, is the one that
    // finds no room in the list.
    EXPECT_STREQ(p.open_invoices[11].item, "N88");
    EXPECT_DOUBLE_EQ(p.balance, 130) << "the balance counts all thirteen";
}

TEST_P(CreditProfileTest, ExcludedCodesCountOnlyInTheAnalysis)
{
    // Items whose document group is AB are the excluded ones; I1 gets that group below through its
    // extension row.
    keys({{"ATDISPCDES", "AB"}, {"SLCREDDAYS", "30"}});
    put_customer({"EX", 0});
    put_item({"EX", "I1", "INV", "01/03/26", "01/03/26", 100, 7});
    put_item({"EX", "I2", "INV", "01/03/26", "01/03/26", 50, 3});
    char k[SLITEM_M_KEY1_LEN + 1];
    // The extension row is found by the item's own key, so the key is built from account and
    // reference in the same way as the item's.
    SlitemRecKey1(k, "EX", "I1");
    testco::seed_rows("[slinvx.m]\ninvoice_key,doc_group\n" + testco::seed_value(k) + ",AB\n");
    // With 0 for the third argument the analysis takes in both items, 100 + 50 = 150, all in the
    // oldest bucket at 106 days. Balance, VAT and overdue total leave I1 out and keep I2's 50 and
    // 3.
    const CreditProfile p = profile("EX", 0, 0);
    EXPECT_EQ(p.item_count, 2);
    EXPECT_DOUBLE_EQ(p.items_total, 150);
    EXPECT_DOUBLE_EQ(p.age[4], 150);
    EXPECT_EQ(p.open_invoice_count, 2);
    EXPECT_DOUBLE_EQ(p.balance, 50);
    EXPECT_DOUBLE_EQ(p.open_item_vat, 3);
    EXPECT_DOUBLE_EQ(p.overdue_total, 50);
}

TEST_P(CreditProfileTest, TheKeptProfileServesASecondAsk)
{
    put_customer({"CA", 0});
    put_item({"CA", "I1", "INV", "10/06/26", "", 100});
    EXPECT_DOUBLE_EQ(profile("CA").balance, 100);
    // Put in after the first profile was kept: a cached answer still says 100, while a fresh read
    // finds 100 + 25.
    put_item({"CA", "I2", "INV", "10/06/26", "", 25});
    EXPECT_DOUBLE_EQ(profile("CA", 1).balance, 100) << "the kept copy";
    EXPECT_DOUBLE_EQ(profile("CA", 0).balance, 125) << "read again";
}

TEST_P(CreditProfileTest, UnpostedInvoicesAndTheLatestDocuments)
{
    put_customer({"UP", 0});
    put_item({"UP", "I1", "INV", "01/05/26", "", 100});
    put_item({"UP", "I2", "INV", "03/06/26", "", 40});
    put_item({"UP", "P1", "CSH", "02/06/26", "", -60});
    put_item({"UP", "P2", "CSH", "01/04/26", "", -5});
    put_item({"UP", "C1", "CRN", "01/06/26", "", -20});
    // U1 is the only page that counts, with 100 + 20 = 120, of which 20 is on its V line. U2 is
    // posted, the small y counting as yes, and U3 belongs to another customer.
    testco::seed_rows("[slinv.m]\nbatch_no,customer,invoice_no,page_no,posting_ind,foreign_value_0,goods_vat_0,"
                      "foreign_value_1,goods_vat_1\n"
                      "B1,UP,U1,/001,N,100,G,20,V\nB1,UP,U2,/001,y,1000,G,200,V\nB1,OTHER,U3,/001,N,7,G,1,V\n");
    // The last argument asks for the latest invoice and cash as well.
    const CreditProfile p = profile("UP", 0, -1, 1);
    EXPECT_DOUBLE_EQ(p.unposted_total, 120) << "posted and other customers' pages add nothing";
    EXPECT_DOUBLE_EQ(p.unposted_v_total, 20);
    EXPECT_DOUBLE_EQ(p.last_invoice_amount, 40);
    EXPECT_STREQ(p.last_invoice_date, "03/06/26");
    EXPECT_DOUBLE_EQ(p.last_cash_amount, -60);
    EXPECT_STREQ(p.last_cash_date, "02/06/26");
    // Cash is -60 - 5, with the credit note kept apart from it.
    EXPECT_DOUBLE_EQ(p.cash_total, -65);
    EXPECT_DOUBLE_EQ(p.open_credit_notes, -20);
    // 100 + 40 - 60 - 5 - 20 = 55; the unposted 120 is not part of the balance.
    EXPECT_DOUBLE_EQ(p.balance, 55);
    EXPECT_DOUBLE_EQ(p.unallocated_curr_total, 0) << "no item has an extension row";
}

// The unallocated totals join the customer's items to their extension rows:
// rows of other customers' items, and rows whose item is gone, add nothing.
TEST_P(CreditProfileTest, UnallocatedTotalsOfTheCustomersItems)
{
    put_customer({"UA", 0});
    put_customer({"UB", 0});
    put_item({"UA", "I1", "INV", "01/06/26", "", 100});
    put_item({"UA", "I2", "INV", "02/06/26", "", 50});
    put_item({"UA", "I3", "INV", "03/06/26", "", 30});    // no extension row
    put_item({"UB", "I1", "INV", "01/06/26", "", 900});
    credit_test::put_unallocated("UA", "I1", 10.5, 12);
    credit_test::put_unallocated("UA", "I2", 4.25, 5.5);
    credit_test::put_unallocated("UA", "GONE", 7, 7);     // its item is not on file
    credit_test::put_unallocated("UB", "I1", 1000, 1000);
    // The last customer is a piece of SQL. Taken as a plain value it matches no account and gives
    // 0; read as part of the statement it would add up everybody's rows.
    const struct {
        const char *customer;
        double home, own;
    } cases[] = {{"UA", 14.75, 17.5}, {"UB", 1000, 1000}, {"NOBODY", 0, 0}, {"UA' or 'a' = 'a", 0, 0}};
    for (const auto &c : cases) {
        // Starting from -1 shows that the zeros are really written when there is nothing to add
        // up.
        double home = -1, own = -1;
        EXPECT_EQ(UnallocatedTotals(c.customer, "", &home, &own), 1) << c.customer;
        EXPECT_DOUBLE_EQ(home, c.home) << c.customer;
        EXPECT_DOUBLE_EQ(own, c.own) << c.customer;
    }
    // The profile carries the total in the items' own currency, 12 + 5.5, not the 14.75 of the
    // home currency.
    EXPECT_DOUBLE_EQ(profile("UA").unallocated_curr_total, 17.5);

    char sql[1024];
    EXPECT_EQ(BuildUnallocatedSql(sql, sizeof sql, "UA", "UB"), 0) << "without DA1308 the order customer is not asked";
    EXPECT_EQ(std::string(sql).find("UA"), std::string::npos) << "the customer is bound, not written in: " << sql;
    EXPECT_EQ(BuildUnallocatedSql(sql, 40, "UA", ""), -1) << "a buffer too small is refused whole";
    // Once credit control is on, an order customer is refused, though the same call was accepted
    // above; a blank one still builds the statement.
    credit_control();
    EXPECT_EQ(BuildUnallocatedSql(sql, sizeof sql, "UA", "UB"), -1) << "no column holds an item's order customer";
    EXPECT_EQ(BuildUnallocatedSql(sql, sizeof sql, "UA", ""), 0);
}

// The latest invoice and cash among the items the scan's filter lets
// through, the filter then cleared.
TEST_P(CreditProfileTest, LastInvoiceAndCashOfTheFilteredItems)
{
    put_customer({"LD", 0});
    put_item({"LD", "I1", "INV", "01/05/26", "", 100});
    put_item({"LD", "I2", "INV", "03/06/26", "", 40, 0, 'C'});   // closed: the filter leaves it out
    put_item({"LD", "P1", "CSH", "02/06/26", "", -60});
    put_item({"LD", "P2", "CSH", "04/06/26", "", -5});
    put_item({"LD", "C1", "CRN", "05/06/26", "", -20});
    CreditProfile p{};
    const int handle = FileHandle(TABLE_SLITEM, 1);
    // I2 is the later invoice, but it is closed and the filter drops it, so I1 is the latest. The
    // credit note has the latest date of all and counts neither as invoice nor as cash.
    EXPECT_GE(LastInvoiceAndCash(handle, "rtrim(account) = 'LD' and status = 'O'", "LD", &p), 0);
    EXPECT_DOUBLE_EQ(p.last_invoice_amount, 100);
    EXPECT_STREQ(p.last_invoice_date, "01/05/26");
    EXPECT_DOUBLE_EQ(p.last_cash_amount, -5);
    EXPECT_STREQ(p.last_cash_date, "04/06/26");
}

// Writes sales orders for the cases on order totals and the credit check, without the credit days
// that the profile cases set.
class OrderTotals : public credit_test::CreditCompany {
protected:
    // Writes one order head and then its lines, numbered from 1. Customer and statement account
    // are given separately, so that an order can be billed to another account.
    static void order(const char *number, const char *customer, const char *statement, char status, double discount,
                      std::initializer_list<std::pair<double, double>> lines)
    {
        testco::seed_rows(std::string("[ophead.m]\norder_no,account,doc_account_s,status,discount_value\n") + number +
                          "," + testco::seed_value(customer) + "," + testco::seed_value(statement) + "," +
                          std::string(1, status) + "," + std::to_string(discount) + "\n");
        int n = 0;
        for (const auto &[value, vat] : lines)
            testco::seed_rows(std::string("[opdet.m]\norder_no,line_no,net_value,vat_amount\n") + number + "," +
                              std::to_string(++n) + "," + std::to_string(value) + "," + std::to_string(vat) + "\n");
    }
};

TEST_P(OrderTotals, StatusListFromTheExcludedStatuses)
{
    // Excluding every status gives the full list again, not an empty one. Entries outside 1 to 7,
    // such as 9 and x, are passed over.
    const std::pair<const char *, const char *> cases[] = {
        {"", "'1', '2', '3', '4', '5', '6', '7'"},
        {"3,5", "'1', '2', '4', '6', '7'"},
        {"1,2,3,4,5,6,7", "'1', '2', '3', '4', '5', '6', '7'"},
        {"9,x,7", "'1', '2', '3', '4', '5', '6'"},
    };
    for (const auto &[excluded, list] : cases) {
        keys({{"OPCRSTATEX", excluded}});
        char buffer[64];
        OrderStatusList(buffer, sizeof buffer);
        EXPECT_STREQ(buffer, list) << excluded;
        // The key is changed without resetting the run state, so the list already built has to be
        // answered again; the next round resets it through keys.
        testco::set_key("OPCRSTATEX", "1");
        OrderStatusList(buffer, sizeof buffer);
        EXPECT_STREQ(buffer, list) << "built once per run";
    }
}

TEST_P(OrderTotals, OrdersOfTheAccountWithCreditOrdersAgainst)
{
    keys({{"OPCRSTATEX", "7"}, {"OPSTATORD", "YES"}});
    put_customer({"OWN", 0});
    put_customer({"BR1", 0, ' ', "HQ"});
    put_customer({"HQ", 0});
    order("SO1", "OWN", "OWN", '2', 5, {{100, 20}, {50, 10}});
    order("CN1", "OWN", "OWN", '3', 1, {{30, 6}});
    order("SO2", "OWN", "OWN", '7', 0, {{999, 99}});
    order("SO3", "BR1", "HQ", '1', 0, {{200, 40}});
    // BR2 has no customer record; its order counts for HQ all the same, through the statement
    // account on the order.
    order("SO4", "BR2", "HQ", '1', 0, {{400, 80}});
    double total = 0;
    // The discount value is added to the lines: SO1 gives 100 + 50 + 5 = 155 and CN1 gives 30 + 1
    // = 31, which is taken off, leaving 124.
    EXPECT_DOUBLE_EQ(OutstandingOrderTotal("OWN", 0, &total, 0), 155 - 31) << "status 7 left out; CN1 against";
    EXPECT_DOUBLE_EQ(total, 124);
    // BR1 is billed to HQ, so both accounts narrow the sum to 200. HQ is its own statement account
    // and gets 200 + 400.
    EXPECT_DOUBLE_EQ(OutstandingOrderTotal("BR1", 0, &total, 0), 200) << "only BR1's orders on HQ";
    EXPECT_DOUBLE_EQ(OutstandingOrderTotal("HQ", 0, &total, 0), 600) << "every order on HQ";

    // With this key the VAT of 20 + 10 - 6 = 24 comes in. The pointer receives 124 + 24 = 148
    // whatever the flag, while the returned value includes VAT only when the flag is set.
    keys({{"OPCRVATBAL", "YES"}});
    EXPECT_DOUBLE_EQ(OutstandingOrderTotal("OWN", 0, &total, 0), 124) << "flag 0: without VAT";
    EXPECT_DOUBLE_EQ(total, 124 + 30 - 6) << "the pointer with VAT";
    EXPECT_DOUBLE_EQ(OutstandingOrderTotal("OWN", -1, &total, 0), 148);

    // Added after the sums were kept: with the last argument 1 the answer stays at 148, with 0 the
    // order is found and gives 1148.
    order("SO5", "OWN", "OWN", '1', 0, {{1000, 0}});
    EXPECT_DOUBLE_EQ(OutstandingOrderTotal("OWN", -1, &total, 1), 148) << "the cached sums";
    EXPECT_DOUBLE_EQ(OutstandingOrderTotal("OWN", -1, &total, 0), 1148);
}

// The statement binds its accounts: a second account adds its clause, an
// account never enters the text, and a buffer too small is refused whole.
TEST_P(OrderTotals, TheStatementOfTheOrderTotals)
{
    keys({{"OPCRSTATEX", "3,5"}});
    char one[2048], two[2048];
    ASSERT_EQ(BuildOrderTotalSql(one, sizeof one, "HQ'X", ""), 0);
    ASSERT_EQ(BuildOrderTotalSql(two, sizeof two, "HQ'X", "BR1"), 0);
    const std::string first = one, second = two;
    EXPECT_EQ(first.find("HQ'X"), std::string::npos) << first;
    EXPECT_EQ(second.find("BR1"), std::string::npos) << second;
    // The column is named only when a second account is given, so an absent account leaves no
    // condition behind.
    EXPECT_EQ(first.find("a.account"), std::string::npos) << first;
    EXPECT_NE(second.find("and rtrim(a.account) = ?"), std::string::npos) << second;
    EXPECT_NE(first.find("status in ( '1', '2', '4', '6', '7' )"), std::string::npos) << first;
    // The marker text shows that a refused call leaves the caller's buffer as it was, without a
    // cut-off statement in it.
    char small[40] = "unchanged";
    EXPECT_EQ(BuildOrderTotalSql(small, sizeof small, "HQ", ""), -1);
    EXPECT_STREQ(small, "unchanged");
}

TEST_P(OrderTotals, HostileAccountsAreBoundNotSpliced)
{
    keys({{"OPSTATORD", "YES"}});
    put_customer({"Q'1", 0});
    order("SO1", "Q'1", "Q'1", '1', 0, {{10, 0}});
    // The order of 500 belongs to another account and would show in the total if the quote in the
    // code upset the condition.
    order("SO2", "X", "X", '1', 0, {{500, 0}});
    double total = 0;
    EXPECT_DOUBLE_EQ(OutstandingOrderTotal("Q'1", 0, &total, 0), 10);
}

TEST_P(OrderTotals, CreditControlCountsOrdersAndUnpostedInvoices)
{
    // Comes before keys, whose reset of the run state then covers the settings of both calls.
    credit_control();
    keys({{"OPOUTORD", "YES"}, {"OPCRSTATEX", "3,5"}, {"OPCRVATBAL", "YES"}, {"SLCREDDAYS", "30"}});
    // The limit of 300 leaves 50 above the 100 of the item and the 150 of the order, so a further
    // 60 breaks it.
    put_customer({"CC", 300, ' '});
    put_item({"CC", "I1", "INV", "10/06/26", "", 100});
    order("SO1", "CC", "CC", '1', 0, {{150, 0}});
    EXPECT_EQ(SlCreditCheck("CC", "", 0, nullptr, 0, -1, -1, ""), 0) << "100 + 150";
    // 100 + 150 + 60 = 310 is over 300 and gives 2. Status 5 is one of those left out of the order
    // total, so the order's value has to be added here.
    EXPECT_EQ(SlCreditCheck("CC", "", 60, nullptr, 0, -1, -1, "5"), 2)
        << "an order of an excluded status is not in the total: its value counts";
    EXPECT_EQ(SlCreditCheck("CC", "", 60, nullptr, 0, -1, -1, ""), 0) << "no status: not added";
    // The same 60, now as an unposted invoice page, brings the sum to 310 without any order value
    // passed in.
    testco::seed_rows("[slinv.m]\nbatch_no,customer,invoice_no,page_no,posting_ind,foreign_value_0,goods_vat_0\n"
                      "B1,CC,U1,/001,N,60,G\n");
    EXPECT_EQ(SlCreditCheck("CC", "", 0, nullptr, 0, -1, -1, ""), 2) << "the unposted invoice breaks it";
}

// TEST_P cases run only once they are instantiated, and each fixture needs a line of its own.
ORDFEED_ON_BOTH_BACKENDS(CreditProfileTest);
ORDFEED_ON_BOTH_BACKENDS(OrderTotals);

}  // namespace
