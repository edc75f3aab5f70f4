// The staging records of an authorised inter-company journal: the
// transaction header, the journal's header and lines, all or nothing (a
// failure half way and a killed run leave nothing), used numbers passed over
// a bounded number of times, a clearing company's forwarding; both backends.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "cwin.h"
#include "fieldtext.h"
#include "filea.h"
#include "ieexport.h"
#include "nljreg.h"
#include "prjournal.h"
#include "prpost.h"
#include "syskeys_fake.h"
#include "table_rows.h"
#include "journal_company.h"
#include "runstate.h"
#include "xstructs.h"

namespace {

using namespace journal_test;

// One reading of the three tables that a journal without project codes is staged in. It is a copy,
// so it must be taken again after each export.
struct Staged {
    std::vector<IeauhdrRec> headers;
    std::vector<IegljhdRec> journals;
    std::vector<IegljdtRec> lines;
};

// The caller has to pair the row type with its table, as the compiler cannot check the number
// against the type.
template <typename Row>
std::vector<Row> rows_of(int file)
{
    return testco::stored_rows<Row>(file);
}

Staged staged()
{
    return {rows_of<IeauhdrRec>(TABLE_IEAUHDR), rows_of<IegljhdRec>(TABLE_IEGLJHD),
            rows_of<IegljdtRec>(TABLE_IEGLJDT)};
}

class IeExport : public JournalCompany {
protected:
    // The last number used is set to 7, so the first transaction a test stages gets 0000000008.
    // Many expected values below rest on that.
    void SetUp() override
    {
        JournalCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        testco::set_key("IE_INSTAL", "YES");
        testco::set_key("IESEQNUM", "0000000007");
        put_table_code("GLJ", "ie_glj_header");
        // The reset follows the settings so that the export works from the values just stored.
        // Tests that later change keys or installed projects call it again before they go on.
        ResetRunState();
    }
    // The code of a staging table in the column-mapping table.
    void put_table_code(const char *code, const char *name)
    {
        IecmtabRec t;
        std::memset(&t, 0, sizeof t);
        std::strcpy(t.table_code, code);
        std::strcpy(t.table_name, name);
        testco::put_row(path(TABLE_IECMTAB), &t, sizeof t, t.table_code);
    }

