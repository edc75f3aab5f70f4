// Core links no library above it: a call up that no library registered ends
// the run naming the library and the function, rather than skipping the work.
#include <gtest/gtest.h>

#include "coreupcalls.h"

namespace {

TEST(CoreUpcalls, AnUnregisteredCallEndsTheRunNamingIt)
{
    struct Case {
        const char *name;
        void (*call)();
        const char *message;
    } cases[] = {
        {"audit", [] { core_up::CreateAuditDictionary("stock"); },
         "audit service CreateAuditDictionary is not registered"},
        {"audit key builder", [] { core_up::KeysCEAUK7(nullptr, nullptr, 'I', 1); },
         "audit service KeysCEAUK7 is not registered"},
        {"tax", [] { core_up::IsEcTradeInUse(); }, "tax service IsEcTradeInUse is not registered"},
        {"currency", [] { core_up::CeCurrencyDecimals(0, "GBP"); },
         "currency service CeCurrencyDecimals is not registered"},
        {"gentables", [] { core_up::ExtractContract("K", 105); },
         "gentables service ExtractContract is not registered"},
        {"stock", [] { core_up::IsStAuditConverted(); }, "stock service IsStAuditConverted is not registered"},
        {"rsl", [] { core_up::rsl_column_kind(0); }, "rsl service rsl_column_kind is not registered"},
        {"sorders", [] { core_up::StockListIsOpen(); }, "sorders service StockListIsOpen is not registered"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(c.call(), ::testing::ExitedWithCode(3), c.message);
    }
}

}  // namespace
