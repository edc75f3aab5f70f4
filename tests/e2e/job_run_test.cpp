// The order-load job through the real binary, unattended: start key, the
// POGENORDER protocol, orders with their lines, marks and the run report.
#include "e2e_company.h"

namespace {

using e2e::Company;

// One waiting order with one detail of each kind: warehouse 01 makes a stock line, a blank
// warehouse a service line and d1 a comment. The first and third analysis codes are blank and the
// second is given, so a loaded header must mix the supplier's codes with the load's. The blank
// status is what marks the order as waiting.
const std::string kOneGoodOrder = R"(
[ordfeedh.m]
order_id,supp_no,order_date,reqd_date,supp_ref,anal_1,anal_2,anal_3,memo_1,status,message
ORD001,S001,15/01/25,22/01/25,REF-1,,PURCH2,,Urgent,,

)" + e2e::load_lines({"ORD001,01,WIDGET,10,2.50,", "ORD001,,DELIVERY,1,15.00,", "ORD001,d1,,,,Deliver to door 3"});

E2E_SUITE(OrderLoadStart);
E2E_SUITE(OrderLoadRun);

TEST_P(OrderLoadStart, AnyKeyButF9EndsWithNothingChanged)
{
    Company c(kOneGoodOrder);
    // POGENORDER is blanked first, so the check for a blank value after the run shows that the job
    // wrote nothing there.
    c.sql("UPDATE sysdir_m SET key_value='' WHERE rtrim(key_name)='POGENORDER'");
    // The order count and each load row's status go into one string, so a single comparison after
    // the run catches a new order as well as a changed mark.
    const std::string before = c.sql("SELECT count(*) FROM po_pohead_m") + "/" +
                               c.sql("SELECT order_id||status FROM ordfeedh_m ORDER BY order_id");
    EXPECT_EQ(c.run("F1"), 0) << c.output();
    EXPECT_EQ(c.sql("SELECT count(*) FROM po_pohead_m") + "/" +
                  c.sql("SELECT order_id||status FROM ordfeedh_m ORDER BY order_id"),
              before);
    EXPECT_EQ(c.syskey("POGENORDER"), "");
    EXPECT_FALSE(c.has_spool());
    // A started run writes its start entry to this log, so the file must not even exist when the
    // start key was refused.
    EXPECT_FALSE(std::filesystem::exists(c.co() / "log" / "system.log"));
    std::string session = c.session();
    EXPECT_NE(session.find("FORM OPEN po/order_load_sql/main"), std::string::npos) << session;
    EXPECT_NE(session.find("SOURCE GETKEY pogenord1:202"), std::string::npos) << session;
    EXPECT_NE(session.find("LEGEND F1 Exit  F9 Start"), std::string::npos) << session;
    EXPECT_EQ(session.find("progress"), std::string::npos) << session;
}

