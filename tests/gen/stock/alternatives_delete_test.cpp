// BOM and route alternatives by date and by count, the renumbering of a
// route's operations, and the deletion of a stock item with its checks, on
// both backends; kills and two processes at once.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "bmalts.h"
#include "child_process.h"
#include "company_rows.h"
#include "cwin.h"
#include "dbihdr.h"
#include "fieldtext.h"
#include "filea.h"
#include "korel.h"
#include "stdelete.h"
#include "stock_company.h"
#include "stock_rows.h"
#include "stsettings.h"
#include "runstate.h"
#include "syskeys.h"
#include "syskeys_fake.h"
#include "tables.h"

namespace {

class Alternatives : public StockCompany {
protected:
    static constexpr int kD = 10000;

    void SetUp() override
    {
        StockCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // Item W1/ASSY: a supersession from D to D+100, another from D+101
        // open-ended, an inactive one from D-50, and two plain ones.
        testco::seed_rows("[bmaltx.m]\nassembly,variant,alt_name,item,start_date,end_date,active\n"
                          "W1ASSY,01,FIRST,W1ASSY,010000,010100,Y\n"
                          "W1ASSY,02,SECOND,W1ASSY,010101,,Y\n"
                          "W1ASSY,03,ASLEEP,W1ASSY,009950,999999,n\n"
                          "W1ASSY,04,PLAINA,W1ASSY,999999,,Y\n"
                          "W1ASSY,05,PLAINB,W1ASSY,999999,,Y\n"
                          "[bmalth.m]\nvariant,alt_name,description\n01,FIRST,First\n02,SECOND,Second\n"
                          "03,ASLEEP,Asleep\n04,PLAINA,Plain A\n05,PLAINB,Plain B\n"
                          "[wsaltrx.m]\nroute_item,variant,alt_name,item,start_date,end_date,active\n"
                          "W1ASSY,01,ROUTE,W1ASSY,010000,,Y\n"
                          "[wsaltrh.m]\nvariant,alt_name,description\n01,ROUTE,Route one\n");
    }
    static std::string item() { return std::string("W1ASSY").append(16, ' '); }
    static std::string found_by_date(int day)
    {
        BmalthRec header;
        BmaltxRec row;
        if (!BmAltForDate(item().c_str(), &header, &row, day)) return "";
        return fieldtext::trimmed(header.alt_name);
    }
};

TEST_P(Alternatives, TheSupersessionValidAtTheDateIsFound)
{
    EXPECT_EQ(found_by_date(kD - 1), "") << "before the start date: none (the inactive one never)";
    EXPECT_EQ(found_by_date(kD), "FIRST");
    EXPECT_EQ(found_by_date(kD + 100), "FIRST");
    EXPECT_EQ(found_by_date(kD + 101), "SECOND");
    EXPECT_EQ(found_by_date(kD + 5000), "SECOND") << "a blank end date is open-ended";
    EXPECT_EQ(found_by_date(0), "FIRST") << "date 0: the first active row in start-date order";
    WsaltrhRec route;
    WsaltrxRec row;
    EXPECT_EQ(WrAltForDate(item().c_str(), &route, &row, kD - 1), 0);
    EXPECT_EQ(WrAltForDate(item().c_str(), &route, &row, kD + 3), 1);
    EXPECT_EQ(fieldtext::trimmed(route.alt_name), "ROUTE");
    BmalthRec header;
    BmaltxRec xref;
    EXPECT_EQ(BmAltNth(item().c_str(), &header, &xref, 2), 1);
    EXPECT_EQ(fieldtext::trimmed(header.alt_name), "PLAINB");
    EXPECT_EQ(BmAltNth(item().c_str(), &header, &xref, 3), 0);
}

// The route to use without a screen, the counts of an item's route
// alternatives, and the deletion of an alternative BOM and of a route with
// everything that hangs on it (another route's rows stay).
TEST_P(Alternatives, RoutesAreDecidedCountedAndDeletedWhole)
{
    testco::seed_rows("[wsrouth.m]\nwarehouse,product,description\nW1,ASSY,Master\nW1,OTHER,Other\n"
                      "[wsaltrx.m]\nroute_item,variant,alt_name,item,start_date,active\n"
                      "W1ASSY,02,PLAIN,W1ASSY,999999,Y\n"
                      "[bmaltx.m]\nassembly,variant,alt_name,item,start_date,default_route\n"
                      "W1OTHER,06,USES,W1OTHER,999999,01ROUTE\n"
                      "[bmaltd.m]\nalternative,line,component\n01FIRST,0001,W1PART\n01FIRST,0002,W1PART2\n"
                      "02SECOND,0001,W1PART\n"
                      "[wsroutd.m]\ndetail_key\n\"W1ASSY                0010A\"\n\"W1OTHER               0010A\"\n"
                      "[wsroute.m]\nline_key\n\"W1ASSY                0010A01\"\n"
                      "[wsroutm.m]\nline_key\n\"W1ASSY                0010M01\"\n\"W1OTHER               0010M01\"\n");
    char out[23];
    EXPECT_EQ(WrDecideRoute(out, "01ROUTE", "", item().c_str()), 'S');
    EXPECT_EQ(WrDecideRoute(out, "", "W1ASSY", item().c_str()), 'M');
    EXPECT_EQ(WrDecideRoute(out, "", "01ROUTE", item().c_str()), 'A');
    EXPECT_EQ(WrDecideRoute(out, "", "99NONE", item().c_str()), 'N');
    EXPECT_EQ(fieldtext::trimmed(out), "W1ASSY");
    EXPECT_EQ(WrDecisionCode('S'), -3);
    EXPECT_EQ(WrDecisionCode('A'), -2);
    EXPECT_EQ(WrDecisionCode('M'), 0);
    EXPECT_EQ(WrAltCount(item().c_str()), 1);
    EXPECT_EQ(WrSupersessionCount(item().c_str()), 1);
    EXPECT_EQ(BmDefaultRouteUses("01ROUTE"), 1);
    EXPECT_EQ(BmAltDelete("01FIRST"), -1);
    EXPECT_EQ(BmAltDelete("01FIRST"), 0) << "its header is gone";
    EXPECT_EQ(stockrows::row_count(TABLE_BMALTD), 1) << "the other alternative's line stays";
    EXPECT_EQ(WsDeleteRoute("W1ASSY", 0), -1);
    EXPECT_EQ(stockrows::row_count(TABLE_WSROUTD), 1);
    EXPECT_EQ(stockrows::row_count(TABLE_WSROUTE), 0);
    EXPECT_EQ(stockrows::row_count(TABLE_WSROUTM), 1);
    EXPECT_EQ(stockrows::row_count(TABLE_WSROUTH), 1);
}

// With the operation lists in use, a deleted route takes the list row of
// each of its details and of each of its M lines; another route's stay.
TEST_P(Alternatives, ADeletedRouteTakesItsOperationLists)
{
    fakekeys::Projects projects;
    projects.install({"DA0553"});
    FileCloseAllSlots();
    ResetRunState();
    const std::string assy = std::string("W1ASSY") + std::string(16, ' '),
                      other = std::string("W1OTHER") + std::string(15, ' ');
    testco::seed_rows("[wsrouth.m]\nwarehouse,product,description\nW1,ASSY,Master\nW1,OTHER,Other\n"
                      "[wsroutd.m]\ndetail_key\n" + testco::seed_value(assy + "0010A") + "\n" +
                      testco::seed_value(assy + "0020A") + "\n" + testco::seed_value(other + "0010A") + "\n" +
                      "[wsroutm.m]\nline_key\n" + testco::seed_value(assy + "0010M01") + "\n" +
                      testco::seed_value(other + "0010M01") + "\n" +
                      "[wsscrd.m]\nlist_key,content\n" + testco::seed_value(assy + "0010A") + ",a\n" +
                      testco::seed_value(assy + "0020A") + ",b\n" + testco::seed_value(other + "0010A") + ",c\n" +
                      "[wsscrx.m]\nlist_key,content\n" + testco::seed_value(assy + "0010M01") + ",m\n" +
                      testco::seed_value(other + "0010M01") + ",n\n");
    EXPECT_EQ(WsDeleteRoute("W1ASSY", 0), -1);
    EXPECT_EQ(stockrows::row_count(TABLE_WSROUTD), 1);
    EXPECT_EQ(stockrows::row_count(TABLE_WSROUTM), 1);
    EXPECT_EQ(stockrows::row_count(TABLE_WSSCRD), 1) << "the details' list rows go";
    EXPECT_EQ(stockrows::row_count(TABLE_WSSCRX), 1) << "the M line's list row goes";
}

// While BMCCTREFS is "YES" a deleted alternative BOM takes the cost-centre
// references of its lines (by the line and its number); otherwise they
// stay.
TEST_P(Alternatives, ADeletedAlternativeTakesItsLinesCostCentreReferences)
{
    const std::string rows = "[bmaltd.m]\nalternative,line,component\n01FIRST,0001,W1PART\n01FIRST,0002,W1PART2\n"
                             "02SECOND,0001,W1PART\n"
                             "[bmaltc.m]\nassembly,line_number,cost_centre\n01FIRST,000001,CC1\n01FIRST,000001,CC2\n"
                             "01FIRST,000002,CC1\n01FIRST,000003,CC9\n02SECOND,000001,CC1\n";
    const struct {
        const char *setting;
        long left;
    } cases[] = {{"NO", 5}, {"YES", 2}};
    for (const auto &c : cases) {
        testco::clear_table(stockrows::path(TABLE_BMALTC));
        testco::clear_table(stockrows::path(TABLE_BMALTD));
        testco::seed_rows(rows + "[bmalth.m]\nvariant,alt_name,description\n01,FIRST,First\n");
        testco::set_key("BMCCTREFS", c.setting);
        EXPECT_EQ(BmAltDelete("01FIRST"), -1) << c.setting;
        EXPECT_EQ(stockrows::row_count(TABLE_BMALTC), c.left) << c.setting << ": line 3 has no line, 02SECOND stays";
    }
}

// Only an active plain route alternative may be an item's default route: a
// supersession or an inactive one is refused with a pop-up at a terminal
// and a run-log line when unattended; an alternative the item has no
// cross-reference to passes.
TEST_P(Alternatives, ADefaultRouteIsAnActivePlainAlternative)
{
    testco::seed_rows("[wsaltrx.m]\nroute_item,variant,alt_name,item,start_date,end_date,active\n"
                      "W1ASSY,02,PLAIN,W1ASSY,999999,,Y\n"
                      "W1ASSY,03,IDLE,W1ASSY,999999,,n\n");
    const struct {
        const char *alternative, *popup;
        int interactive, result;
    } cases[] = {
        {"02PLAIN", nullptr, 1, -1},
        {"01ROUTE", "default_no_super", 1, 0},
        {"03IDLE", "default_no_alt_inact", 1, 0},
        {"09NONE", nullptr, 1, -1},
        {"01ROUTE", nullptr, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.alternative) + (c.interactive ? " at a terminal" : " unattended"));
        scr_log_clear();
        const std::string alternative = std::string(c.alternative, 2) + (c.alternative + 2) +
                                        std::string(20 - std::strlen(c.alternative + 2), ' ');
        EXPECT_EQ(WrDefaultRouteCheck(alternative.c_str(), item().c_str(), "W1ASSY", c.interactive), c.result);
        if (c.popup) {
            EXPECT_TRUE(fakekeys::popped(c.popup));
        }
        if (!c.interactive) {
            EXPECT_FALSE(fakekeys::popped("default_no_super")) << "logged, not popped";
        }
    }
}

