// Allocation and confirmation by pick list: a line picked short releases
// what it no longer needs, is confirmed at what was picked and leaves a
// comment line, a pick exception and an exception row; the customer's
// orders cut where the customer asks for it; a line that cannot be
// allocated in full; sort groups left out; a run killed half way and run
// again; two processes confirming the same orders.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "allocation_company.h"
#include "child_process.h"
#include "company_rows.h"
#include "sales_order_rows.h"
#include "cwin.h"
#include "fieldtext.h"
#include "filea.h"
#include "filex.h"
#include "korel.h"
#include "picking.h"
#include "transfer.h"
#include "runstate.h"
#include "stock_rows.h"
#include "syskeys_fake.h"
#include "tables.h"
#include "typedrow.h"

namespace {

using sorows::change_line;

using fieldtext::trimmed;

// Runs allocation by pick list against a company seeded with one sales order, whose line holds 10
// of an item from two layers but was picked 8, and checks the rows left behind. SetUp seeds the
// data, work() builds the work tables naming the orders and sort groups to take,
// AllocateByAllocOrder consumes them, and the small readers fetch order line, stock, allocation
// and exception rows afresh. The work tables are shared state reached through PICK_WORK_CURRENT,
// so work() has to come before a run. Tests that use other processes build the tables inside each
// child.
class PickConfirmation : public AllocationCompany {
protected:
    fakekeys::Projects projects_;

