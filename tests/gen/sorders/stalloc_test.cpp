// Allocation of stock layers to order lines: the order of the walk (key,
// expiry, chosen bins, bin priority), what is passed over, reservations
// taken, one batch allocated; the rows and layers move together, whole per
// call, with two processes at once and a process killed half way. After
// every operation no layer's free quantity is below 0 and the item's
// reserved total is the sum of its reservation rows.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "allocation_company.h"
#include "child_process.h"
#include "company_rows.h"
#include "cwin.h"
#include "filelock.h"
#include "korel.h"
#include "po_rows.h"
#include "row_holder.h"
#include "stalloc.h"
#include "stbinsel.h"
#include "stkresrv.h"
#include "strsitem.h"
#include "stock_layers.h"
#include "stock_rows.h"
#include "stsettings.h"
#include "tables.h"
#include "typedrow.h"

namespace {

using stockrows::allocation;
using stockrows::layer_free;
using stockrows::layer_key;

const char *kLine = "S0000000001   1";   // sales order 1, line 1

class Allocation : public AllocationCompany {
protected:
    // Layers of WIDGET: sequence, free quantity (all of it), and the rest.
    static void layers(const char *rows, const char *columns = "sequence_number,quantity_free,total_quantity")
    {
        testco::seed_rows(std::string("[stque.m]\nwarehouse,product,") + columns + "\n" + rows);
    }
    double allocate(double quantity, const char *date = "", const char *line = kLine, const char *module = "op",
                    const char *mode = "")
    {
        StockRec stock = stocklayers::stock_item("01", "WIDGET", 'Y');
        char key[FILE_KEY_LEN + 1];
        fieldtext::copy(key, item_.c_str());
        EXPECT_TRUE(FileReadRow(TABLE_STOCK, 1, 'D', 1, key, 0, stock));
        char project[21] = "";
        const double got =
            StAllocateAutoMode(line, "op", &stock, 0, quantity, date, "", -1, -1, project, module, mode);
        EXPECT_EQ(stockrows::invariant_fault(item_), "");
        return got;
    }
};

TEST_P(Allocation, FirstInFirstOutAndASecondTakeAddsToTheRow)
{
    layers("01,WIDGET,000001,5,5\n01,WIDGET,000002,5,5\n01,WIDGET,000003,5,5\n");
    EXPECT_EQ(allocate(7), 7);
    EXPECT_EQ(row("000001"), 5);
    EXPECT_EQ(row("000002"), 2);
    EXPECT_EQ(row("000003"), -1);
    EXPECT_EQ(layer_free(layer("000001")), 0);
    EXPECT_EQ(layer_free(layer("000002")), 3);
    EXPECT_EQ(layer_free(layer("000003")), 5);
    // The same line again: the row of the second layer grows, no second row.
    EXPECT_EQ(allocate(2), 2);
    EXPECT_EQ(row("000002"), 4);
    EXPECT_EQ(layer_free(layer("000002")), 1);
    EXPECT_EQ(stockrows::row_count(TABLE_STALLOC), 2);
    // Another line gets rows of its own; more than is free gives what is free.
    EXPECT_EQ(allocate(20, "", "S0000000002   1"), 6);
    EXPECT_EQ(row("000002", "S0000000002   1"), 1);
    EXPECT_EQ(row("000003", "S0000000002   1"), 5);
    EXPECT_EQ(layer_free(layer("000003")), 0);
}

TEST_P(Allocation, NothingAskedReadsNoLayer)
{
    layers("01,WIDGET,000001,5,5\n");
    EXPECT_EQ(allocate(0), 0);
    EXPECT_GE(scr_log_find("POPUP auto_return_called", 0), 0);
    EXPECT_EQ(layer_free(layer("000001")), 5);
    EXPECT_EQ(stockrows::row_count(TABLE_STALLOC), 0);
}

TEST_P(Allocation, CostsOfTheTake)
{
    layers("01,WIDGET,000001,5,5,2.5,1\n01,WIDGET,000002,5,5,3,0\n",
           "sequence_number,quantity_free,total_quantity,unit_cost,unit_labour");
    EXPECT_EQ(allocate(7), 7);
    EXPECT_DOUBLE_EQ(StockSettingsBlock()->alloc_cost[0], 5 * 2.5 + 2 * 3);
    EXPECT_DOUBLE_EQ(StockSettingsBlock()->alloc_cost[1], 5);
}

// Required on the 10th with 5 warning days: what expires on the 14th is too
// close, the 15th is far enough, and a layer without a date is never skipped.
TEST_P(Allocation, ExpiryOrderAndWarningDays)
{
    testco::set_key("STEXPIRY", "YES");
    testco::set_key("STWARNDAYS", "5");
    testco::seed_rows("[stock.m]\nwarehouse,product,batch_control,qty_in_stock,shelf_life\n01,WIDGET,Y,15,30\n");
    std::string rows;
    const struct {
        const char *sequence, *expiry;
    } seeded[] = {{"000001", "15/01/27"}, {"000002", "14/01/27"}, {"000003", ""}, {"000004", "09/01/27"}};
    for (const auto &s : seeded) {
        const int day = *s.expiry ? datchk(s.expiry) : 0;
        rows += std::string("01,WIDGET,") + s.sequence + ",5,5," + s.expiry + "," + item_ +
                fieldtext::printed("%06d", day) + "\n";
    }
    layers(rows.c_str(), "sequence_number,quantity_free,total_quantity,expiry_date,expiry_index");
    EXPECT_EQ(allocate(20, "10/01/27"), 10);
    EXPECT_EQ(row("000001"), 5);
    EXPECT_EQ(row("000002"), -1);   // the 14th: within the warning days
    EXPECT_EQ(row("000003"), 5);    // no date
    EXPECT_EQ(row("000004"), -1);   // expired before the date
}

TEST_P(Allocation, UninspectedStockByTheInspectionSetting)
{
    layers("01,WIDGET,000001,5,5,N\n", "sequence_number,quantity_free,total_quantity,passed_inspection");
    StockSettingsBlock()->inspection = 'F';
    EXPECT_EQ(allocate(3), 0);   // FORBIDDEN: never
    StockSettingsBlock()->inspection = 'W';
    EXPECT_EQ(allocate(3), 3);   // WARNING: the second pass takes it
    EXPECT_EQ(row("000001"), 3);
}

TEST_P(Allocation, HeldLayersArePassedOver)
{
    porows::Switches switches({TABLE_STQUE});
    switches.install({"DA0545"});
    testco::set_key("STLIFOFIFO", "FIFO");
    layers("01,WIDGET,000001,5,5\n01,WIDGET,000002,5,5\n");
    testco::seed_rows("[stquea.m]\nkey_text,stock_held_flag\n" + layer("000001") + ",y\n");
    EXPECT_STREQ(StQueuePalletInfo(layer("000001").c_str()), "y");
    EXPECT_STREQ(StQueuePalletInfo(layer("000002").c_str()), "n");
    EXPECT_EQ(allocate(7), 5);
    EXPECT_EQ(row("000001"), -1);
    EXPECT_EQ(row("000002"), 5);
    switches.install({});
}

class ReservedAllocation : public Allocation {
protected:
    porows::Switches switches_{{TABLE_STQUE, TABLE_STOCK}};
    void SetUp() override
    {
        Allocation::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        switches_.install({"DA0558"});
        testco::set_key("PR_INSTAL", "YES");
        // PROJ1 holds 4 of the first layer (1 left free); 5 free on the second.
        layers("01,WIDGET,000001,1,5\n01,WIDGET,000002,5,5\n");
        testco::seed_rows("[stresrv.m]\nwarehouse,product,sequence_number,project_code,reserved_qty\n"
                          "01,WIDGET,000001,PROJ1,4\n");
    }
    void TearDown() override
    {
        switches_.install({});
        Allocation::TearDown();
    }
    double allocate_for(const char *project_code, double quantity)
    {
        StockRec stock = stocklayers::stock_item("01", "WIDGET", 'Y');
        char project[21];
        fieldtext::copy(project, project_code);
        const double got = StAllocateAuto(kLine, "op", &stock, 0, quantity, "", "", -1, -1, project);
        EXPECT_EQ(stockrows::invariant_fault(item_), "");
        return got;
    }
};

TEST_P(ReservedAllocation, TheProjectsReservationFirst)
{
    testco::seed_rows("[stockrv.m]\nkey_text,proj_res_qty,po_review,so_review,wo_review\n01WIDGET,4,N,N,N\n");
    scr_script_push("F9");   // use the reservation first
    EXPECT_EQ(allocate_for("PROJ1", 6), 6);
    EXPECT_EQ(row("000001"), 5);   // 4 reserved and the 1 free, in one row
    EXPECT_EQ(row("000002"), 1);
    EXPECT_EQ(stockrows::reservation(layer("000001"), "PROJ1"), -1);
    EXPECT_EQ(stockrows::reserved_total(item_), 0);
    EXPECT_EQ(layer_free(layer("000001")), 0);
    EXPECT_EQ(stockrows::row_count(TABLE_STRSVAUD), 1);
}

// A reservation that cannot be lowered (the item has no reserved total to
// lower) leaves the layer alone and is not counted in what was allocated.
TEST_P(ReservedAllocation, AReservationThatCannotBeTakenIsNotCounted)
{
    testco::seed_rows("[stresrv.m]\nwarehouse,product,sequence_number,project_code,reserved_qty\n"
                      "01,WIDGET,000001,PROJ1,4\n");
    scr_script_push("F9");
    const double before = layer_free(layer("000001"));
    StockRec stock = stocklayers::stock_item("01", "WIDGET", 'Y');
    char project[21] = "PROJ1";
    EXPECT_EQ(StAllocateAuto(kLine, "op", &stock, 0, 3, "", "", -1, -1, project), 3);
    EXPECT_EQ(stockrows::reservation(layer("000001"), "PROJ1"), 4);   // untouched
    EXPECT_EQ(row("000001"), 1);                                      // the free unit only
    EXPECT_EQ(row("000002"), 2);
    EXPECT_EQ(layer_free(layer("000001")), before - 1);
    EXPECT_DOUBLE_EQ(StockSettingsBlock()->alloc_cost[0], 0);
    EXPECT_EQ(stockrows::row_count(TABLE_STRSVAUD), 0);   // no audit of a take not made
}

// A reservation row another process holds is waited for and the take made
// once it is free: the work is done again, not given up.
TEST_P(ReservedAllocation, AHeldReservationIsWaitedForAndTaken)
{
    testco::seed_rows("[stockrv.m]\nkey_text,proj_res_qty,po_review,so_review,wo_review\n01WIDGET,4,N,N,N\n");
    char key[STRESRV_M_KEY1_LEN + 1];
    StresrvRecKey1(key, "01", "WIDGET", "000001", "PROJ1");
    testco::RowHolder holder;
    ASSERT_TRUE(holder.hold(stockrows::path(TABLE_STRESRV), key, sizeof(StresrvRec), 1500));
    unsetenv("SLEEP");
    scr_script_push("F9");   // use the reservation first; then nobody answers
    EXPECT_EQ(allocate_for("PROJ1", 4), 4);
    holder.release();
    EXPECT_EQ(row("000001"), 4);
    EXPECT_EQ(stockrows::reservation(layer("000001"), "PROJ1"), -1);
}

// Still short: the operator takes over another project's reservation, which
// is written into the project buffer; the audit names the project the stock
// went to.
TEST_P(ReservedAllocation, AnotherProjectsReservationTakenOver)
{
    testco::clear_table(stockrows::path(TABLE_STRESRV));
    testco::seed_rows("[stresrv.m]\nwarehouse,product,sequence_number,project_code,reserved_qty\n"
                      "01,WIDGET,000001,PROJ2,4\n"
                      "[stockrv.m]\nkey_text,proj_res_qty,po_review,so_review,wo_review\n01WIDGET,4,N,N,N\n");
    scr_script_push("F1,F9,F9");   // not PROJ1's first; take over; PROJ2 from the list
    StockRec stock = stocklayers::stock_item("01", "WIDGET", 'Y');
    char project[21] = "PROJ1";
    EXPECT_EQ(StAllocateAuto(kLine, "op", &stock, 0, 8, "", "", -1, -1, project), 8);
    EXPECT_EQ(stockrows::invariant_fault(item_), "");
    EXPECT_STREQ(project, "PROJ2");
    EXPECT_EQ(row("000001"), 3);   // 1 free, then 2 of PROJ2's
    EXPECT_EQ(row("000002"), 5);
    EXPECT_EQ(stockrows::reservation(layer("000001"), "PROJ2"), 2);
    EXPECT_EQ(stockrows::reserved_total(item_), 2);
    StrsvaudRec audit;
    ASSERT_TRUE(stockrows::first_audit_row(audit));
    EXPECT_EQ(fieldtext::trimmed(audit.taken_by), "PROJ1");
    EXPECT_EQ(+audit.qty_before, 4);
    EXPECT_EQ(+audit.qty_after, 2);
    EXPECT_EQ(fieldtext::trimmed(audit.program), "FIFO_ALL");
}

// Reservations and allocations one after another on one item, the sums
// checked after each step (by the helpers).
TEST_P(ReservedAllocation, ASequenceKeepsTheSumsRight)
{
    testco::seed_rows("[stockrv.m]\nkey_text,proj_res_qty,po_review,so_review,wo_review\n01WIDGET,4,N,N,N\n");
    double reserved = 0;
    EXPECT_EQ(StrsAutoReserve("PROJ3", item_.c_str(), 3, &reserved), STRS_OK);
    EXPECT_EQ(stockrows::invariant_fault(item_), "");
    EXPECT_EQ(reserved, 3);
    scr_script_push("F9");
    EXPECT_EQ(allocate_for("PROJ1", 5), 5);   // PROJ1's 4, then 1 free
    EXPECT_EQ(layer_free(layer("000002")), 2);
    EXPECT_EQ(StrsReleaseItem("PROJ3", item_.c_str(), &reserved), STRS_OK);
    EXPECT_EQ(stockrows::invariant_fault(item_), "");
    EXPECT_EQ(layer_free(layer("000002")), 4);
    StockRec stock = stocklayers::stock_item("01", "WIDGET", 'Y');
    double got = 0;
    StAllocateBatch("", "0000000001   1", &stock, 10, &got);
    EXPECT_EQ(stockrows::invariant_fault(item_), "");
    EXPECT_EQ(got, 5);   // the 4 of the newest layer and the 1 PROJ3 gave back
    EXPECT_EQ(row("000002"), 5);
    EXPECT_EQ(row("000001"), 5);
    EXPECT_EQ(layer_free(layer("000001")), 0);
}

TEST_P(Allocation, ChosenBinsInTheirOrder)
{
    porows::Switches switches({TABLE_STQUE});
    switches.install({"DA0771"});
    testco::set_key("STBINISS", "YES");
    testco::seed_rows("[stkbin.m]\nwarehouse,bin_number,status_priority,description\n"
                      "01,A01,A1,Front\n01,B01,A2,Back\n");
    layers("01,WIDGET,000001,8,8,B01\n01,WIDGET,000002,4,4,A01\n",
           "sequence_number,quantity_free,total_quantity,bin");
    // Non-interactive: 4 from the priority-1 bin, then 6 from the other.
    EXPECT_EQ(allocate(10), 10);
    EXPECT_EQ(row("000002"), 4);
    EXPECT_EQ(row("000001"), 6);
    switches.install({});
}

// Bin-priority order: the newer layer in the better bin first, a layer whose
// bin has no record last, equal priorities by layer key.
TEST_P(Allocation, BinPriorityOrder)
{
    testco::seed_rows("[stkbin.m]\nwarehouse,bin_number,status_priority\n01,P1,A0001\n01,P2,A0002\n"
                      "01,P2B,A0002\n");
    layers("01,WIDGET,000001,2,2,P2\n01,WIDGET,000002,2,2,P1\n01,WIDGET,000003,2,2,NOBIN\n"
           "01,WIDGET,000004,2,2,P2B\n",
           "sequence_number,quantity_free,total_quantity,bin");
    const struct {
        double quantity;
        const char *taken;
    } steps[] = {{2, "000002"}, {2, "000001"}, {2, "000004"}, {2, "000003"}};
    for (const auto &s : steps) {
        SCOPED_TRACE(s.taken);
        EXPECT_EQ(allocate(s.quantity, "", kLine, "aw", "PRIORITY"), s.quantity);
        EXPECT_EQ(row(s.taken), 2);
        EXPECT_EQ(layer_free(layer(s.taken)), 0);
    }
}

class BatchAllocation : public Allocation {
protected:
    double allocate_batch(const char *batch, double wanted)
    {
        StockRec stock = stocklayers::stock_item("01", "WIDGET", 'Y');
        double got = -1;
        StAllocateBatch(batch, "0000000001   1", &stock, wanted, &got);
        EXPECT_EQ(stockrows::invariant_fault(item_), "");
        return got;
    }
};

TEST_P(BatchAllocation, NewestLayersOfTheBatch)
{
    layers("01,WIDGET,000001,10,10,Y,Y\n01,WIDGET,000002,5,5,X,Y\n01,WIDGET,000003,3,3,X,Y\n",
           "sequence_number,quantity_free,total_quantity,batch,passed_inspection");
    EXPECT_EQ(allocate_batch("X", 0), 0);
    EXPECT_EQ(stockrows::row_count(TABLE_STALLOC), 0);
    EXPECT_EQ(allocate_batch("X", 10), 8);
    EXPECT_EQ(row("000003"), 3);
    EXPECT_EQ(row("000002"), 5);
    EXPECT_EQ(row("000001"), -1);
    EXPECT_EQ(stockrows::row_count(TABLE_STALLOC), 2);
    EXPECT_EQ(allocate_batch("Y", 4), 0);   // the newest layer is of batch X
    // The batch allocation's rows carry 49 blanks after the quantity.
    char key[STALLOC_M_KEY1_LEN + 1];
    StallocRecKey1(key, "01", "WIDGET", "000003", "S", "0000000001", "   1");
    StallocRec r;
    ASSERT_TRUE(testco::row_exists(stockrows::path(TABLE_STALLOC), key, &r, sizeof r));
    EXPECT_EQ(std::string(r.batch_alloc_text), std::string(49, ' '));
}

TEST_P(BatchAllocation, ABatchLongerThanItsFieldIsRefused)
{
    layers("01,WIDGET,000001,3,3,XXXXXXXXXX\n", "sequence_number,quantity_free,total_quantity,batch");
    EXPECT_EQ(allocate_batch("XXXXXXXXXXY", 3), 0);   // not cut to the layer's batch
    EXPECT_EQ(allocate_batch("XXXXXXXXXX", 3), 3);
}

TEST_P(BatchAllocation, UninspectedLayersUnderForbidden)
{
    StockSettingsBlock()->inspection = 'F';
    layers("01,WIDGET,000001,4,4,X,Y\n01,WIDGET,000002,4,4,X,N\n01,WIDGET,000003,4,4,X,Y\n",
           "sequence_number,quantity_free,total_quantity,batch,passed_inspection");
    EXPECT_EQ(allocate_batch("X", 6), 6);
    EXPECT_EQ(row("000003"), 4);
    EXPECT_EQ(row("000002"), -1);
    EXPECT_EQ(row("000001"), 2);
}

// Two processes allocating one unit at a time from the same layers: every
// unit goes to one line, none twice.
TEST_P(Allocation, TwoProcessesNeverAllocateOneUnitTwice)
{
    layers("01,WIDGET,000001,15,15\n01,WIDGET,000002,15,15\n");
    FileCloseAllSlots();
    dbi_disconnect();
    std::vector<testco::LineWriter> writers;
    for (const char *line : {"S0000000001   1", "S0000000002   1"}) {
        writers.push_back(testco::spawn_line_writer([&, line](int fd) {
            double got = 0;
            for (int i = 0; i < 40; ++i) {
                StockRec stock = stocklayers::stock_item("01", "WIDGET", 'Y');
                char project[21] = "";
                const double one = StAllocateAuto(line, "op", &stock, 0, 1, "", "", -1, -1, project);
                if (one == 0) break;
                got += one;
            }
            testco::write_text(fd, std::to_string(static_cast<int>(got)) + "\n");
            return 0;
        }));
    }
    const std::vector<std::string> lines = testco::drain_all(writers);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(std::atoi(lines[0].c_str()) + std::atoi(lines[1].c_str()), 30);
    double rows = 0;
    for (const char *line : {"S0000000001   1", "S0000000002   1"})
        for (const char *sequence : {"000001", "000002"}) rows += std::max(row(sequence, line), 0.0);
    EXPECT_EQ(rows, 30);
    EXPECT_EQ(layer_free(layer("000001")), 0);
    EXPECT_EQ(layer_free(layer("000002")), 0);
    EXPECT_EQ(stockrows::invariant_fault(item_), "");
}

int g_told = -1;
void stop_after_row(const char *)
{
    testco::write_text(g_told, "written\n");
    pause();
}

// Killed after its first allocation row, before the commit: nothing of the
// call is kept, and the call made again allocates it all.
TEST_P(Allocation, AKillHalfWayKeepsNothingAndTheRerunAllocates)
{
    layers("01,WIDGET,000001,5,5\n01,WIDGET,000002,5,5\n");
    FileCloseAllSlots();
    dbi_disconnect();
    EXPECT_EQ(testco::killed_when_told([&](int fd) {
        g_told = fd;
        StAllocSetWriteHook(stop_after_row);
        StockRec stock = stocklayers::stock_item("01", "WIDGET", 'Y');
        char project[21] = "";
        StAllocateAuto(kLine, "op", &stock, 0, 7, "", "", -1, -1, project);
        return 1;
    }),
              "written");
    EXPECT_EQ(stockrows::row_count(TABLE_STALLOC), 0);
    EXPECT_EQ(layer_free(layer("000001")), 5);
    EXPECT_EQ(stockrows::invariant_fault(item_), "");
    EXPECT_EQ(allocate(7), 7);
    EXPECT_EQ(row("000001"), 5);
    EXPECT_EQ(row("000002"), 2);
}

// A layer another process holds is waited for; the allocation then takes it.
TEST_P(Allocation, AHeldLayerIsWaitedFor)
{
    layers("01,WIDGET,000001,5,5\n");
    testco::RowHolder holder;
    ASSERT_TRUE(holder.hold(stockrows::path(TABLE_STQUE), layer("000001"), sizeof(StqueRec), 1500));
    unsetenv("SLEEP");
    EXPECT_EQ(allocate(3), 3);
    holder.release();
    EXPECT_EQ(row("000001"), 3);
}

// Unattended, a layer held beyond the bound gives up cleanly: nothing kept.
TEST_P(Allocation, AnUnattendedWaitIsBounded)
{
    layers("01,WIDGET,000001,5,5\n");
    testco::RowHolder holder;
    ASSERT_TRUE(holder.hold(stockrows::path(TABLE_STQUE), layer("000001"), sizeof(StqueRec)));
    const int limit = FileLockSetWaitLimit(1);
    unsetenv("SLEEP");
    EXPECT_EQ(allocate(3), 0);
    FileLockSetWaitLimit(limit);
    holder.release();
    EXPECT_EQ(stockrows::row_count(TABLE_STALLOC), 0);
    EXPECT_EQ(layer_free(layer("000001")), 5);
}

// The allocation table gone or refusing its write: nothing is allocated,
// the layers stay as they were, and the pop-up names the table.
TEST_P(Allocation, StorageRefusalsNameTheTableAndKeepNothing)
{
    layers("01,WIDGET,000001,5,5\n");
    FileCloseAllSlots();
    ASSERT_EQ(dbi_drop(stockrows::path(TABLE_STALLOC).c_str(), 0, 1), 0);
    EXPECT_EQ(allocate(3), 0);
    EXPECT_EQ(layer_free(layer("000001")), 5);
    EXPECT_GE(scr_log_find("stalloc.m could not be used", 0), 0);
}

ORDFEED_ON_BOTH_BACKENDS(Allocation);
ORDFEED_ON_BOTH_BACKENDS(ReservedAllocation);
ORDFEED_ON_BOTH_BACKENDS(BatchAllocation);

}  // namespace
