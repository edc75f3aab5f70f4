// A commitment entry filled from its document: kind, period, year and rate,
// the amounts with what a release took off, the alternate keys, and the
// project twins of these; on both backends.
#include <string>
#include <vector>

#include "commit_company.h"
#include "commitrows.h"
#include "general.h"
#include "korel.h"
#include "nlcohis.h"
#include "prcommit.h"

namespace {

class Records : public CommitCompany {
protected:
    CommitDocument header{};
    CommitLine line{};
    PonlcodeRec split{};
    PonlcodeX split_x{};

    void SetUp() override
    {
        CommitCompany::SetUp();
        header.kind = 'O';
        std::snprintf(header.number, sizeof header.number, "ORD100");
        std::snprintf(header.requisition, sizeof header.requisition, "REQ100");
        std::snprintf(header.currency, sizeof header.currency, "USD");
        header.rate = 1.25;
        line.kind = 'O';
        // A document is the order number in 10 characters and the line in 4, blank-padded on the
        // left, 14 in all.
        std::snprintf(line.document, sizeof line.document, "ORD100       3");
        std::snprintf(line.description, sizeof line.description, "Steel brackets");
        line.rate_decimals = 4;
        // Kind, document padded to 22 and a six-digit split number: this is split 2 of the line.
        std::snprintf(split.nl_key, sizeof split.nl_key, "O%-22.22s%06d", "ORD100       3", 2);
        std::snprintf(split.post_code, sizeof split.post_code, "4000-0100");
        split.value = 250;
        // This tax enters the amounts once both DA0361 and DA0370 are installed, and is ignored
        // before that.
        split_x.non_recov_vat = 20;
    }
    NlcohisRec fields(int entry_type, const char *period, const char *flavour = "C")
    {
        NlcohisRec c, g;
        // Both records are zeroed, so one that is not filled reads back as empty strings; the
        // gross test depends on that.
        std::memset(&c, 0, sizeof c);
        std::memset(&g, 0, sizeof g);
        NlcohisSetEntryFields(entry_type, &header, &line, &c, period, &g, flavour);
        return flavour[0] == 'G' ? g : c;
    }
};

TEST_P(Records, EntryTypesGiveTheirKindsAndThePeriodComesFromTheYearAndPeriodKey)
{
    // Type 0 has no kind of its own and ends up as R, like type 4. The key "2607" splits into year
    // 26 and period 07.
    const struct {
        int type;
        const char *kind;
    } kinds[] = {{1, "C"}, {2, "G"}, {3, "A"}, {4, "R"}, {0, "R"}};
    for (const auto &k : kinds) {
        const NlcohisRec r = fields(k.type, "2607");
        EXPECT_STREQ(r.commit_type, k.kind) << k.type;
        EXPECT_STREQ(r.entry_source, "PO");
        EXPECT_STREQ(r.period, "07");
        EXPECT_STREQ(r.year, "26");
        // The unary plus passes the field's value, so the macro binds no reference to a member
        // inside the record.
        EXPECT_EQ(+r.entry_date, rt_today());
        EXPECT_STREQ(r.description, "Steel brackets");
        EXPECT_STREQ(r.currency, "USD");
        EXPECT_DOUBLE_EQ(r.rate, 1.25);
    }
}

TEST_P(Records, TheHeadersYearFlagMovesARaisingEntryOfTheSingleHistoryAcrossTheCentury)
{
    // N moves the year one on and P one back, in two digits that wrap: 99 becomes 00 and 00
    // becomes 99. Type 2 is not a raising entry and stays at 26 under N.
    const struct {
        const char *flag, *period, *year;
        int type;
    } cases[] = {{"N", "2607", "27", 1}, {"P", "2607", "25", 1}, {"N", "9912", "00", 1},
                 {"P", "0001", "99", 1}, {"N", "2607", "26", 2}, {"", "2607", "26", 1}};
    for (const auto &c : cases) {
        std::snprintf(header.year_flag, sizeof header.year_flag, "%s", c.flag);
        EXPECT_STREQ(fields(c.type, c.period).year, c.year) << c.flag << " " << c.period << " type " << c.type;
    }
    install({"DA0585"});
    std::snprintf(header.year_flag, sizeof header.year_flag, "N");
    EXPECT_STREQ(fields(1, "2607").year, "26") << "the extended histories do not go by the flag";
}

TEST_P(Records, TheRequisitionsOwnCommitmentPeriodReplacesTheEntryPeriodInTheExtendedHistories)
{
    install({"DA0585"});
    ASSERT_NO_FATAL_FAILURE(put_requisition("REQ100", "25", "11"));
    // REQ101 has a year but no period, so the pair is incomplete and the entry keeps 2607. REQ100
    // has both, and its 25 and 11 replace the 26 and 07.
    ASSERT_NO_FATAL_FAILURE(put_requisition("REQ101", "25", ""));
    NlcohisRec r = fields(1, "2607");
    EXPECT_STREQ(r.year, "25");
    EXPECT_STREQ(r.period, "11");
    r = fields(2, "2607");
    EXPECT_STREQ(r.period, "07") << "only a raising entry moves";
    std::snprintf(header.requisition, sizeof header.requisition, "REQ101");
    EXPECT_STREQ(fields(1, "2607").period, "07") << "a period half filled is not taken";
}

TEST_P(Records, ARateOfNothingOrWithoutACurrencyCountsAsOne)
{
    // The line's decimals decide when a rate is nothing: 0.00004 becomes 0 at four places and is
    // replaced by 1, but survives at five.
    header.rate = 0.00004;
    EXPECT_DOUBLE_EQ(fields(1, "2607").rate, 1) << "rounds to 0 at four decimals";
    line.rate_decimals = 5;
    EXPECT_DOUBLE_EQ(fields(1, "2607").rate, 0.00004);
    header.rate = 3;
    header.currency[0] = '\0';
    EXPECT_DOUBLE_EQ(fields(1, "2607").rate, 1);
}

TEST_P(Records, TheGrossRecordIsFilledOnlyWhileTheGrossHistoryIsInUse)
{
    // The gross history needs the switch and the key together. With one of them off the zeroed
    // record comes back untouched, while the ordinary record is filled either way.
    EXPECT_STREQ(fields(1, "2607", "G").commit_type, "") << "switch DA0585 off";
    install({"DA0585"});
    EXPECT_STREQ(fields(1, "2607", "G").commit_type, "") << "NLCOMMGRS not YES";
    testco::set_key("NLCOMMGRS", "YES");
    EXPECT_STREQ(fields(1, "2607", "G").commit_type, "C");
    EXPECT_STREQ(fields(1, "2607", "C").commit_type, "C");
}

TEST_P(Records, AmountsCarryTheirBaseValueAndTheOutstandingLessWhatWasReleasedNeverBelowNothing)
{
    // The released amount counts only when the releasing flag is set: 250 less 100 leaves 150 with
    // it and 250 without. A release of 300 stops at 0 and does not go to -50.
    const struct {
        double released;
        int releasing;
        double outstanding;
    } cases[] = {{0, 0, 250}, {100, 0, 250}, {100, 1, 150}, {0, 1, 250}, {300, 1, 0}};
    for (const auto &c : cases) {
        NlcohisRec r;
        std::memset(&r, 0, sizeof r);
        // Base values are the amount divided by the rate, so 250 at 2 gives 125.
        r.rate = 2;
        NlcohisSetAmounts(&split, &r, 2, &split_x, nullptr, nullptr, "C", c.released, c.releasing);
        EXPECT_DOUBLE_EQ(r.amount, 250);
        EXPECT_DOUBLE_EQ(r.base_amount, 125);
        EXPECT_DOUBLE_EQ(r.outstanding, c.outstanding) << c.released << " " << c.releasing;
        EXPECT_DOUBLE_EQ(r.base_outstanding, c.outstanding / 2);
        EXPECT_STREQ(r.closed, " ");
        EXPECT_STREQ(r.doc_reference, "          ");
    }
    install({"DA0361", "DA0370"});
    NlcohisRec r;
    std::memset(&r, 0, sizeof r);
    // 250 and the tax of 20 make 270, which at a rate of 3 is 90 in base currency.
    r.rate = 3;
    NlcohisSetAmounts(&split, &r, 2, &split_x, nullptr, nullptr, "C", 0, 0);
    EXPECT_DOUBLE_EQ(r.amount, 270) << "the split's non-recoverable tax is committed too";
    EXPECT_DOUBLE_EQ(r.base_amount, 90);
}

TEST_P(Records, AlternateKeysComeFromTheMainKeyAndTheRequisitionTheLineWasRaisedFrom)
{
    NlcohisRec r;
    std::memset(&r, 0, sizeof r);
    // The main key is code 16, one kind digit, document 14, split 6 and sequence 6: 43 characters
    // and the terminator. The alternate keys are built from these pieces, so it must be filled
    // first.
    std::snprintf(commitrows::MainKey(r), 44, "%-16.16s2%-14.14s%6d%6d", "4000-0100", "ORD100       3", 2, 5);
    NlcohisBuildAltKeys('O', &line, "REQ100       1", &r, nullptr, "C");
    // The line number 3 runs straight into the code 4000-0100, as no separator stands between the
    // parts.
    EXPECT_STREQ(r.order_key, "ORD100       34000-0100            2     5");
    EXPECT_STREQ(r.code_req_key, "4000-0100       REQ100       1     2     5");
    EXPECT_STREQ(r.req_code_key, "REQ100       14000-0100            2     5");

    testco::set_key("POCOMMST", "PORDER");
    NlcohisBuildAltKeys('O', &line, "REQ100       1", &r, nullptr, "C");
    EXPECT_STREQ(r.req_code_key, "              4000-0100            2     5") << "raised straight from the order";
    testco::set_key("POCOMMST", "NLCODE");
    NlcohisBuildAltKeys('O', &line, nullptr, &r, nullptr, "C");
    char expected[64];
    // Without a link the requisition part is 14 blanks, which keeps split and sequence in their
    // columns.
    std::snprintf(expected, sizeof expected, "%-16.16s%-14.14s%6d%6d", "4000-0100", "", 2, 5);
    EXPECT_STREQ(r.code_req_key, expected) << "no link";

    NlcohisRec q;
    std::memset(&q, 0, sizeof q);
    std::snprintf(commitrows::MainKey(q), 44, "%-16.16s1%-14.14s%6d%6d", "4000-0100", "REQ100       1", 1, 1);
    CommitLine requisition_line = line;
    std::snprintf(requisition_line.document, sizeof requisition_line.document, "REQ100       1");
    // A requisition is keyed by its own document, so the link passed here must leave no trace in
    // the keys.
    NlcohisBuildAltKeys('R', &requisition_line, "OTHER        9", &q, nullptr, "C");
    EXPECT_STREQ(q.order_key, "") << "a requisition has no order key";
    EXPECT_STREQ(q.req_code_key, "REQ100       14000-0100            1     1");
}

TEST_P(Records, ProjectCommitmentsFollowTheSameRulesAndTheRequisitionFillerLeavesTheTaxOut)
{
    std::snprintf(header.year_flag, sizeof header.year_flag, "P");
    header.rate = 0;
    PrcoEntry p;
    std::memset(&p, 0, sizeof p);
    PrSetCommitmentFields(1, &header, &line, &split, &p, "2607");
    EXPECT_STREQ(p.row.transtype, "C");
    EXPECT_STREQ(p.row.source, "PO");
    EXPECT_STREQ(p.row.gl_code, "4000-0100");
    EXPECT_STREQ(p.row.po_period, "07");
    EXPECT_STREQ(p.row.year, "25");
    EXPECT_DOUBLE_EQ(p.row.exrate, 1) << "a rate of 0";
    EXPECT_EQ(+p.row.transdate, rt_today());

    install({"DA0361", "DA0370"});
    p.row.exrate = 2;
    // 270 with the tax, less the 70 released, leaves 200; at rate 2 these are 135 and 100 in base.
    PrSetCommitmentAmounts(&split, &split_x, &p, 2, nullptr, 70, 1);
    EXPECT_DOUBLE_EQ(p.row.transvalue, 270);
    EXPECT_DOUBLE_EQ(p.row.basevalue, 135);
    EXPECT_DOUBLE_EQ(p.row.ostransvalue, 200);
    EXPECT_DOUBLE_EQ(p.row.osbasevalue, 100);
    // The same split gives 250 here although the tax switches are still installed, and nothing is
    // taken off as the releasing flag is 0.
    PrcoSetAmounts(&split, &p, 2, nullptr, 0, 0);
    EXPECT_DOUBLE_EQ(p.row.transvalue, 250);
    EXPECT_DOUBLE_EQ(p.row.ostransvalue, 250);
    EXPECT_STREQ(p.row.fulfilled, " ");

    PrcoEntry g;
    std::memset(&g, 0, sizeof g);
    PrcogSetEntryFields(3, &header, &line, &split, &g, "2607");
    EXPECT_STREQ(g.row.transtype, "A");
    EXPECT_STREQ(g.row.year, "26") << "only a raising entry moves by the flag";
}

ORDFEED_ON_BOTH_BACKENDS(Records);

}  // namespace
