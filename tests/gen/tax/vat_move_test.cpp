// Pending VAT moved by payments and allocations into the normal register,
// and the transfer entries made from the VAT moved, on both backends.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "cwin.h"
#include "fieldtext.h"
#include "filea.h"
#include "filex.h"
#include "korel.h"
#include "letter_rows.h"
#include "linkedlist.h"
#include "vatmove.h"
#include "vatreg.h"
#include "vat_register_company.h"

namespace {

using namespace vatreg_test;

void put_deferred(const char *code, double net, double vat, const char *ledger = "SL", const char *type = "INV")
{
    const CevatrgRec l = deferred_line(code, net, vat, ledger, type);
    ASSERT_EQ(VatRegisterWriteLine(&l), -1) << code;
}

// A VAT code of the sales ledger (or another ledger letter) with a pending account.
void put_code(const char *code, const char *pending = "PENDING", char ledger = ' ')
{
    put_vat_code(code, 20.0);
    char row[55] = {};
    std::snprintf(row, 4, "%s", code);
    row[12] = ledger;
    std::snprintf(row + 13, 17, "%s", pending);
    testco::put_row(path(TABLE_CEVATG), row, sizeof row, code);
}

struct Lines {
    std::vector<CevatrgRec> deferred, moved;
};

Lines register_lines()
{
    Lines lines;
    for (const CevatrgRec &l : stored_register_lines()) (l.defer[0] == 'Y' ? lines.deferred : lines.moved).push_back(l);
    return lines;
}

struct ItemFields {
    const char *type = "INV";
    double value = 120.0, outstanding = 120.0;
};

struct Movement {
    VatSlItem sales{};
    VatPlItem purchase{};
    VatMovement m{};
    std::string payment = "CB0001PAY1";

