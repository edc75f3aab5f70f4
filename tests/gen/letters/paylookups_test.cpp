// The look-ups beside payment types and categories on both backends: a
// payment type's ledger, payment group and risk days, the payment-type list
// with their columns (DA0995) chosen with scripted keys, whether a
// customer's payment category produces letters, read by its whole code, and
// a supplier's, by its first three characters; a supplier's default payment
// type from its payment group.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "company_rows.h"
#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "letterio.h"
#include "letter_company.h"
#include "paycats.h"
#include "runstate.h"

namespace {

// Rows chosen to tell near misses apart: BIL gives no letters but BIL2 does, PT3 has no extension
// rows, and PT4 to PT7 exist only in the second extension, with marks that differ in case.
const char kRows[] = R"(
[cmpaytyp.m]
pay_type_code,description
PT1,Sales bill
PT2,Purchase bill
PT3,No extension

[cmptypex.m]
key_text,ledger,risk_days
PT1,R,3
PT2,P,0

[cmptypex2.m]
key_text,payment_group,group_default
PT1,G,y
PT2,H,
PT4,H,Y
PT5,H,y
PT6,H,y
PT7,K,Y

[cmpaycat.m]
category_code,description,letter_indicator,number_of_terms
BIL,Not letters,N,1
BIL2,Bills of exchange,Y,2

[plsupp.m]
supplier,name,pay_category,payment_group
SUPP1,Letters,BIL2,H
SUPP2,Upper-case default only,BILX,K
SUPP3,No group,,

[slcust.m]
account,name
CUST1,With a category
CUST2,Without one

[slcustc.m]
key_text,payment_category
CUST1,BIL2
)";

class PayLookups : public LetterCompany {
protected:
    void SetUp() override
    {
        LetterCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        testco::seed_rows(kRows);
        // The base rows are seeded for every test, then both keys are set: DA0417 for payment
        // details and DA0995 for the ledger and group columns. A test that needs other keys calls
        // use() again.
        use({"DA0417", "DA0995"});
    }
    void TearDown() override
    {
        PaymentTypeHandle(LETTER_HANDLE_CLOSE, 0);
        LetterCustomerHandle(LETTER_HANDLE_CLOSE, 0);
        LetterCompany::TearDown();
    }
};

TEST_P(PayLookups, APaymentTypeClosesOnPresentationByItsFlagElseByCmclose)
{
    testco::seed_rows("[cmptypex.m]\nkey_text,ledger,cmclose\nPTY,R,y\nPTN,R,n\nPTU,R,Y\nPTB,R,\n");
    // Each type is asked twice, first with CMCLOSE not set and then with PRESENTED. Only a blank
    // flag or a missing extension row lets the answer move from 0 to -1.
    const struct {
        const char *type;
        int without_key, presented;
    } cases[] = {
        {"PTY", -1, -1},  // "y": closes whatever CMCLOSE says
        {"PTN", 0, 0},    // any other flag: never
        {"PTU", 0, 0},    // "Y" is not "y"
        {"PTB", 0, -1},   // blank: CMCLOSE decides
        {"PT3", 0, -1},   // no extension row: as a blank flag
    };
    for (const auto &c : cases) EXPECT_EQ(PayTypeClosesOnPresentation(c.type), c.without_key) << c.type;
    testco::set_key("CMCLOSE", "PRESENTED");
    // The run state is reset after the key is set, so the second pass cannot rest on anything kept
    // from the first.
    ResetRunState();
    for (const auto &c : cases) EXPECT_EQ(PayTypeClosesOnPresentation(c.type), c.presented) << c.type;
}

