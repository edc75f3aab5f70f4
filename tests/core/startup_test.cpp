/*
 * Checks how a run starts: reading the command line, finding the company directory, and tmain
 * choosing and ending an entry. The parsing tests call the runtime directly through parse, while
 * the tmain tests go through start, which supplies the descriptor, callbacks and entry table.
 * Since tmain ends the process, those calls run in the child process of a death test, and the
 * entries report on stderr, where the parent matches the text.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "korel.h"
#include "scratch_dir.h"

namespace {

int parse(std::vector<const char *> args, RtRunOptions *o, std::string *error = nullptr)
{
    // The parser expects the program name in argv[0], so the callers list just the real arguments.
    args.insert(args.begin(), "ordfeed");
    char reason[128] = "";
    int rc = rt_parse_command_line(int(args.size()), const_cast<char **>(args.data()), o, reason, sizeof reason);
    if (error) *error = reason;
    return rc;
}

TEST(CommandLine, CompanyEntryAndUnattendedOptions)
{
    RtRunOptions o;
    ASSERT_EQ(parse({"demo", "po:pogenord1", "--keys", "F9,F1", "--auto", "--headless",
                     "--session-log=/tmp/s.log", "--keys-file", "k.txt"}, &o), RT_CMD_RUN);
    EXPECT_STREQ(o.company, "demo");
    EXPECT_STREQ(o.entry, "po:pogenord1");
    EXPECT_STREQ(o.keys, "F9,F1");
    EXPECT_STREQ(o.keys_file, "k.txt");
    EXPECT_STREQ(o.session_log, "/tmp/s.log");
    EXPECT_EQ(o.automatic, 1);
    EXPECT_EQ(o.headless, 1);

    // The same options object is used again, so these checks also prove that a parse clears what
    // the previous one set.
    ASSERT_EQ(parse({}, &o), RT_CMD_RUN);
    EXPECT_EQ(o.company, nullptr);
    EXPECT_EQ(o.entry, nullptr);
    EXPECT_EQ(o.automatic, 0);

    // With the company given by option, the first plain argument is the entry.
    ASSERT_EQ(parse({"--company", "/data/co1", "po:other"}, &o), RT_CMD_RUN);
    EXPECT_STREQ(o.company, "/data/co1");
    EXPECT_STREQ(o.entry, "po:other");
}

TEST(CommandLine, HelpVersionAndMistakes)
{
    RtRunOptions o;
    EXPECT_EQ(parse({"--version"}, &o), RT_CMD_VERSION);
    EXPECT_EQ(parse({"demo", "--help"}, &o), RT_CMD_HELP);
    std::string error;
    EXPECT_EQ(parse({"--keys"}, &o, &error), RT_CMD_ERROR);
    EXPECT_NE(error.find("--keys"), std::string::npos);
    EXPECT_EQ(parse({"--colour"}, &o, &error), RT_CMD_ERROR);
    EXPECT_NE(error.find("--colour"), std::string::npos);
    EXPECT_EQ(parse({"a", "b", "c"}, &o, &error), RT_CMD_ERROR);
}

TEST(CommandLine, CompanyByDirectoryOrByName)
{
    ScratchDir data;
    // The file is there only to bring the acme directory into being.
    data.write("acme/sysdir.keep", "");
    setenv("ORDFEED_DATA", data.path().c_str(), 1);
    EXPECT_EQ(std::string(rt_resolve_company("acme")), data.path() + "/acme");
    EXPECT_EQ(std::string(rt_resolve_company((data.path() + "/acme/").c_str())), data.path() + "/acme");
    unsetenv("ORDFEED_DATA");
    unsetenv("ORDFEED_COMPANY");
    EXPECT_STREQ(rt_resolve_company(nullptr), "");
}

int g_entry_calls = 0;
// Prints company, master path and entry for the parent to match, then ends the run itself through
// finish.
void entry_prints_company() { std::fprintf(stderr, "[%s|%s|%s]", Get_wdname(), Get_mdpath(), rt_run_options()->entry); finish(0); }
// Returns without calling finish, leaving tmain to end the run.
void entry_returns() { g_entry_calls++; std::fprintf(stderr, "[returned]"); }
void finish_note() { std::fprintf(stderr, "[finished]"); }

ProgramDescriptor g_descriptor;
RuntimeVersionEntry g_versions[] = {{KOREL_Version, 3}, {DEFS_Version, 3}, {nullptr, 0}};
ProgramDescriptor *descriptor() { return &g_descriptor; }
ProgramCallbacksBlock g_callbacks = {descriptor, 3, 0, 0};
// The default entry stands second on purpose of the check: it must be found by name, not by
// position. The null pair ends the table.
ProgramEntry g_entries[] = {{"xx:first", entry_returns}, {"po:pogenord1", entry_prints_company}, {nullptr, nullptr}};

void start(std::vector<const char *> args)
{
    g_descriptor = ProgramDescriptor{"TEST", "Test", 1, 1, "01/01/01", g_versions, 0};
    args.insert(args.begin(), "/usr/bin/ordfeed");
    // argv ends in a null pointer that argc does not count, hence the - 1 below.
    args.push_back(nullptr);
    tmain(int(args.size()) - 1, const_cast<char **>(args.data()), "test banner", &g_callbacks, g_entries);
}

TEST(TmainDeathTest, RunsTheDefaultEntryOnTheCompany)
{
    ScratchDir data;
    data.write("acme/ordfeed.db", "");
    std::string company = data.path() + "/acme";
    unsetenv("ORDFEED_MASTER");
    // With ORDFEED_MASTER unset, the master path is the company's parent directory. Brackets and
    // bars are escaped because the expected text is a regular expression.
    std::string expected = "^\\[" + company + "\\|" + data.path() + "\\|po:pogenord1\\]$";
    EXPECT_EXIT(start({company.c_str()}), ::testing::ExitedWithCode(0), expected);
}

TEST(TmainDeathTest, MasterPathFromTheEnvironment)
{
    ScratchDir data;
    data.write("acme/ordfeed.db", "");
    std::string company = data.path() + "/acme";
    // The lambda runs in the child, so the environment change does not reach later tests.
    auto run = [&] {
        setenv("ORDFEED_MASTER", "/srv/master", 1);
        start({company.c_str()});
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "\\|/srv/master\\|");
}

TEST(TmainDeathTest, AnEntryThatReturnsStillFinishes)
{
    ScratchDir data;
    data.write("acme/ordfeed.db", "");
    std::string company = data.path() + "/acme";
    auto run = [&] {
        onfinish(1, finish_note);
        start({"--entry", "xx:first", company.c_str()});
    };
    // The anchors fix the whole output: the entry runs once, then the onfinish handler runs once.
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "^\\[returned\\]\\[finished\\]$");
}

TEST(TmainDeathTest, UnknownEntryIsAnErrorWithStatusTwo)
{
    EXPECT_EXIT(start({"--entry", "po:nothing"}), ::testing::ExitedWithCode(2), "unknown entry 'po:nothing'");
    EXPECT_EXIT(start({"--bogus"}), ::testing::ExitedWithCode(2), "unknown option --bogus");
}

TEST(TmainDeathTest, OlderRuntimeLevelsAreRefused)
{
    auto run = [] {
        // The descriptor points at this array, so the level is raised before start; the parent's
        // copy keeps level 3.
        g_versions[0].level = 99;
        start({});
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(RT_ABORT_STATUS), "needs 99");
}

}  // namespace
