// Allocation entry of an order line: the automatic release last row first,
// the operator's choice of batches to allocate and to give back (scripted
// keys), the line's allocation screen, the allocation that follows a
// sales-order line, and the enquiry of an order's allocations. After every
// operation no layer's free quantity is below 0 and the item's reserved
// total is the sum of its reservation rows; a release is whole per call,
// with two processes at once and a process killed half way.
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
#include "oprecs.h"
#include "row_holder.h"
#include "stalloc.h"
#include "stallocent.h"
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

class AllocationEntry : public AllocationCompany {
protected:
    void SetUp() override
    {
        AllocationCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        StockSettingsBlock()->batch_info = 'N';
    }
    // Layers of WIDGET: sequence, free and physical quantity.
    static void layers(const char *rows)
    {
        std::string text = "[stque.m]\nwarehouse,product,sequence_number,quantity_free,total_quantity\n";
        for (const char *p = rows; *p;) {
            const char *end = std::strchr(p, '\n');
            text += "01,WIDGET," + std::string(p, end ? end - p : std::strlen(p)) + "\n";
            if (!end) break;
            p = end + 1;
        }
        testco::seed_rows(text);
    }
    // Allocation rows of WIDGET for a line: sequence and quantity, in index order.
    static void rows(const char *rows, const char *line = kLine)
    {
        std::string text = "[stalloc.m]\nwarehouse,product,sequence_number,source,order_no,line_number,qty_allocated\n";
        const std::string ref(line);
        for (const char *p = rows; *p;) {
            const char *end = std::strchr(p, '\n');
            const std::string one(p, end ? end - p : std::strlen(p));
            const size_t comma = one.find(',');
            text += "01,WIDGET," + one.substr(0, comma) + "," + ref.substr(0, 1) + "," + ref.substr(1, 10) + "," +
                    ref.substr(11, 4) + "," + one.substr(comma + 1) + "\n";
            if (!end) break;
            p = end + 1;
        }
        testco::seed_rows(text);
    }
    StockRec stock(char batch = 'Y') const
    {
        StockRec s = stocklayers::stock_item("01", "WIDGET", batch);
        fieldtext::copy(s.description, "Blue widget");
        return s;
    }
    void check() const { EXPECT_EQ(stockrows::invariant_fault(item_), ""); }
};

// Rows of 3, 4 and 5 and 6 to release: the rows of 5 and 4 are gathered,
// the 5 erased, the 4 keeps 3; their layers get 5 and 1 back.
TEST_P(AllocationEntry, ReleaseTakesTheLastRowsFirst)
{
    layers("000001,7,10\n000002,6,10\n000003,5,10\n");
    rows("000001,3\n000002,4\n000003,5\n");
    const StockRec s = stock();
    EXPECT_EQ(StSumAllocations(kLine), 12);
    EXPECT_EQ(StDeallocateAuto(kLine, "", &s, 0, 6, "", "", -1, -1), 6);
    EXPECT_EQ(row("000003"), -1);
    EXPECT_EQ(row("000002"), 3);
    EXPECT_EQ(row("000001"), 3);
    EXPECT_EQ(layer_free(layer("000003")), 10);
    EXPECT_EQ(layer_free(layer("000002")), 7);
    EXPECT_EQ(layer_free(layer("000001")), 7);
    EXPECT_EQ(StSumAllocations(kLine), 6);
    check();
    // More than is left: everything, and what there was.
    EXPECT_EQ(StDeallocateAuto(kLine, "", &s, 0, 50, "", "", -1, -1), 6);
    EXPECT_EQ(stockrows::row_count(TABLE_STALLOC), 0);
    EXPECT_EQ(layer_free(layer("000001")), 10);
    // Nothing to release: the pop-up, nothing read.
    EXPECT_EQ(StDeallocateAuto(kLine, "", &s, 0, 0, "", "", -1, -1), 0);
    EXPECT_GE(scr_log_find("POPUP auto_return_called", 0), 0);
    check();
}

