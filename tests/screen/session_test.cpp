// A run started from its options: keys file, scripted keys and the session
// log file.
#include "file_text.h"
#include "screen_fixture.h"

#include <fstream>
#include <sstream>

namespace {

// Checks that screen calls follow the options of a run. Each case calls scr_end() before changing
// the shared RtRunOptions block, then makes screen calls and compares what they return or log.
// TearDown clears the block, since it would otherwise keep pointers into strings that died with
// the case.
class Session : public ScreenTest {
protected:
    void TearDown() override
    {
        *rt_run_options() = RtRunOptions{};
        scr_end();
        ScreenTest::TearDown();
    }
};

TEST_F(Session, KeysFileAndLogFileFromTheRunOptions)
{
    form("f", "field name 3 10 20 S20\n");
    // The comment and the blank line must yield no key: after the text marked by "=", newget() is
    // expected to return F9.
    write("keys.txt", "# operator input\n=Smith, Jones & Co\n\nF9\n");
    std::string keys = home_ + "/keys.txt", logf = home_ + "/session.log";
    scr_end();
    RtRunOptions *o = rt_run_options();
    o->keys = "F5";
    o->keys_file = keys.c_str();
    o->session_log = logf.c_str();
    EXPECT_EQ(scr_headless(), 1);
    EXPECT_EQ(getkey(1), 5) << "keys of the command line come first";
    ASSERT_EQ(openform("f"), NOERROR);
    // Twenty characters for S20 and the terminator.
    char name[21] = "";
    AccessScreen(1, "name", 0, name, "S20");
    EXPECT_EQ(newget(), 9);
    EXPECT_STREQ(name, "Smith, Jones & Co") << "a keys file line may hold commas";
    scr_end();
    std::string text = testco::file_text(logf);
    EXPECT_NE(text.find("KEY F5"), std::string::npos);
    EXPECT_NE(text.find("FORM OPEN tt/screen_test/f"), std::string::npos);
    EXPECT_NE(text.find("INPUT f.name=Smith, Jones & Co"), std::string::npos);
    EXPECT_NE(text.find("KEY F9 f.name"), std::string::npos);
}

TEST_F(Session, HeadlessWhenAskedOrWithoutATerminal)
{
    scr_end();
    rt_run_options()->headless = 1;
    EXPECT_EQ(scr_headless(), 1);
    EXPECT_EQ(getkey(1), 1);
}

} // namespace