    // The journal's page 0 (and further pages of lines) with its
    // inter-company extension; the lines of ie_lines are control lines.
    template <typename Change>
    void put_ie_journal(const std::string &number, int pages, char status, Change change,
                        std::vector<int> ie_lines = {})
    {
        const NlJournalSlots slots = NlJournalSlotRange();
        for (int p = 0; p < pages; ++p) {
            NlJournalPage page;
            NlJournalClearPage(&page);
            NlJournalPageKey(page.head.journal_key, number.c_str(), p);
            std::strcpy(page.head.hold_indicator, "H");
            std::snprintf(page.head.description, sizeof page.head.description, "to BBB %d", p);
            std::strcpy(page.journal_kind, " ");
            NljrnX ext;
            std::memset(&ext, 0, sizeof ext);
            ext.ie_status[0] = status;
            std::strcpy(ext.orig_source_co, "AAA");
            std::strcpy(ext.orig_target_co, "BBB");
            std::strcpy(ext.short_name, "ABC");
            std::strcpy(ext.mapping_co, "BBB");
            std::strcpy(ext.account_map, "AM01");
            for (int slot = slots.first; slot <= slots.last; ++slot) {
                // Odd slots are positive and even ones negative, and the size grows with the slot:
                // slot 3 gives 13 and slot 4 gives -14. An amount therefore tells which slot a
                // staged line came from, though not which page.
                double amount = (slot % 2 ? 1 : -1) * (10.0 + slot);
                std::snprintf(page.account[slot], sizeof page.account[slot], "1000-%03d", slot);
                std::snprintf(page.narrative[slot], sizeof page.narrative[slot], "p%d line %d", p, slot);
                std::strcpy(page.currency[slot], "GBP");
                page.amount[slot] = page.txn_amount[slot] = page.account_amount[slot] = amount;
                page.exchange_rate[slot] = 1.0;
            }
            // Only page 0 gets control lines and the caller's change. The change runs after the
            // defaults are filled in, so what it sets wins.
            if (p == 0) {
                for (int slot : ie_lines) ext.ie_indicator[slot][0] = 'B';
                change(page, ext);
            }
            // A failed ASSERT leaves only this helper, not the test that called it, so the message
            // names the journal and page.
            ASSERT_TRUE(NljrnWriteX(&page, &ext, 2)) << number << " page " << p;
        }
    }
    // The short form changes nothing on the page. Here the control lines come straight after the
    // status, where the longer form takes the change.
    void put_ie_journal(const std::string &number, int pages = 1, char status = 'S', std::vector<int> ie_lines = {})
    {
        put_ie_journal(number, pages, status, [](NlJournalPage &, NljrnX &) {}, ie_lines);
    }
    // Reads the extension of page 0, where the export records its numbers. It is zeroed first, so
    // its texts start out empty. EXPECT is used because gtest's ASSERT cannot stand in a function
    // that returns a value.
    NljrnX extension(const std::string &number)
    {
        NlJournalPage page;
        NljrnX ext;
        std::memset(&ext, 0, sizeof ext);
        char key[DBI_KEY_SIZE + 1];
        NlJournalPageKey(key, number.c_str(), 0);
        EXPECT_TRUE(NljrnReadX(&page, &ext, 0, 3, 'D', 1, key));
        return ext;
    }
    int lines_per_page() const { return NlJournalSlotRange().count; }
};

// IeLineKey remembers the last transaction number and its running count between calls. The key is
// the ten-character number followed by the count in ten digits. Because a change of number
// restarts the count, the lines of one transaction must be keyed in one go: mixing two
// transactions would produce the same keys twice.
TEST(IeExportNumbers, LineKeysRestartWithEachTransaction)
{
    IeauhdrRec h;
    std::memset(&h, 0, sizeof h);
    std::strcpy(h.trans_seqno, "0000000012");
    EXPECT_STREQ(IeLineKey(&h), "00000000120000000001");
    EXPECT_STREQ(IeLineKey(&h), "00000000120000000002");
    std::strcpy(h.trans_seqno, "0000000013");
    EXPECT_STREQ(IeLineKey(&h), "00000000130000000001");
    std::strcpy(h.trans_seqno, "0000000012");
    EXPECT_STREQ(IeLineKey(&h), "00000000120000000001") << "a number met again starts again";
}

// Kind A gives the year before and kinds N and C the year after, while a blank, an empty kind and
// O keep the year. The result has two digits and wraps at the century, so A with 00 gives 99 and C
// with 99 gives 00. A longer year keeps its last two digits, and a short one is padded: A with 5
// gives 04.
TEST(IeExportNumbers, PostingYearByJournalKind)
{
    struct Case {
        const char *kind, *year, *expected;
    } cases[] = {{" ", "26", "26"}, {"O", "26", "26"}, {"A", "26", "25"}, {"A", "00", "99"},
                 {"N", "26", "27"}, {"C", "99", "00"}, {"", "2026", "26"}, {"A", "5", "04"}};
    for (const Case &c : cases) EXPECT_STREQ(IePostingYear(c.kind, c.year), c.expected) << c.kind << c.year;
}

TEST_P(IeExport, SourceJournalIsStagedWithItsNumberRecorded)
{
    // Two pages are written, and the first slot of page 0 is a control line. The staged lines must
    // therefore be one fewer than the slots of both pages.
    put_ie_journal("J000000001", 2, 'S', {NlJournalSlotRange().first});
    ASSERT_EQ(IeUpdateTransaction("J000000001", -1), 1);
    Staged s = staged();
    ASSERT_EQ(s.headers.size(), 1u);
    const IeauhdrRec &h = s.headers[0];
    EXPECT_STREQ(h.trans_seqno, "0000000008");
    EXPECT_STREQ(h.trans_type, "GLJ");
    EXPECT_STREQ(h.trans_type_2, "GLJ");
    EXPECT_STREQ(h.trans_key, "J000000001");
    EXPECT_EQ(h.trans_status[0], 'M');
    EXPECT_EQ(h.route_status[0], 'S');
    EXPECT_STREQ(h.curr_source_co, "AAA");
    EXPECT_STREQ(h.final_dest_co, "BBB") << "no clearing company: the target";
    EXPECT_STREQ(h.iec_ref_co, "");
    EXPECT_STREQ(h.orig_trans_seqno, "0000000008") << "the source's own number";
    EXPECT_STREQ(h.mapped_indicator, "N");
    EXPECT_STREQ(h.account_map, "AM01");
    ASSERT_EQ(s.journals.size(), 1u);
    EXPECT_EQ(s.journals[0].route_kind[0], 'T');
    EXPECT_STREQ(s.journals[0].original_journal, "J000000001");
    EXPECT_STREQ(s.journals[0].nl_year, "26");
    EXPECT_STREQ(s.journals[0].posting_period, "05") << "NLPERIOD for a blank posting period";
    EXPECT_STREQ(s.journals[0].base_currency, "GBP");
    ASSERT_EQ((int)s.lines.size(), 2 * lines_per_page() - 1) << "every line but the control line";
    EXPECT_STREQ(s.lines[0].line_key, "00000000080000000001");
    // Builds the last line's key from the line count, padded with zeros to ten digits. With 39
    // lines it would be eight zeros and 39 after the transaction number.
    EXPECT_STREQ(s.lines.back().line_key,
                 ("0000000008" + std::string(10 - std::to_string(s.lines.size()).size(), '0') +
                  std::to_string(s.lines.size())).c_str());
    EXPECT_STREQ(s.lines[0].journal_no, "J000000001");
    // The first staged line comes from the second slot, so its expected amount is worked out by
    // the formula of put_ie_journal for that slot.
    const int second = NlJournalSlotRange().first + 1;   // the first slot holds the control line
    EXPECT_DOUBLE_EQ(s.lines[0].amount, (second % 2 ? 1 : -1) * (10.0 + second));
    EXPECT_EQ(fieldtext::trimmed(s.lines[0].account, 17).substr(0, 5), "1000-");
    NljrnX ext = extension("J000000001");
    EXPECT_STREQ(ext.to_trans_seqno, "0000000008");
    EXPECT_STREQ(ext.orig_trans_seqno, "0000000008");
    EXPECT_EQ(key("IESEQNUM"), "0000000008");

    // Exporting the same journal again takes number 9 but keeps 8 as its origin. The first
    // transaction has one line fewer than two full pages, so that count is also the index of the
    // second transaction's first line.
    ASSERT_EQ(IeUpdateTransaction("J000000001", -1), 1) << "a second transaction";
    s = staged();
    ASSERT_EQ(s.headers.size(), 2u);
    EXPECT_STREQ(s.headers[1].trans_seqno, "0000000009");
    EXPECT_STREQ(s.headers[1].orig_trans_seqno, "0000000008") << "the origin kept";
    EXPECT_EQ(std::string(s.lines[2 * lines_per_page() - 1].line_key), "00000000090000000001")
        << "the running numbers start at 1 again";
}

TEST_P(IeExport, UsedTransactionNumbersArePassedOverBoundedly)
{
    put_ie_journal("J000000002");
    IeauhdrRec used;
    std::memset(&used, 0, sizeof used);
    // Only transaction headers are stored for 8 and 9. The counter stands at 7, so the export
    // steps over both and settles on 10.
    for (const char *n : {"0000000008", "0000000009"}) {
        std::strcpy(used.trans_seqno, n);
        testco::put_row(path(TABLE_IEAUHDR), &used, sizeof used, n);
    }
    ASSERT_EQ(IeUpdateTransaction("J000000002", -1), 1);
    EXPECT_STREQ(extension("J000000002").to_trans_seqno, "0000000010");
    // Numbers 11 to 40 are thirty used ones directly after the counter. Number 41 is free, but the
    // export stops before it gets there, and the counter must go back to 10 rather than stay at
    // 40.
    for (int n = 11; n <= 40; ++n) {
        char number[11];
        std::snprintf(number, sizeof number, "%010d", n);
        std::strcpy(used.trans_seqno, number);
        testco::put_row(path(TABLE_IEAUHDR), &used, sizeof used, number);
    }
    scr_log_clear();
    EXPECT_EQ(IeUpdateTransaction("J000000002", -1), 0) << "thirty used numbers in a row: it gives up";
    EXPECT_EQ(key("IESEQNUM"), "0000000010") << "the numbers it stepped over are given back";
    EXPECT_STREQ(extension("J000000002").to_trans_seqno, "0000000010");
}

TEST_P(IeExport, FailureHalfWayLeavesNothing)
{
    put_ie_journal("J000000003");
    // Number 8 is free among the transaction headers but taken among the journal headers. The
    // export can thus get past its first table and fail at the second, which shows whether the
    // earlier write and the counter step are undone.
    IegljhdRec clash;
    std::memset(&clash, 0, sizeof clash);
    std::strcpy(clash.trans_seqno, "0000000008");
    testco::put_row(path(TABLE_IEGLJHD), &clash, sizeof clash, clash.trans_seqno);
    scr_log_clear();
    EXPECT_EQ(IeUpdateTransaction("J000000003", -1), 0);
    Staged s = staged();
    EXPECT_TRUE(s.headers.empty()) << "the transaction header went with the rest";
    EXPECT_TRUE(s.lines.empty());
    EXPECT_EQ(s.journals.size(), 1u) << "only the row that was there";
    EXPECT_EQ(key("IESEQNUM"), "0000000007");
    EXPECT_STREQ(extension("J000000003").to_trans_seqno, "");
    EXPECT_GE(scr_log_find("0000000008", 0), 0) << "the message names the transaction";

    // Without the code the export cannot name the transaction's type. It must fail and mention the
    // staging table, again leaving no header behind.
    testco::erase_row(path(TABLE_IECMTAB), "GLJ");
    scr_log_clear();
    EXPECT_EQ(IeUpdateTransaction("J000000003", -1), 0);
    EXPECT_GE(scr_log_find("ie_glj_header", 0), 0) << "no code for the staging table";
    EXPECT_EQ(IeUpdateTransaction("J000000999", -1), 0) << "no such journal";
    EXPECT_TRUE(staged().headers.empty());
}

TEST_P(IeExport, ClearingCompanySendsTheReceivedLinesOnOneForOne)
{
    // The received header carries a text that must be passed on, and values in the route kind and
    // a reserved column that must not be. The checks on the sent header look at each of them.
    IegljhdRec received;
    std::memset(&received, 0, sizeof received);
    std::strcpy(received.trans_seqno, "0000000003");
    std::strcpy(received.trans_key, "R000000001");
    received.route_kind[0] = 'C';
    std::strcpy(received.description, "received");
    std::strcpy(received.reserved_121, "XX");
    testco::put_row(path(TABLE_IEGLJHD), &received, sizeof received, received.trans_seqno);
    // The amounts 1 to 3 cannot come from the journal page, whose amounts are at least 10 in size.
    // Finding them in the new transaction shows that the received lines were forwarded and not the
    // journal's own.
    for (int n = 1; n <= 3; ++n) {
        IegljdtRec line;
        std::memset(&line, 0, sizeof line);
        std::snprintf(line.line_key, sizeof line.line_key, "0000000003%010d", n);
        std::strcpy(line.journal_no, "R000000001");
        std::strcpy(line.reserved_49, "old");
        line.amount = n;
        testco::put_row(path(TABLE_IEGLJDT), &line, sizeof line, line.line_key);
    }
    // This line belongs to transaction 4, and its key follows directly on the last one of
    // transaction 3. A reader that did not stop at the change of number would pick it up.
    IegljdtRec other;
    std::memset(&other, 0, sizeof other);
    std::strcpy(other.line_key, "00000000040000000001");
    testco::put_row(path(TABLE_IEGLJDT), &other, sizeof other, other.line_key);
    // The status C and these two fields make the journal a forwarding one: the clearing company
    // becomes the current source, and the second number names the received transaction whose lines
    // are sent on.
    put_ie_journal("J000000004", 1, 'C', [](NlJournalPage &, NljrnX &x) {
        std::strcpy(x.iec_co, "CCC");
        std::strcpy(x.from_trans_seqno, "0000000003");
    });
    ASSERT_EQ(IeUpdateTransaction("J000000004", -1), 1);
    Staged s = staged();
    ASSERT_EQ(s.headers.size(), 1u);
    EXPECT_STREQ(s.headers[0].curr_source_co, "CCC");
    EXPECT_STREQ(s.headers[0].final_dest_co, "BBB");
    EXPECT_EQ(s.headers[0].route_status[0], 'E');
    // The received header stays in the table. Its number 3 sorts ahead of the new 8, so the sent
    // one is the second row.
    ASSERT_EQ(s.journals.size(), 2u);
    const IegljhdRec &sent = s.journals[1];
    EXPECT_STREQ(sent.trans_seqno, "0000000008");
    EXPECT_STREQ(sent.trans_key, "J000000004");
    EXPECT_EQ(sent.route_kind[0], 'T');
    EXPECT_STREQ(sent.description, "received");
    EXPECT_STREQ(sent.reserved_121, "");
    // The table still holds the received lines and the stray one, so the sent lines are picked out
    // by the transaction number in the first ten characters of their keys.
    std::vector<IegljdtRec> mine;
    for (const IegljdtRec &l : s.lines)
        if (std::strncmp(l.line_key, "0000000008", 10) == 0) mine.push_back(l);
    ASSERT_EQ(mine.size(), 3u) << "the other transaction's line is not taken";
    for (int n = 0; n < 3; ++n) {
        EXPECT_DOUBLE_EQ(mine[n].amount, n + 1);
        EXPECT_STREQ(mine[n].journal_no, "J000000004");
        EXPECT_STREQ(mine[n].reserved_49, "");
    }
    EXPECT_STREQ(mine[0].line_key, "00000000080000000001");
    EXPECT_STREQ(extension("J000000004").orig_trans_seqno, "") << "set at the source only";

    // No received header has number 77, so there is nothing to forward. The export must fail, and
    // the header count stays at the one from the successful run.
    put_ie_journal("J000000005", 1, 'C', [](NlJournalPage &, NljrnX &x) {
        std::strcpy(x.iec_co, "CCC");
        std::strcpy(x.from_trans_seqno, "0000000077");
    });
    scr_log_clear();
    EXPECT_EQ(IeUpdateTransaction("J000000005", -1), 0);
    EXPECT_GE(scr_log_find("0000000077", 0), 0) << "the received header is missing";
    EXPECT_EQ(staged().headers.size(), 1u);
}

TEST_P(IeExport, KilledExportLeavesAllOrNothingAndARunCompletes)
{
    // Forty pages make the export long enough for a kill to have a chance of landing in the middle
    // of it.
    const int pages = 40;
    put_ie_journal("J000000006", pages);
    const size_t lines = (size_t)pages * lines_per_page();
    // The test does not depend on where a kill lands. A run that finishes first is accepted too,
    // since the checks only ask that the tables agree with each other.
    for (int delay_ms : {20, 120, 400}) {
        // Slots and connection are closed before the fork, because parent and child would
        // otherwise share the same open files and database session. Each opens its own when it
        // next needs them.
        FileCloseAllSlots();
        dbi_disconnect();
        pid_t pid = fork();
        if (pid == 0) {
            ResetRunState();
            // _exit ends the child without running the exit handlers and test reporting inherited
            // from the parent.
            _exit(IeUpdateTransaction("J000000006", -1) == 1 ? 0 : 1);
        }
        usleep(delay_ms * 1000);
        kill(pid, SIGKILL);
        int status = 0;
        // The wait makes sure that the child is gone before the tables are read. It also collects
        // a child that had already finished, for which the kill has no effect.
        waitpid(pid, &status, 0);
        Staged s = staged();
        // Transactions completed in an earlier round stay in the tables, so the counts are
        // compared as multiples: two headers need two journal headers and twice the lines. The
        // number recorded in the journal must be that of the last header, or empty when there is
        // none.
        EXPECT_EQ(s.journals.size(), s.headers.size()) << delay_ms << " ms";
        EXPECT_EQ(s.lines.size(), s.headers.size() * lines) << delay_ms << " ms";
        const std::string recorded = extension("J000000006").to_trans_seqno;
        EXPECT_EQ(recorded.empty(), s.headers.empty()) << delay_ms << " ms";
        if (!s.headers.empty()) {
            EXPECT_EQ(recorded, std::string(s.headers.back().trans_seqno));
        }
    }
    const size_t before = staged().headers.size();
    ASSERT_EQ(IeUpdateTransaction("J000000006", -1), 1) << "a run left alone completes";
    Staged s = staged();
    EXPECT_EQ(s.headers.size(), before + 1);
    EXPECT_EQ(s.lines.size(), s.headers.size() * lines);
}

// The same journal is exported twice, first without and then with DA0583. The project and expense
// codes go to the tables of the extended functions, while the texts follow only the second time.
TEST_P(IeExport, ProjectLinesCarryTheirProjectAndExpenseCodes)
{
    fakekeys::Projects projects;
    projects.install({"DA0582"});
    testco::set_key("PR_INSTAL", "YES");
    put_table_code("GLP", "ie_glp_header");
    ResetRunState();
    put_ie_journal("J000000011");
    const int first = NlJournalSlotRange().first;
    PrjxPage codes;
    std::memset(&codes, 0, sizeof codes);
    char key[DBI_KEY_SIZE + 1];
    PrJournalExtKey("J000000011", 0, key);
    std::snprintf(codes.page_key, sizeof codes.page_key, "%.*s", int(sizeof codes.page_key) - 1, key);
    // The first slot has both codes, the second only a project and the rest neither. This shows
    // that each code is taken from its own slot and that a missing one stays empty.
    std::strcpy(codes.project[first], "PRJ1");
    std::strcpy(codes.expense_code[first], "EXP-1");
    std::strcpy(codes.project[first + 1], "PRJ2");
    testco::put_row(path(TABLE_PRJX), &codes, sizeof codes, key);
    CegtextRow text;
    std::memset(&text, 0, sizeof text);
    // The journal's text key has the prefix, the number in 10 places and 30 blanks, which makes 46
    // characters. The line's key below has the same length, with the number in 20 places, the line
    // number in 4 and 16 blanks.
    std::snprintf(text.key_text, sizeof text.key_text, "NL001 %-10.10s%30s", "J000000011", "");
    std::strcpy(text.text_1, "journal note");
    std::strcpy(text.text_5, "last journal line");
    testco::put_row(path(TABLE_CEGTEXT), &text, sizeof text, text.key_text);
    std::snprintf(text.key_text, sizeof text.key_text, "NL001 %-20.20s%4d%16s", "J000000011",
                  NlJournalLineNumber(0, first + 1), "");
    // Only the first text is replaced. The fifth stays from the journal's row, which is why the
    // second line is expected to end with the last journal line.
    std::strcpy(text.text_1, "second line's note");
    testco::put_row(path(TABLE_CEGTEXT), &text, sizeof text, text.key_text);
    ASSERT_EQ(IeUpdateTransaction("J000000011", -1), 1);
    const std::vector<IeglphdRec> headers = rows_of<IeglphdRec>(TABLE_IEGLPHD);
    ASSERT_EQ(headers.size(), 1u);
    EXPECT_STREQ(headers[0].text_1, "") << "texts only where they are kept (DA0583)";
    const std::vector<IeglpdtRec> without_texts = rows_of<IeglpdtRec>(TABLE_IEGLPDT);
    ASSERT_FALSE(without_texts.empty());
    EXPECT_STREQ(without_texts[1].text_1, "");

    projects.install({"DA0582", "DA0583"});
    ResetRunState();
    ASSERT_EQ(IeUpdateTransaction("J000000011", -1), 1);
    const std::vector<IeglphdRec> with_texts = rows_of<IeglphdRec>(TABLE_IEGLPHD);
    ASSERT_EQ(with_texts.size(), 2u);
    EXPECT_STREQ(with_texts[1].text_1, "journal note");
    EXPECT_STREQ(with_texts[1].text_5, "last journal line");
    // Both exports have left lines in the table, so those of the second are selected by its
    // transaction number.
    std::vector<IeglpdtRec> lines;
    for (const IeglpdtRec &l : rows_of<IeglpdtRec>(TABLE_IEGLPDT))
        if (std::strncmp(l.line_key, with_texts[1].trans_seqno, 10) == 0) lines.push_back(l);
    ASSERT_EQ((int)lines.size(), lines_per_page());
    EXPECT_STREQ(lines[0].text_1, "");
    EXPECT_STREQ(lines[1].text_1, "second line's note");
    EXPECT_STREQ(lines[1].text_5, "last journal line") << "the row's five lines as they are";
    ASSERT_EQ((int)lines.size(), lines_per_page());
    EXPECT_STREQ(lines[0].project, "PRJ1");
    EXPECT_STREQ(lines[0].expense, "EXP-1");
    EXPECT_STREQ(lines[1].project, "PRJ2");
    EXPECT_STREQ(lines[1].expense, "");
    EXPECT_STREQ(lines[2].project, "");
    EXPECT_TRUE(rows_of<IegljdtRec>(TABLE_IEGLJDT).empty()) << "the extended functions' tables only";
}

// The register row of a number: its status letter, or '-' when none.
char registered_as(const char *number)
{
    // The register key is ten characters wide, so a nine-character number such as IE0000006 is
    // looked up with a blank after it.
    NljregRec row;
    char key[11];
    std::snprintf(key, sizeof key, "%-10.10s", number);
    return testco::row_exists(path(TABLE_NLJREG), key, &row, sizeof row) ? row.status[0] : '-';
}

// The counters are tried in order: the inter-company sequence when the journal is one, then the
// sequence of the company, then the ledger's own counter. Each form sets two characters before
// seven digits, so IE0000005 is followed by IE0000006. Every number handed out is entered in the
// register, and the first two calls show the letters U and G.
TEST_P(IeExport, JournalNumbersFromTheFirstCounterThatGivesOne)
{
    testco::set_key("NLLASTJNIE", "IE0000005");
    testco::set_key("NLFORMJNIE", "IE#######");
    testco::set_key("NLLASTJN03", "C30000010");
    testco::set_key("NLFORMJN03", "C3#######");
    ResetRunState();
    char number[11];
    ASSERT_EQ(IeNextJournalNumber(number, 3, 1, 0, -1, -1), 1);
    EXPECT_STREQ(number, "IE0000006") << "the inter-company journals' own sequence";
    EXPECT_EQ(registered_as("IE0000006"), 'U');
    ASSERT_EQ(IeNextJournalNumber(number, 3, 0, 1, -1, -1), 1);
    EXPECT_STREQ(number, "C30000011") << "not an inter-company journal: the company's sequence";
    EXPECT_EQ(registered_as("C30000011"), 'G');
    ASSERT_EQ(IeNextJournalNumberText(number, 4, 1, 0, -1, -1), 1);
    EXPECT_STREQ(number, "IE0000007 ") << "padded to ten";
    ASSERT_EQ(IeNextJournalNumber(number, 4, 0, 0, -1, -1), 1);
    EXPECT_STREQ(number, "000000101") << "no sequence of company 4: the ledger's counter";

    // Number 102 is blocked by a journal and 103 by a register row alone. The search must look at
    // both, and the counter ends on 104, the number given.
    put_ie_journal("000000102");
    NlRegisterJournal("000000103", 'U');
    ASSERT_EQ(IeNextJournalNumber(number, 4, 0, 0, -1, -1), 1);
    EXPECT_STREQ(number, "000000104") << "numbers with a journal or a register row are passed over";
    EXPECT_EQ(key("NLLASTJRN"), "000000104");
}

TEST_P(IeExport, JournalNumbersAllUsedGiveUpAndTakeNothing)
{
    // The sum gives nine digits, from 100000101 to 100000140, directly after the counter set
    // below. That is more used numbers in a row than the search will step over.
    for (int n = 101; n <= 140; ++n) NlRegisterJournal(std::to_string(100000000 + n).substr(0, 9).c_str(), 'A');
    testco::set_key("NLLASTJRN", "100000100");
    ResetRunState();
    scr_log_clear();
    // The x shows that a failed call empties the caller's number and does not leave it untouched.
    // The text form reports the same failure as ten blanks.
    char number[11] = "x";
    EXPECT_EQ(IeNextJournalNumber(number, 4, 1, 0, -1, -1), 0);
    EXPECT_STREQ(number, "");
    EXPECT_EQ(key("NLLASTJRN"), "100000100") << "the counter steps are given back";
    EXPECT_GE(scr_log_find("inter-company journal", 0), 0) << "the failure is told";
    EXPECT_EQ(IeNextJournalNumberText(number, 4, 1, 0, -1, -1), 0);
    EXPECT_STREQ(number, "          ");
}

// Runs each TEST_P case of the fixture on both backends, while the two plain TEST cases need no
// company and run once.
ORDFEED_ON_BOTH_BACKENDS(IeExport);

}  // namespace