// Operations 10, 20, 30 renumbered 20, 30, 40: every row moves although
// each new number was an old one, and nothing is lost.
TEST_P(Alternatives, RenumberingMovesEveryOperationOnce)
{
    const std::string route = "W1ROUTE" + std::string(15, ' ');
    testco::seed_rows("[wsscrd.m]\nlist_key,content\n" + testco::seed_value(route + "010A") + ",ten\n" +
                      testco::seed_value(route + "020A") + ",twenty\n" + testco::seed_value(route + "030A") +
                      ",thirty\n" + testco::seed_value("W1OTHER" + std::string(15, ' ') + "010A") + ",other\n");
    auto plan = [&] {
        WsRenumberStart();
        WsRenumberAdd((route + "010A").c_str(), (route + "020A").c_str());
        WsRenumberAdd((route + "020A").c_str(), (route + "030A").c_str());
        WsRenumberAdd((route + "030A").c_str(), (route + "040A").c_str());
    };
    auto content = [&](const std::string &key) {
        WsscrdRec row;
        std::memset(&row, 0, sizeof row);
        char k[FILE_KEY_LEN + 1];
        WsscrdRecKey1(k, key.c_str());
        if (!testco::row_exists(stockrows::path(TABLE_WSSCRD), k, &row, sizeof row)) return std::string("-");
        return fieldtext::trimmed(row.content);
    };
    // A kill with every row moved and nothing kept leaves the old numbers.
    FileCloseAllSlots();
    const int status = testco::status_of_child("ORDFEED_TEST_KILL_IN_RENUMBER", "1", [&] {
        plan();
        return WsRenumberApply() == -1;
    });
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    EXPECT_EQ(content(route + "010A"), "ten");
    EXPECT_EQ(content(route + "040A"), "-");
    plan();
    EXPECT_EQ(WsRenumberApply(), -1);
    WsRenumberEnd();
    EXPECT_EQ(content(route + "010A"), "-");
    EXPECT_EQ(content(route + "020A"), "ten");
    EXPECT_EQ(content(route + "030A"), "twenty");
    EXPECT_EQ(content(route + "040A"), "thirty");
    EXPECT_EQ(content("W1OTHER" + std::string(15, ' ') + "010A"), "other") << "another route stays";
    EXPECT_EQ(stockrows::row_count(TABLE_WSSCRD), 4);
}

