// The inter-company details of a journal on both backends: the checks of
// companies, settings sections, phantom settings and the period window,
// in batch (the run log) and on the screen (pop-ups and the field the
// cursor goes to); the end of a posting period; the "ie_details" screen
// run with scripted keys; a journal's period set on every page.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "cwin.h"
#include "dbihdr.h"
#include "ddict.h"
#include "syskeys.h"
#include "iedetails.h"
#include "nluactfns.h"
#include "prdefaults.h"
#include "prrecs.h"
#include "fxrecs.h"
#include "journal_company.h"
#include "korel.h"
#include "syskeys_fake.h"

namespace {

using namespace journal_test;

// One row for each period, starting on the first of its month, such as MAIN,2026,03,MAIN,20260301.
// The rows go on into 2027, so that period 12 of 2026 also has a following period from which its
// end can be found.
std::string calendar_2026()
{
    std::string s = "[cecaldr.m]\ncalendar_code,cal_year,cal_period,date_calendar,start_date\n";
    char row[96];
    for (int year = 2025; year <= 2027; ++year)
        for (int month = 1; month <= 12; ++month) {
            std::snprintf(row, sizeof row, "MAIN,%d,%02d,MAIN,%d%02d01\n", year, month, year, month);
            s += row;
        }
    return s;
}

// The cases below fill this by position: status, target, source, clearing company, short name,
// phantom indicator, phantom company. The target comes before the source, and whatever is left out
// is blank.
struct Details {
    char status = 'S';
    const char *target = "", *source = "", *clearing = "", *short_name = "", *phantom = "", *phantom_co = "";
};

// The phantom indicator is held in approval_ind and the phantom company in approver, while the
// checks report them as phantom_ind and phantom_co. Zeroing the record first leaves the remaining
// fields, the account type among them, empty.
NljrnX extension(const Details &d)
{
    NljrnX x;
    std::memset(&x, 0, sizeof x);
    x.ie_status[0] = d.status;
    std::snprintf(x.orig_target_co, sizeof x.orig_target_co, "%s", d.target);
    std::snprintf(x.orig_source_co, sizeof x.orig_source_co, "%s", d.source);
    std::snprintf(x.iec_co, sizeof x.iec_co, "%s", d.clearing);
    std::snprintf(x.short_name, sizeof x.short_name, "%s", d.short_name);
    std::snprintf(x.approval_ind, sizeof x.approval_ind, "%s", d.phantom);
    std::snprintf(x.approver, sizeof x.approver, "%s", d.phantom_co);
    return x;
}

// The company of the details tests: AAA and BBB can exchange journals, PAA is a pseudo company,
// and BBB is the one whose directory the tests run in. The page starts in period 03 with no
// project installed.
class IeDetails : public JournalCompany {
protected:
    NlJournalPage page{};

