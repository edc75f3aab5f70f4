// The reversal of a posted journal on both backends: from its archived pages
// and from its transactions (pages of ten in compact rows), the register's
// marks, a second reversal refused unless forced, the latest posting of a
// standing journal, the reversing journal posted at once, and the menu
// driven by scripted keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "file_text.h"
#include "analysis.h"
#include "cwin.h"
#include "dbihdr.h"
#include "cerecs.h"
#include "filea.h"
#include "filex.h"
#include "fxrecs.h"
#include "journal_company.h"
#include "nlcrjrn.h"
#include "nljpst.h"
#include "nljreg.h"
#include "nlenquiry.h"
#include "nlpost.h"
#include "nlrevjrn.h"
#include "predicates.h"
#include "prjournal.h"
#include "prpost.h"
#include "runstate.h"
#include "syskeys_fake.h"
#include "tables.h"
#include "xstructs.h"

namespace {

using namespace journal_test;

// Posts small journals in a test company, reverses them, and compares the reversing pages,
// register marks, balances, rates, texts and project codes with worked values. The usual path is
// post_journal or post_journal_with, then NlReverseJournal, which puts the new journal's number
// into made, then journal_pages, marks or read_codes to fetch what was stored. Tests that change a
// switch set the key or install the projects first and call ResetRunState afterwards, before the
// step that depends on it. Line slots are counted from NlJournalSlotRange().first, because wide
// and compact rows start at different slots.
class JournalReversal : public JournalCompany {
protected:
    void SetUp() override
    {
        JournalCompany::SetUp();
        // A skip or a fatal failure in the parent's SetUp only returns from that method, so it has
        // to be tested here before anything is put into a company that may not exist.
        if (IsSkipped() || HasFatalFailure()) return;
        testco::set_key("NLFORCURR", "EUR");
        projects.install({"DA1176"});
        ResetRunState();
        // These six accounts are put without a currency of their own, in contrast to the two in
        // GBP below. The test of pages of ten relies on this when it expects EUR from NLFORCURR on
        // a line of 1000-100.
        for (const char *code : {"1000", "1000-100", "2000", "2000-100", "9999", "9999-999"}) put_master(code);
        put_master("3000", "GBP");
        put_master("3000-100", "GBP");
    }
    void TearDown() override
    {
        // Slots are closed before the switch goes back, the same order in which a test turns it
        // on, so that no slot opened under one setting is used under the other. The reset to 0
        // keeps a test that chose compact rows from passing them on to the next.
        FileCloseAllSlots();
        dbi_set_ansisql(0);
        // This goes straight to NominalCompany, so any tear-down added to JournalCompany has to be
        // called from here as well.
        NominalCompany::TearDown();
    }
    // A journal of the lines, registered, posted and archived.
    void post_journal(const std::string &number, const std::vector<JournalLine> &lines)
    {
        // Registering answers 1 when it works, while posting answers -1. An ASSERT that fails in
        // this helper leaves only the helper; the calling test carries on with its next statement.
        ASSERT_EQ(NlRegisterJournal(number.c_str(), 'U'), 1);
        // The origin text is set so that a test can recognise it again on the reversing page.
        put_journal(number, lines, [](NlJournalPage &page) { std::strcpy(page.origin_text[1], "NJ"); });
        NlJournalErrors *errors = NlJournalErrorsNew();
        ASSERT_EQ(NlPostHeldJournal(number.c_str(), errors), -1) << NlJournalErrorCount(errors);
        NlJournalErrorsFree(errors);
    }
    // Like post_journal, the page's extension set by change before posting.
    template <typename Change>
    void post_journal_with(const std::string &number, const std::vector<JournalLine> &lines, Change change)
    {
        ASSERT_EQ(NlRegisterJournal(number.c_str(), 'U'), 1);
        put_journal(number, lines, [](NlJournalPage &page) { std::strcpy(page.origin_text[1], "NJ"); });
        char key[16];
        NlJournalPageKey(key, number.c_str(), 0);
        NlJournalPage page;
        NljrnX ext;
        // NljrnRead below fills only the page, so change starts from an extension of zeros, and
        // whatever it does not set is written as zeros.
        std::memset(&ext, 0, sizeof ext);
        ASSERT_TRUE(NljrnRead(&page, 1, 2, 'D', 1, key));
        change(page, ext);
        // Page and extension are written together over the row just read; the 2 is the same number
        // that the read was given. This must come before posting, since the archived copies are
        // expected to hold what change put in.
        ASSERT_TRUE(NljrnRewriteX(&page, &ext, 2));
        NlJournalErrors *errors = NlJournalErrorsNew();
        ASSERT_EQ(NlPostHeldJournal(number.c_str(), errors), -1) << NlJournalErrorCount(errors);
        NlJournalErrorsFree(errors);
    }
    // Fetches the register row of one journal. A missing row is reported with EXPECT, because
    // ASSERT cannot be used in a function that returns a value, and the row is zeroed first so
    // that the caller does not get undefined bytes in that case.
    NljregrvRec marks(const std::string &number)
    {
        NljregrvRec row;
        std::memset(&row, 0, sizeof row);
        char key[11];
        // The format both pads and cuts to ten characters, the width of a journal number in the
        // key, and the array has one more for the terminator.
        std::snprintf(key, sizeof key, "%-10.10s", number.c_str());
        EXPECT_TRUE(testco::row_exists(path(TABLE_NLJREGRV), key, &row, sizeof row)) << number;
        return row;
    }
    // The project codes of the journal's first page, with one line's set.
    static void put_codes(const char *number, int slot, const char *project, const char *expense)
    {
        PrjxPage codes;
        // With the whole page zeroed, the slots other than the given one have no codes, which lets
        // a test expect an empty project on the neighbouring line.
        std::memset(&codes, 0, sizeof codes);
        PrJournalExtKey(number, 0, codes.page_key);
        std::snprintf(codes.project[slot], sizeof codes.project[slot], "%s", project);
        std::snprintf(codes.expense_code[slot], sizeof codes.expense_code[slot], "%s", expense);
        ASSERT_TRUE(FileWrite(TABLE_PRJX, 2, &codes, 0));
    }
    // Tells whether the first page of a journal has a row of project codes. False is a valid
    // result that a test asks for, so nothing is asserted here, and codes should be used only
    // after a true answer.
    static bool read_codes(const char *number, PrjxPage *codes)
    {
        char key[FILE_KEY_LEN + 1];
        PrJournalExtKey(number, 0, key);
        return FileRead(TABLE_PRJX, 3, 'D', 1, key, 0, codes, 0) != 0;
    }
};

// The reversal keeps the order of the lines and turns each sign: 30.0 in the first slot becomes
// -30.0, and -42.5 two slots further on becomes 42.5. The three lines balance, 30.0 + 12.5 = 42.5,
// which posting them needs.
TEST_P(JournalReversal, ArchivedJournalReversedLineByLine)
{
    post_journal("P000000001", {{"1000-100", 30.0}, {"3000-100", 12.5}, {"2000-100", -42.5}});
    char made[11] = "";
    // The first 0 leaves the reversing journal held instead of posting it at once, and the second
    // 0 does not force. The held page can therefore still be read below.
    ASSERT_EQ(NlReverseJournal("P000000001", 0, 0, made), 1);
    // The blank at the end belongs to the number, which fills ten characters; the log message
    // below is searched for with that blank too.
    EXPECT_STREQ(made, "000000101 ");
    const std::vector<NlJournalPage> pages = journal_pages(made);
    ASSERT_EQ(pages.size(), 1u);
    const NlJournalPage &p = pages[0];
    const int first = NlJournalSlotRange().first;
    EXPECT_DOUBLE_EQ(p.amount[first], -30.0);
    EXPECT_DOUBLE_EQ(p.amount[first + 2], 42.5);
    EXPECT_EQ(text(p.account[first + 1]), "3000-100");
    EXPECT_EQ(text(p.head.hold_indicator), "H");
    EXPECT_EQ(text(p.head.description), "Reversal P000000001");
    EXPECT_EQ(text(p.narrative[first]), text(p.head.description));
    EXPECT_EQ(text(p.line_status[first]), "B");
    EXPECT_EQ(text(p.origin_text[1]), "NJ");
    EXPECT_EQ(text(p.head.creation_period), "05");
    // The link is kept in both directions: the old journal's row names the journal that reversed
    // it and counts the reversals, and the new journal's row names the one it reverses.
    const NljregrvRec old_marks = marks("P000000001");
    EXPECT_EQ(text(old_marks.reversed_status), "R");
    EXPECT_EQ(text(old_marks.reversed_by), text(made));
    EXPECT_EQ(std::atoi(old_marks.reversed_times), 1);
    EXPECT_EQ(text(marks(made).journal_reversed), "P000000001");
    EXPECT_NE(testco::system_log().find("Journal P000000001 reversed by " + std::string(made)), std::string::npos)
        << testco::system_log();
}

// A second reversal used to go ahead after a warning, taking the postings
// back twice; it is refused now unless asked for on purpose.
TEST_P(JournalReversal, SecondReversalRefusedUnlessForced)
{
    post_journal("P000000002", {{"1000-100", 5.0}, {"2000-100", -5.0}});
    char made[11] = "";
    ASSERT_EQ(NlReverseJournal("P000000002", 0, 0, made), 1);
    // The list of numbers taken before the refused call shows afterwards that no journal was left
    // behind by it.
    const std::vector<std::string> before = journal_numbers();
    scr_log_clear();
    EXPECT_EQ(NlReverseJournal("P000000002", 0, 0, made), 0);
    // The buffer still held the first reversal's number before this call, so the refusal must have
    // emptied it. A caller can go by the empty number as well as by the answer 0.
    EXPECT_STREQ(made, "");
    EXPECT_EQ(journal_numbers(), before);
    EXPECT_GE(scr_log_find("reversed already", 0), 0);
    // With force the count rises from 1 to 2, and reversed_by moves on to the newer reversal; the
    // earlier number is no longer found in that field.
    ASSERT_EQ(NlReverseJournal("P000000002", 0, 1, made), 1);
    EXPECT_EQ(std::atoi(marks("P000000002").reversed_times), 2);
    EXPECT_EQ(text(marks("P000000002").reversed_by), text(made));
}

// A standing journal posts again and again; the reversal takes back its
// latest posting, from the archive (which holds that posting) and from the
// transactions alike (of which it takes the latest posting's group). A new
// posting may be reversed once more; the same posting twice only when forced.
TEST_P(JournalReversal, StandingJournalReversalTakesBackItsLatestPosting)
{
    testco::set_key("NL_INSTAL", "YES");
    testco::set_key("NLGROUPNO", "0000000700");
    const struct {
        const char *number, *from_transactions;
    } cases[] = {{"S000000041", "NO"}, {"S000000042", "YES"}};
    const int first = NlJournalSlotRange().first;
    // Both cases run the same steps. Each has a journal number of its own, so that the marks and
    // transactions of the first do not count in the second.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.number);
        testco::set_key("NLREVANAL", c.from_transactions);
        ResetRunState();
        post_journal(c.number, {{"1000-100", 10.0}, {"2000-100", -10.0}});
        char made[11] = "";
        ASSERT_EQ(NlReverseJournal(c.number, 0, 0, made), 1);
        const std::string first_reversal = made;
        // The journal stands: its lines are changed and it is posted again.
        char key[16];
        NlJournalPageKey(key, c.number, 0);
        NlJournalPage page;
        ASSERT_TRUE(NljrnRead(&page, 1, 2, 'D', 1, key));
        // The base, transaction and account amounts of a line are changed together, and the header
        // totals below follow, so that the page still balances at 25.0 when it is posted again.
        page.amount[first] = page.txn_amount[first] = page.account_amount[first] = 25.0;
        page.amount[first + 1] = page.txn_amount[first + 1] = page.account_amount[first + 1] = -25.0;
        page.head.debit_total = page.head.credit_total = 25.0;
        ASSERT_TRUE(NljrnRewrite(&page, 2));
        NlJournalErrors *errors = NlJournalErrorsNew();
        ASSERT_EQ(NlPostHeldJournal(c.number, errors), -1) << NlJournalErrorCount(errors);
        NlJournalErrorsFree(errors);
        // Posting again clears the status but keeps the count. The status is what permits the next
        // reversal without force, although reversed_times already stands at 1.
        EXPECT_EQ(text(marks(c.number).reversed_status), "") << "the new posting is not reversed";
        EXPECT_EQ(std::atoi(marks(c.number).reversed_times), 1);
        ASSERT_EQ(NlReverseJournal(c.number, 0, 0, made), 1);
        EXPECT_NE(std::string(made), first_reversal);
        const std::vector<NlJournalPage> pages = journal_pages(made);
        ASSERT_EQ(pages.size(), 1u);
        std::vector<std::pair<std::string, double>> reversed;
        // All slots are walked and the empty ones skipped, so the first slot does not matter here.
        // The pairs are sorted before comparing, because the order of the lines may differ between
        // archive and transactions. The unary plus hands over a value instead of a reference to
        // the record's field.
        for (int slot = 0; slot < NL_JOURNAL_SLOTS; ++slot)
            if (!text(pages[0].account[slot]).empty()) reversed.emplace_back(text(pages[0].account[slot]), +pages[0].amount[slot]);
        std::sort(reversed.begin(), reversed.end());
        EXPECT_EQ(reversed, (std::vector<std::pair<std::string, double>>{{"1000-100", -25.0}, {"2000-100", 25.0}}));
        // A total of 25.0, not 35.0, shows that the first posting of 10.0 was not taken back a
        // second time.
        EXPECT_DOUBLE_EQ(pages[0].head.debit_total, 25.0);
        const NljregrvRec after = marks(c.number);
        EXPECT_EQ(text(after.reversed_status), "R");
        EXPECT_EQ(text(after.reversed_by), text(made));
        EXPECT_EQ(std::atoi(after.reversed_times), 2);
        // The same posting again: refused, unless forced.
        char again[11] = "";
        // The unforced reversal has set the status to "R" again, so this posting is now closed to
        // another one. The forced call after it brings the count to 3.
        EXPECT_EQ(NlReverseJournal(c.number, 0, 0, again), 0);
        EXPECT_STREQ(again, "");
        ASSERT_EQ(NlReverseJournal(c.number, 0, 1, again), 1);
        EXPECT_EQ(std::atoi(marks(c.number).reversed_times), 3);
    }
}