class ItemDelete : public StockCompany {
protected:
    void SetUp() override
    {
        StockCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        StockSettingsBlock()->qty_decimals = 2;
        testco::set_key("BM_INSTAL", "YES");
        testco::set_key("WS_INSTAL", "YES");
    }
    void item(const char *product, double in_stock)
    {
        testco::seed_rows(std::string("[stock.m]\nwarehouse,product,description,qty_in_stock\nW1,") +
                          testco::seed_value(product) + ",Item," + std::to_string(in_stock) + "\n");
    }
    static std::string key(const char *product) { return stockrows::stock_key("W1", product); }
    // The clear-down log's lines in key order.
    static std::vector<BmcleardownRec> cleardown_lines()
    {
        std::vector<BmcleardownRec> all;
        const int h = dbi_open(stockrows::path(TABLE_BMCLEARDOWN).c_str(), DBI_MODE_ENQUIRY, 0, 1);
        if (h < 0) return all;
        char k[FILE_KEY_LEN + 1] = "";
        BmcleardownRec row;
        for (int m = DBI_READ_F; ARead(h, m, k, 1, 0, &row, sizeof row) >= 0; m = DBI_READ_N) all.push_back(row);
        dbi_close(h, 0);
        return all;
    }
    static bool on_file(const char *product)
    {
        char k[FILE_KEY_LEN + 1];
        StockRecKey1(k, "W1", product);
        return testco::row_exists(stockrows::path(TABLE_STOCK), k);
    }
};