    void SetUp() override
    {
        JournalCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        testco::seed_rows(calendar_2026());
        // The key names the calendar to use, so its value has to be the code of the rows just
        // seeded.
        testco::set_key("FINPERCAL", "MAIN");
        // ABC is the short name that valid details use. Its SRCJOURNAL of 7 gives the days that
        // the period window test adds to the end of the period.
        write_settings("[ABC]\nDESCRIPTION=\"Recharge\"\nSRCJOURNAL=\"7\"\n");
        put_ie_company("AAA", 'N', "", "north", "T1");
        put_ie_company("BBB", 'N', "", "company", "T2");   // the working directory's name is "company"
        // The indicator is in lower case here and has to count as pseudo all the same.
        put_ie_company("PAA", 'y', "", "");
        // With no project installed the extended functions are off; a test that needs them
        // installs DA0582 itself.
        projects.install({});
        NlJournalClearPage(&page);
        std::strcpy(page.head.posting_period, "03");
        scr_script_push("");
        scr_log_clear();
    }
    // The transfer settings file of the company's common directory.
    static void write_settings(const std::string &text)
    {
        // Opening the file for output empties it, so a call replaces all sections. The temporary
        // stream is closed at the end of the statement, before the code under test reads the
        // settings.
        std::ofstream(rmc(evalpath(CeFilesDir(), "trans.ini"))) << text;
    }
    void TearDown() override
    {
        // The environment outlives a test, so a date set by one would otherwise carry over to the
        // next in the same process.
        unsetenv("ORDFEED_DATE");
        FileCloseAllSlots();
        NominalCompany::TearDown();
    }
};

TEST_P(IeDetails, ChecksRefuseWhatCannotBeSentAndSayWhere)
{
    // Every row is refused for one reason, with the pop-up and the field expected for it. The
    // phantom rows cover 'Y' with no companies given, 'Y' beside a clearing company, 'N' beside a
    // phantom company, and a phantom company that is a pseudo one.
    const struct {
        Details d;
        char kind;
        const char *id, *field;
    } cases[] = {
        {{'S', "AAA", "BBB"}, 'O', "ie_opening_bal", "orig_target_co"},
        {{'S', "ZZZ", "BBB"}, ' ', "ie_invalid_comp", "orig_target_co"},
        {{'S', "PAA", "BBB"}, ' ', "ie_musnt_be_pseudo", "orig_target_co"},
        {{'S', "AAA", "ZZZ"}, ' ', "ie_invalid_comp", "orig_source_co"},
        {{'S', "AAA", "AAA"}, ' ', "ie_source_not_in_c2", "orig_source_co"},
        {{'T', "", "PAA"}, ' ', "ie_musnt_be_pseudo", "orig_source_co"},
        {{'S', "AAA", "BBB", "PAA"}, ' ', "ie_musnt_be_pseudo", "iec_co"},
        {{'S', "AAA", "BBB", "", "QQQ"}, ' ', "shortname_not_found", "short_name"},
        {{'S', "", "", "", "", "Y"}, ' ', "ie_only_phantom", "phantom_ind"},
        {{'S', "AAA", "BBB", "BBB", "", "Y"}, ' ', "phantom_ind_Y", "iec_co"},
        {{'S', "", "", "", "", "N", "AAA"}, ' ', "phantom_ind_N", "phantom_co"},
        {{'S', "", "", "", "", "", "PAA"}, ' ', "ie_musnt_be_pseudo", "phantom_co"},
    };
    for (const auto &c : cases) {
        // All cases use the same page, so the kind is set again in each round; the 'O' of the
        // first row would otherwise stay for the rest.
        page.journal_kind[0] = c.kind;
        NljrnX x = extension(c.d);
        scr_log_clear();
        EXPECT_EQ(IeCheckDetails(&page, &x, 0), 0) << c.id;
        // The colon closes the id, so that a longer id beginning with the same letters is not
        // taken for it.
        EXPECT_GE(scr_log_find((std::string("POPUP ") + c.id + ":").c_str(), 0), 0) << c.id;
        EXPECT_STREQ(IeDetailsFailedField(), c.field) << c.id;
    }
}

TEST_P(IeDetails, BatchChecksWriteToTheRunLogWithoutPopUps)
{
    NljrnX x = extension({'S', "AAA", "BBB", "", "QQQ"});
    // The size of the log before the check limits the search below to what this check wrote. The
    // last argument 1 of IeCheckDetails means batch, where a refusal still returns 0 but is
    // reported in the log.
    const long at = log_size();
    EXPECT_EQ(IeCheckDetails(&page, &x, 1), 0);
    EXPECT_EQ(scr_log_find("POPUP", 0), -1);
    EXPECT_STREQ(IeDetailsFailedField(), "") << "no cursor in batch";
    EXPECT_NE(log_since(at).find("QQQ is not in the settings file"), std::string::npos) << log_since(at);
}

TEST_P(IeDetails, SourceIsThisDirectorysCompanyWhenLeftBlank)
{
    // The check writes the default source into the caller's record even though it goes on to
    // return 0, so a refused record may come back changed.
    NljrnX x = extension({'S', "ZZZ", ""});
    EXPECT_EQ(IeCheckDetails(&page, &x, 1), 0);
    EXPECT_EQ(text(x.orig_source_co), "BBB") << "filled before the target was refused";
    // BBB now belongs to another directory, so no company matches the working directory and there
    // is no source to fill in.
    put_ie_company("BBB", 'N', "", "elsewhere");
    NljrnX none = extension({'S', "AAA", ""});
    EXPECT_EQ(IeCheckDetails(&page, &none, 0), 0);
    EXPECT_GE(scr_log_find("POPUP ie_no_def_source:", 0), 0);
    EXPECT_STREQ(IeDetailsFailedField(), "orig_source_co");
}

TEST_P(IeDetails, JournalWithinTheCompanyPassesAndTakesNoAccountType)
{
    NljrnX x = extension({'S'});
    // A type left from earlier details must not survive, because the key of the control accounts
    // can be built from it.
    std::strcpy(x.account_type, "OLD");
    EXPECT_EQ(IeCheckDetails(&page, &x, 0), 1);
    EXPECT_EQ(text(x.account_type), "") << "no company read";
    // A received journal passes without a target. Its account type is that of BBB, T2.
    NljrnX received = extension({'T', "", "BBB", "", "ABC"});
    EXPECT_EQ(IeCheckDetails(&page, &received, 0), 1);
    EXPECT_EQ(text(received.account_type), "T2") << "the source's for a received journal";
}

TEST_P(IeDetails, PeriodEndIsTheDayBeforeTheNextPeriod)
{
    // Period 04 starts on 01/04/26, so period 03 ends on 31/03/26. The current period is 05. Kind
    // 'O' ignores the period passed and ends the day before 01/01/26. A result of 0 means there is
    // no end to give, as for period 06, or for kind 'N' even in period 01.
    EXPECT_EQ(IePeriodEnd(" ", "03"), datchk("31/03/26"));
    EXPECT_EQ(IePeriodEnd(" ", ""), datchk("31/05/26")) << "blank: the current period";
    EXPECT_EQ(IePeriodEnd("O", "07"), datchk("31/12/25")) << "opening balances: period 00";
    EXPECT_EQ(IePeriodEnd(" ", "06"), 0) << "after the current period";
    EXPECT_EQ(IePeriodEnd("N", "01"), 0) << "next year's";
}

TEST_P(IeDetails, PeriodOutsideItsWindowIsRefusedWithTheExtendedFunctions)
{
    // SetUp put the page in period 03. Its end and the 7 days of section ABC give 07/04/26, and
    // the date set here is later. The cursor goes to the short name, the field that selects the
    // section.
    setenv("ORDFEED_DATE", "15/05/26", 1);
    NljrnX x = extension({'S', "AAA", "BBB", "", "ABC"});
    projects.install({"DA0582"});
    EXPECT_EQ(IeCheckDetails(&page, &x, 0), 0) << "31/03 + 7 days is before 15/05";
    EXPECT_GE(scr_log_find("POPUP invalid_period:", 0), 0);
    EXPECT_STREQ(IeDetailsFailedField(), "short_name");
}

TEST_P(IeDetails, NewJournalOnTheScreenStartsAsSourceWithoutPhantom)
{
    NljrnX x;
    std::memset(&x, 0, sizeof x);
    std::strcpy(page.head.description, "Recharge");
    // The keys type ZZZ as the target, check it with F8, close the pop-up with RETURN, empty the
    // field with a bare "=" and accept with F9. The record starts as zeros, so the status and the
    // phantom indicator seen afterwards come from the screen.
    scr_script_push("=ZZZ,F8,RETURN,=,F9");
    EXPECT_EQ(IeDetailsScreen("jnl", "J000000001", &page, &x), 1);
    EXPECT_GE(scr_log_find("FIELD ie_details.ie_status=Source company", 0), 0);
    EXPECT_GE(scr_log_find("POPUP ie_invalid_comp:", 0), 0) << "F8 checked the target typed";
    EXPECT_EQ(text(x.ie_status), "S");
    EXPECT_EQ(text(x.approval_ind), "N");
    EXPECT_EQ(text(x.original_journal), "J000000001");
    EXPECT_EQ(text(x.orig_source_co), "BBB");
    EXPECT_EQ(text(page.head.description), "Recharge") << "no target: no companies in the description";

    NljrnX kept;
    std::memset(&kept, 0, sizeof kept);
    // A target is typed before F1, so the test shows that typed values reach the caller's record
    // on acceptance and not while they are entered.
    scr_script_push("=AAA,F1");
    EXPECT_EQ(IeDetailsScreen("jnl", "J000000002", &page, &kept), 0);
    EXPECT_EQ(text(kept.ie_status), "") << "F1 leaves the records as they were";
    EXPECT_EQ(text(kept.orig_target_co), "");
}

TEST_P(IeDetails, ControlLineWarningAndTheSettingsQuestions)
{
    // The result 1 means go on. The user is asked when the line has an indicator and IE_INSTAL is
    // set; then F1 gives 0 and F9 gives 1.
    EXPECT_EQ(IeControlLineWarning(""), 1);
    EXPECT_EQ(IeControlLineWarning("C"), 1) << "without the inter-company functions";
    testco::set_key("IE_INSTAL", "YES");
    scr_script_push("F1");
    EXPECT_EQ(IeControlLineWarning("C"), 0);
    scr_script_push("F9");
    EXPECT_EQ(IeControlLineWarning("C"), 1);
    // The values are in lower case, and DEF has no TARGETPROJ of its own.
    write_settings("[ABC]\nJOURNAMEND=\"n\"\nTARGETPROJ=\"y\"\n[DEF]\nJOURNAMEND=\"y\"\n");
    projects.install({"DA0582"});
    // Amendment is barred when two things meet, a received journal and a JOURNAMEND of "n". The
    // two cases after this one each take one of them away and get 0.
    NljrnX received = extension({'T', "", "", "", "ABC"});
    EXPECT_EQ(IeJournalNoAmend(&received), 1);
    NljrnX sent = extension({'S', "", "", "", "ABC"});
    EXPECT_EQ(IeJournalNoAmend(&sent), 0) << "only a received journal";
    NljrnX other = extension({'T', "", "", "", "DEF"});
    EXPECT_EQ(IeJournalNoAmend(&other), 0);
    EXPECT_EQ(IeTargetProjectAllowed(&sent), 1);
    EXPECT_EQ(IeTargetProjectAllowed(&other), 1) << "DEF takes TARGETPROJ from the section before it";
}

TEST_P(IeDetails, JournalPeriodSetOnEveryPage)
{
    put_journal("J000000005", {{"1000-100", 5.0}, {"2000-100", -5.0}});
    // The second page is written by hand under page number 1, so that a change that stopped after
    // page 0 would show in the loop below.
    NlJournalPage second;
    NlJournalClearPage(&second);
    NlJournalPageKey(second.head.journal_key, "J000000005", 1);
    std::strcpy(second.head.posting_period, "03");
    ASSERT_TRUE(NljrnWrite(&second, 2));
    EXPECT_EQ(IeSetJournalPeriod("J000000005", "N", "04"), 0) << "pages changed";
    for (const NlJournalPage &p : journal_pages("J000000005")) {
        EXPECT_EQ(text(p.head.posting_period), "04");
        EXPECT_EQ(text(p.journal_kind), "N");
    }
    EXPECT_EQ(journal_pages("J000000005").size(), 2u);
    // Repeating the call with the same kind and period tells the two results apart: 0 after a
    // change, 1 when the pages already agree.
    EXPECT_EQ(IeSetJournalPeriod("J000000005", "N", "04"), 1) << "nothing left to change";
}

// Adds users with authorising limits, a posting account and an open validation context to the
// company of the details tests. The page's total is what the users' limits are compared with.
class ProjectDefaults : public IeDetails {
protected:
    NlValCtx ctx{};

