// The job beside other processes: POGENORDER switched from outside, rows fed
// with plain SQL while it polls, a stock row locked by someone else, and
// runs killed at random points.
#include "e2e_company.h"

#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "dbihdr.h"

namespace {

using e2e::Company;
using e2e::orders_seed;
using e2e::wait_for;

bool eventually(const std::function<bool()> &condition, int timeout_ms)
{
    for (int waited = 0; waited < timeout_ms; waited += 50) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return condition();
}

// Each load header's order id and status, one a line.
std::string statuses(const Company &c)
{
    return c.sql("SELECT order_id||'='||rtrim(status) FROM ordfeedh_m ORDER BY order_id");
}

// The WIDGETs on order in warehouse 01.
double widget_on_order(const Company &c)
{
    return c.number("SELECT on_order_qty FROM st_stock_m WHERE warehouse='01' AND rtrim(product)='WIDGET'");
}

E2E_SUITE(OrderLoadPolling);
E2E_SUITE(OrderLoadLocks);
E2E_SUITE(OrderLoadCrash);

TEST_P(OrderLoadPolling, ClaimsTheRunLoadsFedRowsAndEndsOnStop)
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
    EXPECT_EQ(c.number("SELECT qty_ordered FROM po_podet_m"), 4.0);
    // The report holds the order while the job still polls: a run killed now keeps it.
    EXPECT_TRUE(eventually([&] { return c.report().find("EXT001") != std::string::npos; }, 2000)) << c.report();

    c.sql("UPDATE sysdir_m SET key_value='STOP' WHERE rtrim(key_name)='POGENORDER'");
    EXPECT_EQ(wait_for(pid, 10000), 0);
    EXPECT_EQ(c.syskey("POGENORDER"), "STOP");
    EXPECT_NE(c.report().find("*** End of report ***"), std::string::npos) << c.report();
}

