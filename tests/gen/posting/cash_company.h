// The company of the cash posting's tests, on each backend: sterling with two
// decimals, pound, euro and dollar, and the projects a case installs.
#ifndef TESTS_GEN_POSTING_CASH_COMPANY_H
#define TESTS_GEN_POSTING_CASH_COMPANY_H

#include <initializer_list>
#include <string>

#include "../core/backend_company.h"
#include "company_rows.h"
#include "currency_rows.h"
#include "runstate.h"
#include "syskeys_fake.h"

class CashCompany : public BackendCompany {
protected:
    fakekeys::Projects projects;
    void SetUp() override
    {
        BackendCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        testco::seed_rows(std::string(testco::kSterlingTwoDecimals) + testco::kCurrencyCodes);
        use({});
    }
    // The projects installed from now on, with the run's cached answers and
    // open tables forgotten.
    void use(std::initializer_list<const char *> names)
    {
        projects.install(names);
        ResetRunState();
        FileCloseAllSlots();
    }
};

#endif
