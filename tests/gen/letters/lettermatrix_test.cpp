// The letter matrix on both backends: accounts of a state from a row or from
// the defaults, the account words of the bank and their suspense routing, the
// dishonour questions and the bank look-ups.
#include <gtest/gtest.h>

#include <string>

#include "../core/backend_company.h"
#include "company_rows.h"
#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "filea.h"
#include "lettermatrix.h"
#include "run_log.h"
#include "runstate.h"
#include "syskeys_fake.h"
#include "tables.h"

namespace {

// Bank B1 of "cbbank.m" with every account a letter can use.
const char kBank[] = R"(
[sysdir.m]
key_name,key_value
CBBANKB1,BANK1
CBSUSPENSE,YES

[cbbank.m]
bank_account,currency,nominal_account,receipts_suspense,payments_suspense
BANK1,USD,1200-BANK,1210-RECSUSP,1220-PAYSUSP

[cbbanke.m]
key_text,presented_acc
BANK1,1300-PRESENTED

[cbbankc.m]
key_text,dishon_code,loan_code,discount_code
BANK1,1400-DISHON,1500-LOAN,1600-DISCOUNT

[cmmatrix.m]
matrix_pay_type,matrix_state,posting_account,post_flag,dishonour_account,dishonour_item
BILL,A,4000-PLAIN,,BANK DISHONOURED,C
BILL,P,,n,,
BILL,L,BANK LOAN,,,
BILL,d,BNK PAY SUSPENSE,,,
GONE,A,BANK LOAN,,,
)";

// Asks the letter matrix which account a letter's change of state posts to, using the rows seeded
// above. Bank B1 leads through the key CBBANKB1 to BANK1, whose accounts all have different codes,
// so a result shows which field it came from. BILL has matrix rows, GONE names an account word,
// and BANK and NONE have no row and fall to the defaults.
class Matrix : public BackendCompany {
protected:
    fakekeys::Projects projects;

    void SetUp() override
    {
        BackendCompany::SetUp();
        // The base SetUp() may have skipped or failed, and returning from it does not stop this
        // one.
        if (IsSkipped() || HasFatalFailure()) return;
        projects.install({"DA0417"});
        testco::seed_rows(kBank);
        fresh();
    }
    static void fresh()
    {
        FileCloseAllSlots();
        ResetRunState();
    }
    // Puts one question for bank B1 to either the posting or the dishonour look-up and hands back
    // the account, with the return code on request.
    static std::string account(const char *pay_type, char state, char ledger, int *result = nullptr,
                               bool dishonour = false)
    {
        // The buffer starts as "x", so an answer of no account has to be written; a buffer left
        // untouched would not compare equal to blank.
        char out[LETTER_ACCOUNT_SIZE] = "x";
        const int r = dishonour ? CmMatrixDishonourAccount(pay_type, state, ledger, "", "", "", "B1", out)
                                : CmMatrixAccounts(pay_type, state, ledger, "", "", "", "B1", out);
        if (result) *result = r;
        return out;
    }
};

// With no row for the payment type, the ledger letter picks the side: 'R' gives receipts suspense
// and 'P' payments suspense, as long as CBSUSPENSE is on.
TEST_P(Matrix, HonouredWithoutARowGoesToTheSuspenseAccountOfTheLedgersSide)
{
    int result = 0;
    EXPECT_EQ(account("BANK", 'H', 'R', &result), "1210-RECSUSP") << "a sales letter: receipts suspense";
    EXPECT_EQ(result, -1);
    EXPECT_EQ(account("BANK", 'H', 'P', &result), "1220-PAYSUSP") << "a purchase letter: payments suspense";
    EXPECT_EQ(result, -1);

    testco::set_key("CBSUSPENSE", "NO");
    fresh();
    EXPECT_EQ(account("BANK", 'H', 'R'), "1200-BANK") << "without suspense posting the bank's own account";
}

// The state's case matters, 'D' giving 1400-DISHON and 'd' 1600-DISCOUNT. 'C' and 'N' have no
// default account, and still answer -1 with a blank.
TEST_P(Matrix, DefaultsPerStateWithoutARow)
{
    const struct {
        char state;
        const char *account;
    } cases[] = {{'P', "1300-PRESENTED"}, {'D', "1400-DISHON"}, {'L', "1500-LOAN"}, {'d', "1600-DISCOUNT"}, {'C', ""},
                 {'N', ""}};
    for (const auto &c : cases) {
        int result = 0;
        EXPECT_EQ(account("NONE", c.state, 'R', &result), c.account) << c.state;
        EXPECT_EQ(result, -1) << c.state << ": no row is never an error";
    }
}

TEST_P(Matrix, ARowsCellAsCodeAsWordOrBlank)
{
    int result = 0;
    EXPECT_EQ(account("BILL", 'A', 'R', &result), "4000-PLAIN") << "a plain code is returned unchanged";
    EXPECT_EQ(result, -1);
    EXPECT_EQ(account("BILL", 'L', 'R', &result), "1500-LOAN") << "an account word names the bank's account";
    EXPECT_EQ(result, -1);
    // The cell's word names payments suspense, and it holds even though the ledger asked for is
    // 'R'.
    EXPECT_EQ(account("BILL", 'd', 'R', &result), "1220-PAYSUSP");
    // Without a row state 'P' would give 1300-PRESENTED; an existing row with an empty cell
    // overrides that and answers 0.
    EXPECT_EQ(account("BILL", 'P', 'R', &result), "") << "a blank cell: no account, whatever the default";
    EXPECT_EQ(result, 0);
}

