// The stock-queue engine: costs of a receipt, the uplift of a transfer, a
// return into its issuing layers, the uninspected-stock question, and the
// invariant that the layers of an item always add up to its stock quantity,
// under generated scripts of movements, two processes and a kill.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "child_process.h"
#include "held_row.h"
#include "company_rows.h"
#include "cwin.h"
#include "korel.h"
#include "stengine.h"
#include "stgoodsout.h"
#include "stkcheck.h"
#include "lock_sleeps.h"
#include "stock_company.h"
#include "stock_issue.h"
#include "stock_layers.h"
#include "stock_receipt.h"
#include "stock_rows.h"
#include "predicates.h"
#include "runstate.h"
#include "scopes.h"
#include "stqueue.h"
#include "syskeys_fake.h"
#include "stsettings.h"
#include "tables.h"

namespace {

TEST(StockCosts, WeightedAverageAndNegativeMaterial)
{
    StockSettings &s = *StockSettingsBlock();
    s.value_decimals = 2;
    s.weighted_average = 'Y';
    StockRec stock = stocklayers::stock_item("01", "AVG");
    stock.qty_in_stock = 10;
    stock.standard_cost = 2.00;
    s.movement.value = 30;
    s.movement.value_labour = s.movement.value_overhead = s.movement.value_subcontract = 0;
    StStockCostsIn(&stock, 10, 'P', "st", "st");
    EXPECT_DOUBLE_EQ(stock.standard_cost, 2.50);
    EXPECT_DOUBLE_EQ(stock.current_cost, 3.00);
    // Labour larger than the cost: material 0, the difference off labour.
    s.movement.value = 10;
    s.movement.value_labour = 14;
    StStockCostsIn(&stock, 2, 'P', "st", "st");
    EXPECT_DOUBLE_EQ(stock.current_material, 0);
    EXPECT_DOUBLE_EQ(stock.current_labour, 5.0) << "7 less the 2 material was short";
    s.weighted_average = 'N';
}

class Engine : public StockCompany {
protected:
    void SetUp() override
    {
        StockCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        StQueueDateCodedReset();
        configure();
        // A numeric layer of another item: the numeric scheme.
        testco::seed_rows(stocklayers::layer_rows({{"99", "OTHER", "000005"}}));
        testco::seed_rows("[stock.m]\nwarehouse,product,qty_in_stock,batch_control\n99,OTHER,10,Y\n");
    }
    // FIFO layers, inspection 'W', current costs; no uplift, questions asked.
    void configure()
    {
        stocklayers::use_settings('F');
        StockSettings &s = *StockSettingsBlock();
        s.value_decimals = 2;
        s.inspection = 'W';
        s.weighted_average = 'N';
        s.weighted_cost_mode = 0;
        s.cost_type = 'C';
        // Receipts of these cases ask nothing: no batch-details form.
        s.run_mode = 1;
        StSetTransferUplift(0);
        PcIssueState()->interaction = 0;
    }
    void TearDown() override
    {
        unsetenv("ORDFEED_AUTO");
        StQueueDateCodedReset();
        StockCompany::TearDown();
    }
    void item(const char *warehouse, const char *product, char batch_control = 'Y')
    {
        testco::seed_rows(std::string("[stock.m]\nwarehouse,product,qty_in_stock,batch_control\n") + warehouse + "," +
                          product + ",0," + batch_control + "\n");
    }
    StockRec stock(const char *warehouse, const char *product)
    {
        return stockreceipt::stored_item(warehouse, product);
    }
    double in(char movement, const char *warehouse, const char *product, double q, double value,
              const char *module = "st", const char *batch = "B1", const char *passed = "Y", const char *source = "")
    {
        return stockreceipt::receive_line({movement, module, warehouse, product, q, value, "", source, batch, passed});
    }
    double out(char movement, const char *warehouse, const char *product, double q, const char *to = "",
               const char *project = "")
    {
        StockRec rec = stock(warehouse, product);
        StIssueRequest r = stockissue::request(movement, &rec, q, "REF", to);
        std::snprintf(r.project, sizeof r.project, "%s", project);
        return PcIssueFromLayers(&r);
    }
    // The item's layers against its stock record.
    void expect_balanced(const char *warehouse, const char *product)
    {
        const std::string key = stockrows::stock_key(warehouse, product);
        int found = 0;
        const double layers = StQueueTotal(key.c_str(), FileHandle(TABLE_STQUE, 3), &found);
        EXPECT_NEAR(layers, stock(warehouse, product).qty_in_stock, 1e-9) << key;
        const int h = dbi_open(stockrows::path(TABLE_STQUE).c_str(), DBI_MODE_ENQUIRY, 0, 1);
        ASSERT_GE(h, 0);
        EXPECT_EQ(DBCountRows(h, "total_quantity < 0 or quantity_free < 0"), 0) << "no layer below zero";
        dbi_close(h, 0);
    }
    // Project reservations in use (PR_INSTAL and DA0558), settings kept.
    void use_project_reservations(fakekeys::Projects &projects)
    {
        testco::set_key("PR_INSTAL", "YES");
        projects.install({"DA0558"});
        ResetRunState();
        configure();
    }
    // The layers the condition names hold nothing free (reserved or allocated).
    void nothing_free(const char *where)
    {
        const int h = dbi_open(stockrows::path(TABLE_STQUE).c_str(), DBI_MODE_UPDATE, 0, 1);
        ASSERT_GE(h, 0);
        ASSERT_EQ(DBUpdate(h, 0, "quantity_free = 0", where), NOERROR);
        EXPECT_GT(DBRowsChanged(), 0) << where;
        dbi_close(h, 0);
    }
    double layer_total(const char *warehouse, const char *product, const char *seq)
    {
        StqueRec r;
        std::memset(&r, 0, sizeof r);
        return testco::row_exists(stockrows::path(TABLE_STQUE), stockrows::layer_key(warehouse, product, seq).c_str(),
                                  &r, sizeof r)
                   ? r.total_quantity
                   : -1;
    }
};

TEST_P(Engine, ATransferUpliftIsAddedForTheReceiptAndGivenBack)
{
    item("02", "UPL");
    StSetTransferUplift(10);
    EXPECT_EQ(in('T', "02", "UPL", 4, 100), 4);
    EXPECT_DOUBLE_EQ(StTransferUpliftAmount(), 10);
    EXPECT_DOUBLE_EQ(StockSettingsBlock()->movement.value, 100) << "the caller sees its own value again";
    EXPECT_DOUBLE_EQ(stock("02", "UPL").current_cost, 27.5) << "110 over 4";
    StSetTransferUplift(0);
    expect_balanced("02", "UPL");
}

TEST_P(Engine, RefusedReceiptsChangeNothing)
{
    item("01", "REF");
    EXPECT_EQ(in('G', "01", "REF", 0, 10), 0);
    EXPECT_EQ(in('G', "01", "REF", -2, 10), 0);
    EXPECT_GE(scr_log_find("a layer must hold more than nothing", 0), 0);
    EXPECT_EQ(in('X', "01", "REF", 2, 10), 0);
    EXPECT_GE(scr_log_find("not one goods in knows", 0), 0);
    EXPECT_DOUBLE_EQ(StockSettingsBlock()->movement.value, 0);
    EXPECT_EQ(+stock("01", "REF").qty_in_stock, 0);
    expect_balanced("01", "REF");
}

// A sales return of 5 whose memos account for 3: 3 back into the issuing
// layer, 2 as a new layer, and the memo used up.
TEST_P(Engine, AReturnGoesBackIntoItsIssuingLayer)
{
    testco::set_key("STBATCHRET", "YES");
    item("01", "RET");
    ASSERT_EQ(in('G', "01", "RET", 10, 20), 10);
    ASSERT_EQ(out('D', "01", "RET", 3), 3);
    testco::seed_rows("[opmem.m]\nwarehouse,product,layer_sequence,memo_sequence,reference,quantity\n"
                      "01,RET,000000,999000,ORD1      0001,3\n");
    EXPECT_EQ(in('V', "01", "RET", 5, 10, "op", "ORD1      0001"), 5);
    EXPECT_EQ(layer_total("01", "RET", "000000"), 10) << "7 left plus the 3 returned";
    EXPECT_EQ(layer_total("01", "RET", "000001"), 2) << "the rest as a new layer";
    OpmemRec memo;
    ASSERT_TRUE(testco::row_exists(stockrows::path(TABLE_OPMEM), (stockrows::layer_key("01", "RET", "000000") + "999000").c_str(),
                                   &memo, sizeof memo));
    EXPECT_EQ(+memo.quantity, 0);
    expect_balanced("01", "RET");
}

// The layers a return may go back into, by order line and by order: each
// layer once with the sum of its memos, nothing of another item nor of a
// used-up memo; a memo marked 'Z' asks for the operator's choice. Put back
// (all that may go, up to 5) in the order collected: 3 into the first layer,
// 2 into the second, whose memos shrink in key order.
TEST_P(Engine, AReturnsLayersAreCollectedAndPutBackInOrder)
{
    item("01", "COL");
    ASSERT_EQ(in('G', "01", "COL", 5, 10), 5);
    ASSERT_EQ(in('G', "01", "COL", 5, 10), 5);
    testco::seed_rows("[opmem.m]\nwarehouse,product,layer_sequence,memo_sequence,reference,quantity,spare_text\n"
                      "01,COL,000000,999000,ORD3      0001,3,\n"
                      "01,COL,000001,999000,ORD3      0002,4,\n"
                      "01,COL,000001,998999,ORD3      0001,1,\n"
                      "01,COL,000000,998998,ORD3      0003,0,Z\n"
                      "99,OTHER,000005,999000,ORD3      0001,2,\n"
                      "01,COL,000000,998997,ORD4      0001,1,Z\n");
    const StockRec col = stock("01", "COL");
    const std::string item_key = stockrows::stock_key("01", "COL");
    {
        StReturnWork work;
        double total = 0;
        int warning = 0;
        EXPECT_EQ(StBatchReturnCollect(&work, TABLE_OPMEM, "ORD3      0001", item_key.c_str(), &total, &warning, 2), 2);
        EXPECT_EQ(total, 4);
        EXPECT_EQ(warning, 0) << "a used-up memo asks nothing";
        StBatchReturnCollect(&work, TABLE_OPMEM, "ORD4      0001", item_key.c_str(), &total, &warning, 2);
        EXPECT_EQ(work.rows.size(), 2u) << "the same layer again is no new row";
        EXPECT_EQ(total, 5);
        EXPECT_EQ(warning, 1);
    }
    StReturnWork work;
    double total = 0;
    int warning = 0;
    EXPECT_EQ(StBatchReturnCollectOrder(&work, "ORD3", &col, TABLE_OPMEM, &total, &warning, 2), 2);
    EXPECT_EQ(total, 8);
    ASSERT_EQ(work.rows.size(), 2u);
    EXPECT_EQ(work.rows[0].returnable, 3);
    EXPECT_EQ(work.rows[1].returnable, 5);
    StockRec into = col;
    int gone = 0;
    StockSettingsBlock()->movement.value = 10;
    {
        // As goods in puts a return back: inside the receipt's transaction.
        TransactionScope tx;
        tx.begin();
        EXPECT_EQ(StBatchReturnApply(&work, TABLE_OPMEM, 'R', "op", &into, -1, "return", "", "16/12/26", "TEST",
                                     "ORD3", 2, 1, 5, &gone, "op"),
                  5);
        EXPECT_EQ(gone, 0);
        EXPECT_TRUE(tx.end(true));
    }
    EXPECT_EQ(layer_total("01", "COL", "000000"), 8);
    EXPECT_EQ(layer_total("01", "COL", "000001"), 7);
    EXPECT_EQ(+stock("01", "COL").qty_in_stock, 15);
    EXPECT_DOUBLE_EQ(StockSettingsBlock()->movement.value, 10) << "the caller's receipt value given back";
    const auto memo = [](const char *sequence, const char *memo_sequence) {
        OpmemRec m;
        std::memset(&m, 0, sizeof m);
        testco::row_exists(stockrows::path(TABLE_OPMEM),
                           (stockrows::layer_key("01", "COL", sequence) + memo_sequence).c_str(), &m, sizeof m);
        return m.quantity;
    };
    EXPECT_EQ(memo("000000", "999000"), 0);
    EXPECT_EQ(memo("000001", "998999"), 0) << "the first memo of the layer first";
    EXPECT_EQ(memo("000001", "999000"), 3);
    expect_balanced("01", "COL");
}

// A sales return whose line issued 3 from one layer while another line of
// the order issued 4 from another: the second pass over the whole order
// returns only what is still to return, so 5 come back in all.
TEST_P(Engine, TheSecondPassOfAReturnIsBoundedByWhatIsLeft)
{
    testco::set_key("STBATCHRET", "YES");
    item("01", "BND");
    ASSERT_EQ(in('G', "01", "BND", 5, 10), 5);
    ASSERT_EQ(in('G', "01", "BND", 5, 10), 5);
    ASSERT_EQ(out('D', "01", "BND", 7), 7);   // 5 from 000000, 2 from 000001
    testco::seed_rows("[opmem.m]\nwarehouse,product,layer_sequence,memo_sequence,reference,quantity\n"
                      "01,BND,000000,999000,ORD2      0001,3\n01,BND,000001,999000,ORD2      0002,4\n");
    EXPECT_EQ(in('R', "01", "BND", 5, 10, "op", "ORD2      0001", "Y", "ORD2"), 5);
    EXPECT_EQ(layer_total("01", "BND", "000000"), 3) << "the line's own layer";
    EXPECT_EQ(layer_total("01", "BND", "000001"), 5) << "3 left plus 2, not plus 4";
    EXPECT_EQ(layer_total("01", "BND", "000002"), -1) << "nothing left for a new layer";
    EXPECT_EQ(+stock("01", "BND").qty_in_stock, 8);
    expect_balanced("01", "BND");
}

// A project's reservation larger than its layer holds gives no more than the
// layer has; the rest comes from the queue.
TEST_P(Engine, AReservationTakeIsCappedAtItsLayer)
{
    fakekeys::Projects projects;
    use_project_reservations(projects);
    ASSERT_TRUE(IsPrDa0558InUse());
    item("01", "RES");
    ASSERT_EQ(in('G', "01", "RES", 5, 10), 5);
    ASSERT_EQ(in('G', "01", "RES", 10, 20), 10);
    testco::seed_rows("[stresrv.m]\nwarehouse,product,sequence_number,project_code,reserved_qty\n"
                      "01,RES,000000,PROJ1,8\n");
    testco::seed_rows("[stockrv.m]\nkey_text,proj_res_qty\n01RES,8\n");
    ASSERT_NO_FATAL_FAILURE(nothing_free("rtrim(product) = 'RES' and sequence_number = '000000'"));
    EXPECT_EQ(out('D', "01", "RES", 8, "", "PROJ1"), 8);
    EXPECT_EQ(layer_total("01", "RES", "000000"), 0) << "never below zero";
    EXPECT_EQ(layer_total("01", "RES", "000001"), 7);
    EXPECT_EQ(stockrows::reservation(stockrows::layer_key("01", "RES", "000000"), "PROJ1"), 3);
    EXPECT_EQ(stockrows::row_count(TABLE_STRSVAUD), 1) << "one audit row for the reservation used";
    EXPECT_EQ(+stock("01", "RES").qty_in_stock, 7);
    expect_balanced("01", "RES");
}

// Short for its project, the issue offers stock reserved for another: the
// operator picks the project (its two reservations one row) and both are
// used, their audit rows naming the project that took them.
TEST_P(Engine, StockReservedForAnotherProjectIsTakenAtTheOperatorsWord)
{
    fakekeys::Projects projects;
    use_project_reservations(projects);
    item("01", "STL");
    ASSERT_EQ(in('G', "01", "STL", 3, 6), 3);
    ASSERT_EQ(in('G', "01", "STL", 2, 4), 2);
    testco::seed_rows("[stresrv.m]\nwarehouse,product,sequence_number,project_code,reserved_qty\n"
                      "01,STL,000000,PROJ2,3\n01,STL,000001,PROJ2,2\n");
    ASSERT_NO_FATAL_FAILURE(nothing_free("rtrim(product) = 'STL'"));
    scr_script_push("F9,F9");
    EXPECT_EQ(out('D', "01", "STL", 5, "", "PROJ1"), 5);
    EXPECT_GE(scr_log_find("Still short by       5.00", 0), 0) << "two decimals";
    EXPECT_GE(scr_log_find("ROW PROJ2                    5.00", 0), 0) << "one row, the sum of both";
    EXPECT_EQ(stockrows::reservation(stockrows::layer_key("01", "STL", "000000"), "PROJ2"), -1) << "used up";
    EXPECT_EQ(stockrows::reservation(stockrows::layer_key("01", "STL", "000001"), "PROJ2"), -1);
    const int a = dbi_open(stockrows::path(TABLE_STRSVAUD).c_str(), DBI_MODE_ENQUIRY, 0, 1);
    ASSERT_GE(a, 0);
    EXPECT_EQ(DBCountRows(a, "rtrim(taken_by) = 'PROJ1'"), 2);
    dbi_close(a, 0);
    expect_balanced("01", "STL");
}

// Every layer uninspected under inspection 'W': nothing in pass 1, the
// question, and F9 issues from them and lowers the uninspected quantity.
TEST_P(Engine, UninspectedStockIsIssuedOnlyWhenTheOperatorSaysSo)
{
    item("01", "UNI", 'F');
    ASSERT_EQ(in('G', "01", "UNI", 6, 12, "st", "B1", "N"), 6);
    EXPECT_EQ(+stock("01", "UNI").inspect_qty, 6);
    scr_script_push("F1");
    EXPECT_EQ(out('D', "01", "UNI", 4), 0) << "F1: nothing issued";
    EXPECT_GE(scr_log_find("not enough inspected stock. Issue uninspected stock?", 0), 0);
    scr_log_clear();
    scr_script_push("F9");
    EXPECT_EQ(out('D', "01", "UNI", 4), 4);
    EXPECT_GE(scr_log_find("Issue uninspected stock?", 0), 0);
    EXPECT_EQ(+stock("01", "UNI").inspect_qty, 2);
    expect_balanced("01", "UNI");
}

TEST_P(Engine, UnattendedAShortfallOfInspectedStockEndsTheRun)
{
    item("01", "AUT", 'F');
    ASSERT_EQ(in('G', "01", "AUT", 6, 12, "st", "B1", "N"), 6);
    const int status = testco::status_of_child("ORDFEED_AUTO", "1", [&] {
        out('D', "01", "AUT", 4);
        return true;
    });
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 3) << "the run ends through its abort";
    EXPECT_EQ(+stock("01", "AUT").qty_in_stock, 6) << "nothing issued";
    expect_balanced("01", "AUT");
}

