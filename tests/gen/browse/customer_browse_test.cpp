// The customer and supplier windows on both backends, driven headless with
// scripted keys: the order from the arguments or the system keys, the "a/"
// and "c/" prefixes, F8, the F11 name search on the database (hostile
// texts included), multi-select, the extended customer search's
// where-clauses and the cross-reference window in front of the customer one.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cbbrowse.h"
#include "company_rows.h"
#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "addresses.h"
#include "browse_company.h"
#include "gbrowse.h"
#include "korel.h"
#include "plrecs.h"
#include "runstate.h"
#include "slrecs.h"
#include "syskeys_fake.h"
#include "tables.h"

namespace {

using browse_test::log_text;
using browse_test::shown_rows;



// The heading line of the last window shown.
std::string last_heading()
{
    std::string heading;
    for (int i = 0; i < scr_log_count(); ++i) {
        // Lines such as "BROWSE END F8" start the same way but carry no " | ", so they are passed
        // over. Each match replaces the one before, which leaves the window opened last; the 3
        // skips the separator itself.
        const std::string line = scr_log_line(i);
        if (line.rfind("BROWSE ", 0) == 0 && line.find(" | ") != std::string::npos)
            heading = line.substr(line.find(" | ") + 3);
    }
    return heading;
}

// The seeded alphas sort differently from the codes: C002, C004, C001, C003 for the customers and
// S002, S003, S001 for the suppliers. The code a window hands back therefore tells which order it
// ran in. Keep that property when adding rows, since most cases rest on it.
class CustomerWindows : public browse_test::BrowseCompany {
protected:
    void SetUp() override
    {
        BrowseCompany::SetUp();
        // The base set-up may have skipped or failed, and its return does not end this function;
        // seeding must not go on in that case.
        if (IsSkipped() || HasFatalFailure()) return;
        testco::seed_rows("[slcust.m]\naccount,alpha,name,address_1,address_2,postcode\n"
                          "C001,SMITHA,Smith & Co,1 High St,Town,PC1\n"
                          "C002,JONES,Jones Ltd,,,PC2\n"
                          "C003,SMITHZ,SMALL Traders,3 Lane,,PC3\n"
                          "C004,OBRIEN,O'Brien Ltd,,,PC4\n");
        testco::seed_rows("[plsupp.m]\nsupplier,supp_code2,name,address_5,bank_account\n"
                          "S001,JONES,Jones Supplies,0101,BA1\n"
                          "S002,ACME,Acme Parts,0202,BA2\n"
                          "S003,BOLT,Bolt & Nut,0303,BA3\n");
        scr_log_clear();
    }

    // Queues the keys and then runs the window, which reads them until it closes. The code is both
    // the typed start and the answer, so a second call in a case starts from the first one's
    // result unless the case resets it. The result is 1 for a choice and 0 for none; the chosen
    // row itself is dropped.
    int customers(const char *keys, char *code, int order, int mode = 0, int multi = 0, const char *title = "")
    {
        scr_script_push(keys);
        SlcustRec row;
        return SlCustomerBrowse(FileHandle(TABLE_SLCUST, 1), code, title, order, mode, "", 0, 0, multi,
                                reinterpret_cast<char *>(&row));
    }

    // Works as customers() does, but note that here multi is the last argument of the window,
    // after the row.
    int suppliers(const char *keys, char *code, int order, int mode = 0, int multi = 0)
    {
        scr_script_push(keys);
        PlsuppRec row;
        return PlSupplierBrowseMulti(FileHandle(TABLE_PLSUPP, 1), code, "", order, mode, "", 0, 0,
                                     reinterpret_cast<char *>(&row), multi);
    }
};

// The start of the window from the typed text, its prefixes and the order
// argument; F9 hands back the customer under the cursor.
TEST_P(CustomerWindows, StartsFromTheTypedTextAndItsPrefix)
{
    // The order argument and the stored order number the same two orders the opposite way round:
    // argument 1 is alpha order, stored as 2, and argument 2 is code order, stored as 1. The cut
    // to five characters matters: the whole of SMITHSON sorts after SMITHA and would open on C003,
    // while SMITH opens on C001.
    const struct {
        const char *typed, *keys;
        int order;
        const char *chosen;
        int stored_order;
    } cases[] = {
        {"a/SMITHSON", "F9", 2, "C001", 2},     // five characters after the prefix: SMITH
        {"a/SMITHSON", "DOWN,F9", 2, "C003", 2},
        {"c/C002", "F9", 1, "C002", 1},
        {"C003", "F9", 2, "C003", 1},            // order 2: code order
        {"JONES", "F9", 1, "C002", 2},           // order 1: alpha order
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.typed) + " " + c.keys);
        char code[12];
        fieldtext::copy(code, c.typed);
        EXPECT_EQ(customers(c.keys, code, c.order), 1);
        EXPECT_STREQ(code, c.chosen);
        EXPECT_EQ(CustomerBrowseOrder(0), c.stored_order);
    }
    char code[12] = "C001";
    EXPECT_EQ(customers("F1", code, 2), 0);
    EXPECT_STREQ(code, "C001") << "abandoning leaves the code alone";
}

