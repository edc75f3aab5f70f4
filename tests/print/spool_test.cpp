// Spool files and their index, the system log channel, and failures that
// must be reported rather than lost.
#include "file_modes.h"
#include "print_fixture.h"

#include <set>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Drives the print library the way a program would: a spool is opened for a channel and an id, a
// form is chosen on the channel, fields are printed, and channel and id together close it. Results
// are then read back through the index, the files under the company directory and the run log. The
// fixture adds one form with two single-line blocks, so the first word of a printed line, NOTE or
// ROW, tells which block produced it. Choosing a form must come before printing, and failing calls
// are checked by both their return value and the error code.
class Spooling : public PrintTest {
protected:
    void SetUp() override
    {
        PrintTest::SetUp();
        write_form("sys/sys_form",
                   "block note\n|NOTE [text:20]\nend\n"
                   "block row\n|ROW [text:20]\nend\n");
    }
};

TEST_F(Spooling, IndexListsEveryReportWithItsDetails)
{
    int ch1 = 0, id1 = 0, ch2 = 0, id2 = 0;
    ASSERT_EQ(spoolopn(4, "ORDFEED", &ch1, &id1, "guid-1"), 0);
    ASSERT_EQ(spoolopn(29, "Letters\tjob 07", &ch2, &id2, "guid-2"), 0);
    EXPECT_NE(ch1, ch2);
    // Ids follow the order of opening, although the first spool is still open here.
    EXPECT_EQ(id2, id1 + 1);
    ASSERT_EQ(printspc(ch1, "Run of the order load"), 0);
    ASSERT_EQ(useprint("sys_form", ch1), 0);
    ASSERT_EQ(printfld("note", "text", "hello"), 0);
    ASSERT_EQ(spoolcl(ch1, id1), 0);

    SpoolEntry e[8];
    ASSERT_EQ(spool_list(e, 8), 2);
    EXPECT_EQ(e[0].spool_id, id1);
    EXPECT_EQ(e[0].spool_class, 4);
    EXPECT_STREQ(e[0].title, "ORDFEED");
    EXPECT_STREQ(e[0].description, "Run of the order load");
    EXPECT_STREQ(e[0].report_def, "guid-1");
    EXPECT_STREQ(e[0].user, ch_getuser());
    EXPECT_STREQ(e[0].program, getprog());
    EXPECT_EQ(e[0].pages, 1);
    EXPECT_EQ(e[0].closed, 1);
    // Only the shape is checked, since the values depend on the clock: ten characters with a dash
    // at index 4, as in 2001-02-03.
    EXPECT_EQ(std::strlen(e[0].date), 10u);
    EXPECT_EQ(e[0].date[4], '-');
    EXPECT_EQ(e[0].time[2], ':');
    // Still open: listed, no pages yet; a tab in the title cannot split the row.
    EXPECT_EQ(e[1].spool_id, id2);
    EXPECT_EQ(e[1].closed, 0);
    EXPECT_STREQ(e[1].title, "Letters job 07");
    EXPECT_STREQ(e[1].report_def, "guid-2");

    EXPECT_EQ(spool_text(id1), "NOTE hello\n");
    char path[512];
    ASSERT_EQ(spool_path(id1, path, sizeof path), 0);
    // The file name is the id padded with zeros to eight digits, so id 1 becomes 00000001.txt.
    EXPECT_EQ(std::string(path), company_ + "/spool/00000001.txt");
    // Four bytes cannot hold the path, and the call must fail rather than hand back a shortened
    // one.
    EXPECT_EQ(spool_path(id1, path, 4), -1);
    ASSERT_EQ(spoolcl(ch2, id2), 0);
    ASSERT_EQ(spool_list(e, 1), 1);  // no more rows than asked for
}

