// The amount of a posting in the currency of the nominal code it goes to,
// and the user id as a key field.
#include <cstdio>
#include <cstring>

#include "currency_services.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "korel.h"
#include "nlpost.h"
#include "nlrecs.h"
#include "predicates.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"

namespace {

using fieldtext::blank;

bool same_currency(const char *a, const char *b) { return fieldtext::same_padded(a, b, 3); }

}  // namespace

extern "C" {

// Returns 0 with *amount_out set, or -1 with it left alone when the currencies cannot be prepared.
int NlConvertEmuAmount(const char *code_currency, const char *transaction_currency, const char *currency_type,
                       const char *year, const char *period, const char *journal_date, double base_amount,
                       double transaction_amount, double *amount_out)
{
    char target[4];
    // A blank code currency counts as the base currency, so the conversion has a target either
    // way.
    std::snprintf(target, sizeof target, "%.3s", blank(code_currency) ? NlBaseCurrency() : code_currency);
    if (CurrPrepare(target, NlBaseCurrency(), currency_type, year, period, journal_date, "", 0, 0) != 0)
        return -1;
    CurrConversion *conv = CurrSharedConversion();
    // A posting already in the target currency keeps its own amount, unrounded; converting back
    // from base could shift it by a rounding difference.
    if (same_currency(target, transaction_currency)) *amount_out = transaction_amount;
    else *amount_out = voskround(CurrConvertBack(base_amount, conv, 0), conv->target_decimals);
    return 0;
}

// Gives -1 when the code is not on file and -2 when the year, currency type, period or journal
// date is blank. Those four are needed only past the two shortcuts, so a posting in the code's own
// currency works without them.
int NlConvertPostingAmount(double *amount_out, double transaction_amount, double base_amount,
                           const char *transaction_currency, const char *code, const char *year,
                           const char *currency_type, const char *period, const char *journal_date,
                           char *code_currency_out)
{
    NlmastRec master;
    std::memset(&master, 0, sizeof master);
    char key[FILE_KEY_LEN + 1];
    NlmastRecKey1(key, code);
    if (!FileReadRow(TABLE_NLMAST, 1, 'D', 1, key, 0, master)) return -1;
    std::snprintf(code_currency_out, 4, "%.3s", master.currency);
    const bool dual = IsDa0659Installed() != 0;
    if (!dual && same_currency(master.currency, transaction_currency)) {
        *amount_out = transaction_amount;
        return 0;
    }
    if (!dual && blank(master.currency)) {
        *amount_out = base_amount;
        return 0;
    }
    if (blank(year) || blank(currency_type) || blank(period) || blank(journal_date)) return -2;
    if (dual)
        return NlConvertEmuAmount(master.currency, transaction_currency, currency_type, year, period,
                                  journal_date, base_amount, transaction_amount, amount_out);
    int found = CeRateForPeriod(NlBaseCurrency(), year, code_currency_out, currency_type, period, journal_date, "");
    if (found != 0 && found != -2) return found - 1;
    const PeriodRateRec *rate = CurrPeriodRate();
    // A zero rate counts as 1, which avoids a division by zero. The operator is applied in reverse
    // because the amount goes from base to the code's currency: with base 100 and rate 1.25, '/'
    // gives 125 and any other operator gives 80.
    const double r = rate->rate == 0.0 ? 1.0 : rate->rate;
    const double amount = rate->oper[0] == '/' ? base_amount * r : base_amount / r;
    *amount_out = voskround(amount, rate->decimals);
    return 0;
}

const char *UserIdKey(void)
{
    // The next call overwrites this one buffer, so a caller that keeps the key must copy it.
    static char key[9];
    fieldtext::pad(key, ch_getuser());
    return key;
}

}  // extern "C"
