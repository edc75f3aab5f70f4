// Failed headers and failed lines of a load: the exact texts on the run
// report and, for headers, in the load header's message with the "******"
// mark. A line failure leaves the order and its other lines in place.
#include "e2e_company.h"

namespace {

using e2e::Company;

// The on-order quantities of the two products the orders here take.
const char *kOnOrder = "SELECT on_order_qty FROM st_stock_m WHERE warehouse='01' AND rtrim(product) IN"
                       " ('WIDGET', 'GADGET') ORDER BY product";

// R2 loaded alone: nothing of R1 in the order tables, stock as given.
void expect_only_r2_loaded(Company &c, const std::vector<double> &stock)
{
    EXPECT_EQ(c.sql("SELECT rtrim(order_no) FROM po_pohead_m"), "R2");
    EXPECT_EQ(c.sql("SELECT rtrim(order_no)||line_no||rtrim(product) FROM po_podet_m"), "R2   1WIDGET");
    EXPECT_EQ(c.sql("SELECT count(*) FROM po_ponlcode_m WHERE nl_key LIKE 'R1%'"), "0");
    EXPECT_EQ(c.numbers(kOnOrder), stock);
}

// Both orders loaded, with these lines.
void expect_both_loaded(Company &c, const std::string &lines)
{
    EXPECT_EQ(c.sql("SELECT order_id||'|'||status FROM ordfeedh_m ORDER BY order_id"), "R1|R1    \nR2|R2    ");
    EXPECT_EQ(c.sql("SELECT rtrim(order_no)||line_no||rtrim(product) FROM po_podet_m ORDER BY order_no, line_no"),
              lines);
}

// SQLite's rule of the office's own: a GADGET line refused as it is written.
std::string sqlite_refusal(const std::string &trigger)
{
    return "CREATE TRIGGER " + trigger +
           " BEFORE INSERT ON po_podet_m WHEN NEW.product LIKE 'GADGET%' BEGIN SELECT RAISE(ABORT, 'no gadgets'); END";
}

// The on-order quantities as they will be once R2 (three WIDGETs) alone loads.
std::vector<double> on_order_with_r2(Company &c)
{
    std::vector<double> stock = c.numbers(kOnOrder);
    if (stock.size() == 2) stock[1] += 3;
    return stock;
}

struct HeaderCase {
    const char *order_id;
    const char *expected_message;
};

E2E_SUITE(OrderLoadErrors);

TEST_P(OrderLoadErrors, EveryHeaderFailureIsMarkedWithItsText)
{
    const HeaderCase cases[] = {
        {"", "Order            no order number."},
        {"      X", "Order       X    no order number."},
        {"DUP1", "Order DUP1       already exists."},
        {"NOSUPP", "Order no. NOSUPP    , supplier S999 not found."},
        // After orders whose supplier was found: a blank supplier is not theirs.
        {"NOSUPP2", "Order no. NOSUPP2   , supplier  not found."},
        {"BADDATE", "Order no. BADDATE   , order date 32/13/25 invalid."},
        {"BADREQD", "Order no. BADREQD   , order required date 31/02/25 invalid."},
        // Eleven characters fit the load, not the order's ten.
        {"LONGANAL", "Order no. LONGANAL  , field anal_2 longer than 10 bytes."},
        {"LONGMEMO", "Order no. LONGMEMO  , field memo_1 longer than 10 bytes."},
    };
    Company c(R"(
[pohead.m]
order_no,supplier,order_date
DUP1,S001,01/01/25

[ordfeedh.m]
order_id,supp_no,order_date,reqd_date,anal_2,memo_1,status,message
,S001,15/01/25,,,,,
"      X",S001,15/01/25,,,,,
DUP1,S001,15/01/25,,,,,
NOSUPP,S999,15/01/25,,,,,
NOSUPP2,,15/01/25,,,,,
BADDATE,S001,32/13/25,,,,,
BADREQD,S001,15/01/25,31/02/25,,,,
LONGANAL,S001,15/01/25,,ANALYSIS-11,,,
LONGMEMO,S001,15/01/25,,,"memo 11 chr",,
GOOD,S001,15/01/25,,"ANALYSIS10 ",memo 10 ch,,

)" + e2e::load_lines({"NOSUPP,01,WIDGET,1,1.00,", "NOSUPP2,01,WIDGET,1,1.00,", "GOOD,01,WIDGET,1,1.00,"}));
    ASSERT_EQ(c.run(), 0) << c.output();
    const std::string report = c.report();
    for (const HeaderCase &k : cases) {
        SCOPED_TRACE(k.order_id);
        EXPECT_EQ(c.sql(std::string("SELECT status||'|'||message FROM ordfeedh_m WHERE order_id='") +
                        k.order_id + "'"),
                  std::string("******|") + k.expected_message);
        EXPECT_NE(report.find(std::string("** ") + k.expected_message), std::string::npos) << report;
    }
    EXPECT_EQ(c.sql("SELECT rtrim(order_no) FROM po_pohead_m ORDER BY order_no"), "DUP1\nGOOD");
    EXPECT_EQ(c.sql("SELECT trans_code_2||'|'||memo_1 FROM po_pohead_m WHERE order_no LIKE 'GOOD%'"),
              "ANALYSIS10|memo 10 ch");
    EXPECT_EQ(c.sql("SELECT count(*) FROM po_podet_m"), "1");
    EXPECT_TRUE(e2e::reports_counts(report, 1, 1, 9));
}

TEST_P(OrderLoadErrors, LineFailuresArePrintedAndTheOrderIsStillCreated)
{
    const char *expected[] = {
        "Order No. L1        , W/H 01, Product WIDGET Qty 0 invalid.",
        "Order No. L1        , W/H 01, Product WIDGET Qty -2 invalid.",
        "Order No. L1        , W/H 01, Product WIDGET, Price abc invalid.",
        "Order No. L1        , w/h 01, product NOSUCH not found.",
        "Order No. L1        , service NOSERVICE not found.",
        "Order No. L1        , service  not found.",
        "Order No. L1        , W/H , Product DELIVERY Qty x invalid.",
        // The stock key holds two and twenty characters: cut, these would
        // be lines of WIDGET and of the item whose code is the first twenty.
        "Order No. L1        , W/H 01X, Product WIDGET, field wh longer than 2 bytes.",
        "Order No. L1        , W/H 01, Product LONGPRODUCTCODE12345X, field prod longer than 20 bytes.",
    };
    Company c(R"(
[stock.m]
warehouse,product,description,long_desc,stock_unit,purchase_unit,qty_decimals,supplier_1,standard_cost,current_cost,average_cost,qty_in_stock,on_order_qty
01,LONGPRODUCTCODE12345,Long code,Item with a long code,EA,EA,0,S001,1.00,1.00,1.00,5,0

)" + e2e::load_seed({"L1,S001,15/01/25,,"},
                    {"L1,01,WIDGET,0,1.00,", "L1,01,WIDGET,-2,1.00,", "L1,01,WIDGET,1,abc,", "L1,01,NOSUCH,1,1.00,",
                     "L1,,NOSERVICE,1,1.00,", "L1,,,1,1.00,", "L1,,DELIVERY,x,1.00,", "L1,01X,WIDGET,1,1.00,",
                     "L1,01,LONGPRODUCTCODE12345X,1,1.00,", "L1,01,GADGET,2,1.50,"}));
    ASSERT_EQ(c.run(), 0) << c.output();
    const std::string report = c.report();
    for (const char *text : expected) EXPECT_NE(report.find(text), std::string::npos) << text << "\n" << report;
    EXPECT_EQ(c.sql("SELECT status||'|'||message FROM ordfeedh_m"), "L1    |");  // six characters
    EXPECT_EQ(c.sql("SELECT line_no||line_type||rtrim(product) FROM po_podet_m"), "   1PGADGET");
    EXPECT_EQ(c.numbers("SELECT on_order_qty FROM st_stock_m WHERE warehouse='01' AND rtrim(product) IN"
                        " ('WIDGET', 'LONGPRODUCTCODE12345')"),
              (std::vector<double>{0, 0}));
    EXPECT_TRUE(e2e::reports_counts(report, 1, 1, 9));
}