// An item inspected every 2nd receipt (STINSPECT on, batch control 'F'):
// the 2nd and 4th receipts that reach the form are held as uninspected, the
// others pass on the day received; a form left with F1 receives nothing.
// An item without inspection (batch control 'Y') passes whatever flag its
// caller gave, after its batch details.
TEST_P(Engine, AReceiptIsInspectedAsTheItemsFrequencySays)
{
    StockSettings &s = *StockSettingsBlock();
    s.run_mode = 0;
    s.inspection = 'F';
    s.batch_info = 'N';
    s.bin_control[0] = 'N';
    testco::seed_rows("[stock.m]\nwarehouse,product,qty_in_stock,batch_control,inspect_frequency\n01,INS,0,F,2\n");
    const struct {
        const char *keys;
        double received, in_stock, uninspected;
        const char *passed;   // of the layer written, "" none
    } receipts[] = {
        {"", 4, 4, 0, "Y"},     // 1st: passed without a form
        {"F9", 4, 8, 4, "N"},   // 2nd: inspected, the form accepted
        {"", 4, 12, 4, "Y"},
        {"F1", 0, 12, 4, ""},   // 2nd again: the form abandoned
        {"F9", 4, 16, 8, "N"},
    };
    int n = 0;
    for (const auto &c : receipts) {
        SCOPED_TRACE("receipt " + std::to_string(++n));
        scr_log_clear();
        scr_script_push(c.keys);
        EXPECT_EQ(in('G', "01", "INS", 4, 8, "st", "B1", ""), c.received);
        const StockRec now = stock("01", "INS");
        EXPECT_EQ(+now.qty_in_stock, c.in_stock);
        EXPECT_EQ(+now.inspect_qty, c.uninspected);
        EXPECT_EQ(scr_log_find("batch_inspection", 0) >= 0, *c.keys != '\0') << "the form only when inspected";
        if (!*c.passed) continue;
        StqueRec layer;
        std::memset(&layer, 0, sizeof layer);
        const int written = static_cast<int>(c.in_stock / 4) - 1;
        ASSERT_TRUE(testco::row_exists(stockrows::path(TABLE_STQUE),
                                       stockrows::layer_key("01", "INS", fieldtext::printed("%06d", written).c_str())
                                           .c_str(),
                                       &layer, sizeof layer));
        EXPECT_STREQ(layer.passed_inspection, c.passed);
        if (*c.passed == 'Y') {
            EXPECT_STREQ(layer.inspection_date, "15/12/26") << "passed on the day received";
        }
    }
    expect_balanced("01", "INS");

    item("01", "NOI");
    scr_log_clear();
    scr_script_push("F9");
    EXPECT_EQ(in('G', "01", "NOI", 3, 6, "st", "B1", "N"), 3);
    EXPECT_GE(scr_log_find("batch_inspection", 0), 0) << "the batch details asked";
    EXPECT_EQ(+stock("01", "NOI").inspect_qty, 0) << "an item not inspected holds nothing back";
}

