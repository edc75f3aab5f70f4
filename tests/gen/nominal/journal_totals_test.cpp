// Journal totals recomputed from every line slot, the purge of journals that
// are done with, and the test whether journals still wait for posting, on
// both backends.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "analysis.h"
#include "cerecs.h"
#include "cwin.h"
#include "dbihdr.h"
#include "journal_company.h"
#include "journaltotals.h"
#include "nljreg.h"
#include "runstate.h"
#include "tables.h"

namespace {

using namespace journal_test;

// Writes journal pages straight into the journal table and checks what the totals, the purge, the
// clearing of orphaned analysis rows and the test for open journals make of them. A PageSpec
// describes a page, put_page stores it, and first or journal_pages read it back for comparison.
// Nothing is posted, and a number is registered only where its status matters. Loops that use a
// number again, or ask a question about the whole table, erase their page at the end of each
// round.
struct PageSpec {
    const char *key;
    const char *hold = "H";
    const char *action = "";
    const char *expiry = "";
    // The slots are plain indexes into the page: the tests use 1 to 30 on wide rows and 0 to 9 on
    // compact ones.
    std::vector<std::pair<int, double>> lines = {};   // slot, amount
};

class JournalHousekeeping : public JournalCompany {
protected:
    void SetUp() override
    {
        JournalCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
    }
    void TearDown() override
    {
        FileCloseAllSlots();
        dbi_set_ansisql(0);
        NominalCompany::TearDown();
    }
    // Each listed slot gets the same account, so that it counts as a line. The callback runs last,
    // just before the write, and can therefore replace anything taken from the spec.
    void put_page(const PageSpec &spec, const std::function<void(NlJournalPage &)> &change = nullptr)
    {
        NlJournalPage page;
        NlJournalClearPage(&page);
        // The key is padded to 14 characters, so a bare number means the first page. For a later
        // page the caller has to pad the number to ten itself before "/001".
        std::snprintf(page.head.journal_key, sizeof page.head.journal_key, "%-14.14s", spec.key);
        std::snprintf(page.head.hold_indicator, sizeof page.head.hold_indicator, "%s", spec.hold);
        std::snprintf(page.head.action_indicator, sizeof page.head.action_indicator, "%s", spec.action);
        std::snprintf(page.head.expiry_date, sizeof page.head.expiry_date, "%s", spec.expiry);
        for (const auto &line : spec.lines) {
            std::snprintf(page.account[line.first], sizeof page.account[0], "%s", "1000-100");
            page.amount[line.first] = line.second;
        }
        if (change) change(page);
        ASSERT_TRUE(NljrnWrite(&page, 2)) << spec.key;
    }
    // Returns a zeroed page after a reported failure when the journal has none, so that a test
    // does not index an empty vector.
    NlJournalPage first(const char *number)
    {
        const std::vector<NlJournalPage> pages = journal_pages(number);
        EXPECT_FALSE(pages.empty()) << number;
        return pages.empty() ? NlJournalPage{} : pages[0];
    }
};

// Lines beyond slot 9 of a page of thirty used to be left out of the totals.
TEST_P(JournalHousekeeping, TotalsCoverEveryLineSlotOfEveryPage)
{
    // The debits are 10 + 7 on the first page and 3 on the second, 20 in all; the credits are 4 +
    // 13 and 3, also 20. Four lines and two make the 6.
    put_page({"J1", "H", "", "", {{1, 10.0}, {9, -4.0}, {10, 7.0}, {30, -13.0}}});
    put_page({"J1        /001", "H", "", "", {{25, 3.0}, {2, -3.0}}});
    NlJournalPage totals;
    NlJournalClearPage(&totals);
    NlJournalTotals("J1", &totals);
    EXPECT_DOUBLE_EQ(totals.head.debit_total, 20.0);
    EXPECT_DOUBLE_EQ(totals.head.credit_total, 20.0);
    EXPECT_EQ(std::atoi(totals.head.journal_lines), 6);
}

TEST_P(JournalHousekeeping, CompactRowsTotalTheirTenSlots)
{
    FileCloseAllSlots();
    dbi_set_ansisql(1);
    // Slots 0 and 9 are the two ends of a compact page, so a loop that missed either would show in
    // one of the totals.
    put_page({"J2", "H", "", "", {{0, 1.25}, {9, -1.25}}});
    NlJournalPage totals;
    NlJournalTotals("J2", &totals);
    EXPECT_DOUBLE_EQ(totals.head.debit_total, 1.25);
    EXPECT_DOUBLE_EQ(totals.head.credit_total, 1.25);
    EXPECT_EQ(std::atoi(totals.head.journal_lines), 2);
}

TEST_P(JournalHousekeeping, DeletedLinesCountButAddNothing)
{
    // The callback replaces the account that put_page wrote. The amounts of 50.0 and -20.0 stay on
    // the page, yet both totals are expected to be 0.0, while the count still says 2.
    put_page({"J3", "H", "", "", {{1, 50.0}, {2, -20.0}}}, [](NlJournalPage &page) {
        for (int slot : {1, 2}) std::snprintf(page.account[slot], sizeof page.account[slot], "%s", "delete");
    });
    NlJournalPage totals;
    NlJournalTotals("J3", &totals);
    EXPECT_DOUBLE_EQ(totals.head.debit_total, 0.0);
    EXPECT_DOUBLE_EQ(totals.head.credit_total, 0.0);
    EXPECT_EQ(std::atoi(totals.head.journal_lines), 2);
}

TEST_P(JournalHousekeeping, ChangedTotalsRewrittenSilentlyOrOnlyOnF9)
{
    // With ask 0 the totals are rewritten without a question; with 1, F9 agrees and F1 declines.
    const struct {
        const char *keys;
        int ask;
        bool rewritten;
    } cases[] = {{"", 0, true}, {"F9", 1, true}, {"F1", 1, false}};
    for (const auto &c : cases) {
        put_page({"J4", "H", "", "", {{1, 12.5}, {2, -12.5}}});
        NlJournalPage page = first("J4");
        scr_script_push(c.keys);
        // The answer is -1 even when the user declines, so only the stored page and the caller's
        // page tell whether anything was rewritten.
        EXPECT_EQ(NlUpdateJournalTotals(&page, 0, c.ask), -1);
        const NlJournalPage now = first("J4");
        EXPECT_DOUBLE_EQ(now.head.debit_total, c.rewritten ? 12.5 : 0.0) << c.keys;
        EXPECT_EQ(std::atoi(now.head.journal_lines), c.rewritten ? 2 : 0) << c.keys;
        EXPECT_DOUBLE_EQ(page.head.debit_total, c.rewritten ? 12.5 : 0.0) << c.keys;
        char key[16];
        std::snprintf(key, sizeof key, "%-14.14s", "J4");
        // The row is read first and then erased with the same number 2, which lets the next round
        // write J4 again.
        ASSERT_TRUE(NljrnRead(&page, 1, 2, 'D', 1, key));
        ASSERT_TRUE(FileErase(TABLE_NLJRN, 2));
    }
}

TEST_P(JournalHousekeeping, TotalsDifferingBeyondTheDecimalsAreTheSame)
{
    put_page({"J5", "H", "", "", {{1, 12.5}, {2, -12.5}}}, [](NlJournalPage &page) {
        // Both totals are 0.001 away from the real 12.5, and the line count already agrees, so
        // nothing is left to rewrite. The stored 12.501 shows that the page was not touched.
        page.head.debit_total = 12.501;
        page.head.credit_total = 12.499;
        std::snprintf(page.head.journal_lines, sizeof page.head.journal_lines, "%3d", 2);
    });
    NlJournalPage page = first("J5");
    scr_log_clear();
    EXPECT_EQ(NlUpdateJournalTotals(&page, -1, 1), -1);
    EXPECT_DOUBLE_EQ(first("J5").head.debit_total, 12.501);
    EXPECT_GE(scr_log_find("unchanged", 0), 0);
}

TEST_P(JournalHousekeeping, MissingJournalIsSaidAndNothingChanges)
{
    NlJournalPage page;
    NlJournalClearPage(&page);
    std::snprintf(page.head.journal_key, sizeof page.head.journal_key, "%-14.14s", "NOSUCH");
    scr_log_clear();
    // A journal that is not there gives 0, not -1, and the message names it.
    EXPECT_EQ(NlUpdateJournalTotals(&page, -1, 0), 0);
    EXPECT_GE(scr_log_find("NOSUCH", 0), 0);
}

TEST_P(JournalHousekeeping, PurgeByHoldAndExpiry)
{
    const int limit = datchk("15/03/26");
    // "A" and "D" go whatever their expiry. "H" and blank go only with a date up to the limit,
    // which is itself included: 15/03/26 goes and 16/03/26 stays. Without a date they stay.
    const struct {
        const char *key, *hold, *expiry;
        bool goes;
    } cases[] = {
        {"PA", "A", "", true},          {"PA2", "A", "01/01/30", true}, {"PD", "D", "", true},
        {"PH1", "H", "15/03/26", true}, {"PH2", "H", "14/03/26", true}, {"PH3", "H", "16/03/26", false},
        {"PH4", "H", "", false},        {"PR", "", "01/02/26", true},   {"PB", "", "", false},
        // Dates compared as days: as texts "20/02/26" would sort after the limit.
        {"PX", "H", "20/02/26", true},  {"PY", "H", "10/04/25", true},  {"PZ", "H", "01/01/27", false},
    };
    for (const auto &c : cases) {
        put_page({c.key, c.hold, "", c.expiry, {{1, 1.0}}});
        ASSERT_EQ(WriteAnalysisCodes(AnalysisKey(c.key, "", 1), "X", "Y", "Z", '2'), -1);
    }
    // A second page under PA makes sure that the purge takes a whole journal, as journal_pages is
    // empty only when both are gone.
    put_page({"PA        /001", "A", "", "", {{1, 1.0}}});
    ASSERT_EQ(NlPurgeJournals(limit), 1);
    for (const auto &c : cases) {
        EXPECT_EQ(journal_pages(c.key).empty(), c.goes) << c.key;
        char c1[11], c2[11], c3[11];
        EXPECT_EQ(ReadAnalysisCodes(AnalysisKey(c.key, "", 1), c1, c2, c3), c.goes ? 0 : 1) << c.key;
    }
}

// Analysis rows of journals no longer in the journal table go; those of
// every page of a journal still there stay.
TEST_P(JournalHousekeeping, OrphanedAnalysisRowsGo)
{
    put_page({"KEEP1", "H", "", "", {{1, 1.0}}});
    put_page({"KEEP1     /001", "H", "", "", {{1, 1.0}}});
    // An apostrophe ends a text literal in SQL, so this number checks that the look-up copes with
    // one inside a journal number.
    put_page({"KEEP'2", "H", "", "", {{1, 1.0}}});
    // "KEEP" is only the beginning of "KEEP1" and has no page of its own, so its row must go:
    // numbers are compared whole.
    const struct {
        const char *number, *part;
        bool stays;
    } cases[] = {{"KEEP1", "", true}, {"KEEP1", "/001", true}, {"KEEP'2", "", true},
                 {"GONE1", "", false}, {"GONE1", "/001", false}, {"KEEP", "", false}};
    for (const auto &c : cases) ASSERT_EQ(WriteAnalysisCodes(AnalysisKey(c.number, c.part, 1), "X", "Y", "Z", '2'), -1);
    ASSERT_EQ(NlDeleteOrphanAnalysis(), -1);
    for (const auto &c : cases) {
        char c1[11], c2[11], c3[11];
        EXPECT_EQ(ReadAnalysisCodes(AnalysisKey(c.number, c.part, 1), c1, c2, c3), c.stays ? 1 : 0)
            << c.number << c.part;
    }
}

TEST_P(JournalHousekeeping, OpenJournalsIgnoreCopiesAndActions)
{
    // Numbers beginning with R, S or T and a page with an action do not count as open. A page on
    // "P" counts while its register status is "U", and no longer once that is "P".
    const struct {
        PageSpec page;
        const char *register_status;   // of the number, or null
        int open;
    } cases[] = {
        {{"R00000001", "H"}, nullptr, 0},
        {{"S00000001", ""}, nullptr, 0},
        {{"T00000001", "H"}, nullptr, 0},
        {{"000000010", "H", "REC"}, nullptr, 0},
        {{"000000011", "P"}, "P", 0},
        {{"000000012", "P"}, "U", -1},
        {{"000000013", "H"}, nullptr, -1},
        {{"000000014", ""}, nullptr, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.page.key);
        put_page(c.page);
        if (c.register_status) {
            ASSERT_EQ(NlRegisterJournal(c.page.key, c.register_status[0]), 1);
        }
        EXPECT_EQ(NlOpenJournalsExist(), c.open);
        NlJournalPage page;
        char key[16];
        std::snprintf(key, sizeof key, "%-14.14s", c.page.key);
        ASSERT_TRUE(NljrnRead(&page, 1, 2, 'D', 1, key));
        // The question covers the whole table, so each page is removed before the next case; an
        // open journal left behind would turn a later 0 into -1.
        ASSERT_TRUE(FileErase(TABLE_NLJRN, 2));
    }
}

ORDFEED_ON_BOTH_BACKENDS(JournalHousekeeping);

}  // namespace
