// The browse of the transactions waiting for export at a real terminal:
// only exportable ones are offered, Space marks several and F9 hands their
// numbers back.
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
        const char *number, *key, *status, *route;
    } rows[] = {{"0000000001", "Rent recharge", "P", "S"},
                {"0000000002", "Received already", "P", "T"},
                {"0000000003", "Fuel recharge", "P", "E"},
                {"0000000004", "Insurance recharge", "P", "S"}};
    for (const auto &c : rows) {
        IeauhdrRec r;
        std::memset(&r, 0, sizeof r);
        std::snprintf(r.trans_seqno, sizeof r.trans_seqno, "%s", c.number);
        std::snprintf(r.trans_key, sizeof r.trans_key, "%s", c.key);
        r.trans_status[0] = c.status[0];
        r.route_status[0] = c.route[0];
        testco::put_row(testco::table_path(TABLE_IEAUHDR), &r, sizeof r, r.trans_seqno);
    }
}

class ExportBrowseTerminal : public TmuxCompany {};

TEST_F(ExportBrowseTerminal, TwoTransactionsMarkedAndChosenWithF9)
{
    ASSERT_NO_FATAL_FAILURE(make_company(seed_rows));
    const std::string out = dir_ + "/chosen.txt";
    start_program("iexportbrowse_tmuxprog", out + " " + company_);
    ASSERT_TRUE(shows("Insurance recharge")) << pane();
    EXPECT_TRUE(on_screen("Rent recharge"));
    EXPECT_EQ(pane().find("Received already"), std::string::npos) << "a received one is not offered\n" << pane();
    keys("Space");
    keys("Down");
    keys("Down");
    keys("Space");
    keys("F9");
    EXPECT_EQ(first_line(out), "chosen 0000000001 0000000004") << pane();
}

}  // namespace