// A layer emptied of free stock ends nothing: the next one is taken.
TEST_P(Engine, ALayerWithNothingFreeIsPassedOver)
{
    item("01", "GAP");
    ASSERT_EQ(in('G', "01", "GAP", 5, 10), 5);
    ASSERT_EQ(in('G', "01", "GAP", 5, 10), 5);
    ASSERT_NO_FATAL_FAILURE(nothing_free("rtrim(product) = 'GAP' and sequence_number = '000000'"));
    EXPECT_EQ(out('D', "01", "GAP", 3), 3);
    EXPECT_EQ(layer_total("01", "GAP", "000001"), 2);
    EXPECT_EQ(layer_total("01", "GAP", "000000"), 5);
}

// Generated scripts of receipts, transfers, issues and returns: after each
// step the layers of both warehouses add up to their stock quantities and
// none is below zero; an issue never gives more than there was.
TEST_P(Engine, LayersAlwaysAddUpToTheStock)
{
    item("01", "PROP");
    item("02", "PROP");
    const std::string dest = stockrows::stock_key("02", "PROP");
    for (unsigned seed = 1; seed <= 3; ++seed) {
        std::mt19937 gen(seed);
        std::uniform_int_distribution<int> kind(0, 4), qty(1, 9);
        for (int step = 0; step < 12; ++step) {
            const int q = qty(gen);
            const double before = stock("01", "PROP").qty_in_stock;
            switch (kind(gen)) {
            case 0: EXPECT_EQ(in('G', "01", "PROP", q, q * 2.0), q); break;
            case 1: EXPECT_EQ(in('R', "01", "PROP", q, q * 1.5), q); break;
            case 2: EXPECT_EQ(in('K', "01", "PROP", q, q * 3.0, "bm"), q); break;
            case 3: EXPECT_LE(out('S', "01", "PROP", q), before); break;
            case 4: EXPECT_LE(out('T', "01", "PROP", q, dest.c_str()), before); break;
            }
            SCOPED_TRACE("seed " + std::to_string(seed) + " step " + std::to_string(step));
            expect_balanced("01", "PROP");
            expect_balanced("02", "PROP");
        }
    }
}

