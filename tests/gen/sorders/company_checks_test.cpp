// Other-company checks: the transfer-costing combination, whether another
// company has a module, opening its tables, reading its system keys, and the
// rebate tables made once a run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "../core/backend_company.h"
#include "other_company.h"
#include "company.h"
#include "company_rows.h"
#include "cwin.h"
#include "ddict.h"
#include "hiergen.h"
#include "sorders.h"

namespace {

// Builds a second company beside the working one and asks the other-company functions about it. A
// test passes make_other() the system keys that company should hold, then names it "other" to read
// its record, test its modules, open its tables or read a key; the transfer-costing test needs
// only the working company's own keys. The schema name handed back by make_other() is kept in the
// fixture so that TearDown() can drop it before the base class clears up.
class CompanyChecks : public BackendCompany {
protected:
    std::string other_, other_schema_;

    // A company beside the working one, seeded with its own system keys.
    void make_other(const std::string &keys)
    {
        other_ = root_.file("other");
        // The keys follow the heading directly, so they must be whole rows, each ending in a
        // newline.
        const std::string seed = root_.write("other.seed", "[sysdir.m]\nkey_name,key_value\n" + keys);
        testco::make_other_company(root_.path(), other_, pg(), "soco", seed, &other_schema_);
    }
    void TearDown() override
    {
        testco::drop_other_company(other_schema_);
        BackendCompany::TearDown();
    }
};

TEST_P(CompanyChecks, TransferCostingCombination)
{
    struct Case {
        const char *multcomp, *trcost, *amendcst;
        int answer;
    } const cases[] = {
        {"YES", "YES", "NO", 1}, {"YES", "YES", "YES", 0}, {"NO", "YES", "NO", 0}, {"YES", "NO", "NO", 0},
    };
    for (const Case &c : cases) {
        testco::set_key("STMULTCOMP", c.multcomp);
        testco::set_key("OPTRCOST", c.trcost);
        testco::set_key("OPAMENDCST", c.amendcst);
        // Emptied so that a message found below belongs to this combination and not to an earlier
        // one.
        scr_log_clear();
        EXPECT_EQ(IsMultiCompanyTransferCost(0), c.answer) << c.multcomp << c.trcost << c.amendcst;
        EXPECT_EQ(scr_log_find("invalid_combination", 0), -1);
        EXPECT_EQ(IsMultiCompanyTransferCost(-1), c.answer);
        // The message must appear just when the answer is 0: YES, YES, YES shows it, YES, YES, NO
        // does not.
        EXPECT_EQ(scr_log_find("invalid_combination", 0) >= 0, c.answer == 0);
    }
}

TEST_P(CompanyChecks, ModuleOfAnotherCompany)
{
    ASSERT_NO_FATAL_FAILURE(make_other("OPFILESDD,op/\nOP_INSTAL,YES\nSLFILESDD,sl/\nSL_INSTAL,NO\n"));
    CompanyRecord record{};
    ASSERT_EQ(ReadComp("other", &record), 1);
    EXPECT_EQ(CompanyHasOp(&record), 1);
    EXPECT_EQ(CompanyHasModule(&record, "OP"), 1);   // either case
    EXPECT_EQ(CompanyHasSl(&record), 0);             // listed, not installed
    EXPECT_EQ(CompanyHasSt(&record), 0);             // not listed

    // A copy with one field changed: the same modules answered 1 above, so the flag alone makes
    // the difference.
    CompanyRecord not_taking_part = record;
    not_taking_part.modules_flag = 'N';
    EXPECT_EQ(CompanyHasOp(&not_taking_part), 0);

    // A directory that is not the company's own is refused, naming the field.
    for (const char *root : {"/tmp", "../other", "-o/etc"}) {
        // Each pass starts again from the good record, so only the root can be the cause of the
        // refusal.
        CompanyRecord moved = record;
        std::snprintf(moved.root, sizeof moved.root, "%s", root);
        scr_log_clear();
        EXPECT_EQ(CompanyHasOp(&moved), 0) << root;
        const int shown = scr_log_find("company_field_refused", 0);
        // The position is used on the next line, and -1 is no line of the log, so the test stops
        // here.
        ASSERT_GE(shown, 0) << root;
        EXPECT_NE(std::string(scr_log_line(shown)).find("root"), std::string::npos);
    }
}

TEST_P(CompanyChecks, TablesOfAnotherCompany)
{
    ASSERT_NO_FATAL_FAILURE(make_other("OPFILESDD,op/\nOP_INSTAL,YES\nSLFILESDD,sl/\nSL_INSTAL,NO\n"));
    const int handle = OpenCompanyTableOp("other", "opdet.m", -1);
    EXPECT_GE(handle, 0);
    // A handle that opened is the caller's to close; the test before it keeps a failed -1 away
    // from dbi_close().
    if (handle >= 0) dbi_close(handle, 0);
    EXPECT_EQ(scr_log_count(), 0);

    // The call names no module, yet the refusal is the sales ledger's: the module is worked out
    // from the table's name.
    EXPECT_EQ(OpenCompanyTable("other", "slcust.m", -1), -1);   // no sales ledger there
    EXPECT_GE(scr_log_find("invalid_company_sl", 0), 0);
    scr_log_clear();
    EXPECT_EQ(OpenCompanyTableOp("nosuch", "opdet.m", 0), -1);
    EXPECT_EQ(scr_log_count(), 0);   // silent without report
    EXPECT_EQ(OpenCompanyTableOp("../other", "opdet.m", -1), -1);
    EXPECT_GE(scr_log_find("invalid_company_sop", 0), 0);
}

TEST_P(CompanyChecks, SystemKeyOfAnotherCompany)
{
    ASSERT_NO_FATAL_FAILURE(make_other("OPLEVEL,\"12   \"\n"));
    char value[32] = "x";
    EXPECT_EQ(ReadCompanySysKey("other", "OPLEVEL", value, -1), -1);
    // Trailing blanks are dropped on reading: the seed holds "12   ".
    EXPECT_STREQ(value, "12");
    EXPECT_EQ(ReadCompanySysKey("other", "NOSUCH", value, -1), 0);
    EXPECT_GE(scr_log_find("company_key_missing", 0), 0);
    scr_log_clear();
    // A company that is not there gives the same 0 as a missing key, and only the message tells
    // them apart.
    EXPECT_EQ(ReadCompanySysKey("nosuch", "OPLEVEL", value, -1), 0);
    EXPECT_GE(scr_log_find("file_missing_from_co", 0), 0);
}

ORDFEED_ON_BOTH_BACKENDS(CompanyChecks);

} // namespace
