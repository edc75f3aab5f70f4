// The inter-company details of a journal at a real terminal: a target not in
// the company register is refused on F8 with its message, and the details
// kept on F9 once it is taken away, the source being this directory's
// company.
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
    IecodetRec r;
    std::memset(&r, 0, sizeof r);
    std::snprintf(r.company_code, sizeof r.company_code, "%s", "BBB");
    std::snprintf(r.wd_co, sizeof r.wd_co, "%s", "company");
    r.pseudo_co_ind[0] = 'N';
    testco::put_row(testco::table_path(TABLE_IECODET), &r, sizeof r, r.company_code);
}

class IeDetailsTerminal : public TmuxCompany {};

TEST_F(IeDetailsTerminal, UnknownTargetRefusedThenTheDetailsKept)
{
    ASSERT_NO_FATAL_FAILURE(make_company(seed_rows));
    const std::string out = dir_ + "/details.txt";
    start_program("iedetails_tmuxprog", out + " " + company_);
    ASSERT_TRUE(shows("Inter-company details")) << pane();
    ASSERT_TRUE(shows("Source company")) << pane();
    keys("-l ZZZ");
    keys("F8");
    ASSERT_TRUE(shows("Company ZZZ is not in the company register")) << pane();
    keys("Enter");
    keys("BSpace BSpace BSpace F9");
    EXPECT_EQ(first_line(out), "kept 1 status S source BBB target -") << pane();
}

}  // namespace
