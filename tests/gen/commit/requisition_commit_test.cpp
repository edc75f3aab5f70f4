// A whole requisition's commitments: its product and service lines raise
// their own entries or those of the order lines they become, numbered as
// order creation numbers them; on both backends.
#include <string>

#include "history_rows.h"
#include "nlcohis.h"
#include "vatrecs.h"

namespace {

using historyrows::Entry;

// Four stored lines of requisition REQ720 feed both tests. Each test stores splits, runs
// PoCommitRequisition in one mode, 'O' or 'R', and reads the entries back by full key; the row
// count then proves that nothing else was raised.
class RequisitionCommit : public historyrows::HistoryCompany {
protected:
    CommitDocument requisition{};

    void SetUp() override
    {
        HistoryCompany::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so it has to
        // be checked before anything is stored here.
        if (IsSkipped() || HasFatalFailure()) return;
        testco::set_key("LOCALDEC", "2");
        requisition.kind = 'R';
        std::snprintf(requisition.number, sizeof requisition.number, "REQ720");
        std::snprintf(requisition.requisition, sizeof requisition.requisition, "REQ720");
        std::snprintf(requisition.order_no, sizeof requisition.order_no, "ORD720");
        requisition.rate = 1;
        // P, C "dr", C of another code, S.
        const struct {
            const char *line;
            char kind;
            const char *code;
        } lines[] = {{"0001", 'P', ""}, {"0002", 'C', "dr"}, {"0003", 'C', "dd"}, {"0004", 'S', ""}};
        for (const auto &l : lines) {
            PoreqdRec r;
            std::memset(&r, 0, sizeof r);
            std::snprintf(r.req_no, sizeof r.req_no, "REQ720    ");
            std::snprintf(r.line_no, sizeof r.line_no, "%s", l.line);
            r.line_kind[0] = l.kind;
            std::snprintf(r.line_code, sizeof r.line_code, "%s", l.code);
            std::snprintf(r.desc_2, sizeof r.desc_2, "Line %s", l.line);
            SelectExtensions(TABLE_POREQD, -1);
            ASSERT_TRUE(FileWrite(TABLE_POREQD, 2, &r, 0)) << ErrcodeName(*Geterrcode());
        }
    }
    // Builds the key of an order line: the number padded to ten characters, then the line number
    // right-aligned in four, so 10 gives "ORD720", four blanks, two blanks and "10".
    static std::string order_line(int number)
    {
        char key[16];
        std::snprintf(key, sizeof key, "ORD720    %4d", number);
        return key;
    }
};

TEST_P(RequisitionCommit, OrderLinesAreNumberedOverEveryLineButDrComments)
{
    // Splits on every order line the lines could wrongly become.
    for (int number = 10; number <= 13; ++number)
        ASSERT_NO_FATAL_FAILURE(put_split('O', order_line(number).c_str(), 1, "4000-0100", 10.0 * number));
    ASSERT_EQ(PoCommitRequisition('O', &requisition, 10, 0), 0) << ErrcodeName(*Geterrcode());
    NlcohisRec r;
    ASSERT_TRUE(stored({"4000-0100", '2', order_line(10).c_str(), 1, 1, 'C', 0}, r)) << "the product line";
    EXPECT_DOUBLE_EQ(r.amount, 100);
    EXPECT_STREQ(r.description, "Line 0001");
    ASSERT_TRUE(stored({"4000-0100", '2', order_line(12).c_str(), 1, 1, 'C', 0}, r)) << "the service line";
    EXPECT_DOUBLE_EQ(r.amount, 120);
    EXPECT_STREQ(r.description, "Line 0004");
    EXPECT_EQ(count(), 2) << "comment lines raise nothing";
}

TEST_P(RequisitionCommit, ARequisitionRaisesItsOwnLinesEntries)
{
    // Requisition keys hold the stored four-digit line text, zeros included, unlike the
    // blank-padded numbers of order lines.
    ASSERT_NO_FATAL_FAILURE(put_split('R', "REQ720    0001", 1, "4000-0100", 70));
    // If comment lines were committed, this 99 would show up as a third entry and break the count
    // below.
    ASSERT_NO_FATAL_FAILURE(put_split('R', "REQ720    0003", 1, "4000-0100", 99));   // a comment line's
    ASSERT_NO_FATAL_FAILURE(put_split('R', "REQ720    0004", 1, "4000-0200", 30));
    ASSERT_EQ(PoCommitRequisition('R', &requisition, 0, 0), 0) << ErrcodeName(*Geterrcode());
    NlcohisRec r;
    ASSERT_TRUE(stored({"4000-0100", '1', "REQ720    0001", 1, 1, 'C', 0}, r));
    EXPECT_DOUBLE_EQ(r.amount, 70);
    ASSERT_TRUE(stored({"4000-0200", '1', "REQ720    0004", 1, 1, 'C', 0}, r));
    EXPECT_DOUBLE_EQ(r.amount, 30);
    EXPECT_EQ(count(), 2);
}

ORDFEED_ON_BOTH_BACKENDS(RequisitionCommit);

}  // namespace