// With DA0389 the order comes from SLCUSTBROW and prefixes are plain text;
// mode 99 keeps the caller's order; a value the window does not know is
// refused with a pop-up.
TEST_P(CustomerWindows, TheSystemKeyChoosesTheOrder)
{
    use({"DA0389"});
    testco::set_key("SLCUSTBROW", "CODE");
    char code[12] = "JONES";
    // JONES as a code would sort after every customer; as an alpha it opens on C002, so the
    // caller's order 1 won over the key.
    EXPECT_EQ(customers("F9", code, 1, 99), 1);
    EXPECT_STREQ(code, "C002") << "order 1 with mode 99 is alpha order whatever the key says";
    EXPECT_EQ(CustomerBrowseOrder(0), 2);
    fieldtext::copy(code, "C003");
    // Order 1 would mean alpha order, where C003 sorts before JONES and would open on C002.
    // Getting C003 back shows that the key decided.
    EXPECT_EQ(customers("F9", code, 1), 1);
    EXPECT_STREQ(code, "C003") << "CODE: code order";
    EXPECT_NE(scr_log_find("BROWSE Customers |", 0), -1) << "the title of DA0389";
    // Taken as a code, A/JONES sorts before C001 and so opens on the first row; taken as a prefix
    // it would have led to C002.
    fieldtext::copy(code, "A/JONES");
    EXPECT_EQ(customers("F9", code, 2), 1);
    EXPECT_STREQ(code, "C001") << "the prefix is plain text: code order from A/JONES";
    testco::set_key("SLCUSTBROW", "SIDEWAYS");
    EXPECT_EQ(customers("F9", code, 1), 0);
    EXPECT_TRUE(fakekeys::popped("invalid_browse_key"));
    testco::set_key("SLCUSTBROW", "SELECT");
    fieldtext::copy(code, "JONES");
    // The text "=2" picks the second line of the order menu, the first F9 accepts it and the
    // second F9 chooses in the window that follows.
    EXPECT_EQ(customers("=2,F9,F9", code, 1), 1) << "the second choice: alpha order";
    EXPECT_STREQ(code, "C002");
}

// F8 (offered by mode -1 without DA0389) swaps the order and the first two
// columns and reopens on the row that was under the cursor.
TEST_P(CustomerWindows, F8SwitchesTheOrderAtTheSameRow)
{
    char code[12] = "C003";
    // The window is opened in code order on C003; F8 reopens it in alpha order, still on C003, and
    // F9 takes that row.
    EXPECT_EQ(customers("F8,F9", code, 2, -1), 1);
    EXPECT_STREQ(code, "C003");
    EXPECT_EQ(CustomerBrowseOrder(0), 2);
    EXPECT_EQ(last_heading().rfind("Alpha", 0), 0u) << last_heading();
    fieldtext::copy(code, "C001");
    // DOWN tells the two orders apart: after C001 comes C002 by code, but C003 by alpha.
    EXPECT_EQ(customers("F8,DOWN,F9", code, 2, -1), 1);
    EXPECT_STREQ(code, "C003") << "alpha order: SMITHA then SMITHZ";
    // The two calls above have logged "BROWSE END F8", so the log must be emptied before its
    // absence can be checked.
    scr_log_clear();
    EXPECT_EQ(customers("F8,F9", code, 2, 0), 1);
    EXPECT_EQ(scr_log_find("BROWSE END F8", 0), -1) << "F8 is not offered without DA0389 or mode -1";
}

