// Payment letters as rows through their handles, on both backends.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "letter_company.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "letter_rows.h"
#include "letterio.h"
#include "paycats.h"
#include "company_rows.h"
#include "cwin.h"
#include "korel.h"
#include "runstate.h"
#include "syskeys_fake.h"

namespace {

using Letters = LetterCompany;

// One function does everything with the handle, chosen by its first argument. It answers with the
// handle now held, and -1 stands for none, so a caller can tell an open file from a closed one by
// the sign.
TEST_P(Letters, TheHandleIsOpenedOnceClosedAndSet)
{
    EXPECT_EQ(CmPlLetterHandle(LETTER_HANDLE_GET, 0), -1);
    const int h = CmPlLetterHandle(LETTER_HANDLE_OPEN, DBI_MODE_ENQUIRY);
    ASSERT_GE(h, 0);
    EXPECT_EQ(CmPlLetterHandle(LETTER_HANDLE_OPEN, DBI_MODE_ENQUIRY), h) << "an open handle is kept";
    EXPECT_EQ(CmPlLetterHandle(LETTER_HANDLE_GET, 0), h);
    EXPECT_EQ(CmPlLetterHandle(LETTER_HANDLE_CLOSE, 0), -1);
    EXPECT_EQ(CmPlLetterHandle(LETTER_HANDLE_CLOSE, 0), -1) << "a closed handle is left alone";
    EXPECT_EQ(CmPlLetterHandle(LETTER_HANDLE_SET, 42), 42);
    // 42 was never opened, so the slot is emptied again before anything tries to use or close it.
    CmPlLetterHandle(LETTER_HANDLE_SET, -1);
}

TEST_P(Letters, PurchaseLettersByNumberAndByDocument)
{
    letterrows::put_pl_letter("000001", "SUPP1", "PINV1", 60.0, 'H');
    letterrows::put_pl_letter("000002", "SUPP1", "PINV1", 40.0, 'A');
    letterrows::put_pl_letter("000003", "SUPP2", "PINV9", 10.0, 'D');
    ASSERT_GE(CmPlLetterHandle(LETTER_HANDLE_OPEN, DBI_MODE_ENQUIRY), 0);
    PlLetterRec row{};
    // Index 1 is the letter number and index 2 the supplier, padded to 8 characters, followed by
    // the document. A number that is not there gives 0 with MISSING, which differs from the
    // ENDFILE of a walk that has run out.
    ASSERT_EQ(CmPlLetterFind("000002", 1, 0, &row), 1);
    EXPECT_EQ(row.state[0], 'A');
    EXPECT_DOUBLE_EQ(row.letter_value, 40.0);
    EXPECT_EQ(CmPlLetterFind("000009", 1, 0, &row), 0);
    EXPECT_EQ(*Geterrcode(), MISSING);

    // The letters of one document on index 2, then the next document's.
    ASSERT_EQ(CmPlLetterFind("SUPP1   PINV1", 2, 0, &row), 1);
    std::string seen = fieldtext::trimmed(row.letter_no);
    while (CmPlLetterRead(0, 2, &row)) seen += " " + fieldtext::trimmed(row.letter_no);
    EXPECT_EQ(seen, "000001 000002 000003");
    EXPECT_EQ(*Geterrcode(), ENDFILE);
    // At the end the file is back at its start.
    ASSERT_EQ(CmPlLetterRead(0, 1, &row), 1);
    EXPECT_EQ(fieldtext::trimmed(row.letter_no), "000001");
}

TEST_P(Letters, SalesLettersOfEitherVariant)
{
    // The same number goes into both tables with different states, so 'H' or 'U' tells which of
    // the two was read.
    letterrows::put_sales_letter(TABLE_CMLETTS, "000007", "CUST1", "INV1", 50.0, 'H');
    letterrows::put_sales_letter(TABLE_SLLETT, "000007", "CUST1", "INV1", 50.0, 'U');
    ASSERT_GE(LetterFileHandle(LETTER_HANDLE_OPEN, DBI_MODE_ENQUIRY), 0);
    LetterRec row{};
    CmlettsX ext{};
    ASSERT_EQ(FindLetter("000007", 1, 0, &row, &ext), 1);
    EXPECT_EQ(LetterState(&row), 'H') << "with payment details the letters are in cmletts.m";
    ASSERT_EQ(FindLetter("CUST1   INV1", 2, 0, &row, nullptr), 1);
    EXPECT_EQ(fieldtext::trimmed(row.letter_no), "000007");

    use({});
    // The choice of table is made when the file is opened, so it is opened again after the options
    // change.
    ASSERT_GE(LetterFileHandle(LETTER_HANDLE_OPEN, DBI_MODE_ENQUIRY), 0);
    ASSERT_EQ(FindLetter("000007", 1, 0, &row, nullptr), 1);
    EXPECT_EQ(LetterState(&row), 'U') << "without them in sllett.m";
    EXPECT_EQ(FindLetter("000008", 1, 0, &row, nullptr), 0);
}

ORDFEED_ON_BOTH_BACKENDS(Letters);

} // namespace

