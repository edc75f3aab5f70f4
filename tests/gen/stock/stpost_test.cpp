// Goods out and the stock movement posting: the accounts of the legs, the
// legs a movement writes, the split of a value into its cost elements, the
// bin-and-lot filter with hostile texts, the operator's choice of layers on
// "batch_select", and an issue kept whole with its postings under a kill
// and two processes at once.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "child_process.h"
#include "company_rows.h"
#include "cwin.h"
#include "dbihdr.h"
#include "file_text.h"
#include "generic.h"
#include "filea.h"
#include "korel.h"
#include "lock_sleeps.h"
#include "run_log.h"
#include "runstate.h"
#include "stgoodsout.h"
#include "stock_company.h"
#include "stock_issue.h"
#include "stock_layers.h"
#include "stock_rows.h"
#include "nlrecs.h"
#include "stengine.h"
#include "stpost.h"
#include "stselect.h"
#include "stsettings.h"
#include "syskeys_fake.h"
#include "tables.h"

namespace {

// One leg as written: account and amount.
using Leg = std::pair<std::string, double>;

std::string text(const char *field, size_t size) { return fieldtext::trimmed(field, size); }

// What the screen was told since its log was last cleared, on one line.
std::string told()
{
    std::string all;
    for (int n = 0; n < scr_log_count(); ++n) all += std::string(" [") + scr_log_line(n) + "]";
    std::replace(all.begin(), all.end(), '\n', ' ');
    return all;
}

class StockPosting : public StockCompany {
protected:
    fakekeys::Projects projects_;

    void SetUp() override
    {
        StockCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        testco::set_key("NL_INSTAL", "YES");
        testco::set_key("STNLMOVTYP", "AN");
        testco::set_key("STNLBSACC", "1000");
        testco::set_key("STNLOPIACC", "4999");
        testco::set_key("STNLPORACC", "2999");
        testco::set_key("STNLDUTY", "2500");
        testco::set_key("LOCALDEC", "2");
        // The item's account set: stock 1000-??, sales cost 4000, receipts 2100.
        testco::seed_rows("[stnlref.m]\nnominal_code,account_00,account_12,account_14\nN01,1000-??,4000,2100\n");
        configure();
    }
    void TearDown() override
    {
        StBinLotFilterReset();
        StockCompany::TearDown();
    }
    void configure()
    {
        stocklayers::use_settings('F');
        StockSettings &s = *StockSettingsBlock();
        s.value_decimals = 2;
        s.inspection = 'N';
        s.cost_type = 'C';
        PcIssueState()->interaction = 2;
    }
    // An item whose layers are seeded: (sequence, quantity, unit cost, bin).
    void item(const char *product, std::vector<std::tuple<const char *, double, double, const char *>> layers)
    {
        double total = 0;
        std::string rows = "[stque.m]\nwarehouse,product,sequence_number,total_quantity,quantity_free,unit_cost,bin,"
                           "passed_inspection\n";
        for (auto &[seq, q, cost, bin] : layers) {
            rows += std::string("W1,") + product + "," + seq + "," + std::to_string(q) + "," + std::to_string(q) + "," +
                    std::to_string(cost) + "," + testco::seed_value(bin) + ",Y\n";
            total += q;
        }
        testco::seed_rows(std::string("[stock.m]\nwarehouse,product,qty_in_stock,batch_control,nominal_cat_1\nW1,") +
                          product + "," + std::to_string(total) + ",N,N01\n");
        if (!layers.empty()) testco::seed_rows(rows);
    }
    StockRec stock(const char *product)
    {
        StockRec rec = stocklayers::stock_item("W1", product);
        testco::row_exists(stockrows::path(TABLE_STOCK), stockrows::stock_key("W1", product).c_str(), &rec,
                           sizeof rec);
        return rec;
    }
    double out(char movement, const char *product, double q, StockRec *into = nullptr)
    {
        StockRec rec = stock(product);
        StIssueRequest r = stockissue::request(movement, &rec, q, "OUT1", "goods out");
        const double issued = StIssueStock(&r);
        if (into) *into = rec;
        return issued;
    }
    // Every leg of the nominal movement rows (or ledger rows), in key order.
    std::vector<Leg> legs(int table)
    {
        std::vector<Leg> all;
        const int h = dbi_open(stockrows::path(table).c_str(), DBI_MODE_ENQUIRY, 0, 1);
        if (h < 0) return all;
        char key[FILE_KEY_LEN + 1] = "";
        if (table == TABLE_STNLMOV) {
            StnlmovRec row;
            for (int m = DBI_READ_F; ARead(h, m, key, 1, 0, &row, sizeof row) >= 0; m = DBI_READ_N)
                all.emplace_back(text(row.account, sizeof row.account), +row.amount);
        } else {
            StgltrRec row;
            for (int m = DBI_READ_F; ARead(h, m, key, 1, 0, &row, sizeof row) >= 0; m = DBI_READ_N)
                all.emplace_back(text(row.account, sizeof row.account), +row.amount);
        }
        dbi_close(h, 0);
        return all;
    }
    std::map<std::string, double> by_account(int table)
    {
        std::map<std::string, double> sums;
        for (const Leg &l : legs(table)) sums[l.first] += l.second;
        return sums;
    }
    double layer_free(const char *product, const char *seq)
    {
        return stockrows::layer_free(stockrows::layer_key("W1", product, seq));
    }
    // A project issue's context: project P1, expense MAT-01, reference ISS1.
    static StPostingContext &project_context(double quantity)
    {
        StPostingContext &c = *StPostingContextGet();
        fieldtext::copy(c.project, "P1");
        fieldtext::copy(c.expense, "MAT-01");
        fieldtext::copy(c.date, "15/12/26");
        fieldtext::copy(c.reference, "ISS1");
        c.quantity = quantity;
        return c;
    }
    void post(char movement, const char *module, const char *product, double value, int direction, double duty)
    {
        StockRec rec = stock(product);
        StockSettingsBlock()->movement.value = value;
        ASSERT_EQ(StPostMovementRows(movement, module, &rec, "REF1", "posting", "15/12/26", direction,
                                     StockSettingsBlock(), "", duty),
                  1);
    }
};

// The accounts of legs: wildcards filled from the analysis sources.
TEST_P(StockPosting, AccountWildcardsAreFilledFromTheirSources)
{
    struct Case {
        const char *account, *key, *value, *module, *cost_centre, *expected;
    } cases[] = {
        {"1234-??", "STNLWCWH", "2", "st", nullptr, "1234-W1"},
        {"?\?-??", "STNLWCDEP", "1", "op", "AB-CD", "AB-CD"},
        {"?\?-??", "STNLWCDEP", "1", "st", "AB-CD", "AB-??"},
        {"1234-??", "STNLWCWH", "3", "st", nullptr, "1234-??"},   // no third segment
    };
    StockRec rec = stocklayers::stock_item("W1", "ACC");
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.account) + " " + c.key + " " + c.module);
        testco::set_key("STNLWCWH", "");
        testco::set_key("STNLWCDEP", "");
        testco::set_key(c.key, c.value);
        StNlSetCostCentreAnalysis(c.cost_centre != nullptr);
        StSetAnalysisSources(&rec, c.cost_centre);
        StNlSetSourceModule(c.module);
        char account[32];
        fieldtext::copy(account, c.account);
        StNlAccount(account, "STNLBSACC", 0);
        EXPECT_EQ(fieldtext::trimmed(account), c.expected);
        EXPECT_EQ(std::strlen(account), 16u) << "always sixteen characters";
    }
    StNlSetCostCentreAnalysis(0);
    // Nothing in the account nor the key: the account names the missing key.
    testco::set_key("STNLADJACC", "");
    char account[32] = "";
    StNlAccount(account, "STNLADJACC", 0);
    EXPECT_STREQ(account, "STNLADJACC blank");
}