// Each refusal says why with one message and leaves the item; a quantity
// that rounds to zero at the item's decimals counts as none, and one that
// does not (0.4 at two decimals) keeps the item.
TEST_P(ItemDelete, RefusalsNameTheirReason)
{
    const struct {
        const char *product;
        double in_stock;
        const char *rows, *message;
    } cases[] = {
        {"FRACTION", 0.4, "", "delete_not_allowed"},
        {"HISTORY", 0, "[stkhst.m]\nwarehouse,product,txn_day,sequence\nW1,HISTORY,010000,000001\n",
         "transactions_in_hs"},
        {"HASBOM", 0, "[bmassh.m]\nwarehouse,product\nW1,HASBOM\n", "product_exists"},
        {"COMPONENT", 0, "[bmassd.m]\nassembly,line,component\nW1ASSY,0001,W1COMPONENT\n", "assembly_exists"},
        {"ROUTED", 0, "[wsrouth.m]\nwarehouse,product\nW1,ROUTED\n", "route_exists"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.product);
        scr_log_clear();
        item(c.product, c.in_stock);
        if (*c.rows) testco::seed_rows(c.rows);
        EXPECT_EQ(StDeleteStockItem(key(c.product).c_str(), "SY", 0), 0);
        EXPECT_TRUE(fakekeys::popped(c.message));
        EXPECT_TRUE(on_file(c.product));
    }
    item("TINY", 0.004);
    EXPECT_EQ(StDeleteStockItem(key("TINY").c_str(), "SY", 0), -1) << "rounds to none at two decimals";
    EXPECT_FALSE(on_file("TINY"));
}