// A line the database refuses when it stores it (here a rule of the
// office's own, a trigger) leaves nothing of its order, even where the
// line was sent on without waiting for its answer and the refusal came
// only later; the order loads once the rule is gone and its header is
// set waiting again.
TEST_P(OrderLoadErrors, ALineTheDatabaseRefusesLeavesNothingOfItsOrder)
{
    Company c(e2e::load_seed({"R1,S001,15/01/25,,"},
                             {"R1,01,WIDGET,1,1.00,", "R1,01,GADGET,2,1.50,", "R1,01,WIDGET,3,1.00,"}));
    const std::string rule =
        c.on_server()
            ? "CREATE FUNCTION refuse_gadget() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN"
              " IF NEW.product LIKE 'GADGET%' THEN RAISE EXCEPTION 'no gadgets'; END IF; RETURN NEW; END$$;"
              " CREATE TRIGGER refuse_gadget BEFORE INSERT ON po_podet_m FOR EACH ROW EXECUTE FUNCTION refuse_gadget()"
            : sqlite_refusal("refuse_gadget");
    ASSERT_EQ(c.sql(rule), "");
    const std::vector<double> stock_before = c.numbers(kOnOrder);
    ASSERT_EQ(c.run(), 0) << c.output();
    EXPECT_EQ(c.sql("SELECT count(*) FROM po_pohead_m"), "0");
    EXPECT_EQ(c.sql("SELECT count(*) FROM po_podet_m"), "0");
    EXPECT_EQ(c.sql("SELECT count(*) FROM po_ponlcode_m"), "0");
    EXPECT_EQ(c.numbers(kOnOrder), stock_before);
    EXPECT_EQ(c.sql("SELECT status FROM ordfeedh_m"), "******");
    EXPECT_NE(c.report().find("Order no. R1         could not be created"), std::string::npos) << c.report();
    // Where the refusal came late, the run log says which row it was.
    if (c.on_server()) {
        const std::string log = e2e::read_file(c.co() / "log" / "run.log");
        EXPECT_NE(log.find("insert into po_podet_m key \"R1"), std::string::npos) << log;
    }

    ASSERT_EQ(c.sql(c.on_server() ? "DROP TRIGGER refuse_gadget ON po_podet_m" : "DROP TRIGGER refuse_gadget"), "");
    ASSERT_EQ(c.sql("UPDATE ordfeedh_m SET status = '', message = ''"), "");
    ASSERT_EQ(c.run(), 0) << c.output();
    EXPECT_EQ(c.sql("SELECT rtrim(order_no) FROM po_pohead_m"), "R1");
    EXPECT_EQ(c.sql("SELECT line_no||rtrim(product) FROM po_podet_m ORDER BY line_no"),
              "   1WIDGET\n   2GADGET\n   3WIDGET");
    std::vector<double> raised = stock_before;
    raised[0] += 2;  // GADGET
    raised[1] += 4;  // WIDGET
    EXPECT_EQ(c.numbers(kOnOrder), raised);
}

