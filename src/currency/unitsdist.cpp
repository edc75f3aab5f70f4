// The distribution units of a document: a quantity in each of five units,
// the stocking units in one of each, and the check of the units themselves.
// A missing conversion or unit is printed on the system print form, once per
// unit pair, and never stops the document.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "convunit.h"
#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "korel.h"
#include "korprint.h"
#include "pcunits.h"
#include "predicates.h"
#include "runstate.h"
#include "scopes.h"
#include "tables.h"
#include "unitrecs.h"

namespace {

using fieldtext::blank;
using fieldtext::trimmed;

// What was last reported, so that a run of like documents reports each pair once.
struct Reported {
    std::string stocking;
    std::string second;
    std::string unit[ST_DIST_UNITS];
} g_reported;

void forget_reported() { g_reported = Reported{}; }

[[maybe_unused]] const int kRunStateKept = RegisterRunState(forget_reported);

bool same_unit(const char *a, const char *b) { return trimmed(a, 6) == trimmed(b, 6); }

StunitdRec unit_buffer(const char *code)
{
    StunitdRec r;
    std::memset(&r, 0, sizeof r);
    fieldtext::copy(r.unit_code, code ? code : "", 6);
    return r;
}

// Reports the pair unless this position reported this unit for the same
// stocking unit last time; remembers it either way.
void report_once(std::string &last, const char *order, const char *stock_key, const char *stocking,
                 const char *unit)
{
    if (!(g_reported.stocking == trimmed(stocking, 6) && last == trimmed(unit, 6)))
        StReportMissingConv(order, stock_key, stocking, unit);
    last = trimmed(unit, 6);
}

// Prints one line of the unit-conversion context on the system print form;
// the caller's module and program name it.
template <typename... Fields>
void print_log_line(const char *block, Fields... fields)
{
    KeepStatus keep;
    const std::string module = Get_module(), program = Getc_appid();
    AppContextScope context("st", "st_unit_conv");
    sysopen();
    gettime();
    useprint("sys_form", 0);
    printfld(block, "module", module.c_str(), "program", program.c_str(), "date", Getsysdate(), "time",
             Getsystime(), fields...);
    endprint("sys_form");
    sysclose();
}

// The conversion between two units: the item's own first under DA0326, then
// the standard one. False when there is none.
bool find_conversion(const char *from, const char *to, const char *stock_key, StunitcRow *conv)
{
    if (IsDa0326Installed() && StReadProductUnitConv(stock_key, from, to, " ", conv, StOpenUnitConv())) return true;
    char key[STUNITC_M_KEY1_LEN + 1];
    StunitcRowKey1(key, from, to, " ");
    return FileRead(TABLE_STUNITC, 1, 'D', 1, key, 0, conv, 0) == 1;
}

// How many `base` units one `unit` holds, by a conversion found in either
// direction; a factor that is not above zero gives none (false).
bool units_in_one(const StunitcRow &conv, const char *base, int decimals, double *value)
{
    if (!(conv.factor > 0.0) || (conv.method[0] != '*' && conv.method[0] != '/')) return false;
    const std::string from(conv.from_unit, strnlen(conv.from_unit, sizeof conv.from_unit));
    const bool from_base = same_unit(from.c_str(), base);
    const bool reciprocal = (conv.method[0] == '*') == from_base;
    *value = reciprocal ? voskround(1.0 / conv.factor, decimals) : conv.factor;
    return true;
}

void write_factor(char *out, double value, int precision) { std::snprintf(out, 23, "%-20.*f", precision, value); }

}  // namespace

