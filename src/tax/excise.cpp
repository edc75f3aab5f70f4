// Excise codes and the excise of a value; the state-tax amounts of a
// fiscal-document line.
#include "excise.h"

#include <cstdio>
#include <cstring>

#include "cwin.h"
#include "fieldtext.h"
#include "filea.h"
#include "korel.h"
#include "tables.h"

namespace {

bool is_yes(const char *flag) { return flag && (flag[0] == 'Y' || flag[0] == 'y'); }

// Both sides are trimmed first, so a field padded with spaces to its full width still matches the
// same text stored shorter.
bool same_text(const char *a, const char *b) { return fieldtext::trimmed(a) == fieldtext::trimmed(b); }

} // namespace

extern "C" {

// Returns 1 and fills record only when a row is found. A blank code or a failed read returns 0 and
// leaves record untouched. A null record is allowed when only the existence of the code matters.
int CeReadExciseCode(const char *code, CeexcodRec *record, int show)
{
    if (fieldtext::blank(code)) return 0;
    CeexcodRec row;
    std::memset(&row, 0, sizeof row);
    char key[FILE_KEY_LEN + 1];
    // Only the first three characters of code form the key, so a longer or padded field can be
    // passed in as it stands.
    std::snprintf(key, sizeof key, "%.3s", code);
    if (!FileRead(TABLE_CEEXCOD, 1, 'D', 1, key, 0, &row, 0)) {
        if (show) fpopmsg("exc_code_missing", key);
        return 0;
    }
    if (record) *record = row;
    return 1;
}

// An unknown or blank code gives 0.0, the same as a code whose rate is zero, and no message is
// shown. Callers that must tell these apart need CeReadExciseCode.
double CeExciseCodeRate(const char *code)
{
    CeexcodRec row;
    return CeReadExciseCode(code, &row, 0) ? row.rate : 0.0;
}

// The rate is looked up from the excise code on each call; the rate field of the structure is not
// consulted.
double CeExciseTaxAmount(double value, const LineExcise *excise, int decimals)
{
    if (excise->exempt[0] == 'Y') return 0.0;
    const double rate = CeExciseCodeRate(excise->code);
    // At a rate of 10, a value of 110 that includes the excise holds 10 / 110 * 110 = 10, while
    // 110 without it attracts 10 / 100 * 110 = 11.
    return is_yes(excise->included) ? voskround(rate / (100 + rate) * value, decimals)
                                    : voskround(rate / 100 * value, decimals);
}

// Situation '1' yields the state amount only and '4' yields both; with another or a null situation
// both amounts become zero. Every path returns -1, so results are read through the pointers. Only
// the second amount is taken off net_value.
int LpCalcTaxAmount(const char *situation, double state_rate, double second_rate, double *state_amount,
                    double *second_amount, double base, double addition, const char *addition_flag,
                    double *net_value, const char *warehouse, const char *product, double quantity,
                    LpLastValues *last, int decimals)
{
    const char s = situation ? situation[0] : '\0';
    if (s != '1' && s != '4') {
        *state_amount = 0;
        *second_amount = 0;
        return -1;
    }
    if (is_yes(addition_flag)) base += addition;
    *state_amount = voskround(state_rate, 6) == 0 ? 0.0 : voskround(state_rate / 100 * base, decimals);
    if (s == '1' || voskround(second_rate, 6) == 0) {
        *second_amount = 0;
        return -1;
    }
    // A second calculation of the same line first gives back what the last
    // one took off, so the amount comes off the net value once.
    const bool same_line = voskround(*last->net_value, decimals) == voskround(*net_value, decimals) &&
                           voskround(*last->quantity, decimals) == voskround(quantity, decimals) &&
                           same_text(last->warehouse, warehouse) && same_text(last->product, product);
    // The caller must pass second_amount still holding the earlier result. With base 100 and 5
    // percent, the first call turns net 100 into 95 and remembers 95; a repeat with 95 goes back
    // to 100 and then to 95 again.
    if (same_line) *net_value += *second_amount;
    *second_amount = voskround(second_rate / 100 * base, decimals);
    *net_value -= *second_amount;
    *last->net_value = *net_value;
    *last->quantity = quantity;
    fieldtext::copy(last->warehouse, 3, warehouse);
    fieldtext::copy(last->product, 21, product);
    return -1;
}

} // extern "C"
