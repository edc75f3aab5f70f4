// The authorisation of held journals on both backends: who may release a
// journal, the checks of its lines and totals, disputed lines, the page
// marked authorised in one transaction, a page held by another process,
// and the log of each attempt.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "cerecs.h"
#include "cwin.h"
#include "journal_company.h"
#include "nljrnauth.h"
#include "nluactfns.h"
#include "prjournal.h"
#include "prpost.h"
#include "row_holder.h"
#include "syskeys_fake.h"

namespace {

using namespace journal_test;

// What a test varies about the authorisation state of a journal. The defaults describe one that is
// awaiting release: held with H, clerk named as authoriser and nobody yet recorded as having
// released it, so a case changes just the field it is about.
struct Ext {
    std::string authoriser = "clerk";
    std::string hold = "H";
    std::string authorised_by;
    // An index into the page's line arrays, counted from NlJournalSlotRange().first rather than
    // from the line number; -1 means no line is flagged.
    int error_slot = -1;   // a line carrying the error flag
};

// A held journal of one page with its authorisation columns.
void put_held(const std::string &number, const std::vector<JournalLine> &lines, const Ext &e,
              void (*change)(NlJournalPage &) = nullptr)
{
    // The page has to exist before change_ext can read it back. put_journal works out the totals
    // first and calls this lambda afterwards, and change runs last within it, so a case can
    // override a total, the hold or a line.
    put_journal(number, lines, [&](NlJournalPage &page) {
        std::snprintf(page.head.hold_indicator, sizeof page.head.hold_indicator, "%s", e.hold.c_str());
        std::snprintf(page.journal_date2, sizeof page.journal_date2, "%s", "10/03/26");
        if (change) change(page);
    });
    change_ext(number, [&](NlJournalPage &, NljrnX &ext) {
        std::snprintf(ext.authoriser, sizeof ext.authoriser, "%s", e.authoriser.c_str());
        std::snprintf(ext.authorised_by, sizeof ext.authorised_by, "%s", e.authorised_by.c_str());
        if (e.error_slot >= 0) ext.error_flag[e.error_slot][0] = 'E';
    });
    // The page was read for change and rewritten under the same 2; it is let go here so that the
    // code under test meets a free row.
    NljrnUnlock(2);
}

struct Read {
    NlJournalPage page;
    NljrnX ext;
};

Read read_back(const std::string &number)
{
    // The function returns a value, so a failed read can only be a non-fatal EXPECT: the test is
    // marked failed and the caller still goes on with the result. Just page 0 is read.
    Read r;
    std::memset(&r.ext, 0, sizeof r.ext);
    char key[16];
    NlJournalPageKey(key, number.c_str(), 0);
    EXPECT_TRUE(NljrnReadX(&r.page, &r.ext, 0, 3, 'D', 1, key)) << number;
    return r;
}

// put_journal adds up absolute amounts by sign, so these lines give a debit total of 100 and a
// credit total of 100: balanced, and with a value.
const std::vector<JournalLine> kBalanced = {{"1000-100", 100.0}, {"2000-100", -100.0}};

class JournalAuthorisation : public JournalCompany {
protected:
    // Shared by the checks in a case. It starts zeroed because gtest runs TearDown, which closes
    // it, even when SetUp stopped before open_context.
    NlValCtx ctx{};