TEST_F(Spooling, ProgramsSharingACompanyGetDistinctReports)
{
    const int per_process = 25;
    // Returns a bool instead of asserting, because it also runs in the forked child, where a
    // recorded test failure would never reach the parent.
    auto open_many = [&](const char *who) {
        for (int i = 0; i < per_process; ++i) {
            int ch = 0, id = 0;
            if (spoolopn(4, who, &ch, &id, "") != 0) return false;
            if (useprint("sys_form", ch) != 0 || printfld("note", "text", who) != 0)
                return false;
            if (spoolcl(ch, id) != 0) return false;
        }
        return true;
    };
    pid_t child = fork();
    ASSERT_GE(child, 0);
    // _exit ends the child at once, so it neither runs the fixture's teardown nor goes on with the
    // remaining tests; its exit status carries the result.
    if (child == 0) _exit(open_many("child") ? 0 : 1);
    bool parent_ok = open_many("parent");
    int status = 0;
    // The child is reaped before the parent's own result is asserted, so a failure in the parent
    // does not leave it running.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(parent_ok);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    // Room for 100 rows where 50 are expected, so that surplus rows would show in the count
    // instead of being cut off.
    std::vector<SpoolEntry> e(4 * per_process);
    ASSERT_EQ(spool_list(e.data(), static_cast<int>(e.size())), 2 * per_process);
    std::set<int> ids;
    for (int i = 0; i < 2 * per_process; ++i) {
        ids.insert(e[i].spool_id);
        EXPECT_EQ(e[i].closed, 1);
        // The title is also the text printed, so this shows that no process wrote into a report
        // listed under the other's name.
        EXPECT_EQ(spool_text(e[i].spool_id), "NOTE " + std::string(e[i].title) + "\n");
    }
    // The set drops duplicates: fewer than 50 members would mean that two reports were given the
    // same id.
    EXPECT_EQ(ids.size(), static_cast<size_t>(2 * per_process));
}

TEST_F(Spooling, NewIdsSkipFilesAlreadyThere)
{
    std::filesystem::create_directories(company_ + "/spool");
    // A report file with no index row: id 1 looks free by the index, yet the new report must take
    // 2 and leave this file as it was.
    std::ofstream(company_ + "/spool/00000001.txt") << "left by a crash\n";
    int ch = 0, id = 0;
    ASSERT_EQ(spoolopn(4, "t", &ch, &id, ""), 0);
    EXPECT_EQ(id, 2);
    ASSERT_EQ(spoolcl(ch, id), 0);
    EXPECT_EQ(read_file(company_ + "/spool/00000001.txt"), "left by a crash\n");
}

TEST_F(Spooling, SpoolThatCannotBeCreatedIsReported)
{
    std::ofstream(company_ + "/spool") << "a file where the directory belongs\n";
    // Both start at 99 so that the checks below prove the failing call itself set them to -1 and
    // 0.
    int ch = 99, id = 99;
    EXPECT_EQ(spoolopn(4, "t", &ch, &id, ""), -1);
    EXPECT_EQ(ch, -1);
    EXPECT_EQ(id, 0);
    EXPECT_EQ(*Geterrcode(), ERROR);
    EXPECT_NE(run_log().find("print: spool not opened: cannot create directory"), std::string::npos)
        << run_log();
    EXPECT_NE(printfld("note", "text", "x"), 0);  // nothing to print on
}

TEST_F(Spooling, SpoolWithoutCompanyIsReported)
{
    // An empty company directory name leaves both the spool and the system log without a place to
    // write.
    Get_wdname()[0] = '\0';
    int ch = 0, id = 0;
    EXPECT_EQ(spoolopn(4, "t", &ch, &id, ""), -1);
    EXPECT_EQ(*Geterrcode(), ERROR);
    EXPECT_EQ(sysopen(), -1);
}

TEST_F(Spooling, WriteFailureIsReported)
{
    std::filesystem::create_directories(company_ + "/log");
    // On Linux /dev/full opens normally but refuses every write for lack of space, so sysopen
    // succeeds and the failure first shows when a field is printed.
    ASSERT_EQ(symlink("/dev/full", (company_ + "/log/system.log").c_str()), 0);
    int ch = sysopen();
    ASSERT_GT(ch, 0);
    ASSERT_EQ(useprint("sys_form", ch), 0);
    EXPECT_EQ(printfld("note", "text", "lost?"), -1);
    EXPECT_EQ(*Geterrcode(), ERROR);
    // The code is cleared before each further call, so the ERROR seen afterwards must come from
    // that call and not from an earlier one.
    Seterrcode(NOERROR);
    EXPECT_EQ(printfld("note", "text", "again"), -1);  // still refused
    EXPECT_EQ(*Geterrcode(), ERROR);
    Seterrcode(NOERROR);
    EXPECT_EQ(sysclose(), -1);
    EXPECT_EQ(*Geterrcode(), ERROR);
    std::string log = run_log();
    std::string line = "print: cannot write " + company_ + "/log/system.log";
    size_t first = log.find(line);
    EXPECT_NE(first, std::string::npos) << log;
    // The search resumes one character past the first match. Three calls failed, but the run log
    // may hold the message only once.
    EXPECT_EQ(log.find(line, first + 1), std::string::npos) << "reported once: " << log;
}