namespace {

// States, walks, rewrites and the letter browse of the CM variant.
class LetterRows : public Letters {
protected:
    // CUST1 has two letters and CUST2 one, so a walk over INV1 has a neighbour it must not run
    // into. The file is opened for update because some tests rewrite letters.
    void SetUp() override
    {
        Letters::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        letterrows::put_sales_letter(TABLE_CMLETTS, "000001", "CUST1", "INV1", 60.0, 'A');
        letterrows::put_sales_letter(TABLE_CMLETTS, "000002", "CUST1", "INV1", 40.0, 'H');
        letterrows::put_sales_letter(TABLE_CMLETTS, "000003", "CUST2", "INV9", 10.0, 'd');
        ASSERT_GE(LetterFileHandle(LETTER_HANDLE_OPEN, DBI_MODE_UPDATE), 0);
    }
};

TEST_P(LetterRows, StateTextsByCaseAndSide)
{
    // The sales side has names for 'd', 'L' and 'P' that the purchase side lacks, where they read
    // as not yet posted. A blank and an unknown letter such as 'q' fall back to that text on both
    // sides.
    const struct {
        char state;
        const char *sales, *purchase;
    } cases[] = {{'d', "discounted_stat", "not_yet_posted"}, {'D', "dishon_stat", "dishon_stat"},
                 {'N', "not_yet_posted", "not_yet_posted"},  {' ', "not_yet_posted", "not_yet_posted"},
                 {'L', "loan_stat", "not_yet_posted"},       {'P', "presented_stat", "not_yet_posted"},
                 {'A', "accept_stat", "accept_stat"},        {'I', "dishonhon_stat", "dishonhon_stat"},
                 {'q', "not_yet_posted", "not_yet_posted"}};
    for (const auto &c : cases) {
        LetterRec sales{};
        // A sales letter has its state in the third character of the status, a purchase letter in
        // a field of its own.
        sales.status[2] = c.state;
        PlLetterRec purchase{};
        purchase.state[0] = c.state;
        // The text is cut to 20 characters and a terminator, so the expected message is cut to the
        // same length before comparing.
        char text[21];
        LetterStateText(text, &sales);
        EXPECT_EQ(std::string(text), std::string(fmsg(c.sales, 0)).substr(0, 20)) << c.state;
        // Compared while text still holds the sales wording; the purchase call below writes over
        // it.
        EXPECT_STREQ(LetterStateName(c.state), text) << c.state;
        PlLetterStateText(text, &purchase);
        EXPECT_EQ(std::string(text), std::string(fmsg(c.purchase, 0)).substr(0, 20)) << c.state;
    }
    const std::string discounted = LetterStateName('d');
    EXPECT_NE(discounted, LetterStateName('D')) << "the state letters are case-sensitive";
}

TEST_P(LetterRows, WalkingTheLettersOfADocument)
{
    LetterRec row{};
    CmlettsX ext{};
    std::string seen;
    // The last argument 1 starts the walk at the document's first letter and 0 asks for the next
    // one. It ends by itself at CUST2's letter.
    for (int found = ReadLetter("CUST1   INV1", 0, &row, &ext, 1); found;
         found = ReadLetter("CUST1   INV1", 0, &row, &ext, 0)) {
        seen += fieldtext::trimmed(row.letter_no) + " ";
        // A rewrite between two calls does not lose the walk's place.
        row.status[2] = 'P';
        ASSERT_EQ(WriteLetter(&row, &ext, '2'), 1);
        // The lock is given up after each rewrite, before the walk moves on to the next letter.
        dbi_unlock(LetterFileHandle(LETTER_HANDLE_GET, 0), 0);
    }
    EXPECT_EQ(seen, "000001 000002 ");
    EXPECT_EQ(ReadLetter("CUST7   NONE", 0, &row, &ext, 1), 0) << "a document without letters";
    // Read again from the file, since row would show 'P' even if nothing had been stored.
    ASSERT_EQ(FindLetter("000002", 1, 0, &row, &ext), 1);
    EXPECT_EQ(LetterState(&row), 'P');
}

TEST_P(LetterRows, WalkingADocumentWithoutPaymentDetails)
{
    letterrows::put_sales_letter(TABLE_SLLETT, "000012", "CUST1", "INV1", 60.0, 'N');
    // 000011 is written after 000012, so the order seen below comes from the letter number and not
    // from the order of writing.
    letterrows::put_sales_letter(TABLE_SLLETT, "000011", "CUST1", "INV1", 40.0, 'N');
    letterrows::put_sales_letter(TABLE_SLLETT, "000013", "CUST2", "INV9", 10.0, 'N');
    use({});
    ASSERT_GE(LetterFileHandle(LETTER_HANDLE_OPEN, DBI_MODE_ENQUIRY), 0);
    LetterRec row{};
    std::string seen;
    for (int found = ReadLetter("CUST1   INV1", 0, &row, nullptr, 1); found;
         found = ReadLetter("CUST1   INV1", 0, &row, nullptr, 0))
        seen += fieldtext::trimmed(row.letter_no) + " ";
    EXPECT_EQ(seen, "000011 000012 ") << "by number within the document";
    ASSERT_EQ(FindLetter("CUST2   INV9", 2, 0, &row, nullptr), 1);
    EXPECT_EQ(fieldtext::trimmed(row.letter_no), "000013");
    EXPECT_EQ(FindLetter("CUST2   INV8", 2, 0, &row, nullptr), 0);
}

TEST_P(LetterRows, NextPastTheEndPutsTheFileBackAtItsStart)
{
    LetterRec row{};
    // 000003 is the highest number, so the next read on index 1 runs off the end. That read
    // returns 0 and also moves the file to its start, which is why the one after it finds 000001.
    ASSERT_EQ(FindLetter("000003", 1, 0, &row, nullptr), 1);
    EXPECT_EQ(ReadNextLetterRow(0, 1, &row, nullptr), 0);
    EXPECT_EQ(*Geterrcode(), ENDFILE);
    // Cleared so that a number left from an earlier read cannot pass for the one expected.
    std::memset(&row, 0, sizeof row);
    ASSERT_EQ(ReadNextLetterRow(0, 1, &row, nullptr), 1);
    EXPECT_EQ(fieldtext::trimmed(row.letter_no), "000001");
    // The file stands on 000001, so this finds 000002, the second letter of INV1. Unlike
    // ReadNextLetterRow, this call checks the key and answers 0 once the following letter belongs
    // to another document.
    EXPECT_EQ(ReadNextLetter("CUST1   INV1", 2, 0, &row, nullptr), 1);
    EXPECT_EQ(ReadNextLetter("CUST1   INV1", 2, 0, &row, nullptr), 0) << "the next document's letter";
}

TEST_P(LetterRows, AnUnchangedLetterIsNotRewritten)
{
    const int handle = LetterFileHandle(LETTER_HANDLE_GET, 0);
    LetterRec row{};
    CmlettsX ext{};
    ASSERT_EQ(FindLetter("000001", 1, 0, &row, &ext), 1);
    // WriteLetter returns 1 whether or not it stored anything, so the table's data version is what
    // shows that an unchanged letter was passed over.
    const long before = dbi_data_version(handle);
    ASSERT_EQ(WriteLetter(&row, &ext, '2'), 1);
    dbi_unlock(handle, 0);
    EXPECT_EQ(dbi_data_version(handle), before) << "nothing written";
    // The row itself stays the same here. Comparing the row alone would miss this change, so the
    // extension must take part in the comparison.
    fieldtext::copy(ext.pay_type, "BILL");
    ASSERT_EQ(WriteLetter(&row, &ext, '2'), 1);
    dbi_unlock(handle, 0);
    CmlettsX stored{};
    ASSERT_EQ(FindLetter("000001", 1, 0, &row, &stored), 1);
    EXPECT_EQ(fieldtext::trimmed(stored.pay_type), "BILL") << "a changed extension alone is written";
}

TEST_P(LetterRows, TheLetterBrowseChoosesWithF9Only)
{
    scr_reset();
    // The browse starts on 000001; DOWN moves to 000002 and F9 takes it.
    scr_script_push("DOWN,F9");
    char key[12] = "";
    EXPECT_EQ(ChooseLetter(LetterFileHandle(LETTER_HANDLE_GET, 0), key), 1);
    EXPECT_EQ(fieldtext::trimmed(key), "000002");
    EXPECT_GE(scr_log_find(fmsg("honoured_stat", 0), 0), 0) << "the state column shows the state's text";
    scr_reset();
    scr_script_push("DOWN,F1");
    // The key is filled beforehand, so that leaving with F1 can be seen to change nothing in the
    // caller's buffer.
    std::snprintf(key, sizeof key, "%s", "000003");
    EXPECT_EQ(ChooseLetter(LetterFileHandle(LETTER_HANDLE_GET, 0), key), 0);
    EXPECT_STREQ(key, "000003");
}

ORDFEED_ON_BOTH_BACKENDS(LetterRows);

// Payment categories, terms sets and payment types of the CM variant.
const char kPaymentTables[] = R"(
[cmpaycat.m]
category_code,description,letter_indicator,number_of_terms
BILL,Bills of exchange,Y,2

[cmpayt.m]
method,pay_class,sales_type,term_number,terms,description,payment_type
BILL,CLASS1,S1,001,30,Two bills,PT1
BILL,CLASS1,S1,002,60,Two bills,PT2
CASH,CLASS1,S1,002,0,No first term,
ZZZZ,LAST,S9,001,0,Last set,

[cmpaytyp.m]
pay_type_code,description,max_amount,acceptance,debit_credit
PT1,Sales bill,500,A,C
PT2,Purchase bill,0,,D
PT3,Any ledger,0,,D

[cmptypex.m]
key_text,ledger
PT1,R
PT2,P
PT3,
)";

