// The posting of a letter's change of state on both backends: its nominal
// lines, the audit row, the cash-book line of an honoured letter, the posting
// list of a batch, and changes refused, killed and run by two processes,
// each leaving the change whole or not at all.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../nominal/nominal_company.h"
#include "cashbook_rows.h"
#include "child_process.h"
#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "letter_posting_rows.h"
#include "letter_rows.h"
#include "letterio.h"
#include "letternl.h"
#include "letterpost.h"
#include "run_log.h"
#include "runstate.h"
#include "table_rows.h"

namespace {

using nominal_test::put_master;
using letterposting::letter_of;
using letterposting::setup_rows;

// Fixture for the posting tests, run once per backend. Each test starts from the company the base
// class builds with no handles open, calls change() or a posting function directly, then reads the
// audit, nominal and cash-book tables back to see that a change left all of its rows or none.
// Handles and run state belong to the process, so fresh() has to come between changing a key and
// the next posting, and in_child() wraps a posting that may end its process.
class LetterPosting : public LetterPostingCompany {
protected:
    void SetUp() override
    {
        LetterPostingCompany::SetUp();
        // A skip or fatal failure inside the base SetUp only returns from that function, so it is
        // checked here before anything touches a company that may not exist.
        if (IsSkipped() || HasFatalFailure()) return;
        fresh();
    }
    void TearDown() override
    {
        // An ASSERT that fails between setenv and unsetenv leaves the test early. Clearing the
        // variable here keeps the kill switch from reaching the next test in this process.
        unsetenv("ORDFEED_TEST_KILL_CB_AFTER_LINE");
        LetterPostingCompany::TearDown();
    }
    static void fresh()
    {
        // The audit handle and the file slots are closed before the run state is reset, so the
        // next posting opens its tables again and works from the keys as they now stand.
        LetterAuditHandle(LETTER_HANDLE_CLOSE, 0);
        FileCloseAllSlots();
        ResetRunState();
    }
    // Honours (or changes) a letter: the control account to the bank.
    static int change(char action, const char *number = "000001", const char *bank_account = "1200-100",
                      LinkedList *list = nullptr, const char *batch = "")
    {
        // The letter is built in state 'A' with a value of 100.00, whatever change is asked for.
        // The control account 1100-100 takes -100 and the bank account +100, so the two lines sum
        // to zero. The result is 1 for a posted change and 0 for a refused one.
        LetterRec l = letter_of(number, 'A', 100.0);
        CmlettsX ext{};
        // The state is passed in a writable buffer because the posting can replace it: the
        // dishonour test passes 'I' and gets 'D' back.
        char state[2] = {action, '\0'};
        return CmPostLetterChangeNoDocument(state, &l, "1100-100", bank_account, -100.0, 100.0, &ext, list, batch);
    }
    // What the postings said on the system log.
    static std::string system_log()
    {
        // A log that does not exist yet gives an empty string, since a stream that failed to open
        // has nothing to copy.
        std::ifstream in(std::string(Get_wdname()) + "/log/system.log");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static std::vector<LetterAuditRec> audit_rows() { return testco::all_rows<LetterAuditRec>(TABLE_CMLETAUD); }
    static std::vector<NltranRec> nominal_rows() { return testco::all_rows<NltranRec>(TABLE_NLTRAN); }
    // Work files left in the company directory ("sl*.t", "cm*.t").
    static std::string work_files_left()
    {
        std::string left;
        for (const char *prefix : {"sl", "cm"}) {
            // Both names carry uniqueno(): were it 7, sl7.t and cm7.t would be tried by opening
            // them. An empty result means that neither file can be opened.
            const std::string name = std::string(prefix) + std::to_string(uniqueno()) + ".t";
            if (std::ifstream(rmc(name.c_str())).good()) left += name + " ";
        }
        return left;
    }
    // Runs body in a child process; its wait status.
    template <typename Body>
    static int in_child(Body body)
    {
        // Closed before the fork, because a child shares its parent's open files and their
        // positions, and reads or writes in one process would then move the other's place.
        FileCloseAllSlots();
        LetterAuditHandle(LETTER_HANDLE_CLOSE, 0);
        const int status = testco::status_of_forked([&] {
            ResetRunState();
            return body();
        });
        // The child may have changed the tables and keys, so the parent drops what it holds before
        // the test reads anything back.
        fresh();
        return status;
    }
};

// Lines of the transfer file written for one change, split at newlines.
std::vector<std::string> nl_lines(const LetterAuditRec &audit, LetterRec letter, char state)
{
    // The temporary file has no name to clean up and disappears when it is closed.
    FILE *file = std::tmpfile();
    // Only the first two lines get a currency amount; the remaining elements are zero, matching an
    // audit row with two accounts filled.
    double currency[LETTER_AUDIT_LINES] = {-100.0, 100.0};
    // EXPECT is used because gtest's ASSERT macros return without a value and so cannot stand in a
    // function that returns a vector.
    EXPECT_EQ(CmLetterNlLines(file, &audit, &letter, "Letter honoured", state, currency, "", "", "", "", "          "),
              1);
    // C requires a repositioning call between writing a stream and reading it, and the reading has
    // to start at the top.
    std::rewind(file);
    std::vector<std::string> lines;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, file)) {
        std::string line = buffer;
        // fgets keeps the newline. It is taken off so that size() and the column offsets in the
        // tests count the record alone.
        if (!line.empty() && line.back() == '\n') line.pop_back();
        lines.push_back(line);
    }
    std::fclose(file);
    return lines;
}