// F11 narrows the window to the names matching the pattern, on the
// database; quotes in the pattern stay text.
TEST_P(CustomerWindows, NameSearchFiltersOnTheDatabase)
{
    // The star stands for any run of characters and the case of letters does not count: "sm*"
    // finds both Smith & Co and SMALL Traders, and "*LTD" finds the two names ending in Ltd.
    const struct {
        const char *pattern;
        std::vector<std::string> codes;
    } cases[] = {
        {"sm*", {"C001", "C003"}},
        {"*LTD", {"C002", "C004"}},
        {"o'brien*", {"C004"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pattern);
        char code[12] = "";
        scr_log_clear();
        // F11 opens the search, the text after the equals sign is typed into it, the first F9
        // accepts it and the second takes the top row of the narrowed window.
        const std::string keys = std::string("F11,=") + c.pattern + ",F9,F9";
        EXPECT_EQ(customers(keys.c_str(), code, 2), 1);
        EXPECT_STREQ(code, c.codes.front().c_str());
        // The first window has already logged its unfiltered rows, so the rows are counted only
        // from the line where F11 closed it.
        const int reopened = scr_log_find("BROWSE END F11", 0);
        ASSERT_GE(reopened, 0);
        std::vector<std::string> codes;
        for (const std::string &row : shown_rows(reopened)) codes.push_back(row.substr(0, 4));
        EXPECT_EQ(codes, c.codes);
        EXPECT_EQ(std::string(NameSearchText()), fieldtext::trimmed(c.pattern));
    }
    // The filter lives for the call only.
    char code[12] = "";
    // The last pattern searched was "o'brien*", which hides C002; reaching C002 with DOWN shows
    // that nothing of that filter was carried over.
    EXPECT_EQ(customers("DOWN,F9", code, 2), 1);
    EXPECT_STREQ(code, "C002");
}

TEST_P(CustomerWindows, AHostileOrEmptyNameSearchShowsTheWholeTableAgain)
{
    // Read as plain text, none of these matches a seeded name, so each one must end in the pop-up.
    // If the quotes in the first had ended the text, its condition would have matched every row
    // and no pop-up would have come.
    for (const char *pattern : {"x' or '1'='1", "zz*", "');drop table t;--"}) {
        SCOPED_TRACE(pattern);
        char code[12] = "";
        scr_log_clear();
        // RETURN answers the pop-up; DOWN and F9 then act on the window reopened over the whole
        // table, where the second row is C002.
        const std::string keys = std::string("F11,=") + pattern + ",F9,RETURN,DOWN,F9";
        EXPECT_EQ(customers(keys.c_str(), code, 2), 1);
        EXPECT_TRUE(fakekeys::popped("no_records"));
        EXPECT_STREQ(code, "C002") << "the whole list again, the second row chosen";
        EXPECT_STREQ(NameSearchText(), "");
    }
    // Looks at the table itself and not at the window, to show that the rows are still there after
    // the third pattern.
    const std::string all = testco::table_path(TABLE_SLCUST);
    EXPECT_TRUE(testco::row_exists(all, "C004"));
}

// An empty table shows "no_records" once and the window does not reopen.
TEST_P(CustomerWindows, AnEmptyTableEndsTheWindow)
{
    testco::clear_table(testco::table_path(TABLE_SLCUST));
    // More F9 keys are queued than one window needs, so a window that reopened on the empty table
    // would have keys to go on with and would raise the count of pop-ups.
    char code[12] = "";
    EXPECT_EQ(customers("F9,F9,F9", code, 2), 0);
    EXPECT_EQ(fakekeys::pop_count("no_records"), 1);
}

TEST_P(CustomerWindows, MultiSelectInCodeOrderOnly)
{
    char code[12] = "C001";
    // The limit is three and two rows are marked. The keys are read back by number, counted from
    // 1, in the order they were marked.
    EXPECT_EQ(customers("SPACE,DOWN,SPACE,F9", code, 2, 0, 3), 1);
    EXPECT_STREQ(code, "") << "the caller reads the selected keys";
    EXPECT_EQ(fieldtext::trimmed(brselkey(1)), "C001");
    EXPECT_EQ(fieldtext::trimmed(brselkey(2)), "C002");
    fieldtext::copy(code, "JONES");
    EXPECT_EQ(customers("SPACE,F9", code, 1, 0, 3), 1);
    EXPECT_STREQ(code, "C002") << "alpha order: one customer, as without multi-select";
    EXPECT_GE(scr_log_find("BELL", 0), 0) << "no selection in alpha order";
}

TEST_P(CustomerWindows, AddressColumnJoinsTheLines)
{
    // Trailing spaces of a line are dropped before the semicolon, and the empty address_2 adds
    // nothing.
    SlcustRec r;
    std::memset(&r, 0, sizeof r);
    fieldtext::copy(r.address_1, "1 High St  ");
    fieldtext::copy(r.address_3, "Town");
    fieldtext::copy(r.address_4, "Shire");
    char text[65];
    CustomerAddressText(text, reinterpret_cast<const char *>(&r));
    EXPECT_STREQ(text, "1 High St;Town;Shire");
    fieldtext::copy(r.address_1, std::string(60, 'a').c_str());
    // 60 letters and the semicolon leave three places, so Town is cut to "Tow" and Shire is not
    // reached.
    CustomerAddressText(text, reinterpret_cast<const char *>(&r));
    EXPECT_EQ(std::string(text), std::string(60, 'a') + ";Tow") << "cut to 64, no line after it";
    fieldtext::copy(r.address_1, std::string(64, 'b').c_str());
    // With 64 letters in the first line the text is full, so not even a separator may follow.
    CustomerAddressText(text, reinterpret_cast<const char *>(&r));
    EXPECT_EQ(std::string(text), std::string(64, 'b'));
}

// The supplier window: seven orders with DA1000, F8 between code and
// alpha, the prefixes and multi-select in any order.
TEST_P(CustomerWindows, SupplierOrdersAndPrefixes)
{
    use({"DA1000", "DA0389"});
    testco::set_key("PLSUPPBROW", "TELEPHONE");
    // The telephone order runs over address_5, which is seeded with 0101, 0202 and 0303; 0202
    // therefore opens on S002.
    char code[12] = "0202";
    EXPECT_EQ(suppliers("F9", code, 0), 1);
    EXPECT_STREQ(code, "S002") << "the typed text is the start telephone";
    EXPECT_EQ(last_heading().rfind("Telephone", 0), 0u) << last_heading();
    EXPECT_EQ(SupplierBrowseOrder(0), 5);
    fieldtext::copy(code, "0303");
    // From the telephone order the first F8 goes to code order and the second to alpha order,
    // stored as 2; the row of 0303, supplier S003, is kept through both.
    EXPECT_EQ(suppliers("F8,F8,F9", code, 0), 1);
    EXPECT_STREQ(code, "S003") << "code order, then alpha order, at the same row";
    EXPECT_EQ(SupplierBrowseOrder(0), 2);
    EXPECT_EQ(last_heading().rfind("Alpha", 0), 0u) << last_heading();

    // The prefixes are read only without DA0389, so the projects are taken away before they are
    // tried.
    use({});
    // Each prefix is paired with the order argument that says the opposite: "a/" with 2, code
    // order, and "c/" with 1, alpha order. The prefix has to win both times.
    fieldtext::copy(code, "a/JONES");
    EXPECT_EQ(suppliers("F9", code, 2), 1);
    EXPECT_STREQ(code, "S001");
    EXPECT_EQ(SupplierBrowseOrder(0), 2);
    fieldtext::copy(code, "c/S003");
    EXPECT_EQ(suppliers("F9", code, 1), 1);
    EXPECT_STREQ(code, "S003");
    fieldtext::copy(code, "ACME");
    // By alpha the rows are ACME, BOLT, JONES, so DOWN from ACME reaches S003. Unlike the customer
    // window, this one marks rows in alpha order too, and it does not blank the code.
    EXPECT_EQ(suppliers("SPACE,DOWN,SPACE,F9", code, 1, 0, 5), 1);
    EXPECT_STREQ(code, "S003") << "alpha order multi-select: F9 still gives the row under the cursor";
    EXPECT_EQ(fieldtext::trimmed(brselkey(2)).empty(), false);
}

TEST_P(CustomerWindows, SupplierOrderUpFront)
{
    EXPECT_EQ(PlSupplierBrowseOrder(0), -1) << "without DA0389 nothing is stored";
    use({"DA0389"});
    testco::set_key("PLSUPPBROW", "ALPHA");
    // Code order is stored first, so that the 2 read back afterwards can only have come from the
    // ALPHA setting.
    SupplierBrowseOrder(1);
    EXPECT_EQ(PlSupplierBrowseOrder(0), -1);
    EXPECT_EQ(SupplierBrowseOrder(0), 2);
    testco::set_key("PLSUPPBROW", "NAME");
    // The result is -1 here as well, so a refused setting shows only in the pop-up. The value 0 is
    // what comes back when the menu is abandoned, as below.
    EXPECT_EQ(PlSupplierBrowseOrder(0), -1);
    EXPECT_TRUE(fakekeys::popped("invalid_browse_key")) << "NAME needs DA1000";
    testco::set_key("PLSUPPBROW", "SELECT");
    scr_script_push("F1");
    EXPECT_EQ(PlSupplierBrowseOrder(0), 0);
    EXPECT_EQ(SupplierBrowseOrder(0), 2) << "abandoned: nothing stored";
    // With argument 1 code order is stored although the setting is still SELECT.
    EXPECT_EQ(PlSupplierBrowseOrder(1), -1);
    EXPECT_EQ(SupplierBrowseOrder(0), 1);
}

// Another company's suppliers: without POPLMULTI the current company's; the
// table the window opened is closed again, however often it runs.
TEST_P(CustomerWindows, AnotherCompanysSupplierTableIsClosed)
{
    testco::set_key("POPLMULTI", "NO");
    // Opens and closes the table once to learn which handle number comes next. If a window below
    // kept its table open, that number would be taken and the open after the loop would get
    // another one.
    const int before = dbi_open(testco::table_path(TABLE_PLSUPP).c_str(), DBI_MODE_ENQUIRY, 0, 1);
    ASSERT_GE(before, 0);
    dbi_close(before, 0);
    for (int n = 0; n < 3; ++n) {
        char code[12] = "S002";
        scr_script_push("F9");
        PlsuppRec row;
        // The handle of -1 leaves it to the window to open the table for the company given. S002
        // is a row of the current company, which shows whose table was read.
        EXPECT_EQ(PlSupplierBrowse(-1, code, "", 2, 0, "OTHER", 1, 0, reinterpret_cast<char *>(&row)), 1);
        EXPECT_STREQ(code, "S002");
    }
    const int after = dbi_open(testco::table_path(TABLE_PLSUPP).c_str(), DBI_MODE_ENQUIRY, 0, 1);
    EXPECT_EQ(after, before) << "no handle was left open by the windows";
    dbi_close(after, 0);
}

// The extended search menu's where-clauses, as the text the database gets:
// the typed value is never in it, but bound to its one mark, its pattern
// characters escaped so that it matches itself only.
TEST(CustomerSearchClause, ClausesOfTheSearchKeys)
{
    // The clause carries every table name padded or cut to 50 characters, so the expected text has
    // to be built with the same width. The tabs in the strings below are compared as well and must
    // match exactly.
    const std::string T = fieldtext::printed("%-50.50s", "slcust_m"), K = fieldtext::printed("%-50.50s", "slcustck2_m"),
                      H = fieldtext::printed("%-50.50s", "ophead_m"), D = fieldtext::printed("%-50.50s", "opdet_m");
    // The part shared by the searches restricted to customers that others name as their statement,
    // invoice or group customer. It leaves its bracket open, so each case that uses it closes one
    // more.
    const auto restriction = [&](const char *column) {
        return "exists ( select " + T + ".account from " + T + " s \t\t\t\twhere " + T + ".account = s." + column +
               " and ";
    };
    const std::string like = "like '%' || ? || '%' escape '\\'";
    const struct {
        int key, order;
        const char *text;
        int built;
        std::string clause, value;
    } cases[] = {
        {5, 4, "SMITH", 1, restriction("statement_account") + T + ".name " + like + " )", "SMITH"},
        {5, 5, "SMITH", 1, restriction("invoice_account") + T + ".name " + like + " )", "SMITH"},
        {5, 3, "", 1, T + ".name " + like + " ", ""},
        {5, 3, "O'Neil", 1, T + ".name " + like + " ", "O'Neil"},
        {5, 3, "\\' OR 1=1--", 1, T + ".name " + like + " ", "\\\\' OR 1=1--"},
        {5, 3, "a?b", 1, T + ".name " + like + " ", "a?b"},
        {5, 3, "50%_\\ ", 1, T + ".name " + like + " ", "50\\%\\_\\\\"},
        {2, 3, "C001", 0, "", ""},
        {2, 6, "C0", 1, restriction("group_account") + T + ".account " + like + " )", "C0"},
        {3, 4, "AB", 1, restriction("statement_account") + T + ".alpha " + like + " )", "AB"},
        {4, 3, "B1", 1, "exists ( select k.key_text from " + K + " k\t\t\t\t\t\t\t\twhere k.key_text = " + T +
                            ".account \t\t\t\t\t\t\t\tand k.branch_code " + like + ")", "B1"},
        {6, 3, "C9", 1, "statement_account " + like + " ", "C9"},
        {6, 4, "C9", -1, "", ""},
        {7, 3, "PC1", 1, T + ".postcode " + like + " ", "PC1"},
        {8, 3, "0101", 1, T + ".telephone " + like + " ", "0101"},
        {10, 3, "REF", 1, T + ".account in \t\t\t\t\t\t\t(select account from " + H +
                              " \t\t\t\t\t\t\twhere supp_ref like ? || '%' escape '\\')", "REF"},
        {11, 3, "42", 1, "exists ( select o.account from " + H + " o\t\t\t\t\t\t\t\twhere o.account = " + T +
                             ".account \t\t\t\t\t\t\t\tand o.order_no " + like + ")", "42"},
        {12, 5, "7", 1, restriction("invoice_account") + "exists ( select o.account from " + H +
                            " o\t\t\t\t\t\t\t\twhere o.account = " + T +
                            ".account \t\t\t\t\t\t\t\tand o.invoice_no " + like + "))", "7"},
        {13, 3, "P1", 1, "exists ( select o.account from " + H + " o \t\t\t\t\t\t\t\twhere exists( select order_no from " +
                             D + " d \t\t\t\t\t\t\t\twhere rtrim(o.order_no) = rtrim(d.order_no) and d.product " +
                             like + ") \t\t\t\t\t\t\t\tand coalesce(rtrim(o.invoice_no), '') > '' and o.account = " +
                             T + ".account)", "P1"},
        {14, 3, "P1", 1, "exists ( select o.account from " + H + " o \t\t\t\t\t\t\t\twhere exists( select order_no from " +
                             D + " d \t\t\t\t\t\t\t\twhere rtrim(o.order_no) = rtrim(d.order_no) and d.product " +
                             like + ") \t\t\t\t\t\t\t\tand coalesce(rtrim(o.invoice_no), '') = '' and o.account = " +
                             T + ".account)", "P1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.key) + "/" + std::to_string(c.order) + " " + c.text);
        // The table names are passed in, so the text can be checked without a company or a
        // database; this is why the case is a plain TEST.
        EXPECT_EQ(CustomerSearchBuild(c.key, c.order, c.text, T.c_str(), K.c_str(), H.c_str(), D.c_str()), c.built);
        // After 0 or -1 there is no new clause to compare, so the text and value are looked at
        // only for a 1.
        if (c.built > 0) {
            EXPECT_EQ(std::string(CustomerSearchClause()), c.clause);
            EXPECT_EQ(std::string(CustomerSearchValue()), c.value);
        }
    }
}

// The menu in front of the customer window (DA1308, orders 3 to 6): the
// name search of order 3 filters the window on the database; the code
// search sets no filter but the start; too long a text is refused.
TEST_P(CustomerWindows, ExtendedSearchMenu)
{
    use({"DA1308"});
    for (const char *key : {"CK_INSTAL", "SLCREDGEN", "OPSTATORD"}) testco::set_key(key, "YES");
    // use() reset the run state before these keys were set; this second reset drops any answer
    // cached since.
    ResetRunState();
    char code[12] = "";
    scr_log_clear();
    // The text is typed first and the function key then names the search. F5, F2 and F6 go with
    // keys 5, 2 and 6 of CustomerSearchBuild.
    EXPECT_EQ(customers("=Smith,F5,F9,F9", code, 3), 1) << log_text();
    EXPECT_STREQ(code, "C001");
    EXPECT_EQ(shown_rows().size(), 1u) << "only Smith & Co";
    EXPECT_NE(scr_log_find("Customers by name", 0), -1);

    fieldtext::copy(code, "");
    scr_log_clear();
    EXPECT_EQ(customers("=x' or 'a'='a,F5,F9,RETURN", code, 3), 0) << "nothing matches: the pop-up and an empty window";
    EXPECT_TRUE(fakekeys::popped("no_records"));

    fieldtext::copy(code, "");
    EXPECT_EQ(customers("=C002,F2,F9", code, 3), 1);
    EXPECT_STREQ(code, "C002") << "code search: code order from the text";

    scr_log_clear();
    fieldtext::copy(code, "");
    // Nine characters are one more than the customer code allows. RETURN answers the pop-up, and
    // the F9 after it can still make a choice.
    EXPECT_EQ(customers("=123456789,F2,RETURN,F9", code, 3), 1);
    EXPECT_TRUE(fakekeys::popped("invalid_search_len"));
    EXPECT_NE(scr_log_find("at most 8", 0), -1);

    scr_log_clear();
    // The statement account search with order 4 is the pair that CustomerSearchBuild refuses with
    // -1; here the refusal appears as a pop-up.
    EXPECT_EQ(customers("=C1,F6,RETURN,F9", code, 4), 1);
    EXPECT_TRUE(fakekeys::popped("ord_pnt_error"));

    EXPECT_EQ(customers("F1", code, 5), 0) << "F1 leaves the menu and the window";
    EXPECT_EQ(scr_log_find("BROWSE Customers", 0), -1);
}

// Every search of the menu on the database: the customers each one finds,
// with texts that hold a quote, a backslash, a mark, the pattern characters
// and a bracket meaning themselves only.
TEST_P(CustomerWindows, ExtendedSearchesFindWhatTheySay)
{
    // The rows come in near pairs that differ just where a pattern character would match too much:
    // "50% Off" and "500 Off", AB1_2CD and AB1X2CD. The later tables do the same with BR_1 and
    // BRX1, and P_1 and PX1. A value whose special characters were not escaped would find both of
    // a pair.
    testco::seed_rows("[slcust.m]\naccount,alpha,name,postcode,telephone,statement_account,invoice_account,"
                      "group_account\n"
                      "C005,FIFTY,50% Off Ltd,AB1_2CD,0101 555,C001,,\n"
                      "C006,FIVE,500 Off [B] Ltd,AB1X2CD,0202,C001,C002,C003\n"
                      "C007,SLASH,Back\\slash,,,,,\n");
    testco::seed_rows("[slcustck2.m]\nkey_text,branch_code\nC002,BR_1\nC003,BRX1\n");
    // Only O1 has an invoice number, which is what separates searches 13 and 14 for the same
    // product.
    testco::seed_rows("[ophead.m]\norder_no,account,supp_ref,invoice_no\n"
                      "O1,C001,REF%9,INV1\nO2,C002,XREF,\nO3,C003,REFA,\n");
    testco::seed_rows("[opdet.m]\norder_no,line_no,product\nO1,1,P_1\nO2,1,P_1\nO3,1,PX1\n");
    const int customers = FileHandle(TABLE_SLCUST, 1);
    // The names are taken from the open tables, because the clause must name them as the backend
    // in use does, at the width of 50 it expects.
    const auto name = [](int handle) { return fieldtext::printed("%-50.50s", DBTableNamefd(handle)); };
    const std::string T = name(customers), K = name(FileHandle(TABLE_SLCUSTCK2, 1)),
                      H = name(FileHandle(TABLE_OPHEAD, 1)), D = name(FileHandle(TABLE_OPDET, 1));
    const std::string everyone = "C001 C002 C003 C004 C005 C006 C007";
    // With an empty text every name matches, so orders 4, 5 and 6 are decided by the restriction
    // alone: C001, C002 and C003 are the statement, invoice and group accounts that C005 and C006
    // hold. In 3/6 SMITH fits the alphas of C001 and C003, but only C003 is someone's group
    // account.
    const struct {
        int key, order;
        const char *text, *found;
    } cases[] = {
        {5, 3, "50%", "C005"},              // not "500 Off"
        {5, 3, "O'B", "C004"},
        {5, 3, "x' or 'a'='a", ""},
        {5, 3, "[B]", "C006"},
        {5, 3, "k\\s", "C007"},
        {5, 3, "'", "C004"},
        {5, 3, "\\'OR 1=1--", ""},        // a backslash before a quote stays two characters
        {5, 3, "%_", ""},
        {5, 3, "?", ""},                     // a mark in the value is a character
        {10, 3, "' or ''='", ""},
        {5, 3, "smith", "C001"},            // the case of letters left aside
        {5, 3, "", everyone.c_str()},
        {5, 4, "", "C001"},                 // someone's statement customer
        {5, 5, "", "C002"},
        {5, 6, "", "C003"},
        {2, 4, "C00", "C001"},
        {3, 6, "SMITH", "C003"},
        {7, 3, "1_2", "C005"},              // not AB1X2CD
        {8, 3, "0101", "C005"},
        {4, 3, "R_1", "C002"},              // not BRX1
        {6, 3, "C001", "C005 C006"},
        {10, 3, "REF", "C001 C003"},        // at the start only: not XREF
        {10, 3, "REF%", "C001"},
        {11, 3, "O", "C001 C002 C003"},
        {12, 3, "INV", "C001"},
        {13, 3, "P_1", "C001"},             // invoiced orders
        {14, 3, "P_1", "C002"},             // the others; not PX1
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.key) + "/" + std::to_string(c.order) + " " + c.text);
        ASSERT_EQ(CustomerSearchBuild(c.key, c.order, c.text, T.c_str(), K.c_str(), H.c_str(), D.c_str()), 1);
        // An assertion and not an expectation: reading on without the filter would compare the
        // whole table with the expected codes.
        ASSERT_EQ(CustomerSearchApply(customers), 0) << CustomerSearchClause();
        std::string found;
        char key[FILE_KEY_LEN + 1] = "";
        SlcustRec row;
        // Mode F reads the first row and N each one after it, with the key buffer carried along
        // between the reads; the loop ends when a read finds no more.
        for (char mode = 'F'; FileRead(TABLE_SLCUST, 1, mode, 1, key, 0, &row, 0); mode = 'N')
            found.append(found.empty() ? "" : " ").append(fieldtext::trimmed(row.account));
        EXPECT_EQ(found, c.found);
        // The filter stays on the handle, so it is taken off before the next search is built on
        // the same table.
        ASSERT_EQ(DBFilter(customers, ""), 0);
    }
}