// Two orders, the first with a last line the office's own rule refuses.
const std::string kRefusedAtCommitSeed = e2e::load_seed({"R1,S001,15/01/25,,", "R2,S001,15/01/25,,"},
                                                        {"R1,01,WIDGET,1,1.00,", "R1,01,GADGET,2,1.50,",
                                                         "R2,01,WIDGET,3,1.00,"});

// A line refused only when its order is committed (on a server a check the
// database defers to the commit, so nothing of the order reads its answer
// before; SQLite has no such check and refuses it as it is written): the
// order fails as for any refused line, its load header marked with its
// message, the run goes on with the next order, and a later run does not
// try the marked order again while the rule stands.
TEST_P(OrderLoadErrors, AnOrderRefusedAtItsCommitIsMarkedAndNotTriedAgain)
{
    Company c(kRefusedAtCommitSeed);
    const std::string rule =
        c.on_server()
            ? "CREATE FUNCTION refuse_gadget() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN"
              " IF NEW.product LIKE 'GADGET%' THEN RAISE EXCEPTION USING TABLE = TG_TABLE_NAME,"
              " MESSAGE = 'no gadgets: order ' || rtrim(NEW.order_no) || ' line ' || ltrim(NEW.line_no);"
              " END IF; RETURN NULL; END$$;"
              " CREATE CONSTRAINT TRIGGER refuse_gadget AFTER INSERT ON po_podet_m DEFERRABLE INITIALLY DEFERRED"
              " FOR EACH ROW EXECUTE FUNCTION refuse_gadget()"
            : sqlite_refusal("refuse_gadget");
    ASSERT_EQ(c.sql(rule), "");
    const std::vector<double> stock = on_order_with_r2(c);
    ASSERT_EQ(stock.size(), 2u);
    const std::string log_path = (c.co() / "log" / "run.log").string();
    for (int run = 1; run <= 2; run++) {
        SCOPED_TRACE("run " + std::to_string(run));
        ASSERT_EQ(c.run(), 0) << c.output();
        EXPECT_EQ(c.sql("SELECT status||'|'||rtrim(message) FROM ordfeedh_m ORDER BY order_id"),
                  "******|Order no. R1         could not be created\nR2    |");
        expect_only_r2_loaded(c, stock);
        const std::string report = c.report();
        if (run == 1) {
            EXPECT_NE(report.find("** Order no. R1         could not be created"), std::string::npos) << report;
            // Refused as it is written, the line is reported too.
            const std::string counts = c.on_server() ? "Orders loaded        1    Lines loaded        1    Errors        1"
                                                     : "Orders loaded        1    Lines loaded        1    Errors        2";
            EXPECT_NE(report.find(counts), std::string::npos) << report;
        } else {
            EXPECT_EQ(report.find("R1"), std::string::npos) << report;
            EXPECT_TRUE(e2e::reports_counts(report, 0, 0, 0));
        }
        // The run log names the row the server refused, once.
        if (c.on_server()) {
            const std::string log = e2e::read_file(log_path);
            const std::string named = "commit refused: table po_podet_m: no gadgets: order R1 line 2";
            const size_t at = log.find(named);
            EXPECT_NE(at, std::string::npos) << log;
            EXPECT_EQ(log.find(named, at + 1), std::string::npos) << log;
        }
    }
}