TEST_P(LetterPosting, TwoDetailLinesForOneChangeWithTheBaseAmountLeftJustified)
{
    LetterAuditRec audit{};
    fieldtext::copy(audit.account_1, "1100-100");
    // The third decimal shows the rounding: -100.126 becomes -100.13 and is then printed with five
    // decimals as "-100.13000". The currency amount does not come from here but from the array in
    // nl_lines, which is why it stays at -100.00000.
    audit.amount_1 = -100.126;
    fieldtext::copy(audit.account_2, "1200-100");
    audit.amount_2 = 100.126;
    const std::vector<std::string> lines = nl_lines(audit, letter_of("000001", 'A', 100.0), 'A');
    ASSERT_EQ(lines.size(), 3u) << "the HEADER and one detail per account; lines 3 to 9 are blank";
    EXPECT_EQ(lines[0].substr(0, 6), "HEADER");
    EXPECT_EQ(lines[1].substr(0, 16), "1100-100        ");
    EXPECT_EQ(lines[1].substr(54, 20), "-100.13000          ") << "columns 55-74, rounded to the local decimals";
    EXPECT_EQ(lines[2].substr(54, 20), "100.13000           ");
    EXPECT_EQ(lines[1].substr(16, 10), "000001    ") << "the letter's number is the reference";
    EXPECT_EQ(lines[1].substr(26, 8), "01/06/01") << "an acceptance takes the invoice date";
    EXPECT_EQ(lines[1].substr(92, 3), "YSL");
    EXPECT_EQ(lines[1].substr(99, 20), "          -100.00000") << "the currency amount of the line";
    EXPECT_EQ(lines[1].size(), 177u);

    // The audit row and letter are the same as before and only the state differs, so the move from
    // 01/06/01 to 15/06/01 can come from nothing else.
    const std::vector<std::string> dishonour = nl_lines(audit, letter_of("000001", 'A', 100.0), 'D');
    ASSERT_EQ(dishonour.size(), 3u);
    EXPECT_EQ(dishonour[1].substr(26, 8), "15/06/01") << "a dishonour takes the VAT date";
}

TEST_P(LetterPosting, HonouringPostsOneAuditRowTwoNominalLinesAndOneCashBookLine)
{
    ASSERT_EQ(change('H'), 1) << system_log();
    const std::vector<LetterAuditRec> audit = audit_rows();
    ASSERT_EQ(audit.size(), 1u);
    // The key is the letter number padded to ten characters followed by the new state, so each
    // state a letter passes through has a key of its own.
    EXPECT_EQ(std::string(audit[0].audit_key), "000001    H");
    EXPECT_EQ(fieldtext::trimmed(audit[0].account_1), "1100-100");
    EXPECT_DOUBLE_EQ(audit[0].amount_2, 100.0);
    EXPECT_STREQ(audit[0].account_3, "") << "lines 3 to 9 are empty";

    const std::vector<NltranRec> nominal = nominal_rows();
    ASSERT_EQ(nominal.size(), 2u);
    double sum = 0;
    for (const NltranRec &t : nominal) {
        sum += t.base_amount;
        EXPECT_EQ(fieldtext::trimmed(t.transaction, sizeof t.transaction), "000001");
        // The expected text is taken from the same message and cut or padded to 20 characters, so
        // the check holds whatever the wording of the message is.
        EXPECT_EQ(std::string(t.description, 20), fieldtext::printed("%-20.20s", fmsg("nl_letter_honoured", 0)));
    }
    EXPECT_DOUBLE_EQ(sum, 0.0);

    const std::vector<CbtranRec> cash = cbrows::transactions();
    ASSERT_EQ(cash.size(), 1u);
    EXPECT_EQ(cbrows::text(cash[0].tran_type), "C/P");
    EXPECT_EQ(cbrows::text(cash[0].account), "CUST1");
    EXPECT_DOUBLE_EQ(cash[0].amount, 100.0) << "an honoured letter's receipt is positive";
    // The key reads "YES" after a completed change; the tests of refused changes expect "NO" in
    // the same place.
    EXPECT_EQ(nominal_test::key("CMLETTPOST"), "YES");
    EXPECT_EQ(work_files_left(), "") << "the posting engines took their files\n" << system_log();
}

