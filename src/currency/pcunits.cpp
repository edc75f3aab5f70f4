// Quantities and prices between units of measure: factor arithmetic, the
// factor pair between two units of a product, unit decimals, the despatch
// conversion check and pack multiples.
#include <cmath>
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
#include "pcunits.h"
#include "predicates.h"
#include "syskeys.h"
#include "sysrecs.h"
#include "tables.h"
#include "typedrow.h"
#include "unitrecs.h"

namespace {

// The work area the unit operations share; each call overwrites it.
struct WorkArea {
    StunitdRec from{};
    StunitdRec to{};
    StunitcRow conv{};
    char default_unit[7] = "";
    // Set at the first attempt, successful or not, so the system file is consulted once per run.
    bool default_read = false;
    char description[16] = "";
} g_work;

int g_qty_round_mode = -1;

using fieldtext::blank;

bool is_value_unit(const char *unit) { return unit && _scomp(unit, "*value") == 0; }

// "*CODE" names CODE; any other code is its first six characters.
std::string normalised(const char *unit)
{
    // "*BOX" gives "BOX", while "*value" is kept whole because it marks a value and not a unit. A
    // null unit gives an empty code.
    char code[8];
    if (unit && unit[0] == '*' && !is_value_unit(unit)) std::snprintf(code, sizeof code, "%.5s", unit + 1);
    else std::snprintf(code, sizeof code, "%.6s", unit ? unit : "");
    return code;
}

bool same_unit(const std::string &a, const std::string &b) { return _scomp(a.c_str(), b.c_str()) == 0; }

void set_pair(double *factor, char *oper, double f, char op)
{
    *factor = f;
    oper[0] = op;
    oper[1] = '\0';
}

// "R" takes the reciprocal of the value and is its own inverse, so it stays as it is, like an
// unknown operator.
char inverted(char op) { return op == '*' ? '/' : op == '/' ? '*' : op; }

void six(char *dest, const char *src) { std::snprintf(dest, 7, "%-6.6s", src ? src : ""); }

// Exactly six characters, blanks and terminators alike.
bool same_six(const char *a, const char *b)
{
    // Stricter than same_unit: "BOX" ending after three characters and "BOX" padded with blanks
    // differ at the fourth.
    if (!a) a = "";
    if (!b) b = "";
    for (int i = 0; i < 6; ++i) {
        if (a[i] != b[i]) return false;
        if (!a[i]) return true;   // both ended here
    }
    return true;
}

void put_unit_code(StunitdRec &rec, const std::string &code)
{
    std::snprintf(rec.unit_code, sizeof rec.unit_code, "%s", code.c_str());
}

}  // namespace