TEST_P(PayLookups, CategoryAndTermsRowReadersWalkAndStartAgainAtTheEnd)
{
    testco::seed_rows("[cmpayt.m]\nmethod,pay_class,sales_type,term_number,terms,apportionment,payment_type\n"
                      "BIL2,,,001,30,50,PT1\nBIL2,,,002,60,50,PT1\n");
    ASSERT_GE(PayCategoryHandle(LETTER_HANDLE_OPEN, DBI_MODE_ENQUIRY), 0);
    CmPayCategoryRec cat{};
    ASSERT_EQ(ReadPayCategoryIndexed("BIL2", 1, 0, &cat), 1);
    // The unary plus passes a copy of the number, so the macro does not bind a reference to the
    // record's field.
    EXPECT_EQ(+cat.number_of_terms, 2);
    EXPECT_EQ(std::string(cat.description), "Bills of exchange");
    EXPECT_EQ(ReadPayCategoryIndexed("NONE", 1, 0, &cat), 0);
    // The failed read before this one gives no place to go on from, so the walk is set on BIL
    // first. The next row is then BIL2, and the one after that is the end.
    ASSERT_EQ(ReadPayCategoryIndexed("BIL", 1, 0, &cat), 1);
    ASSERT_EQ(ReadPayCategoryNext(0, &cat), 1);
    EXPECT_EQ(fieldtext::trimmed(cat.category_code), "BIL2");
    EXPECT_EQ(ReadPayCategoryNext(0, &cat), 0) << "past the last row";
    EXPECT_EQ(*Geterrcode(), ENDFILE) << "the end of the file is kept";
    ClearPayCategoryRow(&cat);
    EXPECT_EQ(fieldtext::trimmed(cat.category_code), "BIL2") << "the code stays";
    EXPECT_EQ(+cat.number_of_terms, 0);
    EXPECT_EQ(std::string(cat.description), "");
    PayCategoryHandle(LETTER_HANDLE_CLOSE, 0);

    ASSERT_GE(PayTermsTableHandle(LETTER_HANDLE_OPEN, DBI_MODE_ENQUIRY), 0);
    CmPayTermsRec term{};
    char key[FILE_KEY_LEN + 1];
    // The key is built from all four parts. Class and sales type are blank in the seeded rows and
    // have to be blank here as well, or the exact read finds nothing.
    CmPayTermsRecKey1(key, "BIL2", "", "", "001");
    ASSERT_EQ(ReadPayTermsByKey(key, 1, 0, &term), 1);
    EXPECT_DOUBLE_EQ(term.apportionment, 50.0);
    ASSERT_EQ(ReadPayTermsNext(0, &term), 1);
    EXPECT_EQ(fieldtext::trimmed(term.term_number), "002");
    EXPECT_EQ(fieldtext::trimmed(term.terms), "60");
    EXPECT_EQ(ReadPayTermsNext(0, &term), 0);
    EXPECT_EQ(*Geterrcode(), ENDFILE);
    PayTermsTableHandle(LETTER_HANDLE_CLOSE, 0);
}

TEST_P(PayLookups, LetterBatchRowsAreReadWholeByKeyOrByTheirKeyAloneInEitherFile)
{
    // With payment details the batches are "cmbat.m", without them "slrem.m":
    // each file gets rows the other lacks, so a read of the wrong one fails.
    testco::seed_rows("[cmbat.m]\nbatch_key,batch_rest\nB001,first batch\nB002,second batch\n"
                      "[slrem.m]\nbatch_key,batch_rest\nR001,remittances\n");
    const struct {
        bool payment_details;
        const char *first, *first_rest;
        int rows;
    } cases[] = {{true, "B001", "first batch", 2}, {false, "R001", "remittances", 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.payment_details ? "cmbat.m" : "slrem.m");
        if (c.payment_details) use({"DA0417"});
        else use({});
        ASSERT_GE(LetterBatchHandle(LETTER_HANDLE_OPEN, DBI_MODE_ENQUIRY), 0);

        LetterBatchRec whole{};
        ASSERT_EQ(ReadPayBatchRow(c.first, 0, &whole), 1);
        EXPECT_EQ(fieldtext::trimmed(whole.batch_rest), c.first_rest);
        EXPECT_EQ(ReadPayBatchRow("NONE", 0, &whole), 0);

        // The key readers fill the key part only: what follows it stays.
        LetterBatchRec keyed{};
        // Fills the rest of the record with x but leaves its last byte zero, so the field stays
        // terminated. An x still there after the read shows that only the key part was filled.
        std::memset(keyed.batch_rest, 'x', sizeof keyed.batch_rest - 1);
        ASSERT_EQ(ReadLetterBatch(c.first, 1, 0, &keyed), 1);
        EXPECT_EQ(fieldtext::trimmed(keyed.batch_key), c.first);
        EXPECT_EQ(keyed.batch_rest[0], 'x');
        // The count starts at 1 for the row read by key just before. The loop then adds one for
        // "cmbat.m", making 2, and none for "slrem.m".
        int walked = 1;
        while (ReadNextLetterBatch(0, &keyed)) ++walked;
        EXPECT_EQ(*Geterrcode(), ENDFILE);
        EXPECT_EQ(walked, c.rows);

        ASSERT_EQ(PositionLetterBatch(c.first, 1), 1);
        // The handle is closed within the loop, as the next case changes the keys and has to open
        // the other file.
        LetterBatchHandle(LETTER_HANDLE_CLOSE, 0);
    }
}

