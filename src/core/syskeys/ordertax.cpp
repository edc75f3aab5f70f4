// Taxes, margin and costs of sales-order lines. Two line layouts share one
// calculation of VAT, second tax and net value; they differ in where the
// gross value comes from, how the second tax is taken and whether amounts
// go to the company's minimum unit.
#include "ordertax.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "coreupcalls.h"
#include "cwin.h"
#include "dbihdr.h"
#include "fieldtext.h"
#include "filea.h"
#include "general.h"
#include "korel.h"
#include "predicates.h"
#include "recordkinds.h"
#include "syskeys.h"
#include "tables.h"

// Calls into the libraries above go through their registered tables.
using namespace core_up;

namespace {

using fieldtext::blank;

bool is_yes(const char *flag) { return flag && (flag[0] == 'Y' || flag[0] == 'y'); }

bool fiscal_mode() { return LegalPaperMode() != 0; }

// Under fiscal documents with LPGROSCALC the tax base is recomputed from
// the line's quantities and multiplier.
bool gross_recalculated() { return fiscal_mode() && IsSysKeyYes("LPGROSCALC", "00"); }

bool india() { return IsLegalPaperIndia() != 0; }

// The letter case matters: a lower-case 'b' in the kind, a capital 'B' in the flag.
bool back_to_back(const OpdetRec *line) { return line->line_kind[0] == 'b' || line->b2b_flag[0] == 'B'; }

// Without an item the result is 0, which also makes a second tax by quantity 0.
double number_in_pack(const OpdetX *item) { return item ? std::atof(item->number_in_pack) : 0; }

// The tax amounts of one line, whichever layout it came from.
struct TaxFields {
    double *net_value;
    double *vat_amount;
    // Read by vat_and_net, so it must be set beforehand. The other numbers are results, and
    // second_rate is written only when there is a second tax code.
    double *vat_rate;
    double *second_amount;
    double *second_rate;
    const char *vat_inclusive;
    const char *vat_code;
    const char *second_code;
    double excise_amount;   // deducted in the India mode
    const char *order;      // minimum-unit rounding by this order; null: none
};

// How the second tax is taken when neither prices nor the rule by
// quantity say otherwise.
enum SecondRule { kOnNetOrValue, kOnVatAmount };

// by_quantity takes precedence over rule, and quantity_times_factor counts only when it is set.
struct SecondTax {
    bool by_quantity;
    double quantity_times_factor;
    SecondRule rule;
};

double to_min_unit(const TaxFields &f, double amount)
{
    if (!f.order) return amount;
    // The order number is copied out as a terminated string of at most 10 characters, since
    // RoundToMinimumUnit trims it and compares it with the last order to decide on rounding.
    char order[11];
    fieldtext::copy(order, sizeof order, f.order, 10);
    return RoundToMinimumUnit(amount, TABLE_OPHEAD, order);
}

// VAT, second tax and net value of x.
void vat_and_net(const TaxFields &f, double x, int d, const SecondTax &second_rule)
{
    const bool second = !blank(f.second_code);
    const bool inclusive = f.vat_inclusive[0] == 'Y';
    const bool gross = gross_recalculated();
    const double rate = *f.vat_rate;
    double net = x;
    double second_rate = 0;
    if (second) {
        second_rate = VatRateOfCode(nullptr, f.second_code);
        *f.second_rate = second_rate;
        // Both included taxes come out in one step, as both were charged on the same net: 115 at
        // 10% and 5% gives 115 - 15 = 100. Taking them out one after the other would give another
        // figure.
        net = x - voskround((rate + second_rate) / (100 + rate + second_rate) * x, d);
    }
    if (inclusive) {
        // With a second tax the VAT is taken on the net found above, 10% of 100 = 10. Without one
        // it is extracted from x: 121 at 21% holds 21.
        const double vat = second ? voskround(rate / 100 * net, d) : voskround(rate / (100 + rate) * x, d);
        *f.vat_amount = to_min_unit(f, vat);
        if (gross)
            *f.net_value = net - *f.vat_amount;
        else if (!second)
            *f.net_value = x - *f.vat_amount - (india() ? f.excise_amount : 0);
        else
            *f.net_value = net;
    } else {
        // x is before tax here and becomes the net value, less excise. With a recomputed gross the
        // line's own net value stays as it was.
        if (!gross) *f.net_value = x - (india() ? f.excise_amount : 0);
        *f.vat_amount = to_min_unit(f, voskround(rate / 100 * x, d));
    }
    if (second) {
        // The VAT amount must already be final here, minimum-unit rounding included, because one
        // rule takes the second tax on it: 10% on a VAT of 21 is 2.10.
        double amount;
        if (second_rule.by_quantity)
            amount = voskround(second_rate / 100 * second_rule.quantity_times_factor, d);
        else if (second_rule.rule == kOnVatAmount)
            amount = voskround(second_rate / 100 * *f.vat_amount, d);
        else
            amount = voskround(second_rate / 100 * (inclusive ? net : x), d);
        *f.second_amount = to_min_unit(f, amount);
        // The inclusive branch with a second tax set the net value without deducting excise, so it
        // comes off here; prices without tax had it deducted already.
        if (india() && inclusive) *f.net_value -= f.excise_amount;
    }
}

// Under fiscal documents a line whose situation is not "1" bears no VAT.
bool vat_free(const char *situation) { return fiscal_mode() && (!situation || situation[0] != '1'); }

// The gross value an order line's quantities give, chosen by the header's
// gross-calculation flags.
double order_line_gross(const OpdetRec *line, const OpheadlRec *fiscal_header)
{
    // Bit 2 wins over bit 1, and bit 1 over bit 4: flags 3 use qty_ou, flags 5 qty_ou_2. Without a
    // header or any of these bits qty_ou is used.
    const int flags = fiscal_header ? fiscal_header->gross_flags : 0;
    double quantity = line->qty_ou;
    if (flags & 2)
        quantity = line->qty_ou;
    else if (flags & 1)
        quantity = line->qty_ou_2;
    else if (flags & 4)
        quantity = line->qty_ou_3;
    return quantity * line->price_multiplier;
}

// The quantity the second tax by quantity is taken on: the last of the
// three that is above 0.
double second_tax_quantity(const OpdetRec *line)
{
    // Zero and negative quantities are passed over, but the final fallback is returned whatever
    // its value.
    if (line->qty_3 > 0) return line->qty_3;
    if (line->qty_2 > 0) return line->qty_2;
    return line->quantity;
}

// The state-tax base: x, or x at the rate of the order's delivery state
// when the fiscal header asks for it.
double state_tax_base(double x, const OpheadlRec *fiscal_header)
{
    // The header is used unchecked; LegalPaperLineTaxes returns before this call when it has none.
    if (std::toupper((unsigned char)fiscal_header->state_rate_flag[0]) != 'Y') return x;
    CestateRec state;
    std::memset(&state, 0, sizeof state);
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%.2s", fiscal_header->del_state);
    if (!LpReadRec(1, 0, key, 0, &state, LP_STATE))
        fpopmsg("invalid_icms_value", key);
    // The rate is a percentage: 200 at a state rate of 12 gives a base of 24.
    return state.state_rate / 100 * x;
}

// Copies the item's excise data into the form the excise functions take. Without an item
// everything is zero or empty, and base_value stays 0 in either case.
LineExcise excise_of(const OpdetX *item)
{
    LineExcise e;
    std::memset(&e, 0, sizeof e);
    if (!item) return e;
    fieldtext::copy(e.code, item->excise_code);
    fieldtext::copy(e.included, item->excise_included);
    fieldtext::copy(e.exempt, item->excise_exempt);
    fieldtext::copy(e.number_in_pack, item->number_in_pack);
    e.amount = item->excise_amount;
    e.rate = item->excise_rate;
    return e;
}

// Sum of VAT and second tax on x, each rounded by itself before adding. Without included tax both
// are taken on x: 200 at 10% and 5% gives 20 + 10. With included tax base must be the net amount,
// and a second_rate of 0 drops the second part.
double tax_of_value(double x, int d, double rate, double second_rate, bool second, bool inclusive, double base)
{
    if (!inclusive) return voskround(rate / 100 * x, d) + voskround(second_rate / 100 * x, d);
    const double vat = second ? voskround(rate / 100 * base, d) : voskround(rate / (100 + rate) * x, d);
    return vat + voskround(second_rate / 100 * base, d);
}

// x less the VAT and second tax it includes at the line's stored rates.
double net_of_both_rates(double x, double rate, double second_rate, int d)
{
    // For example 115 at stored rates of 10 and 5 leaves 100.
    return x - voskround((rate + second_rate) / (100 + rate + second_rate) * x, d);
}

} // namespace

