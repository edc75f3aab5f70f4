// The stock lock at a real terminal: the form with the lock's date, and F8
// while another process holds the key's row, which the operator's load waits
// for a second at a time until it is free.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "company_rows.h"
#include "row_holder.h"
#include "sysrecs.h"
#include "tmux_company.h"

namespace {

class StockLockTerminal : public tmuxs::TmuxCompany {
protected:
    // Runs work with the test's company as the working one.
    template <class Work>
    void in_company(Work work)
    {
        const std::string saved = Get_wdname();
        std::snprintf(Get_wdname(), 512, "%s", company_.c_str());
        work();
        dbi_disconnect();
        std::snprintf(Get_wdname(), 512, "%s", saved.c_str());
    }
};

TEST_F(StockLockTerminal, F8WaitsForTheKeyHeldElsewhere)
{
    ASSERT_NO_FATAL_FAILURE(make_company([] {
        testco::seed_rows("[sysdir.m]\nkey_name,key_value,description\n"
                          "STCOSTTYPE,STANDARD,\nSTWTAVCOST,NO,\nSTBATINFO,NO,\nSTINSPECT,NONE,\nBMREJCOST,NO,\n"
                          "STLOCK,14/12/26,Stock check found an imbalance\n");
    }));
    const std::string out = dir_ + "/loaded.txt";
    unsetenv("SLEEP");   // the terminal's program waits as an operator's would
    start_program("stlock_tmuxprog", out + " " + company_, 100);
    ASSERT_TRUE(shows("Stock Locked")) << pane();
    EXPECT_TRUE(shows("14/12/26")) << pane();
    EXPECT_TRUE(shows("F8 Ignore lock")) << pane();
    testco::RowHolder holder;
    in_company([&] { ASSERT_TRUE(holder.hold("sysdir.m", "STLOCK", 512, 1500)); });
    keys("F8");
    const std::string line = first_line(out);
    ASSERT_EQ(line.rfind("loaded waits=", 0), 0u) << line << "\n" << pane();
    EXPECT_GE(std::stoi(line.substr(13)), 1) << "the load waited for the row";
    holder.release();
    SysdirRec row;
    std::memset(&row, 0, sizeof row);
    in_company([&] { ASSERT_TRUE(testco::row_exists("sysdir.m", "STLOCK", &row, sizeof row)); });
    EXPECT_STREQ(row.description, "Stock lock ignored by the operator");
    EXPECT_STREQ(row.key_value, "14/12/26");
}

}  // namespace
