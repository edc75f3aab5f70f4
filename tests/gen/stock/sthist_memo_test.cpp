// Stock history rows, issue memos and project movement rows: their numbers,
// their refusals, and two processes numbering under one key at once.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "../core/backend_company.h"
#include "child_process.h"
#include "company_rows.h"
#include "cwin.h"
#include "fxrecs.h"
#include "korel.h"
#include "predicates.h"
#include "syskeys_fake.h"
#include "stmemo.h"
#include "stmove.h"
#include "sthist.h"
#include "stock_layers.h"
#include "stock_rows.h"
#include "stqueue.h"
#include "stsettings.h"
#include "tables.h"

namespace {

// Gives each test a company with item WIDGET in warehouse 01, the settings loaded, and one stock
// record and one layer as members. entry() and memo() return filled structs that point at those
// members, and a test alters just the fields it is about. history() and memo_key() build the keys
// by which the written rows are read back.
class StockRecords : public BackendCompany {
protected:
    void SetUp() override
    {
        BackendCompany::SetUp();
        // The base SetUp can skip or fail, and that ends only the base function. Without this
        // check the lines below would go on without a company.
        if (IsSkipped() || HasFatalFailure()) return;
        stocklayers::use_settings('F');
        stock_ = stocklayers::stock_item("01", "WIDGET");
        layer_ = stocklayers::new_layer(10, "31/12/27");
        fieldtext::fill(layer_.warehouse, "01");
        fieldtext::fill(layer_.product, "WIDGET");
        // This number is the layer part of every memo key, so memo_key() and the seeded stmem row
        // must repeat it.
        fieldtext::copy(layer_.sequence_number, "000004");
    }
    // The entry borrows pointers to key_, layer_, stock_ and the caller's strings, so it must not
    // outlive the fixture or those strings.
    StHistoryEntry entry(double quantity, const char *date = "15/12/26", const char *type = "ISS")
    {
        StHistoryEntry e{};
        e.stock_key = key_.c_str();
        e.date = date;
        e.reference = "REF1";
        e.type = type;
        e.description = "moved";
        e.quantity = quantity;
        e.layer = &layer_;
        e.movement = 'I';
        e.stock = &stock_;
        e.user = "tester";
        e.context = "st";
        return e;
    }
    bool history(const char *date, const char *sequence, StkhstRec *row = nullptr)
    {
        char key[STKHST_M_KEY1_LEN + 1];
        // Adding 1000000 and dropping the first character pads the day number to six digits: a day
        // of 1234 becomes 1001234 and then 001234.
        StkhstRecKey1(key, "01", "WIDGET", std::to_string(1000000 + datchk(date)).substr(1).c_str(), sequence);
        StkhstRec r;
        const bool found = testco::row_exists(stockrows::path(TABLE_STKHST), key, &r, sizeof r);
        // The record is handed over whether or not a row was found, so callers check the result
        // before they read it.
        if (row) *row = r;
        return found;
    }
    StIssueMemo memo(double quantity)
    {
        StIssueMemo m{};
        m.module = "st";
        m.layer = &layer_;
        m.quantity = quantity;
        m.transaction_date = "15/12/26";
        // The order number ORDER00001 followed by the line L001. The serial memo test seeds its
        // opserial row with the same two parts.
        m.reference = "ORDER00001L001";
        m.movement = 'I';
        return m;
    }
    std::string memo_key(const char *sequence)
    {
        char key[STMEM_M_KEY1_LEN + 1];
        // The result becomes a std::string before the local buffer goes out of scope.
        return StmemRecKey1(key, "01", "WIDGET", "000004", sequence);
    }
    // The struct is taken by value, so a temporary from entry() has an address to pass on and the
    // caller's copy stays unchanged.
    static int write(StHistoryEntry e) { return StHistoryWrite(&e); }
    static int issue(StIssueMemo m) { return PcWriteIssueMemo(&m); }
    StockRec stock_;
    StqueRec layer_;
    std::string key_ = stocklayers::stock_key("01", "WIDGET");
};

TEST_P(StockRecords, HistoryRowsAreNumberedWithinTheirItemAndDay)
{
    // Both entries carry the same movement letter, so the sign of the quantity alone decides which
    // bin field is filled: 5 is numbered 000000 and fills bin_received, -2 is numbered 000001 and
    // fills bin_issued.
    for (double q : {5.0, -2.0}) ASSERT_EQ(write(entry(q)), 1);
    ASSERT_EQ(write(entry(1, "16/12/26")), 1);
    StkhstRec in, out, next_day;
    ASSERT_TRUE(history("15/12/26", "000000", &in));
    ASSERT_TRUE(history("15/12/26", "000001", &out));
    ASSERT_TRUE(history("16/12/26", "000000", &next_day)) << "another day starts again";
    // The unary plus hands EXPECT_EQ a plain value instead of a reference to the record's field.
    EXPECT_EQ(+in.quantity, 5);
    EXPECT_STREQ(in.bin_received, "BIN1      ");
    EXPECT_STREQ(in.bin_issued, "          ");
    EXPECT_STREQ(out.bin_issued, "BIN1      ") << "out of stock: the bin issued from";
    EXPECT_STREQ(out.bin_received, "          ");
    EXPECT_EQ(+in.unit_cost, 2.5);
    EXPECT_STREQ(in.user_name, "tester");
}

TEST_P(StockRecords, AFullDayLosesTheRowAndSaysSo)
{
    ASSERT_EQ(write(entry(1)), 1);
    // 999999 is the last number that six digits can hold. Numbers below it are still free, so the
    // refusal shows that numbering goes on from the highest row and does not fill gaps.
    testco::seed_rows("[stkhst.m]\nwarehouse,product,txn_day,sequence,quantity\n01,WIDGET," +
                      std::to_string(1000000 + datchk("15/12/26")).substr(1) + ",999999,1\n");
    scr_log_clear();
    EXPECT_EQ(write(entry(2)), 0) << "the caller is told";
    EXPECT_GE(scr_log_find("WIDGET: no history number is left for the day", 0), 0);
    StHistoryEntry ai = entry(2);
    // The same refusal is looked for in the error list under this context, where the "st" entry
    // above was checked through the screen log.
    ai.context = "ai";
    EXPECT_EQ(StHistoryWrite(&ai), 0);
    EXPECT_EQ(AiErrorList()[0], STQ_NO_MORE_HISTORY);
}

TEST_P(StockRecords, CostsOfNothingMovedAreZeroAndOfPartUnitsWhole)
{
    // A unit cost is a value shared over the quantity, so a quantity of zero needs its own answer:
    // the row is still written, with cost 0 and a blank value type.
    ASSERT_EQ(write(entry(0)), 1);
    StkhstRec row;
    ASSERT_TRUE(history("15/12/26", "000000", &row));
    EXPECT_EQ(+row.unit_cost, 0);
    EXPECT_STREQ(row.value_type, " ");
    // Under legal paper a part of a unit takes the adjustment whole.
    testco::set_key("LEGALPAPER", "INVOICE");
    // The layer's unit cost is 2.5. For 0.25 units the whole 0.5 comes off, giving 2.0, where
    // dividing would give 2.5 - 0.5 / 0.25 = 0.5. For 4 units the adjustment is shared: 2.5 -
    // 0.125 = 2.375.
    StockSettingsBlock()->movement.cost_adjustment = 0.5;
    ASSERT_EQ(write(entry(0.25)), 1);
    ASSERT_TRUE(history("15/12/26", "000001", &row));
    EXPECT_DOUBLE_EQ(row.unit_cost, 2.0);
    ASSERT_EQ(write(entry(4)), 1);
    ASSERT_TRUE(history("15/12/26", "000002", &row));
    EXPECT_DOUBLE_EQ(row.unit_cost, 2.5 - 0.5 / 4);
}

TEST_P(StockRecords, MemosCountDownUnderTheirLayer)
{
    // Numbers start at 999999 and fall, so in key order the newest memo of a layer comes first.
    ASSERT_EQ(issue(memo(3)), 0);
    ASSERT_EQ(issue(memo(1)), 0);
    StmemRec first, second;
    ASSERT_TRUE(testco::row_exists(stockrows::path(TABLE_STMEM), memo_key("999999").c_str(), &first, sizeof first));
    ASSERT_TRUE(testco::row_exists(stockrows::path(TABLE_STMEM), memo_key("999998").c_str(), &second, sizeof second));
    EXPECT_EQ(+first.quantity, 3);
    EXPECT_STREQ(first.reference, "ORDER00001L001");
    EXPECT_EQ(+second.quantity, 1);
}

TEST_P(StockRecords, MemoRefusalsAnswerMinusOne)
{
    // 000000 is the lowest number, so counting down has nowhere left to go. The row is there for
    // the zero quantity case too, which must still show its own message.
    testco::seed_rows("[stmem.m]\nwarehouse,product,layer_sequence,memo_sequence,quantity\n01,WIDGET,000004,000000,1\n");
    const struct {
        const char *what;
        double quantity;
        const char *shown;
    } cases[] = {
        {"no quantity", 0, "An issue memo must be of more than nothing"},
        {"no number left", 2, "no sequence number is left for a new entry"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const long before = stockrows::row_count(TABLE_STMEM);
        // Cleared on each pass so that a message from the previous case cannot satisfy this one.
        scr_log_clear();
        EXPECT_EQ(issue(memo(c.quantity)), -1);
        EXPECT_GE(scr_log_find(c.shown, 0), 0);
        EXPECT_EQ(stockrows::row_count(TABLE_STMEM), before);
    }
}

TEST_P(StockRecords, SerialMemosUseTheLinesSerialRowsThenOneWithout)
{
    // One serial row for an issue of two units: the first memo takes SN-1 with quantity 1, and the
    // second carries the remaining unit with a blank serial number.
    testco::seed_rows("[opserial.m]\norder_no,line_number,serial_number\nORDER00001,L001,SN-1\n");
    StIssueMemo m = memo(2);
    // With this module the memos are read back from the opmem table, under the same key layout as
    // the stmem ones.
    m.module = "op";
    ASSERT_EQ(PcWriteSerialMemos(&m), 0);
    OpmemRec first, second;
    const std::string path = stockrows::path(TABLE_OPMEM);
    ASSERT_TRUE(testco::row_exists(path, memo_key("999999").c_str(), &first, sizeof first));
    ASSERT_TRUE(testco::row_exists(path, memo_key("999998").c_str(), &second, sizeof second));
    EXPECT_EQ(fieldtext::trimmed(first.serial_number), "SN-1");
    EXPECT_EQ(+first.quantity, 1);
    EXPECT_EQ(fieldtext::trimmed(second.serial_number), "");
    EXPECT_EQ(+second.quantity, 1);
    EXPECT_EQ(stockrows::row_count(TABLE_OPSERIAL), 0) << "the serial row is used up";
}

TEST_P(StockRecords, MovementRowsFromThePostingLists)
{
    testco::set_key("LOCALDEC", "2");
    StRoundLocalDecReset();
    StMovePostListsCreate();
    StockSettings &s = *StockSettingsBlock();
    // The parts are contained in the value and not added to it: the four line entries of one split
    // total 100, not 135, so two splits total 200.
    s.movement.value = 100;
    s.movement.value_labour = 10;
    s.movement.value_overhead = 20;
    s.movement.value_subcontract = 5;
    std::snprintf(s.movement.current_project, sizeof s.movement.current_project, "PLINE");
    // Four different accounts keep the four entries apart. Finding four and not eight after two
    // splits shows that equal accounts are merged.
    for (int i = 0; i < 4; ++i) std::snprintf(s.movement.line_accounts[i], 23, "ACC%d", i);
    StqueprRec layer{};
    StMovementSplitValue(&layer, &s);
    StMovementSplitValue(&layer, &s);   // a second layer adds into the same entries
    StPostingEntry e;
    double line_total = 0;
    int entries = 0;
    for (int n = 0; StPostingListEntry(StLineProjPostings(), n, &e); ++n, ++entries) {
        line_total += e.amount;
        EXPECT_EQ(std::string(e.project), "PLINE");
    }
    EXPECT_EQ(entries, 4);
    EXPECT_DOUBLE_EQ(line_total, 200);
    ASSERT_TRUE(StPostingListEntry(StMoveProjPostings(), 0, &e));
    EXPECT_DOUBLE_EQ(e.amount, 200) << "a layer without a project: one entry, no project";
    StMovementPosting posting{};
    std::snprintf(posting.account, sizeof posting.account, "STOCKACC");
    std::snprintf(posting.reference, sizeof posting.reference, "MOVE1");
    std::snprintf(posting.date, sizeof posting.date, "15/12/26");
    // Each list entry becomes one row, numbered from 000000 to 000003 under the account and
    // reference, so the next number is 4.
    ASSERT_EQ(StMovementsFromList(-1, 'I', StLineProjPostings(), &posting), 1);
    EXPECT_EQ(stockrows::row_count(TABLE_STPRTR), 4);
    EXPECT_EQ(StMovementNextSeq("STOCKACC", "MOVE1"), 4);
    StprtrRec row;
    char key[STPRTR_M_KEY1_LEN + 1];
    StprtrRecKey1(key, "STOCKACC", "MOVE1", "000000");
    ASSERT_TRUE(testco::row_exists(stockrows::path(TABLE_STPRTR), key, &row, sizeof row));
    EXPECT_LT(+row.amount, 0) << "a negative direction negates";
    EXPECT_STREQ(row.posting_kind, "P");
    StMovePostListsFree();
}

// A sales return's amounts per unit from its order line of 5 at 10 each with
// 10 VAT: the whole line returned spreads the VAT over the line's own units
// instead of dividing by nothing left.
TEST_P(StockRecords, SalesReturnAmountsNeverDivideByNothingLeft)
{
    fakekeys::Projects projects;
    projects.install({"DA0702"});
    // The fake project key is installed first, then the run state is reset and the settings are
    // loaded again. The assertion confirms that the project counts as installed before amounts are
    // tested.
    ResetRunState();
    stocklayers::use_settings('F');
    ASSERT_TRUE(IsDa0702Installed());
    testco::seed_rows("[opdet.m]\norder_no,line_no,quantity,net_price,vat_amount,vat_rate\n"
                      "ORDER00001,L001,5,10,10,20\n");
    char line[15] = "ORDER00001L001";
    // The entries below carry REF1 as their reference, so it is this call that names the order
    // line. The buffer holds its 14 characters and the terminator.
    StOrderLineKey(2, line);
    const struct {
        double returned;
        const char *sequence;
        double gross, vat;
    } cases[] = {
        {2, "000000", 10 + 10.0 / 3, 10},
        {5, "000001", 10 + 10.0 / 5, 10},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.returned);
        StHistoryEntry e = entry(c.returned);
        e.movement = 'R';
        ASSERT_EQ(StHistoryWrite(&e), 1);
        char key[STKHST_M_KEY1_LEN + 1];
        StkhstRecKey1(key, "01", "WIDGET", std::to_string(1000000 + datchk("15/12/26")).substr(1).c_str(), c.sequence);
        // The amounts row is stored under the same key as its history row.
        SthstsRec values;
        ASSERT_TRUE(testco::row_exists(stockrows::path(TABLE_STHSTS), key, &values, sizeof values));
        EXPECT_DOUBLE_EQ(values.gross_price, c.gross);
        EXPECT_DOUBLE_EQ(values.nvat_amount, c.vat);
        EXPECT_DOUBLE_EQ(values.nett_price, 10);
        EXPECT_DOUBLE_EQ(values.tot_vat, c.vat);
    }
}

// Two processes writing history rows and movement rows of one item and one
// pair of references at once: no number is taken twice and no row is lost.
TEST_P(StockRecords, TwoProcessesNeverTakeOneNumberTwice)
{
    // Files and the database connection are closed before the children start, so that neither
    // works through a handle opened by the parent.
    FileCloseAllSlots();
    dbi_disconnect();
    constexpr int kEach = 12;
    std::vector<testco::LineWriter> writers;
    for (int p = 0; p < 2; ++p) {
        writers.push_back(testco::spawn_line_writer([&](int fd) {
            for (int i = 0; i < kEach; ++i) {
                StHistoryEntry e = entry(1 + p);
                if (!StHistoryWrite(&e)) return 1;
                StMovementPosting posting{};
                std::snprintf(posting.account, sizeof posting.account, "SHARED");
                std::snprintf(posting.reference, sizeof posting.reference, "REF");
                posting.amount = 1 + p;
                StprtrRec row;
                StMovementInit('I', &posting, &row);
                if (!StMovementWrite(&row)) return 1;
                // The number is read from the row after the write has succeeded, and goes to the
                // parent as one line.
                testco::write_text(fd, std::string(row.sequence) + "\n");
            }
            return 0;
        }));
    }
    const std::vector<std::string> taken = testco::drain_all(writers);
    ASSERT_EQ(taken.size(), 2u * kEach);
    // The set drops duplicates, so equal sizes mean 24 different movement numbers. History numbers
    // are not sent back; for them the row count of 24 is the proof.
    EXPECT_EQ(std::set<std::string>(taken.begin(), taken.end()).size(), taken.size());
    EXPECT_EQ(stockrows::row_count(TABLE_STPRTR), 2 * kEach);
    EXPECT_EQ(stockrows::row_count(TABLE_STKHST), 2 * kEach);
}

// TEST_P bodies do not run until they are instantiated, which this does for both backends.
ORDFEED_ON_BOTH_BACKENDS(StockRecords);

}  // namespace