// Nothing here sets POGENORDER: the test relies on the company starting with TERMINATE, under
// which the job ends by itself once the waiting orders are loaded. With a blank value it would go
// on polling and the run would not return.
TEST_P(OrderLoadRun, TerminateLoadsEveryWaitingOrderThenEnds)
{
    Company c(kOneGoodOrder);
    ASSERT_EQ(c.run("F9"), 0) << c.output();

    EXPECT_EQ(c.sql("SELECT trim(line_no)||line_type||':'||rtrim(warehouse)||':'||rtrim(product) "
                    "FROM po_podet_m WHERE order_no='ORD001    ' ORDER BY line_no"),
              "1P:01:WIDGET\n2S::DELIVERY\n3C:d1:");
    EXPECT_EQ(c.sql("SELECT desc_2 FROM po_podet_m WHERE line_type='C'"), "Deliver to door 3");
    EXPECT_EQ(c.number("SELECT qty_ordered FROM po_podet_m WHERE line_type='P'"), 10.0);
    EXPECT_EQ(c.number("SELECT order_price FROM po_podet_m WHERE line_type='S'"), 15.0);
    EXPECT_EQ(c.number("SELECT base_price FROM po_podet_m WHERE line_type='S'"), 15.0);
    EXPECT_EQ(c.number("SELECT qty_ordered FROM po_podet_m WHERE line_type='S'"), 1.0);
    // WIDGET starts with nothing on order in warehouse 01, so the total equals the 10 just
    // ordered.
    EXPECT_EQ(c.number("SELECT on_order_qty FROM st_stock_m WHERE warehouse='01' AND rtrim(product)='WIDGET'"),
              10.0);
    // A loaded row takes the number of the order made from it as its status, here the same as its
    // order id, and its message stays blank.
    EXPECT_EQ(c.sql("SELECT status||'|'||message FROM ordfeedh_m WHERE order_id='ORD001'"), "ORD001|");
    EXPECT_EQ(c.syskey("POGENORDER"), "TERMINATE");

    // The header: supplier fields, load fields, the supplier's codes where the
    // load gives none.
    EXPECT_EQ(c.sql("SELECT rtrim(supplier), supplier_name, order_date, reqd_date, supp_ref, "
                    "rtrim(trans_code_1), rtrim(trans_code_2), rtrim(trans_code_3), rtrim(memo_1), buyer "
                    "FROM po_pohead_m"),
              "S001|Acme Supplies Ltd|15/01/25|22/01/25|REF-1|PURCH|PURCH2|UK|Urgent|buyer007");

    std::string report = c.report();
    EXPECT_NE(report.find("ORD001"), std::string::npos) << report;
    // The order as printed: every line of it in line order, with its values.
    EXPECT_NE(report.find("    01   WIDGET                Standard widget                                  10.00"
                          "        2.50           25.00\n"
                          "         DELIVERY              Carriage to our site                              1.00"
                          "       15.00           15.00\n"
                          "    d1                         Deliver to door 3\n"),
              std::string::npos)
        << report;
    // The arguments are orders, lines and errors. Three details were loaded but the line count is
    // 1, because the service and comment lines are not counted.
    EXPECT_TRUE(e2e::reports_counts(report, 1, 1, 0));
    std::string log = c.system_log();
    EXPECT_NE(log.find("Purchase Order Load started"), std::string::npos) << log;
    EXPECT_NE(log.find("ended: orders        1  lines        1  errors        0"), std::string::npos) << log;
    EXPECT_NE(c.session().find("FIELD progress.num_orders=       1"), std::string::npos) << c.session();
}

// The two orders have different dates, so a required date carried over from the first order to the
// second would show.
TEST_P(OrderLoadRun, BlankRequiredDateTakesTheOrderDateAndDetailsOfOtherOrdersStayApart)
{
    Company c(R"(
[ordfeedh.m]
order_id,supp_no,order_date,reqd_date,status,message
A1,S001,15/01/25,,,
A2,S001,16/01/25,,,

)" + e2e::load_lines({"A1,01,WIDGET,2,1.00,", "A2,01,WIDGET,3,1.00,", "A2,01,GADGET,1,1.00,"}));
    ASSERT_EQ(c.run(), 0) << c.output();
    EXPECT_EQ(c.sql("SELECT rtrim(order_no), reqd_date FROM po_pohead_m ORDER BY order_no"),
              "A1|15/01/25\nA2|16/01/25");
    // Order number and line count run together: "A11" is order A1 with 1 line, "A22" is order A2
    // with 2.
    EXPECT_EQ(c.sql("SELECT rtrim(order_no)||count(*) FROM po_podet_m GROUP BY order_no ORDER BY order_no"),
              "A11\nA22");
    // Two lines of the same product add both quantities.
    EXPECT_EQ(c.number("SELECT on_order_qty FROM st_stock_m WHERE warehouse='01' AND rtrim(product)='WIDGET'"),
              5.0);
    // GADGET already has 3 on order in the company, and the 1 ordered here makes 4.
    EXPECT_EQ(c.number("SELECT on_order_qty FROM st_stock_m WHERE warehouse='01' AND rtrim(product)='GADGET'"),
              4.0);
}

