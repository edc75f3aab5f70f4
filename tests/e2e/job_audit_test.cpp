// The order-load job on a company that audits its changes: every audited
// row of an order leaves its audit rows, and a run killed half way leaves
// none of an order it rolled back.
#include "e2e_company.h"

namespace {

using e2e::Company;

// Orders are audited as events, stock quantities on order as saved values.
const char *kAuditSeed = R"(
[sysdir.m]
key_name,key_value
AU_ON,YES
AUDUP,YES

[ceauctl.m]
table_name,column_name,add_code,change_code,delete_code,batch_code
po_header,ALL,E,E,E,N
st_stock,on_order_qty,N,C,N,N
)";

TEST(OrderLoadAudit, TheCreatedOrderAndItsStockChangeLeaveTheirAuditRows)
{
    Company c(kAuditSeed);
    c.seed(e2e::orders_seed(1));
    ASSERT_EQ(c.run(), 0) << c.output();
    ASSERT_EQ(c.sql("SELECT status FROM ordfeedh_m"), "K10000") << c.output();

    // The order's add event and its key row, under one reference.
    EXPECT_EQ(c.sql("SELECT e.audit_event||':'||e.save_kind||':'||rtrim(k.key_part_1) FROM au_ceaueve_m e "
                    "JOIN au_ceaukon_m k ON k.audit_reference=e.audit_reference "
                    "WHERE rtrim(k.table_name)='po_header'"),
              "A:E:K10000");
    // The quantity on order, before and after, as a saved value of the stock row.
    EXPECT_EQ(c.sql("SELECT e.audit_event||':'||e.save_kind||':'||e.common_saved||':'||rtrim(k.key_part_1)||"
                    "rtrim(k.key_part_2)||':'||trim(v.value_type)||':'||v.double_previous||'>'||v.double_value "
                    "FROM au_ceaueve_m e JOIN au_ceauktw_m k ON k.audit_reference=e.audit_reference "
                    "JOIN au_ceauvc_m v ON v.audit_reference=e.audit_reference "
                    "WHERE rtrim(k.table_name)='st_stock'"),
              "C:C:Y:01WIDGET:5:0.0>1.0");
    EXPECT_EQ(c.sql("SELECT count(*) FROM au_ceaueve_m"), "2");
}

TEST(OrderLoadAudit, KilledRunsLeaveNoAuditRowOfARolledBackOrder)
{
    constexpr int kOrders = 300;
    Company c(kAuditSeed);
    c.seed(e2e::orders_seed(kOrders));
    // Each created order has exactly its one add event, no event names an
    // order that is not there, and no event is without its key row.
    int killed = e2e::kill_runs(c, 6, 20241212, [&] {
        EXPECT_EQ(c.sql("SELECT count(*) FROM au_ceaukon_m WHERE rtrim(table_name)='po_header'"),
                  c.sql("SELECT count(*) FROM po_pohead_m"));
        EXPECT_EQ(c.sql("SELECT count(*) FROM au_ceaukon_m k WHERE rtrim(k.table_name)='po_header' AND "
                        "NOT EXISTS (SELECT 1 FROM po_pohead_m p WHERE rtrim(p.order_no)=rtrim(k.key_part_1))"),
                  "0");
        EXPECT_EQ(c.sql("SELECT count(*) FROM au_ceaueve_m e WHERE NOT EXISTS (SELECT 1 FROM au_ceaukon_m k "
                        "WHERE k.audit_reference=e.audit_reference) AND NOT EXISTS (SELECT 1 FROM au_ceauktw_m k "
                        "WHERE k.audit_reference=e.audit_reference)"),
                  "0");
    });
    EXPECT_GT(killed, 0);
    ASSERT_EQ(c.run(), 0) << c.output();
    EXPECT_EQ(c.sql("SELECT count(*) FROM au_ceaukon_m WHERE rtrim(table_name)='po_header'"),
              std::to_string(kOrders));
}

// The job runs unattended, and its orders' changes are written inside the
// order's transaction: notes asked for there are never waited on. Where
// notes are required the order is refused and rolled back whole; since that
// will not pass by itself, its load header is marked failed once (a polling
// job does not try it again on every pass), and the run goes on to its end.
TEST(OrderLoadAudit, NotesAskedForNeverHoldTheRun)
{
    struct Case {
        const char *forced, *status, *orders;
    } cases[] = {{"NO", "K10000", "1"}, {"YES", "******", "0"}};
    for (const Case &k : cases) {
        Company c(std::string(R"(
[sysdir.m]
key_name,key_value
AU_ON,YES
AUDUP,YES
AUFORCENOT,)") + k.forced + R"(

[ceauctl.m]
table_name,column_name,add_code,change_code,delete_code,batch_code,add_notes
po_header,ALL,E,E,E,N,001
)");
        c.seed(e2e::orders_seed(1));
        pid_t pid = c.start();
        ASSERT_EQ(e2e::wait_for(pid, 60000), 0) << "AUFORCENOT " << k.forced << ": the run did not end";
        EXPECT_EQ(c.sql("SELECT status FROM ordfeedh_m"), k.status) << k.forced;
        EXPECT_EQ(c.sql("SELECT count(*) FROM po_pohead_m"), k.orders) << k.forced;
        EXPECT_EQ(c.sql("SELECT count(*) FROM au_ceaueve_m"), k.orders) << k.forced;
        EXPECT_EQ(c.sql("SELECT count(*) FROM au_ceaunot_m"), "0") << k.forced;
        bool refused = c.report().find("K10000     could not be created") != std::string::npos;
        EXPECT_EQ(refused, k.orders[0] == '0') << c.report();
    }
}

} // namespace
