// The dishonour of purchase letters on both backends: an honoured letter
// (stored 'D' in the period of its VAT date, the payment taken back through
// the cash book, a new invoice item cross-referenced to the letter's item),
// a charge item carried by a new letter, a letter without a dishonour
// account left alone, a missing item leaving nothing, and a kill and rerun.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cashbook_rows.h"
#include "child_process.h"
#include "fieldtext.h"
#include "filea.h"
#include "letter_posting_rows.h"
#include "letterdishonour.h"
#include "letterio.h"
#include "letterprint.h"
#include "linkedlist.h"
#include "paycats.h"
#include "plletters.h"
#include "runstate.h"
#include "spool_text.h"
#include "table_rows.h"
#include "typedrow.h"

namespace {

// PT1 accepts its letters and keeps the sign of a charge. Accepted letters
// are dishonoured to 1300-100 with a charge item, honoured ones to 1300-100
// without; presented letters have no row and no default account.
const char *const kRows =
    "[sysdir.m]\nkey_name,key_value\nPLPERIOD,06\nPLYEAR,01\nPLCURRTYPE,01\nCMPLLTPOST,NO\nCMPLLETTNO,000001\n"
    "\n[plsupp.m]\nsupplier,name\nSUPP1,First Supplier\n"
    "\n[cmpaytyp.m]\npay_type_code,acceptance,debit_credit\nPT1,A,D\n"
    "\n[cmmatrix.m]\nmatrix_pay_type,matrix_state,posting_account,post_flag,dishonour_account,dishonour_item\n"
    "PT1,A,1100-100,,1300-100,C\nPT1,H,1200-100,,1300-100,\nPT1,P,1200-100,,,\n";

// A test seeds letter 000001 with letter(), runs dishonour() on it and looks at the result through
// stored(), item() and xrefs_of(). The helpers drop open handles and run state after their work,
// so a test sees what reached the files and not what a call left in memory. The last number taken
// starts at 000001, so the first new item is CP000002.
class PlDishonour : public LetterPostingCompany {
protected:
    void SetUp() override
    {
        LetterPostingCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        testco::seed_rows(kRows);
        fresh();
    }
    void TearDown() override
    {
        // The kill switch is removed first, so that a kill point meant for one test cannot end a
        // later one.
        unsetenv("ORDFEED_TEST_KILL_DISHONOUR");
        fresh();
        LetterPostingCompany::TearDown();
    }
    static void fresh()
    {
        // The letter, audit and payment type handles are let go before the file slots are closed
        // as a whole and the run state is reset.
        CmPlLetterHandle(LETTER_HANDLE_CLOSE, 0);
        CmPlLetterAuditHandle(LETTER_HANDLE_CLOSE, 0);
        PaymentTypeHandle(LETTER_HANDLE_CLOSE, 0);
        FileCloseAllSlots();
        ResetRunState();
    }
    // Letter 000001 of SUPP1's invoice INV1 in the state, its VAT date in
    // May 2001, with its item (payable 1100-100, owed: negative) and, when
    // asked, the cross-reference of the item to the invoice.
    static void letter(char state, bool with_item = true)
    {
        // Period 04 and year 2000 disagree on purpose with the VAT date 15/05/01. A dishonour that
        // kept the stored year, and did not work it out from the date, would show in the checks.
        std::string rows = std::string("[cmpllet.m]\nletter_no,supplier_inv,reference,invoice_date,due_date,state,"
                                       "payment_type,pres_bank,analysis_1,analysis_2,analysis_3,analysis_4,"
                                       "letter_value,currency_value,base_value\n"
                                       "000001,SUPP1   INV1,SREF,01/05/01,30/06/01,") +
                           state + ",PT1,B1,SRC,15/05/01,04,2000,100,100,100\n";
        // The cross-reference is seeded from both sides, INV1 to CP000001 and back, so a search
        // from either item finds the other.
        if (with_item)
            rows += "\n[plitem.m]\naccount,item_ref,doc_type,base_value,base_outstanding,doc_value,outstanding,"
                    "control,status,item_date\n"
                    "SUPP1,CP000001,COP,-100,-100,-100,-100,1100-100,O,01/05/01\n"
                    "\n[plxref.m]\ncustomer,batch_item_no,other_ref,amount,item_type\n"
                    "SUPP1,INV1,CP000001,100,COP\nSUPP1,CP000001,INV1,100,COP\n";
        testco::seed_rows(rows);
        fresh();
    }
    static PlLetterRec stored(const char *number)
    {
        PlLetterRec l{};
        char k[FILE_KEY_LEN + 1];
        PlLetterRecKey1(k, number);
        FileReadRow(TABLE_CMPLLET, 3, 'D', 1, k, 0, l);
        // A letter that cannot be read comes back blank, with state '\0', so a test compares
        // fields without testing the read first.
        if (*Geterrcode() < 0) l = PlLetterRec{};
        fresh();
        return l;
    }
    static PlitemRec item(const char *reference)
    {
        PlitemRec row{};
        char k[FILE_KEY_LEN + 1];
        PlitemRecKey1(k, "SUPP1", reference);
        FileReadRow(TABLE_PLITEM, 3, 'D', 1, k, 0, row);
        // A missing item is blank in the same way: its doc_type trims to an empty string, which
        // lets a test count items under numbers that may not exist.
        if (*Geterrcode() < 0) row = PlitemRec{};
        fresh();
        return row;
    }
    static int dishonour(int interactive = 0)
    {
        // The letter is read again at each call, so a second dishonour in the same test works on
        // the state the first one stored.
        PlLetterRec l = stored("000001");
        CmplletX rates{};
        PlsuppRec supplier{};
        fieldtext::copy(supplier.supplier, "SUPP1");
        const int result =
            CmDishonourPlLetter(&l, &rates, "SUPP1   CP000001", interactive, &supplier, "", "", nullptr);
        fresh();
        return result;
    }
    // Looks from one side only: a reference is returned if the item is its batch_item_no, not if
    // it is merely the other_ref. The table is read whole and the supplier is not compared, which
    // is enough while every row is SUPP1's.
    static std::vector<PlxrefRec> xrefs_of(const char *reference)
    {
        std::vector<PlxrefRec> out;
        for (const PlxrefRec &r : testco::all_rows<PlxrefRec>(TABLE_PLXREF))
            if (fieldtext::trimmed(r.batch_item_no) == reference) out.push_back(r);
        return out;
    }
    static std::string system_log()
    {
        // A log that does not exist gives an empty string, so looking for a line in it simply
        // finds nothing.
        std::ifstream in(std::string(Get_wdname()) + "/log/system.log");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

TEST_P(PlDishonour, AnHonouredLetterIsDishonouredAndItsDebtOpenedAgain)
{
    letter('H');
    ASSERT_EQ(dishonour(), DISHONOUR_DONE);
    const PlLetterRec l = stored("000001");
    EXPECT_EQ(l.state[0], 'D');
    EXPECT_EQ(std::string(l.analysis_2), "15/05/01") << "the VAT date stays";
    // The letter was seeded with 2000, so 2001 can only have come from the VAT date 15/05/01.
    EXPECT_EQ(std::string(l.analysis_4), "2001") << "the year of the VAT date, not the one stored before";
    EXPECT_FALSE(fieldtext::blank(l.posting_group)) << "a group of its own without a batch";

    const std::vector<LetterAuditRec> audit = testco::all_rows<LetterAuditRec>(TABLE_CMPLTAUD);
    ASSERT_EQ(audit.size(), 1u);
    // The audit key is the letter number padded to 10 characters with the new state after it, so
    // each change of state has a row of its own.
    EXPECT_EQ(std::string(audit[0].audit_key), "000001    D");
    const std::vector<CbtranRec> cash = cbrows::transactions();
    ASSERT_EQ(cash.size(), 1u) << "the payment of the honoured letter comes back";
    EXPECT_DOUBLE_EQ(cash[0].amount, 100.0);

    const PlitemRec old = item("CP000001");
    EXPECT_EQ(old.origin_letter[0], 'D');
    EXPECT_EQ(fieldtext::trimmed(old.control), "1300-100") << "the item moves to the dishonour account";
    EXPECT_EQ(fieldtext::trimmed(old.status), "O") << "owed (negative) and cross-referenced: it stays open";

    // CP000001 was the last number taken, so the debt is opened again as CP000002. It stands at
    // +100 against the -100 of the letter's own item.
    const PlitemRec invoice = item("CP000002");
    EXPECT_EQ(fieldtext::trimmed(invoice.doc_type), "INV") << "the debt under the next number";
    EXPECT_EQ(fieldtext::trimmed(invoice.control), "1300-100");
    EXPECT_DOUBLE_EQ(invoice.base_value, 100.0);
    EXPECT_DOUBLE_EQ(invoice.base_outstanding, 100.0);
    EXPECT_DOUBLE_EQ(invoice.outstanding, 100.0);
    EXPECT_EQ(fieldtext::trimmed(invoice.status), "O");
    EXPECT_EQ(fieldtext::trimmed(invoice.effective_date), "15/05/01");
    // Only one number is used, because the matrix row of state H asks for no charge item.
    EXPECT_EQ(testco::key_value("CMPLLETTNO"), "000002");

    const std::vector<PlxrefRec> from_invoice = xrefs_of("CP000002");
    ASSERT_EQ(from_invoice.size(), 1u);
    EXPECT_EQ(fieldtext::trimmed(from_invoice[0].other_ref), "CP000001");
    EXPECT_EQ(fieldtext::trimmed(from_invoice[0].item_type), "INV");
    EXPECT_DOUBLE_EQ(from_invoice[0].amount, 100.0);
    // The two are the seeded reference to INV1 and the new one to CP000002, so the new item is
    // linked from both sides.
    EXPECT_EQ(xrefs_of("CP000001").size(), 2u) << "the letter's item: its invoice and the new item";
    EXPECT_NE(system_log().find("Letter 000001 of SUPP1 INV1 dishonoured"), std::string::npos)
        << "batch mode writes the log line";
}

TEST_P(PlDishonour, AChargeItemIsCarriedByANewLetterAndTheInvoiceItemClosed)
{
    letter('A');
    // Interactive mode is passed here, and the missing log line at the end of the test depends on
    // it. State A also has the C mark in the matrix, which brings in the charge item.
    ASSERT_EQ(dishonour(1), DISHONOUR_DONE);
    EXPECT_TRUE(cbrows::transactions().empty()) << "an accepted letter was never paid";
    const PlitemRec invoice = item("CP000002");
    EXPECT_EQ(fieldtext::trimmed(invoice.doc_type), "INV");
    EXPECT_EQ(fieldtext::trimmed(invoice.status), "C") << "the charge item carries the debt";
    // Two numbers are taken in order: 000002 for the invoice item and 000003 for the charge item,
    // which shares its number with the letter that carries it.
    const PlitemRec charge = item("CP000003");
    EXPECT_EQ(fieldtext::trimmed(charge.doc_type), "COP");
    // The dishonoured item moves to 1300-100, but the charge belongs to a new letter in state A
    // and so takes that state's posting account.
    EXPECT_EQ(fieldtext::trimmed(charge.control), "1100-100") << "the matrix account of an accepted letter";
    EXPECT_DOUBLE_EQ(charge.base_value, 100.0) << "the sign mark 'D' keeps the sign";
    EXPECT_DOUBLE_EQ(charge.base_outstanding, 100.0);
    const PlLetterRec charge_letter = stored("000003");
    EXPECT_EQ(charge_letter.state[0], 'A') << "the payment type accepts its letters";
    EXPECT_EQ(fieldtext::trimmed(charge_letter.supplier_inv), "SUPP1   INV1") << "the dishonoured letter's invoice";
    const std::vector<LetterAuditRec> audit = testco::all_rows<LetterAuditRec>(TABLE_CMPLTAUD);
    ASSERT_EQ(audit.size(), 2u) << "the dishonour and the charge letter's acceptance";
    const std::vector<PlxrefRec> charge_refs = xrefs_of("CP000003");
    ASSERT_EQ(charge_refs.size(), 1u);
    // The charge refers to the invoice item CP000002 and not to the dishonoured letter's CP000001,
    // so the debt can be followed one step at a time.
    EXPECT_EQ(fieldtext::trimmed(charge_refs[0].other_ref), "CP000002");
    EXPECT_EQ(fieldtext::trimmed(charge_refs[0].item_type), "COP");
    EXPECT_EQ(system_log().find("dishonoured"), std::string::npos) << "interactive mode writes no log line";
}

TEST_P(PlDishonour, WithoutADishonourAccountOrAnItemNothingChanges)
{
    letter('P');
    // PT1 has a matrix row for state P, but its dishonour account is empty. The call stops there
    // with its own result, distinct from the general failure below.
    EXPECT_EQ(dishonour(), DISHONOUR_NO_ACCOUNT);
    EXPECT_EQ(stored("000001").state[0], 'P');
    EXPECT_EQ(item("CP000001").origin_letter[0], '\0');
    EXPECT_TRUE(testco::all_rows<LetterAuditRec>(TABLE_CMPLTAUD).empty());

    // State U is given a dishonour account so that the call gets beyond the check above. The
    // letter has no item in the ledger, and that is what makes it fail.
    testco::seed_rows("[cmmatrix.m]\nmatrix_pay_type,matrix_state,dishonour_account\nPT1,U,1300-100\n");
    testco::seed_rows("[cmpllet.m]\nletter_no,supplier_inv,state,payment_type\n000009,SUPP1   INV9,U,PT1\n");
    fresh();
    PlLetterRec l = stored("000009");
    PlsuppRec supplier{};
    EXPECT_EQ(CmDishonourPlLetter(&l, nullptr, "SUPP1   CP000009", 0, &supplier, "", "", nullptr), DISHONOUR_FAILED)
        << "the letter's item is missing";
    fresh();
    EXPECT_EQ(stored("000009").state[0], 'U');
    // The failure comes after a number may have been taken, so the counter is checked along with
    // the letter and the audit: all of them have to be undone together.
    EXPECT_EQ(testco::key_value("CMPLLETTNO"), "000001") << "the number taken is given back with the rest";
    EXPECT_TRUE(testco::all_rows<LetterAuditRec>(TABLE_CMPLTAUD).empty());
}

TEST_P(PlDishonour, KilledMidDishonourThenRunAgain)
{
    letter('H');
    // The dishonour runs in a child process, because the kill ends the process it hits. The child
    // resets the run state it inherited before it starts.
    const int killed = testco::status_of_child("ORDFEED_TEST_KILL_DISHONOUR", "pl_letter", [] {
        ResetRunState();
        return dishonour() == DISHONOUR_DONE;
    });
    fresh();
    // The child must have died by SIGKILL. Had it finished normally, the kill point would not have
    // been reached and the checks below would prove nothing.
    ASSERT_TRUE(WIFSIGNALED(killed) && WTERMSIG(killed) == SIGKILL) << killed;
    EXPECT_EQ(stored("000001").state[0], 'H') << "nothing of the killed dishonour is kept";
    EXPECT_EQ(fieldtext::trimmed(item("CP000001").control), "1100-100");
    // The same call is repeated in this process on the files as the kill left them, with no repair
    // step in between.
    ASSERT_EQ(dishonour(), DISHONOUR_DONE);
    EXPECT_EQ(stored("000001").state[0], 'D');
    EXPECT_EQ(fieldtext::trimmed(item("CP000002").doc_type), "INV");
    EXPECT_EQ(cbrows::transactions().size(), 1u) << "one repayment";
    // The letter is now in state D, for which the matrix has no row, so a further run stops before
    // it can pay back or number anything.
    EXPECT_EQ(dishonour(), DISHONOUR_NO_ACCOUNT) << "a dishonoured letter has no dishonour account";
}

TEST_P(PlDishonour, TwoProcessesDishonouringAtOnceTakeDistinctNumbers)
{
    letter('H');
    // A second honoured letter, with an amount of 50, gives the two processes more than one record
    // to compete for. Its number 000005 lies just ahead of the counter.
    testco::seed_rows("[cmpllet.m]\nletter_no,supplier_inv,state,payment_type,pres_bank,analysis_2,letter_value,"
                      "currency_value,base_value\n000005,SUPP1   INV5,H,PT1,B1,15/05/01,50,50,50\n"
                      "\n[plitem.m]\naccount,item_ref,doc_type,base_value,base_outstanding,doc_value,outstanding,"
                      "control,status\nSUPP1,CP000005,COP,-50,-50,-50,-50,1100-100,O\n");
    fresh();
    const std::vector<std::string> results = testco::lines_of_children(2, [](int fd) {
        unsetenv("SLEEP");
        ResetRunState();
        int done = 0;
        // Both children try both letters in the same order, so they are likely to meet on the same
        // one. Each counts only the dishonours that it completed itself.
        for (const char *number : {"000001", "000005"}) {
            PlLetterRec l = stored(number);
            PlsuppRec supplier{};
            // The number is padded to 8 characters after CP, so this key ends in two spaces,
            // unlike the literal keys in the other tests.
            const std::string key = fieldtext::printed("%-8.8sCP%-8.8s", "SUPP1", number);
            done += CmDishonourPlLetter(&l, nullptr, key.c_str(), 0, &supplier, "", "", nullptr) == DISHONOUR_DONE;
            fresh();
        }
        // The children share no memory with the test, so each reports its count as a line of text.
        testco::write_text(fd, std::to_string(done) + "\n");
        return 0;
    });
    ASSERT_EQ(results.size(), 2u);
    // Only the sum is fixed. The split may be 2 + 0 or 1 + 1, depending on which process gets to a
    // letter first.
    EXPECT_EQ(std::atoi(results[0].c_str()) + std::atoi(results[1].c_str()), 2)
        << "each letter dishonoured once: the second process finds it changed";
    int invoices = 0;
    // CP000005 is left out because it is the seeded letter's own item. The list is longer than the
    // two numbers needed, so the check does not depend on which ones the processes ended up with,
    // and item() returns a blank for those unused.
    for (const char *ref : {"CP000002", "CP000003", "CP000004", "CP000006"})
        invoices += fieldtext::trimmed(item(ref).doc_type) == "INV";
    EXPECT_EQ(invoices, 2) << "an invoice item each, under numbers of their own";
    EXPECT_EQ(stored("000001").state[0], 'D');
    EXPECT_EQ(stored("000005").state[0], 'D');
    EXPECT_EQ(cbrows::transactions().size(), 2u) << "one repayment each";
}

TEST_P(PlDishonour, AThirtyThirtyFortyInvoiceRaisesPrintsAndHasOneLetterDishonoured)
{
    // SUPP1's invoice INV1 of 1,000.00 under terms 30/30/40 % of PT1, which
    // accepts its letters; the letters are numbered on from CMPLLETTNO 000001.
    testco::seed_rows("[cmpaycat.m]\ncategory_code,description,letter_indicator,terms_type,number_of_terms\n"
                      "CAT1,Three bills,Y,I,3\n"
                      "\n[cmpayt.m]\nmethod,pay_class,sales_type,term_number,terms,apportionment,payment_type\n"
                      "CAT1,,,001,30,30,PT1\nCAT1,,,002,60,30,PT1\nCAT1,,,003,90,40,PT1\n"
                      "\n[plitem.m]\naccount,item_ref,reference,item_date,due_date,doc_type,doc_value,base_value\n"
                      "SUPP1,INV1,SREF,01/05/01,31/05/01,INV,-1000,-1000\n");
    fresh();
    // The test owns this list: raising the letters is given its address, printing reads from it,
    // and it may be destroyed only after that.
    LinkedList print{};
    CreatePlLetterPrintList(&print);
    PlLetterInvoice inv{};
    inv.ledger = "PL";
    inv.supplier = "SUPP1";
    inv.invoice_no = "INV1";
    inv.reference = "SREF";
    inv.invoice_date = "01/05/01";
    // Split 30/30/40, 1,000.00 gives 300 + 300 + 400, with no remainder to place on a letter.
    inv.amount = inv.base_amount = 1000.0;
    inv.decimals = 2;
    inv.pay_category = "CAT1";
    inv.payment_method = "CAT1";
    inv.posting_group = "GRP1";
    inv.analysis[0] = "SRC";
    inv.analysis[1] = "15/05/01";
    inv.analysis[2] = "05";
    inv.analysis[3] = "2001";
    inv.pres_bank = "B1";
    inv.default_account = "2100-100";
    inv.print_list = &print;
    // The result is the number of letters raised, one for each term of CAT1.
    ASSERT_EQ(PlLettersByTerms(&inv), 3);
    fresh();
    const struct {
        const char *number;
        double value;
    } raised[] = {{"000002", 300.0}, {"000003", 300.0}, {"000004", 400.0}};
    for (const auto &r : raised) {
        const PlLetterRec l = stored(r.number);
        EXPECT_DOUBLE_EQ(l.letter_value, r.value) << r.number;
        EXPECT_EQ(l.state[0], 'A') << r.number;
        EXPECT_EQ(fieldtext::trimmed(item(fieldtext::printed("CP%s", r.number).c_str()).doc_type), "COP");
        // Each letter's item has a single reference, while the invoice has three.
        EXPECT_EQ(xrefs_of(fieldtext::printed("CP%s", r.number).c_str()).size(), 1u) << r.number;
    }
    EXPECT_EQ(xrefs_of("INV1").size(), 3u) << "the invoice refers to each of its letters";

    PrintPlLetters(&print, 0, nullptr);
    ListDestroy(&print);
    const std::string page = testco::last_spool_of("bf8e05a6-dab1-4ac7-9e24-f855e5c10856");
    // The page text is part of the message, so a failed search shows what was printed instead.
    for (const char *number : {"No. 000002", "No. 000003", "No. 000004"})
        EXPECT_NE(page.find(number), std::string::npos) << number << "\n" << page;

    // The second letter is dishonoured while accepted: its debt is opened
    // again as an invoice item (closed, as a charge item carries it) under
    // the next number, and the charge item under a new letter after it.
    PlLetterRec l = stored("000003");
    CmplletX rates{};
    PlsuppRec supplier{};
    fieldtext::copy(supplier.supplier, "SUPP1");
    // The middle letter is chosen so that its neighbours on both sides can show that only the one
    // named by the key is changed.
    ASSERT_EQ(CmDishonourPlLetter(&l, &rates, "SUPP1   CP000003", 0, &supplier, "", "", nullptr), DISHONOUR_DONE);
    fresh();
    EXPECT_EQ(stored("000003").state[0], 'D');
    EXPECT_EQ(stored("000002").state[0], 'A') << "the other letters are left as they were";
    EXPECT_EQ(stored("000004").state[0], 'A');
    const PlitemRec invoice = item("CP000005");
    EXPECT_EQ(fieldtext::trimmed(invoice.doc_type), "INV");
    // The new item carries the 300.00 of the one letter, not the invoice's 1,000.00, as the other
    // 700.00 is still covered by letters 000002 and 000004.
    EXPECT_DOUBLE_EQ(invoice.base_value, 300.0);
    EXPECT_EQ(fieldtext::trimmed(invoice.status), "C");
    const PlitemRec charge = item("CP000006");
    EXPECT_EQ(fieldtext::trimmed(charge.doc_type), "COP");
    EXPECT_DOUBLE_EQ(charge.base_value, 300.0);
    EXPECT_EQ(stored("000006").state[0], 'A');
    // Three letters took the counter to 000004, then the invoice item took 000005 and the charge
    // 000006, so no number was skipped.
    EXPECT_EQ(testco::key_value("CMPLLETTNO"), "000006");
    EXPECT_EQ(fieldtext::trimmed(item("CP000003").control), "1300-100") << "the dishonoured letter's item moves";
}

} // namespace

// Runs the suite for each backend, the kill and two-process tests included, since undoing and
// locking have to hold on both.
ORDFEED_ON_BOTH_BACKENDS(PlDishonour);