// Loads the same order as the full run above and expects the same three lines, mark and counts, so
// project costing must not change the outcome.
TEST_P(OrderLoadRun, ProjectCostingInstalledLoadsEveryOrder)
{
    // The line's posting period comes from the later of the purchase and the
    // project periods, which takes the financial calendar.
    Company c(e2e::project_costing_seed() + kOneGoodOrder);
    ASSERT_EQ(c.run(), 0) << c.output();
    EXPECT_EQ(c.number("SELECT count(*) FROM po_podet_m WHERE order_no='ORD001    '"), 3);
    EXPECT_EQ(c.sql("SELECT status||'|'||message FROM ordfeedh_m WHERE order_id='ORD001'"), "ORD001|");
    std::string report = c.report();
    EXPECT_TRUE(e2e::reports_counts(report, 1, 1, 0));
}

// DONE1 differs from a loadable order only by its status, which is enough to keep it out. NEW1
// tells D1 from the d1 of a comment line: the upper-case code is an ordinary warehouse, and the
// text given with the line does not turn it into a comment.
TEST_P(OrderLoadRun, RowsWithAStatusAreNeverTouchedUpperCaseDIsStockAndBuyerIdsCanBeOff)
{
    Company c(R"(
[sysdir.m]
key_name,key_value
POBUYIDOFF,YES

)" + e2e::load_seed({"DONE1,S001,15/01/25,XYZ,keep me", "NEW1,S001,15/01/25,,"},
                    {"DONE1,01,WIDGET,1,1.00,", "NEW1,D1,WIDGET,4,2.00,not a comment"}));
    ASSERT_EQ(c.run(), 0) << c.output();
    EXPECT_EQ(c.sql("SELECT status||'|'||message FROM ordfeedh_m WHERE order_id='DONE1'"), "XYZ|keep me");
    // A single row also proves that DONE1 made no order. The buyer is eight blanks where the full
    // run has buyer007.
    EXPECT_EQ(c.sql("SELECT rtrim(order_no)||'|'||buyer||'|' FROM po_pohead_m"), "NEW1|        |");
    EXPECT_EQ(c.sql("SELECT line_type||warehouse||rtrim(product) FROM po_podet_m"), "PD1WIDGET");
    EXPECT_EQ(c.number("SELECT on_order_qty FROM st_stock_m WHERE warehouse='D1'"), 4.0);
}

// The counter stands at 41 and 42 is already on file, so the load must take 43. LOADX has no
// details and still becomes an order.
TEST_P(OrderLoadRun, NumbersFromTheCounterSkipOrdersOnFile)
{
    Company c(R"(
[sysdir.m]
key_name,key_value
POOLGENONO,YES
POLASTORD,000041

[pohead.m]
order_no,supplier,order_date
000042,S001,01/01/25

)" + e2e::load_seed({"LOADX,S001,15/01/25,,"}));
    ASSERT_EQ(c.run(), 0) << c.output();
    // The order seeded as 000042 has no supplier name, so this condition leaves only the order the
    // job made.
    EXPECT_EQ(c.sql("SELECT '['||order_no||']' FROM po_pohead_m WHERE supplier_name<>'' "), "[000043    ]");
    EXPECT_EQ(c.sql("SELECT status FROM ordfeedh_m WHERE order_id='LOADX'"), "000043");
    // The counter keeps the last number used, with the skipped one passed, so the next order would
    // try 000044.
    EXPECT_EQ(c.syskey("POLASTORD"), "000043");
}

