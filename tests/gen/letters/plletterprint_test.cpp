// Purchase letters printed from a print list on both backends: the page of
// two letters compared with a stored one, a letter that is gone passed over,
// a pay-to party and payment details in place of the supplier's bank.
#include <gtest/gtest.h>

#include <string>

#include "company_rows.h"
#include "fieldtext.h"
#include "file_text.h"
#include "filea.h"
#include "letter_company.h"
#include "letterprint.h"
#include "linkedlist.h"
#include "plletters.h"
#include "runstate.h"
#include "spool_text.h"
#include "table_rows.h"
#include "tables.h"

namespace {

const char *const kPlLetterReport = "bf8e05a6-dab1-4ac7-9e24-f855e5c10856";

// SUPP1 with its address and bank; SUPP2 is paid to FACT1, its pay-to
// party; the company presents its letters through bank B1.
const char *const kSeed =
    "[sysdir.m]\nkey_name,key_value\nBASECURR,GBP\nLOCALDEC,2\nCOMPADDR1,Acme Trading Ltd\n"
    "COMPADDR2,1 Mill Lane\nCBBANKB1,BANK01\n"
    "\n[cbbank.m]\nbank_account,bank_name\nBANK01,Company Bank\n"
    "\n[plsupp.m]\nsupplier,name,address_1,address_2,postcode,town_city,iso_country,country,ext_text,"
    "telex_number,bank_account,bank_code,bank_name,bank_branch,current_factor\n"
    "SUPP1,First Supplier,9 Dock Road,Quay Side,HU1 1AA,Hull,GB,United Kingdom,01482 000,TLX1,12345678,BC01,"
    "North Bank,Hull,\n"
    "SUPP2,Second Supplier,2 Low Street,,,Leeds,,,,TLX2,222,BC02,South Bank,Leeds,FACT1\n"
    "FACT1,Factor Finance,7 High Road,,,York,,,,TLX9,999,BC09,Factor Bank,York,\n"
    "\n[cmpllet.m]\nletter_no,supplier_inv,reference,no_in_series,invoice_date,due_date,raised_date,state,"
    "payment_type,payment_method,letter_value,currency_value,base_value,pres_bank\n"
    "000001,SUPP1   INV1,SREF,001,01/03/26,31/03/26,02/03/26,A,PT1,CAT1,300,-300,300,B1\n"
    "000002,SUPP1   INV1,SREF,002,01/03/26,30/04/26,02/03/26,A,PT1,CAT1,1234.5,1234.5,1234.5,\n"
    "000003,SUPP2   INV5,REF5,001,01/03/26,31/03/26,02/03/26,U,PT2,CAT1,50,50,50,\n";

class PlLetterPrinting : public LetterCompany {
protected:
    void SetUp() override
    {
        LetterCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        testco::seed_rows(kSeed);
        fresh();
        CreatePlLetterPrintList(&list_);
    }
    void TearDown() override
    {
        ListDestroy(&list_);
        fresh();
        LetterCompany::TearDown();
    }
    static void fresh()
    {
        FileCloseAllSlots();
        ResetRunState();
    }
    void listed(const char *supplier, const char *number, const char *payee = "")
    {
        PlLetterRec l{};
        fieldtext::copy(l.letter_no, number);
        ASSERT_EQ(AddPlLetterToPrintList(&list_, supplier, &l, payee), -1) << number;
    }
    static std::string printed() { return testco::last_spool_of(kPlLetterReport); }
    LinkedList list_{};
};

TEST_P(PlLetterPrinting, TwoLettersOfASupplierPrintAsTheStoredPage)
{
    listed("SUPP1", "000001");
    listed("SUPP1", "000009");  // not on file: passed over
    listed("SUPP1", "000002");
    PrintPlLetters(&list_, 0, nullptr);
    const std::string expected =
        testco::file_text(std::string(ORDFEED_SOURCE_DIR) + "/tests/gen/letters/expected/pl_letters.txt");
    EXPECT_EQ(printed(), expected);
}

TEST_P(PlLetterPrinting, APayToPartyAndPaymentDetailsReplaceTheSuppliersBank)
{
    // Without DA1174 the supplier's own pay-to code names the party paid;
    // the telex number stays the supplier's.
    listed("SUPP2", "000003");
    PrintPlLetters(&list_, 0, nullptr);
    std::string page = printed();
    EXPECT_NE(page.find("Pay  Factor Finance"), std::string::npos) << page;
    EXPECT_NE(page.find("Bank Factor Bank"), std::string::npos) << page;
    EXPECT_NE(page.find("Telex TLX2"), std::string::npos) << page;
    EXPECT_EQ(page.find("For supplier"), std::string::npos) << "no original-supplier line without DA1174";

    // With DA1174 the list's payee is paid and the supplier is named.
    use({"DA1174"});
    ListClear(&list_);
    listed("SUPP1", "000002", "FACT1");
    const PlLetterPayDetails details = {"Details Bank", "555", "BC55", "Centre", "12", "ES", "TRF", "B1"};
    PrintPlLetters(&list_, 0, &details);
    page = printed();
    EXPECT_NE(page.find("Pay  Factor Finance"), std::string::npos) << page;
    EXPECT_NE(page.find("     For supplier First Supplier"), std::string::npos) << page;
    EXPECT_NE(page.find("Bank Details Bank"), std::string::npos) << "the payment details' bank" << page;
    EXPECT_NE(page.find("Account 555"), std::string::npos) << page;
    EXPECT_NE(page.find("Payment TRF"), std::string::npos) << page;
    EXPECT_NE(page.find("Presented by Company Bank"), std::string::npos) << page;
}

ORDFEED_ON_BOTH_BACKENDS(PlLetterPrinting);

} // namespace