    void SetUp() override
    {
        IeDetails::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // The arguments are the user, the next one to authorise and the limit. The clerk stops at
        // 100 and passes on to super, whose -1 lets a journal of 5000 through. The outsider also
        // has -1 but does not stand above the clerk.
        put_user("clerk", "super", 100);
        put_user("super", "super", -1);
        put_user("outsider", "outsider", -1);
        put_master("1000-100");
        projects.install({"DA0594"});
        int sysdir = -1;
        AOpen("sysdir.m", "sysdir.m", DBI_MODE_ENQUIRY, 0, &sysdir, 0, 0);
        ASSERT_EQ(NlValOpen(sysdir, &ctx, 0), 0);
        if (sysdir >= 0) dbi_close(sysdir, 0);
        // A total of 50 is within the clerk's limit of 100; a test that needs a larger journal
        // raises it.
        page.head.debit_total = page.head.credit_total = 50;
    }
    void TearDown() override
    {
        // The context is closed before the base class closes the file slots and takes the company
        // down.
        NlValClose(&ctx);
        IeDetails::TearDown();
    }
};

TEST_P(ProjectDefaults, AuthoriserOfferedIsTheUserOrTheFirstAboveWithinTheValue)
{
    NljrnX x;
    std::memset(&x, 0, sizeof x);
    // F9 straight away accepts the name the screen offers. That is the clerk for a total of 50;
    // with 5000 in the second half the search moves up to super.
    scr_script_push("F9");
    EXPECT_EQ(PrDefaultsScreen("jnl", &page, &x, &ctx, "clerk", 0), 1);
    EXPECT_EQ(text(x.authoriser), "clerk");
    EXPECT_EQ(text(x.authoriser_name), "Name of clerk");
    EXPECT_GE(scr_log_find("FIELD pr_defaults.authoriser=clerk", 0), 0);

    NljrnX above;
    std::memset(&above, 0, sizeof above);
    page.head.debit_total = 5000;
    scr_script_push("F9");
    EXPECT_EQ(PrDefaultsScreen("jnl", &page, &above, &ctx, "clerk", 0), 1);
    EXPECT_EQ(text(above.authoriser), "super") << "above the clerk's limit";
}

TEST_P(ProjectDefaults, AuthoriserWhoMayNotAuthoriseTheValueIsRefused)
{
    NljrnX x;
    std::memset(&x, 0, sizeof x);
    // The first F9 is refused and the screen stays open. RETURN closes the pop-up, then the second
    // name is typed and accepted.
    scr_script_push("=nobody,F9,RETURN,=super,F9");
    EXPECT_EQ(PrDefaultsScreen("jnl", &page, &x, &ctx, "clerk", 0), 1);
    EXPECT_GE(scr_log_find("POPUP invalid_auth:", 0), 0);
    EXPECT_EQ(text(x.authoriser), "super");
    EXPECT_EQ(text(x.authoriser_name), "Name of super");
    EXPECT_EQ(PrDefaultsCheck(&page, &x, &ctx), 1);
}

TEST_P(ProjectDefaults, AuthorisedJournalOffersOnlyWithdrawalToThoseWhoMayAuthoriseIt)
{
    NljrnX x;
    std::memset(&x, 0, sizeof x);
    // With authorised_by and auth_date filled in below, the screen treats the journal as
    // authorised and no longer lets the defaults be edited.
    std::strcpy(x.authoriser, "clerk");
    std::strcpy(x.authorised_by, "clerk");
    std::strcpy(x.auth_date, "01/05/26");
    // F9 and F2 are refused as keys. F8 is accepted as a key, but the withdrawal is turned down
    // for this user; RETURN closes the pop-up and F1 leaves.
    scr_script_push("F9,F2,F8,RETURN,F1");
    EXPECT_EQ(PrDefaultsScreen("jnl", &page, &x, &ctx, "outsider", 0), 0);
    EXPECT_GE(scr_log_find("REFUSED F9", 0), 0) << "only F1 and F8";
    EXPECT_GE(scr_log_find("REFUSED F2", 0), 0);
    EXPECT_GE(scr_log_find("POPUP cannot_deauth:", 0), 0);
    EXPECT_EQ(text(x.authorised_by), "clerk") << "the authorisation stays";

    // The outsider's pop-up is still in the log and would make the check for its absence fail.
    scr_log_clear();
    // The withdrawal goes into the record as soon as F8 is pressed and stays there although F1
    // then leaves with 0. A caller cannot take 0 to mean that nothing changed.
    scr_script_push("F8,F1");
    EXPECT_EQ(PrDefaultsScreen("jnl", &page, &x, &ctx, "super", 0), 0);
    EXPECT_EQ(scr_log_find("POPUP cannot_deauth:", 0), -1);
    EXPECT_EQ(text(x.authorised_by), "");
    EXPECT_EQ(text(x.auth_date), "");
    EXPECT_EQ(text(x.modifier), "super");
    EXPECT_EQ(text(x.modifier_name), "Name of super");
    EXPECT_EQ(text(x.modify_date), std::string(Getsysdate()));
}

TEST_P(ProjectDefaults, PostingCodeDefaultMustBeOnFile)
{
    projects.install({"DA0594", "DA0582"});
    NljrnX x;
    std::memset(&x, 0, sizeof x);
    std::strcpy(x.authoriser, "clerk");
    // This code was not put into the master table, while 1000-100 was added by SetUp.
    std::strcpy(x.def_post_code, "7777-777");
    EXPECT_EQ(PrDefaultsCheck(&page, &x, &ctx), 0);
    EXPECT_GE(scr_log_find("POPUP account_not_found:", 0), 0);
    EXPECT_EQ(text(x.def_post_code), "") << "the refused code is cleared";
    std::strcpy(x.def_post_code, "1000-100");
    EXPECT_EQ(PrDefaultsCheck(&page, &x, &ctx), 1);
    NlJournalMessages messages("ie_details");
    // PrDefaultsShow fills fields of a form that is already open, so the test opens and closes it
    // around the call. The description logged is the one on the account's master row.
    openform("pr_defaults");
    PrDefaultsShow(&x, &ctx);
    closform("pr_defaults");
    EXPECT_GE(scr_log_find("FIELD pr_defaults.def_post_code_desc=master 1000-100", 0), 0);
}

// The project, expense and target-project defaults under the extended
// inter-company functions, with projects in use.
class ProjectCodeDefaults : public ProjectDefaults {
protected:
    void SetUp() override
    {
        ProjectDefaults::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        projects.install({"DA0582"});
        testco::set_key("PR_INSTAL", "YES");
        testco::set_key("IE_INSTAL", "YES");
        // LAB is a group code and LAB-01 a detail code below it; CLOSED has status C and P1 status
        // O. The browses therefore have a row to leave out as well as one to offer.
        testco::seed_rows("[prer.m]\nprerkey_string,prerkey2_string,exp_rev_ind,description\n"
                          "LAB,GRPLAB,E,Labour\nLAB-01,GRPLAB,E,Fitters\n"
                          "[prpj.m]\nprpjkey_string,post_status,description\n"
                          "CLOSED,C,Closed one\nP1,O,Project one\n");
        // The group-wide project tables are not made with a company.
        for (int file : {TABLE_PRPJ_596, TABLE_PRPJX1_597}) {
            const std::string table = path(file);
            // The result of the drop is ignored, as the table may not exist yet. The creation is
            // asserted, because put_global_project writes to both tables.
            dbi_drop(table.c_str(), 0, 0);
            ASSERT_EQ(dbi_create_layout(table.c_str(), db_layout_for(FileName(file))), NOERROR) << table;
        }
        write_settings("[ABC]\nDESCRIPTION=\"Recharge\"\nTARGETPROJ=\"y\"\n"
                       "[NTP]\nDESCRIPTION=\"No target projects\"\nTARGETPROJ=\"n\"\n");
        // The defaults built below are for target company AAA, so G1 belongs to the target, G2 to
        // another company and G3 to none.
        put_global_project("G1", "Group one", "AAA");
        put_global_project("G2", "Group two", "CCC");
        put_global_project("G3", "Nobody's", "");
    }
    // A project of the group-wide table with its owning company.
    static void put_global_project(const char *code, const char *description, const char *owner)
    {
        // A group project is two rows under one code, blank-filled to twenty characters: the
        // description in one table and the owner in the other.
        PrpjRec p;
        std::memset(&p, 0, sizeof p);
        std::snprintf(p.prpjkey_string, sizeof p.prpjkey_string, "%-20.20s", code);
        std::snprintf(p.description, sizeof p.description, "%s", description);
        testco::put_row(path(TABLE_PRPJ_596), &p, sizeof p, p.prpjkey_string);
        Prpjx1Rec x;
        std::memset(&x, 0, sizeof x);
        std::snprintf(x.key_text, sizeof x.key_text, "%-20.20s", code);
        std::snprintf(x.owning_company, sizeof x.owning_company, "%s", owner);
        testco::put_row(path(TABLE_PRPJX1_597), &x, sizeof x, x.key_text);
    }
    NljrnX defaults(const char *project, const char *expense, const char *post_code, const char *target_project = "",
                    const char *short_name = "ABC")
    {
        // The companies are a valid pair, target AAA and source BBB, so a refusal comes from the
        // defaults under test.
        NljrnX x = extension({'S', "AAA", "BBB", "", short_name});
        std::snprintf(x.def_project, sizeof x.def_project, "%s", project);
        std::snprintf(x.def_expense, sizeof x.def_expense, "%s", expense);
        std::snprintf(x.def_post_code, sizeof x.def_post_code, "%s", post_code);
        std::snprintf(x.def_target_project, sizeof x.def_target_project, "%s", target_project);
        return x;
    }
};

TEST_P(ProjectCodeDefaults, EachDefaultIsCheckedAndARefusedOneCleared)
{
    // A posting code cannot stand beside a project or an expense code, and of the two it is the
    // posting code that is cleared. G2 exists but belongs to CCC and not to the target AAA; it is
    // refused and yet keeps its text.
    const struct {
        NljrnX x;
        const char *popup, *field;
        bool cleared;
    } cases[] = {
        {defaults("NOPE", "", ""), "project_not_on_file", "def_project", true},
        {defaults("P1", "NOPE-1", ""), "exp_not_on_file", "def_expense", true},
        {defaults("P1", "", "1000-100"), "error_proj_exp", "def_post_code", true},
        {defaults("", "LAB-01", "1000-100"), "error_proj_exp", "def_post_code", true},
        {defaults("", "", "", "NOPE"), "project_not_on_file", "def_target_project", true},
        {defaults("", "", "", "G2"), "not_owning_company", "def_target_project", false},
    };
    for (const auto &c : cases) {
        // The check clears a refused code in the record it is given, so it works on a copy of the
        // constant case.
        NljrnX x = c.x;
        scr_log_clear();
        EXPECT_EQ(PrDefaultsCheck(&page, &x, &ctx), 0) << c.popup;
        EXPECT_GE(scr_log_find((std::string("POPUP ") + c.popup + ":").c_str(), 0), 0) << c.popup;
        const char *value = std::string(c.field) == "def_project"   ? x.def_project
                            : std::string(c.field) == "def_expense" ? x.def_expense
                            : std::string(c.field) == "def_post_code" ? x.def_post_code
                                                                      : x.def_target_project;
        EXPECT_EQ(text(value).empty(), c.cleared) << c.popup;
    }
    // A project with an expense code passes, and so does a posting code alone. G3 passes because
    // it has no owner, and G2, refused above, passes under NTP, whose TARGETPROJ is "n".
    const NljrnX valid[] = {
        defaults("P1", "LAB-01", ""), defaults("", "", "1000-100"), defaults("", "", "", "G1"),
        defaults("", "", "", "G3"), defaults("", "", "", "G2", "NTP"),
    };
    for (NljrnX x : valid) EXPECT_EQ(PrDefaultsCheck(&page, &x, &ctx), 1) << text(x.def_target_project);
}

TEST_P(ProjectCodeDefaults, DescriptionsShownFromTheirTables)
{
    NljrnX x = defaults("P1", "LAB-01", "", "G1");
    NlJournalMessages messages("ie_details");
    openform("pr_defaults");
    PrDefaultsShow(&x, &ctx);
    closform("pr_defaults");
    EXPECT_GE(scr_log_find("FIELD pr_defaults.def_project_desc=Project one", 0), 0);
    EXPECT_GE(scr_log_find("FIELD pr_defaults.def_expense_desc=Fitters", 0), 0);
    EXPECT_GE(scr_log_find("FIELD pr_defaults.def_target_desc=Group one", 0), 0);

    PrpjRec row;
    EXPECT_EQ(PrShowGlobalProjectDesc(&row, "G2", 0, 0), 1);
    EXPECT_EQ(text(row.description), "Group two");
    // P1 is in the company's own project table, not in the group-wide one. The row still holds
    // "Group two" from the call before, so the failed lookup has to blank it.
    EXPECT_EQ(PrShowGlobalProjectDesc(&row, "P1", 0, 0), 0) << "a project of this company only";
    EXPECT_EQ(text(row.description), "");
}

TEST_P(ProjectCodeDefaults, BrowsesFillTheProjectAndTheExpenseCode)
{
    NljrnX x = defaults("", "", "");
    // F2 on the project offers open projects only (P1, not CLOSED); then
    // F2 on the expense code offers detail codes only (LAB-01, not LAB).
    scr_script_push("F2,F9,DOWN,F2,F9,F9");
    // In the keys above, the first F9 takes the project from its browse, the second takes the
    // expense code, and the last accepts the screen.
    EXPECT_EQ(PrDefaultsScreen("jnl", &page, &x, &ctx, "clerk", 0), 1);
    EXPECT_EQ(text(x.def_project), "P1");
    EXPECT_EQ(text(x.def_expense), "LAB-01");
    EXPECT_EQ(PrDefaultsCheck(&page, &x, &ctx), 1);

    // The target project, the fourth field of a source journal with a
    // target, has no browse.
    scr_log_clear();
    // Three times DOWN moves from the first field to the fourth. RETURN closes the pop-up, and F9
    // then accepts the screen as it stands.
    scr_script_push("DOWN,DOWN,DOWN,F2,RETURN,F9");
    EXPECT_EQ(PrDefaultsScreen("jnl", &page, &x, &ctx, "clerk", 0), 1);
    EXPECT_GE(scr_log_find("POPUP no_browse:", 0), 0);
}

// A derived fixture does not take over the tests of its base, so the three suites are each
// instantiated by name.
ORDFEED_ON_BOTH_BACKENDS(IeDetails);
ORDFEED_ON_BOTH_BACKENDS(ProjectCodeDefaults);
ORDFEED_ON_BOTH_BACKENDS(ProjectDefaults);

}  // namespace
