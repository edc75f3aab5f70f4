// The interpreter's limits met by generated sources, run by the real command:
// nesting past what the stack holds is a compile error naming the line (never
// a signal), long runs of statements and concatenated items still run, and a
// run killed while writing leaves no temporary behind once the output is
// written again.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "rslcomp.h"
#include "rsl_run.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

std::string repeated(const std::string &text, int times)
{
    std::string out;
    out.reserve(text.size() * (size_t)times);
    for (int i = 0; i < times; i++) out += text;
    return out;
}

// The report of the text given, run from a file of the directory (a text
// this long is past what one argument of a command may hold).
rsltest::Run run_source(const testco::TempDir &dir, const std::string &source)
{
    dir.write("generated.rsl", source);
    return rsltest::run_rsl({"-n", "generated.rsl"}, "", dir.path());
}

// A program around the statements given: x an integer, s a text.
std::string program(const std::string &statements)
{
    return "define x integer, s char(10)\nprogram\n" + statements + "end program\n";
}

struct Nesting {
    const char *what;
    std::string (*source)(int depth);
    const char *printed;   // what a run at a depth within the limit prints
};

const Nesting kNestings[] = {
    {"parentheses", [](int n) { return program("x := " + repeated("(", n) + "7" + repeated(")", n) + "\nprint x\n"); }, "7"},
    {"prefix minus", [](int n) { return program("x := " + repeated("- ", 2 * n) + "7\nprint x\n"); }, "7"},
    {"prefix not", [](int n) { return program("x := 1\nprint " + repeated("not ", 2 * n) + "(x = 1)\n"); }, "1"},
    {"if", [](int n) { return program("x := 7\n" + repeated("if x = 7\n", n) + "print x\n" + repeated("end if\n", n)); }, "7"},
    {"while",
     [](int n) {
         return program("x := 0\n" + repeated("while x < 7\n", n) + "x := 7\n" + repeated("end while\n", n) + "print x\n");
     },
     "7"},
    {"record",
     [](int n) {
         return "define x integer, r " + repeated("record a ", n) + "integer" + repeated(" end record", n) +
                "\nprogram\nx := 7\nprint x\nend program\n";
     },
     "7"},
    {"with", [](int n) { return program("x := 7\n" + repeated("with x\n", n) + "print x\n" + repeated("end with\n", n)); }, "7"},
};

// Deep enough that the language's stacks have grown a few times, well
// within what every walk of the tree holds.
constexpr int kWithin = RSL_MOST_NESTING / 8;

TEST(RslLimits, NestingWithinTheLimitRunsAndTenTimesPastItIsACompileError)
{
    testco::TempDir dir;
    ASSERT_TRUE(dir.make("rsl-limits"));
    for (const Nesting &n : kNestings) {
        SCOPED_TRACE(n.what);
        const rsltest::Run within = run_source(dir, n.source(kWithin));
        EXPECT_EQ(within.status, 0) << within.output.substr(0, 400);
        EXPECT_EQ(within.output, std::string(n.printed) + "\n");
        const rsltest::Run past = run_source(dir, n.source(10 * RSL_MOST_NESTING));
        EXPECT_EQ(past.status, 1) << "ended by a signal when over 128: " << past.status;
        EXPECT_NE(past.output.find(", line "), std::string::npos) << past.output.substr(0, 400);
        EXPECT_NE(past.output.find("Not enough space for parser stacks"), std::string::npos) << past.output.substr(0, 400);
        EXPECT_EQ(past.output.find(std::string(n.printed) + "\n"), std::string::npos) << "nothing runs";
    }
}

// The deepest nesting that compiles, found by halving between a depth that
// runs and one that is refused: it runs to its end (every walk of its tree
// fits the stack), and one level more is a compile error naming the line.
TEST(RslLimits, TheDeepestNestingThatCompilesRunsAndOneMoreIsACompileError)
{
    testco::TempDir dir;
    ASSERT_TRUE(dir.make("rsl-limits"));
    for (const Nesting &n : kNestings) {
        SCOPED_TRACE(n.what);
        // Every level of a construct is at least one level of the parser.
        int runs = kWithin, refused = RSL_MOST_NESTING + 1;
        while (refused - runs > 1) {
            const int middle = runs + (refused - runs) / 2;
            const rsltest::Run r = run_source(dir, n.source(middle));
            ASSERT_TRUE(r.status == 0 || r.status == 1) << middle << " levels ended by a signal: " << r.status;
            (r.status == 0 ? runs : refused) = middle;
        }
        const rsltest::Run deepest = run_source(dir, n.source(runs));
        EXPECT_EQ(deepest.status, 0) << runs << " levels: " << deepest.output.substr(0, 400);
        EXPECT_EQ(deepest.output, std::string(n.printed) + "\n");
        const rsltest::Run past = run_source(dir, n.source(refused));
        EXPECT_EQ(past.status, 1) << past.output.substr(0, 400);
        EXPECT_NE(past.output.find(", line "), std::string::npos) << past.output.substr(0, 400);
        EXPECT_TRUE(past.output.find("Not enough space for parser stacks") != std::string::npos ||
                    past.output.find("nesting too deep") != std::string::npos)
            << past.output.substr(0, 400);
    }
}