    Movement(const char *ledger, const char *mode, double amount, ItemFields item = {})
    {
        for (char *t : {sales.item_type, purchase.item_type}) std::snprintf(t, 4, "%s", item.type);
        sales.doc_value = purchase.doc_value = item.value;
        sales.outstanding = purchase.outstanding = item.outstanding;
        std::snprintf(sales.origin_period, 3, "01");
        std::snprintf(purchase.origin_period, 3, "01");
        std::snprintf(sales.origin_year, 5, "2026");
        std::snprintf(purchase.origin_year, 5, "2026");
        m.item = std::strcmp(ledger, "SL") == 0 ? static_cast<const void *>(&sales) : &purchase;
        m.amount = amount;
        m.document = "INV1";
        m.mode = mode;
        m.account = "CUST1";
        m.currency = "";
        m.ledger = ledger;
        m.base_decimals = 2;
        m.tran_decimals = 2;
        m.date_order = 1;
        m.protocol_date = "10/02/26";
        m.period = "02";
        m.year = "2026";
        m.pending_account = "";
        m.round_method = "";
        m.reg_code = "VP1";
        m.reg_type = "P";
        m.reg_protno = "0000000003";
        m.payment_ref = payment.c_str();
    }
    void pay(const char *ref) { payment = ref, m.payment_ref = payment.c_str(); }
};

struct MoveList {
    LinkedList list{};
    MoveList() { VatMoveListInit(&list); }
    ~MoveList() { ListDestroy(&list); }
    std::map<std::string, VatMoveEntry> entries()
    {
        std::map<std::string, VatMoveEntry> all;
        VatMoveEntry e;
        char empty[LIST_MAX_KEYLEN + 1] = "";
        ListRead(&list, 'D', 0, empty, &e);
        while (ListRead(&list, 'N', 0, nullptr, &e) == -1) all[fieldtext::trimmed(e.vatcode)] = e;
        return all;
    }
};

class VatMove : public VatRegFixture {
protected:
    void SetUp() override
    {
        VatRegFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        for (const char *c : {"A", "B"}) put_code(c);
        scr_script_push("");
        scr_log_clear();
    }
};

// ---- payments ----

TEST_P(VatMove, HalfAPaymentMovesHalfAndTheLastMovesWhatIsLeft)
{
    put_deferred("A", 100.0, 20.01);
    MoveList moves;
    int result = -1;
    Movement half("SL", "PART", 60.0, {"INV", 120.01, 120.01});
    ASSERT_EQ(VatRegisterCashLine(&half.m, &result, &moves.list), 1);
    EXPECT_EQ(result, VAT_MOVE_DONE);
    Lines l = register_lines();
    ASSERT_EQ(l.deferred.size(), 1u);
    ASSERT_EQ(l.moved.size(), 1u);
    // 20.01 x 60 / 120.01 = 10.0046: 10.00 moved, 10.01 left.
    EXPECT_DOUBLE_EQ(l.moved[0].vattran, 10.0);
    EXPECT_DOUBLE_EQ(l.moved[0].vatbase, 10.0);
    EXPECT_NEAR(l.moved[0].nettran, 50.0, 0.005);
    EXPECT_NEAR(l.deferred[0].vattran, 10.01, 1e-9);
    EXPECT_NEAR(l.deferred[0].fullvattran, 20.01, 1e-9) << "the full VAT stays";
    const CevatrgRec &n = l.moved[0];
    EXPECT_STREQ(n.reg_code, "VA1");
    EXPECT_STREQ(n.reg_protno, "0000000006");
    EXPECT_STREQ(n.pair_register, "VP1");
    EXPECT_STREQ(n.pair_protno, "0000000003");
    EXPECT_STREQ(n.line_kind, "N");
    EXPECT_STREQ(n.period, "02");
    EXPECT_STREQ(n.year, "26");
    EXPECT_STREQ(n.batno, "CB0001");
    EXPECT_EQ(fieldtext::trimmed(n.payment_ref), "PAY1");
    EXPECT_STREQ(n.protdate, "10/02/26");
    EXPECT_STREQ(counter("VA1").last_number, "0000000006");

    // The last payment pays the document off: all that is left moves.
    Movement rest("SL", "PART", 60.01, {"INV", 120.01, 60.01});
    rest.pay("CB0002PAY2");
    ASSERT_EQ(VatRegisterCashLine(&rest.m, &result, &moves.list), 1);
    l = register_lines();
    ASSERT_EQ(l.moved.size(), 2u);
    EXPECT_DOUBLE_EQ(l.deferred[0].vattran, 0.0);
    EXPECT_DOUBLE_EQ(l.deferred[0].vatbase, 0.0);
    double moved = 0;
    for (const CevatrgRec &m : l.moved) moved += m.vattran;
    EXPECT_NEAR(moved, 20.01, 1e-9);
    auto e = moves.entries();
    ASSERT_EQ(e.size(), 1u);
    EXPECT_NEAR(e["A"].amount, 20.01, 1e-9);
    EXPECT_NEAR(e["A"].base, 20.01, 1e-9);
    EXPECT_EQ(fieldtext::trimmed(e["A"].first_account), "VATA");
    EXPECT_EQ(fieldtext::trimmed(e["A"].second_account), "PENDING");
}

TEST_P(VatMove, ModesAllAndEnd)
{
    put_deferred("A", 100.0, 20.0);
    int result = 0;
    Movement end("SL", "END", 60.0, {"INV", 120.0, 120.0});
    EXPECT_EQ(VatRegisterCashLine(&end.m, &result, nullptr), 0) << "not paid off yet";
    EXPECT_TRUE(register_lines().moved.empty());
    EXPECT_STREQ(counter("VA1").last_number, "0000000005") << "no number taken for nothing";
    Movement none("SL", "NONE", 120.0);
    EXPECT_EQ(VatRegisterCashLine(&none.m, &result, nullptr), 0);
    Movement nothing("SL", "ALL", 0.0);
    EXPECT_EQ(VatRegisterCashLine(&nothing.m, &result, nullptr), 0);
    EXPECT_TRUE(register_lines().moved.empty());
    EXPECT_STREQ(counter("VA1").last_number, "0000000005");
    Movement paid("SL", "END", 120.0, {"INV", 120.0, 120.0});
    ASSERT_EQ(VatRegisterCashLine(&paid.m, &result, nullptr), 1);
    const Lines l = register_lines();
    ASSERT_EQ(l.moved.size(), 1u);
    EXPECT_DOUBLE_EQ(l.moved[0].vattran, 20.0);
    EXPECT_DOUBLE_EQ(l.deferred[0].vattran, 0.0);
    // Nothing left: a further movement writes nothing.
    Movement again("SL", "ALL", 10.0);
    again.pay("CB0003PAY3");
    EXPECT_EQ(VatRegisterCashLine(&again.m, &result, nullptr), 0);
    EXPECT_EQ(register_lines().moved.size(), 1u);
}

TEST_P(VatMove, PurchaseVatGoesToTheListNegatedAndACreditNoteTurnsItBack)
{
    put_deferred("A", 100.0, 20.0, "PL");
    put_deferred("B", 50.0, 10.0, "PL", "CRN");
    MoveList moves;
    int result = 0;
    Movement invoice("PL", "ALL", 120.0);
    ASSERT_EQ(VatRegisterCashLine(&invoice.m, &result, &moves.list), 1);
    Movement credit("PL", "ALL", 60.0, {"CRN", 60.0, 60.0});
    ASSERT_EQ(VatRegisterCashLine(&credit.m, &result, &moves.list), 1);
    auto e = moves.entries();
    EXPECT_DOUBLE_EQ(e["A"].amount, -20.0);
    EXPECT_DOUBLE_EQ(e["B"].amount, 10.0);
}

TEST_P(VatMove, RowsThatCannotMoveAreSkippedWithTheirReason)
{
    put_code("P", "PENDING", 'P');   // a purchase-ledger code
    put_code("N", "");              // no pending account
    put_deferred("P", 100.0, 20.0);
    put_deferred("N", 100.0, 20.0);
    MoveList moves;
    int result = 0;
    Movement all("SL", "ALL", 240.0);
    EXPECT_EQ(VatRegisterCashLine(&all.m, &result, &moves.list), 0);
    EXPECT_EQ(result, VAT_MOVE_NO_PENDING);   // "N" comes after "P"
    EXPECT_TRUE(register_lines().moved.empty());
    // The caller's default pending account serves the code without one.
    all.m.pending_account = "DEFPEND";
    EXPECT_EQ(VatRegisterCashLine(&all.m, &result, &moves.list), 1);
    EXPECT_EQ(result, VAT_MOVE_BAD_CODE);
    const Lines l = register_lines();
    ASSERT_EQ(l.moved.size(), 1u);
    EXPECT_EQ(fieldtext::trimmed(l.moved[0].vatcode), "N");
    EXPECT_EQ(fieldtext::trimmed(moves.entries()["N"].second_account), "DEFPEND");
}

TEST_P(VatMove, ARefusedNumberMovesNothingAndTheRetryMovesOnce)
{
    put_deferred("A", 100.0, 20.0);
    put_deferred("B", 100.0, 20.0);
    put_counter("VA1", "0000000005", "11/02/26");   // a later protocol date given already
    MoveList moves;
    int result = 0;
    Movement all("SL", "ALL", 240.0);
    EXPECT_EQ(VatRegisterCashLine(&all.m, &result, &moves.list), 0);
    EXPECT_EQ(result, VAT_MOVE_NO_NUMBER);
    Lines l = register_lines();
    EXPECT_TRUE(l.moved.empty());
    for (const CevatrgRec &d : l.deferred) EXPECT_DOUBLE_EQ(d.vattran, 20.0);
    EXPECT_EQ(moves.list.count, 0);
    all.m.protocol_date = "12/02/26";
    EXPECT_EQ(VatRegisterCashLine(&all.m, &result, &moves.list), 1);
    EXPECT_EQ(result, VAT_MOVE_DONE);
    l = register_lines();
    ASSERT_EQ(l.moved.size(), 2u);
    EXPECT_STREQ(l.moved[0].reg_protno, "0000000006") << "one number for the movement";
    EXPECT_STREQ(l.moved[1].reg_protno, "0000000006");
    EXPECT_DOUBLE_EQ(moves.entries()["A"].amount, 20.0);
}

// A line that cannot be written undoes the rows already moved, the counter
// included; once it can, the movement runs once.
TEST_P(VatMove, AFailedWriteUndoesTheWholeMovement)
{
    put_deferred("A", 100.0, 20.0);
    put_deferred("B", 100.0, 20.0);
    // A row in the way of B's new line.
    CevatrgRow blocker{};
    const std::string key = fieldtext::printed("%-2.2s%-2.2s%-8.8s%-3.3s%-2.2s%-3.3s%-10.10s%-8.8s%-3.3s%-3.3s%-10.10s",
                                               "26", "02", "company", "B", "SL", "INV", "INV1", "CUST1", "", "VA1",
                                               "0000000006");
    std::snprintf(blocker.key_text, sizeof blocker.key_text, "%s", key.c_str());
    testco::put_row(path(TABLE_CEVATRG), &blocker, sizeof blocker, key.c_str());
    MoveList moves;
    int result = 0;
    Movement all("SL", "ALL", 240.0);
    EXPECT_EQ(VatRegisterCashLine(&all.m, &result, &moves.list), 0);
    EXPECT_GE(scr_log_find("INV1", 0), 0) << "the document is named";
    Lines l = register_lines();
    EXPECT_EQ(l.moved.size(), 1u) << "only the blocker";
    for (const CevatrgRec &d : l.deferred) EXPECT_DOUBLE_EQ(d.vattran, 20.0) << d.vatcode;
    EXPECT_STREQ(counter("VA1").last_number, "0000000005");
    EXPECT_EQ(moves.list.count, 0);
    testco::erase_row(path(TABLE_CEVATRG), key.c_str());
    EXPECT_EQ(VatRegisterCashLine(&all.m, &result, &moves.list), 1);
    l = register_lines();
    EXPECT_EQ(l.moved.size(), 2u);
    for (const CevatrgRec &d : l.deferred) EXPECT_DOUBLE_EQ(d.vattran, 0.0) << d.vatcode;
    EXPECT_DOUBLE_EQ(moves.entries()["A"].amount, 20.0);
    EXPECT_DOUBLE_EQ(moves.entries()["B"].amount, 20.0);
}

// ---- reversals of allocations ----

TEST_P(VatMove, AReversalGivesBackExactlyTheLineItsPaymentMoved)
{
    put_deferred("A", 100.0, 20.0);
    int result = 0;
    Movement first("SL", "PART", 40.0);
    ASSERT_EQ(VatRegisterCashLine(&first.m, &result, nullptr), 1);
    Movement second("SL", "PART", 30.0, {"INV", 120.0, 80.0});
    second.pay("CB0002PAY2");
    ASSERT_EQ(VatRegisterCashLine(&second.m, &result, nullptr), 1);
    // 6.67 and 5.00 moved; 8.33 left.
    Lines l = register_lines();
    EXPECT_NEAR(l.deferred[0].vattran, 8.33, 1e-9);
    MoveList moves;
    Movement back("SL", "PART", 40.0, {"INV", 120.0, 50.0});
    back.m.protocol_date = "11/02/26";
    ASSERT_EQ(VatRegisterAllocLine(&back.m, &result, &moves.list), 1);
    l = register_lines();
    EXPECT_NEAR(l.deferred[0].vattran, 15.0, 1e-9) << "the first payment's 6.67 is back";
    const CevatrgRec *reversal = nullptr;
    for (const CevatrgRec &m : l.moved)
        if (m.trantype[0] == 'R') reversal = &m;
    ASSERT_NE(reversal, nullptr);
    EXPECT_NEAR(reversal->vattran, -6.67, 1e-9);
    EXPECT_NEAR(reversal->nettran, -33.33, 1e-9);
    EXPECT_STREQ(reversal->reg_protno, "0000000008");
    EXPECT_NEAR(moves.entries()["A"].amount, -6.67, 1e-9);
}

TEST_P(VatMove, AReversalLeavesALineNothingWasMovedFromAndNeverGivesBackMore)
{
    put_deferred("A", 100.0, 20.0);
    int result = 0;
    Movement back("SL", "PART", 60.0, {"INV", 120.0, 60.0});
    EXPECT_EQ(VatRegisterAllocLine(&back.m, &result, nullptr), 0);
    EXPECT_TRUE(register_lines().moved.empty());
    EXPECT_STREQ(counter("VA1").last_number, "0000000005");
    // 5.00 moved; a reversal it cannot match gives back no more than that.
    Movement first("SL", "PART", 30.0);
    ASSERT_EQ(VatRegisterCashLine(&first.m, &result, nullptr), 1);
    Movement other("SL", "PART", 60.0, {"INV", 120.0, 100.0});
    other.pay("CB0009OTHER");
    ASSERT_EQ(VatRegisterAllocLine(&other.m, &result, nullptr), 1);
    const Lines l = register_lines();
    EXPECT_DOUBLE_EQ(l.deferred[0].vattran, 20.0);
    double total = 0;
    for (const CevatrgRec &m : l.moved) total += m.vattran;
    EXPECT_NEAR(total, 0.0, 1e-9);
}

// ---- payment letters ----

// The share of letter CP00000001 in document INV1 for code A.
void put_letter_share(double vat, double left, double net)
{
    CecpvatRow r{};
    std::snprintf(r.key_text, sizeof r.key_text, "CP00000001A  SL");
    std::snprintf(r.document, sizeof r.document, "INV1");
    std::snprintf(r.trantype, sizeof r.trantype, "INV");
    r.net_base = r.net_tran = net;
    r.vat_base = r.vat_tran = vat;
    r.left_base = r.left_tran = left;
    testco::put_row(path(TABLE_CECPVAT), &r, sizeof r, r.key_text);
}

CecpvatRow letter_share()
{
    CecpvatRow r{};
    testco::row_exists(path(TABLE_CECPVAT), "CP00000001A  SL", &r, sizeof r);
    return r;
}

TEST_P(VatMove, ALetterMovesItsShareOfTheDocumentItPays)
{
    put_deferred("A", 100.0, 20.0);
    put_letter_share(10.0, 10.0, 50.0);
    MoveList moves;
    int result = 0;
    Movement half("SL", "PART", 30.0, {"COP", 60.0, 60.0});
    half.m.document = "CP00000001";
    ASSERT_EQ(VatRegisterCashLine(&half.m, &result, &moves.list), 1);
    Lines l = register_lines();
    ASSERT_EQ(l.moved.size(), 1u);
    EXPECT_DOUBLE_EQ(l.moved[0].vattran, 5.0) << "half the letter's 10.00";
    EXPECT_DOUBLE_EQ(l.moved[0].nettran, 25.0) << "half the letter's net";
    EXPECT_EQ(fieldtext::trimmed(l.moved[0].document_ref), "CP00000001");
    EXPECT_EQ(fieldtext::trimmed(l.moved[0].tranno), "INV1");
    EXPECT_DOUBLE_EQ(l.deferred[0].vattran, 15.0);
    EXPECT_DOUBLE_EQ(letter_share().left_tran, 5.0);
    EXPECT_DOUBLE_EQ(letter_share().vat_tran, 10.0);

    // The rest of the letter pays it off: what the letter still has moves.
    Movement rest("SL", "PART", 30.0, {"COP", 60.0, 30.0});
    rest.m.document = "CP00000001";
    rest.pay("CB0002PAY2");
    ASSERT_EQ(VatRegisterCashLine(&rest.m, &result, &moves.list), 1);
    l = register_lines();
    EXPECT_DOUBLE_EQ(l.deferred[0].vattran, 10.0) << "the other half of the document waits";
    EXPECT_DOUBLE_EQ(letter_share().left_tran, 0.0);
    EXPECT_DOUBLE_EQ(moves.entries()["A"].amount, 10.0);

    // Reversing the first payment gives back exactly its line.
    Movement back("SL", "PART", 30.0, {"COP", 60.0, 30.0});
    back.m.document = "CP00000001";
    ASSERT_EQ(VatRegisterAllocLine(&back.m, &result, nullptr), 1);
    EXPECT_DOUBLE_EQ(register_lines().deferred[0].vattran, 15.0);
    EXPECT_DOUBLE_EQ(letter_share().left_tran, 5.0);
}

TEST_P(VatMove, ALetterWithoutASharePaysNothing)
{
    put_deferred("A", 100.0, 20.0);
    put_letter_share(10.0, 10.0, 50.0);
    int result = 0;
    Movement other("SL", "ALL", 30.0, {"COP", 60.0, 60.0});
    other.m.document = "CP00000002";
    EXPECT_EQ(VatRegisterCashLine(&other.m, &result, nullptr), 0) << "no share of that letter";
    Movement purchase("PL", "ALL", 30.0, {"COP", 60.0, 60.0});
    purchase.m.document = "CP00000001";
    EXPECT_EQ(VatRegisterCashLine(&purchase.m, &result, nullptr), 0) << "the share is the sales ledger's";
    EXPECT_TRUE(register_lines().moved.empty());
    EXPECT_DOUBLE_EQ(letter_share().left_tran, 10.0);
    EXPECT_DOUBLE_EQ(register_lines().deferred[0].vattran, 20.0);
}

// ---- the transfer entries ----

struct TransferList {
    LinkedList list{};
    TransferList() { VatTransferListInit(&list); }
    ~TransferList() { ListDestroy(&list); }
    std::map<std::string, VatTransferEntry> entries()
    {
        std::map<std::string, VatTransferEntry> all;
        VatTransferEntry e;
        char empty[LIST_MAX_KEYLEN + 1] = "";
        ListRead(&list, 'D', 0, empty, &e);
        while (ListRead(&list, 'N', 0, nullptr, &e) == -1) all[e.key] = e;
        return all;
    }
};

VatTransferPosting transfer_posting()
{
    VatTransferPosting p{};
    p.year = "2026";
    p.period = "02";
    p.text = "VATMOVE";
    p.oper = "/";
    p.rate = 1.0;
    p.reference = "PAY1";
    p.account_code = "CUST1";
    return p;
}

TEST_P(VatMove, OneMoveBecomesAPendingAndANormalTransfer)
{
    MoveList moves;
    VatMoveListAdd(&moves.list, "A", 2.0, 2.0, "VATA", "PENDA", "");
    VatMoveListAdd(&moves.list, "A", 3.0, 3.0, "VATA", "PENDA", "");
    VatMoveListAdd(&moves.list, "B", 1.5, 1.5, "VATB", "", "");
    TransferList transfers;
    const VatTransferPosting p = transfer_posting();
    VatRegLinesFromAnalysisPN(&transfers.list, &moves.list, &p);
    EXPECT_EQ(moves.list.count, 0) << "the move list is cleared";
    auto e = transfers.entries();
    const std::string tail = "20260" "2PAY1      CUST1   ";
    const std::string vat = fieldtext::printed("P   %-16.16s", "VATA") + tail;
    const std::string pending = fieldtext::printed("N   %-16.16s", "PENDA") + tail;
    ASSERT_EQ(e.count(vat), 1u);
    ASSERT_EQ(e.count(pending), 1u);
    EXPECT_DOUBLE_EQ(e[vat].amount, -5.0);
    EXPECT_DOUBLE_EQ(e[vat].base, -5.0);
    EXPECT_DOUBLE_EQ(e[pending].amount, 5.0);
    EXPECT_STREQ(e[pending].text, "VATMOVE");
    EXPECT_STREQ(e[pending].oper, "/");
    EXPECT_EQ(e.size(), 4u);

    // One entry per move, on the pending account, or the VAT account without one.
    VatMoveListAdd(&moves.list, "A", 5.0, 5.0, "VATA", "PENDA", "");
    VatMoveListAdd(&moves.list, "B", 1.5, 1.5, "VATB", "", "");
    TransferList single;
    VatRegLinesFromAnalysis(&single.list, &moves.list, &p);
    e = single.entries();
    ASSERT_EQ(e.size(), 2u);
    EXPECT_DOUBLE_EQ(e[fieldtext::printed("    %-16.16s", "PENDA") + tail].amount, 5.0);
    EXPECT_DOUBLE_EQ(e[fieldtext::printed("    %-16.16s", "VATB") + tail].amount, 1.5);
}

// ---- two runs at once ----

// Two processes pay halves of one document at the same moment: each moves
// its half under a number of its own, and nothing is moved twice.
TEST_P(VatMove, TwoRunsPayingOneDocumentAtOnce)
{
    put_deferred("A", 100.0, 20.0);
    put_deferred("B", 100.0, 20.0);
    FileCloseAllSlots();
    dbi_disconnect();
    pid_t pids[2];
    for (int i = 0; i < 2; ++i) {
        pids[i] = fork();
        ASSERT_GE(pids[i], 0);
        if (pids[i] == 0) {
            int result = 0;
            Movement half("SL", "PART", 120.0, {"INV", 240.0, 240.0});
            half.pay(i == 0 ? "CB0001PAYA" : "CB0002PAYB");
            const int moved = VatRegisterCashLine(&half.m, &result, nullptr);
            dbi_disconnect();
            std::_Exit(moved == 1 ? 0 : 2);
        }
    }
    for (pid_t pid : pids) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    const Lines l = register_lines();
    ASSERT_EQ(l.moved.size(), 4u);
    std::map<std::string, double> by_number;
    for (const CevatrgRec &m : l.moved) by_number[m.reg_protno] += m.vattran;
    ASSERT_EQ(by_number.size(), 2u) << "one number for each run";
    EXPECT_DOUBLE_EQ(by_number["0000000006"], 20.0);
    EXPECT_DOUBLE_EQ(by_number["0000000007"], 20.0);
    for (const CevatrgRec &d : l.deferred) EXPECT_DOUBLE_EQ(d.vattran, 0.0) << d.vatcode;
    EXPECT_STREQ(counter("VA1").last_number, "0000000007");
}

ORDFEED_ON_BOTH_BACKENDS(VatMove);


// ---- the payment letters of an item (payment details in use) ----

class VatMoveLetters : public VatMove {
protected:
    void SetUp() override
    {
        VatMove::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        install({"DA0370", "DA0417"});
    }
    static VatPlItem pl_item(const char *supplier, const char *document)
    {
        VatPlItem item{};
        letterrows::put_account(item.account, supplier);
        std::snprintf(item.item_ref, sizeof item.item_ref, "%s", document);
        return item;
    }
    static VatSlItem sl_item(const char *customer, const char *document)
    {
        VatSlItem item{};
        letterrows::put_account(item.account, customer);
        std::snprintf(item.item_ref, sizeof item.item_ref, "%s", document);
        return item;
    }
};

TEST_P(VatMoveLetters, APurchaseItemIsSettledWhenEachOfItsLettersIsHonouredOrDishonoured)
{
    const VatPlItem item = pl_item("SUPP1", "PINV1");
    EXPECT_EQ(VatItemLettersSettledPl(&item), 1) << "an item without letters";
    letterrows::put_pl_letter("000001", "SUPP1", "PINV1", 60.0, 'H');
    letterrows::put_pl_letter("000002", "SUPP1", "PINV1", 40.0, 'A');
    letterrows::put_pl_xref_pair("SUPP1", "PINV1", "000001", 60.0);
    letterrows::put_pl_xref_pair("SUPP1", "PINV1", "000002", 40.0);
    // A letter of another document does not count.
    letterrows::put_pl_letter("000003", "SUPP1", "PINV2", 10.0, 'A');
    letterrows::put_pl_xref_pair("SUPP1", "PINV2", "000003", 10.0);
    EXPECT_EQ(VatItemLettersSettledPl(&item), 0) << "letter 000002 is only accepted";
    letterrows::put_pl_letter("000002", "SUPP1", "PINV1", 40.0, 'D');
    EXPECT_EQ(VatItemLettersSettledPl(&item), 1);
    letterrows::put_pl_letter("000001", "SUPP1", "PINV1", 60.0, 'C');
    EXPECT_EQ(VatItemLettersSettledPl(&item), 0) << "closed is neither honoured nor dishonoured";
    // A letter named but not on file is not waited for.
    letterrows::put_pl_letter("000001", "SUPP1", "PINV1", 60.0, 'H');
    letterrows::put_pl_xref_pair("SUPP1", "PINV1", "000009", 5.0);
    EXPECT_EQ(VatItemLettersSettledPl(&item), 1);
    install({"DA0370"});
    letterrows::put_pl_letter("000002", "SUPP1", "PINV1", 40.0, 'A');
    EXPECT_EQ(VatItemLettersSettledPl(&item), 1) << "without payment details letters are not asked";
}

// The item's account and document find its cross-references as values, so
// quotes and other SQL characters in them are only characters.
TEST_P(VatMoveLetters, AnAccountWithSqlCharactersIsOnlyAValue)
{
    const VatPlItem item = pl_item("O'B;--", "P'1 OR 1");
    letterrows::put_pl_letter("000001", "O'B;--", "P'1 OR 1", 60.0, 'A');
    letterrows::put_pl_xref_pair("O'B;--", "P'1 OR 1", "000001", 60.0);
    letterrows::put_pl_letter("000002", "SUPP1", "PINV1", 60.0, 'H');
    letterrows::put_pl_xref_pair("SUPP1", "PINV1", "000002", 60.0);
    EXPECT_EQ(VatItemLettersSettledPl(&item), 0) << "its own open letter";
    letterrows::put_pl_letter("000001", "O'B;--", "P'1 OR 1", 60.0, 'H');
    EXPECT_EQ(VatItemLettersSettledPl(&item), 1);
}

TEST_P(VatMoveLetters, ASalesItemAsksItsLettersThroughEitherCrossReference)
{
    const VatSlItem item = sl_item("CUST1", "INV1");
    letterrows::put_sales_letter(TABLE_CMLETTS, "000007", "CUST1", "INV1", 50.0, 'A');
    letterrows::put_sl_xref_pair(false, "CUST1", "INV1", "000007", 50.0);
    EXPECT_EQ(VatItemLettersSettledSl(&item), 0);
    letterrows::put_sales_letter(TABLE_CMLETTS, "000007", "CUST1", "INV1", 50.0, 'H');
    EXPECT_EQ(VatItemLettersSettledSl(&item), 1);

    // Numbered cross-references: the letters named there.
    install({"DA0370", "DA0417", "DA0167"});
    letterrows::put_sales_letter(TABLE_CMLETTS, "000008", "CUST1", "INV1", 50.0, 'P');
    letterrows::put_sl_xref_pair(true, "CUST1", "INV1", "000008", 50.0);
    EXPECT_EQ(VatItemLettersSettledSl(&item), 0) << "presented to the bank is not settled";
    letterrows::put_sales_letter(TABLE_CMLETTS, "000008", "CUST1", "INV1", 50.0, 'D');
    EXPECT_EQ(VatItemLettersSettledSl(&item), 1);
}

// A document paid off while one of its letters is still open keeps the
// rounding left on its deferred line; once the letters are settled the
// last payment takes it.
TEST_P(VatMoveLetters, AnOpenLetterKeepsTheRoundingPending)
{
    // 20.00 of VAT of which an earlier payment moved 9.99.
    CevatrgRec d = deferred_line("A", 100.0, 20.0, "PL");
    d.vatbase = d.vattran = 10.01;
    ASSERT_EQ(VatRegisterWriteLine(&d), -1);
    letterrows::put_pl_letter("000001", "CUST1", "INV1", 60.0, 'A');
    letterrows::put_pl_xref_pair("CUST1", "INV1", "000001", 60.0);
    int result = 0;
    Movement last("PL", "PART", 60.0, {"INV", 120.0, 60.0});
    letterrows::put_account(last.purchase.account, "CUST1");
    std::snprintf(last.purchase.item_ref, sizeof last.purchase.item_ref, "INV1");
    ASSERT_EQ(VatRegisterCashLine(&last.m, &result, nullptr), 1);
    Lines l = register_lines();
    ASSERT_EQ(l.moved.size(), 1u);
    EXPECT_DOUBLE_EQ(l.moved[0].vattran, 10.0) << "the paid share only: 20.00 x 60 / 120";
    EXPECT_NEAR(l.deferred[0].vattran, 0.01, 1e-9);

    letterrows::put_pl_letter("000001", "CUST1", "INV1", 60.0, 'H');
    last.pay("CB0002PAY2");
    ASSERT_EQ(VatRegisterCashLine(&last.m, &result, nullptr), 1);
    l = register_lines();
    ASSERT_EQ(l.moved.size(), 2u);
    EXPECT_NEAR(l.moved[0].vattran + l.moved[1].vattran, 10.01, 1e-9) << "settled: all that is left moves";
    EXPECT_DOUBLE_EQ(l.deferred[0].vattran, 0.0);
}

ORDFEED_ON_BOTH_BACKENDS(VatMoveLetters);

} // namespace
