// VAT rounding rules: VAT rounded to a coin larger than the currency's
// smallest unit, in a fixed direction, on either the base or the
// transaction amount, the other amount following from it.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "currency.h"
#include "cbbrowse.h"
#include "cwin.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "korel.h"
#include "predicates.h"
#include "tables.h"
#include "vatrecs.h"
#include "vat.h"
#include "vatreg.h"

namespace {

using fieldtext::blank;

// The failure mode picks the outcome: VAT_POPUP shows the message, VAT_ABORT hands it to aborterr,
// and another value such as VAT_SILENT leaves only the caller's return code to tell.
void report(int failure, const char *id, const char *argument)
{
    if (failure == VAT_POPUP) {
        fpopmsg(id, argument);
    } else if (failure == VAT_ABORT) {
        aborterr(fmsg(id, argument, static_cast<const char *>(nullptr)));
    }
}

// The process-wide conversion, when one is prepared (dual-currency work).
CurrConversion *dual_conversion()
{
    // A null result sends the callers to the plain rate, so a shared conversion with either
    // currency still blank is not used.
    if (!IsDa0659Installed()) return nullptr;
    CurrConversion *conv = CurrSharedConversion();
    if (blank(conv->source_currency) || blank(conv->target_currency)) return nullptr;
    return conv;
}

// Rounds the magnitude of x to the unit by the method; false for a method
// that is none of the four.
bool round_to_unit(double *x, double unit, char method)
{
    // The sign comes off first so that ceil and floor act on the magnitude: with unit 0.05 and
    // method '0', 1.02 becomes 1.05 and -1.02 becomes -1.05.
    const bool negative = *x < 0;
    double v = (negative ? -*x : *x) / unit;
    // The quotient of two decimal amounts lands a hair off a whole number
    // (0.1 / 0.05 is 2.0000000000000004): settle it before rounding a way.
    v = voskround(v, 9);
    // '0' rounds up, '1' down, '2' to nearest with halves up, '3' to nearest with halves down. For
    // 1.025 at unit 0.05 the quotient is 20.5, so '2' gives 1.05 and '3' gives 1.00.
    switch (method) {
    case '0': v = std::ceil(v); break;
    case '1': v = std::floor(v); break;
    case '2': v = std::floor(v + 0.5); break;
    case '3': v = std::ceil(v - 0.5); break;
    default: return false;
    }
    v *= unit;
    *x = negative ? -v : v;
    return true;
}

// The base is taken from the unrounded transaction amount, before that is rounded in place, so one
// rounding does not feed the other. The rate must not be zero here.
void plain_rounding(double *tran, double *base, double rate, int base_decimals, int tran_decimals)
{
    CurrConversion *conv = dual_conversion();
    *base = conv ? CurrConvert(*tran, conv, -5) : *tran / rate;
    *tran = voskround(*tran, tran_decimals);
    *base = voskround(*base, base_decimals);
}

} // namespace