// A goods-out 'S' of value 100: -100 on the stock account, +100 on A12.
TEST_P(StockPosting, AnIssueCreditsStockAndDebitsItsContra)
{
    testco::set_key("STNLWCWH", "2");
    item("SAL", {});
    post('S', "st", "SAL", 100, 1, 0);
    EXPECT_EQ(legs(TABLE_STNLMOV), (std::vector<Leg>{{"1000-W1", -100}, {"4000", 100}}));
    EXPECT_EQ(testco::key_value("STMOVPOST"), "YES") << "rows wait for the posting run";
}

// A purchase receipt of 100 with duty 10: +100 stock, -90 contra, -10 duty;
// the same as ledger rows when price variances are posted.
TEST_P(StockPosting, AReceiptWithDutyPostsThreeLegs)
{
    item("REC", {});
    post('G', "po", "REC", 100, 0, 10);
    EXPECT_EQ(legs(TABLE_STNLMOV), (std::vector<Leg>{{"1000-??", 100}, {"2100", -90}, {"2500", -10}}));
    projects_.install({"DA0403"});
    ResetRunState();
    configure();
    post('G', "po", "REC", 100, 0, 10);
    EXPECT_EQ(by_account(TABLE_STGLTR), (std::map<std::string, double>{{"1000-??", 100}, {"2100", -90}, {"2500", -10}}));
}

// Movements the ledger is not told of: a transfer 'N', and a letter not
// listed in STNLMOVTYP; STMOVPOST stays as it was.
TEST_P(StockPosting, UnlistedMovementsPostNothing)
{
    item("NOT", {});
    testco::set_key("STMOVPOST", "NO");
    post('N', "st", "NOT", 100, 1, 0);
    post('D', "st", "NOT", 100, 1, 0);   // 'E' is not listed
    EXPECT_TRUE(legs(TABLE_STNLMOV).empty());
    EXPECT_EQ(testco::key_value("STMOVPOST"), "NO");
    EXPECT_EQ(StNlMovementLetter('G', "po", 0), 'N');
    EXPECT_EQ(StNlMovementLetter('G', "st", 0), 'O');
    EXPECT_EQ(StNlMovementLetter('R', "op", 1), 'H');
    EXPECT_EQ(StNlMovementLetter('Z', "st", 1), '\0') << "only with the second stock set";
}

// The split of a value into material, labour, overhead and out-work legs.
TEST_P(StockPosting, ASplitPostsEachCostElement)
{
    item("SPL", {});
    StockRec rec = stock("SPL");
    struct Case {
        double total, labour, overhead, out_work;
        std::map<std::string, double> expected;
    } cases[] = {
        {100, 30, 20, 10, {{"5000", 40}, {"5100", 30}, {"5200", 20}, {"5300", 10}}},
        // Material below zero is taken by the first element that stays positive.
        {50, 60, 10, 0, {{"5100", 40}, {"5200", 10}}},
    };
    for (const Case &c : cases) {
        testco::clear_table(stockrows::path(TABLE_STGLTR));
        StMovementArea &a = StockSettingsBlock()->movement;
        a.value = c.total, a.value_labour = c.labour, a.value_overhead = c.overhead, a.value_subcontract = c.out_work;
        StMovementPosting posting{};
        fieldtext::copy(posting.description, "works");
        fieldtext::copy(posting.reference, "WO1");
        fieldtext::copy(posting.date, "15/12/26");
        ASSERT_EQ(StSplitPosting("5000", "5100", "5200", "5300", 1, 'B', &posting, StockSettingsBlock(), &rec), 1);
        EXPECT_EQ(by_account(TABLE_STGLTR), c.expected) << c.total;
    }
}

// The lines of a transfer file written so far.
std::vector<std::string> lines_of(FILE *file)
{
    std::vector<std::string> lines;
    std::rewind(file);
    char buffer[1024];
    while (std::fgets(buffer, sizeof buffer, file)) lines.emplace_back(buffer);
    return lines;
}

// A project issue: the nominal pair from the stock account to the
// project's account (the item's, as the project takes no posting here), its
// project line, and leg 2 on that account; a negative quantity reverses the
// transfer.
TEST_P(StockPosting, AProjectIssueWritesItsTransferPairAndProjectLine)
{
    testco::set_key("PR_INSTAL", "YES");
    testco::set_key("STNLMOVTYP", "D");
    testco::set_key("STNLSTIACC", "7000");
    item("PRJ", {});
    StPostingContext &c = project_context(2);
    c.nl_file = std::tmpfile();
    c.project_file = std::tmpfile();
    ASSERT_TRUE(c.nl_file && c.project_file);
    post('J', "st", "PRJ", 50, 1, 0);
    c.quantity = -2;
    post('J', "st", "PRJ", 50, 1, 0);
    const std::vector<std::string> nl = lines_of(c.nl_file), pr = lines_of(c.project_file);
    ASSERT_EQ(nl.size(), 4u);
    auto account = [](const std::string &l) { return fieldtext::trimmed(l.substr(0, 16).c_str()); };
    auto amount = [](const std::string &l) { return std::atof(l.substr(54, 20).c_str()); };
    EXPECT_EQ(account(nl[0]), "1000-??");
    EXPECT_EQ(amount(nl[0]), -50);
    EXPECT_EQ(account(nl[1]), "7000");
    EXPECT_EQ(amount(nl[1]), 50);
    EXPECT_NE(nl[1].find("MAT-01"), std::string::npos) << "the debit line names project and expense";
    EXPECT_EQ(amount(nl[2]), 50) << "reversed";
    EXPECT_EQ(amount(nl[3]), -50);
    ASSERT_EQ(pr.size(), 2u);
    EXPECT_EQ(pr[0].compare(0, 2, "P1"), 0);
    EXPECT_NE(pr[0].find("ST"), std::string::npos);
    EXPECT_EQ(legs(TABLE_STNLMOV),
              (std::vector<Leg>{{"1000-??", -50}, {"7000", 50}, {"1000-??", -50}, {"7000", 50}}));
    std::fclose(c.nl_file);
    std::fclose(c.project_file);
    StPostingContextReset();
}