TEST_P(JournalReversal, ReversedAndPostedAtOnceTakesTheBalancesBack)
{
    post_journal("P000000003", {{"1000-100", 8.0}, {"2000-100", -8.0}});
    ASSERT_DOUBLE_EQ(master("1000-100").current_balance, 8.0);
    char made[11] = "";
    // The -1 has the reversing journal posted in the same call. The balance of 1000-100 then goes
    // from 8.0 to 0.0, and that of 2000-100 from -8.0 to 0.0.
    ASSERT_EQ(NlReverseJournal("P000000003", -1, 0, made), 1);
    EXPECT_DOUBLE_EQ(master("1000-100").current_balance, 0.0);
    EXPECT_DOUBLE_EQ(master("2000-100").current_balance, 0.0);
    EXPECT_TRUE(journal_pages(made).empty());   // posted: archived and gone
    EXPECT_EQ(text(marks("P000000003").reversed_status), "R");
}

// Reversed from its transactions in compact rows: pages of ten, every page
// with the final totals and line count; an account without a currency of
// its own takes NLFORCURR.
TEST_P(JournalReversal, TransactionsMakePagesOfTenWithTheirTotalsOnEach)
{
    FileCloseAllSlots();
    dbi_set_ansisql(1);
    testco::set_key("NLREVANAL", "YES");
    ResetRunState();
    std::string file;
    // Twenty-four lines of 2.0 make 48.0, which the last line, -48.0 on the GBP account, balances.
    // Each line gets a different first code, X0 to X24, so that a line can be told by its analysis
    // codes later.
    for (int i = 0; i < 25; ++i) {
        char codes[31];
        std::snprintf(codes, sizeof codes, "%-10.10s%-10.10s%-10.10s",
                      std::string("X").append(std::to_string(i)).c_str(), "Y", "Z");
        file += transfer_line({i < 24 ? "1000-100" : "3000-100", i < 24 ? 2.0 : -48.0, "03", "NJ", codes});
    }
    const std::string at = root_.file("t.t");
    std::ofstream(at) << file;
    char posted[11] = "";
    // Creating a journal from a transfer file answers 0 when it works, unlike the 1 of registering
    // and reversing. It writes the number given to the new journal into posted.
    ASSERT_EQ(NlCreateJournal(at.c_str(), posted), 0);
    NlJournalErrors *errors = NlJournalErrorsNew();
    ASSERT_EQ(NlPostHeldJournal(posted, errors), -1) << NlJournalErrorCount(errors);
    NlJournalErrorsFree(errors);
    char made[11] = "";
    ASSERT_EQ(NlReverseJournal(posted, 0, 0, made), 1);
    const std::vector<NlJournalPage> pages = journal_pages(made);
    ASSERT_EQ(pages.size(), 3u);
    // A page key is the ten-character number and four more characters: blanks for the first page,
    // then "/001" for the second and "/002" for the third.
    EXPECT_EQ(std::string(pages[0].head.journal_key), std::string(made) + "    ");
    EXPECT_EQ(std::string(pages[1].head.journal_key), std::string(made) + "/001");
    EXPECT_EQ(std::string(pages[2].head.journal_key), std::string(made) + "/002");
    const int counts[3] = {10, 10, 5};
    // line_count is the number of lines on its own page, 10, 10 and 5, whereas journal_lines and
    // the two totals are those of the whole journal and are the same on every page.
    for (int p = 0; p < 3; ++p) {
        EXPECT_EQ(std::atoi(pages[p].head.line_count), counts[p]);
        EXPECT_EQ(std::atoi(pages[p].head.journal_lines), 25);
        EXPECT_DOUBLE_EQ(pages[p].head.debit_total, 48.0);
        EXPECT_DOUBLE_EQ(pages[p].head.credit_total, 48.0);
    }
    EXPECT_EQ(text(pages[0].account_currency[0]), "EUR");
    // The line sequence runs on across pages: two full pages of ten and then the fifth line of the
    // third page, in slot 4 because compact rows count from 0, give 25.
    EXPECT_EQ(+pages[2].line_seq[4], 25);
    char c1[11], c2[11], c3[11];
    ASSERT_EQ(ReadAnalysisCodes(AnalysisKey(made, "/002", 25), c1, c2, c3), 1);
    EXPECT_EQ(text(c1), "X24");
}

