// The invoice hold screen at a real terminal: typed fields, the reason's
// description, a wrong hold indicator refused on F9, and the record stored.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "company_rows.h"
#include "narrative_rows.h"
#include "tmux_company.h"

namespace {

class PlInvoiceHoldTmux : public tmuxs::TmuxCompany {};

TEST_F(PlInvoiceHoldTmux, TypedFieldsAreStoredOnF9)
{
    ASSERT_NO_FATAL_FAILURE(make_company([] {
        testco::put_narrative_type("008", 'm');
        testco::put_narrative_code("008", "DISPUTE", "Price in dispute");
    }));
    const std::string projects = dir_ + "/projects";
    std::ofstream(projects) << "DA1173\n";
    const std::string out = dir_ + "/answer.txt";
    ASSERT_NO_FATAL_FAILURE(start_program("hold_tmuxprog", out + " " + company_ + " " + projects, 100));
    ASSERT_TRUE(shows("Reason code")) << pane();
    keys("DISPUTE Enter");
    EXPECT_TRUE(shows("Price in dispute")) << pane();
    keys("Enter Enter x F9");
    EXPECT_TRUE(shows("Hold indicator X must be H, P, B or blank")) << pane();
    keys("Enter");
    keys("BSpace h F9");
    EXPECT_EQ(first_line(out), "-1 stored DISPUTE H");
}

}  // namespace
