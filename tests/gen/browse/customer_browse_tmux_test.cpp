// The customer window at a real terminal: the rows shown, F11 narrowing
// them by name through the search form, and F9 handing back the customer
// under the cursor.
#include <string>

#include "company_rows.h"
#include "tmux_company.h"

namespace {

using tmuxs::run;

class CustomerWindowTerminal : public tmuxs::TmuxCompany {
protected:
    void send(const std::string &keys) { run(tmux("send-keys -t scr ") + keys); }
};

TEST_F(CustomerWindowTerminal, NameSearchThenChoose)
{
    ASSERT_NO_FATAL_FAILURE(make_company([] {
        testco::seed_rows("[slcust.m]\naccount,alpha,name\nC001,ACME,Acme Ltd\nC002,BEE,Bee Traders\n"
                          "C003,BOLT,Bolt & Nut\n");
    }));
    const std::string out = dir_ + "/chosen.txt";
    start_program("custbrowse_tmuxprog", out + " " + company_, 100);
    ASSERT_TRUE(shows("Acme Ltd")) << pane();
    EXPECT_TRUE(shows("Bolt & Nut")) << pane();
    EXPECT_TRUE(shows("F11")) << pane();
    send("F11");
    ASSERT_TRUE(shows("Search text")) << pane();
    send("'b*' F9");
    ASSERT_TRUE(shows("Bee Traders")) << pane();
    EXPECT_EQ(pane().find("Acme Ltd"), std::string::npos) << pane();
    send("Down F9");
    ASSERT_EQ(first_line(out), "C003") << pane();
}

}  // namespace
