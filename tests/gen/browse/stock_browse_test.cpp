// The stock, warehouse and product windows and the filters behind them on
// both backends: held and obsolete items by STREPHELD and STREPOBS and the
// three switches, the warehouses of the user's branches (in the rows and as
// a where-clause on the database), a product shown once whatever its
// warehouses, and a user without branches turned away.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "acting_user.h"
#include "browse_company.h"
#include "ccbrowse.h"
#include "company_rows.h"
#include "cwin.h"
#include "defs.h"
#include "fieldtext.h"
#include "oprecs.h"
#include "filea.h"
#include "gbrowse.h"
#include "runstate.h"
#include "sales_order_rows.h"
#include "strecs.h"
#include "syskeys_fake.h"
#include "tables.h"
#include "typedrow.h"

namespace {

using browse_test::shown_rows;


// Runs the browse windows and their filters over one small seeded company, with key presses queued
// beforehand and the result read from return values, the record handed back and the screen log.
// SetUp puts the clerk in branch 01, which holds W1 and W3 but not W2, and switches everything
// off; a test then turns on what it needs. The switches, keys, acting user and log are shared
// state outside the fixture, so the order of calls within a test matters. The expected rows and
// sums rest on the seeded stock, so changing a row there changes several tests.
class StockWindows : public browse_test::BrowseCompany {
protected:
    void SetUp() override
    {
        BrowseCompany::SetUp();
        // A skip or fatal failure inside the base SetUp ends only that function, so it has to be
        // looked for here before any seeding.
        if (IsSkipped() || HasFatalFailure()) return;
        testco::act_as("clerk");
        sorows::user_branch("clerk", "01");
        sorows::warehouse_branch("W1", "01");
        sorows::warehouse_branch("W2", "02");
        sorows::warehouse_branch("W3", "01");
        testco::seed_rows("[stkwh.m]\nwarehouse,description\nW1,North\nW2,South\nW3,East\n");
        // P1 is plain and stands in three warehouses with 5, 7 and 1 in stock. P2 is obsolete with
        // none, P3 is held with 5, and P4 is obsolete with 5, so each rule has a row of its own.
        testco::seed_rows("[stock.m]\nwarehouse,product,alpha,description,long_desc,stock_unit,qty_in_stock,held,obsolete,"
                          "price_658,standard_cost\n"
                          "W1,P1,APPLE,Apple,Apple long,EA,5,N,N,2.5,1.25\n"
                          "W2,P1,APPLE,Apple,Apple long,EA,7,N,N,2.75,1.3\n"
                          "W3,P1,APPLE,Apple,Apple long,EA,1,N,N,3,1.5\n"
                          "W1,P2,BOLT,Bolt,Bolt long,EA,0,N,Y,0,0\n"
                          "W1,P3,CLAMP,Clamp,Clamp long,EA,5,Y,N,0,0\n"
                          "W1,P4,DRILL,Drill,Drill long,EA,5,N,Y,0,0\n");
        StockHeldCheckOn(0);
        StockObsoleteRefuseOn(0);
        StockObsoleteAllowOn(0);
        BranchColumnMode(0);
        scr_log_clear();
    }
    // googletest runs this even when SetUp returned early. The switches and the environment
    // variable would otherwise carry over to the next test in the same process.
    void TearDown() override
    {
        StockHeldCheckOn(0);
        StockObsoleteRefuseOn(0);
        StockObsoleteAllowOn(0);
        BranchColumnMode(0);
        unsetenv("ORDFEED_USER");
        BackendCompany::TearDown();
    }

    // Called inside a test, since SetUp turns the branch column off. Tests that leave it out see
    // the warehouses of all branches.
    void branch_mode()
    {
        use({"DA0744"});
        BranchColumnMode(1);
    }