// The category and terms tables are opened here, but the payment types are not: one test checks
// that PaymentTypeInfo leaves their handle at -1.
class PaymentTables : public Letters {
protected:
    void SetUp() override
    {
        Letters::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        testco::seed_rows(kPaymentTables);
        // The rows were seeded directly, so the slots are closed to make the opens below start
        // from the new contents.
        FileCloseAllSlots();
        ASSERT_GE(PayCategoryHandle(LETTER_HANDLE_OPEN, DBI_MODE_ENQUIRY), 0);
        ASSERT_GE(PayTermsTableHandle(LETTER_HANDLE_OPEN, DBI_MODE_ENQUIRY), 0);
    }
    void TearDown() override
    {
        PayCategoryHandle(LETTER_HANDLE_CLOSE, 0);
        PayTermsTableHandle(LETTER_HANDLE_CLOSE, 0);
        PaymentTypeHandle(LETTER_HANDLE_CLOSE, 0);
        Letters::TearDown();
    }
};

TEST_P(PaymentTables, ACategoryAndTheTermsOfItsSet)
{
    CmPayCategoryRec category{};
    ASSERT_EQ(ReadPayCategory("BILL", 0, &category), 1);
    EXPECT_STREQ(category.letter_indicator, "Y");
    EXPECT_EQ(+category.number_of_terms, 2);
    EXPECT_EQ(ReadPayCategory("NONE", 0, &category), 0);

    CmPayTermsRec row{};
    std::string seen;
    // The key is the method in 4 characters, the class padded to 8 and the sales type in 2.
    // PayTermsNext compares the whole of it and so stops before CASH, which shares the class and
    // the sales type with BILL.
    for (int found = PayTermsFind("BILLCLASS1  S1", 0, &row); found; found = PayTermsNext("BILLCLASS1  S1", 0, &row))
        seen += std::string(row.term_number) + "/" + row.payment_type + " ";
    EXPECT_EQ(seen, "001/PT1 002/PT2 ");
    EXPECT_EQ(PayTermsFind("NONECLASS1  S1", 0, &row), 0);

    // Past the last row of the table: 0, ENDFILE, and the table at its start.
    ASSERT_EQ(PayTermsFind("ZZZZLAST    S9", 0, &row), 1);
    EXPECT_EQ(PayTermsNext("ZZZZLAST    S9", 0, &row), 0);
    EXPECT_EQ(*Geterrcode(), ENDFILE);
    std::memset(&row, 0, sizeof row);
    // Without a key this reads whatever comes next, and so shows that the failed step past ZZZZ
    // left the table at BILL.
    ASSERT_EQ(ReadNextPayType(0, &row), 1);
    EXPECT_EQ(std::string(row.method, 4), "BILL");
}

