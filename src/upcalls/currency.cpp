// Currencies, registered with core as the program starts.
#include "coreupcalls.h"
#include "currency.h"

namespace {

const CoreCurrencyCalls calls = {CeCurrencyDecimals};

const struct Register {
    Register() { core_register_currency_calls(&calls); }
} register_currency;

} // namespace
