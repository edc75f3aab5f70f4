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

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../core/backend_company.h"
#include "../nominal/nominal_company.h"
#include "../tax/vat_register_company.h"
#include "cash_line_rows.h"
#include "cashbook_rows.h"
#include "child_process.h"
#include "fieldtext.h"
#include "filex.h"
#include "held_row.h"
#include "lock_sleeps.h"
#include "row_holder.h"
#include "korel.h"
#include "ledgeritems.h"
#include "nlrecs.h"
#include "predicates.h"
#include "run_log.h"
#include "runstate.h"
#include "scopes.h"
#include "sales_posting_rows.h"
#include "sl_posting_company.h"
#include "itemletters.h"
#include "prepay.h"
#include "slcashcb.h"
#include "slcashpost.h"
#include "slcashrecs.h"
#include "spool_text.h"
#include "sljournalrecs.h"
#include "syskeys_fake.h"
#include "table_rows.h"
#include "typedrow.h"
#include "coreupcalls.h"
#include "dbihdr.h"
#include "fxrecs.h"
#include "temp_dir.h"
#include "traced_reads.h"
#include "vlrecs.h"
#include "line_columns.h"

namespace {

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
    SlCashNlHeaderLine(text, sizeof text, "SCA001", "12/05/26", 'N', "Sales cash posting narrative", "GRP", nullptr);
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

using nominal_test::master;

constexpr const char *kBank = "1200-100";
constexpr const char *kDiscount = "4900-100";
constexpr const char *kExchange = "7900-100";
constexpr const char *kJournal = "1300-100";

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
    const char *payer = "";   // the customer whose items every slot settles (DA1308)
    const char *vat_code = "";   // a prepayment's VAT code (DA1236), its VAT worked out
    const char *method = "";     // a refund's payment method: "C" cheque, "P" the printed form
    const char *withholding_code = "";   // the first withholding line (DA0460): its code,
    double withheld = 0;                 // the tax withheld
    double withheld_difference = 0;      // and its difference (DA0525)
    // Customers in their own currencies (DA0814): the euro currency, the
    // amount and each slot's amount in it; the bank's currency and amount.
    const char *euro_currency = "";
    double euro_amount = 0;
    std::vector<double> euro_slots = {};
    const char *bank_currency = "";
    double bank_amount = 0;
    const char *clawback_flags = "";   // one letter a slot ("Y": it settles the item's clawback)
};

