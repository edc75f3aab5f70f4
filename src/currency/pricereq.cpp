// Price requests filled from requisition lines and sales-order lines, and the
// restating of a sales line's prices.
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "fieldtext.h"
#include "filea.h"
#include "korel.h"
#include "oprecs.h"
#include "pcunits.h"
#include "predicates.h"
#include "prices.h"
#include "syskeys.h"
#include "tables.h"
#include "vatrecs.h"

namespace {

using fieldtext::blank;
using fieldtext::pad;

// Work fields that sales requests point at when the caller has none of its own.
struct SalesStatics {
    // Six characters plus the terminator, the width that pad fills.
    char stock_unit[7];
    PriceRequestBlanks blanks;
};

// The header account a sales request prices for. With fallback_to_i a blank
// 'S' account gives way to the 'I' one; a blank choice gives the customer.
char *chosen_account(OpheadRec *head, char choice, bool fallback_to_i)
{
    // The result points into the header record, so head must outlive the request that receives it.
    // With choice 'S', a blank doc_account_s and doc_account_i holding "C100", the fallback gives
    // "C100". Without the fallback, or with a letter not listed here, the result is head->account.
    char *account = nullptr;
    switch (choice) {
    case 'G': account = head->doc_account_g; break;
    case 'I': account = head->doc_account_i; break;
    case 'S':
        account = head->doc_account_s;
        if (fallback_to_i && blank(account)) account = head->doc_account_i;
        break;
    default: break;
    }
    return account && !blank(account) ? account : head->account;
}

// What both sales fillers take from the line, its header and the customer.
void fill_sales(OpdetRec *line, OpheadRec *head, PriceRequest *req, SalesStatics &st,
                int value_decs, int qty_decs, int partner_only, const char *price_date,
                int multi_units, int keep_price_unit, const char *stock_unit, char *alt_list,
                char *account, StockRec *stock, char *legal_ext, CustomerPricing *customer)
{
    // A stock unit passed in wins over the line's own unless it is null or blank. It is copied
    // because the request needs a writable buffer and stock_unit is const.
    pad(st.stock_unit, stock_unit && !blank(stock_unit) ? stock_unit : line->stock_unit, 6);
    PriceRequestSettings(req, datchk(price_date ? price_date : ""), value_decs, qty_decs, partner_only,
                         multi_units, keep_price_unit);
    // This call also points legal_ext, list3, list4 and cat2 to cat4 at blanks. The assignments
    // below replace some of those pointers, so they have to come after it.
    PriceRequestPointAtLine(
        req, {head->price_list, alt_list, head->discount_cat, account},
        {line->product, line->disc_kind, line->vat_inclusive, line->product_cat, line->line_kind},
        SalesLineUnits(line, st.stock_unit), SalesLinePrices(line), stock, &st.blanks);
    if (IsLegalPaperIndia() && legal_ext) req->legal_ext = legal_ext;
    // A customer of a pricing hierarchy brings its own further lists and categories.
    if (IsDa1456Installed() != 0 && customer) {
        // Entry 0 of both arrays is left out because the first list and category come from the
        // header. The alt_list passed by the caller is overwritten here. The request only points
        // into customer, which must therefore stay alive until the price is calculated.
        req->alt_list = customer->price_list[1];
        req->list3 = customer->price_list[2];
        req->list4 = customer->price_list[3];
        req->cat2 = customer->discount_cat[1];
        req->cat3 = customer->discount_cat[2];
        req->cat4 = customer->discount_cat[3];
    }
}

}  // namespace

