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
    std::string seed = R"(
[sysdir.m]
key_name,key_value
PR_INSTAL,YES
PRPERIOD,2503
FINPERCAL,MAIN
NLCOMMPER,HEADER
POCOMMST,NLCODE
NL_INSTAL,YES
PODEFCODES,YES

[ordfeedh.m]
order_id,supp_no,order_date,reqd_date,supp_ref,anal_1,anal_2,anal_3,memo_1,status,message
ORD001,S001,15/01/25,22/01/25,REF-1,,PURCH2,,Urgent,,

[ordfeedd.m]
order_id,wh,prod,qty_s,price_s,comment
ORD001,01,WIDGET,10,2.50,
ORD001,01,GADGET,2,4.00,
)";
    seed += "\n[cecaldr.m]\ncalendar_code,cal_year,cal_period,date_calendar,start_date\n";
    for (int month = 1; month <= 12; ++month)
        seed += "MAIN,2025," + std::string(month < 10 ? "0" : "") + std::to_string(month) + ",MAIN,2025" +
                (month < 10 ? "0" : "") + std::to_string(month) + "01\n";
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