// Instantiates the cases of CustomerWindows only; the fixture derived from it below has cases of
// its own and needs its own line.
ORDFEED_ON_BOTH_BACKENDS(CustomerWindows);

// The cross-reference window in front of the customer window (DA0954):
// armed by a program, ordered by SLADBROWSE, with account filters.
class CrossReferenceWindow : public CustomerWindows {
protected:
    void SetUp() override
    {
        CustomerWindows::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        use({"DA0954"});
        // The first three cross-references must belong to the company of this run, so its code is
        // asked for and written into the rows.
        const std::string co = CeCurrentCompany();
        // One customer for each filter: C002 is not an order customer, C003 has status X, and C001
        // passes both.
        testco::seed_rows("[slcustad.m]\nkey_text,order_cust,status\nC001,y,A\nC002,n,A\nC003,y,X\n");
        // Search key 1 runs against the owner codes, K1A being C003, so the order shows in the
        // result. A4 is a general address with no company and A5 belongs to another company; they
        // check what is left out.
        testco::seed_rows("[ceadxref.m]\naddress_code,company,owner_type,owner_key,search_key_1,search_key_4\n"
                          "A1," + co + ",SLMA,C001,K1C,K4A\n"
                          "A2," + co + ",SLMA,C002,K1B,K4B\n"
                          "A3," + co + ",SLMA,C003,K1A,K4C\n"
                          "A4,,CEGA,A4,K1D,K4D\n"
                          "A5,OTHERCO,SLMA,C001,K1E,K4E\n");
        // A first argument of 1 stores the settings and the second is the armed flag. Each case
        // thus starts disarmed and without filters.
        AccountFilterSelect(1, 0, 0, 0, 0);
        scr_log_clear();
    }
    // The first word of a row is the column the window is ordered by: the address code in order 1
    // and search key 1 in order 3.
    std::vector<std::string> firsts()
    {
        std::vector<std::string> out;
        for (const std::string &r : shown_rows()) out.push_back(r.substr(0, r.find(' ')));
        return out;
    }
};