TEST_P(JournalReversal, MenuByScriptedKeys)
{
    // F9 takes the menu entry the cursor is on: the first reverses and leaves the journal held,
    // the second reverses and posts, and the third does nothing, as F1 does.
    const struct {
        const char *keys;
        bool made, posted;
    } cases[] = {{"F1", false, false}, {"F9", true, false}, {"DOWN,F9", true, true}, {"DOWN,DOWN,F9", false, false}};
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.keys);
        // Every case gets a journal not reversed before, since the menu asks an extra question for
        // one that was. The counter must stay at one digit, as the prefix has nine characters and
        // a number has ten.
        const std::string number = "M00000000" + std::to_string(n++);
        post_journal(number, {{"1000-100", 3.0}, {"2000-100", -3.0}});
        // The balance is taken after posting and compared relative to that, because the cases add
        // up: a case that posts no reversal leaves its 3.0 on the account.
        const double balance = master("1000-100").current_balance;
        const size_t journals = journal_numbers().size();
        scr_script_push(c.keys);
        NlReverseJournalMenu(number.c_str(), 0);
        EXPECT_EQ(text(marks(number).reversed_status) == "R", c.made);
        EXPECT_EQ(+master("1000-100").current_balance, c.posted ? balance - 3.0 : balance);
        // A held reversal adds one page to the journal table. One that is posted at once is
        // archived and gone from it, so the number of journals stays the same.
        EXPECT_EQ(journal_numbers().size(), journals + (c.made && !c.posted ? 1 : 0));
    }
}