// The transfer lines of a project issue exist exactly when the issue does:
// kept, the nominal pair and the project line are in their files; refused
// (no project file to write to) or killed before its commit, no line is in
// either file and the layer is as it was; the rerun writes them once.
TEST_P(StockPosting, AProjectIssuesTransferLinesAreWrittenOnlyWhenItIsKept)
{
    testco::set_key("PR_INSTAL", "YES");
    testco::set_key("STNLMOVTYP", "D");
    testco::set_key("STNLSTIACC", "7000");
    item("PJT", {{"000001", 10, 5, "B1"}});
    const std::string nl_path = root_.file("nl.txt"), pr_path = root_.file("pr.txt");
    // The issue of 2 (at 5, 10 in all) with the files open for it: issued.
    auto issue = [&](bool with_project_file) {
        StPostingContext &c = project_context(2);
        c.nl_file = std::fopen(nl_path.c_str(), "a");
        c.project_file = with_project_file ? std::fopen(pr_path.c_str(), "a") : nullptr;
        const double issued = out('J', "PJT", 2);
        for (FILE *f : {c.nl_file, c.project_file})
            if (f) std::fclose(f);
        StPostingContextReset();
        return issued;
    };
    auto lines = [](const std::string &path) {
        std::string text = testco::file_text(path);
        return static_cast<long>(std::count(text.begin(), text.end(), '\n'));
    };
    EXPECT_EQ(issue(false), 0) << "refused: no project file";
    EXPECT_EQ(lines(nl_path), 0) << "no nominal pair of an issue undone";
    EXPECT_EQ(layer_free("PJT", "000001"), 10);

    FileCloseAllSlots();
    const int status = testco::status_of_child("ORDFEED_TEST_KILL_IN_GOODS_OUT", "1", [&] { return issue(true) == 2; });
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    EXPECT_EQ(lines(nl_path), 0) << "killed before its commit";
    EXPECT_EQ(lines(pr_path), 0);
    EXPECT_EQ(layer_free("PJT", "000001"), 10);

    EXPECT_EQ(issue(true), 2) << "the rerun";
    EXPECT_EQ(lines(nl_path), 2) << "the pair, once";
    EXPECT_EQ(lines(pr_path), 1) << "the project line, once";
    EXPECT_NE(testco::file_text(nl_path).find("MAT-01"), std::string::npos);
    EXPECT_EQ(layer_free("PJT", "000001"), 8);
}

// A purchase receipt matched with its receipt row of "povhst.m": 10 ordered
// at 5.00 USD, costed at 2.00 a unit when ordered at 2 USD to the pound,
// received at 2.5: the price variance is (5 / 2 - 2) x 10 = 5.00, the
// exchange variance (5 / 2.5 - 5 / 2) x 10 = -5.00, and the rest of the
// receipt's -20.00 contra, -20 - 5 + 5 = -20.00, goes on A14; the row keeps
// all three and the order line's standard value. A receipt without a row
// posts its contra whole. All legs are rows of one kind.
TEST_P(StockPosting, APurchaseReceiptPostsItsPriceVariancesFromItsReceiptRow)
{
    testco::set_key("STNLMOVTYP", "N");
    testco::set_key("STNLPPVACC", "5500");
    testco::set_key("STNLPEVACC", "5600");
    item("PPV", {});
    const int sh = dbi_open(stockrows::path(TABLE_STOCK).c_str(), DBI_MODE_UPDATE, 0, 1);
    ASSERT_GE(sh, 0);
    ASSERT_EQ(DBUpdate(sh, 0, "standard_cost = 2", "rtrim(product) = 'PPV'"), NOERROR);
    dbi_close(sh, 0);
    testco::seed_rows("[povhst.m]\norder_no,line_no,sequence,row_type,currency,rate_operator,order_cost,"
                      "valuation_rate,order_price,receipt_ref,received_qty,receipt_rate\n"
                      "PO00000001,0001,0001,ORD,USD,/,2,2,5,,0,0\n"
                      "PO00000001,0001,0002,REC,USD,/,2,2,5,GRN1,10,2.5\n");
    testco::seed_rows("[podet.m]\norder_no,line_no\nPO00000001,0001\n");
    StPostingContext &c = *StPostingContextGet();
    fieldtext::copy(c.order_number, "PO00000001");
    fieldtext::copy(c.line_number, "0001");
    const struct {
        const char *reference;
        std::map<std::string, double> legs;
    } cases[] = {
        {"GRN1", {{"1000-??", 20}, {"5500", 5}, {"5600", -5}, {"2100", -20}}},
        {"GRN9", {{"1000-??", 20}, {"2100", -20}}},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.reference);
        testco::clear_table(stockrows::path(TABLE_STNLMOV));
        StockRec rec = stock("PPV");
        StockSettingsBlock()->movement.value = 20;
        ASSERT_EQ(StPostMovementRows('G', "po", &rec, k.reference, "receipt", "15/12/26", 0, StockSettingsBlock(), "",
                                     0),
                  1);
        EXPECT_EQ(by_account(TABLE_STNLMOV), k.legs) << "every leg with the stock leg";
    }
    PovhstRec row;
    std::memset(&row, 0, sizeof row);
    char key[POVHST_M_KEY1_LEN + 1];
    ASSERT_TRUE(testco::row_exists(stockrows::path(TABLE_POVHST), PovhstRecKey1(key, "PO00000001", "0001", "0002"),
                                   &row, sizeof row));
    EXPECT_DOUBLE_EQ(row.receipt_price_var, 5);
    EXPECT_DOUBLE_EQ(row.receipt_exch_var, -5);
    EXPECT_DOUBLE_EQ(row.remaining_value, -20);
    EXPECT_DOUBLE_EQ(row.standard_value, 2) << "the item's cost, one stock unit an order unit";
    StPostingContextReset();
}

// A service movement 'a' splits its contra over the item's cost-element set
// S1 (an extension of the account set) as ledger rows.
TEST_P(StockPosting, AServiceMovementSplitsItsContraOverTheItemsSet)
{
    projects_.install({"DA0403"});
    ResetRunState();
    configure();
    testco::set_key("STNLMOVTYP", "a");
    testco::seed_rows("[stnlrfx.m]\nkey_text,wo_rework_mat,wo_rework_lab\nN01,5000,5100\n");
    item("SRV", {});
    StMovementArea &a = StockSettingsBlock()->movement;
    a.value_labour = 30;
    a.value_overhead = a.value_subcontract = 0;
    post('a', "st", "SRV", 100, 1, 0);
    EXPECT_EQ(by_account(TABLE_STGLTR), (std::map<std::string, double>{{"1000-??", -100}, {"5000", 70}, {"5100", 30}}));
}

// A works order's item account set: the order, its item and the item's set
// each found, else the set stays all '0', its accounts sixteen zeros.
TEST_P(StockPosting, AWorksOrdersItemGivesItsAccountSetOrZeros)
{
    item("FG", {});
    testco::seed_rows("[stock.m]\nwarehouse,product,nominal_cat_1\nW1,NOSET,N99\n");
    testco::seed_rows("[bmwoh.m]\norder_ref,stock_key\nWO1,W1FG\nWO2,W1GONE\nWO3,W1NOSET\n");
    const std::string zeros(16, '0');
    const struct {
        const char *reference, *account_00, *account_12;
    } kCases[] = {
        {"WO1", "1000-??", "4000"},
        {"WO9", zeros.c_str(), zeros.c_str()},   // no such order
        {"WO2", zeros.c_str(), zeros.c_str()},   // its item is not on file
        {"WO3", zeros.c_str(), zeros.c_str()},   // its item's set is not on file
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.reference);
        StItemAccounts set;
        StBomItemAccountSet(c.reference, &set.row, &set.ext);
        EXPECT_EQ(std::string(StItemAccount(&set, 0)), c.account_00);
        EXPECT_EQ(std::string(StItemAccount(&set, 12)), c.account_12);
        EXPECT_EQ(std::string(StItemSetAccount(&set, 0, 0)), std::string(c.account_00) == zeros ? zeros : "");
    }
}

