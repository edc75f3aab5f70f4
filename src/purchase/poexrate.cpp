// Exchange rate of a new purchase order: every header the program creates
// takes its rate from here, before it is written.
#include "poexrate.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "currency_services.h"
#include "defs.h"
#include "fieldtext.h"
#include "korel.h"
#include "porecs.h"
#include "syskeys.h"

namespace {

void copy_trimmed(char *out, const char *value)
{
    fieldtext::copy(out, 32, fieldtext::trimmed(value).c_str());
}

using fieldtext::blank;

}  // namespace

extern "C" {

// Each of the four targets must hold 32 bytes, as copy_trimmed is given no size and relies on that
// length.
void PoLedgerPeriodKeys(char *year, char *type, char *base, char *period)
{
    copy_trimmed(year, GetSysKey("PLYEAR", "10"));
    copy_trimmed(type, GetSysKey("PLCURRTYPE", "10"));
    copy_trimmed(base, GetSysKey("BASECURR", "10"));
    copy_trimmed(period, GetSysKey("PLPERIOD", "10"));
}

// Turns a rate into a divisor. A rate of 1.25 with an operator other than the slash becomes 1 /
// 1.25 = 0.8, and one of 3 becomes 0.333333 after rounding to six places, unless EXCHROUND is NO.
// A zero rate gives 1, which avoids the division.
double PoDivisorRate(double rate, char oper)
{
    if (rate == 0.0) return 1.0;
    if (oper == '/') return rate;
    char setting[32];
    copy_trimmed(setting, GetSysKey("EXCHROUND", "00"));
    return std::strcmp(setting, "NO") == 0 ? 1.0 / rate : voskround(1.0 / rate, 6);
}

// Sets exchange rates as at the system date. With IsDa0659Installed() the result is two rates and
// their operators in x; otherwise it is a single divisor in the header.
void PoSetOrderDates(PoheadRec *header, PoheadX *x)
{
    char year[32], type[32], base[32], period[32];
    PoLedgerPeriodKeys(year, type, base, period);
    gettime();
    if (IsDa0659Installed()) {
        // In this branch a blank order currency is taken as the base currency.
        char currency[4];
        std::snprintf(currency, sizeof currency, "%.3s",
                      blank(header->currency) ? base : header->currency);
        char base3[4];
        std::snprintf(base3, sizeof base3, "%.3s", base);
        if (CurrPrepare(base3, currency, type, year, period, Getsysdate(), "", 0, -1) == 0) {
            const CurrConversion *c = CurrSharedConversion();
            x->exrate1 = c->exchange_rate1;
            x->exrate2 = c->exchange_rate2;
            std::snprintf(x->exop1, sizeof x->exop1, "%.1s", c->operator1);
            std::snprintf(x->exop2, sizeof x->exop2, "%.1s", c->operator2);
        } else {
            // With no conversion to be had the order goes on at a rate of 1; the second rate and
            // the operators stay as the caller set them.
            header->exch_rate = 1.0;
            x->exrate1 = 1.0;
        }
        return;
    }
    if (CeRateForPeriod(base, year, header->currency, type, period, Getsysdate(), "") != 0) {
        header->exch_rate = 1.0;
        return;
    }
    const PeriodRateRec *rate = CurrPeriodRate();
    header->exch_rate = PoDivisorRate(rate->rate, rate->oper[0]);
}

}  // extern "C"
