// Journal numbering and the register, analysis codes, and journals made from
// a transfer file (and from a posting file that failed) on both backends, in
// the layout of full records (thirty lines a page) and of compact rows (ten).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "analysis.h"
#include "cwin.h"
#include "cerecs.h"
#include "dbihdr.h"
#include "defs.h"
#include "fxrecs.h"
#include "journal_company.h"
#include "nlcrjrn.h"
#include "nljreg.h"
#include "nlpost.h"
#include "runstate.h"
#include "syskeys_fake.h"
#include "tables.h"

namespace {

using namespace journal_test;

// Exercises journal creation against a throwaway company: a transfer text is written to disk,
// turned into journals by NlCreateJournal, and the resulting pages, register rows and counter are
// read back through the helpers of JournalCompany. The tests share one counter, NLLASTJRN, which
// they expect to stand at 100, so the first journal made is 101. Settings changed in a test are
// followed by ResetRunState where the code under test must see the new value. Tests that fork
// close the table slots and the database connection first.
class Journals : public JournalCompany {
protected:
    void SetUp() override
    {
        // A skip or fatal failure in the base SetUp returns from that function alone, so it has to
        // be tested for here before masters are written to a company that may not exist.
        JournalCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        for (const char *code : {"1000", "1000-100", "2000", "2000-100", "9999", "9999-999"}) put_master(code);
    }
    void TearDown() override
    {
        // The layout flag belongs to the process, not to the fixture. Slots are closed before it
        // goes back to 0, so a test that follows use_compact_rows starts again with full records.
        FileCloseAllSlots();
        dbi_set_ansisql(0);
        NominalCompany::TearDown();
    }
    // The journal table and its kin opened again in compact rows.
    void use_compact_rows()
    {
        FileCloseAllSlots();
        dbi_set_ansisql(1);
    }
    // Runs one transfer text through NlCreateJournal and hands back its result: 0 when the journal
    // was made, -1 when it was not. The number comes back padded to ten characters, as in
    // "000000101 ", and is copied out whatever the result, so a caller should look at the result
    // first.
    int create(const std::string &text, std::string *number)
    {
        const std::string at = root_.file("jrn.t");
        // The stream is a temporary, destroyed at the end of this statement, so the text is
        // flushed and the file closed before the creation opens it.
        std::ofstream(at) << text;
        char out[11] = "";
        const int result = NlCreateJournal(at.c_str(), out);
        *number = out;
        return result;
    }
};

// ---- numbering and the register ----

TEST_P(Journals, PageLimitSettingOutsideItsRangeIsTheLargest)
{
    // Zero is inside the range and stays 0, while a negative value, one above 999, a missing key
    // and a number with trailing letters ("12x") each give 999.
    const struct {
        const char *value;
        int pages;
    } cases[] = {{"1500", 999}, {"-3", 999}, {nullptr, 999}, {"0", 0}, {"12", 12}, {"999", 999}, {"12x", 999}};
    for (const auto &c : cases) {
        if (c.value) testco::set_key("NLMAXJRNPG", c.value);
        else testco::drop_key("NLMAXJRNPG");
        // Drops what the run has kept from the previous case, so that the limit is worked out from
        // the key just changed.
        ResetRunState();
        EXPECT_EQ(NlMaxJournalPages(), c.pages) << (c.value ? c.value : "missing");
    }
}

TEST_P(Journals, NumbersAlreadyTakenAreSkippedAndStayConsumed)
{
    // Puts 101 in the register without any journal behind it: a register row alone is enough to
    // make a number count as taken.
    ASSERT_EQ(NlRegisterJournal("000000101", 'U'), 1);
    std::string made;
    testco::set_key("NLLASTJRN", "000000101");
    ASSERT_EQ(create(balanced_lines(2), &made), 0);   // takes 102
    // The counter is turned back to 100, so the search meets 101 (registered above) and 102 (the
    // journal just made) before it settles on 103. The counter then moves to the number given, not
    // merely one on from where it stood.
    testco::set_key("NLLASTJRN", "000000100");
    char number[11] = "";
    ASSERT_EQ(NlNextJournalNumber(number, 1), -1);
    EXPECT_STREQ(number, "000000103 ");
    EXPECT_EQ(register_status("000000103"), "G");
    EXPECT_EQ(key("NLLASTJRN"), "000000103");
}

TEST_P(Journals, UnpostedRowOnlyUnderStrictSequence)
{
    // Without strict sequence, registering an unposted journal still reports success (1) but
    // writes no row; the same number gets its row once it is registered as posted. A caller
    // therefore can't take the result as proof that a row exists.
    testco::set_key("NLSEQJRN", "NO");
    ResetRunState();
    ASSERT_EQ(NlRegisterJournal("000000200", 'U'), 1);
    EXPECT_EQ(register_status("000000200"), "<none>");
    ASSERT_EQ(NlRegisterJournal("000000200", 'P'), 1);
    EXPECT_EQ(register_status("000000200"), "P");
    testco::set_key("NLSEQJRN", "YES");
    ResetRunState();
    ASSERT_EQ(NlRegisterJournal("000000201", 'U'), 1);
    EXPECT_EQ(register_status("000000201"), "U");
}

TEST_P(Journals, MissingCounterGivesNoNumberAndRegistersNothing)
{
    testco::drop_key("NLLASTJRN");
    scr_log_clear();
    char number[11] = "";
    // The failure is reported twice over, by the 0 returned and by a screen message naming the
    // missing key. Creation then fails as a whole with -1 instead of leaving a journal without a
    // number.
    EXPECT_EQ(NlNextJournalNumber(number, 0), 0);
    EXPECT_GE(scr_log_find("NLLASTJRN", 0), 0);
    std::string made;
    EXPECT_EQ(create(balanced_lines(2), &made), -1);
    EXPECT_TRUE(journal_numbers().empty());
}

TEST_P(Journals, ReversalMarksCountAndForgetTheDeletedReversal)
{
    fakekeys::Projects projects;
    projects.install({"DA1176"});
    ResetRunState();
    for (const char *n : {"000000300", "000000301", "000000302"}) ASSERT_EQ(NlRegisterJournal(n, 'P'), 1);
    // Both 301 and 302 reverse 300, so its count reaches 2 while reversed_by has room for the
    // later one, 302.
    ASSERT_EQ(NlMarkJournalReversal("000000301", 'R', "000000300"), 1);
    ASSERT_EQ(NlMarkJournalReversal("000000302", 'R', "000000300"), 1);
    NljregrvRec row;
    ASSERT_TRUE(testco::row_exists(path(TABLE_NLJREGRV), "000000300", &row, sizeof row));
    EXPECT_EQ(std::atoi(row.reversed_times), 2);
    EXPECT_EQ(text(row.reversed_by), "000000302");
    EXPECT_EQ(text(row.reversed_status), "R");
    EXPECT_EQ(text(row.posted_period), "05");
    // The call names just the deleted reversal, so 300 has to be found from what was stored for
    // 302. Its count drops from 2 to 1 and reversed_by is blanked, since 301 is not put back
    // there; the status stays R because one reversal remains.
    ASSERT_EQ(NlMarkJournalReversal("000000302", 'D', ""), 1);
    ASSERT_TRUE(testco::row_exists(path(TABLE_NLJREGRV), "000000300", &row, sizeof row));
    EXPECT_EQ(std::atoi(row.reversed_times), 1);
    EXPECT_EQ(text(row.reversed_status), "R");
    EXPECT_EQ(text(row.reversed_by), "");
    ASSERT_TRUE(testco::row_exists(path(TABLE_NLJREGRV), "000000302", &row, sizeof row));
    EXPECT_EQ(text(row.reversed_status), "D");
    EXPECT_EQ(NlMarkJournalReversal("000000999", 'R', "000000300"), 0);   // no row for the reversing number
}

TEST_P(Journals, AbandonedNumberGetsAPlaceholderUnlessItHasLines)
{
    // Nothing exists under 400, so a page with hold indicator A is written and the register gets A
    // too. For the journal created below, which has lines, the same call leaves the page at H and
    // the register at U.
    NlRecordAbandonedJournal("000000400", "NJ");
    std::vector<NlJournalPage> pages = journal_pages("000000400");
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(text(pages[0].head.hold_indicator), "A");
    EXPECT_EQ(register_status("000000400"), "A");
    std::string made;
    ASSERT_EQ(create(balanced_lines(2), &made), 0);
    NlRecordAbandonedJournal(made.c_str(), "NJ");
    pages = journal_pages(made);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(text(pages[0].head.hold_indicator), "H");
    EXPECT_EQ(register_status(made), "U");
}

TEST_P(Journals, TwoProcessesAtOnceNeverTakeOneNumberTwice)
{
    // A child must not share the parent's open files or database connection, as both processes
    // would then work through the same handles and locks. Each side opens its own after the fork.
    FileCloseAllSlots();
    dbi_disconnect();
    const std::string out_dir = root_.path();
    std::vector<pid_t> children;
    for (int child = 0; child < 2; ++child) {
        pid_t pid = fork();
        if (pid == 0) {
            ResetRunState();
            std::string taken;
            for (int i = 0; i < 15; ++i) {
                char number[11] = "";
                if (!NlNextJournalNumber(number, 0)) _exit(1);
                taken += std::string(number) + "\n";
            }
            // Written in one go and closed by the end of the statement, which matters because
            // _exit runs no destructors and flushes no buffers. _exit also keeps the child from
            // running the parent's test teardown.
            std::ofstream(out_dir + "/numbers" + std::to_string(child)) << taken;
            _exit(0);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // A set drops repeats, so 30 entries from two lots of 15 mean that no number was given out
    // twice. The counter check adds that none was passed over: 100 + 30 = 130.
    std::set<std::string> numbers;
    for (int child = 0; child < 2; ++child) {
        std::ifstream in(out_dir + "/numbers" + std::to_string(child));
        for (std::string line; std::getline(in, line);) numbers.insert(line);
    }
    EXPECT_EQ(numbers.size(), 30u);
    EXPECT_EQ(key("NLLASTJRN"), "000000130");
}

// ---- analysis codes ----

TEST_P(Journals, AnalysisCodesWrittenReadRewrittenAndErased)
{
    char c1[11], c2[11], c3[11];
    // The key is made of fixed columns: the journal padded to ten, the page suffix in four, then
    // the line number aligned to the right.
    const std::string key = AnalysisKey("000000500", "/001", 7);
    EXPECT_EQ(key, "000000500 /001         7");
    EXPECT_EQ(ReadAnalysisCodes(key.c_str(), c1, c2, c3), 0);
    EXPECT_EQ(text(c1) + text(c2) + text(c3), "");
    // A write returns -1 on success. Mode '2' adds the row or replaces the one already there, so
    // the second call leaves A2, B2, C2, and mode '3' erases it. A read returns 1 when found, or 0
    // with the three codes emptied.
    ASSERT_EQ(WriteAnalysisCodes(key.c_str(), "A1", "B1", "C1", '2'), -1);
    ASSERT_EQ(WriteAnalysisCodes(key.c_str(), "A2", "B2", "C2", '2'), -1);
    ASSERT_EQ(ReadAnalysisCodes(key.c_str(), c1, c2, c3), 1);
    EXPECT_EQ(text(c1) + text(c2) + text(c3), "A2B2C2");
    ASSERT_EQ(WriteAnalysisCodes(key.c_str(), "", "", "", '3'), -1);
    EXPECT_EQ(ReadAnalysisCodes(key.c_str(), c1, c2, c3), 0);
}

TEST_P(Journals, LineNumberBeyondFourPlacesIsRefusedNotCut)
{
    // Five digits don't fit the number's place, and a shortened 10000 would point at another
    // line's codes. The key comes back empty instead, and a write given an empty key returns 0.
    EXPECT_STREQ(AnalysisKey("000000500", "", 10000), "");
    EXPECT_EQ(WriteAnalysisCodes(AnalysisKey("000000500", "", 10000), "A", "B", "C", '2'), 0);
    EXPECT_STREQ(AnalysisKey("000000500", "", 9999), "000000500           9999");
}

TEST_P(Journals, JournalAnalysisRowsGoTogetherAndOthersStay)
{
    ASSERT_EQ(WriteAnalysisCodes(AnalysisKey("J1", "", 1), "A", "B", "C", '2'), -1);
    ASSERT_EQ(WriteAnalysisCodes(AnalysisKey("J1", "/001", 31), "A", "B", "C", '2'), -1);
    ASSERT_EQ(WriteAnalysisCodes(AnalysisKey("J2", "", 1), "A", "B", "C", '2'), -1);
    // This name begins with J1 and carries a quote and an SQL comment mark. Deleting J1 must match
    // the whole journal number, not its beginning, or this row would go as well.
    ASSERT_EQ(WriteAnalysisCodes(AnalysisKey("J1'--", "", 1), "A", "B", "C", '2'), -1);
    ASSERT_EQ(NlDeleteJournalAnalysis("J1"), -1);
    char c1[11], c2[11], c3[11];
    EXPECT_EQ(ReadAnalysisCodes(AnalysisKey("J1", "", 1), c1, c2, c3), 0);
    EXPECT_EQ(ReadAnalysisCodes(AnalysisKey("J1", "/001", 31), c1, c2, c3), 0);
    EXPECT_EQ(ReadAnalysisCodes(AnalysisKey("J2", "", 1), c1, c2, c3), 1);
    EXPECT_EQ(ReadAnalysisCodes(AnalysisKey("J1'--", "", 1), c1, c2, c3), 1);
    ASSERT_EQ(NlDeleteJournalAnalysis("J1'--"), -1);   // a quote stays inside its literal
    EXPECT_EQ(ReadAnalysisCodes(AnalysisKey("J1'--", "", 1), c1, c2, c3), 0);
    EXPECT_EQ(ReadAnalysisCodes(AnalysisKey("J2", "", 1), c1, c2, c3), 1);
}

// ---- creation ----

TEST_P(Journals, ThirtyOneLinesFillAPageOfThirtyAndOneOfOne)
{
    std::string number;
    // The lines alternate debit and credit of 5.00, so the full page holds 15 of each (75.00 a
    // side) and the 31st line, a debit, stands alone on the second page. An unbalanced journal is
    // still created, on hold.
    ASSERT_EQ(create(transfer_header('N') + balanced_lines(31), &number), 0);
    EXPECT_EQ(number, "000000101 ");
    const std::vector<NlJournalPage> pages = journal_pages(number);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(std::string(pages[0].head.journal_key), "000000101     ");
    EXPECT_EQ(std::string(pages[1].head.journal_key), "000000101 /001");
    EXPECT_EQ(std::atoi(pages[0].head.line_count), 30);
    EXPECT_EQ(std::atoi(pages[1].head.line_count), 1);
    // journal_lines runs on across pages (30 + 1 = 31), whereas line_count is the page's own.
    EXPECT_EQ(std::atoi(pages[1].head.journal_lines), 31);
    EXPECT_EQ(text(pages[0].account[0]), "");   // slot 0 stays empty in this layout
    EXPECT_EQ(text(pages[0].account[1]), "1000-100");
    EXPECT_EQ(text(pages[1].account[1]), "1000-100");
    EXPECT_EQ(text(pages[0].head.hold_indicator), "H");
    EXPECT_EQ(text(pages[0].new_group), "N");
    EXPECT_EQ(text(pages[0].line_status[1]), "B");
    EXPECT_DOUBLE_EQ(pages[0].head.debit_total, 75.0);
    EXPECT_DOUBLE_EQ(pages[0].head.credit_total, 75.0);
    EXPECT_DOUBLE_EQ(pages[1].head.debit_total, 5.0);
    EXPECT_EQ(register_status(number), "U");
}

TEST_P(Journals, CompactRowsHoldTenLinesFromSlotZero)
{
    // Must come before the creation, since the layout in force when the tables are opened decides
    // how many lines a page takes.
    use_compact_rows();
    std::string number;
    ASSERT_EQ(create(balanced_lines(25), &number), 0);
    const std::vector<NlJournalPage> pages = journal_pages(number);
    // 25 lines split as 10, 10 and 5. Slots count from 0 here, so the last line sits in slot 4 of
    // the third page and has number 2 * 10 + 5 = 25.
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(std::atoi(pages[0].head.line_count), 10);
    EXPECT_EQ(std::atoi(pages[2].head.line_count), 5);
    EXPECT_EQ(text(pages[0].account[0]), "1000-100");
    EXPECT_EQ(text(pages[0].account[10]), "");
    EXPECT_EQ(+pages[0].line_seq[0], 1);
    EXPECT_EQ(+pages[1].line_seq[0], 11);
    EXPECT_EQ(+pages[2].line_seq[4], 25);
}

// Lines on the second page of thirty used to be numbered as if pages held
// ten, colliding with lines of the first page; every line number is unique.
TEST_P(Journals, LineNumbersOfEveryPageAreDistinct)
{
    std::string number;
    std::string lines;
    for (int i = 0; i < 62; ++i) {
        // Three codes of ten characters and the terminator. The first is numbered from 0, so line
        // n of the journal carries A(n-1), which lets a later read show whose codes it found.
        char codes[31];
        std::snprintf(codes, sizeof codes, "%-10.10s%-10.10s%-10.10s",
                      std::string("A").append(std::to_string(i)).c_str(), "B", "C");
        lines += transfer_line({i % 2 ? "2000-100" : "1000-100", i % 2 ? -1.0 : 1.0, "03", "NJ", codes});
    }
    ASSERT_EQ(create(lines, &number), 0);
    const std::vector<NlJournalPage> pages = journal_pages(number);
    ASSERT_EQ(pages.size(), 3u);
    std::set<int> seen;
    for (int page = 0; page < 3; ++page)
        for (int slot = 1; slot <= 10; ++slot)
            if (pages[page].account[slot][0]) {
                // Accounts start at slot 1 in full records but line_seq starts at 0, hence slot -
                // 1. insert reports false for a number already seen.
                EXPECT_TRUE(seen.insert(+pages[page].line_seq[slot - 1]).second);
            }
    EXPECT_EQ(NlJournalLineNumber(1, 1), 31);
    EXPECT_EQ(NlJournalLineNumber(0, 30), 30);
    // The 41st line (page 1, slot 11) keeps its own codes under its own number.
    char c1[11], c2[11], c3[11];
    ASSERT_EQ(ReadAnalysisCodes(AnalysisKey(number.c_str(), "/001", 41), c1, c2, c3), 1);
    EXPECT_EQ(text(c1), "A40");
    ASSERT_EQ(ReadAnalysisCodes(AnalysisKey(number.c_str(), "", 11), c1, c2, c3), 1);
    EXPECT_EQ(text(c1), "A10");
}

TEST_P(Journals, PageLimitStartsAFurtherJournalTwoSlotsEarly)
{
    testco::set_key("NLMAXJRNPG", "1");
    ResetRunState();
    const long log_from = log_size();
    std::string number;
    // With one page allowed, the journal is closed at 28 lines, two short of the page's 30, and
    // the remaining 12 go to journal 102. The number handed back is that of the first journal.
    ASSERT_EQ(create(balanced_lines(40), &number), 0);
    const std::vector<NlJournalPage> first = journal_pages(number);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(std::atoi(first[0].head.line_count), 28);
    const std::vector<std::string> numbers = journal_numbers();
    ASSERT_EQ(numbers.size(), 2u);
    const std::vector<NlJournalPage> second = journal_pages(numbers[1]);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(std::atoi(second[0].head.line_count), 12);
    const std::string log = log_since(log_from);
    EXPECT_NE(log.find("Journal 000000101  was full"), std::string::npos) << log;
    EXPECT_NE(log.find("Journal 000000102  created"), std::string::npos) << log;
}

TEST_P(Journals, AdjustmentPeriodMakesAnAdjustmentJournal)
{
    std::string number;
    // Period 19 on the lines turns the journal into kind A, and its header is left without a
    // posting period.
    ASSERT_EQ(create(transfer_line({"1000-100", 5.0, "19"}) + transfer_line({"2000-100", -5.0, "19"}), &number), 0);
    const std::vector<NlJournalPage> pages = journal_pages(number);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].journal_kind[0], 'A');
    EXPECT_EQ(text(pages[0].head.posting_period), "");
}

// A line whose amounts overran their columns used to be dropped from the
// journal without a word; now nothing of the file is made and the log says why.
TEST_P(Journals, OverrunLineMakesNoJournalAtAll)
{
    std::string bad = transfer_line({"1000-100", 5.0});
    // Twenty characters replace twenty, so the line keeps its length and the columns after them
    // stay in place; only the amounts run together.
    bad.replace(54, 20, "12345678901234567890");
    const long log_from = log_size();
    std::string number;
    // The two good lines come first, yet they are not kept either: no page, no register row, and
    // the counter still at 100, so 101 remains free for the next journal.
    EXPECT_EQ(create(balanced_lines(2) + bad, &number), -1);
    EXPECT_TRUE(journal_numbers().empty());
    EXPECT_EQ(register_status("000000101"), "<none>");
    EXPECT_EQ(key("NLLASTJRN"), "000000100");
    EXPECT_NE(log_since(log_from).find("overran"), std::string::npos);
}

TEST_P(Journals, FailedPostingFileBecomesAnErrorJournalOnHold)
{
    const std::string at = root_.file("post.t");
    // 1000-100 has no master in this file's ledger: the posting fails.
    std::ofstream(at) << transfer_header('Y') + transfer_line({"1000-100", 10.0}) + transfer_line({"7777-100", -10.0});
    // -1 means the file was not posted. It doesn't tell whether an error journal was made, as a
    // file with an overrun line returns the same value and leaves none.
    ASSERT_EQ(NlPostTransferFile(at.c_str(), ""), -1);
    const std::vector<std::string> numbers = journal_numbers();
    ASSERT_EQ(numbers.size(), 1u);
    const std::vector<NlJournalPage> pages = journal_pages(numbers[0]);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(text(pages[0].head.hold_indicator), "H");
    EXPECT_EQ(std::atoi(pages[0].head.line_count), 2);
    EXPECT_EQ(text(pages[0].account[2]), "7777-100");
    EXPECT_FALSE(std::ifstream(at).good());   // the journal keeps the postings now
}

// Killed at any point, the creation leaves the whole journal with its number
// taken, or nothing and the counter as it was.
TEST_P(Journals, KilledCreationLeavesAWholeJournalOrNone)
{
    const std::string at = root_.file("big.t");
    std::ofstream(at) << balanced_lines(900, 1.25);
    // The delays are meant to catch the creation at different stages, but the checks hold wherever
    // the kill falls, including after it has finished.
    for (int delay_ms : {20, 120, 500}) {
        FileCloseAllSlots();
        dbi_disconnect();
        pid_t pid = fork();
        if (pid == 0) {
            ResetRunState();
            char number[11];
            _exit(NlCreateJournal(at.c_str(), number) == 0 ? 0 : 1);
        }
        usleep(delay_ms * 1000);
        // A child that has already ended keeps its pid until waitpid, so the signal can't reach
        // some other process. Waiting before the checks makes sure that the child is gone when the
        // tables are read.
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        int lines = 0;
        for (const std::string &number : journal_numbers())
            for (const NlJournalPage &page : journal_pages(number)) lines += std::atoi(page.head.line_count);
        const size_t journals = journal_numbers().size();
        // Journals add up over the three passes, so both checks use the running count. After two
        // whole creations and one cut short there must be 1800 lines and a counter of 102; a
        // partial journal breaks the first, a number used up for nothing the second.
        EXPECT_EQ(lines, (int)journals * 900) << delay_ms << " ms";
        EXPECT_EQ(std::atoi(key("NLLASTJRN").c_str()), 100 + (int)journals) << delay_ms << " ms";
    }
}

// The error journal of a file whose line overran its columns cannot be made:
// the file is all that is left of the postings and stays.
TEST_P(Journals, FailedPostingFileWithoutItsErrorJournalIsKept)
{
    const std::string at = root_.file("post.t");
    std::string bad = transfer_line({"1000-100", 5.0});
    bad.replace(54, 20, "12345678901234567890");
    std::ofstream(at) << transfer_header('Y') + transfer_line({"1000-100", 10.0}) + bad;
    // Same result as for a posting whose error journal was made, but here no journal holds the
    // postings, so the file must still be readable.
    ASSERT_EQ(NlPostTransferFile(at.c_str(), ""), -1);
    EXPECT_TRUE(journal_numbers().empty());
    EXPECT_TRUE(std::ifstream(at).good());
}

// TEST_P bodies run only for a suite that has been instantiated, so a new fixture needs a line
// like this one.
ORDFEED_ON_BOTH_BACKENDS(Journals);

}  // namespace