    void SetUp() override
    {
        AllocationCompany::SetUp();
        // A skip or a fatal failure in the base SetUp returns only from that function, so it has
        // to be tested here, or the seeding would go on without a company.
        if (IsSkipped() || HasFatalFailure()) return;
        projects_.install({"DA1429"});   // the customer's order settings
        ResetRunState();
        testco::seed_rows("[sysdir.m]\nkey_name,key_value\nSTQTYDEC,2\nSTBATINFO,NO\nSTLIFOFIFO,FIFO\n"
                          "STCOSTTYPE,STANDARD\nSTWTAVCOST,NO\nBMREJCOST,NO\nSTINSPECT,NONE\nSTEXPIRY,NO\n");
        testco::set_key("STALLCORD", "O");
        // The warehouse that the generated comment line is expected to carry in the first test.
        testco::set_key("OPNOSTTYPE", "dd");
        // With 'N' the customer's order keeps its quantity of 10 after a short pick. The test for
        // cut orders calls customer('D') later, which then rewrites the row written here.
        customer('N');
        // Order 1: line 1 holds 10 from two layers and was picked 8.
        testco::seed_rows("[ophead.m]\norder_no,account,status\nS000000001,CUST1,6\n"
                          "[opdet.m]\norder_no,line_no,line_kind,warehouse,product,description,quantity,qty_2,"
                          "pick_qty,net_price,net_value,qty_decimals,qty_ou_decimals,qty_ou,unit_factor,unit_operator\n"
                          "S000000001,   1,P,01,WIDGET,Widget,10,10,8,2,20,2,2,10,1,*\n"
                          "[stque.m]\nwarehouse,product,sequence_number,quantity_free,total_quantity\n"
                          "01,WIDGET,000001,0,5\n01,WIDGET,000002,0,5\n01,WIDGET,000003,5,5\n"
                          "[stalloc.m]\nwarehouse,product,sequence_number,source,order_no,line_number,qty_allocated\n"
                          "01,WIDGET,000001,S,S000000001,   1,5\n01,WIDGET,000002,S,S000000001,   1,5\n");
        // Keeps the stock row in step with the two allocation rows above, 5 + 5. Layer 3 still has
        // 5 free, so the line could be allocated 15 at most, a limit that
        // PickedMoreThanCanBeAllocated relies on.
        set_allocated(10);
        FileCloseAllSlots();
    }
    void TearDown() override
    {
        // googletest calls TearDown after a skipped SetUp too, and in some tests only child
        // processes create these tables, so the drops must cope with tables this process never
        // made. They come before the base TearDown, while the company is still there.
        AllocOrderTable(PICK_WORK_DROP);
        SortGroupTable(PICK_WORK_DROP);
        ConfirmExceptionTable(PICK_WORK_DROP);
        AllocationCompany::TearDown();
    }
    // Writes CUST1 whether or not it exists, so a test can call it again after SetUp to change the
    // cut setting. The new row replaces the old one whole: every field not set here goes back to
    // zero.
    static void customer(char order_cut)
    {
        SlcustRec c{};
        SlcustX x{};
        fieldtext::copy(c.account, "CUST1");
        fieldtext::copy(c.name, "First customer");
        fieldtext::copy(c.currency, "GBP");
        // The starting total from which a cut is taken: 2 fewer at a net price of 2 leaves 96.
        c.order_total = 100;
        x.back_order_flag[0] = order_cut;
        char key[DBI_KEY_SIZE];
        SlcustRecKey1(key, "CUST1");
        SlcustRec old{};
        SlcustX old_x{};
        // The extension table is selected again directly before each of the X calls below, the
        // read as well as the rewrite or write. Keep the pair together when adding a call.
        SelectExtensions(TABLE_SLCUST, TABLE_SLCUSTSC);
        // The old row is read only to learn whether it exists; its contents are not used. The
        // rewrite and the unlock go through the same slot 2 as this read.
        if (FileReadX(TABLE_SLCUST, 2, -1, 'D', 1, key, 1, &old, &old_x, 0, sizeof old, sizeof old_x)) {
            SelectExtensions(TABLE_SLCUST, TABLE_SLCUSTSC);
            ASSERT_TRUE(FileRewriteX(TABLE_SLCUST, 2, -1, &c, &x, nullptr, sizeof c, sizeof x));
            FileUnlock(TABLE_SLCUST, 2);
        } else {
            SelectExtensions(TABLE_SLCUST, TABLE_SLCUSTSC);
            ASSERT_TRUE(FileWriteX(TABLE_SLCUST, 2, -1, &c, &x, 0, sizeof c, sizeof x));
        }
        FileCloseAllSlots();
    }
    // Reads the whole stock row and changes one field, so the other columns survive the rewrite. A
    // failed ASSERT leaves only this helper, but when called from SetUp it still keeps the test
    // body from running.
    void set_allocated(double quantity)
    {
        StockRec s{};
        char key[DBI_KEY_SIZE];
        fieldtext::copy(key, item_.c_str());
        ASSERT_TRUE(FileReadRow(TABLE_STOCK, 2, 'D', 1, key, 1, s));
        s.allocated_qty = quantity;
        ASSERT_TRUE(FileRewriteRow(TABLE_STOCK, 2, s));
        FileUnlock(TABLE_STOCK, 2);
    }
    double allocated_on_stock() const
    {
        StockRec s{};
        char key[DBI_KEY_SIZE];
        fieldtext::copy(key, item_.c_str());
        // EXPECT rather than ASSERT, since googletest's fatal assertions need a function returning
        // void. The same holds for the other readers that return a value.
        EXPECT_TRUE(FileReadRow(TABLE_STOCK, 1, 'D', 1, key, 0, s));
        return s.allocated_qty;
    }
    static OpdetRec line(const char *order, const char *number)
    {
        OpdetRec l{};
        char key[DBI_KEY_SIZE];
        OpdetRecKey1(key, order, number);
        EXPECT_TRUE(FileReadRow(TABLE_OPDET, 1, 'D', 1, key, 0, l)) << order << number;
        return l;
    }
    // Unlike line(), a missing row is an ordinary answer here and records no failure, so tests can
    // assert that no further comment line was written.
    static bool line_exists(const char *order, const char *number)
    {
        OpdetRec l{};
        char key[DBI_KEY_SIZE];
        OpdetRecKey1(key, order, number);
        return FileReadRow(TABLE_OPDET, 1, 'D', 1, key, 0, l) != 0;
    }
    // The run's work tables: the orders to confirm and a sort group (no
    // sort letters) for each item, "y" leaving it out.
    static void work(const std::vector<const char *> &orders, const char *excluded = "")
    {
        // One test calls work() several times and expects each run to see only its own orders, so
        // PICK_WORK_CREATE has to give an empty table even where one already exists.
        ASSERT_GE(AllocOrderTable(PICK_WORK_CREATE), 0);
        ASSERT_GE(SortGroupTable(PICK_WORK_CREATE), 0);
        ASSERT_GE(ConfirmExceptionTable(PICK_WORK_CREATE), 0);
        for (const char *o : orders) ASSERT_EQ(AllocOrderAdd(o, " ", o, ""), 1);
        SortGroupRow g{};
        const char *blank[5] = {"", "", "", "", ""};
        // Without sort letters the five sort values are blank and only warehouse and product tell
        // groups apart. A run that finds no group for its line's item ends with the
        // no_pick_list_detail popup.
        SortGroupKey(g.group_key, blank, "01", "WIDGET", "");
        g.excluded[0] = excluded[0];
        ASSERT_GE(AWriteRow(SortGroupTable(PICK_WORK_CURRENT), g, 0), 0);
    }
    // Reads the table from the first key onwards until a read gives a negative status, so the rows
    // come in key order. It needs the work tables of this process, and must therefore be called
    // before TearDown.
    static std::vector<ConfirmExceptionRow> exception_rows()
    {
        std::vector<ConfirmExceptionRow> out;
        ConfirmExceptionRow r;
        char key[DBI_KEY_SIZE] = "";
        const int h = ConfirmExceptionTable(PICK_WORK_CURRENT);
        for (int st = AReadRow(h, DBI_READ_F, key, 1, 0, r); st >= 0; st = AReadRow(h, DBI_READ_N, key, 1, 0, r))
            out.push_back(r);
        return out;
    }
    // The reference is the source letter, the order number and the four-character line number run
    // together: "S" + "S000000001" + "   1".
    double allocated_to(const char *ref = "SS000000001   1") const { return AllocatedQuantity(ref); }
};

// The line goes from 10 to 8, so 2 are released. They come from layer 2, the last allocated: its
// allocation falls from 5 to 3 and its free quantity rises from 0 to 2, while layer 1 keeps its 5.
TEST_P(PickConfirmation, AllocatedTenPickedEightReleasesTwoWithACommentLineAndAnExceptionRow)
{
    ASSERT_NO_FATAL_FAILURE(work({"S000000001"}));
    ConfirmDetails details{};
    fieldtext::copy(details.detail_1, "VAN 7");
    EXPECT_EQ(AllocateByAllocOrder("01", 0, nullptr, &details, 1), 1);

    EXPECT_DOUBLE_EQ(allocated_to(), 8);
    EXPECT_DOUBLE_EQ(stockrows::allocation(layer("000002"), "SS000000001   1"), 3) << "the last row gives back first";
    EXPECT_DOUBLE_EQ(stockrows::layer_free(layer("000002")), 2);
    EXPECT_DOUBLE_EQ(allocated_on_stock(), 8);
    const OpdetRec l = line("S000000001", "   1");
    EXPECT_EQ(l.pick_confirmed[0], 'C');
    EXPECT_DOUBLE_EQ(l.ent_order_qty, 10) << "the quantity before confirmation";
    EXPECT_DOUBLE_EQ(l.qty_2, 8);
    EXPECT_DOUBLE_EQ(l.pick_qty, 8);
    // The customer is set to 'N', so the order still asks for 10 with 8 confirmed, and the line is
    // flagged 'B' for the 2 outstanding.
    EXPECT_DOUBLE_EQ(l.quantity, 10) << "the rest stays on order";
    EXPECT_EQ(l.flag_b[0], 'B');
    EXPECT_EQ(trimmed(l.conf_detail_1), "VAN 7");
    EXPECT_EQ(trimmed(l.conf_user), trimmed(ch_getuser()));

    // The comment line takes the next free number of the order, 2 here.
    const OpdetRec c = line("S000000001", "   2");
    EXPECT_EQ(c.line_kind[0], 'C');
    EXPECT_EQ(c.flag_b[0], 'C');
    EXPECT_EQ(trimmed(c.warehouse, 2), "dd");
    EXPECT_NE(std::string(c.comment_text).find("allocation cut"), std::string::npos) << c.comment_text;

    const auto rows = exception_rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(trimmed(rows[0].line_key), "S000000001   1");
    // The quantities are stored as text with the line's two decimals, hence "10.00" and not "10".
    EXPECT_EQ(fieldtext::stripped(rows[0].qty_before), "10.00");
    EXPECT_EQ(fieldtext::stripped(rows[0].qty_confirmed), "8.00");
    EXPECT_EQ(trimmed(rows[0].customer_name), "First customer");
    EXPECT_EQ(OpExceptionList(EXC_EXISTS, 1, nullptr, nullptr, nullptr), -1) << "a pick exception";
    EXPECT_EQ(stockrows::invariant_fault(item_), "");

    // Run again: the confirmed line is passed over, nothing changes.
    EXPECT_EQ(AllocateByAllocOrder("01", 0, nullptr, &details, 1), 1);
    EXPECT_DOUBLE_EQ(allocated_to(), 8);
    EXPECT_FALSE(line_exists("S000000001", "   3"));
    EXPECT_EQ(exception_rows().size(), 1u);
}

// The same short pick with the customer set to 'D': the order itself drops from 10 to 8, the net
// value becomes 8 x 2 = 16 and the customer's total 100 - 2 x 2 = 96. Nothing is outstanding, so
// the line is not flagged 'B', and the comment text speaks of an order cut.
TEST_P(PickConfirmation, ACustomerWhoseOrdersAreCutHasTheOrderQuantityAndTotalReduced)
{
    ASSERT_NO_FATAL_FAILURE(customer('D'));
    ASSERT_NO_FATAL_FAILURE(work({"S000000001"}));
    EXPECT_EQ(AllocateByAllocOrder("01", 0, nullptr, nullptr, 1), 1);
    const OpdetRec l = line("S000000001", "   1");
    EXPECT_DOUBLE_EQ(l.quantity, 8);
    EXPECT_DOUBLE_EQ(l.qty_2, 8);
    EXPECT_NE(l.flag_b[0], 'B');
    EXPECT_DOUBLE_EQ(l.net_value, 16);
    SlcustRec c{};
    char key[DBI_KEY_SIZE];
    SlcustRecKey1(key, "CUST1");
    ASSERT_TRUE(FileReadRow(TABLE_SLCUST, 1, 'D', 1, key, 0, c));
    EXPECT_DOUBLE_EQ(c.order_total, 96);
    EXPECT_NE(std::string(line("S000000001", "   2").comment_text).find("order cut"), std::string::npos);
}

TEST_P(PickConfirmation, PickedMoreThanCanBeAllocated)
{
    // A transfer order of the line, on pick list PL0001.
    auto sixteen = [](OpdetRec &l) {
        // One more than can be had: the 10 already held plus the 5 free in layer 3 make 15.
        l.pick_qty = 16;
        fieldtext::copy(l.transfer_order, "0000000001");
    };
    ASSERT_NO_FATAL_FAILURE(change_line("S000000001", "   1", sixteen));
    testco::seed_rows("[sttord.m]\nto_type,warehouse,number,sales_order,status,pick_list\n"
                      "S,01,0000000001,S000000001,S,PL0001\n"
                      "[sttopl.m]\nwarehouse,pick_list,status\n01,PL0001,N\n");
    // The work table holds the transfer order's number this time, which goes with the sales mode
    // of 0 in the call below.
    ASSERT_NO_FATAL_FAILURE(work({"0000000001"}));
    // Without confirmation: refused, the line as it was.
    scr_log_clear();
    EXPECT_EQ(AllocateByAllocOrder("01", 0, nullptr, nullptr, 0), 0);
    EXPECT_GE(scr_log_find("POPUP cant_allocate", 0), 0);
    EXPECT_NE(line("S000000001", "   1").pick_confirmed[0], 'C');
    EXPECT_DOUBLE_EQ(line("S000000001", "   1").pick_qty, 16);
    EXPECT_DOUBLE_EQ(allocated_to(), 10) << "what could not be kept whole is given back";

    // Confirmed by its pick list: the pick becomes the 15 to be had.
    TransferPickListRec pl{};
    ASSERT_EQ(PickListState("01", "PL0001", "", &pl), 0);
    ASSERT_NO_FATAL_FAILURE(change_line("S000000001", "   1", sixteen));
    int reduced = 0;
    TransferOrderRec to{};
    char key[DBI_KEY_SIZE];
    TransferOrderRecKey1(key, "S", "01", "0000000001");
    ASSERT_TRUE(FileReadRow(TABLE_STTORD, 1, 'D', 1, key, 0, to));
    EXPECT_EQ(AllocateTransferOrder(&to, 1, &reduced, &pl, nullptr), 1);
    const OpdetRec l = line("S000000001", "   1");
    EXPECT_EQ(l.pick_confirmed[0], 'C');
    EXPECT_DOUBLE_EQ(l.pick_qty, 15);
    EXPECT_DOUBLE_EQ(allocated_to(), 15);
    EXPECT_DOUBLE_EQ(l.qty_2, 15);
    EXPECT_DOUBLE_EQ(allocated_on_stock(), 15);
    EXPECT_EQ(reduced, 0) << "the line held 10: 15 is not a cut";
    EXPECT_FALSE(line_exists("S000000001", "   2")) << "no comment line";
    EXPECT_EQ(stockrows::invariant_fault(item_), "");
}

TEST_P(PickConfirmation, WithoutLayerCostingTheLineIsConfirmedAsItStands)
{
    testco::set_key("STLIFOFIFO", "");
    // Picked equals ordered and allocated, so there is nothing to release, and neither a comment
    // line nor a pick exception may appear.
    ASSERT_NO_FATAL_FAILURE(change_line("S000000001", "   1", [](OpdetRec &l) { l.pick_qty = 10; }));
    ASSERT_NO_FATAL_FAILURE(work({"S000000001"}));
    EXPECT_EQ(AllocateByAllocOrder("01", 0, nullptr, nullptr, 1), 1);
    EXPECT_EQ(line("S000000001", "   1").pick_confirmed[0], 'C');
    EXPECT_DOUBLE_EQ(allocated_to(), 10);
    EXPECT_FALSE(line_exists("S000000001", "   2"));
    EXPECT_EQ(OpExceptionList(EXC_EXISTS, 1, nullptr, nullptr, nullptr), 0);
}

TEST_P(PickConfirmation, MissingRowsAndExcludedGroups)
{
    ASSERT_NO_FATAL_FAILURE(work({"S000000001"}, "y"));
    // Leaving a group out is not an error: the run still returns 1 and merely passes the line
    // over.
    EXPECT_EQ(AllocateByAllocOrder("01", 0, nullptr, nullptr, 1), 1);
    EXPECT_NE(line("S000000001", "   1").pick_confirmed[0], 'C') << "its sort group is left out";
    EXPECT_DOUBLE_EQ(allocated_to(), 10);

    // The sales mode decides how a number in the work table is looked up, as a sales order with 1
    // and as a transfer order with 0, and so which popup reports it missing.
    const struct {
        const char *order;
        int sales_mode;
        const char *popup;
    } cases[] = {
        {"S000000009", 1, "POPUP cant_find_order"},
        {"0000000009", 0, "POPUP to_missing"},
    };
    for (const auto &c : cases) {
        ASSERT_NO_FATAL_FAILURE(work({c.order}));
        scr_log_clear();
        EXPECT_EQ(AllocateByAllocOrder("01", 0, nullptr, nullptr, c.sales_mode), 0) << c.order;
        EXPECT_GE(scr_log_find(c.popup, 0), 0) << c.popup;
    }
    // No sort group for the item: the line is not touched.
    ASSERT_GE(AllocOrderTable(PICK_WORK_CREATE), 0);
    // Built by hand because work() always writes a sort group, and this case needs the group table
    // to be empty.
    ASSERT_GE(SortGroupTable(PICK_WORK_CREATE), 0);
    ASSERT_EQ(AllocOrderAdd("S000000001", "", "S000000001", ""), 1);
    scr_log_clear();
    EXPECT_EQ(AllocateByAllocOrder("01", 0, nullptr, nullptr, 1), 0);
    EXPECT_GE(scr_log_find("POPUP no_pick_list_detail", 0), 0);
    EXPECT_NE(line("S000000001", "   1").pick_confirmed[0], 'C');
}

TEST_P(PickConfirmation, ARunKilledInsideAnOrderLeavesItWholeAndARerunFinishesIt)
{
    testco::seed_rows("[opdet.m]\norder_no,line_no,line_kind,warehouse,product,quantity,qty_2,pick_qty,qty_decimals\n"
                      "S000000001,   3,P,01,WIDGET,5,5,5,2\n"
                      "[stque.m]\nwarehouse,product,sequence_number,quantity_free,total_quantity\n"
                      "01,WIDGET,000003,0,5\n"
                      "[stalloc.m]\nwarehouse,product,sequence_number,source,order_no,line_number,qty_allocated\n"
                      "01,WIDGET,000003,S,S000000001,   3,5\n");
    // An open database connection must not be shared across a fork, so the parent lets go of its
    // own before the child starts.
    FileCloseAllSlots();
    dbi_disconnect();
    ASSERT_TRUE(testco::killed_at_hook("ORDFEED_TEST_KILL_IN_CONFIRM", [] {
        ResetRunState();
        work({"S000000001"});
        AllocateByAllocOrder("01", 0, nullptr, nullptr, 1);
    }));
    ResetRunState();
    // Neither line is confirmed, the 2 are not released and no comment line exists: the changes to
    // one order are kept together or not at all.
    EXPECT_NE(line("S000000001", "   1").pick_confirmed[0], 'C');
    EXPECT_NE(line("S000000001", "   3").pick_confirmed[0], 'C');
    EXPECT_DOUBLE_EQ(allocated_to(), 10) << "the release went with the rest";
    EXPECT_FALSE(line_exists("S000000001", "   4"));

    // The child built its own work tables, so this process needs a set before it can run.
    ASSERT_NO_FATAL_FAILURE(work({"S000000001"}));
    EXPECT_EQ(AllocateByAllocOrder("01", 0, nullptr, nullptr, 1), 1);
    EXPECT_EQ(line("S000000001", "   1").pick_confirmed[0], 'C');
    EXPECT_EQ(line("S000000001", "   3").pick_confirmed[0], 'C');
    EXPECT_DOUBLE_EQ(allocated_to(), 8);
    EXPECT_DOUBLE_EQ(allocated_to("SS000000001   3"), 5);
    EXPECT_TRUE(line_exists("S000000001", "   4")) << "one comment line";
    EXPECT_FALSE(line_exists("S000000001", "   5"));
    EXPECT_DOUBLE_EQ(allocated_on_stock(), 8);
}

// Both children return 1, because the one that comes second finds the line confirmed and passes
// over it, which counts as success. Releasing twice would leave 6 allocated instead of 8.
TEST_P(PickConfirmation, TwoProcessesConfirmingTheSameOrderDoItOnce)
{
    FileCloseAllSlots();
    dbi_disconnect();
    std::vector<testco::LineWriter> children;
    for (int i = 0; i < 2; ++i)
        children.push_back(testco::spawn_line_writer([](int fd) {
            ResetRunState();
            work({"S000000001"});
            const int ok = AllocateByAllocOrder("01", 0, nullptr, nullptr, 1);
            // Each child created its own set of work tables and so drops them itself.
            AllocOrderTable(PICK_WORK_DROP);
            SortGroupTable(PICK_WORK_DROP);
            ConfirmExceptionTable(PICK_WORK_DROP);
            return testco::write_text(fd, std::to_string(ok) + "\n") ? 0 : 1;
        }));
    EXPECT_EQ(testco::drain_all(children), (std::vector<std::string>{"1", "1"}));
    ResetRunState();
    EXPECT_DOUBLE_EQ(allocated_to(), 8);
    EXPECT_DOUBLE_EQ(allocated_on_stock(), 8) << "the two released once";
    EXPECT_TRUE(line_exists("S000000001", "   2"));
    EXPECT_FALSE(line_exists("S000000001", "   3")) << "one comment line";
    EXPECT_EQ(stockrows::invariant_fault(item_), "");
}

// TEST_P bodies run only through an instantiation; this one runs the whole suite once for each
// backend.
ORDFEED_ON_BOTH_BACKENDS(PickConfirmation);

}  // namespace