TEST(StockBinLotFilter, ModesAndClauses)
{
    char clause[ST_BIN_LOT_CLAUSE_SIZE];
    EXPECT_EQ(StBinLotFilterSet("B12", ""), 1);
    EXPECT_EQ(StBinLotFilterClause(clause), 1);
    EXPECT_STREQ(clause, "bin_number = 'B12'");
    StBinLotFilterSet("B12", "L7");
    StBinLotFilterClause(clause);
    EXPECT_STREQ(clause, "bin_number = 'B12' and lot_number = 'L7'");
    StBinLotFilterSet("", "L7");
    StBinLotFilterClause(clause);
    EXPECT_STREQ(clause, "lot_number = 'L7'");
    StBinLotFilterSet("O'B", "");
    StBinLotFilterClause(clause);
    EXPECT_STREQ(clause, "bin_number = 'O''B'") << "a quote is doubled, never closes the text";
    EXPECT_EQ(StBinLotFilterSet("", ""), 0);
    EXPECT_EQ(StBinLotFilterIsSet(), 0);
    EXPECT_EQ(StBinLotFilterClause(clause), 0);
    EXPECT_STREQ(clause, "");
    EXPECT_EQ(StBinLotFilter(9, nullptr, nullptr, nullptr), 1);
    StBinLotFilterSet("X", "");
    EXPECT_EQ(StBinLotFilterReset(), 0);
    EXPECT_EQ(StBinLotFilterIsSet(), 0);
}

// A hostile bin text selects exactly the layers of that bin on the layer
// table itself, on both backends.
TEST_P(StockPosting, ABinFilterWithQuotesSelectsOnlyItsBin)
{
    item("QTE", {{"000001", 5, 2, "O'B"}, {"000002", 5, 2, "X'or'1'='1"}, {"000003", 5, 2, "PLAIN"}});
    const int h = dbi_open(stockrows::path(TABLE_STQUE).c_str(), DBI_MODE_ENQUIRY, 0, 1);
    ASSERT_GE(h, 0);
    char clause[ST_BIN_LOT_CLAUSE_SIZE];
    for (const char *bin : {"O'B", "X'or'1'='1", "a';drop--"}) {
        SCOPED_TRACE(bin);
        StBinLotFilterSet(bin, "");
        StBinLotLayerClause(clause);
        EXPECT_EQ(DBCountRows(h, clause), std::strncmp(bin, "a'", 2) == 0 ? 0 : 1);
    }
    dbi_close(h, 0);
}

// Goods out of 15 from layers of 10 at 2 and 10 at 3: the layers lowered in
// order, and the movement's value posted with it (20 + 15).
TEST_P(StockPosting, GoodsOutIssuesAndPostsInOneGo)
{
    item("GO", {{"000001", 10, 2, "B1"}, {"000002", 10, 3, "B1"}});
    EXPECT_EQ(out('S', "GO", 15), 15);
    EXPECT_EQ(layer_free("GO", "000001"), 0);
    EXPECT_EQ(layer_free("GO", "000002"), 5);
    EXPECT_EQ(+stock("GO").qty_in_stock, 5);
    EXPECT_EQ(by_account(TABLE_STNLMOV), (std::map<std::string, double>{{"1000-??", -35}, {"4000", 35}}));
    // Refused before anything moves.
    EXPECT_EQ(out('S', "GO", 0), 0);
    EXPECT_GE(scr_log_find("the quantity to issue must be more than nothing", 0), 0);
    EXPECT_EQ(out('Q', "GO", 1), 0);
    EXPECT_GE(scr_log_find("cannot take goods out of stock", 0), 0);
    EXPECT_EQ(legs(TABLE_STNLMOV).size(), 2u);
}

// A posting that cannot be written undoes its issue, and the run log says
// which item was left as it was.
TEST_P(StockPosting, AnIssueWhosePostingFailsIsUndoneAndLogged)
{
    item("NOP", {{"000001", 10, 2, "B1"}});
    FileCloseAllSlots();
    ASSERT_EQ(dbi_drop(stockrows::path(TABLE_STNLMOV).c_str(), 0, 0), NOERROR);
    const long from = testco::run_log_size();
    EXPECT_EQ(out('S', "NOP", 4), 0);
    EXPECT_EQ(layer_free("NOP", "000001"), 10);
    EXPECT_EQ(+stock("NOP").qty_in_stock, 10);
    const std::string log = testco::run_log_since(from);
    EXPECT_NE(log.find("stnlmov.m"), std::string::npos) << log;
    EXPECT_NE(log.find("W1NOP: the issue was undone"), std::string::npos) << log;
}

// Another session holds the whole layer table for a while (a maintenance
// job on the server, say): the issue's reads time out as busy, and the issue
// waits and is made once, instead of finding no layers and issuing nothing.
TEST_P(StockPosting, AnIssueWaitsOutABusyLayerTable)
{
    if (!pg()) GTEST_SKIP() << "a table lock of the server's own";
    item("BSY", {{"000001", 10, 2, "B1"}});
    FileCloseAllSlots();
    dbi_disconnect();
    setenv("ORDFEED_DB_BUSY_MS", "200", 1);
    const std::string dsn = testco::shell_quote(testco::dsn_of_database(database_));
    const std::string schema = testco::setting_of(company_ + "/" DBI_SETTINGS_FILE, "schema");
    FILE *holder = popen(("psql -X -q -d " + dsn + " -c 'BEGIN; LOCK TABLE " + schema +
                          ".st_stque_m IN ACCESS EXCLUSIVE MODE; SELECT pg_sleep(3); COMMIT;' >/dev/null 2>&1")
                             .c_str(),
                         "w");
    ASSERT_NE(holder, nullptr);
    const std::string held = "SELECT count(*) FROM pg_locks l JOIN pg_class c ON c.oid = l.relation WHERE "
                             "c.relname = 'st_stque_m' AND l.mode = 'AccessExclusiveLock' AND l.granted";
    bool locked = false;
    for (int i = 0; i < 200 && !locked; ++i) {
        locked = testco::psql_answer(testco::dsn_of_database(database_), held) == "1";
        if (!locked) usleep(20000);
    }
    ASSERT_TRUE(locked) << "the other session never held the table";
    const long from = testco::run_log_size();
    EXPECT_EQ(out('S', "BSY", 4), 4) << told() << testco::run_log_since(from);
    pclose(holder);
    unsetenv("ORDFEED_DB_BUSY_MS");
    EXPECT_EQ(layer_free("BSY", "000001"), 6);
    EXPECT_EQ(by_account(TABLE_STNLMOV)["4000"], 8) << "posted once";
    EXPECT_GE(testco::run_log_count(from, "in use by another process"), 1) << testco::run_log_since(from);
}

// A purchase issue from a warehouse kept in another currency is refused
// before anything moves; from stock control it goes on.
TEST_P(StockPosting, AWarehouseInAnotherCurrencyRefusesPurchaseIssues)
{
    projects_.install({"DA0398"});
    ResetRunState();
    configure();
    testco::set_key("BASECURR", "GBP");
    testco::seed_rows("[stkwh.m]\nwarehouse,description\nW1,Export\n[stkwhmt.m]\nkey_text,currency\nW1,USD\n");
    item("CUR", {{"000001", 10, 2, "B1"}});
    StockRec rec = stock("CUR");
    StIssueRequest r = stockissue::request('D', &rec, 2, "PO1");
    std::snprintf(r.module, sizeof r.module, "po");
    EXPECT_EQ(StIssueStock(&r), 0);
    EXPECT_GE(scr_log_find("kept in another currency", 0), 0);
    EXPECT_EQ(layer_free("CUR", "000001"), 10);
    EXPECT_EQ(out('D', "CUR", 2), 2);
}