TEST_P(LetterPosting, TheCashBookLineColumnByColumn)
{
    LetterRec l = letter_of("000042", 'H', 12.5);
    // Ten characters fill the posting group's columns exactly, so a shift of one column in the
    // line would show.
    fieldtext::copy(l.posting_group, "GRP0000007");
    char line[512];
    CmLetterCashBookLine(line, sizeof line, &l, nullptr, -12.5, -12.5, "BANK1", "First Customer", "DOC15");
    const std::string text = line;
    // The last field starts at offset 190 and is 15 wide, which makes 205. The length is asserted
    // first because substr throws when its start lies beyond the end.
    ASSERT_EQ(text.size(), 205u);
    EXPECT_EQ(text.substr(0, 16), "BANK1           ");
    EXPECT_EQ(text.substr(16, 4), "0106") << "year and period";
    EXPECT_EQ(text.substr(20, 10), "000042    ");
    EXPECT_EQ(text.substr(30, 8), "15/06/01");
    EXPECT_EQ(text.substr(38, 3), "C/P");
    EXPECT_EQ(text.substr(41, 8), "CUST1   ");
    EXPECT_EQ(text.substr(49, 20), "           -12.50000");
    EXPECT_EQ(text.substr(119, 10), "GRP0000007");
    EXPECT_EQ(text.substr(129, 14), "First Customer");
    EXPECT_EQ(text.substr(190, 15), "DOC15          ");
}

TEST_P(LetterPosting, DishonouringAnHonouredLetterReversesTheBankReceipt)
{
    char state[2] = "I";
    LetterRec l = letter_of("000001", 'H', 100.0);
    CmlettsX ext{};
    // The accounts are the reverse of those in change(): the bank takes -100 and the control
    // account +100. The cash-book line therefore comes out at -100, cancelling the +100 that
    // honouring posts.
    ASSERT_EQ(CmPostLetterChangeNoDocument(state, &l, "1200-100", "1100-100", -100.0, 100.0, &ext, nullptr, ""), 1);
    EXPECT_STREQ(state, "D") << "with payment details the state is stored as 'D'";
    const std::vector<LetterAuditRec> audit = audit_rows();
    ASSERT_EQ(audit.size(), 1u);
    EXPECT_EQ(std::string(audit[0].audit_key), "000001    D");
    for (const NltranRec &t : nominal_rows())
        EXPECT_EQ(std::string(t.description, 20), fieldtext::printed("%-20.20s", fmsg("nl_letter_dishonour", 0)));
    const std::vector<CbtranRec> cash = cbrows::transactions();
    ASSERT_EQ(cash.size(), 1u);
    EXPECT_DOUBLE_EQ(cash[0].amount, -100.0);
}

TEST_P(LetterPosting, AChangeWithoutSecondAccountWritesTheAuditRowOnly)
{
    // An empty second account is not an error: the call still returns 1 and the audit row is kept,
    // but no nominal line is written, not even for the first account.
    ASSERT_EQ(change('A', "000001", ""), 1);
    EXPECT_EQ(audit_rows().size(), 1u);
    EXPECT_TRUE(nominal_rows().empty());
    EXPECT_TRUE(cbrows::transactions().empty()) << "an acceptance does not go through the cash book";
}

