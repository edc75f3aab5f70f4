// Variance valuation of the history rows of purchase-order lines, and the
// prices a receipt row records: the order's own, or those the supplier's
// price information gives when the goods arrive.
#include "ponlvar.h"

#include <cstdio>
#include <cstring>

#include "currency_services.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filex.h"
#include "korel.h"
#include "plrecs.h"
#include "porecs.h"
#include "pricesrecs.h"
#include "syskeys.h"
#include "tables.h"

namespace {

using fieldtext::blank;

constexpr int kNoRounding = -9;   // a conversion mode that keeps every decimal
constexpr int kExtSlot = 3;

// A rate never set (0) converts nothing rather than divide by zero.
double usable_rate(double rate) { return rate == 0.0 ? 1.0 : rate; }

// Only the first character of the field counts: '2' gives 2, while a blank or any other non-digit
// gives 0 decimals.
int value_decimals(const PovhstRec *row)
{
    const char digit = row->value_decimals[0];
    return digit >= '0' && digit <= '9' ? digit - '0' : 0;
}

// Null means the variance is returned to the caller but not kept in the row. That is so for the
// cost kind, and for the quantity kind at stages other than 1.
double *stored_variance(PovhstRec *row, int kind, int stage)
{
    switch (kind) {
    case PO_VARIANCE_PRICE: return stage == 1 ? &row->invoice_price_var : &row->receipt_price_var;
    case PO_VARIANCE_EXCHANGE: return stage == 1 ? &row->invoice_exch_var : &row->receipt_exch_var;
    case PO_VARIANCE_QUANTITY: return stage == 1 ? &row->invoice_qty_var : nullptr;
    default: return nullptr;
    }
}

// The stage's price and rate (its rate set under dual currency).
double stage_price(const PovhstRec *row, int stage)
{
    return stage == 0 ? row->order_price : stage == 1 ? row->invoice_price : 0.0;
}

double stage_rate(const PovhstRec *row, int stage)
{
    return stage == 0 ? row->receipt_rate : stage == 1 ? row->invoice_rate : 0.0;
}

const PovhstRateSet *stage_set(const PovhstExt *ext, int stage)
{
    return stage == 0 ? &ext->receipt : stage == 1 ? &ext->invoice : nullptr;
}

// Converts a price of the row's currency into the base currency, at either
// the order's or the stage's rate.
struct Rates {
    bool dual = false;
    // Without dual currency both rates are divisors, in units of the row's currency per unit of
    // base: a price of 120 at a rate of 1.2 is 100 in base.
    double order = 1.0, stage = 0.0;
    CurrConversion order_conv{}, stage_conv{};

    double at_order(double price) { return dual ? CurrConvert(price, &order_conv, kNoRounding) : price / usable_rate(order); }
    double at_stage(double price) { return dual ? CurrConvert(price, &stage_conv, kNoRounding) : price / usable_rate(stage); }
};

// The currency library prepares into one shared conversion, so the result is copied out before the
// next call overwrites it. That lets the order's and the stage's conversions be held side by side.
void prepare(CurrConversion &out, const PovhstRateSet &set, const char *currency, const char *base)
{
    CurrPrepareWithRates(base, currency, set.rate1, set.op1, set.rate2, set.op2, "", "", 0, 0);
    out = *CurrSharedConversion();
}

// The dual-currency rate sets are in the row's extension, so the row is read again with it by
// order_no. The read goes into a local copy and leaves the caller's row as it was.
void dual_rates(Rates &r, const PovhstRec *row, int stage)
{
    PovhstRec again;
    PovhstExt ext;
    std::memset(&ext, 0, sizeof ext);
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%.18s", row->order_no);
    SelectExtensions(TABLE_POVHST, -1);
    // After a failed read the extension is cleared again, so both conversions are prepared from
    // zero rates and not from whatever the read left behind.
    if (!FileReadX(TABLE_POVHST, kExtSlot, -1, 'D', 1, key, 0, &again, &ext, 0, sizeof again, sizeof ext))
        std::memset(&ext, 0, sizeof ext);
    char base[4], currency[4];
    std::snprintf(base, sizeof base, "%.3s", GetSysKey("BASECURR", "00"));
    std::snprintf(currency, sizeof currency, "%.3s", blank(row->currency) ? base : row->currency);
    prepare(r.order_conv, ext.order_valuation, currency, base);
    if (const PovhstRateSet *set = stage_set(&ext, stage)) prepare(r.stage_conv, *set, currency, base);
}

void single_rates(Rates &r, const PovhstRec *row, int stage)
{
    r.order = row->valuation_rate;
    r.stage = stage_rate(row, stage);
    // A row without a currency is priced in base, so both rates become 1 whatever the row holds.
    if (blank(row->currency)) {
        r.order = r.stage = 1.0;
    } else if (row->rate_operator[0] == '*') {
        // A '*' rate multiplies into base, but Rates divides, so it is inverted: 0.8 becomes 1.25,
        // and 100 / 1.25 gives the same 80 as 100 * 0.8.
        r.order = 1.0 / usable_rate(r.order);
        r.stage = 1.0 / usable_rate(r.stage);
    }
}

// Results are in base currency and unrounded. With order_cost 10, 5 received, 7 invoiced, a price
// of 22, order rate 2 and stage rate 1.6, the price is 11 at the order's rate and 13.75 at the
// stage's. Price variance is then (11 - 10) * 5 = 5, exchange (13.75 - 11) * 5 = 13.75 and
// quantity (7 - 5) * 13.75 = 27.5.
double variance_of(int kind, const PovhstRec *row, double price, Rates &r)
{
    const double qty = row->received_qty;
    switch (kind) {
    case PO_VARIANCE_PRICE: return (r.at_order(price) - row->order_cost) * qty;
    case PO_VARIANCE_EXCHANGE: return (r.at_stage(price) - r.at_order(price)) * qty;
    case PO_VARIANCE_QUANTITY: return (row->invoiced_qty - qty) * r.at_stage(price);
    case PO_VARIANCE_COST: return row->order_cost * qty;
    default: return 0.0;
    }
}

}  // namespace

