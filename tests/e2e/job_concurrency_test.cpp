// The job beside other processes: POGENORDER switched from outside, rows fed
// with plain SQL while it polls, a stock row locked by someone else, and
// runs killed at random points.
#include "e2e_company.h"

#include <functional>
#include <random>

#include "dbihdr.h"

namespace {

using e2e::Company;
using e2e::wait_for;

bool eventually(const std::function<bool()> &condition, int timeout_ms)
{
    for (int waited = 0; waited < timeout_ms; waited += 50) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return condition();
}

TEST(OrderLoadPolling, ClaimsTheRunLoadsFedRowsAndEndsOnStop)
{
    Company c;
    c.sql("UPDATE sysdir_m SET key_value='' WHERE rtrim(key_name)='POGENORDER'");
    pid_t pid = c.start("F9", "SLEEP=1");
    ASSERT_TRUE(eventually([&] { return c.syskey("POGENORDER") == "IN PROGRESS"; }, 10000));

    // Another system feeds an order while the job polls.
    c.sql("INSERT INTO ordfeedd_m (order_id, wh, prod, qty_s, price_s) VALUES ('EXT001', '01', 'WIDGET', '4', '2.50');"
          "INSERT INTO ordfeedh_m (order_id, supp_no, order_date, status, message) "
          "VALUES ('EXT001', 'S001', '20/01/25', '', '');");
    EXPECT_TRUE(eventually([&] { return c.sql("SELECT status FROM ordfeedh_m") == "EXT001"; }, 10000));
    EXPECT_EQ(c.sql("SELECT qty_ordered FROM po_podet_m"), "4.0");

    c.sql("UPDATE sysdir_m SET key_value='STOP' WHERE rtrim(key_name)='POGENORDER'");
    EXPECT_EQ(wait_for(pid, 10000), 0);
    EXPECT_EQ(c.syskey("POGENORDER"), "STOP");
    EXPECT_NE(c.report().find("*** End of report ***"), std::string::npos) << c.report();
}

TEST(OrderLoadLocks, AStockLineWaitsForAnotherProcessesLock)
{
    Company c(R"(
[ordfeedh.m]
order_id,supp_no,order_date,status,message
LOCK1,S001,15/01/25,,

[ordfeedd.m]
order_id,wh,prod,qty_s,price_s,comment
LOCK1,01,WIDGET,3,1.00,
)");
    int stock = dbi_open((c.co() / "st" / "stock.m").c_str(), DBI_MODE_UPDATE, 0, 1);
    ASSERT_GE(stock, 0);
    char key[DBI_KEY_SIZE] = "01WIDGET";
    char row[4096];
    ASSERT_GE(dbi_read(stock, DBI_READ_D, key, 1, 1, row, 1734), 0);

    pid_t pid = c.start();
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, WNOHANG), 0) << "the job did not wait for the lock";
    EXPECT_EQ(c.sql("SELECT count(*) FROM po_podet_m"), "0");
    EXPECT_NE(e2e::read_file(c.co() / "log" / "run.log").find("01WIDGET"), std::string::npos);

    dbi_unlock(stock, 0);
    dbi_close(stock, 0);
    EXPECT_EQ(wait_for(pid, 20000), 0);
    EXPECT_EQ(c.sql("SELECT line_type||qty_ordered FROM po_podet_m"), "P3.0");
    EXPECT_EQ(c.sql("SELECT on_order_qty FROM st_stock_m WHERE warehouse='01' AND rtrim(product)='WIDGET'"),
              "3.0");
    EXPECT_EQ(c.session().find("POPLIST"), std::string::npos) << "an unattended run must not ask";
    dbi_disconnect();
}

// Invariants of a company after any run, finished or killed.
void expect_consistent(const Company &c, int lines_per_order)
{
    // every marked load header has its order with all its lines
    EXPECT_EQ(c.sql("SELECT count(*) FROM ordfeedh_m h WHERE status<>'' AND "
                    "(SELECT count(*) FROM po_podet_m d WHERE d.order_no=substr(h.order_id||'          ',1,10)) <> " +
                    std::to_string(lines_per_order)),
              "0");
    // every order has its marked header
    EXPECT_EQ(c.sql("SELECT count(*) FROM po_pohead_m p WHERE NOT EXISTS (SELECT 1 FROM ordfeedh_m h WHERE "
                    "substr(h.order_id||'          ',1,10)=p.order_no AND h.status=substr(p.order_no,1,6))"),
              "0");
    EXPECT_EQ(c.sql("SELECT count(*) FROM po_pohead_m"),
              c.sql("SELECT count(*) FROM ordfeedh_m WHERE status<>''"));
    // stock on order equals the lines
    EXPECT_EQ(c.sql("SELECT on_order_qty FROM st_stock_m WHERE warehouse='01' AND rtrim(product)='WIDGET'"),
              c.sql("SELECT printf('%.1f', total(qty_ordered)) FROM po_podet_m WHERE rtrim(product)='WIDGET'"));
}

TEST(OrderLoadCrash, KilledRunsLeaveWholeOrdersOnlyAndTheNextRunFinishes)
{
    constexpr int kOrders = 500;
    std::string seed = "[ordfeedh.m]\norder_id,supp_no,order_date,status,message\n";
    char row[160];
    for (int i = 0; i < kOrders; i++) {
        std::snprintf(row, sizeof row, "K%d,S001,15/01/25,,\n", 10000 + i);
        seed += row;
    }
    seed += "\n[ordfeedd.m]\norder_id,wh,prod,qty_s,price_s,comment\n";
    for (int i = 0; i < kOrders; i++) {
        std::snprintf(row, sizeof row, "K%d,01,WIDGET,1,1.00,\nK%d,,DELIVERY,1,9.00,\nK%d,d1,,,,note\n",
                      10000 + i, 10000 + i, 10000 + i);
        seed += row;
    }
    Company c(seed);

    std::mt19937 random(20240501);
    std::uniform_int_distribution<int> delay(30, 400);
    int killed = 0;
    for (int run = 0; run < 8; run++) {
        pid_t pid = c.start();
        std::this_thread::sleep_for(std::chrono::milliseconds(delay(random)));
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == 0) {
            kill(-pid, SIGKILL);
            waitpid(pid, &status, 0);
            killed++;
        }
        SCOPED_TRACE(testing::Message() << "after run " << run);
        expect_consistent(c, 3);
    }
    EXPECT_GT(killed, 0);
    ASSERT_EQ(c.run(), 0) << c.output();
    expect_consistent(c, 3);
    EXPECT_EQ(c.sql("SELECT count(*) FROM ordfeedh_m WHERE status=''"), "0");
    EXPECT_EQ(c.sql("SELECT count(*) FROM po_pohead_m"), std::to_string(kOrders));
}

} // namespace