// A failure that may pass (serialization, deadlock, a lock not had in time)
// leaves its order waiting, unmarked, for a later pass, whether the commit
// finds it or a statement after a line sent ahead; a connection lost at the
// commit ends the run with its status. Once the cause is gone the order
// loads. Only a server fails so.
TEST_P(OrderLoadErrors, AFailureThatMayPassLeavesItsOrderWaiting)
{
    Company c(kRefusedAtCommitSeed);
    if (!c.on_server()) GTEST_SKIP() << "an embedded database fails so only when it is busy";
    struct Case {
        const char *name;
        const char *table;    // at the commit: the header's check; the second line's, at once
        const char *failure;  // what the check does
        int exit_status;
    };
    const Case cases[] = {
        {"serialization at the commit", "po_pohead_m",
         "RAISE EXCEPTION USING ERRCODE = '40001', MESSAGE = 'serialization'", 0},
        {"deadlock at the commit", "po_pohead_m", "RAISE EXCEPTION USING ERRCODE = '40P01', MESSAGE = 'deadlock'", 0},
        {"lock not had at the commit", "po_pohead_m", "RAISE EXCEPTION USING ERRCODE = '55P03', MESSAGE = 'lock'",
         0},
        {"deadlock at a line", "po_podet_m", "RAISE EXCEPTION USING ERRCODE = '40P01', MESSAGE = 'deadlock'", 0},
        {"lock not had at a line", "po_podet_m", "RAISE EXCEPTION USING ERRCODE = '55P03', MESSAGE = 'lock'", 0},
        {"connection lost at the commit", "po_pohead_m",
         "PERFORM pg_terminate_backend(pg_backend_pid()); PERFORM pg_sleep(10)", 3},
    };
    ASSERT_EQ(c.sql("CREATE FUNCTION fail_order() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN RETURN NULL; END$$;"
                    " CREATE CONSTRAINT TRIGGER fail_order AFTER INSERT ON po_pohead_m DEFERRABLE INITIALLY DEFERRED"
                    " FOR EACH ROW WHEN (NEW.order_no LIKE 'R1%') EXECUTE FUNCTION fail_order();"
                    " CREATE TRIGGER fail_order AFTER INSERT ON po_podet_m FOR EACH ROW"
                    " WHEN (NEW.order_no LIKE 'R1%' AND NEW.product LIKE 'GADGET%') EXECUTE FUNCTION fail_order()"),
              "");
    const std::string log_path = (c.co() / "log" / "run.log").string();
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        ASSERT_EQ(c.sql(std::string("CREATE OR REPLACE FUNCTION fail_order() RETURNS trigger LANGUAGE plpgsql AS"
                                    " $$BEGIN IF TG_TABLE_NAME = '") +
                        k.table + "' THEN " + k.failure + "; END IF; RETURN NULL; END$$"),
                  "");
        EXPECT_EQ(c.run(), k.exit_status) << c.output();
        EXPECT_EQ(c.sql("SELECT order_id||'|'||status||'|'||rtrim(message) FROM ordfeedh_m WHERE order_id = 'R1'"),
                  "R1||");
        EXPECT_EQ(c.sql("SELECT rtrim(order_no) FROM po_pohead_m"), "R2");
        EXPECT_EQ(c.sql("SELECT count(*) FROM po_podet_m WHERE order_no LIKE 'R1%'"), "0");
        const std::string log = e2e::read_file(log_path);
        EXPECT_EQ(log.find("refused"), std::string::npos) << log;
        if (k.exit_status == 3) {
            EXPECT_NE(log.find("database server connection lost"), std::string::npos) << log;
        }
    }
    ASSERT_EQ(c.sql("DROP TRIGGER fail_order ON po_pohead_m; DROP TRIGGER fail_order ON po_podet_m"), "");
    ASSERT_EQ(c.run(), 0) << c.output();
    expect_both_loaded(c, "R1   1WIDGET\nR1   2GADGET\nR2   1WIDGET");
}

