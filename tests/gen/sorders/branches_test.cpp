// Branch restrictions: which warehouses a user may use, an order's lines and
// an item's substitutes checked against them, and the user without branches.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <tuple>

#include "../core/backend_company.h"
#include "acting_user.h"
#include "branches.h"
#include "company_rows.h"
#include "cwin.h"
#include "defs.h"
#include "korel.h"
#include "porecs.h"
#include "run_log.h"
#include "rtuser.h"
#include "tables.h"
#include "sales_order_rows.h"

namespace {

// Places warehouses W1 to W3 in branches 01 to 03, holds the user clerk to 01 and 02 and gives
// boss all of them, then asks the branch functions what each may touch. The functions take no user
// in most calls but answer for the one acting, which as() switches, so a check means nothing
// without knowing the last as() before it. Orders, purchase orders and stock items are written by
// the tests that need them.
class Branches : public BackendCompany {
protected:
    void SetUp() override
    {
        BackendCompany::SetUp();
        // A skip or failure in the base SetUp() returns only from that method, so it is asked for
        // here before rows are written to a company that may not be there.
        if (IsSkipped() || HasFatalFailure()) return;
        testco::act_as("clerk");
        sorows::user_branch("clerk", "01");
        sorows::user_branch("clerk", "02");
        sorows::all_branches("boss");
        sorows::warehouse_branch("W1", "01");
        sorows::warehouse_branch("W2", "02");
        sorows::warehouse_branch("W3", "03");
    }
    void TearDown() override
    {
        // The environment belongs to the process, so a user left in it would still be named in the
        // next test.
        unsetenv("ORDFEED_USER");
        BackendCompany::TearDown();
    }
    static void as(const char *user) { testco::act_as(user); }
};

TEST_P(Branches, WarehousesOfTheUsersBranches)
{
    struct Case {
        const char *user, *warehouse;
        int may;
    } const cases[] = {
        {"clerk", "W2", 1}, {"clerk", "W1", 1}, {"clerk", "W3", 0}, {"clerk", "W9", 0},   // W9: no branch
        {"boss", "W3", 1},  {"boss", "W9", 1},  {"nobody", "W1", 0},
    };
    for (const Case &c : cases) {
        // Switched for each row, so the answers must follow the user of the moment. W9 parts the
        // two kinds: clerk, held to a list, is refused it, while boss gets it although it has no
        // branch.
        as(c.user);
        EXPECT_EQ(StUserMayUseWarehouse(c.warehouse), c.may) << c.user << " " << c.warehouse;
    }
    as("clerk");
    EXPECT_EQ(StUserMayUseBranch("02"), 1);
    EXPECT_EQ(StUserMayUseBranch("03"), 0);
    as("boss");
    EXPECT_EQ(StUserMayUseBranch("03"), 1);
    EXPECT_STREQ(StWarehouseBranch("W3"), "03");
    // No branch is given as two blanks, the width of a branch code, and not as an empty text.
    EXPECT_STREQ(StWarehouseBranch("W9"), "  ");
}

// Setting ORDFEED_USER wins a user's branch rights only where the company
// lets it name the user; either way the run log names the login beside it,
// once while the company's setting stays.
TEST_P(Branches, OnlyTheCompanyLetsTheEnvironmentNameTheUser)
{
    const std::string login = rt_login_name();
    // Were the login itself boss, the ignored cases would name the same user as the allowed one
    // and prove nothing.
    ASSERT_NE(login, "boss");
    const struct {
        const char *envuser;   // the company's key; nullptr: none
        std::string user;
        int may;
        const char *logged;
    } cases[] = {
        {"NO", login, 0, "ignored: the company does not allow it; user "},
        {"YES", "boss", 1, "named by ORDFEED_USER for login "},
        {nullptr, login, 0, "ignored: the company does not allow it; user "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.envuser ? c.envuser : "(no key)");
        if (c.envuser) testco::set_key("ENVUSER", c.envuser);
        else testco::drop_key("ENVUSER");
        setenv("ORDFEED_USER", "boss", 1);
        // Marks where this case begins in the log, so that lines written for the earlier cases are
        // not counted.
        const long from = testco::run_log_size();
        EXPECT_EQ(ch_getuser(), c.user);
        EXPECT_EQ(StUserMayUseWarehouse("W3"), c.may);
        // Asked again so that the counts below would show a second line if every call wrote one.
        EXPECT_EQ(ch_getuser(), c.user);
        EXPECT_EQ(testco::run_log_count(from, std::string("boss ") + c.logged + login), 1) << testco::run_log_since(from);
        // Counts the bare variable name and not the full message, so a line in other words would
        // be caught as well.
        EXPECT_EQ(testco::run_log_count(from, "ORDFEED_USER"), 1) << "said once while the setting stays";
    }
}

TEST_P(Branches, KindOfUser)
{
    // The kinds are 1 for a user with listed branches, 2 for one with all of them and 0 for one
    // with none.
    EXPECT_EQ(UserBranchKind("clerk"), 1);
    EXPECT_EQ(UserBranchKind("boss"), 2);
    EXPECT_EQ(UserBranchKind("nobody"), 0);
    EXPECT_EQ(UserBranchKind("clerk2"), 0);   // a longer id sharing its start is another user
}

TEST_P(Branches, UserWithoutBranchesIsTurnedAway)
{
    as("clerk");
    EXPECT_EQ(StUserHasBranches(), 1);
    EXPECT_EQ(scr_log_find("no_branches", 0), -1);
    as("nobody  ");
    *Getfnkey() = 0;
    EXPECT_EQ(StUserHasBranches(), 0);
    const int shown = scr_log_find("nobody", 0);
    ASSERT_GE(shown, 0);
    // The user was set with two trailing blanks, which the message must not show between the name
    // and "may".
    EXPECT_NE(std::string(scr_log_line(shown)).find("User nobody may"), std::string::npos) << scr_log_line(shown);
    // The key was zeroed before the call, so this 1 comes from the refusal and is not left over.
    EXPECT_EQ(*Getfnkey(), 1);
    EXPECT_EQ(*Getgotkey(), 1);
}

TEST_P(Branches, OrderLinesInRestrictedWarehouses)
{
    sorows::put_line(sorows::order_line("SO1", 1, 'P', "W1", 1));
    sorows::put_line(sorows::order_line("SO1", 2, 'C', "W3", 0));   // comment and service lines
    sorows::put_line(sorows::order_line("SO1", 3, 'S', "W3", 1));   // are not checked
    sorows::put_line(sorows::order_line("SO2", 1, 'P', "W2", 1));
    sorows::put_line(sorows::order_line("SO2", 2, 'P', "W3", 1));
    sorows::put_line(sorows::order_line("SO3", 1, 'P', "W3", 1));   // another order's line
    as("clerk");
    // A value planted beforehand, to be seen unchanged after a check that passes and one that
    // refuses.
    Seterrcode(-4);
    // The answer is -1 when the user may go on and 0 when a line is restricted. SO1 passes because
    // its only P line is in W1; SO2 fails on its second line, a P line in W3.
    EXPECT_EQ(OrderLinesBranchCheck("SO1", "OP"), -1);
    EXPECT_EQ(*Geterrcode(), -4);   // left as found
    EXPECT_EQ(OrderLinesBranchCheck("SO2", "OP"), 0);
    EXPECT_EQ(*Geterrcode(), -4);
    // An order type that is not known and an order without lines both pass: the same SO2 is
    // refused under "OP" just above.
    EXPECT_EQ(OrderLinesBranchCheck("SO2", "XX"), -1);
    EXPECT_EQ(OrderLinesBranchCheck("NONE", "OP"), -1);
    as("boss");
    EXPECT_EQ(OrderLinesBranchCheck("SO2", "OP"), -1);

    // Purchase-order lines keep their type and warehouse at the same places.
    for (auto [number, type, warehouse] : {std::tuple{"   1", 'P', "W1"}, {"   2", 'S', "W3"}, {"   3", 'P', "W3"}}) {
        PodetRec line;
        std::memset(&line, 0, sizeof line);
        // Fields of the record are filled to their full width with no terminating null: ten places
        // for the order number, padded with blanks, and four for the line number, set to the
        // right.
        std::memcpy(line.order_no, "PO1       ", 10);
        std::memcpy(line.line_no, number, 4);
        line.line_type[0] = type;
        std::memcpy(line.warehouse, warehouse, 2);
        char key[FILE_KEY_LEN + 1];
        PodetRecKey1(key, "PO1", number);
        testco::put_row(testco::table_path(TABLE_PODET), &line, sizeof line, key);
    }
    as("clerk");
    EXPECT_EQ(OrderLinesBranchCheck("PO1", "PO"), 0);
    EXPECT_EQ(OrderLinesBranchCheck("PO1", "OP"), -1);   // no sales order of that number
    as("boss");
    EXPECT_EQ(OrderLinesBranchCheck("PO1", "PO"), -1);
}

TEST_P(Branches, SubstitutesInRestrictedBranches)
{
    StockRec item = sorows::stock_item("W1", "BOLT");
    // A substitute's key is two places of warehouse and twenty of product, so "W3BOLT2" is padded
    // to 22.
    std::memcpy(item.replaced_by, "W3BOLT2               ", 22);
    std::memcpy(item.alt_key_2, "W3BOLT3               ", 22);
    sorows::put_stock(item);
    StockRec alt_only = sorows::stock_item("W1", "NUT");
    std::memcpy(alt_only.alt_key_1, "W2NUT2                ", 22);
    // The restricted key sits in the fifth field behind a permitted one in the first, so a search
    // that stopped at the first key found would miss it.
    std::memcpy(alt_only.alt_key_5, "W3NUT3                ", 22);
    sorows::put_stock(alt_only);
    sorows::put_stock(sorows::stock_item("W1", "FREE"));
    as("clerk");
    EXPECT_EQ(StReplacementBranchCheck("W1BOLT", 1), 0);
    EXPECT_GE(scr_log_find("restricted_sup", 0), 0);
    EXPECT_EQ(scr_log_find("restricted_alt", 0), -1);   // alternatives not looked at
    EXPECT_GE(scr_log_find("03", 0), 0);
    scr_log_clear();
    EXPECT_EQ(StReplacementBranchCheck("W1NUT", 1), 0);
    EXPECT_GE(scr_log_find("restricted_alt", 0), 0);
    scr_log_clear();
    // With 0 as the second argument the refusal stands but nothing is shown.
    EXPECT_EQ(StReplacementBranchCheck("W1NUT", 0), 0);
    EXPECT_EQ(scr_log_count(), 0);
    EXPECT_EQ(StReplacementBranchCheck("W1FREE", 1), -1);
    // An item not on file answers as one without substitutes.
    EXPECT_EQ(StReplacementBranchCheck("W1MISSING", 1), -1);
    as("boss");
    EXPECT_EQ(StReplacementBranchCheck("W1BOLT", 1), -1);
}

TEST_P(Branches, BrowseCallbacks)
{
    as("clerk");
    char row[200];
    std::memset(row, ' ', sizeof row);
    // The callbacks find the warehouses at fixed byte places in the browse row, 68 and 72 for the
    // pair and 138 for the single one, so a change in the row's columns has to be matched here and
    // in them.
    std::memcpy(row + 68, "W1", 2);
    std::memcpy(row + 72, "W3", 2);
    std::memcpy(row + 138, "W2", 2);
    // Two places for the branch and one for the terminating null.
    char out[3];
    StBranchOfFirstWarehouse(out, row);
    EXPECT_STREQ(out, "01");
    StBranchOfSecondWarehouse(out, row);
    EXPECT_STREQ(out, "03");
    StBranchOfRowWarehouse(out, row);
    EXPECT_STREQ(out, "02");
    StBranchOfKey(out, "W2BOLT");
    EXPECT_STREQ(out, "02");
    EXPECT_EQ(StTwoWarehouseFilter(row), 0);   // second warehouse restricted
    std::memcpy(row + 72, "  ", 2);
    EXPECT_EQ(StTwoWarehouseFilter(row), 1);   // or blank
    EXPECT_EQ(StRowWarehouseFilter(row), 1);
    EXPECT_EQ(StWarehouseFilter("W3"), 0);
    EXPECT_EQ(StWarehouseFilterB("W2"), 1);
}

ORDFEED_ON_BOTH_BACKENDS(Branches);

} // namespace