// A kill with the issue and its postings written but not kept leaves
// neither; the rerun issues once and posts once.
TEST_P(StockPosting, AKilledGoodsOutLeavesNothingAndRunsAgain)
{
    item("KIL", {{"000001", 10, 2, "B1"}});
    FileCloseAllSlots();
    for (const char *hook : {"ORDFEED_TEST_KILL_IN_GOODS_OUT", "ORDFEED_TEST_KILL_IN_ISSUE"}) {
        SCOPED_TRACE(hook);
        const int status = testco::status_of_child(hook, "1", [&] { return out('S', "KIL", 4) == 4; });
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        EXPECT_EQ(layer_free("KIL", "000001"), 10);
        EXPECT_TRUE(legs(TABLE_STNLMOV).empty()) << "no posting without its issue";
    }
    EXPECT_EQ(out('S', "KIL", 4), 4);
    EXPECT_EQ(layer_free("KIL", "000001"), 6);
    EXPECT_EQ(by_account(TABLE_STNLMOV), (std::map<std::string, double>{{"1000-??", -8}, {"4000", 8}}));
}

// The layer's rewrite refused by the database (a trigger stands for any
// failed write): the issue is undone with its memo and history, named in the
// run log, instead of kept as an issue of nothing.
TEST_P(StockPosting, ARefusedLayerRewriteUndoesTheIssue)
{
    item("REF", {{"000001", 10, 2, "B1"}});
    const std::vector<std::string> refuse =
        pg() ? std::vector<std::string>{"CREATE FUNCTION refuse_layer() RETURNS trigger LANGUAGE plpgsql AS "
                                        "$$BEGIN RAISE EXCEPTION 'refused'; END$$",
                                        "CREATE TRIGGER refuse_layer BEFORE UPDATE ON st_stque_m FOR EACH ROW "
                                        "EXECUTE FUNCTION refuse_layer()"}
             // A trigger's own refusal reads as a duplicate (tried again): a
             // write to a table gone is a plain failure.
             : std::vector<std::string>{"CREATE TABLE refuse_gone(x)",
                                        "CREATE TRIGGER refuse_layer BEFORE UPDATE ON st_stque_m "
                                        "BEGIN INSERT INTO refuse_gone VALUES(1); END",
                                        "DROP TABLE refuse_gone"};
    for (const std::string &statement : refuse) {
        DBStmt st = 0;
        ASSERT_EQ(DBAllocStmt(&st), 0);
        ASSERT_EQ(DBPrepare(st, statement.c_str(), 0), 0) << statement;
        ASSERT_EQ(DBExecute(st), 0) << statement;
        DBFreeResults(st);
    }
    const long from = testco::run_log_size();
    const long memos = stockrows::row_count(TABLE_STMEM), history = stockrows::row_count(TABLE_STKHST);
    EXPECT_EQ(out('S', "REF", 4), 0);
    EXPECT_EQ(layer_free("REF", "000001"), 10);
    EXPECT_EQ(+stock("REF").qty_in_stock, 10);
    EXPECT_EQ(stockrows::row_count(TABLE_STMEM), memos) << "no memo of an issue undone";
    EXPECT_EQ(stockrows::row_count(TABLE_STKHST), history) << "no history of an issue undone";
    EXPECT_TRUE(legs(TABLE_STNLMOV).empty());
    EXPECT_EQ(testco::run_log_count(from, "the issue was undone"), 1) << testco::run_log_since(from);
}

// Two processes issuing from one item's layers at once: never more than
// there was, no layer below zero, and one pair of legs per issue made.
TEST_P(StockPosting, TwoProcessesIssuingAtOnceKeepLayersAndPostingsRight)
{
    item("TWO", {{"000001", 5, 2, "B1"}, {"000002", 5, 2, "B1"}});
    FileCloseAllSlots();
    dbi_disconnect();
    std::vector<testco::LineWriter> writers;
    for (int p = 0; p < 2; ++p)
        writers.push_back(testco::spawn_line_writer([&](int fd) {
            // Waits as a run has them: without any, the bounded retries of
            // a process that meets the other's layers could all be spent
            // while the other is still at its issue, on a slow machine.
            testco::ShortLockWaits waits;
            // The file operations of an issue that comes back short, from
            // the trace each process keeps in its own debug log.
            setenv("POP_FILE", "2", 1);
            FileTraceMode(-1);
            const std::string trace = "deb" + std::to_string(getpid()) + ".log";
            for (int i = 0; i < 4; ++i) {
                scr_log_clear();
                const long from = testco::file_size(trace);
                const double issued = out('S', "TWO", 2);
                std::string line = std::to_string(issued) + told();
                if (issued < 2) {
                    // Its end is enough: the waits before it repeat.
                    const std::string ops = testco::file_text_since(trace, from);
                    line += " trace: " + (ops.size() > 4000 ? "..." + ops.substr(ops.size() - 4000) : ops);
                }
                std::replace(line.begin(), line.end(), '\n', '|');
                testco::write_text(fd, line + "\n");
            }
            DebugLogFile('C');
            std::remove(trace.c_str());
            return 0;
        }));
    double issued = 0;
    int issues = 0;
    std::string each;
    for (const std::string &line : testco::drain_all(writers)) {
        issued += std::atof(line.c_str());
        issues += std::atof(line.c_str()) > 0;
        each += line + "; ";
    }
    EXPECT_EQ(issued, 10) << "all of it, once; each issue: " << each << "\n" << testco::run_log();
    EXPECT_EQ(layer_free("TWO", "000001") + layer_free("TWO", "000002"), 0);
    EXPECT_EQ(+stock("TWO").qty_in_stock, 0);
    EXPECT_EQ(legs(TABLE_STNLMOV).size(), 2u * issues);
    EXPECT_EQ(by_account(TABLE_STNLMOV)["4000"], 20);
}

// Two processes taking turns, each issuing once the other's issue is kept:
// every issue sees what the other took and issues in full.
TEST_P(StockPosting, TwoProcessesTakingTurnsEachSeeWhatTheOtherTook)
{
    item("TRN", {{"000001", 5, 2, "B1"}, {"000002", 5, 2, "B1"}});
    FileCloseAllSlots();
    dbi_disconnect();
    int turn[2][2];  // a byte on turn[p] lets process p issue next
    ASSERT_EQ(pipe(turn[0]), 0);
    ASSERT_EQ(pipe(turn[1]), 0);
    std::vector<testco::LineWriter> writers;
    for (int p = 0; p < 2; ++p)
        writers.push_back(testco::spawn_line_writer([&, p](int fd) {
            char go;
            for (int i = 0; i < (p == 0 ? 3 : 2); ++i) {
                if (read(turn[p][0], &go, 1) != 1) return 1;
                scr_log_clear();
                testco::write_text(fd, std::to_string(out('S', "TRN", 2)) + told() + "\n");
                if (!testco::write_text(turn[1 - p][1], "x")) return 1;
            }
            return 0;
        }));
    ASSERT_TRUE(testco::write_text(turn[0][1], "x"));
    std::string each;
    double issued = 0;
    for (const std::string &line : testco::drain_all(writers)) {
        issued += std::atof(line.c_str());
        each += line + "; ";
    }
    for (auto &ends : turn) {
        close(ends[0]);
        close(ends[1]);
    }
    EXPECT_EQ(issued, 10) << each << "\n" << testco::run_log();
    EXPECT_EQ(layer_free("TRN", "000001") + layer_free("TRN", "000002"), 0);
    EXPECT_EQ(+stock("TRN").qty_in_stock, 0);
}

