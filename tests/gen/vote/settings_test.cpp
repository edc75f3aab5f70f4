// The vote ledger's settings on both backends: bank votes and their
// fall-back, VAT methods from "vlvat.m" or the company's defaults, the VAT
// control vote of the vote-ledger company, the bank of a bank account.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "runstate.h"
#include "tables.h"
#include "vlsettings.h"
#include "vote_company.h"

namespace {

using namespace vote_test;

// Each test sets keys or VAT rows in the company the fixture seeds, then checks the vote, method
// or bank code that the settings functions derive from them. The bank and VAT-method tests call
// ResetRunState after changing keys and before reading them. Every case runs once per backend
// through the macro at the end.
class Settings : public VoteCompany {};

TEST_P(Settings, BankVotesAndTheirFallBack)
{
    // The fixture leaves VLBANK01 on 8000-100, so a different vote here shows which key answered.
    testco::set_key("VLSRBANK01", "8100-100");
    ResetRunState();
    EXPECT_EQ(VlBankAccount(nullptr), nullptr);
    EXPECT_EQ(VlBankAccount(""), nullptr);
    EXPECT_EQ(VlBankAccount("02"), nullptr) << "no VLBANK02";
    ASSERT_NE(VlBankAccount("01"), nullptr);
    EXPECT_STREQ(VlBankAccount("01"), "8000-100");
    EXPECT_STREQ(VlCashBankAccount("01", 0), "8100-100") << "the receipts' own vote";
    EXPECT_STREQ(VlCashBankAccount("01", 1), "8000-100") << "no VLSPBANK01: the bank's vote";
    EXPECT_EQ(VlCashBankAccount("", 1), nullptr);
}

TEST_P(Settings, VatMethodsOfACodeOrTheCompanysDefaults)
{
    testco::set_key("VLVATMETH", "13");
    testco::set_key("VLFILESDD", vl_dir_.c_str());
    ResetRunState();
    VlVatRec row;
    std::memset(&row, 0, sizeof row);
    std::snprintf(row.vat_code, sizeof row.vat_code, "%s", "S");
    row.payment_method[0] = '2';
    row.other_method[0] = '3';
    testco::put_row(testco::table_path(TABLE_VLVAT), &row, sizeof row, "S");
    // The row was written after the first reset, so run state is cleared again before the first
    // lookup.
    ResetRunState();
    EXPECT_EQ(VlPaymentVatMethod("Z"), 1) << "no row: VLVATMETH's first letter";
    EXPECT_EQ(VlOtherVatMethod("Z"), 3);
    EXPECT_EQ(VlPaymentVatMethod("S"), 2);
    EXPECT_EQ(VlOtherVatMethod("S"), 3);
    // This call gives the stored character '2', where the two above turn it into a number.
    EXPECT_EQ(VlVatMethod(0, "S"), '2');
    // The code asked for last is answered without reading the table again.
    testco::erase_row(testco::table_path(TABLE_VLVAT), "S");
    EXPECT_EQ(VlOtherVatMethod("S"), 3);
}

TEST_P(Settings, VatControlVoteByTheCodesFirstCharacter)
{
    EXPECT_STREQ(VlVatControlAccount("4000-100"), "") << "no VLVATCONT keys";
    testco::set_key("VLVATCONT", "2200-000");
    EXPECT_STREQ(VlVatControlAccount("4000-100"), "2200-000");
    // The account's first character is appended to the key name: "4000-100" tries VLVATCONT4
    // first, while "5000-100" finds no VLVATCONT5 and takes plain VLVATCONT.
    testco::set_key("VLVATCONT4", "2200-004");
    EXPECT_STREQ(VlVatControlAccount("4000-100"), "2200-004");
    EXPECT_STREQ(VlVatControlAccount("5000-100"), "2200-000");
}

TEST_P(Settings, VatControlVoteIsEmptyWithoutAVoteCompany)
{
    testco::set_key("VLVATCONT", "2200-000");
    testco::drop_key("VLFILESDD");
    ResetRunState();
    EXPECT_STREQ(VlVatControlAccount("4000-100"), "");
}

TEST_P(Settings, BankOfABankAccount)
{
    testco::set_key("CBBANK01", "ACC-ONE");
    testco::set_key("CBBANK02", "ACC-TWO");
    testco::set_key("CBBANKX", "");
    // Room for a two-character code and its terminator; "zz" shows whether the call wrote
    // anything.
    char bank[3] = "zz";
    EXPECT_EQ(CbBankCodeForAccount("ACC-TWO", bank), 1);
    EXPECT_STREQ(bank, "02");
    std::strcpy(bank, "zz");
    EXPECT_EQ(CbBankCodeForAccount("ACC-NONE", bank), 0);
    EXPECT_STREQ(bank, "zz") << "left unchanged";
}

ORDFEED_ON_BOTH_BACKENDS(Settings);

}  // namespace