// The job keeps what it looks up (system keys, VAT matrix answers) between
// orders, yet a change by another process between two orders applies to the
// second.
TEST_P(OrderLoadPolling, AChangeBetweenTwoOrdersAppliesToTheSecond)
{
    struct Case {
        const char *what;
        const char *change;
        const char *line_value;  // of the order's line, after "order_no:"
        const char *expected;
    };
    const Case cases[] = {
        {"a system key: the line's second analysis code no longer comes from its header",
         "INSERT INTO sysdir_m (key_name, key_value) VALUES ('POTRANCOB', 'N')",
         "rtrim(trans_code_1)||'|'||rtrim(trans_code_2)||'|'||rtrim(trans_code_3)",
         "KEY1:PURCH|STOCK|UK\nKEY2:PURCH||UK"},
        {"a VAT matrix row for the supplier's class",
         "INSERT INTO ce_cevatmat_m (product_class, partner_class, vat_code) VALUES ('', 'STD', 'Z')",
         "rtrim(vat_code)", "KEY1:\nKEY2:Z"},
        {"the supplier's name, which the order header takes",
         "UPDATE pl_plsupp_m SET name = 'Acme Renamed' WHERE rtrim(supplier) = 'S001'",
         "(SELECT rtrim(h.supplier_name) FROM po_pohead_m h WHERE h.order_no = po_podet_m.order_no)",
         "KEY1:Acme Supplies Ltd\nKEY2:Acme Renamed"},
        {"the EC row of the line's stock item, whose weight the line's EC row takes",
         "INSERT INTO st_stocke_m (key_text, weight, supp_unit_scalor) VALUES ('01WIDGET', 3.5, 2)",
         "(SELECT CAST(e.sup_units AS INTEGER) FROM po_podete_m e"
         " WHERE rtrim(e.line_key) = po_podet_m.order_no || po_podet_m.line_no)",
         "KEY1:0\nKEY2:2"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        Company c;
        c.sql("UPDATE sysdir_m SET key_value='' WHERE rtrim(key_name)='POGENORDER'");
        pid_t pid = c.start("F9", "SLEEP=1");
        auto feed_and_see_loaded = [&](const std::string &id) {
            c.sql("INSERT INTO ordfeedd_m (order_id, wh, prod, qty_s, price_s) VALUES ('" + id +
                  "', '01', 'WIDGET', '1', '2.50'); INSERT INTO ordfeedh_m (order_id, supp_no, order_date, status, "
                  "message) VALUES ('" + id + "', 'S001', '20/01/25', '', '')");
            return eventually(
                [&] { return c.sql("SELECT rtrim(status) FROM ordfeedh_m WHERE order_id='" + id + "'") == id; },
                10000);
        };
        ASSERT_TRUE(feed_and_see_loaded("KEY1"));
        c.sql(k.change);
        ASSERT_TRUE(feed_and_see_loaded("KEY2"));
        c.sql("UPDATE sysdir_m SET key_value='STOP' WHERE rtrim(key_name)='POGENORDER'");
        EXPECT_EQ(wait_for(pid, 10000), 0);
        EXPECT_EQ(c.sql(std::string("SELECT rtrim(order_no)||':'||") + k.line_value +
                        " FROM po_podet_m ORDER BY order_no"),
                  k.expected);
    }
}

// One waiting order of a stock item this test holds locked.
const std::string kOneWidgetOrder = e2e::load_seed({"LOCK1,S001,15/01/25,,"}, {"LOCK1,01,WIDGET,3,1.00,"});

// Reads the item's stock row for update; its handle, or -1.
int hold_widget_row(Company &c)
{
    int stock = dbi_open((c.co() / "st" / "stock.m").c_str(), DBI_MODE_UPDATE, 0, 1);
    if (stock < 0) return -1;
    char key[DBI_KEY_SIZE] = "01WIDGET";
    char row[4096];
    return dbi_read(stock, DBI_READ_D, key, 1, 1, row, 1734) >= 0 ? stock : -1;
}

TEST_P(OrderLoadLocks, AStockLineWaitsForAnotherProcessesLockAndFeedersWriteMeanwhile)
{
    Company c(kOneWidgetOrder);
    const int stock = hold_widget_row(c);
    ASSERT_GE(stock, 0);

    pid_t pid = c.start();
    // A slow start (a loaded machine, the sanitizers) must not pass for a
    // job that never waited: look for its notice of the held row for a while.
    bool noticed = false;
    for (int waited = 0; waited < 30000 && !noticed; waited += 100) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        noticed = e2e::read_file(c.co() / "log" / "run.log").find("01WIDGET") != std::string::npos;
    }
    EXPECT_TRUE(noticed) << "the job never told of the held stock row";
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, WNOHANG), 0) << "the job did not wait for the lock";
    EXPECT_EQ(c.sql("SELECT count(*) FROM po_podet_m"), "0");
    // The job waits outside its transaction: a feeder with a short busy
    // timeout is not kept out of the database meanwhile.
    int rc = -1;
    std::string fed = c.sql("INSERT INTO ordfeedh_m (order_id, supp_no, order_date, status, message) "
                            "VALUES ('FED1', 'S001', '20/01/25', '', '')",
                            1000, &rc);
    EXPECT_EQ(rc, 0) << fed;

    dbi_unlock(stock, 0);
    dbi_close(stock, 0);
    EXPECT_EQ(wait_for(pid, 20000), 0);
    EXPECT_EQ(c.sql("SELECT line_type FROM po_podet_m"), "P");
    EXPECT_EQ(c.number("SELECT qty_ordered FROM po_podet_m"), 3.0);
    EXPECT_EQ(widget_on_order(c), 3.0);
    EXPECT_EQ(c.session().find("POPLIST"), std::string::npos) << "an unattended run must not ask";
    dbi_disconnect();
}

// The job reads the waiting headers a few ahead; one fed after the last it
// found, while it works, is still loaded in the same pass (a terminating run
// has only that one).
TEST_P(OrderLoadLocks, AHeaderFedAfterThePassFoundTheLastIsLoadedInThatPass)
{
    Company c(kOneWidgetOrder);
    const int stock = hold_widget_row(c);
    ASSERT_GE(stock, 0);
    pid_t pid = c.start();
    ASSERT_TRUE(eventually([&] { return e2e::read_file(c.co() / "log" / "run.log").find("01WIDGET") != std::string::npos; },
                           10000));
    c.sql("INSERT INTO ordfeedd_m (order_id, wh, prod, qty_s, price_s) VALUES ('ZED1', '01', 'WIDGET', '2', '1.00');"
          "INSERT INTO ordfeedh_m (order_id, supp_no, order_date, status, message) "
          "VALUES ('ZED1', 'S001', '20/01/25', '', '')");
    dbi_unlock(stock, 0);
    dbi_close(stock, 0);
    EXPECT_EQ(wait_for(pid, 20000), 0);
    EXPECT_EQ(statuses(c), "LOCK1=LOCK1\nZED1=ZED1");
    EXPECT_EQ(widget_on_order(c), 5.0);
    dbi_disconnect();
}

