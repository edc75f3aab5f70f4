// The commitments a requisition or order line raises: one 'C' entry per
// split in every history in use and the vote ledger's copy, the order line
// a requisition line becomes, and the project commitment of a split with a
// project, its costing posted; on both backends.
#include <string>

#include "gcrecs.h"
#include "general.h"
#include "history_rows.h"
#include "project_rows.h"
#include "nlcohis.h"
#include "ponlcom.h"
#include "porecs.h"
#include "posettings.h"
#include "prcommit.h"

namespace {

using historyrows::Entry;

class LineCommit : public historyrows::HistoryCompany {
protected:
    CommitDocument header{};
    CommitLine line{};

    void SetUp() override
    {
        HistoryCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        testco::set_key("LOCALDEC", "2");
        header.kind = 'O';
        std::snprintf(header.number, sizeof header.number, "ORD600");
        std::snprintf(header.currency, sizeof header.currency, "USD");
        // Base values are the currency amount divided by this rate: 300 at a rate of 2 gives 150.
        header.rate = 2;
        line.kind = 'O';
        std::snprintf(line.document, sizeof line.document, "ORD600       1");
        std::snprintf(line.description, sizeof line.description, "Bolts");
        line.rate_decimals = 4;
    }
    // The handles c, vl and g stand for the history, the vote ledger's copy and the gross history,
    // and -1 leaves one out. No order line is passed, so a call raises entries without
    // adjustments. order_line_no matters when a requisition is written as the order line it
    // becomes.
    int write(int c, int vl, int g, const char *requisition_link = nullptr, char kind = 'O', int order_line_no = 0)
    {
        char last_key[44] = "";
        return PoWriteLineCommitments(kind, &header, &line, nullptr, order_line_no, requisition_link, c, vl, g, 0,
                                      last_key, nullptr, nullptr);
    }
};

TEST_P(LineCommit, EachSplitRaisesOneEntryCarryingItsAmountAndTheNextSequence)
{
    ASSERT_NO_FATAL_FAILURE(put_split('O', "ORD600       1", 1, "4000-0100", 300));
    ASSERT_NO_FATAL_FAILURE(put_split('O', "ORD600       1", 2, "4000-0200", 100));
    ASSERT_NO_FATAL_FAILURE(put_split('O', "ORD600       2", 1, "4000-0100", 999));   // another line
    const int c = FileHandle(TABLE_NLCOHIS, 2);
    // The link is the 14-character requisition line; it is expected at the front of req_code_key,
    // so that the order's entry can be found from its requisition.
    ASSERT_EQ(write(c, -1, -1, "REQ600       3"), 0) << ErrcodeName(*Geterrcode());
    NlcohisRec r;
    ASSERT_TRUE(stored({"4000-0100", '2', "ORD600       1", 1, 1, 'C', 0}, r));
    EXPECT_STREQ(r.commit_type, "C");
    EXPECT_DOUBLE_EQ(r.amount, 300);
    EXPECT_DOUBLE_EQ(r.base_amount, 150) << "at the order's rate of 2";
    EXPECT_DOUBLE_EQ(r.outstanding, 300);
    EXPECT_STREQ(r.description, "Bolts");
    EXPECT_EQ(std::string(r.req_code_key, 14), "REQ600       3");
    ASSERT_TRUE(stored({"4000-0200", '2', "ORD600       1", 2, 1, 'C', 0}, r));
    EXPECT_DOUBLE_EQ(r.amount, 100);
    EXPECT_EQ(count(), 2) << "the other line's split is not touched";
    // Writing does not replace what is there: the same two splits get sequence 2 beside sequence
    // 1, which makes 4 entries.
    ASSERT_EQ(write(c, -1, -1), 0);
    EXPECT_TRUE(stored({"4000-0100", '2', "ORD600       1", 1, 2, 'C', 0}, r)) << "written again: sequence 2";
    EXPECT_EQ(count(), 4);
}

TEST_P(LineCommit, BothHistoriesAndTheVoteLedgersCopyTakeOneRecordEach)
{
    install({"DA0585"});
    testco::set_key("LOCALDEC", "2");
    testco::set_key("NLCOMMCURR", "YES");
    testco::set_key("NLCOMMGRS", "YES");
    testco::set_key("VL_INSTAL", "YES");
    // The vote ledger's files are pointed at the same prefix as the history, so the copy lands in
    // the same table, told apart by its mapped code. That table therefore ends with 2 entries and
    // the gross history with 1.
    testco::set_key("VLFILESDD", FilePrefix(TABLE_NLCOHIS));
    testco::set_key("GCFILESDD", FilePrefix(TABLE_GCLIST));
    testco::set_key("VLMAPCODE", "C1");
    GclistRec m;
    std::memset(&m, 0, sizeof m);
    // The map row has a fixed-width key: four blanks, the map code in four, eight blanks and the
    // account in 16. "C1" has to agree with the VLMAPCODE setting for 4000-0100 to be copied under
    // V4000.
    std::snprintf(m.map_key, sizeof m.map_key, "%-4.4s%-4.4s%-8.8s%-16.16s", "", "C1", "", "4000-0100");
    std::snprintf(m.mapped_account, sizeof m.mapped_account, "V4000");
    testco::put_row(testco::table_path(TABLE_GCLIST), &m, sizeof m, m.map_key);
    ResetRunState();
    ASSERT_NO_FATAL_FAILURE(put_split('O', "ORD600       1", 1, "4000-0100", 80));
    int c = -1, vl = -1, g = -1;
    PoOpenCommitmentFiles(&header, &c, &vl, &g);
    ASSERT_GE(c, 0);
    ASSERT_GE(vl, 0);
    ASSERT_GE(g, 0);
    // The result is kept until the files are closed, because a failing ASSERT returns from the
    // test at once and would leave them open.
    const int result = write(c, vl, g);
    PoCloseCommitmentFiles(c, vl, g);
    ASSERT_EQ(result, 0) << ErrcodeName(*Geterrcode());
    NlcohisRec r;
    EXPECT_TRUE(stored({"4000-0100", '2', "ORD600       1", 1, 1, 'C', 0}, r));
    EXPECT_TRUE(stored({"4000-0100", '2', "ORD600       1", 1, 1, 'C', 0}, r, TABLE_NLCOHISG));
    ASSERT_TRUE(stored({"V4000", '2', "ORD600       1", 1, 1, 'C', 0}, r)) << "the copy under the mapped code";
    EXPECT_DOUBLE_EQ(r.amount, 80);
    EXPECT_EQ(std::string(r.code_req_key, 5), "V4000");
    EXPECT_EQ(count(), 2);
    EXPECT_EQ(count(TABLE_NLCOHISG), 1);
}

TEST_P(LineCommit, ARequisitionLineRaisesTheOrderLineItBecomes)
{
    header.kind = 'R';
    std::snprintf(header.number, sizeof header.number, "REQ700");
    std::snprintf(header.requisition, sizeof header.requisition, "REQ700");
    std::snprintf(header.order_no, sizeof header.order_no, "ORD700");
    line.kind = 'R';
    std::snprintf(line.document, sizeof line.document, "REQ700    0002");
    // The order's split and the requisition's split hold different amounts, 40 and 55, so the
    // amount written tells which one was read.
    ASSERT_NO_FATAL_FAILURE(put_split('O', "ORD700      12", 1, "4000-0100", 40));
    ASSERT_NO_FATAL_FAILURE(put_split('R', "REQ700    0002", 1, "4000-0100", 55));
    const int c = FileHandle(TABLE_NLCOHIS, 2);
    ASSERT_EQ(write(c, -1, -1, "REQ700    0002", 'O', 12), 0);
    NlcohisRec r;
    ASSERT_TRUE(stored({"4000-0100", '2', "ORD700      12", 1, 1, 'C', 0}, r));
    EXPECT_DOUBLE_EQ(r.amount, 40);
    ASSERT_EQ(write(c, -1, -1, nullptr, 'R'), 0);
    ASSERT_TRUE(stored({"4000-0100", '1', "REQ700    0002", 1, 1, 'C', 0}, r)) << "the requisition's own";
    EXPECT_DOUBLE_EQ(r.amount, 55);
    EXPECT_EQ(std::string(r.order_key), "") << "a requisition entry has no order key";
}

TEST_P(LineCommit, ASplitWithAProjectRaisesAProjectCommitmentAndPostsItsCosting)
{
    testco::seed_one_project();
    ASSERT_NO_FATAL_FAILURE(put_split('O', "ORD600       1", 1, "4000-0100", 300));
    ASSERT_NO_FATAL_FAILURE(put_split('O', "ORD600       1", 2, "4000-0200", 50));   // no project
    PonlextRec p;
    std::memset(&p, 0, sizeof p);
    // Kind, order line padded to 22, then the split number zero-filled to six: this ties the
    // project to split 1 and leaves split 2 without one.
    std::snprintf(p.nl_key, sizeof p.nl_key, "O%-22.22s%06d", "ORD600       1", 1);
    std::snprintf(p.project, sizeof p.project, "PROJ1");
    std::snprintf(p.exprev, sizeof p.exprev, "LAB");
    SelectExtensions(TABLE_PONLEXT, -1);
    ASSERT_TRUE(FileWrite(TABLE_PONLEXT, 2, &p, 0)) << ErrcodeName(*Geterrcode());
    ASSERT_EQ(write(FileHandle(TABLE_NLCOHIS, 2), -1, -1), 0) << ErrcodeName(*Geterrcode());
    char key[80];
    PrcoEntry project;
    char period[8] = "";
    // The extension row names no period, so the entry is expected under the posting period, and
    // the test works that out instead of fixing one.
    PrPostingPeriod(LoadPoReqKeys(), period);
    std::snprintf(key, sizeof key, "%-20.20s%-20.20s%-6.6s2%-14.14s%6d", "PROJ1", "LAB", YearPeriodKey(period),
                  "ORD600       1", 1);
    ASSERT_TRUE(row(TABLE_PRCO, key, project)) << key;
    EXPECT_STREQ(project.row.transtype, "C");
    EXPECT_DOUBLE_EQ(project.row.transvalue, 300);
    EXPECT_DOUBLE_EQ(project.row.basevalue, 150);
    EXPECT_STREQ(project.row.gl_code, "4000-0100");
    std::vector<char> summary(1024, '\0');
    char k[FILE_KEY_LEN + 1];
    std::snprintf(k, sizeof k, "%-20.20s%-6.6s", "PROJ1", YearPeriodKey(period));
    SelectExtensions(TABLE_PRSJ, -1);
    ASSERT_TRUE(FileRead(TABLE_PRSJ, 1, 'D', 1, k, 0, summary.data(), 0)) << "the project's summary row";
    FileUnlock(TABLE_PRSJ, 1);
    double committed = 0;
    // The figure sits past 27 bytes and two doubles, at byte 43 with eight-byte doubles. That is
    // not an aligned address for a double, so the bytes are copied out rather than read through a
    // pointer.
    std::memcpy(&committed, summary.data() + 27 + 2 * sizeof(double), sizeof committed);
    // Split 2 has no project; had its 50 been counted, at the rate of 2 the sum would be 175.
    EXPECT_DOUBLE_EQ(committed, 150) << "the commitment in base currency";
}

ORDFEED_ON_BOTH_BACKENDS(LineCommit);

}  // namespace

