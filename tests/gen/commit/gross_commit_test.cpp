// The gross history's own operations: reductions reserving part of a
// line's gross commitment and given back when purged, an order line's
// gross commitments closed, entries detached from their document; on both
// backends.
#include <string>

#include "cwin.h"
#include "history_rows.h"
#include "nlcohis.h"
#include "ponlcom.h"
#include "porecs.h"
#include "prcommit.h"
#include "vatrecs.h"

namespace {

using historyrows::Entry;

constexpr const char *kLine = "ORD900       1";

class GrossCommit : public historyrows::HistoryCompany {
protected:
    PoheadRec header{};
    PodetRec line{};

    void SetUp() override
    {
        HistoryCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // The switch and NLCOMMGRS are both set for the gross history; install comes first because
        // it resets the run state.
        install({"DA0585"});
        testco::set_key("LOCALDEC", "2");
        testco::set_key("NLCOMMGRS", "YES");
        std::memcpy(header.order_no, "ORD900    ", 10);
        header.exch_rate = 1;
        // Number and line number are blank-padded to 10 and 4 characters without a terminator, and
        // together they make the 14 characters of kLine.
        std::memcpy(line.order_no, "ORD900    ", 10);
        std::memcpy(line.line_no, "   1", 4);
        line.line_status[0] = ' ';
        line.unit_qty_decimals[0] = '4';
        std::snprintf(line.desc_2, sizeof line.desc_2, "Girders");
    }
    void put_order(char line_kind = ' ')
    {
        // The kind stays in the fixture's line after the write, so a later put_order or a close
        // sees the last one given.
        line.flag_5[0] = line_kind;
        SelectExtensions(TABLE_POHEAD, -1);
        ASSERT_TRUE(FileWrite(TABLE_POHEAD, 2, &header, 0)) << ErrcodeName(*Geterrcode());
        SelectExtensions(TABLE_PODET, -1);
        ASSERT_TRUE(FileWrite(TABLE_PODET, 2, &line, 0)) << ErrcodeName(*Geterrcode());
    }
    // A split of the order line and its first gross entry with the outstanding given.
    void raised_gross(int split, const char *code, double amount, double outstanding)
    {
        // The order matters: put stores the entry with -999 as its outstanding, and
        // set_outstanding then needs that stored row to replace the value. It writes half the
        // amount as base, so 500 gives a base outstanding of 250.
        ASSERT_NO_FATAL_FAILURE(put_split('O', kLine, split, code, amount));
        const Entry first{code, '2', kLine, split, 1, 'C', amount};
        ASSERT_NO_FATAL_FAILURE(put(first, TABLE_NLCOHISG));
        ASSERT_NO_FATAL_FAILURE(set_outstanding(first, outstanding, TABLE_NLCOHISG));
    }
    static NlcohisRec gross(const Entry &e)
    {
        // A missing entry is reported but does not end the case. The key comes from code, kind,
        // document, split and sequence, so callers can pass 0 as the amount.
        NlcohisRec r;
        EXPECT_TRUE(stored(e, r, TABLE_NLCOHISG)) << main_key(e);
        return r;
    }
    static bool on_file(const std::string &key, NlcohisRec &r) { return row(TABLE_NLCOHISG, key, r); }
    static std::string detached(const char *code, int sequence)
    {
        // Kind 5 and 20 blanks take the place of the document (14) and split (6), so the key keeps
        // its 43 characters and its sequence in the last six.
        char key[64];
        std::snprintf(key, sizeof key, "%-16.16s5%-20.20s%6d", code, "", sequence);
        return key;
    }
};

TEST_P(GrossCommit, ReducingAFirstEntryOf500By120Leaves380AndWritesAnREntry)
{
    ASSERT_NO_FATAL_FAILURE(put_order());
    ASSERT_NO_FATAL_FAILURE(raised_gross(1, "4000-0100", 500, 500));
    ASSERT_EQ(PoReduceGrossCommitment("RES1", "ORD900/1", "4000-0100", "", "", 120), 0)
        << ErrcodeName(*Geterrcode());
    const NlcohisRec first = gross({"4000-0100", '2', kLine, 1, 1, 'C', 0});
    EXPECT_DOUBLE_EQ(first.outstanding, 380);
    // The stored base was 250, so 380 shows that the base is worked out again from the new
    // outstanding at rate 1; taking 120 off it would give 130.
    EXPECT_DOUBLE_EQ(first.base_outstanding, 380) << "base at the entry's rate of 1";
    const NlcohisRec r = gross({"4000-0100", '2', kLine, 1, 2, 'R', 0});
    EXPECT_STREQ(r.commit_type, "R");
    // The reduction is held as a negative amount, while the entry's outstanding repeats what the
    // first entry has left: 500 - 120 = 380.
    EXPECT_DOUBLE_EQ(r.amount, -120);
    EXPECT_DOUBLE_EQ(r.outstanding, 380);
    // Here the reference is padded with blanks to 10 characters, unlike the one a closing entry
    // holds.
    EXPECT_EQ(std::string(r.doc_reference), "RES1      ");
    EXPECT_EQ(std::string(r.order_key, 14), kLine);
}

TEST_P(GrossCommit, NothingIsReducedOnALineOfKindVOrACodeTheLineDoesNotSplitTo)
{
    ASSERT_NO_FATAL_FAILURE(put_order('V'));
    ASSERT_NO_FATAL_FAILURE(raised_gross(1, "4000-0100", 500, 500));
    // Having nothing to reduce is not an error: the call returns 0 and the 500 stays.
    EXPECT_EQ(PoReduceGrossCommitment("RES1", "ORD900/1", "4000-0100", "", "", 120), 0);
    EXPECT_DOUBLE_EQ(gross({"4000-0100", '2', kLine, 1, 1, 'C', 0}).outstanding, 500);

    // The kind is blanked on the stored row as well, so that in the second half the code
    // 5000-0100, which has no split, is the one reason left for not reducing.
    line.flag_5[0] = ' ';
    SelectExtensions(TABLE_PODET, -1);
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%s", kLine);
    PodetRec stored_line;
    ASSERT_TRUE(FileRead(TABLE_PODET, 2, 'D', 1, key, 1, &stored_line, 0));
    stored_line.flag_5[0] = ' ';
    ASSERT_TRUE(FileRewrite(TABLE_PODET, 2, &stored_line)) << ErrcodeName(*Geterrcode());
    FileUnlock(TABLE_PODET, 2);
    EXPECT_EQ(PoReduceGrossCommitment("RES1", "ORD900/1", "5000-0100", "", "", 120), 0);
    EXPECT_DOUBLE_EQ(gross({"4000-0100", '2', kLine, 1, 1, 'C', 0}).outstanding, 500);
    EXPECT_EQ(count(TABLE_NLCOHISG), 1);
}

TEST_P(GrossCommit, NothingIsReducedOrClosedWhileTheGrossHistoryIsNotInUse)
{
    testco::set_key("NLCOMMGRS", "NO");
    ASSERT_NO_FATAL_FAILURE(put_order());
    ASSERT_NO_FATAL_FAILURE(raised_gross(1, "4000-0100", 500, 500));
    EXPECT_EQ(PoReduceGrossCommitment("RES1", "ORD900/1", "4000-0100", "", "", 120), 0);
    // Both calls return 0 when the gross history is off, so a caller cannot tell from the result
    // that nothing was done.
    EXPECT_EQ(PoCloseGrossCommitments("CLOSE1", &header, &line, nullptr), 0);
    EXPECT_DOUBLE_EQ(gross({"4000-0100", '2', kLine, 1, 1, 'C', 0}).outstanding, 500);
    EXPECT_EQ(count(TABLE_NLCOHISG), 1);
}

TEST_P(GrossCommit, AReferenceLongerThanTheEntriesFieldIsRefused)
{
    ASSERT_NO_FATAL_FAILURE(put_order());
    ASSERT_NO_FATAL_FAILURE(raised_gross(1, "4000-0100", 500, 500));
    scr_log_clear();
    // The reference has 13 characters and the field takes 10. The refusal is -1 and comes before
    // any change: the first entry keeps its 500 and no R entry is added.
    EXPECT_EQ(PoReduceGrossCommitment("RESERVED-0001", "ORD900/1", "4000-0100", "", "", 120), -1);
    EXPECT_GE(scr_log_find("doc_reference", 0), 0);
    EXPECT_DOUBLE_EQ(gross({"4000-0100", '2', kLine, 1, 1, 'C', 0}).outstanding, 500);
    EXPECT_EQ(count(TABLE_NLCOHISG), 1);
}

TEST_P(GrossCommit, PurgingReductionsGivesTheirAmountsBack)
{
    ASSERT_NO_FATAL_FAILURE(put_order());
    ASSERT_NO_FATAL_FAILURE(raised_gross(1, "4000-0100", 500, 500));
    ASSERT_NO_FATAL_FAILURE(raised_gross(2, "4000-0200", 300, 300));
    ASSERT_EQ(PoReduceGrossCommitment("RES1", "ORD900/1", "4000-0100", "", "", 120), 0);
    ASSERT_EQ(PoReduceGrossCommitment("RES2", "ORD900/1", "4000-0200", "", "", 50), 0);
    ASSERT_EQ(PoReduceGrossCommitment("RES3", "ORD900/1", "4000-0200", "", "", 25), 0);
    // Two first entries and three reductions. Split 2 was reduced twice, 300 - 50 - 25 = 225, so
    // the purge has to give back both amounts to reach 300 again.
    ASSERT_EQ(count(TABLE_NLCOHISG), 5);
    ASSERT_EQ(PoPurgeGrossREntries(), 0) << ErrcodeName(*Geterrcode());
    EXPECT_EQ(count(TABLE_NLCOHISG), 2) << "every reduction erased";
    EXPECT_DOUBLE_EQ(gross({"4000-0100", '2', kLine, 1, 1, 'C', 0}).outstanding, 500);
    EXPECT_DOUBLE_EQ(gross({"4000-0200", '2', kLine, 2, 1, 'C', 0}).outstanding, 300);
}

TEST_P(GrossCommit, ClosingALineWithThreeSplitsWritesThreeClosingEntries)
{
    ASSERT_NO_FATAL_FAILURE(put_order());
    ASSERT_NO_FATAL_FAILURE(raised_gross(1, "4000-0100", 50, 40));
    ASSERT_NO_FATAL_FAILURE(raised_gross(2, "4000-0200", 30, 30));
    ASSERT_NO_FATAL_FAILURE(raised_gross(3, "4000-0300", 20, 5));
    // The companion of the second split's first entry.
    ASSERT_NO_FATAL_FAILURE(put({"4000-0200", '4', kLine, 2, 1, 'J', 12}, TABLE_NLCOHISG));
    // The splits have 40, 30 and 5 outstanding. Each first entry goes to 0 and gets an X entry at
    // the next sequence, 2, which is itself closed and carries no amount.
    ASSERT_EQ(PoCloseGrossCommitments("CLOSE1", &header, &line, nullptr), 0) << ErrcodeName(*Geterrcode());
    int split = 1;
    for (const char *code : {"4000-0100", "4000-0200", "4000-0300"}) {
        SCOPED_TRACE(code);
        const NlcohisRec first = gross({code, '2', kLine, split, 1, 'C', 0});
        EXPECT_DOUBLE_EQ(first.outstanding, 0);
        EXPECT_DOUBLE_EQ(first.base_outstanding, 0);
        const NlcohisRec x = gross({code, '2', kLine, split, 2, 'X', 0});
        EXPECT_STREQ(x.commit_type, "X");
        EXPECT_STREQ(x.closed, "y");
        EXPECT_STREQ(x.doc_reference, "CLOSE1") << "a plain copy of the reference";
        EXPECT_DOUBLE_EQ(x.amount, 0);
        EXPECT_DOUBLE_EQ(x.outstanding, 0);
        EXPECT_DOUBLE_EQ(x.rate, 1);
        ++split;
    }
    NlcohisRec companion;
    EXPECT_FALSE(stored({"4000-0200", '4', kLine, 2, 1, 'J', 0}, companion, TABLE_NLCOHISG));
    ASSERT_TRUE(on_file(detached("4000-0200", 1), companion)) << "the companion kept off the document";
    // put stored -999 here, so 12 shows that detaching fills the outstanding from the entry's
    // amount.
    EXPECT_DOUBLE_EQ(companion.outstanding, 12);
}

TEST_P(GrossCommit, ADetachedEntryIsKeyedByItsCodeAndSequenceAlone)
{
    ASSERT_NO_FATAL_FAILURE(put({"4000", '2', kLine, 3, 7, 'J', 80, "", "INV1"}, TABLE_NLCOHISG));
    NlcohisRec e = gross({"4000", '2', kLine, 3, 7, 'J', 0});
    ASSERT_EQ(NlcohisDetachEntry(FileHandle(TABLE_NLCOHISG, 2), &e), 0) << ErrcodeName(*Geterrcode());
    NlcohisRec d;
    ASSERT_TRUE(on_file(detached("4000", 7), d));
    // Split 3 has gone from the key with the document, while sequence 7 is kept.
    EXPECT_EQ(std::string(commitrows::MainKey(d)), std::string("4000            5") + std::string(20, ' ') + "     7");
    EXPECT_FALSE(stored({"4000", '2', kLine, 3, 7, 'J', 0}, e, TABLE_NLCOHISG)) << "gone from its document";
    // Both outstandings were stored as -999; detaching sets them from the amount, 80, and the base
    // amount, 40.
    EXPECT_DOUBLE_EQ(d.outstanding, 80);
    EXPECT_DOUBLE_EQ(d.base_outstanding, 40);
    // The order, requisition and reference fields are emptied, so the entry can no longer be
    // reached through the document it came from.
    EXPECT_STREQ(d.order_key, "");
    EXPECT_STREQ(d.req_code_key, "");
    EXPECT_STREQ(d.doc_reference, "");
    EXPECT_STREQ(d.commit_type, "J");
    EXPECT_EQ(std::string(d.code_req_key, 16), "4000            ") << "its code key stays";
}

TEST_P(GrossCommit, TwoDocumentsEntriesOfOneCodeAndSequenceAreBothKeptWhenDetached)
{
    // Without a document in the key, both entries would become code 4000, kind 5, sequence 7. The
    // first keeps 7 and the second moves on to 8 instead of failing or overwriting it.
    ASSERT_NO_FATAL_FAILURE(put({"4000", '2', kLine, 1, 7, 'J', 80}, TABLE_NLCOHISG));
    ASSERT_NO_FATAL_FAILURE(put({"4000", '2', "ORD901       1", 1, 7, 'J', 30}, TABLE_NLCOHISG));
    const int handle = FileHandle(TABLE_NLCOHISG, 2);
    NlcohisRec a = gross({"4000", '2', kLine, 1, 7, 'J', 0});
    NlcohisRec b = gross({"4000", '2', "ORD901       1", 1, 7, 'J', 0});
    ASSERT_EQ(NlcohisDetachEntry(handle, &a), 0);
    ASSERT_EQ(NlcohisDetachEntry(handle, &b), 0) << ErrcodeName(*Geterrcode());
    NlcohisRec d;
    ASSERT_TRUE(on_file(detached("4000", 7), d));
    EXPECT_DOUBLE_EQ(d.amount, 80);
    ASSERT_TRUE(on_file(detached("4000", 8), d)) << "the second takes the next free sequence";
    EXPECT_DOUBLE_EQ(d.amount, 30);
    EXPECT_EQ(count(TABLE_NLCOHISG), 2);
}

TEST_P(GrossCommit, AnOrdersJournalEntriesAreDetachedAndARequisitionIsLeftAlone)
{
    ASSERT_NO_FATAL_FAILURE(put({"4000", '2', kLine, 1, 1, 'C', 100}, TABLE_NLCOHISG));
    ASSERT_NO_FATAL_FAILURE(put({"4000", '2', kLine, 1, 2, 'J', 20}, TABLE_NLCOHISG));
    ASSERT_NO_FATAL_FAILURE(put({"4100", '2', "ORD900       2", 1, 3, 'J', 5}, TABLE_NLCOHISG));
    // This requisition entry has the same ten-character number as the order, so the kind has to be
    // checked as well as the number.
    ASSERT_NO_FATAL_FAILURE(put({"4000", '1', "ORD900    0001", 1, 4, 'J', 7}, TABLE_NLCOHISG));
    CommitDocument requisition{};
    requisition.kind = 'R';
    std::snprintf(requisition.number, sizeof requisition.number, "ORD900");
    // For a requisition the call succeeds and detaches nothing, neither the order's entry nor the
    // requisition's own, which is still there at the end.
    ASSERT_EQ(NlcohisDetachJournalEntries(&requisition), 0);
    NlcohisRec r;
    EXPECT_TRUE(stored({"4000", '2', kLine, 1, 2, 'J', 0}, r, TABLE_NLCOHISG));

    CommitDocument order{};
    order.kind = 'O';
    std::snprintf(order.number, sizeof order.number, "ORD900");
    ASSERT_EQ(NlcohisDetachJournalEntries(&order), 0) << ErrcodeName(*Geterrcode());
    EXPECT_TRUE(stored({"4000", '2', kLine, 1, 1, 'C', 0}, r, TABLE_NLCOHISG)) << "only journal entries go";
    EXPECT_FALSE(stored({"4000", '2', kLine, 1, 2, 'J', 0}, r, TABLE_NLCOHISG));
    EXPECT_FALSE(stored({"4100", '2', "ORD900       2", 1, 3, 'J', 0}, r, TABLE_NLCOHISG));
    // The detached entries keep sequences 2 and 3, as no entry was detached under those keys
    // before.
    EXPECT_TRUE(on_file(detached("4000", 2), r));
    EXPECT_TRUE(on_file(detached("4100", 3), r));
    EXPECT_TRUE(stored({"4000", '1', "ORD900    0001", 1, 4, 'J', 0}, r, TABLE_NLCOHISG))
        << "a requisition's entry is not the order's";
}

ORDFEED_ON_BOTH_BACKENDS(GrossCommit);

}  // namespace