TEST_P(LetterPosting, ARefusedNominalPostingLeavesNothingOfTheChange)
{
    // The refusal comes from the nominal posting, so this checks that whatever was prepared before
    // it, work files included, is taken back as well.
    ASSERT_EQ(change('H', "000001", "7777-777"), 0) << "an account the nominal ledger does not hold";
    EXPECT_TRUE(audit_rows().empty());
    EXPECT_TRUE(nominal_rows().empty());
    EXPECT_TRUE(cbrows::transactions().empty());
    EXPECT_EQ(nominal_test::key("CMLETTPOST"), "NO");
    EXPECT_EQ(work_files_left(), "");
}

TEST_P(LetterPosting, AnAccountLongerThanItsFieldIsRefusedNotCut)
{
    // The size of the log is noted first, so that only text written by this call can satisfy the
    // search.
    const long log_from = testco::run_log_size();
    // The account has 19 characters and the field holds 16. Cut to fit it would become
    // "1200-100-EXTRA-L", a different account, so the change has to be refused.
    EXPECT_EQ(change('H', "000001", "1200-100-EXTRA-LONG"), 0);
    EXPECT_NE(testco::run_log_since(log_from).find("account2 is longer than 16"), std::string::npos)
        << testco::run_log_since(log_from);
    EXPECT_TRUE(audit_rows().empty());
    EXPECT_TRUE(nominal_rows().empty());
}

TEST_P(LetterPosting, AWorkFileThatCannotBeWrittenLeavesNothingOfTheChange)
{
    // A directory where the nominal work file would go.
    const std::string blocked = rmc(("sl" + std::to_string(uniqueno()) + ".t").c_str());
    // A directory of that name makes opening the file for writing fail whatever rights the test
    // runs with, which a read-only file would not do for root.
    ASSERT_EQ(mkdir(blocked.c_str(), 0700), 0);
    EXPECT_EQ(change('H'), 0);
    EXPECT_LT(*Geterrcode(), 0);
    // Removed before the checks; the EXPECTs above do not end the test, so this line is reached
    // even when one of them fails.
    rmdir(blocked.c_str());
    EXPECT_TRUE(audit_rows().empty()) << "the audit row is not kept without its lines";
    EXPECT_EQ(nominal_test::key("CMLETTPOST"), "NO");
    EXPECT_TRUE(cbrows::transactions().empty());
}

TEST_P(LetterPosting, NoCashBookConversionRefusesTheChangeBeforeTheNominalPosting)
{
    projects.install({"DA0417", "DA0659", "DA0814"});
    testco::drop_key("CBBANKB1");
    fresh();
    scr_reset();
    // Keys are queued so that a message waiting for RETURN is answered and the test does not hang.
    scr_script_push("RETURN,RETURN,RETURN");
    EXPECT_EQ(change('H'), 0);
    std::string shown;
    // The screen log is joined into one text, so the message is found on whichever line it was
    // shown.
    for (int line = 0; line < scr_log_count(); ++line) shown += std::string(scr_log_line(line)) + "\n";
    EXPECT_NE(shown.find("Letter 000001 of CUST1"), std::string::npos) << shown;
    EXPECT_TRUE(audit_rows().empty());
    EXPECT_TRUE(nominal_rows().empty()) << "checked before the nominal posting";
}

TEST_P(LetterPosting, APeriodWithoutStartDateEndsTheRunBeforeAnythingIsWritten)
{
    testco::set_key("SLYEAR", "09");   // a year the calendar does not hold
    fresh();
    // The run ends its own process here, so it needs a child. If change() came back, the body
    // would give 0 or 5, so an exit status of 3 shows that the process ended inside the posting.
    const int status = in_child([] { return change('H') ? 0 : 5; });
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << status;
    EXPECT_TRUE(audit_rows().empty());
    EXPECT_TRUE(nominal_rows().empty());
    EXPECT_EQ(nominal_test::key("CMLETTPOST"), "NO");
}

