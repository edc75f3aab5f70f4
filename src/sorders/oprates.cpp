// Exchange rates of order costs and prices: a rate prepared for a pair of
// currencies, period and year (the dual-currency conversion under DA0659,
// the period rate record otherwise), amounts converted with it and
// percentages applied, and the retry prompt the cost checks share.
#include "oprates.h"

#include <cstring>
#include <string>

#include "cwin.h"
#include "fieldtext.h"
#include "filelock.h"
#include "korel.h"
#include "runstate.h"
#include "predicates.h"
#include "syskeys.h"

namespace {

const char *const kNone = nullptr;

int local_decimals() { return std::atoi(GetSysKey("LOCALDEC", "00")); }

// A null or blank currency means the base currency. Both preparations pass each side through here,
// so the test for equal currencies works on trimmed codes.
std::string or_base(const char *currency, const std::string &base)
{
    const std::string c = fieldtext::trimmed(currency ? currency : "", 3);
    return c.empty() ? base : c;
}

std::string date_or_today(const char *date)
{
    if (date && !fieldtext::blank(date)) return date;
    gettime();
    return Getsysdate();
}

std::string missing_rate(const std::string &source, const std::string &target, const char *period, const char *year,
                         const char *type)
{
    return fmsg("missing_exch_rate", source.c_str(), target.c_str(), period ? period : "", year ? year : "",
                type ? type : "", kNone);
}

// A neutral rate, 1 with "*", that leaves a value as it is. It serves equal currencies and the
// first use of the shared cost rate.
PeriodRateRec unit_rate()
{
    PeriodRateRec r;
    std::memset(&r, 0, sizeof r);
    r.rate = 1.0;
    fieldtext::copy(r.oper, "*");
    r.decimals = local_decimals();
    return r;
}

// The rate applied without DA0659: value times or divided by the rate, and
// rounded when asked.
double rate_applied(const PeriodRateRec &r, double value, int reverse, int use_currency_decimals, int rounding,
                    int decimals)
{
    // A stored rate of 0 reads as 1, as the period rate lookup reads it.
    const double rate = r.rate == 0.0 ? 1.0 : r.rate;
    if (rate != 1.0) {
        const bool slash = r.oper[0] == '/';
        // Anything but a leading '/' counts as multiply, and reverse swaps the two. With rate 4
        // and "/", 20 becomes 5 forwards, and 5 becomes 20 again in reverse.
        const bool divide = reverse ? !slash : slash;
        value = divide ? value / rate : value * rate;
    }
    if (rounding) {
        // The record's own decimals need both the caller's flag and OPCURECDEC; otherwise the
        // caller's decimals hold.
        const bool own = use_currency_decimals && IsSysKeyYes("OPCURECDEC", "00");
        value = voskround(value, own ? r.decimals : decimals);
    }
    return value;
}

// Filled on first use: 1 "*" until a preparation puts a rate there.
PeriodRateRec g_cos_rate;
bool g_cos_ready = false;
CurrConversion g_cos_conversion;

PeriodRateRec &cos_rate()
{
    if (!g_cos_ready) {
        g_cos_rate = unit_rate();
        g_cos_ready = true;
    }
    return g_cos_rate;
}

}  // namespace

