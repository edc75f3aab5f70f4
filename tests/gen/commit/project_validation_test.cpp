// A project and expense pair validated for a posting and mapped to its
// nominal posting code through the project's integration groups, on both
// backends: each check's code and message, the missing-account modes, the
// attributes the mapping draws on and the laying of a segment into a code.
#include <fstream>
#include <sstream>
#include <string>

#include "file_text.h"
#include "commit_company.h"
#include "cwin.h"
#include "defs.h"
#include "filex.h"
#include "fxrecs.h"
#include "korel.h"
#include "nlrecs.h"
#include "ponlcom.h"
#include "ponlsplit.h"
#include "prrecs.h"
#include "prvalid.h"

namespace {

using testco::seed_rows;
using testco::seed_value;
using testco::set_key;

// Seeds a small company row by row, runs the project and expense validation over it, and reads
// back the returned number, the code left in the caller's buffer and the record of the last
// validation. SetUp lays down one open project, four expense codes, two integration groups and two
// accounts; a test then adds or reseeds just the rows and keys its case turns on. The
// last-validation record outlives the call that filled it, so it is read straight after that call,
// and the missing-mode test stores the empty record below before each case. Later tests go on to
// the mapping attributes, the mask routine, the short-code check and the purchase row check.
const PrValidationRecord kNone{};

class ProjectValidation : public CommitCompany {
protected:
    void SetUp() override
    {
        CommitCompany::SetUp();
        // A skip or fatal failure in the base SetUp returns from that function alone, so it has to
        // be asked for here before any seeding is tried.
        if (IsSkipped() || HasFatalFailure()) return;
        // The nominal code is one part of four characters, which is why "4000" fills it whole and
        // an empty one shows as "----".
        set_key("NLCODESTR", "4");
        // The project period lies before the default posting period 2503 of validate(), so that
        // check passes unless a test moves the key.
        set_key("PRPERIOD", "2501");
        set_key("PRPOSTMISS", "ERROR");
        // LAB itself is refused as a posting code, but it comes back as the 20-wide attribute 7 of
        // LAB-01; INT9 is there for attribute 9.
        seed_rows("[prer.m]\nprerkey_string,prerkey2_string,exp_rev_ind,int_analysis\n"
                  "LAB,GRPLAB,E,\nLAB-01,GRPLAB,E,INT9\nLAB-02,GRPLAB,E,\nFEE-01,GRPFEE,R,\n");
        // G1 maps by the expense code (attribute 8) through its details,
        // whose segment its first mapping entry lays into the code as a
        // mask ("XXXX": every character); GB has no structure: its first
        // mapping entry is the code itself.
        group("G1", 7, "XXXX");
        // LAB-01 leads to an account seeded below, LAB-02 to 9999, which has no master row and so
        // stands for the missing account. FEE-01 gets no detail at all, which is a different case:
        // the group then maps nothing.
        seed_rows("[prid.m]\npridkey_string,segment\n" + seed_value(detail_key("G1", 1, "LAB-01")) + ",4000\n" +
                  seed_value(detail_key("G1", 1, "LAB-02")) + ",9999\n");
        // As the second group of project TWO, GB is the fallback that shows whether validation
        // went on after G1 failed.
        group("GB", -1, "5000");
        master("4000");
        master("5000");
        project("OPEN", 'O', "G1");
    }
    static std::string detail_key(const char *group, int entry, const char *value)
    {
        // The key is 4 characters of group, one digit of mapping entry and two 20-character
        // values, 45 in all. The blanks inside and at the end are part of it, as in "G1  1LAB-01"
        // followed by blanks.
        return fieldtext::printed("%-4.4s%d%-20.20s%-20.20s", group, entry, value, "");
    }
    // A group with structure position p (0-8, -1 none) naming mapping entry 1.
    static void group(const char *code, int position, const char *mapping)
    {
        std::string columns = "prigkey_string,mapping_0", values = std::string(code) + "," + mapping;
        // Positions count from 0 while attributes count from 1, so position 7 seeds structure_7
        // and means attribute 8. With -1 no structure column is named, and the mapping is then
        // taken as the finished code.
        if (position >= 0) {
            columns += ",structure_" + std::to_string(position);
            values += ",1";
        }
        seed_rows("[prig.m]\n" + columns + "\n" + values + "\n");
    }
    static void master(const char *code, const char *suspended = "", const char *indicator = "")
    {
        // Seeding a code again takes the place of its earlier row: the indicator test relies on
        // this to lift a suspension by calling with blanks.
        seed_rows(std::string("[nlmast.m]\npost_code,suspended,flag_1\n") + code + "," + seed_value(suspended) + "," +
                  seed_value(indicator) + "\n");
    }
    static void project(const char *code, char posting, const std::string &groups, const char *extra_columns = "",
                        const char *extra_values = "")
    {
        char groups_text[25];
        // Each group takes four characters of a 20-character field, so two groups are passed as
        // "G1  GB" with the padding written out.
        std::snprintf(groups_text, sizeof groups_text, "%-20.20s", groups.c_str());
        // The extra columns and values are appended as they stand, so each must begin with a comma
        // and both must name the same number of fields.
        seed_rows(std::string("[prpj.m]\nprpjkey_string,post_status,integration_code,project_status") +
                  extra_columns + "\n" + code + "," + std::string(1, posting) + "," + seed_value(groups_text) +
                  ",CURRENT" + extra_values + "\n");
    }
    // Rows of one project share their key: each is added, none replaced.
    static void history(const char *project, const char *status, const char *marker, const char *date)
    {
        PrshRec row;
        std::memset(&row, 0, sizeof row);
        std::snprintf(row.prshkey_string, sizeof row.prshkey_string, "%-20.20s", project);
        std::snprintf(row.status, sizeof row.status, "%s", status);
        std::snprintf(row.marker, sizeof row.marker, "%s", marker);
        std::snprintf(row.status_date, sizeof row.status_date, "%s", date);
        const int h = dbi_open(testco::table_path(TABLE_PRSH).c_str(), DBI_MODE_UPDATE, 0, 1);
        ASSERT_GE(h, 0);
        EXPECT_GE(dbi_write(h, &row, sizeof row, 0), 0);
        dbi_close(h, 0);
    }
    // The validation, silent; the code mapped, trimmed.
    int validate(const char *project_code, const char *expense, std::string *code = nullptr,
                 const char *period = "2503")
    {
        // Sixteen characters of code and the terminator. Starting empty means that a validation
        // which writes no code yields "" in the caller's string, whatever that held before.
        char out[17] = "";
        const int result = PrValidateProjectExpense(project_code, expense, out, 0, 0, period, nullptr);
        if (code) *code = fieldtext::trimmed(out);
        return result;
    }
    // Returns a copy of the text, since the next validation overwrites the record.
    static std::string last_message() { return PrLastValidation()->message; }
};

// The plain path: detail G1/1/LAB-01 gives segment 4000, the mask lays all four characters, and
// master 4000 exists. A positive result is the place of the group that mapped, counted from 1, so
// G1 gives 1 here and GB as second group gives 2 further down.
TEST_P(ProjectValidation, AnOpenProjectTakesAnyDetailCodeAndMapsIt)
{
    std::string code;
    EXPECT_EQ(validate("OPEN", "LAB-01", &code), 1);
    EXPECT_EQ(code, "4000");
}

TEST_P(ProjectValidation, ARestrictedProjectTakesOnlyItsListedCodes)
{
    project("RESTR", 'P', "G1");
    EXPECT_EQ(validate("RESTR", "LAB-01"), -12);
    EXPECT_EQ(last_message(), "proj_exp_bad");
    // The message arguments hold the project at its full 20 characters, padded with blanks.
    EXPECT_STREQ(PrLastValidation()->args[1], "RESTR               ");
    // The listing key is the project in 20 characters, the kind digit and the expense code in 20.
    seed_rows("[prvt.m]\nprvtkey_string\n" + seed_value(fieldtext::printed("%-20.20s2%-20.20s", "RESTR", "LAB-01")) +
              "\n");
    EXPECT_EQ(validate("RESTR", "LAB-01"), 1) << "an expense code is listed under kind 2";
}

TEST_P(ProjectValidation, EachFailedCheckGivesItsCodeAndMessage)
{
    project("SUSP", 'S', "G1");
    project("CLOSED", 'C', "G1");
    project("NOGRP", 'O', "XX");
    // SUSP and CLOSED share the result -7 and differ in the message alone, so both are compared.
    // XX is a group with no row of its own, unlike a blank group field, which gives 0 instead of
    // -3.
    struct Case {
        const char *project, *expense;
        int result;
        const char *message;
    } cases[] = {
        {"NOSUCH", "LAB-01", -1, "invalid_project"}, {"SUSP", "LAB-01", -7, "proj_suspended"},
        {"CLOSED", "LAB-01", -7, "no_posting"},      {"OPEN", "NOSUCH-1", -2, "invalid_expense"},
        {"OPEN", "LAB", -8, "exp_not_detail"},       {"NOGRP", "LAB-01", -3, "invalid_intg_code"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(validate(c.project, c.expense), c.result) << c.project << " " << c.expense;
        EXPECT_EQ(last_message(), c.message) << c.project << " " << c.expense;
    }
}

TEST_P(ProjectValidation, TheCodeMustBeActiveInThePeriodAndNotBeforeTheProjectPeriod)
{
    // The two periods are the ends of a range and not a list: 2503 lies between 2502 and 2504 and
    // passes, while 2501 and 2505 fall outside and give -9.
    seed_rows("[prer.m]\nprerkey_string,prerkey2_string,exp_rev_ind,active_periods\n"
              "LAB-01,GRPLAB,E,\"2502 2504\"\n");
    EXPECT_EQ(validate("OPEN", "LAB-01", nullptr, "2503"), 1);
    EXPECT_EQ(validate("OPEN", "LAB-01", nullptr, "2501"), -9);
    EXPECT_EQ(last_message(), "per_inactive");
    EXPECT_EQ(validate("OPEN", "LAB-01", nullptr, "2505"), -9);
    // The range is emptied again so that the refusals below can come from the project period and
    // from nothing else.
    seed_rows("[prer.m]\nprerkey_string,prerkey2_string,exp_rev_ind,active_periods\nLAB-01,GRPLAB,E,\n");
    // Posting into 2503 is now earlier than the project period 2504.
    set_key("PRPERIOD", "2504");
    EXPECT_EQ(validate("OPEN", "LAB-01", nullptr, "2503"), -11);
    EXPECT_EQ(last_message(), "bad_period");
    set_key("PRPERIOD", "");
    // An empty key is reported as a setup fault with its own result, and the first argument names
    // the key.
    EXPECT_EQ(validate("OPEN", "LAB-01", nullptr, "2503"), -10);
    EXPECT_STREQ(PrLastValidation()->args[0], "PRPERIOD");
}

TEST_P(ProjectValidation, AMissingAccountIsSkippedOrRefusedByTheMissingMode)
{
    // LAB-02 fails in G1 with 9999. The skipping modes go on to GB and its account 5000, hence
    // result 2; ERROR stops at G1 and leaves no code.
    project("TWO", 'O', "G1  GB");
    struct Case {
        const char *mode;
        int result;
        const char *code, *message;
    } cases[] = {
        {"SKIP", 2, "5000", ""},
        {"WARNSKIP", 2, "5000", "warn_inv_nlcode"},
        {"ERROR", -5, "", "invalid_nlcode"},
        {"", -6, "", "invalid_syskey"},
        {"OTHER", -6, "", "invalid_syskey"},
    };
    for (const Case &c : cases) {
        set_key("PRPOSTMISS", c.mode);
        // Without this, a message could be left over from the case before: the last two rows both
        // expect "invalid_syskey", so the second would pass even if its validation recorded
        // nothing.
        PrStoreValidation(&kNone);
        std::string code;
        EXPECT_EQ(validate("TWO", "LAB-02", &code), c.result) << c.mode;   // G1 maps LAB-02 to 9999
        EXPECT_EQ(code, c.code) << c.mode;
        EXPECT_EQ(last_message(), c.message) << c.mode;
    }
}

TEST_P(ProjectValidation, NoUsableGroupGivesNoCode)
{
    // Nothing mapped gives 0, not a negative result, and the message tells a blank group field
    // from groups that were tried in vain. The missing mode is ERROR here, so a group without a
    // detail does not count as a missing account.
    project("BLANK", 'O', "");
    std::string code = "x";
    EXPECT_EQ(validate("BLANK", "LAB-01", &code), 0);
    EXPECT_EQ(last_message(), "all_blank!");
    EXPECT_EQ(code, "");
    project("NOMAP", 'O', "G1");
    EXPECT_EQ(validate("NOMAP", "FEE-01"), 0) << "G1 has no detail for FEE-01";
    EXPECT_EQ(last_message(), "none_map_up!");
}

// Under a structure the mapping entry is only the mask the detail's segment
// goes through: a mask that marks no character lays none of it, and the code
// of dashes left is no account.
TEST_P(ProjectValidation, AMaskThatTakesNoCharacterMapsToNoAccount)
{
    // Each Z uses up one character of the segment without laying it, so 4000 runs out against
    // "ZZZZ" and the code keeps its four dashes. They are then looked up like an account and
    // refused under the mode ERROR.
    group("GZ", 7, "ZZZZ");
    seed_rows("[prid.m]\npridkey_string,segment\n" + seed_value(detail_key("GZ", 1, "LAB-01")) + ",4000\n");
    project("MASKZ", 'O', "GZ");
    std::string code = "x";
    EXPECT_EQ(validate("MASKZ", "LAB-01", &code), -5);
    EXPECT_EQ(last_message(), "invalid_nlcode");
    EXPECT_EQ(fieldtext::trimmed(PrLastValidation()->args[0]), "----");
    EXPECT_EQ(code, "");
    EXPECT_EQ(validate("OPEN", "LAB-01", &code), 1) << "the same detail through the mask \"XXXX\"";
    EXPECT_EQ(code, "4000");
}

TEST_P(ProjectValidation, TheMappedAccountMustBeOpenAndOfTheProjectsIndicator)
{
    master("4000", "Y");
    EXPECT_EQ(validate("OPEN", "LAB-01"), -13);
    EXPECT_EQ(last_message(), "code_suspended");
    // The reseeded row is no longer suspended and carries B, which clashes with the P of project
    // PL; the same row with P passes.
    master("4000", "", "B");
    project("PL", 'O', "G1", ",pl_balance", ",P");
    EXPECT_EQ(validate("PL", "LAB-01"), -4);
    EXPECT_EQ(last_message(), "bad_ind");
    master("4000", "", "P");
    EXPECT_EQ(validate("PL", "LAB-01"), 1);
}

TEST_P(ProjectValidation, AnExcludedAccountIsPassedOverOnlyWhenTheModeSkips)
{
    install({"DA0567"});
    FXForgetTable(TABLE_NLMAST);   // the master's extension groups follow the switch
    // The exclusion hits an account that does exist, so -14 is kept apart from the -5 of a missing
    // one. Under WARNSKIP validation passes on to GB, as it would for a missing account.
    seed_rows("[nlprx.m]\npost_code,project_rule\n4000,D\n");
    project("TWO", 'O', "G1  GB");
    set_key("PRPOSTMISS", "ERROR");
    EXPECT_EQ(validate("TWO", "LAB-01"), -14);
    EXPECT_EQ(last_message(), "map_gl_inv");
    set_key("PRPOSTMISS", "WARNSKIP");
    std::string code;
    EXPECT_EQ(validate("TWO", "LAB-01", &code), 2);
    EXPECT_EQ(code, "5000");
}

TEST_P(ProjectValidation, TheWarningLevelIsReportedForTheGroupThatMapped)
{
    project("WARN", 'O', "G1", ",warn_on_code", ",1");
    // A warning does not refuse the posting: the result is still the group's place, and the 37 is
    // found only in the record.
    EXPECT_EQ(validate("WARN", "LAB-01"), 1);
    EXPECT_EQ(PrLastValidationCode(), 37);
    EXPECT_EQ(last_message(), "warn_level");
}

TEST_P(ProjectValidation, AWrongKindWarnsOrIsPrevented)
{
    char out[17] = "";
    // LAB-01 is seeded as E and an R code is asked for. PREVENT turns the clash into -2, WARN lets
    // it through with a text on the screen, and a blank mode lets it through as well.
    EXPECT_EQ(PrValidateProjectExpenseMode("OPEN", "LAB-01", out, 0, 0, "2503", nullptr, 'R', "PREVENT"), -2);
    EXPECT_EQ(last_message(), "invalid_revenue");
    // Cleared so that the text found next must come from the WARN call.
    scr_log_clear();
    EXPECT_EQ(PrValidateProjectExpenseMode("OPEN", "LAB-01", out, 0, 0, "2503", nullptr, 'R', "WARN"), 1);
    EXPECT_GE(scr_log_find("is not a revenue code", 0), 0);
    EXPECT_EQ(PrValidateProjectExpenseMode("OPEN", "LAB-01", out, 0, 0, "2503", nullptr, 'R', ""), 1);
}

TEST_P(ProjectValidation, AttributesComeFromTheProjectAndTheCode)
{
    project("ATTR", 'O', "G1", ",prpjkey4_string,cost_centre", ",TYPEA,CC01");
    PrMappingAttributes a;
    PrDescribeProjectExpense("ATTR", "LAB-01", &a, nullptr);
    char text[64] = "";
    // Each call appends to the text. The numbers 0 and 10 add nothing, so the five fields make
    // 10+10+10+20+10 = 60 characters and fit the buffer of 64.
    for (int n : {1, 4, 6, 7, 9, 0, 10}) PrMappingAttribute(n, &a, text);
    EXPECT_EQ(std::string(text), fieldtext::printed("%-10s%-10s%-10s%-20s%-10s", "TYPEA", "CURRENT", "GRPLAB", "LAB",
                                                    "INT9"));
    // The same struct is used again on purpose: the type and group left by ATTR must be blanked
    // when neither code is found.
    PrDescribeProjectExpense("NOSUCH", "NOSUCH", &a, nullptr);
    EXPECT_STREQ(a.project, "NOSUCH              ") << "the codes are always filled";
    EXPECT_STREQ(a.project_type, "");
    EXPECT_STREQ(a.expense_group, "");
}

TEST_P(ProjectValidation, TheStatusAtADateComesFromTheHistoryUnlessTheCurrentOneIsAsked)
{
    // The status in force is that of the latest marked row dated on or before the day asked. For
    // 15/02/25 both UNMARKED and the row of project OTHER are later than EARLY and would win if
    // the mark or the project were ignored; 01/03/25 shows that the day itself counts.
    history("OPEN", "EARLY", "Y", "01/01/25");
    history("OPEN", "LATER", "Y", "01/03/25");
    history("OPEN", "UNMARKED", "", "01/02/25");
    history("OTHER", "ELSEWHERE", "Y", "01/02/25");
    PrMappingAttributes a;
    PrDescribeProjectExpense("OPEN", "LAB-01", &a, "15/02/25");
    EXPECT_EQ(fieldtext::trimmed(a.status), "EARLY") << "an unmarked row does not count";
    PrDescribeProjectExpense("OPEN", "LAB-01", &a, "01/03/25");
    EXPECT_EQ(fieldtext::trimmed(a.status), "LATER");
    PrDescribeProjectExpense("OPEN", "LAB-01", &a, "01/12/24");
    EXPECT_EQ(fieldtext::trimmed(a.status), "") << "no row in force";
    PrDescribeProjectExpense("OPEN", "LAB-01", &a, nullptr);
    EXPECT_EQ(fieldtext::trimmed(a.status), "CURRENT") << "no date: the current status";
    // With this key the current status is given even though a date is passed.
    set_key("PRCURRSTAT", "YES");
    PrDescribeProjectExpense("OPEN", "LAB-01", &a, "15/02/25");
    EXPECT_EQ(fieldtext::trimmed(a.status), "CURRENT");
}

TEST_P(ProjectValidation, ASegmentIsLaidIntoTheCodeThroughTheMask)
{
    // Parts of 2, 3 and 2 with their dashes make nine positions, and a mask character applies to
    // the position it stands at. X lays the next segment character, a dash leaves the position as
    // it was. In the last case Z uses up the first "Z" of the segment and X lays the second at the
    // third position, giving "--Z------".
    set_key("NLCODESTR", "2-3-2");
    struct Case {
        const char *code, *segment, *mask, *expected;
    } cases[] = {
        {"", "AB123", "XX-XXX---", "AB-123---"},
        {"", "AB-123", "XX-XXX---", "AB-123---"},
        {"AB-123---", "45", "------XXX", "AB-12345-"},
        {"", "A", "XXX", "A--------"},
        {"", "ZZ", "-ZXXX", "--Z------"},
    };
    for (const Case &c : cases) {
        char code[17];
        // The code goes in padded to 16 characters, so an empty one arrives as blanks and comes
        // out filled with dashes.
        std::snprintf(code, sizeof code, "%-16.16s", c.code);
        NlFormatCode(code, c.segment, c.mask);
        EXPECT_EQ(fieldtext::trimmed(code), c.expected) << c.segment << " " << c.mask;
    }
}

TEST_P(ProjectValidation, EveryProjectLineOfAShortCodeIsChecked)
{
    project("SUSP", 'S', "G1");
    // The first pair is good and the second is suspended, so a check that stopped after the first
    // would pass.
    seed_rows("[nlcode.m]\nshort_code,seq_no,account_0,account_1,account_2\nSC1,\"   1\",,,A100\n"
              "[nlcodepr.m]\nshort_code,seq_no,project_0,expense_0,project_1,expense_1\n"
              "SC1,\"   1\",OPEN,LAB-01,SUSP,LAB-01\n");
    EXPECT_EQ(NlValidateShortCodeProjects("SC1", nullptr, "03", "2025", "", 0, 0, "", 0), 0)
        << "the suspended project's line fails";
    EXPECT_EQ(last_message(), "proj_suspended");
    EXPECT_EQ(NlValidateShortCodeProjects("SC1", nullptr, "03", "2025", "", 0, 0, "", 2), -1)
        << "mode 2 validates only for its messages";
    // A blank pair is left out of the check and does not fail it. The year is now given with two
    // digits, where the calls above used four.
    seed_rows("[nlcodepr.m]\nshort_code,seq_no,project_0,expense_0,project_1,expense_1\n"
              "SC1,\"   1\",OPEN,LAB-01,,\n");
    EXPECT_EQ(NlValidateShortCodeProjects("SC1", nullptr, "03", "25", "", 0, 0, "", 0), 1);
    // Cleared so that the message found comes from the V call, which fails although the project
    // pair itself is good.
    scr_log_clear();
    EXPECT_EQ(NlValidateShortCodeProjects("SC1", nullptr, "03", "25", "V", 0, -1, "", 0), 0);
    EXPECT_GE(scr_log_find("pro_exp_vat", 0), 0);
    EXPECT_EQ(NlValidateShortCodeProjects("SC1", nullptr, "03", "25", "", 0, -1, "B", 0), 0)
        << "account A100 is of another company than B";
    // The two blank accounts before A100 do not count against company A.
    EXPECT_EQ(NlValidateShortCodeProjects("SC1", nullptr, "03", "25", "", 0, 0, "A", 0), 1);
}

// The purchase row check pops every finding up and logs it only when its flag
// asks: the flags must reach the validation in its own order (log, pop-up).
TEST_P(ProjectValidation, ThePurchaseRowCheckPopsUpAndLogsOnlyWhenAsked)
{
    set_key("POYEAR", "25");
    set_key("POPERIOD", "03");
    const std::string log_path = testco::system_log_path();
    struct Case {
        int flag;
        bool logged;
    } cases[] = {{0, false}, {-1, true}};
    for (const Case &c : cases) {
        scr_reset();
        scr_script_push("");
        scr_log_clear();
        // The log is a file that keeps growing, so just the text added after this point is
        // searched; an entry from an earlier case would otherwise be taken for this one's.
        const long before = testco::file_size(log_path);
        char code[17] = "";
        EXPECT_LT(PoNlValidateProject("NOPROJ4711", "LAB-01", code, nullptr, c.flag), 1);
        EXPECT_EQ(last_message(), "invalid_project");
        EXPECT_GE(scr_log_find("NOPROJ4711", 0), 0) << "flag " << c.flag << ": the finding pops up";
        EXPECT_EQ(testco::file_text_since(log_path, before).find("NOPROJ4711") != std::string::npos, c.logged)
            << "flag " << c.flag;
    }
}

// A TEST_P body runs only where its suite is instantiated, which this does for the two backends.
ORDFEED_ON_BOTH_BACKENDS(ProjectValidation);

}  // namespace
