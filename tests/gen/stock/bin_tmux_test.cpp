// The bin maintenance at a real terminal: a bin number typed without its
// check letter is completed, its details typed and saved; a number that
// does not fit the picture is refused on the screen.
#include <cstdio>
#include <string>

#include "company_rows.h"
#include "stock_rows.h"
#include "strecs.h"
#include "tables.h"
#include "tmux_company.h"

namespace {

class BinTerminal : public tmuxs::TmuxCompany {
protected:
    void SetUp() override
    {
        tmuxs::TmuxCompany::SetUp();
        ASSERT_NO_FATAL_FAILURE(make_company([] {}));
    }
    bool bin(const char *number, StkbinRec *row)
    {
        const std::string saved = Get_wdname();
        std::snprintf(Get_wdname(), 512, "%s", company_.c_str());
        char key[STKBIN_M_KEY1_LEN + 1];
        const bool found =
            testco::row_exists(stockrows::path(TABLE_STKBIN), StkbinRecKey1(key, "01", number), row, sizeof *row);
        dbi_disconnect();
        std::snprintf(Get_wdname(), 512, "%s", saved.c_str());
        return found;
    }
};

TEST_F(BinTerminal, ANewBinIsCompletedTypedAndSaved)
{
    ASSERT_NO_FATAL_FAILURE(start_answering("bin_tmuxprog", "Bin Maintenance", " " + company_));
    keys("AB-1X F9");
    ASSERT_TRUE(shows("does not fit the picture")) << pane();
    keys("Enter");
    keys("AB-12 F9");
    ASSERT_TRUE(shows("AB-12Y")) << pane();
    ASSERT_TRUE(shows("empty")) << pane();
    keys("'Top shelf' F9");
    keys("F1");
    EXPECT_EQ(answer(), "saved=1") << pane();
    StkbinRec row;
    ASSERT_TRUE(bin("AB-12Y", &row));
    EXPECT_STREQ(row.description, "Top shelf");
    EXPECT_EQ(row.status_priority[0], 'E');
}

}  // namespace
