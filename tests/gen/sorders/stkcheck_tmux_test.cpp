// The stock against queue check at a real terminal: the discrepancy is
// shown until the operator dismisses it, and the report gets its entry.
#include <fstream>
#include <sstream>
#include <string>

#include "company_rows.h"
#include "tmux_company.h"

namespace {

// Adds nothing to its base, which supplies the company, the terminal and the keys; it only names
// the suite.
class StockCheckTerminal : public tmuxs::TmuxCompany {};

TEST_F(StockCheckTerminal, DiscrepancyShownAndReported)
{
    ASSERT_NO_FATAL_FAILURE(make_company([] {
        testco::seed_rows("[sysdir.m]\nkey_name,key_value\nSTLIFOFIFO,FIFO\n"
                          "[stock.m]\nwarehouse,product,qty_in_stock\n01,WIDGET,10\n"
                          "[stque.m]\nwarehouse,product,sequence_number,total_quantity\n"
                          "01,WIDGET,000001,4\n01,WIDGET,000002,5\n");
    }));
    const std::string out = dir_ + "/left.txt", report = dir_ + "/tranval.txt";
    // The arguments follow the program's order: result file, company, report, stock key.
    start_program("stkcheck_tmuxprog", out + " " + company_ + " " + report + " 01WIDGET", 100);
    ASSERT_TRUE(shows("Goods received: stock record 01WIDGET")) << pane();
    EXPECT_TRUE(shows("does not agree with its queue layers")) << pane();
    keys("Enter");
    // The program writes "left" only after the check has returned and the screen is closed, so
    // waiting for it here means the report is complete before it is read below.
    EXPECT_EQ(first_line(out), "left");
    std::stringstream text;
    text << std::ifstream(report).rdbuf();
    // Layers of 4 and 5 give the 9 set against 10 in stock.
    EXPECT_NE(text.str().find("Queue quantity      : 9.000000\nStock quantity      : 10.000000\n"
                              "Queue records exist\n#\n"),
              std::string::npos)
        << text.str();
}

}  // namespace
