/*
 * Checks the pop-ups, confirmations and key legends. Each call is given scripted keys, then judged
 * by the key it returns, the line it logs and the text on the 24 screen rows. With nothing
 * scripted each kind has its own default: a message is dismissed, while a list, a chooser or a
 * delete confirmation is declined. Key lists set with allowkey apply to the next question, so they
 * are set just before it.
 */
#include "screen_fixture.h"

namespace {

// Adds a whole-line lookup to the fixture: comparing the complete line also catches stray text
// after the last argument, which a search for a part would miss.
class Popups : public ScreenTest {
protected:
    // The line a pop-up logged, whole, from where its text starts.
    std::string logged_line(const std::string &start)
    {
        const int at = where(start);
        // A readable placeholder makes a missing line show up plainly in the failed comparison.
        return at < 0 ? "(not logged)" : scr_log_line(at);
    }
};

TEST_F(Popups, MessagePopupRecordsIdAndTextAndKeepsTheStatusWord)
{
    // Set beforehand to prove that showing a message leaves the caller's status word as it was.
    Seterrcode(LOCKED);
    scr_script_push("F9");
    EXPECT_EQ(fpopmsg("row_in_use", "C001", "slcust.m"), 9);
    EXPECT_TRUE(logged("POPUP row_in_use: Row C001 of slcust.m is in use"));
    EXPECT_EQ(*Geterrcode(), LOCKED);
    EXPECT_EQ(fpopmsg("no_records"), SK_RETURN) << "nothing scripted dismisses with Return";
}

TEST_F(Popups, ListLeavesTheKeyAndDefaultsToAbandon)
{
    allowkey(1, 9, 0);
    scr_script_push("F3,F9");
    EXPECT_EQ(poplist("Stock Code X in use.", "Press Return"), 9);
    EXPECT_EQ(*Getgotkey(), 9);
    EXPECT_TRUE(logged("POPLIST Stock Code X in use. | Press Return"));
    EXPECT_TRUE(logged("REFUSED F3"));
    // The default is 1 here, unlike the message pop-up's Return, so a loop that repeats the
    // question can end.
    EXPECT_EQ(poplist("again"), 1) << "a retry loop with nothing scripted gives up";
    // With only Return allowed, the default must come from the list: SK_RETURN and not 1.
    allowkey(31, 0);
    EXPECT_EQ(epoplist("Title", "line"), SK_RETURN);
    EXPECT_TRUE(logged("POPLIST Title | line"));
}

TEST_F(Popups, AutomaticRunsNeverWaitOnAPopup)
{
    // In automatic mode the question is answered with 1 at once, although F9 is queued and
    // allowed.
    setenv("ORDFEED_AUTO", "1", 1);
    allowkey(1, 9, 0);
    scr_script_push("F9");
    EXPECT_EQ(poplist("question"), 1);
    EXPECT_EQ(scr_script_left(), 1) << "the scripted key is left for real input";
    unsetenv("ORDFEED_AUTO");
}

TEST_F(Popups, ModelessPopupStaysUntilPoppedDown)
{
    popup("Scanning for Orders . . . .");
    bool shown = false;
    // The pop-up's row is not fixed by the test, so all 24 rows are searched.
    for (int r = 0; r < 24; r++) shown |= std::string(scr_screen_row(r)).find("Scanning for Orders") != std::string::npos;
    EXPECT_TRUE(shown);
    EXPECT_TRUE(logged("POPUP Scanning for Orders . . . ."));
    popdown();
    for (int r = 0; r < 24; r++) EXPECT_EQ(std::string(scr_screen_row(r)).find("Scanning"), std::string::npos);
}

bool on_screen(const std::string &text)
{
    for (int r = 0; r < 24; r++)
        if (std::string(scr_screen_row(r)).find(text) != std::string::npos) return true;
    return false;
}

// Every argument shows once and nothing follows the last: the callers name
// their texts only, with no end mark, in each of the pop-ups' forms.
TEST_F(Popups, EveryArgumentShowsAndNothingStrayFollows)
{
    popup("row_in_use", "C001", "slcust.m");
    EXPECT_EQ(logged_line("POPUP Row"), "POPUP Row C001 of slcust.m is in use");
    EXPECT_TRUE(on_screen("Row C001 of slcust.m is in use"));
    popdown();
    popup("Posting batch", "000012", "of", "C001", "page", "3", "of", "7");
    EXPECT_EQ(logged_line("POPUP Posting"), "POPUP Posting batch 000012 of C001 page 3 of 7");
    EXPECT_TRUE(on_screen("Posting batch 000012 of C001 page 3 of 7"));
    popdown();
    scr_script_push("F9");
    EXPECT_EQ(fpopmsg("row_in_use", "S002", "stock.m"), 9);
    EXPECT_EQ(logged_line("POPUP row_in_use:"), "POPUP row_in_use: Row S002 of stock.m is in use");
    allowkey(1, 9);
    scr_script_push("F9");
    EXPECT_EQ(poplist("first", "second", "third", "fourth"), 9);
    EXPECT_EQ(logged_line("POPLIST first"), "POPLIST first | second | third | fourth");
    scr_script_push("F9");
    EXPECT_EQ(epoplist("Heading", "only line"), 9);
    EXPECT_EQ(logged_line("POPLIST Heading"), "POPLIST Heading | only line");
}

// A caller that still ends its list with a null pointer shows the same.
TEST_F(Popups, AnOldEndMarkChangesNothing)
{
    // The cast gives the end mark the pointer type of the other texts.
    popup("Posting batch", "000012", static_cast<const char *>(nullptr));
    EXPECT_EQ(logged_line("POPUP Posting"), "POPUP Posting batch 000012");
    popdown();
}

TEST_F(Popups, OptionChooserNumbersFromTwo)
{
    // Result 1 means abandoned, so the first option is 2. The cursor starts there and DOWN moves
    // it to 3.
    scr_script_push("DOWN,F9");
    EXPECT_EQ(pcselbrw("customer_code", "alpha"), 3);
    EXPECT_EQ(*Getgotkey(), 3);
    scr_script_push("F1");
    EXPECT_EQ(pcselbrw("customer_code", "alpha"), 1);
    // The typed number counts options from 1: 2 picks the second option, returned as 3.
    scr_script_push("=2,RETURN");
    EXPECT_EQ(pcselbrw("a", "b", "c"), 3);
    EXPECT_EQ(pcselbrw("a", "b"), 1) << "nothing scripted abandons";
}

TEST_F(Popups, DeleteConfirmationDefaultsToNo)
{
    allowkey(5, 0);
    // F9 is accepted although the list names only 5: the confirmation asks with its own keys.
    scr_script_push("F9");
    EXPECT_EQ(confdel(3, 0, 0), 1);
    EXPECT_TRUE(logged("CONFIRM Delete this row?"));
    EXPECT_EQ(confdel(3, 0, 0), 0);
    scr_script_push("F5");
    EXPECT_EQ(getkey(1), 5);
}

TEST_F(Popups, LegendsAndLabels)
{
    // The legend is drawn in key order, F1 before F9, whatever the order of the arguments. The
    // zeros add nothing to it.
    setkeys(9, 1, 0, 0, 0);
    EXPECT_NE(std::string(scr_screen_row(22)).find("F1 Exit  F9 Accept"), std::string::npos);
    scr_script_push("F2,F9");
    EXPECT_EQ(getkey(1), 9);
    EXPECT_STREQ(getlabel(31), "Return");
    EXPECT_STREQ(getlabel(12), "F12");
}

TEST_F(Popups, DiagnosticPopupFormats)
{
    pop_a("EDBColStart passed invalid column %s.%s", "stock", "qty");
    EXPECT_TRUE(logged("EDBColStart passed invalid column stock.qty"));
}

} // namespace