TEST_P(JournalReversal, MenuOfAReversedJournalAsksBeforeReversingAgain)
{
    post_journal("P000000004", {{"1000-100", 1.0}, {"2000-100", -1.0}});
    char made[11] = "";
    ASSERT_EQ(NlReverseJournal("P000000004", 0, 0, made), 1);
    // The cases build on one another through the count, which is 1 at the start. Without force
    // even two F9 leave it there; with force F1 gives up, and two F9, one for the question and one
    // for the menu entry, raise it to 2.
    const struct {
        int force;
        const char *keys;
        int times;
    } cases[] = {{0, "F9,F9", 1}, {1, "F1", 1}, {1, "F9,F9", 2}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.keys);
        scr_script_push(c.keys);
        NlReverseJournalMenu("P000000004", c.force);
        EXPECT_EQ(std::atoi(marks("P000000004").reversed_times), c.times);
    }
}

TEST_P(JournalReversal, HeaderOfAnOpeningJournal)
{
    NlJournalPage page;
    NlJournalClearPage(&page);
    // The period "00" makes an opening journal even when the last argument is blank. In the next
    // call the period is "04" and the "O" alone is enough.
    NlReversalHeader(&page, "OLD0000001", "00", " ");
    EXPECT_EQ(page.journal_kind[0], 'O');
    EXPECT_EQ(text(page.head.hold_indicator), "H");
    EXPECT_EQ(page.origin_text[0][0], 'R');
    NlReversalHeader(&page, "OLD0000001", "04", "O");
    EXPECT_EQ(page.journal_kind[0], 'O');
    // The page still has the 'O' of the calls before, so this also shows that the header writes a
    // blank over an old kind instead of leaving it.
    NlReversalHeader(&page, "OLD0000001", "04", "26");
    EXPECT_EQ(page.journal_kind[0], ' ');
    EXPECT_STREQ(NlJournalPageSuffix("OLD0000001/002"), "002");
    EXPECT_STREQ(NlJournalPageSuffix("OLD0000001    "), "");
}