// With numbers from the counter a load header needs no order id: its
// details are those whose order id is blank too, and no others.
TEST_P(OrderLoadRun, AHeaderWithoutOrderIdTakesTheDetailsWithoutOrderId)
{
    Company c(R"(
[sysdir.m]
key_name,key_value
POOLGENONO,YES
POLASTORD,000200

)" + e2e::load_seed({",S001,15/01/25,,", "N2,S001,16/01/25,,", "N3,S001,16/01/25,,"},
                    {",01,WIDGET,2,1.00,", "N2,01,GADGET,1,1.00,"}));
    ASSERT_EQ(c.run(), 0) << c.output();
    // Numbers are given in order id sequence, and the blank id sorts first: 000201, then N2 and
    // N3. N3 has no details but still takes a number.
    EXPECT_EQ(c.sql("SELECT '['||order_id||']'||status FROM ordfeedh_m ORDER BY order_id"),
              "[]000201\n[N2]000202\n[N3]000203");
    EXPECT_EQ(c.sql("SELECT rtrim(order_no)||':'||trim(line_no)||line_type||rtrim(product) FROM po_podet_m "
                    "ORDER BY order_no"),
              "000201:1PWIDGET\n000202:1PGADGET");
    const std::string report = c.report();
    EXPECT_TRUE(e2e::reports_counts(report, 3, 2, 0));
}

// Both "0" and "0.00" count as no price given. Only GADGET has a supplier price row, so the two
// lines take different sources.
TEST_P(OrderLoadRun, ZeroPriceTakesTheStockCostOrTheSuppliersPrice)
{
    // The supplier is quoted to keep its leading blanks, as this table holds it right-aligned in
    // eight characters.
    Company c(R"(
[posinf.m]
supplier,warehouse,product,price
"    S001",01,GADGET,6.25

)" + e2e::load_seed({"Z1,S001,15/01/25,,"}, {"Z1,01,WIDGET,1,0,", "Z1,01,GADGET,1,0.00,"}));
    ASSERT_EQ(c.run(), 0) << c.output();
    // POCOSTTYPE "S": the standard cost of WIDGET; GADGET has a supplier price.
    EXPECT_EQ(c.sql("SELECT rtrim(product)||'='||order_price FROM po_podet_m ORDER BY line_no"),
              "WIDGET=2.4\nGADGET=6.25");
}

TEST_P(OrderLoadRun, AverageCostTypeFallsBackToTheStockCostType)
{
    Company c(R"(
[sysdir.m]
key_name,key_value
POCOSTTYPE,E
STCOSTTYPE,C

)" + e2e::load_seed({"Z2,S001,15/01/25,,"}, {"Z2,01,WIDGET,1,0,"}));
    // Zeroing the average cost before the run leaves cost type E without a price, so STCOSTTYPE
    // has to decide.
    c.sql("UPDATE st_stock_m SET average_cost=0 WHERE warehouse='01' AND rtrim(product)='WIDGET'");
    ASSERT_EQ(c.run(), 0) << c.output();
    // The value differs from the 2.4 that cost type S gives for WIDGET, so a fall back to the
    // standard cost would fail here.
    EXPECT_EQ(c.sql("SELECT order_price FROM po_podet_m"), "2.45");
}


// A stock row without quantity decimals: the quantity is checked with the
// run's decimals and the row keeps the first character of STQTYDEC.
TEST_P(OrderLoadRun, StockWithoutQuantityDecimalsTakesTheRunsDecimals)
{
    Company c(R"(
[stock.m]
warehouse,product,description,stock_unit,purchase_unit,qty_decimals,supplier_1,standard_cost,on_order_qty
01,BOLT,Bolt,EA,EA,,S001,0.10,0

)" + e2e::load_seed({"QD1,S001,15/01/25,,"}, {"QD1,01,BOLT,1.25,0.10,"}));
    // Checks the seed itself: if the row came with decimals already filled in, the rest of the
    // test would prove nothing.
    ASSERT_EQ(c.sql("SELECT '['||qty_decimals||']' FROM st_stock_m WHERE rtrim(product)='BOLT'"), "[]");
    ASSERT_EQ(c.run(), 0) << c.output();
    EXPECT_EQ(c.sql("SELECT qty_decimals||'|'||on_order_qty FROM st_stock_m WHERE rtrim(product)='BOLT'"),
              "2|1.25");
    // The order line records the same decimals as the stock row, and 1.25 is kept whole because
    // two decimals allow it.
    EXPECT_EQ(c.sql("SELECT qty_decimals||'|'||qty_ordered FROM po_podet_m"), "2|1.25");
}
} // namespace