TEST_P(CrossReferenceWindow, OwnersRowsOfTheCompanyInTheOrderGiven)
{
    char code[43] = "";
    scr_script_push("F9");
    // The result of a choice is the order in use, and 0 means that nothing was chosen.
    EXPECT_EQ(XrefBrowse(code, "SLMA", 1), 1) << "the order in use";
    EXPECT_EQ(firsts(), (std::vector<std::string>{"A1", "A2", "A3"})) << "no other company's, no general address";
    // The owner key comes back padded to eight characters, unlike the trimmed code of the customer
    // window.
    EXPECT_STREQ(code, "C001    ");
    scr_log_clear();
    fieldtext::copy(code, "");
    scr_script_push("F9");
    EXPECT_EQ(XrefBrowse(code, "SLMA", 3), 3);
    EXPECT_EQ(firsts(), (std::vector<std::string>{"K1A", "K1B", "K1C"})) << "search key 1 first and in order";
    EXPECT_STREQ(code, "C003    ");
    scr_log_clear();
    fieldtext::copy(code, "");
    // Without an owner type the fourth row is A5 of the other company, which three DOWN keys
    // reach; its address code comes back padded to ten.
    scr_script_push("DOWN,DOWN,DOWN,F9");
    EXPECT_EQ(XrefBrowse(code, "", 1), 1);
    EXPECT_EQ(firsts(), (std::vector<std::string>{"A1", "A2", "A3", "A5"})) << "all companies, no CEGA row";
    EXPECT_STREQ(code, "A5        ") << "without owner type: the address code";
}