class SlCashPosting : public SlPostingCompany {
protected:
    void SetUp() override
    {
        BackendCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        SetUpLedger("SLCONTPOST,ITEM\nSLCSHPOST,NO\nSLREFPOST,NO\nSLNLBANK01,1200-100\nPLNLBANK01,1200-100\n",
                    {kBank, kDiscount, kExchange, kJournal, "1100", "1200", "4900", "7900", "9999", "9999-999"});
        control_row();
        fresh();
    }
    static void control_row()
    {
        CecontRec c{};
        std::snprintf(c.key_text, sizeof c.key_text, "R         ");
        std::snprintf(c.control_account, sizeof c.control_account, "%s", kControl);
        std::snprintf(c.asd_account, sizeof c.asd_account, "%s", kDiscount);
        std::snprintf(c.usd_account, sizeof c.usd_account, "%s", kDiscount);
        std::snprintf(c.exch_diff_account, sizeof c.exch_diff_account, "%s", kExchange);
        std::snprintf(c.ja_account, sizeof c.ja_account, "%s", kJournal);
        testco::put_row(testco::table_path(TABLE_CECONT), &c, sizeof c, c.key_text);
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
        fieldtext::copy(v.payment_method, c.method);
        v.discount = c.discount;
        v.unallocated = c.unallocated;
        v.exchange_rate = c.rate;
        v.currency_amount = c.amount;
        std::memcpy(&line.rec, &v, sizeof line.rec);
        for (size_t slot = 1; slot <= c.slots.size(); ++slot)
            fieldtext::pad(SlCashExtSlotPayer(&line.ext, static_cast<int>(slot)), c.payer, SLCASH_PAYER_WIDTH);
        for (size_t slot = 0; c.clawback_flags[slot] != '\0'; ++slot) v.slot_flags[2 * slot] = c.clawback_flags[slot];
        std::memcpy(&line.rec, &v, sizeof line.rec);
        fieldtext::copy(line.ext.trn_currency, c.euro_currency);
        line.ext.trn_amount = c.euro_amount;
        for (size_t slot = 0; slot < c.euro_slots.size(); ++slot) line.ext.alloc_trn[slot] = c.euro_slots[slot];
        fieldtext::copy(line.ext.bank_currency, c.bank_currency);
        line.ext.bank_amount = c.bank_amount;
        fieldtext::pad(line.ext.wtax_code, c.withholding_code, 3);
        line.ext.wtax_amount[0] = c.withheld;
        line.ext.wtax_exch[0] = c.withheld_difference;
        if (*c.vat_code) {
            fieldtext::copy(line.ext.vat_code, c.vat_code);
            ASSERT_EQ(SlPrepaymentRecalc(&line.rec, &line.ext), 1);
        }
        ASSERT_TRUE(cashrows::put_line(line, refund));
        fresh();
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
    // Two processes each posting batches SCA001 and SCB001 at once; what one
    // left while the other held it is posted afterwards.
    void post_both_in_two_processes()
    {
        FileCloseAllSlots();
        const std::vector<std::string> answers = testco::lines_of_children(2, [](int fd) {
            ResetRunState();
            const int a = SlCashBatchPost("SCA001", "", 0);
            const int b = SlCashBatchPost("SCB001", "", 0);
            testco::write_text(fd, std::to_string(a) + " " + std::to_string(b) + "\n");
            return 0;
        });
        EXPECT_EQ(answers.size(), 2u);
        fresh();
        for (const char *batch : {"SCA001", "SCB001"}) {
            if (unposted() > 0) {
                EXPECT_EQ(post(batch), 0) << batch;
            }
        }
    }
    int post_in_child(const char *batch, const char *kill_at)
    {
        return SlPostingCompany::post_in_child("ORDFEED_TEST_KILL_SL_CASH", kill_at,
                                               [batch] { return SlCashBatchPost(batch, "", 0) == 0; });
    }
};

TEST_P(SlCashPosting, ReceiptsBecomeItemsAndSettleWhatTheyAreAllocatedTo)
{
    open_item("C1", "INV1", 100);
    open_item("C1", "INV2", 200);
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

// A receipt costs the cash run the same reads however many receipts come
// before it: runs of 2, 4 and 8 receipts for each of two fresh customers,
// each receipt settling one open invoice of its customer in full.
TEST_P(SlCashPosting, EachReceiptCostsTheRunTheSameReads)
{
    std::vector<int> reads;
    for (const int each : {2, 4, 8}) {
        const std::string batch = "SCR00" + std::to_string(each);
        for (const char *prefix : {"A", "B"}) {
            const std::string code = prefix + std::to_string(each);
            slrows::customer(code.c_str());
            for (int n = 1; n <= each; ++n) {
                const std::string invoice = "I" + code + "-" + std::to_string(n);
                const std::string receipt = "R" + code + "-" + std::to_string(n);
                open_item(code.c_str(), invoice.c_str(), 10);
                cash({.batch = batch.c_str(), .account = code.c_str(), .reference = receipt.c_str(),
                      .amount = 10, .slots = {{invoice.c_str(), 10}}});
            }
        }
        TracedReads traced;
        ASSERT_EQ(post(batch.c_str()), 0);
        traced.stop();
        reads.push_back(traced.reads());
        EXPECT_EQ(unposted(), 0) << batch;
    }
    EXPECT_TRUE(ReadsGrowAsTheDocuments(reads));
}

// A transaction of three pages: every page's items are settled and every
// page is marked posted (the later pages held before they are rewritten).
TEST_P(SlCashPosting, ATransactionOfThreePagesIsPostedWhole)
{
    for (const char *ref : {"INV1", "INV2", "INV3"}) open_item("C1", ref, 10);
    cash({.reference = "R1", .page = 1, .amount = 30, .slots = {{"INV1", 10}}});
    cash({.reference = "R1", .page = 2, .slots = {{"INV2", 10}}});
    cash({.reference = "R1", .page = 3, .slots = {{"INV3", 10}}});
    const double before = outstanding_sum();
    ASSERT_EQ(post("SCA001"), 0) << system_log();
    EXPECT_EQ(unposted(), 0);
    auto all = items();
    for (const char *ref : {"C1/INV1", "C1/INV2", "C1/INV3"}) EXPECT_EQ(fieldtext::trimmed(all[ref].status), "C") << ref;
    expect_ledgers_agree(before);
}

TEST_P(SlCashPosting, ARefundClosesTheCreditNoteWithTheOppositeSigns)
{
    open_item("C1", "CRN1", -100);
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
    open_item("C1", "INV1", 100);
    open_item("C1", "OLD1", 100, "C");
    open_item("C1", "DUP1/D", -1);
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
    open_item("C1", "INV1", 100);
    open_item("C2", "INV2", 100);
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
    open_item("C1", "INV1", 1000);
    for (int i = 1; i <= kReceipts; ++i) {
        const std::string ref = std::string("R").append(std::to_string(i));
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
    open_item("C1", hostile, 100);
    cash({.reference = "Q'1;drop", .amount = 100, .slots = {{hostile, 100}}});
    ASSERT_EQ(post("SCA001"), 0);
    auto all = items();
    EXPECT_EQ(fieldtext::trimmed(all[std::string("C1/") + hostile].status), "C");
    EXPECT_EQ(fieldtext::trimmed(all["C1/Q'1;drop"].doc_type), "CSH");
    EXPECT_EQ(unposted(), 0);
}

// Clawback VAT wants its account SLNLCLAW in the nominal ledger: missing
// key or missing account ends the run with status 7 before anything is
// written.
TEST_P(SlCashPosting, ClawbackVatWithoutItsAccountEndsTheRunBeforeAnythingIsWritten)
{
    open_item("C1", "INV1", 100);
    cash({.amount = 10, .slots = {{"INV1", 10}}});
    testco::set_key("OPCLAWVAT", "YES");
    for (const char *account : {"", "2299-999"}) {
        if (*account) testco::set_key("SLNLCLAW", account);
        fresh();
        EXPECT_EQ(post("SCA001"), -1) << account;
        EXPECT_EQ(unposted(), 1) << account;
        EXPECT_DOUBLE_EQ(items()["C1/INV1"].outstanding, 100) << account;
        EXPECT_EQ(items().size(), 1u) << account;
    }
}

// Under ledger documents each receipt has a header of its own, numbered in
// turn from NLLASTDOC; its items name it, and the nominal posting totals its
// linked lines into it: R1's 100 allocated (bank and control) on each side,
// R2's 50 left open on each side.
TEST_P(SlCashPosting, EachReceiptIsALedgerDocument)
{
    testco::set_key("NLLASTDOC", "000000000000100");
    testco::set_key("NLDOCSL", "YES");
    fakekeys::Projects projects;
    projects.install({"DA1169"});
    fresh();
    open_item("C1", "INV1", 100);
    cash({.reference = "R1", .amount = 100, .slots = {{"INV1", 100}}});
    cash({.reference = "R2", .amount = 50, .unallocated = 50});
    const long from = testco::run_log_size();
    ASSERT_EQ(post("SCA001"), 0) << testco::run_log_since(from);
    const auto headers = testco::all_rows<NldochRec>(TABLE_NLDOCH);
    ASSERT_EQ(headers.size(), 2u);
    const struct {
        const char *number, *reference;
        double total;
        std::vector<const char *> items;
    } expected[] = {{"000000000000101", "R1", 100, {"R1"}}, {"000000000000102", "R2", 50, {"R2"}}};
    for (size_t i = 0; i < 2; ++i) {
        const NldochRec &h = headers[i];
        const auto &e = expected[i];
        EXPECT_EQ(fieldtext::trimmed(h.document_number), e.number);
        EXPECT_EQ(fieldtext::trimmed(h.line_counter), "0001");
        EXPECT_EQ(fieldtext::trimmed(h.source_account), "C1");
        EXPECT_EQ(fieldtext::trimmed(h.source_item), e.reference);
        EXPECT_EQ(fieldtext::trimmed(h.source_ledger), "814");
        EXPECT_EQ(fieldtext::trimmed(h.actual_ledger), "814");
        EXPECT_EQ(fieldtext::trimmed(h.transaction_type), "CSH");
        EXPECT_EQ(fieldtext::trimmed(h.transaction_code), "141");
        EXPECT_EQ(fieldtext::trimmed(h.source_batch), "SCA001");
        EXPECT_EQ(fieldtext::trimmed(h.reference_1), "01") << "the batch's bank";
        EXPECT_EQ(fieldtext::trimmed(h.date_1), "10/05/26");
        EXPECT_EQ(fieldtext::trimmed(h.status), "L");
        EXPECT_DOUBLE_EQ(h.base_debit, e.total) << e.reference;
        EXPECT_DOUBLE_EQ(h.base_credit, e.total) << e.reference;
        for (const char *ref : e.items) {
            SlitemRec item{};
            SlitemX x{};
            char key[FILE_KEY_LEN + 1];
            fieldtext::copy(key, LedgerItemKey("C1", ref));
            SelectExtensions(TABLE_SLITEM, 1299);
            ASSERT_TRUE(FileReadX(TABLE_SLITEM, 1, -1, 'D', 1, key, 0, &item, &x, 0, sizeof item, sizeof x)) << ref;
            EXPECT_EQ(fieldtext::trimmed(x.document_number), e.number) << ref;
            fresh();
        }
    }
    EXPECT_EQ(unposted(), 0);
    projects.install({});
}

// The ledger document of a receipt (by its reference) after the run.
NldochRec document_of(const char *reference)
{
    for (const NldochRec &h : testco::all_rows<NldochRec>(TABLE_NLDOCH))
        if (fieldtext::trimmed(h.source_item) == reference) return h;
    ADD_FAILURE() << "no document for " << reference;
    return NldochRec{};
}

// A row keeps one discount for its transaction; the slots take it in order,
// each as much as its amount allows. The receipt's ledger document then
// totals on each side what the items were settled by: 95 paid with 5
// discount for an invoice of 100 credits the control account 100 and debits
// the bank 95 and the discount 5, 100 on each side.
TEST_P(SlCashPosting, TheSlotsTakeTheDiscountAndTheDocumentTotalsWhatWasSettled)
{
    testco::set_key("NLLASTDOC", "000000000000100");
    testco::set_key("NLDOCSL", "YES");
    fakekeys::Projects projects;
    projects.install({"DA1169"});
    fresh();
    for (const auto &[ref, value] : std::map<const char *, double>{{"IA", 100}, {"IB1", 3}, {"IB2", 97}, {"IC", 100}})
        open_item("C1", ref, value);
    const struct {
        const char *batch, *reference;
        double amount, discount, unallocated;
        std::vector<cashrows::Allocation> slots;
        double control, bank, discount_account, document_total;
    } cases[] = {
        // 95 and 5 of discount settle 100.
        {"SCA001", "R1", 95, 5, 0, {{"IA", 100}}, -100, 95, 5, 100},
        // The first slot (3) takes 3 of the discount, the second the other 2.
        {"SCB001", "R2", 95, 5, 0, {{"IB1", 3}, {"IB2", 97}}, -100, 95, 5, 100},
        // 100 and 5: the slots settle 95 (5 of it discount), 10 stays open.
        {"SCC001", "R3", 100, 5, 10, {{"IC", 60}, {"IC", 35}}, -105, 100, 5, 105},
        // No slot: the discount is left to the transaction, as is the cash.
        {"SCD001", "R4", 50, 5, 55, {}, -55, 50, 5, 55},
    };
    for (const auto &c : cases) {
        const double control = master(kControl).current_balance, bank = master(kBank).current_balance,
                     discount = master(kDiscount).current_balance;
        cash({.batch = c.batch,
              .reference = c.reference,
              .amount = c.amount,
              .slots = c.slots,
              .discount = c.discount,
              .unallocated = c.unallocated});
        ASSERT_EQ(post(c.batch), 0) << c.reference << system_log();
        EXPECT_NEAR(master(kControl).current_balance - control, c.control, 1e-9) << c.reference;
        EXPECT_NEAR(master(kBank).current_balance - bank, c.bank, 1e-9) << c.reference;
        EXPECT_NEAR(master(kDiscount).current_balance - discount, c.discount_account, 1e-9) << c.reference;
        const NldochRec h = document_of(c.reference);
        EXPECT_DOUBLE_EQ(h.base_debit, c.document_total) << c.reference;
        EXPECT_DOUBLE_EQ(h.base_credit, c.document_total) << c.reference;
    }
    auto all = items();
    for (const char *ref : {"C1/IA", "C1/IB1", "C1/IB2"}) EXPECT_EQ(fieldtext::trimmed(all[ref].status), "C") << ref;
    EXPECT_DOUBLE_EQ(all["C1/IC"].outstanding, 5);
    EXPECT_EQ(unposted(), 0);
    projects.install({});
}

// A receipt of 300 EUR at 3 pays 100 EUR to each of three invoices: INV1 of
// 100 at home as 200 EUR, INV2 and INV3 of 100 as 300 EUR. INV1 keeps 100 EUR
// worth 50, so its control amount is 50 against 33.33 at the bank: 16.67 of
// exchange difference; INV2 and INV3 keep 200 EUR worth 66.67, control
// 33.33 each, none. Each slot's 33.3333 rounds to 33.33 at the bank, so
// 0.01 of rounding goes to the bank and back off the exchange account. The
// exchange-difference item then carries -16.67 + 0.01 = -16.66, what the
// exchange account took (the bank 100, the control account 116.66).
TEST_P(SlCashPosting, TheExchangeDifferenceItemCarriesTheRounding)
{
    open_item("C1", "INV1", 100, "O", 200);
    open_item("C1", "INV2", 100, "O", 300);
    open_item("C1", "INV3", 100, "O", 300);
    cash({.amount = 300, .slots = {{"INV1", 100}, {"INV2", 100}, {"INV3", 100}}, .currency = "EUR", .rate = 3});
    const double before = outstanding_sum();
    ASSERT_EQ(post("SCA001"), 0) << system_log();
    EXPECT_EQ(unposted(), 0);
    auto all = items();
    EXPECT_DOUBLE_EQ(all["C1/INV1"].value, 50);
    EXPECT_DOUBLE_EQ(all["C1/INV1"].outstanding, 100) << "in EUR";
    EXPECT_DOUBLE_EQ(all["C1/INV2"].value, 66.67);
    EXPECT_DOUBLE_EQ(all["C1/INV2"].outstanding, 200) << "in EUR";
    EXPECT_DOUBLE_EQ(all["C1/R1"].base_value, -100);
    ASSERT_EQ(all.count("C1/R1/E"), 1u) << "the exchange-difference item";
    EXPECT_EQ(fieldtext::trimmed(all["C1/R1/E"].doc_type), "EXD");
    EXPECT_NEAR(all["C1/R1/E"].base_value, -16.66, 1e-9);
    EXPECT_NEAR(master(kBank).current_balance, 100, 1e-9);
    EXPECT_NEAR(master(kExchange).current_balance, 16.66, 1e-9);
    EXPECT_NEAR(master(kControl).current_balance, -116.66, 1e-9);
    expect_ledgers_agree(before);
}

// Under EMU (DA0659) a receipt of 100 EUR at 2 settles an invoice of 100
// EUR (50 at home): the control account is credited 50 and the bank debited
// 50, each nominal line at the rate 2 ("/") that its euro line carries.
TEST_P(SlCashPosting, UnderEmuEachNominalLineCarriesItsRate)
{
    fakekeys::Projects projects;
    projects.install({"DA0659"});
    fresh();
    open_item("C1", "IE", 50, "O", 100);
    cash({.amount = 100, .slots = {{"IE", 100}}, .currency = "EUR", .rate = 2});
    ASSERT_EQ(post("SCA001"), 0) << system_log();
    EXPECT_EQ(unposted(), 0);
    EXPECT_NEAR(master(kControl).current_balance, -50, 1e-9);
    EXPECT_NEAR(master(kBank).current_balance, 50, 1e-9);
    auto all = items();
    EXPECT_EQ(fieldtext::trimmed(all["C1/IE"].status), "C");
    EXPECT_DOUBLE_EQ(all["C1/R1"].base_value, -50);
    int lines = 0;
    for (const NltranRec &t : testco::stored_rows<NltranRec>(TABLE_NLTRAN)) {
        ++lines;
        EXPECT_DOUBLE_EQ(t.exchange_rate, 2) << fieldtext::trimmed(t.transaction);
        EXPECT_EQ(fieldtext::trimmed(t.rate_operator), "/") << fieldtext::trimmed(t.transaction);
    }
    EXPECT_EQ(lines, 2) << "the control and the bank line";
    projects.install({});
}

// ---- customers in their own currencies (DA0814) ----

// The cash-book line of a receipt under DA0814 carries the euro amount and
// a currency line of what the bank took in its currency; a refund's with
// the run's sign.
TEST(SlCashEuroCashBook, TheLineCarriesTheEuroAmountAndTheBanksCurrencyLine)
{
    cashrows::Line line = cashrows::line("SCA001", "C1", "R1", 1, "", 60);
    SlCashPostView v = typedrow::record_of<SlCashPostView>(&line.rec);
    v.currency_amount = 60;
    v.exchange_rate = 1;
    fieldtext::copy(v.year, "2026");
    fieldtext::copy(v.period, "05");
    fieldtext::copy(v.effective_date, "10/05/26");
    std::memcpy(&line.rec, &v, sizeof line.rec);
    fieldtext::copy(line.ext.trn_currency, "EUR");
    line.ext.trn_amount = 120;
    fieldtext::copy(line.ext.bank_currency, "USD");
    line.ext.bank_amount = 75;
    const struct {
        const char *kind;
        std::string second, currency_line;
    } cases[] = {{"", "           120.00000", " EMUDETAILUSD           75.000000"},
                 {"R", "          -120.00000", " EMUDETAILUSD          -75.000000"}};
    for (const auto &c : cases) {
        SlCashCbCall call{};
        call.row = &line.rec;
        call.bank_key = "BANK1";
        call.reference = "R1";
        call.account = "C1";
        call.kind = c.kind;
        call.decimals = 2;
        call.ext = &line.ext;
        call.euro = 1;
        char out[SLCASH_CB_LINE_WIDTH + SLCASH_CB_EMU_LINE_WIDTH + 8];
        ASSERT_EQ(SlCashCbLineText(&call, out, sizeof out), 1) << c.kind;
        const std::string text = out;
        const size_t end = text.find('\n');
        ASSERT_EQ(end, static_cast<size_t>(SLCASH_CB_LINE_WIDTH)) << text;
        EXPECT_EQ(columns(text, 50, 69), "             0.00000") << "the cash book converts from the currency line";
        EXPECT_EQ(columns(text, 70, 89), c.second) << c.kind;
        EXPECT_EQ(text.substr(end + 1), c.currency_line + "\n") << c.kind;
    }
}

class SlCashDualCurrency : public SlCashPosting {
protected:
    fakekeys::Projects projects;
    void SetUp() override
    {
        SlCashPosting::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        testco::set_key("BASECURR", "GBP");
        projects.install({"DA0659", "DA0814"});
        fresh();
    }
    void TearDown() override
    {
        projects.install({});
        SlCashPosting::TearDown();
    }
    void cash_book(const char *bank_currency)
    {
        testco::seed_rows("[cecaldr.m]\ncalendar_code,cal_year,cal_period,date_calendar,start_date\n"
                          "MAIN,2026,05,MAIN,20260501\nMAIN,2026,06,MAIN,20260601\n\n" +
                          cbrows::bank_seed("BANK1", bank_currency, 1) +
                          "\n[sysdir.m]\nkey_name,key_value\nFINPERCAL,MAIN\nCBYEAR,2026\nCBPERIOD,5\n"
                          "CB_INSTAL,YES\nSLCBPOST,YES\nCBBANK01,BANK1\n");
        fresh();
    }
    // An invoice of 100 at home that the customer owes as 200 EUR.
    static void euro_invoice(const char *reference)
    {
        SlitemRec item{};
        SlitemX x{};
        fieldtext::fill(item.account, "C1");
        fieldtext::copy(item.item_ref, reference);
        fieldtext::copy(item.doc_type, "INV");
        fieldtext::copy(item.status, "O");
        fieldtext::copy(item.item_date, "01/05/26");
        fieldtext::copy(item.control_account, kControl);
        item.base_value = item.outstanding = item.doc_value = item.value = 100;
        fieldtext::copy(x.mc_extension, "Y");
        fieldtext::copy(x.trn_currency, "EUR");
        x.trn_amount = x.trn_uamount = 200;
        SelectExtensions(TABLE_SLITEM, -1);
        ASSERT_TRUE(FileWriteX(TABLE_SLITEM, 2, -1, &item, &x, 0, sizeof item, sizeof x)) << reference;
        fresh();
    }
    static std::pair<SlitemRec, SlitemX> item_of(const char *reference)
    {
        SlitemRec item{};
        SlitemX x{};
        char key[FILE_KEY_LEN + 1];
        fieldtext::copy(key, LedgerItemKey("C1", reference));
        SelectExtensions(TABLE_SLITEM, -1);
        EXPECT_TRUE(FileReadX(TABLE_SLITEM, 1, -1, 'D', 1, key, 0, &item, &x, 0, sizeof item, sizeof x)) << reference;
        fresh();
        return {item, x};
    }
};

// A part payment on the first run: 50 EUR of 200 leave 150 EUR, worth 75 at
// home. A run killed after the first receipt or after the nominal posting
// leaves the invoice as it was; the rerun settles it once.
TEST_P(SlCashDualCurrency, AKilledRunLeavesTheEuroAmountsAndTheRerunSettlesOnce)
{
    euro_invoice("INV1");
    cash({.reference = "R1", .amount = 25, .slots = {{"INV1", 25}}, .euro_currency = "EUR", .euro_amount = 50,
          .euro_slots = {50}});
    cash({.reference = "R2", .amount = 5});
    for (const char *at : {"1", "nominal"}) {
        const int status = post_in_child("SCA001", at);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << at << " " << status;
        EXPECT_EQ(unposted(), 2) << at;
        EXPECT_DOUBLE_EQ(item_of("INV1").second.trn_uamount, 200) << at;
        EXPECT_DOUBLE_EQ(item_of("INV1").first.value, 100) << at;
    }
    ASSERT_EQ(post("SCA001"), 0);
    ASSERT_EQ(post("SCA001"), 0);
    const auto [invoice, x] = item_of("INV1");
    EXPECT_DOUBLE_EQ(x.trn_uamount, 150);
    EXPECT_DOUBLE_EQ(invoice.value, 75);
    EXPECT_EQ(fieldtext::trimmed(invoice.status), "O");
    EXPECT_NEAR(master(kBank).current_balance, 30, 1e-9);
}

// The cash-book bank keeps USD while the batch's first row was keyed for
// the base currency (blank): status 12, nothing posted.
TEST_P(SlCashDualCurrency, ABankOfAnotherCurrencyEndsTheRunWithNothingPosted)
{
    cash_book("USD");
    euro_invoice("INV1");
    cash({.reference = "R1", .amount = 60, .slots = {{"INV1", 60}}, .euro_currency = "EUR", .euro_amount = 120,
          .euro_slots = {120}});
    EXPECT_EQ(post("SCA001"), -1);
    EXPECT_EQ(unposted(), 1);
    EXPECT_DOUBLE_EQ(item_of("INV1").second.trn_uamount, 200);
    EXPECT_TRUE(cbrows::transactions().empty());
    EXPECT_EQ(items().size(), 1u);
}

// Two receipts on an invoice of 100 that is 200 EUR. R1 pays 120 EUR for 60
// at home: 80 EUR stay open, worth 80 / (200 / 100) = 40 at home, so the
// control account takes 60 and no exchange difference arises. R2 pays the
// last 80 EUR for 50 at home: the invoice closes in EUR, the control account
// takes its last 40 and the bank's 10 more is an exchange difference of -10.
// Each cash item keeps its euro amounts and the bank's; each cash-book line
// takes what the bank took, in the bank's currency.
TEST_P(SlCashDualCurrency, AReceiptSettlesItsItemInTheEuroCurrency)
{
    cash_book("");
    euro_invoice("INV1");
    cash({.reference = "R1", .amount = 60, .slots = {{"INV1", 60}}, .euro_currency = "EUR", .euro_amount = 120,
          .euro_slots = {120}, .bank_currency = "GBP", .bank_amount = 60});
    cash({.reference = "R2", .amount = 50, .slots = {{"INV1", 50}}, .euro_currency = "EUR", .euro_amount = 80,
          .euro_slots = {80}, .bank_currency = "GBP", .bank_amount = 50});
    const double before = outstanding_sum();
    ASSERT_EQ(post("SCA001"), 0) << system_log();
    EXPECT_EQ(unposted(), 0);
    const auto [invoice, ix] = item_of("INV1");
    EXPECT_EQ(fieldtext::trimmed(invoice.status), "C");
    EXPECT_DOUBLE_EQ(invoice.value, 0);
    EXPECT_DOUBLE_EQ(ix.trn_uamount, 0);
    EXPECT_NEAR(master(kControl).current_balance, -100, 1e-9);
    EXPECT_NEAR(master(kBank).current_balance, 110, 1e-9);
    EXPECT_NEAR(master(kExchange).current_balance, -10, 1e-9);
    expect_ledgers_agree(before);
    const struct {
        const char *reference;
        double home, euro, bank;
    } receipts[] = {{"R1", -60, -120, -60}, {"R2", -50, -80, -50}};
    for (const auto &r : receipts) {
        const auto [item, x] = item_of(r.reference);
        EXPECT_DOUBLE_EQ(item.base_value, r.home) << r.reference;
        EXPECT_EQ(fieldtext::trimmed(x.mc_extension), "Y") << r.reference;
        EXPECT_EQ(fieldtext::trimmed(x.trn_currency), "EUR") << r.reference;
        EXPECT_DOUBLE_EQ(x.trn_amount, r.euro) << r.reference;
        EXPECT_DOUBLE_EQ(x.trn_uamount, 0) << r.reference;
        EXPECT_EQ(fieldtext::trimmed(x.bank_currency), "GBP") << r.reference;
        EXPECT_DOUBLE_EQ(x.bank_amount, r.bank) << r.reference;
    }
    std::vector<double> amounts;
    for (const CbtranRec &t : cbrows::transactions()) amounts.push_back(+t.amount);
    std::sort(amounts.begin(), amounts.end());
    EXPECT_EQ(amounts, (std::vector<double>{50, 60})) << "what the bank took, once each";
    EXPECT_NEAR(cbrows::bank("BANK1").balance, 110, 1e-9);
}

// ---- tax withheld (DA0460, its differences DA0525) ----

constexpr const char *kWithheld = "2300-100", *kWithheldDifference = "7910-100";

// 90 received for an invoice of 100 with 10 withheld under code W1: the cash
// item of 90 and a closed "/W" item of 10 settle the invoice; the control
// account is credited 100, the bank debited 90 and W1's account 10, and the
// tax's document takes the next number of CELASTWTAX. A code not on file
// refuses its transaction. With DA0525 a difference of 0.50 makes the "/F"
// item and moves 0.50 more from the control account to SLNLWEXD.
TEST_P(SlCashPosting, TaxWithheldGoesToItsCodesAccount)
{
    for (const char *code : {kWithheld, kWithheldDifference}) nominal_test::put_master(code);
    testco::set_key("CELASTWTAX", "0000000040");
    testco::set_key("SLNLWEXD", kWithheldDifference);
    fresh();
    ASSERT_NO_FATAL_FAILURE(cashrows::put_withholding_code("W1", kWithheld));
    fresh();
    fakekeys::Projects projects;
    const struct {
        const char *batch, *reference, *invoice, *code;
        double difference;
        bool differences_on, posted;
        double control, bank, withheld, difference_account;
        const char *last_number;
    } cases[] = {
        {"SCA001", "R1", "I1", "W1", 0, false, true, -100, 90, 10, 0, "0000000041"},
        {"SCB001", "R2", "I2", "ZZ", 0, false, false, 0, 0, 0, 0, "0000000041"},
        {"SCC001", "R3", "I3", "W1", 0.5, true, true, -100.5, 90, 10, 0.5, "0000000042"},
    };
    for (const auto &c : cases) {
        projects.install(c.differences_on ? std::initializer_list<const char *>{"DA0460", "DA0525"}
                                          : std::initializer_list<const char *>{"DA0460"});
        fresh();
        open_item("C1", c.invoice, 100);
        const int left = unposted();
        const double control = master(kControl).current_balance, bank = master(kBank).current_balance,
                     withheld = master(kWithheld).current_balance,
                     difference = master(kWithheldDifference).current_balance;
        cash({.batch = c.batch,
              .reference = c.reference,
              .amount = 90,
              .slots = {{c.invoice, 100}},
              .withholding_code = c.code,
              .withheld = 10,
              .withheld_difference = c.difference});
        ASSERT_EQ(post(c.batch), 0) << c.reference << system_log();
        EXPECT_EQ(unposted(), left + (c.posted ? 0 : 1)) << c.reference;
        EXPECT_NEAR(master(kControl).current_balance - control, c.control, 1e-9) << c.reference;
        EXPECT_NEAR(master(kBank).current_balance - bank, c.bank, 1e-9) << c.reference;
        EXPECT_NEAR(master(kWithheld).current_balance - withheld, c.withheld, 1e-9) << c.reference;
        EXPECT_NEAR(master(kWithheldDifference).current_balance - difference, c.difference_account, 1e-9)
            << c.reference;
        EXPECT_EQ(testco::key_value("CELASTWTAX").substr(0, 10), c.last_number) << c.reference;
        auto all = items();
        const std::string own = std::string("C1/") + c.reference;
        EXPECT_EQ(fieldtext::trimmed(all[std::string("C1/") + c.invoice].status), c.posted ? "C" : "O")
            << c.reference;
        if (!c.posted) {
            EXPECT_EQ(all.count(own), 0u) << c.reference;
            continue;
        }
        EXPECT_DOUBLE_EQ(all[own].base_value, -90) << c.reference;
        EXPECT_EQ(fieldtext::trimmed(all[own + "/W"].doc_type), "WHT") << c.reference;
        EXPECT_EQ(fieldtext::trimmed(all[own + "/W"].status), "C") << c.reference;
        EXPECT_DOUBLE_EQ(all[own + "/W"].base_value, -10) << c.reference;
        EXPECT_EQ(all.count(own + "/F"), c.difference != 0 ? 1u : 0u) << c.reference;
        if (c.difference != 0) {
            EXPECT_DOUBLE_EQ(all[own + "/F"].base_value, -c.difference) << c.reference;
        }
    }
    EXPECT_EQ(testco::count_rows(TABLE_CEWTAXA), 2) << "one tax document per receipt posted";
    // The totals count the tax withheld as posted: 90 cash and 10 withheld.
    const std::string log = system_log();
    EXPECT_NE(log.find("Withholding tax" + std::string(18, ' ') + "10.00000"), std::string::npos) << log;
    EXPECT_NE(log.find("Total posted" + std::string(20, ' ') + "100.00000"), std::string::npos) << log;
    EXPECT_NE(log.find("Tax differences" + std::string(19, ' ') + "0.50000"), std::string::npos) << log;
    projects.install({});
}

// A run killed after its first receipt or after the nominal posting keeps
// no document header; the rerun numbers each receipt's document once.
TEST_P(SlCashPosting, AKilledRunKeepsNoDocumentAndTheRerunNumbersEachOnce)
{
    testco::set_key("NLLASTDOC", "000000000000100");
    testco::set_key("NLDOCSL", "YES");
    fakekeys::Projects projects;
    projects.install({"DA1169"});
    fresh();
    cash({.reference = "R1", .amount = 30, .unallocated = 30});
    cash({.reference = "R2", .amount = 40, .unallocated = 40});
    for (const char *at : {"1", "nominal"}) {
        const int status = post_in_child("SCA001", at);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << at << " " << status;
        EXPECT_EQ(testco::count_rows(TABLE_NLDOCH), 0) << at;
        EXPECT_EQ(testco::key_value("NLLASTDOC").substr(0, 15), "000000000000100") << at;
        EXPECT_EQ(unposted(), 2) << at;
    }
    ASSERT_EQ(post("SCA001"), 0) << system_log();
    ASSERT_EQ(post("SCA001"), 0);
    const auto headers = testco::all_rows<NldochRec>(TABLE_NLDOCH);
    ASSERT_EQ(headers.size(), 2u);
    EXPECT_EQ(fieldtext::trimmed(headers[0].document_number), "000000000000101");
    EXPECT_EQ(fieldtext::trimmed(headers[1].document_number), "000000000000102");
    EXPECT_DOUBLE_EQ(headers[0].base_debit + headers[1].base_debit, 70) << "each receipt's lines once";
    projects.install({});
}

// With letters installed a bill of positive value that a receipt settles
// closes with its letter, and its value moves from its own control account
// (the bills account) to the letters' "CA" account, the control row's
// control account: the bills account is credited by the allocation and the
// move, 200 in all.
TEST_P(SlCashPosting, ASettledBillClosesAndMovesToTheLettersAccount)
{
    constexpr const char *kBills = "1150-100";
    nominal_test::put_master(kBills);
    testco::set_key("CM_INSTAL", "YES");
    open_item("C1", "CP00000001", 100, "O", 0, 'A');
    {
        char key[SLITEM_M_KEY1_LEN + 1];
        SlitemRecKey1(key, "C1      ", "CP00000001");
        SlitemRec item{};
        ASSERT_TRUE(testco::row_exists(testco::table_path(TABLE_SLITEM), key, &item, sizeof item));
        fieldtext::copy(item.doc_type, "COP");
        fieldtext::copy(item.control_account, kBills);
        testco::put_row(testco::table_path(TABLE_SLITEM), &item, sizeof item, key);
        fresh();
    }
    cash({.amount = 100, .slots = {{"CP00000001", 100}}});
    ASSERT_EQ(screen_post("SCA001"), 0) << system_log();
    const SlitemRec bill = items()["C1/CP00000001"];
    EXPECT_EQ(fieldtext::trimmed(bill.status), "C");
    EXPECT_EQ(bill.cop_status[0], 'C');
    EXPECT_NEAR(master(kBills).current_balance, -200, 1e-9);
    EXPECT_NEAR(master(kControl).current_balance, 100, 1e-9);
    EXPECT_NEAR(master(kBank).current_balance, 100, 1e-9);
}

// With payment details (DA0417) a slot is spread over its item's open
// instalments in key order: 120 takes INV1's 100 and 20 of its 50.
TEST_P(SlCashPosting, ASlotIsSpreadOverTheItemsInstalments)
{
    testco::set_key("CM_INSTAL", "YES");
    fakekeys::Projects projects;
    projects.install({"DA0417"});
    testco::seed_rows("[cmilett.m]\nkey_text,payment_type,amount,open_amount\n"
                      "RC1      INV1      01 ,PT1,100,100\n"
                      "RC1      INV1      02 ,PT1,50,50\n");
    fresh();
    open_item("C1", "INV1", 150);
    cash({.amount = 120, .slots = {{"INV1", 120}}});
    ASSERT_EQ(screen_post("SCA001"), 0) << system_log();
    ItemLetterRec r[4];
    ASSERT_EQ(CmItemLetters("C1      INV1      ", "R", r, 4), 2);
    EXPECT_DOUBLE_EQ(r[0].open_amount, 0);
    EXPECT_DOUBLE_EQ(r[1].open_amount, 30);
    EXPECT_DOUBLE_EQ(items()["C1/INV1"].outstanding, 30);
    projects.install({});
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
    open_item("C1", "INV1", 100);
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
    open_item("C1", "INV1", 100);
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

// ---- receipts that pay other customers' items (DA1308) ----

// The journal rows of the transfers by batch: per batch its pages, each
// with the number of slots used.
std::map<std::string, std::vector<int>> journal_pages()
{
    std::map<std::string, std::vector<int>> out;
    for (const SljrnRec &r : testco::stored_rows<SljrnRec>(TABLE_SLJRN)) {
        const SlJournalLine l = typedrow::record_of<SlJournalLine>(&r);
        int used = 0;
        for (int slot = 0; slot < SLCASH_SLOTS; ++slot) {
            const SlCashSlot s = typedrow::record_of<SlCashSlot>(l.alloc_slots + slot * sizeof(SlCashSlot));
            used += !fieldtext::blank(s.item_ref, sizeof s.item_ref);
        }
        out[std::string(l.batch_key, 6)].push_back(used);
    }
    return out;
}

std::vector<SlJournalLine> journal_rows()
{
    std::vector<SlJournalLine> out;
    for (const SljrnRec &r : testco::stored_rows<SljrnRec>(TABLE_SLJRN))
        out.push_back(typedrow::record_of<SlJournalLine>(&r));
    return out;
}

class SlCashTransfers : public SlCashPosting {
protected:
    fakekeys::Projects projects;
    std::vector<std::string> refs;
    void SetUp() override
    {
        SlCashPosting::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        testco::set_key("SLLASTJRN", "0000");
        testco::set_key("SLJRNPOST", "NO");
        // Transfers between customers go with credit control and its settings.
        for (const char *key : {"CK_INSTAL", "SLCREDGEN", "OPSTATORD"}) testco::set_key(key, "YES");
        projects.install({"DA1308"});
        fresh();
    }
    void TearDown() override
    {
        projects.install({});
        SlCashPosting::TearDown();
    }
    // A receipt of C1 of one pound per item, paying n items of C2 (T01..),
    // 30 slots a page.
    void receipt_for_items(int n, const char *payer = "C2")
    {
        refs.clear();
        for (int i = 1; i <= n; ++i) refs.push_back(fieldtext::printed("T%02d", i));
        for (const std::string &ref : refs) open_item("C2", ref.c_str(), 1);
        for (int page = 1; (page - 1) * 30 < n; ++page) {
            std::vector<cashrows::Allocation> slots;
            for (int i = (page - 1) * 30; i < n && i < page * 30; ++i) slots.push_back({refs[i].c_str(), 1});
            cash({.page = page, .amount = page == 1 ? static_cast<double>(n) : 0, .slots = slots, .payer = payer});
        }
    }
};

// 65 items of C2 paid by a receipt of C1: C2's items are settled, the
// paying journal of C1 takes one slot (the receipt) and the receiving
// journal of C2 three pages of 30, 30 and 5 slots, both posted at once.
TEST_P(SlCashTransfers, AReceiptPayingAnotherCustomersItemsBecomesAPairOfJournals)
{
    receipt_for_items(65);
    const double before = outstanding_sum();
    ASSERT_EQ(post("SCA001"), 0) << system_log();
    auto all = items();
    for (const std::string &ref : refs) EXPECT_EQ(fieldtext::trimmed(all["C2/" + ref].status), "C") << ref;
    EXPECT_EQ(fieldtext::trimmed(all["C1/R1"].status), "C");
    const auto pages = journal_pages();
    ASSERT_EQ(pages.size(), 2u) << system_log();
    EXPECT_EQ(pages.at("SJ0001"), std::vector<int>({1})) << "the paying journal: the receipt";
    EXPECT_EQ(pages.at("SJ0002"), std::vector<int>({30, 30, 5})) << "the receiving journal";
    for (const SlJournalLine &l : journal_rows()) {
        const std::string key(l.batch_key, 24);
        EXPECT_EQ(fieldtext::trimmed(l.posted), "Y") << key;
        const SlCashSlot first = typedrow::record_of<SlCashSlot>(l.alloc_slots);
        if (key.substr(0, 6) == "SJ0001") {
            EXPECT_EQ(fieldtext::trimmed(key.substr(6, 8).c_str()), "C1");
            EXPECT_DOUBLE_EQ(l.amount, 65);
            EXPECT_EQ(fieldtext::trimmed(first.item_ref, sizeof first.item_ref), "R1");
            EXPECT_DOUBLE_EQ(first.amount, -65);
        } else {
            EXPECT_EQ(fieldtext::trimmed(key.substr(6, 8).c_str()), "C2");
            EXPECT_DOUBLE_EQ(l.amount, -65);
        }
    }
    EXPECT_EQ(testco::key_value("SLLASTJRN").substr(0, 4), "0002");
    EXPECT_EQ(all.count("C1/SJ0001") + all.count("C2/SJ0002"), 2u) << "each journal's own item";
    expect_ledgers_agree(before);
    EXPECT_NEAR(master(kJournal).current_balance, 0, 1e-9) << "the pair moves nothing between accounts";

    ASSERT_EQ(post("SCA001"), 0);
    EXPECT_EQ(journal_pages().size(), 2u) << "a second run makes no more journals";
}

// With SLCONTPOST "TRANSACTION" every allocated item gets its own pair.
TEST_P(SlCashTransfers, PerTransactionDetailMakesAPairPerItem)
{
    testco::set_key("SLCONTPOST", "TRANSACTION");
    fresh();
    receipt_for_items(2);
    ASSERT_EQ(post("SCA001"), 0) << system_log();
    const auto pages = journal_pages();
    EXPECT_EQ(pages.size(), 4u);
    for (const auto &[batch, used] : pages) EXPECT_EQ(used, std::vector<int>({1})) << batch;
}

// The customer paid for must be on file and keep the receipt's currency;
// otherwise the receipt is refused whole and no journal is made.
TEST_P(SlCashTransfers, APayerMissingOrInAnotherCurrencyRefusesTheReceipt)
{
    SlcustRec euro{};
    std::snprintf(euro.account, sizeof euro.account, "%-8.8s", "C4");
    std::memcpy(euro.currency, "EUR", sizeof euro.currency);
    testco::put_row(testco::table_path(TABLE_SLCUST), &euro, sizeof euro, euro.account);
    open_item("C4", "E01", 10);
    cash({.reference = "R1", .amount = 1, .slots = {{"T01", 1}}, .payer = "C9"});
    cash({.reference = "R2", .amount = 10, .slots = {{"E01", 10}}, .payer = "C4"});
    ASSERT_EQ(post("SCA001"), 0);
    EXPECT_EQ(unposted(), 2);
    EXPECT_TRUE(journal_pages().empty());
    const std::string log = system_log();
    EXPECT_NE(log.find("customer C9       item T01       : the paying customer is not on file"), std::string::npos)
        << log;
    EXPECT_NE(log.find("customer C4       item E01       : the paying customer has another currency"),
              std::string::npos)
        << log;
    EXPECT_DOUBLE_EQ(items()["C4/E01"].outstanding, 10);
}

// Killed after the journals were posted inside the run, or part way: the
// receipts, the items and the journals are all there or none; the rerun
// posts each once.
TEST_P(SlCashTransfers, AKilledRunLeavesNeitherReceiptsNorJournalsAndTheRerunPostsOnce)
{
    receipt_for_items(3);
    const double before = outstanding_sum();
    for (const char *at : {"1", "transfers"}) {
        const int status = post_in_child("SCA001", at);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << at << " " << status;
        EXPECT_EQ(unposted(), 1) << at;
        EXPECT_TRUE(journal_pages().empty()) << at;
        EXPECT_DOUBLE_EQ(outstanding_sum(), before) << at;
        EXPECT_EQ(testco::key_value("SLLASTJRN").substr(0, 4), "0000") << at;
    }
    ASSERT_EQ(post("SCA001"), 0) << system_log();
    ASSERT_EQ(post("SCA001"), 0);
    EXPECT_EQ(unposted(), 0);
    EXPECT_EQ(journal_pages().size(), 2u);
    expect_ledgers_agree(before);
}

// Every journal number in use: no journal can be made, and the run keeps
// nothing of the batch rather than post receipts without their transfers.
TEST_P(SlCashTransfers, NoJournalNumberLeftPostsNothing)
{
    receipt_for_items(1);
    testco::drop_key("SLLASTJRN");
    fresh();
    const long from = testco::run_log_size();
    EXPECT_EQ(post("SCA001"), -1);
    EXPECT_EQ(unposted(), 1);
    EXPECT_EQ(items().count("C1/R1"), 0u);
    EXPECT_EQ(testco::run_log_count(from, "the transfer journals were not posted"), 1) << testco::run_log_since(from);
}

// Two processes posting two batches with transfers at once: each journal
// number is given once, and every receipt and journal is posted once.
TEST_P(SlCashTransfers, TwoProcessesAtOnceNeverShareAJournalNumber)
{
    open_item("C2", "T01", 1);
    open_item("C2", "T02", 1);
    cash({.batch = "SCA001", .amount = 1, .slots = {{"T01", 1}}, .payer = "C2"});
    cash({.batch = "SCB001", .reference = "R2", .amount = 1, .slots = {{"T02", 1}}, .payer = "C2"});
    const double before = outstanding_sum();
    post_both_in_two_processes();
    EXPECT_EQ(unposted(), 0) << system_log();
    const auto pages = journal_pages();
    EXPECT_EQ(pages.size(), 4u) << "two journals a batch, each under its own number";
    for (const char *batch : {"SJ0001", "SJ0002", "SJ0003", "SJ0004"}) EXPECT_EQ(pages.count(batch), 1u) << batch;
    EXPECT_EQ(testco::key_value("SLLASTJRN").substr(0, 4), "0004");
    expect_ledgers_agree(before);
}

ORDFEED_ON_BOTH_BACKENDS(SlCashTransfers);

// ---- prepayments of receipts (DA1236) ----

constexpr const char *kPrepayControl = "2200-100", *kVatPayable = "2201-100", *kPrepaid = "2202-100";

class SlCashPrepayments : public SlCashPosting {
protected:
    fakekeys::Projects projects;
    void SetUp() override
    {
        SlCashPosting::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        for (const char *code : {kPrepayControl, kVatPayable, kPrepaid}) nominal_test::put_master(code);
        testco::set_key("CEPROTBLK", "0000000100");
        testco::set_key("SLLASTVPR", "000000");
        // Prepayments go with VAT protocols.
        projects.install({"DA0370", "DA1236"});
        fresh();
        ASSERT_TRUE(cashrows::put_vat_code({"S21", 21, 'R', kPrepayControl, kVatPayable, kPrepaid}));
        fresh();
    }
    void TearDown() override
    {
        projects.install({});
        SlCashPosting::TearDown();
    }
    static SlitempreRec prepayment(const char *account, const char *reference, const char *matching = "")
    {
        SlitempreRec row{};
        char key[SLITEMPRE_M_KEY1_LEN + 1];
        SlitempreRecKey1(key, account, reference, matching);
        FileReadRow(TABLE_SLITEMPRE, 1, 'D', 1, key, 0, row);
        fresh();
        return row;
    }
    // The prepayment accounts always balance one another.
    static void expect_prepayment_accounts_balance()
    {
        EXPECT_NEAR(master(kPrepayControl).current_balance + master(kVatPayable).current_balance +
                        master(kPrepaid).current_balance,
                    0, 1e-9);
    }
};

// 121 received and left open with VAT code S21 (21 %) is a prepayment of 21
// VAT; matching the prepaid receipt twice by halves reverses 10.50 each
// time, never more than is left; a fully allocated receipt and a refund make
// none.
TEST_P(SlCashPrepayments, ARecordedPrepaymentIsReversedAsItIsMatched)
{
    open_item("C1", "INV1", 10);
    open_item("C1", "INV2", 121);
    cash({.reference = "R1", .amount = 121, .unallocated = 121, .vat_code = "S21"});
    cash({.reference = "R0", .amount = 10, .slots = {{"INV1", 10}}, .vat_code = "S21"});
    cash({.reference = "F1", .amount = 50, .unallocated = 50, .vat_code = "S21"}, 1);
    ASSERT_EQ(post("SCA001"), 0) << system_log();
    ASSERT_EQ(post("SCA001", "R"), 0) << system_log();
    EXPECT_EQ(unposted() + unposted(1), 0);
    EXPECT_EQ(testco::count_rows(TABLE_SLITEMPRE), 1) << "only the receipt left open";
    SlitempreRec row = prepayment("C1", "R1");
    EXPECT_EQ(fieldtext::trimmed(row.kind), "P");
    EXPECT_DOUBLE_EQ(row.vat_base, -21);
    EXPECT_DOUBLE_EQ(row.open_vat_base, -21);
    EXPECT_DOUBLE_EQ(row.gross_base, -121);
    EXPECT_EQ(fieldtext::trimmed(row.vat_protocol), "0000000101");
    // Control minus the cash item, VAT the row's, prepayment the rest.
    EXPECT_NEAR(master(kPrepayControl).current_balance, -121, 1e-9);
    EXPECT_NEAR(master(kVatPayable).current_balance, 21, 1e-9);
    EXPECT_NEAR(master(kPrepaid).current_balance, 100, 1e-9);

    for (const char *batch : {"SCB001", "SCC001"}) {
        const std::string ref = std::string("M") + batch[2];
        cash({.batch = batch, .reference = ref.c_str(), .slots = {{"INV2", 60.5}, {"R1", -60.5}}});
        ASSERT_EQ(post(batch), 0) << system_log();
        const SlitempreRec reversal = prepayment("C1", ref.c_str(), "R1");
        EXPECT_EQ(fieldtext::trimmed(reversal.kind), "R") << batch;
        EXPECT_DOUBLE_EQ(reversal.vat_base, 10.5) << batch;
        EXPECT_DOUBLE_EQ(reversal.gross_base, 60.5) << batch;
        EXPECT_EQ(+reversal.open_vat_base, 0.0) << batch;
    }
    EXPECT_EQ(unposted(), 0);
    row = prepayment("C1", "R1");
    EXPECT_DOUBLE_EQ(row.open_vat_base, 0) << "all of the VAT reversed, none twice";
    EXPECT_EQ(fieldtext::trimmed(items()["C1/R1"].status), "C");
    EXPECT_NEAR(master(kVatPayable).current_balance, 0, 1e-9);
    EXPECT_NEAR(master(kPrepaid).current_balance, 0, 1e-9);
    expect_prepayment_accounts_balance();
}

// Under ledger documents a prepayment's control, VAT and prepayment lines
// belong to its receipt's document: 121 left open under S21 is 121 on each
// side for the cash (bank, control) and 121 more for the prepayment (its
// control account on one side, VAT 21 and prepaid 100 on the other).
TEST_P(SlCashPrepayments, APrepaymentsLinesBelongToItsReceiptsDocument)
{
    testco::set_key("NLLASTDOC", "000000000000100");
    testco::set_key("NLDOCSL", "YES");
    projects.install({"DA0370", "DA1236", "DA1169"});
    fresh();
    cash({.reference = "R1", .amount = 121, .unallocated = 121, .vat_code = "S21"});
    ASSERT_EQ(post("SCA001"), 0) << system_log();
    const NldochRec h = document_of("R1");
    EXPECT_DOUBLE_EQ(h.base_debit, 242);
    EXPECT_DOUBLE_EQ(h.base_credit, 242);
    EXPECT_NEAR(master(kPrepayControl).current_balance, -121, 1e-9);
    expect_prepayment_accounts_balance();
}

// Killed after a prepaid receipt was posted, or after the nominal posting:
// no prepayment row, protocol number or nominal line is left; the rerun
// records each prepayment once.
TEST_P(SlCashPrepayments, AKilledRunLeavesNoPrepaymentAndTheRerunRecordsEachOnce)
{
    cash({.reference = "R1", .amount = 121, .unallocated = 121, .vat_code = "S21"});
    cash({.reference = "R2", .amount = 242, .unallocated = 242, .vat_code = "S21"});
    for (const char *at : {"1", "nominal"}) {
        const int status = post_in_child("SCA001", at);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << at << " " << status;
        EXPECT_EQ(unposted(), 2) << at;
        EXPECT_EQ(testco::count_rows(TABLE_SLITEMPRE), 0) << at;
        EXPECT_EQ(testco::key_value("CEPROTBLK").substr(0, 10), "0000000100") << at;
        EXPECT_DOUBLE_EQ(master(kVatPayable).current_balance, 0) << at;
    }
    ASSERT_EQ(post("SCA001"), 0) << system_log();
    ASSERT_EQ(post("SCA001"), 0);
    EXPECT_EQ(unposted(), 0);
    EXPECT_EQ(testco::count_rows(TABLE_SLITEMPRE), 2);
    EXPECT_EQ(testco::key_value("CEPROTBLK").substr(0, 10), "0000000102");
    EXPECT_NEAR(master(kVatPayable).current_balance, 21 + 42, 1e-9) << "each prepayment's VAT once";
    expect_prepayment_accounts_balance();
}

// The prepayment row held by another process while a receipt matches its
// item: the run never waits for it inside its transaction, posts nothing
// while it is held, and reverses the VAT once when it is free.
TEST_P(SlCashPrepayments, AHeldPrepaymentRowIsNeverReadForItsRewriteWithoutTheLock)
{
    open_item("C1", "INV2", 121);
    cash({.reference = "R1", .amount = 121, .unallocated = 121, .vat_code = "S21"});
    ASSERT_EQ(post("SCA001"), 0) << system_log();
    cash({.batch = "SCB001", .reference = "MB", .slots = {{"INV2", 121}, {"R1", -121}}});
    static int waits_in_lock;
    waits_in_lock = 0;
    FileLockSetSleep([](int) {
        if (dbi_holds_write_lock()) ++waits_in_lock;
    });
    unsetenv("SLEEP");
    char key[SLITEMPRE_M_KEY1_LEN + 1];
    SlitempreRecKey1(key, "C1", "R1", "");
    testco::HeldRow held;
    ASSERT_NO_FATAL_FAILURE(held.hold(TABLE_SLITEMPRE, key));
    const long from = testco::run_log_size();
    const int result = post("SCB001");
    held.release();
    FileLockSetSleep(nullptr);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(waits_in_lock, 0);
    EXPECT_GE(testco::run_log_count(from, "The prepayment of customer C1 item R1 is in use"), 1)
        << testco::run_log_since(from);
    EXPECT_EQ(unposted(), 1) << "nothing of the matching receipt posted";
    EXPECT_DOUBLE_EQ(items()["C1/INV2"].outstanding, 121);
    EXPECT_DOUBLE_EQ(prepayment("C1", "R1").open_vat_base, -21);

    ASSERT_EQ(post("SCB001"), 0) << system_log();
    EXPECT_EQ(unposted(), 0);
    EXPECT_DOUBLE_EQ(prepayment("C1", "R1").open_vat_base, 0);
    EXPECT_DOUBLE_EQ(prepayment("C1", "MB", "R1").vat_base, 21);
    EXPECT_NEAR(master(kVatPayable).current_balance, 0, 1e-9);
    expect_prepayment_accounts_balance();
}

// Two processes posting two batches of prepaid receipts at once: every
// prepayment is recorded once, under a protocol number of its own, and no
// receipt is read without its extension columns while the other posts.
TEST_P(SlCashPrepayments, TwoProcessesAtOnceRecordEachPrepaymentOnceUnderItsOwnNumber)
{
    for (const char *batch : {"SCA001", "SCB001"})
        for (const char *ref : {"1", "2", "3"}) {
            const std::string reference = std::string("R") + batch[2] + ref;
            cash({.batch = batch, .reference = reference.c_str(), .amount = 121, .unallocated = 121,
                  .vat_code = "S21"});
        }
    post_both_in_two_processes();
    EXPECT_EQ(unposted(), 0) << system_log();
    std::set<std::string> numbers;
    for (const SlitempreRec &row : testco::stored_rows<SlitempreRec>(TABLE_SLITEMPRE))
        numbers.insert(fieldtext::trimmed(row.vat_protocol));
    EXPECT_EQ(numbers.size(), 6u) << "six prepayments, six numbers";
    EXPECT_EQ(testco::count_rows(TABLE_SLITEMPRE), 6);
    EXPECT_EQ(testco::key_value("CEPROTBLK").substr(0, 10), "0000000106");
    EXPECT_NEAR(master(kVatPayable).current_balance, 6 * 21, 1e-9) << "each prepayment's VAT once";
    expect_prepayment_accounts_balance();
}

// No protocol number for the prepayment: F8 posts the receipt without its
// prepayment (the run log says so), F9 with it but without a number; a
// prepayment row without a VAT code is never reversed.
TEST_P(SlCashPrepayments, WithoutAProtocolNumberTheOperatorChoosesAndABlankCodeIsNeverReversed)
{
    testco::drop_key("CEPROTBLK");
    fresh();
    cash({.reference = "R1", .amount = 121, .unallocated = 121, .vat_code = "S21"});
    cash({.reference = "R2", .amount = 121, .unallocated = 121, .vat_code = "S21"});
    // Nobody to choose: the run ends, and nothing of the batch is kept.
    const int status = post_in_child("SCA001", "");
    EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(unposted(), 2);
    EXPECT_EQ(testco::count_rows(TABLE_SLITEMPRE), 0);
    EXPECT_TRUE(items().empty());
    scr_script_push("F8,F9");
    const long from = testco::run_log_size();
    ASSERT_EQ(post("SCA001"), 0) << system_log();
    EXPECT_EQ(unposted(), 0);
    EXPECT_EQ(testco::run_log_count(from, "Customer C1 transaction R1 posted without its prepayment"), 1)
        << testco::run_log_since(from);
    EXPECT_EQ(testco::count_rows(TABLE_SLITEMPRE), 1);
    SlitempreRec row = prepayment("C1", "R2");
    EXPECT_TRUE(fieldtext::blank(row.vat_protocol));
    EXPECT_NEAR(master(kVatPayable).current_balance, 21, 1e-9) << "only R2's VAT";

    // R2's row loses its code: matching R2 reverses nothing.
    fieldtext::copy(row.vat_code, "");
    char key[SLITEMPRE_M_KEY1_LEN + 1];
    SlitempreRecKey1(key, "C1", "R2", "");
    testco::put_row(testco::table_path(TABLE_SLITEMPRE), &row, sizeof row, key);
    fresh();
    open_item("C1", "INV2", 121);
    cash({.batch = "SCB001", .reference = "MB", .slots = {{"INV2", 121}, {"R2", -121}}});
    ASSERT_EQ(post("SCB001"), 0) << system_log();
    EXPECT_EQ(unposted(), 0);
    EXPECT_EQ(testco::count_rows(TABLE_SLITEMPRE), 1) << "no reversal row";
    EXPECT_NEAR(master(kVatPayable).current_balance, 21, 1e-9);
}

ORDFEED_ON_BOTH_BACKENDS(SlCashPrepayments);

// ---- the VAT register lines of allocations (DA0370) ----

constexpr const char *kVatAccount = "2300-100", *kPendingVat = "2301-100";

// Invoice INV1 of C1, 120 with 20 VAT still pending in register VP1 (number
// 0000000003), which feeds the normal register VA1.
// Advance batches (kind "A" under DA0688): each receipt's item is marked an
// advance, its home value (minus the amount received) joins the customer's
// advance balance, and the advance row holds minus that value.
class SlCashAdvances : public SlCashPosting {
protected:
    static constexpr int kAdvanceGroup = 871;
    fakekeys::Projects projects;
    void SetUp() override
    {
        SlCashPosting::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        projects.install({"DA0688"});
        fresh();
    }
    void TearDown() override
    {
        projects.install({});
        SlCashPosting::TearDown();
    }
    static double advance_balance(const char *account)
    {
        for (const SlcustRec &c : testco::stored_rows<SlcustRec>(TABLE_SLCUST))
            if (fieldtext::trimmed(c.account) == account) return c.advance_balance;
        ADD_FAILURE() << "no customer " << account;
        return 0;
    }
    // "account/reference=amount" of every advance row, in key order.
    static std::string advance_rows()
    {
        std::string out;
        for (const OpadvhRec &r : testco::stored_rows<OpadvhRec>(TABLE_OPADVH))
            out += fieldtext::trimmed(r.account, sizeof r.account) + "/" + fieldtext::trimmed(r.item_ref) + "=" +
                   fieldtext::printed("%.2f", r.amount) + " ";
        return out;
    }
    static std::string advance_mark(const char *account, const char *reference)
    {
        SlitemRec item{};
        SlitemX x{};
        char key[FILE_KEY_LEN + 1];
        fieldtext::copy(key, LedgerItemKey(account, reference));
        SelectExtensions(TABLE_SLITEM, kAdvanceGroup);
        const bool read = FileReadX(TABLE_SLITEM, 1, -1, 'D', 1, key, 0, &item, &x, 0, sizeof item, sizeof x);
        fresh();
        return read ? fieldtext::trimmed(x.advance_flag) : "<no item>";
    }
    void two_receipts()
    {
        cash({.reference = "R1", .amount = 100, .unallocated = 100});
        cash({.account = "C2", .reference = "R2", .amount = 40.5, .unallocated = 40.5});
    }
};

TEST_P(SlCashAdvances, EachReceiptRaisesItsCustomersAdvanceBalanceOnce)
{
    two_receipts();
    ASSERT_EQ(post("SCA001", "A"), 0) << system_log();
    EXPECT_EQ(advance_mark("C1", "R1"), "A");
    EXPECT_EQ(advance_mark("C2", "R2"), "A");
    EXPECT_DOUBLE_EQ(items()["C1/R1"].base_value, -100);
    EXPECT_DOUBLE_EQ(advance_balance("C1"), -100) << "adjusted by the item's home value";
    EXPECT_DOUBLE_EQ(advance_balance("C2"), -40.5);
    EXPECT_EQ(advance_rows(), "C1/R1=100.00 C2/R2=40.50 ") << "minus the item's home value";
    EXPECT_EQ(unposted(), 0);
    ASSERT_EQ(post("SCA001", "A"), 0);
    EXPECT_DOUBLE_EQ(advance_balance("C1"), -100) << "a second run posts nothing again";
}

TEST_P(SlCashAdvances, OnlyAnAdvanceBatchUnderItsSwitchTakesAdvances)
{
    const struct {
        const char *kind;
        bool da0688;
    } cases[] = {{"", true}, {"D", true}, {"A", false}};
    int n = 0;
    for (const auto &c : cases) {
        projects.install(c.da0688 ? std::initializer_list<const char *>{"DA0688"}
                                  : std::initializer_list<const char *>{});
        fresh();
        const std::string ref = "N" + std::to_string(++n);
        cash({.reference = ref.c_str(), .amount = 10, .unallocated = 10});
        ASSERT_EQ(post("SCA001", c.kind), 0) << c.kind << c.da0688;
        EXPECT_EQ(advance_mark("C1", ref.c_str()), "") << c.kind << c.da0688;
    }
    EXPECT_EQ(unposted(), 0);
    EXPECT_DOUBLE_EQ(advance_balance("C1"), 0);
    EXPECT_EQ(advance_rows(), "");
}

// An advance row already there for a receipt: its row cannot be written, so
// the run posts nothing and the balance raised for it is undone.
TEST_P(SlCashAdvances, AnAdvanceRowThatCannotBeWrittenPostsNothing)
{
    two_receipts();
    testco::seed_rows("[opadvh.m]\naccount,item_ref,amount\nC2,R2,7\n");
    fresh();
    EXPECT_NE(post("SCA001", "A"), 0);
    EXPECT_EQ(unposted(), 2);
    EXPECT_EQ(items().size(), 0u);
    EXPECT_DOUBLE_EQ(advance_balance("C1"), 0);
    EXPECT_DOUBLE_EQ(advance_balance("C2"), 0);
    EXPECT_EQ(advance_rows(), "C2/R2=7.00 ");
}

// Killed after the first receipt or after the nominal posting: no balance,
// row or item is left; the rerun takes each advance once.
TEST_P(SlCashAdvances, AKilledRunLeavesNoAdvanceAndTheRerunTakesEachOnce)
{
    two_receipts();
    for (const char *at : {"1", "nominal"}) {
        const int status = SlPostingCompany::post_in_child("ORDFEED_TEST_KILL_SL_CASH", at,
                                                           [] { return SlCashBatchPost("SCA001", "A", 0) == 0; });
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << at << " " << status;
        EXPECT_EQ(unposted(), 2) << at;
        EXPECT_DOUBLE_EQ(advance_balance("C1"), 0) << at;
        EXPECT_EQ(advance_rows(), "") << at;
    }
    ASSERT_EQ(post("SCA001", "A"), 0) << system_log();
    ASSERT_EQ(post("SCA001", "A"), 0);
    EXPECT_DOUBLE_EQ(advance_balance("C1"), -100);
    EXPECT_DOUBLE_EQ(advance_balance("C2"), -40.5);
    EXPECT_EQ(advance_rows(), "C1/R1=100.00 C2/R2=40.50 ");
}

// Two processes posting one advance batch under ledger documents: each
// receipt is posted once, with one item, one advance row and one document,
// and the advance balances take each once.
TEST_P(SlCashAdvances, TwoProcessesPostEachAdvanceAndDocumentOnce)
{
    testco::set_key("NLLASTDOC", "000000000000100");
    testco::set_key("NLDOCSL", "YES");
    projects.install({"DA0688", "DA1169"});
    fresh();
    two_receipts();
    cash({.reference = "R3", .amount = 20, .unallocated = 20});
    FileCloseAllSlots();
    const std::vector<std::string> answers = testco::lines_of_children(2, [](int fd) {
        ResetRunState();
        testco::write_text(fd, std::to_string(SlCashBatchPost("SCA001", "A", 0)) + "\n");
        return 0;
    });
    EXPECT_EQ(answers.size(), 2u);
    fresh();
    if (unposted() > 0) {
        ASSERT_EQ(post("SCA001", "A"), 0) << "what one left while the other held it";
    }
    EXPECT_EQ(unposted(), 0);
    EXPECT_EQ(items().size(), 3u);
    EXPECT_DOUBLE_EQ(advance_balance("C1"), -120);
    EXPECT_DOUBLE_EQ(advance_balance("C2"), -40.5);
    EXPECT_EQ(advance_rows(), "C1/R1=100.00 C1/R3=20.00 C2/R2=40.50 ");
    std::set<std::string> numbers, references;
    for (const NldochRec &h : testco::all_rows<NldochRec>(TABLE_NLDOCH)) {
        numbers.insert(fieldtext::trimmed(h.document_number));
        references.insert(fieldtext::trimmed(h.source_item));
    }
    EXPECT_EQ(numbers, (std::set<std::string>{"000000000000101", "000000000000102", "000000000000103"}));
    EXPECT_EQ(references, (std::set<std::string>{"R1", "R2", "R3"}));
    EXPECT_EQ(testco::key_value("NLLASTDOC").substr(0, 15), "000000000000103");
    projects.install({});
}

ORDFEED_ON_BOTH_BACKENDS(SlCashAdvances);

class SlCashVatRegister : public SlCashPosting {
protected:
    fakekeys::Projects projects;
    void SetUp() override
    {
        SlCashPosting::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        for (const char *code : {kVatAccount, kPendingVat}) nominal_test::put_master(code);
        testco::set_key("VATREGPART", "PART");
        projects.install({"DA0370"});
        fresh();
        ASSERT_NO_FATAL_FAILURE(vatreg_test::pending_vat_invoice("C1", "INV1", "", kVatAccount, kPendingVat));
        fresh();
    }
    void TearDown() override
    {
        projects.install({});
        SlCashPosting::TearDown();
    }
    static std::vector<CevatrgRec> moved_lines()
    {
        std::vector<CevatrgRec> out;
        for (const CevatrgRec &l : vatreg_test::stored_register_lines())
            if (l.defer[0] != 'Y') out.push_back(l);
        fresh();
        return out;
    }
};

// A receipt of 60 against the invoice of 120 moves half of its pending VAT
// into the normal register under the next number, and the nominal ledger
// takes the VAT from the pending account to the VAT account.
TEST_P(SlCashVatRegister, AReceiptMovesItsShareOfThePendingVat)
{
    cash({.reference = "R1", .amount = 60, .slots = {{"INV1", 60}}});
    ASSERT_EQ(post("SCA001"), 0) << system_log();
    EXPECT_EQ(unposted(), 0);
    const std::vector<CevatrgRec> moved = moved_lines();
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_DOUBLE_EQ(moved[0].vatbase, 10);
    EXPECT_EQ(std::string(moved[0].reg_code), "VA1");
    EXPECT_EQ(std::string(moved[0].reg_protno), "0000000006");
    EXPECT_EQ(std::string(moved[0].batno), "SCA001");
    // Credited to the VAT account, debited to the pending account.
    EXPECT_NEAR(master(kVatAccount).current_balance, -10, 1e-9);
    EXPECT_NEAR(master(kPendingVat).current_balance, 10, 1e-9);
    EXPECT_NEAR(master(kBank).current_balance, 60, 1e-9);

    ASSERT_EQ(post("SCA001"), 0);
    EXPECT_EQ(moved_lines().size(), 1u) << "a second run moves nothing again";
}

// No protocol number in the normal register: each receipt that would move
// VAT is refused with "bad_vat_protocol" and nothing of it is posted; the
// batch's other receipts are.
TEST_P(SlCashVatRegister, NoProtocolNumberLeavesTheReceiptUnposted)
{
    FileCloseAllSlots();
    testco::erase_row(vatreg_test::path(TABLE_CEVPROT), "VA1");
    fresh();
    // More refused receipts than a run has attempts: each is refused once.
    const std::vector<std::string> refused = {"R1", "R3", "R4", "R5", "R6", "R7"};
    for (const std::string &ref : refused) cash({.reference = ref.c_str(), .amount = 10, .slots = {{"INV1", 10}}});
    cash({.reference = "R2", .amount = 5});
    ASSERT_EQ(post("SCA001"), 0) << system_log();
    EXPECT_EQ(unposted(), static_cast<int>(refused.size()));
    auto all = items();
    for (const std::string &ref : refused) EXPECT_EQ(all.count("C1/" + ref), 0u) << ref;
    EXPECT_DOUBLE_EQ(all["C1/INV1"].outstanding, 120);
    EXPECT_EQ(fieldtext::trimmed(all["C1/R2"].doc_type), "CSH");
    EXPECT_TRUE(moved_lines().empty());
    const std::string log = system_log();
    EXPECT_NE(log.find("Customer C1 transaction R1 item INV1: the VAT register gave no protocol number"),
              std::string::npos)
        << log;
    EXPECT_NEAR(master(kVatAccount).current_balance, 0, 1e-9);
    EXPECT_NEAR(master(kBank).current_balance, 5, 1e-9);
}

ORDFEED_ON_BOTH_BACKENDS(SlCashVatRegister);

// ---- the effective date of a cash-book batch line ----

class SlCashEffectiveDate : public SlCashPosting {
protected:
    void SetUp() override
    {
        SlCashPosting::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        testco::seed_rows("[cecaldr.m]\ncalendar_code,cal_year,cal_period,date_calendar,start_date\n"
                          "MAIN,2026,04,MAIN,20260401\nMAIN,2026,05,MAIN,20260501\nMAIN,2026,06,MAIN,20260601\n\n"
                          "[sysdir.m]\nkey_name,key_value\nFINPERCAL,MAIN\n");
        fresh();
    }
};

TEST_P(SlCashEffectiveDate, F9AcceptsADateOfAPeriodTheGroupMayPostTo)
{
    char date[9] = "10/05/26", period[3] = "", year[5] = "";
    // A date of no period, then one of period 04 (not open to the group),
    // F8 to look, then F9 on a date of the current period.
    scr_script_push("=01/01/20,F9,RETURN,=15/04/26,F9,=20/05/26,F8,F9");
    ASSERT_EQ(SlCashConfirmEffectiveDate(date, period, year), 1);
    EXPECT_EQ(std::string(date), "20/05/26");
    EXPECT_EQ(std::string(period), "05");
    EXPECT_EQ(std::string(year), "26");
    EXPECT_GE(scr_log_find("The date 01/01/20 is in no period", 0), 0);
    EXPECT_GE(scr_log_find("F8 show the period, F9 accept the date", 0), 0);
    scr_log_clear();

    // Nobody to answer: the date stays as it was.
    std::snprintf(date, sizeof date, "10/05/26");
    EXPECT_EQ(SlCashConfirmEffectiveDate(date, period, year), 0);
    EXPECT_EQ(std::string(date), "10/05/26");
}

ORDFEED_ON_BOTH_BACKENDS(SlCashEffectiveDate);

// ---- clawback VAT ----

constexpr const char *kClawback = "2210-100", *kVatS = "2220-100", *kVatR = "2230-100";

class SlCashClawback : public SlCashPosting {
protected:
    void SetUp() override
    {
        SlCashPosting::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        for (const char *code : {kClawback, kVatS, kVatR}) nominal_test::put_master(code);
        testco::set_key("OPCLAWVAT", "YES");
        testco::set_key("SLNLCLAW", kClawback);
        testco::set_key("SLLASTVPI", "000041");
        put_payment_vat_code("S", 20.0, kVatS);
        put_payment_vat_code("R", 5.0, kVatR);
        fresh();
    }
    // A VAT code whose payments' VAT goes to its own payment account (a
    // code without one leaves it on the clawback account).
    static void put_payment_vat_code(const char *code, double rate, const char *account)
    {
        CevatRec r{};
        fieldtext::copy(r.code, code);
        r.rate = rate;
        fieldtext::copy(r.pay_vat_account, account);
        testco::put_row(testco::table_path(TABLE_CEVAT), &r, sizeof r, code);
    }
    // The register row of the customer's invoice: net 100, VAT 20 at 20%.
    static void invoice_vat(const char *reference) { document_vat(reference, "INV", "S", 20, 100, 20); }
    // The register row of one VAT code of the customer's document.
    static void document_vat(const char *reference, const char *type, const char *code, double rate, double net,
                             double vat)
    {
        CevatrgRec l = vatreg_test::register_line(code, "SL", type, reference, "C1");
        l.vatrate = rate;
        l.netbase = l.nettran = net;
        l.vatbase = l.vattran = l.fullvatbase = l.fullvattran = vat;
        ASSERT_EQ(VatRegisterWriteLine(&l), -1);
        fresh();
    }
    // The account a code's settlement-discount VAT goes to (CESPLITSD).
    static void discount_vat_account(const char *code, const char *account)
    {
        CevatsdRec r{};
        fieldtext::copy(r.key_text, code);
        fieldtext::copy(r.sett_disc_account, account);
        char key[CEVATSD_M_KEY1_LEN + 1];
        CevatsdRecKey1(key, code);
        testco::put_row(testco::table_path(TABLE_CEVATSD), &r, sizeof r, key);
    }
    // The posted nominal lines of an account as "reference|VAT code|amount".
    static std::vector<std::string> nominal_lines(const char *account)
    {
        std::vector<std::string> out;
        for (const NltranRec &t : testco::stored_rows<NltranRec>(TABLE_NLTRAN))
            if (fieldtext::trimmed(t.posting_code, sizeof t.posting_code) == account)
                out.push_back(fieldtext::trimmed(t.transaction, sizeof t.transaction) + "|" +
                              fieldtext::trimmed(t.vat_code, sizeof t.vat_code) + "|" +
                              fieldtext::printed("%.2f", t.base_amount));
        std::sort(out.begin(), out.end());
        fresh();
        return out;
    }
    static double nominal_sum()
    {
        double sum = 0;
        for (const NltranRec &t : testco::stored_rows<NltranRec>(TABLE_NLTRAN)) sum += t.base_amount;
        fresh();
        return sum;
    }
    // The item's clawback amount and its three analysis amounts.
    static void clawback(const char *reference, double amount, double a1, double a2, double a3)
    {
        SlitemextRec row{};
        fieldtext::fill(row.item_key, LedgerItemKey("C1", reference));
        row.clawback_amount = amount;
        row.clawback_analysis_1 = a1;
        row.clawback_analysis_2 = a2;
        row.clawback_analysis_3 = a3;
        char key[FILE_KEY_LEN + 1];
        SlitemextRecKey1(key, row.item_key);
        testco::put_row(testco::table_path(TABLE_SLITEMEXT), &row, sizeof row, key);
        fresh();
    }
    // The page's detail row: the clawback amount of its first slots.
    static void page_detail(const char *reference, std::vector<double> amounts)
    {
        SlCashdRec row{};
        const std::string key = fieldtext::printed("%-6.6s%-8.8s%-10.10s/001", "SCA001", "C1", reference);
        fieldtext::fill(row.cash_key, key.c_str());
        // The slots follow one another in the packed row: copied in, not addressed.
        for (size_t i = 0; i < amounts.size(); ++i)
            typedrow::set_amount_at(row, offsetof(SlCashdRec, discount_0) + i * sizeof(double), amounts[i]);
        char k[FILE_KEY_LEN + 1];
        SlCashdRecKey1(k, row.cash_key);
        testco::put_row(testco::table_path(TABLE_SLCASHD), &row, sizeof row, k);
        fresh();
    }
    static std::map<std::string, SlitemextRec> clawbacks()
    {
        std::map<std::string, SlitemextRec> out;
        for (const SlitemextRec &r : testco::stored_rows<SlitemextRec>(TABLE_SLITEMEXT))
            out[fieldtext::trimmed(r.item_key + 8, 10)] = r;
        fresh();
        return out;
    }
};

// R1 pays 60 of INV1 (100 + 20 VAT) with its slot marked: the page's detail
// row gives the slot 6 of clawback, so the item's 20 / 12 / 5 / 3 become
// 14 / 6 / 0 / 0 (what is not larger than 6 goes to 0). R2's slot on INV2 is
// marked but its page has no detail row (nothing taken), R3's slot on INV3
// has a detail row but no mark (nothing taken). The 60 paid settles half of
// INV1's gross 120, so VAT of 10 is due: the register takes a payment line
// of 10 VAT on 50 net under the next number, and the nominal ledger moves
// 10 from the clawback account to the code's payment VAT account.
TEST_P(SlCashClawback, APaymentSettlesTheItemsClawbackAndItsVat)
{
    for (const char *ref : {"INV1", "INV2", "INV3"}) {
        open_item("C1", ref, 120);
        clawback(ref, 20, 12, 5, 3);
    }
    invoice_vat("INV1");
    cash({.reference = "R1", .amount = 60, .slots = {{"INV1", 60}}, .clawback_flags = "Y"});
    page_detail("R1", {6});
    cash({.reference = "R2", .amount = 10, .slots = {{"INV2", 10}}, .clawback_flags = "y"});
    cash({.reference = "R3", .amount = 10, .slots = {{"INV3", 10}}, .clawback_flags = " "});
    page_detail("R3", {6});
    const double before = outstanding_sum();
    ASSERT_EQ(post("SCA001"), 0) << system_log();
    EXPECT_EQ(unposted(), 0);
    const auto rows = clawbacks();
    const struct {
        const char *reference;
        double amount, a1, a2, a3;
    } cases[] = {{"INV1", 14, 6, 0, 0}, {"INV2", 20, 12, 5, 3}, {"INV3", 20, 12, 5, 3}};
    for (const auto &c : cases) {
        ASSERT_EQ(rows.count(c.reference), 1u) << c.reference;
        const SlitemextRec &r = rows.at(c.reference);
        EXPECT_DOUBLE_EQ(r.clawback_amount, c.amount) << c.reference;
        EXPECT_DOUBLE_EQ(r.clawback_analysis_1, c.a1) << c.reference;
        EXPECT_DOUBLE_EQ(r.clawback_analysis_2, c.a2) << c.reference;
        EXPECT_DOUBLE_EQ(r.clawback_analysis_3, c.a3) << c.reference;
    }
    std::vector<CevatrgRec> payments;
    for (const CevatrgRec &l : vatreg_test::stored_single_register_lines())
        if (std::strncmp(l.trantype, "VC", 2) == 0) payments.push_back(l);
    ASSERT_EQ(payments.size(), 1u);
    EXPECT_EQ(fieldtext::trimmed(payments[0].tranno), "INV1");
    EXPECT_DOUBLE_EQ(payments[0].vattran, 10);
    EXPECT_DOUBLE_EQ(payments[0].nettran, 50);
    EXPECT_STREQ(payments[0].protno, "000042");
    EXPECT_NEAR(master(kVatS).current_balance, -10, 1e-9) << "the VAT due, credited";
    EXPECT_NEAR(master(kClawback).current_balance, 10, 1e-9) << "taken off the clawback account";
    EXPECT_NEAR(master(kBank).current_balance, 80, 1e-9);
    expect_ledgers_agree(before);
}

// A run killed after a receipt or after the nominal posting leaves the
// clawback amounts and the register as they were; the rerun takes them once.
TEST_P(SlCashClawback, AKilledRunTakesNothingAndTheRerunTakesTheClawbackOnce)
{
    open_item("C1", "INV1", 120);
    clawback("INV1", 20, 12, 5, 3);
    invoice_vat("INV1");
    cash({.reference = "R1", .amount = 60, .slots = {{"INV1", 60}}, .clawback_flags = "Y"});
    page_detail("R1", {6});
    cash({.reference = "R2", .amount = 5});
    for (const char *at : {"1", "nominal"}) {
        const int status = post_in_child("SCA001", at);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << at << " " << status;
        EXPECT_EQ(unposted(), 2) << at;
        EXPECT_DOUBLE_EQ(clawbacks()["INV1"].clawback_amount, 20) << at;
        EXPECT_DOUBLE_EQ(master(kVatS).current_balance, 0) << at;
    }
    ASSERT_EQ(post("SCA001"), 0);
    ASSERT_EQ(post("SCA001"), 0);
    EXPECT_DOUBLE_EQ(clawbacks()["INV1"].clawback_amount, 14);
    EXPECT_NEAR(master(kVatS).current_balance, -10, 1e-9);
    EXPECT_NEAR(master(kClawback).current_balance, 10, 1e-9);
}

// The discount lines under clawback VAT. INV1 (CRN1 for the refund) holds
// VAT code S (net 100, VAT 20 at 20%) and R (net 100, VAT 5 at 5%): 225
// gross. 210 is received with 15 discount, settling all 225; the payment's
// VAT of 20 and 5 moves from the clawback account to each code's account.
// With CESPLITSD the discount splits over the codes as the payment did: R
// 15 x 105 / 225 = 7.00, S the 8.00 left, each line with its code, kept
// under the reference the detail mode posts with. Without it, the VAT the
// payments of the line's reference settled (20 + 5) comes off the discount
// line and goes to the clawback account: only in allocation detail does a
// discount line carry the item's reference the payments are kept under
// (15 - 25 = -10 on the discount account, 25 on the clawback account);
// otherwise the line stays whole. A refund's discount is never split, and
// its lines mirror a receipt's. Every slot is marked with 6 of clawback,
// so the item's 20 / 12 / 5 / 3 become 14 / 6 / 0 / 0.
TEST_P(SlCashClawback, DiscountLinesSplitByVatCodeOrLessTheVatOfTheirDocuments)
{
    const struct {
        const char *name, *detail;
        bool split, refund;
        std::vector<std::string> discount, clawback;
    } cases[] = {
        {"split, by item", "ITEM", true, false, {"R1|R|7.00", "R1|S|8.00"}, {"R1||20.00", "R1||5.00"}},
        {"split, by allocation", "TRANSACTION", true, false, {"INV1|R|7.00", "INV1|S|8.00"},
         {"INV1||20.00", "INV1||5.00"}},
        {"split, by batch", "BATCH", true, false, {"SCA001|R|7.00", "SCA001|S|8.00"},
         {"SCA001||20.00", "SCA001||5.00"}},
        {"documents' VAT, by item", "ITEM", false, false, {"R1||15.00"}, {"R1||20.00", "R1||5.00"}},
        {"documents' VAT, by allocation", "TRANSACTION", false, false, {"INV1||-10.00"},
         {"INV1||20.00", "INV1||25.00", "INV1||5.00"}},
        {"refund, by allocation", "TRANSACTION", true, true, {"CRN1||10.00"},
         {"CRN1||-20.00", "CRN1||-25.00", "CRN1||-5.00"}},
    };
    fakekeys::Projects projects;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (&c != &cases[0]) {   // every case in a company of its own
            TearDown();
            SetUp();
        }
        ASSERT_FALSE(HasFatalFailure());
        testco::set_key("SLCONTPOST", c.detail);
        testco::set_key("CESPLITSD", c.split ? "YES" : "NO");
        projects.install({"DA0370"});
        discount_vat_account("S", "2240-100");
        discount_vat_account("R", "2250-100");
        const int sign = c.refund ? -1 : 1;
        const char *document = c.refund ? "CRN1" : "INV1";
        const char *type = c.refund ? "CRN" : "INV";
        open_item("C1", document, sign * 225);
        clawback(document, 20, 12, 5, 3);
        document_vat(document, type, "S", 20, sign * 100, sign * 20);
        document_vat(document, type, "R", 5, sign * 100, sign * 5);
        cash({.reference = "R1", .amount = 210, .slots = {{document, 225}}, .discount = 15, .clawback_flags = "Y"},
             c.refund ? 1 : 0);
        page_detail("R1", {6});
        ASSERT_EQ(post("SCA001", c.refund ? "R" : ""), 0) << system_log();
        EXPECT_EQ(unposted(c.refund ? 1 : 0), 0);
        EXPECT_EQ(nominal_lines(kDiscount), c.discount);
        EXPECT_EQ(nominal_lines(kClawback), c.clawback);
        EXPECT_NEAR(nominal_sum(), 0, 1e-9) << "the transfer balances";
        EXPECT_NEAR(master(kVatS).current_balance, -sign * 20, 1e-9);
        EXPECT_NEAR(master(kVatR).current_balance, -sign * 5, 1e-9);
        const SlitemextRec r = clawbacks()[document];
        EXPECT_DOUBLE_EQ(r.clawback_amount, 14);
        EXPECT_DOUBLE_EQ(r.clawback_analysis_1, 6);
        EXPECT_DOUBLE_EQ(r.clawback_analysis_2, 0);
        EXPECT_DOUBLE_EQ(r.clawback_analysis_3, 0);
        projects.install({});
    }
}

ORDFEED_ON_BOTH_BACKENDS(SlCashClawback);

ORDFEED_ON_BOTH_BACKENDS(SlCashPosting);
ORDFEED_ON_BOTH_BACKENDS(SlCashDualCurrency);

// ---- the hand-off of a kept batch to the vote ledger (VL_INSTAL) ----

// What the vote ledger was handed: the call, its three arguments and the
// keys in the batch's vote allocation list at that moment.
struct VoteHandOff {
    std::string call, source, batch, third;
    std::vector<std::string> keys;
};
std::vector<VoteHandOff> g_vote_calls;
std::string g_vote_list;

std::vector<std::string> vote_list_keys()
{
    std::vector<std::string> keys;
    const int h = dbi_open(g_vote_list.c_str(), DBI_MODE_ENQUIRY, 0, 1);
    if (h < 0) return keys;
    char key[FILE_KEY_LEN + 1] = "";
    VlAllocRow row;
    for (int m = DBI_READ_F; ARead(h, m, key, 1, 0, &row, sizeof row) >= 0; m = DBI_READ_N)
        keys.emplace_back(row.cash_key, sizeof row.cash_key);
    dbi_close(h, 0);
    return keys;
}

void record_from_ledger(const char *source, const char *batch, const char *period)
{
    g_vote_calls.push_back({"ledger", source, batch, period, vote_list_keys()});
}

int record_batch(const char *source, const char *batch, const char *bank)
{
    g_vote_calls.push_back({"batch", source, batch, bank, vote_list_keys()});
    return 1;
}

class SlCashVoteHandOff : public SlCashPosting {
protected:
    testco::TempDir work_;
    void SetUp() override
    {
        SlCashPosting::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(work_.make("vote-work"));
        static const CoreVoteCalls calls = {nullptr, record_from_ledger, record_batch};
        core_register_vote_calls(&calls);
        g_vote_calls.clear();
        testco::set_key("VL_INSTAL", "YES");
        testco::set_key("WORKDD", (work_.path() + "/").c_str());
        g_vote_list = work_.path() + "/SCA001V";
        fresh();
    }
    void TearDown() override
    {
        core_register_vote_calls(nullptr);
        SlCashPosting::TearDown();
    }
    static bool list_left(const std::string &path)
    {
        char db[512], table[128];
        return dbi_physical_name(path.c_str(), db, sizeof db, table, sizeof table) != MISSING;
    }
};

// A kept receipts batch ("SC...") goes as "SR": in detail (VLDETAIL
// "ENHANCED") with its period, else as the vote batch of its bank; the list
// then holds every posted transaction's key and is dropped after.
TEST_P(SlCashVoteHandOff, AKeptBatchIsHandedOverWithTheKeysOfItsTransactions)
{
    for (const char *detail : {"ENHANCED", ""}) {
        SCOPED_TRACE(detail);
        testco::set_key("VLDETAIL", detail);
        const char *refs[2] = {*detail ? "R1" : "R3", *detail ? "R2" : "R4"};
        for (const char *ref : refs) cash({.reference = ref, .amount = 10, .unallocated = 10});
        g_vote_calls.clear();
        ASSERT_EQ(post("SCA001"), 0) << system_log();
        EXPECT_EQ(unposted(), 0);
        ASSERT_EQ(g_vote_calls.size(), 1u);
        const VoteHandOff &c = g_vote_calls[0];
        EXPECT_EQ(c.call, *detail ? "ledger" : "batch");
        EXPECT_EQ(c.source, "SR");
        EXPECT_EQ(c.batch, "SCA001");
        EXPECT_EQ(c.third, *detail ? "05" : "01") << "the period, or the bank";
        EXPECT_EQ(c.keys, (std::vector<std::string>{fieldtext::printed("SCA001C1      %-10s", refs[0]),
                                                     fieldtext::printed("SCA001C1      %-10s", refs[1])}));
        EXPECT_FALSE(list_left(g_vote_list)) << "dropped after the hand-off";
    }
}

// A refund batch not numbered "SC..." goes as "SP".
TEST_P(SlCashVoteHandOff, ARefundBatchGoesAsPayments)
{
    testco::set_key("VLDETAIL", "ENHANCED");
    cash({.batch = "RFA001", .reference = "F1", .amount = 25, .unallocated = 25}, 1);
    g_vote_list = work_.path() + "/RFA001V";
    ASSERT_EQ(post("RFA001", "R"), 0) << system_log();
    ASSERT_EQ(g_vote_calls.size(), 1u);
    EXPECT_EQ(g_vote_calls[0].source, "SP");
    EXPECT_EQ(g_vote_calls[0].keys, (std::vector<std::string>{"RFA001C1      F1        "}));
}

// A list that cannot be made posts nothing and hands nothing over; a run
// that is not kept hands nothing over and leaves no list.
TEST_P(SlCashVoteHandOff, NothingIsHandedOverForARunThatIsNotKept)
{
    cash({.reference = "R1", .amount = 10, .unallocated = 10});
    // A work directory under a plain file cannot be made.
    const std::string file = work_.path() + "/plain";
    std::ofstream(file) << "not a directory\n";
    testco::set_key("WORKDD", (file + "/").c_str());
    fresh();
    EXPECT_NE(post("SCA001"), 0);
    EXPECT_EQ(unposted(), 1);
    EXPECT_TRUE(g_vote_calls.empty());

    testco::set_key("WORKDD", (work_.path() + "/").c_str());
    fresh();
    FileCloseAllSlots();
    const int status = testco::status_of_child("ORDFEED_TEST_KILL_SL_CASH", "1", [] {
        ResetRunState();
        return SlCashBatchPost("SCA001", "", 0) == 0;
    });
    fresh();
    EXPECT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(unposted(), 1);
    EXPECT_TRUE(g_vote_calls.empty());
    ASSERT_EQ(post("SCA001"), 0) << system_log();
    ASSERT_EQ(g_vote_calls.size(), 1u) << "the rerun hands it over once";
    EXPECT_FALSE(list_left(g_vote_list));
}

ORDFEED_ON_BOTH_BACKENDS(SlCashVoteHandOff);

}  // namespace

// ---- the cheques of a refund batch ----

namespace {

constexpr const char *kChequeSpool = "f4ddd41c-e73c-48e1-a5b9-79edc176cb52";   // cheques with remittances

// The numbers printed on the cheques of the text ("Cheque 000123" on a
// line that is not a remittance's heading or total), in order.
std::vector<std::string> cheque_numbers(const std::string &text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        const size_t at = line.find("Cheque ");
        if (at == std::string::npos || line.find("Date ") != std::string::npos ||
            line.find(" Page ") != std::string::npos)
            continue;
        out.push_back(line.substr(at + 7, 6));
    }
    return out;
}

// The bank's cheque register: number and status of each row.
std::vector<std::string> register_rows()
{
    std::vector<std::string> rows;
    for (const CbchqRec &r : testco::stored_rows<CbchqRec>(TABLE_CBCHQ))
        rows.push_back(fieldtext::trimmed(r.cheque_no) + std::string(1, r.status[0]));
    std::sort(rows.begin(), rows.end());
    return rows;
}

class SlCashRefundCheques : public SlCashPosting {
protected:
    void SetUp() override
    {
        SlCashPosting::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        open_item("C1", "CRN1", -20000000);
        fresh();
    }
    static void refund(const char *reference, double amount)
    {
        cash({.batch = "SRA001", .reference = reference, .amount = amount, .slots = {{"CRN1", amount}},
              .method = "C"},
             1);
    }
    static int refunds_posted()
    {
        int n = 0;
        for (const auto &[key, item] : items()) n += fieldtext::trimmed(item.doc_type) == "REF";
        return n;
    }
};

}  // namespace

// At the screen: remittances asked, the first cheque number typed; each
// refund is posted with the next number, taken in the register, and its
// remittance and cheque spooled. A refund too large for the cheque's boxes
// is refused before anything of it is written.
TEST_P(SlCashRefundCheques, ARefundBatchPaidByChequePrintsNumberedCheques)
{
    refund("F1", 100);
    refund("F2", 250.5);
    refund("F3", 12345678);
    const long from = testco::run_log_size();
    scr_script_push("F9,=Y,F9,=100,F9");
    ASSERT_EQ(post("SRA001", "R", -1), 0) << testco::run_log_since(from);
    EXPECT_EQ(refunds_posted(), 2);
    EXPECT_EQ(unposted(1), 1) << "the refund too large for the boxes is left";
    EXPECT_EQ(testco::run_log_count(from, "refund F3 of 12345678.00"), 1) << testco::run_log_since(from);
    const std::string log = testco::file_text(std::string(Get_wdname()) + "/log/system.log");
    EXPECT_NE(log.find("First cheque number      000100"), std::string::npos) << log;
    EXPECT_NE(log.find("Last cheque number       000101"), std::string::npos) << log;
    EXPECT_NE(log.find("Total cash                      350.50000"), std::string::npos) << "refunds total positive: " << log;
    EXPECT_EQ(register_rows(), (std::vector<std::string>{"000100R", "000101R"}));
    const std::string text = testco::last_spool_of(kChequeSpool);
    EXPECT_EQ(cheque_numbers(text), (std::vector<std::string>{"000100", "000101"})) << text;
    EXPECT_NE(text.find("Date 10/05/26   Cheque 000101"), std::string::npos) << "its remittance: " << text;
    EXPECT_NE(text.find("Total 100.00"), std::string::npos) << text;
    EXPECT_NE(text.find("Total 250.50"), std::string::npos) << text;
    EXPECT_NE(text.find("CRN1"), std::string::npos) << "the credit note refunded: " << text;

    // F1 at the first cheque number abandons the run: nothing posted.
    refund("F4", 10);
    scr_script_push("F9,=Y,F9,F1");
    EXPECT_EQ(post("SRA001", "R", -1), -1);
    EXPECT_EQ(refunds_posted(), 2);
    EXPECT_EQ(register_rows().size(), 2u);
}

// Two unattended processes posting one refund batch: every refund posted
// once, every cheque with a number of its own, and the register holding
// each number once.
TEST_P(SlCashRefundCheques, TwoProcessesAtOnceNeverPrintOneNumberTwice)
{
    constexpr int kRefunds = 6;
    for (int i = 1; i <= kRefunds; ++i) refund(std::string("F").append(std::to_string(i)).c_str(), 10);
    FileCloseAllSlots();
    const std::vector<std::string> answers = testco::lines_of_children(2, [](int fd) {
        ResetRunState();
        testco::write_text(fd, std::to_string(SlCashBatchPost("SRA001", "R", 0)) + "\n");
        return 0;
    });
    EXPECT_EQ(answers.size(), 2u);
    fresh();
    if (unposted(1) > 0) {
        ASSERT_EQ(post("SRA001", "R"), 0) << "what one left while the other held it";
    }
    EXPECT_EQ(refunds_posted(), kRefunds);
    EXPECT_EQ(unposted(1), 0);
    const std::vector<std::string> numbers = cheque_numbers(testco::all_spools_of(kChequeSpool));
    EXPECT_EQ(numbers.size(), static_cast<size_t>(kRefunds)) << "a cheque per refund";
    const std::set<std::string> distinct(numbers.begin(), numbers.end());
    EXPECT_EQ(distinct.size(), static_cast<size_t>(kRefunds)) << "a number printed on two refunds";
    EXPECT_EQ(register_rows().size(), static_cast<size_t>(kRefunds));
}

// Killed part way: the numbers it took go back with its transaction and no
// spool claims a cheque; the rerun posts each refund once, numbering from 1.
TEST_P(SlCashRefundCheques, AKilledRunPrintsNothingAndTheRerunNumbersEachRefundOnce)
{
    for (const char *r : {"F1", "F2", "F3"}) refund(r, 10);
    const int status = SlPostingCompany::post_in_child("ORDFEED_TEST_KILL_SL_CASH", "2",
                                                       [] { return SlCashBatchPost("SRA001", "R", 0) == 0; });
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    EXPECT_EQ(unposted(1), 3);
    EXPECT_EQ(refunds_posted(), 0);
    EXPECT_TRUE(register_rows().empty());
    EXPECT_EQ(testco::all_spools_of(kChequeSpool), "") << "no cheque of the killed run";
    ASSERT_EQ(post("SRA001", "R"), 0);
    ASSERT_EQ(post("SRA001", "R"), 0);
    EXPECT_EQ(refunds_posted(), 3);
    EXPECT_EQ(register_rows(), (std::vector<std::string>{"000001R", "000002R", "000003R"}));
    EXPECT_EQ(cheque_numbers(testco::all_spools_of(kChequeSpool)),
              (std::vector<std::string>{"000001", "000002", "000003"}));
}

// A spool directory that cannot take the cheques stops the run before
// anything is posted, naming the directory and the cause.
TEST_P(SlCashRefundCheques, ASpoolDirectoryThatCannotBeWrittenPostsNothing)
{
    refund("F1", 10);
    const std::string dir = std::string(Get_wdname()) + "/spool";
    struct Case {
        const char *name;
        bool (*spoil)(const std::string &);
    } cases[] = {
        {"a file in its place",
         [](const std::string &d) {
             std::string cmd = "rm -rf '" + d + "' && touch '" + d + "'";
             return std::system(cmd.c_str()) == 0;
         }},
        {"read-only",
         [](const std::string &d) {
             std::string cmd = "rm -rf '" + d + "' && mkdir '" + d + "' && chmod 0555 '" + d + "'";
             return geteuid() != 0 && std::system(cmd.c_str()) == 0;   // the superuser writes anyway
         }},
    };
    for (const Case &c : cases) {
        if (!c.spoil(dir)) continue;
        const long from = testco::run_log_size();
        EXPECT_EQ(post("SRA001", "R"), -1) << c.name;
        EXPECT_EQ(unposted(1), 1) << c.name;
        EXPECT_EQ(refunds_posted(), 0) << c.name;
        EXPECT_TRUE(register_rows().empty()) << c.name;
        EXPECT_EQ(testco::run_log_count(from, "the cheques cannot be spooled (" + dir), 1)
            << c.name << testco::run_log_since(from);
        std::system(("chmod 0755 '" + dir + "' 2>/dev/null; rm -rf '" + dir + "'").c_str());
    }
    ASSERT_EQ(post("SRA001", "R"), 0) << "the directory made again";
    EXPECT_EQ(refunds_posted(), 1);
}

ORDFEED_ON_BOTH_BACKENDS(SlCashRefundCheques);
