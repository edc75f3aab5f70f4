// Stock audit trail: the layout of the company's audit rows, kept for the run.
#include "stkaudit.h"

#include <string>

#include "syskeys.h"

namespace {
int g_converted = -1;   // not yet asked
}

extern "C" {

int IsStAuditConverted(void)
{
    if (g_converted < 0) {
        std::string value = GetSysKey("STAUDITNT", "10");
        while (!value.empty() && value.back() == ' ') value.pop_back();
        g_converted = value == "CONVERTED" ? 1 : 0;
    }
    return g_converted;
}

void ResetStAuditConverted(void) { g_converted = -1; }

}  // extern "C"
