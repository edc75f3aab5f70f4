// The posting of a purchase letter's change of state on both backends: the
// audit row in the purchase audit, CMPLLTPOST, nominal lines in the letter's
// own VAT date, period and year, and the cash book of an honoured letter and of its
// dishonour, with the signs of the purchase ledger.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../nominal/nominal_company.h"
#include "cashbook_rows.h"
#include "fieldtext.h"
#include "filea.h"
#include "letter_posting_rows.h"
#include "letterpost.h"
#include "plletters.h"
#include "runstate.h"
#include "table_rows.h"

namespace {

// The posting tests share this fixture. Its purchase ledger stands in period 06 of year 01, while
// the letter it builds belongs to VAT period 05, so a line posted in the wrong period shows at
// once. A test posts a change through CmPostPlLetterChange, drops the open state with fresh() and
// then reads the tables back to see what was kept.
class PlLetterPosting : public LetterPostingCompany {
protected:
    void SetUp() override
    {
        LetterPostingCompany::SetUp();
        // A skip or a fatal failure in the base set-up only leaves that function, so it is asked
        // for here before rows are seeded.
        if (IsSkipped() || HasFatalFailure()) return;
        testco::seed_rows("[sysdir.m]\nkey_name,key_value\nPLPERIOD,06\nPLYEAR,01\nPLCURRTYPE,01\nCMPLLTPOST,NO\n"
                          "\n[plsupp.m]\nsupplier,name\nSUPP1,First Supplier\n");
        fresh();
    }
    void TearDown() override
    {
        fresh();
        LetterPostingCompany::TearDown();
    }
    // Closes the audit handle and the file slots before the run state is reset, so that whatever
    // comes next opens its files anew instead of using what the last call left open.
    static void fresh()
    {
        CmPlLetterAuditHandle(LETTER_HANDLE_CLOSE, 0);
        FileCloseAllSlots();
        ResetRunState();
    }
    // A letter of SUPP1 whose item fixed its VAT date in May 2001.
    static PlLetterRec letter(char state)
    {
        // Zeroed first: the fields not filled below stay empty, and the single state character is
        // followed by a zero.
        PlLetterRec l{};
        fieldtext::copy(l.letter_no, "000007");
        fieldtext::copy(l.supplier_inv, "SUPP1   INV1      ");
        fieldtext::copy(l.reference, "SREF");
        fieldtext::copy(l.invoice_date, "01/05/01");
        fieldtext::copy(l.due_date, "30/06/01");
        l.state[0] = state;
        fieldtext::copy(l.posting_group, "GRP0000001");
        fieldtext::copy(l.analysis_1, "SRC");
        // analysis_2, analysis_3 and analysis_4 hold the VAT date, period and year that the
        // posting takes.
        fieldtext::copy(l.analysis_2, "15/05/01");
        fieldtext::copy(l.analysis_3, "05");
        fieldtext::copy(l.analysis_4, "2001");
        fieldtext::copy(l.payment_type, "PT1");
        fieldtext::copy(l.pres_bank, "B1");
        l.letter_value = l.currency_value = l.base_value = 100.0;
        return l;
    }
    // Posts one change of the letter out of state from, with 100 on the first account and -100 on
    // the second, so the nominal lines balance. Gives back the call's own result, which the tests
    // expect to be 1 for a change kept and 0 for one refused.
    static int change(char action, char from, const char *account1 = "1100-100", const char *account2 = "1200-100")
    {
        PlLetterRec l = letter(from);
        char state[2] = {action, '\0'};
        const char previous[2] = {from, '\0'};
        const int kept = CmPostPlLetterChange(state, &l, nullptr, account1, account2, 100.0, -100.0, nullptr, "", "",
                                              "", "", "", previous);
        fresh();
        return kept;
    }
    static std::vector<LetterAuditRec> audit_rows() { return testco::all_rows<LetterAuditRec>(TABLE_CMPLTAUD); }
    static std::vector<NltranRec> nominal_rows() { return testco::all_rows<NltranRec>(TABLE_NLTRAN); }
};

TEST_P(PlLetterPosting, AnAcceptancePostsInTheLettersOwnVatPeriod)
{
    ASSERT_EQ(change('A', 'U'), 1);
    const std::vector<LetterAuditRec> audit = audit_rows();
    ASSERT_EQ(audit.size(), 1u);
    // The letter number is padded to ten characters and the action follows: six digits, four
    // blanks, then A.
    EXPECT_EQ(std::string(audit[0].audit_key), "000007    A");
    EXPECT_EQ(std::string(audit[0].document_key), "SUPP1   INV1      ");
    EXPECT_EQ(std::string(audit[0].bank_code), "B1") << "the presenting bank";
    const std::vector<NltranRec> nominal = nominal_rows();
    ASSERT_EQ(nominal.size(), 2u);
    double sum = 0;
    for (const NltranRec &t : nominal) {
        sum += t.base_amount;
        EXPECT_EQ(std::string(t.tran_period, 2), "05") << "the VAT period, not the ledger's 06";
        EXPECT_EQ(std::string(t.description, 20), fieldtext::printed("%-20.20s", fmsg("nl_letter_accepted", 0)));
    }
    EXPECT_DOUBLE_EQ(sum, 0.0);
    EXPECT_TRUE(cbrows::transactions().empty());
    // The key was seeded NO; a posting that is kept turns it to YES.
    EXPECT_EQ(nominal_test::key("CMPLLTPOST"), "YES");
}

TEST_P(PlLetterPosting, TheNominalFileTakesTheLettersVatDatePeriodAndYear)
{
    // The nominal ledger is in period 06 of 2001, the purchase ledger too.
    const struct {
        // The first five columns go into the letter and the call, the last three are what the
        // nominal lines must show. A null posted_date stands for today's date.
        char action, from;
        const char *vat_date, *period, *year;
        const char *posted_year, *posted_period, *posted_date;
    } cases[] = {
        {'A', 'U', "15/05/01", "05", "2001", "01", "05", "15/05/01"},
        {'H', 'A', "20/04/01", "04", "2001", "01", "04", "20/04/01"},
        {'D', 'A', "10/01/02", "01", "2002", "02", "01", "10/01/02"},  // a later year posts into the next
        {'A', 'U', "", "", "", "01", "06", nullptr},                    // none: the ledger's, dated today
    };
    int number = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(1, c.action) + " " + c.vat_date);
        PlLetterRec l = letter(c.from);
        // A number of its own tells the case's lines apart.
        const std::string letter_no = fieldtext::printed("%06d", ++number);
        fieldtext::copy(l.letter_no, letter_no.c_str());
        fieldtext::copy(l.analysis_2, c.vat_date);
        fieldtext::copy(l.analysis_3, c.period);
        fieldtext::copy(l.analysis_4, c.year);
        char state[2] = {c.action, '\0'};
        const char previous[2] = {c.from, '\0'};
        ASSERT_EQ(CmPostPlLetterChange(state, &l, nullptr, "1100-100", "1200-100", 100.0, -100.0, nullptr, "", "", "",
                                       "", "", previous),
                  1);
        // The lines are read only after the posting's files are closed, as in change().
        fresh();
        std::vector<NltranRec> rows;
        // Lines of the earlier cases are still in the table, so only those with this case's letter
        // number are taken.
        for (const NltranRec &t : nominal_rows())
            if (fieldtext::trimmed(std::string(t.transaction, sizeof t.transaction).c_str()) == letter_no)
                rows.push_back(t);
        ASSERT_EQ(rows.size(), 2u) << "two lines a change";
        const std::string date = c.posted_date ? c.posted_date : std::string(Getsysdate(), 8);
        for (const NltranRec &t : rows) {
            EXPECT_EQ(std::string(t.tran_year, 2), c.posted_year);
            EXPECT_EQ(std::string(t.tran_period, 2), c.posted_period);
            EXPECT_EQ(std::string(t.journal_date, 8), date) << "the posting date";
            EXPECT_EQ(std::string(t.transaction_date, 8), "01/05/01") << "the line's date is the invoice's";
        }
    }
}

