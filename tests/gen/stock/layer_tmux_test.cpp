// The layer writer at a real terminal: an item with no sequence left shows
// its refusal until the operator dismisses it, and no layer is written; an
// item with room gets its layer without a word.
#include <fstream>
#include <string>

#include "company_rows.h"
#include "stock_layers.h"
#include "stock_rows.h"
#include "tmux_company.h"

namespace {

class LayerTerminal : public tmuxs::TmuxCompany {
protected:
    void SetUp() override
    {
        tmuxs::TmuxCompany::SetUp();
        ASSERT_NO_FATAL_FAILURE(make_company([] {
            testco::seed_rows(stocklayers::layer_rows({{"01", "FULL", "999999"}, {"01", "ROOM", "000007"}}));
        }));
    }
    long layers(const char *product)
    {
        const std::string saved = Get_wdname();
        std::snprintf(Get_wdname(), 512, "%s", company_.c_str());
        long n = 0;
        for (const char *seq : {"000007", "000008", "999999"})
            if (stockrows::layer_free(stockrows::layer_key("01", product, seq)) >= 0) ++n;
        dbi_disconnect();
        std::snprintf(Get_wdname(), 512, "%s", saved.c_str());
        return n;
    }
};

TEST_F(LayerTerminal, ARefusalWaitsForTheOperator)
{
    const std::string out = dir_ + "/full.txt";
    start_program("layer_tmuxprog", out + " " + company_ + " FULL");
    ASSERT_TRUE(shows("FULL: no sequence number is left for a new entry")) << pane();
    EXPECT_FALSE(std::ifstream(out).good()) << "the program waits at the pop-up";
    tmuxs::run(tmux("send-keys -t scr Enter"));
    EXPECT_EQ(first_line(out), "written=0") << pane();
    EXPECT_EQ(layers("FULL"), 1) << "only the seeded layer";
}

TEST_F(LayerTerminal, AnItemWithRoomGetsItsLayer)
{
    const std::string out = dir_ + "/room.txt";
    start_program("layer_tmuxprog", out + " " + company_ + " ROOM");
    EXPECT_EQ(first_line(out), "written=1") << pane();
    EXPECT_EQ(layers("ROOM"), 2) << "000008 after the seeded 000007";
}

}  // namespace
