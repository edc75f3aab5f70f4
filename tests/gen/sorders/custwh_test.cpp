// A customer's warehouses: the walk over its list, the warehouse filter and
// text, and an order quantity split across the listed warehouses by their
// free stock, with warehouses in other units refused.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "../core/backend_company.h"
#include "company_rows.h"
#include "custwh.h"
#include "cwin.h"
#include "fieldtext.h"
#include "filex.h"
#include "pcunits.h"
#include "po_rows.h"
#include "slrecs.h"
#include "tables.h"
#include "xstructs.h"

namespace {

using testco::set_key;

// Free stock: in stock less allocated, in the unit's decimals.
const char *kSeed = R"(
[sysdir.m]
key_name,key_value
STQTYDEC,2
STINSPECT,NONE
STFREEBAT,NO

[stkwh.m]
warehouse,description
W1,First
W2,Second
W3,Third
W4,Fourth

[stock.m]
warehouse,product,stock_unit,despatch_unit,qty_in_stock,allocated_qty
W1,BOLT,EACH,EACH,8,3
W2,BOLT,EACH,EACH,2,2
W3,BOLT,EACH,EACH,3,0
W4,BOLT,EACH,EACH,50,0
W1,NUT,EACH,EACH,5,0
W2,NUT,BOX,EACH,9,0
W3,NUT,EACH,EACH,3,0
W1,SCREW,EACH,EACH,5,0
W2,SCREW,EACH,PACK,9,0
W3,SCREW,EACH,EACH,1,0
)";

// Collects the texts of refused warehouses. It is global because the hook takes a plain function,
// which cannot reach the fixture.
std::vector<std::string> g_warnings;
void remember(const char *text) { g_warnings.push_back(text); }

// Fixture with three customers: CUST1 with a full list, EMPTY with none, and GAPS with blank
// entries before its warehouses and between them. The warning hook and the rounding values live
// outside it and outlast a test, so SetUp() sets both afresh.
class CustomerWarehouses : public BackendCompany {
protected:
    porows::Switches switches_{{TABLE_SLCUST, TABLE_STOCK}};

    void SetUp() override
    {
        BackendCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        switches_.install({"DA1282"});
        ASSERT_NO_FATAL_FAILURE(testco::seed_rows(kSeed));
        customer("CUST1", {"W1", "W2", "W3"});
        customer("EMPTY", {});
        customer("GAPS", {"", "W3", "", "W1"});
        g_warnings.clear();
        OpSplitWarningHook(1, nullptr, remember);
        // Mode 0 drops rounding values left by an earlier test, which would change the free
        // quantities the splits are worked out from.
        OpSplitRounding(0, nullptr);
    }
    void TearDown() override
    {
        // Without this, later tests in the process would go on sending their refusals to
        // remember() and see no pop-up.
        OpSplitWarningHook(0, nullptr, nullptr);
        switches_.install({});
        BackendCompany::TearDown();
    }

    void customer(const char *account, std::vector<const char *> warehouses)
    {
        SlcustRec row;
        std::memset(&row, 0, sizeof row);
        fieldtext::copy(row.account, account);
        SlcustX x;
        std::memset(&x, 0, sizeof x);
        // Entries stand three bytes apart, so GAPS gets W3 at byte 3 and W1 at byte 9. An empty
        // entry copies nothing and leaves its zeros.
        for (size_t i = 0; i < warehouses.size(); ++i) std::memcpy(x.warehouse + 3 * i, warehouses[i], std::strlen(warehouses[i]));
        SelectExtensions(TABLE_SLCUST, -1);
        ASSERT_TRUE(FileWriteX(TABLE_SLCUST, 2, -1, &row, &x, 0, sizeof row, sizeof x)) << account;
    }

