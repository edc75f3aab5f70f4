// The choice of layers at a real terminal: the layers are browsed newest
// first and marked, the quantities typed on their rows of "batch_select" are
// issued on F9,
// and a total above the need is refused until it is put right.
#include <fstream>
#include <string>

#include "company_rows.h"
#include "stock_rows.h"
#include "tmux_company.h"

namespace {

class SelectTerminal : public tmuxs::TmuxCompany {
protected:
    void SetUp() override
    {
        tmuxs::TmuxCompany::SetUp();
        ASSERT_NO_FATAL_FAILURE(make_company([] {
            testco::set_key("POBATCHSEL", "NO");
            testco::seed_rows("[stock.m]\nwarehouse,product,qty_in_stock,batch_control\nW1,MAN,8,N\n");
            testco::seed_rows("[stque.m]\nwarehouse,product,sequence_number,total_quantity,quantity_free,"
                              "passed_inspection,unit_cost,bin\nW1,MAN,000001,4,4,Y,2,OLD\nW1,MAN,000002,4,4,Y,3,NEW\n");
        }));
    }
    double layer_left(const char *seq)
    {
        const std::string saved = Get_wdname();
        std::snprintf(Get_wdname(), 512, "%s", company_.c_str());
        const double left = stockrows::layer_free(stockrows::layer_key("W1", "MAN", seq));
        dbi_disconnect();
        std::snprintf(Get_wdname(), 512, "%s", saved.c_str());
        return left;
    }
};

TEST_F(SelectTerminal, TheTypedQuantitiesAreIssued)
{
    const std::string out = dir_ + "/select.txt";
    start_program("select_tmuxprog", out + " " + company_);
    ASSERT_TRUE(shows("Layers of W1 MAN")) << pane();
    ASSERT_TRUE(shows("NEW")) << pane();
    EXPECT_FALSE(std::ifstream(out).good()) << "the program waits for the choice";
    // Both layers marked on the browse give 8, more than the 3 asked: the
    // quantities are amended on the form.
    keys("Space Down Space F9");
    ASSERT_TRUE(shows("More is chosen than is needed")) << pane();
    keys("F9");
    ASSERT_TRUE(shows("Choose Batches to Issue")) << pane();
    // 4 and 4 is still more than the 3 asked: refused, the form stays.
    keys("4 Enter 4 Enter F9");
    ASSERT_TRUE(shows("The quantities chosen add up to 8")) << pane();
    keys("Enter");
    keys("1 Enter 2 Enter F9");   // typing replaces what a field shows
    EXPECT_EQ(first_line(out), "issued=3") << pane();
    EXPECT_EQ(layer_left("000002"), 3) << "1 from the newest layer";
    EXPECT_EQ(layer_left("000001"), 2) << "2 from the oldest";
}

}  // namespace