// The archived page keeps who posted it, its VAT-line marks and its document
// link beside it, each read back by the page key.
TEST_P(JournalReversal, PostedPageKeepsItsExtensionCopies)
{
    testco::set_key("NLVATLINES", "YES");
    testco::set_key("NL_INSTAL", "YES");
    projects.install({"DA1176", "DA0594", "DA1169"});
    ResetRunState();
    const int first = NlJournalSlotRange().first;
    // Only the second line gets a VAT-line mark, so that the copies can be checked for keeping
    // each mark in its own slot.
    post_journal_with("A000000001", {{"1000-100", 4.0}, {"2000-100", -4.0}}, [&](NlJournalPage &, NljrnX &ext) {
        std::strcpy(ext.authoriser, "BOSS");
        std::strcpy(ext.gorv[first + 1], "G");
        std::strcpy(ext.journal_type, "JNL");
        std::strcpy(ext.orig_journal, "ORIGINAL01");
    });
    char key[16];
    NlJournalPageKey(key, "A000000001", 0);
    NljrnX ext;
    std::memset(&ext, 0, sizeof ext);
    // The three readers take the same page key, but each fills only its own part of an extension.
    // That is why every one gets a fresh, zeroed NljrnX.
    ASSERT_EQ(NlJournalAuditExtRead(key, &ext), 1);
    EXPECT_EQ(text(ext.authoriser), "BOSS");
    // The test never set a poster or a posting date; posting fills both in, from the current user
    // and the system date, next to the authoriser that was there already.
    EXPECT_EQ(text(ext.poster), text(ch_getuser()));
    EXPECT_EQ(text(ext.post_date), text(Getsysdate()));
    NljrnX marks;
    std::memset(&marks, 0, sizeof marks);
    ASSERT_EQ(NlJournalAuditMarksRead(key, &marks), 1);
    EXPECT_EQ(text(marks.gorv[first + 1]), "G");
    EXPECT_EQ(text(marks.gorv[first]), "");
    EXPECT_EQ(text(marks.authoriser), "");   // only the marks travel in this copy
    NljrnX link;
    std::memset(&link, 0, sizeof link);
    ASSERT_EQ(NlJournalAuditLinkRead(key, &link), 1);
    EXPECT_EQ(text(link.journal_type), "JNL");
    EXPECT_EQ(text(link.orig_journal), "ORIGINAL01");
    // A page key that was never posted is answered with 0, without any failure being raised.
    EXPECT_EQ(NlJournalAuditExtRead("NOSUCHJRN1    ", &ext), 0);
}

