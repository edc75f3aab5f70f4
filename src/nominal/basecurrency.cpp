// The decimals of the nominal base currency (NLBASECURR), kept for the run
// until a caller asks for them to be read again.
#include "nlutils.h"

#include <cstdio>

#include "currency_services.h"
#include "runstate.h"
#include "syskeys.h"

namespace {

int decimals = 2;

void forget() { decimals = 2; }
const int registered = RegisterRunState(forget);

}  // namespace

extern "C" {

int NlBaseCurrencyDecimals(int reload)
{
    if (reload != 1) return decimals;
    char currency[8];
    std::snprintf(currency, sizeof currency, "%.3s", GetSysKey("NLBASECURR", "01"));
    const int handle = CeCurrencyHandle(1, 0);
    decimals = CeCurrencyDecimals(handle, currency);
    CeCurrencyHandle(2, 0);
    return decimals;
}

}  // extern "C"
