// The audit hooks with duplicate-key auditing on and the screens run
// headless over the stock table: the browses and enquiries of the audit.
#pragma once

#include <cstdlib>
#include <string>

#include "audit_company.h"
#include "cwin.h"

// In the anonymous namespace of its base, as every fixture of these tests.
namespace {

class AuditScreens : public AuditHooks {
protected:
    void SetUp() override
    {
        setenv("ORDFEED_HOME", ORDFEED_SOURCE_DIR, 1);
        ASSERT_NO_FATAL_FAILURE(AuditHooks::SetUp());
        // The stock table's dictionary row is marked: listed for duplicate-key auditing.
        ASSERT_NO_FATAL_FAILURE(testco::set_key("AUDUP", "YES"));
        ResetAuditState();
        ForgetAuditableTables();
        scr_reset();
        scr_script_push("");
        scr_log_clear();
        ASSERT_NO_FATAL_FAILURE(open_stock());
    }
    void TearDown() override
    {
        scr_reset();
        AuditHooks::TearDown();
    }
    static bool logged(const std::string &text, int from = 0) { return scr_log_find(text.c_str(), from) >= 0; }
};

}  // namespace
