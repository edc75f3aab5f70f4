// A long run keeps only the newest lines of its session log in memory while
// the log file keeps them all; indexes stay those of the whole run.
#include "screen_fixture.h"

#include <fstream>

namespace {

// Must equal the number of lines the runtime keeps, since the expected indexes are worked out from
// it.
constexpr int kKeptInMemory = 10000;

class SessionLogCap : public ScreenTest {
protected:
    void TearDown() override
    {
        *rt_run_options() = RtRunOptions{};
        scr_end();
        ScreenTest::TearDown();
    }
    // Logs one numbered line for each i from from up to but not including to, so the number in the
    // text equals its index in an empty log.
    static void log_lines(int from, int to)
    {
        for (int i = from; i < to; i++) WRecordSourceLocation("CAP", "line", i);
    }
};

TEST_F(SessionLogCap, OldLinesLeaveMemoryButKeepTheirIndexes)
{
    // 10250 lines against 10000 kept: indexes 0 to 249 are dropped and 250 is the oldest that
    // still has text.
    const int total = kKeptInMemory + 250;
    log_lines(0, total);
    EXPECT_EQ(scr_log_count(), total) << "the count is of the whole run";
    EXPECT_STREQ(scr_log_line(0), "") << "the oldest lines are let go";
    EXPECT_STREQ(scr_log_line(249), "");
    EXPECT_STREQ(scr_log_line(250), "SOURCE CAP line:250");
    EXPECT_STREQ(scr_log_line(total - 1), ("SOURCE CAP line:" + std::to_string(total - 1)).c_str());
    EXPECT_EQ(scr_log_find("SOURCE CAP", 0), 250) << "the oldest line kept comes first";
    EXPECT_EQ(scr_log_find("line:300", 0), 300) << "found at its index of the whole run";
    EXPECT_EQ(scr_log_find("SOURCE CAP", total - 5), total - 5);
    const int before = scr_log_count();
    WRecordSourceLocation("CAP", "after", 1);
    EXPECT_EQ(scr_log_find("after:1", before), before) << "a count taken earlier still finds what follows";
    // Clearing also restarts the indexes, so the next line is number 0 again.
    scr_log_clear();
    EXPECT_EQ(scr_log_count(), 0);
    EXPECT_EQ(scr_log_find("SOURCE", 0), -1);
    WRecordSourceLocation("CAP", "fresh", 1);
    EXPECT_STREQ(scr_log_line(0), "SOURCE CAP fresh:1");
}

TEST_F(SessionLogCap, TheLogFileKeepsEveryLine)
{
    std::string path = home_ + "/session.log";
    // The fixture's session is ended before the options change, so the logging below runs under
    // the new ones.
    scr_end();
    rt_run_options()->headless = 1;
    // The option holds a pointer into path, a local of this test, which is why TearDown resets the
    // options.
    rt_run_options()->session_log = path.c_str();
    const int total = kKeptInMemory + 10;
    log_lines(0, total);
    // The session is ended before the file is read, so that the last lines are in it.
    scr_end();
    std::ifstream in(path);
    std::string line;
    int lines = 0;
    bool first = false, last = false;
    while (std::getline(in, line)) {
        // rfind with position 0 matches only at the start of the line, and the comparison adds 1
        // or 0.
        lines += line.rfind("SOURCE CAP line:", 0) == 0;
        first = first || line == "SOURCE CAP line:0";
        last = last || line == "SOURCE CAP line:" + std::to_string(total - 1);
    }
    EXPECT_EQ(lines, total);
    EXPECT_TRUE(first);
    EXPECT_TRUE(last);
}

} // namespace
