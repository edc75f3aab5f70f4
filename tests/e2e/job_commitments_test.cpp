// The order-load job through the real binary with commitment accounting and
// projects switched on: the commitment period of each line's nominal share
// is asked of the order's header as the line is written.
#include <fstream>

#include "e2e_company.h"

namespace {

using e2e::Company;

E2E_SUITE(OrderLoadCommitments);

TEST_P(OrderLoadCommitments, LinesOfAnOrderCommittedByItsHeadersPeriodLoadWithTheirProjectPeriod)
{
    std::string seed =
        e2e::project_costing_seed({"NLCOMMPER,HEADER", "POCOMMST,NLCODE", "NL_INSTAL,YES", "PODEFCODES,YES"});
    seed += R"(
[ordfeedh.m]
order_id,supp_no,order_date,reqd_date,supp_ref,anal_1,anal_2,anal_3,memo_1,status,message
ORD001,S001,15/01/25,22/01/25,REF-1,,PURCH2,,Urgent,,

)" + e2e::load_lines({"ORD001,01,WIDGET,10,2.50,", "ORD001,01,GADGET,2,4.00,"});
    Company c(seed);
    const std::string switches = (c.dir() / "projects.conf").string();
    std::ofstream(switches) << "DA0269\nDA0585\nDA1197\n";
    ASSERT_EQ(c.run("F9", "ORDFEED_PROJECTS=" + e2e::quote(switches)), 0) << c.output();
    EXPECT_EQ(c.sql("SELECT status||'|'||message FROM ordfeedh_m WHERE order_id='ORD001'"), "ORD001|");
    EXPECT_EQ(c.number("SELECT count(*) FROM po_podet_m WHERE order_no='ORD001    '"), 2);
    // The header names no commitment period: the later of the purchase
    // period (2501) and the project period stands.
    EXPECT_EQ(c.sql("SELECT DISTINCT period FROM po_ponlext_m"), "2503") << c.output();
    EXPECT_EQ(c.number("SELECT count(*) FROM po_ponlext_m"), 2);
}

}  // namespace