// Without the switches no copy is kept.
TEST_P(JournalReversal, PostedPageWithoutSwitchesKeepsNoCopies)
{
    post_journal("A000000002", {{"1000-100", 4.0}, {"2000-100", -4.0}});
    char key[16];
    NlJournalPageKey(key, "A000000002", 0);
    NljrnX ext;
    // Only the answers count here: with no copy stored, each of the three readers gives 0, and
    // nothing is looked at in the extension.
    EXPECT_EQ(NlJournalAuditExtRead(key, &ext), 0);
    EXPECT_EQ(NlJournalAuditMarksRead(key, &ext), 0);
    EXPECT_EQ(NlJournalAuditLinkRead(key, &ext), 0);
}

// The enquiry's flag is cleared for journals other programs take back, kept
// for the rest, and never set.
TEST_P(JournalReversal, ReversibleCheckClearsTheFlagOnly)
{
    // The import and export must be switched on for the "E" of C000000002 to have an effect; the
    // end of the test switches it off and finds the flag kept.
    testco::set_key("IE_INSTAL", "YES");
    projects.install({"DA1176", "DA0594"});
    ResetRunState();
    post_journal("C000000001", {{"1000-100", 2.0}, {"2000-100", -2.0}});
    post_journal_with("C000000002", {{"1000-100", 2.0}, {"2000-100", -2.0}},
                      [](NlJournalPage &, NljrnX &ext) { std::strcpy(ext.ie_status, "E"); });
    post_journal_with("C000000003", {{"1000-100", 2.0}, {"2000-100", -2.0}}, [](NlJournalPage &page, NljrnX &) {
        std::snprintf(page.head.description, sizeof page.head.description, "%.*s",
                      int(sizeof page.head.description) - 1, "Revaluation C000000003");   // what fits
    });
    // The word without the journal's own number does not count as a revaluation, so this journal
    // keeps its flag while C000000003 loses it.
    post_journal_with("C000000004", {{"1000-100", 2.0}, {"2000-100", -2.0}}, [](NlJournalPage &page, NljrnX &) {
        std::snprintf(page.head.description, sizeof page.head.description, "%s", "Revaluation");
    });
    // The second case starts from 0 and must stay 0, although the journal itself is reversible. A
    // number that was never posted leaves the flag as it was.
    const struct {
        const char *number;
        int before, after;
    } cases[] = {{"C000000001", 1, 1}, {"C000000001", 0, 0}, {"C000000002", 1, 0},
                 {"C000000003", 1, 0}, {"C000000004", 1, 1}, {"NOTPOSTED1", 1, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.number) + " from " + std::to_string(c.before));
        // With 1 as its first argument the function stores the flag, and with 0 it only reads it,
        // so the last line of the loop sees what the check left behind.
        NlEnquiryReversalAllowed(1, c.before);
        EXPECT_EQ(NlCheckJournalReversible(c.number), c.after);
        EXPECT_EQ(NlEnquiryReversalAllowed(0, 0), c.after);
    }
    // The import/export mark counts only while the import and export is installed.
    testco::set_key("IE_INSTAL", "NO");
    ResetRunState();
    NlEnquiryReversalAllowed(1, 1);
    EXPECT_EQ(NlCheckJournalReversible("C000000002"), 1);
}