// Two processes issuing from the same layers at once: together they never
// take more than there was, and no layer goes below zero.
TEST_P(Engine, TwoProcessesNeverIssueTheSameStockTwice)
{
    item("01", "TWO");
    ASSERT_EQ(in('G', "01", "TWO", 6, 12), 6);
    ASSERT_EQ(in('G', "01", "TWO", 6, 12), 6);
    FileCloseAllSlots();
    dbi_disconnect();
    std::vector<testco::LineWriter> writers;
    for (int p = 0; p < 2; ++p)
        writers.push_back(testco::spawn_line_writer([&](int fd) {
            testco::ShortLockWaits waits;  // retries spread over time, as a run has them
            for (int i = 0; i < 5; ++i)
                testco::write_text(fd, std::to_string(out('D', "01", "TWO", 2)) + "\n");
            return 0;
        }));
    double issued = 0;
    for (const std::string &line : testco::drain_all(writers)) issued += std::atof(line.c_str());
    EXPECT_EQ(issued, 12) << "all of it, once";
    EXPECT_EQ(+stock("01", "TWO").qty_in_stock, 0);
    expect_balanced("01", "TWO");
}

// A receipt and an issue of one item at once, in two processes: the
// layers still add up to the stock, and nothing is issued twice.
TEST_P(Engine, AReceiptAndAnIssueAtOnceKeepTheLayersRight)
{
    item("01", "MIX");
    ASSERT_EQ(in('G', "01", "MIX", 10, 20), 10);
    FileCloseAllSlots();
    dbi_disconnect();
    std::vector<testco::LineWriter> writers;
    for (int p = 0; p < 2; ++p)
        writers.push_back(testco::spawn_line_writer([&, p](int fd) {
            for (int i = 0; i < 5; ++i)
                testco::write_text(fd, std::to_string(p == 0 ? -out('D', "01", "MIX", 3) : in('G', "01", "MIX", 1, 2)) +
                                           "\n");
            return 0;
        }));
    double moved = 0;
    for (const std::string &line : testco::drain_all(writers)) moved += std::atof(line.c_str());
    EXPECT_EQ(+stock("01", "MIX").qty_in_stock, 10 + moved);
    EXPECT_GE(+stock("01", "MIX").qty_in_stock, 0);
    expect_balanced("01", "MIX");
}

