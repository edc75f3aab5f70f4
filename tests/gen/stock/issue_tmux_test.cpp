// An issue at a real terminal whose item holds only uninspected stock: the
// question waits for the operator; F9 issues from the uninspected layer,
// F1 issues nothing.
#include <fstream>
#include <string>

#include "company_rows.h"
#include "stock_rows.h"
#include "tmux_company.h"

namespace {

// Seeds a company of its own before each test, so the issue made in one test cannot change the
// layer the other reads.
class IssueTerminal : public tmuxs::TmuxCompany {
protected:
    void SetUp() override
    {
        tmuxs::TmuxCompany::SetUp();
        // One layer of 6 that has not passed inspection is the whole stock, so an issue of 4
        // cannot be met without the question.
        ASSERT_NO_FATAL_FAILURE(make_company([] {
            testco::seed_rows("[stock.m]\nwarehouse,product,qty_in_stock,inspect_qty,batch_control\n01,UNI,6,6,Y\n");
            testco::seed_rows("[stque.m]\nwarehouse,product,sequence_number,total_quantity,quantity_free,"
                              "passed_inspection,unit_cost\n01,UNI,000000,6,6,N,2\n");
        }));
    }
    double layer_left()
    {
        // The name is copied because the next line overwrites the buffer Get_wdname returns; it is
        // put back after the read.
        const std::string saved = Get_wdname();
        std::snprintf(Get_wdname(), 512, "%s", company_.c_str());
        const double left = stockrows::layer_free(stockrows::layer_key("01", "UNI", "000000"));
        dbi_disconnect();
        std::snprintf(Get_wdname(), 512, "%s", saved.c_str());
        return left;
    }
};

TEST_F(IssueTerminal, F9IssuesUninspectedStock)
{
    const std::string out = dir_ + "/f9.txt";
    start_program("issue_tmuxprog", out + " " + company_);
    ASSERT_TRUE(shows("UNI: not enough inspected stock. Issue uninspected stock?")) << pane();
    // The program writes this file last, after the issue returns, so its absence shows the
    // question is still open.
    EXPECT_FALSE(std::ifstream(out).good()) << "the program waits for the answer";
    keys("F9");
    EXPECT_EQ(first_line(out), "issued=4") << pane();
    // 6 in the layer less the 4 issued.
    EXPECT_EQ(layer_left(), 2);
}

TEST_F(IssueTerminal, F1IssuesNothing)
{
    const std::string out = dir_ + "/f1.txt";
    start_program("issue_tmuxprog", out + " " + company_);
    ASSERT_TRUE(shows("Issue uninspected stock?")) << pane();
    keys("F1");
    EXPECT_EQ(first_line(out), "issued=0") << pane();
    // The refusal must leave the layer whole, besides reporting zero.
    EXPECT_EQ(layer_left(), 6);
}

}  // namespace
