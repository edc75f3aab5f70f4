// The audit rows of created nominal masters, the department segment of the
// nominal code and the cost-centre browse selections.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "file_text.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "nlgeneral.h"
#include "table_rows.h"
#include "nlmastaudit.h"
#include "nominal_company.h"
#include "runstate.h"

namespace {

using namespace nominal_test;

// Creates nominal masters through NlGenerateAccount, or writes audit rows directly with
// NlWriteMasterAudit, then reads the stored audit table back and compares it. The audit key has to
// be set before the master is generated, since it decides whether rows are left. The MasterAudit
// tests run in a company on a backend, while the CostCentreSelection tests work on records in
// memory. Their selection is kept between calls: NlCostCentreSelectionSet fixes the mode, filter
// and compare code, and the select functions called after it answer by them.
std::vector<NlamastRec> audit_rows() { return testco::stored_rows<NlamastRec>(TABLE_NLAMAST); }

void generate(const char *code)
{
    NlcostRec cost;
    NlaccRec account;
    std::memset(&cost, 0, sizeof cost);
    std::memset(&account, 0, sizeof account);
    std::snprintf(cost.cost_centre, sizeof cost.cost_centre, "%-16.16s", "100");
    std::snprintf(cost.name, sizeof cost.name, "%s", "Head office");
    std::snprintf(account.account, sizeof account.account, "%-16.16s", "20");
    std::snprintf(account.name, sizeof account.name, "%s", "Stationery");
    // Levels of three and two characters, so 100-20 splits into cost centre 100 and account 20;
    // the zeros are unused levels.
    const int segments[5] = {3, 2, 0, 0, 0};
    NlGenerateAccount(code, FilePrefix(TABLE_NLMAST), &cost, &account, 3, 2, segments);
}

class MasterAudit : public NominalCompany {};

TEST_P(MasterAudit, EveryCreatedMasterLeavesOneCreationRow)
{
    testco::set_key("NLAUDTRAIL", "yes");
    generate("100-20");
    std::vector<NlamastRec> rows = audit_rows();
    // Generating 100-20 also creates its heading 100, hence two rows. The check is fatal because
    // rows[1] is indexed below.
    ASSERT_EQ(rows.size(), 2u);
    std::vector<std::string> codes;
    for (const NlamastRec &r : rows) {
        codes.push_back(fieldtext::trimmed(r.post_code));
        EXPECT_EQ(r.audit_type[0], 'c');
        // A user name longer than nine characters is expected cut to nine in the row.
        EXPECT_EQ(std::string(r.audit_user), std::string(ch_getuser()).substr(0, 9));
        EXPECT_EQ(std::string(r.audit_date), std::string(Getsysdate()));
        EXPECT_EQ(std::strlen(r.audit_time), 8u) << r.audit_time;
    }
    EXPECT_EQ(codes, (std::vector<std::string>{"100", "100-20"}));
    EXPECT_EQ(fieldtext::trimmed(rows[1].description), fieldtext::trimmed(master("100-20").description));
}

TEST_P(MasterAudit, NoAuditWithoutTheKey)
{
    testco::set_key("NLAUDTRAIL", "NO");
    generate("100-20");
    // The master is still created with the key off, so the empty audit table below is down to the
    // key alone.
    EXPECT_EQ(fieldtext::trimmed(master("100-20").post_code), "100-20");
    EXPECT_TRUE(audit_rows().empty());
}

TEST_P(MasterAudit, RowCarriesTheMastersLastFieldsAndPrintsOnlyWhenAsked)
{
    NlmastRec m;
    std::memset(&m, 0, sizeof m);
    std::snprintf(m.post_code, sizeof m.post_code, "%-16.16s", "300-10");
    char *raw = (char *)&m;
    // The flag and the amount are placed by byte offset and must come back as last_flag and
    // last_amount. A change to the layout of NlmastRec has to be carried over to both offsets.
    raw[1176] = 'Q';
    double amount = 1234.5;
    std::memcpy(raw + 1184, &amount, sizeof amount);
    int h = dbi_open(path(TABLE_NLAMAST).c_str(), DBI_MODE_UPDATE, 0, 1);
    ASSERT_GE(h, 0);
    ASSERT_EQ(NlWriteMasterAudit(h, &m, 0, "N", "amend"), 0);
    EXPECT_EQ(testco::system_log().find("300-10"), std::string::npos);
    // Taken between the two writes, so that log_since sees just what the printing call adds.
    long at = log_size();
    ASSERT_EQ(NlWriteMasterAudit(h, &m, NL_AUDIT_PRINT, "N", "amend"), 0);
    dbi_close(h, 0);
    EXPECT_NE(log_since(at).find("nominal master audit printed"), std::string::npos);
    EXPECT_NE(testco::system_log().find("300-10            amend      N"), std::string::npos) << testco::system_log();
    std::vector<NlamastRec> rows = audit_rows();
    // Both calls stored a row: the print option adds a printed line and does not replace the
    // write.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].audit_type[0], 'a');
    EXPECT_EQ(rows[0].last_flag[0], 'Q');
    EXPECT_DOUBLE_EQ(rows[0].last_amount, 1234.5);
}

TEST_P(MasterAudit, DepartmentSegmentFromTheKeyOncePerRun)
{
    const struct {
        const char *value;
        // The key counts segments from 1 and the result from 0, so "3" gives 2. Out of range,
        // empty, partly numeric and missing values all give -1.
        int segment;
    } cases[] = {{"1", 0}, {"2", 1}, {"3", 2}, {"4", -1}, {"0", -1}, {"", -1}, {"2x", -1}, {nullptr, -1}};
    for (const auto &c : cases) {
        if (c.value) testco::set_key("PODEPTCODE", c.value);
        else testco::drop_key("PODEPTCODE");
        // The segment is remembered for the run, so each case needs a fresh run state to have its
        // key read.
        ResetRunState();
        EXPECT_EQ(PoDepartmentSegment(), c.segment) << (c.value ? c.value : "missing");
    }
    testco::set_key("PODEPTCODE", "2");
    ResetRunState();
    EXPECT_EQ(PoDepartmentSegment(), 1);
    testco::set_key("PODEPTCODE", "3");
    // The key now says 3, which a fresh read would turn into 2; getting 1 shows the first answer
    // was kept.
    EXPECT_EQ(PoDepartmentSegment(), 1) << "read again within the run";
}

ORDFEED_ON_BOTH_BACKENDS(MasterAudit);

NlcostRec cost_row(const char *code, char create)
{
    NlcostRec r;
    std::memset(&r, 0, sizeof r);
    std::snprintf(r.cost_centre, sizeof r.cost_centre, "%-16.16s", code);
    r.auto_create[0] = create;
    return r;
}

TEST(CostCentreSelection, DetailAndHeaderByStructureAndCompareCode)
{
    const int segments[5] = {3, 2, 0, 0, 0};
    NlCostCentreSelectionSet('D', ' ', "100", segments);
    NlcostRec shown = cost_row("100-01", 'N'), other = cost_row("200-01", 'N'), short_code = cost_row("100", 'N');
    EXPECT_EQ(NlCostCentreDetailSelect(&shown), 1);
    EXPECT_EQ(NlCostCentreDetailSelect(&other), 0);
    EXPECT_EQ(NlCostCentreDetailSelect(&short_code), 0);
    // The header answers the other way round from the detail: the compare code itself is left out
    // and other first-level codes are shown.
    EXPECT_EQ(NlCostCentreHeaderSelect("100"), 0);
    EXPECT_EQ(NlCostCentreHeaderSelect("200"), 1);
    EXPECT_EQ(NlCostCentreHeaderSelect("200-01"), 0) << "not a first-level code";

    NlCostCentreSelectionSet('H', ' ', "100", segments);
    EXPECT_EQ(NlCostCentreDetailSelect(&short_code), 1) << "only the detail mode checks the structure";
    EXPECT_EQ(NlCostCentreDetailSelect(&other), 0);
}

TEST(CostCentreSelection, CreateOnlyShowsCodesThatMayBeCreated)
{
    const int segments[5] = {3, 2, 0, 0, 0};
    NlCostCentreSelectionSet('D', 'C', "", segments);
    // The lower-case y counts as permission to create, and the empty compare code shuts out
    // neither row.
    NlcostRec may = cost_row("100-01", 'y'), may_not = cost_row("100-02", 'N');
    EXPECT_EQ(NlCostCentreDetailSelect(&may), 1);
    EXPECT_EQ(NlCostCentreDetailSelect(&may_not), 0);
    NlCostCentreSelectionSet('D', ' ', "", segments);
    EXPECT_EQ(NlCostCentreDetailSelect(&may_not), 1);
}

}  // namespace