TEST_P(PaymentTables, PaymentTypesTheirSummaryAndTheirLedger)
{
    PayTypeInfo info{};
    ASSERT_EQ(PaymentTypeInfo("PT1", &info), 1);
    EXPECT_STREQ(info.acceptance, "A");
    EXPECT_DOUBLE_EQ(info.max_amount, 500);
    EXPECT_STREQ(info.debit_credit, "C");
    EXPECT_EQ(PaymentTypeHandle(LETTER_HANDLE_GET, 0), -1) << "the summary opens and closes the table itself";
    // Filled with 'x' so that the values below must have been written by the call. For a missing
    // type it returns 0 and still sets defaults: "D", a maximum of 0 and empty texts.
    std::memset(&info, 'x', sizeof info);
    EXPECT_EQ(PaymentTypeInfo("NONE", &info), 0);
    EXPECT_STREQ(info.debit_credit, "D");
    EXPECT_DOUBLE_EQ(info.max_amount, 0);
    EXPECT_STREQ(info.x_text, "");
    EXPECT_STREQ(info.acceptance, "");

    const struct {
        const char *type, *ledger;
        int ok;
    } cases[] = {{"PT1", "R", -1}, {"PT1", "P", 0}, {"PT2", "P", -1}, {"PT3", "R", -1},
                 {"PT3", "P", -1}, {"NONE", "R", -1}};
    // -1 means the type may be used in the ledger and 0 that it may not. PT3 has a blank ledger
    // and suits both; a type that does not exist is let through as well.
    for (const auto &c : cases) EXPECT_EQ(PaymentTypeLedgerOk(c.type, c.ledger), c.ok) << c.type << " " << c.ledger;

    scr_reset();
    scr_script_push("RETURN");
    // A count of 2 reaches PT2, whose ledger is P, and fails for R; RETURN answers the message
    // this puts up. With a count of 1 the check ends after PT1.
    EXPECT_EQ(CheckTermsLedger("R", "BILL", "CLASS1", "S1", 2), 0) << "PT2 is a purchase type";
    EXPECT_GE(scr_log_find(fmsg("invalid_term_ledger", "R", 0), 0), 0);
    EXPECT_EQ(CheckTermsLedger("R", "BILL", "CLASS1", "S1", 1), -1) << "only the terms counted are checked";
}

TEST_P(PaymentTables, TheTermsListShowsEachSetOnceByItsFirstTerm)
{
    scr_reset();
    scr_log_clear();
    scr_script_push("F9");
    // Each buffer has room for the full width of its field and a terminator: 4, 8 and 2
    // characters. The class comes back padded with blanks, ready to be joined into a key.
    char method[5] = "", pay_class[9] = "", sales_type[3] = "";
    ASSERT_EQ(ChoosePaymentTerms(PayTermsTableHandle(LETTER_HANDLE_GET, 0), method, pay_class, sales_type), 1);
    EXPECT_STREQ(method, "BILL");
    EXPECT_STREQ(pay_class, "CLASS1  ");
    EXPECT_STREQ(sales_type, "S1");
    int rows = 0;
    // The search resumes one place after the last hit, or it would find the same row for ever; a
    // negative result ends it.
    for (int at = scr_log_find("ROW ", 0); at >= 0; at = scr_log_find("ROW ", at + 1)) ++rows;
    EXPECT_EQ(rows, 2) << "BILL and ZZZZ; CASH has no term 001";
    EXPECT_LT(scr_log_find("No first term", 0), 0);
}

ORDFEED_ON_BOTH_BACKENDS(PaymentTables);

} // namespace
