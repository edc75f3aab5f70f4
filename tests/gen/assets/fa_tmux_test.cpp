// The asset enquiry at a real terminal: the choice of order, the browse by
// alpha code with its columns, and F9 on the second asset.
#include <gtest/gtest.h>

#include <string>

#include "farecs.h"
#include "fieldtext.h"
#include "filea.h"
#include "tables.h"
#include "tmux_company.h"
#include "typedrow.h"

namespace {

using tmuxs::run;

class FaTmux : public tmuxs::TmuxCompany {};

TEST_F(FaTmux, TheEnquiryBrowsesByAlphaAndChoosesWithF9)
{
    ASSERT_NO_FATAL_FAILURE(make_company([] {
        for (const char *key : {"0000000001", "0000000002"}) {
            FamastRec a{};
            fieldtext::pad(a.asset_key, key);
            fieldtext::pad(a.alpha, (std::string("PRESS") + (key + 9)).c_str());
            fieldtext::pad(a.description, (std::string("Machine ") + (key + 9)).c_str());
            ASSERT_TRUE(FileWriteRow(TABLE_FAMAST, 2, a));
        }
        FileCloseAllSlots();
    }));
    const std::string out = dir_ + "/answer.txt";
    ASSERT_NO_FATAL_FAILURE(start_program("assets_tmuxprog", out + " " + company_, 120));
    ASSERT_TRUE(shows("By alpha code")) << pane();
    run(tmux("send-keys -t scr Down Enter"));
    ASSERT_TRUE(shows("Machine 2")) << pane();
    EXPECT_TRUE(shows("PRESS1")) << pane();
    run(tmux("send-keys -t scr Down F9"));
    EXPECT_EQ(first_line(out), "asset 2 0000000002    ");
}

// The template window at a real terminal: both templates with their status
// words, and F9 on the applied one.
TEST_F(FaTmux, TheTemplateWindowShowsStatusAndChoosesWithF9)
{
    ASSERT_NO_FATAL_FAILURE(make_company([] {
        for (const char *code : {"T00001", "T00002"}) {
            FatempRec t{};
            fieldtext::pad(t.template_code, code);
            fieldtext::copy(t.status, code[5] == '1' ? "0" : "1");
            fieldtext::pad(t.description, (std::string("Press ") + code).c_str());
            ASSERT_TRUE(FileWriteRow(TABLE_FATEMP, 2, t));
        }
        FileCloseAllSlots();
    }));
    const std::string out = dir_ + "/answer.txt";
    ASSERT_NO_FATAL_FAILURE(start_program("assets_tmuxprog", out + " " + company_ + " templates", 120));
    ASSERT_TRUE(shows("Asset templates")) << pane();
    EXPECT_TRUE(shows("TEMPLATE")) << pane();
    EXPECT_TRUE(shows("HISTORY")) << pane();
    EXPECT_TRUE(shows("Press T00002")) << pane();
    run(tmux("send-keys -t scr Down F9"));
    EXPECT_EQ(first_line(out), "template 1 T00002  ");
}

}  // namespace
