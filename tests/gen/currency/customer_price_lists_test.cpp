// A customer's price lists from the sales ledger on both backends: lists and
// categories taken over from parent accounts, the default discount, and the
// entry screen with its checks of each list.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "../core/backend_company.h"
#include "company_rows.h"
#include "cwin.h"
#include "fieldtext.h"
#include "filex.h"
#include "korel.h"
#include "prices.h"
#include "slrecs.h"
#include "syskeys_fake.h"
#include "tables.h"
#include "xstructs.h"

namespace {

const char *kLists = R"(
[oplist.m]
price_list,product,sequence,customer,currency,description
A,,,,EUR,Euro list
B,,,,,Home list
C,,,,GBP,Pounds list
)";

struct Customer {
    const char *account;
    const char *lists[4];
    const char *cats[4];
    const char *parents[2];
    const char *discount;
};

class CustomerLists : public BackendCompany {
protected:
    fakekeys::Projects projects;

    void SetUp() override
    {
        BackendCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        projects.install({"DA1456"});
        ResetRunState();
        ResetPredicateCells();
        FileCloseAllSlots();
        FXForgetTable(TABLE_SLCUST);   // defined afresh under the switch
        SetCustomerPricingReader(nullptr);
        testco::seed_rows(kLists);
        testco::set_key("BASECURR", "GBP");
        testco::set_key("OPCHECKPRC", "NO");
    }
    void TearDown() override
    {
        FXForgetTable(TABLE_SLCUST);
        BackendCompany::TearDown();
    }
    static void put(const Customer &c)
    {
        SlcustRec base;
        SlcustX x;
        std::memset(&base, 0, sizeof base);
        std::memset(&x, 0, sizeof x);
        std::snprintf(base.account, sizeof base.account, "%s", c.account);
        std::snprintf(base.price_list_1, sizeof base.price_list_1, "%s", c.lists[0]);
        std::snprintf(base.price_list_2, sizeof base.price_list_2, "%s", c.lists[1]);
        std::snprintf(x.price_list_3, sizeof x.price_list_3, "%s", c.lists[2]);
        std::snprintf(x.price_list_4, sizeof x.price_list_4, "%s", c.lists[3]);
        std::snprintf(base.discount_cat_1, sizeof base.discount_cat_1, "%s", c.cats[0]);
        std::snprintf(x.discount_cat_2, sizeof x.discount_cat_2, "%s", c.cats[1]);
        std::snprintf(x.discount_cat_3, sizeof x.discount_cat_3, "%s", c.cats[2]);
        std::snprintf(x.discount_cat_4, sizeof x.discount_cat_4, "%s", c.cats[3]);
        std::snprintf(base.parent_account_1, sizeof base.parent_account_1, "%s", c.parents[0]);
        std::snprintf(base.parent_account_2, sizeof base.parent_account_2, "%s", c.parents[1]);
        std::snprintf(x.default_discount, sizeof x.default_discount, "%s", c.discount);
        SelectExtensions(TABLE_SLCUST, -1);
        ASSERT_EQ(FileWriteX(TABLE_SLCUST, 2, -1, &base, &x, 0, sizeof base, sizeof x), 1) << c.account;
    }
};

TEST_P(CustomerLists, BlankListsAndCategoriesComeFromTheParents)
{
    put({"CHILD", {"A", "", "", ""}, {"K1", "", "", ""}, {"MUM", "DAD"}, ""});
    put({"MUM", {"X", "", "M3", ""}, {"", "M2", "", ""}, {"", ""}, ""});
    put({"DAD", {"", "D2", "D3", "D4"}, {"", "", "", "D4C"}, {"", ""}, "7.5"});
    char l[4][4], c[4][5];
    CustomerHierarchyLists("CHILD", l[0], l[1], l[2], l[3], c[0], c[1], c[2], c[3]);
    EXPECT_EQ(fieldtext::trimmed(l[0]), "A");    // its own
    EXPECT_EQ(fieldtext::trimmed(l[1]), "D2");   // the first parent has none: the second's
    EXPECT_EQ(fieldtext::trimmed(l[2]), "M3");   // the first parent's comes first
    EXPECT_EQ(fieldtext::trimmed(l[3]), "D4");
    EXPECT_EQ(fieldtext::trimmed(c[0]), "K1");
    EXPECT_EQ(fieldtext::trimmed(c[1]), "M2");
    EXPECT_EQ(fieldtext::trimmed(c[3]), "D4C");
    EXPECT_DOUBLE_EQ(CustomerDefaultDiscount("CHILD"), 7.5);
    EXPECT_DOUBLE_EQ(CustomerDefaultDiscount("NOSUCH"), 0.0);

    // Only the outputs asked for, and no parent when the customer has them.
    char only[4];
    CustomerHierarchyLists("CHILD", only, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(fieldtext::trimmed(only), "A");
}

TEST_P(CustomerLists, ListsAreCheckedForFileAndCurrency)
{
    char l1[4] = "A", l2[4] = "", l3[4] = "Z", l4[4] = "";
    char *lists[4] = {l1, l2, l3, l4};
    int field = -1;
    scr_log_clear();
    EXPECT_EQ(CheckCustomerPriceLists(lists, "EUR", &field), 0);
    EXPECT_TRUE(fakekeys::popped("listx_not_on_file"));
    EXPECT_GE(scr_log_find("Price list 3 is not on file", 0), 0);

    std::strcpy(l3, "B");
    scr_log_clear();
    EXPECT_EQ(CheckCustomerPriceLists(lists, "EUR", nullptr), 0);   // B is in the base currency
    EXPECT_GE(scr_log_find("Price list 3 is not in the order's currency", 0), 0);

    std::strcpy(l1, "C");
    EXPECT_EQ(CheckCustomerPriceLists(lists, "", &field), -1);      // blank order currency: the base
    EXPECT_EQ(CheckCustomerPriceLists(lists, "GBP", &field), -1);
}

TEST_P(CustomerLists, EntryScreenChoosesAListAndChecksOnAccept)
{
    char l[4][4] = {"", "", "", ""}, c[4][5] = {"", "", "", ""};
    char *lists[4] = {l[0], l[1], l[2], l[3]};
    char *cats[4] = {c[0], c[1], c[2], c[3]};
    scr_log_clear();
    // F2 on the first list: the lists window, the second list chosen; F2 on a
    // category has nothing to choose from (the pop-up goes with Return); F9
    // accepts.
    scr_script_push("F2,DOWN,F9,DOWN,DOWN,DOWN,DOWN,F2,RETURN,F9");
    EditCustomerPriceLists(lists, cats, "");
    EXPECT_EQ(fieldtext::trimmed(l[0]), "B");
    EXPECT_TRUE(fakekeys::popped("no_browse"));
    EXPECT_GE(scr_log_find("FORM OPEN op/order_entry/price_lists", 0), 0);
    EXPECT_GE(scr_log_find("SOURCE NEWGET gen/hiergen:252", 0), 0);
    EXPECT_GE(scr_log_find("FORM CLOSE price_lists", 0), 0);
    EXPECT_EQ(scr_script_left(), 0);

    // A list not on file keeps the screen on its field until F1.
    scr_log_clear();
    scr_script_push("DOWN,=Q,F9,RETURN,F1");
    EditCustomerPriceLists(lists, cats, "");
    EXPECT_TRUE(fakekeys::popped("listx_not_on_file"));
    EXPECT_EQ(fieldtext::trimmed(l[1]), "Q");   // what the operator typed stays
    EXPECT_EQ(scr_script_left(), 0);
}

ORDFEED_ON_BOTH_BACKENDS(CustomerLists);

}  // namespace
