// The control accounts of a ledger on both backends: the key by the ledger's
// control method, accounts handed out by code, the exchange-difference
// account by ledger and sign, the check of the exchange-difference accounts
// that mode 'C' asks for, and the accounts of the row looked up in the
// posting company.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "../core/backend_company.h"
#include "company_rows.h"
#include "controlaccounts.h"
#include "fieldtext.h"
#include "filea.h"
#include "filex.h"
#include "run_log.h"
#include "runstate.h"
#include "syskeys_fake.h"
#include "tables.h"

namespace {

// The tests store control account rows through the table layer, then ask the ledger functions for
// keys, accounts and checks and compare the answers and the run log. This holds the accounts of
// one row by their short codes, x1 to x4 being the exchange-difference accounts of the extension.
// Fields left out stay blank, so a test names only the accounts it is about. Settings, project
// switches and open tables last between calls, so a change to them is followed by a fresh start.
struct Accounts {
    const char *ca = "", *asd = "", *usd = "", *ic = "", *ed = "", *ja = "";
    const char *x1 = "", *x2 = "", *x3 = "", *x4 = "", *uc = "", *ac = "", *dc = "";
};

class ControlAccounts : public BackendCompany {
protected:
    fakekeys::Projects projects;

    // The list replaces the one installed before, so an empty list switches every project off
    // again.
    void use(std::initializer_list<const char *> switches)
    {
        projects.install(switches);
        fresh();
    }
    // Closes the open tables and resets the run state, so the next call works from the settings
    // and rows as they now are.
    static void fresh()
    {
        FileCloseAllSlots();
        ResetRunState();
    }
    // A row with its extension, written through the table layer as the
    // maintenance writes it (the extension needs DA0417 or DA0331 on).
    void put(const char *key, const Accounts &a)
    {
        CecontRec base{};
        CecontX x{};
        fieldtext::copy(base.key_text, key);
        fieldtext::copy(base.control_account, a.ca);
        fieldtext::copy(base.asd_account, a.asd);
        fieldtext::copy(base.usd_account, a.usd);
        fieldtext::copy(base.ic_account, a.ic);
        fieldtext::copy(base.exch_diff_account, a.ed);
        fieldtext::copy(base.ja_account, a.ja);
        fieldtext::copy(x.unrealised_gains, a.x1);
        fieldtext::copy(x.unrealised_losses, a.x2);
        fieldtext::copy(x.ex_diff_gains_bs, a.x3);
        fieldtext::copy(x.ex_diff_losses_bs, a.x4);
        fieldtext::copy(x.unacc_comm_pap, a.uc);
        fieldtext::copy(x.acc_comm_pap, a.ac);
        fieldtext::copy(x.spare_acc3, a.dc);
        SelectExtensions(TABLE_CECONT, -1);
        // A failed assertion leaves only this helper. The test that called it carries on with the
        // failure recorded.
        ASSERT_TRUE(FileWriteX(TABLE_CECONT, 2, -1, &base, &x, 0, sizeof base, sizeof x)) << key;
        fresh();
    }
    // Gives the return value and the account as one text, such as "-1 CA-1". The buffer starts as
    // "unchanged", which tells a code that writes nothing from one that writes a blank account.
    static std::string by_code(const char *code)
    {
        char account[CONTROL_ACCOUNT_SIZE] = "unchanged";
        const int found = ControlAccountByCode('R', "AB", "XYZ", "123", code, account);
        return std::to_string(found) + " " + fieldtext::trimmed(account);
    }
};

TEST_P(ControlAccounts, TheKeyTakesTheCodesTheMethodNames)
{
    // The key is the ledger letter, a blank, then places of two, three and three characters for
    // the codes. A code the method does not use is blanked in its place and the rest do not move
    // up, so method 5 gives "R   XYZ123". A method of -1 gives the same blank key as 7.
    const struct {
        const char *method, *key;
    } cases[] = {{"3", "R AB      "}, {"1", "R ABXYZ123"}, {"5", "R   XYZ123"}, {"7", "R         "},
                 {"-1", "R         "}};
    for (const auto &c : cases) {
        testco::set_key("SLCONTMETH", c.method);
        fresh();
        char key[16];
        ControlAccountKey('R', "AB", "XYZ", "123", key);
        EXPECT_STREQ(key, c.key) << "method " << c.method;
    }
}

TEST_P(ControlAccounts, AccountsByCodeWithTheBillsAccountsOnlyWhileBillsAreInUse)
{
    testco::set_key("SLCONTMETH", "3");
    // The switch has to be on before the row is written, or the UC, AC and DC accounts in the
    // extension would not be stored.
    use({"DA0417"});
    Accounts a;
    a.ca = "CA-1", a.asd = "ASD-1", a.usd = "USD-1", a.ic = "IC-1", a.ed = "ED-1", a.ja = "JA-1";
    a.uc = "UC-1", a.ac = "AC-1", a.dc = "DC-1";
    put("R AB", a);
    // An unknown code such as ZZ still answers -1, because the row was found. Only the untouched
    // buffer shows that no account belongs to it.
    const struct {
        const char *code, *answer;
    } with_bills[] = {{"CA", "-1 CA-1"}, {"ASD", "-1 ASD-1"}, {"USD", "-1 USD-1"}, {"ED", "-1 ED-1"},
                      {"IC", "-1 IC-1"}, {"JA", "-1 JA-1"},   {"UC", "-1 UC-1"},   {"AC", "-1 AC-1"},
                      {"DC", "-1 DC-1"}, {"ZZ", "-1 unchanged"}};
    for (const auto &c : with_bills) EXPECT_EQ(by_code(c.code), c.answer) << c.code;

    use({});
    EXPECT_EQ(by_code("CA"), "-1 CA-1");
    EXPECT_EQ(by_code("UC"), "-1 unchanged") << "no bills of exchange: the buffer stays";
    // Method 1 looks for "R ABXYZ123", which was never stored, and there is no default row yet, so
    // the answer is 0. Once the row "R" exists the same call falls back to it.
    testco::set_key("SLCONTMETH", "1");
    fresh();
    EXPECT_EQ(by_code("CA"), "0 unchanged") << "neither the row nor a default row";
    put("R", Accounts{"DEFAULT-CA"});
    EXPECT_EQ(by_code("CA"), "-1 DEFAULT-CA") << "the ledger's default row";
}

TEST_P(ControlAccounts, TheExchangeDifferenceAccountByLedgerAndSign)
{
    CecontRec base{};
    CecontX x{};
    fieldtext::copy(base.exch_diff_account, "ED");
    fieldtext::copy(x.ex_diff_gains_bs, "GAINS-3");
    fieldtext::copy(x.ex_diff_losses_bs, "LOSSES-4");
    use({});
    // Without DA0331 the base row's single account is used whatever the sign.
    EXPECT_STREQ(ExchangeDifferenceAccount("pl", &base, &x, -5), "ED");
    use({"DA0331"});
    // The two ledgers read the sign in opposite ways: an amount of zero or more is a gain for "pl"
    // and a loss for "sl". Zero therefore gives GAINS-3 in one and LOSSES-4 in the other.
    const struct {
        const char *ledger;
        double amount;
        const char *account;
    } cases[] = {{"pl", 0, "GAINS-3"}, {"pl", 1, "GAINS-3"}, {"pl", -1, "LOSSES-4"},
                 {"sl", 0, "LOSSES-4"}, {"sl", 1, "LOSSES-4"}, {"sl", -1, "GAINS-3"}};
    for (const auto &c : cases)
        EXPECT_STREQ(ExchangeDifferenceAccount(c.ledger, &base, &x, c.amount), c.account)
            << c.ledger << " " << c.amount;
}

TEST_P(ControlAccounts, ModeCRefusesARowWithoutItsExchangeDifferenceAccounts)
{
    testco::set_key("SLCONTMETH", "0");
    testco::set_key("PLCONTMETH", "0");
    use({"DA0331"});
    Accounts a;
    a.ca = "CA", a.x2 = "X2", a.x4 = "X4";   // the first and third blank
    put("R", a);
    CecontRec base;
    CecontX x;
    // Taking the log's size first limits the count to messages written from here on.
    long from = testco::run_log_size();
    EXPECT_EQ(ReadControlAccountRow('R', "AB", "", "", &base, &x, -1, "C"), 0);
    // One message for each blank account, x1 and x3, so the check does not stop at the first it
    // finds.
    EXPECT_EQ(testco::run_log_count(from, "No exchange difference account for ledger R codes AB"), 2);
    EXPECT_EQ(ReadControlAccountRow('R', "AB", "", "", &base, &x, -1, ""), -1) << "read without the check";

    use({"DA0331", "DA1245"});
    from = testco::run_log_size();
    EXPECT_EQ(ReadControlAccountRow('R', "AB", "", "", &base, &x, -1, "C"), 0);
    // With the first pair skipped, x1 is no longer missed and only the blank x3 is reported.
    EXPECT_EQ(testco::run_log_count(from, "No exchange difference account"), 1) << "DA1245 skips the first pair";

    // Without the extension the base row's account decides.
    EXPECT_EQ(ReadControlAccountRow('R', "AB", "", "", &base, nullptr, -1, "C"), 0);
    a.ed = "ED";
    put("P", a);
    EXPECT_EQ(ReadControlAccountRow('P', "AB", "", "", &base, nullptr, -1, "C"), -1);
}

TEST_P(ControlAccounts, TheRowsAccountsMustBeInThePostingCompany)
{
    testco::seed_rows("[nlmast.m]\npost_code\nB100\nB200\nB300\n");
    fresh();
    // The handle is taken after the fresh start, which would have closed it.
    const int nl = FileHandle(TABLE_NLMAST, 3);
    ASSERT_GE(nl, 0);
    CecontRec base{};
    CecontX x{};
    fieldtext::copy(base.control_account, "A100");
    fieldtext::copy(base.usd_account, "A200");
    fieldtext::copy(base.asd_account, "A300");
    fieldtext::copy(base.exch_diff_account, "A400");
    // With "NO" the accounts are neither changed nor looked up: A100 is not among the seeded
    // accounts, yet the check passes.
    EXPECT_EQ(CheckControlAccountsInCompany(&base, &x, "NO", nl, "B"), -1);
    EXPECT_EQ(fieldtext::trimmed(base.control_account), "A100") << "not changed without multi-company";

    const long from = testco::run_log_size();
    // With "YES" the first character of each account becomes the posting company's, so A100 turns
    // into B100 before it is looked up. The row keeps the changed accounts even when the check
    // fails. The blank accounts of the extension raise no message.
    EXPECT_EQ(CheckControlAccountsInCompany(&base, &x, "YES", nl, "B"), 0) << "B400 is missing";
    EXPECT_EQ(fieldtext::trimmed(base.control_account), "B100");
    EXPECT_EQ(fieldtext::trimmed(base.exch_diff_account), "B400");
    EXPECT_EQ(testco::run_log_count(from, "account B400 is not on file"), 1);
    EXPECT_EQ(testco::run_log_count(from, "is not on file"), 1);
    // Only this account starts with A again. The others already carry B from the call before and
    // pass unchanged, and A300 becomes B300, which exists.
    fieldtext::copy(base.exch_diff_account, "A300");
    EXPECT_EQ(CheckControlAccountsInCompany(&base, &x, "YES", nl, "B"), -1);
}

ORDFEED_ON_BOTH_BACKENDS(ControlAccounts);

}  // namespace