TEST_F(Spooling, SystemLogAppendsAndHandsBackTheReport)
{
    int report = 0, id = 0;
    ASSERT_EQ(spoolopn(4, "t", &report, &id, ""), 0);
    ASSERT_EQ(useprint("sys_form", report), 0);

    for (const char *text : {"first run", "second run"}) {
        int log = sysopen();
        ASSERT_GT(log, 0);
        EXPECT_NE(log, report);
        EXPECT_EQ(sysopen(), log);  // nested opens share the channel
        // Channel 0 stands for the current channel, which is the log since sysopen; the report's
        // own form stays selected on its channel.
        ASSERT_EQ(useprint("sys_form", 0), 0);
        ASSERT_EQ(printfld("note", "text", text), 0);
        ASSERT_EQ(endprint("sys_form"), 0);
        // This undoes only the nested open. The log stays current until the second sysclose, so
        // each sysopen needs its own close.
        ASSERT_EQ(sysclose(), 0);
        // Still the log, now without a form: never spills onto the report.
        EXPECT_NE(printfld("note", "text", "nowhere"), 0);
        ASSERT_EQ(sysclose(), 0);
        // The report is current again and keeps its own form.
        ASSERT_EQ(printfld("row", "text", text), 0);
    }
    ASSERT_EQ(spoolcl(report, id), 0);
    // The log was fully closed between the two rounds, so finding both lines shows that reopening
    // appends.
    EXPECT_EQ(read_file(company_ + "/log/system.log"),
              "NOTE first run\nNOTE second run\n");
    EXPECT_EQ(spool_text(id), "ROW first run\nROW second run\n");
}

// Reports and logs are the owner's, readable by the group as far as the
// company directory lets it, never by others, whatever the umask.
TEST_F(Spooling, FilesTakeTheirModeFromTheCompanyNotTheUmask)
{
    // A umask of 0 takes no permission bits away, so whatever is missing from a mode below was
    // left out by the library itself.
    testco::UmaskFor open_mask(0);
    ASSERT_EQ(chmod(company_.c_str(), 0750), 0);
    int ch = 0, id = 0;
    ASSERT_EQ(spoolopn(4, "t", &ch, &id, ""), 0);
    ASSERT_EQ(spoolcl(ch, id), 0);
    ASSERT_GT(sysopen(), 0);
    ASSERT_EQ(sysclose(), 0);
    printlog("modes");
    for (const char *dir : {"/spool", "/log"}) EXPECT_EQ(testco::mode_of(company_ + dir), 0750) << dir;
    // Files get the company's 0750 without the execute bits, which gives 0640.
    for (const char *file : {"/spool/00000001.txt", "/spool/.lock", "/log/system.log", "/log/run.log"})
        EXPECT_EQ(testco::mode_of(company_ + file), 0640) << file;
    int files = 0;
    // Walking the directory also covers the index, which the list above does not name.
    for (const auto &e : std::filesystem::directory_iterator(company_ + "/spool")) {
        EXPECT_EQ(testco::mode_of(e.path().string()), 0640) << e.path();
        files++;
    }
    EXPECT_EQ(files, 3);   // the report, its index and the lock
}

TEST_F(Spooling, ClosingTheWrongSpoolIsRefused)
{
    int ch = 0, id = 0;
    ASSERT_EQ(spoolopn(4, "t", &ch, &id, ""), 0);
    // The id must match the channel. A refused close leaves the spool open, which is why the
    // correct id still works on the next try.
    EXPECT_EQ(spoolcl(ch, id + 5), -1);
    EXPECT_EQ(*Geterrcode(), ERROR);
    EXPECT_EQ(spoolcl(ch, id), 0);
    EXPECT_EQ(spoolcl(ch, id), -1);  // already closed
}

}  // namespace
