// Payment letters as rows through their handles, on both backends.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "../core/backend_company.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "letter_rows.h"
#include "letterio.h"
#include "runstate.h"
#include "syskeys_fake.h"

namespace {

class Letters : public BackendCompany {
protected:
    fakekeys::Projects projects;

    void SetUp() override
    {
        BackendCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        use({"DA0417"});
    }
    void TearDown() override
    {
        LetterFileHandle(LETTER_HANDLE_CLOSE, 0);
        CmPlLetterHandle(LETTER_HANDLE_CLOSE, 0);
        BackendCompany::TearDown();
    }
    void use(std::initializer_list<const char *> names)
    {
        LetterFileHandle(LETTER_HANDLE_CLOSE, 0);
        projects.install(names);
        ResetRunState();
        FileCloseAllSlots();
    }
};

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
    CmPlLetterHandle(LETTER_HANDLE_SET, -1);
}

TEST_P(Letters, PurchaseLettersByNumberAndByDocument)
{
    letterrows::put_pl_letter("000001", "SUPP1", "PINV1", 60.0, 'H');
    letterrows::put_pl_letter("000002", "SUPP1", "PINV1", 40.0, 'A');
    letterrows::put_pl_letter("000003", "SUPP2", "PINV9", 10.0, 'D');
    ASSERT_GE(CmPlLetterHandle(LETTER_HANDLE_OPEN, DBI_MODE_ENQUIRY), 0);
    CmPlLetterRec row{};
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
    ASSERT_GE(LetterFileHandle(LETTER_HANDLE_OPEN, DBI_MODE_ENQUIRY), 0);
    ASSERT_EQ(FindLetter("000007", 1, 0, &row, nullptr), 1);
    EXPECT_EQ(LetterState(&row), 'U') << "without them in sllett.m";
    EXPECT_EQ(FindLetter("000008", 1, 0, &row, nullptr), 0);
}

ORDFEED_ON_BOTH_BACKENDS(Letters);

} // namespace