TEST_P(PlLetterPosting, HonourPaysOutAndItsDishonourPaysBack)
{
    const struct {
        // The amount is the cash book's, signed: honour pays out 100, a dishonour of an honoured
        // letter brings it back. Zero means that no row is expected.
        char action, from;
        double amount;
    } cases[] = {{'H', 'A', -100.0}, {'D', 'H', 100.0}, {'I', 'H', 100.0}, {'D', 'A', 0}};
    // Counts the cash rows over all cases, as they pile up in one company: 1, 2 and 3 after the
    // first three, and still 3 after the last.
    size_t expected = 0;
    for (const auto &c : cases) {
        ASSERT_EQ(change(c.action, c.from), 1) << c.action << " from " << c.from;
        const std::vector<CbtranRec> cash = cbrows::transactions();
        if (c.amount == 0) {
            EXPECT_EQ(cash.size(), expected) << "a dishonour of an unhonoured letter moves no money";
            continue;
        }
        ASSERT_EQ(cash.size(), ++expected) << c.action << " from " << c.from;
        // The last row read is taken as the one this case added.
        EXPECT_DOUBLE_EQ(cash.back().amount, c.amount) << c.action << " from " << c.from;
        EXPECT_EQ(cbrows::text(cash.back().account), "SUPP1");
    }
}

TEST_P(PlLetterPosting, ARefusedNominalPostingLeavesNothingOfTheChange)
{
    // The first account is the one the other tests post to, so it is the second that is refused.
    // An honour would otherwise write an audit row, two nominal lines and a cash row, and none may
    // remain, not even the line of the good account.
    EXPECT_EQ(change('H', 'A', "1100-100", "7777-777"), 0);
    EXPECT_TRUE(audit_rows().empty());
    EXPECT_TRUE(nominal_rows().empty());
    EXPECT_TRUE(cbrows::transactions().empty());
    EXPECT_EQ(nominal_test::key("CMPLLTPOST"), "NO");
}

TEST_P(PlLetterPosting, TheCashBookLineTakesThePurchaseColumns)
{
    const PlLetterRec l = letter('H');
    char line[512];
    CmPlLetterCashBookLine(line, sizeof line, &l, -100.0, -100.0, "BANK1", "First Supplier", "DOC9");
    const std::string text = line;
    ASSERT_EQ(text.size(), 205u);
    // Year comes before period, and the year is cut to two digits: 2001 and 05 give 0105.
    EXPECT_EQ(text.substr(16, 4), "0105") << "the VAT year and period";
    // The columns have fixed places, so a shorter value is filled with blanks, here the letter
    // number to ten characters.
    EXPECT_EQ(text.substr(20, 10), "000007    ");
    EXPECT_EQ(text.substr(30, 8), "15/05/01") << "the VAT date";
    EXPECT_EQ(text.substr(41, 8), "SUPP1   ");
    EXPECT_EQ(text.substr(129, 14), "First Supplier");
    EXPECT_EQ(text.substr(180, 10), "PT1       ") << "the letter's payment type";
}

ORDFEED_ON_BOTH_BACKENDS(PlLetterPosting);

} // namespace
