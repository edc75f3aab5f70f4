// Prepayments on both backends: the VAT code check, the calculation of a
// cash line, the sign of each ledger's postings, the rounding mode, the
// prepayment and reversal rows with their failures, the posting lines and
// the removal of an item's rows.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "prepay_company.h"
#include "cash_line_rows.h"
#include "child_process.h"
#include "company_rows.h"
#include "currency_rows.h"
#include "cwin.h"
#include "dbihdr.h"
#include "fieldtext.h"
#include "filea.h"
#include "linkedlist.h"
#include "prepay.h"
#include "run_log.h"
#include "runstate.h"
#include "scopes.h"
#include "sumcurr.h"
#include "syskeys_fake.h"
#include "table_rows.h"
#include "tables.h"
#include "typedrow.h"

namespace {

// Checks how the gross of a cash line splits into VAT and net, which VAT codes are refused, and
// which rows a prepayment or its reversal leaves in the table. A test builds a receipt or payment
// line, lets the calculation fill the line's VAT and accounts, and then hands that same line to
// the write calls. PrepayRows adds a posted item and the protocol counter for the tests that store
// rows. Settings come from keys, and a test that changes or drops a key calls ResetRunState before
// it relies on the new value.
class Prepay : public PrepayCompany {
protected:
    // EXPECT_EQ takes its arguments by reference; returning a double gives it a copy instead of
    // the record's own field.
    static double vat_of(const cashrows::Line &l) { return l.ext.vatbase; }
};

TEST_P(Prepay, AReceiptOfGrossSplitsIntoVatAndNet)
{
    cashrows::Line l = receipt(121.00, "S21");
    PrepaymentLink link;
    // The link ties the calculation to this line: results are written into l through it, so l has
    // to outlive the link.
    SlPrepaymentLink(&link, &l.rec, &l.ext);
    PrepaymentCalc calc{};
    // At 21 % the VAT in 121.00 is 121 * 21 / 121 = 21.00 and the net is 100.00. The control
    // amount is minus the gross, so the three amounts add up to zero: -121 + 21 + 100.
    ASSERT_EQ(PrepaymentCalculate(&calc, &link, "R"), 1);
    EXPECT_DOUBLE_EQ(calc.control_tran, -121.00);
    EXPECT_DOUBLE_EQ(calc.control_base, -121.00);
    EXPECT_DOUBLE_EQ(calc.vat_tran, 21.00);
    EXPECT_DOUBLE_EQ(calc.vat_base, 21.00);
    EXPECT_DOUBLE_EQ(calc.prepayment_tran, 100.00);
    EXPECT_DOUBLE_EQ(calc.prepayment_base, 100.00);
    EXPECT_DOUBLE_EQ(l.ext.vattrans, 21.00) << "the VAT goes into the line";
    EXPECT_DOUBLE_EQ(l.ext.vatbase, 21.00);
    EXPECT_EQ(fieldtext::trimmed(l.ext.prepayment_control), "PPCTRL");
    EXPECT_EQ(fieldtext::trimmed(l.ext.vat_payable), "VATPAY");
    EXPECT_EQ(fieldtext::trimmed(l.ext.prepayment_account), "PPACC");
    EXPECT_EQ(fieldtext::trimmed(calc.description), "Code S21");
}

TEST_P(Prepay, SpecialRatesAndCodes)
{
    // P20 holds 120 * 20 / 120 = 20.00 of VAT, of which half is kept, so the net is 110.00. For
    // S21 on 0.05 the VAT is 0.0087, rounded to 0.01, leaving 0.04. A rate of -100 would make the
    // divisor 100 + rate zero, so it needs treatment of its own.
    const struct {
        const char *code;
        const char *ledger;
        double amount;
        double vat;
        const char *why;
    } cases[] = {
        {"M", "R", 50.0, 0.0, "rate -100: no VAT, the net is the gross"},
        {"P20", "P", 120.0, 10.0, "half of the VAT is not recoverable"},
        {"S21", "R", 0.05, 0.01, "rounded to the currency's decimals"},
    };
    for (const auto &c : cases) {
        cashrows::Line l = receipt(c.amount, c.code);
        PrepaymentLink link;
        SlPrepaymentLink(&link, &l.rec, &l.ext);
        // The link was built for the sales side, so its ledger letters are replaced to agree with
        // the "P" passed below.
        if (c.ledger[0] == 'P') fieldtext::copy(link.ledgers, " P");
        PrepaymentCalc calc{};
        ASSERT_EQ(PrepaymentCalculate(&calc, &link, c.ledger), 1) << c.why;
        EXPECT_DOUBLE_EQ(calc.vat_tran, c.vat) << c.why;
        EXPECT_DOUBLE_EQ(calc.prepayment_tran, c.amount - c.vat) << c.why;
    }
}

TEST_P(Prepay, APurchasePaymentKeepsTheRecoverableVatAndItsOwnSign)
{
    Payment p = payment(120);
    PlcashRec &line = p.rec;
    PlcashX &ext = p.ext;
    fieldtext::copy(ext.vat_code, "P20");
    ASSERT_EQ(PlPrepaymentRecalc(&line, &ext), 1);
    EXPECT_DOUBLE_EQ(ext.vattrans, 10.0) << "half of 20 recoverable";
    EXPECT_EQ(fieldtext::trimmed(ext.prepayment_account), "PPACC");
    fieldtext::copy(ext.vat_code, "S21");
    // This copy holds the results for P20 with S21 as the code. The accepted recalculation below
    // changes ext, so the copy is put back before the refused one and serves as its reference too.
    const PlcashX before = ext;
    EXPECT_EQ(PlPrepaymentRecalc(&line, &ext), 1) << "without DA1233 the letter is not checked";
    // The switches are given as a whole list, so the two from SetUp are repeated.
    use({"DA0370", "DA1236", "DA1233"});
    ext = before;
    EXPECT_EQ(PlPrepaymentRecalc(&line, &ext), 0) << "a sales code on a payment";
    EXPECT_EQ(std::memcmp(&before, &ext, sizeof ext), 0);
}

TEST_P(Prepay, ABlankCodeClearsTheAccountsAndSucceeds)
{
    cashrows::Line l = receipt(121.00, "S21");
    PrepaymentLink link;
    SlPrepaymentLink(&link, &l.rec, &l.ext);
    // The first calculation fills the accounts and the VAT, so that the second has something to
    // clear. A null calc is allowed: only the line is updated then.
    ASSERT_EQ(PrepaymentCalculate(nullptr, &link, "R"), 1);
    // The link needs no rebuilding, since it sees the new code through the line.
    fieldtext::copy(l.ext.vat_code, "");
    ASSERT_EQ(PrepaymentCalculate(nullptr, &link, "R"), 1);
    EXPECT_TRUE(fieldtext::blank(l.ext.prepayment_control));
    EXPECT_TRUE(fieldtext::blank(l.ext.vat_payable));
    EXPECT_TRUE(fieldtext::blank(l.ext.prepayment_account));
    EXPECT_EQ(vat_of(l), 0.0);
    // The unary plus makes a copy of the field, for the same reason as vat_of.
    EXPECT_EQ(+l.ext.vattrans, 0.0);
}

TEST_P(Prepay, RefusedCodesNameTheirFaultAndChangeNothing)
{
    // ZZ is not on file. NC, NV and NP lack the control account, the VAT account and the
    // prepayment account in turn, each having the ones before it, so the message shows which check
    // stopped the code. SUP has all three but carries a supplementary code.
    const struct {
        const char *code;
        const char *message;
    } cases[] = {
        {"ZZ", "invalid_VAT_code"},      {"NC", "no_prepay_control"}, {"NV", "no_control_acct"},
        {"NP", "no_prepay_account"},     {"SUP", "prepay_supvat_err"},
    };
    for (const auto &c : cases) {
        scr_log_clear();
        cashrows::Line l = receipt(121.00, c.code);
        // A value that no VAT code would supply: a refusal that cleared or refilled the accounts
        // would show in the comparison.
        fieldtext::copy(l.ext.prepayment_control, "KEPT");
        const cashrows::Line before = l;
        PrepaymentLink link;
        SlPrepaymentLink(&link, &l.rec, &l.ext);
        EXPECT_EQ(PrepaymentCalculate(nullptr, &link, "R"), 0) << c.code;
        EXPECT_TRUE(fakekeys::popped(c.message)) << c.code;
        EXPECT_EQ(std::memcmp(&before.ext, &l.ext, sizeof l.ext), 0) << c.code;
    }
}

TEST_P(Prepay, TheLedgerLetterMattersOnlyWithBothSwitches)
{
    // Code B has a blank ledger letter. Once DA1233 is in use the sales side refuses it, while the
    // letters " P" accept both blank and P.
    cashrows::Line sales = receipt(120.00, "B");
    EXPECT_EQ(SlPrepaymentRecalc(&sales.rec, &sales.ext), 1) << "without DA1233 any ledger";
    use({"DA0370", "DA1236", "DA1233"});
    EXPECT_EQ(SlPrepaymentRecalc(&sales.rec, &sales.ext), 0) << "a blank letter is not sales";
    EXPECT_TRUE(fakekeys::popped("pre_wrong_ledger"));
    // With both record pointers null the check gives only its verdict.
    EXPECT_EQ(PrepaymentCheckVatCode("B", " P", nullptr, nullptr), 1) << "but it is purchase";
    EXPECT_EQ(PrepaymentCheckVatCode("S21", " P", nullptr, nullptr), 0);
}

TEST_P(Prepay, RecalculationWithoutAPositiveAmountCarriesNoPrepayment)
{
    // No amount to split is not an error: the answer is 1, but the code, the accounts and the VAT
    // are wiped from the line.
    for (double amount : {0.0, -10.0}) {
        cashrows::Line l = receipt(amount, "S21");
        // Leftovers from an earlier calculation, so that the clearing can be seen.
        fieldtext::copy(l.ext.prepayment_control, "OLD");
        l.ext.vatbase = 5;
        EXPECT_EQ(SlPrepaymentRecalc(&l.rec, &l.ext), 1);
        EXPECT_TRUE(fieldtext::blank(l.ext.vat_code)) << amount;
        EXPECT_TRUE(fieldtext::blank(l.ext.prepayment_control)) << amount;
        EXPECT_EQ(+l.ext.vatbase, 0.0) << amount;
    }
    // The contrast: a positive amount with a faulty code answers 0 and leaves both records byte
    // for byte as they were.
    cashrows::Line refused = receipt(100.0, "NC");
    const cashrows::Line before = refused;
    EXPECT_EQ(SlPrepaymentRecalc(&refused.rec, &refused.ext), 0);
    EXPECT_EQ(std::memcmp(&before.rec, &refused.rec, sizeof before.rec), 0);
    EXPECT_EQ(std::memcmp(&before.ext, &refused.ext, sizeof before.ext), 0);
}

TEST_P(Prepay, EachLedgerHasItsOwnSign)
{
    // Neither ledger's key has been set by the test yet, and both signs are 1.
    EXPECT_EQ(PrepaymentSign("R"), 1);
    EXPECT_EQ(PrepaymentSign("P"), 1);
    testco::set_key("SLPREPAYCT", "DEBIT");
    ResetRunState();
    // A marker value: a sign lookup that touched the status word would overwrite it.
    Seterrcode(-2);
    EXPECT_EQ(PrepaymentSign("R"), -1);
    EXPECT_EQ(*Geterrcode(), -2) << "the status word is left alone";
    EXPECT_EQ(PrepaymentSign("P"), 1) << "the sales answer is not the purchase ledger's";
    // The two keys work in opposite directions. DEBIT turns the sales sign to -1, whereas CREDIT
    // turns the purchase sign to -1 and leaves sales at 1.
    testco::set_key("PLPREPAYCT", "CREDIT");
    testco::set_key("SLPREPAYCT", "CREDIT");
    ResetRunState();
    EXPECT_EQ(PrepaymentSign("P"), -1);
    EXPECT_EQ(PrepaymentSign("R"), 1);
}

TEST_P(Prepay, RoundingModeFollowsTheSwitchAndTheKey)
{
    // Without the switch the mode is an empty text. With it, a missing key and an unknown value
    // both come out as NONE.
    use({});
    EXPECT_STREQ(VatRoundingMode(), "");
    use({"DA0370"});
    EXPECT_STREQ(VatRoundingMode(), "NONE") << "key missing";
    for (const char *value : {"BASE", "TRANSACTION", "OTHER"}) {
        testco::set_key("CEVATROUND", value);
        // Needed in each round, so that the value just set is the one read.
        ResetRunState();
        EXPECT_STREQ(VatRoundingMode(), std::string(value) == "OTHER" ? "NONE" : value);
    }
}

TEST_P(Prepay, PostingLinesChangeSignWithTheSetting)
{
    // The three lines as the totals list keeps them: through the posting, or
    // added straight with the sign given.
    auto listed = [](auto add) {
        // Each call fills a list of its own and turns it into one string of type, account and the
        // two amounts, so two ways of filling can be compared as text.
        LinkedList list{};
        SumCurrInit(&list);
        add(&list);
        std::string seen;
        char type[2], currency[4], flag[2], date[9], account[17], reference[11];
        double a1, a2, value;
        // A restart of 1 starts the walk at the head of the list; the later calls pass 0 to go on
        // from there.
        for (int restart = 1; SumCurrNext(&list, restart, type, currency, &a1, &a2, &value, flag, date, account,
                                          reference, "", nullptr);
             restart = 0)
            seen += fieldtext::printed("%s:%s:%.2f:%.2f ", type, fieldtext::trimmed(account).c_str(), a1, a2);
        ListDestroy(&list);
        return seen;
    };
    PrepaymentPostingEntry e{};
    // The transaction amounts are twice the base amounts, matching the rate of 2, so swapping the
    // two columns would change the text.
    const double base[3] = {-121, 21, 100}, tran[3] = {-242, 42, 200};
    const char *accounts[3] = {"PPCTRL", "VATPAY", "PPACC"};
    for (int k = 0; k < 3; ++k) e.base[k] = base[k], e.tran[k] = tran[k], e.accounts[k] = accounts[k];
    e.exchange_rate = 2;
    e.currency = "EUR";
    e.posting_date = "10/03/26";
    e.reference = "REC1";
    // The expected text comes from the same totals list, filled by hand with kinds C, V and P.
    // Whatever order or merging the list applies is then the same on both sides, and only the
    // posting's own choices are compared.
    auto by_hand = [&](double sign) {
        return listed([&](LinkedList *list) {
            const char *kinds[3] = {"C", "V", "P"};
            for (int k = 0; k < 3; ++k)
                SumCurrAddEx(list, kinds[k], "EUR", sign * base[k], sign * tran[k], 2, "", "10/03/26", accounts[k],
                             "REC1", &e.texts);
        });
    };
    const std::string plain = listed([&](LinkedList *list) { PrepaymentPostingLines("R", list, &e); });
    EXPECT_EQ(plain, by_hand(1));
    // Only the sales key is set, so the same entry is turned for "R" and not for "P".
    testco::set_key("SLPREPAYCT", "DEBIT");
    ResetRunState();
    EXPECT_EQ(listed([&](LinkedList *list) { PrepaymentPostingLines("R", list, &e); }), by_hand(-1));
    EXPECT_EQ(listed([&](LinkedList *list) { PrepaymentPostingLines("P", list, &e); }), by_hand(1))
        << "the purchase ledger keeps its own sign";
}

// The prepayment row of a posted receipt item.
class PrepayRows : public Prepay {
protected:
    SlitemRec item{};
    SlitemX item_ext{};
    void SetUp() override
    {
        Prepay::SetUp();
        // The early return in the base SetUp ends only that function, so a skip or failure has to
        // be tested again here before the keys are set.
        if (IsSkipped() || HasFatalFailure()) return;
        fieldtext::copy(item.account, "CUST1");
        fieldtext::copy(item.item_ref, "REC1");
        fieldtext::copy(item.item_date, "10/03/26");
        fieldtext::copy(item.currency, "GBP");
        // A posted receipt stands as a negative amount on the customer's account.
        item.base_value = item.doc_value = -121;
        item.outstanding = item.value = -121;
        // The counter holds the last number given out: with 100 here, the first row written gets
        // 101.
        testco::set_key("CEPROTBLK", "0000000100");
        testco::set_key("SLLASTVPR", "000000");
        ResetRunState();
    }
    // A blank matching reference finds the prepayment itself; an invoice reference finds the
    // reversal against that invoice.
    static SlitempreRec stored(const char *account, const char *reference, const char *matching)
    {
        SlitempreRec row{};
        char key[SLITEMPRE_M_KEY1_LEN + 1];
        SlitempreRecKey1(key, account, reference, matching);
        FileReadRow(TABLE_SLITEMPRE, 1, 'D', 1, key, 0, row);
        return row;
    }
};

TEST_P(PrepayRows, AReceiptAndARefundWriteOppositeVat)
{
    cashrows::Line l = receipt(121.0, "S21");
    ASSERT_EQ(SlPrepaymentRecalc(&l.rec, &l.ext), 1);
    SlitempreRec out{};
    // The last argument is 0 for a receipt and 1 for a refund. The line carries VAT of +21.00,
    // which a receipt stores as -21.00 and a refund as +21.00.
    ASSERT_EQ(SlPrepaymentWrite(&out, &item, &item_ext, &l.rec, &l.ext, 0), 1);
    SlitempreRec row = stored("CUST1", "REC1", "");
    EXPECT_EQ(fieldtext::trimmed(row.kind), "P");
    EXPECT_EQ(fieldtext::trimmed(row.vat_code), "S21");
    EXPECT_DOUBLE_EQ(row.vat_base, -21.0);
    EXPECT_DOUBLE_EQ(row.open_vat_base, -21.0);
    EXPECT_DOUBLE_EQ(row.vat_tran, -21.0);
    EXPECT_DOUBLE_EQ(row.gross_base, -121.0);
    EXPECT_EQ(fieldtext::trimmed(row.prepayment_account), "PPACC");
    EXPECT_EQ(std::memcmp(&out, &row, sizeof row), 0) << "the caller's copy is the stored row";

    // The item reference is part of the row's key, so the refund needs another one or it would be
    // refused as a duplicate.
    fieldtext::copy(item.item_ref, "REF1");
    ASSERT_EQ(SlPrepaymentWrite(nullptr, &item, &item_ext, &l.rec, &l.ext, 1), 1);
    EXPECT_DOUBLE_EQ(stored("CUST1", "REF1", "").vat_base, 21.0) << "a refund's VAT has the other sign";
}

TEST_P(PrepayRows, AWriteTheTableRefusesAnswersNothingWritten)
{
    cashrows::Line l = receipt(121.0, "S21");
    ASSERT_EQ(SlPrepaymentRecalc(&l.rec, &l.ext), 1);
    ASSERT_EQ(SlPrepaymentWrite(nullptr, &item, &item_ext, &l.rec, &l.ext, 0), 1);
    // If the second write replaced the stored row, its VAT would become -99 instead of staying
    // -21.
    l.ext.vatbase = 99;
    EXPECT_EQ(SlPrepaymentWrite(nullptr, &item, &item_ext, &l.rec, &l.ext, 0), 0) << "the row exists: not written";
    EXPECT_DOUBLE_EQ(stored("CUST1", "REC1", "").vat_base, -21.0);

    SlitempreRec prepayment = stored("CUST1", "REC1", "");
    SlitemRec matched = item;
    fieldtext::copy(matched.item_ref, "INV7");
    // The last four amounts are the VAT and then the gross, each in base and in transaction
    // currency.
    ASSERT_EQ(SlReversalWrite(&l.rec, &matched, &item_ext, &matched, &item_ext, &prepayment, 5, 5, 30, 30), 1);
    EXPECT_EQ(SlReversalWrite(&l.rec, &matched, &item_ext, &matched, &item_ext, &prepayment, 5, 5, 30, 30), 0)
        << "a reversal written twice fails the second time";
}

TEST_P(PrepayRows, WithoutAProtocolNumberTheOperatorSkipsOrGoesOn)
{
    // Without the counter key no number can be drawn, which brings up the question to the
    // operator.
    testco::drop_key("CEPROTBLK");
    ResetRunState();
    cashrows::Line l = receipt(121.0, "S21");
    ASSERT_EQ(SlPrepaymentRecalc(&l.rec, &l.ext), 1);
    scr_script_push("F8");
    EXPECT_EQ(SlPrepaymentWrite(nullptr, &item, &item_ext, &l.rec, &l.ext, 0), 0);
    EXPECT_EQ(testco::count_rows(TABLE_SLITEMPRE), 0) << "skipped: nothing written";
    // The skip is not remembered: the same write asks again, and this time F9 lets it through.
    scr_script_push("F9");
    EXPECT_EQ(SlPrepaymentWrite(nullptr, &item, &item_ext, &l.rec, &l.ext, 0), 1);
    SlitempreRec row = stored("CUST1", "REC1", "");
    EXPECT_EQ(fieldtext::trimmed(row.kind), "P") << "written without a number";
    EXPECT_TRUE(fieldtext::blank(row.vat_protocol));
    const std::string log = testco::run_log();
    EXPECT_NE(log.find("the row was skipped"), std::string::npos) << log;
    EXPECT_NE(log.find("written without a protocol number"), std::string::npos) << log;
}

// Inside an open transaction the operator is not asked: the row waits, the
// caller rolls back and asks, and the answer holds when it writes again.
TEST_P(PrepayRows, WithoutAProtocolNumberInATransactionTheQuestionWaitsForTheRollback)
{
    testco::drop_key("CEPROTBLK");
    ResetRunState();
    // Answers outlive a single call, so they are dropped at the start and the end to keep them
    // from reaching another test.
    PrepaymentProtocolAnswersForget();
    cashrows::Line l = receipt(121.0, "S21");
    ASSERT_EQ(SlPrepaymentRecalc(&l.rec, &l.ext), 1);
    // The key is queued before the transaction so that the test can prove it is still unread
    // inside it.
    scr_script_push("F9");
    {
        TransactionScope t;
        t.begin();
        // The answer 0 is the same as for a refusal. A caller tells them apart by the status,
        // still NOERROR, and by the waiting question.
        EXPECT_EQ(SlPrepaymentWrite(nullptr, &item, &item_ext, &l.rec, &l.ext, 0), 0);
        EXPECT_EQ(*Geterrcode(), NOERROR) << "no failure: a question";
        EXPECT_EQ(scr_script_left(), 1) << "not asked with the transaction open";
        // Ended without keeping anything, which releases the transaction before the operator is
        // made to wait.
        t.end(false);
    }
    ASSERT_EQ(PrepaymentProtocolQuestionWaiting(), 1);
    EXPECT_EQ(PrepaymentProtocolAskWaiting(), 1);
    EXPECT_EQ(scr_script_left(), 0) << "asked once rolled back";
    EXPECT_EQ(PrepaymentProtocolQuestionWaiting(), 0);
    {
        TransactionScope t;
        t.begin();
        // No scripted key is left, so this can only succeed on the remembered answer.
        EXPECT_EQ(SlPrepaymentWrite(nullptr, &item, &item_ext, &l.rec, &l.ext, 0), 1) << "F9: without a number";
        EXPECT_TRUE(t.end(true));
    }
    EXPECT_EQ(PrepaymentProtocolQuestionWaiting(), 0) << "answered: not asked again";
    EXPECT_TRUE(fieldtext::blank(stored("CUST1", "REC1", "").vat_protocol));
    PrepaymentProtocolAnswersForget();
}

TEST_P(PrepayRows, TheProtocolNumberGoesIntoTheRow)
{
    cashrows::Line l = receipt(121.0, "S21");
    ASSERT_EQ(SlPrepaymentRecalc(&l.rec, &l.ext), 1);
    ASSERT_EQ(SlPrepaymentWrite(nullptr, &item, &item_ext, &l.rec, &l.ext, 0), 1);
    EXPECT_EQ(fieldtext::trimmed(stored("CUST1", "REC1", "").vat_protocol), "0000000101");
    // The row and the counter move together, from 100 to 101.
    EXPECT_EQ(testco::key_value("CEPROTBLK"), "0000000101");
}

TEST_P(PrepayRows, AReversalCarriesNoOpenVat)
{
    cashrows::Line l = receipt(121.0, "S21");
    ASSERT_EQ(SlPrepaymentRecalc(&l.rec, &l.ext), 1);
    ASSERT_EQ(SlPrepaymentWrite(nullptr, &item, &item_ext, &l.rec, &l.ext, 0), 1);
    // The stored prepayment is passed to the reversal, which takes its accounts from it.
    SlitempreRec prepayment = stored("CUST1", "REC1", "");
    SlitemRec matched = item;
    fieldtext::copy(matched.item_ref, "INV7");
    ASSERT_EQ(SlReversalWrite(&l.rec, &matched, &item_ext, &matched, &item_ext, &prepayment, 10.5, 10.5, 60.5, 60.5),
              1);
    SlitempreRec row = stored("CUST1", "REC1", "INV7");
    EXPECT_EQ(fieldtext::trimmed(row.kind), "R");
    EXPECT_DOUBLE_EQ(row.vat_base, 10.5);
    EXPECT_DOUBLE_EQ(row.gross_tran, 60.5);
    // The prepayment starts with all of its VAT open (-21.00); a reversal starts with none.
    EXPECT_EQ(+row.open_vat_base, 0.0);
    EXPECT_EQ(+row.open_vat_tran, 0.0);
    EXPECT_EQ(fieldtext::trimmed(row.vat_payable), "VATPAY") << "accounts of the prepayment reversed";
}

TEST_P(PrepayRows, RemovalTakesEveryRowOfTheItemAndKeepsCopies)
{
    cashrows::Line l = receipt(121.0, "S21");
    ASSERT_EQ(SlPrepaymentRecalc(&l.rec, &l.ext), 1);
    ASSERT_EQ(SlPrepaymentWrite(nullptr, &item, &item_ext, &l.rec, &l.ext, 0), 1);
    SlitempreRec prepayment = stored("CUST1", "REC1", "");
    // With the prepayment this makes three rows under one item, which is the count the removal
    // must return.
    for (const char *ref : {"INV1", "INV2"}) {
        SlitemRec matched = item;
        fieldtext::copy(matched.item_ref, ref);
        ASSERT_EQ(SlReversalWrite(&l.rec, &matched, &item_ext, &matched, &item_ext, &prepayment, 1, 1, 2, 2), 1);
    }
    // REC10 begins with REC1. Only the blanks that pad the reference in the key keep its row out
    // of the removal.
    fieldtext::copy(item.item_ref, "REC10");
    ASSERT_EQ(SlPrepaymentWrite(nullptr, &item, &item_ext, &l.rec, &l.ext, 0), 1);

    const std::string work = company_ + "/prework.t";
    // The work table has to be open before a removal that is asked, by its second argument of 1,
    // to keep copies.
    ASSERT_GE(SlPrepayWorkTable(work.c_str(), PREPAY_WORK_CREATE, 0, -1), 0);
    EXPECT_EQ(SlPrepaymentRemove("CUST1   REC1      ", 1), 3);
    EXPECT_EQ(testco::count_rows(TABLE_SLITEMPRE), 1) << "the item REC10 keeps its row";
    long copies = 0;
    testco::for_each_stored(SlPrepayWorkTable("", 3, 0, 0), sizeof(SlitempreRec), [&](const char *) { ++copies; });
    EXPECT_EQ(copies, 3);
    SlPrepayWorkTable("", PREPAY_WORK_CLOSE, 0, 0);
    // An item without rows gives a count of 0, not an error.
    EXPECT_EQ(SlPrepaymentRemove("CUST9   REC1      ", 0), 0);
}

TEST_P(PrepayRows, TwoProcessesAtOnceNeverShareAProtocolNumber)
{
    constexpr int kEach = 8;
    cashrows::Line l = receipt(121.0, "S21");
    ASSERT_EQ(SlPrepaymentRecalc(&l.rec, &l.ext), 1);
    // Done before the children start, so that each opens its own files instead of sharing the
    // parent's.
    FileCloseAllSlots();
    std::vector<testco::LineWriter> children;
    for (const char *prefix : {"A", "B"}) {
        children.push_back(testco::spawn_line_writer([&, prefix](int fd) {
            // Drops what the child took over from the parent, so that it reads the counter for
            // itself.
            ResetRunState();
            for (int i = 0; i < kEach; ++i) {
                SlitemRec mine = item;
                // References run A0 to A7 and B0 to B7, so no two rows share a key and only the
                // counter is contended.
                fieldtext::copy(mine.item_ref, fieldtext::printed("%s%d", prefix, i).c_str());
                bool kept = false;
                // As a posting does: a counter held elsewhere rolls the
                // transaction back, and it is tried again.
                for (int attempt = 0; attempt < 200 && !kept; ++attempt) {
                    TransactionScope t;
                    t.begin();
                    const int written = SlPrepaymentWrite(nullptr, &mine, &item_ext, &l.rec, &l.ext, 0);
                    // The status is read before the transaction ends, because ending it may change
                    // the status.
                    const int status = *Geterrcode();
                    // Only a written row is committed. A rollback also takes back the counter's
                    // step, so a failed try uses up no number.
                    kept = t.end(written == 1);
                    // A lock is worth another try; a write refused for another reason ends the
                    // child with 1, which the parent sees as a failure.
                    if (!kept && !written && status != LOCKED) return 1;
                    if (!kept) SleepMillis(5);
                }
                if (!kept) return 1;
            }
            return write(fd, "ok\n", 3) == 3 ? 0 : 1;
        }));
    }
    for (auto &c : children) {
        ASSERT_GT(c.pid, 0);
        int status = 0;
        // Waiting before reading cannot block the child: its three bytes fit in the pipe.
        waitpid(c.pid, &status, 0);
        close(c.from);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // The parent opens the tables afresh to see what the children stored.
    ResetRunState();
    FileCloseAllSlots();
    std::set<std::string> numbers;
    const auto rows = testco::all_rows<SlitempreRec>(TABLE_SLITEMPRE);
    // A set drops repeats, so it reaches 16 only if all 16 rows have different numbers.
    for (const auto &r : rows) numbers.insert(fieldtext::trimmed(r.vat_protocol));
    EXPECT_EQ(rows.size(), 2u * kEach);
    EXPECT_EQ(numbers.size(), 2u * kEach) << "every row its own number";
    // 100 plus 16 rows is 0000000116: no gap was left by tries that were rolled back.
    EXPECT_EQ(testco::key_value("CEPROTBLK"), fieldtext::printed("%010d", 100 + 2 * kEach));
}

ORDFEED_ON_BOTH_BACKENDS(Prepay);
// A TEST_P suite runs only where it is instantiated. The tests of Prepay are not repeated for
// PrepayRows, although it derives from it.
ORDFEED_ON_BOTH_BACKENDS(PrepayRows);

} // namespace