    StockRec stock(const char *warehouse, const char *product)
    {
        StockRec r;
        std::memset(&r, 0, sizeof r);
        char key[FILE_KEY_LEN + 1];
        // EXPECT rather than ASSERT, because an ASSERT cannot be used in a function that returns a
        // value. A failed read marks the test as failed and the function still returns.
        EXPECT_TRUE(FileReadRow(TABLE_STOCK, 2, 'D', 1, StockRecKey1(key, warehouse, product), 0, r)) << product;
        return r;
    }
};

TEST_P(StockWindows, HeldAndObsoleteItemsBySwitchesAndKeys)
{
    testco::set_key("STREPOBS", "FORBID");
    testco::set_key("STREPHELD", "ALLOW");
    const StockRec stocked = stock("W1", "P4"), empty = stock("W1", "P2"), held = stock("W1", "P3"),
                   plain = stock("W1", "P1");
    // Each row sets the three switches and names the result wanted: 0 for no finding, 1 for
    // obsolete but shown, 2 for held but shown, negative for hidden.
    const struct {
        int held_check, refuse, allow;
        const StockRec *row;
        int result;
        const char *why;
    } cases[] = {
        {0, 0, 0, &empty, 0, "every switch off: no test"},
        {1, 0, 0, &stocked, 1, "obsolete with free stock 5: shown"},
        {1, 0, 0, &empty, -1, "obsolete with free stock 0: hidden"},
        {1, 0, 1, &empty, 1, "switch 3: obsolete always allowed"},
        {1, 1, 0, &stocked, -1, "switch 2: obsolete always refused"},
        {0, 1, 1, &stocked, 1, "switches 2 and 3: switch 3 wins"},
        {1, 0, 0, &held, 2, "held, STREPHELD not FORBID"},
        {1, 0, 0, &plain, 0, "neither"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        // All three are set on every pass, as the values of the previous case would otherwise
        // remain.
        StockHeldCheckOn(c.held_check);
        StockObsoleteRefuseOn(c.refuse);
        StockObsoleteAllowOn(c.allow);
        EXPECT_EQ(StockHeldObsoleteCheck(reinterpret_cast<const char *>(c.row)), c.result);
        // The filter follows the sign of the check: P2 with only the first switch on gives -1 and
        // so 0, while held P3 gives 2 and is still shown.
        EXPECT_EQ(StockShownFilter(reinterpret_cast<const char *>(c.row)), c.result < 0 ? 0 : 1);
    }
    // The same held record that gave 2 under ALLOW must now give -2, so the key alone makes the
    // difference.
    testco::set_key("STREPHELD", "FORBID");
    StockHeldCheckOn(1);
    StockObsoleteRefuseOn(0);
    StockObsoleteAllowOn(0);
    EXPECT_EQ(StockHeldObsoleteCheck(reinterpret_cast<const char *>(&held)), -2);
    EXPECT_EQ(StockNotHeld(reinterpret_cast<const char *>(&held)), 0);
    EXPECT_NE(StockNotHeld(reinterpret_cast<const char *>(&plain)), 0);
    // The code is warehouse and product run together: W1P3 is product P3 in W1.
    EXPECT_EQ(StockCodeValid("W1P3"), 0) << "held under FORBID";
    EXPECT_EQ(StockCodeValid("W1P1"), 1);
    EXPECT_EQ(StockCodeValid("W9P1"), 0) << "not on file";
}

TEST_P(StockWindows, WarehousesOfTheUsersBranchesAsAWhereClause)
{
    EXPECT_STREQ(BranchWarehouseSql(""), "(warehouse = 'W1' OR warehouse = 'W3')");
    EXPECT_STREQ(BranchWarehouseSql("02"), "") << "no permitted warehouse in branch 02: no restriction";
    testco::act_as("nobody");
    EXPECT_STREQ(BranchWarehouseSql(""), "");
    // Back to a user who has branches, so the 0 below comes from branch mode being off and not
    // from an empty list of warehouses.
    testco::act_as("clerk");
    EXPECT_EQ(ApplyBranchWarehouseFilter(FileHandle(TABLE_STOCK, 1), ""), 0) << "not in branch mode";
}

// In branch mode the stock window shows the user's warehouses only, with
// the branch column; the where-clause is gone after the window.
TEST_P(StockWindows, StockWindowInBranchMode)
{
    branch_mode();
    StockRec row;
    std::memset(&row, 0, sizeof row);
    // Keys are queued before the call because the window reads them while it runs. DOWN goes from
    // W1P1 to W1P2 and F9 takes that row.
    scr_script_push("DOWN,F9");
    EXPECT_EQ(StockBrowse(reinterpret_cast<char *>(&row), 0), -1);
    std::vector<std::string> keys;
    for (const std::string &r : shown_rows()) keys.push_back(r.substr(0, 4));
    // P2, P3 and P4 are listed although obsolete or held, since the held check is still off; only
    // W2P1 is missing, by its branch.
    EXPECT_EQ(keys, (std::vector<std::string>{"W1P1", "W1P2", "W1P3", "W1P4", "W3P1"}));
    EXPECT_NE(scr_log_find(" Br ", 0), -1) << "the branch column";
    EXPECT_EQ(std::string(row.warehouse, 2) + fieldtext::trimmed(row.product), "W1P2");
    int h = FileHandle(TABLE_STOCK, 1);
    char key[FILE_KEY_LEN + 1];
    StockRec w2;
    // W2 is outside the clerk's branches, so reading its row through the table's handle works only
    // once the where-clause is gone.
    EXPECT_GE(AReadRow(h, 1, StockRecKey1(key, "W2", "P1"), 1, 0, w2), 0) << "the filter was removed";
}

TEST_P(StockWindows, HeldItemsAreHiddenFromTheWindows)
{
    branch_mode();
    testco::set_key("STREPHELD", "FORBID");
    testco::set_key("STREPOBS", "FORBID");
    StockHeldCheckOn(1);
    StockRec row;
    std::memset(&row, 0, sizeof row);
    scr_script_push("F9");
    EXPECT_EQ(StockFreeBrowse(0, reinterpret_cast<char *>(&row), 0), -1);
    std::vector<std::string> keys;
    for (const std::string &r : shown_rows()) keys.push_back(r.substr(0, 4));
    // P4 is obsolete too, but its stock of 5 keeps it in the list. W2P1 is left out by the branch,
    // not by these rules.
    EXPECT_EQ(keys, (std::vector<std::string>{"W1P1", "W1P4", "W3P1"})) << "P2 obsolete without stock, P3 held";
}

TEST_P(StockWindows, AlphaWindowOfOneBranch)
{
    branch_mode();
    // The clerk now has both branches, so the single W2 row must come from the "02" passed to the
    // window.
    sorows::user_branch("clerk", "02");
    StockRec row;
    std::memset(&row, 0, sizeof row);
    fieldtext::copy(row.alpha, "APPLE");
    scr_script_push("F9");
    EXPECT_EQ(StockAlphaBranchBrowse(0, reinterpret_cast<char *>(&row), 0, "02"), -1);
    EXPECT_EQ(shown_rows().size(), 1u);
    EXPECT_EQ(std::string(row.warehouse, 2), "W2");
    // The stock window makes the current branch blank again.
    scr_script_push("F1");
    StockBrowse(reinterpret_cast<char *>(&row), 0);
    // W1 belongs to branch 01, so it would be turned away if 02 were still the current branch.
    EXPECT_EQ(WarehouseBranchFilter("W1"), 1);
}

TEST_P(StockWindows, AProductIsShownOnceAndComesBackLeftJustified)
{
    // Room for 20 characters and the terminator, as the window pads the code it gives back.
    char product[21] = "P1";
    scr_script_push("F9");
    EXPECT_EQ(ProductsOnlyBrowse(product, 0, ""), -1);
    int apples = 0;
    // Counts rows that begin with "P1 "; the blank keeps a longer code such as P10 from matching.
    for (const std::string &r : shown_rows()) apples += r.rfind("P1 ", 0) == 0;
    EXPECT_EQ(apples, 1) << "three warehouses, one row";
    EXPECT_EQ(std::string(product), fieldtext::printed("%-20s", "P1"));
    char key[FILE_KEY_LEN + 1];
    StockRec found;
    EXPECT_TRUE(FileReadRow(TABLE_STOCK, 2, 'D', 1, StockRecKey1(key, "W1", product), 0, found))
        << "the product as given back finds its stock row";
    fieldtext::copy(product, "P2");
    scr_script_push("F9");
    EXPECT_EQ(ProductsOnlyAllBranchesBrowse(product, 3), -1);
    EXPECT_STREQ(product, "P2") << "multi-select: the caller reads the keys";
}

TEST_P(StockWindows, WarehouseWindowWithAndWithoutBranches)
{
    StkwhRec row;
    std::memset(&row, 0, sizeof row);
    scr_script_push("F9");
    EXPECT_EQ(WarehouseAllBranchesBrowse(FileHandle(TABLE_STKWH, 1), reinterpret_cast<char *>(&row)), -1);
    EXPECT_EQ(shown_rows().size(), 3u);
    EXPECT_EQ(scr_log_find(" Br ", 0), -1) << "no branch column outside branch mode";
    branch_mode();
    // Cleared so that the three rows of the first window cannot mix with the two expected from the
    // second.
    scr_log_clear();
    std::memset(&row, 0, sizeof row);
    scr_script_push("DOWN,F9");
    EXPECT_EQ(WarehouseBrowse(FileHandle(TABLE_STKWH, 1), reinterpret_cast<char *>(&row), ""), -1);
    EXPECT_EQ(shown_rows().size(), 2u);
    EXPECT_EQ(std::string(row.warehouse, 2), "W3");
}

TEST_P(StockWindows, AUserWithoutBranchesGetsNoWindow)
{
    branch_mode();
    testco::act_as("nobody");
    StockRec row;
    std::memset(&row, 0, sizeof row);
    StkwhRec wh;
    std::memset(&wh, 0, sizeof wh);
    char product[21] = "P1";
    // One F9 for each call. None should be needed, but a window that opened by mistake would find
    // a key to end it and return something other than 0.
    scr_script_push("F9,F9,F9,F9,F9,F9");
    EXPECT_EQ(StockBrowse(reinterpret_cast<char *>(&row), 0), 0);
    EXPECT_EQ(StockAlphaBrowse(reinterpret_cast<char *>(&row), 0), 0);
    EXPECT_EQ(StockFreeBrowse(0, reinterpret_cast<char *>(&row), 0), 0);
    EXPECT_EQ(StockAlphaBranchBrowse(0, reinterpret_cast<char *>(&row), 0, ""), 0);
    EXPECT_EQ(WarehouseBrowse(FileHandle(TABLE_STKWH, 1), reinterpret_cast<char *>(&wh), ""), 0);
    EXPECT_EQ(ProductsOnlyBrowse(product, 0, ""), 0);
    // One message for each of the six calls, and below, no window title in the log.
    EXPECT_EQ(fakekeys::pop_count("no_branches"), 6);
    EXPECT_EQ(scr_log_find("BROWSE ", 0), -1);
}

// One product across warehouses: the user's warehouses only in branch
// mode, their free stock added up in the title, never another product's
// rows, and the price one unit would get on the caller's order.
TEST_P(StockWindows, ProductAcrossWarehouses)
{
    OrderEntryContext context;
    std::memset(&context, 0, sizeof context);
    context.currency_decimals = 2;
    OpdetRec line;
    std::memset(&line, 0, sizeof line);
    StockRec row;
    std::memset(&row, 0, sizeof row);
    char key[FILE_KEY_LEN + 1];
    // 22 is the 2 characters of the warehouse plus the 20 of the product, which the record starts
    // with in the same order as the key.
    std::memcpy(&row, StockRecKey1(key, "W2", "P1"), 22);
    // Asking for P2 must not lead away from P1, and with three rows the third DOWN has nowhere
    // further to go, so F9 takes W3.
    scr_script_push("=P2,DOWN,DOWN,DOWN,F9");
    EXPECT_EQ(ProductWarehouseBrowse(reinterpret_cast<char *>(&row), &context, &line), 1);
    EXPECT_NE(scr_log_find("BROWSE Product P1: free 13", 0), -1) << "5 + 7 + 1 outside branch mode";
    for (const std::string &r : shown_rows()) EXPECT_EQ(r.rfind("W", 0), 0u) << r;
    EXPECT_EQ(std::string(row.warehouse, 2), "W3");
    EXPECT_EQ(fieldtext::trimmed(row.product), "P1");
    int priced = 0;
    // All three texts must be in the same row, so a name from one warehouse and a price from
    // another do not count.
    for (const std::string &r : shown_rows()) priced += r.find("North") != std::string::npos && r.find("2.50") != std::string::npos &&
                                                       r.find("1.25") != std::string::npos;
    EXPECT_GE(priced, 1) << "W1: its name, price and standard cost";

    branch_mode();
    scr_log_clear();
    scr_script_push("F9");
    // The record still holds P1 from the first window, so the same product is asked for again;
    // W2's 7 drops out and 13 becomes 6.
    EXPECT_EQ(ProductWarehouseBrowse(reinterpret_cast<char *>(&row), &context, &line), 1);
    EXPECT_NE(scr_log_find("BROWSE Product P1: free 6", 0), -1) << "W1 and W3 only";
    EXPECT_EQ(shown_rows().size(), 2u);
    testco::act_as("nobody");
    scr_script_push("F9");
    EXPECT_EQ(ProductWarehouseBrowse(reinterpret_cast<char *>(&row), &context, &line), 0);
    EXPECT_TRUE(fakekeys::popped("no_branches"));
}

// TEST_P bodies run only once their suite is instantiated, so this line is needed for any test
// above to run.
ORDFEED_ON_BOTH_BACKENDS(StockWindows);

}  // namespace