extern "C" {

// A null record asks only whether the rule exists. A blank code accepted through blank_ok answers
// 1 without touching the record, so a caller that reads it afterwards must have cleared it.
int CeRoundRuleRead(const char *code, CerruleRec *record, int failure, int blank_ok)
{
    if (blank(code)) {
        if (blank_ok) return 1;
        report(failure, "blank_round_rule", nullptr);
        return 0;
    }
    char key[FILE_KEY_LEN + 1];
    CerruleRecKey1(key, code);
    const bool found = record ? FileRead(TABLE_CERRULE, 1, 'D', 1, key, 0, record, 0) != 0
                              : FileFindKey(TABLE_CERRULE, 1, 'D', 1, key) != 0;
    if (found) return 1;
    report(failure, "invalid_round_rule", code);
    return 0;
}

// Both lookups run with VAT_SILENT, so an invalid VAT code and an unknown rule come back alike as
// 0.
int VatCodeRoundRule(const char *vatcode, CerruleRec *record, int blank_ok)
{
    CevatRec vat{};
    CevatX x{};
    if (!CeValidateVatCode(vatcode, &vat, VAT_SILENT, 0, "", &x)) return 0;
    // The code names its rule by number; 0 is no rule.
    char rule[16] = "";
    if (x.round_rule != 0) std::snprintf(rule, sizeof rule, "%d", x.round_rule);
    return CeRoundRuleRead(rule, record, VAT_SILENT, blank_ok);
}

// On entry only the transaction amount counts; the base is an output, derived again from it. The
// method says which of the two is rounded to the rule's unit.
void VatApplyRoundRule(double *tran, double *base, const char *rule, double rate, int base_decimals,
                       int tran_decimals, const char *method, const char *currency)
{
    // A rate of 1 stands in for a blank currency or a zero rate, which keeps the divisions below
    // defined.
    const double r = blank(currency) || rate == 0.0 ? 1.0 : rate;
    CerruleRec rec;
    std::memset(&rec, 0, sizeof rec);
    const std::string m = fieldtext::trimmed(method ? method : "");
    const bool has_rule = !blank(rule) && CeRoundRuleRead(rule, &rec, VAT_SILENT, 0);
    if (!has_rule || m == "NONE" || IsDa0940Installed()) {
        plain_rounding(tran, base, r, base_decimals, tran_decimals);
        return;
    }
    CurrConversion *conv = dual_conversion();
    double x, unit;
    if (m == "BASE") {
        x = conv ? CurrConvert(*tran, conv, -5) : *tran / r;
        if (x == 0.0) x = *tran;
        unit = rec.smallest_unit;
    } else if (m == "TRANSACTION") {
        x = *tran;
        // With 'T' the unit follows the currency's decimals: 2 decimals give 0.01.
        unit = rec.unit_from_decimals[0] == 'T' ? std::pow(10.0, -tran_decimals) : rec.smallest_unit;
    } else {
        return;
    }
    // The unit is a divisor in round_to_unit, so one that is zero to six places ends here with
    // both amounts unchanged.
    if (voskround(unit, 6) == 0.0) return;
    if (!round_to_unit(&x, unit, rec.round_method[0])) return;
    // The other amount follows from the rounded one. BASE at rate 2, unit 0.05, method '0': 10.03
    // gives base 5.015, rounded up to 5.05, and the transaction amount becomes 10.10.
    if (m == "BASE") {
        double t = conv ? CurrConvertBack(x, conv, tran_decimals) : voskround(x * r, tran_decimals);
        if (conv && t == 0.0) t = x * r;
        *base = voskround(x, base_decimals);
        *tran = voskround(t, tran_decimals);
    } else {
        *base = conv ? CurrConvert(x, conv, base_decimals) : voskround(x / r, base_decimals);
        *tran = voskround(x, tran_decimals);
    }
}

}

// ---- browse ----

namespace {
CerruleRec g_rule_row;
}

extern "C" {

// Returns -1 when a rule is chosen and 0 otherwise. Code and record may each be null; a code
// buffer needs room for four characters.
int CeRoundRuleBrowse(int handle, char *code, CerruleRec *record)
{
    CerruleRec &r = g_rule_row;
    std::memset(&r, 0, sizeof r);
    BrFormat(1, fmsg("c_round_rule", static_cast<const char *>(nullptr)), 'S', 3, 0, r.round_rule, 0);
    BrFormat(2, fmsg("c_description", static_cast<const char *>(nullptr)), 'S', 30, 0, r.description, 0);
    BrFormat(3, fmsg("c_round_method", static_cast<const char *>(nullptr)), 'S', 1, 0, r.round_method, 0);
    BrFormat(4, fmsg("c_smallest_unit", static_cast<const char *>(nullptr)), 'N', 8, 6, &r.smallest_unit, 0);
    BrTitle(fmsg("round_rules", static_cast<const char *>(nullptr)));
    char start[4];
    std::snprintf(start, sizeof start, "%s", code ? code : "");
    const int key = browse(4, handle, start, 3, 1, reinterpret_cast<char *>(&r), sizeof r);
    // Only key 9 is a choice; after another key the caller's code and record stay as they were.
    if (key != 9) return 0;
    if (code) fieldtext::copy(code, 4, r.round_rule, sizeof r.round_rule - 1);
    if (record) *record = r;
    return -1;
}

} // extern "C"