// The table layer's trace of a run in the company's directory (POP_FILE 2):
// the first line of each operation ("Read  Handle 7  Mode D ...") joined to
// its second ("Key >S001<  Status 0 ...").
std::vector<std::string> traced_run(const Company &c)
{
    int rc = -1;
    const std::string out = e2e::shell("cd " + e2e::quote(c.dir().string()) + " && " + c.command("F9", "POP_FILE=2") +
                                           " </dev/null 2>&1",
                                       &rc);
    EXPECT_EQ(rc, 0) << out;
    std::vector<std::string> operations;
    for (const auto &entry : std::filesystem::directory_iterator(c.dir())) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("deb", 0) != 0 || entry.path().extension() != ".log") continue;
        std::istringstream lines(e2e::read_file(entry.path()));
        std::string first, second, blank;
        while (std::getline(lines, first) && std::getline(lines, second) && std::getline(lines, blank))
            operations.push_back(first + " " + second);
    }
    return operations;
}

// A numbered order takes the counter last: its header is checked and built
// and its lines read, checked and priced before, so that jobs numbering
// orders together hold the counter only while one of them writes. The read
// of the supplier and those of the supplier's prices of the zero-priced
// lines' items come before the counter's locked read, none after it.
TEST_P(OrderLoadLocks, ANumberedOrderTakesTheCounterOnlyOnceItsLinesAreBuilt)
{
    Company c("[sysdir.m]\nkey_name,key_value\nPOOLGENONO,YES\n" +
              e2e::load_seed({"T1,S001,15/01/25,,"}, {"T1,01,WIDGET,1,0,", "T1,01,GADGET,2,0,"}));
    const std::vector<std::string> ops = traced_run(c);
    ASSERT_EQ(c.sql("SELECT order_id||'='||status FROM ordfeedh_m"), "T1=000101");
    std::string traced;
    for (const std::string &op : ops) traced += op + "\n";
    size_t counter = 0;
    while (counter < ops.size() && (ops[counter].find("Lock 1 (LOCK) Key >POLASTORD<") == std::string::npos))
        counter++;
    ASSERT_LT(counter, ops.size()) << traced;
    auto reads_of = [&](const std::string &key, size_t from, size_t to) {
        int n = 0;
        for (size_t i = from; i < to; i++) n += ops[i].rfind("Read ", 0) == 0 && ops[i].find("Key >" + key) != std::string::npos;
        return n;
    };
    // The supplier's account, and the supplier's price rows of the items
    // (account right-aligned in 8, warehouse, product).
    for (const char *key : {"S001<", "    S00101WIDGET ", "    S00101GADGET "}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(reads_of(key, 0, counter), 1) << traced;
        EXPECT_EQ(reads_of(key, counter, ops.size()), 0) << traced;
    }
}

TEST_P(OrderLoadLocks, AHeaderAnotherProcessHoldsIsLeftForALaterPass)
{
    Company c(e2e::load_seed({"HELD1,S001,15/01/25,,", "FREE1,S001,15/01/25,,"}));
    int headers = dbi_open((c.co() / "ordfeedh.m").c_str(), DBI_MODE_UPDATE, 0, 1);
    ASSERT_GE(headers, 0);
    char key[DBI_KEY_SIZE] = "HELD1";
    ASSERT_EQ(dbi_read(headers, DBI_READ_D, key, 1, 1, nullptr, 0), NOERROR);
    ASSERT_EQ(c.run(), 0) << c.output();
    EXPECT_EQ(statuses(c), "FREE1=FREE1\nHELD1=");
    EXPECT_EQ(c.report().find("HELD1"), std::string::npos) << "skipped, not failed:\n" << c.report();

    dbi_close(headers, 0);
    ASSERT_EQ(c.run(), 0) << c.output();
    EXPECT_EQ(statuses(c), "FREE1=FREE1\nHELD1=HELD1");
    dbi_disconnect();
}

