// The cost-centre browse by purpose, with scripted keys on both backends.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ccbrowse.h"
#include "cwin.h"
#include "defs.h"
#include "fieldtext.h"
#include "nominal_company.h"
#include "table_rows.h"

namespace {

using namespace nominal_test;

// The record is zeroed first, so the unset fields hold no stray bytes, and it is stored under its
// cost centre as key.
void put_cost(const char *code, char create)
{
    NlcostRec r;
    std::memset(&r, 0, sizeof r);
    std::snprintf(r.cost_centre, sizeof r.cost_centre, "%s", code);
    std::snprintf(r.name, sizeof r.name, "Centre %s", code);
    r.auto_create[0] = create;
    testco::put_row(path(TABLE_NLCOST), &r, sizeof r, r.cost_centre);
}

class CostCentreBrowse : public NominalCompany {
protected:
    // Stays -1 until the open succeeds, so TearDown after a skipped or failed SetUp closes
    // nothing.
    int handle_ = -1;

    void SetUp() override
    {
        NominalCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        testco::set_key("NLCCSTR", "3-2");
        for (const char *code : {"100", "200", "300"}) put_cost(code, 'N');
        // Under the structure 3-2 these are details of header 100. The create letter differs in
        // case on purpose of the checks below: both y and Y count as allowed.
        put_cost("100-01", 'y');
        put_cost("100-02", 'N');
        put_cost("100-03", 'Y');
        put_cost("200-01", 'Y');
        handle_ = dbi_open(path(TABLE_NLCOST).c_str(), DBI_MODE_ENQUIRY, 0, 1);
        ASSERT_GE(handle_, 0);
    }
    void TearDown() override
    {
        if (handle_ >= 0) dbi_close(handle_, 0);
        NominalCompany::TearDown();
    }

    // The codes the window offered, read from the session log.
    std::vector<std::string> offered(const char *mode, const char *second, const char *code,
                                     const char *keys = "F1", NlcostRec *row_out = nullptr)
    {
        // The log is emptied first so that only this browse's rows are collected, and the keys are
        // queued before the call because the browse reads them while it runs.
        scr_log_clear();
        scr_script_push(keys);
        NlcostRec row;
        std::memset(&row, 0, sizeof row);
        EXPECT_EQ(NlCostCentreBrowse(handle_, (char *)&row, 0, 16, mode, second, code), 0);
        if (row_out) *row_out = row;
        std::vector<std::string> codes;
        // Each search starts one entry after the last hit; the code is the text between "ROW " and
        // the next blank.
        for (int at = scr_log_find("ROW ", 0); at >= 0; at = scr_log_find("ROW ", at + 1)) {
            std::string line = scr_log_line(at);
            std::string text = line.substr(line.find("ROW ") + 4);
            codes.push_back(text.substr(0, text.find(' ')));
        }
        return codes;
    }
};

using Codes = std::vector<std::string>;

TEST_P(CostCentreBrowse, EachPurposeOffersItsCodes)
{
    EXPECT_EQ(offered("H", " ", "100"), (Codes{"200", "300"})) << "headers other than the stored code";
    EXPECT_EQ(offered("H", " ", ""), (Codes{"100", "200", "300"}));
    EXPECT_EQ(offered("D", " ", "100"), (Codes{"100-01", "100-02", "100-03"}));
    EXPECT_EQ(offered("D", " ", ""), (Codes{"100-01", "100-02", "100-03", "200-01"}));
    EXPECT_EQ(offered("D", "C", "100"), (Codes{"100-01", "100-03"})) << "only codes that may be created";
    EXPECT_EQ(offered("A", "C", ""), (Codes{"100-01", "100-03", "200-01"})) << "the create letter forces details";
    EXPECT_EQ(offered("A", " ", ""), (Codes{"100", "100-01", "100-02", "100-03", "200", "200-01", "300"}));
}

// No header equals 1'0, so the detail browse is empty and the header browse leaves nothing out;
// both calls must still return 0.
TEST_P(CostCentreBrowse, QuoteInTheStoredCodeStaysInsideItsLiteral)
{
    EXPECT_TRUE(offered("D", " ", "1'0").empty());
    EXPECT_EQ(offered("H", " ", "1'0"), (Codes{"100", "200", "300"}));
}

// The create filter offers 100-01, 100-03 and 200-01, so one DOWN before F9 picks 100-03.
TEST_P(CostCentreBrowse, ChosenRowIsLeftInTheRecordAndTheFilterRemoved)
{
    NlcostRec row;
    offered("D", "C", "", "DOWN,F9", &row);
    EXPECT_EQ(fieldtext::trimmed(row.cost_centre), "100-03");
    EXPECT_EQ(*Getfnkey(), 9);
    int rows = 0;
    // The same handle is read again: all seven rows of SetUp must come back, where a filter still
    // in place would let three through.
    testco::for_each_stored(handle_, sizeof row, [&rows](const char *) { ++rows; });
    EXPECT_EQ(rows, 7) << "the table reads whole again after the browse";
}

ORDFEED_ON_BOTH_BACKENDS(CostCentreBrowse);

// The setting is held between calls: 1 sets it, 0 clears it, and 5 returns it unchanged, so the
// order of these lines matters.
TEST(BranchColumn, SetClearedOrOnlyRead)
{
    EXPECT_EQ(BranchColumnMode(1), 1);
    EXPECT_EQ(BranchColumnMode(5), 1);
    EXPECT_EQ(BranchColumnMode(0), 0);
    EXPECT_EQ(BranchColumnMode(5), 0);
}

}  // namespace