// The reversing journal's extension: the old authoriser (else NLDEFAUTH),
// its creator, a blank VAT register, each line's rates from its own amounts,
// the VAT-line marks of the archived page; the texts of the old journal.
TEST_P(JournalReversal, ReversingJournalCarriesAuthoriserRatesMarksAndTexts)
{
    testco::set_key("NLVATLINES", "YES");
    testco::set_key("NLDEFAUTH", "DEFAULT");
    projects.install({"DA1176", "DA0594", "DA0659", "DA0370", "DA0583"});
    ResetRunState();
    const int first = NlJournalSlotRange().first;
    post_journal_with("X000000001", {{"1000-100", 6.0}, {"2000-100", -6.0}}, [&](NlJournalPage &page, NljrnX &ext) {
        std::strcpy(ext.authoriser, "BOSS");
        std::strcpy(ext.gorv[first], "V");
        // The base amount stays -6.0, so the rate expected on the reversing line is 6.0 / 3.0 =
        // 2.0, while the first line, with equal amounts, gets 1.0.
        page.txn_amount[first + 1] = -3.0;   // a line in another currency at 2
    });
    post_journal("X000000002", {{"1000-100", 1.0}, {"2000-100", -1.0}});
    CegtextRow note;
    std::memset(&note, 0, sizeof note);
    // The key is made of three fixed widths, 6, 10 and 30 characters. The copy is looked up below
    // with only the middle part, the journal number, changed.
    std::snprintf(note.key_text, sizeof note.key_text, "%-6.6s%-10.10s%-30.30s", "NL001", "X000000001", "   2");
    std::strcpy(note.text_1, "why the line");
    ASSERT_TRUE(FileWrite(TABLE_CEGTEXT, 2, &note, 0));
    const struct {
        const char *old;
        const char *authoriser;
    } cases[] = {{"X000000001", "BOSS"}, {"X000000002", "DEFAULT"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.old);
        char made[11] = "";
        ASSERT_EQ(NlReverseJournal(c.old, 0, 0, made), 1);
        char key[16];
        NlJournalPageKey(key, made, 0);
        NlJournalPage page;
        NljrnX ext;
        std::memset(&ext, 0, sizeof ext);
        ASSERT_TRUE(NljrnReadX(&page, &ext, 0, 3, 'D', 1, key));
        EXPECT_EQ(text(ext.authoriser), c.authoriser);
        EXPECT_EQ(text(ext.creator), text(ch_getuser()));
        EXPECT_EQ(text(ext.create_date), text(Getsysdate()));
        // Compared as a plain string so that the three blanks count; an empty register would not
        // do.
        EXPECT_EQ(std::string(ext.vat_register), "   ");
        EXPECT_DOUBLE_EQ(ext.txn_rate1[first], 1.0);
        EXPECT_EQ(text(ext.txn_op1[first]), "*");
        if (std::string(c.old) == "X000000001") {
            EXPECT_DOUBLE_EQ(ext.txn_rate1[first + 1], 2.0);
            EXPECT_EQ(text(ext.gorv[first]), "V");
            EXPECT_EQ(text(ext.gorv[first + 1]), "");
        }
        EXPECT_DOUBLE_EQ(ext.txn_rate1[first + 2], 0.0);   // no line there
        EXPECT_EQ(text(ext.txn_op1[first + 2]), "");
        CegtextRow copied;
        char at[48];
        std::snprintf(at, sizeof at, "%-6.6s%-10.10s%-30.30s", "NL001", made, "   2");
        // Only X000000001 had a text, so for the other journal the expected result is that no row
        // is found.
        EXPECT_EQ(FileRead(TABLE_CEGTEXT, 3, 'D', 1, at, 0, &copied, 0) != 0, std::string(c.old) == "X000000001");
    }
}

// The project codes of the page reversed ("prjx.m") go with the page that
// reverses it, from the archived pages and from the transactions alike, so
// that posting the reversal takes the projects back too; a journal without
// codes gives its reversal none.
TEST_P(JournalReversal, ProjectCodesGoWithTheReversingPage)
{
    const int first = NlJournalSlotRange().first;
    post_journal("J000000001", {{"1000-100", 4.0}, {"2000-100", -4.0}});
    // The codes are written straight into their table after the journal was posted, and only for
    // the second line, so the first must come out empty on the reversing page.
    put_codes("J000000001", first + 1, "PROJ1", "LAB-01");
    post_journal("J000000002", {{"1000-100", 2.0}, {"2000-100", -2.0}});
    testco::set_key("PR_INSTAL", "YES");
    ResetRunState();
    char made[11] = "";
    ASSERT_EQ(NlReverseJournal("J000000001", 0, 0, made), 1);
    PrjxPage codes;
    ASSERT_TRUE(read_codes(made, &codes));
    EXPECT_EQ(text(codes.project[first + 1]), "PROJ1");
    EXPECT_EQ(text(codes.expense_code[first + 1]), "LAB-01");
    EXPECT_EQ(text(codes.project[first]), "");
    // made now has the number of the second reversal, so the codes of the first one cannot be
    // found by mistake.
    ASSERT_EQ(NlReverseJournal("J000000002", 0, 0, made), 1);
    EXPECT_FALSE(read_codes(made, &codes));
}