// With STDELIGHST "YES" an item with history is deleted with its layers;
// check-only answers -1 and deletes nothing; the operator's F1 keeps it.
TEST_P(ItemDelete, HistoryDoesNotStopTheDeletionWhenTheCompanySaysSo)
{
    item("OLD", 0);
    testco::seed_rows("[stkhst.m]\nwarehouse,product,txn_day,sequence\nW1,OLD,010000,000001\n"
                      "[stque.m]\nwarehouse,product,sequence_number,total_quantity,quantity_free\n"
                      "W1,OLD,000001,0,0\n");
    EXPECT_EQ(StDeleteStockItem(key("OLD").c_str(), "SY", 1), -1) << "check-only skips the history";
    EXPECT_TRUE(on_file("OLD"));
    testco::set_key("STDELIGHST", "YES");
    scr_script_push("F1");
    EXPECT_EQ(StDeleteStockItem(key("OLD").c_str(), "ST", 0), 0) << "F1: not confirmed";
    EXPECT_TRUE(on_file("OLD"));
    scr_script_push("F5");
    EXPECT_EQ(StDeleteStockItem(key("OLD").c_str(), "ST", 0), -1);
    EXPECT_FALSE(on_file("OLD"));
    EXPECT_EQ(stockrows::row_count(TABLE_STQUE), 0) << "its layers go with it";
}

// A hostile product text is only ever a key; a kill in the deletion leaves
// the item whole and the rerun deletes it; two processes deleting at once:
// one deletes, the other finds nothing to delete.
TEST_P(ItemDelete, KilledAndConcurrentDeletionsStayWhole)
{
    const char *hostile = "O'N; DROP TABLE x--";
    item(hostile, 0);
    testco::seed_rows("[stque.m]\nwarehouse,product,sequence_number,total_quantity,quantity_free\nW1," +
                      testco::seed_value(hostile) + ",000001,0,0\n");
    FileCloseAllSlots();
    const int status = testco::status_of_child("ORDFEED_TEST_KILL_IN_ITEM_DELETE", "1",
                                               [&] { return StDeleteStockItem(key(hostile).c_str(), "SY", 0) == -1; });
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    EXPECT_TRUE(on_file(hostile));
    EXPECT_EQ(stockrows::row_count(TABLE_STQUE), 1);
    FileCloseAllSlots();
    dbi_disconnect();
    std::vector<testco::LineWriter> writers;
    for (int p = 0; p < 2; ++p)
        writers.push_back(testco::spawn_line_writer([&](int fd) {
            testco::write_text(fd, std::to_string(StDeleteStockItem(key(hostile).c_str(), "SY", 0)) + "\n");
            return 0;
        }));
    int deleted = 0;
    for (const std::string &line : testco::drain_all(writers)) deleted += line == "-1";
    EXPECT_EQ(deleted, 1) << "deleted once";
    EXPECT_FALSE(on_file(hostile));
    EXPECT_EQ(stockrows::row_count(TABLE_STQUE), 0);
}