// The first line of a run's first order failing where a server answers it
// only later, at whatever the order does next: there that is the first
// open of a table the lines use, which must still run. The order fails as
// any order with a refused line does (marked; waiting where the failure
// may pass), the run goes on with the next order, and a rerun does the same
// without loading anything twice. Once the cause is gone a waiting order
// loads.
TEST_P(OrderLoadErrors, AFirstLineFailingInARunsFirstOrderFailsOnlyItsOrder)
{
    struct Case {
        const char *name;
        const char *failure;   // what the line's check does on a server
        bool refused;          // else it may pass
    };
    const Case cases[] = {
        {"refused", "RAISE EXCEPTION USING TABLE = TG_TABLE_NAME, MESSAGE = 'no gadgets: order '"
                    " || rtrim(NEW.order_no) || ' line ' || ltrim(NEW.line_no)", true},
        {"deadlock", "RAISE EXCEPTION USING ERRCODE = '40P01', MESSAGE = 'deadlock'", false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        Company c(e2e::load_seed({"R1,S001,15/01/25,,", "R2,S001,15/01/25,,"},
                                 {"R1,01,GADGET,2,1.50,", "R1,01,WIDGET,1,1.00,", "R2,01,WIDGET,3,1.00,"}));
        if (!k.refused && !c.on_server()) continue;  // an embedded database fails so only when busy
        const std::string rule =
            c.on_server()
                ? std::string("CREATE FUNCTION fail_gadget() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN ") +
                      k.failure + "; RETURN NULL; END$$; CREATE TRIGGER fail_gadget AFTER INSERT ON po_podet_m"
                                  " FOR EACH ROW WHEN (NEW.product LIKE 'GADGET%') EXECUTE FUNCTION fail_gadget()"
                : sqlite_refusal("fail_gadget");
        ASSERT_EQ(c.sql(rule), "");
        const std::vector<double> stock = on_order_with_r2(c);
        ASSERT_EQ(stock.size(), 2u);
        for (int run = 1; run <= 2; run++) {
            SCOPED_TRACE("run " + std::to_string(run));
            ASSERT_EQ(c.run(), 0) << c.output();
            EXPECT_EQ(c.sql("SELECT order_id||'|'||status||'|'||rtrim(message) FROM ordfeedh_m ORDER BY order_id"),
                      std::string(k.refused ? "R1|******|Order no. R1         could not be created" : "R1||") +
                          "\nR2|R2    |");
            expect_only_r2_loaded(c, stock);
            const std::string report = c.report();
            // A marked order is not tried again; a waiting one is, each run.
            const bool tried = run == 1 || !k.refused;
            EXPECT_EQ(report.find("Order no. R1         could not be created") != std::string::npos, tried)
                << report;
            EXPECT_NE(report.find(run == 1 ? "Orders loaded        1" : "Orders loaded        0"), std::string::npos)
                << report;
        }
        if (c.on_server()) {
            const std::string log = e2e::read_file(c.co() / "log" / "run.log");
            EXPECT_NE(log.find("insert into po_podet_m key \"R1"), std::string::npos) << log;
            EXPECT_EQ(log.find("not available"), std::string::npos) << log;
        }
        if (k.refused) continue;
        ASSERT_EQ(c.sql("DROP TRIGGER fail_gadget ON po_podet_m"), "");
        ASSERT_EQ(c.run(), 0) << c.output();
        expect_both_loaded(c, "R1   1GADGET\nR1   2WIDGET\nR2   1WIDGET");
    }
}

TEST_P(OrderLoadErrors, AnOrderWhoseEveryLineFailsIsStillCreatedAndPrinted)
{
    Company c(e2e::load_seed({"ALLBAD,S001,15/01/25,,"}, {"ALLBAD,01,NOSUCH,1,1.00,"}));
    ASSERT_EQ(c.run(), 0) << c.output();
    EXPECT_EQ(c.sql("SELECT status FROM ordfeedh_m"), "ALLBAD");
    EXPECT_EQ(c.sql("SELECT count(*) FROM po_pohead_m"), "1");
    EXPECT_NE(c.report().find("ALLBAD"), std::string::npos);
}

TEST_P(OrderLoadErrors, LongIdsAreCutToTenAndTheStatusToSix)
{
    Company c(e2e::load_seed({"LONGID7890X,S001,15/01/25,,"}));
    ASSERT_EQ(c.run(), 0) << c.output();
    EXPECT_EQ(c.sql("SELECT '['||order_no||']' FROM po_pohead_m"), "[LONGID7890]");
    EXPECT_EQ(c.sql("SELECT status FROM ordfeedh_m"), "LONGID");
}


// A service line that cannot be built (its VAT code cannot be read) has left
// nothing on file: it is skipped like any line failure and the order keeps
// its other lines.
TEST_P(OrderLoadErrors, AServiceLineThatCannotBeBuiltIsSkippedAndTheOrderKept)
{
    Company c(e2e::load_seed({"V1,S001,15/01/25,,"}, {"V1,,DELIVERY,1,15.00,", "V1,d1,,,,after the service"}));
    c.sql("DROP TABLE ce_cevatmat_m; DELETE FROM ordfeed_tables WHERE sqlname='ce_cevatmat_m'");
    ASSERT_EQ(c.run(), 0) << c.output();
    EXPECT_EQ(c.sql("SELECT status||'|'||message FROM ordfeedh_m"), "V1    |");
    EXPECT_EQ(c.sql("SELECT trim(line_no)||line_type||':'||desc_2 FROM po_podet_m"), "1C:after the service");
    const std::string report = c.report();
    EXPECT_NE(report.find("** Order No. V1        , service DELIVERY : could not create order line"),
              std::string::npos)
        << report;
    EXPECT_TRUE(e2e::reports_counts(report, 1, 0, 1));
}
} // namespace