// A chosen take above what the layer holds takes only what it holds, and
// the layer never goes below zero.
TEST_P(StockPosting, AChosenTakeAboveTheLayerTakesOnlyWhatItHolds)
{
    item("CAP", {{"000001", 3, 2, "B1"}, {"000002", 10, 2, "B1"}});
    StockRec rec = stock("CAP");
    StIssueRequest r = stockissue::request('D', &rec, 8);
    StChosenLayer rows[2] = {{"", 6, 0}, {"", 2, 0}};
    fieldtext::copy(rows[0].layer_key, stockrows::layer_key("W1", "CAP", "000001").c_str());
    fieldtext::copy(rows[1].layer_key, stockrows::layer_key("W1", "CAP", "000002").c_str());
    EXPECT_EQ(PcIssueChosenLayers(&r, rows, 2), 5) << "3 from the first, 2 from the second";
    EXPECT_GE(scr_log_find("holds less than was chosen", 0), 0);
    EXPECT_EQ(layer_free("CAP", "000001"), 0);
    EXPECT_EQ(layer_free("CAP", "000002"), 8);
    EXPECT_EQ(+stock("CAP").qty_in_stock, 8);
}

// The operator's choice, headless: two layers marked on the browse give 8,
// more than the 3 asked, so they are amended on "batch_select", where a
// total above the need is refused and the entry stays.
TEST_P(StockPosting, TheOperatorChoosesTheLayersOnThePageScreen)
{
    testco::set_key("POBATCHSEL", "NO");
    item("MAN", {{"000001", 4, 2, "B1"}, {"000002", 4, 3, "B2"}, {"000003", 4, 5, "B3"}});
    // 'R' of an item without batch details forces the choice by hand; the
    // layers are offered newest first.
    scr_script_push("SPACE,DOWN,SPACE,F9,F9,=4,=4,F9,RETURN,=1,=2,F9");
    EXPECT_EQ(out('R', "MAN", 3), 3);
    EXPECT_GE(scr_log_find("More is chosen than is needed", 0), 0) << "8 is more than the 3 asked";
    EXPECT_GE(scr_log_find("The quantities chosen add up to 8", 0), 0) << "amended to 8 again: refused";
    EXPECT_EQ(layer_free("MAN", "000003"), 3);
    EXPECT_EQ(layer_free("MAN", "000002"), 2);
    EXPECT_EQ(layer_free("MAN", "000001"), 4);
    // F1 asks how to choose; F1 there asks whether to abandon the return:
    // F9 abandons it.
    scr_script_push("F1,F1,F9");
    StockRec rec;
    EXPECT_EQ(out('R', "MAN", 1, &rec), 0);
    EXPECT_GE(scr_log_find("Abandon this return?", 0), 0);
    EXPECT_EQ(+stock("MAN").qty_in_stock, 9);
    // Nobody left to choose: nothing issued at once, the return abandoned.
    EXPECT_EQ(out('R', "MAN", 1, &rec), 0);
    EXPECT_EQ(+stock("MAN").qty_in_stock, 9);
}

// With batch details (STBATINFO) the operator is asked how to choose: F4
// automatically, F8 on the page screen, F1 issues nothing.
TEST_P(StockPosting, TheOperatorIsAskedHowToChooseBatches)
{
    testco::set_key("STBATINFO", "YES");
    item("ASK", {{"000001", 4, 2, "B1"}, {"000002", 4, 2, "B2"}});
    testco::seed_rows("[stock.m]\nwarehouse,product,qty_in_stock,batch_control,nominal_cat_1\nW1,ASK,8,Y,N01\n");
    struct Case {
        const char *keys;
        double issued, left_1, left_2;
    } cases[] = {
        {"F1", 0, 4, 4},
        {"F4", 1, 3, 4},            // first in, first out
        {"F8,DOWN,F9,F9", 1, 3, 3},   // the second layer, by hand: only the 1 needed of its 4
    };
    for (const Case &c : cases) {
        scr_script_push(c.keys);
        EXPECT_EQ(out('D', "ASK", 1), c.issued) << c.keys;
        EXPECT_EQ(layer_free("ASK", "000001"), c.left_1) << c.keys;
        EXPECT_EQ(layer_free("ASK", "000002"), c.left_2) << c.keys;
    }
    EXPECT_GE(scr_log_find("Choose the batches to issue?", 0), 0);
}

// A layer the bin filter leaves out is not offered on the page screen.
TEST_P(StockPosting, ThePageScreenOffersOnlyTheFilteredBin)
{
    testco::set_key("POBATCHSEL", "NO");
    item("FLT", {{"000001", 4, 2, "O'B"}, {"000002", 4, 3, "PLAIN"}});
    StBinLotFilterSet("O'B", "");
    scr_script_push("F9,F9");
    EXPECT_EQ(out('R', "FLT", 2), 2);
    EXPECT_EQ(layer_free("FLT", "000001"), 2) << "the only row offered";
    EXPECT_EQ(layer_free("FLT", "000002"), 4);
}

// The browse columns of a layer: a date index shows its day as a date, or
// nothing for day 0; a layer without a receipt time shows none.
TEST_P(StockPosting, LayerBrowseColumnsShowTheirTexts)
{
    StqueRec layer = stocklayers::new_layer(4, "");
    const std::string day = fieldtext::printed("%06d", datchk("15/12/26"));
    fieldtext::copy(layer.expiry_index, (stockrows::stock_key("W1", "COL") + day).c_str());
    fieldtext::copy(layer.sell_by_index, (stockrows::stock_key("W1", "COL") + "000000").c_str());
    char out[64];
    PcBrowseExpiryColumn(out, reinterpret_cast<const char *>(&layer));
    EXPECT_STREQ(out, "15/12/26");
    PcBrowseSellByColumn(out, reinterpret_cast<const char *>(&layer));
    EXPECT_STREQ(out, "");
    PcBrowseBatchColumn(out, reinterpret_cast<const char *>(&layer));
    EXPECT_STREQ(out, "B1");
    PcLayerTime(out, stockrows::layer_key("W1", "COL", "000001").c_str());
    EXPECT_STREQ(out, "");
}

