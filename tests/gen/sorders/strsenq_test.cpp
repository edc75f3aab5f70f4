// The reservation list screens, headless with scripted keys: paging over a
// project's items, the show-only mode, the display modes of an item's
// layers, the required quantity checked when the layer screen ends, and a
// layer's free quantity following a release.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "../core/backend_company.h"
#include "company_rows.h"
#include "cwin.h"
#include "korel.h"
#include "po_rows.h"
#include "stkresrv.h"
#include "stock_layers.h"
#include "stock_rows.h"
#include "strsenq.h"
#include "tables.h"

namespace {

using stockrows::layer_key;
using stockrows::reservation;

class ReservationScreens : public BackendCompany {
protected:
    porows::Switches switches_{{TABLE_STQUE, TABLE_STOCK, TABLE_STRESRV}};
    std::string item_ = stockrows::stock_key("01", "WIDGET");

    void SetUp() override
    {
        BackendCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        setenv("SLEEP", "1", 1);
        switches_.install({"DA0558"});
        testco::set_key("PR_INSTAL", "YES");
        testco::seed_rows("[sysdir.m]\nkey_name,key_value\nSTQTYDEC,2\nSTBATINFO,YES\nSTLIFOFIFO,FIFO\n"
                          "STCOSTTYPE,STANDARD\nSTWTAVCOST,NO\nBMREJCOST,NO\nSTINSPECT,NONE\n"
                          "[prpj.m]\nprpjkey_string,description\nPROJ1,First project\nPROJ2,Second project\n"
                          "[stock.m]\nwarehouse,product,batch_control,qty_in_stock,description\n"
                          "01,WIDGET,Y,20,Blue widget\n"
                          "[stque.m]\nwarehouse,product,sequence_number,batch,total_quantity,quantity_free\n"
                          "01,WIDGET,000001,B1,10,2\n01,WIDGET,000002,B2,6,6\n01,WIDGET,000003,B3,4,4\n"
                          "[stresrv.m]\nwarehouse,product,sequence_number,project_code,reserved_qty\n"
                          "01,WIDGET,000001,PROJ1,4\n01,WIDGET,000001,PROJ2,4\n"
                          "[stockrv.m]\nkey_text,proj_res_qty,po_review,so_review,wo_review\n01WIDGET,8,N,N,N\n");
    }
    void TearDown() override
    {
        switches_.install({});
        unsetenv("SLEEP");
        BackendCompany::TearDown();
    }
    bool logged(const std::string &text, int from = 0) const { return scr_log_find(text.c_str(), from) >= 0; }
};

TEST_P(ReservationScreens, WithoutProjectReservationsNothingOpens)
{
    switches_.install({});
    double reserved = -1;
    EXPECT_EQ(StrsProjectItemSummaryQty(item_.c_str(), "PROJ1", 0, &reserved, 'U'), STRS_PROJECT_NOT_INSTALLED);
    EXPECT_TRUE(logged("POPUP proj_not_installed"));
    EXPECT_EQ(scr_log_find("FORM OPEN", 0), -1);
}

// 25 items: ten lines a page; F6 twice reaches 21 to 25, F7 goes back, F3
// returns to the first page.
TEST_P(ReservationScreens, PagesOfAProjectsItems)
{
    std::string stock = "[stock.m]\nwarehouse,product,batch_control,qty_in_stock\n";
    std::string layers = "[stque.m]\nwarehouse,product,sequence_number,total_quantity,quantity_free\n";
    std::string rows = "[stresrv.m]\nwarehouse,product,sequence_number,project_code,reserved_qty\n";
    for (int i = 1; i <= 25; ++i) {
        const std::string product = fieldtext::printed("ITEM%02d", i);
        stock += "01," + product + ",Y,5\n";
        layers += "01," + product + ",000001,5,4\n";
        rows += "01," + product + ",000001,PROJ2,1\n";
    }
    testco::seed_rows(stock + layers + rows);
    scr_script_push("F6,F6,F7,F3,F1");
    EXPECT_EQ(StrsProjectSummary("PROJ2", 'U'), 0);
    const int second = scr_log_find("FIELD prj_summary.stock_code[1]=01ITEM11", 0);
    ASSERT_GE(second, 0);
    const int third = scr_log_find("FIELD prj_summary.stock_code[1]=01ITEM21", second);
    ASSERT_GE(third, 0);
    EXPECT_TRUE(logged("FIELD prj_summary.stock_code[5]=01ITEM25", third));
    EXPECT_TRUE(logged("FIELD prj_summary.stock_code[1]=01ITEM11", third));
    EXPECT_TRUE(logged("FIELD prj_summary.stock_code[1]=01ITEM01", third));
    EXPECT_TRUE(logged("FIELD prj_summary.p_res[1]=1.00"));
}

// Show only: F5 and F9 end nothing; the navigation keys still open the
// item's projects.
TEST_P(ReservationScreens, ShowOnlyModeStillNavigates)
{
    scr_script_push("F5,F9,F11,F1");
    EXPECT_EQ(StrsProjectSummary("PROJ1", 'E'), 0);
    EXPECT_FALSE(logged("FORM OPEN st/st_reserve_stock/res_quantity"));
    EXPECT_TRUE(logged("FORM OPEN st/st_reserve_stock/stk_summary"));
    EXPECT_TRUE(logged("FIELD stk_summary.project_code[2]=PROJ2"));
    EXPECT_EQ(reservation(layer_key("01", "WIDGET", "000001"), "PROJ1"), 4);
}

// Mode 2 lists only the layers the project holds, while the totals cover
// them all; leaving with less than required says so, and hands back the
// project's total.
TEST_P(ReservationScreens, LayersInTheirDisplayModesAndTheRequiredQuantity)
{
    scr_script_push("F2,F1");
    double reserved = 0;
    EXPECT_EQ(StrsProjectItemSummaryQty(item_.c_str(), "PROJ1", 10, &reserved, 'U'), 0);
    EXPECT_EQ(reserved, 4);
    const int modes = scr_log_find("FIELD prj_stk_summary.disp_mode=Reserved Batches", 0);
    ASSERT_GE(modes, 0);
    EXPECT_TRUE(logged("FIELD prj_stk_summary.batch_num[3]=B3"));
    EXPECT_FALSE(logged("FIELD prj_stk_summary.batch_num[2]=B2", modes));
    EXPECT_TRUE(logged("FIELD prj_stk_summary.tot_free=12.00", modes));
    EXPECT_TRUE(logged("FIELD prj_stk_summary.tot_p_res=4.00", modes));
    EXPECT_TRUE(logged("POPUP incorrect_qty: The project holds 4.00 of the item, and 10.00 is required"));
}

// Releasing PROJ2's 4 on the layer screen raises the header's free
// quantity by 4.
TEST_P(ReservationScreens, AReleaseRaisesTheLayersFree)
{
    scr_script_push("DOWN,F5,F1");
    EXPECT_EQ(StrsLayerSummary(layer_key("01", "WIDGET", "000001").c_str(), 'U'), 0);
    EXPECT_TRUE(logged("FIELD batch_summary.free=2.00"));
    EXPECT_TRUE(logged("FIELD batch_summary.free=6.00"));
    EXPECT_EQ(reservation(layer_key("01", "WIDGET", "000001"), "PROJ2"), -1);
    EXPECT_EQ(stockrows::invariant_fault(item_), "");
}

ORDFEED_ON_BOTH_BACKENDS(ReservationScreens);

}  // namespace