    // Calls the splitter until it answers 0 and collects a warehouse and its share each time. Both
    // variables pass state to and fro: the first call takes the start in warehouse and the whole
    // quantity in q, and each return leaves the warehouse reached and its share there, so neither
    // may be reset within the loop.
    std::vector<std::pair<std::string, double>> split(const char *customer, const char *product, double quantity,
                                                      const char *start = "")
    {
        std::vector<std::pair<std::string, double>> shares;
        char warehouse[3];
        fieldtext::copy(warehouse, start);
        double q = quantity;
        while (OpSplitQtyByWarehouse(customer, warehouse, product, &q)) {
            shares.emplace_back(warehouse, q);
            // Guards against a walk that never ends: it gives up at eleven shares, more than any
            // case here expects.
            if (shares.size() > 10) break;
        }
        return shares;
    }
};

using Shares = std::vector<std::pair<std::string, double>>;

TEST_P(CustomerWarehouses, SplitByFreeStock)
{
    // Each warehouse gives its free stock, and what is still wanting goes to the first. BOLT is
    // free 8 - 3 = 5 in W1, 2 - 2 = 0 in W2 and 3 in W3, so 10 leaves 2 over and W1 takes 5 + 2 =
    // 7. As that 7 is the first share handed out, the whole list has to be weighed before the
    // first answer.
    const struct {
        const char *why;
        const char *customer;
        const char *product;
        double quantity;
        Shares shares;
    } cases[] = {
        {"free 5, 0, 3 for 10: the rest on the first", "CUST1", "BOLT", 10, {{"W1", 7}, {"W2", 0}, {"W3", 3}}},
        {"the first covers it all", "CUST1", "BOLT", 4, {{"W1", 4}, {"W2", 0}, {"W3", 0}}},
        {"an empty list", "EMPTY", "BOLT", 4, {}},
        {"blank entries skipped", "GAPS", "BOLT", 6, {{"W3", 3}, {"W1", 3}}},
        {"another stock unit refused", "CUST1", "NUT", 10, {{"W1", 7}, {"W3", 3}}},
        {"another selling unit refused", "CUST1", "SCREW", 4, {{"W1", 4}, {"W3", 0}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        // Compared in order and with the zero shares: a warehouse without free stock is still
        // returned, while a refused one is left out.
        EXPECT_EQ(split(c.customer, c.product, c.quantity), c.shares);
    }
    // Only the NUT and SCREW cases warn, once each and in that order. The count is asserted
    // because both entries are indexed next.
    ASSERT_EQ(g_warnings.size(), 2u);
    EXPECT_NE(g_warnings[0].find("BOX"), std::string::npos) << g_warnings[0];
    EXPECT_NE(g_warnings[1].find("PACK"), std::string::npos) << g_warnings[1];
}

// Without the hook the refusal is a pop-up.
TEST_P(CustomerWarehouses, WarningAsAPopUp)
{
    OpSplitWarningHook(0, nullptr, nullptr);
    scr_log_clear();
    // The same shares as with the hook: it changes how the refusal is told, not the split.
    EXPECT_EQ(split("CUST1", "NUT", 10), (Shares{{"W1", 7}, {"W3", 3}}));
    EXPECT_GE(scr_log_find("POPUP sc_different_units", 0), 0);
    EXPECT_TRUE(g_warnings.empty());
}

TEST_P(CustomerWarehouses, FreeQuantityInOrderUnitsAndPacks)
{
    char key[FILE_KEY_LEN + 1];
    StockRecKey1(key, "W4", "BOLT");
    StockRec stock;
    ASSERT_TRUE(testco::row_exists(testco::table_path(TABLE_STOCK), key, &stock, sizeof stock));
    EXPECT_DOUBLE_EQ(OpSplitFreeQty(&stock), 50);
    OpSplitRoundingValues values{};
    values.order_decimals = 0;
    values.stock_decimals = 2;
    values.factor = 12;
    fieldtext::copy(values.oper, "*");
    ASSERT_EQ(OpSplitRounding(1, &values), 1);
    // 50 / 12 is 4.17, which order_decimals 0 brings to 4.
    EXPECT_DOUBLE_EQ(OpSplitFreeQty(&stock), 4);   // 50 each in dozens, whole ones
    values.factor = 1;
    values.multiple = 6;
    // The factor is back at 1, so the multiple works on the 50 itself: 8 whole sixes fit, and 8 *
    // 6 = 48.
    OpSplitRounding(1, &values);
    EXPECT_EQ(OpQtyRoundMode(0), -1);
    EXPECT_DOUBLE_EQ(OpSplitFreeQty(&stock), 48);  // rounded down to sixes
    OpSplitRoundingValues out{};
    // Mode 5 hands back the values in force, here the multiple set just before.
    EXPECT_EQ(OpSplitRounding(5, &out), 1);
    EXPECT_DOUBLE_EQ(out.multiple, 6);
    EXPECT_EQ(OpSplitRounding(0, nullptr), 0);
    // Back to the plain 50, so nothing of the sixes is kept after mode 0.
    EXPECT_DOUBLE_EQ(OpSplitFreeQty(&stock), 50);
}

TEST_P(CustomerWarehouses, ListWalkMembershipAndText)
{
    char warehouse[3] = "";
    // The start only readies the walk; the warehouses come from the calls with OP_CUST_WH_NEXT,
    // which answer 0 at the end of the list.
    EXPECT_EQ(OpCustWarehouseList(OP_CUST_WH_START, nullptr, "GAPS", warehouse), 1);
    std::vector<std::string> walked;
    while (OpCustWarehouseList(OP_CUST_WH_NEXT, nullptr, "GAPS", warehouse)) walked.push_back(warehouse);
    EXPECT_EQ(walked, (std::vector<std::string>{"W3", "W1"}));
    fieldtext::copy(warehouse, "W1");
    EXPECT_EQ(OpCustWarehouseList(OP_CUST_WH_MEMBER, nullptr, "GAPS", warehouse), 1);
    fieldtext::copy(warehouse, "W2");
    EXPECT_EQ(OpCustWarehouseList(OP_CUST_WH_MEMBER, nullptr, "GAPS", warehouse), 0);
    EXPECT_EQ(OpCustWarehouseList(OP_CUST_WH_MEMBER, nullptr, "", warehouse), 0);
    // The first entry that is filled, past the blank one at the head of the list. Two blanks stand
    // for an empty list.
    EXPECT_STREQ(OpCustFirstWarehouse("GAPS"), "W3");
    EXPECT_STREQ(OpCustFirstWarehouse("EMPTY"), "  ");
    EXPECT_STREQ(OpCustWarehouseText("CUST1"), "W1,W2,W3");
    // In order of warehouse, unlike the walk above, which gave W3 before W1 as the list holds
    // them.
    EXPECT_STREQ(OpCustWarehouseText("GAPS"), "W1,W3");
    EXPECT_STREQ(OpCustWarehouseText("NOBODY"), "");
    char block[OP_CUST_WH_BLOCK];
    EXPECT_EQ(OpCustWarehouseLoad(1, block, "NOBODY"), 0);
    // The product filter: warehouses holding the product.
    OpSetWarehouseFilter("", "SCREW");
    // The filter stays set between calls, which is why it is blanked at the end. W3 has a SCREW
    // row; W4 has only BOLT.
    EXPECT_EQ(OpWarehouseFilter("W3"), 1);
    EXPECT_EQ(OpWarehouseFilter("W4"), 0);
    OpSetWarehouseFilter("", "");
}

// The browse, headless: the customer's warehouses holding the product, F9
// on the second row.
TEST_P(CustomerWarehouses, BrowseFilteredByCustomerAndProduct)
{
    char warehouse[3] = "";
    // The keys are queued before the browse opens, as it takes them from the script while it runs.
    // W1, W2 and W3 all hold SCREW, so one step down reaches W2, which is offered although the
    // split refuses it for its selling unit.
    scr_script_push("DOWN,F9");
    ASSERT_EQ(OpWarehouseBrowse(warehouse, "CUST1", "SCREW"), 1);
    EXPECT_STREQ(warehouse, "W2");
    fieldtext::copy(warehouse, "W1");
    scr_script_push("F1");
    // Left with F1, the browse answers 0 and the warehouse passed in stays as it was.
    EXPECT_EQ(OpWarehouseBrowse(warehouse, "CUST1", "SCREW"), 0);
    EXPECT_STREQ(warehouse, "W1");
}

ORDFEED_ON_BOTH_BACKENDS(CustomerWarehouses);

}  // namespace
