// An extractor's report of a table it does not know, at a real terminal.
#include <string>

#include "tmux_session.h"

namespace {

using tmuxs::Tmux;

TEST_F(Tmux, UnknownTableIsReportedAndTheExtractorAnswersEmpty)
{
    ASSERT_NO_FATAL_FAILURE(start_answering("gentables_tmuxprog", "File not defined"));

    EXPECT_TRUE(on_screen("ExtractCharge"));
    EXPECT_TRUE(on_screen("105"));
    // The report waits for the operator; the answer is not written before.
    EXPECT_EQ(std::string::npos, pane().find("charge ["));
    keys("Enter");
    EXPECT_EQ(answer(), "charge [] [CHARGE-001]");
}

} // namespace