TEST_P(JournalReversal, ProjectCodesOfTransactionsGoWithTheReversingPage)
{
    testco::set_key("NLREVANAL", "YES");
    testco::set_key("NL_INSTAL", "YES");
    testco::set_key("PR_INSTAL", "YES");
    projects.install({"DA1176", "DA1170"});
    ResetRunState();
    // If the project links were not in use, the codes written below would prove nothing, so the
    // test stops here in that case.
    ASSERT_TRUE(IsNlPrDa1170InUse());
    // Posted under project links: its transactions keep their link rows.
    post_journal("J000000003", {{"1000-100", 7.0}, {"2000-100", -7.0}});
    char key[32];
    std::snprintf(key, sizeof key, "%-10.10s", "J000000003");
    NltranRec t;
    NltranX x;
    std::memset(&x, 0, sizeof x);
    const auto read = [&](char mode) { return FileReadX(TABLE_NLTRAN, 2, -1, mode, 2, key, 1, &t, &x, 1, 0, sizeof x) != 0; };
    int rows = 0;
    // The key has only the ten characters of the journal number, so when 'D' finds no row the walk
    // starts with 'N', the next one. It ends at the first row of another transaction.
    for (bool found = read('D') || read('N'); found && std::strncmp(t.transaction, "J000000003", 10) == 0;
         found = read('N')) {
        // The blank is part of the comparison, so that a longer code such as 2000-1001 would not
        // match. Only this one of the two rows gets project codes.
        if (std::strncmp(t.posting_code, "2000-100 ", 9) == 0) {
            std::snprintf(x.project_code, sizeof x.project_code, "%s", "PROJ2");
            std::snprintf(x.expense_code, sizeof x.expense_code, "%s", "MAT-02");
            SelectExtensions(TABLE_NLTRAN, -1);
            ASSERT_TRUE(FileRewriteX(TABLE_NLTRAN, 2, -1, &t, &x, nullptr, sizeof t, sizeof x));
        }
        ++rows;
    }
    FileUnlock(TABLE_NLTRAN, 2);
    // Both lines must have been met; otherwise the walk ended early and the row to be changed may
    // have been missed.
    ASSERT_EQ(rows, 2);
    char made[11] = "";
    ASSERT_EQ(NlReverseJournal("J000000003", 0, 0, made), 1);
    const std::vector<NlJournalPage> pages = journal_pages(made);
    ASSERT_EQ(pages.size(), 1u);
    PrjxPage codes;
    ASSERT_TRUE(read_codes(made, &codes));
    int with_codes = 0;
    // The slot of the line is not assumed. Whichever slot has codes must also have account
    // 2000-100 on the journal page, which proves that page and codes are kept in step.
    for (int slot = 0; slot < PR_JOURNAL_SLOTS; ++slot) {
        if (text(codes.project[slot]).empty()) continue;
        ++with_codes;
        EXPECT_EQ(text(pages[0].account[slot]), "2000-100") << slot;
        EXPECT_EQ(text(codes.project[slot]), "PROJ2");
        EXPECT_EQ(text(codes.expense_code[slot]), "MAT-02");
    }
    EXPECT_EQ(with_codes, 1);
}

// The rates a reversing line carries come from its own amounts: base over
// transaction amount and base over account amount, rounded to 9 decimals,
// with operator "*"; a zero divisor leaves that leg cleared, and whatever
// legs the extension held before are cleared.
TEST(ReversalRates, EachLegFromTheLinesOwnAmounts)
{
    // Worked out, 100 / 80 = 1.25 and 100 / 50 = 2; -30 / -90 gives 0.333333333 and 10 / 3 gives
    // 3.333333333 at nine decimals. Where the divisor is 0.0, the rate is 0.0 and the operator
    // empty.
    const struct {
        double amount, txn, account;
        double txn_rate;
        const char *txn_op;
        double rep_rate;
        const char *rep_op;
    } cases[] = {
        {100.0, 80.0, 50.0, 1.25, "*", 2.0, "*"},
        {-30.0, 0.0, -90.0, 0.0, "", 0.333333333, "*"},
        {10.0, 3.0, 0.0, 3.333333333, "*", 0.0, ""},
        {0.0, 0.0, 0.0, 0.0, "", 0.0, ""},
    };
    const NlJournalSlots range = NlJournalSlotRange();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.amount);
        NlJournalPage page;
        NlJournalClearPage(&page);
        NljrnX ext;
        std::memset(&ext, 0, sizeof ext);
        const int slot = range.first + 1;
        page.amount[slot] = c.amount;
        page.txn_amount[slot] = c.txn;
        page.account_amount[slot] = c.account;
        // The second legs are filled with a rate and an operator beforehand, so that the checks at
        // the end can tell clearing from never having been set.
        ext.txn_rate2[slot] = 7.0;
        std::strcpy(ext.txn_op2[slot], "/");
        ext.rep_rate2[slot] = 7.0;
        std::strcpy(ext.rep_op2[slot], "/");
        NlSetReversalRates(&page, &ext);
        // The tolerance is much finer than the ninth decimal: an unrounded 10 / 3 would be off by
        // about 3e-10 and fail.
        EXPECT_NEAR(ext.txn_rate1[slot], c.txn_rate, 1e-12);
        EXPECT_EQ(std::string(ext.txn_op1[slot]), c.txn_op);
        EXPECT_NEAR(ext.rep_rate1[slot], c.rep_rate, 1e-12);
        EXPECT_EQ(std::string(ext.rep_op1[slot]), c.rep_op);
        EXPECT_EQ(+ext.txn_rate2[slot], 0.0);
        EXPECT_EQ(+ext.rep_rate2[slot], 0.0);
        EXPECT_EQ(std::string(ext.txn_op2[slot]), "");
        EXPECT_EQ(std::string(ext.rep_op2[slot]), "");
    }
}

// This covers the TEST_P cases only; ReversalRates is a plain TEST, works on records in memory and
// runs once.
ORDFEED_ON_BOTH_BACKENDS(JournalReversal);

}  // namespace
