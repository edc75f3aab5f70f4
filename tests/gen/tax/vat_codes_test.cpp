// VAT codes: validation by mode and ledger, rates and accounts, substitute
// codes and the VAT held in inclusive amounts.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "cwin.h"
#include "tables.h"
#include "vat.h"
#include "vat_fixture.h"

namespace {

// Checks how VAT codes are validated, rated, given accounts, substituted and taken out of
// inclusive amounts, against a small set of codes written once for the suite. The helpers store a
// code's main row as a struct and its extension rows as raw bytes under the same key, so a code
// may have a ledger row, an inclusive row or neither. Behaviour that hangs on a project is
// switched on by installing its name before the calls; tests that install nothing show the same
// rows with the switch off.
constexpr int kLedgerExt = 202;      // "cevatg.m"
constexpr int kInclusiveExt = 1186;  // "cevati.m"
constexpr int kReqLines = 256;       // "poreqd.m"

// The record is zeroed first, so columns not set here are blank. Without a substitute argument the
// code stands for itself.
void put_code(const char *code, double rate, const char *substitute = "", const char *account = "VATACC")
{
    CevatRec r;
    std::memset(&r, 0, sizeof r);
    std::snprintf(r.code, sizeof r.code, "%s", code);
    std::snprintf(r.description, sizeof r.description, "code %s", code);
    r.rate = rate;
    std::snprintf(r.vat_account, sizeof r.vat_account, "%s", account);
    std::snprintf(r.substitute_code, sizeof r.substitute_code, "%s", substitute);
    vatfix::put_row(TABLE_CEVAT, &r, sizeof r, code);
}

// Extension rows as stored: key text at 0, columns from byte 4.
void put_ledger(const char *code, char ledger, const char *pending = "", double non_recov = 0)
{
    // Ledger letter at byte 12, pending account in bytes 13 to 29, non-recoverable percentage in
    // the last 8 bytes. Bytes not written stay zero.
    char row[55] = {};
    std::snprintf(row, 4, "%s", code);
    row[12] = ledger;
    std::snprintf(row + 13, 17, "%s", pending);
    std::memcpy(row + 47, &non_recov, sizeof non_recov);
    vatfix::put_row(kLedgerExt, row, sizeof row, code);
}

void put_inclusive(const char *code, const char *flag)
{
    char row[6] = {};
    std::snprintf(row, 4, "%s", code);
    std::snprintf(row + 4, 2, "%s", flag);
    vatfix::put_row(kInclusiveExt, row, sizeof row, code);
}

// The key pads the requisition to 10 characters and the line to 4, as in "REQ1      0001", so the
// lines of one requisition lie together in line order.
void put_req_line(const char *req, const char *line, double amount, const char *vat)
{
    PoreqdRec r;
    std::memset(&r, 0, sizeof r);
    std::snprintf(r.req_no, sizeof r.req_no, "%s", req);
    std::snprintf(r.line_no, sizeof r.line_no, "%s", line);
    r.amount = amount;
    std::snprintf(r.vat_code, sizeof r.vat_code, "%s", vat);
    char key[32];
    std::snprintf(key, sizeof key, "%-10.10s%-4.4s", req, line);
    vatfix::put_row(kReqLines, &r, sizeof r, key);
}

class VatCodes : public ::testing::Test {
protected:
    fakekeys::Projects projects;

