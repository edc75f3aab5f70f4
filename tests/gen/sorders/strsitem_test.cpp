// A project's reservation of a stock item as a whole, headless with
// scripted answers: from the usable layers in key order, with what is held,
// expiring or uninspected kept out unless the operator agrees; released
// whole; the allocated sums and the checks of an item.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "../core/backend_company.h"
#include "company_rows.h"
#include "cwin.h"
#include "korel.h"
#include "stalloc.h"
#include "stkresrv.h"
#include "stock_layers.h"
#include "stock_rows.h"
#include "strsitem.h"
#include "stsettings.h"
#include "tables.h"

namespace {

using stockrows::layer_key;
using stockrows::reservation;

// Most tests reserve through reserve() and read a layer back with on(). The checks that need a bad
// argument call the Strs functions directly.
class ItemReservation : public BackendCompany {
protected:
    std::string item_ = stockrows::stock_key("01", "WIDGET");

    void SetUp() override
    {
        BackendCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // Expiry control starts off and inspection at WARNING. The tests that need other behaviour
        // overwrite these keys with set_key before they reserve.
        testco::seed_rows("[sysdir.m]\nkey_name,key_value\nSTCOSTTYPE,STANDARD\nSTWTAVCOST,NO\nSTBATINFO,YES\n"
                          "BMREJCOST,NO\nSTLIFOFIFO,FIFO\nSTINSPECT,WARNING\nSTEXPIRY,NO\n");
        // Today is fixed as day/month/year, so the expiry dates in the tests lie a known number of
        // days ahead: 15/01/27 is 5 days away.
        setenv("ORDFEED_DATE", "10/01/27", 1);
        // WIDGET's 15 in stock equals the 10 and 5 that layers() seeds. NOBATCH is there to be
        // refused for its batch_control of N.
        testco::seed_rows("[stock.m]\nwarehouse,product,batch_control,qty_in_stock\n01,WIDGET,Y,15\n"
                          "01,NOBATCH,N,15\n01,EMPTY,Y,0\n");
    }
    void TearDown() override
    {
        // The variable belongs to the whole process, so a later test would run with this date if
        // it stayed set.
        unsetenv("ORDFEED_DATE");
        BackendCompany::TearDown();
    }
    // Two layers: 10 free, then 5 free with the given inspection and expiry.
    void layers(const char *second_inspected = "Y", const char *second_expiry = "")
    {
        // With the defaults the last row ends "5,5,Y,", an inspected layer with an empty expiry
        // date.
        testco::seed_rows(std::string("[stque.m]\nwarehouse,product,sequence_number,total_quantity,quantity_free,"
                                      "passed_inspection,expiry_date\n01,WIDGET,000001,10,10,Y,\n"
                                      "01,WIDGET,000002,5,5,") +
                          second_inspected + "," + second_expiry + "\n");
    }
    int reserve(double total, int mode, const char *keys = "", const char *project = "PROJ1")
    {
        // The answers are queued before the call because the questions are asked inside it.
        scr_script_push(keys);
        // No test expects -1 here, so a call that leaves the reserved quantity unset shows up in
        // the next comparison.
        reserved_ = -1;
        const int result = StrsReserveItem(project, item_.c_str(), total, &reserved_, mode);
        // Checked after refusals too: a shortfall or a cancel must leave the item's rows as
        // consistent as a success does.
        EXPECT_EQ(stockrows::invariant_fault(item_), "");
        return result;
    }
    // Gives the project's quantity on one layer, or -1 when it has no reservation there, which is
    // how the tests tell "released" from "reserved 0".
    double on(const char *sequence, const char *project = "PROJ1")
    {
        return reservation(layer_key("01", "WIDGET", sequence), project);
    }
    double reserved_ = 0;
};

TEST_P(ItemReservation, FromTheLayersInKeyOrder)
{
    layers();
    EXPECT_EQ(reserve(12, 1), STRS_OK);
    EXPECT_EQ(reserved_, 12);
    EXPECT_EQ(on("000001"), 10);
    EXPECT_EQ(on("000002"), 2);
    // The same total again changes nothing; another total starts afresh.
    EXPECT_EQ(reserve(12, 1), STRS_OK);
    // Still the two audit rows of the first call, one for each layer it drew on; the repeated
    // total added none.
    EXPECT_EQ(stockrows::row_count(TABLE_STRSVAUD), 2);
    EXPECT_EQ(reserve(4, 1), STRS_OK);
    // The 4 fits in the first layer, so the 2 held on the second is given back and its reservation
    // disappears.
    EXPECT_EQ(on("000001"), 4);
    EXPECT_EQ(on("000002"), -1);
    EXPECT_EQ(stockrows::reserved_total(item_), 4);
}

TEST_P(ItemReservation, UninspectedStockAskedFor)
{
    const struct Case {
        const char *why, *inspection, *keys;
        int result;
        double reserved;
    } cases[] = {
        {"WARNING, agreed", "WARNING", "F9", STRS_OK, 12},
        {"WARNING, refused", "WARNING", "F1", STRS_NOT_ENOUGH_GOOD, 10},
        {"FORBIDDEN, agreed all the same", "FORBIDDEN", "F9", STRS_NO_INSPECT, 10},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // Each case must start with nothing reserved, since asking again for a total already held
        // changes nothing.
        testco::clear_table(stockrows::path(TABLE_STRESRV));
        testco::clear_table(stockrows::path(TABLE_STOCKRV));
        layers("N");
        testco::set_key("STINSPECT", c.inspection);
        // The first layer gives 10 and the missing 2 could come from the uninspected one. F9 lets
        // them through under WARNING, but under FORBIDDEN the same key still leaves 10.
        EXPECT_EQ(reserve(12, 1, c.keys), c.result);
        EXPECT_EQ(reserved_, c.reserved);
        EXPECT_EQ(on("000001"), 10);
        EXPECT_GE(scr_log_find("reserve uninspected stock as well?", 0), 0);
    }
}

TEST_P(ItemReservation, ShortfallsByWhatWasSkipped)
{
    testco::set_key("STEXPIRY", "YES");
    testco::set_key("STWARNDAYS", "5");
    // Expiring in 5 days counts as expiring; in 6 days it is used.
    layers("Y", "15/01/27");
    // The second layer was skipped as expiring, so the result speaks of good stock rather than
    // free stock, and the 10 found stay reserved.
    EXPECT_EQ(reserve(12, 1), STRS_NOT_ENOUGH_GOOD);
    EXPECT_EQ(reserved_, 10);
    EXPECT_EQ(scr_log_find("reserve uninspected stock as well?", 0), -1);
    testco::clear_table(stockrows::path(TABLE_STRESRV));
    testco::clear_table(stockrows::path(TABLE_STOCKRV));
    layers("Y", "16/01/27");
    EXPECT_EQ(reserve(12, 1), STRS_OK);
    EXPECT_EQ(reserve(20, 1), STRS_NOT_ENOUGH_FREE);   // nothing skipped, not enough
    EXPECT_EQ(reserved_, 15);
}

TEST_P(ItemReservation, ChecksAndQuestions)
{
    layers();
    // One argument is wrong in each of these calls, so each result code belongs to one check.
    EXPECT_EQ(StrsReserveItem("", item_.c_str(), 1, &reserved_, 1), STRS_BAD_PROJECT);
    EXPECT_EQ(StrsReserveItem("PROJ1", "", 1, &reserved_, 1), STRS_BAD_STOCK_ITEM);
    EXPECT_EQ(StrsReserveItem("PROJ1", item_.c_str(), -1, &reserved_, 1), STRS_INVALID_QTY);
    EXPECT_EQ(StrsReserveItem("PROJ1", "01NOBATCH", 1, &reserved_, 1), STRS_NO_ITEM_TRACK);
    EXPECT_EQ(StrsReserveItem("PROJ1", "01MISSING", 1, &reserved_, 1), STRS_STOCK_FILE_READ);
    EXPECT_EQ(reserve(6, 2, "F8"), STRS_OK);   // "manual_auto": automatically
    EXPECT_EQ(on("000001"), 6);
    // In mode 2 the operator is asked first. Neither an unoffered key nor a cancel may disturb the
    // 6 already reserved.
    EXPECT_EQ(reserve(7, 2, "F3"), STRS_BAD_KEYPRESS);
    EXPECT_EQ(reserve(7, 2, "F1"), STRS_USER_CANCEL);
    EXPECT_EQ(reserve(0, 2, "F1"), STRS_USER_CANCEL);   // "oktodeleteres" refused
    EXPECT_EQ(on("000001"), 6);
    EXPECT_EQ(reserve(0, 2, "F9"), STRS_OK);
    EXPECT_EQ(on("000001"), -1);
    EXPECT_EQ(reserved_, 0);
    EXPECT_EQ(stockrows::reserved_total(item_), 0);
}

// Project codes are keys, never SQL: a hostile one is reserved and released
// like any other, and touches no other row.
TEST_P(ItemReservation, HostileProjectCodes)
{
    layers();
    for (const char *project : {"P'; DROP TABLE x;--", "P\\' OR '1'='1", "P%_*"}) {
        SCOPED_TRACE(project);
        EXPECT_EQ(reserve(3, 1, "", project), STRS_OK);
        EXPECT_EQ(on("000001", project), 3);
        double left = -1;
        EXPECT_EQ(StrsReleaseItem(project, item_.c_str(), &left), STRS_OK);
        EXPECT_EQ(on("000001", project), -1);
    }
    // Three rounds of 3 reserved and released must give back exactly what they took.
    EXPECT_EQ(stockrows::layer_free(layer_key("01", "WIDGET", "000001")), 10);
}

TEST_P(ItemReservation, AllocatedSumsAndItemChecks)
{
    // Layer 000001 sums to 2 + 3 = 5 and the item to 5 + 4 = 9. WIDGETS begins with the same
    // letters, and its 9 must stay out of both sums.
    testco::seed_rows("[stalloc.m]\nwarehouse,product,sequence_number,source,order_no,line_number,qty_allocated\n"
                      "01,WIDGET,000001,S,0000000001,1,2\n01,WIDGET,000001,S,0000000002,1,3\n"
                      "01,WIDGET,000002,S,0000000001,1,4\n01,WIDGETS,000001,S,0000000001,1,9\n");
    // Starts at a value other than 0, so the 0 checked below must have been written by the call.
    int status = 7;
    EXPECT_EQ(StrsAllocatedOnLayer(layer_key("01", "WIDGET", "000001").c_str(), &status), 5);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(StrsAllocatedOnItem(item_.c_str(), &status), 9);
    StockRec stock = stocklayers::stock_item("01", "WIDGET", 'Y');
    stock.qty_in_stock = 3;
    EXPECT_EQ(StrsItemReservable(&stock), 0);
    EXPECT_EQ(StrsItemSelectable(&stock), 1);
    stock.qty_in_stock = 0;
    EXPECT_EQ(StrsItemReservable(&stock), STRS_NOT_ENOUGH_FREE);
    // The quantity is still 0 here, so this also shows that batch tracking is judged before the
    // quantity.
    stock.batch_control[0] = 'N';
    EXPECT_EQ(StrsItemReservable(&stock), STRS_NO_ITEM_TRACK);
    EXPECT_EQ(StrsItemSelectable(&stock), 0);
    EXPECT_EQ(StrsProjectAuthorised("PROJ1"), -1);   // DA0555 off: everyone may
}

// Codes longer than their fields are refused, never cut to another's key.
TEST_P(ItemReservation, CodesTooLongAreRefused)
{
    layers();
    const char *twenty = "ABCDEFGHIJKLMNOPQRST";
    EXPECT_EQ(reserve(3, 1, "", twenty), STRS_OK);
    // Cut to twenty characters this would be the project that holds 3, so a release or reservation
    // under it would hit the wrong rows.
    const std::string longer = std::string(twenty) + "U";
    double left = -1;
    EXPECT_EQ(StrsReleaseItem(longer.c_str(), item_.c_str(), &left), STRS_BAD_PROJECT);
    EXPECT_EQ(reserve(5, 1, "", longer.c_str()), STRS_BAD_PROJECT);
    EXPECT_EQ(StrsAutoReserve(longer.c_str(), item_.c_str(), 5, &left), STRS_BAD_PROJECT);
    EXPECT_EQ(on("000001", twenty), 3);   // untouched
    const std::string long_item = item_ + "X";
    EXPECT_EQ(StrsReserveItem("PROJ1", long_item.c_str(), 1, &left, 1), STRS_BAD_STOCK_ITEM);
}

ORDFEED_ON_BOTH_BACKENDS(ItemReservation);

}  // namespace
