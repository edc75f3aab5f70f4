// The risk amounts of letters' items on both backends, today 15/06/26 and
// payment type PT1 with 3 risk days: the window after the due date, debits
// and credits by mode, the states of SlRiskAmount with and without
// SLSHOWRISK, and an item whose letter is missing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "company_rows.h"
#include "fieldtext.h"
#include "letter_company.h"
#include "riskamount.h"

namespace {

// Letter 000001 is paid by PT1 with 3 risk days. Letter 000002 is paid by PT2, which has no row in
// cmptypex and so no risk days. Number 000009 is left out on purpose for the missing letter.
const char kRows[] = R"(
[cmletts.m]
letter_no,customer_inv,status
000001,CUST1   INV1,CPA
000002,CUST1   INV1,CPA

[cmlettc.m]
key_text,pay_type
000001,PT1
000002,PT2

[cmptypex.m]
key_text,ledger,risk_days
PT1,R,3
)";

// The item points to its letter by a reference of CP and the number. amount is the whole sum and
// open what is unsettled; value is the open sum in base currency, outstanding the one in the
// transaction's.
SlitemRec item(const char *letter, const char *due, double amount, double open)
{
    SlitemRec i{};
    fieldtext::copy(i.account, sizeof i.account, "CUST1");
    fieldtext::copy(i.item_ref, (std::string("CP") + letter).c_str());
    fieldtext::copy(i.due_date, due);
    fieldtext::copy(i.doc_type, "COP");
    i.base_value = i.doc_value = amount;
    i.value = i.outstanding = open;
    return i;
}

class RiskAmounts : public LetterCompany {
protected:
    void SetUp() override
    {
        // Set before the base set-up, so that everything runs on the fixed day the windows are
        // reckoned from.
        setenv("ORDFEED_DATE", "15/06/26", 1);
        LetterCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        testco::seed_rows(kRows);
        // Drops what an earlier test left remembered, so the rows just seeded are read.
        SlRiskAmountForget();
        use({"DA0417"});
    }
    void TearDown() override
    {
        SlRiskAmountForget();
        LetterCompany::TearDown();
        unsetenv("ORDFEED_DATE");
    }
};

TEST_P(RiskAmounts, AnItemCountsUntilTheRiskDaysAfterItsDueDate)
{
    const SlitemRec known = item("000001", "", 0, 0), unknown = item("000009", "", 0, 0);
    EXPECT_EQ(std::string(LetterPayTypeOfItem(&known)), "PT1");
    EXPECT_EQ(std::string(LetterPayTypeOfItem(&unknown)), "") << "no extension row";
    // An item counts while its due date plus the risk days is not before today: 14/06 and 3 days
    // reach 17/06, 11/06 only 14/06. A negative item at risk gives open less amount, -60 + 100 =
    // 40.
    const struct {
        const char *name, *letter, *due;
        double amount, open;
        const char *mode;
        double want;
    } cases[] = {
        {"due yesterday, 3 risk days: in full", "000001", "14/06/26", 100, 100, "y", 100},
        {"due 4 days ago: no longer", "000001", "11/06/26", 100, 100, "y", 0},
        {"a negative item past its risk: its open amount", "000001", "11/06/26", -100, -60, "y", -60},
        {"... but not among debits only", "000001", "11/06/26", -100, -60, "d", 0},
        {"a negative item at risk: what is settled", "000001", "20/06/26", -100, -60, "y", 40},
        {"credits only leave a positive item out", "000001", "20/06/26", 100, 70, "c", 0},
        {"debits only keep it", "000001", "20/06/26", 100, 70, "d", 70},
        {"mode n: nothing", "000001", "20/06/26", 100, 70, "n", 0},
        {"a type without risk days: due today still counts", "000002", "15/06/26", 100, 100, "y", 100},
        {"... due yesterday does not", "000002", "14/06/26", 100, 100, "y", 0},
    };
    for (const auto &c : cases) {
        const SlitemRec i = item(c.letter, c.due, c.amount, c.open);
        EXPECT_DOUBLE_EQ(SlItemRiskAmount(&i, c.mode), c.want) << c.name;
    }
}

TEST_P(RiskAmounts, TheStatesCountInsideOrOutsideTheRiskWindow)
{
    // Due 13/06 with 3 risk days: the window is 14/06 to 16/06.
    const SlitemRec inside = item("000001", "13/06/26", 100, 80);
    // Due after today, so its window has not begun.
    const SlitemRec ahead = item("000001", "20/06/26", 100, 80);
    EXPECT_DOUBLE_EQ(SlRiskAmount(&ahead, "A", 1, "15/06/26", 0), 80);
    EXPECT_DOUBLE_EQ(SlRiskAmount(&inside, "B", 1, "15/06/26", 0), 80) << "without SLSHOWRISK the window is not shown";
    EXPECT_DOUBLE_EQ(SlRiskAmount(&inside, "C", 1, "15/06/26", 0), 0);
    // The last argument opens the window without the key. State C then gives the whole 100, not
    // the open 80.
    EXPECT_DOUBLE_EQ(SlRiskAmount(&inside, "C", 1, "15/06/26", 1), 100) << "forced: state C counts the whole amount";
    testco::set_key("SLSHOWRISK", "YES");
    // The run state is reset so that the changed key is read again.
    ResetRunState();
    EXPECT_DOUBLE_EQ(SlRiskAmount(&inside, "B", 1, "15/06/26", 0), 0) << "inside the window";
    EXPECT_DOUBLE_EQ(SlRiskAmount(&ahead, "B", 1, "15/06/26", 0), 80) << "outside it";
    EXPECT_DOUBLE_EQ(SlRiskAmount(&inside, "C", 1, "15/06/26", 0), 100);
    EXPECT_DOUBLE_EQ(SlRiskAmount(&inside, "X", 1, "15/06/26", 0), 0) << "another state";
    // Only outstanding differs, 30 against a value of 80, so the result shows which of the two was
    // read.
    SlitemRec transaction = ahead;
    transaction.outstanding = 30;
    EXPECT_DOUBLE_EQ(SlRiskAmount(&transaction, "A", 0, "15/06/26", 0), 30) << "the transaction-currency pair";
    const SlitemRec missing = item("000009", "20/06/26", 100, 80);
    // State A would count the open 80; with no letter on file the state passed in is not used.
    EXPECT_DOUBLE_EQ(SlRiskAmount(&missing, "A", 1, "15/06/26", 0), 0) << "a missing letter is state E";
}

} // namespace

ORDFEED_ON_BOTH_BACKENDS(RiskAmounts);