// A layer never gets back more than it holds; a row whose layer has gone is
// given up all the same, and said so.
TEST_P(AllocationEntry, ReleaseKeepsFreeWithinThePhysicalAndPassesAGoneLayer)
{
    layers("000001,10,10\n");
    rows("000001,4\n000009,2\n");
    const StockRec s = stock();
    EXPECT_EQ(StDeallocateAuto(kLine, "", &s, 0, 6, "", "", -1, -1), 6);
    EXPECT_EQ(layer_free(layer("000001")), 10);
    EXPECT_EQ(stockrows::row_count(TABLE_STALLOC), 0);
    EXPECT_GE(scr_log_find("POPUP queue_gone", 0), 0);
    check();
}

TEST_P(AllocationEntry, AllocateStockWithoutBatchInformationNeverAsks)
{
    layers("000001,5,5\n000002,5,5\n");
    const StockRec s = stock();
    const int before = scr_log_count();
    EXPECT_EQ(StAllocateStock('S', "", &s, 0, 7, "", "0000000001   1", "", ""), 7);
    EXPECT_EQ(scr_log_find("POPLIST", before), -1);
    EXPECT_EQ(row("000001"), 5);
    EXPECT_EQ(row("000002"), 2);
    EXPECT_STREQ(StockSettingsBlock()->movement.audit_order, "0000000001   1");
    // Given back through the same entry, last row first.
    EXPECT_EQ(StAllocateStock('S', "", &s, 0, -3, "", "0000000001   1", "", ""), 3);
    EXPECT_EQ(row("000002"), -1);
    EXPECT_EQ(row("000001"), 4);
    // Nothing at all: the pop-up and nothing else.
    EXPECT_EQ(StAllocateStock('S', "", &s, 0, 0, "", "0000000001   1", "", ""), 0);
    EXPECT_GE(scr_log_find("POPUP allocate_zero", 0), 0);
    check();
}

// The operator's choice of batches, the keys scripted as typed.
class ChosenBatches : public AllocationEntry {
protected:
    void SetUp() override
    {
        AllocationEntry::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        StockSettingsBlock()->batch_info = 'Y';
    }
    double allocate(double quantity, const char *keys)
    {
        scr_script_push(keys);
        const StockRec s = stock();
        const double got = StAllocateStock('S', "", &s, 0, quantity, "", "0000000001   1", "", "");
        check();
        return got;
    }
};

// One layer of 12 for 5: 5 offered, 5 allocated.
TEST_P(ChosenBatches, OneLayerOfTwelveForFive)
{
    layers("000001,12,12\n");
    // choose batches; the cursor's layer; confirm as offered; allocate
    EXPECT_EQ(allocate(5, "F8,F9,F1,F9"), 5);
    EXPECT_GE(scr_log_find("FIELD allocate_batches.quantity[1]=5.00", 0), 0);
    EXPECT_EQ(row("000001"), 5);
    EXPECT_EQ(layer_free(layer("000001")), 7);
}

// Layers worth 15 for 10: "too_much", straight into the quantities; F9
// with 15 still chosen says it again; cut to 10 the allocation is made.
TEST_P(ChosenBatches, TooMuchLeadsIntoTheQuantities)
{
    layers("000001,8,8\n000002,7,7\n");
    EXPECT_EQ(allocate(10, "F8,SPACE,DOWN,SPACE,F9,F9,F9,F9,UP,=5,=5,F9,F9"), 10);
    const int first = scr_log_find("POPLIST Chosen 15.00 of 10.00 | More than the quantity required", 0);
    ASSERT_GE(first, 0);
    EXPECT_GE(scr_log_find("POPLIST Chosen 15.00 of 10.00 | More than the quantity required", first + 1), 0);
    EXPECT_EQ(row("000001"), 5);
    EXPECT_EQ(row("000002"), 5);
    EXPECT_EQ(layer_free(layer("000001")), 3);
    EXPECT_EQ(layer_free(layer("000002")), 2);
}

