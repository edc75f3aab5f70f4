/*
 * Checks how a run ends and what it keeps about itself: shutdown hooks and finish routines,
 * sleeping, the automatic switch, the run log, sequence numbers, installed projects and the user
 * name. The ending tests run finish or aborterr in a child process and compare the markers it
 * writes with the expected order. The others work in this process on shared state, the company
 * directory behind Get_wdname and environment variables, so they clear or restore it, or later
 * tests would see it.
 */
#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "korel.h"
#include "rtfiles.h"
#include "rtuser.h"
#include "file_modes.h"
#include "scratch_dir.h"

namespace {

// stderr is what EXPECT_EXIT matches its pattern against, so the markers show both which routines
// ran and in what order.
void say(const char *text) { std::fputs(text, stderr); }
void routine_a() { say("[A]"); }
void routine_b() { say("[B]"); }
void routine_withdrawn() { say("[withdrawn]"); }
void hook_db(int aborting) { say(aborting ? "[db-abort]" : "[db-end]"); }
void hook_screen(int aborting) { say(aborting ? "[screen-abort]" : "[screen-end]"); }
void routine_that_finishes_again() { say("[again]"); finish(7); }
void hook_that_aborts(int) { say("[hook]"); aborterr("inner"); }

TEST(FinishDeathTest, RunsHooksThenEachRoutineOnceAndExitsWithTheStatus)
{
    auto run = [] {
        rt_add_shutdown_hook(hook_db);
        rt_add_shutdown_hook(hook_screen);
        onfinish(1, routine_a);
        onfinish(1, routine_b);
        onfinish(1, routine_a);          // registered again: still once
        onfinish(1, routine_withdrawn);
        onfinish(0, routine_withdrawn);
        finish(4);
    };
    // Hooks and routines both run last registered first. B before A shows that registering
    // routine_a again left it in its first place.
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(4), "^\\[screen-end\\]\\[db-end\\]\\[B\\]\\[A\\]$");
}

void say_argument(void *text) { say(static_cast<const char *>(text)); }

TEST(FinishDeathTest, RoutinesWithAnArgumentRunInTurnWithThePlainOnes)
{
    // Static, so the lambda can use them without capturing, and the pointers stay valid until
    // finish calls the routines.
    static char first[] = "[1]", second[] = "[2]", withdrawn[] = "[w]";
    auto run = [] {
        onfinish_with(1, say_argument, first);
        onfinish(1, routine_a);
        onfinish_with(1, say_argument, second);
        onfinish_with(1, say_argument, first);      // the same pair again: still once
        onfinish_with(1, say_argument, withdrawn);
        onfinish_with(0, say_argument, withdrawn);
        finish(0);
    };
    // Last registered first; the same routine with another argument is another entry.
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "^\\[2\\]\\[A\\]\\[1\\]$");
}

TEST(FinishDeathTest, AFinishFromInsideARoutineDoesNotLoop)
{
    auto run = [] {
        onfinish(1, routine_a);
        onfinish(1, routine_that_finishes_again);
        finish(0);
    };
    // routine_a was registered first and its turn would come after this one; the inner finish
    // drops it, and status 7 replaces the 0.
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(7), "^\\[again\\]$");
}

TEST(AborterrDeathTest, PrintsTheTextRunsHooksAbortingAndExitsThree)
{
    auto run = [] {
        setenv("TMPDIR", "/nonexistent-dir", 1);  // the run log may fail; the abort must not
        rt_add_shutdown_hook(hook_db);
        onfinish(1, routine_a);
        aborterr("stock table damaged");
    };
    // The text comes after the hooks, once the terminal is handed back.
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(RT_ABORT_STATUS),
                "^\\[db-abort\\]\\[A\\][^\n]*: stock table damaged\n$");
}

TEST(AborterrDeathTest, AnAbortFromInsideAHookEndsAtOnce)
{
    auto run = [] {
        rt_add_shutdown_hook(hook_that_aborts);
        onfinish(1, routine_a);
        finish(0);
    };
    // The abort inside the hook turns the 0 into RT_ABORT_STATUS. The pattern ties the hook's
    // marker to the start and the inner text to the end, and leaves open what lies between.
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(RT_ABORT_STATUS), "^\\[hook\\].*inner\n$");
}