// Failure has to show in four places: return 0, a cleared account, a negative error code and the
// word itself in the run log.
TEST_P(Matrix, AWordThatResolvesToNoAccountIsAnErrorNotAnAccount)
{
    // Bank B9 has no system key: the word "BANK LOAN" cannot be resolved.
    const long log_from = testco::run_log_size();
    char out[LETTER_ACCOUNT_SIZE] = "x";
    EXPECT_EQ(CmMatrixAccounts("GONE", 'A', 'R', "", "", "", "B9", out), 0);
    EXPECT_STREQ(out, "") << "the word is not posted as if it were an account";
    EXPECT_LT(*Geterrcode(), 0);
    EXPECT_NE(testco::run_log_since(log_from).find("BANK LOAN"), std::string::npos) << testco::run_log_since(log_from);
}

// A row decides by its dishonour account: BILL in state 'A' has one and can be dishonoured, 'P'
// has none and cannot. Without a row, 'A' and 'H' can be dishonoured, while 'P' and 'D' cannot.
TEST_P(Matrix, DishonourQuestions)
{
    int result = 0;
    EXPECT_EQ(account("BILL", 'A', 'R', &result, true), "1400-DISHON");
    EXPECT_EQ(result, -1);
    EXPECT_EQ(account("BILL", 'P', 'R', &result, true), "");
    EXPECT_EQ(result, 0);
    EXPECT_EQ(account("NONE", 'H', 'R', &result, true), "1400-DISHON") << "no row: 'H' as 'D'";
    EXPECT_EQ(result, -1);
    EXPECT_EQ(account("NONE", 'P', 'R', &result, true), "");
    EXPECT_EQ(result, 0);

    const struct {
        const char *pay_type;
        char state;
        int can;
    } cases[] = {{"BILL", 'A', -1}, {"BILL", 'P', 0}, {"NONE", 'A', -1}, {"NONE", 'H', -1}, {"NONE", 'P', 0},
                 {"NONE", 'D', 0}};
    for (const auto &c : cases) EXPECT_EQ(CmMatrixCanDishonour(c.pay_type, c.state), c.can) << c.pay_type << c.state;

    // Only the row's 'C' gives COP; an empty cell and a missing row both fall back to INV.
    EXPECT_STREQ(CmMatrixDishonourItemKind("BILL", 'A'), "COP");
    EXPECT_STREQ(CmMatrixDishonourItemKind("BILL", 'L'), "INV");
    EXPECT_STREQ(CmMatrixDishonourItemKind("NONE", 'A'), "INV");
    EXPECT_EQ(CmMatrixFlagOff("BILL", 'P'), 0) << "'n': the change is not posted";
    // An empty flag counts the same as no row at all; only the 'n' above turns the posting off.
    EXPECT_EQ(CmMatrixFlagOff("BILL", 'A'), -1);
    EXPECT_EQ(CmMatrixFlagOff("NONE", 'A'), -1);
}

TEST_P(Matrix, ABankWithoutItsKeyIsSaidOnceAndLeavesNoTableOpen)
{
    scr_reset();
    // The key press is queued beforehand, so the pop-up about the missing key is answered without
    // a user.
    scr_script_push("RETURN");
    char out[LETTER_ACCOUNT_SIZE] = "x";
    EXPECT_EQ(CmBankAccount("B9", 'P', out), 0);
    EXPECT_STREQ(out, "");
    EXPECT_GE(scr_log_find("CBBANKB9", 0), 0) << "the pop-up names the key";
    // The second search starts one past the first hit, so finding nothing proves that the message
    // came once.
    EXPECT_LT(scr_log_find("CBBANKB9", scr_log_find("CBBANKB9", 0) + 1), 0) << "once";
    // The bank table was not left open: an exclusive open succeeds.
    const int h = dbi_open(testco::table_path(TABLE_CBBANK).c_str(), 2, 0, 1);
    EXPECT_GE(h, 0);
    if (h >= 0) dbi_close(h, 0);

    EXPECT_EQ(CmBankAccount("B1", 'X', out), 1);
    EXPECT_STREQ(out, "1210-RECSUSP");
    EXPECT_EQ(CmBankAccount("B1", 'Q', out), 0) << "an unknown letter gives no account";
}

// B1 has its own currency, B2 has a bank row without one, and B7 has no key at all. The last two
// both end in the base currency, and only the return code, -1 against 0, tells them apart.
TEST_P(Matrix, TheBanksCurrencyOrTheBaseCurrency)
{
    testco::seed_rows("[sysdir.m]\nkey_name,key_value\nBASECURR,GBP\nCBBANKB2,BANK2\n\n[cbbank.m]\nbank_account\nBANK2\n");
    fresh();
    char currency[4] = "";
    EXPECT_EQ(CmBankCurrency("B1", currency), -1);
    EXPECT_STREQ(currency, "USD");
    EXPECT_EQ(CmBankCurrency("B2", currency), -1);
    EXPECT_STREQ(currency, "GBP") << "a bank without a currency is in the base currency";
    scr_script_push("RETURN");
    EXPECT_EQ(CmBankCurrency("B7", currency), 0);
    EXPECT_STREQ(currency, "GBP");
}

// Instantiates the parameterised tests above, which would otherwise not be run.
ORDFEED_ON_BOTH_BACKENDS(Matrix);

} // namespace