extern "C" {

int OpQtyRoundMode(int mode)
{
    // 0 is a pure query and cannot be set as a mode. The starting mode -1 is the one that
    // IsPackMultiple and RoundQtyToMultiple test for.
    if (mode != 0) g_qty_round_mode = mode;
    return g_qty_round_mode;
}

// ---- factor arithmetic ----

double MultiplyByUnitFactor(double value, int decimals, double factor, const char *oper)
{
    // 5 with factor 12 and "*" gives 60. "R" ignores the factor and inverts the value. A zero
    // factor, a missing or an unknown operator gives 0, not the unchanged value.
    const char op = oper ? oper[0] : 0;
    double y = 0.0;
    if (op == '*' && factor != 0.0) y = value * factor;
    else if (op == '/' && factor != 0.0) y = value / factor;
    else if (op == 'R' && value != 0.0) y = 1.0 / value;
    return voskround(y, decimals);
}

double DivideByUnitFactor(double value, int decimals, double factor, const char *oper)
{
    // The counterpart with "*" and "/" exchanged: 60 with factor 12 and "*" gives 5. "R" works the
    // same in both directions.
    const char op = oper ? oper[0] : 0;
    double y = 0.0;
    if (op == '*' && factor != 0.0) y = value / factor;
    else if (op == '/' && factor != 0.0) y = value * factor;
    else if (op == 'R' && value != 0.0) y = 1.0 / value;
    return voskround(y, decimals);
}

double ToStockUnit(double v, int d, double f, const char *o) { return MultiplyByUnitFactor(v, d, f, o); }
double ConvertUnitMultiply(double v, int d, double f, const char *o) { return MultiplyByUnitFactor(v, d, f, o); }
double FromStockUnit(double v, int d, double f, const char *o) { return DivideByUnitFactor(v, d, f, o); }
double ConvertUnitDivide(double v, int d, double f, const char *o) { return DivideByUnitFactor(v, d, f, o); }

// A pair followed by its own inverse changes nothing and is not rounded.
static bool pairs_cancel(double f1, const char *o1, double f2, const char *o2)
{
    const char a = o1 ? o1[0] : 0, b = o2 ? o2[0] : 0;
    return f1 == f2 && ((a == '*' && b == '/') || (a == '/' && b == '*'));
}

double MultiplyByUnitFactors(double value, int decimals, double f1, const char *o1, double f2, const char *o2)
{
    // The result is rounded after each factor, so without this shortcut 1 with "/" 3 and then "*"
    // 3 at two decimals would become 0.33 and then 0.99.
    if (pairs_cancel(f1, o1, f2, o2)) return value;
    return MultiplyByUnitFactor(MultiplyByUnitFactor(value, decimals, f1, o1), decimals, f2, o2);
}

double DivideByUnitFactors(double value, int decimals, double f1, const char *o1, double f2, const char *o2)
{
    if (pairs_cancel(f1, o1, f2, o2)) return value;
    return DivideByUnitFactor(DivideByUnitFactor(value, decimals, f1, o1), decimals, f2, o2);
}

double RebaseByUnitFactors(double value, int decimals, double f1, const char *o1, double f2, const char *o2)
{
    if (pairs_cancel(f1, o1, f2, o2)) return value;
    return MultiplyByUnitFactor(DivideByUnitFactor(value, decimals, f1, o1), decimals, f2, o2);
}

char *InvertUnitOperator(char *oper)
{
    if (oper) oper[0] = inverted(oper[0]);
    return oper;
}

// ---- units of a stock record ----

void DefaultUnitCode(char *unit)
{
    // On a failed open or read the default stays empty and is not looked up again.
    if (!g_work.default_read) {
        g_work.default_read = true;
        g_work.default_unit[0] = '\0';
        int h = -1;
        // The caller's error code is kept across the lookup, so a missing system file does not
        // show up as the caller's own failure.
        const int keep = *Geterrcode();
        AOpen("sysdir.m", "", 0, 0, &h, 0, 0);
        if (h >= 0) {
            char key[FILE_KEY_LEN + 1];
            SysdirRecKey1(key, "STUNITDEF");
            auto &sysrec = *reinterpret_cast<SysdirRec *>(Getsyrec());
            if (AReadRow(h, 1, key, 1, 0, sysrec) >= 0)
                std::snprintf(g_work.default_unit, sizeof g_work.default_unit, "%.6s", sysrec.key_value);
            dbi_close(h, 0);
        }
        Seterrcode(keep);
    }
    std::snprintf(unit, 7, "%.6s", g_work.default_unit);
}

void StockUnitCode(char *unit, const StockRec *stock, int unit_use)
{
    // Use 1 is the selling unit, 2 the purchase unit, and other values the stock unit. An empty
    // choice falls back to the stock unit and then to the system default.
    const char *src = unit_use == 1 ? stock->selling_unit : unit_use == 2 ? stock->purchase_unit : stock->stock_unit;
    std::snprintf(unit, 7, "%.6s", src);
    if (_scomp(unit, "") == 0) std::snprintf(unit, 7, "%.6s", stock->stock_unit);
    if (_scomp(unit, "") == 0) DefaultUnitCode(unit);
}

// Leaves the pair to the stock unit in g_work.conv and returns 1, so the caller must fetch it
// before the next unit call. With a unit_use other than 1 or 2 both units are tried, purchase
// first.
int StockRecordUnitFactor(const StockRec *stock, int unit_use, const char *unit)
{
    double factor = 0.0;
    char op = 0;
    const bool is_purchase = same_six(unit, stock->purchase_unit);
    const bool is_selling = same_six(unit, stock->selling_unit);
    if (unit_use == 1) {
        if (is_selling) factor = stock->selling_factor, op = '*';
    } else if (unit_use == 2) {
        if (is_purchase) factor = stock->purchase_factor, op = '/';
    } else if (is_purchase) {
        factor = stock->purchase_factor, op = '/';
    } else if (is_selling) {
        factor = stock->selling_factor, op = '*';
    }
    // A factor of 1 is treated like none at all, so callers go on to the general conversion table.
    if (!op || factor == 0.0 || factor == 1.0) return 0;
    // Clearing the whole row also sets the break quantities to 0, so none from an earlier
    // conversion reach ConvertUnitQtyChecked.
    std::memset(&g_work.conv, 0, sizeof g_work.conv);
    g_work.conv.factor = factor;
    g_work.conv.method[0] = op;
    return 1;
}

// ---- the pair between two units ----

int ConvertUnitQty(const char *product, char *from_unit, const char *default_unit, const char *to_unit,
                   double *factor, char *oper, double fallback_factor, const char *fallback_oper,
                   const StockRec *stock, int unit_use, int flags)
{
    // A blank from_unit is filled in for the caller, so its buffer needs 7 bytes.
    char fallback_default[7];
    if (!default_unit) {
        DefaultUnitCode(fallback_default);
        default_unit = fallback_default;
    }
    char effective_to[7];
    if (is_value_unit(to_unit)) six(effective_to, default_unit);
    else std::snprintf(effective_to, sizeof effective_to, "%.6s", to_unit ? to_unit : "");
    if (blank(from_unit)) six(from_unit, default_unit);

    const std::string from_code = normalised(from_unit), to_code = normalised(effective_to);
    // The fallback pair is given in the opposite direction; turning "*" into "/" makes it run from
    // from_unit to to_unit.
    const char fallback_op = inverted(fallback_oper ? fallback_oper[0] : 0);
    if (same_unit(from_code, to_code) || is_value_unit(to_unit)) {
        set_pair(factor, oper, 1.0, '*');
        return -1;
    }
    // With a unit still unknown after the defaults, the fallback counts as a valid answer and -1
    // is returned.
    if (blank(from_unit) || blank(to_code.c_str())) {
        set_pair(factor, oper, fallback_factor, fallback_op);
        return -1;
    }
    // The product's own selling and purchase factors take precedence over the general table when
    // the flag and STPRODCONV allow it.
    if ((flags & 2) && stock && IsSysKeyYes("STPRODCONV", "00")) {
        if (same_unit(stock->stock_unit, effective_to) && StockRecordUnitFactor(stock, unit_use, from_unit)) {
            set_pair(factor, oper, g_work.conv.factor, g_work.conv.method[0]);
            return -1;
        }
        // Here the stock unit is the source, while the stock record's pair leads to the stock
        // unit, so the operator is turned round.
        if (same_unit(stock->stock_unit, from_unit) && StockRecordUnitFactor(stock, unit_use, effective_to)) {
            set_pair(factor, oper, g_work.conv.factor, inverted(g_work.conv.method[0]));
            return -1;
        }
    }
    put_unit_code(g_work.from, from_code);
    put_unit_code(g_work.to, to_code);
    char from_decs[2], to_decs[2];
    std::snprintf(from_decs, sizeof from_decs, "%.1s", g_work.from.no_of_decs);
    std::snprintf(to_decs, sizeof to_decs, "%.1s", g_work.to.no_of_decs);
    double converted = 0.0;
    // Converts a quantity of 1 just to get the pair in g_work.conv; the converted figure is not
    // used.
    const int found = StConvertUnitQty(&g_work.from, &g_work.to, from_decs, to_decs, " ", 1.0, &g_work.conv,
                                       product, -1, &converted, 0);
    if (found) {
        set_pair(factor, oper, g_work.conv.factor, g_work.conv.method[0]);
        return found;
    }
    // 0 tells the caller that no conversion was found, but the fallback pair is set all the same.
    set_pair(factor, oper, fallback_factor, fallback_op);
    return 0;
}

// The override text wins, then the unit's own record, then the default. A lookup overwrites
// g_work.to.
int UnitDecimalPlaces(int multiple_units, const char *unit, char *decimals_text, const char *override_text,
                      int default_decimals)
{
    char text[8];
    if (!blank(override_text)) {
        std::snprintf(text, sizeof text, "%.1s", override_text);
    } else if (multiple_units && !is_value_unit(unit) && !blank(normalised(unit).c_str()) &&
               StGetUnitDesc(normalised(unit).c_str(), &g_work.to, "", nullptr, nullptr, nullptr)) {
        int d = std::atoi(g_work.to.no_of_decs);
        std::snprintf(text, sizeof text, "%1d", d);
    } else {
        std::snprintf(text, sizeof text, "%1d", default_decimals);
    }
    std::snprintf(decimals_text, 2, "%.1s", text);
    return std::atoi(text);
}

// Finds the pair from the line unit to the stock unit, the decimals and the break quantities. 0
// means a unit or conversion is missing; 1 is also returned where there is nothing to convert.
int ConvertUnitQtyChecked(const char *product, const StockRec *stock, char *line_unit, char *decimals_text,
                          int unit_use, char *oper, double *factor, int multiple_units, int default_decimals,
                          int report, double *from_to_break, double *to_from_break, int flags, int mode)
{
    std::snprintf(decimals_text, 2, "%1d", default_decimals);
    // Mode -2 keeps the caller's pair unless a conversion is found, and then counts as mode 0.
    // Otherwise the pair starts as 1 and "*", which is what the early returns leave behind.
    if (mode != -2) set_pair(factor, oper, 1.0, '*');
    else mode = 0;
    *from_to_break = 0.0;
    *to_from_break = 0.0;

    const bool have_product = !blank(product);
    std::string line_code = normalised(line_unit);
    const std::string stock_code = stock ? normalised(stock->stock_unit) : std::string();

    if (!multiple_units) {
        if ((flags & 2) && have_product && stock && same_unit(line_code, stock_code) &&
            !blank(stock->qty_decimals))
            std::snprintf(decimals_text, 2, "%.1s", stock->qty_decimals);
        return 1;
    }
    // The unit chosen here is written back to the caller's buffer, and line_code has to be formed
    // again from it.
    if (blank(line_unit) && have_product) {
        if (stock && (flags & 2)) StockUnitCode(line_unit, stock, unit_use);
        else if (stock && !blank(stock->stock_unit)) std::snprintf(line_unit, 7, "%.6s", stock->stock_unit);
        else DefaultUnitCode(line_unit);
        line_code = normalised(line_unit);
    }
    if (blank(line_unit)) return 1;
    if (have_product && stock && blank(stock->stock_unit)) return 1;

    auto missing = [&](const std::string &code) {
        if (report) fpopmsg("missing_unit", code.c_str());
        return 0;
    };
    // Without a stock record there is nothing to convert to, so the unit is just checked and its
    // decimals are taken.
    if (!have_product || !stock) {
        if (!StGetUnitDesc(line_code.c_str(), &g_work.from, "", nullptr, nullptr, nullptr)) return missing(line_code);
        std::snprintf(decimals_text, 2, "%1d", std::atoi(g_work.from.no_of_decs));
        return 1;
    }
    // For the stock unit itself, decimals on the stock record go before those of the unit.
    if (same_unit(line_code, stock_code)) {
        UnitDecimalPlaces(multiple_units, line_unit, decimals_text, stock->qty_decimals, default_decimals);
        return 1;
    }
    if (!StGetUnitDesc(line_code.c_str(), &g_work.from, "", nullptr, nullptr, nullptr)) return missing(line_code);
    std::snprintf(decimals_text, 2, "%1d", std::atoi(g_work.from.no_of_decs));

    int result;
    // A product stocked by value has no unit to convert to, so the pair is 1 and "*".
    if (is_value_unit(stock->stock_unit) || same_unit(line_code, stock_code)) {
        std::memset(&g_work.conv, 0, sizeof g_work.conv);
        g_work.conv.factor = 1.0;
        g_work.conv.method[0] = '*';
        result = 1;
    } else {
        // Flag 1 ignores the decimals of the stock record and leaves the stock unit with its own.
        const char *override_text = (flags & 1) ? "" : stock->qty_decimals;
        if (!StGetUnitDesc(stock_code.c_str(), &g_work.to, override_text, nullptr, nullptr, nullptr))
            return missing(stock_code);
        bool from_stock = false;
        if ((flags & 2) && IsSysKeyYes("STPRODCONV", "00"))
            from_stock = StockRecordUnitFactor(stock, unit_use, line_unit) != 0;
        if (from_stock) {
            result = 1;
        } else {
            char fd[2], td[2];
            std::snprintf(fd, sizeof fd, "%.1s", g_work.from.no_of_decs);
            std::snprintf(td, sizeof td, "%.1s", g_work.to.no_of_decs);
            double converted = 0.0;
            result = StConvertUnitQty(&g_work.from, &g_work.to, fd, td, " ", 1.0, &g_work.conv, product, -1,
                                      &converted, mode);
        }
    }
    // Both ways of getting the conversion end in g_work.conv. When the pair came from the stock
    // record the breaks are 0, which IsWholeMultiple accepts for any quantity.
    if (result) {
        set_pair(factor, oper, g_work.conv.factor, g_work.conv.method[0]);
        *from_to_break = g_work.conv.from_to_to_break;
        *to_from_break = g_work.conv.to_to_from_break;
    }
    return result;
}

const char *UnitDescription(int multiple_units, const char *unit)
{
    // The returned pointer leads into the shared work area, so a caller that keeps the text must
    // copy it before the next call.
    g_work.description[0] = '\0';
    if (!multiple_units || is_value_unit(unit)) return g_work.description;
    if (StGetUnitDesc(normalised(unit).c_str(), &g_work.from, "", nullptr, nullptr, nullptr))
        std::snprintf(g_work.description, sizeof g_work.description, "%s", g_work.from.description);
    return g_work.description;
}

int IsUnitOnFile(int multiple_units, const char *unit)
{
    if (!multiple_units) return 1;
    return StGetUnitDesc(unit, &g_work.from, "", nullptr, nullptr, nullptr) ? 1 : 0;
}

// Looks for the row under from, to and method in that order; a row stored the other way round does
// not count.
int UnitConversionExists(const char *from, const char *to, const char *method)
{
    if (_scomp(from, to) == 0) return 1;
    const int h = StOpenUnitConv();
    if (h < 0) return 0;
    char key[FILE_KEY_LEN + 1];
    StunitcRowKey1(key, from, to, method);
    return ARead(h, 1, key, 1, 0, nullptr, 0) >= 0 ? 1 : 0;
}

// ---- despatch conversion ----

int CheckDespatchConversion(double quantity, double *converted, int *decimals, int quiet, const StockRec *stock)
{
    const int stock_decimals =
        !blank(stock->qty_decimals) ? std::atoi(stock->qty_decimals) : std::atoi(GetSysKey("STQTYDEC", "01"));
    *converted = quantity;
    *decimals = stock_decimals;

    // The steps below overwrite the outputs before the last checks, so a refusal puts back the
    // unconverted quantity and the stock decimals.
    auto refuse = [&]() {
        if (!quiet) fpopmsg("desp_conv_bad");
        *converted = quantity;
        *decimals = stock_decimals;
        return 0;
    };
    char unit[8];
    // A copy, because ConvertUnitQtyChecked may fill in a blank unit and the stock record is not
    // to be changed.
    std::snprintf(unit, sizeof unit, "%.6s", stock->despatch_unit);
    char decimals_text[2] = "", oper[2] = "*";
    double factor = 1.0, from_break = 0.0, to_break = 0.0;
    if (!ConvertUnitQtyChecked(stock->warehouse, stock, unit, decimals_text, 0, oper, &factor, 1, stock_decimals, -1,
                               &from_break, &to_break, 2, 0))
        return refuse();
    *decimals = std::atoi(decimals_text);
    if (!IsWholeMultiple(quantity, to_break)) return refuse();
    *converted = DivideByUnitFactor(quantity, *decimals, factor, oper);
    // "W" warns and "F" refuses when the conversion loses quantity; any other setting accepts the
    // rounded result without a check.
    const char check = GetSysKey("OPCHKDESP", "00")[0];
    if (check != 'W' && check != 'F') return 1;
    // Converts back to see whether rounding lost anything: 10 with factor 3, "*" and no decimals
    // becomes 3 and returns as 9, so it is not exact.
    if (MultiplyByUnitFactor(*converted, stock_decimals, factor, oper) == quantity) return 1;
    if (check == 'F') return refuse();
    // A quiet call cannot ask, so the warning counts as accepted; otherwise key 9 accepts.
    if (quiet) return 1;
    allowkey(1, 9, 0);
    std::string warning = fmsg("desp_conv_warning", 0);
    std::string keys = fmsg("desp_conv_19", 0);
    poplist(warning.c_str(), keys.c_str());
    return *Getgotkey() == 9 ? 1 : 0;
}

// ---- pack multiples ----

int IsWholeMultiple(double quantity, double pack)
{
    if (pack == 0.0) return 1;
    // The small addition lets a quotient such as 2.9999999999 count as 3. For 25 in packs of 10
    // the remainder is about 0.5, far above the limit, and the answer is 0. A pack of 0 means no
    // restriction.
    const double r = quantity / pack + 5e-9;
    const double n = std::trunc(r);
    return voskround(r - n, 9) > 5e-9 ? 0 : 1;
}

int IsPackMultiple(double *quantity, double pack)
{
    // The answer concerns the quantity as passed in: 25 in packs of 10 gives 0 even where the
    // quantity is then cut to 20.
    const int whole = IsWholeMultiple(*quantity, pack);
    if (!whole && IsDa1429OrDa1282() && OpQtyRoundMode(0) == -1) {
        const double n = std::trunc(*quantity / pack + 5e-9);
        *quantity = n * pack;
    }
    return whole;
}

// Returns 0 with the quantity untouched if it is already a multiple, or -1 after changing it. pack
// must not be 0.
int RoundQtyToMultiple(double *quantity, double pack, int decimals)
{
    const double r = *quantity / pack;
    if (r - voskround(r, 0) == 0.0) return 0;
    long n = (long)voskround(r, 0);
    // n starts as the nearest whole number and is corrected in one direction. Packs of 10 turn 24
    // (r 2.4, n 2) into 30 here, and 26 (r 2.6, n 3) into 30 without correction.
    if (!IsDa1282Installed() || OpQtyRoundMode(0) != -1) {
        if (r >= (double)n) n += 1;
    } else {
        // The downward case: 26 gives n 3, which exceeds 2.6 and drops to 2, so the quantity
        // becomes 20.
        if ((double)n > r) n -= 1;
    }
    *quantity = voskround((double)n * pack, decimals);
    return -1;
}

}  // extern "C"