extern "C" {

// Recalculates an order line in place: first VAT, second tax and net value, then in fiscal mode
// the state taxes, which build on the VAT amount just stored. With IsDa0263Installed the line
// keeps the amounts it has.
void LegalPaperLineTaxes(double value, OpdetRec *line, int decimals, OpdetlRec *fiscal_line,
                         const OpheadlRec *fiscal_header, const OpdetX *item)
{
    if (IsDa0263Installed()) return;
    line->vat_rate = VatRateOfCode(nullptr, line->vat_code);
    double x = value;
    // The recomputed gross replaces the value passed in for the state-tax base as well.
    if (gross_recalculated()) x = order_line_gross(line, fiscal_header);
    // The packed line's amounts lie at any address: the calculation works on
    // aligned copies, stored back by name.
    double net = line->net_value, vat = line->vat_amount, vat_rate = line->vat_rate;
    double second = line->second_tax_amount, second_rate = line->second_tax_rate;
    TaxFields f = {&net, &vat, &vat_rate, &second, &second_rate, line->vat_inclusive, line->vat_code,
                   line->second_tax_code, item ? item->excise_amount : 0, line->order_no};
    // In fiscal mode a missing fiscal line counts as free of VAT. Both tax amounts become 0, while
    // the net value and the second rate stay as they were.
    if (vat_free(fiscal_line ? fiscal_line->tax_situation : nullptr)) {
        vat = 0;
        second = 0;
    } else {
        // The second tax by quantity is a percentage of quantity times pack number, so it is 0
        // without an item.
        const SecondTax rule = {IsDa0483Installed() != 0,
                                second_tax_quantity(line) * number_in_pack(item),
                                IsDa0691Installed() ? kOnVatAmount : kOnNetOrValue};
        vat_and_net(f, x, decimals, rule);
    }
    line->net_value = net;
    line->vat_amount = vat;
    line->vat_rate = vat_rate;
    line->second_tax_amount = second;
    line->second_tax_rate = second_rate;
    // The stores above come first so that lines without fiscal data still get their results.
    if (!fiscal_mode() || !fiscal_line || !fiscal_header) return;
    double last_net = fiscal_line->last_net_value, last_quantity = fiscal_line->last_quantity;
    double state_tax = fiscal_line->state_tax_amount, fiscal_second = fiscal_line->second_tax_amount;
    // The warehouse and product point straight into the fiscal line, while the two numbers go
    // through the copies and are stored back after the call.
    LpLastValues last = {&last_net, fiscal_line->last_warehouse, fiscal_line->last_product, &last_quantity};
    char warehouse[3], product[21];
    fieldtext::copy(warehouse, line->warehouse);
    fieldtext::copy(product, line->product);
    LpCalcTaxAmount(fiscal_line->tax_situation, fiscal_header->state_tax_rate, fiscal_header->subst_tax_rate,
                    &state_tax, &fiscal_second, state_tax_base(x, fiscal_header), line->vat_amount,
                    fiscal_header->add_to_base, &net, warehouse, product, line->net_price, &last, decimals);
    fiscal_line->last_net_value = last_net;
    fiscal_line->last_quantity = last_quantity;
    fiscal_line->state_tax_amount = state_tax;
    fiscal_line->second_tax_amount = fiscal_second;
    // Stored a second time because LpCalcTaxAmount received the address of net and may have
    // changed it.
    line->net_value = net;
}

// Same calculation for the layout whose amounts are reached through pointers, so results land in
// the caller's fields directly. Excise is worked out here instead of being taken from the item,
// and no amount goes to the minimum unit.
void LegalPaperDocLineTaxes(double value, DocTaxLine *line, int decimals, LineExcise *excise)
{
    if (IsDa0263Installed()) return;
    *line->vat_rate = VatRateOfCode(nullptr, line->vat_code);
    double x = value;
    double excise_amount = 0;
    if (india() && excise) {
        // The excise base is the net value as it stood on entry, so this must run before
        // vat_and_net overwrites it.
        excise->base_value = *line->net_value;
        excise->rate = CeExciseCodeRate(excise->code);
        ExciseOnValue(excise, excise->base_value, decimals);
        excise_amount = excise->amount;
        // Excise not in the price is added so that VAT is charged on it too; vat_and_net takes it
        // off the net again. With 100, excise 10 and 20% VAT on top, x is 110, VAT 22 and net 100.
        if (excise->included[0] != 'Y') x += excise->amount;
    }
    // This replaces x entirely, including any excise added above. A quantity that rounds to 0 at
    // six decimals selects price_2.
    if (gross_recalculated())
        x = (voskround(*line->quantity, 6) != 0 ? *line->price_1 : *line->price_2) * *line->multiplier;
    if (vat_free(line->situation)) {
        *line->vat_amount = 0;
        *line->second_amount = 0;
    } else {
        // The null order switches minimum-unit rounding off.
        TaxFields f = {line->net_value,    line->vat_amount, line->vat_rate,    line->second_amount,
                       line->second_rate,  line->vat_inclusive, line->vat_code, line->second_code,
                       excise_amount,      nullptr};
        const double factor = excise ? std::atof(excise->number_in_pack) : 0;
        const SecondTax rule = {IsDa0483Installed() != 0, factor * *line->quantity, kOnNetOrValue};
        vat_and_net(f, x, decimals, rule);
    }
    if (!fiscal_mode()) return;
    // The state tax is based on x itself; the delivery state's rate used for order lines plays no
    // part.
    LpCalcTaxAmount(line->situation, line->state_rate, line->substitution_rate, line->state_amount,
                    line->substitution_amount, x, *line->vat_amount, line->add_to_base, line->net_value,
                    line->warehouse, line->product, line->amount, &line->last, decimals);
}

// Works out the tax for a value without changing the line. With IsDa0263Installed, or in fiscal
// mode, the answer comes from the amounts stored on the line and not from value.
double OrderLineTaxOfValue(double value, const OpdetRec *line, int decimals, const OpdetX *item)
{
    // Only the order is filled in, since to_min_unit looks at nothing else.
    TaxFields f = {};
    f.order = line->order_no;
    if (IsDa0263Installed()) return to_min_unit(f, line->vat_amount + line->second_tax_amount);
    const double rate = VatRateOfCode(nullptr, line->vat_code);
    double x = value;
    CeexcodRec code;
    // Excise is added to the taxed value only if it is not already in the price and neither the
    // item nor the code is exempt. The code record is filled by the read, so that test must come
    // before its fields are used.
    if (india() && item && CeReadExciseCode(item->excise_code, &code, 0) && code.disc_exempt[0] != 'Y' &&
        item->excise_included[0] == 'N' && item->excise_exempt[0] != 'Y')
        x += voskround(code.rate / 100 * x, decimals);
    const bool second = !blank(line->second_tax_code);
    const double second_rate = second ? VatRateOfCode(nullptr, line->second_tax_code) : 0;
    // The net is found with the rates stored on the line, while the tax on it uses the rates the
    // codes have now. Without a second tax this base has no effect, as its rate is 0.
    const double base = second ? net_of_both_rates(x, line->vat_rate, line->second_tax_rate, decimals) : line->net_value;
    double tax = tax_of_value(x, decimals, rate, second_rate, second, line->vat_inclusive[0] == 'Y', base);
    if (fiscal_mode()) tax = voskround(line->vat_amount, decimals) + voskround(line->second_tax_amount, decimals);
    return to_min_unit(f, tax);
}

// Outside fiscal mode this returns the VAT alone; a second tax matters only for finding the net it
// is taken on, so 115 at 10% and 5% gives 10. In fiscal mode both stored amounts are added.
double DocLineTaxOfValue(double value, const DocTaxLine *line, int decimals)
{
    if (fiscal_mode()) return voskround(*line->vat_amount, decimals) + voskround(*line->second_amount, decimals);
    const double rate = VatRateOfCode(nullptr, line->vat_code);
    const bool second = !blank(line->second_code);
    const double net = second ? net_of_both_rates(value, *line->vat_rate, *line->second_rate, decimals) : value;
    if (line->vat_inclusive[0] != 'Y') return voskround(rate / 100 * value, decimals);
    return second ? voskround(rate / 100 * net, decimals) : voskround(rate / (100 + rate) * value, decimals);
}

// Sets the margin as a percentage of the list price after taxes. The deductions are made in order,
// each on what the previous one left, so moving one changes the result.
void OrderLineMargin(OpdetRec *line, int decimals, const OpdetlRec *fiscal_line, const OpdetX *item)
{
    const double value = line->list_price;
    if (value <= 0) {
        line->margin = 0;
        return;
    }
    double d = value;
    if (fiscal_mode() && fiscal_line) d = d - fiscal_line->state_tax_amount + fiscal_line->second_tax_amount;
    if (line->vat_inclusive[0] == 'Y')
        d -= IsDa0418Installed() ? AusTaxOnBasis(d, line, decimals, nullptr) : OrderLineTaxOfValue(d, line, decimals, item);
    if (india() && item && item->excise_included[0] == 'Y') {
        const LineExcise excise = excise_of(item);
        d -= CeExciseTaxAmount(d, &excise, decimals);
    }
    // With 200 left and a cost of 150 the margin is 25. The deductions can bring d to 0, which is
    // caught before dividing.
    double margin = d == 0 ? 0 : (d - line->cost_value) * 100 / d;
    margin = voskround(margin, 5);
    // Keeps the margin between -99 and 100: a cost of 500 against 200 would be -150 and is stored
    // as -99.
    if (margin < -99) margin = -99;
    if (margin >= 100) margin = 100;
    line->margin = margin;
}

double ZeroIfBackToBackLine(const OpdetRec *line, double value)
{
    return back_to_back(line) ? 0 : value;
}

// Adds up the net values of an order's lines, skipping kind 'C' and counting back-to-back lines as
// 0. The handle must be open on the order lines.
double OrderTotalValue(const char *order, int handle)
{
    static double total;
    total = 0;
    char wanted[11];
    // Padded with spaces to 10 characters, because the loop compares the full width of the line's
    // order number.
    std::snprintf(wanted, sizeof wanted, "%-10.10s", order ? order : "");
    char key[DBI_KEY_SIZE] = {};
    std::snprintf(key, sizeof key, "%s", wanted);
    dbi_bindkey(handle, 1, 1);
    OpdetRec line;
    // Positioned before the order's first line: the order number alone is
    // no line's key.
    ARead(handle, DBI_READ_D, key, 1, 0, nullptr, 0);
    for (;;) {
        std::memset(&line, 0, sizeof line);
        if (ARead(handle, DBI_READ_N, key, 1, 0, &line, sizeof line) < 0) break;
        // Lines are read in key order, so the first one of another order ends the sum. Both ways
        // out of the loop reach the dbi_bindkey call that undoes the one above.
        if (std::strncmp(line.order_no, wanted, 10) != 0) break;
        OpdetlRec fiscal;
        char line_key[FILE_KEY_LEN + 1];
        std::snprintf(line_key, sizeof line_key, "%.10s%.4s", line.order_no, line.line_no);
        LpReadRec(1, 0, line_key, 0, &fiscal, LP_OP_LINE);
        if (line.line_kind[0] != 'C') total += ZeroIfBackToBackLine(&line, line.net_value);
    }
    dbi_bindkey(handle, 1, -1);
    return total;
}

// Type 'E' gives the average cost, or the current cost for a flagged item, and ignores components.
// Otherwise 'C' or the flag selects current costs and anything else standard ones.
double StockUnitCost(const StockRec *stock, const char *components, const OpdetX *item)
{
    const char cost_type = GetSysKey("STCOSTTYPE", "00")[0];
    const bool flagged = IsDa0432Installed() && item && item->excise_included[0] == 'Y';
    if (cost_type == 'E') return flagged ? stock->current_cost : stock->average_cost;
    const bool current = cost_type == 'C' || flagged;
    if (blank(components)) return current ? stock->current_cost : stock->standard_cost;
    double cost = 0;
    // Each letter adds one part: "LM" with labour 3 and material 7 gives 10. A repeated letter
    // counts again, and unknown letters add nothing.
    for (const char *c = components; *c; ++c) {
        switch (*c) {
        case 'L': cost += current ? stock->current_labour : stock->std_labour; break;
        case 'M': cost += current ? stock->current_material : stock->std_material; break;
        case 'O': cost += current ? stock->current_overhead : stock->std_overhead; break;
        case 'S': cost += current ? stock->current_subcontrac : stock->std_subcontract; break;
        default: break;
        }
    }
    return cost;
}

double UnitsForQuantity(const OpdetRec *line, const OpdetX *item, double quantity, const OpdetlRec *fiscal_line)
{
    if (back_to_back(line)) return 0;
    double pack = number_in_pack(item);
    // The fiscal line's pack size replaces the item's, unless it is 0.
    if (india() && fiscal_line && fiscal_line->pack_size != 0) pack = fiscal_line->pack_size;
    // An item without a pack size is sold by the unit: each unit is a pack.
    if (pack <= 0) pack = 1;
    // A started pack counts as a whole one: 25 in packs of 12 gives 3.
    return std::ceil(quantity / pack);
}

// Sets only the amount, so rate and flags must be filled in first. Exempt wins over included. At
// 10%, an included excise in 110 is 10, and one on top of 100 is also 10.
void ExciseOnValue(LineExcise *excise, double value, int decimals)
{
    const double rate = excise->rate;
    if (is_yes(excise->exempt))
        excise->amount = 0;
    else if (is_yes(excise->included))
        excise->amount = voskround(rate / (100 + rate) * value, decimals);
    else
        excise->amount = voskround(rate / 100 * value, decimals);
}

} // extern "C"