// Searches in a layer browse: by batch forward from the current layer and
// round to the first, passing over layers the filter hides; by lot and
// pallet (typed texts escaped), two layers restricting the issuable ones.
TEST_P(StockPosting, LayerSearchesFindOfferedLayers)
{
    item("SRC", {{"000001", 4, 2, "B1"}, {"000002", 4, 2, "B1"}, {"000003", 4, 2, "B1"}});
    for (const char *seq : {"000001", "000002", "000003"}) {
        const std::string key = stockrows::layer_key("W1", "SRC", seq);
        testco::seed_rows("[stque.m]\nwarehouse,product,sequence_number,total_quantity,quantity_free,batch\nW1,SRC," +
                          std::string(seq) + "," + (seq[5] == '2' ? "0,0," : "4,4,") + "BA" + seq[5] + "\n");
    }
    testco::seed_rows("[stquea.m]\nkey_text,lotno,pallet_number\n" +
                      testco::seed_value(stockrows::layer_key("W1", "SRC", "000001")) + ",L'1,P'1\n" +
                      testco::seed_value(stockrows::layer_key("W1", "SRC", "000003")) + ",L'1,P'1\n");
    StSelectState &state = *StSelectStateGet();
    state.decimals = 2;
    state.active_filter = IsLayerIssuable;
    StqueRec row;
    ASSERT_TRUE(testco::row_exists(stockrows::path(TABLE_STQUE), stockrows::layer_key("W1", "SRC", "000001").c_str(),
                                   &row, sizeof row));
    auto seq_of = [&] { return std::string(row.sequence_number, 6); };
    struct Step {
        const char *keys, *expected;
    } steps[] = {
        {"=BA3,F9", "000003"},   // forward
        {"=BA1,F9", "000001"},   // round to the first
        {"=BA2,F9", "000001"},   // hidden by the filter (nothing in it)
        {"=ZZ,F9", "000001"},    // nothing found: where it was
        {"=BA3,F1", "000001"},   // F1 looks for nothing
    };
    for (const Step &s : steps) {
        scr_script_push(s.keys);
        PcSearchLayerByCode("browse_search", 'B', reinterpret_cast<char *>(&row));
        EXPECT_EQ(seq_of(), s.expected) << s.keys;
    }
    StqueRec found;
    scr_script_push("=L'1,=P'1,F9,RETURN");
    EXPECT_EQ(PcSearchPallet(reinterpret_cast<char *>(&row), reinterpret_cast<char *>(&found)), 2);
    EXPECT_EQ(std::string(found.sequence_number, 6), "000001");
    EXPECT_EQ(state.pallet_restricted, 1);
    StqueRec other = row;
    fieldtext::copy(other.sequence_number, "000004");
    EXPECT_EQ(IsLayerIssuable(&other), 0) << "another pallet is not offered now";
    scr_script_push("=L'1,=X' or 'a'='a,F9,RETURN");
    EXPECT_EQ(PcSearchPallet(reinterpret_cast<char *>(&row), reinterpret_cast<char *>(&found)), 0);
    EXPECT_GE(scr_log_find("No layer of lot L'1 and pallet X' or 'a'='a", 0), 0);
    EXPECT_EQ(state.pallet_restricted, 0) << "a new search lifts the restriction";
    state.active_filter = nullptr;
}

// A movement linked to a ledger document: each line of the nominal pair is
// followed by its LINK line (the credit's closing "C", the debit's with the
// link references), and the document's totals rise by the amount: 100 + 50
// each, its date the later 15/12/26.
TEST_P(StockPosting, ALinkedProjectIssueWritesLinkLinesAndRaisesItsDocument)
{
    testco::set_key("PR_INSTAL", "YES");
    testco::set_key("STNLMOVTYP", "D");
    testco::set_key("STNLSTIACC", "7000");
    testco::seed_rows("[nldoch.m]\ncompany,document_number,base_debit,base_credit,line_counter,status,date_1\n"
                      "company,DOC1,100,100,0002,L,10/12/26\n");
    item("LNK", {});
    StDocumentLink &link = StockSettingsBlock()->movement.link;
    link.linked = 1;
    fieldtext::copy(link.document, "DOC1");
    fieldtext::copy(link.type, "JNL");
    fieldtext::copy(link.code_1, "AB");
    fieldtext::copy(link.code_2, "CD");
    const char *refs[5] = {"R1", "R2", "R3", "R4", "R5"};
    for (int i = 0; i < 5; ++i) fieldtext::copy(link.references[i], refs[i]);
    StPostingContext &c = project_context(2);
    c.nl_file = std::tmpfile();
    c.project_file = std::tmpfile();
    ASSERT_TRUE(c.nl_file && c.project_file);
    post('J', "st", "LNK", 50, 1, 0);
    const std::vector<std::string> nl = lines_of(c.nl_file);
    ASSERT_EQ(nl.size(), 4u);
    const std::string head = " LINKDOC1           JNL AB CD ";
    EXPECT_EQ(nl[1], head + std::string(50, ' ') + "C\n");
    EXPECT_EQ(nl[3], head + "R1        R2        R3        R4        R5         \n");
    EXPECT_EQ(nl[0].compare(0, 16, "1000-??         "), 0) << "the credit line before its LINK line";
    NldochRec doc;
    char key[FILE_KEY_LEN + 1];
    ASSERT_TRUE(testco::row_exists(testco::table_path(TABLE_NLDOCH), NldochRecKey1(key, "company", "DOC1"), &doc,
                                   sizeof doc));
    EXPECT_DOUBLE_EQ(doc.base_debit, 150);
    EXPECT_DOUBLE_EQ(doc.base_credit, 150);
    EXPECT_EQ(fieldtext::trimmed(doc.date_1), "15/12/26");
    std::fclose(c.nl_file);
    std::fclose(c.project_file);
    StPostingContextReset();
}

// A document's totals take the amount's magnitude at two decimals; a
// document still at line "0001" keeps its date, and a later date stays.
TEST_P(StockPosting, ADocumentsTotalsFollowItsLinkedPostings)
{
    struct Case {
        const char *line_counter, *doc_date, *post_date;
        double amount, total;
        const char *date;
    };
    const Case cases[] = {
        {"0003", "10/12/26", "15/12/26", -30.556, 130.56, "15/12/26"},
        {"0001", "10/12/26", "15/12/26", 20, 120, "10/12/26"},
        {"0003", "20/12/26", "15/12/26", 5, 105, "20/12/26"},
    };
    for (const Case &k : cases) {
        testco::seed_rows(
            std::string("[nldoch.m]\ncompany,document_number,base_debit,base_credit,line_counter,status,date_1\n") +
            "company,DOC2,100,100," + k.line_counter + ",L," + k.doc_date + "\n");
        EXPECT_EQ(StUpdateNlDocument("company", "DOC2", k.amount, k.post_date), 1) << k.line_counter << k.doc_date;
        NldochRec doc;
        char key[FILE_KEY_LEN + 1];
        FileCloseAllSlots();
        ASSERT_TRUE(testco::row_exists(testco::table_path(TABLE_NLDOCH), NldochRecKey1(key, "company", "DOC2"),
                                       &doc, sizeof doc));
        EXPECT_DOUBLE_EQ(doc.base_debit, k.total) << k.line_counter << k.doc_date;
        EXPECT_DOUBLE_EQ(doc.base_credit, k.total) << k.line_counter << k.doc_date;
        EXPECT_EQ(fieldtext::trimmed(doc.date_1), k.date) << k.line_counter << k.doc_date;
    }
    EXPECT_EQ(StUpdateNlDocument("company", "NONE", 5, "15/12/26"), 0) << "no such document";
}

// The second stock set's movements post on the item's "scnlref.m" accounts
// (work in progress and contra), else on SCNLWIPACC and SCNLCONACC.
TEST_P(StockPosting, TheSecondStockSetPostsOnItsOwnAccounts)
{
    projects_.install({"DA0553"});
    ResetRunState();
    configure();
    testco::set_key("STNLMOVTYP", "3");
    testco::set_key("SCNLWIPACC", "1700");
    testco::set_key("SCNLCONACC", "1800");
    item("WIP", {});
    post('q', "st", "WIP", 50, 1, 0);
    EXPECT_EQ(by_account(TABLE_STNLMOV), (std::map<std::string, double>{{"1700", -50}, {"1800", 50}}));
    testco::seed_rows("[scnlref.m]\nnominal_code,wip_account,contra_account\nN01,1500,1600\n");
    post('q', "st", "WIP", 20, 1, 0);
    EXPECT_EQ(by_account(TABLE_STNLMOV),
              (std::map<std::string, double>{{"1500", -20}, {"1600", 20}, {"1700", -50}, {"1800", 50}}));
}