// More than the layer offered, or less than nothing, is refused on its row.
TEST_P(ChosenBatches, QuantitiesAboveTheOfferOrBelowNothingAreRefused)
{
    layers("000001,4,4\n");
    // amend; 6 is refused; -1 is refused; 3 is taken; confirm; short: stop
    EXPECT_EQ(allocate(5, "F8,F9,F9,=6,F9,RETURN,=-1,F9,RETURN,=3,F9,F9,F1"), 3);
    EXPECT_GE(scr_log_find("POPUP que_qty_bad2", 0), 0);
    EXPECT_GE(scr_log_find("POPUP que_qty_bad:", 0), 0);
    EXPECT_EQ(row("000001"), 3);
}

// A first pick of 4 for a need of 10 asks for more and offers the screen
// again for the 6 still open.
TEST_P(ChosenBatches, AShortPickOffersTheScreenAgain)
{
    layers("000001,4,4\n000002,9,9\n");
    EXPECT_EQ(allocate(10, "F8,F9,F1,F9,F9,DOWN,F9,F1,F9"), 10);
    EXPECT_GE(scr_log_find("FIELD allocate_batches.required_quantity=6.00", 0), 0);
    EXPECT_EQ(row("000001"), 4);
    EXPECT_EQ(row("000002"), 6);
}

// In lot order the window walks every item's lots and keeps the item's own
// layers by its code, which no clause of SQL carries: a code with quotes
// and SQL in it shows its layers and no others.
TEST_P(ChosenBatches, LotOrderKeepsToTheItemWhateverItsCode)
{
    const char *hostile = "O'NEIL'; DROP";
    testco::set_key("STBATMAN", "l");
    testco::seed_rows(std::string("[stock.m]\nwarehouse,product,batch_control,qty_in_stock\n01,") + hostile +
                      ",Y,4\n[stque.m]\nwarehouse,product,sequence_number,lotno,quantity_free,total_quantity\n"
                      "01,WIDGET,000001,AAA,9,9\n01," +
                      hostile + ",000001,BBB,4,4\n");
    StockRec s = stocklayers::stock_item("01", hostile, 'Y');
    scr_script_push("F8,F9,F1,F9");
    EXPECT_EQ(StAllocateStock('S', "", &s, 0, 3, "", "0000000001   1", "", ""), 3);
    EXPECT_EQ(stockrows::allocation(stockrows::layer_key("01", hostile, "000001"), kLine), 3);
    EXPECT_EQ(row("000001"), -1);   // WIDGET's lot is not offered
    EXPECT_EQ(stockrows::row_count(TABLE_STQUE), 2);
}

// The headings of the last layer window shown.
std::string layer_window_headings()
{
    std::string heading;
    for (int i = 0; i < scr_log_count(); ++i) {
        const std::string line = scr_log_line(i);
        if (line.rfind("BROWSE ", 0) == 0 && line.find("Batch") != std::string::npos) heading = line;
    }
    return heading;
}

// The layer window shows the inspection columns always; a serial-numbered
// item its serial number and no physical quantity.
TEST_P(ChosenBatches, TheWindowShowsTheInspectionColumns)
{
    layers("000001,12,12\n");
    EXPECT_EQ(allocate(5, "F8,F9,F1,F9"), 5);
    std::string heading = layer_window_headings();
    for (const char *shown : {"Source", "Conformity", "Inspected", "By", "In stock", "Sell by", "Best befo"})
        EXPECT_NE(heading.find(shown), std::string::npos) << shown << " in " << heading;
    EXPECT_EQ(heading.find("Serial number"), std::string::npos) << heading;
    EXPECT_EQ(heading.find("Pallet"), std::string::npos) << "no pallet information: " << heading;

    scr_log_clear();
    StockRec s = stock();
    s.stock_flag[0] = 'S';
    scr_script_push("F8,F9,F1,F9");
    EXPECT_EQ(StAllocateStock('S', "", &s, 0, 2, "", "0000000001   1", "", ""), 2);
    heading = layer_window_headings();
    EXPECT_NE(heading.find("Serial number"), std::string::npos) << heading;
    EXPECT_EQ(heading.find("In stock"), std::string::npos) << heading;
    check();
}

