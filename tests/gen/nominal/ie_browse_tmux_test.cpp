// The browse of the group's companies at a real terminal: pseudo companies
// are not offered, the cursor moves and F9 hands the chosen code back.
#include <cstring>
#include <string>

#include "company_rows.h"
#include "dbihdr.h"
#include "ddict.h"
#include "defs.h"
#include "nlrecs.h"
#include "tables.h"
#include "tmux_company.h"

namespace {

using tmuxs::TmuxCompany;

// The rows the program under test finds in the terminal's company.
void seed_rows()
{
    const struct {
        const char *code, *name, *pseudo;
    } rows[] = {{"AAA", "Northern Trading", "N"}, {"BBB", "Southern Supplies", "N"}, {"PAA", "Pseudo north", "Y"}};
    for (const auto &c : rows) {
        IecodetRec r;
        std::memset(&r, 0, sizeof r);
        std::snprintf(r.company_code, sizeof r.company_code, "%s", c.code);
        std::snprintf(r.description, sizeof r.description, "%s", c.name);
        std::snprintf(r.pseudo_co_ind, sizeof r.pseudo_co_ind, "%s", c.pseudo);
        testco::put_row(testco::table_path(TABLE_IECODET), &r, sizeof r, r.company_code);
    }
}

class CompanyBrowseTerminal : public TmuxCompany {};

TEST_F(CompanyBrowseTerminal, SecondCompanyChosenWithF9)
{
    ASSERT_NO_FATAL_FAILURE(make_company(seed_rows));
    const std::string out = dir_ + "/chosen.txt";
    start_program("iebrowse_tmuxprog", out + " " + company_);
    ASSERT_TRUE(shows("Southern Supplies")) << pane();
    EXPECT_TRUE(on_screen("Northern Trading"));
    EXPECT_EQ(pane().find("Pseudo north"), std::string::npos) << "pseudo companies are not offered\n" << pane();
    keys("Down");
    keys("F9");
    EXPECT_EQ(first_line(out), "chosen BBB") << pane();
}

}  // namespace