namespace {

// A load table that cannot be opened ends the run with the reason instead
// of polling an "empty" table for ever.
TEST_P(OrderLoadErrors, AMissingLoadTableEndsTheRunWithItsName)
{
    for (const char *table : {"ordfeedh_m", "ordfeedd_m"}) {
        SCOPED_TRACE(table);
        e2e::Company c;
        c.sql(std::string("DROP TABLE ") + table + "; DELETE FROM ordfeed_tables WHERE sqlname='" + table + "'");
        c.sql("UPDATE sysdir_m SET key_value='' WHERE rtrim(key_name)='POGENORDER'");
        pid_t pid = c.start();
        EXPECT_EQ(e2e::wait_for(pid, 10000), 3);
        std::string log = e2e::read_file(c.co() / "log" / "run.log");
        std::string name(table);
        name[name.size() - 2] = '.';
        EXPECT_NE(log.find("cannot open table " + name), std::string::npos) << log;
        EXPECT_EQ(c.syskey("POGENORDER"), "");
    }
}

} // namespace

namespace {

// A rule of the office's own refusing the order header's EDI row of R1.
std::string header_row_refusal(const e2e::Company &c)
{
    return c.on_server()
               ? "CREATE FUNCTION refuse_r1() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN"
                 " IF NEW.key_text LIKE 'R1%' THEN RAISE EXCEPTION 'no R1'; END IF; RETURN NEW; END$$;"
                 " CREATE TRIGGER refuse_r1 BEFORE INSERT ON po_poheadedi_m FOR EACH ROW EXECUTE FUNCTION refuse_r1()"
               : "CREATE TRIGGER refuse_r1 BEFORE INSERT ON po_poheadedi_m WHEN NEW.key_text LIKE 'R1%'"
                 " BEGIN SELECT RAISE(ABORT, 'no R1'); END";
}

// A header whose own rows the database refuses fails for good: its load
// header is marked once, and no later run tries it again.
TEST_P(OrderLoadErrors, AnOrderHeaderTheDatabaseRefusesIsMarkedFailedOnce)
{
    Company c(e2e::load_seed({"R1,S001,15/01/25,,", "R2,S001,15/01/25,,"},
                             {"R1,01,WIDGET,1,1.00,", "R2,01,WIDGET,3,1.00,"}));
    ASSERT_EQ(c.sql(header_row_refusal(c)), "");
    ASSERT_EQ(c.run(), 0) << c.output();
    EXPECT_EQ(c.sql("SELECT order_id||'|'||status FROM ordfeedh_m ORDER BY order_id"), "R1|******\nR2|R2    ");
    EXPECT_EQ(c.sql("SELECT rtrim(order_no) FROM po_pohead_m"), "R2");
    EXPECT_TRUE(e2e::reports_counts(c.report(), 1, 1, 1));
    ASSERT_EQ(c.run(), 0) << c.output();
    EXPECT_EQ(c.report().find("R1"), std::string::npos) << c.report();
}

// Rows of an order header's extension tables under the number the counter
// hands out next, whose header is gone (removed with plain SQL), belong to no
// order: they are removed, the run log says so, and the order takes the
// number on the next pass instead of failing there on every pass.
TEST_P(OrderLoadErrors, RowsOfNoOrderUnderTheNextNumberAreRemovedAndTheOrderLoaded)
{
    Company c("[sysdir.m]\nkey_name,key_value\nPOOLGENONO,YES\n" +
              e2e::load_seed({"N1,S001,15/01/25,,", "N2,S001,15/01/25,,"},
                             {"N1,01,WIDGET,1,1.00,", "N2,01,WIDGET,3,1.00,"}));
    ASSERT_EQ(c.sql("INSERT INTO po_poheadedi_m (key_text, edi) VALUES ('000101', 'Q')"), "");
    ASSERT_EQ(c.run(), 0) << c.output();
    EXPECT_EQ(c.sql("SELECT order_id||'|'||status FROM ordfeedh_m ORDER BY order_id"), "N1|000101\nN2|000102");
    EXPECT_EQ(c.sql("SELECT count(*) FROM po_poheadedi_m WHERE key_text LIKE '000101%' AND edi = 'Q'"), "0");
    const std::string log = e2e::read_file(c.co() / "log" / "run.log");
    EXPECT_NE(log.find("rows of no order removed from poheadedi.m"), std::string::npos) << log;
    EXPECT_EQ(c.sql("SELECT count(*) FROM po_pohead_m"), "2");
}

// The same under an order number from the load: the report says what
// happened, a notice of the removal naming the table and the order as
// loaded, and counts no error for an order that was created.
TEST_P(OrderLoadErrors, RemovedRowsOfNoOrderAreANoticeNotAnError)
{
    Company c(e2e::load_seed({"GOOD01,S001,15/01/25,,"}, {"GOOD01,01,WIDGET,2,1.00,"}));
    ASSERT_EQ(c.sql("INSERT INTO po_poheadedi_m (key_text, edi) VALUES ('GOOD01', 'Q')"), "");
    ASSERT_EQ(c.run(), 0) << c.output();
    EXPECT_EQ(c.sql("SELECT order_id||'|'||status||'|'||rtrim(message) FROM ordfeedh_m"), "GOOD01|GOOD01|");
    const std::string report = c.report();
    EXPECT_EQ(report.find("could not be created"), std::string::npos) << report;
    EXPECT_EQ(report.find("\n    ** "), std::string::npos) << report;
    const size_t notice =
        report.find("\n    -- Order no. GOOD01: loaded on the next pass; rows of no order removed from poheadedi.m\n");
    const size_t order = report.find("\nGOOD01      S001");
    EXPECT_NE(notice, std::string::npos) << report;
    EXPECT_NE(order, std::string::npos) << report;
    EXPECT_LT(notice, order) << report;
    EXPECT_TRUE(e2e::reports_counts(report, 1, 1, 0));
    EXPECT_EQ(e2e::last_line(c.output()).find("ordfeed: orders 1, lines 1, errors 0; report "), 0u) << c.output();
}

} // namespace
