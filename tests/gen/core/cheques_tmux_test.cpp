// The batch-or-item question, the browse of invoice authorisers, the
// batch-type menu and the interest-list browse at a real terminal.
#include <filesystem>
#include <string>

#include "tmux_session.h"

namespace {

using tmuxs::Tmux;

// Each test starts a small screen program in a terminal session with the arguments that select one
// screen and waits for a text on that screen. It then sends keys and compares the line the program
// writes to its answer file once the screen has ended.
TEST_F(Tmux, PostingMethodRefusesOtherLettersThenTakesItem)
{
    ASSERT_NO_FATAL_FAILURE(start_answering("cheques_tmuxprog", "Batch or item posting"));

    EXPECT_TRUE(on_screen("05/03/17"));

    keys("BSpace X F9");
    ASSERT_TRUE(shows("Enter B for batch posting")) << pane();
    keys("Enter");
    keys("BSpace I F9");
    EXPECT_EQ(answer(), "method 0");
}

TEST_F(Tmux, AuthoriserBrowseChoosesTheSecondUser)
{
    ASSERT_NO_FATAL_FAILURE(start_answering("cheques_tmuxprog", "BORIS the user", " users " + dir_, 100));

    EXPECT_TRUE(on_screen("Purchase-order users"));
    keys("Down F9");
    EXPECT_EQ(answer(), "browse 1 BORIS");
}

TEST_F(Tmux, BatchTypeMenuMovesDownToJournals)
{
    ASSERT_NO_FATAL_FAILURE(start_answering("cheques_tmuxprog", "Registered invoices", " batchtype"));

    EXPECT_TRUE(on_screen("Batch enquiry"));
    EXPECT_TRUE(on_screen("F10 Print"));
    // Two Downs end on type 3. The program reports the last key apart from the type, so F10 shows
    // as key 10.
    keys("Down Down F10");
    EXPECT_EQ(answer(), "batchtype 3 key 10");
}

TEST_F(Tmux, InterestListBrowseChoosesTheSecondList)
{
    ASSERT_NO_FATAL_FAILURE(start_answering("cheques_tmuxprog", "CCC", " interest"));

    EXPECT_TRUE(on_screen("Interest lists"));
    keys("Down F9");
    EXPECT_EQ(answer(), "interest BBB");
}

} // namespace
