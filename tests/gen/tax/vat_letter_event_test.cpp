// Pending VAT moved by the events of a payment letter (issue, honour,
// dishonour), on both backends.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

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
#include "vatletters.h"
#include "vatmove.h"
#include "vatreg.h"
#include "vat_register_company.h"

namespace {

using namespace vatreg_test;

// The letter's share of code A of the document it pays (the letter-share
// path asks that one is on file).
void put_share(const char *letter, const char *code, const char *ledger, double vat)
{
    // The row is stored as raw bytes, so all of it is cleared first, padding included. The key is
    // the letter reference in ten characters, the code in three and the ledger in two, as in
    // "CP000007  A  SL". The document is INV1 whatever the letter, which is enough for cases that
    // only need a share on file.
    CecpvatRow r;
    std::memset(&r, 0, sizeof r);
    std::snprintf(r.key_text, sizeof r.key_text, "CP%-8.8s%-3.3s%-2.2s", letter, code, ledger);
    std::snprintf(r.document, sizeof r.document, "INV1");
    std::snprintf(r.trantype, sizeof r.trantype, "INV");
    r.vat_base = r.vat_tran = r.left_base = r.left_tran = vat;
    testco::put_row(path(TABLE_CECPVAT), &r, sizeof r, r.key_text);
}

// Uses EXPECT because an ASSERT cannot stand in a function that returns a value. A missing row is
// reported with its key and comes back as zeros, so the caller's own comparison fails too.
CecpvatRow share_row(const char *key)
{
    CecpvatRow r;
    std::memset(&r, 0, sizeof r);
    EXPECT_TRUE(testco::row_exists(path(TABLE_CECPVAT), key, &r, sizeof r)) << key;
    return r;
}

// The event record holds bare pointers. letter_ref points into ref, so it is set only after ref
// has its final text, and an Event must be neither copied nor have its ref changed while the
// record is in use. The other strings are kept as given and have to outlive it; the tests pass
// literals.
struct Event {
    VatLetterEvent e{};
    std::string ref;
    Event(char event, const char *letter, const char *ledger = "SL", const char *event_ref = "EVT1") : ref(letter)
    {
        e.event_ref = event_ref;
        ref = std::string("CP") + letter;
        e.letter_ref = ref.c_str();
        e.mode = "PART";
        e.account = "CUST1";
        e.currency = "";
        e.ledger = ledger;
        e.decimals = 2;
        e.date_order = 1;
        e.key3_year = "2026";
        e.key3_period = "02";
        e.pending_account = "";
        e.event = event;
        e.protocol_date = "10/02/26";
        e.year = "2026";
        e.period = "02";
    }
};

struct Lines {
    std::vector<CevatrgRec> deferred, fresh;   // the document's own lines, the event's new ones
};

// A line counts as the document's own only if it is in VP1 and carries the document's reference.
// All others go to fresh, including a dishonour's line, which stays in VP1 under the event's
// reference. Once a second document is on file, its lines land in fresh as well, so fresh can be
// counted only while there is one.
Lines lines_of(const char *document = "INV1")
{
    Lines l;
    for (const CevatrgRec &r : stored_register_lines())
        (fieldtext::trimmed(r.reg_code) == "VP1" && fieldtext::trimmed(r.tranno) == document ? l.deferred : l.fresh)
            .push_back(r);
    return l;
}

struct MoveList {
    LinkedList list{};
    MoveList() { VatMoveListInit(&list); }
    ~MoveList() { ListDestroy(&list); }
    // The key is the code padded to three characters. A code that is not in the list gives 0.0,
    // the same as an entry of zero.
    double amount(const char *code)
    {
        VatMoveEntry e{};
        char key[LIST_MAX_KEYLEN + 1];
        std::snprintf(key, sizeof key, "%-3.3s", code);
        return ListRead(&list, 'D', 0, key, &e) == -1 ? e.amount : 0.0;
    }
};

// The members are public because HonourLastPurchaseLetter, a plain function, calls
// document_with_letter on the running test.
class LetterEvent : public VatRegFixture {
public:
    void SetUp() override
    {
        VatRegFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        install({"DA0370", "DA0417"});
        // These tables may have been used under other switches, so their extension files are
        // settled anew after install.
        for (int t : {TABLE_SLITEM, TABLE_PLITEM, TABLE_CMLETTS}) FXForgetTable(t);
        put_vat_code("A", 20.0);
        put_vat_ledger("A", 0, "PENDA", "");
        scr_script_push("");
        scr_log_clear();
    }
    // Document INV1 of CUST1 (120.00, 20.00 of VAT pending in VP1) and the
    // letter 000007 that pays 60.00 of it.
    // With our_reference given, the purchase item carries it and its
    // deferred line is registered under it (PLNLREF "OURREF").
    void document_with_letter(const char *type = "INV", char status = 'O', const char *ledger = "SL",
                              double left = 20.0, const char *our_reference = "")
    {
        CevatrgRec d = deferred_line("A", 100.0, 20.0, ledger, type, *our_reference ? our_reference : "INV1");
        // Only the VAT still pending is lowered. The full VAT stays at 20.00, and a letter's share
        // is worked out from that, so a case can leave 10.01 on the line and still expect a share
        // of 10.00.
        d.vatbase = d.vattran = left;
        ASSERT_EQ(VatRegisterWriteLine(&d), -1);
        if (std::strcmp(ledger, "SL") == 0) {
            letterrows::put_sl_item({"CUST1", "INV1", type, 120.0, "VP1", "0000000003", status});
            letterrows::put_sales_letter(TABLE_CMLETTS, "000007", "CUST1", "INV1", 60.0, 'A');
            letterrows::put_sl_xref_pair(false, "CUST1", "INV1", "000007", 60.0);
        } else {
            letterrows::put_pl_item({"CUST1", "INV1", type, 120.0, "VP1", "0000000003", status, our_reference});
            letterrows::put_pl_letter("000007", "CUST1", "INV1", 60.0, 'A');
            letterrows::put_pl_xref_pair("CUST1", "INV1", "000007", 60.0);
        }
        put_share("000007", "A", ledger, 10.0);
    }
};

// The basic path. The letter pays 60.00 of 120.00, so half the document's VAT leaves the deferred
// line and stands on a new line in VA1, the two joined by each other's register numbers. The call
// also writes the kind, register and number into the caller's event record, and the VAT into the
// move list. The result starts at -1 so that a value left unset would show.
TEST_P(LetterEvent, HonouringALetterDeclaresItsShareOfTheDocumentsVat)
{
    ASSERT_NO_FATAL_FAILURE(document_with_letter());
    Event h('H', "000007");
    MoveList moves;
    int result = -1;
    ASSERT_EQ(VatRegisterCmLine(&h.e, &result, &moves.list), 1);
    EXPECT_EQ(result, VAT_MOVE_DONE);
    const Lines l = lines_of();
    ASSERT_EQ(l.deferred.size(), 1u);
    ASSERT_EQ(l.fresh.size(), 1u);
    const CevatrgRec &n = l.fresh[0];
    EXPECT_DOUBLE_EQ(n.vattran, 10.0) << "60 / 120 of the full 20.00";
    EXPECT_DOUBLE_EQ(n.nettran, 50.0);
    EXPECT_STREQ(n.reg_code, "VA1");
    EXPECT_STREQ(n.pair_register, "VP1");
    EXPECT_STREQ(n.reg_protno, "0000000006");
    EXPECT_STREQ(n.pair_protno, "0000000003");
    EXPECT_STREQ(n.line_kind, "N");
    EXPECT_STREQ(n.period, "02");
    EXPECT_DOUBLE_EQ(l.deferred[0].vattran, 10.0);
    EXPECT_STREQ(l.deferred[0].pair_protno, "0000000006") << "the deferred row knows the number it moved under";
    EXPECT_STREQ(h.e.line_kind, "N");
    EXPECT_STREQ(h.e.reg_code, "VA1");
    EXPECT_STREQ(h.e.protno, "0000000006");
    EXPECT_DOUBLE_EQ(moves.amount("A"), 10.0);
    EXPECT_STREQ(counter("VA1").last_number, "0000000006");
}

// The purchase ledger registers a document by the item's reference, or by
// our reference while PLNLREF is "OURREF": either way the sweep finds the
// item (closed, its other letters settled) by the item's own key.
void HonourLastPurchaseLetter(LetterEvent &t, const char *plnlref, const char *our_reference,
                              const char *registered_as)
{
    // The key is set before the run state is reset and before the document is stored, so that
    // storing and looking up go by the same reference.
    testco::set_key("PLNLREF", plnlref);
    ResetRunState();
    // An earlier letter, honoured, moved 9.99 of the 20.00: 10.01 is left.
    ASSERT_NO_FATAL_FAILURE(t.document_with_letter("INV", 'C', "PL", 10.01, our_reference));
    letterrows::put_pl_letter("000006", "CUST1", "INV1", 60.0, 'H');
    letterrows::put_pl_xref_pair("CUST1", "INV1", "000006", 60.0);

    Event h('H', "000007", "PL");
    MoveList moves;
    int result = 0;
    ASSERT_EQ(VatRegisterCmLine(&h.e, &result, &moves.list), 1);
    Lines l = lines_of(registered_as);
    ASSERT_EQ(l.fresh.size(), 1u);
    ASSERT_EQ(l.deferred.size(), 1u);
    EXPECT_NEAR(l.fresh[0].vattran, 10.01, 1e-9) << "the last letter of a closed document takes what is left";
    EXPECT_DOUBLE_EQ(l.deferred[0].vattran, 0.0);
    EXPECT_NEAR(moves.amount("A"), -10.01, 1e-9) << "purchase VAT goes to the list negated";
}

TEST_P(LetterEvent, HonouringThePurchaseLettersLastLetterSweepsTheRounding)
{
    HonourLastPurchaseLetter(*this, "", "", "INV1");
}

TEST_P(LetterEvent, UnderOurReferenceTheLastLetterStillSweepsTheRounding)
{
    HonourLastPurchaseLetter(*this, "OURREF", "OUR1", "OUR1");
}

// The counterpart of the sweep: 10.01 is pending and the share is 10.00, so 0.01 has to stay on
// the line. Both conditions are tried one at a time, first a document that is open, then a closed
// one with another letter not yet settled.
TEST_P(LetterEvent, AnOpenDocumentOrAnotherOpenLetterKeepsTheRounding)
{
    // The document still open.
    ASSERT_NO_FATAL_FAILURE(document_with_letter("INV", 'O', "SL", 10.01));
    Event h('H', "000007");
    int result = 0;
    ASSERT_EQ(VatRegisterCmLine(&h.e, &result, nullptr), 1);
    Lines l = lines_of();
    ASSERT_EQ(l.fresh.size(), 1u);
    EXPECT_DOUBLE_EQ(l.fresh[0].vattran, 10.0);
    EXPECT_NEAR(l.deferred[0].vattran, 0.01, 1e-9);

    // Closed, but another of its letters only accepted.
    letterrows::put_sl_item({"CUST1", "INV2", "INV", 120.0, "VP1", "0000000003", 'C'});
    CevatrgRec d = deferred_line("A", 100.0, 20.0, "SL", "INV", "INV2");
    d.vatbase = d.vattran = 10.01;
    ASSERT_EQ(VatRegisterWriteLine(&d), -1);
    letterrows::put_sales_letter(TABLE_CMLETTS, "000005", "CUST1", "INV2", 60.0, 'A');
    letterrows::put_sl_xref_pair(false, "CUST1", "INV2", "000005", 60.0);
    letterrows::put_sales_letter(TABLE_CMLETTS, "000004", "CUST1", "INV2", 60.0, 'A');
    letterrows::put_sl_xref_pair(false, "CUST1", "INV2", "000004", 60.0);
    put_share("000004", "A", "SL", 10.0);
    Event other('H', "000004");
    // Dated after the first event, so VA1, which has just given a number for 10/02/26, still gets
    // its dates in order.
    other.e.protocol_date = "11/02/26";
    ASSERT_EQ(VatRegisterCmLine(&other.e, &result, nullptr), 1);
    l = lines_of("INV2");
    ASSERT_EQ(l.deferred.size(), 1u);
    EXPECT_NEAR(l.deferred[0].vattran, 0.01, 1e-9) << "letter 000005 is still open";
}

// An issue takes all that is left on the line and not the letter's half: the whole 20.00 goes over
// to the letter. As the new line is of type INV while the document is a credit note, its amounts
// are negative. The register and number set on the event name the pending line to start from, and
// the call replaces the register with VA1.
TEST_P(LetterEvent, IssuingALetterForACreditNoteStoresANegativeInvoice)
{
    ASSERT_NO_FATAL_FAILURE(document_with_letter("CRN"));
    Event i('I', "000007", "SL", "CP000007");
    std::snprintf(i.e.reg_code, sizeof i.e.reg_code, "VP1");
    std::snprintf(i.e.protno, sizeof i.e.protno, "0000000003");
    int result = 0;
    ASSERT_EQ(VatRegisterCmLine(&i.e, &result, nullptr), 1);
    const Lines l = lines_of();
    ASSERT_EQ(l.fresh.size(), 1u);
    const CevatrgRec &n = l.fresh[0];
    EXPECT_STREQ(n.trantype, "INV");
    EXPECT_DOUBLE_EQ(n.vattran, -20.0) << "all that was left, negated";
    EXPECT_DOUBLE_EQ(n.nettran, -100.0);
    EXPECT_STREQ(n.line_kind, "P");
    EXPECT_EQ(fieldtext::trimmed(n.tranno), "CP000007");
    EXPECT_STREQ(n.defer, "Y") << "still pending, now on the letter";
    EXPECT_DOUBLE_EQ(l.deferred[0].vattran, 0.0);
    EXPECT_STREQ(i.e.line_kind, "P");
    EXPECT_STREQ(i.e.reg_code, "VA1");
    // The letter's share now stands under the event's reference too.
    const CecpvatRow carried = share_row("CP000007  A  SL");
    // Here the event's reference is the letter's own, so this is the very key put_share wrote for
    // INV1; the check shows that the row now names the letter as its document.
    EXPECT_STREQ(carried.document, "CP000007");
}

// Three ways to have nothing to move: a letter with no share row, the mode "NONE", and an issue
// whose document has an item and a share but no deferred line. Each must return 0 before a number
// is drawn, as the closing checks of one stored row and an unchanged counter show.
TEST_P(LetterEvent, ALetterWithoutSharesOrDocumentsMovesNothing)
{
    ASSERT_NO_FATAL_FAILURE(document_with_letter());
    int result = 0;
    Event unknown('H', "000009");
    EXPECT_EQ(VatRegisterCmLine(&unknown.e, &result, nullptr), 0) << "no share row of the letter";
    Event none('H', "000007");
    none.e.mode = "NONE";
    EXPECT_EQ(VatRegisterCmLine(&none.e, &result, nullptr), 0);
    // An issue of a letter whose document has no deferred line moves nothing.
    letterrows::put_sl_item({"CUST1", "INV2", "INV", 120.0, "VP1", "0000000003"});
    letterrows::put_sales_letter(TABLE_CMLETTS, "000008", "CUST1", "INV2", 60.0, 'A');
    letterrows::put_sl_xref_pair(false, "CUST1", "INV2", "000008", 60.0);
    put_share("000008", "A", "SL", 10.0);
    Event issue('I', "000008");
    EXPECT_EQ(VatRegisterCmLine(&issue.e, &result, nullptr), 0);
    EXPECT_EQ(stored_register_lines().size(), 1u);
    EXPECT_STREQ(counter("VA1").last_number, "0000000005") << "no number taken";
}

// VA1 last gave a number for 11/02/26, so an event of 10/02/26 is refused. The call returns 0, as
// it does when there is nothing to move, and the caller tells the two apart by the result code.
// The deferred line must keep its full 20.00.
TEST_P(LetterEvent, ARefusedNumberMovesNothing)
{
    ASSERT_NO_FATAL_FAILURE(document_with_letter());
    put_counter("VA1", "0000000005", "11/02/26");   // a later protocol date given already
    Event h('H', "000007");
    int result = 0;
    EXPECT_EQ(VatRegisterCmLine(&h.e, &result, nullptr), 0);
    EXPECT_EQ(result, VAT_MOVE_NO_NUMBER);
    const Lines l = lines_of();
    EXPECT_TRUE(l.fresh.empty());
    EXPECT_DOUBLE_EQ(l.deferred[0].vattran, 20.0);
    EXPECT_STREQ(h.e.protno, "") << "the caller is told of no number";
}

// Half of the VAT goes back as in an honour, but the new line stays pending in VP1 and takes that
// register's next number, 8 after 7, while VA1's counter does not move. The full VAT is scaled
// too, 20.00 to 10.00, so that a later share of the new line is worked out from its own part.
TEST_P(LetterEvent, DishonouringALetterGivesItsShareBackToThePendingRegister)
{
    ASSERT_NO_FATAL_FAILURE(document_with_letter());
    Event d('D', "000007", "SL", "DIS1");
    MoveList moves;
    int result = 0;
    ASSERT_EQ(VatRegisterCmLine(&d.e, &result, &moves.list), 1);
    const Lines l = lines_of();
    ASSERT_EQ(l.fresh.size(), 1u);
    const CevatrgRec &n = l.fresh[0];
    EXPECT_STREQ(n.reg_code, "VP1") << "a dishonour stays in the pending register";
    EXPECT_STREQ(n.reg_protno, "0000000008") << "under a number of its own register";
    EXPECT_STREQ(n.line_kind, "P");
    EXPECT_EQ(fieldtext::trimmed(n.tranno), "DIS1");
    EXPECT_STREQ(n.origin_period, "02") << "the event's origin";
    EXPECT_DOUBLE_EQ(n.vattran, 10.0);
    EXPECT_DOUBLE_EQ(n.fullvattran, 10.0) << "the full VAT scaled by the share";
    EXPECT_DOUBLE_EQ(n.nettran, 50.0);
    EXPECT_DOUBLE_EQ(l.deferred[0].vattran, 10.0);
    EXPECT_STREQ(d.e.reg_code, "VP1");
    EXPECT_STREQ(counter("VP1").last_number, "0000000008");
    EXPECT_STREQ(counter("VA1").last_number, "0000000005");
    EXPECT_STREQ(share_row("DIS1      A  SL").document, "DIS1");
}

// The share is taken for each document: 60 of 120 gives 10.00 of INV1, and 30 of 60 gives 5.00 of
// INV2. The move list adds them up to 15.00 under code A, while the register gets a line for each,
// both under the one number drawn for the event.
TEST_P(LetterEvent, ALetterPayingTwoDocumentsMovesItsShareOfEach)
{
    ASSERT_NO_FATAL_FAILURE(document_with_letter());
    // The same letter also pays 30.00 of INV2 (60.00, 10.00 of VAT).
    CevatrgRec second = deferred_line("A", 50.0, 10.0, "SL", "INV", "INV2");
    ASSERT_EQ(VatRegisterWriteLine(&second), -1);
    letterrows::put_sl_item({"CUST1", "INV2", "INV", 60.0, "VP1", "0000000003"});
    letterrows::put_sl_xref_pair(false, "CUST1", "INV2", "000007", 30.0);
    Event h('H', "000007");
    MoveList moves;
    int result = 0;
    ASSERT_EQ(VatRegisterCmLine(&h.e, &result, &moves.list), 1);
    const Lines one = lines_of("INV1"), two = lines_of("INV2");
    EXPECT_DOUBLE_EQ(one.deferred[0].vattran, 10.0);
    EXPECT_DOUBLE_EQ(two.deferred[0].vattran, 5.0);
    EXPECT_DOUBLE_EQ(moves.amount("A"), 15.0);
    int numbered = 0;
    for (const CevatrgRec &r : stored_register_lines())
        if (std::strcmp(r.reg_code, "VA1") == 0) {
            EXPECT_STREQ(r.reg_protno, "0000000006") << "one number for the event";
            ++numbered;
        }
    EXPECT_EQ(numbered, 2);
}

// Two runs issuing the same letter at once: the document's pending VAT is
// moved once, under one number.
TEST_P(LetterEvent, TwoRunsIssuingOneLetterMoveItOnce)
{
    ASSERT_NO_FATAL_FAILURE(document_with_letter());
    // Slots and connection are closed before the forks, so that each child opens its own and the
    // two really compete in the database.
    FileCloseAllSlots();
    dbi_disconnect();
    pid_t pids[2];
    for (int k = 0; k < 2; ++k) {
        pids[k] = fork();
        ASSERT_GE(pids[k], 0);
        if (pids[k] == 0) {
            Event i('I', "000007", "SL", "CP000007");
            std::snprintf(i.e.reg_code, sizeof i.e.reg_code, "VP1");
            std::snprintf(i.e.protno, sizeof i.e.protno, "0000000003");
            int result = 0;
            const int done = VatRegisterCmLine(&i.e, &result, nullptr);
            dbi_disconnect();
            // _Exit leaves the child without running the test framework or any exit handlers it
            // inherited from the parent. The exit status is the only report the parent gets: 0 if
            // the call returned 1, otherwise 2.
            std::_Exit(done == 1 ? 0 : 2);
        }
    }
    // Both children must report success, the one that finds the VAT already moved as well. Waiting
    // for both also makes sure the rows below are read after the last write.
    for (pid_t pid : pids) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    const Lines l = lines_of();
    // One new line of 20.00 and a counter only one higher show that the second run neither moved
    // the VAT again nor used up a number.
    ASSERT_EQ(l.fresh.size(), 1u);
    EXPECT_DOUBLE_EQ(l.fresh[0].vattran, 20.0);
    EXPECT_DOUBLE_EQ(l.deferred[0].vattran, 0.0);
    EXPECT_STREQ(counter("VA1").last_number, "0000000006") << "one number taken";
}

ORDFEED_ON_BOTH_BACKENDS(LetterEvent);

} // namespace