// A stock record another process keeps: the unattended receipt waits outside
// its transaction a bounded number of times, then gives up with nothing
// written; once the record is free the same receipt goes through.
TEST_P(Engine, AHeldStockRecordIsWaitedForThenGivenUp)
{
    item("01", "HLD");
    ASSERT_EQ(in('G', "01", "HLD", 4, 8), 4);
    testco::HeldRow held;
    ASSERT_NO_FATAL_FAILURE(held.hold(TABLE_STOCK, stockrows::stock_key("01", "HLD")));
    EXPECT_EQ(in('G', "01", "HLD", 2, 4), 0) << "given up";
    EXPECT_DOUBLE_EQ(StockSettingsBlock()->movement.value, 0) << "nothing reported as taken in";
    held.release();
    EXPECT_EQ(+stock("01", "HLD").qty_in_stock, 4);
    expect_balanced("01", "HLD");
    EXPECT_EQ(in('G', "01", "HLD", 2, 4), 2);
    EXPECT_EQ(+stock("01", "HLD").qty_in_stock, 6);
    expect_balanced("01", "HLD");
}

// Killed in the middle of an issue and of a receipt: nothing of either is
// kept, and the rerun does the whole movement once.
TEST_P(Engine, AKilledMovementLeavesNothingAndRunsAgain)
{
    item("01", "KILL");
    ASSERT_EQ(in('G', "01", "KILL", 8, 16), 8);
    double expected = 8;
    for (const char *hook : {"ORDFEED_TEST_KILL_IN_ISSUE", "ORDFEED_TEST_KILL_IN_RECEIPT"}) {
        SCOPED_TRACE(hook);
        FileCloseAllSlots();
        const bool issue = std::strcmp(hook, "ORDFEED_TEST_KILL_IN_ISSUE") == 0;
        const int status = testco::status_of_child(hook, "1", [&] {
            return issue ? out('D', "01", "KILL", 3) == 3 : in('G', "01", "KILL", 3, 6) == 3;
        });
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        EXPECT_EQ(+stock("01", "KILL").qty_in_stock, expected) << "nothing kept";
        expect_balanced("01", "KILL");
        EXPECT_EQ(issue ? out('D', "01", "KILL", 3) : in('G', "01", "KILL", 3, 6), 3) << "the rerun";
        expected += issue ? -3 : 3;
        EXPECT_EQ(+stock("01", "KILL").qty_in_stock, expected) << "once";
        expect_balanced("01", "KILL");
    }
}

