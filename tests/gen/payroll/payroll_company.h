// A company per test on each backend with the payroll global settings, and
// the payroll work area emptied around each test; or no company at all.
#ifndef TESTS_GEN_PAYROLL_PAYROLL_COMPANY_H
#define TESTS_GEN_PAYROLL_PAYROLL_COMPANY_H

#include <cstdlib>

#include "../core/backend_company.h"
#include "filelock.h"
#include "payroll.h"
#include "payroll_rows.h"

// Cases with no company: the payroll functions that only compute or ask.
class PayrollScreens : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("ORDFEED_HOME", ORDFEED_SOURCE_DIR, 1);
        scr_reset();
        scr_log_clear();
    }
    void TearDown() override { scr_reset(); }
    static bool popped(const char *text) { return scr_log_find(text, 0) >= 0; }
};

class PayrollCompany : public BackendCompany {
protected:
    void SetUp() override
    {
        BackendCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        setenv("SLEEP", "1", 1);
        PyResetWorkArea();
        pyrows::global();
    }
    void TearDown() override
    {
        PyResetWorkArea();
        while (dbi_in_transaction() > 0) dbi_abortx();
        FileLockSetWaitLimit(0);
        unsetenv("SLEEP");
        unsetenv("ORDFEED_DATE");
        BackendCompany::TearDown();
    }
    static bool popped(const char *text) { return scr_log_find(text, 0) >= 0; }
};

#endif