// n waiting load headers M01, M02, ... (no lines): after LOCK1 and A00 in key order.
std::string headers_sql(int n)
{
    std::string sql;
    for (int i = 1; i <= n; i++)
        sql += "INSERT INTO ordfeedh_m (order_id, supp_no, order_date, status, message) VALUES ('M" +
               std::string(i < 10 ? "0" : "") + std::to_string(i) + "', 'S001', '15/01/25', '', '');";
    return sql;
}

// The M headers loaded (status = id) and an order made of each, once.
void expect_loaded_once(Company &c, int n)
{
    EXPECT_EQ(c.sql("SELECT count(*) FROM ordfeedh_m WHERE order_id LIKE 'M%' AND rtrim(status)=rtrim(order_id)"),
              std::to_string(n))
        << c.sql("SELECT order_id, status FROM ordfeedh_m WHERE rtrim(status)<>rtrim(order_id)");
    EXPECT_EQ(c.sql("SELECT count(*), count(DISTINCT order_no) FROM po_pohead_m"),
              std::to_string(n) + "|" + std::to_string(n));
}

// Met first, a held header says another job is loading: the job goes on
// over the rest (more than one batch of them) in an order of its own and
// still loads each once.
TEST_P(OrderLoadLocks, AfterAHeldHeaderEveryOtherWaitingHeaderIsLoadedOnce)
{
    Company c;
    c.sql(headers_sql(40));
    c.sql("INSERT INTO ordfeedh_m (order_id, supp_no, order_date, status, message) VALUES ('A00', 'S001', '15/01/25', '', '')");
    int headers = dbi_open((c.co() / "ordfeedh.m").c_str(), DBI_MODE_UPDATE, 0, 1);
    ASSERT_GE(headers, 0);
    char key[DBI_KEY_SIZE] = "A00";
    ASSERT_EQ(dbi_read(headers, DBI_READ_D, key, 1, 1, nullptr, 0), NOERROR);
    ASSERT_EQ(c.run(), 0) << c.output();
    expect_loaded_once(c, 40);
    EXPECT_EQ(c.sql("SELECT rtrim(status) FROM ordfeedh_m WHERE order_id='A00'"), "");
    dbi_close(headers, 0);
    dbi_disconnect();
}

// A header the job's read-ahead copy shows waiting but that was loaded
// elsewhere meanwhile is not loaded again, and the headers after it are.
TEST_P(OrderLoadLocks, AHeaderLoadedElsewhereAfterThePollReadItIsLeftAndTheRestLoaded)
{
    Company c(kOneWidgetOrder);
    c.sql(headers_sql(30));
    const int stock = hold_widget_row(c);
    ASSERT_GE(stock, 0);
    pid_t pid = c.start();
    ASSERT_TRUE(eventually([&] { return e2e::read_file(c.co() / "log" / "run.log").find("01WIDGET") != std::string::npos; },
                           10000));
    c.sql("UPDATE ordfeedh_m SET status='ELSEWH' WHERE order_id IN ('M02', 'M05')");
    dbi_unlock(stock, 0);
    dbi_close(stock, 0);
    EXPECT_EQ(wait_for(pid, 20000), 0);
    EXPECT_EQ(c.sql("SELECT order_id||'='||rtrim(status) FROM ordfeedh_m WHERE status='ELSEWH' OR order_id='LOCK1' "
                    "ORDER BY order_id"),
              "LOCK1=LOCK1\nM02=ELSEWH\nM05=ELSEWH");
    EXPECT_EQ(c.sql("SELECT count(*) FROM ordfeedh_m WHERE order_id LIKE 'M%' AND rtrim(status)=rtrim(order_id)"), "28")
        << c.sql("SELECT order_id, status FROM ordfeedh_m");
    EXPECT_EQ(c.sql("SELECT count(*), count(DISTINCT order_no) FROM po_pohead_m"), "29|29");
    dbi_disconnect();
}