TEST_P(CrossReferenceWindow, AccountFiltersHideCustomers)
{
    // Filter 4 keeps order customers only and filter 6 active ones only. The second call drops
    // filter 4 and so brings back A2, the row of C002.
    AccountFilterSelect(1, 1, 4, 6, 0);
    char code[43] = "";
    scr_script_push("F9");
    EXPECT_EQ(XrefBrowse(code, "SLMA", 1), 1);
    EXPECT_EQ(firsts(), (std::vector<std::string>{"A1"})) << "C002 no order customer, C003 not active";
    AccountFilterSelect(1, 1, 6, 0, 0);
    scr_log_clear();
    scr_script_push("F9");
    XrefBrowse(code, "SLMA", 1);
    EXPECT_EQ(firsts(), (std::vector<std::string>{"A1", "A2"}));
    AccountFilterSelect(1, 1, 3, 0, 0);
    // The cross-references and the rows of slcustad stay in place; only the customers they point
    // to are gone, so every row must be hidden.
    testco::clear_table(testco::table_path(TABLE_SLCUST));
    scr_log_clear();
    scr_script_push("F9");
    EXPECT_EQ(XrefBrowse(code, "SLMA", 1), 0) << "owners that cannot be read hide their rows";
    EXPECT_TRUE(fakekeys::popped("no_xrefs"));
}