TEST(Sleep, SleepSwitchSkipsTheWait)
{
    // Setting SLEEP at all, even to an empty value, is enough to skip the wait; the one-second
    // limit is well below the five asked for.
    setenv("SLEEP", "", 1);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(SleepSeconds(5), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    unsetenv("SLEEP");
    start = std::chrono::steady_clock::now();
    EXPECT_EQ(SleepMillis(30), 0);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
}

TEST(AutomaticMode, CommandLineOrEnvironment)
{
    unsetenv("ORDFEED_AUTO");
    // Both sources are cleared first, since either alone turns the mode on. The option is
    // process-wide and is put back to 0 at the end.
    rt_run_options()->automatic = 0;
    EXPECT_EQ(korel_clauto_enabled(), 0);
    setenv("ORDFEED_AUTO", "0", 1);
    EXPECT_EQ(korel_clauto_enabled(), 0);
    setenv("ORDFEED_AUTO", "1", 1);
    EXPECT_EQ(korel_clauto_enabled(), 1);
    unsetenv("ORDFEED_AUTO");
    rt_run_options()->automatic = 1;
    EXPECT_EQ(korel_clauto_enabled(), 1);
    rt_run_options()->automatic = 0;
}

TEST(RunLog, OneLinePerCallInTheCompanyLog)
{
    ScratchDir company;
    std::snprintf(Get_wdname(), 512, "%s", company.path().c_str());
    printlog("first", "second");
    printlog("multi\nline");
    EXPECT_EQ(std::string(rt_runlog_path()), company.path() + "/log/run.log");
    std::string log = company.read("log/run.log");
    // Cleared before the first ASSERT, which returns on failure and would leave this test's
    // directory set for later tests.
    Get_wdname()[0] = '\0';
    std::string pid = " ";
    pid.append(std::to_string(getpid())).append(" ");
    ASSERT_NE(log.find(pid + "first second\n"), std::string::npos) << log;
    EXPECT_NE(log.find(pid + "multi line\n"), std::string::npos) << log;
    // Two calls, two lines: the newline inside the second text became a blank.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2);
    // date and time lead every line
    EXPECT_GT(datchk(log.substr(0, 10).c_str()), 0) << log;
    EXPECT_GE(systimn(log.substr(11, 8).c_str()), 0) << log;
}

// The log and the counter of a run without a company: in a directory of the
// user's own under $TMPDIR, never through a name another user could plant
// there first. Made owner-only whatever the umask.
TEST(RunLog, WithoutACompanyOnlyTheUsersOwnDirectoryIsWritten)
{
    ScratchDir tmp, elsewhere;
    const char *tmp_before = std::getenv("TMPDIR");
    // Copied, because setenv may change or free the text getenv pointed to.
    const std::string saved = tmp_before ? tmp_before : "";
    setenv("TMPDIR", tmp.path().c_str(), 1);
    Get_wdname()[0] = '\0';
    // With a umask of 0 nothing is masked off, so the 0700 and 0600 below must come from the modes
    // the code asks for.
    testco::UmaskFor open_mask(0);
    const std::string victim = elsewhere.path() + "/precious";
    std::FILE *f = std::fopen(victim.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("keep me\n", f);
    std::fclose(f);
    const std::string own = tmp.path() + "/ordfeed-" + std::to_string(getuid());
    char number[13] = "";

    // The names once used, planted as links: left alone.
    for (const char *planted : {"/ordfeed-run.log", "/seqno.ctr"})
        ASSERT_EQ(symlink(victim.c_str(), (tmp.path() + planted).c_str()), 0);
    printlog("alone");
    EXPECT_EQ(seqno(number, 0), 0);
    EXPECT_STREQ(number, "000000000001");
    EXPECT_EQ(std::string(rt_runlog_path()), own + "/run.log");
    EXPECT_NE(tmp.read(("ordfeed-" + std::to_string(getuid()) + "/run.log").c_str()).find(" alone\n"), std::string::npos);
    EXPECT_EQ(testco::mode_of(own), 0700);
    EXPECT_EQ(testco::mode_of(own + "/run.log"), 0600);
    EXPECT_EQ(testco::mode_of(own + "/seqno.ctr"), 0600);

    // Links planted inside it (were it reachable) are not followed either.
    for (const char *name : {"/run.log", "/seqno.ctr"}) {
        // The real files give way to links to the outside file. seqno reports this with -1; the
        // log call has no result to check, so the outside file's text is compared at the end.
        ASSERT_EQ(unlink((own + name).c_str()), 0);
        ASSERT_EQ(symlink(victim.c_str(), (own + name).c_str()), 0);
    }
    printlog("again");
    EXPECT_EQ(seqno(number, 0), -1);

    // The directory itself planted (a link, or another's mode): nothing kept.
    for (int planted = 0; planted < 2; planted++) {
        SCOPED_TRACE(planted ? "open to others" : "a link");
        // remove_all takes away a link itself and not what it points to, so elsewhere keeps its
        // file between the rounds.
        std::filesystem::remove_all(own);
        // The umask is 0, so mkdir really gives 0777, a directory others can write to.
        if (planted) ASSERT_EQ(mkdir(own.c_str(), 0777), 0);
        else ASSERT_EQ(symlink(elsewhere.path().c_str(), own.c_str()), 0);
        printlog("refused");
        EXPECT_EQ(seqno(number, 0), -1);
        // mode_of gives -1 where there is no file, so nothing was written through the link or into
        // the open directory.
        EXPECT_EQ(testco::mode_of(elsewhere.path() + "/run.log"), -1);
        EXPECT_EQ(testco::mode_of(own + "/run.log"), -1);
    }
    std::filesystem::remove_all(own);
    EXPECT_EQ(elsewhere.read("precious"), "keep me\n");
    if (tmp_before) setenv("TMPDIR", saved.c_str(), 1);
    else unsetenv("TMPDIR");
}

// A company's log and counter: owner read-write, the group's rights as the
// company directory gives them, nothing for others, at any umask.
TEST(RunLog, CompanyFilesTakeTheirModeFromTheCompanyNotTheUmask)
{
    ScratchDir company;
    std::snprintf(Get_wdname(), 512, "%s", company.path().c_str());
    testco::UmaskFor open_mask(0);
    // The files take the directory's bits without execute, 0750 giving 0640, while the log
    // directory takes them whole.
    const struct {
        mode_t dir;
        int file, log_dir;
    } cases[] = {{0700, 0600, 0700}, {0750, 0640, 0750}, {0770, 0660, 0770}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.dir);
        // Log and counter are removed each round so that they are created again under the new
        // directory mode; files left over could keep their old one.
        std::filesystem::remove_all(company.path() + "/log");
        std::remove((company.path() + "/seqno.ctr").c_str());
        ASSERT_EQ(chmod(company.path().c_str(), c.dir), 0);
        printlog("mode");
        char number[13];
        ASSERT_EQ(seqno(number, 0), 0);
        EXPECT_EQ(testco::mode_of(company.path() + "/log"), c.log_dir);
        EXPECT_EQ(testco::mode_of(company.path() + "/log/run.log"), c.file);
        EXPECT_EQ(testco::mode_of(company.path() + "/seqno.ctr"), c.file);
    }
    Get_wdname()[0] = '\0';
}

TEST(Identity, UniqueNumberIsStableForTheProcess)
{
    EXPECT_EQ(uniqueno(), uniqueno());
    EXPECT_EQ(uniqueno(), int(getpid()));
}

TEST(Identity, SequenceNumbersAreUniqueAcrossProcesses)
{
    ScratchDir company;
    std::snprintf(Get_wdname(), 512, "%s", company.path().c_str());
    // Four children draw 40 numbers each, 160 in all, so the parent's next one has to be 161.
    const int kChildren = 4, kEach = 40;
    std::vector<int> pipes;
    for (int c = 0; c < kChildren; c++) {
        int fd[2];
        ASSERT_EQ(pipe(fd), 0);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        // The child leaves by _exit on every path, so it never runs the parent's cleanup or the
        // rest of the tests.
        if (pid == 0) {
            close(fd[0]);
            for (int i = 0; i < kEach; i++) {
                char number[13];
                if (seqno(number, 0) != 0) _exit(1);
                // Twelve digits without the terminator make a fixed-size record, which the parent
                // reads back into a zeroed 13-byte buffer.
                if (write(fd[1], number, 12) != 12) _exit(1);
            }
            _exit(0);
        }
        // The parent must close its write end, or the read below would wait for ever instead of
        // seeing the end of the pipe.
        close(fd[1]);
        pipes.push_back(fd[0]);
    }
    // A set drops duplicates, so a size of 160 means that no number was given twice.
    std::set<std::string> seen;
    for (int fd : pipes) {
        char number[13] = {};
        while (read(fd, number, 12) == 12) seen.insert(number);
        close(fd);
    }
    for (int c = 0; c < kChildren; c++) {
        int status = 0;
        wait(&status);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(seen.size(), size_t(kChildren * kEach));
    EXPECT_EQ(*seen.begin(), "000000000001");
    char next[13];
    EXPECT_EQ(seqno(next, 0), 0);
    EXPECT_STREQ(next, "000000000161");
    Get_wdname()[0] = '\0';
}

TEST(Identity, ProjectsComeFromTheInstallationFile)
{
    ScratchDir dir;
    // Numbers may stand with or without the prefix, in either case, after blanks and before a
    // comment; 0370 answers for project 370.
    dir.write("projects.conf", "# installed customisations\nDA0659\n  da1456  # hierarchy pricing\n0370\n");
    setenv("ORDFEED_PROJECTS", dir.file("projects.conf").c_str(), 1);
    EXPECT_EQ(IsProjectInstalled(659), 1);
    EXPECT_EQ(IsProjectInstalled(1456), 1);
    EXPECT_EQ(IsProjectInstalled(370), 1);
    EXPECT_EQ(IsProjectInstalled(848), 0);
    setenv("ORDFEED_PROJECTS", dir.file("missing.conf").c_str(), 1);
    EXPECT_EQ(IsProjectInstalled(659), 0);  // no file: nothing installed
    unsetenv("ORDFEED_PROJECTS");
}

// The answers follow every change of the setting however the environment
// changed around it: unset, set back to an earlier file, another variable
// removed while it was set anew.
TEST(Identity, ProjectsFollowEveryChangeOfTheSetting)
{
    ScratchDir dir;
    dir.write("a.conf", "DA0659\n");
    dir.write("b.conf", "DA0848\n");
    const std::string a = dir.file("a.conf"), b = dir.file("b.conf");
    setenv("ORDFEED_PROJECTS", a.c_str(), 1);
    EXPECT_EQ(IsProjectInstalled(659), 1);
    setenv("ORDFEED_PROJECTS", b.c_str(), 1);
    EXPECT_EQ(IsProjectInstalled(659), 0);
    EXPECT_EQ(IsProjectInstalled(848), 1);
    // Back to the first file: an answer remembered from b.conf would still give 1 for 848.
    setenv("ORDFEED_PROJECTS", a.c_str(), 1);
    EXPECT_EQ(IsProjectInstalled(848), 0);
    unsetenv("ORDFEED_PROJECTS");
    const char *home = getenv("ORDFEED_HOME");
    const std::string home_before = home ? home : "";
    setenv("ORDFEED_HOME", dir.path().c_str(), 1);  // no projects.conf there
    EXPECT_EQ(IsProjectInstalled(659), 0);
    setenv("ORDFEED_TEST_OTHER", "1", 1);
    EXPECT_EQ(IsProjectInstalled(659), 0);
    // Removing one variable and setting another keeps the number of variables the same, so the
    // change has to be noticed from the setting itself.
    unsetenv("ORDFEED_TEST_OTHER");
    setenv("ORDFEED_PROJECTS", b.c_str(), 1);
    EXPECT_EQ(IsProjectInstalled(848), 1);
    unsetenv("ORDFEED_PROJECTS");
    if (home) setenv("ORDFEED_HOME", home_before.c_str(), 1);
    else unsetenv("ORDFEED_HOME");
}

// The user is the system's login name; ORDFEED_USER names another only
// where the rule (the company's setting) allows it.
TEST(Identity, UserIsTheLoginUnlessTheRuleAllowsAnother)
{
    struct passwd *pw = getpwuid(getuid());
    ASSERT_NE(pw, nullptr);
    const std::string login = pw->pw_name;
    // Static, because a lambda without captures can still read it and so stay usable as a plain
    // function.
    static int allowed = 0;
    const RtUserRule before = rt_set_user_override_rule([] { return allowed; });
    // An empty ORDFEED_USER counts as none, even where the rule allows another user.
    const struct {
        const char *asked;
        int allowed;
        std::string user;
    } cases[] = {
        {nullptr, 0, login}, {nullptr, 1, login}, {"", 1, login}, {"buyer1", 0, login}, {"buyer1", 1, "buyer1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.asked ? c.asked : "(unset)") + " allowed " + std::to_string(c.allowed));
        allowed = c.allowed;
        if (c.asked) setenv("ORDFEED_USER", c.asked, 1);
        else unsetenv("ORDFEED_USER");
        EXPECT_EQ(ch_getuser(), c.user);
        EXPECT_EQ(rt_login_name(), login);
    }
    unsetenv("ORDFEED_USER");
    rt_set_user_override_rule(before);
    EXPECT_GT(std::strlen(getdev(0)), 0u);
}

}  // namespace