// F4 at the question gives the line to the automatic allocation; F1 gives up.
TEST_P(ChosenBatches, AutomaticOrNothing)
{
    layers("000001,4,4\n000002,9,9\n");
    EXPECT_EQ(allocate(3, "F1"), 0);
    EXPECT_EQ(stockrows::row_count(TABLE_STALLOC), 0);
    EXPECT_EQ(allocate(6, "F4"), 6);
    EXPECT_EQ(row("000001"), 4);
    EXPECT_EQ(row("000002"), 2);
}

// The release screen offers only the line's rows; 2 of a row of 5 leaves 3
// and gives 2 back; the whole row erases it.
TEST_P(ChosenBatches, ReleaseChosenRows)
{
    layers("000001,5,10\n000002,8,10\n");
    rows("000001,5\n");
    rows("000002,2\n", "S0000000002   1");
    EXPECT_EQ(allocate(-2, "F8,F9,F1,F9"), 2);
    EXPECT_EQ(row("000001"), 3);
    EXPECT_EQ(layer_free(layer("000001")), 7);
    EXPECT_EQ(row("000002", "S0000000002   1"), 2);   // another line's row is not offered
    EXPECT_EQ(allocate(-3, "F8,F9,F1,F9"), 3);
    EXPECT_EQ(row("000001"), -1);
    EXPECT_EQ(layer_free(layer("000001")), 10);
}

// The allocations screen of a line: F8 without allocations and F9 when
// fully allocated only say so.
TEST_P(ChosenBatches, TheLinesAllocationScreen)
{
    layers("000001,10,10\n");
    const StockRec s = stock('N');
    scr_script_push("F8,RETURN,F9,F1");
    EXPECT_EQ(StOrderLineAllocations(&s, 4, "0000000001", "   1", "", ""), 0);
    EXPECT_GE(scr_log_find("POPUP non_allocated", 0), 0);
    EXPECT_EQ(row("000001"), 4);
    scr_script_push("F9,RETURN,F8,F1");
    EXPECT_EQ(StOrderLineAllocations(&s, 4, "0000000001", "   1", "", ""), 0);
    EXPECT_GE(scr_log_find("POPUP fully_allocated", 0), 0);
    EXPECT_EQ(row("000001"), -1);   // F8 gave it all back
    EXPECT_EQ(layer_free(layer("000001")), 10);
    check();
}

// The enquiry of a line's allocations, ten rows a page.
TEST_P(ChosenBatches, EnquiryPages)
{
    std::string seeded, allocated;
    for (int i = 1; i <= 12; ++i) {
        seeded += fieldtext::printed("%06d,9,10\n", i);
        allocated += fieldtext::printed("%06d,1\n", i);
    }
    layers(seeded.c_str());
    testco::seed_rows("[stque.m]\nwarehouse,product,sequence_number,batch,total_quantity\n01,WIDGET,000001,B-ONE,10\n");
    rows(allocated.c_str());
    const StockRec s = stock();
    // The first page, F7 on it, the second page, past the last, back.
    scr_script_push("F7,RETURN,F6,F6,RETURN,RIGHT,F1");
    const int from = scr_log_count();
    EXPECT_EQ(OpAllocationEnquiryKey("0000000001", 'A', "   1", &s), 1);
    EXPECT_GE(scr_log_find("FIELD line_bank1.batch[1]=B-ONE", from), 0);
    EXPECT_GE(scr_log_find("POPUP first_page", from), 0);
    EXPECT_GE(scr_log_find("POPUP no_pages", from), 0);
    // An order without allocations: an empty page, and no message for F6.
    scr_script_push("F6,F1");
    const int empty = scr_log_count();
    EXPECT_EQ(OpAllocationEnquiry("0000000002", 'A', "", &s), 0);
    EXPECT_EQ(scr_log_find("POPUP no_pages", empty), -1);
    // The despatch enquiry never hands F8 or F9 back.
    scr_script_push("F9,F1");
    EXPECT_EQ(OpAllocationEnquiryKey("0000000001", 'D', "   1", &s), 1);
}

