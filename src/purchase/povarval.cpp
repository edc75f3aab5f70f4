// Variance valuation of the history rows of purchase-order lines, and the
// prices a receipt row records: the order's own, or those the supplier's
// price information gives when the goods arrive.
#include "ponlvar.h"

#include <cstdio>
#include <cstring>

#include <string>

#include "company.h"
#include "currency_services.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filex.h"
#include "korel.h"
#include "plrecs.h"
#include "pokeys.h"
#include "porecs.h"
#include "posettings.h"
#include "pricesrecs.h"
#include "strecs.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"

namespace {

using fieldtext::blank;

constexpr int kNoRounding = -9;   // a conversion mode that keeps every decimal
constexpr int kExtSlot = 3;

// A rate never set (0) converts nothing rather than divide by zero.
double usable_rate(double rate) { return rate == 0.0 ? 1.0 : rate; }

int value_decimals(const PovhstRec *row)
{
    const char digit = row->value_decimals[0];
    return digit >= '0' && digit <= '9' ? digit - '0' : 0;
}

// Stored by name: the row is packed, its amounts misaligned for a pointer.
void store_variance(PovhstRec *row, int kind, int stage, double value)
{
    // Stage 1 fills the invoice fields and any other stage the receipt fields. A quantity variance
    // is stored at stage 1 alone. PO_VARIANCE_COST reaches the default branch, so it goes back to
    // the caller but leaves the row as it was.
    switch (kind) {
    case PO_VARIANCE_PRICE: (stage == 1 ? row->invoice_price_var : row->receipt_price_var) = value; break;
    case PO_VARIANCE_EXCHANGE: (stage == 1 ? row->invoice_exch_var : row->receipt_exch_var) = value; break;
    case PO_VARIANCE_QUANTITY:
        if (stage == 1) row->invoice_qty_var = value;
        break;
    default: break;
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
    double order = 1.0, stage = 0.0;
    CurrConversion order_conv{}, stage_conv{};

    // A plain rate divides: 100 at rate 1.25 is 80. Nothing is rounded here, because variance_of
    // multiplies differences of these prices by a quantity, which would magnify the rounding.
    double at_order(double price) { return dual ? CurrConvert(price, &order_conv, kNoRounding) : price / usable_rate(order); }
    double at_stage(double price) { return dual ? CurrConvert(price, &stage_conv, kNoRounding) : price / usable_rate(stage); }
};

void prepare(CurrConversion &out, const PovhstRateSet &set, const char *currency, const char *base)
{
    CurrPrepareWithRates(base, currency, set.rate1, set.op1, set.rate2, set.op2, "", "", 0, 0);
    // CurrPrepareWithRates leaves its answer in the shared conversion, so it is copied out at
    // once; preparing the second conversion overwrites it.
    out = *CurrSharedConversion();
}

// The rate sets for dual currency are in the row's extension, which the caller does not pass, so
// the row is read again to get it. If that read fails the rate sets are zeroed.
void dual_rates(Rates &r, const PovhstRec *row, int stage)
{
    PovhstRec again;
    PovhstExt ext;
    std::memset(&ext, 0, sizeof ext);
    char key[FILE_KEY_LEN + 1];
    // The key is text from order_no onwards, at most 18 characters and ending earlier at a zero
    // byte, so it relies on the order of the fields in the packed row.
    std::snprintf(key, sizeof key, "%.18s", row->order_no);
    SelectExtensions(TABLE_POVHST, -1);
    if (!FileReadX(TABLE_POVHST, kExtSlot, -1, 'D', 1, key, 0, &again, &ext, 0, sizeof again, sizeof ext))
        std::memset(&ext, 0, sizeof ext);
    char base[4], currency[4];
    std::snprintf(base, sizeof base, "%.3s", GetSysKey("BASECURR", "00"));
    std::snprintf(currency, sizeof currency, "%.3s", blank(row->currency) ? base : row->currency);
    prepare(r.order_conv, ext.order_valuation, currency, base);
    if (const PovhstRateSet *set = stage_set(&ext, stage)) prepare(r.stage_conv, *set, currency, base);
}

// Brings both rates to the form that Rates divides by. Operator '*' means the stored rate
// multiplies, so it is inverted: 0.8 becomes 1.25, and 100 / 1.25 gives the same 80 as 100 * 0.8.
// A row without a currency gets 1 for both, whatever rates it holds.
void single_rates(Rates &r, const PovhstRec *row, int stage)
{
    r.order = row->valuation_rate;
    r.stage = stage_rate(row, stage);
    if (blank(row->currency)) {
        r.order = r.stage = 1.0;
    } else if (row->rate_operator[0] == '*') {
        r.order = 1.0 / usable_rate(r.order);
        r.stage = 1.0 / usable_rate(r.stage);
    }
}

// With price 10, order rate 2, stage rate 2.5, order cost 4, 3 received and 5 invoiced: price is
// (5 - 4) * 3 = 3, exchange is (4 - 5) * 3 = -3, quantity is (5 - 3) * 4 = 8 and cost is 4 * 3 =
// 12. An unknown kind gives 0.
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

// ---- prices worked out again at receipt ----

// The order's currency as the receipt sees it: whether there is one, the
// order's rate and, under dual currency, the conversion from the currency
// into the base currency.
struct ReceiptCurrency {
    bool has = false;
    bool dual = false;
    double rate = 1.0;
    CurrConversion conv{};

    // The mode matters only under dual currency. The single rate ignores it and gives an unrounded
    // amount, so callers round that result themselves.
    double to_base(double price, int mode)
    {
        return dual ? CurrConvert(price, &conv, mode) : price / usable_rate(rate);
    }
    double from_base(double price, int mode) const
    {
        return dual ? CurrConvertBack(price, &conv, mode) : price * usable_rate(rate);
    }
};

int stock_value_decimals() { return GetSysKeyInt("STVALDEC", "00"); }

// Decimals of the order's currency in the currency table of the header's
// company: the shared table, or that company's own for this one answer.
int currency_table_decimals(const PoheadRec &header)
{
    if (!IsSysKeyYes("POPLMULTI", "00"))
        return CeCurrencyDecimals(CeCurrencyHandle(CE_HANDLE_OPEN, DBI_MODE_ENQUIRY), header.currency);
    int handle = -1;
    const std::string company = fieldtext::trimmed(header.company, 8);
    AOpenCompany(company.c_str(), nullptr, "cencur.m", DBI_MODE_ENQUIRY, &handle, 1, 0);
    const int decimals = CeCurrencyDecimals(handle, header.currency);
    dbi_close(handle, 0);
    return decimals;
}

// The decimals the receipt's prices keep.
int receipt_value_decimals(const PoheadRec &header)
{
    // The first rule that applies wins: the stock value setting overrides the currency, an order
    // without a currency takes the local decimals, and only then is the currency itself looked up.
    if (IsSysKeyYes("POSTVALDEC", "00")) return stock_value_decimals();
    if (blank(header.currency)) return GetSysKeyInt("LOCALDEC", "00");
    if (IsDa0848ActiveFor(header.company)) {
        const std::string company = fieldtext::trimmed(header.company, 8);
        return CompanyCurrencyDecimals(company.c_str(), header.currency);
    }
    return currency_table_decimals(header);
}

int purchase_unit_mode()
{
    const std::string mode = fieldtext::trimmed(GetSysKey("POMULTUNIT", "00"));
    return mode == "BUY" ? -1 : mode == "MULTIPLE" ? 1 : 0;
}

// The line's item: its unit, its cost and the key of the supplier's price
// information, from the stock item or, for a service line, the service.
struct ReceiptItem {
    // For a service, stock is not read from its table but still gets the service's unit and cost,
    // because the price list request takes a stock record in either case.
    bool service = false;
    StockRec stock{};
    PoservRec serv{};
    char unit[7] = "";
    char info_key[FILE_KEY_LEN + 1] = "";
};

void read_item(ReceiptItem &item, const PodetRec &line, const PoheadRec &header)
{
    char key[FILE_KEY_LEN + 1];
    // Price information rows are keyed by the account right-aligned, as the
    // line engine writes them, for services as for stock items.
    char account[sizeof(PosinfRec::supplier) + 1];
    std::snprintf(account, sizeof account, "%8.8s", fieldtext::trimmed(header.supplier, sizeof account - 1).c_str());
    item.service = line.line_type[0] == 'S';
    if (item.service) {
        PoservRecKey1(key, line.product);
        if (!FileReadRow(TABLE_POSERV, 1, 'D', 1, key, 0, item.serv)) std::memset(&item.serv, 0, sizeof item.serv);
        std::snprintf(item.unit, sizeof item.unit, "%.6s", item.serv.unit);
        std::snprintf(item.stock.stock_unit, sizeof item.stock.stock_unit, "%.6s", item.serv.unit);
        item.stock.standard_cost = item.serv.cost;
        // The service code takes the warehouse's place and the product's.
        char code[sizeof(PosinfRec::warehouse) + sizeof(PosinfRec::product)];
        // The code is padded over the combined width of both fields and split at the warehouse's
        // width: its first characters go into the key as the warehouse and the rest as the
        // product. Services and stock items can so share one key layout.
        fieldtext::pad(code, line.product);
        PosinfRecKey1(item.info_key, account, code, code + sizeof(PosinfRec::warehouse));
        return;
    }
    StockRecKey1(key, line.warehouse, line.product);
    if (!FileReadRow(TABLE_STOCK, 1, 'D', 1, key, 0, item.stock)) std::memset(&item.stock, 0, sizeof item.stock);
    StockUnitCode(item.unit, &item.stock, 0);
    PosinfRecKey1(item.info_key, account, line.warehouse, line.product);
}

double item_cost(const ReceiptItem &item)
{
    if (item.service) return item.serv.cost;
    const PoSettings *settings = LoadPoSettings();
    const char po_type[2] = {settings->po_cost_type, '\0'};
    const char st_type[2] = {settings->st_cost_type, '\0'};
    double cost = 0.0;
    StockCostByType(po_type, st_type, &cost, &item.stock);
    return cost;
}

// The order's prices from the supplier's price information. Its price is in
// the order's currency: the conversion takes it into the base currency.
void prices_from_information(PodetRec &work, double supplier_price, const ReceiptItem &item, ReceiptCurrency &cur,
                             int receipt_dec, bool units_differ)
{
    double price = supplier_price;
    // In BUY mode the price is multiplied by the item's purchase factor: 2.50 with factor 12
    // becomes 30. A blank supplier unit, or a factor of 0 or less, leaves the price as it is.
    if (purchase_unit_mode() == -1 && !blank(item.stock.supplier_unit) && item.stock.purchase_factor > 0)
        price *= item.stock.purchase_factor;
    double base = voskround(price, stock_value_decimals());
    if (cur.has) base = cur.dual ? cur.to_base(price, -4) : voskround(cur.to_base(price, kNoRounding), receipt_dec);
    work.base_price_ou = base;
    work.order_price_ou = price;
    // With equal units one price serves both pairs of fields. Otherwise the _ou pair keeps the
    // price just found, and the other pair is derived from it with the line's unit factor and
    // operator.
    if (!units_differ) {
        work.order_price = work.order_price_ou;
        work.base_price = work.base_price_ou;
        return;
    }
    // Converts again from the unrounded price, because reusing the rounded base price would carry
    // its rounding error through the unit factor.
    const double price_in_base = cur.has ? cur.to_base(price, kNoRounding) : price;
    work.order_price = FromStockUnit(price, receipt_dec, work.unit_factor, work.unit_operator);
    work.base_price = FromStockUnit(price_in_base, receipt_dec, work.unit_factor, work.unit_operator);
}

// The order's prices from the item's cost, which is in the base currency.
void prices_from_cost(PodetRec &work, const ReceiptItem &item, const ReceiptCurrency &cur, int receipt_dec)
{
    // Here the direction is reversed from prices_from_information: the cost fills the plain pair
    // and the _ou pair is derived from it.
    const double cost = item_cost(item);
    work.base_price = cost;
    work.order_price = cost;
    if (cur.has) work.order_price = cur.dual ? cur.from_base(cost, -4) : voskround(cur.from_base(cost, kNoRounding), receipt_dec);
    work.base_price_ou = ToStockUnit(cost, stock_value_decimals(), work.unit_factor, work.unit_operator);
    work.order_price_ou = work.base_price_ou;
    if (cur.has)
        work.order_price_ou =
            ToStockUnit(cur.from_base(cost, kNoRounding), receipt_dec, work.unit_factor, work.unit_operator);
}

// The supplier's price lists for the work line, as they stand now.
void prices_from_lists(PodetRec &work, PoheadRec header, const PlsuppRec &supplier, ReceiptItem &item,
                       ReceiptCurrency &cur, int receipt_dec)
{
    // Replaces the values PoRepriceAtReceipt has just given these copies, and must happen before
    // the request is built from the line.
    work.price_ou_copy_3 = work.price_ou_copy_2 = work.order_price;
    // One request is kept between calls, so it is cleared each time to drop the previous line's
    // data.
    static PriceRequest request;
    std::memset(&request, 0, sizeof request);
    char price_list[4];
    std::snprintf(price_list, sizeof price_list, "%.3s", supplier.price_text);
    PriceRequestFromLineB(&work, &header, &request, receipt_dec, GetSysKeyInt("STQTYDEC", "00"), 0,
                          purchase_unit_mode() == 1, IsSysKeyYes("POPLPRICE", "00") != 0, item.unit, price_list,
                          &item.stock, -1);
    PriceFromRequest(&request);
    // Must follow the pricing call, as order_price_ou is the source. Without a currency that price
    // is already a base amount; otherwise the conversion below replaces this value.
    work.base_price_ou = work.order_price_ou;
    if (cur.has)
        work.base_price_ou = cur.dual ? cur.to_base(work.order_price_ou, -2)
                                      : voskround(cur.to_base(work.order_price_ou, kNoRounding), stock_value_decimals());
}

}  // namespace

extern "C" {

// Stores the variance in the row and hands it back through amount_out, which may be null, both in
// the base currency. The return value is the same figure if base_only is set, otherwise the
// variance in the row's currency.
double PoPriceVariance(int kind, int stage, int base_only, PovhstRec *row, double *amount_out)
{
    Rates rates;
    rates.dual = IsDa0659Installed() != 0;
    // Must be copied before dual_rates, which prepares its conversions in the shared one. It is
    // put back at the end so that the caller's own later conversions do not run at these rates.
    CurrConversion shared = *CurrSharedConversion();
    if (rates.dual) dual_rates(rates, row, stage);
    else single_rates(rates, row, stage);

    const int local = GetSysKeyInt("LOCALDEC", "00");
    const double v = variance_of(kind, row, stage_price(row, stage), rates);
    const double in_base = voskround(v, local);
    store_variance(row, kind, stage, in_base);
    if (amount_out) *amount_out = in_base;

    double result = in_base;
    // Works from the unrounded variance so that rounding happens once: 3.336 at rate 1.25 gives
    // 4.17, while the stored 3.34 would give 4.175. The stage's rate is used even when the
    // variance was valued at the order's.
    if (!base_only) {
        if (rates.dual) result = CurrConvertBack(v, &rates.stage_conv, -1);
        else result = voskround(v * usable_rate(rates.stage), value_decimals(row));
    }
    if (rates.dual) *CurrSharedConversion() = shared;
    return result;
}

// Returns 'O' to keep the order's prices or 'R' to reprice at receipt. A price that differs from
// its copy, or a basis in the control text, settles it as 'O'. Otherwise the price information,
// the price list and the supplier record are asked in that order, and 'O' is the answer if none
// decides.
char PoPriceBasis(const PoheadRec *header, const void *control, const PodetRec *line)
{
    const char *control_text = static_cast<const char *>(control);
    const bool price_kept = d_compare(line->order_price_ou, line->price_ou_copy_1, 6) == 0;
    if (!price_kept || !blank(control_text + PO_RECEIPT_CONTROL_BASIS_AT)) return 'O';

    // Any other letter, or a blank, leaves the question to the next record.
    auto decides = [](char basis) { return basis == 'O' || basis == 'R'; };
    char key[FILE_KEY_LEN + 1];
    // The supplier's price rows are keyed by the account right-aligned, as
    // the line engine writes them.
    char account[sizeof(PosinfRec::supplier) + 1];   // right-aligned, as the line engine writes it
    std::snprintf(account, sizeof account, "%8.8s", header->supplier);
    PosinfRecKey1(key, account, line->warehouse, line->product);
    PosinfRec info;
    if (FileReadRow(TABLE_POSINF, 1, 'D', 1, key, 0, info) && decides(info.price_basis[0]))
        return info.price_basis[0];
    PolistRowKey1(key, header->supplier, header->supp_code_3ch, "", "");
    PolistRow list;
    if (FileReadRow(TABLE_POLIST, 1, 'D', 1, key, 0, list) && decides(list.price_basis[0]))
        return list.price_basis[0];
    PoSupplierKey(key, header->supplier);
    PlsuppRec supplier;
    if (FileReadRow(TABLE_PLSUPP, 1, 'D', 1, key, 0, supplier) && decides(supplier.price_basis[0]))
        return supplier.price_basis[0];
    return 'O';
}

void PoCopyLinePricing(PovhstRec *row, const PodetRec *line)
{
    row->receipt_price_1 = line->price_ou_copy_1;
    row->receipt_price_2 = line->order_price_ou;
    row->receipt_price_3 = line->base_price_ou;
    row->receipt_value_2 = line->discount_pct;
    std::snprintf(row->receipt_flag_1, sizeof row->receipt_flag_1, "%.1s", line->flag_6);
    std::snprintf(row->receipt_flag_2, sizeof row->receipt_flag_2, "%.1s", line->flag_3);
    row->receipt_value_3 = 0.0;
}


void PoSetReceiptPricing(PovhstRec *row, const PoheadRec *header, const void *control, const PodetRec *line,
                         const CurrConversion *conversion)
{
    const char basis = PoPriceBasis(header, control, line);
    std::snprintf(row->price_basis, sizeof row->price_basis, "%c", basis);
    if (basis == 'R') PoRepriceAtReceipt(row, header, line, conversion);
    else PoCopyLinePricing(row, line);
}

// Prices are worked out on a copy of the line, so the order keeps its own; the results reach the
// history row through PoCopyLinePricing. Price information or cost gives a starting price, price
// lists may then replace it, and the final rounding comes last.
void PoRepriceAtReceipt(PovhstRec *row, const PoheadRec *header, const PodetRec *line,
                        const CurrConversion *conversion)
{
    ReceiptCurrency cur;
    cur.has = !blank(header->currency);
    cur.dual = IsDa0659Installed() != 0;
    cur.rate = header->exch_rate;
    // A null conversion, or one whose first rate is negative, is passed over for the shared one,
    // so under dual currency that must already be prepared for this order.
    cur.conv = conversion && conversion->exchange_rate1 >= 0 ? *conversion : *CurrSharedConversion();
    const int dec = receipt_value_decimals(*header);
    // There are two precisions: receipt_dec for the steps in between, dec for the final rounding
    // of the _ou prices.
    const int receipt_dec = IsSysKeyYes("POCURECDEC", "00") ? dec : stock_value_decimals();
    const bool list_pricing = GetSysKey("POPRICING", "00")[0] == 'P';

    PodetRec work = *line;
    char key[FILE_KEY_LEN + 1];
    PoSupplierKey(key, header->supplier);
    PlsuppRec supplier;
    if (!FileReadRow(TABLE_PLSUPP, 1, 'D', 1, key, 0, supplier)) std::memset(&supplier, 0, sizeof supplier);
    ReceiptItem item;
    read_item(item, *line, *header);
    std::snprintf(work.order_unit_2, sizeof work.order_unit_2, "%.6s", item.unit);
    const bool units_differ = purchase_unit_mode() == 1 && !blank(item.unit) && !blank(line->order_unit) &&
                              fieldtext::trimmed(item.unit) != fieldtext::trimmed(line->order_unit, 6);
    PosinfRec info;
    std::snprintf(key, sizeof key, "%s", item.info_key);
    const bool informed = FileReadRow(TABLE_POSINF, 1, 'D', 1, key, 0, info) != 0;
    // List pricing starts from the cost even when price information exists; that information
    // counts only when list pricing is off.
    if (!list_pricing && informed) prices_from_information(work, info.price, item, cur, receipt_dec, units_differ);
    else prices_from_cost(work, item, cur, receipt_dec);

    // The order's discounts are dropped and the copies reset to the new price, so that no earlier
    // terms carry over into the receipt's prices.
    work.price_su_copy = work.order_price;
    work.price_ou_copy_1 = work.order_price_ou;
    work.discount_pct = work.disc_pct_copy_2 = work.disc_pct_copy = 0.0;
    work.price_ou_copy_3 = work.price_ou_copy_2 = work.order_price_ou;
    if (list_pricing) prices_from_lists(work, *header, supplier, item, cur, receipt_dec);
    work.price_ou_copy_1 = voskround(work.price_ou_copy_1, dec);
    work.order_price_ou = voskround(work.order_price_ou, dec);
    work.base_price_ou = voskround(work.base_price_ou, dec);
    PoCopyLinePricing(row, &work);
}

}  // extern "C"