// Under clear-down logging a refused item writes one line with action "N"
// and the refusal's text, a deleted one a line with "Y"; a second run goes
// on after the first run's lines rather than over them.
TEST_P(ItemDelete, AClearDownRunLogsEachItemOnce)
{
    fakekeys::Projects projects;
    projects.install({"DA1299"});
    FileCloseAllSlots();
    ResetRunState();
    StockSettingsBlock()->qty_decimals = 2;
    item("KEPT", 3);
    item("GONE", 0);
    EXPECT_EQ(StDeleteStockItem(key("KEPT").c_str(), "SY", 0), 0);
    EXPECT_EQ(StDeleteStockItem(key("GONE").c_str(), "SY", 0), -1);
    EXPECT_FALSE(fakekeys::popped("delete_not_allowed")) << "logged, not popped";
    auto rows = cleardown_lines();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(fieldtext::trimmed(rows[0].product), "KEPT");
    EXPECT_EQ(rows[0].kind[0], 'S');
    EXPECT_EQ(rows[0].action[0], 'N');
    EXPECT_EQ(fieldtext::trimmed(rows[0].message), fieldtext::trimmed(fmsg("delete_not_allowed", nullptr)).substr(0, 20));
    EXPECT_EQ(fieldtext::trimmed(rows[1].product), "GONE");
    EXPECT_EQ(rows[1].action[0], 'Y');
    EXPECT_EQ(BmClearDownLastSeq("                      "), 2);

    ResetRunState();   // the next run
    EXPECT_EQ(BmClearDownLog("A", key("KEPT").c_str(), "N", "still in use", 0, "Assembly"), 3);
    EXPECT_EQ(cleardown_lines().size(), 3u) << "no line of the first run overwritten or refused";
    EXPECT_EQ(BmClearDownLog("R", key("KEPT").c_str(), "Y", "route", 1, "Route"), 1)
        << "a run opened under an item numbers its own lines";
}

// An assembly's BOM goes with its lines in one piece. In a clear-down run a
// component without a BOM of its own goes as a stock item, one whose BOM
// another assembly still uses is logged, one whose BOM nothing uses is
// handed back as unused; the assembly's stock item follows. Interactive,
// F1 keeps everything.
TEST_P(ItemDelete, AClearDownDeletesTheAssemblyAndWhatItAloneUsed)
{
    fakekeys::Projects projects;
    projects.install({"DA1299"});
    FileCloseAllSlots();
    ResetRunState();
    StockSettingsBlock()->qty_decimals = 2;
    item("ASSY", 0);
    item("PART", 0);
    testco::seed_rows("[bmassh.m]\nwarehouse,product,description\nW1,ASSY,Assembly\nW1,SUB,Sub\nW1,SHARED,Shared\n"
                      "W1,OTHER,Other\n"
                      "[bmassd.m]\nassembly,line,component\n" +
                      testco::seed_value(key("ASSY")) + ",0001," + testco::seed_value(key("PART")) + "\n" +
                      testco::seed_value(key("ASSY")) + ",0002," + testco::seed_value(key("SUB")) + "\n" +
                      testco::seed_value(key("ASSY")) + ",0003," + testco::seed_value(key("SHARED")) + "\n" +
                      testco::seed_value(key("OTHER")) + ",0001," + testco::seed_value(key("SHARED")) + "\n");
    scr_script_push("F1");
    int done = 0;
    EXPECT_EQ(BmDeleteAssembly(0, &done, 0, key("ASSY").c_str(), nullptr), 0) << "F1 abandons";
    EXPECT_EQ(stockrows::row_count(TABLE_BMASSD), 4);

    LinkedList unused{};
    unused.datasize = 23;
    unused.kind = 'D';
    unused.keycount = 0;
    ASSERT_NE(ListCreate(&unused), 0);
    EXPECT_EQ(BmDeleteAssembly(1, &done, 0, key("ASSY").c_str(), &unused), -1);
    EXPECT_EQ(done, -1);
    EXPECT_EQ(stockrows::row_count(TABLE_BMASSD), 1) << "only the other assembly's line stays";
    EXPECT_EQ(stockrows::row_count(TABLE_BMASSH), 3);
    EXPECT_FALSE(on_file("PART"));
    EXPECT_FALSE(on_file("ASSY"));
    ASSERT_EQ(unused.count, 1);
    char entry[23] = "";
    ASSERT_NE(ListReadNthRec(&unused, 1, entry), 0);
    EXPECT_EQ(std::string(entry), key("SUB"));
    ListDestroy(&unused);
    std::vector<std::string> logged;
    for (const BmcleardownRec &row : cleardown_lines())
        logged.push_back(fieldtext::trimmed(row.product) + " " + row.kind + " " + row.action);
    EXPECT_EQ(logged, (std::vector<std::string>{"ASSY A Y", "PART S Y", "SHARED A N", "ASSY S Y"}));
}