// The pick of a batch return from its candidate layers: 3 of the first
// for a need of 4, more asked for, 1 of the second; what each gave comes
// back in its row, and no allocation row or layer is touched.
TEST_P(ChosenBatches, APickFromCandidateLayersAsksUntilEnough)
{
    layers("000001,10,10\n");
    StReturnRow rows[2];
    std::memset(rows, 0, sizeof rows);
    const char *sequences[] = {"000001", "000002"};
    for (int i = 0; i < 2; ++i) {
        fieldtext::fill(rows[i].layer.warehouse, "01");
        fieldtext::fill(rows[i].layer.product, "WIDGET");
        fieldtext::fill(rows[i].layer.sequence_number, sequences[i]);
        rows[i].layer.total_quantity = 10;
    }
    rows[0].returnable = 3;
    rows[1].returnable = 5;
    const StockRec s = stock();
    scr_script_push("F9,F1,F9,F9,DOWN,F9,F1,F9");
    EXPECT_EQ(StAllocateWithRetry(rows, 2, "O0000000001   1", &s, 4), 9);
    EXPECT_EQ(rows[0].chosen, 3);
    EXPECT_EQ(rows[1].chosen, 1);
    EXPECT_GE(scr_log_find("POPLIST 01WIDGET: not all of the quantity", 0), 0);
    EXPECT_EQ(stockrows::row_count(TABLE_STALLOC), 0);
    EXPECT_EQ(layer_free(layer("000001")), 10);
    // F4 at the question after a pick given up: the automatic way.
    scr_script_push("F1,F4");
    EXPECT_EQ(StAllocateWithRetry(rows, 2, "O0000000001   1", &s, 4), 4);
}

// A sales-order line's allocation as its quantity changes.
class LineAllocation : public AllocationEntry {
protected:
    OpdetRec line(double alloc_qty) const
    {
        OpdetRec l;
        std::memset(&l, 0, sizeof l);
        fieldtext::fill(l.order_no, "0000000001");
        fieldtext::copy(l.line_no, "   1");
        l.qty_2 = alloc_qty;
        return l;
    }
};

TEST_P(LineAllocation, FollowsTheQuantity)
{
    layers("000001,20,20\n");
    const StockRec s = stock('N');
    OpdetRec l = line(10);
    // A new line of 10 (line number 0 becomes line 1).
    OpLineAllocate(&l, &s, "0000000001", 0, 0, 0, 10, 0, "", "", 0);
    EXPECT_EQ(row("000001"), 10);
    // Amended down to 6 with 10 allocated: 4 released.
    l = line(6);
    OpLineAllocate(&l, &s, "0000000001", 0, 1, 0, 6, 10, "", "", 0);
    EXPECT_EQ(row("000001"), 6);
    // Amended up to 10 from 6: 4 more.
    l = line(10);
    OpLineAllocate(&l, &s, "0000000001", 0, 1, 0, 10, 6, "", "", 0);
    EXPECT_EQ(row("000001"), 10);
    // The stock changed (the comparison texts differ): all of the previous
    // released, then the new quantity allocated as for a new line.
    l = line(3);
    OpLineAllocate(&l, &s, "0000000001", 0, 1, 0, 3, 10, "01OLD", "01WIDGET", 0);
    EXPECT_EQ(row("000001"), 3);
    EXPECT_EQ(layer_free(layer("000001")), 17);
    check();
}

TEST_P(LineAllocation, ABatchItemOpensTheScreenOnlyOnF9)
{
    layers("000001,20,20\n");
    const StockRec s = stock('Y');
    OpdetRec l = line(5);
    scr_script_push("F1");
    const int from = scr_log_count();
    OpLineAllocate(&l, &s, "0000000001", 0, 0, 0, 5, 0, "", "", 0);
    EXPECT_EQ(scr_log_find("FORM OPEN", from), -1);
    EXPECT_EQ(stockrows::row_count(TABLE_STALLOC), 0);
}