    void SetUp() override
    {
        JournalCompany::SetUp();
        // Returning early from the base SetUp does not end this one, so a skipped or failed
        // company must be tested for before anything is written to it.
        if (IsSkipped() || HasFatalFailure()) return;
        // Both accounts of kBalanced go on file. 7777-777 is left out on purpose and serves as the
        // invalid account.
        for (const char *code : {"1000-100", "2000-100"}) put_master(code);
        // The clerk answers to super, and the other two are their own managers. Super and outsider
        // carry the same limit, so when one is allowed and the other refused on a clerk's journal,
        // it is the manager link that decides.
        put_user("clerk", "super", 1000);
        put_user("super", "super", -1);
        put_user("outsider", "outsider", -1);
        projects.install({"DA0594", "DA0583"});
        open_context();
        scr_script_push("");
        // Searches of the log should find only what the case itself causes, not traces of the
        // setup.
        scr_log_clear();
    }
    void open_context()
    {
        // Also called in mid-case once the connections have been lost, so the old contents are
        // wiped before opening. The sysdir channel is needed only while NlValOpen runs and is
        // closed straight after.
        std::memset(&ctx, 0, sizeof ctx);
        int sysdir = -1;
        AOpen("sysdir.m", "sysdir.m", DBI_MODE_ENQUIRY, 0, &sysdir, 0, 0);
        ASSERT_EQ(NlValOpen(sysdir, &ctx, 0), 0);
        if (sysdir >= 0) dbi_close(sysdir, 0);
    }
    void TearDown() override
    {
        // The context is closed while the file slots are still open, and the company is taken down
        // last.
        NlValClose(&ctx);
        FileCloseAllSlots();
        NominalCompany::TearDown();
    }
    int authorise(const char *user, const std::string &number)
    {
        return NlAuthoriseJournal(user, number.c_str(), &ctx);
    }
    bool refusal_shown(const char *reason_id)
    {
        // Never used by name: it is alive so that fmsg finds its texts in the journal_authorise
        // set. The log is not cleared here, so an earlier refusal in the same case would also
        // count.
        NlJournalMessages messages("journal_authorise");
        return scr_log_find("POPLIST", 0) >= 0 && scr_log_find(fmsg(reason_id, 0), 0) >= 0;
    }
    void put_text(const std::string &number, int line, bool disputed)
    {
        CegtextRow r;
        std::memset(&r, 0, sizeof r);
        std::snprintf(r.key_text, sizeof r.key_text, "NL001 %-10.10s%-10.10s%4d%-16.16s", number.c_str(), "", line, "");
        std::snprintf(r.text_1, sizeof r.text_1, "%s", "a note");
        // Without these two fields the row is an ordinary note, which must not count as a dispute.
        if (disputed) {
            std::snprintf(r.dispute_reason, sizeof r.dispute_reason, "%s", "WR");
            std::snprintf(r.dispute_date, sizeof r.dispute_date, "%s", "01/03/26");
        }
        testco::put_row(path(TABLE_CEGTEXT), &r, sizeof r, r.key_text);
    }
};

TEST_P(JournalAuthorisation, HeldWithABlankAuthoriserIsNotAwaitingAuthorisation)
{
    Ext blank_authoriser;
    blank_authoriser.authoriser = "";
    put_held("J000000001", kBalanced, blank_authoriser);
    EXPECT_EQ(authorise("clerk", "J000000001"), NLA_NOT_AWAITING);
    EXPECT_LT(scr_log_find("POPLIST", 0), 0) << "no message";
    EXPECT_EQ(NlJournalAwaitingAuth("J000000001"), 0);
    EXPECT_EQ(text(read_back("J000000001").page.head.hold_indicator), "H");

    // The reverse of the first half: an authoriser is named but the hold is blank. Both are needed
    // before a journal awaits authorisation.
    Ext not_held;
    not_held.hold = "";
    put_held("J000000002", kBalanced, not_held);
    EXPECT_EQ(authorise("clerk", "J000000002"), NLA_NOT_AWAITING);
}

TEST_P(JournalAuthorisation, BalancedJournalIsReleasedAndMarkedWithItsAuthoriser)
{
    put_held("J000000003", kBalanced, Ext());
    EXPECT_EQ(NlJournalAwaitingAuth("J000000003"), -1);
    EXPECT_EQ(authorise("clerk", "J000000003"), NLA_AUTHORISED);
    const Read r = read_back("J000000003");
    EXPECT_EQ(text(r.page.head.hold_indicator), "");
    EXPECT_EQ(text(r.ext.authorised_by), "clerk");
    // The name comes from the user's record written by put_user, not from the id passed in.
    EXPECT_EQ(text(r.ext.authorised_name), "Name of clerk");
    EXPECT_EQ(text(r.ext.auth_date), std::string(Getsysdate()));
    EXPECT_EQ(NlJournalAwaitingAuth("J000000003"), 0);
    EXPECT_EQ(authorise("clerk", "J000000003"), NLA_NOT_AWAITING) << "a second release finds it released";
    EXPECT_LT(scr_log_find("POPLIST", 0), 0);
}

TEST_P(JournalAuthorisation, ZeroTotalsHaveNoValueAndStayHeld)
{
    // Debit and credit are both 0 and therefore agree, so the balance check cannot be what stops
    // this journal.
    put_held("J000000004", {{"1000-100", 0.0}, {"2000-100", 0.0}}, Ext());
    EXPECT_EQ(authorise("clerk", "J000000004"), NLA_NO_VALUE);
    EXPECT_TRUE(refusal_shown("no_value"));
    const Read r = read_back("J000000004");
    EXPECT_EQ(text(r.page.head.hold_indicator), "H");
    EXPECT_EQ(text(r.ext.authorised_by), "");
}

TEST_P(JournalAuthorisation, RefusalsAndTheirReasons)
{
    put_held("J000000005", kBalanced, Ext());
    // Only the page total is changed: debit stays 100 against a credit of 90, while the lines
    // still add up to zero.
    put_held("J000000006", kBalanced, Ext(), [](NlJournalPage &p) { p.head.credit_total = 90; });
    Ext flagged;
    flagged.error_slot = NlJournalSlotRange().first + 1;
    put_held("J000000007", kBalanced, flagged);
    put_held("J000000008", {{"7777-777", 100.0}, {"2000-100", -100.0}}, Ext());
    put_held("J000000009", kBalanced, Ext(), [](NlJournalPage &p) {
        std::strcpy(p.currency[NlJournalSlotRange().first], "XYZ");
    });
    const struct {
        const char *user, *number;
        int answer;
        const char *reason;
    } cases[] = {
        {"nobody", "J000000099", NLA_NOT_FOUND, "not_found"},
        {"outsider", "J000000005", NLA_NOT_ALLOWED, "not_auth"},
        {"super", "J000000006", NLA_NOT_BALANCED, "not_balanced"},
        {"clerk", "J000000007", NLA_LINES_IN_ERROR, "lines_in_error"},
        {"clerk", "J000000008", NLA_INVALID_ACCOUNT, "invalid_gl_code"},
        {"clerk", "J000000009", NLA_NO_RATE, "invalid_curr"},
    };
    // The log is cleared for each case so that a reason shown for the previous journal cannot
    // satisfy this one. A journal that was not found has no page to read back, hence the exception
    // below.
    for (const auto &c : cases) {
        scr_log_clear();
        EXPECT_EQ(authorise(c.user, c.number), c.answer) << c.number;
        NlJournalMessages messages("journal_authorise");
        EXPECT_GE(scr_log_find(fmsg(c.reason, c.number, 0), 0), 0) << c.number;
        if (c.answer != NLA_NOT_FOUND) {
            EXPECT_EQ(text(read_back(c.number).page.head.hold_indicator), "H") << c.number;
        }
    }
    // This relies on the outsider's refusal in the loop having left the journal held.
    EXPECT_EQ(authorise("super", "J000000005"), NLA_AUTHORISED) << "the manager above the named authoriser";
}

TEST_P(JournalAuthorisation, ErrorModeLooksOnlyAtTheErrorFlags)
{
    put_held("J000000010", {{"7777-777", 100.0}, {"2000-100", -100.0}}, Ext());
    // No line carries the error flag, so mode E passes the journal although 7777-777 is not on
    // file; mode A looks the account up and refuses it. A missing journal answers NLA_UNKNOWN
    // here, where NlAuthoriseJournal answers NLA_NOT_FOUND.
    EXPECT_EQ(NlCheckJournalLines("J000000010", &ctx, "E"), 0);
    EXPECT_EQ(NlCheckJournalLines("J000000010", &ctx, "A"), NLA_INVALID_ACCOUNT);
    EXPECT_EQ(NlCheckJournalLines("J000000098", &ctx, "A"), NLA_UNKNOWN);
}

TEST_P(JournalAuthorisation, OneLineCheckTakesTheCostCentreCurrency)
{
    // With 4 and 3 set, 1000-100 is taken as cost centre 1000 and account 100. The line itself is
    // in GBP, so the EUR expected below can only come from the cost centre row.
    testco::set_key("NLCCSTR", "4");
    testco::set_key("NLACSTR", "3");
    put_account("100");
    NlcostRec cost;
    std::memset(&cost, 0, sizeof cost);
    std::snprintf(cost.cost_centre, sizeof cost.cost_centre, "%-16.16s", "1000");
    std::snprintf(cost.currency, sizeof cost.currency, "%s", "EUR");
    testco::put_row(path(TABLE_NLCOST), &cost, sizeof cost, cost.cost_centre);
    put_held("J000000011", {{"1000-100", 100.0}, {"2000-100", -100.0}}, Ext());
    const int first = NlJournalSlotRange().first;
    NlJournalPage page;
    NljrnX ext;
    // The key is all the caller fills in; the check reads the line by it and hands the page back
    // with the account currency set.
    NlJournalPageKey(page.head.journal_key, "J000000011", 0);
    EXPECT_EQ(NlCheckJournalLine(&page, &ext, first), 0);
    EXPECT_EQ(text(page.account_currency[first]), "EUR");
    EXPECT_EQ(NlCheckJournalLine(&page, &ext, first + 1), NLA_INVALID_COST_CENTRE) << "cost centre 2000 missing";
}

TEST_P(JournalAuthorisation, DisputedLinesAsTheSettingAsks)
{
    put_held("J000000012", kBalanced, Ext());
    put_text("J000000012", 1, false);
    EXPECT_EQ(NlJournalDisputed("J000000012"), 0) << "a text without a dispute";
    put_text("J000000012", 2, true);
    EXPECT_EQ(NlJournalDisputed("J000000012"), -1);
    char key[16];
    NlJournalPageKey(key, "J000000012", 0);
    const int first = NlJournalSlotRange().first;
    EXPECT_EQ(NlLineDisputed(key, first), 0);
    EXPECT_EQ(NlLineDisputed(key, first + 1), -1);
    EXPECT_EQ(NlJournalDisputed("J000000013"), 0) << "another journal";

    testco::set_key("NLDISPACT", "PREVENT");
    EXPECT_EQ(authorise("clerk", "J000000012"), NLA_DISPUTED);
    EXPECT_TRUE(refusal_shown("dispute_forbid"));

    testco::set_key("NLDISPACT", "WARN");
    // Keys are queued before the call because the warning takes its answer from the script. F1
    // must leave the journal held, or the F9 attempt after it would find nothing to release.
    scr_script_push("F1");
    EXPECT_EQ(authorise("clerk", "J000000012"), NLA_DISPUTED) << "F1 on the warning";
    scr_script_push("F9");
    EXPECT_EQ(authorise("clerk", "J000000012"), NLA_AUTHORISED) << "F9 on the warning goes on";
    EXPECT_GE(scr_log_find("POPUP dispute_warn:", 0), 0);
}

TEST_P(JournalAuthorisation, PageHeldByAnotherProcessIsWaitedForOutsideTheTransaction)
{
    put_held("J000000014", kBalanced, Ext());
    char key[16];
    NlJournalPageKey(key, "J000000014", 0);
    testco::RowHolder holder;
    ASSERT_TRUE(holder.hold(path(TABLE_NLJRN), key, (int)sizeof(NlJournalPage), 1500));
    NlValClose(&ctx);   // the holder closed every connection
    open_context();
    // Several answers are queued because the locked message can come up more than once while the
    // row is held. The authorisation has to succeed before holder.release() is reached, so the
    // hold must run out by itself.
    scr_script_push("RETURN,RETURN,RETURN,RETURN,RETURN,RETURN");
    EXPECT_EQ(authorise("clerk", "J000000014"), NLA_AUTHORISED);
    holder.release();
    EXPECT_GE(scr_log_find("POPUP locked:", 0), 0) << "the user was told";
    EXPECT_EQ(text(read_back("J000000014").ext.authorised_by), "clerk");
}

TEST_P(JournalAuthorisation, EachAttemptIsLoggedWithItsReason)
{
    put_held("J000000015", kBalanced, Ext());
    put_held("J000000016", {{"1000-100", 0.0}, {"2000-100", 0.0}}, Ext());
    const std::string log = std::string(Get_wdname()) + "/log/system.log";
    // The logged form answers -1 both for a release and for a journal no longer awaiting one, and
    // 0 only when the journal is refused and stays held.
    EXPECT_EQ(NlAuthoriseJournalLogged("clerk", "J000000015"), -1);
    EXPECT_EQ(NlAuthoriseJournalLogged("clerk", "J000000015"), -1) << "no longer awaiting";
    EXPECT_EQ(NlAuthoriseJournalLogged("clerk", "J000000016"), 0);
    std::ifstream in(log);
    std::stringstream all;
    all << in.rdbuf();
    NlJournalMessages messages("journal_authorise");
    EXPECT_NE(all.str().find("J000000015 Authorised"), std::string::npos) << all.str();
    EXPECT_NE(all.str().find(fmsg("no_value", 0)), std::string::npos) << all.str();
    EXPECT_EQ(std::string(NlAuthoriseReason(0)), "");
    EXPECT_EQ(std::string(NlAuthoriseReason(24)), fmsg("no_value", 0));
    EXPECT_NE(std::string(NlAuthoriseReason(57)).find("57"), std::string::npos) << "an unknown code named";
}

// The journal's lines carry project and expense codes while projects are in
// use: each code must be on file, and the pair must map to a posting code.
class ProjectLines : public JournalAuthorisation {
protected:
    void SetUp() override
    {
        JournalAuthorisation::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // The codes are looked at only while this is YES; one case turns it off. Of the projects
        // seeded below, OPEN belongs to group GB, which has a mapping row, and NOMAP to group XX,
        // which has none.
        testco::set_key("PR_INSTAL", "YES");
        testco::set_key("PRPERIOD", "2601");
        testco::set_key("PRPOSTMISS", "ERROR");
        // Group GB lays its first mapping entry as the code: 2000-100.
        testco::seed_rows("[prer.m]\nprerkey_string,prerkey2_string,exp_rev_ind\nLAB,GRPLAB,E\nLAB-01,GRPLAB,E\n"
                          "[prig.m]\nprigkey_string,mapping_0\nGB,2000-100\n"
                          "[prpj.m]\nprpjkey_string,post_status,integration_code,project_status\n"
                          "OPEN,O,GB,CURRENT\nNOMAP,O,XX,CURRENT\n");
    }
    // A held journal whose first line carries the codes.
    void put_coded(const std::string &number, const char *project, const char *expense)
    {
        put_held(number, kBalanced, Ext());
        put_codes(number, 0, project, expense);
    }
    // The codes of the first line of a page.
    static void put_codes(const std::string &number, int page, const char *project, const char *expense)
    {
        // The codes live in a table of their own, one row per journal page, in the same slot as
        // the line they belong to. A later call for the same page has to replace the row, which
        // the last test depends on.
        PrjxPage codes;
        std::memset(&codes, 0, sizeof codes);
        PrJournalExtKey(number.c_str(), page, codes.page_key);
        const int first = NlJournalSlotRange().first;
        std::snprintf(codes.project[first], sizeof codes.project[first], "%s", project);
        std::snprintf(codes.expense_code[first], sizeof codes.expense_code[first], "%s", expense);
        testco::put_row(path(TABLE_PRJX), &codes, sizeof codes, codes.page_key);
    }
    int check_line(const std::string &number, NlJournalPage *page)
    {
        NljrnX ext;
        // As only the key is set, whatever a test then finds in the page was put there by the
        // check.
        NlJournalPageKey(page->head.journal_key, number.c_str(), 0);
        return NlCheckJournalLine(page, &ext, NlJournalSlotRange().first);
    }
};

TEST_P(ProjectLines, EachCodeMustBeOnFile)
{
    const struct {
        const char *number, *project, *expense;
        int answer;
    } cases[] = {
        {"J000000020", "OPEN", "LAB-01", 0},
        {"J000000021", "", "", 0},
        {"J000000022", "NOSUCH", "LAB-01", NLA_INVALID_PROJECT},
        {"J000000023", "OPEN", "NOSUCH-1", NLA_INVALID_EXPENSE},
        {"J000000024", "", "LAB-09", NLA_INVALID_EXPENSE},
    };
    // A blank code is not looked up, so two blanks pass, but an expense code is checked even when
    // the project is blank.
    for (const auto &c : cases) {
        put_coded(c.number, c.project, c.expense);
        EXPECT_EQ(NlCheckJournalLines(c.number, &ctx, "A"), c.answer) << c.number;
    }
    scr_log_clear();
    EXPECT_EQ(authorise("clerk", "J000000022"), NLA_INVALID_PROJECT);
    EXPECT_TRUE(refusal_shown("invalid_pr_code"));
    EXPECT_EQ(text(read_back("J000000022").page.head.hold_indicator), "H");
    EXPECT_EQ(authorise("clerk", "J000000020"), NLA_AUTHORISED) << "valid codes do not stop it";
}

TEST_P(ProjectLines, OneLineTakesThePostingCodeItsCodesMapTo)
{
    put_coded("J000000025", "OPEN", "LAB-01");
    NlJournalPage page;
    const int first = NlJournalSlotRange().first;
    EXPECT_EQ(check_line("J000000025", &page), 0);
    // OPEN leads to group GB and its first mapping entry, 2000-100, which replaces the 1000-100
    // the line was written with.
    EXPECT_EQ(text(page.account[first]), "2000-100") << "mapped through group GB";

    put_coded("J000000026", "NOMAP", "LAB-01");
    EXPECT_EQ(check_line("J000000026", &page), NLA_NO_PROJECT_POSTING_CODE) << "its group is not on file";
    EXPECT_EQ(text(page.account[first]), "1000-100") << "a refused mapping leaves the account";
    EXPECT_LT(scr_log_find("POPUP", 0), 0) << "the mapping is silent";

    // The project is checked even without an expense code; only the mapping needs the pair, so
    // OPEN with a blank expense passes and keeps its account.
    put_coded("J000000027", "NOSUCH", "");
    EXPECT_EQ(check_line("J000000027", &page), NLA_INVALID_PROJECT);
    put_coded("J000000028", "OPEN", "");
    EXPECT_EQ(check_line("J000000028", &page), 0) << "no expense code, nothing to map";
    EXPECT_EQ(text(page.account[first]), "1000-100");

    testco::set_key("PR_INSTAL", "NO");
    put_coded("J000000029", "NOSUCH", "NOSUCH-1");
    EXPECT_EQ(check_line("J000000029", &page), 0) << "codes are not looked at without projects";
    EXPECT_EQ(NlCheckJournalLines("J000000029", &ctx, "A"), 0);
}

TEST_P(ProjectLines, EachPageIsCheckedWithItsOwnCodes)
{
    put_coded("J000000030", "OPEN", "LAB-01");
    Read second = read_back("J000000030");
    // The first page is written again under the key of page 1, giving a journal of two pages with
    // the same lines. The codes of page 0 stay valid throughout, so each refusal below must come
    // from page 1.
    NlJournalPageKey(second.page.head.journal_key, "J000000030", 1);
    ASSERT_TRUE(NljrnWriteX(&second.page, &second.ext, 2));
    put_codes("J000000030", 1, "NOSUCH", "");
    EXPECT_EQ(NlCheckJournalLines("J000000030", &ctx, "A"), NLA_INVALID_PROJECT) << "the second page's project";
    put_codes("J000000030", 1, "OPEN", "LAB-09");
    EXPECT_EQ(NlCheckJournalLines("J000000030", &ctx, "A"), NLA_INVALID_EXPENSE) << "the second page's expense";
    put_codes("J000000030", 1, "OPEN", "LAB-01");
    EXPECT_EQ(NlCheckJournalLines("J000000030", &ctx, "A"), 0);
}

// Tests written with TEST_P run only once their fixture is instantiated, and a derived fixture
// does not inherit that from its base, so each class needs its own line.
ORDFEED_ON_BOTH_BACKENDS(JournalAuthorisation);
ORDFEED_ON_BOTH_BACKENDS(ProjectLines);

}  // namespace