// A deleted master BOM takes its lines' cost-centre references while
// BMCCTREFS is "YES"; another assembly's stay.
TEST_P(ItemDelete, ADeletedBomTakesItsLinesCostCentreReferences)
{
    testco::set_key("BMCCTREFS", "YES");
    testco::seed_rows("[bmassh.m]\nwarehouse,product,description\nW1,ASSY,Assembly\nW1,OTHER,Other\n"
                      "[bmassd.m]\nassembly,line,component\n" +
                      testco::seed_value(key("ASSY")) + ",0001," + testco::seed_value(key("PART")) + "\n" +
                      testco::seed_value(key("ASSY")) + ",0002," + testco::seed_value(key("PART")) + "\n" +
                      testco::seed_value(key("OTHER")) + ",0001," + testco::seed_value(key("PART")) + "\n" +
                      "[bmassc.m]\nassembly,line_number,cost_centre\n" +
                      testco::seed_value(key("ASSY")) + ",000001,CC1\n" + testco::seed_value(key("ASSY")) +
                      ",000002,CC1\n" + testco::seed_value(key("ASSY")) + ",000002,CC2\n" +
                      testco::seed_value(key("OTHER")) + ",000001,CC1\n");
    int done = 0;
    EXPECT_EQ(BmDeleteAssembly(1, &done, 0, key("ASSY").c_str(), nullptr), -1);
    EXPECT_EQ(stockrows::row_count(TABLE_BMASSD), 1);
    EXPECT_EQ(stockrows::row_count(TABLE_BMASSC), 1) << "only the other assembly's reference stays";
}

// The first BOM change of a run stamps MRBOMUPD once; a reset arms it again.
TEST_P(ItemDelete, TheFirstBomChangeOfARunIsStamped)
{
    EXPECT_EQ(BmStampUpdateTime(0), -1);
    const std::string first = fieldtext::trimmed(GetSysKey("MRBOMUPD", "00"));
    EXPECT_EQ(first.size(), 17u) << first;
    testco::set_key("MRBOMUPD", "earlier");
    EXPECT_EQ(BmStampUpdateTime(0), -1);
    EXPECT_EQ(fieldtext::trimmed(GetSysKey("MRBOMUPD", "00")), "earlier") << "once per run";
    BmStampUpdateTime(1);
    EXPECT_EQ(BmStampUpdateTime(0), -1);
    EXPECT_NE(fieldtext::trimmed(GetSysKey("MRBOMUPD", "00")), "earlier");
}

ORDFEED_ON_BOTH_BACKENDS(Alternatives);
ORDFEED_ON_BOTH_BACKENDS(ItemDelete);

}  // namespace
