// The sales-ledger cash and refund batch posting: its nominal lines and the
// allocation-total check; and on both backends receipts and refunds posted
// into items, allocated items and the nominal ledger, the checks that skip
// a transaction (with nothing of it posted), the settings that stop a run
// before anything is posted, a run killed part way and rerun, two processes
// posting one batch, a batch held by another process, a transfer file that
// cannot be written, work not built yet, and hostile references.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../core/backend_company.h"
#include "../nominal/nominal_company.h"
#include "cash_line_rows.h"
#include "cashbook_rows.h"
#include "child_process.h"
#include "fieldtext.h"
#include "held_row.h"
#include "lock_sleeps.h"
#include "row_holder.h"
#include "korel.h"
#include "nlrecs.h"
#include "predicates.h"
#include "run_log.h"
#include "runstate.h"
#include "scopes.h"
#include "sales_posting_rows.h"
#include "slcashpost.h"
#include "syskeys_fake.h"
#include "table_rows.h"
#include "typedrow.h"

namespace {

std::string columns(const std::string &line, size_t first, size_t last)
{
    return line.substr(first - 1, last - first + 1);
}

// ---- the nominal lines ----

SlCashNlLine sample_line()
{
    SlCashNlLine l{};
    std::snprintf(l.account, sizeof l.account, "1200-100");
    std::snprintf(l.reference, sizeof l.reference, "R1");
    std::snprintf(l.period, sizeof l.period, "05");
    std::snprintf(l.customer, sizeof l.customer, "C1");
    std::snprintf(l.analysis[1], sizeof l.analysis[1], "AN2");
    l.home_amount = -50;
    l.currency_amount = -100;
    l.rate = 2;
    std::snprintf(l.rate_operator, sizeof l.rate_operator, "/");
    return l;
}

TEST(SlCashLines, DetailLineOfABatchAndOfAnItem)
{
    SlCashNlLine l = sample_line();
    char text[SLCASH_NL_LINE_SIZE];
    SlCashNlDetailLine(text, sizeof text, &l, "12/05/26", "04", "01", 1, 0);
    std::string s = text;
    ASSERT_EQ(s.size(), 178u) << s;
    const struct {
        size_t first, last;
        std::string value;
    } cases[] = {
        {1, 16, "1200-100        "}, {17, 26, "R1        "}, {27, 34, "12/05/26"},
        {55, 74, "-50.00000           "}, {93, 93, "N"}, {94, 95, "SR"}, {96, 97, "05"}, {98, 99, "04"},
        {100, 119, "          -100.00000"}, {120, 139, "             0.00000"}, {140, 147, "12/05/26"},
        {151, 152, "01"}, {153, 172, "            2.000000"}, {173, 174, "O/"},
    };
    for (const auto &c : cases) EXPECT_EQ(columns(s, c.first, c.last), c.value) << c.first << "-" << c.last;

    SlCashNlDetailLine(text, sizeof text, &l, "12/05/26", "04", "01", 0, 1);
    s = text;
    ASSERT_EQ(s.size(), 248u) << s;
    EXPECT_EQ(columns(s, 94, 95), "SC");
    EXPECT_EQ(columns(s, 35, 45), "C1       : ") << "the customer before the narrative";
    EXPECT_EQ(columns(s, 188, 197), "AN2       ");
}

TEST(SlCashLines, HeaderNarrativeIsCutTo14)
{
    char text[128];
    SlCashNlHeaderLine(text, sizeof text, "SCA001", "12/05/26", 'N', "Sales cash posting narrative", "GRP");
    const std::string s = text;
    ASSERT_EQ(s.size(), 59u) << s;
    EXPECT_EQ(columns(s, 25, 44), "Sales cash pos      ");
    EXPECT_EQ(columns(s, 45, 48), "NNY ");
}

// ---- the allocation total ----

// Amount 100, discount 5, unallocated 10: the slots must take 95.
TEST(SlCashAllocationTotal, SlotsMustTakeAmountAndDiscountLessTheUnallocated)
{
    AppContextScope app("sl", "cash_posting");
    cashrows::Line line = cashrows::line("SCA001", "C1", "R1", 1, "", 100);
    SlCashPostView v = typedrow::record_of<SlCashPostView>(&line.rec);
    v.discount = 5;
    v.unallocated = 10;
    std::memcpy(&line.rec, &v, sizeof line.rec);
    EXPECT_EQ(SlCashCheckAllocationTotal(95, 2, 2, &line.rec, &line.ext), 1);
    const long from = testco::run_log_size();
    scr_script_push("ENTER");
    EXPECT_EQ(SlCashCheckAllocationTotal(94.99, 2, 2, &line.rec, &line.ext), 0);
    // Both figures left-justified in 20 columns with 2 decimals.
    EXPECT_EQ(testco::run_log_count(from, "Allocated 104.99               expected 95.00               : customer C1"),
              1)
        << testco::run_log_since(from);
    char figure[32];
    SlCashAllocationFigure(figure, sizeof figure, 95, 2);
    EXPECT_EQ(std::string(figure), "95.00               ");
}

using nominal_test::ledger_keys;
using nominal_test::master;
using nominal_test::put_master;

constexpr const char *kControl = "1100-100";
constexpr const char *kBank = "1200-100";
constexpr const char *kDiscount = "4900-100";
constexpr const char *kExchange = "7900-100";

// A cash or refund page of period 05 of 2026 on bank 01, unposted.
struct Cash {
    const char *batch = "SCA001";
    const char *account = "C1";
    const char *reference = "R1";
    int page = 1;
    double amount = 0;
    std::vector<cashrows::Allocation> slots = {};
    double discount = 0;
    double unallocated = 0;
    const char *currency = "";
    double rate = 1;
    const char *posted = "N";
};

class SlCashPosting : public BackendCompany {
protected:
    void SetUp() override
    {
        BackendCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        setenv("SLEEP", "1", 1);
        testco::seed_rows(ledger_keys("SLPERIOD,05\nSLYEAR,26\nSLCURRTYPE,01\nNL_INSTAL,YES\nSLNLPOST,YES\n"
                                      "SLCONTPOST,ITEM\nSLCSHPOST,NO\nSLREFPOST,NO\nSLNLBANK01,1200-100\n"
                                      "PLNLBANK01,1200-100\n") +
                          testco::kPoundEuroMaster);
        for (const char *code : {kControl, kBank, kDiscount, kExchange, "1100", "1200", "4900", "7900", "9999", "9999-999"})
            put_master(code);
        control_row();
        slrows::customer("C1");
        slrows::customer("C2");
        fresh();
    }
    void TearDown() override
    {
        unsetenv("ORDFEED_TEST_KILL_SL_CASH");
        unsetenv("SLEEP");
        BackendCompany::TearDown();
    }
    static void control_row()
    {
        CecontRec c{};
        std::snprintf(c.key_text, sizeof c.key_text, "R         ");
        std::snprintf(c.control_account, sizeof c.control_account, "%s", kControl);
        std::snprintf(c.asd_account, sizeof c.asd_account, "%s", kDiscount);
        std::snprintf(c.usd_account, sizeof c.usd_account, "%s", kDiscount);
        std::snprintf(c.exch_diff_account, sizeof c.exch_diff_account, "%s", kExchange);
        testco::put_row(testco::table_path(TABLE_CECONT), &c, sizeof c, c.key_text);
    }
    static void fresh()
    {
        FileCloseAllSlots();
        ResetRunState();
    }
    static int post(const char *batch, const char *kind = "", int handle = 0)
    {
        const int result = SlCashBatchPost(batch, kind, handle);
        fresh();
        return result;
    }
    static int screen_post(const char *batch, const char *kind = "")
    {
        scr_script_push("F9");
        return post(batch, kind, -1);
    }
    static void item(const char *account, const char *reference, double value, const char *status = "O")
    {
        SlitemRec i{};
        fieldtext::fill(i.account, account);
        fieldtext::copy(i.item_ref, reference);
        fieldtext::copy(i.doc_type, value < 0 ? "CRN" : "INV");
        fieldtext::copy(i.status, status);
        fieldtext::copy(i.item_date, "01/05/26");
        fieldtext::copy(i.control_account, kControl);
        i.base_value = i.doc_value = value;
        i.outstanding = i.value = status[0] == 'C' ? 0 : value;
        char key[SLITEM_M_KEY1_LEN + 1];
        SlitemRecKey1(key, i.account, i.item_ref);
        testco::put_row(testco::table_path(TABLE_SLITEM), &i, sizeof i, key);
        SlinvxRec cross{};
        fieldtext::copy(cross.invoice_key, LedgerItemKey(account, reference));
        char xkey[FILE_KEY_LEN + 1];
        SlinvxRecKey1(xkey, cross.invoice_key);
        testco::put_row(testco::table_path(TABLE_SLINVX), &cross, sizeof cross, xkey);
        fresh();
    }
    static void cash(const Cash &c, int refund = 0)
    {
        cashrows::Line line = cashrows::line(c.batch, c.account, c.reference, c.page, c.currency, c.amount, c.slots);
        SlCashPostView v = typedrow::record_of<SlCashPostView>(&line.rec);
        fieldtext::copy(v.tran_date, "10/05/26");
        fieldtext::copy(v.effective_date, "10/05/26");
        fieldtext::copy(v.posted, c.posted);
        fieldtext::copy(v.bank_code, "01");
        fieldtext::copy(v.year, "2026");
        fieldtext::copy(v.period, "05");
        fieldtext::copy(v.analysis_1, "AN1");
        v.discount = c.discount;
        v.unallocated = c.unallocated;
        v.exchange_rate = c.rate;
        v.currency_amount = c.amount;
        std::memcpy(&line.rec, &v, sizeof line.rec);
        ASSERT_TRUE(cashrows::put_line(line, refund));
        fresh();
    }
    static std::map<std::string, SlitemRec> items()
    {
        std::map<std::string, SlitemRec> out;
        for (const SlitemRec &i : testco::stored_rows<SlitemRec>(TABLE_SLITEM))
            out[fieldtext::trimmed(i.account, sizeof i.account) + "/" + fieldtext::trimmed(i.item_ref)] = i;
        return out;
    }
    static bool cross_row(const char *account, const char *reference)
    {
        char key[FILE_KEY_LEN + 1];
        SlinvxRecKey1(key, LedgerItemKey(account, reference));
        return testco::row_exists(testco::table_path(TABLE_SLINVX), key);
    }
    static std::vector<SlCashPostView> rows(int refund = 0)
    {
        std::vector<SlCashPostView> out;
        if (refund)
            for (const SlrefdRec &r : testco::stored_rows<SlrefdRec>(TABLE_SLREFD))
                out.push_back(typedrow::record_of<SlCashPostView>(&r));
        else
            for (const SlcashRec &r : testco::stored_rows<SlcashRec>(TABLE_SLCASH))
                out.push_back(typedrow::record_of<SlCashPostView>(&r));
        return out;
    }
    static int unposted(int refund = 0)
    {
        int n = 0;
        for (const SlCashPostView &l : rows(refund)) n += l.posted[0] == 'N';
        return n;
    }
    static double outstanding_sum()
    {
        double sum = 0;
        for (const auto &[key, i] : items()) sum += i.outstanding;
        return sum;
    }
    // The ledgers agree: the debtors control account moved as the items'
    // outstanding values did, and the bank, discount and exchange-difference
    // accounts took the other side.
    static void expect_ledgers_agree(double outstanding_before)
    {
        const double moved = outstanding_sum() - outstanding_before;
        EXPECT_NEAR(master(kControl).current_balance, moved, 1e-9);
        EXPECT_NEAR(master(kBank).current_balance + master(kDiscount).current_balance +
                        master(kExchange).current_balance,
                    -moved, 1e-9);
    }
    int post_in_child(const char *batch, const char *kill_at)
    {
        FileCloseAllSlots();
        const int status = testco::status_of_child("ORDFEED_TEST_KILL_SL_CASH", kill_at, [batch] {
            ResetRunState();
            return SlCashBatchPost(batch, "", 0) == 0;
        });
        fresh();
        return status;
    }
};

TEST_P(SlCashPosting, ReceiptsBecomeItemsAndSettleWhatTheyAreAllocatedTo)
{
    item("C1", "INV1", 100);
    item("C1", "INV2", 200);
    // 100 received with 5 discount: 95 taken by the slots, 10 left open.
    cash({.amount = 100, .slots = {{"INV1", 60}, {"INV2", 35}}, .discount = 5, .unallocated = 10});
    cash({.reference = "R2", .amount = 50, .slots = {{"INV2", 50}}});
    const double before = outstanding_sum();
    ASSERT_EQ(screen_post("SCA001"), 0);
    auto all = items();
    ASSERT_EQ(all.size(), 5u);
    const SlitemRec &r1 = all["C1/R1"];
    EXPECT_EQ(fieldtext::trimmed(r1.doc_type), "CSH");
    EXPECT_EQ(fieldtext::trimmed(r1.status), "O");
    EXPECT_DOUBLE_EQ(r1.base_value, -100);
    EXPECT_DOUBLE_EQ(r1.outstanding, -10) << "the unallocated rest stays open";
    EXPECT_EQ(fieldtext::trimmed(all["C1/R1/D"].doc_type), "DSC");
    EXPECT_DOUBLE_EQ(all["C1/R1/D"].base_value, -5);
    EXPECT_EQ(fieldtext::trimmed(all["C1/R2"].status), "C") << "fully allocated";
    EXPECT_EQ(all.count("C1/R2/D"), 0u) << "no discount, no discount item";

    EXPECT_DOUBLE_EQ(all["C1/INV1"].outstanding, 40);
    EXPECT_EQ(fieldtext::trimmed(all["C1/INV1"].status), "O");
    EXPECT_TRUE(cross_row("C1", "INV1"));
    EXPECT_DOUBLE_EQ(all["C1/INV2"].outstanding, 115);

    for (const SlCashPostView &l : rows()) {
        EXPECT_EQ(fieldtext::trimmed(l.posted), "Y");
        EXPECT_EQ(fieldtext::trimmed(l.control_used), kControl);
    }
    EXPECT_EQ(testco::key_value("SLCSHPOST").substr(0, 3), "YES");
    expect_ledgers_agree(before);
    EXPECT_NEAR(master(kDiscount).current_balance, 5, 1e-9);
    EXPECT_NEAR(master(kBank).current_balance, 150, 1e-9) << "the cash received";

    ASSERT_EQ(screen_post("SCA001"), 0) << "a second run finds nothing to post";
    EXPECT_EQ(items().size(), 5u);
    EXPECT_NEAR(master(kBank).current_balance, 150, 1e-9);
}

TEST_P(SlCashPosting, ARefundClosesTheCreditNoteWithTheOppositeSigns)
{
    item("C1", "CRN1", -100);
    cash({.reference = "F1", .amount = 100, .slots = {{"CRN1", 100}}}, 1);
    const double before = outstanding_sum();
    ASSERT_EQ(post("SCA001", "R"), 0);
    auto all = items();
    EXPECT_EQ(fieldtext::trimmed(all["C1/CRN1"].status), "C");
    EXPECT_DOUBLE_EQ(all["C1/CRN1"].outstanding, 0);
    EXPECT_FALSE(cross_row("C1", "CRN1"));
    EXPECT_EQ(fieldtext::trimmed(all["C1/F1"].doc_type), "REF");
    EXPECT_DOUBLE_EQ(all["C1/F1"].base_value, 100);
    EXPECT_EQ(unposted(1), 0);
    EXPECT_EQ(testco::key_value("SLREFPOST").substr(0, 3), "YES");
    EXPECT_EQ(testco::key_value("SLCSHPOST").substr(0, 2), "NO");
    expect_ledgers_agree(before);
    EXPECT_NEAR(master(kBank).current_balance, -100, 1e-9) << "money paid out";
}

TEST_P(SlCashPosting, RefusedTransactionsLeaveNothingBehindAndTheRestIsPosted)
{
    item("C1", "INV1", 100);
    item("C1", "OLD1", 100, "C");
    item("C1", "DUP1/D", -1);
    cash({.reference = "BIG", .amount = 150, .slots = {{"INV1", 100}, {"INV1", 50}}});   // above what is open
    cash({.reference = "SHUT", .amount = 20, .slots = {{"OLD1", 20}}});                  // a closed item
    cash({.reference = "GONE", .amount = 20, .slots = {{"NONE", 20}}});                  // no such item
    cash({.reference = "DUP1", .amount = 20});                                           // its "/D" exists
    cash({.account = "C9", .reference = "NOCUST", .amount = 20});                        // no customer
    cash({.reference = "PAGE2", .page = 2, .amount = 20});                               // no first page
    cash({.reference = "DONE", .amount = 20, .posted = "Y"});                            // posted before
    cash({.reference = "OK1", .amount = 30, .slots = {{"INV1", 30}}});
    const long from = testco::run_log_size();
    ASSERT_EQ(post("SCA001"), 0);
    auto all = items();
    EXPECT_EQ(all.count("C1/BIG"), 0u);
    EXPECT_EQ(all.count("C1/SHUT"), 0u);
    EXPECT_EQ(all.count("C1/GONE"), 0u);
    EXPECT_EQ(all.count("C1/DUP1"), 0u);
    EXPECT_EQ(all.count("C9/NOCUST"), 0u);
    EXPECT_DOUBLE_EQ(all["C1/INV1"].outstanding, 70) << "only OK1 took from it";
    EXPECT_EQ(fieldtext::trimmed(all["C1/OK1"].status), "C");
    EXPECT_EQ(unposted(), 6) << "every refused or skipped row is left for a later run";
    EXPECT_EQ(testco::run_log_count(from, "Customer C9 is not on file: transaction not posted"), 1)
        << testco::run_log_since(from);
    EXPECT_NEAR(master(kBank).current_balance, 30, 1e-9);
}

TEST_P(SlCashPosting, SettingsMissingStopTheRunBeforeAnything)
{
    cash({.amount = 10});
    FileCloseAllSlots();
    testco::drop_key("SLNLBANK01");
    fresh();
    EXPECT_EQ(post("SCA001"), -1);
    EXPECT_TRUE(items().empty());
    EXPECT_EQ(unposted(), 1);
    testco::set_key("SLNLBANK01", "8888-888");
    fresh();
    EXPECT_EQ(post("SCA001"), -1) << "the bank's account is not in the nominal ledger";
    EXPECT_TRUE(items().empty());
    EXPECT_EQ(testco::key_value("SLCSHPOST").substr(0, 2), "NO");
}

TEST_P(SlCashPosting, ARunKilledPartWayPostsNothingAndTheRerunPostsEachReceiptOnce)
{
    item("C1", "INV1", 100);
    item("C2", "INV2", 100);
    cash({.reference = "R1", .amount = 30, .slots = {{"INV1", 30}}});
    cash({.reference = "R2", .amount = 40, .slots = {{"INV1", 40}}});
    cash({.account = "C2", .reference = "R3", .amount = 50, .slots = {{"INV2", 50}}});
    const double before = outstanding_sum();
    for (const char *at : {"2", "nominal"}) {
        const int status = post_in_child("SCA001", at);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << at << " " << status;
        EXPECT_EQ(items().size(), 2u) << at;
        EXPECT_EQ(unposted(), 3) << at;
        EXPECT_DOUBLE_EQ(outstanding_sum(), before) << at;
        EXPECT_DOUBLE_EQ(master(kBank).current_balance, 0) << at;
    }
    ASSERT_EQ(post("SCA001"), 0);
    ASSERT_EQ(post("SCA001"), 0);
    EXPECT_EQ(items().size(), 5u);
    EXPECT_EQ(unposted(), 0);
    EXPECT_DOUBLE_EQ(items()["C1/INV1"].outstanding, 30);
    EXPECT_NEAR(master(kBank).current_balance, 120, 1e-9) << "each receipt once";
    expect_ledgers_agree(before);
}

TEST_P(SlCashPosting, TwoProcessesPostingOneBatchPostEachReceiptOnce)
{
    constexpr int kReceipts = 8;
    item("C1", "INV1", 1000);
    for (int i = 1; i <= kReceipts; ++i) {
        const std::string ref = "R" + std::to_string(i);
        cash({.reference = ref.c_str(), .amount = 10, .slots = {{"INV1", 10}}});
    }
    const double before = outstanding_sum();
    FileCloseAllSlots();
    const std::vector<std::string> answers = testco::lines_of_children(2, [](int fd) {
        ResetRunState();
        testco::write_text(fd, std::to_string(SlCashBatchPost("SCA001", "", 0)) + "\n");
        return 0;
    });
    EXPECT_EQ(answers.size(), 2u);
    fresh();
    if (unposted() > 0) {
        ASSERT_EQ(post("SCA001"), 0) << "what one left while the other held it";
    }
    EXPECT_EQ(items().size(), static_cast<size_t>(kReceipts) + 1);
    EXPECT_EQ(unposted(), 0);
    EXPECT_DOUBLE_EQ(items()["C1/INV1"].outstanding, 1000 - 10 * kReceipts);
    EXPECT_NEAR(master(kBank).current_balance, 10 * kReceipts, 1e-9);
    expect_ledgers_agree(before);
}

TEST_P(SlCashPosting, ABatchWhoseFirstRowIsHeldIsLeftToItsHolder)
{
    cash({.amount = 10});
    testco::HeldRow held;
    ASSERT_NO_FATAL_FAILURE(
        held.hold(TABLE_SLCASH, fieldtext::printed("%-6.6s%-8.8s%-10.10s/001", "SCA001", "C1", "R1")));
    const long from = testco::run_log_size();
    EXPECT_EQ(post("SCA001"), -1);
    held.release();
    EXPECT_EQ(testco::run_log_count(from, "Cash batch SCA001 is in use by another user"), 1)
        << testco::run_log_since(from);
    EXPECT_TRUE(items().empty());
    EXPECT_EQ(unposted(), 1);
    ASSERT_EQ(post("SCA001"), 0);
    EXPECT_EQ(items().size(), 1u);
}

TEST_P(SlCashPosting, ATransferFileThatCannotBeWrittenPostsNothing)
{
    cash({.amount = 10});
    const std::string name = fieldtext::printed("sln%05d.T05", uniqueno() % 100000);
    const std::string path = rmc(name.c_str());
    ASSERT_EQ(mkdir(path.c_str(), 0700), 0) << path;
    const long from = testco::run_log_size();
    EXPECT_EQ(post("SCA001"), -1);
    rmdir(path.c_str());
    EXPECT_TRUE(items().empty());
    EXPECT_EQ(unposted(), 1);
    EXPECT_DOUBLE_EQ(master(kBank).current_balance, 0);
    EXPECT_EQ(testco::run_log_count(from, "Cash batch SCA001 rolled back: Nominal transfer file"), 1)
        << testco::run_log_since(from);
}

TEST_P(SlCashPosting, HostileReferencesArePostedAsText)
{
    const char *hostile = "O'B\";--%_";
    item("C1", hostile, 100);
    cash({.reference = "Q'1;drop", .amount = 100, .slots = {{hostile, 100}}});
    ASSERT_EQ(post("SCA001"), 0);
    auto all = items();
    EXPECT_EQ(fieldtext::trimmed(all[std::string("C1/") + hostile].status), "C");
    EXPECT_EQ(fieldtext::trimmed(all["C1/Q'1;drop"].doc_type), "CSH");
    EXPECT_EQ(unposted(), 0);
}

TEST_P(SlCashPosting, FeaturesNotBuiltEndTheRunBeforeAnythingIsWritten)
{
    item("C1", "INV1", 100);
    cash({.amount = 10, .slots = {{"INV1", 10}}});
    testco::set_key("VL_INSTAL", "YES");
    FileCloseAllSlots();
    const int status = testco::status_of_child("ORDFEED_TEST_KILL_SL_CASH", "", [] {
        ResetRunState();
        return SlCashBatchPost("SCA001", "", 0) == 0;
    });
    fresh();
    EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(unposted(), 1);
    EXPECT_DOUBLE_EQ(items()["C1/INV1"].outstanding, 100);
}

// With the cash book on, each receipt becomes a cash-book transaction of the
// batch's bank inside the same run; without its bank the run posts nothing.
TEST_P(SlCashPosting, TheCashBookTakesEachReceiptInTheSameRun)
{
    testco::seed_rows("[cecaldr.m]\ncalendar_code,cal_year,cal_period,date_calendar,start_date\n"
                      "MAIN,2026,05,MAIN,20260501\nMAIN,2026,06,MAIN,20260601\n\n" +
                      cbrows::bank_seed("BANK1", "", 1) +
                      "\n[sysdir.m]\nkey_name,key_value\nFINPERCAL,MAIN\nCBYEAR,2026\nCBPERIOD,5\nCB_INSTAL,YES\n"
                      "SLCBPOST,YES\nCBBANK01,BANK1\n");
    fresh();
    item("C1", "INV1", 100);
    cash({.reference = "R1", .amount = 60, .slots = {{"INV1", 60}}});
    cash({.reference = "R2", .amount = 15});
    const long from = testco::run_log_size();
    ASSERT_EQ(post("SCA001"), 0) << testco::run_log_since(from);
    EXPECT_EQ(unposted(), 0);
    EXPECT_EQ(cbrows::transactions().size(), 2u);
    EXPECT_NEAR(cbrows::bank("BANK1").balance, 75, 1e-9);

    cash({.reference = "R3", .amount = 5});
    FileCloseAllSlots();
    testco::drop_key("CBBANK01");
    fresh();
    EXPECT_EQ(post("SCA001"), -1) << "the batch's bank has no cash-book bank";
    EXPECT_EQ(unposted(), 1);
    EXPECT_EQ(cbrows::transactions().size(), 2u);
    EXPECT_EQ(items().count("C1/R3"), 0u);
}

// SLCSHPOST held by another process when the run ends: the run does not
// wait for it inside its transaction; it rolls back, waits, and posts once.
TEST_P(SlCashPosting, TheKeyHeldAtTheEndIsWaitedForOutsideTheTransaction)
{
    item("C1", "INV1", 100);
    cash({.amount = 10, .slots = {{"INV1", 10}}});
    const double before = outstanding_sum();
    static int waits_in_lock;
    waits_in_lock = 0;
    FileLockSetSleep([](int seconds) {
        if (dbi_holds_write_lock()) ++waits_in_lock;
        if (seconds > 0) usleep(300000);
    });
    unsetenv("SLEEP");
    FileCloseAllSlots();
    testco::RowHolder holder;
    ASSERT_TRUE(holder.hold("sysdir.m", "SLCSHPOST", 512, 700));
    const int result = post("SCA001");
    holder.release();
    FileLockSetSleep(nullptr);
    ASSERT_EQ(result, 0);
    EXPECT_EQ(waits_in_lock, 0);
    EXPECT_EQ(items().size(), 2u);
    EXPECT_EQ(unposted(), 0);
    EXPECT_EQ(testco::key_value("SLCSHPOST").substr(0, 3), "YES");
    expect_ledgers_agree(before);
    EXPECT_NEAR(master(kBank).current_balance, 10, 1e-9) << "posted once";
}

ORDFEED_ON_BOTH_BACKENDS(SlCashPosting);

}  // namespace