extern "C" {

void StReportMissingConv(const char *order_number, const char *stock_key, const char *from, const char *to)
{
    print_log_line("missing_conversion", "order_number", order_number ? order_number : "", "product_code",
                   stock_key ? stock_key : "", "from_unit", from ? from : "", "to_unit", to ? to : "");
}

void StDistUnitQuantities(const char *stocking_unit, double quantity, int decimals, const char *stock_key,
                          StDistUnitSet *set, const char *order_number, int keep)
{
    StunitdRec stocking;
    StGetUnitDesc(stocking_unit, &stocking, "", nullptr, nullptr, nullptr);
    char override_text[12];
    std::snprintf(override_text, sizeof override_text, "%d", decimals);
    for (int i = 0; i < ST_DIST_UNITS; ++i) {
        const char *unit = set->unit[i];
        if (blank(unit, sizeof set->unit[i])) continue;
        if (same_unit(unit, stocking_unit)) {
            set->quantity[i] = quantity;
            continue;
        }
        StunitdRec from = unit_buffer(stocking_unit), to = unit_buffer(unit);
        StunitcRow conv;
        double result = 0.0;
        if (StConvertUnitQty(&from, &to, "", override_text, " ", quantity, &conv, stock_key, 'c', &result, 1)) {
            set->quantity[i] = result;
        } else if (!keep) {
            set->quantity[i] = 0.0;
            report_once(g_reported.unit[i], order_number, stock_key, stocking_unit, unit);
        }
    }
    g_reported.stocking = trimmed(stocking_unit, 6);
}

int StDistUnitFactors(const char *stocking_unit, const char *second_unit, const char *stock_key,
                      const char units[ST_DIST_UNITS][7], char factors[ST_DIST_UNITS][23],
                      const char *order_number, char *second_factor, int precision)
{
    StunitdRec stocking, desc;
    if (blank(stocking_unit) || !StGetUnitDesc(stocking_unit, &stocking, "", nullptr, nullptr, nullptr)) return 0;
    const bool with_second = second_unit && !blank(second_unit);
    if (with_second && !StGetUnitDesc(second_unit, &desc, "", nullptr, nullptr, nullptr)) return 0;

    for (int i = 0; i < ST_DIST_UNITS; ++i) {
        const char *unit = units[i];
        factors[i][0] = '\0';
        if (blank(unit, 7)) continue;
        double value = 0.0;
        int decimals = 0;
        StunitcRow conv;
        if (!StGetUnitDesc(unit, &desc, "", nullptr, nullptr, &decimals)) {
            value = 0.0;   // not on file: no conversion to report
        } else if (same_unit(unit, stocking_unit)) {
            value = 1.0;
        } else if (!find_conversion(stocking_unit, unit, stock_key, &conv) ||
                   !units_in_one(conv, stocking_unit, decimals, &value)) {
            value = 0.0;
            report_once(g_reported.unit[i], order_number, stock_key, stocking_unit, unit);
        }
        write_factor(factors[i], value, precision);
    }
    if (with_second && second_factor) {
        // Rounded to the places it is written with: at the units' own places
        // a dozen's share of one each would be 0.
        double value = 1.0;
        StunitcRow conv;
        if (!same_unit(second_unit, stocking_unit) &&
            (!find_conversion(second_unit, stocking_unit, stock_key, &conv) ||
             !units_in_one(conv, second_unit, precision, &value))) {
            value = 0.0;
            report_once(g_reported.second, order_number, stock_key, stocking_unit, second_unit);
        }
        write_factor(second_factor, value, precision);
    }
    g_reported.stocking = trimmed(stocking_unit, 6);
    return -1;
}

void StCheckDistUnits(StDistUnitSet *set, int default_decimals, int flag)
{
    for (int i = 0; i < ST_DIST_UNITS; ++i) {
        char *unit = set->unit[i];
        if (blank(unit, sizeof set->unit[i])) continue;
        StunitdRec desc;
        if (!StGetUnitDesc(unit, &desc, "", nullptr, nullptr, nullptr)) {
            print_log_line("missing_dstrbn_unit", "distribution_unit", unit);
            std::memset(unit, 0, sizeof set->unit[i]);
            continue;
        }
        char current[2];
        std::memcpy(current, set->decimals_text[i], sizeof current);
        current[1] = '\0';
        set->decimals[i] = UnitDecimalPlaces(flag, unit, set->decimals_text[i], current, default_decimals);
    }
}

}  // extern "C"