extern "C" {

double PoPriceVariance(int kind, int stage, int base_only, PovhstRec *row, double *amount_out)
{
    Rates rates;
    rates.dual = IsDa0659Installed() != 0;
    // dual_rates overwrites the shared conversion, so the caller's is saved first and put back
    // once the conversion back is done.
    CurrConversion shared = *CurrSharedConversion();
    if (rates.dual) dual_rates(rates, row, stage);
    else single_rates(rates, row, stage);

    const int local = GetSysKeyInt("LOCALDEC", "00");
    const double v = variance_of(kind, row, stage_price(row, stage), rates);
    const double in_base = voskround(v, local);
    if (double *field = stored_variance(row, kind, stage)) *field = in_base;
    // This is the base amount even when the function returns the variance in the row's currency.
    if (amount_out) *amount_out = in_base;

    double result = in_base;
    // The unrounded v is converted, so that the base rounding is not magnified by the rate: 10.004
    // at a rate of 3 gives 30.01, where the rounded 10.00 would give 30.00.
    if (!base_only) {
        if (rates.dual) result = CurrConvertBack(v, &rates.stage_conv, -1);
        else result = voskround(v * usable_rate(rates.stage), value_decimals(row));
    }
    if (rates.dual) *CurrSharedConversion() = shared;
    return result;
}

// The answer is 'O' or 'R'. The files are asked in turn, from the supplier's product row through
// its list to the supplier itself, and the first one holding a deciding value settles it.
char PoPriceBasis(const PoheadRec *header, const void *control, const PodetRec *line)
{
    const char *control_text = static_cast<const char *>(control);
    const bool price_kept = d_compare(line->order_price_ou, line->price_ou_copy_1, 6) == 0;
    // Line prices that differ at 6 decimals, or a control text that is not blank from this
    // position, settle 'O' before any file is read.
    if (!price_kept || !blank(control_text + PO_RECEIPT_CONTROL_BASIS_AT)) return 'O';

    auto decides = [](char basis) { return basis == 'O' || basis == 'R'; };
    char key[FILE_KEY_LEN + 1];
    // The supplier's price rows are keyed by the account right-aligned, as
    // the line engine writes them.
    std::snprintf(key, sizeof key, "%8.8s%-2.2s%-20.20s", header->supplier, line->warehouse, line->product);
    PosinfRec info;
    if (FileRead(TABLE_POSINF, 1, 'D', 1, key, 0, &info, 0) && decides(info.price_basis[0]))
        return info.price_basis[0];
    std::snprintf(key, sizeof key, "%-8.8s%-3.3s%-20.20s%-2.2s", header->supplier, header->supp_code_3ch, "", "");
    PolistRow list;
    if (FileRead(TABLE_POLIST, 1, 'D', 1, key, 0, &list, 0) && decides(list.price_basis[0]))
        return list.price_basis[0];
    std::snprintf(key, sizeof key, "%-8.8s", header->supplier);
    PlsuppRec supplier;
    if (FileRead(TABLE_PLSUPP, 1, 'D', 1, key, 0, &supplier, 0) && decides(supplier.price_basis[0]))
        return supplier.price_basis[0];
    return 'O';
}

void PoCopyLinePricing(PovhstRec *row, const PodetRec *line)
{
    row->receipt_price_1 = line->price_ou_copy_1;
    row->receipt_price_2 = line->order_price_ou;
    row->receipt_price_3 = line->base_price_ou;
    row->receipt_value_2 = line->discount_pct;
    // The suffixes do not line up between the two records: receipt_flag_1 comes from flag_6 and
    // receipt_flag_2 from flag_3. The precision of 1 ends each copy after one character.
    std::snprintf(row->receipt_flag_1, sizeof row->receipt_flag_1, "%.1s", line->flag_6);
    std::snprintf(row->receipt_flag_2, sizeof row->receipt_flag_2, "%.1s", line->flag_3);
    row->receipt_value_3 = 0.0;
}

}  // extern "C"