extern "C" {

// Where a sales line keeps its units and its prices in the three units.
PriceLineUnits SalesLineUnits(OpdetRec *line, char *stock_unit)
{
    // The order has to match the members of PriceLineUnits. The line factor is copied by value
    // while the price factor goes as a pointer. A calculation can therefore change the price
    // factor in the line itself, but a changed line factor reaches only the request.
    return {stock_unit,          line->unit,          line->price_unit,
            line->unit_operator, line->unit_factor,   line->price_unit_op,
            &line->price_factor};
}

// Returns pointers into the line, grouped by price unit, line unit and stock unit, each as list,
// net and discount. Results written through them land directly in the record. SalesLinePriceValues
// and SalesLineStorePrices keep the same order, and a change in one must be made in the others.
PriceLinePriceSet SalesLinePrices(OpdetRec *line)
{
    return {{&line->list_price_pu, &line->net_price_pu, &line->discount_pu},
            {&line->list_price_lu, &line->net_price_lu, &line->discount_lu},
            {&line->list_price, &line->net_price, &line->discount}};
}

// Sets what does not depend on the kind of line, and picks the list and discount files by
// direction. The fillers call it before they set quantities and pointers.
void PriceRequestCommon(PriceRequest *req, int purchase, int qty_key, int warn_vat)
{
    // Any value but 0 makes the calculation look for a special price before it turns to discounts.
    req->lookup = -1;
    req->reprice = 0;
    req->spare_flag = -1;
    req->purchase = purchase;
    req->list_handle = FileHandle(purchase ? TABLE_POLIST : TABLE_OPLIST, 1);
    req->disc_handle = FileHandle(purchase ? TABLE_PODSCNT : TABLE_OPDSCNT, 1);
    // With the switch off, qty_key and warn_vat keep whatever the request already held.
    if (IsDaSwitchOn("DA0194", 0)) {
        req->qty_key = qty_key;
        req->warn_vat = warn_vat;
    }
}

void PriceRequestSettings(PriceRequest *req, int price_date, int value_decs, int qty_decs,
                          int partner_only, int multi_units, int keep_price_unit)
{
    req->price_date = price_date;
    req->value_decs = value_decs;
    req->qty_decs = qty_decs;
    req->partner_only = partner_only;
    req->multi_units = multi_units;
    req->keep_price_unit = keep_price_unit;
}

// Stores pointers, not copies, for all but the line factor, so the line, the partner texts and the
// blanks must outlive the request. The calculation writes its results back through these pointers.
void PriceRequestPointAtLine(PriceRequest *req, PriceLinePartner partner, PriceLineProduct product,
                             PriceLineUnits units, PriceLinePriceSet prices, StockRec *stock,
                             PriceRequestBlanks *blanks)
{
    req->price_list = partner.price_list;
    req->alt_list = partner.alt_list;
    req->partner_cat = partner.partner_cat;
    req->partner = partner.partner;
    // Both start as the same product. The calculation prices product, and uses check_product when
    // it tests whether a sales list carries the item.
    req->check_product = req->product = product.product;
    req->disc_kind = product.disc_kind;
    req->vat_inclusive = product.vat_inclusive;
    req->product_cat = product.product_cat;
    req->line_type = product.line_type;
    req->stock_unit = units.stock_unit;
    req->line_unit = units.line_unit;
    req->price_unit = units.price_unit;
    req->line_unit_op = units.line_unit_op;
    req->line_unit_factor = units.line_unit_factor;
    req->price_unit_op = units.price_unit_op;
    req->price_unit_factor = units.price_unit_factor;
    // The three arrays run in the same unit order, so index i pairs one price group with its three
    // request fields. Only the inner pointers are kept, which is why prices may be a by-value
    // argument.
    const PriceLinePrices *by_unit[3] = {&prices.price_unit, &prices.line_unit, &prices.stock_unit};
    double **lists[3] = {&req->list_pu, &req->list_lu, &req->list_su};
    double **nets[3] = {&req->net_pu, &req->net_lu, &req->net_su};
    double **discounts[3] = {&req->disc_pu, &req->disc_lu, &req->disc_su};
    for (int i = 0; i < 3; ++i) {
        *lists[i] = by_unit[i]->list;
        *nets[i] = by_unit[i]->net;
        *discounts[i] = by_unit[i]->disc;
    }
    req->stock_rec = stock;
    PriceRequestPointAtBlanks(req, blanks);
}

// Gives the optional fields spaces instead of null pointers, so the calculation can compare and
// read them without a test. A filler with real values replaces the pointers afterwards.
void PriceRequestPointAtBlanks(PriceRequest *req, PriceRequestBlanks *blanks)
{
    pad(blanks->legal, "", 2);
    for (char *l : {blanks->list3, blanks->list4}) pad(l, "", 3);
    for (char *k : {blanks->cat2, blanks->cat3, blanks->cat4}) pad(k, "", 4);
    req->legal_ext = blanks->legal;
    req->list3 = blanks->list3;
    req->list4 = blanks->list4;
    req->cat2 = blanks->cat2;
    req->cat3 = blanks->cat3;
    req->cat4 = blanks->cat4;
}

void PriceRequestFromLineA(PoreqdRec *line, char *supplier, char *price_list, char *partner_cat,
                           char *alt_list, PriceRequest *req, int value_decs, int qty_decs,
                           int partner_only, int multi_units, int keep_price_unit,
                           StockRec *stock)
{
    // Valid until the next call: the request points at these.
    static char s_price_unit[7], s_price_op[2], s_stock_unit[7], s_vat[2];
    static PriceRequestBlanks s_blanks;
    static double s_price_factor, s_list_pu, s_net_pu, s_disc_pu, s_disc_lu;
    // A blank price unit makes the calculation start from the stock unit.
    pad(s_price_unit, "", 6);
    // The price unit starts as the stock unit, so its conversion is the line's own run the other
    // way: the same factor with the operator inverted. An empty operator counts as '*'.
    s_price_op[0] = line->unit_operator[0] ? line->unit_operator[0] : '*';
    s_price_op[1] = '\0';
    InvertUnitOperator(s_price_op);
    s_price_factor = line->unit_factor;
    // The price-unit figures start from the stock-unit ones but live in copies, so that the
    // calculation can change them without touching the line.
    s_list_pu = line->list_price;
    s_net_pu = line->price_su;
    s_disc_pu = line->discount_pct;
    s_disc_lu = line->discount_pct;
    // stock may be null here, which leaves the stock unit blank.
    pad(s_stock_unit, stock ? stock->stock_unit : "", 6);
    pad(s_vat, "", 1);

    PriceRequestCommon(req, 1, 0, -1);
    req->qty_stock = line->qty_stock;
    req->qty = line->qty_line;
    // Zero means there is no earlier quantity, so ChooseBreakQuantity takes qty without asking.
    req->orig_qty = req->orig_qty_stock = 0.0;
    PriceRequestSettings(req, datchk(line->price_date), value_decs, qty_decs, partner_only, multi_units,
                         keep_price_unit);
    // Stock-unit results and the line-unit list and net prices go straight into the requisition
    // line. The price-unit figures and the line-unit discount stay in the statics above.
    PriceRequestPointAtLine(req, {price_list, alt_list, partner_cat, supplier},
                            {line->product, line->disc_kind, s_vat, line->product_cat, line->line_type},
                            {s_stock_unit, line->order_unit, s_price_unit, line->unit_operator,
                             line->unit_factor, s_price_op, &s_price_factor},
                            {{&s_list_pu, &s_net_pu, &s_disc_pu},
                             {&line->list_price_ou, &line->price_ou, &s_disc_lu},
                             {&line->list_price, &line->price_su, &line->discount_pct}},
                            stock, &s_blanks);
}

void PriceRequestFromSales(OpdetRec *line, OpheadRec *head, PriceRequest *req, double qty_stock,
                           double qty, int value_decs, int qty_decs, int partner_only,
                           const char *price_date, int multi_units, int keep_price_unit,
                           const char *stock_unit, char *alt_list, char account_choice,
                           double orig_qty, StockRec *stock, int qty_key, int warn_vat,
                           char *legal_ext, CustomerPricing *customer)
{
    // The request points into this, so a second call changes the stock unit and blanks of a
    // request filled earlier.
    static SalesStatics st;
    PriceRequestCommon(req, 0, qty_key, warn_vat);
    req->qty_stock = qty_stock;
    req->qty = qty;
    req->orig_qty = orig_qty;
    // The earlier stock quantity comes from the line, although its counterpart orig_qty is an
    // argument.
    req->orig_qty_stock = line->orig_qty_stock;
    fill_sales(line, head, req, st, value_decs, qty_decs, partner_only, price_date, multi_units,
               keep_price_unit, stock_unit, alt_list, chosen_account(head, account_choice, false),
               stock, legal_ext, customer);
}

// Differs from PriceRequestFromSales in having no earlier quantity and no preset quantity key, and
// in letting a blank 'S' account fall back to the 'I' one.
void PriceRequestFromSalesB(OpdetRec *line, OpheadRec *head, PriceRequest *req, double qty_stock,
                            double qty, int value_decs, int qty_decs, int partner_only,
                            const char *price_date, int multi_units, int keep_price_unit,
                            const char *stock_unit, char *alt_list, char account_choice,
                            StockRec *stock, int warn_vat, char *legal_ext,
                            CustomerPricing *customer)
{
    // Separate from the statics of PriceRequestFromSales, so one request from each filler can be
    // in use together.
    static SalesStatics st;
    PriceRequestCommon(req, 0, 0, warn_vat);
    req->qty_stock = qty_stock;
    req->qty = qty;
    req->orig_qty = req->orig_qty_stock = 0.0;
    fill_sales(line, head, req, st, value_decs, qty_decs, partner_only, price_date, multi_units,
               keep_price_unit, stock_unit, alt_list, chosen_account(head, account_choice, true),
               stock, legal_ext, customer);
}

// Copies the figures out by value, so that code which needs ordinary doubles never holds a pointer
// into the record.
PriceLineValues SalesLinePriceValues(const OpdetRec *line)
{
    return {{line->list_price_pu, line->net_price_pu, line->discount_pu},
            {line->list_price_lu, line->net_price_lu, line->discount_lu},
            {line->list_price, line->net_price, line->discount}};
}

void SalesLineStorePrices(OpdetRec *line, const PriceLineValues *v)
{
    line->list_price_pu = v->price_unit.list;
    line->net_price_pu = v->price_unit.net;
    line->discount_pu = v->price_unit.disc;
    line->list_price_lu = v->line_unit.list;
    line->net_price_lu = v->line_unit.net;
    line->discount_lu = v->line_unit.disc;
    line->list_price = v->stock_unit.list;
    line->net_price = v->stock_unit.net;
    line->discount = v->stock_unit.disc;
}

// Only the price-unit figures count as input. The line-unit and stock-unit figures are worked out
// from them and overwritten, so a change to a price must be made in the price unit first.
void RestateSalesLinePrices(OpdetRec *line, const char *stock_unit, int decimals)
{
    PriceLineValues v = SalesLinePriceValues(line);
    RestateLineValues(stock_unit, line->price_unit, &v, line->unit_factor, line->unit_operator, line->price_factor,
                      line->price_unit_op, line->disc_kind, decimals);
    SalesLineStorePrices(line, &v);
}

}  // extern "C"