TEST_P(CrossReferenceWindow, SladbrowseChoosesTheOrderAndDisarms)
{
    // A digit stands for a search key and gives that number plus 2, so "1" is order 3 and "4" is
    // order 6. "9" is no such key and falls back to order 1.
    const struct {
        const char *setting;
        int order;
    } cases[] = {{"1", 3}, {"4", 6}, {"9", 1}, {"ADDRESS", 1}, {"CODE", 2}, {"NAME", 2}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.setting);
        testco::set_key("SLADBROWSE", c.setting);
        // Running the window disarms it, so it has to be armed again for each setting.
        AccountFilterSelect(1, 1, 0, 0, 0);
        char code[43] = "";
        scr_script_push("F9");
        EXPECT_EQ(SlAddressBrowse(code), c.order);
        EXPECT_EQ(AccountFilterSelect(0, 0, 0, 0, 0), 0) << "disarmed";
    }
    char code[43] = "";
    scr_script_push("F9");
    EXPECT_EQ(SlAddressBrowse(code), 0) << "not armed: the customer window runs";
    // Here the window is armed, but STANDARD gives 0 as well, which leaves the choice to the
    // customer window.
    testco::set_key("SLADBROWSE", "STANDARD");
    AccountFilterSelect(1, 1, 0, 0, 0);
    EXPECT_EQ(SlAddressBrowse(code), 0);
}