// ---- choosing a unit ----

extern "C" void UnitBrowse(char *unit, UnitChoiceFn on_choice)
{
    StunitdRec work;
    std::memset(&work, 0, sizeof work);
    // The caller's code is placed in the row first, so the browse starts from the unit already
    // entered.
    fieldtext::copy(work.unit_code, sizeof work.unit_code, unit ? unit : "", 6);
    BrFormat(1, fmsg("unit_code", 0), 'S', 7, 0, work.unit_code, 0);
    BrFormat(2, fmsg("description", 0), 'S', 11, 0, work.description, 0);
    BrFormat(3, fmsg("long_description", 0), 'S', 31, 0, work.long_description, 0);
    BrFormat(4, fmsg("no_of_decs", 0), 'S', 1, 0, work.no_of_decs, 0);
    // A separate copy of the start code, since work is also the buffer that browse receives for
    // the rows.
    char start[sizeof work.unit_code + 1];
    std::snprintf(start, sizeof start, "%s", work.unit_code);
    browse(4, FileHandle(TABLE_STUNITD, 1), start, sizeof work.unit_code, 1, reinterpret_cast<char *>(&work),
           sizeof work);
    // Key 9 is the choice; after any other key the caller's unit stays as it was and the handler
    // is not called.
    if (*Getfnkey() != 9) return;
    // A caller's choice handler takes the chosen row instead of the caller's unit.
    if (on_choice) on_choice(reinterpret_cast<char *>(&work));
    else if (unit) std::snprintf(unit, 7, "%-6.6s", work.unit_code);
}