namespace {

class DocumentCommit : public historyrows::HistoryCompany {};

TEST_P(DocumentCommit, AnOrdersCommitmentsGoFromEveryHistoryInUseOtherOrdersStay)
{
    install({"DA0585"});
    testco::set_key("NLCOMMCURR", "YES");
    testco::set_key("NLCOMMGRS", "YES");
    for (int table : {TABLE_NLCOHIS, TABLE_NLCOHISG}) {
        ASSERT_NO_FATAL_FAILURE(put({"4000-0100", '2', "ORD900       1", 1, 1, 'C', 50}, table));
        ASSERT_NO_FATAL_FAILURE(put({"4000-0100", '2', "ORD900       2", 1, 1, 'C', 20}, table));
        ASSERT_NO_FATAL_FAILURE(put({"4000-0100", '2', "ORD901       1", 1, 1, 'C', 30}, table));
    }
    PoheadRec header{};
    // ORD901 differs from this number in the last character alone, so a match on too short a key
    // would take that order's entry as well.
    std::snprintf(header.order_no, sizeof header.order_no, "ORD900");
    ASSERT_EQ(PoDeleteAllOrderCommitments(&header), 0) << ErrcodeName(*Geterrcode());
    for (int table : {TABLE_NLCOHIS, TABLE_NLCOHISG}) {
        EXPECT_EQ(count(table), 1) << table;
        NlcohisRec r;
        EXPECT_TRUE(stored({"4000-0100", '2', "ORD901       1", 1, 1, 'C', 0}, r, table)) << table;
    }
}

TEST_P(DocumentCommit, ARequisitionsOwnCommitmentsGoThoseOfItsOrdersStay)
{
    ASSERT_NO_FATAL_FAILURE(put({"4000-0100", '1', "REQ900    0001", 1, 1, 'C', 50}));
    // This entry carries the requisition line as its link but belongs to the order. Deleting by
    // that link instead of by the entry's own document would remove it too.
    ASSERT_NO_FATAL_FAILURE(put({"4000-0100", '2', "ORD902       1", 1, 1, 'C', 50, "REQ900    0001"}));
    testco::set_key("NLCOMMGRS", "YES");
    ASSERT_NO_FATAL_FAILURE(put({"4000-0100", '1', "REQ900    0001", 1, 1, 'C', 50}, TABLE_NLCOHISG));
    ASSERT_EQ(PoDeleteRequisitionCommitments("REQ900"), 0);
    EXPECT_EQ(count(), 1);
    NlcohisRec r;
    EXPECT_TRUE(stored({"4000-0100", '2', "ORD902       1", 1, 1, 'C', 0}, r));
    EXPECT_EQ(count(TABLE_NLCOHISG), 1) << "the gross history is not in use without the extended switch";
}

ORDFEED_ON_BOTH_BACKENDS(DocumentCommit);

}  // namespace
