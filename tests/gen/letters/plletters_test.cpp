// Purchase-ledger letters on both backends: an invoice's letters raised by
// its category's terms or its own, split at the payment type's maximum,
// each with its item, audit row and cross-references, all of one invoice or
// none (a kill and a rerun, a second run); the purchase twin of the split
// into instalments; the look-ups of items, payees and categories.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <string>
#include <vector>

#include "child_process.h"
#include "company_rows.h"
#include "fieldtext.h"
#include "filea.h"
#include "itemletters.h"
#include "letter_company.h"
#include "linkedlist.h"
#include "plletters.h"
#include "runstate.h"
#include "table_rows.h"
#include "tables.h"

namespace {

// CAT1 30/30/40 % of PT1 (accepted letters); PT2 at most 400 a letter, not
// accepted; SUPP1's invoice INV2 has a single term of its own: all of it by
// PT2. INV1's own item carries its date and amount.
const char *const kSeed =
    "[sysdir.m]\nkey_name,key_value\nBASECURR,GBP\nLOCALDEC,2\nCMPLLETTNO,000000\n"
    "\n[cmpaytyp.m]\npay_type_code,charge_code,acceptance,max_amount\nPT1,C1,A,0\nPT2,,U,400\n"
    "\n[cmpaycat.m]\ncategory_code,description,letter_indicator,terms_type,number_of_terms\n"
    "CAT1,Three bills,Y,I,3\nNOL,No letters,N,I,1\n"
    "\n[cmpayt.m]\nmethod,pay_class,sales_type,term_number,terms,apportionment,description,amount,"
    "balance_indicator,payment_type,status\n"
    "CAT1,,,001,30,30,x,0,,PT1,\nCAT1,,,002,60,30,x,0,,PT1,\nCAT1,,,003,90,40,x,0,,PT1,\n"
    "\n[polttrm.m]\nitem_key,term_no,terms,balance_ind,payment_type,apport,amount\n"
    "SUPP1   INV2,001,30,,PT2,100,0\n"
    "\n[plsupp.m]\nsupplier,name,bank_account\nSUPP1,First Supplier,12345678\n"
    "\n[plitem.m]\naccount,item_ref,reference,item_date,due_date,doc_type,doc_value,base_value\n"
    "SUPP1,INV1,SREF,01/03/26,31/03/26,INV,-1000,-1000\n";

// Fixture for raising purchase letters from the seeded categories, terms and payment types. A test
// fills a PlLetterInvoice, passes it to raise() and reads letters, items, references and audit
// rows back from the tables, since one invoice must leave all four kinds or none.
class PlLetters : public LetterCompany {
protected:
    void SetUp() override
    {
        LetterCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        testco::seed_rows(kSeed);
        fresh();
    }
    void TearDown() override
    {
        // Cleared so that a later test in this process is not killed by a value left in the
        // environment.
        unsetenv("ORDFEED_TEST_KILL_PL_LETTERS_AFTER");
        fresh();
        LetterCompany::TearDown();
    }
    // Closes the handles of the letter, payment type and audit tables before the file slots and
    // the run state go, so the next call starts as a new run would.
    static void fresh()
    {
        close_letter_tables();
        PaymentTypeHandle(LETTER_HANDLE_CLOSE, 0);
        CmPlLetterAuditHandle(LETTER_HANDLE_CLOSE, 0);
        FileCloseAllSlots();
        ResetRunState();
    }
    // INV1 has no terms of its own and so takes the 30/30/40 of CAT1; INV2 and INV3 bring their
    // own. Elements 1 to 3 of analysis are the VAT date, period and year, which end up on the
    // letters.
    static PlLetterInvoice invoice(const char *number = "INV1", double amount = 1000.0)
    {
        PlLetterInvoice inv{};
        inv.ledger = "PL";
        inv.supplier = "SUPP1";
        inv.invoice_no = number;
        inv.reference = "SREF";
        inv.invoice_date = "01/03/26";
        inv.amount = inv.base_amount = amount;
        inv.decimals = 2;
        inv.pay_category = "CAT1";
        inv.payment_method = "CAT1";
        inv.posting_group = "GRP1";
        inv.analysis[0] = "SRC";
        inv.analysis[1] = "15/03/26";
        inv.analysis[2] = "03";
        inv.analysis[3] = "2026";
        inv.pres_bank = "B1";
        inv.default_account = "2100-100";
        return inv;
    }
    // Gives the number of letters raised: 0 when the invoice's letters are already on file, -1
    // when its terms cannot be used.
    static int raise(const PlLetterInvoice &inv)
    {
        const int n = PlLettersByTerms(&inv);
        fresh();
        return n;
    }
    static std::vector<PlLetterRec> letters() { return testco::all_rows<PlLetterRec>(TABLE_CMPLLET); }
    static std::vector<PlitemRec> letter_items()
    {
        std::vector<PlitemRec> out;
        // The seeded invoice is in the same table with type INV; only COP rows are items of
        // letters.
        for (const PlitemRec &i : testco::all_rows<PlitemRec>(TABLE_PLITEM))
            if (fieldtext::trimmed(i.doc_type) == "COP") out.push_back(i);
        return out;
    }
    static std::vector<PlxrefRec> xrefs() { return testco::all_rows<PlxrefRec>(TABLE_PLXREF); }
    static std::vector<LetterAuditRec> audits() { return testco::all_rows<LetterAuditRec>(TABLE_CMPLTAUD); }
    static std::vector<double> values(const std::vector<PlLetterRec> &rows)
    {
        std::vector<double> out;
        // The unary plus makes a value of its own, so push_back does not bind a reference to the
        // record's field.
        for (const PlLetterRec &l : rows) out.push_back(+l.letter_value);
        return out;
    }
    // Looks at all four tables, because a part of an invoice left in any one of them would break
    // the rule of all or none.
    void expect_nothing_written()
    {
        EXPECT_TRUE(letters().empty());
        EXPECT_TRUE(letter_items().empty());
        EXPECT_TRUE(xrefs().empty());
        EXPECT_TRUE(audits().empty());
    }
};

TEST_P(PlLetters, ThirtyThirtyFortyRaisesThreeLettersWithItemsAuditRowsAndReferences)
{
    LinkedList print{};
    CreatePlLetterPrintList(&print);
    PlLetterInvoice inv = invoice();
    inv.print_list = &print;
    ASSERT_EQ(raise(inv), 3);
    const std::vector<PlLetterRec> l = letters();
    ASSERT_EQ(l.size(), 3u);
    // 30, 30 and 40 per cent of 1000.
    EXPECT_EQ(values(l), (std::vector<double>{300.0, 300.0, 400.0}));
    for (size_t i = 0; i < l.size(); ++i) {
        // The key holds the last number given, so a seed of 000000 makes the first letter 000001.
        EXPECT_EQ(std::string(l[i].letter_no), fieldtext::printed("%06zu", i + 1)) << "numbers from CMPLLETTNO";
        EXPECT_EQ(std::string(l[i].no_in_series), fieldtext::printed("%03zu", i + 1));
        EXPECT_EQ(std::string(l[i].supplier_inv), "SUPP1   INV1      ");
        EXPECT_EQ(l[i].state[0], 'A') << "PT1 accepts its letters";
        EXPECT_EQ(std::string(l[i].analysis_2), "15/03/26") << "the VAT date, period and year of the item";
        EXPECT_EQ(std::string(l[i].analysis_3), "03");
        EXPECT_EQ(std::string(l[i].analysis_4), "2026");
        EXPECT_EQ(std::string(l[i].bank_account), "12345678") << "the payee's bank account";
        EXPECT_EQ(std::string(l[i].reference), "SREF");
    }
    EXPECT_EQ(std::string(l[0].due_date), "31/03/26") << "30 days from 1 March";

    const std::vector<PlitemRec> items = letter_items();
    ASSERT_EQ(items.size(), 3u);
    // The item's reference is CP and the letter number, filled to ten characters.
    EXPECT_EQ(std::string(items[0].item_ref), "CP000001  ");
    EXPECT_DOUBLE_EQ(items[0].base_value, -300.0) << "a letter's item is owed to the supplier";
    EXPECT_DOUBLE_EQ(items[2].outstanding, -400.0);
    EXPECT_EQ(fieldtext::trimmed(items[0].control), "2100-100") << "no matrix: the caller's account";
    EXPECT_EQ(fieldtext::trimmed(items[0].origin_period), "03");

    const std::vector<LetterAuditRec> audit = audits();
    ASSERT_EQ(audit.size(), 3u);
    EXPECT_EQ(std::string(audit[0].audit_key), "000001    A");
    EXPECT_EQ(std::string(audit[0].document_key), "SUPP1   CP000001  ") << "the item's key, not the invoice's";
    // amount_1 is the letter's value, amount_2 the same sum with the sign of its item.
    EXPECT_DOUBLE_EQ(audit[0].amount_1, 300.0);
    EXPECT_DOUBLE_EQ(audit[0].amount_2, -300.0);

    const std::vector<PlxrefRec> x = xrefs();
    ASSERT_EQ(x.size(), 6u) << "a pair per letter";
    int under_invoice = 0;
    for (const PlxrefRec &r : x) {
        // Each letter has one row under the invoice and one that is not, so three of the six are
        // looked at here.
        if (fieldtext::trimmed(r.batch_item_no) != "INV1") continue;
        ++under_invoice;
        // Each of the three rows carries the whole -1000 of the seeded invoice item, not the
        // letter's share. The date is also the same on all three, although the second and third
        // terms run 60 and 90 days.
        EXPECT_DOUBLE_EQ(r.amount, -1000.0) << "row 1 takes the invoice item's amount";
        EXPECT_EQ(std::string(r.tran_date), "31/03/26");
    }
    EXPECT_EQ(under_invoice, 3);
    EXPECT_EQ(print.count, 3) << "every letter kept is on the print list";
    ListDestroy(&print);
}

TEST_P(PlLetters, TheInvoicesOwnTermsSplitAtTheMaximumPerLetter)
{
    ASSERT_EQ(raise(invoice("INV2")), 3);
    const std::vector<PlLetterRec> l = letters();
    // The single term covers all 1000, and at most 400 a letter makes that 400, 400 and a rest of
    // 200. CAT1 is still named in the call, but the invoice's own terms go first.
    EXPECT_EQ(values(l), (std::vector<double>{400.0, 400.0, 200.0}));
    ASSERT_EQ(l.size(), 3u);
    EXPECT_EQ(std::string(l[2].no_in_series), "003");
    EXPECT_EQ(l[0].state[0], 'U') << "PT2 does not accept its letters";
    EXPECT_EQ(std::string(l[0].payment_type), "PT2");
}

TEST_P(PlLetters, KilledMidInvoiceThenRunAgainThenOnceMore)
{
    // The run happens in a child process, with the variable set to 2 to stop it partway. SIGKILL
    // cannot be caught, so no clean-up code of the child runs and the unfinished invoice has to
    // vanish without it.
    const int killed = testco::status_of_child("ORDFEED_TEST_KILL_PL_LETTERS_AFTER", "2", [] {
        ResetRunState();
        return raise(invoice()) == 3;
    });
    fresh();
    // A child that ended by itself would say nothing about an interrupted run.
    ASSERT_TRUE(WIFSIGNALED(killed) && WTERMSIG(killed) == SIGKILL) << killed;
    expect_nothing_written();

    ASSERT_EQ(raise(invoice()), 3) << "the rerun raises the invoice once";
    EXPECT_EQ(raise(invoice()), 0) << "letters on file are not raised again";
    // The counts are those of one run, so the third call added no rows to any of the tables.
    EXPECT_EQ(letters().size(), 3u);
    EXPECT_EQ(letter_items().size(), 3u);
    EXPECT_EQ(xrefs().size(), 6u);
    EXPECT_EQ(audits().size(), 3u);
}

TEST_P(PlLetters, AMissingPaymentTypeRaisesNothing)
{
    // The first term is good and the second names PTX, which is not among the payment types. The
    // half that could be raised must not be kept.
    testco::seed_rows("[polttrm.m]\nitem_key,term_no,terms,balance_ind,payment_type,apport,amount\n"
                      "SUPP1   INV3,001,30,,PT1,50,0\nSUPP1   INV3,002,60,,PTX,50,0\n");
    fresh();
    EXPECT_EQ(raise(invoice("INV3")), -1);
    expect_nothing_written();
}

TEST_P(PlLetters, ThePurchaseSplitNegatesTheOpenAmountIntoInstalments)
{
    SplitByTermsCall c{};
    c.ledger = "P";
    c.decimals = 2;
    c.account = "SUPP1";
    c.reference = "INV1";
    c.item_date = "01/03/26";
    // A purchase item is owed and so negative; the instalments come out positive, 30, 30 and 40.
    c.total = c.base_total = -100.0;
    c.pay_category = "CAT1";
    int count = 0;
    ASSERT_EQ(PlSplitAmountByTerms(&c, nullptr, 0, &count), SPLIT_DONE);
    fresh();
    EXPECT_EQ(count, 3);
    // Room for five, so that more than the three expected would be noticed; the vector is then cut
    // to the number returned.
    std::vector<ItemLetterRec> rows(5);
    rows.resize((size_t)CmItemLetters("SUPP1   INV1", "P", rows.data(), 5));
    fresh();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_DOUBLE_EQ(rows[0].amount, 30.0);
    EXPECT_DOUBLE_EQ(rows[2].amount, 40.0);
    EXPECT_EQ(std::string(rows[0].letter_status), "A") << "a term without a state takes its type's acceptance";

    // With terms of its own the item takes those: INV2 pays all by PT2.
    c.reference = "INV2";
    ASSERT_EQ(PlSplitAmountByTerms(&c, nullptr, 0, &count), SPLIT_DONE);
    fresh();
    // 100 is below PT2's maximum of 400, so one term stays one instalment.
    EXPECT_EQ(count, 1);
    EXPECT_EQ(DeletePlLetterTerms("SUPP1   INV2"), 1);
    fresh();
    PolttrmRec row{};
    char status[2];
    EXPECT_EQ(PlNextTermRow("PO", 1, &row, "SUPP1   INV2", "", status), 0) << "its terms are gone";
}

TEST_P(PlLetters, AnItemFindsItsLetterAndACategoryItsLetters)
{
    ASSERT_EQ(raise(invoice()), 3);
    const std::vector<PlitemRec> items = letter_items();
    ASSERT_FALSE(items.empty());
    // Starts as x, so a state left unset cannot pass for a right one.
    char state[2] = "x";
    PlItemLetterState(state, &items[0]);
    EXPECT_STREQ(state, "A");
    PlitemRec invoice_item{};
    fieldtext::copy(invoice_item.doc_type, "INV");
    PlItemLetterState(state, &invoice_item);
    EXPECT_STREQ(state, "") << "only a letter's item has one";

    char category[5] = "";
    // The given category is tried first. ZZZ is unknown, so the fallback is used, and only its
    // first four characters: CAT1XX gives CAT1. NOL exists but has its letter indicator at N, and
    // a flag of Y or y turns letters off even for CAT1.
    const struct {
        const char *given, *fallback, *flag;
        int result;
        const char *category;
    } cases[] = {{"CAT1", "", "", 1, "CAT1"},       {"ZZZ", "CAT1XX", "", 1, "CAT1"},
                 {"NOL", "", "", 0, ""},            {"CAT1", "", "Y", 0, ""},
                 {"CAT1", "", "y", 0, ""},          {"", "", "", 0, ""}};
    for (const auto &c : cases) {
        // Emptied for each case, so the name found by the case before cannot be taken for this
        // one's.
        category[0] = '\0';
        EXPECT_EQ(PlLetterCategory("PL", "SUPP1", "INV1", c.given, c.fallback, c.flag, category), c.result)
            << c.given << "/" << c.fallback << "/" << c.flag;
        EXPECT_STREQ(category, c.category);
    }
}

TEST_P(PlLetters, ANewPurchaseLetterTakesTheNextNumberNotOnFile)
{
    ASSERT_EQ(raise(invoice()), 3);
    // Sets the key back behind the letters on file, 000001 to 000003, so the next number has to be
    // searched for.
    testco::seed_rows("[sysdir.m]\nkey_name,key_value\nCMPLLETTNO,000001\n");
    fresh();
    char number[7] = "";
    ASSERT_EQ(CmNextPlLetterNumber(number), 1);
    EXPECT_STREQ(number, "000004") << "000002 and 000003 are on file";
    // The copied letter is accepted and in GRP1, so U and GRP9 on the new row can only come from
    // the arguments.
    PlLetterRec l = letters()[0];
    CmplletX x{};
    ASSERT_EQ(CmWriteNewPlLetter(number, "GRP9", 'U', &l, &x), 1);
    fresh();
    const std::vector<PlLetterRec> all = letters();
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(std::string(all[3].letter_no), "000004");
    EXPECT_EQ(all[3].state[0], 'U');
    EXPECT_EQ(std::string(all[3].posting_group), "GRP9");
    ASSERT_EQ(CmNextPlLetterNumber(number), 1);
    EXPECT_STREQ(number, "000005") << "the key kept the number given";
}

ORDFEED_ON_BOTH_BACKENDS(PlLetters);

} // namespace