// Two processes, each allocating one unit and giving one back on its own
// line, over the same layers: the free quantity and the rows always agree.
TEST_P(AllocationEntry, TwoProcessesAllocatingAndReleasingAtOnce)
{
    layers("000001,10,10\n000002,10,10\n");
    FileCloseAllSlots();
    dbi_disconnect();
    std::vector<testco::LineWriter> writers;
    for (const char *line : {"0000000001   1", "0000000002   1"}) {
        writers.push_back(testco::spawn_line_writer([&, line](int fd) {
            const StockRec s = stock('N');
            double held = 0;
            for (int i = 0; i < 25; ++i) {
                held += StAllocateStock('S', "", &s, 0, 2, "", line, "", "");
                held -= StAllocateStock('S', "", &s, 0, -1, "", line, "", "");
            }
            testco::write_text(fd, std::to_string(static_cast<int>(held)) + "\n");
            return 0;
        }));
    }
    const std::vector<std::string> lines = testco::drain_all(writers);
    ASSERT_EQ(lines.size(), 2u);
    const double held = std::atoi(lines[0].c_str()) + std::atoi(lines[1].c_str());
    EXPECT_EQ(held, StSumAllocations("S0000000001   1") + StSumAllocations("S0000000002   1"));
    EXPECT_EQ(layer_free(layer("000001")) + layer_free(layer("000002")), 20 - held);
    check();
}

int g_told = -1;
void stop_after_row(const char *)
{
    testco::write_text(g_told, "written\n");
    pause();
}

// Killed after the first row it gave back, before the commit: nothing of
// the release is kept, and the release run again gives it all back.
TEST_P(AllocationEntry, AKilledReleaseKeepsNothingAndTheRerunReleases)
{
    layers("000001,7,10\n000002,6,10\n000003,5,10\n");
    rows("000001,3\n000002,4\n000003,5\n");
    FileCloseAllSlots();
    dbi_disconnect();
    EXPECT_EQ(testco::killed_when_told([&](int fd) {
        g_told = fd;
        StAllocSetWriteHook(stop_after_row);
        const StockRec s = stock();
        StDeallocateAuto(kLine, "", &s, 0, 12, "", "", -1, -1);
        return 1;
    }),
              "written");
    EXPECT_EQ(row("000003"), 5);
    EXPECT_EQ(layer_free(layer("000003")), 5);
    check();
    const StockRec s = stock();
    EXPECT_EQ(StDeallocateAuto(kLine, "", &s, 0, 12, "", "", -1, -1), 12);
    EXPECT_EQ(stockrows::row_count(TABLE_STALLOC), 0);
    EXPECT_EQ(layer_free(layer("000001")) + layer_free(layer("000002")) + layer_free(layer("000003")), 30);
}

// A row another process holds is waited for; unattended beyond the bound
// the release gives up whole.
TEST_P(AllocationEntry, AHeldRowIsWaitedForOrTheReleaseGivesUpWhole)
{
    layers("000001,7,10\n000002,6,10\n");
    rows("000001,3\n000002,4\n");
    char key[STALLOC_M_KEY1_LEN + 1];
    StallocRecKey1(key, "01", "WIDGET", "000002", "S", "0000000001", "   1");
    const StockRec s = stock();
    {
        testco::RowHolder holder;
        ASSERT_TRUE(holder.hold(stockrows::path(TABLE_STALLOC), key, sizeof(StallocRec)));
        const int limit = FileLockSetWaitLimit(1);
        unsetenv("SLEEP");
        EXPECT_EQ(StDeallocateAuto(kLine, "", &s, 0, 7, "", "", -1, -1), 0);
        FileLockSetWaitLimit(limit);
        holder.release();
    }
    EXPECT_EQ(row("000001"), 3);
    EXPECT_EQ(row("000002"), 4);
    EXPECT_EQ(layer_free(layer("000001")), 7);
    {
        testco::RowHolder holder;
        ASSERT_TRUE(holder.hold(stockrows::path(TABLE_STALLOC), key, sizeof(StallocRec), 1500));
        EXPECT_EQ(StDeallocateAuto(kLine, "", &s, 0, 7, "", "", -1, -1), 7);
    }
    EXPECT_EQ(stockrows::row_count(TABLE_STALLOC), 0);
    check();
}

ORDFEED_ON_BOTH_BACKENDS(AllocationEntry);
ORDFEED_ON_BOTH_BACKENDS(ChosenBatches);
ORDFEED_ON_BOTH_BACKENDS(LineAllocation);

}  // namespace
