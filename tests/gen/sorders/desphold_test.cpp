// Despatch hold of a sales order: the order's customer and the customer it
// is invoiced through, held or unreadable, reported by pop-up and on the
// print form; the customers of the last check kept for the next.
#include <gtest/gtest.h>

#include <string>

#include "../core/backend_company.h"
#include "company_rows.h"
#include "cwin.h"
#include "file_text.h"
#include "sorders_services.h"

namespace {

using testco::set_key;

const char *kSeed = R"(
[sysdir.m]
key_name,key_value
SL_INSTAL,YES

[slcust.m]
account,name,invoice_account,despatch_hold
FREE,Free customer,,N
HELD,Held customer,,Y
SELF,Held through itself,SELF,y
VIAHELD,Invoiced through a held one,HELD,N
VIAFREE,Invoiced through a free one,FREE,N
VIAGONE,Invoiced through nobody on file,GONE,Y
)";

class DespatchHold : public BackendCompany {
protected:
    void SetUp() override
    {
        BackendCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_NO_FATAL_FAILURE(testco::seed_rows(kSeed));
    }

    int check(const char *customer, int show = 0, int print = 0, int clear = 1)
    {
        DespHoldContext context;
        EXPECT_EQ(DespHoldOpen(&context, show, print, -1), -1);
        const int result = DespHoldCheck("SO1", customer, &context, clear);
        DespHoldClose(&context);
        return result;
    }
};

TEST_P(DespatchHold, Results)
{
    const struct {
        const char *why;
        const char *customer;
        int result;
    } cases[] = {
        {"not held", "FREE", DESP_HOLD_NONE},
        {"the customer held", "HELD", DESP_HOLD_CUSTOMER},
        {"held and invoiced through itself: 1, not 2", "SELF", DESP_HOLD_CUSTOMER},
        {"the invoice customer held", "VIAHELD", DESP_HOLD_INVOICE},
        {"the invoice customer free", "VIAFREE", DESP_HOLD_NONE},
        {"the customer not on file", "NOBODY", DESP_HOLD_CUSTOMER_UNREAD},
        {"the invoice customer unreadable, though the customer is held", "VIAGONE", DESP_HOLD_INVOICE_UNREAD},
        {"a quote in the code", "O'NEIL' OR '1'='1", DESP_HOLD_CUSTOMER_UNREAD},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(check(c.customer), c.result);
    }
}

// Consecutive checks without clear answer from the customers kept; a
// change on file is seen once the cache is cleared.
TEST_P(DespatchHold, KeptCustomersAnswerTheNextCheck)
{
    EXPECT_EQ(check("VIAFREE"), DESP_HOLD_NONE);
    testco::seed_rows("[slcust.m]\naccount,name,invoice_account,despatch_hold\nFREE,Free customer,,Y\n");
    EXPECT_EQ(check("VIAFREE", 0, 0, 0), DESP_HOLD_NONE);       // FREE not read again
    EXPECT_EQ(check("FREE", 0, 0, 0), DESP_HOLD_NONE);          // taken from the invoice record
    EXPECT_EQ(check("VIAFREE", 0, 0, 1), DESP_HOLD_INVOICE);    // read afresh
}

TEST_P(DespatchHold, FindingsShownAndPrinted)
{
    const long from = testco::file_size(testco::system_log_path());
    scr_log_clear();
    EXPECT_EQ(check("VIAHELD", 1, 1), DESP_HOLD_INVOICE);
    EXPECT_GE(scr_log_find("POPUP inv_despatch_held", 0), 0);
    EXPECT_EQ(check("NOBODY", 1, 1), DESP_HOLD_CUSTOMER_UNREAD);
    EXPECT_GE(scr_log_find("POPUP cant_access_customer", 0), 0);
    EXPECT_EQ(check("HELD", 0, 1), DESP_HOLD_CUSTOMER);
    const std::string log = testco::file_text_since(testco::system_log_path(), from);
    EXPECT_NE(log.find("Order SO1         customer VIAHELD  is invoiced through HELD"), std::string::npos) << log;
    EXPECT_NE(log.find("Order SO1         customer NOBODY   cannot be read"), std::string::npos) << log;
    EXPECT_NE(log.find("Order SO1         customer HELD     is on despatch hold"), std::string::npos) << log;
    EXPECT_EQ(scr_log_find("POPUP desp_despatch_held", 0), -1);   // printed only
}

// Without the sales ledger nothing is read and every check answers 0.
TEST_P(DespatchHold, OffWithoutTheSalesLedger)
{
    set_key("SL_INSTAL", "NO");
    DespHoldContext context;
    EXPECT_EQ(DespHoldOpen(&context, 1, 1, -1), -1);
    EXPECT_EQ(context.opened, 0);
    EXPECT_EQ(DespHoldCheck("SO1", "HELD", &context, 1), DESP_HOLD_NONE);
    DespHoldClose(&context);
}

ORDFEED_ON_BOTH_BACKENDS(DespatchHold);

}  // namespace
