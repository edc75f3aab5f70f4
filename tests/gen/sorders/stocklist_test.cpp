// The batched stock-update list: what it gathers, the SQL it would run, the
// keyed and SQL paths agreeing on the same rows, the movement apply's free
// stock check, and a row another process holds.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "../core/backend_company.h"
#include "batched.h"
#include "company_rows.h"
#include "cwin.h"
#include "filea.h"
#include "fxrecs.h"
#include "korel.h"
#include "linkedlist.h"
#include "po_rows.h"
#include "row_holder.h"
#include "stocklist.h"
#include "syskeys.h"
#include "tables.h"

namespace {

using testco::set_key;

// Clearing the whole record first makes quantities, costs and dates start at zero. The warehouse
// is copied as exactly two bytes with no terminator, so it must be read with its length, as key_of
// does.
StockRec stock_row(const char *warehouse, const char *product)
{
    StockRec r;
    std::memset(&r, 0, sizeof r);
    std::memcpy(r.warehouse, warehouse, 2);
    std::snprintf(r.product, sizeof r.product, "%s", product);
    return r;
}

std::string key_of(const StockRec &r)
{
    char key[23];
    // Both parts are padded with blanks to a fixed width: 2 for the warehouse and 20 for the
    // product, 22 characters plus the terminator. "01" and "WIDGET" give "01WIDGET" followed by 14
    // blanks.
    std::snprintf(key, sizeof key, "%-2.2s%-20.20s", std::string(r.warehouse, 2).c_str(), r.product);
    return key;
}

StockUpdateEntry entry_of(const StockRec &r)
{
    StockUpdateEntry e;
    std::memset(&e, 0, sizeof e);
    char key[23];
    std::snprintf(key, sizeof key, "%s", key_of(r).c_str());
    // A missing entry is reported but cannot stop the test here, because a fatal assertion is not
    // possible in a function that returns a value.
    EXPECT_TRUE(ListRead(StockUpdateList(2), 'D', 0, key, &e)) << key;
    return e;
}

// Fixture that keeps a gathering list open for the length of a test. Tests that need a fresh list
// close it and open another, and the one closed on purpose is opened again before the test ends.
class StockList : public BackendCompany {
protected:
    void SetUp() override
    {
        BackendCompany::SetUp();
        // A skip or fatal failure in the base only leaves the base's own SetUp, so it has to be
        // checked again before the list is opened.
        if (IsSkipped() || HasFatalFailure()) return;
        StockListBegin();
    }
    void TearDown() override
    {
        // The list goes before the company is taken down. GoogleTest calls TearDown even after a
        // skipped SetUp, so this can run when no list was opened.
        StockListEnd();
        BackendCompany::TearDown();
    }
    static void put(const StockRec &r)
    {
        testco::put_row(testco::table_path(TABLE_STOCK), &r, sizeof r, key_of(r).c_str());
    }
    // Reads the stored row back by key. Only the warehouse and product of the argument count; its
    // quantities may be out of date.
    static StockRec get(const StockRec &r)
    {
        StockRec row;
        char key[FILE_KEY_LEN + 1];
        std::snprintf(key, sizeof key, "%s", key_of(r).c_str());
        EXPECT_TRUE(FileRead(TABLE_STOCK, 1, 'D', 1, key, 0, &row, 0)) << key;
        return row;
    }
};

TEST_P(StockList, GathersOneEntryPerWarehouseAndProduct)
{
    const StockRec widget = stock_row("01", "WIDGET");
    StockListAddAllocation(&widget, 3, 1, 0, 2);
    StockListAddAllocation(&widget, 4, 0, 0, 3);   // the decimals stay those of the first call
    StockListAddOrderDemand(&widget, 1, 2, 5, 3, 2);
    // An entry has a single period field. The demands 5 and 6 were given for periods 3 and 5, yet
    // they add up to 11 under period 5.
    StockListAddOrderDemand(&widget, 1, 0, 6, 5, 2);
    const StockUpdateEntry e = entry_of(widget);
    EXPECT_EQ(e.alloc_change, 7);
    EXPECT_EQ(e.on_order_change, 1);
    EXPECT_EQ(+e.decimals, 2);
    EXPECT_EQ(e.period_demand_change, 11);   // both demands, under the period given last
    EXPECT_EQ(e.demand_period, 5);
    EXPECT_EQ(e.forward_order_change, 2);
    EXPECT_EQ(StockUpdateList(2)->count, 1);
}

TEST_P(StockList, QuantityDecimalsComeFromTheRowElseTheSystemKey)
{
    set_key("STQTYDEC", "4");
    StockRec own = stock_row("01", "OWN");
    // The row holds its decimals as a digit character. A row left at zero bytes has none, so the 4
    // from STQTYDEC is used for it.
    own.qty_decimals[0] = '2';
    const StockRec blank = stock_row("01", "BLANK");
    StockListAddQuantities(&own, 1, 0, 0);
    StockListAddQuantities(&blank, 1, 0, 0);
    EXPECT_EQ(+entry_of(own).decimals, 2);
    EXPECT_EQ(+entry_of(blank).decimals, 4);
    StockListEnd();
    StockListAddQuantities(&own, 1, 0, 0);   // no list: nothing gathered, nothing fails
    EXPECT_EQ(StockListIsOpen(), 0);
    StockListBegin();
}

TEST_P(StockList, DeliveryDayReplacesAPassedOrLaterDate)
{
    gettime();
    // Day numbers make the date arithmetic simple, and counting from the current date keeps the
    // past and future rows on their own side of today whenever the test runs.
    const int today = datchk(Getsysdate());
    StockRec past = stock_row("01", "PAST");
    datconv(past.delivery_date, today - 10);
    StockRec future = stock_row("01", "FUTURE");
    datconv(future.delivery_date, today + 10);
    StockListAddAllocation(&past, 1, 0, today + 20, 2);     // the old date has passed
    StockListAddAllocation(&future, 1, 0, today + 20, 2);   // later than the row's: kept
    EXPECT_EQ(entry_of(past).delivery_day, today + 20);
    // Zero means the entry leaves the row's date alone: today + 20 is later than the row's today +
    // 10. The next call offers today + 5, which is earlier and so is taken.
    EXPECT_EQ(entry_of(future).delivery_day, 0);
    StockListAddAllocation(&future, 1, 0, today + 5, 2);
    EXPECT_EQ(entry_of(future).delivery_day, today + 5);
}

TEST_P(StockList, CostsGivenBackOnlyForAnEntry)
{
    StockRec row = stock_row("01", "COSTED");
    // A value that differs from the 1.5 set below, so the test can tell that the costs were
    // written over the caller's row.
    row.standard_cost = 9;
    StockRec other = stock_row("01", "NONE");
    StockListSetCosts(&row, 1.5, 0.5, 0.25, 0.5, 0.25, 2, 1);
    StockListAddDemand(&row, 0, 12, 1, 12, 0, 0, 12, 24, 2);
    EXPECT_EQ(StockListGetCosts(&other), nullptr);
    // The pointer returned is the caller's own row, filled in place with the costs and also with
    // the quantity gathered by the demand call. A row with no entry gives null.
    ASSERT_EQ(StockListGetCosts(&row), &row);
    EXPECT_EQ(+row.standard_cost, 1.5);
    EXPECT_EQ(+row.std_subcontract, 0.25);
    EXPECT_EQ(+row.qty_in_stock, 12);
}

TEST_P(StockList, SqlSetList)
{
    StockUpdateEntry e;
    std::memset(&e, 0, sizeof e);
    e.decimals = 2;
    EXPECT_STREQ(StockEntrySetList(&e, 0), "");   // nothing to change: no statement
    e.allocated_change = 5;
    e.back_order_change = -1.5;
    // Only changes other than zero are listed, printed with the entry's decimals. A decrease is
    // still written as an addition, of a negative number.
    EXPECT_STREQ(StockEntrySetList(&e, 0), "allocated_qty = allocated_qty + 5.00, back_order_qty = back_order_qty + -1.50");
    std::memset(&e, 0, sizeof e);
    e.decimals = 2;
    e.period_demand_change = 4;
    e.demand_period = 7;
    // The period number, in two digits, is part of the column name, so period 7 changes
    // period_demand07.
    EXPECT_STREQ(StockEntrySetList(&e, 0), "period_demand07 = period_demand07 + 4.00");
    std::memset(&e, 0, sizeof e);
    e.decimals = 2;
    e.alloc_change = 2;
    // The same entry is sent to another column by this setting: work order allocations go to their
    // own field with YES and to the general allocated quantity with NO.
    set_key("BMSPALLOCS", "YES");
    EXPECT_STREQ(StockEntrySetList(&e, 0), "worder_allocations = worder_allocations + 2.00");
    set_key("BMSPALLOCS", "NO");
    EXPECT_STREQ(StockEntrySetList(&e, 0), "allocated_qty = allocated_qty + 2.00");
}

// The same list over the same rows, once by keyed rewrite and once by SQL.
TEST_P(StockList, KeyedAndSqlPathsAgree)
{
    // The apostrophe would end a quoted SQL string early if it were not escaped. BOLT in two
    // warehouses shows that the update picks its row by the whole key, not by product alone.
    std::vector<StockRec> rows = {stock_row("01", "A'QUOTE"), stock_row("01", "BOLT"), stock_row("02", "BOLT")};
    rows[0].allocated_qty = 1.25;
    rows[1].on_order_qty = 10;
    rows[2].back_order_qty = 2;
    set_key("STQTYDEC", "0");   // row 2 rounds to whole units: its 0.5 is where rounding rules part
    // The changes are gathered again for each pass, so both paths start from the same list.
    auto gather = [&] {
        StockListAddAllocation(&rows[0], 3, 2, 0, 2);
        StockListAddAllocation(&rows[0], 4, 0, 0, 2);
        StockListAddOrderDemand(&rows[1], 1.5, -1, 2, 7, 2);
        StockListAddQuantities(&rows[2], 0.5, -1, 0);
    };
    std::vector<std::vector<StockRec>> results;
    for (bool sql : {false, true}) {
        SCOPED_TRACE(sql ? "sql" : "keyed");
        for (const StockRec &r : rows) {
            char key[FILE_KEY_LEN + 1];
            std::snprintf(key, sizeof key, "%s", key_of(r).c_str());
            StockRec old;
            // The first pass has already changed the rows. Without a fresh copy the SQL pass would
            // add to its results, and the first row would end at 15.25 instead of 8.25.
            if (FileRead(TABLE_STOCK, 1, 'D', 1, key, 1, &old, 0)) FileErase(TABLE_STOCK, 1);
            ASSERT_NO_FATAL_FAILURE(put(r));
        }
        StockListEnd();
        StockListBegin();
        gather();
        char key[23] = "";
        StockUpdateEntry e;
        // This read only sets the starting place and its result is not used; the 'N' reads below
        // then step through the entries.
        ListRead(StockUpdateList(2), 'D', 0, key, &e);
        while (ListRead(StockUpdateList(2), 'N', 0, key, &e))
            ASSERT_EQ(sql ? StockApplyEntrySql(&e, 0) : StockApplyEntryIsam(&e, 0), STOCK_APPLIED) << e.stock_key;
        std::vector<StockRec> now;
        for (const StockRec &r : rows) now.push_back(get(r));
        results.push_back(now);
    }
    for (size_t i = 0; i < rows.size(); ++i) {
        const StockRec &k = results[0][i], &s = results[1][i];
        EXPECT_EQ(+k.allocated_qty, +s.allocated_qty) << i;
        EXPECT_EQ(+k.on_order_qty, +s.on_order_qty) << i;
        EXPECT_EQ(+k.forward_order_qty, +s.forward_order_qty) << i;
        EXPECT_EQ(+k.back_order_qty, +s.back_order_qty) << i;
        EXPECT_EQ(+k.period_demand07, +s.period_demand07) << i;
    }
    // The expected figures are fixed as well, since two paths with the same mistake would still
    // agree. Here 1.25 + 3 + 4 = 8.25.
    EXPECT_EQ(+results[1][0].allocated_qty, 8.25);
    EXPECT_EQ(+results[1][0].on_order_qty, 2);
    EXPECT_EQ(+results[1][1].period_demand07, 2);
    EXPECT_EQ(+results[1][2].back_order_qty, 1);
    // With no decimals 0.5 becomes 1 on both paths. Rounding halves to the even number would give
    // 0.
    EXPECT_EQ(+results[1][2].allocated_qty, 1);
}

// The system-table variants send the on-order change where AWONORDFLD says.
TEST_P(StockList, OnOrderFieldChosenByTheSystemTable)
{
    const struct {
        const char *setting;
        // The change of 3 goes to one field or the other. A leading blank before the 1 makes no
        // difference, and an unknown setting changes neither field.
        double on_order, reorder;
    } cases[] = {{"0", 3, 0}, {"1", 0, 3}, {" 1", 0, 3}, {"X", 0, 0}};
    const int sysdir = FileHandle(TABLE_SYSDIR, 2);
    for (const auto &c : cases) {
        set_key("AWONORDFLD", c.setting);
        for (bool sql : {false, true}) {
            SCOPED_TRACE(std::string(c.setting) + (sql ? " sql" : " keyed"));
            // Each path has its own product. The expected figures count from zero in each case, so
            // they depend on put replacing the row left by the case before.
            StockRec row = stock_row("01", sql ? "SQLROW" : "KEYROW");
            ASSERT_NO_FATAL_FAILURE(put(row));
            StockListEnd();
            StockListBegin();
            StockListAddAllocation(&row, 0, 3, 0, 2);
            const StockUpdateEntry e = entry_of(row);
            ASSERT_EQ(sql ? StockApplyEntrySqlSys(sysdir, &e, 0) : StockApplyEntryIsamSys(sysdir, &e, 0), STOCK_APPLIED);
            const StockRec after = get(row);
            EXPECT_EQ(+after.on_order_qty, c.on_order);
            EXPECT_EQ(+after.mrp_reorder_roundi, c.reorder);
        }
    }
}

TEST_P(StockList, MovementsRefuseAnAllocationBeyondTheFreeStock)
{
    set_key("OPBACKORD", "YES");
    StockRec row = stock_row("01", "SCARCE");
    // Free stock is 10 - 8 = 2, so an allocation of 3 is refused and the row keeps its 8.
    row.qty_in_stock = 10;
    row.allocated_qty = 8;
    ASSERT_NO_FATAL_FAILURE(put(row));
    StockListAddQuantities(&row, 3, 0, 0);
    EXPECT_EQ(StockListApplyMovements(0, 0), STOCK_OVER_FREE);
    EXPECT_EQ(+get(row).allocated_qty, 8);
    // The refused row is not left locked for the rest of the run.
    FileCloseAllSlots();
    // A database connection cannot be shared across a fork, so it is dropped first and the child
    // opens the table for itself.
    dbi_disconnect();
    pid_t pid = fork();
    if (pid == 0) {
        int h = dbi_open(testco::table_path(TABLE_STOCK).c_str(), DBI_MODE_UPDATE, 0, 1);
        char key[DBI_KEY_SIZE + 1];
        std::snprintf(key, sizeof key, "%s", key_of(row).c_str());
        // Leaves at once with the result as exit status, without running the exit handlers and
        // test clean-up inherited from the parent.
        std::_Exit(dbi_read(h, DBI_READ_D, key, 1, 1, nullptr, 0) >= 0 ? 0 : 1);
    }
    // If waitpid fails, -1 stays in place, which does not count as a normal exit, so the check
    // below fails instead of passing by accident.
    int status = -1;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the refused row stayed locked";
    StockListEnd();
    StockListBegin();
    // Exactly the 2 that are free, so the limit itself is allowed. The stock decrease of 1 in the
    // same entry does not cause a refusal: the row ends with 10 allocated and 9 in stock.
    StockListAddQuantities(&row, 2, 0, 0);
    StockListAddDemand(&row, 0, -1, 4, -1, 0, 3, -1, -7.5, 2);
    EXPECT_EQ(StockListApplyMovements(0, 0), STOCK_APPLIED);
    const StockRec after = get(row);
    EXPECT_EQ(+after.allocated_qty, 10);
    EXPECT_EQ(+after.qty_in_stock, 9);
    EXPECT_EQ(+after.move_qty_a4, -1);
    EXPECT_EQ(+after.move_qty_b4, -1);
    EXPECT_EQ(+after.period_value_03, -7.5);
}

// Stock reserved against a row (its "stockrs.m" extension, with DA0481 on)
// is not free: an allocation may take what is left after it, no more.
TEST_P(StockList, MovementsLeaveReservedStockAlone)
{
    set_key("OPBACKORD", "YES");
    porows::Switches switches({TABLE_STOCK});
    const struct {
        const char *why;
        bool da0481;
        bool reserved_row;
        double allocation;
        // With 10 in stock, 5 allocated and 4 reserved, 1 is free: 2 is refused and 1 is taken.
        // Where the reservation does not count, all 5 can be allocated.
        int result;
    } cases[] = {
        {"reserved stock is not free", true, true, 2, STOCK_OVER_FREE},
        {"what is left after the reservation is", true, true, 1, STOCK_APPLIED},
        {"no reservation row reserves nothing", true, false, 5, STOCK_APPLIED},
        {"without DA0481 nothing is reserved", false, true, 5, STOCK_APPLIED},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        if (c.da0481) switches.install({"DA0481"});
        else switches.install({});
        // A new product for each case keeps an earlier reservation row from counting in the case
        // that must have none.
        StockRec row = stock_row("02", ("RESERVED" + std::to_string(++n)).c_str());
        row.qty_in_stock = 10;
        row.allocated_qty = 5;
        ASSERT_NO_FATAL_FAILURE(put(row));
        if (c.reserved_row) {
            StockrsRec rs{};
            std::snprintf(rs.key_text, sizeof rs.key_text, "%s", key_of(row).c_str());
            rs.reserved_qty = 4;
            ASSERT_NO_FATAL_FAILURE(
                testco::put_row(testco::table_path(TABLE_STOCKRS), &rs, sizeof rs, key_of(row).c_str()));
        }
        StockListEnd();
        StockListBegin();
        StockListAddQuantities(&row, c.allocation, 0, 0);
        EXPECT_EQ(StockListApplyMovements(0, 0), c.result);
        EXPECT_EQ(+get(row).allocated_qty, c.result == STOCK_APPLIED ? 5 + c.allocation : 5);
    }
    switches.install({});
}

// Another process holds a stock row: the apply reports it and stops, the
// entries before it stay applied; nobody is asked where nobody can answer.
TEST_P(StockList, ALockedRowStopsTheApply)
{
    // AAA sorts before BBB, so the apply reaches the free row first and has changed it by the time
    // it meets the held one.
    const StockRec first = stock_row("01", "AAA"), held = stock_row("01", "BBB");
    ASSERT_NO_FATAL_FAILURE(put(first));
    ASSERT_NO_FATAL_FAILURE(put(held));
    testco::RowHolder holder;
    ASSERT_TRUE(holder.hold(testco::table_path(TABLE_STOCK), key_of(held), 0));
    StockListPromptOnLock();
    StockListAddAllocation(&first, 1, 0, 0, 2);
    StockListAddAllocation(&held, 1, 0, 0, 2);
    EXPECT_EQ(StockListApply(), STOCK_APPLY_FAILED);   // nobody to ask: given up at once
    // An operator asked: F9 tries the row again, F1 gives up.
    scr_log_clear();
    // The row is still held when F9 tries again, so the question comes a second time and F1
    // answers it. An empty script afterwards shows that both keys were used.
    scr_script_push("F9,F1");
    EXPECT_EQ(StockListApply(), STOCK_APPLY_FAILED);
    EXPECT_EQ(scr_script_left(), 0);
    const int asked = scr_log_find("Stock record 01BBB", 0);
    ASSERT_GE(asked, 0);
    EXPECT_GE(scr_log_find("is in use by another user: F9 tries again, F1 gives up", asked), 0);
    EXPECT_EQ(ApplyStockUpdateList(), STOCK_APPLY_FAILED);
    holder.release();
    // Three failed passes added 1 each. A failed apply keeps its entries and does not undo what it
    // wrote, so calling it again applies the earlier entries again.
    EXPECT_EQ(+get(first).allocated_qty, 3);   // applied by each pass before the locked row
    EXPECT_EQ(+get(held).allocated_qty, 0);
    EXPECT_EQ(ApplyStockUpdateList(), 0);
    EXPECT_EQ(+get(held).allocated_qty, 1);
    StockListEnd();
    // Applying without a list is an error, unlike the gathering calls, which then quietly do
    // nothing.
    EXPECT_EQ(ApplyStockUpdateList(), STOCK_APPLY_FAILED);   // no list
    StockListBegin();
}

// TEST_P bodies run only once their suite is instantiated; without this line none of the tests
// above would run.
ORDFEED_ON_BOTH_BACKENDS(StockList);

TEST(SharedHelpers, SlotsStashAndSupplierTotals)
{
    int ids[45] = {};
    char names[45][20] = {};
    for (int i = 0; i < 45; ++i) ids[i] = i + 1;
    ids[3] = 0;
    std::snprintf(names[7], 20, "PAYROLL");
    // A free slot comes back as 1000 plus its index, here index 3, whose id was cleared. With the
    // first argument 0 the free slot is not offered and the result is -1.
    EXPECT_EQ(FindOrFreeSlot(1, 0, ids, names, "", 99), 1003);
    EXPECT_EQ(FindOrFreeSlot(0, 0, ids, names, "", 99), -1);
    // With the second argument 1 the name decides, and the match is returned as a plain index. The
    // next call matches by id: 6 is at index 5.
    EXPECT_EQ(FindOrFreeSlot(0, 1, ids, names, "PAYROLL", 0), 7);
    EXPECT_EQ(FindOrFreeSlot(0, 0, ids, names, "", 6), 5);
    ids[3] = 4;
    // No match and no slot left gives 999, which cannot be mistaken for 1000 and up.
    EXPECT_EQ(FindOrFreeSlot(1, 0, ids, names, "", 99), 999);
    // Mode 1 reads the stash and mode 0 stores into it. This first read needs a stash that nothing
    // has used earlier in the same process.
    EXPECT_STREQ(StashText(nullptr, 1), "");
    EXPECT_STREQ(StashText("kept", 0), "kept");
    EXPECT_STREQ(StashText(nullptr, 1), "kept");
    EXPECT_EQ(StashText("x", 2), nullptr);

    LinkedList list;
    std::memset(&list, 0, sizeof list);
    // The record size, kind and key length are filled in before ListCreate; the key is the first
    // 12 bytes.
    list.datasize = sizeof(PlSupplierTotal);
    list.kind = 'U';
    list.keycount = 1;
    list.keylength[0] = 12;
    ASSERT_TRUE(ListCreate(&list));
    PlSupplierTotalAdd("SUP1", 100.0, "01/02/26", "OR1", "INV1", &list);
    PlSupplierTotalAdd("SUP1", 50.0, "05/02/26", "OR2", "INV2", &list);
    PlSupplierTotal t;
    char key[13] = "SUP1";
    ASSERT_TRUE(ListRead(&list, 'D', 0, key, &t));
    // Amounts for the same supplier are added up in one entry, while the date and invoice stay
    // those of the first call.
    EXPECT_EQ(+t.amount, 150.0);
    EXPECT_STREQ(t.date, "01/02/26");
    EXPECT_STREQ(t.invoice, "INV1");
    EXPECT_EQ(list.count, 1);
    ListDestroy(&list);
}

}  // namespace