// Through the customer window: the cross-references replace it, the menu
// may hand back to it, and abandoning the menu abandons both.
TEST_P(CrossReferenceWindow, InFrontOfTheCustomerWindow)
{
    testco::set_key("SLADBROWSE", "ADDRESS");
    AccountFilterSelect(1, 1, 0, 0, 0);
    char code[12] = "";
    scr_log_clear();
    EXPECT_EQ(customers("DOWN,F9", code, 2), 1);
    // The padding to eight characters shows that the code came from the cross-reference window.
    EXPECT_STREQ(code, "C002    ");
    EXPECT_EQ(scr_log_find("BROWSE Customers", 0), -1);

    testco::set_key("SLADBROWSE", "SELECT");
    AccountFilterSelect(1, 1, 0, 0, 0);
    fieldtext::copy(code, "");
    scr_log_clear();
    // The first choice of the menu hands over to the customer window, where two DOWN keys reach
    // C003. Its code comes back without padding.
    EXPECT_EQ(customers("=1,F9,DOWN,DOWN,F9", code, 2), 1) << "standard_browse: the customer window";
    EXPECT_STREQ(code, "C003");

    AccountFilterSelect(1, 1, 0, 0, 0);
    // The single F1 must close both. No key is left for a second window, and the check of the
    // script below confirms that the key was used.
    EXPECT_EQ(customers("F1", code, 2), 0) << "menu abandoned: nothing chosen";
    EXPECT_EQ(scr_script_left(), 0);

    AccountFilterSelect(1, 1, 0, 0, 0);
    fieldtext::copy(code, "");
    // The third choice lists the rows by owner key, so the top row is that of C001, again padded.
    EXPECT_EQ(customers("=3,F9,F9", code, 2), 1) << "the owner key order";
    EXPECT_STREQ(code, "C001    ") << log_text();
}

// The cases inherited code only, not the tests of CustomerWindows; this runs just those declared
// on CrossReferenceWindow.
ORDFEED_ON_BOTH_BACKENDS(CrossReferenceWindow);

}  // namespace
