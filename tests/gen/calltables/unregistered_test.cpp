// A library that calls above it links none of those libraries: this binary
// links the callers without the registrars, so each call ends the run naming
// the library and the function rather than skipping the work.
#include <gtest/gtest.h>

#include "commitupcalls.h"
#include "nominalupcalls.h"
#include "postingupcalls.h"
#include "purchaseupcalls.h"
#include "sordersupcalls.h"
#include "taxupcalls.h"

namespace {

// Makes one call into every kind of unregistered service that the table below lists and expects
// the process to end with exit code 3 and a message naming the service and the function. Each row
// pairs a call with its expected text, and a single loop feeds the rows to a googletest death
// test. The call runs in a child process, so a row that ends its run does not keep the later rows
// from being tried.
TEST(CallTables, AnUnregisteredCallEndsTheRunNamingIt)
{
    struct Case {
        const char *name;
        // A plain function pointer is enough because none of the lambdas below captures anything;
        // one with a capture would not convert to it.
        void (*call)();
        const char *message;
    } cases[] = {
        {"tax to letters", [] { tax_up::LetterState(nullptr); }, "letters service LetterState is not registered"},
        {"tax to nominal", [] { tax_up::IsEmuLine(" EMU"); }, "nominal service IsEmuLine is not registered"},
        {"tax to posting", [] { tax_up::LedgerItemKey("A", "R"); }, "posting service LedgerItemKey is not registered"},
        {"tax to sorders", [] { tax_up::OpAuditDelete(0, 'D'); }, "sorders service OpAuditDelete is not registered"},
        {"tax to browse", [] { tax_up::CeAddressCountryCode(0, "A"); },
         "browse service CeAddressCountryCode is not registered"},
        {"purchase to commit", [] { purchase_up::PrLaterPeriod("0101", "0102"); },
         "commit service PrLaterPeriod is not registered"},
        {"purchase to sorders", [] { purchase_up::DespHoldClose(nullptr); },
         "sorders service DespHoldClose is not registered"},
        {"purchase to nominal", [] { purchase_up::NlCodeHasProjects("X"); },
         "nominal service NlCodeHasProjects is not registered"},
        {"purchase to browse", [] { purchase_up::HyphenateCode(nullptr, nullptr, nullptr, "S"); },
         "browse service HyphenateCode is not registered"},
        {"commit to nominal", [] { commit_up::NlJournalLineNumber(0, 1); },
         "nominal service NlJournalLineNumber is not registered"},
        {"sorders to stock", [] { sorders_up::StStatusCodeQty(nullptr); },
         "stock service StStatusCodeQty is not registered"},
        {"nominal to browse", [] { nominal_up::IsPrRefAssigned("P"); },
         "browse service IsPrRefAssigned is not registered"},
        {"nominal to posting", [] { nominal_up::ReadControlAccounts('S', "", "", "", nullptr, nullptr); },
         "posting service ReadControlAccounts is not registered"},
        {"posting to letters", [] { posting_up::CmLockLetterPosting(); },
         "letters service CmLockLetterPosting is not registered"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The message is matched as a regular expression against what the child writes to stderr,
        // so part of the output is enough. A call that simply returns fails the row too, as the
        // child has then not exited with 3.
        EXPECT_EXIT(c.call(), ::testing::ExitedWithCode(3), c.message);
    }
}

}  // namespace
