// The job-costing posting of a transfer file on both backends: the
// transaction rows, uplift and summaries of its lines, the type setting of
// the first line, quantities only where they are recorded, the vote
// ledger's default job and code, refused lines kept in a reject file, runs
// that post nothing and keep the file, a run killed part way and after its
// commit, two processes posting at once, and a summary held elsewhere.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <set>
#include <string>
#include <vector>

#include "cashbook_rows.h"
#include "child_process.h"
#include "company_rows.h"
#include "file_text.h"
#include "filea.h"
#include "filelock.h"
#include "jcpost.h"
#include "jobcost_rows.h"
#include "row_holder.h"
#include "run_log.h"
#include "runstate.h"
#include "scopes.h"
#include "transfer_file_company.h"

namespace {

using jcrows::Line;
using jcrows::line;

// Writes transfer files into a test company, runs the job-costing posting over them and compares
// rows, summaries, reject files and logs with what the lines should give. The base class's helpers
// reach the posting through run_posting(), so the source ledger travels in source_. Postings
// within a test build on each other, and later totals include the earlier files. An unchanged Line
// is 10 with quantity 1 on JOB1 and LAB, which is where totals such as 20 or 30 come from. A
// result of 0 means the file was dealt with, -1 that nothing was posted.
class JcPosting : public TransferFileCompany {
protected:
    // Empty except while the three-argument post() runs, so a plain post() never inherits the
    // ledger of the call before it.
    std::string source_;   // of the next postings
    int run_posting(const char *name) override { return JcPostTransferFile(name, source_.c_str()); }
    // The killed-run tests pass post_in_child() either "2", to die part way through the lines, or
    // "commit", to die once the transaction is committed.
    const char *kill_variable() const override { return "ORDFEED_TEST_KILL_JC_AFTER_LINE"; }
    void SetUp() override
    {
        TransferFileCompany::SetUp();
        // A skip or fatal failure in the base returns only from the base's SetUp(), so without
        // this check the seeding would go on with no usable company.
        if (IsSkipped() || HasFatalFailure()) return;
        // JOB1 is the one job that keeps year transactions, and DONE carries a completion date.
        // The figures 10 and 2.5 are uplift percentages. In JCR and JCC the first three characters
        // are the transaction type, the fifth says whether quantities are recorded and the seventh
        // is the summary category, so "REV Y C" reads as REV, yes and C.
        seed(jcrows::job_seed("JOB1", "", "Y") + jcrows::job_seed("JOB2") + jcrows::job_seed("DONE", "31/05/26") +
             jcrows::code_seed("LAB", "LB", 10) + jcrows::code_seed("AB", "AB", 2.5) +
             "[sysdir.m]\nkey_name,key_value\nJCUNIT,yes\nJCR,\"REV Y C\"\nJCC,\"CST N D\"\nSLJCEXP,NO\n");
    }
    void TearDown() override
    {
        // Done here and not at the end of the debug test, so that a failed ASSERT there cannot
        // leave the variable set for later tests.
        unsetenv("DEBUG");
        TransferFileCompany::TearDown();
    }
    static std::string reject_of(const char *name)
    {
        // The name comes from the posting's own function, so the tests follow a change in how
        // reject files are named.
        char reject[512];
        JcRejectFileName(name, reject, sizeof reject);
        return reject;
    }
    using TransferFileCompany::post;
    // Declaring this overload hides the base's post(), which the using line above brings back. The
    // source has to be in the member before the inner call, because run_posting() reads it from
    // there.
    int post(const char *name, const std::vector<std::string> &lines, const char *source)
    {
        source_ = source;
        const int result = post(name, lines);
        source_.clear();
        return result;
    }
    static std::string text(const char *field) { return fieldtext::trimmed(field); }
};

// Three lines make two summaries: "A B" and "AB" end as the same code on JOB1, and the third line
// goes to JOB2 with LAB.
TEST_P(JcPosting, EachLineATransactionWithItsUpliftAndSummary)
{
    Line spaced, second, other;
    spaced.code = "A B";
    spaced.amount = "100";
    spaced.quantity = "2";
    second.code = "AB";
    second.amount = "20.5";
    second.quantity = "1.5";
    other.job = "JOB2";
    other.amount = "-30";
    other.employee = "EMP9";
    ASSERT_EQ(post("jc1.t", {line(spaced), line(second), line(other)}), 0);
    const std::vector<JcTransactionRec> rows = jcrows::period_rows();
    // Stops the test when a row is missing, since the checks below index the vector.
    ASSERT_EQ(rows.size(), 3u);
    // Blanks inside the code are removed and the rest left-justified in ten.
    EXPECT_EQ(std::string(rows[0].exp_code), "AB        ");
    // Built with the field's size, so the blanks that fill the ten characters are compared and
    // nothing past the field is read.
    EXPECT_EQ(std::string(rows[0].job_code, sizeof rows[0].job_code), "JOB1      ");
    EXPECT_EQ(std::string(rows[0].trans_type), "REV");
    EXPECT_EQ(std::string(rows[0].trans_date), "15/06/26");
    EXPECT_EQ(std::string(rows[0].narrative), "Labour              ");
    // Twenty characters, right-justified with five decimals. A quantity that is not recorded is
    // twenty blanks instead, as the next test shows.
    EXPECT_EQ(std::string(rows[0].quantity), "             2.00000");
    EXPECT_DOUBLE_EQ(rows[0].amount, 100);
    EXPECT_DOUBLE_EQ(rows[0].uplift, 2.5) << "100 x 2.5%";
    EXPECT_DOUBLE_EQ(rows[1].uplift, 0.51) << "20.5 x 2.5% = 0.5125, at two decimals";
    EXPECT_EQ(text(rows[2].employee), "EMP9");
    // LAB's 10% of -30: the uplift carries the sign of its amount.
    EXPECT_DOUBLE_EQ(rows[2].uplift, -3);
    EXPECT_EQ(jcrows::year_rows().size(), 2u) << "only JOB1 keeps year transactions";

    const JcSummaryRec ab = jcrows::summary("JOB1", "AB");
    // 100 + 20.5, and the same sum goes into each of the three totals.
    EXPECT_DOUBLE_EQ(ab.total_1, 120.5);
    EXPECT_DOUBLE_EQ(ab.total_2, 120.5);
    EXPECT_DOUBLE_EQ(ab.total_3, 120.5);
    EXPECT_DOUBLE_EQ(ab.quantity, 3.5);
    EXPECT_DOUBLE_EQ(ab.zero_1, 0);
    EXPECT_EQ(std::string(ab.category, 2), "C ") << "SLJCEXP not YES: the type setting's category";
    EXPECT_DOUBLE_EQ(jcrows::summary("JOB2", "LAB").total_1, -30);
    EXPECT_FALSE(cbrows::exists(path("jc1.t"))) << "a posted file is removed";
    EXPECT_FALSE(cbrows::exists(reject_of("jc1.t"))) << "nothing refused";

    // A second file adds to the summary already there.
    ASSERT_EQ(post("jc2.t", {line(second)}), 0);
    EXPECT_DOUBLE_EQ(jcrows::summary("JOB1", "AB").total_1, 141);
    // Still JOB1 with AB and JOB2 with LAB: the second file found its row by key and made no new
    // one.
    EXPECT_EQ(jcrows::summaries().size(), 2u);
}

// The three files run against growing tables. The first brings the quantity of JOB1 and LAB to 5,
// and the two after it must leave that figure alone.
TEST_P(JcPosting, SettingsOfTheFirstLineQuantitiesAndTheCategory)
{
    Line revenue, cost;
    cost.type = 'C';
    cost.quantity = "4";
    // The first line's type setting (JCR) holds for the second line too.
    ASSERT_EQ(post("jc1.t", {line(revenue), line(cost)}), 0);
    std::vector<JcTransactionRec> rows = jcrows::rows_of("JOB1", "LAB");
    ASSERT_EQ(rows.size(), 2u);
    // By its own type C this line would have been CST, from JCC.
    EXPECT_EQ(std::string(rows[1].trans_type), "REV");
    EXPECT_EQ(std::string(rows[1].quantity), "             4.00000");
    // 1 from the unchanged line and 4 from the cost line.
    EXPECT_DOUBLE_EQ(jcrows::summary("JOB1", "LAB").quantity, 5);

    // A file whose first line is a cost: no quantities (JCC's fifth is N).
    seed("[sysdir.m]\nkey_name,key_value\nSLJCEXP,YES\n");
    Line job2 = cost;
    // JOB2 keeps this posting apart from the rows and quantities already on JOB1.
    job2.job = "JOB2";
    ASSERT_EQ(post("jc2.t", {line(job2)}), 0);
    rows = jcrows::rows_of("JOB2", "LAB");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(std::string(rows[0].quantity), std::string(20, ' '));
    EXPECT_EQ(std::string(rows[0].trans_type), "CST");
    const JcSummaryRec s = jcrows::summary("JOB2", "LAB");
    EXPECT_DOUBLE_EQ(s.quantity, 0) << "not recorded";
    EXPECT_EQ(std::string(s.category, 2), "LB") << "SLJCEXP YES: the code's category";

    // JCUNIT NO: no quantities whatever the type setting says.
    seed("[sysdir.m]\nkey_name,key_value\nJCUNIT,NO\n");
    ASSERT_EQ(post("jc3.t", {line(revenue)}), 0);
    rows = jcrows::rows_of("JOB1", "LAB");
    ASSERT_EQ(rows.size(), 3u);
    // Takes the last row as the newest, which relies on rows_of() giving rows in posting order.
    EXPECT_EQ(std::string(rows.back().quantity), std::string(20, ' '));
    EXPECT_DOUBLE_EQ(jcrows::summary("JOB1", "LAB").quantity, 5) << "the quantity total is not touched";
}

// One line for each reason of refusal stands between two good lines, so a refusal must neither
// stop the file nor undo what was posted before it.
TEST_P(JcPosting, RefusedLinesGoToTheRejectFileAndTheRestIsPosted)
{
    Line good, no_job, no_code, completed, bad_amount, bad_quantity;
    no_job.job = "NOJOB";
    no_code.code = "NOCODE";
    completed.job = "DONE";
    bad_amount.amount = "twelve";
    // Refused as not a number, although strtod() would read it as 1000.
    bad_quantity.quantity = "1e3";
    // A good line with filler added, so that its length is the sole reason to refuse it.
    const std::string too_long = line(good) + std::string(JC_LINE_LIMIT, 'x');
    const std::vector<std::string> refused = {line(no_job), line(no_code), line(completed), line(bad_amount),
                                              line(bad_quantity), too_long};
    std::vector<std::string> lines = {line(good)};
    lines.insert(lines.end(), refused.begin(), refused.end());
    lines.push_back(line(good));
    // The size before the posting marks where its own messages begin in a log that may already
    // hold others.
    const long log_from = testco::file_size(testco::system_log_path());
    ASSERT_EQ(post("jc1.t", lines), 0) << "the good lines are posted";
    EXPECT_EQ(jcrows::period_rows().size(), 2u);
    EXPECT_DOUBLE_EQ(jcrows::summary("JOB1", "LAB").total_1, 20);
    EXPECT_FALSE(cbrows::exists(path("jc1.t")));
    std::string expected;
    // Whole lines in file order, the overlong one uncut, so that the reject file can serve as a
    // transfer file again.
    for (const std::string &l : refused) expected += l + "\n";
    EXPECT_EQ(cbrows::file_text(reject_of("jc1.t")), expected) << "refused lines are not lost with the file";
    const std::string log = testco::file_text_since(testco::system_log_path(), log_from);
    for (const char *said : {"Not on file: job NOJOB", "Not on file: expense/revenue code NOCODE",
                             "Job marked completed: job DONE", "expense/revenue code LAB", "employee EMP1",
                             "the amount is not a number", "the quantity is not a number",
                             "Line longer than 200 characters refused"})
        EXPECT_NE(log.find(said), std::string::npos) << said << "\n" << log;

    // The reject file posted again once its job exists: only what still fails
    // is refused again.
    seed(jcrows::job_seed("NOJOB"));
    // The reject file itself becomes jc2.t, and post_again() runs over it as it stands.
    ASSERT_EQ(std::rename(reject_of("jc1.t").c_str(), path("jc2.t").c_str()), 0);
    ASSERT_EQ(post_again("jc2.t"), 0);
    // The two good lines from before and the NOJOB line.
    EXPECT_EQ(jcrows::period_rows().size(), 3u);
    std::string still;
    // Starts at 1 because refused[0] is the NOJOB line, which is now accepted.
    for (size_t i = 1; i < refused.size(); ++i) still += refused[i] + "\n";
    EXPECT_EQ(cbrows::file_text(reject_of("jc2.t")), still);
}

// A default replaces only the part that is not on file: the unknown job keeps its code LAB, and
// the unknown code keeps JOB1. VP takes its code from JCVDEFEXP and VS from JCVDEFREV.
TEST_P(JcPosting, TheVoteLedgerPostsToItsDefaultJobAndCode)
{
    // The vote ledger's own system directory is this company's here.
    seed("[sysdir.m]\nkey_name,key_value\nJCVDEFJOB,JOB2\nJCVDEFEXP,\"A B\"\nJCVDEFREV,LAB\nVLFILESDD,\"" +
         std::string(Get_wdname()) + "\"\n");
    Line unknown_job, unknown_code;
    unknown_job.job = "NOJOB";
    unknown_code.code = "NOCODE";
    ASSERT_EQ(post("jc1.t", {line(unknown_job), line(unknown_code)}, "VP"), 0);
    EXPECT_EQ(jcrows::period_rows().size(), 2u);
    EXPECT_EQ(jcrows::rows_of("JOB2", "LAB").size(), 1u) << "the default job";
    const std::vector<JcTransactionRec> ab = jcrows::rows_of("JOB1", "AB");
    ASSERT_EQ(ab.size(), 1u) << "the purchases' default code, blanks removed";
    EXPECT_EQ(std::string(ab[0].exp_code), "AB        ");
    EXPECT_DOUBLE_EQ(jcrows::summary("JOB2", "LAB").total_1, 10);

    ASSERT_EQ(post("jc2.t", {line(unknown_code)}, "VS"), 0);
    EXPECT_EQ(jcrows::rows_of("JOB1", "LAB").size(), 1u) << "the sales' default code";

    // The same line from the sales ledger is refused.
    ASSERT_EQ(post("jc3.t", {line(unknown_job)}), 0);
    EXPECT_EQ(jcrows::period_rows().size(), 3u);
    EXPECT_EQ(cbrows::file_text(reject_of("jc3.t")), line(unknown_job) + "\n");

    // A vote ledger whose system directory cannot be opened posts nothing.
    testco::drop_key("VLFILESDD");
    fresh();
    EXPECT_EQ(post("jc4.t", {line(unknown_job)}, "VP"), -1);
    EXPECT_TRUE(cbrows::exists(path("jc4.t")));
}

// An empty file counts as finished work, with result 0 and no error logged, unlike a missing one,
// which gives -1 in the next test.
TEST_P(JcPosting, AnEmptyFileIsRemovedWithoutAnError)
{
    const long from = testco::run_log_size();
    EXPECT_EQ(post("jc1.t", {}), 0);
    EXPECT_FALSE(cbrows::exists(path("jc1.t")));
    EXPECT_TRUE(jcrows::period_rows().empty());
    EXPECT_EQ(testco::run_log_count(from, "errors were found"), 0) << testco::run_log_since(from);
}

TEST_P(JcPosting, NoNameOrNoFilePostsNothing)
{
    const long from = testco::run_log_size();
    EXPECT_EQ(post_again(""), -1) << "an empty name is refused";
    EXPECT_EQ(post_again(nullptr), -1);
    EXPECT_EQ(post_again("no-such-file.t"), -1);
    // One closing message for each of the three failed runs above.
    EXPECT_EQ(testco::run_log_count(from, "errors were found"), 3) << testco::run_log_since(from);
    EXPECT_NE(testco::system_log().find("Not on file: job-cost transfer file no-such-file.t"), std::string::npos)
        << testco::system_log();
    // Tables that cannot be opened: the file is kept whole.
    seed("[sysdir.m]\nkey_name,key_value\nJCFILESDD,nowhere/\n");
    EXPECT_EQ(post("jc1.t", {line(Line{})}), -1);
    EXPECT_TRUE(cbrows::exists(path("jc1.t")));
}

// Refused lines whose reject file cannot be written (its name taken by a
// directory) are not lost: the posted file stays with its marker, so a rerun
// stores them without posting the file again.
TEST_P(JcPosting, RejectsThatCannotBeStoredAreKeptForTheRerun)
{
    Line no_job;
    no_job.job = "NOJOB";
    // Opening a directory for writing fails with EISDIR even for root, which a file without write
    // permission would not ensure. The text of that error is looked for in the log below.
    ASSERT_EQ(mkdir(reject_of("jc1.t").c_str(), 0755), 0);
    const long from = testco::run_log_size();
    EXPECT_EQ(post("jc1.t", {line(Line{}), line(no_job)}), 0) << "the good line is posted";
    EXPECT_EQ(jcrows::period_rows().size(), 1u);
    EXPECT_TRUE(cbrows::exists(path("jc1.t"))) << "the file stays until its rejects are stored";
    EXPECT_EQ(testco::run_log_count(from, "cannot be stored in " + reject_of("jc1.t") + " (Is a directory)"), 1)
        << testco::run_log_since(from);

    ASSERT_EQ(rmdir(reject_of("jc1.t").c_str()), 0);
    EXPECT_EQ(post_again("jc1.t"), 0);
    EXPECT_EQ(jcrows::period_rows().size(), 1u) << "a rerun never posts the file twice";
    EXPECT_DOUBLE_EQ(jcrows::summary("JOB1", "LAB").total_1, 10);
    EXPECT_FALSE(cbrows::exists(path("jc1.t")));
    EXPECT_EQ(cbrows::file_text(reject_of("jc1.t")), line(no_job) + "\n");
}

TEST_P(JcPosting, ARunKilledPartWayPostsNothingAndTheRerunPostsOnce)
{
    cbrows::write_file(path("jc1.t"), {line(Line{}), line(Line{}), line(Line{})});
    // The child dies with some of the three lines handled and no commit made. A row found
    // afterwards would mean that lines are committed one at a time.
    const int status = post_in_child("jc1.t", "2");
    // Makes sure the kill point was reached. A child that ended normally would have posted the
    // whole file, and the checks below would be judging a different case.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    EXPECT_TRUE(jcrows::period_rows().empty());
    EXPECT_TRUE(jcrows::summaries().empty());
    ASSERT_TRUE(cbrows::exists(path("jc1.t")));

    EXPECT_EQ(post_again("jc1.t"), 0);
    EXPECT_EQ(jcrows::period_rows().size(), 3u);
    EXPECT_DOUBLE_EQ(jcrows::summary("JOB1", "LAB").total_1, 30);
    EXPECT_EQ(post_again("jc1.t"), -1) << "the file is gone";
    EXPECT_EQ(jcrows::period_rows().size(), 3u);
}

TEST_P(JcPosting, ARunKilledAfterItsCommitIsNotPostedAgain)
{
    Line no_job;
    no_job.job = "NOJOB";
    cbrows::write_file(path("jc1.t"), {line(Line{}), line(no_job)});
    // This is the gap between the commit and the removal of the file: the good line is stored
    // while the file still looks unposted, and the rerun has to tell the difference.
    const int status = post_in_child("jc1.t", "commit");
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    EXPECT_EQ(jcrows::period_rows().size(), 1u);
    ASSERT_TRUE(cbrows::exists(path("jc1.t"))) << "killed before the file was removed";

    EXPECT_EQ(post_again("jc1.t"), 0);
    EXPECT_EQ(jcrows::period_rows().size(), 1u) << "each line posted once";
    EXPECT_DOUBLE_EQ(jcrows::summary("JOB1", "LAB").total_1, 10);
    EXPECT_FALSE(cbrows::exists(path("jc1.t")));
    EXPECT_EQ(cbrows::file_text(reject_of("jc1.t")), line(no_job) + "\n") << "its refused line is kept";
}

// Both files use JOB1 with AB and LAB, so each process needs the summaries the other is updating.
// An update lost between them would leave a total below 912 for AB or 918 for LAB.
TEST_P(JcPosting, TwoProcessesPostingTwoFilesAtOnce)
{
    constexpr int kLines = 6;
    const std::vector<std::string> names = {"jcA.t", "jcB.t"};
    for (size_t f = 0; f < names.size(); ++f) {
        std::vector<std::string> lines;
        for (int i = 0; i < kLines; ++i) {
            Line l;
            // 100 to 105 in the first file and 200 to 205 in the second. No two lines share an
            // amount, so a wrong total hints at the line that is missing or doubled.
            l.amount = std::to_string((f + 1) * 100 + i);
            l.code = i % 2 ? "LAB" : "AB";
            lines.push_back(line(l));
        }
        cbrows::write_file(path(names[f].c_str()), lines);
    }
    EXPECT_EQ(post_at_once(names), (std::vector<std::string>{"0", "0"}));
    EXPECT_EQ(jcrows::period_rows().size(), 2u * kLines);
    EXPECT_EQ(jcrows::summaries().size(), 2u) << "one summary a job and code, however many writers";
    const double ab = 100 + 102 + 104 + 200 + 202 + 204, lab = 101 + 103 + 105 + 201 + 203 + 205;
    EXPECT_DOUBLE_EQ(jcrows::summary("JOB1", "AB").total_1, ab);
    EXPECT_DOUBLE_EQ(jcrows::summary("JOB1", "LAB").total_1, lab);
    // Six lines use LAB, three from each file, with a quantity of 1.
    EXPECT_DOUBLE_EQ(jcrows::summary("JOB1", "LAB").quantity, 6);
}

TEST_P(JcPosting, ASummaryHeldElsewhereIsWaitedForOutsideTheRun)
{
    // Creates the summary row first, so that there is a row for the holder to lock.
    ASSERT_EQ(post("jc0.t", {line(Line{})}), 0);
    cbrows::write_file(path("jc1.t"), {line(Line{}), line(Line{})});
    char key[FILE_KEY_LEN + 1];
    JcSummaryRecKey1(key, "JOB1", "LAB");
    {
        // Unattended: logged, and waited for while the other process works.
        testco::RowHolder holder;
        // The last argument makes the holder let go by itself, so the posting started meanwhile
        // can finish.
        ASSERT_TRUE(holder.hold(testco::table_path(TABLE_JCSUMM), key, sizeof(JcSummaryRec), 1500));
        ResetRunState();
        EXPECT_EQ(post_again("jc1.t"), 0);
    }
    // 10 from jc0.t and two lines of 10 from jc1.t.
    EXPECT_DOUBLE_EQ(jcrows::summary("JOB1", "LAB").total_1, 30);

    // Held past the unattended limit: the file is kept whole for a later run.
    cbrows::write_file(path("jc2.t"), {line(Line{})});
    // The limit would outlast this test, so the old value is kept and put back below.
    const int saved = FileLockSetWaitLimit(1);
    unsetenv("SLEEP");
    {
        testco::RowHolder holder;
        // Without a time the row stays held until the holder goes out of scope, which is after the
        // posting has given up.
        ASSERT_TRUE(holder.hold(testco::table_path(TABLE_JCSUMM), key, sizeof(JcSummaryRec)));
        ResetRunState();
        const long from = testco::run_log_size();
        EXPECT_EQ(post_again("jc2.t"), -1);
        EXPECT_EQ(testco::run_log_count(from, "jc2.t not posted, kept for a later run"), 1)
            << testco::run_log_since(from);
    }
    FileLockSetWaitLimit(saved);
    EXPECT_TRUE(cbrows::exists(path("jc2.t")));
    // One row from jc0.t and two from jc1.t, so jc2.t has left none behind.
    EXPECT_EQ(jcrows::period_rows().size(), 3u);
    EXPECT_EQ(post_again("jc2.t"), 0) << "the summary free again";
    EXPECT_DOUBLE_EQ(jcrows::summary("JOB1", "LAB").total_1, 40);
}

TEST_P(JcPosting, UnderDebugACopyIsKeptInTheWorkDirectory)
{
    setenv("DEBUG", "Yes", 1);
    const std::string work = std::string(Get_wdname()) + "/work";
    ::mkdir(work.c_str(), 0755);
    ASSERT_EQ(post("jc1.t", {line(Line{})}), 0);
    // Two lines against one in jc1.t, so the copies differ in content and an overwritten one would
    // be missed below.
    ASSERT_EQ(post("jc2.t", {line(Line{}), line(Line{})}), 0);
    EXPECT_FALSE(cbrows::exists(path("jc1.t")));
    std::vector<std::string> kept;
    if (DIR *d = opendir(work.c_str())) {
        while (const dirent *e = readdir(d)) {
            const std::string n = e->d_name;
            // "jc", five characters that vary and ".db": 2 + 5 + 3 = 10.
            if (n.size() == 10 && n.compare(0, 2, "jc") == 0 && n.compare(7, 3, ".db") == 0) kept.push_back(n);
        }
        closedir(d);
    }
    ASSERT_EQ(kept.size(), 2u) << "one copy a file, the earlier never overwritten";
    // A set, because readdir() gives the names in no fixed order.
    std::set<std::string> texts;
    for (const std::string &n : kept) texts.insert(cbrows::file_text(work + "/" + n));
    EXPECT_EQ(texts, (std::set<std::string>{line(Line{}) + "\n", line(Line{}) + "\n" + line(Line{}) + "\n"}));
}

// Inside a caller's transaction (the sales invoice posting's) the caller's
// end decides: rolled back, nothing of the file is posted.
TEST_P(JcPosting, InsideACallersTransactionItsEndDecides)
{
    // Rolled back first, so that the kept pass starts from empty tables and its one row and total
    // of 10 are exact.
    for (const bool keep : {false, true}) {
        // Written anew in each pass, because the file is gone whichever way the transaction ends.
        cbrows::write_file(path("jc1.t"), {line(Line{})});
        {
            TransactionScope tx;
            tx.begin();
            // The 0 comes before anything is final: the lines are only part of the caller's
            // transaction until tx.end().
            EXPECT_EQ(JcPostSalesTransfer("jc1.t"), 0);
            EXPECT_EQ(tx.end(keep), keep);
        }
        fresh();
        EXPECT_EQ(jcrows::period_rows().size(), keep ? 1u : 0u) << keep;
        EXPECT_DOUBLE_EQ(jcrows::summary("JOB1", "LAB").total_1, keep ? 10 : 0) << keep;
        EXPECT_FALSE(cbrows::exists(path("jc1.t"))) << keep;
    }
}

// A TEST_P body runs only when its suite is instantiated, so without this line none of the tests
// above would run.
ORDFEED_ON_BOTH_BACKENDS(JcPosting);

}  // namespace
