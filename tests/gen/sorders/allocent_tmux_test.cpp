// The choice of batches to allocate at a real terminal: the question, the
// item's layers in the window, the chosen layer's quantity cut to what the
// line needs, and the allocation confirmed.
#include <string>

#include "company_rows.h"
#include "stock_rows.h"
#include "tmux_company.h"

namespace {

class ChosenBatchTerminal : public tmuxs::TmuxCompany {};

TEST_F(ChosenBatchTerminal, OneLayerOfTwelveForFive)
{
    ASSERT_NO_FATAL_FAILURE(make_company([] {
        testco::seed_rows("[stque.m]\nwarehouse,product,sequence_number,batch,total_quantity,quantity_free,"
                          "passed_inspection\n01,WIDGET,000001,LOT-A,12,12,Y\n01,WIDGET,000002,LOT-B,3,3,Y\n");
    }));
    const std::string out = dir_ + "/allocated.txt";
    start_program("allocent_tmuxprog", out + " " + company_ + " 5");
    ASSERT_TRUE(shows("F8 choose the batches")) << pane();
    keys("F8");
    ASSERT_TRUE(shows("LOT-A")) << pane();
    EXPECT_TRUE(shows("LOT-B")) << pane();
    keys("F9");
    ASSERT_TRUE(shows("Change the quantities chosen?")) << pane();
    EXPECT_TRUE(shows("5.00")) << pane();
    keys("F1");
    ASSERT_TRUE(shows("Allocate the quantities chosen?")) << pane();
    keys("F9");
    EXPECT_EQ(first_line(out), "5.00");
    const std::string saved = Get_wdname();
    std::snprintf(Get_wdname(), 512, "%s", company_.c_str());
    EXPECT_EQ(stockrows::allocation(stockrows::layer_key("01", "WIDGET", "000001"), "S0000000001   1"), 5);
    EXPECT_EQ(stockrows::layer_free(stockrows::layer_key("01", "WIDGET", "000001")), 7);
    dbi_disconnect();
    std::snprintf(Get_wdname(), 512, "%s", saved.c_str());
}

}  // namespace