    static void SetUpTestSuite()
    {
        vatfix::fresh_run();
        put_code("S", 12);   put_inclusive("S", "Y");
        put_code("I", 20);   put_inclusive("I", "y");
        put_code("Z", 0);    put_inclusive("Z", "Y");
        put_code("N", 20);   put_inclusive("N", "N");
        put_code("P", 17.5); put_ledger("P", 'P', "PENDING", 25);
        put_code("Q", 17.5); put_ledger("Q", 'P');
        put_code("R", 15);   put_ledger("R", 'R');
        put_code("B", 15);   put_ledger("B", '\0');
        put_code("X", 10, "N");
        put_req_line("REQ1", "0001", 112, "S");
        put_req_line("REQ1", "0002", 50, "N");
        put_req_line("REQ2", "0001", 999, "N");
    }
    void SetUp() override
    {
        // In this style the child process of an exit test runs the test again from its start
        // instead of carrying on from a fork.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        vatfix::fresh_run();
    }
    void TearDown() override { FileCloseAllSlots(); }
    // The three steps after the install keep anything looked up under the earlier switches from
    // answering for the new ones, so tests call this before the functions they check.
    void install(std::initializer_list<const char *> names)
    {
        projects.install(names);
        ResetPredicateCells();
        FileCloseAllSlots();
        vatfix::forget_extensions(TABLE_CEVAT);
    }
};

TEST_F(VatCodes, VatOutOfGrossAndIntoNetFollowsTheInclusiveFlag)
{
    install({"DA0940"});
    const struct {
        double amount;
        const char *code;
        double from_gross;
        double gross_from_net;
    } cases[] = {
        {112, "S", 12, 125.44},   {-112, "S", -12, -125.44}, {100, "I", 100 - 100 * 100 / 120.0, 120},
        {100, "N", 0, 100},       {1, "Z", 0, 1},            {100, "NO", 0, 100},
        {100, "", 0, 100},
    };
    for (const auto &c : cases) {
        EXPECT_DOUBLE_EQ(VatFromGross(c.amount, c.code), c.from_gross) << c.code << " " << c.amount;
        EXPECT_DOUBLE_EQ(VatGrossFromNet(c.amount, c.code), c.gross_from_net) << c.code << " " << c.amount;
    }
}

TEST_F(VatCodes, InclusiveFlagCountsOnlyWhileItsSwitchIsOn)
{
    EXPECT_DOUBLE_EQ(VatFromGross(112, "S"), 0);
    EXPECT_DOUBLE_EQ(VatGrossFromNet(100, "I"), 100);
}

// The answer is -1 for an accepted code and 0 for a refused one. Each character of the ledger list
// admits one ledger, and the space in "R " admits codes whose ledger is blank or that have no
// ledger row; an empty list admits every ledger. A blank code that is allowed passes without the
// ledger being tested.
TEST_F(VatCodes, SilentAndPopUpModesReportEachFailure)
{
    install({"DA0370"});
    const struct {
        const char *code;
        int mode;
        int blank_ok;
        const char *ledgers;
        int answer;
        const char *popup;
    } cases[] = {
        {"", VAT_POPUP, 1, "R ", -1, nullptr},
        {"  ", VAT_SILENT, 0, "", 0, nullptr},
        {"", VAT_POPUP, 0, "", 0, "vat_code_blank"},
        {"NO", VAT_POPUP, 0, "", 0, "vat_code_missing"},
        {"NO", VAT_SILENT, 0, "", 0, nullptr},
        {"P", VAT_POPUP, 0, "R ", 0, "invalid_vat_ledger"},
        {"P", VAT_SILENT, 0, "R ", 0, nullptr},
        {"P", VAT_POPUP, 0, "P ", -1, nullptr},
        {"P", VAT_POPUP, 0, "", -1, nullptr},
        {"R", VAT_POPUP, 0, "R ", -1, nullptr},
        {"B", VAT_POPUP, 0, "R ", -1, nullptr},    // stored NUL counts as blank
        {"B", VAT_POPUP, 0, "P ", -1, nullptr},
        {"S", VAT_POPUP, 0, "R ", -1, nullptr},    // no extension row: blank ledger
    };
    for (const auto &c : cases) {
        // Pop-ups stay in the log, so one from an earlier case would otherwise count for this one.
        scr_log_clear();
        EXPECT_EQ(CeValidateVatCode(c.code, nullptr, c.mode, c.blank_ok, c.ledgers, nullptr), c.answer)
            << "'" << c.code << "' " << c.ledgers;
        if (c.popup) {
            EXPECT_TRUE(fakekeys::popped(c.popup)) << c.code;
        }
        else EXPECT_EQ(scr_log_find("POPUP", 0), -1) << c.code;
    }
}

// P belongs to ledger P and is refused for "R " when the switch is on; here it passes, and the
// record is filled as well.
TEST_F(VatCodes, LedgerIsNotTestedWhileItsSwitchIsOff)
{
    CevatRec r;
    EXPECT_EQ(CeValidateVatCode("P", &r, VAT_POPUP, 0, "R ", nullptr), -1);
    EXPECT_DOUBLE_EQ(r.rate, 17.5);
    EXPECT_EQ(CeVatLedgerAllowed("P", "", -1), 1);
}

// Each ending happens in a child process, so four can be checked in one test. With VAT_ABORT a
// wrong ledger and an unknown code have separate messages, while VAT_ABORT_DEFAULT words the
// ledger case as a fault of the default code.
TEST_F(VatCodes, AbortingModesEndTheRunWithTheirMessage)
{
    install({"DA0370"});
    EXPECT_EXIT(CeValidateVatCode("P", nullptr, VAT_ABORT, 0, "R ", nullptr), ::testing::ExitedWithCode(3),
                "VAT code P may not be used in this ledger");
    EXPECT_EXIT(CeValidateVatCode("P", nullptr, VAT_ABORT_DEFAULT, 0, "R ", nullptr),
                ::testing::ExitedWithCode(3), "Default VAT code P is not on file or not allowed here");
    EXPECT_EXIT(CeValidateVatCode("NO", nullptr, VAT_ABORT, 0, "", nullptr), ::testing::ExitedWithCode(3),
                "VAT code NO is not on file");
    EXPECT_EXIT(CeValidateVatCode("", nullptr, VAT_ABORT_DEFAULT, 0, "", nullptr), ::testing::ExitedWithCode(3),
                "default VAT code of a setting is blank");
}

TEST_F(VatCodes, RatesAndAccounts)
{
    install({"DA0370"});
    double rate = -1;
    EXPECT_EQ(CeVatCodeRate("N", &rate, VAT_SILENT), -1);
    EXPECT_DOUBLE_EQ(rate, 20);
    EXPECT_EQ(CeVatCodeRate("NO", &rate, VAT_SILENT), 0);
    // A failed lookup sets the rate to 0 instead of leaving the 20 from the call before.
    EXPECT_DOUBLE_EQ(rate, 0);
    EXPECT_EQ(CeVatNonRecoverableRate("P", &rate, VAT_SILENT, "P "), -1);
    EXPECT_DOUBLE_EQ(rate, 25);
    EXPECT_EQ(CeVatNonRecoverableRate("P", &rate, VAT_SILENT, "R "), 0);
    EXPECT_DOUBLE_EQ(rate, 0);

    char account[VAT_ACCOUNT_SIZE];
    EXPECT_EQ(CeVatAccount("N", account, VAT_SILENT), -1);
    EXPECT_STREQ(account, "VATACC");
    const struct {
        const char *code;
        const char *ledger;
        const char *fallback;
        const char *account;
    } cases[] = {
        {"P", "P", "FALLBACK", "PENDING"}, {"Q", "P", "FALLBACK", "FALLBACK"}, {"Q", "P", " ", "VATACC"},
        {"P", "R", "FALLBACK", "VATACC"},  {"NO", "P", "FALLBACK", ""},
    };
    // The pending account is used only when the code's ledger is the one asked for. If it is
    // blank, as for Q, the fallback is taken, and if that is blank too, the code's own account.
    // Another ledger gives the code's own account at once, and an unknown code empties the buffer.
    for (const auto &c : cases) {
        CeVatAccountForLedger(c.code, account, VAT_SILENT, c.ledger, c.fallback);
        EXPECT_STREQ(account, c.account) << c.code << " " << c.ledger;
    }
}

TEST_F(VatCodes, SubstituteCodeTakesThePlaceOfTheCode)
{
    char code[4] = "X";
    char replaced[4] = "old";
    EXPECT_EQ(CeVatSubstituteCode(code, replaced, ""), 1);
    EXPECT_STREQ(code, "N");
    EXPECT_STREQ(replaced, "X");
    // Refilled so that the next call is seen to clear it: N has no substitute, so nothing was
    // replaced.
    std::strcpy(replaced, "old");
    EXPECT_EQ(CeVatSubstituteCode(code, replaced, ""), 0);
    EXPECT_STREQ(code, "N");
    EXPECT_STREQ(replaced, "");
    // A blank code counts as no code and comes back as an empty string.
    std::strcpy(code, " ");
    EXPECT_EQ(CeVatSubstituteCode(code, replaced, ""), 0);
    EXPECT_STREQ(code, "");
    const char caller[] = "X";
    EXPECT_EQ(CeVatHasSubstitute(caller), 1);
    EXPECT_STREQ(caller, "X");
    EXPECT_EQ(CeVatHasSubstitute("S"), 0);
}

TEST_F(VatCodes, RequisitionNetTotalTakesVatOutOfInclusiveLines)
{
    install({"DA0940"});
    EXPECT_DOUBLE_EQ(PoReqNetTotal("R", "REQ1"), 100 + 50);
    EXPECT_DOUBLE_EQ(PoReqNetTotal("R", "REQ2"), 999);
    EXPECT_DOUBLE_EQ(PoReqNetTotal("R", "NONE"), 0);
}

TEST_F(VatCodes, OrderNetTotalEndsTheRunNamingTheType)
{
    EXPECT_EXIT(PoReqNetTotal("O", "ORD1"), ::testing::ExitedWithCode(3), "PoReqNetTotal: document type 'O'");
}

} // namespace