extern "C" {

// Answers -1 to try again and 0 to give up; the callers loop on -1. The text reaches message_out
// before anything else is decided, so a caller that wants no prompt still gets it.
int OpRetryPrompt(const char *message, int mode, char *message_out)
{
    if (message_out) fieldtext::copy(message_out, 80, message ? message : "");
    // Modes outside 1 to 3 ask nothing and give up at once, as with the 0 that OPStockHistoryCOS
    // passes down.
    if (mode < 1 || mode > 3) return 0;
    // Nobody to answer (an unattended run, or a script that has run out):
    // a prompt that only F9 closes would retry for ever, so give up, logged.
    if (!FileLockCanAsk()) {
        printlog(message ? message : "", kNone);
        return 0;
    }
    const std::string abandon = fieldtext::printed("%-30.30s", fmsg("f1_abandon", kNone));
    const std::string retry = fieldtext::printed("%-30.30s", fmsg("f9_retry", kNone));
    int key = 0;
    if (mode == 1) {
        allowkey(1, 9, 0);
        key = poplist(message, abandon.c_str(), retry.c_str(), kNone);
    } else if (mode == 2) {
        allowkey(9, 0);
        key = poplist(message, retry.c_str(), kNone);
    } else {
        allowkey(13, 0);
        key = poplist(message, fmsg("press_return", kNone), kNone);
    }
    allowkey(0);
    return key == 9 ? -1 : 0;
}

// CurrPrepare leaves its result in the shared conversion, so that block is saved first and put
// back afterwards, unless it is itself the caller's out. With a null out the call only tells
// whether a rate exists. Giving up returns 0 and leaves out as it was.
int OpPrepareConversion(const char *currency, const char *base, const char *document, CurrConversion *out,
                        const char *year, const char *type, const char *period, const char *date, int mode,
                        char *message_out)
{
    CurrConversion *shared = CurrSharedConversion();
    const CurrConversion kept = *shared;
    const std::string b = fieldtext::trimmed(base ? base : "", 3);
    const std::string source = or_base(currency, b), target = or_base(document, b);
    const std::string day = date_or_today(date);
    bool first = true;
    while (CurrPrepare(target.c_str(), source.c_str(), type, year, period, day.c_str(), nullptr, 0, -1) != 0) {
        first = false;
        if (OpRetryPrompt(missing_rate(source, target, period, year, type).c_str(), mode, message_out) != -1) {
            *shared = kept;
            return 0;
        }
    }
    if (first && source == target && source != b) shared->source_decimals = shared->target_decimals;
    if (out && out != shared) *out = *shared;
    if (out != shared) *shared = kept;
    return 1;
}

// Returns 1 when both sides are the same currency and no record is read, -1 when a record was
// found, 0 after giving up; callers test for non-zero. The shared record is saved and restored as
// in OpPrepareConversion.
int OpPreparePeriodRate(const char *currency, const char *base, const char *document, PeriodRateRec *out,
                        const char *year, const char *type, const char *period, const char *date, int mode,
                        char *message_out)
{
    PeriodRateRec *shared = CurrPeriodRate();
    const PeriodRateRec kept = *shared;
    const std::string b = fieldtext::trimmed(base ? base : "", 3);
    const std::string source = or_base(currency, b), target = or_base(document, b);
    int result;
    if (source == target) {
        *shared = unit_rate();
        fieldtext::copy(shared->currency, target.c_str());
        if (target != b) shared->decimals = CurrDecimals(target.c_str());
        result = 1;
    } else {
        const std::string day = date_or_today(date);
        for (;;) {
            if (CeRateForPeriod(source.c_str(), year, target.c_str(), type, period, day.c_str(), nullptr) == 0) {
                // Put right in the record too, since OPStockHistoryCOS copies the rate out without
                // going through rate_applied.
                if (shared->rate == 0.0) shared->rate = 1.0;
                result = -1;
                break;
            }
            if (OpRetryPrompt(missing_rate(source, target, period, year, type).c_str(), mode, message_out) != -1) {
                *shared = kept;
                return 0;
            }
        }
    }
    if (out && out != shared) *out = *shared;
    if (out != shared) *shared = kept;
    return result;
}

// Hands out the shared record itself: what a caller writes there is what a null rate means to
// OpConvertUnitPrice and OpApplyPercent.
PeriodRateRec *OpCosPeriodRate(void) { return &cos_rate(); }
CurrConversion *OpCosConversion(void) { return &g_cos_conversion; }

// Under DA0659 the conversion record does the work and rate and decimals are ignored; otherwise
// the period rate does and conversion is ignored. A null record means the shared cost one.
double OpConvertUnitPrice(const PeriodRateRec *rate, double value, int reverse, int use_currency_decimals,
                          int rounding, int decimals, const CurrConversion *conversion)
{
    if (IsDa0659Installed()) {
        const int code = !rounding ? -1 : use_currency_decimals ? -3 : -2;
        CurrConversion c = conversion ? *conversion : g_cos_conversion;
        return reverse ? CurrConvertBack(value, &c, code) : CurrConvert(value, &c, code);
    }
    return rate_applied(rate ? *rate : cos_rate(), value, reverse, use_currency_decimals, rounding, decimals);
}

// The rate lends only its decimals and is never applied to the value. 200 with 10 percent gives
// 110 * 200 / 100 = 220 when added, 90 * 200 / 100 = 180 when taken off. A percentage of 0 still
// rounds.
double OpApplyPercent(const PeriodRateRec *rate, double value, double percent, int add, int use_currency_decimals,
                      int rounding, int decimals)
{
    if (percent != 0.0) value = (add ? 100.0 + percent : 100.0 - percent) * value / 100.0;
    if (rounding) {
        const PeriodRateRec &r = rate ? *rate : cos_rate();
        const bool own = use_currency_decimals && IsSysKeyYes("OPCURECDEC", "00");
        value = voskround(value, own ? r.decimals : decimals);
    }
    return value;
}

}

namespace {
void reset_state()
{
    g_cos_ready = false;
    std::memset(&g_cos_conversion, 0, sizeof g_cos_conversion);
}
// The initialiser does the work: reset_state is registered when the program starts.
[[maybe_unused]] const int kRunStateKept = RegisterRunState(reset_state);
}  // namespace