// A transfer between warehouses with a row sorting just before the
// destination layer's key: the destination's sequence is looked up on the
// handle that holds the source layer, and the source must still be the row
// rewritten. 5 received at 10 (2 a unit), 3 moved: 2 left at the source, a
// destination layer of 3 at 2 a unit, whatever the neighbour is.
TEST_P(Engine, ATransferMovesItsQuantityWhateverRowSortsBeforeTheDestination)
{
    struct Case {
        const char *name;
        char movement;
        std::function<void()> neighbour;
        const char *dest_sequence;   // the destination layer the transfer writes
    };
    const std::vector<Case> cases = {
        {"no neighbour", 'T', [] {}, "000000"},
        {"another item's layer", 'T', [this] { ASSERT_EQ(in('G', "01", "ZZZ", 1, 4), 1); }, "000000"},
        {"a second layer of the item", 'T', [this] { ASSERT_EQ(in('G', "01", "TZ0", 1, 4), 1); },
         "000000"},
        {"a layer at the destination", 'N', [this] { ASSERT_EQ(in('G', "02", "TZ0", 1, 4), 1); },
         "000001"},
        {"an earlier transfer's destination", 'T',
         [this] {
             const std::string dest = stockrows::stock_key("02", "TZ0");
             ASSERT_EQ(in('G', "01", "ZZZ", 1, 4), 1);
             ASSERT_EQ(out('T', "01", "TZ0", 1, dest.c_str()), 1);
         },
         "000001"},
    };
    // The three roads a transfer takes out of stock.
    enum Road { kIssueRoutine, kGoodsOut, kChosenLayer };
    auto transfer = [this](Road road, char movement, double q) {
        StockRec rec = stock("01", "TZ0");
        const std::string dest = stockrows::stock_key("02", "TZ0");
        StIssueRequest r = stockissue::request(movement, &rec, q, "REF", dest.c_str());
        if (road == kIssueRoutine) return PcIssueFromLayers(&r);
        if (road == kGoodsOut) {
            scr_script_push("F4");   // the layers in their order, not chosen
            return StGoodsOut(&r);
        }
        StChosenLayer chosen{};
        std::snprintf(chosen.layer_key, sizeof chosen.layer_key, "%s",
                      stockrows::layer_key("01", "TZ0", "000000").c_str());
        chosen.quantity = q;
        return PcIssueChosenLayers(&r, &chosen, 1);
    };
    std::vector<std::pair<Road, Case>> road_cases;
    for (Road road : {kIssueRoutine, kGoodsOut, kChosenLayer})
        for (const Case &c : cases) road_cases.emplace_back(road, c);
    testco::set_key("STBATINFO", "YES");
    StockSettings &s = *StockSettingsBlock();
    for (const auto &[road, c] : road_cases) {
        SCOPED_TRACE(std::string(c.name) + " by road " + std::to_string(road));
        testco::seed_rows("[stock.m]\nwarehouse,product,qty_in_stock,batch_control\n01,TZ0,0,Y\n02,TZ0,0,Y\n"
                          "01,ZZZ,0,Y\n");
        s.cost_type = 'S';
        s.batch_info = 'Y';
        ASSERT_EQ(in('G', "01", "TZ0", 5, 10), 5);
        ASSERT_NO_FATAL_FAILURE(c.neighbour());
        const double source_before = layer_total("01", "TZ0", "000000");
        const double moved_before = stock("02", "TZ0").qty_in_stock;
        EXPECT_EQ(transfer(road, c.movement, 3), 3);
        EXPECT_EQ(layer_total("01", "TZ0", "000000"), source_before - 3);
        StqueRec layer;
        std::memset(&layer, 0, sizeof layer);
        ASSERT_TRUE(testco::row_exists(stockrows::path(TABLE_STQUE),
                                       stockrows::layer_key("02", "TZ0", c.dest_sequence).c_str(), &layer,
                                       sizeof layer));
        EXPECT_EQ(+layer.total_quantity, 3);
        EXPECT_DOUBLE_EQ(layer.unit_cost, 2) << "the source's cost";
        EXPECT_EQ(+stock("02", "TZ0").qty_in_stock, moved_before + 3);
        for (const char *w : {"01", "02"}) expect_balanced(w, "TZ0");
        expect_balanced("01", "ZZZ");
        // The next case starts from no stock.
        for (int file : {TABLE_STQUE, TABLE_STOCK}) {
            const int h = dbi_open(stockrows::path(file).c_str(), DBI_MODE_UPDATE, 0, 1);
            ASSERT_GE(h, 0);
            ASSERT_EQ(DBDelete(h, "rtrim(product) in ('TZ0', 'ZZZ')"), NOERROR);
            dbi_close(h, 0);
        }
        FileCloseAllSlots();
    }
}

ORDFEED_ON_BOTH_BACKENDS(Engine);

}  // namespace
