// The commitment history: sequence numbers of a split's entries, the
// outstanding amount of the raising entry from its releases, and the
// deletion of a document's or an order line's entries; on both backends.
#include <string>
#include <vector>

#include "history_rows.h"
#include "commitrows.h"
#include "nlcohis.h"
#include "nlrecs.h"
#include "porecs.h"
#include "row_holder.h"

namespace {

using historyrows::Entry;

// Works on the entries of splits, lines and documents in the commitment histories. Entries are
// seeded with put, then a routine recomputes, numbers or deletes them, and the rows left are
// counted or read back. Many cases seed a near neighbour too, such as the next split, another line
// or an order raised from a requisition, because the routines select by parts of a key and must
// stop at the right place. The last case holds a row from elsewhere to compare a deletion inside a
// transaction with one outside.
class History : public historyrows::HistoryCompany {};

TEST_P(History, TheOutstandingCountsTheReleaseThatWentFurtherAndNeverCrossesZero)
{
    struct Case {
        double g, a;
        double outstanding;
    };
    // The larger release counts, not the sum: 100 less 60 leaves 40 where G is 40 and A is 60, and
    // 100 less 70 leaves 30. With 120 invoiced the result stops at 0 instead of -20.
    const Case cases[] = {{-40, -60, 40}, {-40, -120, 0}, {-70, -20, 30}, {0, 0, 100}};
    int document = 0;
    for (const Case &c : cases) {
        char number[16];
        // Every case gets its own order, so earlier entries do not mix in. The Entry points into
        // this buffer and is valid within this pass of the loop.
        std::snprintf(number, sizeof number, "ORD%03d       1", ++document);
        const Entry raised = {"4000-0100", '2', number, 1, 1, 'C', 100};
        ASSERT_NO_FATAL_FAILURE(put(raised));
        ASSERT_NO_FATAL_FAILURE(put({"4000-0100", '2', number, 1, 2, 'G', c.g}));
        ASSERT_NO_FATAL_FAILURE(put({"4000-0100", '2', number, 1, 3, 'A', c.a}));
        double outstanding = -1, base = -1;
        // 37 characters take the key up to and including the split and leave out the sequence, so
        // the raising entry and its releases are all covered.
        const std::string prefix = main_key(raised).substr(0, 37);
        ASSERT_EQ(NlcohisRecomputeOutstanding(prefix.c_str(), 0, 2, 1, &outstanding, &base), 1) << c.a;
        EXPECT_DOUBLE_EQ(outstanding, c.outstanding) << "G " << c.g << " A " << c.a;
        EXPECT_DOUBLE_EQ(base, c.outstanding / 2);
        NlcohisRec r;
        ASSERT_TRUE(stored(raised, r));
        EXPECT_DOUBLE_EQ(r.outstanding, c.outstanding);
        EXPECT_DOUBLE_EQ(r.base_outstanding, c.outstanding / 2);
        // put stores a blank in closed; an amount still outstanding turns it into n.
        EXPECT_STREQ(r.closed, c.outstanding == 0 ? " " : "n") << "an outstanding of 0 leaves Closed as it was";
    }
}

TEST_P(History, RecomputingByTheOrderKeyFindsTheSameSplitAndAClosedEntryCanStopIt)
{
    const Entry raised = {"4000-0100", '2', "ORD010       1", 3, 1, 'C', 80};
    ASSERT_NO_FATAL_FAILURE(put(raised));
    ASSERT_NO_FATAL_FAILURE(put({"4000-0100", '2', "ORD010       1", 3, 2, 'A', -30}));
    ASSERT_NO_FATAL_FAILURE(put({"4000-0100", '2', "ORD010       1", 4, 1, 'C', 500}));   // another split
    double outstanding = 0, base = 0;
    char by_order[40];
    // The order key begins with document 14, code 16 and split 6, a prefix of 36 characters. The
    // fourth argument is 0 with this key and 1 with the main key.
    std::snprintf(by_order, sizeof by_order, "%-14.14s%-16.16s%6d", "ORD010       1", "4000-0100", 3);
    ASSERT_EQ(NlcohisRecomputeOutstanding(by_order, 0, 2, 0, &outstanding, &base), 1);
    // 80 - 30 = 50; the 500 of split 4 stays out because the prefix ends with split 3.
    EXPECT_DOUBLE_EQ(outstanding, 50) << "the invoice went further than the receipts (none)";

    NlcohisRec r;
    ASSERT_TRUE(stored(raised, r));
    EXPECT_DOUBLE_EQ(r.outstanding, 50);
    std::snprintf(r.closed, sizeof r.closed, "y");
    char k[FILE_KEY_LEN + 1];
    std::snprintf(k, sizeof k, "%s", main_key(raised).c_str());
    NlcohisRec held;
    // The row is read into a second record before the rewrite, so that the changed copy in r is
    // not overwritten.
    ASSERT_TRUE(FileRead(TABLE_NLCOHIS, 2, 'D', 1, k, 1, &held, 0));
    ASSERT_TRUE(FileRewrite(TABLE_NLCOHIS, 2, &r));
    FileUnlock(TABLE_NLCOHIS, 2);
    // The second argument is now 1, where the calls before pass 0, and the entry is closed with y,
    // so the result is 0: nothing was recomputed.
    EXPECT_EQ(NlcohisRecomputeOutstanding(main_key(raised).c_str(), 1, 2, 1, &outstanding, &base), 0);
    EXPECT_EQ(NlcohisRecomputeOutstanding("ORD999       1", 0, 2, 0, &outstanding, &base), 0) << "no entry";
}

TEST_P(History, EachNewEntryOfASplitTakesTheNextSequenceWhateverTheKindBefore)
{
    PonlcodeRec split;
    std::memset(&split, 0, sizeof split);
    std::snprintf(split.nl_key, sizeof split.nl_key, "O%-22.22s%06d", "ORD020       2", 5);
    const int handle = FileHandle(TABLE_NLCOHIS, 2);
    // With no entries yet the split starts at sequence 1.
    EXPECT_STREQ(NlcohisNextKey('O', handle, "4000-0100", &split), "4000-0100       2ORD020       2     5     1");
    ASSERT_NO_FATAL_FAILURE(put({"4000-0100", '2', "ORD020       2", 5, 1, 'C', 10}));
    ASSERT_NO_FATAL_FAILURE(put({"4000-0100", '2', "ORD020       2", 5, 2, 'G', -4}));
    // Split 6 follows directly in key order. Its sequence 9 must not count, or the next key of
    // split 5 would end in 10 instead of 3.
    ASSERT_NO_FATAL_FAILURE(put({"4000-0100", '2', "ORD020       2", 6, 9, 'C', 10}));   // the next split
    EXPECT_STREQ(NlcohisNextKey('O', handle, "4000-0100", &split),
                 "4000-0100       2ORD020       2     5     3");
    // The letter passed in decides the kind, although the split's own key begins with O.
    EXPECT_STREQ(NlcohisNextKey('R', handle, "4000-0100", &split),
                 "4000-0100       1ORD020       2     5     1")
        << "a requisition's entries are another prefix";
}

TEST_P(History, DeletingARequisitionsEntriesLeavesThoseOfItsOrders)
{
    ASSERT_NO_FATAL_FAILURE(put({"4000-0100", '1', "REQ001       1", 1, 1, 'C', 50}));
    ASSERT_NO_FATAL_FAILURE(put({"4000-0100", '1', "REQ001       2", 1, 1, 'C', 60}));
    ASSERT_NO_FATAL_FAILURE(put({"4000-0100", '2', "ORD030       1", 1, 1, 'C', 50, "REQ001       1"}));
    ASSERT_EQ(NlcohisDeleteDocument('R', "REQ001", FileHandle(TABLE_NLCOHIS, 2), ""), 0);
    EXPECT_EQ(count(), 1);
    NlcohisRec r;
    EXPECT_TRUE(stored({"4000-0100", '2', "ORD030       1", 1, 1, 'C', 0}, r));
}

TEST_P(History, DeletingFromTheGrossHistoryKeepsJournalEntries)
{
    ASSERT_NO_FATAL_FAILURE(put({"4000-0100", '2', "ORD040       1", 1, 1, 'C', 50}, TABLE_NLCOHISG));
    // The journal entry is on the same line and split as a deleted one, so its type J is what
    // saves it.
    ASSERT_NO_FATAL_FAILURE(put({"4000-0100", '2', "ORD040       1", 1, 2, 'J', 5}, TABLE_NLCOHISG));
    ASSERT_NO_FATAL_FAILURE(put({"4000-0100", '2', "ORD040       2", 1, 1, 'C', 7}, TABLE_NLCOHISG));
    ASSERT_EQ(NlcohisDeleteDocument('O', "ORD040", FileHandle(TABLE_NLCOHISG, 2), "G"), 0);
    EXPECT_EQ(count(TABLE_NLCOHISG), 1);
    NlcohisRec r;
    EXPECT_TRUE(stored({"4000-0100", '2', "ORD040       1", 1, 2, 'J', 0}, r, TABLE_NLCOHISG));
}

TEST_P(History, AnOrderLinesCommitmentsGoFromEveryHistoryInUseOtherLinesStay)
{
    install({"DA0585"});
    testco::set_key("NLCOMMCURR", "YES");
    testco::set_key("NLCOMMGRS", "YES");
    for (int table : {TABLE_NLCOHIS, TABLE_NLCOHISG}) {
        ASSERT_NO_FATAL_FAILURE(put({"4000-0100", '2', "ORD050       1", 1, 1, 'C', 50}, table));
        ASSERT_NO_FATAL_FAILURE(put({"4000-0200", '2', "ORD050       1", 2, 1, 'C', 20}, table));
        ASSERT_NO_FATAL_FAILURE(put({"4000-0100", '2', "ORD050       2", 1, 1, 'C', 30}, table));
    }
    PoheadRec header;
    std::memset(&header, 0, sizeof header);
    ASSERT_EQ(PoDeleteOrderCommitments(&header, "ORD050       1", nullptr), 0) << ErrcodeName(*Geterrcode());
    for (int table : {TABLE_NLCOHIS, TABLE_NLCOHISG}) {
        EXPECT_EQ(count(table), 1) << table;
        NlcohisRec r;
        EXPECT_TRUE(stored({"4000-0100", '2', "ORD050       2", 1, 1, 'C', 0}, r, table)) << table;
    }
}

TEST_P(History, WithoutTheExtendedSwitchOnlyTheSingleHistoryIsTouched)
{
    // SetUp installed no switches, so the key alone does not bring the gross history into use and
    // its entry stays.
    testco::set_key("NLCOMMGRS", "YES");
    ASSERT_NO_FATAL_FAILURE(put({"4000-0100", '2', "ORD060       1", 1, 1, 'C', 50}));
    ASSERT_NO_FATAL_FAILURE(put({"4000-0100", '2', "ORD060       1", 1, 1, 'C', 50}, TABLE_NLCOHISG));
    ASSERT_EQ(PoDeleteOrderCommitments(nullptr, "ORD060       1", nullptr), 0);
    EXPECT_EQ(count(), 0);
    EXPECT_EQ(count(TABLE_NLCOHISG), 1);
}

TEST_P(History, AnEntryHeldElsewhereFailsTheDeletionInsideTheOrdersTransaction)
{
    const Entry e = {"4000-0100", '2', "ORD070       1", 1, 1, 'C', 50};
    ASSERT_NO_FATAL_FAILURE(put(e));
    testco::RowHolder holder;
    ASSERT_TRUE(holder.hold(testco::table_path(TABLE_NLCOHIS), main_key(e), sizeof(NlcohisRec)));
    ASSERT_GE(dbi_beginx(), 0);
    // With the transaction open the deletion does not wait for the held row: it returns -1 with
    // LOCKED, and the caller has to abort.
    ASSERT_EQ(dbi_write_lock(FileHandle(TABLE_NLCOHIS, 2)), NOERROR);
    EXPECT_EQ(PoDeleteOrderCommitments(nullptr, "ORD070       1", nullptr), -1);
    EXPECT_EQ(*Geterrcode(), LOCKED);
    dbi_abortx();
    holder.release();
    EXPECT_EQ(count(), 1);

    setenv("SLEEP", "1", 1);
    ASSERT_TRUE(holder.hold(testco::table_path(TABLE_NLCOHIS), main_key(e), sizeof(NlcohisRec), 300));
    // The row is still held when this call starts and release comes after it, so success depends
    // on the hold ending by itself while the deletion waits.
    EXPECT_EQ(PoDeleteOrderCommitments(nullptr, "ORD070       1", nullptr), 0) << "outside it the row is waited for";
    holder.release();
    // The environment belongs to the whole process, so SLEEP is removed again before other cases
    // run.
    unsetenv("SLEEP");
    EXPECT_EQ(count(), 0);
}

ORDFEED_ON_BOTH_BACKENDS(History);

}  // namespace