// A header fed with a blank order id sorts first: every pass starts at the
// table's first header, so it is loaded on the next pass (under a number of
// the counter), not only when the job starts again.
TEST_P(OrderLoadPolling, AHeaderWithABlankIdFedWhilePollingIsLoadedOnTheNextPass)
{
    Company c("[sysdir.m]\nkey_name,key_value\nPOOLGENONO,YES\n");
    c.sql("UPDATE sysdir_m SET key_value='' WHERE rtrim(key_name)='POGENORDER'");
    pid_t pid = c.start("F9", "SLEEP=1");
    ASSERT_TRUE(eventually([&] { return c.syskey("POGENORDER") == "IN PROGRESS"; }, 10000));
    c.sql("INSERT INTO ordfeedd_m (order_id, wh, prod, qty_s, price_s) VALUES ('', '01', 'WIDGET', '4', '2.50');"
          "INSERT INTO ordfeedh_m (order_id, supp_no, order_date, status, message) "
          "VALUES ('', 'S001', '20/01/25', '', '');");
    EXPECT_TRUE(eventually([&] { return c.sql("SELECT trim(status) FROM ordfeedh_m") != ""; }, 15000));
    c.sql("UPDATE sysdir_m SET key_value='STOP' WHERE rtrim(key_name)='POGENORDER'");
    EXPECT_EQ(wait_for(pid, 10000), 0);
    EXPECT_EQ(c.sql("SELECT count(*) FROM ordfeedh_m h JOIN po_pohead_m p ON h.status = substr(p.order_no, 1, 6)"),
              "1")
        << statuses(c);
    EXPECT_EQ(widget_on_order(c), 4.0);
    dbi_disconnect();
}

TEST(OrderLoadBusy, ADatabaseBusyBeyondTheBusyWaitLeavesOrdersWaitingUntilItIsFree)
{
    Company c(e2e::load_seed({"BUSY1,S001,15/01/25,,", "BUSY2,S001,15/01/25,,"},
                             {"BUSY1,01,WIDGET,2,1.00,", "BUSY2,01,WIDGET,3,1.00,"}));
    // Another writer holds the database's write lock far longer than the
    // job's busy wait.
    int table = dbi_open((c.co() / "ordfeedh.m").c_str(), DBI_MODE_UPDATE, 0, 1);
    ASSERT_GE(table, 0);
    dbi_beginx();
    ASSERT_EQ(dbi_write_lock(table), NOERROR);
    pid_t pid = c.start("F9", "SLEEP=1 ORDFEED_DB_BUSY_MS=300");
    const auto run_log = c.co() / "log" / "run.log";
    EXPECT_TRUE(eventually([&] { return e2e::read_file(run_log).find("BUSY1") != std::string::npos; }, 10000));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, WNOHANG), 0) << "the run ended with its orders still waiting";
    EXPECT_EQ(c.sql("SELECT count(*) FROM ordfeedh_m WHERE status<>''"), "0");
    EXPECT_NE(e2e::read_file(run_log).find("busy"), std::string::npos);

    dbi_abortx();
    dbi_close(table, 0);
    EXPECT_EQ(wait_for(pid, 20000), 0);
    EXPECT_EQ(statuses(c), "BUSY1=BUSY1\nBUSY2=BUSY2");
    EXPECT_EQ(widget_on_order(c), 5.0);
    dbi_disconnect();
}

// A pass cut short by a busy database starts the next one at the table's
// first header: a header with a blank id is not passed over, and a
// terminating run does not end while it waits.
TEST(OrderLoadBusy, ABlankIdHeaderLeftByABusyPassIsLoadedBeforeATerminatingRunEnds)
{
    Company c("[sysdir.m]\nkey_name,key_value\nPOOLGENONO,YES\n" +
              e2e::load_seed({",S001,15/01/25,,", "BUSY2,S001,15/01/25,,"}, {",01,WIDGET,2,1.00,", "BUSY2,01,WIDGET,3,1.00,"}));
    int table = dbi_open((c.co() / "ordfeedh.m").c_str(), DBI_MODE_UPDATE, 0, 1);
    ASSERT_GE(table, 0);
    dbi_beginx();
    ASSERT_EQ(dbi_write_lock(table), NOERROR);
    pid_t pid = c.start("F9", "SLEEP=1 ORDFEED_DB_BUSY_MS=300");
    EXPECT_TRUE(eventually([&] { return e2e::read_file(c.co() / "log" / "run.log").find("busy") != std::string::npos; },
                           10000));
    dbi_abortx();
    dbi_close(table, 0);
    EXPECT_EQ(wait_for(pid, 20000), 0);
    EXPECT_EQ(c.sql("SELECT count(*) FROM ordfeedh_m h JOIN po_pohead_m p ON h.status = substr(p.order_no, 1, 6)"),
              "2")
        << statuses(c);
    EXPECT_EQ(widget_on_order(c), 5.0);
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
    EXPECT_EQ(widget_on_order(c),
              c.number("SELECT coalesce(sum(qty_ordered),0) FROM po_podet_m WHERE rtrim(product)='WIDGET'"));
}