// Goods out 'x' under DA0553 is an 'X' on the second stock set: it issues
// from "scque.m" (made on first use with the first set's layout) and writes
// its history to "schst.m"; the first set's layer and history are left as
// they were, and the flag is off afterwards.
TEST_P(StockPosting, AnXIssuesFromTheSecondStockSet)
{
    projects_.install({"DA0553"});
    ResetRunState();
    configure();
    item("SC", {{"000001", 10, 2, ""}});
    StockSettings &s = *StockSettingsBlock();
    s.second_stock_set = 1;
    ASSERT_GE(PcOpenQueueTable(0), 0);
    ASSERT_GE(PcOpenAllocTable(), 0);
    s.second_stock_set = 0;
    StqueRec layer;
    std::memset(&layer, 0, sizeof layer);
    fieldtext::fill(layer.warehouse, "W1");
    fieldtext::fill(layer.product, "SC");
    fieldtext::copy(layer.sequence_number, "000001");
    fieldtext::copy(layer.passed_inspection, "Y");
    layer.total_quantity = layer.quantity_free = 4;
    layer.unit_cost = 5;
    const std::string key = stockrows::layer_key("W1", "SC", "000001");
    FileCloseAllSlots();
    testco::put_row(testco::table_path(TABLE_SCQUE), &layer, sizeof layer, key.c_str());
    EXPECT_EQ(out('x', "SC", 3), 3);
    FileCloseAllSlots();
    StqueRec after;
    ASSERT_TRUE(testco::row_exists(testco::table_path(TABLE_SCQUE), key.c_str(), &after, sizeof after));
    EXPECT_DOUBLE_EQ(after.quantity_free, 1);
    EXPECT_DOUBLE_EQ(after.total_quantity, 1);
    EXPECT_EQ(layer_free("SC", "000001"), 10);
    EXPECT_EQ(stockrows::row_count(TABLE_SCHST), 1);
    EXPECT_EQ(stockrows::row_count(TABLE_STKHST), 0);
    EXPECT_EQ(s.second_stock_set, 0);
}

// Which layers an unattended issue's preset lets through: each set field
// must match the layer's.
TEST_P(StockPosting, APresetNamesTheLayersAnUnattendedIssueMayTake)
{
    struct Case {
        const char *bin, *lot, *passed;
        int fails;
    };
    const Case cases[] = {
        {"", "", "", 0},   {"B1", "", "", 0},   {"B2", "", "", -1},
        {"", "L2", "", -1}, {"", "L1", "Y", 0}, {"", "", "N", -1},
    };
    StqueRec layer;
    std::memset(&layer, 0, sizeof layer);
    fieldtext::copy(layer.bin, "B1");
    fieldtext::copy(layer.lotno, "L1");
    fieldtext::copy(layer.passed_inspection, "Y");
    AutoIssuePreset &p = PcIssueState()->preset;
    for (const Case &k : cases) {
        p = AutoIssuePreset{};
        fieldtext::copy(p.bin, k.bin);
        fieldtext::copy(p.lotno, k.lot);
        fieldtext::copy(p.passed_inspection, k.passed);
        EXPECT_EQ(PcLayerFailsPreset(&layer), k.fails) << k.bin << "/" << k.lot << "/" << k.passed;
    }
    p = AutoIssuePreset{};
}

// The preset's held state and codes against the layer's companion row
// (held stock on): layer 000001 held under S1/R1, 000002 with no row.
TEST_P(StockPosting, APresetsHeldStateAndCodesMustMatchTheLayers)
{
    projects_.install({"DA0545"});
    ResetRunState();
    configure();
    StqueaRec row;
    std::memset(&row, 0, sizeof row);
    fieldtext::pad(row.key_text, stockrows::layer_key("W1", "PS", "000001").c_str(), STQUE_M_KEY1_LEN);
    fieldtext::copy(row.status_code, "S1");
    fieldtext::copy(row.held_reason_code, "R1");
    fieldtext::copy(row.stock_held_flag, "y");
    testco::put_row(testco::table_path(TABLE_STQUEA), &row, sizeof row, row.key_text);
    struct Case {
        const char *sequence, *status, *reason, *held;
        int preset_layer;
        const char *context;
        int fails;
    };
    const Case cases[] = {
        {"000001", "S2", "", "", 0, "st", -1},  {"000001", "S1", "R2", "", 0, "st", -1},
        {"000001", "S1", "R1", "", 1, "ai", 0}, {"000001", "", "", "", 0, "ai", -1},
        {"000001", "", "", "y", 0, "ai", 0},    {"000002", "", "", "y", 0, "ai", -1},
        {"000002", "", "", "n", 0, "ai", 0},    {"000002", "S1", "", "", 0, "ai", -1},
    };
    AutoIssuePreset &p = PcIssueState()->preset;
    for (const Case &k : cases) {
        p = AutoIssuePreset{};
        fieldtext::copy(p.status_code, k.status);
        fieldtext::copy(p.held_reason_code, k.reason);
        fieldtext::copy(p.held_flag, k.held);
        p.preset_layer = k.preset_layer;
        StqueRec layer;
        std::memset(&layer, 0, sizeof layer);
        fieldtext::fill(layer.warehouse, "W1");
        fieldtext::fill(layer.product, "PS");
        fieldtext::copy(layer.sequence_number, k.sequence);
        EXPECT_EQ(PcLayerFailsPresetStatus(&layer, k.context), k.fails)
            << k.sequence << " " << k.status << "/" << k.reason << "/" << k.held << " " << k.context;
    }
    p = AutoIssuePreset{};
}

// An unattended issue takes only layers of the preset's bin, or its preset
// layer alone: 7 from bin B2 takes 5 of 000002 and 2 of 000003; then 10 from
// preset layer 000003 takes the 3 it has left and nothing of 000001.
TEST_P(StockPosting, AnUnattendedIssueFollowsItsPreset)
{
    item("AI", {{"000001", 5, 2, "B1"}, {"000002", 5, 2, "B2"}, {"000003", 5, 2, "B2"}});
    AutoIssuePreset &p = PcIssueState()->preset;
    p = AutoIssuePreset{};
    fieldtext::copy(p.bin, "B2");
    auto issue = [&](double q) {
        StockRec rec = stock("AI");
        StIssueRequest r = stockissue::request('I', &rec, q, "AUTO", "auto issue");
        r.context = "ai";
        return PcIssueFromLayers(&r);
    };
    EXPECT_EQ(issue(7), 7);
    EXPECT_EQ(layer_free("AI", "000001"), 5);
    EXPECT_EQ(layer_free("AI", "000002"), 0);
    EXPECT_EQ(layer_free("AI", "000003"), 3);
    p = AutoIssuePreset{};
    p.preset_layer = 1;
    fieldtext::copy(p.layer_key, stockrows::layer_key("W1", "AI", "000003").c_str());
    EXPECT_EQ(issue(10), 3);
    EXPECT_EQ(layer_free("AI", "000001"), 5);
    EXPECT_EQ(layer_free("AI", "000003"), 0);
    p = AutoIssuePreset{};
}

ORDFEED_ON_BOTH_BACKENDS(StockPosting);

}  // namespace
