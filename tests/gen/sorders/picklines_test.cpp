// Gathering a pick list's lines into its work tables: the break-down of a
// line's allocation by bins in and out of the ranges, the orders a pick
// list's ranges take, an emptied pick list, the operator's pick list
// escaped; and the pick-list browse with scripted keys.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../core/backend_company.h"
#include "company_rows.h"
#include "cwin.h"
#include "fieldtext.h"
#include "filea.h"
#include "filex.h"
#include "picking.h"
#include "runstate.h"
#include "tables.h"
#include "transfer.h"
#include "typedrow.h"

namespace {

using fieldtext::trimmed;

// Gathers the lines of seeded pick lists into the sort group and detail work tables and compares
// the resulting groups, then drives the pick-list browse with scripted keys. SetUp seeds the rows
// and creates both tables, pick_list() fetches a pick list's record, CollectPickListLines or
// AddLineToPickWork fills the tables, and groups() turns them into short texts. The browse filter
// and the SLEEP variable belong to the process, so they are set back in TearDown.
class PickLines : public BackendCompany {
protected:
    void SetUp() override
    {
        BackendCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        setenv("SLEEP", "1", 1);
        ResetRunState();
        PickListSetFilter("", "");
        // Order 1's line of 10 is allocated 6 from bin B1 and 4 from B2, while order 2's line of 3
        // has no allocation rows. Their territories differ so that a range can part them, and
        // PL0002 has no lines at all.
        testco::seed_rows(
            "[slcust.m]\naccount,name\nCUST1,First\n"
            "[ophead.m]\norder_no,account,status,pick_list,territory\nS000000001,CUST1,6,PL0001,NORTH\n"
            "S000000002,CUST1,6,PL0001,SOUTH\n"
            "[opdet.m]\norder_no,line_no,line_kind,warehouse,product,qty_2,pick_qty,pick_list,pick_confirmed\n"
            "S000000001,   1,P,01,WIDGET,10,10,PL0001,\n"
            "S000000002,   1,P,01,WIDGET,3,3,PL0001,\n"
            "[stock.m]\nwarehouse,product\n01,WIDGET\n"
            "[stque.m]\nwarehouse,product,sequence_number,bin,total_quantity\n"
            "01,WIDGET,000001,B1,6\n01,WIDGET,000002,B2,4\n"
            "[stalloc.m]\nwarehouse,product,sequence_number,source,order_no,line_number,qty_allocated\n"
            "01,WIDGET,000001,S,S000000001,   1,6\n01,WIDGET,000002,S,S000000001,   1,4\n"
            "[stkbin.m]\nwarehouse,bin_number,anal_a\n01,B1,ZONE1\n01,B2,ZONE2\n"
            "[sttopl.m]\nwarehouse,pick_list,status,user_name,sort_letters\n01,PL0001,N,ANN,M\n"
            "01,PL0002,N,BOB,\n02,PL0003,C,CAT,\n");
        // The gathering adds to these tables, so they must exist before a test calls it.
        ASSERT_GE(SortGroupTable(PICK_WORK_CREATE), 0);
        ASSERT_GE(PickDetailTable(PICK_WORK_CREATE), 0);
    }
    void TearDown() override
    {
        SortGroupTable(PICK_WORK_DROP);
        PickDetailTable(PICK_WORK_DROP);
        unsetenv("SLEEP");
        PickListSetFilter("", "");
        BackendCompany::TearDown();
    }
    static TransferPickListRec pick_list(const char *name)
    {
        TransferPickListRec r{};
        EXPECT_EQ(PickListState("01", name, "", &r), 0) << name;
        return r;
    }
    // "key allocated/to pick" of each sort group in key order.
    static std::vector<std::string> groups()
    {
        std::vector<std::string> out;
        SortGroupRow r;
        // An empty key with a read for the first row starts at the lowest key, so a group with a
        // blank bin comes before B1.
        char key[DBI_KEY_SIZE] = "";
        const int h = SortGroupTable(PICK_WORK_CURRENT);
        for (int st = AReadRow(h, DBI_READ_F, key, 1, 0, r); st >= 0; st = AReadRow(h, DBI_READ_N, key, 1, 0, r))
            out.push_back(trimmed(r.group_key) + " " + fieldtext::printed("%g/%g", r.allocated, r.to_pick));
        return out;
    }
};

TEST_P(PickLines, ALineAllocatedFromTwoBinsGivesAGroupPerBin)
{
    const TransferPickListRec pl = pick_list("PL0001");
    // The result is 2 although three groups arise: it does not count the groups, as order 1's line
    // is split over two bins.
    EXPECT_EQ(CollectPickListLines(&pl, 0), 2);
    EXPECT_EQ(groups(), (std::vector<std::string>{"          01WIDGET 3/3", "B1        01WIDGET 6/6",
                                                  "B2        01WIDGET 4/4"}))
        << "order 2's line has no allocation rows: one group without a bin";
}

TEST_P(PickLines, ABinOutsideTheRangeIsNotGatheredAndTheRestIsCovered)
{
    SlcustX x{};
    OpheadRec h{};
    char key[DBI_KEY_SIZE];
    OpheadRecKey1(key, "S000000001");
    ASSERT_TRUE(FileReadRow(TABLE_OPHEAD, 1, 'D', 1, key, 0, h));
    OpdetRec line{};
    OpdetRecKey1(key, "S000000001", "   1");
    ASSERT_TRUE(FileReadRow(TABLE_OPDET, 1, 'D', 1, key, 0, line));
    PickOptions options{};
    // Asks for a break-down by bin with the range B1 to B1. Of the 10 allocated only the 6 in B1
    // are gathered, and the 4 in B2 do not turn up as a group without a bin.
    options.lines[0] = 'B';
    fieldtext::copy(options.bin_from, "B1");
    fieldtext::copy(options.bin_to, "B1");
    EXPECT_EQ(NeedsBinBreakdown("", &options), 1);
    // Without options the sort letters alone decide: "AB" needs no break-down, while "AJ" does, on
    // account of the J.
    EXPECT_EQ(NeedsBinBreakdown("AB", nullptr), 0);
    EXPECT_EQ(NeedsBinBreakdown("AJ", nullptr), 1);
    AddLineToPickWork(&line, &x, &h, "M", &options, -1);
    EXPECT_EQ(groups(), (std::vector<std::string>{"B1        01WIDGET 6/6"}));
}

TEST_P(PickLines, ThePickListsRangesChooseTheOrders)
{
    TransferPickListRec pl = pick_list("PL0001");
    // Only the record in memory is changed, not the table. The range keeps order 1 and drops order
    // 2 in SOUTH, and sorting by D puts the territory in the key instead of the bin, so the 10
    // stay in one group.
    fieldtext::copy(pl.territory_from, "NORTH");
    fieldtext::copy(pl.territory_to, "NORTH");
    fieldtext::copy(pl.sort_letters, "D");
    EXPECT_EQ(CollectPickListLines(&pl, 0), 1);
    EXPECT_EQ(groups(), (std::vector<std::string>{"NORTH 01WIDGET 10/10"}));
}

TEST_P(PickLines, AnEmptiedPickListIsDoneAndAHostileNameFindsNothing)
{
    // An order row for a pick list without lines. Gathering it returns -1, shows the popup and
    // marks this row done with 'C'.
    testco::seed_rows("[oppickbr.m]\nwarehouse,pick_list,sales_order,done\n01,PL0002,S000000001,\n");
    const TransferPickListRec two = pick_list("PL0002");
    scr_log_clear();
    EXPECT_EQ(CollectPickListLines(&two, 0), -1);
    EXPECT_GE(scr_log_find("POPUP empty_plist", 0), 0);
    PickBranchRec r{};
    char key[DBI_KEY_SIZE];
    PickBranchRecKey1(key, "01", "PL0002", "S000000001");
    ASSERT_TRUE(FileReadRow(TABLE_OPPICKBR, 1, 'D', 1, key, 0, r));
    EXPECT_EQ(r.done[0], 'C');

    for (const char *hostile : {"' or '1'='1", "x') or ('1'='1", "'; delete from op_line; --"}) {
        TransferPickListRec h = two;
        fieldtext::copy(h.pick_list, hostile);
        // The text has to be matched as a plain name. If it widened the selection, PL0001's lines
        // would be gathered and the count would be above 0.
        EXPECT_LE(CollectPickListLines(&h, 1), 0) << hostile;
    }
    EXPECT_TRUE(groups().empty());
    const TransferPickListRec one = pick_list("PL0001");
    EXPECT_EQ(CollectPickListLines(&one, 1), 2) << "the lines are all still there";
}

TEST_P(PickLines, TheBrowseShowsTheWarehousesPickListsAndHandsBackTheChosenOne)
{
    // The keys are queued before the browse that reads them. Warehouse 01 has two pick lists of
    // status N, so one DOWN reaches PL0002 and F9 takes it.
    scr_script_push("DOWN,F9");
    char chosen[7] = "";
    TransferPickListRec row{};
    EXPECT_EQ(PickListBrowse("01", "N", chosen, &row, nullptr), 1);
    EXPECT_EQ(std::string(chosen), "PL0002");
    EXPECT_EQ(trimmed(row.user_name), "BOB");
    scr_script_push("F9");
    // A blank warehouse takes in all of them, which is how PL0003 of warehouse 02 is found.
    EXPECT_EQ(PickListBrowse("", "C", chosen, &row, nullptr), 1);
    EXPECT_EQ(std::string(chosen), "PL0003") << "the one confirmed pick list";

    // Leaving with F1 returns 0 and must keep the caller's choice as it was.
    scr_script_push("F1");
    fieldtext::copy(chosen, "PL0001");
    EXPECT_EQ(PickListBrowse("01", "N", chosen, &row, nullptr), 0);
    EXPECT_EQ(std::string(chosen), "PL0001");
}

ORDFEED_ON_BOTH_BACKENDS(PickLines);

}  // namespace