TEST_P(LetterPosting, KilledInTheCashBookPostingThenRunAgain)
{
    setenv("ORDFEED_TEST_KILL_CB_AFTER_LINE", "1", 1);
    const int killed = in_child([] { return change('H'); });
    // The child got the variable through the fork. It has to go from the parent before the rerun
    // below, which would otherwise be killed as well.
    unsetenv("ORDFEED_TEST_KILL_CB_AFTER_LINE");
    // SIGKILL cannot be caught, so no clean-up code ran in the child. The empty tables below show
    // that the part it had written does not count.
    ASSERT_TRUE(WIFSIGNALED(killed) && WTERMSIG(killed) == SIGKILL) << killed;
    EXPECT_TRUE(audit_rows().empty());
    EXPECT_TRUE(nominal_rows().empty());
    EXPECT_TRUE(cbrows::transactions().empty());

    ASSERT_EQ(change('H'), 1) << "the rerun posts the change once";
    EXPECT_EQ(audit_rows().size(), 1u);
    EXPECT_EQ(nominal_rows().size(), 2u);
    EXPECT_EQ(cbrows::transactions().size(), 1u);
}

TEST_P(LetterPosting, TwoProcessesHonouringLettersAtOnce)
{
    std::vector<testco::LineWriter> children;
    // Both children are started before either is waited for, so that their postings can overlap.
    for (const char *number : {"000001", "000002"})
        children.push_back(testco::spawn_line_writer([number](int fd) {
            ResetRunState();
            const int ok = change('H', number);
            testco::write_text(fd, ok ? "posted\n" : "refused\n");
            return ok ? 0 : 1;
        }));
    for (testco::LineWriter &c : children) {
        ASSERT_GT(c.pid, 0);
        // The output is read to its end before waitpid, so a child is never left blocked on a pipe
        // that nobody reads.
        EXPECT_EQ(testco::drain(c.from), std::vector<std::string>{"posted"});
        int status = 0;
        waitpid(c.pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    fresh();
    EXPECT_EQ(audit_rows().size(), 2u);
    EXPECT_EQ(nominal_rows().size(), 4u);
    const std::vector<CbtranRec> cash = cbrows::transactions();
    ASSERT_EQ(cash.size(), 2u);
    EXPECT_NE(std::string(cash[0].tran_key), std::string(cash[1].tran_key)) << "each its own bank sequence";
    // Two receipts of 100 make 200. Had one process overwritten the other's balance, it would
    // stand at 100.
    EXPECT_DOUBLE_EQ(cbrows::bank("BANK1").balance, 200.0);
}

TEST_P(LetterPosting, ABatchSumsItsChangesPerAccountInOneFile)
{
    LinkedList list;
    CmCreateLetterPostingList(&list);
    // Both changes share state, batch and accounts, so they fall into the same two entries: 60 and
    // 40 add up to 100 on each account, and the count is 2 instead of 4.
    CmListLetterChangeNoDocument(&list, 'A', "BATCH1", "1100-100", "1200-100", 60.0, "", 60.0);
    CmListLetterChangeNoDocument(&list, 'A', "BATCH1", "1100-100", "1200-100", 40.0, "", 40.0);
    ASSERT_EQ(list.count, 2) << "one entry per account";
    LetterPostingEntry entry{};
    char key[LETTER_POSTING_KEY + 1];
    // The key is made of padded fields: state in 4 characters, batch in 10 and account in 16, 30
    // in all. The trailing blanks are part of it.
    std::snprintf(key, sizeof key, "%s", "A   BATCH1    1100-100        ");
    ASSERT_TRUE(ListRead(&list, 'D', 0, key, &entry));
    EXPECT_DOUBLE_EQ(entry.base_amount, 100.0);
    ASSERT_EQ(CmPostLetterPostingList('R', &list, "BATCH1", "15/06/01"), 1);
    ListDestroy(&list);
    const std::vector<NltranRec> nominal = nominal_rows();
    ASSERT_EQ(nominal.size(), 2u);
    // Only the size is compared, since neither the order of the two rows nor the sign of each is
    // settled here.
    for (const NltranRec &t : nominal) EXPECT_DOUBLE_EQ(std::abs(t.base_amount), 100.0);

    LinkedList empty;
    CmCreateLetterPostingList(&empty);
    // An empty list counts as success, so a caller need not test for it; the two nominal rows seen
    // afterwards are those of BATCH1.
    EXPECT_EQ(CmPostLetterPostingList('R', &empty, "BATCH2", ""), 1);
    ListDestroy(&empty);
    EXPECT_EQ(nominal_rows().size(), 2u) << "an empty list posts nothing";
}

// gtest runs TEST_P bodies only for suites that are instantiated, so without this line the tests
// above would not run on either backend.
ORDFEED_ON_BOTH_BACKENDS(LetterPosting);

} // namespace
