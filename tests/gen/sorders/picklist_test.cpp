// Pick-list state: a missing pick list, the browse's filter, the transfer
// orders that make a pick list ready or done, confirmed lines found with the
// operator's pick list escaped (hostile texts on both backends), the order
// rows marked done, and the sort letters chosen at entry.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "../core/backend_company.h"
#include "company_rows.h"
#include "fieldtext.h"
#include "filea.h"
#include "picklistrecs.h"
#include "tables.h"
#include "transfer.h"
#include "typedrow.h"

namespace {

// Checks the questions asked about a pick list's state and the changes that follow from its
// orders: whether it exists with an accepted status, passes the browse filter, is ready for
// transfer, or is done. Each test adds transfer orders or order lines to three seeded pick lists,
// calls one of the functions and reads the status or the order rows back. Seeding a row whose key
// exists changes that row, which is how the tests move an order from one state to the next. The
// last test needs no rows: it turns entry fields into sort letters and back.
class PickLists : public BackendCompany {
protected:
    void SetUp() override
    {
        BackendCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        setenv("SLEEP", "1", 1);
        PickListSetFilter("", "");
        testco::seed_rows("[sttopl.m]\nwarehouse,pick_list,status,user_name\n01,PL0001,N,ANN\n01,PL0002,C,BOB\n"
                          "02,PL0003,N,CAT\n");
    }
    void TearDown() override
    {
        unsetenv("SLEEP");
        PickListSetFilter("", "");
        BackendCompany::TearDown();
    }
    static TransferPickListRec list(const char *warehouse, const char *pick_list)
    {
        TransferPickListRec r{};
        // Only 3, a missing pick list, is a failure here; any other state still fills the record.
        EXPECT_NE(PickListState(warehouse, pick_list, "", &r), 3) << pick_list;
        return r;
    }
    // Reads the row again on every call, so it shows a status changed since the last one.
    static char status_of(const char *warehouse, const char *pick_list) { return list(warehouse, pick_list).status[0]; }
};

TEST_P(PickLists, StateOfAPickList)
{
    // A missing pick list gives 3 whatever statuses are asked for. One that exists gives 0 if its
    // status is among the letters, or if none are given, and 2 otherwise: PL0001 has N, which is
    // in "NS" but not in "C". The record may be null.
    EXPECT_EQ(PickListState("01", "PL0009", "", nullptr), 3);
    EXPECT_EQ(PickListState("01", "PL0009", "NC", nullptr), 3);
    EXPECT_EQ(PickListState("01", "PL0001", "", nullptr), 0);
    EXPECT_EQ(PickListState("01", "PL0001", "NS", nullptr), 0);
    EXPECT_EQ(PickListState("01", "PL0001", "C", nullptr), 2);
    EXPECT_EQ(PickListState("02", "PL0001", "", nullptr), 3) << "another warehouse's";
}

TEST_P(PickLists, TheBrowseFilterAndReadiness)
{
    const TransferPickListRec one = list("01", "PL0001"), two = list("01", "PL0002"), three = list("02", "PL0003");
    // Both parts of the filter must match: PL0002 fails on its status C and PL0003 on its
    // warehouse. Blank parts let everything through.
    PickListSetFilter("01", "N");
    EXPECT_EQ(PickListRowFilter(&one), 1);
    EXPECT_EQ(PickListRowFilter(&two), 0);
    EXPECT_EQ(PickListRowFilter(&three), 0);
    PickListSetFilter("", "");
    EXPECT_EQ(PickListRowFilter(&three), 1);

    testco::seed_rows("[sttord.m]\nto_type,warehouse,number,sales_order,status,pick_list\n"
                      "S,01,0000000001,S000000001,T,PL0001\n");
    testco::set_key("STTOSNREQD", "NO");
    EXPECT_EQ(PickListTransferReady(&one), 1);
    testco::set_key("STTOSNREQD", "YES");
    EXPECT_EQ(PickListTransferReady(&one), 0) << "'T' waits for its serial numbers";
    // One order that is ready is enough: the first still stands at 'T', yet the answer turns to 1.
    testco::seed_rows("[sttord.m]\nto_type,warehouse,number,sales_order,status,pick_list\n"
                      "S,01,0000000002,S000000002,S,PL0001\n");
    EXPECT_EQ(PickListTransferReady(&one), 1);
}

TEST_P(PickLists, APickListIsConfirmedOnceItsTransferOrdersAreDone)
{
    testco::seed_rows("[sttord.m]\nto_type,warehouse,number,sales_order,status,pick_list\n"
                      "S,01,0000000001,S000000001,C,PL0001\nS,01,0000000002,S000000002,N,PL0001\n");
    // The result 1 says that the pick list was found, not that it was confirmed: order 2 is still
    // at N, so the status stays N.
    EXPECT_EQ(ConfirmPickListIfDone("PL0001"), 1);
    EXPECT_EQ(status_of("01", "PL0001"), 'N');
    // Moves the second order from N to D. C and D both count as done, so the pick list can now be
    // confirmed.
    testco::seed_rows("[sttord.m]\nto_type,warehouse,number,sales_order,status,pick_list\n"
                      "S,01,0000000002,S000000002,D,PL0001\n");
    EXPECT_EQ(ConfirmPickListIfDone("PL0001"), 1);
    EXPECT_EQ(status_of("01", "PL0001"), 'C');
    scr_log_clear();
    EXPECT_EQ(ConfirmPickListIfDone("PL0009"), 0);
    EXPECT_GE(scr_log_find("POPUP pick_list_missing", 0), 0);
}

TEST_P(PickLists, ConfirmedLinesAreFoundWithTheOperatorsTextEscaped)
{
    testco::seed_rows("[opdet.m]\norder_no,line_no,line_kind,pick_list,pick_confirmed,transfer_order\n"
                      "S000000001,   1,P,PL0001,C,\n"
                      "S000000001,   2,P,PL0002,,0000000001\n"
                      "S000000001,   3,P,O'Brn,C,0000000002\n");
    // With 0 any confirmed line counts; with 1 it must also have a transfer order. PL0001's
    // confirmed line has none, so the answers differ.
    EXPECT_EQ(PickListHasConfirmedLines("PL0001", 0), -1);
    EXPECT_EQ(PickListHasConfirmedLines("PL0001", 1), 0);
    EXPECT_EQ(PickListHasConfirmedLines("PL0002", 1), 0) << "not confirmed";
    EXPECT_EQ(PickListHasConfirmedLines("O'Brn", 1), -1) << "a quote is only a character";
    const char *hostile[] = {"' or '1'='1", "x') or ('1'='1", "'; delete from op_line; --", "PL0001' --",
                             "%", "\\'"};
    for (const char *h : hostile) {
        EXPECT_EQ(PickListHasConfirmedLines(h, 0), 0) << h;
        EXPECT_EQ(PickListHasConfirmedLines(h, 1), 0) << h;
        // No line bears such a name, so none is left to confirm and the answer is -1, the same as
        // for a finished pick list.
        EXPECT_EQ(PickBranchDone("01", h), -1) << h;
    }
    EXPECT_EQ(PickListHasConfirmedLines("PL0001", 0), -1) << "the lines are all still there";
}

TEST_P(PickLists, ThePickListsOrdersAreDoneWhenNoStockLineIsLeft)
{
    // Order 1's second line is unconfirmed but has a transfer order, so it does not hold the pick
    // list back. Order 2's line has none and does.
    testco::seed_rows("[opdet.m]\norder_no,line_no,line_kind,pick_list,pick_confirmed,transfer_order\n"
                      "S000000001,   1,P,PL0001,C,\n"
                      "S000000001,   2,P,PL0001,,0000000001\n"
                      "S000000002,   1,P,PL0001,,\n"
                      "[oppickbr.m]\nwarehouse,pick_list,sales_order,done\n01,PL0001,S000000001,\n"
                      "01,PL0001,S000000002,\n01,PL0002,S000000003,\n");
    EXPECT_EQ(PickBranchDone("01", "PL0001"), 0) << "order 2's line is still to confirm";
    testco::seed_rows("[opdet.m]\norder_no,line_no,line_kind,pick_list,pick_confirmed,transfer_order\n"
                      "S000000002,   1,P,PL0001,C,\n");
    EXPECT_EQ(PickBranchDone("01", "PL0001"), -1);
    for (const char *order : {"S000000001", "S000000002", "S000000003"}) {
        PickBranchRec r{};
        char key[DBI_KEY_SIZE];
        // Order 3 belongs to PL0002, and its row must stay unmarked when PL0001 is finished.
        PickBranchRecKey1(key, "01", std::string(order) == "S000000003" ? "PL0002" : "PL0001", order);
        ASSERT_TRUE(testco::row_exists(testco::table_path(TABLE_OPPICKBR), key, &r, sizeof r)) << order;
        EXPECT_EQ(r.done[0], std::string(order) == "S000000003" ? '\0' : 'C') << order;
    }
}

TEST_P(PickLists, SortLettersAtEntry)
{
    // Each case gives letters the positions typed beside them: C at 1 and A at 2 make "CA", padded
    // to five. Refused are a gap (1 and 3), a position used twice, one above the number allowed (4
    // of 3), a zero and an empty entry.
    const struct {
        std::vector<std::pair<char, const char *>> positions;
        int allowed;
        const char *letters;   // null: refused
        const char *message;
        int field;
    } cases[] = {
        {{{'C', "1"}, {'A', "2"}}, 5, "CA   ", nullptr, 0},
        {{{'G', " 1"}, {'N', "3"}, {'B', "2"}}, 5, "GBN  ", nullptr, 0},
        {{{'C', "1"}, {'A', "3"}}, 5, nullptr, "not_sequential", 0},
        {{{'C', "1"}, {'A', "1"}}, 5, nullptr, "duplicate_sort", 2},
        {{{'D', "4"}}, 3, nullptr, "sort_range_invalid", 3},
        {{{'E', "0"}}, 5, nullptr, "sort_range_invalid", 4},
        {{}, 5, nullptr, "enter_one_sort", 0},
    };
    for (const auto &c : cases) {
        // One field of two characters and a terminator for each letter from A to N, indexed by the
        // letter's distance from 'A'.
        char fields[14][3];
        for (auto &f : fields) std::memcpy(f, "  ", 3);
        for (const auto &p : c.positions) fieldtext::copy(fields[p.first - 'A'], 3, p.second);
        // Start values that no valid result has, so an output left unwritten shows up in the
        // comparisons.
        char out[6] = "?????";
        int field = -1;
        scr_log_clear();
        const int valid = SortLettersFromEntry(fields, out, &field, c.allowed);
        if (c.letters) {
            EXPECT_EQ(valid, -1) << c.letters;
            EXPECT_STREQ(out, c.letters);
            char back[14][3];
            // Turns the letters back into entry fields. Positions are compared without their
            // blanks, since " 1" and "1" mean the same place.
            SortLettersToEntry(back, out);
            for (const auto &p : c.positions)
                EXPECT_EQ(fieldtext::stripped(back[p.first - 'A'], 2), fieldtext::stripped(p.second)) << p.first;
        } else {
            EXPECT_EQ(valid, 0) << c.message;
            EXPECT_GE(scr_log_find((std::string("POPUP ") + c.message).c_str(), 0), 0) << c.message;
            // The field is the index of the letter at fault, D being 3 and E 4. For A and C both
            // at 1 it is 2, the later of the two in letter order.
            EXPECT_EQ(field, c.field) << c.message;
        }
    }
    EXPECT_EQ(SortFieldWidth('A'), 20);
    EXPECT_EQ(SortFieldWidth('G'), 8);
    EXPECT_EQ(SortFieldWidth('N'), 1);
    // A letter that is no sort field has a width of 0.
    EXPECT_EQ(SortFieldWidth('Z'), 0);
}

ORDFEED_ON_BOTH_BACKENDS(PickLists);

}  // namespace
