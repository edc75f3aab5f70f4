#include "screen_fixture.h"

namespace {

class Popups : public ScreenTest {};

TEST_F(Popups, MessagePopupRecordsIdAndTextAndKeepsTheStatusWord)
{
    Seterrcode(LOCKED);
    scr_script_push("F9");
    EXPECT_EQ(fpopmsg("row_in_use", "C001", "slcust.m", nullptr), 9);
    EXPECT_TRUE(logged("POPUP row_in_use: Row C001 of slcust.m is in use"));
    EXPECT_EQ(*Geterrcode(), LOCKED);
    EXPECT_EQ(fpopmsg("no_records", nullptr), SK_RETURN) << "nothing scripted dismisses with Return";
}

TEST_F(Popups, ListLeavesTheKeyAndDefaultsToAbandon)
{
    allowkey(1, 9, 0);
    scr_script_push("F3,F9");
    EXPECT_EQ(poplist("Stock Code X in use.", "Press Return", nullptr), 9);
    EXPECT_EQ(*Getgotkey(), 9);
    EXPECT_TRUE(logged("POPLIST Stock Code X in use. | Press Return"));
    EXPECT_TRUE(logged("REFUSED F3"));
    EXPECT_EQ(poplist("again", nullptr), 1) << "a retry loop with nothing scripted gives up";
    allowkey(31, 0);
    EXPECT_EQ(epoplist("Title", "line", nullptr), SK_RETURN);
    EXPECT_TRUE(logged("POPLIST Title | line"));
}

TEST_F(Popups, AutomaticRunsNeverWaitOnAPopup)
{
    setenv("ORDFEED_AUTO", "1", 1);
    allowkey(1, 9, 0);
    scr_script_push("F9");
    EXPECT_EQ(poplist("question", nullptr), 1);
    EXPECT_EQ(scr_script_left(), 1) << "the scripted key is left for real input";
    unsetenv("ORDFEED_AUTO");
}

TEST_F(Popups, ModelessPopupStaysUntilPoppedDown)
{
    popup("Scanning for Orders . . . .", nullptr);
    bool shown = false;
    for (int r = 0; r < 24; r++) shown |= std::string(scr_screen_row(r)).find("Scanning for Orders") != std::string::npos;
    EXPECT_TRUE(shown);
    EXPECT_TRUE(logged("POPUP Scanning for Orders . . . ."));
    popdown();
    for (int r = 0; r < 24; r++) EXPECT_EQ(std::string(scr_screen_row(r)).find("Scanning"), std::string::npos);
}

TEST_F(Popups, OptionChooserNumbersFromTwo)
{
    scr_script_push("DOWN,F9");
    EXPECT_EQ(pcselbrw("customer_code", "alpha", nullptr), 3);
    EXPECT_EQ(*Getgotkey(), 3);
    scr_script_push("F1");
    EXPECT_EQ(pcselbrw("customer_code", "alpha", nullptr), 1);
    scr_script_push("=2,RETURN");
    EXPECT_EQ(pcselbrw("a", "b", "c", nullptr), 3);
    EXPECT_EQ(pcselbrw("a", "b", nullptr), 1) << "nothing scripted abandons";
}

TEST_F(Popups, DeleteConfirmationDefaultsToNo)
{
    allowkey(5, 0);
    scr_script_push("F9");
    EXPECT_EQ(confdel(3, 0, 0), 1);
    EXPECT_TRUE(logged("CONFIRM Delete this row?"));
    EXPECT_EQ(confdel(3, 0, 0), 0);
    scr_script_push("F5");
    EXPECT_EQ(getkey(1), 5);
}

TEST_F(Popups, LegendsAndLabels)
{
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
