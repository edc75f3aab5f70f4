// An extractor's report of a table it does not know, at a real terminal.
#include <string>

#include "tmux_session.h"

namespace {

using tmuxs::run;
using tmuxs::Tmux;

TEST_F(Tmux, UnknownTableIsReportedAndTheExtractorAnswersEmpty)
{
    std::string out = dir_ + "/answers.txt";
    ASSERT_NO_FATAL_FAILURE(start_program("gentables_tmuxprog", out));

    ASSERT_TRUE(shows("File not defined")) << pane();
    EXPECT_NE(pane().find("ExtractCharge"), std::string::npos) << pane();
    EXPECT_NE(pane().find("105"), std::string::npos) << pane();
    // The report waits for the operator; the answer is not written before.
    EXPECT_EQ(std::string::npos, pane().find("charge ["));
    run(tmux("send-keys -t scr Enter"));
    EXPECT_EQ(first_line(out), "charge [] [CHARGE-001]");
}

} // namespace