TEST_P(PayLookups, LedgerGroupAndRiskDaysOfAPaymentType)
{
    const struct {
        const char *type, *ledger, *group;
        int risk_days;
    } cases[] = {{"PT1", "R", "G", 3}, {"PT2", "P", "H", 0}, {"PT3", "", "", 0}, {"NONE", "", "", 0}};
    for (const auto &c : cases) {
        // Both buffers start as "x", so a type without extension rows must clear them. PT3, which
        // is on file, and NONE, which is not, give the same blanks and 0 days.
        char ledger[2] = "x", group[2] = "x";
        PayTypeLedger(ledger, c.type);
        PayTypeGroup(group, c.type);
        EXPECT_STREQ(ledger, c.ledger) << c.type;
        EXPECT_STREQ(group, c.group) << c.type;
        EXPECT_EQ(PayTypeRiskDays(c.type), c.risk_days) << c.type;
    }
}

TEST_P(PayLookups, ThePaymentTypeListShowsLedgerAndGroupAndChoosesWithF9)
{
    PaymentTypeHandle(LETTER_HANDLE_OPEN, DBI_MODE_ENQUIRY);
    scr_reset();
    scr_log_clear();
    scr_script_push("DOWN,F9");
    char type[5] = "", description[21] = "";
    ASSERT_EQ(ChoosePaymentType(PaymentTypeHandle(LETTER_HANDLE_GET, 0), type, description), 1);
    // The chosen code comes back padded to four characters, which with the terminator fill the
    // five bytes. Comparing it with an unpadded "PT2" would fail.
    EXPECT_STREQ(type, "PT2 ");
    EXPECT_EQ(fieldtext::stripped(description), "Purchase bill");
    EXPECT_GE(scr_log_find("Sales bill", 0), 0);
    EXPECT_GE(scr_log_find("P H", 0), 0) << "the ledger and group columns of PT2";
}

TEST_P(PayLookups, ACustomersCategoryIsReadByItsWholeCode)
{
    char category[5] = "";
    // The category is both input and output: blank, it is looked up for the account and returned;
    // filled, it is used as given. So "BIL" below answers 0 although CUST1's own BIL2 would answer
    // -1.
    EXPECT_EQ(CmAccountUsesLetters(category, "CUST1", "AR"), -1)
        << "BIL2 produces letters; its first three characters (BIL) would not";
    EXPECT_STREQ(category, "BIL2");
    char none[5] = "";
    EXPECT_EQ(CmAccountUsesLetters(none, "CUST2", "AR"), 0) << "a blank category";
    char given[5] = "BIL";
    EXPECT_EQ(CmAccountUsesLetters(given, "CUST1", "AR"), 0) << "a category given is used as it is";
    char missing[5] = "";
    EXPECT_EQ(CmAccountUsesLetters(missing, "NOBODY", "AR"), 0);
}

TEST_P(PayLookups, ASuppliersCategoryIsReadByItsFirstThreeCharacters)
{
    // BIL now gives letters. SUPP1 has BIL2 and SUPP2 has BILX, which is not on file, yet both are
    // cut to BIL, answer -1 and hand back the cut code.
    testco::seed_rows("[cmpaycat.m]\ncategory_code,description,letter_indicator,number_of_terms\nBIL,Bills,Y,1\n");
    const struct {
        const char *supplier, *category;
        int uses;
    } cases[] = {{"SUPP1", "BIL", -1}, {"SUPP2", "BIL", -1}, {"SUPP3", "", 0}, {"NOBODY", "", 0}};
    for (const auto &c : cases) {
        char category[5] = "";
        EXPECT_EQ(CmAccountUsesLetters(category, c.supplier, "AP"), c.uses) << c.supplier;
        EXPECT_STREQ(category, c.category) << c.supplier;
    }
}

TEST_P(PayLookups, ASuppliersDefaultPaymentTypeIsItsGroupsFirstMarkedWithALowerCaseY)
{
    // No default is an empty string and not a null pointer, which this comparison would refuse.
    // That holds for a group without a lower-case mark, a blank group and an unknown supplier.
    const struct {
        const char *supplier, *type;
    } cases[] = {{"SUPP1", "PT5"}, {"SUPP2", ""}, {"SUPP3", ""}, {"NOBODY", ""}};
    for (const auto &c : cases)
        EXPECT_STREQ(SupplierDefaultPayType(c.supplier), c.type)
            << c.supplier << ": group H has PT2 (no mark), PT4 ('Y'), PT5 and PT6 ('y'); group K only 'Y'";
}

} // namespace

ORDFEED_ON_BOTH_BACKENDS(PayLookups);