// A chain of binary operators nests only in its tree: past the limit it is
// refused as the parser's nesting is; statements and concatenated items,
// however many, are joined so that they never grow that deep.
TEST(RslLimits, LongChainsAreRefusedOrJoinedFlat)
{
    testco::TempDir dir;
    ASSERT_TRUE(dir.make("rsl-limits"));
    const int past = 10 * RSL_MOST_NESTING;
    const rsltest::Run sum = run_source(dir, program("x := 1" + repeated(" + 1", past) + "\nprint x\n"));
    EXPECT_EQ(sum.status, 1) << sum.output.substr(0, 400);
    EXPECT_NE(sum.output.find("line 3: nesting too deep"), std::string::npos) << sum.output.substr(0, 400);

    const rsltest::Run statements = run_source(dir, program("x := 0\n" + repeated("x := x + 1\n", past) + "print x\n"));
    EXPECT_EQ(statements.status, 0) << statements.output.substr(0, 400);
    EXPECT_EQ(statements.output, std::to_string(past) + "\n");

    // 40,000 texts of one character and a number: one text of 40,005.
    std::string items = "\"a\"";
    for (int i = 1; i < 40000; i++) items += i % 2 ? ", \"b\"" : ", \"a\"";
    const rsltest::Run joined = run_source(dir, program("x := 12345\nprint (" + items + ", x)[39990:40004]\n"));
    EXPECT_EQ(joined.status, 0) << joined.output.substr(0, 400);
    EXPECT_EQ(joined.output, "\"ababababab12345\"\n");
}

// An output written to a file of the directory given; `busy` keeps writing
// rows until it is stopped.
std::string file_report(const std::string &file, bool busy)
{
    return "define n integer output r record k integer end record to file \"" + file +
           "\" on every row print r.k end output\nprogram n := 0 while " + (busy ? "n >= 0" : "n < 3") +
           " n := n + 1 r.k := n write r end while end program";
}

// Files of the user's beside the output whose names begin as a temporary's
// might: no run takes them for one.
const char *const kNeighbours[] = {"out.txt.backup", "out.txt.1", "out.txt.unfinished-abc", "out.txt.unfinished-abcdefg"};

void place_neighbours(const testco::TempDir &dir)
{
    for (const char *name : kNeighbours) dir.write(name, std::string("kept ") + name);
}

void expect_neighbours_kept(const testco::TempDir &dir)
{
    for (const char *name : kNeighbours) EXPECT_EQ(dir.read(name), std::string("kept ") + name);
}

// What a run writing `name` has beside it: every entry of the name and a
// further part, but the neighbours.
std::vector<std::string> temporaries_of(const std::string &dir, const std::string &name)
{
    std::vector<std::string> found;
    std::error_code ec;
    for (const auto &e : fs::directory_iterator(dir, ec)) {
        const std::string entry = e.path().filename().string();
        const bool neighbour = std::find(std::begin(kNeighbours), std::end(kNeighbours), entry) != std::end(kNeighbours);
        if (entry.rfind(name + ".", 0) == 0 && !neighbour) found.push_back(entry);
    }
    return found;
}

// A run of the busy report, once its temporary is there.
pid_t start_writing(const std::string &dir, const std::string &file)
{
    const std::string report = file_report(dir + "/" + file, true);
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("ORDFEED_HOME", ORDFEED_SOURCE_DIR, 1);
        unsetenv("ORDFEED_COMPANY");
        execl(RSL_BIN, RSL_BIN, "-n", "-e", report.c_str(), (char *)nullptr);
        _exit(127);
    }
    for (int i = 0; i < 1000 && temporaries_of(dir, file).empty(); i++) usleep(5000);
    return pid;
}

TEST(RslLimits, ARunAfterAKilledOneLeavesNoTemporaryBehind)
{
    testco::TempDir dir;
    ASSERT_TRUE(dir.make("rsl-killed"));
    place_neighbours(dir);
    for (const int signal : {SIGKILL, SIGTERM}) {
        SCOPED_TRACE(strsignal(signal));
        const pid_t pid = start_writing(dir.path(), "out.txt");
        ASSERT_GT(pid, 0);
        const bool writing = !temporaries_of(dir.path(), "out.txt").empty();
        kill(pid, signal);
        int st = 0;
        waitpid(pid, &st, 0);
        ASSERT_TRUE(writing) << "the run made no temporary before it was stopped";
        ASSERT_TRUE(WIFSIGNALED(st)) << "the run ended before it was stopped";
        ASSERT_EQ(temporaries_of(dir.path(), "out.txt").size(), 1u) << "the stopped run left its temporary";

        const rsltest::Run again = rsltest::run_rsl({"-n", "-e", file_report(dir.file("out.txt"), false)}, "", dir.path());
        ASSERT_EQ(again.status, 0) << again.output;
        EXPECT_EQ(dir.read("out.txt"), "1\n2\n3\n");
        EXPECT_TRUE(temporaries_of(dir.path(), "out.txt").empty());
    }
    expect_neighbours_kept(dir);
}

// The temporary of a run still writing is its own: another run of the same
// output leaves it alone.
TEST(RslLimits, ARunLeavesTheTemporaryOfALiveRunAlone)
{
    testco::TempDir dir;
    ASSERT_TRUE(dir.make("rsl-live"));
    const pid_t pid = start_writing(dir.path(), "out.txt");
    ASSERT_GT(pid, 0);
    const std::vector<std::string> live = temporaries_of(dir.path(), "out.txt");
    const rsltest::Run other = rsltest::run_rsl({"-n", "-e", file_report(dir.file("out.txt"), false)}, "", dir.path());
    const std::vector<std::string> after = temporaries_of(dir.path(), "out.txt");
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    ASSERT_EQ(live.size(), 1u);
    EXPECT_EQ(other.status, 0) << other.output;
    EXPECT_EQ(after, live);
    EXPECT_EQ(dir.read("out.txt"), "1\n2\n3\n");
}

} // namespace