// Each amount of the list row shows where its position says: the five, the
// single one and the pair, then the four movement tables row by row.
TEST(SharedHelpers, NlListCheckShowsEveryAmount)
{
    scr_reset();
    scr_log_clear();
    char record[700];
    std::memset(record, 0, sizeof record);
    // Offsets such as 19 and 59 are not aligned for a double, so the bytes are copied instead of
    // stored through a pointer.
    const auto put = [&](size_t at, double v) { std::memcpy(record + at, &v, sizeof v); };
    for (int i = 0; i < 5; ++i) put(19 + 8 * i, i + 1.5);
    put(635, -7.25);
    put(643, 8);
    put(651, 9);
    const struct {
        const char *label;
        size_t offset;
        double base;
    } tables[] = {{"nlfumov_for", 59, 100}, {"nlfumove", 203, 200}, {"nlmove", 347, 300}, {"nlmove_for", 491, 400}};
    for (const auto &t : tables)
        for (int r = 0; r < 6; ++r)
            for (int c = 0; c < 3; ++c) put(t.offset + 24 * r + 8 * c, t.base + 10 * r + c);
    // One key for each list: the summary and the four tables.
    scr_script_push("RETURN,RETURN,RETURN,RETURN,RETURN");
    NlListCheckPopups(record, "Check A");
    EXPECT_EQ(scr_script_left(), 0);
    EXPECT_GE(scr_log_find("POPLIST nl list check | Check A | 1.500000 | 2.500000 | 3.500000 | 4.500000 | 5.500000 | "
                           "-7.250000 | 8.000000 9.000000",
                           0),
              0);
    for (const auto &t : tables) {
        std::string expected = std::string("POPLIST ") + t.label + " | Check A";
        for (int r = 0; r < 6; ++r) {
            expected += " | ";
            // std::to_string prints six decimals, and the blank after each amount, the last
            // included, is part of the expected text.
            for (int c = 0; c < 3; ++c) expected += std::to_string(t.base + 10 * r + c) + " ";
        }
        EXPECT_GE(scr_log_find(expected.c_str(), 0), 0) << expected;
    }
    // Headless with no key left: nobody to answer, nothing shown or waited for.
    scr_log_clear();
    NlListCheckPopups(record, "Check B");
    EXPECT_EQ(scr_log_find("Check B", 0), -1);
    EXPECT_EQ(scr_log_find("DEFAULT", 0), -1);
}
