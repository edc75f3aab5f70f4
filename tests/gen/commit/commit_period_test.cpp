// The commitment period a document header names: taken only where
// commitments go by the header's period and both its columns are filled.
#include <string>
#include <vector>

#include "commit_company.h"
#include "ponlcom.h"
#include "porecs.h"
#include "xstructs.h"

namespace {

// Checks what PoCommitmentPeriod leaves in the period buffer of an order or requisition whose
// stored header may name its own year and period. A case sets the switch and key through
// by_header, stores headers with put_order or the inherited put_requisition, and asks period_of,
// whose buffer starts at 2503 so that an untouched period is recognisable. The switch has to be
// set before a header is stored, because install drops the extension layouts and run state.
class CommitmentPeriod : public CommitCompany {
protected:
    void by_header(bool on)
    {
        // A braced list cannot stand as an operand of ?:, so both branches spell out the type. The
        // key is set after install, which resets the run state.
        install(on ? std::initializer_list<const char *>{"DA0585"} : std::initializer_list<const char *>{});
        testco::set_key("NLCOMMPER", on ? "HEADER" : "");
    }
    static void put_order(const char *number, const char *year, const char *period)
    {
        PoheadRec header;
        std::memset(&header, 0, sizeof header);
        std::snprintf(header.order_no, sizeof header.order_no, "%s", number);
        PoheadX x;
        std::memset(&x, 0, sizeof x);
        std::snprintf(x.act_comm_year, sizeof x.act_comm_year, "%s", year);
        std::snprintf(x.act_comm_period, sizeof x.act_comm_period, "%s", period);
        SelectExtensions(TABLE_POHEAD, TABLE_POHEADC);
        ASSERT_TRUE(FileWriteX(TABLE_POHEAD, 2, -1, &header, &x, 0, 0, 0)) << ErrcodeName(*Geterrcode());
    }
    static std::string period_of(char type, const char *number)
    {
        // The records handed over carry just the number, so a result such as 2411 has to come from
        // the stored header: year 24 followed by period 11, four characters and a terminator in
        // period[5].
        PoheadRec header;
        std::memset(&header, 0, sizeof header);
        std::snprintf(header.order_no, sizeof header.order_no, "%s", number);
        std::vector<char> requisition(POREQ_M_RECLEN);
        std::memcpy(requisition.data(), number, std::strlen(number));
        char period[5] = "2503";
        PoCommitmentPeriod(type, &header, requisition.data(), period);
        return period;
    }
};

TEST_P(CommitmentPeriod, TheHeadersYearAndPeriodReplaceThePostingPeriod)
{
    by_header(true);
    ASSERT_NO_FATAL_FAILURE(put_order("ORD1", "24", "11"));
    ASSERT_NO_FATAL_FAILURE(put_requisition("REQ1", "26", "02"));
    EXPECT_EQ(period_of('O', "ORD1"), "2411");
    EXPECT_EQ(period_of('R', "REQ1"), "2602");
    EXPECT_EQ(period_of('R', "ORD1"), "2503") << "a requisition is looked for among requisitions";
}

TEST_P(CommitmentPeriod, APeriodIsLeftAsItWasWhereTheHeaderCannotGiveOne)
{
    by_header(true);
    ASSERT_NO_FATAL_FAILURE(put_order("ORD2", "24", ""));
    ASSERT_NO_FATAL_FAILURE(put_order("ORD3", "", "07"));
    EXPECT_EQ(period_of('O', "ORD2"), "2503") << "only the year filled";
    EXPECT_EQ(period_of('O', "ORD3"), "2503") << "only the period filled";
    EXPECT_EQ(period_of('O', "ORD9"), "2503") << "no such order";
    EXPECT_EQ(period_of('I', "ORD2"), "2503") << "neither order nor requisition";
}

TEST_P(CommitmentPeriod, NothingChangesUnlessCommitmentsGoByTheHeadersPeriod)
{
    by_header(true);
    ASSERT_NO_FATAL_FAILURE(put_order("ORD4", "24", "11"));
    testco::set_key("NLCOMMPER", "LINE");
    // Changing a key does not go through install here, so the run state is reset by hand before
    // the new value is tested.
    ResetRunState();
    EXPECT_EQ(period_of('O', "ORD4"), "2503");
    install({});
    testco::set_key("NLCOMMPER", "HEADER");
    EXPECT_EQ(period_of('O', "ORD4"), "2503") << "the header period needs switch DA0585";
}

ORDFEED_ON_BOTH_BACKENDS(CommitmentPeriod);

}  // namespace