TEST_P(OrderLoadCrash, KilledRunsLeaveWholeOrdersOnlyAndTheNextRunFinishes)
{
    constexpr int kOrders = 500;
    Company c(orders_seed(kOrders));

    int killed = e2e::kill_runs(c, 8, 20240501, [&] { expect_consistent(c, 3); });
    EXPECT_GT(killed, 0);
    ASSERT_EQ(c.run(), 0) << c.output();
    expect_consistent(c, 3);
    EXPECT_EQ(c.sql("SELECT count(*) FROM ordfeedh_m WHERE status=''"), "0");
    EXPECT_EQ(c.sql("SELECT count(*) FROM po_pohead_m"), std::to_string(kOrders));
}

// Four jobs numbering orders from the counter, all killed at random points
// several times over, then a run to the end: every order has a number of
// its own, and the numbers run on from the counter's start without a gap
// (a killed job's number goes back with its order).
TEST_P(OrderLoadCrash, KilledJobsNumberingTogetherNeitherRepeatNorSkipANumber)
{
    constexpr int kOrders = 300, kJobs = 4;
    Company c(orders_seed(kOrders));
    c.sql("UPDATE sysdir_m SET key_value='YES' WHERE rtrim(key_name)='POOLGENONO'");
    std::mt19937 random(20261217);
    std::uniform_int_distribution<int> delay(50, 400);
    for (int round = 0; round < 5; round++) {
        std::vector<pid_t> jobs;
        for (int i = 0; i < kJobs; i++) jobs.push_back(c.start());
        std::this_thread::sleep_for(std::chrono::milliseconds(delay(random)));
        for (pid_t pid : jobs) {
            kill(-pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        SCOPED_TRACE(testing::Message() << "after round " << round);
        EXPECT_EQ(c.sql("SELECT count(*) FROM po_pohead_m p WHERE NOT EXISTS (SELECT 1 FROM ordfeedh_m h WHERE "
                        "h.status = substr(p.order_no, 1, 6))"),
                  "0")
            << "an order whose load header is not marked with its number";
    }
    ASSERT_EQ(c.run(), 0) << c.output();
    const std::string all = std::to_string(kOrders);
    EXPECT_EQ(c.sql("SELECT count(*) FROM ordfeedh_m WHERE status IN ('', '******')"), "0");
    // 300 orders from a counter at 000100: 000101 to 000400, each once.
    EXPECT_EQ(c.sql("SELECT count(*), count(DISTINCT order_no), min(order_no), max(order_no) FROM po_pohead_m"),
              all + "|" + all + "|000101    |000400    ");
    EXPECT_EQ(c.syskey("POLASTORD").substr(0, 6), "000400");
    EXPECT_EQ(c.sql("SELECT count(*) FROM ordfeedh_m h JOIN po_pohead_m p ON rtrim(p.supp_ref)=rtrim(h.order_id) "
                    "AND h.status=substr(p.order_no,1,6)"),
              all);
    EXPECT_EQ(widget_on_order(c), kOrders);
}

struct JobsCase {
    int jobs;
    const char *numbered_here;  // POOLGENONO
    const char *backend;
};

void PrintTo(const JobsCase &c, std::ostream *os)
{
    *os << c.jobs << " jobs, POOLGENONO " << c.numbered_here << ", " << c.backend;
}

class OrderLoadJobs : public testing::TestWithParam<JobsCase> {
protected:
    void SetUp() override
    {
        ORDFEED_SKIP_WITHOUT_SERVER(std::string(GetParam().backend));
        e2e::backend() = GetParam().backend;
    }
    void TearDown() override { e2e::backend() = "sqlite"; }
};

// Several jobs polling one company: each order is loaded by one of them,
// once. Of four jobs two run as another machine (their own host name).
TEST_P(OrderLoadJobs, EveryOrderIsLoadedOnceAndMarkedWithItsNumber)
{
    constexpr int kOrders = 400;
    const JobsCase &p = GetParam();
    Company c(orders_seed(kOrders));
    c.sql(std::string("UPDATE sysdir_m SET key_value='") + p.numbered_here + "' WHERE rtrim(key_name)='POOLGENONO'");
    std::vector<pid_t> jobs;
    for (int i = 0; i < p.jobs; i++) jobs.push_back(c.start("F9", "", p.jobs == 4 && i % 2 ? "machine-b" : ""));
    for (pid_t pid : jobs) EXPECT_EQ(wait_for(pid, 120000), 0);

    const std::string all = std::to_string(kOrders);
    EXPECT_EQ(c.sql("SELECT count(*) FROM ordfeedh_m WHERE status IN ('', '******')"), "0")
        << c.sql("SELECT order_id, status, message FROM ordfeedh_m WHERE status IN ('', '******') LIMIT 5");
    EXPECT_EQ(c.sql("SELECT count(*), count(DISTINCT order_no), count(DISTINCT supp_ref) FROM po_pohead_m"),
              all + "|" + all + "|" + all);
    // every load header carries the number of the order made from it
    EXPECT_EQ(c.sql("SELECT count(*) FROM ordfeedh_m h JOIN po_pohead_m p ON rtrim(p.supp_ref)=rtrim(h.order_id) "
                    "AND h.status=substr(p.order_no,1,6)"),
              all);
    EXPECT_EQ(c.sql("SELECT count(*) FROM po_pohead_m p WHERE "
                    "(SELECT count(*) FROM po_podet_m d WHERE d.order_no=substr(p.order_no,1,10)) <> 3"),
              "0");
    EXPECT_EQ(widget_on_order(c), kOrders);
    if (std::string(p.numbered_here) == "YES") {
        EXPECT_EQ(c.syskey("POLASTORD").substr(0, 6), "000500");
    }
}

INSTANTIATE_TEST_SUITE_P(TwoAndFour, OrderLoadJobs,
                         testing::Values(JobsCase{2, "NO", "sqlite"}, JobsCase{2, "YES", "sqlite"},
                                         JobsCase{4, "NO", "sqlite"}, JobsCase{4, "YES", "sqlite"},
                                         JobsCase{2, "NO", "postgresql"}, JobsCase{2, "YES", "postgresql"},
                                         JobsCase{4, "NO", "postgresql"}, JobsCase{4, "YES", "postgresql"}),
                         [](const testing::TestParamInfo<JobsCase> &info) {
                             return std::to_string(info.param.jobs) + "Jobs" + "Numbered" +
                                    info.param.numbered_here + "_" + info.param.backend;
                         });

// The server connection lost in the middle of a run: the order in hand is
// rolled back, the run ends saying so, and the next run loads it.
TEST(OrderLoadServer, ALostConnectionEndsTheRunAndTheNextRunLoadsTheOrder)
{
    ORDFEED_SKIP_WITHOUT_SERVER(std::string("postgresql"));
    e2e::backend() = "postgresql";
    Company c(orders_seed(400));
    e2e::backend() = "sqlite";
    pid_t pid = c.start();   // exec'd: its pid is the job's
    ASSERT_TRUE(eventually([&] { return c.number("SELECT count(*) FROM po_pohead_m") >= 20; }, 20000));
    c.sql("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE application_name LIKE 'ordfeed " +
          std::to_string(pid) + " %'");
    EXPECT_EQ(wait_for(pid, 20000), 3);
    const std::string log = e2e::read_file(c.co() / "log" / "run.log");
    EXPECT_NE(log.find("database server connection lost"), std::string::npos) << log;
    expect_consistent(c, 3);
    EXPECT_LT(c.number("SELECT count(*) FROM po_pohead_m"), 400);
    ASSERT_EQ(c.run(), 0) << c.output();
    expect_consistent(c, 3);
    EXPECT_EQ(c.sql("SELECT count(*) FROM po_pohead_m"), "400");
}

} // namespace
