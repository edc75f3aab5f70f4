// A requisition's splits as plain lines of the purchase commitment file:
// committed and reversed, each on the first free sequence of its key; on
// both backends.
#include <string>

#include "history_rows.h"
#include "korel.h"
#include "nlcohis.h"
#include "nlrecs.h"
#include "porecs.h"
#include "vatrecs.h"

namespace {

// SetUp stores a product line with two splits and a comment line with one. The tests then post
// commitments, for the whole requisition or for one split, and read the resulting rows back
// through line_of by post code and sequence.
class RequisitionLines : public historyrows::HistoryCompany {
protected:
    CommitDocument requisition{};

    void SetUp() override
    {
        HistoryCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        requisition.kind = 'R';
        std::snprintf(requisition.number, sizeof requisition.number, "REQ730");
        std::snprintf(requisition.order_no, sizeof requisition.order_no, "ORD730");
        std::snprintf(requisition.currency, sizeof requisition.currency, "USD");
        std::snprintf(requisition.year_flag, sizeof requisition.year_flag, "N");
        // The helpers use ASSERT, which returns from the helper alone; the wrapper is what stops
        // SetUp as well when a write fails.
        ASSERT_NO_FATAL_FAILURE(put_line("0001", 'P'));
        ASSERT_NO_FATAL_FAILURE(put_line("0002", 'C'));
        // The two values differ in each split, so a mix-up of value and base value would show in
        // amount and second_amount.
        ASSERT_NO_FATAL_FAILURE(put_split_of("0001", 1, "4000-0100", 100, 50));
        ASSERT_NO_FATAL_FAILURE(put_split_of("0001", 2, "4000-0200", 30, 15));
        ASSERT_NO_FATAL_FAILURE(put_split_of("0002", 1, "4000-0300", 9, 9));   // a comment line's
    }
    static void put_line(const char *number, char kind)
    {
        PoreqdRec r;
        std::memset(&r, 0, sizeof r);
        std::snprintf(r.req_no, sizeof r.req_no, "REQ730    ");
        std::snprintf(r.line_no, sizeof r.line_no, "%s", number);
        r.line_kind[0] = kind;
        std::snprintf(r.desc_2, sizeof r.desc_2, "Line %s", number);
        SelectExtensions(TABLE_POREQD, -1);
        ASSERT_TRUE(FileWrite(TABLE_POREQD, 2, &r, 0)) << ErrcodeName(*Geterrcode());
    }
    static void put_split_of(const char *line, int number, const char *code, double value, double base)
    {
        PonlcodeRec s;
        std::memset(&s, 0, sizeof s);
        // The requisition number must already be padded to ten here, or the line number would
        // start in the wrong column of the key.
        std::snprintf(s.nl_key, sizeof s.nl_key, "R%-22.22s%06d", (std::string("REQ730    ") + line).c_str(), number);
        std::snprintf(s.post_code, sizeof s.post_code, "%s", code);
        s.value = value;
        s.base_value = base;
        PonlcodeX x;
        std::memset(&x, 0, sizeof x);
        SelectExtensions(TABLE_PONLCODE, -1);
        ASSERT_TRUE(FileWriteX(TABLE_PONLCODE, 2, -1, &s, &x, 0, 0, 0)) << ErrcodeName(*Geterrcode());
    }
    // Builds the 36-character key of a commitment line: post code in 16, requisition in 10,
    // requisition line in 4 and the sequence right-aligned in 6. The line is fixed at 0001, the
    // product line, so rows of the comment line cannot be reached through it.
    static std::string key(const char *code, int sequence)
    {
        char k[64];
        std::snprintf(k, sizeof k, "%-16.16s%-10.10s%-4.4s%6d", code, "REQ730", "0001", sequence);
        return k;
    }
    static bool line_of(const char *code, int sequence, NlpocomRec &r) { return row(TABLE_NLPOCOM, key(code, sequence), r); }
    static int lines() { return count_rows<NlpocomRec>(TABLE_NLPOCOM, 'D'); }
};

// Posting with 1 commits and with 0 reverses. A reversal changes no existing row: it adds a
// negated one on the next sequence, so two splits give two rows and then four, with 100 at
// sequence 1 and -100 at sequence 2.
TEST_P(RequisitionLines, EachSplitOfAProductLineBecomesALineAndAReversalAddsNegatedLines)
{
    ASSERT_EQ(PoPostRequisitionCommitments(&requisition, 1), 0) << ErrcodeName(*Geterrcode());
    NlpocomRec r;
    ASSERT_TRUE(line_of("4000-0100", 1, r));
    EXPECT_DOUBLE_EQ(r.amount, 100);
    EXPECT_DOUBLE_EQ(r.second_amount, 50);
    // Exactly ten characters are compared, so the blank padding counts as part of the stored
    // value.
    EXPECT_EQ(std::string(r.order_no, 10), "ORD730    ");
    EXPECT_STREQ(r.order_code, "4000-0100       ");
    EXPECT_STREQ(r.commit_type, "C");
    EXPECT_STREQ(r.year_flag, "N");
    EXPECT_STREQ(r.currency, "USD");
    // Nine characters of text and 31 blanks make a description padded to 40.
    EXPECT_EQ(std::string(r.description), std::string("Line 0001") + std::string(31, ' '));
    // The unary plus passes the macro a plain value instead of a reference to the record's field.
    EXPECT_GT(+r.req_date, 0);
    ASSERT_TRUE(line_of("4000-0200", 1, r));
    EXPECT_DOUBLE_EQ(r.amount, 30);
    EXPECT_EQ(lines(), 2) << "the comment line's split posts nothing";

    ASSERT_EQ(PoPostRequisitionCommitments(&requisition, 0), 0) << ErrcodeName(*Geterrcode());
    ASSERT_TRUE(line_of("4000-0100", 2, r));
    EXPECT_DOUBLE_EQ(r.amount, -100);
    EXPECT_DOUBLE_EQ(r.second_amount, -50);
    ASSERT_TRUE(line_of("4000-0100", 1, r)) << "the committed line stays";
    EXPECT_DOUBLE_EQ(r.amount, 100);
    EXPECT_EQ(lines(), 4);
}

// Sequences 1 and 3 are taken beforehand, so the new line has to land on 2. A search that went
// past the highest sequence would give 4, which is checked to be absent.
TEST_P(RequisitionLines, ALineTakesTheFirstGapInItsSequences)
{
    for (int sequence : {1, 3}) {
        NlpocomRec r;
        std::memset(&r, 0, sizeof r);
        const std::string k = key("4000-0100", sequence);
        // The key text is cut into its fields at offsets 0, 16, 26 and 30. memcpy copies the exact
        // widths and adds no terminator that could spill into the next field.
        std::memcpy(r.post_code, k.data(), 16);
        std::memcpy(r.requisition, k.data() + 16, 10);
        std::memcpy(r.req_line, k.data() + 26, 4);
        std::memcpy(r.sequence, k.data() + 30, 6);
        // An amount of 1 keeps the planted rows apart from the posted 100.
        r.amount = 1;
        ASSERT_TRUE(FileWrite(TABLE_NLPOCOM, 2, &r, 0)) << ErrcodeName(*Geterrcode());
    }
    ASSERT_EQ(PoPostRequisitionCommitments(&requisition, 1), 0) << ErrcodeName(*Geterrcode());
    NlpocomRec r;
    ASSERT_TRUE(line_of("4000-0100", 2, r)) << "the gap, not past the last";
    EXPECT_DOUBLE_EQ(r.amount, 100);
    EXPECT_FALSE(line_of("4000-0100", 4, r));
}

// A requisition stamped when committed dates its lines by the stamp; one
// split written alone takes the first free sequence of its key.
TEST_P(RequisitionLines, LinesDatedByTheRequisitionsStamp)
{
    // Stamping fills in today's day and the user. The day is then moved back three days, because a
    // line dated by the stamp could not otherwise be told from one dated today.
    PoStampRequisitionHeader(&requisition, "JOE");
    EXPECT_EQ(requisition.stamped_day, rt_today());
    EXPECT_STREQ(requisition.stamped_by, "JOE");
    requisition.stamped_day = rt_today() - 3;

    PoreqdRec line;
    std::memset(&line, 0, sizeof line);
    std::snprintf(line.req_no, sizeof line.req_no, "REQ730    ");
    std::snprintf(line.line_no, sizeof line.line_no, "0001");
    std::snprintf(line.desc_2, sizeof line.desc_2, "Alone");
    // This split is handed straight to the writer and never stored, so its nl_key can stay zero.
    PonlcodeRec split;
    std::memset(&split, 0, sizeof split);
    std::snprintf(split.post_code, sizeof split.post_code, "4000-0100");
    split.value = 12;
    split.base_value = 6;
    // The same call is made twice with unchanged arguments. Only the rows already on file differ,
    // so the first takes sequence 1 and the second sequence 2.
    for (int sequence : {1, 2}) {
        SCOPED_TRACE(sequence);
        ASSERT_EQ(NlpocomWriteSplit(&requisition, &line, FileHandle(TABLE_NLPOCOM, 2), 0, &split, -1), 0)
            << ErrcodeName(*Geterrcode());
        NlpocomRec r;
        ASSERT_TRUE(line_of("4000-0100", sequence, r));
        EXPECT_DOUBLE_EQ(r.amount, -12) << "sign 0 reverses";
        EXPECT_EQ(+r.req_date, rt_today() - 3);
    }
    // The splits stored by SetUp are not posted here, so the two rows written by the loop are the
    // whole file.
    EXPECT_EQ(lines(), 2);
}

ORDFEED_ON_BOTH_BACKENDS(RequisitionLines);

}  // namespace
