// The purchase-order line engine. One call builds a stock line, prices it,
// writes it with its extension, and then writes what hangs on it: the VAT
// extension, the nominal-code share, the variance-history row, the price row
// and the EC details. Each write is checked; the first failure ends the line.
#include "pcpocreate.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "currency_services.h"
#include "cwin.h"
#include "defs.h"
#include "dbihdr.h"
#include "tables.h"
#include "typedrow.h"
#include "tax_services.h"
#include "fieldtext.h"
#include "fxrecs.h"
#include "filea.h"
#include "filelock.h"
#include "filex.h"
#include "korel.h"
#include "ponl.h"
#include "ponlvar.h"
#include "poexrate.h"
#include "nlcohis.h"
#include "pblinks.h"
#include "ponlcom.h"
#include "posettings.h"
#include "purchase.h"
#include "predicates.h"
#include "scopes.h"
#include "syskeys.h"

// Prices purchase-order lines, requisition lines and price enquiries, and writes, amends and
// cancels order lines with their dependent records. A new line is first built in a PoLineDraft
// without a key; write_line then gives it a number, writes the row and only then the records that
// use its key. Amending locks and rereads the stored row, changes quantities and prices, and
// updates the same dependants. The steps share the process's status code, the shared currency
// conversion and static line records, so their order matters and returned pointers last only until
// a later call refills them.
static_assert(sizeof(PoRateRecord) == 96, "rate record size");
// The enquiry record arrives as a void pointer and is cast, so these offsets are the agreement
// with its callers; a field that moved would otherwise be read from the wrong place without a word
// from the compiler.
static_assert(offsetof(PoEnquiryRec, supplier) == 36 && offsetof(PoEnquiryRec, base_price) == 116 &&
                  offsetof(PoEnquiryRec, currency) == 132 && offsetof(PoEnquiryRec, decimals) == 136 &&
                  offsetof(PoEnquiryRec, base_price_copy) == 158 && offsetof(PoEnquiryRec, price_copy) == 166,
              "price enquiry layout");

namespace {

using fieldtext::blank;
using fieldtext::trimmed;
// At most width bytes of text (and never past the field), NUL-ended.
using fieldtext::copy;


// Refilled by each call that creates a line through create_line, whichever of the two entry points
// it came by. PoBuildLine and PoWriteLine work on the caller's own draft and leave this one alone.
PoLineDraft g_created;   // the line of the last PoCreateLine

// The order whose lines this process alone writes now (PoBuildOrderLines).
struct OrderLines {
    bool active = false;
    char order_no[11] = "";
    // Where the next search begins. Giving a number out leaves it here, so a line that fails to be
    // written is offered the same number again; PoOrderLineWritten moves it on.
    int next = 1;
    int free_after = 0;   // no line was on file after it (0: not known)
    // A number up to this one may have reached the file since it was given out, so it is probed
    // again and not taken as free.
    int given = 0;        // the highest number given out, perhaps written since
    bool none_on_file = false;  // the order had no line when its build began
} g_order_lines;

// Whether the order has no line keyed after the one the handle just found
// missing: an N read from there meets another order's row or the end.
// A new order's first probe thus frees all its later numbers at once.
bool no_line_after(int handle, const char *order, const char *missing_key)
{
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%s", missing_key);
    // The read leaves the key of the row it found in the buffer, and its first ten characters tell
    // whether that row still belongs to the order. A failure other than the end of the file
    // answers false, so that nothing is assumed free.
    const int status = ARead(handle, DBI_READ_N, key, 1, 0, nullptr, 0);
    if (status == ENDFILE) return true;
    return status >= 0 && std::strncmp(key, order, 10) != 0;
}
// An order number as the line keys hold it: its first 10 bytes, blank-padded.
void order_field(char (&out)[11], const char *order_no)
{
    // A null order number gives ten blanks. A shorter one is padded, so PO123 becomes PO123 and
    // five blanks, which lets keys be compared byte by byte.
    const char *text = order_no ? order_no : "";
    const size_t n = strnlen(text, 10);
    std::memcpy(out, text, n);
    std::memset(out + n, ' ', 10 - n);
    out[10] = '\0';
}

// Set by PoReqLinePricing and cleared by PoLinePricing and PoEnquiryPricing. It outlives the call,
// so helpers that use active_conversion depend on which of these ran last.
bool g_sales_conversion = false;   // a sales-order route's conversion in use
bool g_sales_conv_set = false;     // a caller has given one (PoSetSalesConversion)
CurrConversion g_sales_conv;

template <size_t N>
void fill_blanks(char (&field)[N], int count)
{
    // A negative count leaves an empty string, and a count beyond the field is cut so that the
    // terminating NUL still fits.
    size_t length = count < 0 ? 0 : std::min((size_t)count, N - 1);
    std::memset(field, ' ', length);
    field[length] = '\0';
}

// POCOPYSI as the purchase settings keep it for the run.
bool copy_supplier_item_text() { return LoadPoReqKeys()->copy_si != 0; }

bool status_failed()
{
    // MISSING is an ordinary answer from a look-up and does not count as a failure. Callers that
    // judge a step by this function set NOERROR first, or they would see the status of something
    // earlier.
    int status = *Geterrcode();
    return status < 0 && status != MISSING;
}

// The line's key: order number and line number.
std::string line_key_of(const PodetRec &line)
{
    char key[PODET_M_KEY1_LEN + 1];
    return PodetRecKey1(key, line.order_no, line.line_no);
}

// Key 1 of the order header from an order number's first ten bytes (a line
// key begins with them).
char *header_key(char *key, const char *order_no)
{
    char order[11];
    order_field(order, order_no);
    return PoheadRecKey1(key, order);
}

// Key 1 of the supplier from a code's first eight bytes.
char *supplier_key(char *key, const char *code)
{
    char supplier[9];
    std::snprintf(supplier, sizeof supplier, "%.8s", code);
    return PlsuppRecKey1(key, supplier);
}

// The VAT code the supplier's VAT list gives the product, left as it is when
// the list has none.
void list_vat_code(char *vat_code, size_t size, const char *supplier, const char *code_3ch, const char *product)
{
    char key[FILE_KEY_LEN + 1];
    // The key is supplier 8, code 3, product 20 and two blanks, 33 characters in all; each part is
    // padded, as a short one would shift those behind it.
    std::snprintf(key, sizeof key, "%-8.8s%-3.3s%-20.20s%-2.2s", supplier, code_3ch, product, " ");
    PolistvRec row = {};
    if (FileReadRow(TABLE_POLISTV, 1, 'D', 1, key, 0, row)) std::snprintf(vat_code, size, "%.3s", row.vatcode);
}

// Posinf row of the supplier's item by the stock key (warehouse + product).
bool read_supplier_item(const char *supplier_account, const StockRec *stock, PosinfRec *row)
{
    char key[FILE_KEY_LEN + 1];
    char warehouse[3];
    std::snprintf(warehouse, sizeof warehouse, "%.2s", stock->warehouse);
    PosinfKey(key, supplier_account, warehouse, stock->product);
    // The row is cleared first, so nothing from an earlier read is left in it when the item is not
    // on file.
    std::memset(row, 0, sizeof *row);
    return FileReadRow(TABLE_POSINF, 1, 'D', 1, key, 0, *row) != 0;
}

double by_rate(double value, double rate, const char *oper, int decimals, bool divide_on_slash)
{
    // A rate of 0 counts as 1. With divide_on_slash the price goes into the base currency: 120 at
    // 1.5 with "/" gives 80. Without it the way is reversed, and 80 at the same rate gives 120.
    // Any operator other than "/", a null one included, multiplies where "/" divides and divides
    // where it multiplies.
    if (rate == 0.0) rate = 1.0;
    bool slash = oper && oper[0] == '/';
    double out = (slash == divide_on_slash) ? value / rate : value * rate;
    return voskround(out, decimals);
}

CurrConversion *active_conversion()
{
    // A record nobody set converts every price to 0: the shared one stands in.
    return g_sales_conversion && g_sales_conv_set ? &g_sales_conv : CurrSharedConversion();
}

// The stock item is bought from the supplier in a unit of his own.
bool supplier_unit_differs(const StockRec *stock)
{
    // A blank supplier unit means that the item has none of its own, and so does not count as
    // different.
    return !blank(stock->supplier_unit) && trimmed(stock->supplier_unit, 11) != trimmed(stock->stock_unit, 6);
}

// A price per the supplier's unit as a price per purchase unit (by the units'
// factor; 1.0 and "*" when none is known).
double price_per_purchase_unit(double price, const StockRec *stock, int decimals)
{
    // The defaults are set again after a failed look-up, so nothing it may have left in factor or
    // operator can scale the price.
    double factor = 1.0;
    char oper[4] = "*";
    char from[12], to[8];
    std::snprintf(from, sizeof from, "%s", trimmed(stock->supplier_unit, 11).c_str());
    std::snprintf(to, sizeof to, "%s", trimmed(stock->stock_unit, 6).c_str());
    if (!ConvertUnitQty(stock->product, from, "", to, &factor, oper, 1.0, "*", stock, 2, 2)) {
        factor = 1.0;
        std::strcpy(oper, "*");
    }
    return FromStockUnit(price, decimals, factor, oper);
}

// A price in the order's currency in the base currency: without a rate the
// price itself, else by the period rate or the dual-currency conversion.
double base_from_order_price(double price, const PoRateRecord &rate, int conversion_flag,
                             int decimals, CurrConversion *conversion)
{
    // The rate record matters only without dual currency, and the conversion only with it. A price
    // of 100 at a period rate of 1.25 with "/" becomes 80 in the base currency.
    if (!conversion_flag) return voskround(price, decimals);
    if (IsDa0659Installed()) return CurrConvert(price, conversion, decimals);
    return by_rate(price, rate.rate, rate.oper, decimals, true);
}

}  // namespace

extern "C" {

char *PosinfKey(char *key_out, const char *supplier, const char *warehouse, const char *product)
{
    static_assert(POSINF_KEY_SIZE == POSINF_M_KEY1_LEN + 1, "posinf.m key 1");
    // The account stands right-justified in its part.
    char account[16];
    // Padding blanks come off first, because the format moves a code to the right only when it is
    // shorter than eight characters. AB12 is keyed as four blanks and AB12.
    std::snprintf(account, sizeof account, "%8.8s", trimmed(supplier, 8).c_str());
    return PosinfRecKey1(key_out, account, warehouse, product);
}

int PoFirstFreeLine(int handle, const char *order_no, char *key_out)
{
    char order[11];
    order_field(order, order_no);
    const bool building = g_order_lines.active && std::strcmp(order, g_order_lines.order_no) == 0;
    // The line part of the key is four characters wide, so 9999 is the last number that fits.
    for (int number = building ? g_order_lines.next : 1; number <= 9999; ++number) {
        char key[FILE_KEY_LEN + 1];
        char line_no[16];
        std::snprintf(line_no, sizeof line_no, "%4d", number);
        PodetRecKey1(key, order, line_no);
        // Line keys sort by number ("%4d"), so no line after a free number
        // leaves every later one free too, but for those given out since.
        const bool known_free =
            building && (g_order_lines.none_on_file
                             ? number > g_order_lines.given
                             : g_order_lines.free_after > 0 &&
                                   number > std::max(g_order_lines.free_after, g_order_lines.given));
        // In a new order's build, number 1 is above the highest given, 0, and is taken without a
        // read. If that line then fails, 1 is no longer above the highest given and is looked up
        // on file.
        int status = known_free ? MISSING : ARead(handle, 1, key, 1, 0, nullptr, 0);
        if (status == MISSING) {
            if (building && !g_order_lines.none_on_file && g_order_lines.free_after == 0 &&
                no_line_after(handle, order, key))
                g_order_lines.free_after = number;
            std::memcpy(key_out, key, 14);
            key_out[14] = '\0';
            // Given out, not yet written: a line that fails leaves it free.
            if (building) {
                g_order_lines.next = number;
                g_order_lines.given = std::max(g_order_lines.given, number);
            }
            // The search succeeds by way of MISSING, which is cleared here so that the caller does
            // not find it as the status of a successful call.
            Seterrcode(NOERROR);
            return number;
        }
        // Any other negative status ends the search and stays set for the caller, since a number
        // must not be called free on a failed read.
        if (status < 0) return -1;
    }
    Seterrcode(ERROR);
    return -1;
}

// One order is tracked at a time: starting a build forgets what was known of the previous one.
// Until PoEndOrderLines, numbers found free may be given out from memory, so no other process may
// add lines to this order meanwhile.
void PoBuildOrderLines(const char *order_no)
{
    order_field(g_order_lines.order_no, order_no);
    g_order_lines.next = 1;
    g_order_lines.free_after = 0;
    g_order_lines.given = 0;
    g_order_lines.none_on_file = false;
    g_order_lines.active = true;
}

void PoBuildNewOrderLines(const char *order_no)
{
    PoBuildOrderLines(order_no);
    // Has to follow the call above, which clears it. The order must really have no lines, because
    // its numbers are then given out without reading the file.
    g_order_lines.none_on_file = true;
}

void PoOrderLineWritten(const char *order_no, int number)
{
    char order[11];
    order_field(order, order_no);
    // A number below next leaves the search where it is, so the start only moves forward during a
    // build. Lines of other orders do not touch it.
    if (g_order_lines.active && std::strcmp(order, g_order_lines.order_no) == 0 && number >= g_order_lines.next)
        g_order_lines.next = number + 1;
}

void PoEndOrderLines(void) { g_order_lines.active = false; }

// Points into g_created, so a caller who needs the line after another one is created must copy it.
const PodetRec *PoCreatedLine(void) { return &g_created.line; }
const PodetX *PoCreatedLineExt(void) { return &g_created.ext; }

/* ---------------- pricing ---------------- */

void PoOrderCurrency(PoRateRecord *rate_out, char *currency_field, double *rate_field,
                     const PlsuppRec *supplier, int *conversion_flag, CurrConversion *conversion)
{
    // Reports how the supplier's currency is converted: flag 0 for no conversion, -1 for the
    // period rate in rate_out, 1 for the dual-currency conversion. A blank currency, or one for
    // which no rate is found, gives 0. The currency field is filled in each case.
    const char *currency = supplier->currency;
    *conversion_flag = 0;
    std::memset(rate_out, 0, sizeof *rate_out);
    if (!blank(currency) && currency[0]) {
        char year[32], type[32], base[32], period[32];
        PoLedgerPeriodKeys(year, type, base, period);
        gettime();
        char cur[4];
        std::snprintf(cur, sizeof cur, "%.3s", currency);
        if (!IsDa0659Installed()) {
            if (CeRateForPeriod(base, year, cur, type, period, Getsysdate(), "") == 0) {
                std::memcpy(rate_out, CurrPeriodRate(), sizeof *rate_out);
                *conversion_flag = -1;
            }
        } else {
            // CurrPrepare works in the shared record, so its contents are saved for a caller who
            // wants the result in a record of his own.
            CurrConversion saved = *CurrSharedConversion();
            char base3[4];
            std::snprintf(base3, sizeof base3, "%.3s", base);
            bool ok = CurrPrepare(base3, cur, type, year, period, Getsysdate(), "", 0, 0) == 0;
            *conversion_flag = ok ? 1 : 0;
            // With a null pointer, or the shared record itself, the prepared conversion stays in
            // the shared one. write_history passes null and then reads source_decimals from there.
            if (conversion && conversion != CurrSharedConversion()) {
                if (ok) std::memcpy(conversion, CurrSharedConversion(), sizeof(CurrConversion));
                else std::memset(conversion, 0, sizeof(CurrConversion));
                *CurrSharedConversion() = saved;
            }
        }
    }
    std::snprintf(currency_field, 4, "%.3s", currency);
    double rate;
    // The rate handed out is one to divide by. A period rate with "/" is passed as it is, any
    // other is inverted to six places: 0.8 becomes 1.25. Under dual currency rate_out is still
    // zero, so the rate is 1.
    if (*conversion_flag == 0 || rate_out->rate == 0.0) rate = 1.0;
    else if (*conversion_flag == -1) rate = rate_out->oper[0] == '/' ? rate_out->rate : voskround(1.0 / rate_out->rate, 6);
    else return;
    // The rate is often a field of a packed record, at any alignment.
    std::memcpy(rate_field, &rate, sizeof rate);
}

void PoSupplierItemText(int, const char *supplier_account, const StockRec *stock, char *desc_1,
                        char *desc_2)
{
    // Without the setting, without a supplier's item or with a blank text there, the line keeps
    // the descriptions it has. The outputs must hold 42 and 22 bytes, as the writes below assume.
    if (!copy_supplier_item_text()) return;
    PosinfRec item;
    if (!read_supplier_item(supplier_account, stock, &item)) return;
    if (!blank(item.desc_2) && item.desc_2[0]) std::snprintf(desc_2, 42, "%s", item.desc_2);
    if (!blank(item.desc_1) && item.desc_1[0]) std::snprintf(desc_1, 22, "%s", item.desc_1);
}

// The first type, which is the last argument, decides. For E a zero average falls back on the
// second type: with average 0, second type S and a standard cost of 12.50 the result is 12.50. If
// the second type is E as well the zero is returned, which keeps the call from repeating itself
// without end.
double PoStockCostByType(const StockRec *stock, char second_type, char first_type)
{
    double average = stock->average_cost;
    switch (first_type) {
    case 'E':
        if (average != 0.0) return average;
        return second_type == 'E' ? average : PoStockCostByType(stock, 'A', second_type);
    case 'C':
    case 'L':
        return stock->current_cost;
    case 'S':
        return stock->standard_cost;
    default:
        return average;
    }
}

// Derives the prices per order unit from those per stock unit, so base_price, order_price,
// unit_factor and unit_operator must be set before. A factor of exactly 1.0 copies the prices as
// they are.
void PoLineUnitPrices(PodetRec *line, int decimals)
{
    if (line->unit_factor == 1.0) {
        line->base_price_ou = line->base_price;
        line->order_price_ou = line->order_price;
        return;
    }
    line->base_price_ou = ToStockUnit(line->base_price, decimals, line->unit_factor,
                                      line->unit_operator);
    line->order_price_ou = ToStockUnit(line->order_price, decimals, line->unit_factor,
                                       line->unit_operator);
}

// Gives a price in both currencies and returns -1 when the supplier has the item, else 0. That
// answer says nothing about where the price came from: with pricing other than 0 it is the stock
// cost even for an item that was found. Texts and unit are overwritten in place when the
// supplier's item has them, so the caller passes in the current values.
int PoSupplierPrice(double rate, const char *oper, const StockRec *stock,
                    const char *supplier_account, double *base_price_out, double *price_out,
                    int pricing, int decimals, int conversion_flag, int purchase_unit_mode,
                    char cost_type_1, char cost_type_2, int text_switch, const char *unit_rule,
                    const char *text_rule, char *desc_2, char *unit, char *desc_1)
{
    PosinfRec item;
    bool found = read_supplier_item(supplier_account, stock, &item);
    if (found) {
        if (copy_supplier_item_text()) {
            // A switch together with a filled rule protects what the line already has; a switch
            // with a blank rule protects nothing. The same holds for the unit below, while desc_1
            // follows the supplier's item regardless.
            if (!blank(item.desc_2) && item.desc_2[0] && !(text_switch && !blank(text_rule)))
                std::snprintf(desc_2, 42, "%s", item.desc_2);
            if (!blank(item.desc_1) && item.desc_1[0]) std::snprintf(desc_1, 22, "%s", item.desc_1);
        }
        if (!blank(item.unit) && item.unit[0] && !(text_switch && !blank(unit_rule)))
            std::snprintf(unit, 7, "%.6s", item.unit);
    }
    bool dual = IsDa0659Installed();
    if (pricing == 0 && found) {
        double price = item.price;
        double pack = stock->purchase_factor;
        // In this mode the supplier's price is taken up to the whole pack before it is converted:
        // 2.50 with a purchase factor of 12 becomes 30.00 in both results.
        if (purchase_unit_mode < 0 && !blank(stock->supplier_unit) && pack > 0) price *= pack;
        if (!conversion_flag) *base_price_out = voskround(price, decimals);
        else if (dual) *base_price_out = CurrConvert(price, active_conversion(), decimals);
        else *base_price_out = by_rate(price, rate, oper, decimals, true);
        *price_out = voskround(price, decimals);
    } else {
        // Here the direction is reversed: the stock cost is already in the base currency, and the
        // order price is worked back from it.
        double base = PoStockCostByType(stock, cost_type_2, cost_type_1);
        *base_price_out = base;
        if (!conversion_flag) *price_out = base;
        else if (dual) *price_out = CurrConvertBack(base, active_conversion(), decimals);
        else *price_out = by_rate(base, rate, oper, decimals, false);
    }
    return found ? -1 : 0;
}

void PoSalesRoutePrices(PodetRec *line, StockRec *stock, const PoRateRecord *rate,
                        const PoheadRec *header, int value_decimals, int purchase_unit_mode,
                        int sales_unit_mode, int pricing, int conversion_flag,
                        const char *order_unit, char po_cost_type, char st_cost_type,
                        char line_mode, int rule_switch, const char *price_rule)
{
    double base = 0, price = 0;
    char unit[7];
    // The unit goes through a local copy that PoSupplierPrice may replace. With the blank rules
    // passed here the supplier's item wins over the line's unit and texts.
    std::snprintf(unit, sizeof unit, "%.6s", line->order_unit);
    int found = PoSupplierPrice(rate->rate, rate->oper, stock, header->supplier, &base, &price,
                                pricing, value_decimals, conversion_flag, purchase_unit_mode,
                                po_cost_type, st_cost_type, -1, "", "", line->desc_2, unit,
                                line->desc_1);
    std::snprintf(line->order_unit, sizeof line->order_unit, "%s", unit);
    std::string rule = trimmed(price_rule);
    // ZERO takes the new prices only for a line whose base price is 0; an empty rule works like
    // ALWAYS. PoLinePricing passes the switch as -1 for new lines, which makes the rule text
    // irrelevant there, and as 0 for amended ones.
    if (rule_switch || (rule == "ZERO" && line->base_price == 0.0) || rule == "ALWAYS" ||
        rule.empty()) {
        line->base_price = base;
        line->order_price = price;
    }
    line->base_price_ou = line->base_price;
    line->order_price_ou = line->order_price;
    // Prices are held per stock unit: a supplier who sells in a unit of his
    // own has his price converted from it.
    if (pricing == 0 && found && purchase_unit_mode > 0 && supplier_unit_differs(stock)) {
        // The order is in the supplier's own unit, so his price is already the one per order unit,
        // and only the price per stock unit has to be worked out with the line's factor.
        if ((line_mode == 'M' || sales_unit_mode > 0) &&
            trimmed(order_unit, 6) == trimmed(stock->supplier_unit, 11)) {
            line->base_price_ou = base;
            line->order_price_ou = price;
            line->order_price = FromStockUnit(price, value_decimals, line->unit_factor,
                                              line->unit_operator);
            line->base_price = conversion_flag == -1
                                   ? FromStockUnit(base, value_decimals, line->unit_factor,
                                                   line->unit_operator)
                                   : line->order_price;
        } else {
            // The order is in another unit, so the supplier's price is first brought to the stock
            // unit, the base price is taken from that result, and both prices per order unit are
            // then derived anew.
            line->order_price = price_per_purchase_unit(price, stock, value_decimals);
            if (!conversion_flag) line->base_price = line->order_price;
            else if (IsDa0659Installed())
                line->base_price = CurrConvert(line->order_price, active_conversion(),
                                               value_decimals);
            else line->base_price = by_rate(line->order_price, rate->rate, rate->oper,
                                            value_decimals, true);
            PoLineUnitPrices(line, value_decimals);
        }
    } else {
        PoLineUnitPrices(line, value_decimals);
    }
    // A received quantity within about 1e-8 of zero counts as none, and only then are the five
    // amounts cleared; a line with receipts keeps them when it is priced again.
    if (std::fabs(line->qty_received + 5e-11) < 1e-8) {
        line->amount_1 = line->amount_2 = 0;
        line->amount_3 = line->amount_4 = line->amount_5 = 0;
    }
}

void PoPriceListPrice(PodetRec *line, PoheadRec *header, StockRec *stock, const PlsuppRec *supplier,
                      const PoRateRecord *rate, int value_decimals, const char *qty_decimals,
                      int purchase_unit_mode, int reserved, int conversion_flag, char line_mode,
                      int pricing_option, int pricing)
{
    // Taken before the request is made, so a look-up without a result can be undone as a whole,
    // whatever it changed in the line.
    PodetRec saved = *line;
    static PriceRequest request;
    std::memset(&request, 0, sizeof request);
    char price_list[4];
    std::snprintf(price_list, sizeof price_list, "%.3s", supplier->price_text);
    char stock_unit[7];
    std::snprintf(stock_unit, sizeof stock_unit, "%.6s", stock->stock_unit);
    PriceRequestFromLineB(line, header, &request, value_decimals,
                          qty_decimals ? std::atoi(qty_decimals) : 0, 0, purchase_unit_mode > 0,
                          reserved, stock_unit, price_list, stock, -1);
    if (line_mode == 'M' && pricing_option != 0) request.spare_flag = 0;
    // With pricing 0 no look-up is made, yet the branch below still runs and recomputes the base
    // prices from the order prices already in the line.
    if (pricing && PriceFromRequest(&request) == -1) {
        *line = saved;
    } else {
        // With dual currency the base price per stock unit stays as given.
        if (!conversion_flag || !IsDa0659Installed())
            line->base_price = base_from_order_price(line->order_price, *rate, conversion_flag,
                                                     value_decimals, active_conversion());
        line->base_price_ou = base_from_order_price(line->order_price_ou, *rate, conversion_flag,
                                                    value_decimals, active_conversion());
    }
    // Stands after the restore above, so the supplier's VAT list also applies to a line for which
    // no listed price was found.
    if (IsDa0940Installed())
        list_vat_code(line->vat_code, sizeof line->vat_code, supplier->supplier, header->supp_code_3ch, line->product);
}

void PoLinePricing(PodetRec *line, PoheadRec *header, const PlsuppRec *supplier, StockRec *stock,
                   int value_decimals, const char *qty_decimals, int purchase_unit_mode,
                   int sales_unit_mode, int pricing, const char *order_unit, char po_cost_type,
                   char st_cost_type, int reserved, char line_mode, double base_price,
                   double price, int pricing_option, int rule_switch, const char *price_rule)
{
    // From here active_conversion means the shared record, which PoOrderCurrency prepares a few
    // lines below. The currency therefore comes first, as all later prices depend on it. The
    // header is changed too: it receives the supplier's currency and the rate.
    g_sales_conversion = false;
    PoRateRecord rate;
    int conversion = 0;
    double exch_rate = header->exch_rate;   // through an aligned copy: the header is packed
    PoOrderCurrency(&rate, header->currency, &exch_rate, supplier, &conversion, CurrSharedConversion());
    header->exch_rate = exch_rate;
    if (line_mode == 'M')
        PoSupplierItemText(pricing, header->supplier, stock, line->desc_1, line->desc_2);
    if (line_mode == 'S') {
        // Mode S looks its prices up; in the other modes the caller's two prices are taken as
        // prices per stock unit and those per order unit follow from them.
        PoSalesRoutePrices(line, stock, &rate, header, value_decimals, purchase_unit_mode,
                           sales_unit_mode, pricing, conversion, order_unit, po_cost_type,
                           st_cost_type, line_mode, rule_switch, price_rule);
    } else {
        line->base_price = base_price;
        line->order_price = price;
        PoLineUnitPrices(line, value_decimals);
    }
    copy(line->order_unit_2, line->order_unit, 6);
    std::strcpy(line->unit_operator_2, "*");
    line->unit_factor_3 = 1.0;
    std::strcpy(line->flag_6, " ");
    copy(line->stock_code, stock->stock_code, 9);
    line->disc_pct_copy = line->disc_pct_copy_2 = 0;
    // Copied before the price list is consulted, so these fields keep the price the line had on
    // its way into that look-up.
    line->price_su_copy = line->order_price;
    line->price_ou_copy_1 = line->price_ou_copy_2 = line->price_ou_copy_3 = line->order_price_ou;
    PoPriceListPrice(line, header, stock, supplier, &rate, value_decimals, qty_decimals,
                     purchase_unit_mode, reserved, conversion, line_mode, pricing_option,
                     pricing);
}

// Under dual currency the conversion prepared for this supplier stays in the shared record after
// the call.
double PoOrderBasePrice(double price, const PlsuppRec *supplier, int decimals)
{
    PoRateRecord rate;
    int conversion = 0;
    char currency[4];
    double exchange_rate = 0;
    PoOrderCurrency(&rate, currency, &exchange_rate, supplier, &conversion,
                    CurrSharedConversion());
    return base_from_order_price(price, rate, conversion, decimals, CurrSharedConversion());
}

void PoSetSalesConversion(const CurrConversion *conversion)
{
    // The record is copied, so the caller's own need not outlive the call. Null withdraws it, and
    // active_conversion then returns the shared one.
    g_sales_conv_set = conversion != nullptr;
    if (conversion) g_sales_conv = *conversion;
    else std::memset(&g_sales_conv, 0, sizeof g_sales_conv);
}

/* ---------------- requisition lines and price enquiries ---------------- */

void PoReqUnitPrices(PoreqdRec *line, double rate, int conversion_flag, int decimals)
{
    // Works from the base price outwards, so the rate multiplies here: a base price of 80 at a
    // rate of 1.5 gives 120 in the requisition's currency. A rate of 0 counts as 1.
    line->base_price_conv = ToStockUnit(line->base_price_su, decimals, line->unit_factor, line->unit_operator);
    if (!conversion_flag) line->price_conv = line->base_price_conv;
    else if (IsDa0659Installed()) line->price_conv = CurrConvertBack(line->base_price_conv, active_conversion(), decimals);
    else line->price_conv = voskround(line->base_price_conv * (rate == 0.0 ? 1.0 : rate), decimals);
}

void PoReqPriceType(PoreqdRec *line)
{
    char type = ' ';
    // The first test that holds decides, and this one reads the old type before it is replaced. A
    // line with list price 10 and price 9 becomes S, but % when it also has a discount, and 0 when
    // its price is zero. Comparison is to six places.
    if (line->price_type[0] == 'Y') type = 'V';
    else if (d_compare(line->discount_pct, 0.0, 6) != 0) type = '%';
    else if (d_compare(line->price_su, 0.0, 6) == 0) type = '0';
    else if (d_compare(line->price_su, line->list_price, 6) != 0) type = 'S';
    std::snprintf(line->price_type, sizeof line->price_type, "%c", type);
}

void PoReqSupplierPrice(PoreqdRec *line, StockRec *stock, const PoreqRec *header, int decimals,
                        int purchase_unit_mode, int pricing, int conversion_flag, int sales_unit_mode,
                        char po_cost_type, char st_cost_type, int, const char *order_unit, const char *unit_rule,
                        const char *text_rule, int take_prices)
{
    // The requisition's rate divides a price into the base currency.
    PoRateRecord rate;
    std::memset(&rate, 0, sizeof rate);
    rate.oper[0] = '/';
    rate.rate = header->exch_rate;
    double base = 0, price = 0;
    char unit[7];
    std::snprintf(unit, sizeof unit, "%.6s", line->order_unit);
    const int found = PoSupplierPrice(rate.rate, rate.oper, stock, header->supplier, &base, &price, pricing,
                                      decimals, conversion_flag, purchase_unit_mode, po_cost_type, st_cost_type, -1,
                                      unit_rule ? unit_rule : "", text_rule ? text_rule : "", line->desc_2, unit,
                                      line->desc_1);
    std::snprintf(line->order_unit, sizeof line->order_unit, "%s", unit);
    // Without take_prices the unit and texts may still be taken over while the line's own prices
    // stay.
    if (take_prices) {
        line->base_price_su = base;
        line->price_su = price;
    }
    if (pricing == 0 && found && purchase_unit_mode > 0 && supplier_unit_differs(stock)) {
        // The supplier's price is already per order unit and is stored as such. The early return
        // keeps PoReqUnitPrices from replacing it with one worked back from the price per stock
        // unit.
        if (sales_unit_mode > 0 && trimmed(order_unit ? order_unit : "", 6) == trimmed(stock->supplier_unit, 11)) {
            line->base_price_conv = base;
            line->price_conv = price;
            line->price_su = FromStockUnit(price, decimals, line->unit_factor, line->unit_operator);
            line->base_price_su =
                conversion_flag ? FromStockUnit(base, decimals, line->unit_factor, line->unit_operator) : line->price_su;
            return;
        }
        line->price_su = price_per_purchase_unit(price, stock, decimals);
        line->base_price_su = base_from_order_price(line->price_su, rate, conversion_flag, decimals, active_conversion());
    }
    PoReqUnitPrices(line, rate.rate, conversion_flag, decimals);
}

int PoReqPriceListPrice(PoreqdRec *line, const PoreqRec *header, StockRec *stock, double rate, int value_decimals,
                        int qty_decimals, int purchase_unit_mode, int option_1, int conversion_flag, int option_2, int)
{
    char key[FILE_KEY_LEN + 1];
    supplier_key(key, header->supplier);
    PlsuppRec supplier;
    // A supplier who is not on file becomes an empty record, and the request is then made with a
    // blank price list.
    if (!FileReadRow(TABLE_PLSUPP, 1, 'D', 1, key, 0, supplier)) std::memset(&supplier, 0, sizeof supplier);
    // Valid until the next call: the request points at these.
    static char account[9], price_list[4], partner_cat[5], alt_list[4];
    std::snprintf(account, sizeof account, "%-8.8s", header->supplier);
    std::snprintf(price_list, sizeof price_list, "%-3.3s", supplier.price_text);
    std::snprintf(partner_cat, sizeof partner_cat, "%-4.4s", "");
    std::snprintf(alt_list, sizeof alt_list, "%-3.3s", "");

    // Saved before the discount changes sign, so putting the line back also puts back the sign.
    const PoreqdRec saved = *line;
    // The request takes the discount with its sign reversed; 10 on the line goes in as -10 and is
    // turned back after a successful look-up. PoReqPriceType runs in between, which does no harm
    // as it only compares the discount with zero.
    line->discount_pct = -line->discount_pct;
    static PriceRequest request;
    std::memset(&request, 0, sizeof request);
    PriceRequestFromLineA(line, account, price_list, partner_cat, alt_list, &request, value_decimals, qty_decimals, 0,
                          purchase_unit_mode > 0, 0, stock);
    request.spare_flag = option_1;
    request.lookup = option_2;
    if (PriceFromRequest(&request) == -1) {
        *line = saved;
        return 0;
    }
    PoRateRecord divisor;
    std::memset(&divisor, 0, sizeof divisor);
    // The requisition's rate divides, so the operator is set by hand: a price of 120 at 1.5 gives
    // a base price of 80.
    divisor.oper[0] = '/';
    divisor.rate = rate;
    line->base_price_ou = base_from_order_price(line->price_ou, divisor, conversion_flag, value_decimals,
                                                active_conversion());
    line->base_price_su = base_from_order_price(line->price_su, divisor, conversion_flag, value_decimals,
                                                active_conversion());
    PoReqPriceType(line);
    line->discount_pct = -line->discount_pct;
    if (IsDa0940Installed())
        list_vat_code(line->vat_code, sizeof line->vat_code, header->supplier, header->supp_code_3ch, line->product);
    return 1;
}

int PoReqLinePricing(PoreqdRec *line, const PoreqRec *header, StockRec *stock, int value_decimals, int qty_decimals,
                     int purchase_unit_mode, int pricing, int sales_unit_mode, char po_cost_type, char st_cost_type,
                     int price_list_option, int reserved, const char *order_unit, const char *unit_rule,
                     int price_list_rule, int supplier_price, char line_mode, double price, double base_price,
                     int option_switch, const char *text_rule)
{
    // Requisitions use the conversion given through PoSetSalesConversion, if there is one. A
    // header without a currency gets flag 0, and its prices are then not converted.
    g_sales_conversion = true;
    const int conversion_flag = blank(header->currency) ? 0 : -1;
    // Making list_price equal to price_su here is what later lets PoReqPriceType tell, by
    // comparing the two, that the look-up changed the price.
    auto copy_to_base_and_list = [line] {
        line->base_price_ou = line->base_price_conv;
        line->price_ou = line->price_conv;
        line->base_price = line->base_price_su;
        line->list_price = line->price_su;
    };
    // In mode M the caller's prices are used; otherwise the supplier's are fetched if asked for,
    // and failing both the line goes into the look-up with the prices it has.
    if (line_mode == 'M') {
        if (option_switch) supplier_price = 0;
        line->base_price_su = base_price;
        line->price_su = price;
        PoReqUnitPrices(line, header->exch_rate, conversion_flag, value_decimals);
        copy_to_base_and_list();
        PoSupplierItemText(pricing, header->supplier, stock, line->desc_1, line->desc_2);
    } else if (supplier_price) {
        PoReqSupplierPrice(line, stock, header, value_decimals, purchase_unit_mode, pricing, conversion_flag,
                           sales_unit_mode, po_cost_type, st_cost_type, reserved, order_unit, unit_rule, text_rule,
                           price_list_rule);
        std::strcpy(line->price_type, " ");
        copy_to_base_and_list();
    }
    // 1 is returned when no look-up is wanted; otherwise the answer is that of the look-up, where
    // 0 means that no price was found and the line was left as it was.
    if (!pricing) return 1;
    // Special prices are looked up as for an order line.
    return PoReqPriceListPrice(line, header, stock, header->exch_rate, value_decimals, qty_decimals,
                               purchase_unit_mode, price_list_option, conversion_flag, -1, supplier_price);
}

void PoEnquirySupplierPrice(void *record, StockRec *stock, const PoRateRecord *rate, int conversion_flag,
                            int decimals, int unit_mode, int pricing, char cost_type_1, char cost_type_2)
{
    PoEnquiryRec *enquiry = static_cast<PoEnquiryRec *>(record);
    char account[9];
    std::snprintf(account, sizeof account, "%.8s", enquiry->supplier);
    double base = 0, price = 0;
    // The enquiry takes only the prices. These buffers receive the texts and unit and are dropped,
    // but they must keep the sizes PoSupplierPrice writes to.
    char desc_1[22] = "", desc_2[42] = "", unit[7] = "";
    const int found = PoSupplierPrice(rate->rate, rate->oper, stock, account, &base, &price, pricing, decimals,
                                      conversion_flag, unit_mode, cost_type_1, cost_type_2, 0, "", "", desc_2, unit,
                                      desc_1);
    // Unlike the order and requisition routes, this one converts the supplier's price whatever
    // unit_mode says, and takes the base price again from the converted one.
    if (pricing == 0 && found && supplier_unit_differs(stock)) {
        price = price_per_purchase_unit(price, stock, decimals);
        base = base_from_order_price(price, *rate, conversion_flag, decimals, active_conversion());
    }
    std::memcpy(enquiry->base_price, &base, sizeof base);
    std::memcpy(enquiry->price, &price, sizeof price);
}

int PoEnquiryPriceListPrice(void *record, StockRec *stock, const PoRateRecord *rate, int conversion_flag,
                            int value_decimals, int qty_decimals, int unit_mode, const char *price_list)
{
    PoEnquiryRec *enquiry = static_cast<PoEnquiryRec *>(record);
    const PoEnquiryRec saved = *enquiry;
    // Valid until the next call: the request points at these.
    static char product[21], supplier[9], list[4], unit[7], price_date[9];
    // The request holds the address of this variable. The look-up leaves its price here, and it is
    // copied into the enquiry only on success.
    static double price;
    std::snprintf(product, sizeof product, "%.20s", stock->product);
    std::snprintf(supplier, sizeof supplier, "%.8s", enquiry->supplier);
    std::snprintf(list, sizeof list, "%.3s", price_list ? price_list : "");
    std::snprintf(unit, sizeof unit, "%.6s", stock->stock_unit);
    gettime();
    std::snprintf(price_date, sizeof price_date, "%.8s", Getsysdate());
    std::memcpy(&price, enquiry->price, sizeof price);
    char decimals_text[4] = "";
    const int unit_decimals = UnitDecimalPlaces(unit_mode > 0, unit, decimals_text, "", qty_decimals);
    static PriceRequest request;
    std::memset(&request, 0, sizeof request);
    PriceRequestFromLineC(&request, product, supplier, &price, price_date, list, unit, value_decimals, unit_decimals,
                          0, stock);
    if (PriceFromRequest(&request) == -1) {
        *enquiry = saved;
        return 0;
    }
    const double base = base_from_order_price(price, *rate, conversion_flag, value_decimals, active_conversion());
    std::memcpy(enquiry->price, &price, sizeof price);
    std::memcpy(enquiry->base_price, &base, sizeof base);
    return 1;
}

void PoEnquiryPricing(void *record, const PlsuppRec *supplier, StockRec *stock, int value_decimals, int qty_decimals,
                      int decimals, int unit_mode, int pricing, char cost_type_1, char cost_type_2, int)
{
    PoEnquiryRec *enquiry = static_cast<PoEnquiryRec *>(record);
    g_sales_conversion = false;
    PoRateRecord rate;
    int conversion_flag = 0;
    double exchange_rate = 1.0;
    char currency[4];
    PoOrderCurrency(&rate, currency, &exchange_rate, supplier, &conversion_flag, CurrSharedConversion());
    if (!conversion_flag) {
        // An enquiry in the base currency has its currency cleared and a blank in place of the
        // number of decimals.
        std::memset(enquiry->currency, 0, sizeof enquiry->currency);
        std::snprintf(enquiry->decimals, sizeof enquiry->decimals, " ");
    } else {
        std::memcpy(enquiry->currency, currency, sizeof enquiry->currency);
        // The places come from wherever the conversion was found: the rate record for a period
        // rate, the shared conversion under dual currency.
        const int places = conversion_flag == -1 ? rate.decimals : CurrSharedConversion()->source_decimals;
        std::snprintf(enquiry->decimals, sizeof enquiry->decimals, "%1.1d", places);
    }
    PoEnquirySupplierPrice(record, stock, &rate, conversion_flag, decimals, unit_mode, pricing, cost_type_1,
                           cost_type_2);
    if (pricing) {
        char list[4];
        std::snprintf(list, sizeof list, "%.3s", supplier->price_text);
        // The answer is not needed: when no listed price is found the record is put back with the
        // supplier's price, and the copies below take whichever of the two stands.
        PoEnquiryPriceListPrice(record, stock, &rate, conversion_flag, value_decimals, qty_decimals, unit_mode, list);
    }
    std::memcpy(enquiry->base_price_copy, enquiry->base_price, sizeof enquiry->base_price);
    std::memcpy(enquiry->price_copy, enquiry->price, sizeof enquiry->price);
}

/* ---------------- line helpers ---------------- */

// The form's initial value cannot change during a run: asked once, so that a
// long load does not open the form (or log its absence) for every line.
const char *PoGrnRequiredDefault(void)
{
    // The context and status of the caller are saved around opening the form and restored
    // afterwards, so a form that cannot be opened is not seen as an error of the line. Any answer
    // other than Y or N in either case becomes N, and the first answer serves for the whole run.
    static char value[2];
    if (value[0]) return value;
    char app[APPCTX_SIZE];
    saveapp(app);
    setapp("po", "po_entry", 10);
    char initial[8] = "";
    int status = *Geterrcode();
    if (openform("line_details") == NOERROR) {
        getinitval("line_details", "grn_req", initial, 2);
        closform("line_details");
    }
    Seterrcode(status);
    char c = initial[0];
    if (c != 'Y' && c != 'y' && c != 'N' && c != 'n') c = 'N';
    value[0] = c;
    value[1] = '\0';
    restapp(app);
    return value;
}

// Returns 0 when the extension is stored and -1 when it is not, so callers compare with 0. The
// line's row must already be on file, since it is read back by its key.
int PoWriteLineVatExtension(const char *line_key, const char *vat_code, double value,
                            double non_recoverable, int value_decimals)
{
    char code[4];
    std::snprintf(code, sizeof code, "%.3s", vat_code ? vat_code : "");
    // A blank code is replaced by the default of POVATCODE. If the code is not on file the cleared
    // record gives rate 0, and the VAT value is 0.
    if (blank(code) || !code[0]) std::snprintf(code, sizeof code, "%-3.3s", GetSysKey("POVATCODE", "00"));
    struct {
        CevatRec row;
        char spare[16];   // room as the old reader left it
    } vat = {};
    CevatX vat_x;
    std::memset(&vat_x, 0, sizeof vat_x);
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%s", code);
    SelectExtensions(TABLE_CEVAT, TABLE_CEVATG);
    SelectExtensions(TABLE_CEVAT, TABLE_CEVATRX);
    FileReadX(TABLE_CEVAT, 1, -1, 'D', 1, key, 0, &vat, &vat_x, 0, 0, 0);
    const double rate = vat.row.rate;
    PodetX ext;
    std::memset(&ext, 0, sizeof ext);
    std::snprintf(ext.vat_account, sizeof ext.vat_account, "%.16s", vat.row.vat_account);
    std::snprintf(ext.debit_account, sizeof ext.debit_account, "%.16s", vat_x.podebit);
    std::snprintf(ext.credit_account, sizeof ext.credit_account, "%.16s", vat_x.pocredit);
    ext.vat_percent = rate;
    ext.non_rec_percent = vat_x.non_recov_rate;
    // At a rate of 20 a value of 250 gives 50. The part that cannot be recovered comes from the
    // caller and is only rounded here.
    ext.vat_value = voskround(rate / 100.0 * value, value_decimals);
    ext.non_recov_value = voskround(non_recoverable, value_decimals);

    // The stored row supplies the rest of the extension. The copy below ends where analysis_a
    // begins, so the VAT columns have to stay in front of that field in PodetX.
    PodetRec line;
    PodetX old_ext;
    std::snprintf(key, sizeof key, "%.14s", line_key);
    SelectExtensions(TABLE_PODET, TABLE_PODETX1);
    if (!FileReadX(TABLE_PODET, 2, -1, 'D', 1, key, 0, &line, &old_ext, 0, sizeof line,
                   sizeof old_ext))
        return -1;
    // The VAT columns only: accounts, rates and values.
    std::memcpy(&old_ext, &ext, offsetof(PodetX, analysis_a));
    SelectExtensions(TABLE_PODET, TABLE_PODETX1);
    if (!FileRewriteX(TABLE_PODET, 2, -1, &line, &old_ext, nullptr, sizeof line, sizeof old_ext))
        return -1;
    return 0;
}

int PoCountOpenLines(const char *order_no)
{
    char order[11];
    std::snprintf(order, sizeof order, "%-10.10s", order_no);
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%s", order);
    // Positions on the bare order number, which sorts before the keys of its lines; the N reads
    // then run through them until another order's row turns up.
    FileFindKey(TABLE_PODET, 1, 'D', 1, key);
    int count = 0;
    PodetRec line;
    while (FileReadRow(TABLE_PODET, 1, 'N', 1, key, 0, line)) {
        if (std::memcmp(line.order_no, order, 10) != 0) break;
        bool stock_line = line.line_type[0] == 'P' || line.line_type[0] == 'B';
        // Only types P and B count. Such a line is open while something is outstanding, whatever
        // its status, and also with nothing outstanding as long as its status is not C.
        if (stock_line && (line.qty_outstanding > 0 || line.line_status[0] != 'C')) ++count;
    }
    return count;
}

/* ---------------- the line builder ---------------- */

namespace {

bool is_type_b(const char *type) { return type && (type[0] == 'B' || type[0] == 'b'); }

// A conversion handed over zero-filled (or not at all) stands for none.
bool record_empty(const CurrConversion *record)
{
    // One byte other than zero is enough for a conversion to count as given, so a caller who has
    // none must clear the whole record.
    if (!record) return true;
    const char *p = reinterpret_cast<const char *>(record);
    for (size_t i = 0; i < sizeof *record; ++i)
        if (p[i]) return false;
    return true;
}

void fill_identity(PodetRec &line, const PoLineRequest &a)
{
    copy(line.line_type, a.line_type, 1);
    copy(line.warehouse, a.stock->warehouse, 2);
    copy(line.product, a.stock->product, 20);
    // Both descriptions start from the first character of the comment: desc_1 holds its first 20
    // and desc_2 its first 40, so the second repeats the first.
    if (a.comment && a.comment[0] && !blank(a.comment)) {
        copy(line.desc_1, a.comment, 20);
        copy(line.desc_2, a.comment, 40);
    } else {
        copy(line.desc_1, a.stock->description, 21);
        copy(line.desc_2, a.stock->long_desc, 41);
    }
    copy(line.nominal_cat, a.nl_category ? a.stock->nominal_cat_1 : a.stock->nominal_cat_2, 3);
    copy(line.due_date, a.due_date, 9);
    std::strcpy(line.line_status, " ");
    fill_blanks(line.line_date, 8);
    fill_blanks(line.text_1, 19);
    fill_blanks(line.text_2, 19);
    fill_blanks(line.text_3, 19);
    copy(line.stock_flag, a.stock->stock_flag, 1);
    std::strcpy(line.loaded_flag, a.mode == 'M' ? "Y" : "N");
    std::strcpy(line.flag_5, "G");
    fill_blanks(line.text_4, 20);
}

// The line is kept in an order unit of its own, with its own factor.
bool own_order_unit(const PodetRec &line, const PoLineRequest &a)
{
    // Reads the unit from the line, not from the request, so order_unit must be filled before this
    // is asked. A factor of 0 means that no conversion is known, and the line is then kept in the
    // stock unit.
    return a.purchase_unit_mode > 0 && (a.mode == 'M' || a.sales_unit_mode > 0) &&
           trimmed(line.order_unit, 6) != trimmed(a.stock->stock_unit, 6) && a.unit_factor != 0.0;
}

void fill_units(PodetRec &line, const PoLineRequest &a)
{
    std::strcpy(line.flag_1, " ");
    line.unit_factor_2 = 1.0;
    // The plain quantities are in the stock unit and the _ou ones in the order unit. For 24 pieces
    // ordered as 2 boxes of 12, qty_ordered is 24 and qty_ordered_ou is 2; without an order unit
    // of its own the line has 24 in both and a factor of 1.
    line.qty_ordered = line.qty_outstanding = a.qty_stock;
    line.qty_received = line.quantity = line.amount_6 = line.amount_7 = 0;
    copy(line.qty_decimals, a.qty_decimals, 1);
    copy(line.order_unit, a.order_unit, 6);
    // The stock unit is the unit an order line of the item is bought in; an
    // order unit that differs from it carries its own factor.
    if (a.purchase_unit_mode > 0 && a.mode != 'M' && a.sales_unit_mode <= 0)
        copy(line.order_unit, a.stock->stock_unit, 6);
    if (own_order_unit(line, a)) {
        line.qty_outstand_ou = a.qty_order;
        copy(line.unit_operator, a.unit_operator, 1);
        line.unit_factor = a.unit_factor;
        copy(line.unit_qty_decimals, a.qty_order_decimals, 1);
    } else {
        line.qty_outstand_ou = a.qty_stock;
        std::strcpy(line.unit_operator, "*");
        line.unit_factor = 1.0;
        copy(line.unit_qty_decimals, a.qty_decimals, 1);
    }
    line.qty_ordered_ou = line.qty_outstand_ou;
    line.qty_3 = line.qty_4 = line.amount_8 = line.amount_9 = line.amount_10 = 0;
}

// The source's discount and tolerance texts.
void apply_source_discount(PodetRec &line, PodetX &ext, const PoLineRequest &a)
{
    // The source's discount changes sign: 10 there becomes -10 here, which gives a factor of 0.9
    // and turns a price of 50 into 45. It scales the prices the line already holds, so pricing has
    // to come first. Without a source discount the factor is 1.
    line.discount_pct = a.source_discount ? -a.source_discount->discount_pct : 0.0;
    line.disc_pct_copy = line.disc_pct_copy_2 = line.discount_pct;
    std::strcpy(line.flag_6, " ");
    std::strcpy(line.stock_code, " ");
    double factor = 1.0 + line.discount_pct / 100.0;
    line.base_price *= factor;
    line.order_price *= factor;
    line.base_price_ou *= factor;
    line.order_price_ou *= factor;
    if (const PoscheddX *text = a.source_text) {
        copy(ext.delivery_qty_tol, text->delivery_qty_tol, 30);
        copy(ext.invoice_price_tol, text->invoice_price_tol, 30);
        copy(ext.invoice_qty_tol, text->invoice_quantity_tol, 30);
        copy(ext.invoice_value_tol, text->invoice_value_tol, 30);
    }
    if (IsDa1326Installed() && a.source_discount)
        copy(line.discount_text, a.source_discount->discount_text, 30);
}

bool has_source_line(const PoLineRequest &a) { return a.source_line_key && a.source_line_key[0]; }

// The source line's code shares copied to the line, which has its key.
void copy_source_codes(const PodetRec &line, const PoLineRequest &a)
{
    PoNlCopyLineCodes('S', a.source_line_key, 'O', line_key_of(line).c_str());
}

// Nominal code share of the line; false when it could not be stored. A
// line new on file (numbered where no line was, no shares copied to it) has
// no share yet: its look-ups need not read the table.
bool write_line_code(PodetRec &line, const PoLineRequest &a, double value, bool new_line = false)
{
    double rate = a.header->exch_rate == 0.0 ? 1.0 : a.header->exch_rate;
    PoNlCodesOpen(a.header->company, rate);
    std::string key = line_key_of(line);
    // Must be said before the look-up below. It holds only for a line just numbered without copied
    // shares; an amended line may have shares, so update_companions leaves new_line false.
    if (new_line) PoNlLineWithoutCodes('O', key.c_str());
    char analysis[34];
    // The 33 bytes are taken as one block and not as a string, so the terminator has to be added
    // by hand.
    std::memcpy(analysis, line.trans_code_1, 33);
    analysis[33] = '\0';
    char code[40] = "";
    PoNlLineCode(key.c_str(), line.nominal_cat, analysis, a.header->code_fill, code, 'O',
                 nullptr, nullptr);
    // Clears what the look-up left behind, so that status_failed judges the write alone.
    Seterrcode(NOERROR);
    int written = PoNlWriteLineCode(key.c_str(), code, value, analysis, a.header->code_fill,
                                    a.value_decimals, 1, 'O', 0, "", "", line.vat_code);
    bool ok = written != 0 && !status_failed();
    if (ok && IsDa1159Installed() && trimmed(GetSysKey("PLGRPCTRL", "00"), 31) == "FULL" &&
        NlIsGroupAccount(code)) {
        NlLogGroupPosting(code, key.c_str(), 'P');
        // Raised only from 0, so a value the caller has already put there stays.
        if (a.group_flag && *a.group_flag == 0) *a.group_flag = -1;
    }
    PoNlCodesClose();
    return ok;
}

// The line's order row in the variance history, new or brought up to date.
bool write_history(PodetRec &line, const PoLineRequest &a, const PodetX &ext, bool update = false)
{
    // The rate is looked up again for the supplier, since only its number of decimals is wanted:
    // local places for the base currency, otherwise those of the period rate or of the shared
    // conversion.
    PoRateRecord rate;
    int conversion = 0;
    char currency[4];
    double exch = 0;
    PoOrderCurrency(&rate, currency, &exch, a.supplier, &conversion, nullptr);
    int decimals = LocalDecimals();
    if (conversion)
        decimals = IsDa0659Installed() ? CurrSharedConversion()->source_decimals : rate.decimals;
    // The standard cost goes through the line's factor and operator, as the prices per order unit
    // do.
    double cost = ToStockUnit(a.stock->standard_cost, a.value_decimals, line.unit_factor,
                              line.unit_operator);
    if (update) return PoUpdateOrderHistory(&line, a.header, decimals, cost, &ext) == 0;
    return PoWriteOrderHistory(&line, a.header, decimals, cost, &ext) == 0;
}

// The weight of the line's EC row: its own, else its source line's.
double ec_weight(const PodetRec &line, const PoLineRequest &a)
{
    // A weight of 0 counts as not given. If the source line has no EC row either, the 0 stands.
    if (line.weight != 0.0 || !a.source_line_key || !a.source_line_key[0]) return line.weight;
    EcLineExtRec source;
    std::memset(&source, 0, sizeof source);
    return EcReadLineExt(a.source_line_key, &source, EC_OP_LINE, -1, 0) ? source.weight : line.weight;
}

bool write_ec_details(PodetRec &line, const PoLineRequest &a)
{
    if (!IsEcTradeInUse() || is_type_b(line.line_type)) return true;
    const double weight = ec_weight(line, a);
    // EcWritePoLineExt is judged by the status it leaves, so an earlier failure must be wiped out
    // first. A line that needs no EC row counts as successful.
    Seterrcode(NOERROR);
    EcWritePoLineExt(line_key_of(line).c_str(), line.warehouse, line.product, line.line_type,
                     weight);
    return !status_failed();
}

// The EC row made when the line was built, written under its key.
bool write_built_ec_details(const PodetRec &line, PoLineDraft &draft)
{
    // Zero means that build_line prepared no row, because EC trade is off, the line is of type B
    // or the preparation gave nothing.
    if (draft.ec_prepared == 0) return true;
    Seterrcode(NOERROR);
    EcWritePreparedPoLineExt(line_key_of(line).c_str(), draft.ec_prepared, &draft.ec_row);
    return !status_failed();
}

// Everything of the line that needs neither its key nor a write.
void build_line(const PoLineRequest &a, PoLineDraft &draft)
{
    PodetRec &line = draft.line;
    PodetX &ext = draft.ext;
    // Clears the line, extension, EC row and flags together, so a draft can be used again for the
    // next line.
    std::memset(&draft, 0, sizeof draft);
    fill_identity(line, a);
    VatMatrixLookup(line.vat_code, a.header->tax_class, a.stock->tax_class,
                    GetSysKey("POVATCODE", "00"));
    copy(line.grn_required, PoGrnRequiredDefault(), 1);
    std::strcpy(line.flag_3, "Y");
    std::strcpy(line.flag_4, "Y");
    std::strcpy(line.flag_2, " ");
    PoApplyTransactionCodes(a.header, &line, a.supplier);
    line.discount_pct = 0;
    if (!is_type_b(a.line_type)) line.weight = a.stock->weight;
    // Units come before pricing, which reads the factor and operator set here to work out the
    // prices per order unit.
    fill_units(line, a);
    if (!is_type_b(a.line_type))
        PoLinePricing(&line, a.header, a.supplier, a.stock, a.value_decimals, a.qty_decimals,
                      a.purchase_unit_mode, a.sales_unit_mode, a.pricing, a.order_unit,
                      a.po_cost_type, a.st_cost_type, a.reserved, a.mode, a.base_price, a.price,
                      a.pricing_option, -1, "");
    line.amount_11 = line.amount_12 = 0;
    copy(line.ref_code, a.ref_code, 5);
    if (IsDa0512Installed()) {
        const StockX *sx = a.stock_ext;
        std::snprintf(ext.analysis_a, sizeof ext.analysis_a, "%.10s", a.stock->anal_a);
        std::snprintf(ext.analysis_b, sizeof ext.analysis_b, "%.10s", a.stock->anal_b);
        std::snprintf(ext.analysis_c, sizeof ext.analysis_c, "%.10s", a.stock->anal_c);
        if (sx) {
            std::snprintf(ext.analysis_d, sizeof ext.analysis_d, "%.10s", sx->stanald);
            std::snprintf(ext.analysis_e, sizeof ext.analysis_e, "%.10s", sx->stanale);
            std::snprintf(ext.analysis_f, sizeof ext.analysis_f, "%.10s", sx->stanalf);
        }
    }
    // The discount can be applied now, but copying the source's code shares needs the line's key,
    // so only the wish is recorded for write_line.
    if (IsDa0534Installed() && !record_empty(a.source_conversion)) {
        apply_source_discount(line, ext, a);
        draft.copies_source_codes = has_source_line(a);
    }
    // The one text of the row that no column of the dictionary describes.
    if (IsDaSwitchOn("DA0596", 0))
        std::snprintf(ext.drawing_number, sizeof ext.drawing_number, "%.21s",
                      reinterpret_cast<const char *>(a.stock) + 530);
    // The EC row from the item, read now: the write only keys it.
    if (IsEcTradeInUse() && !is_type_b(line.line_type))
        draft.ec_prepared =
            EcPreparePoLineExt(line.warehouse, line.product, line.line_type, ec_weight(line, a), &draft.ec_row);
}

// The line built, under the order's first free line number, and what hangs
// on its key.
int write_line(const PoLineRequest &a, PoLineDraft &draft)
{
    PodetRec &line = draft.line;
    const PodetX &ext = draft.ext;
    // A handle given by the caller is used for both the search and the write; a negative one
    // stands for the engine's own update handle.
    int handle = a.podet_handle >= 0 ? a.podet_handle : FileHandle(TABLE_PODET, 2);
    if (handle < 0) return -1;
    char key[16];
    const int number = PoFirstFreeLine(handle, a.order_no, key);
    if (number < 0) return -1;
    // The ten characters of the order number and the four of the line number go in as one block,
    // so line_no has to follow order_no directly in PodetRec.
    std::memcpy(line.order_no, key, 14);
    if (a.mode == 'M' && a.screen_flag == 0 && a.form && a.form[0]) {
        putfield(a.form, "detail", key);
        scrflush(0);
    }
    // The line has its key from here on, which copy_source_codes needs to know where the shares
    // go.
    if (draft.copies_source_codes) copy_source_codes(line, a);

    SelectExtensions(TABLE_PODET, TABLE_PODDRW);
    SelectExtensions(TABLE_PODET, TABLE_PODETPG);
    if (!FileWriteX(TABLE_PODET, 2, handle, &line, &ext, 0, sizeof line, sizeof ext)) return -1;
    // Reported only after the row is on file. A failed write returns before this, and the same
    // number is offered to the next line.
    PoOrderLineWritten(a.order_no, number);

    // Quantity and price in the same unit: the order unit.
    double value = line.qty_outstand_ou * line.order_price_ou;
    std::string line_key = line_key_of(line);
    if (IsDa0361WithDa0370()) {
        char vat_code[4];
        std::snprintf(vat_code, sizeof vat_code, "%.3s", line.vat_code);
        double nonrec = PoNonRecoverableVat(vat_code, value, nullptr);
        if (PoWriteLineVatExtension(line_key.c_str(), line.vat_code, value, nonrec,
                                    a.value_decimals) != 0)
            return -1;
    }
    // Without copied shares the line can have none yet, and write_line_code is told so to spare
    // the look-up.
    if (!write_line_code(line, a, value, !draft.copies_source_codes)) return -1;
    if (IsDa0403Or0533Or0534() && !write_history(line, a, ext)) return -1;
    if (IsDA0269InUse()) {
        // PoRecordLinePrice is judged by the status it leaves, which is therefore cleared
        // beforehand.
        Seterrcode(NOERROR);
        PoRecordLinePrice(a.po_dir, &line,
                          PoSupplierCurrencyDecimals(a.header->company, a.header->supplier));
        if (status_failed()) return -1;
    }
    if (!write_built_ec_details(line, draft)) return -1;
    return 0;
}

// Built and written as one: the line stays in g_created either way.
int create_line(const PoLineRequest &a)
{
    build_line(a, g_created);
    return write_line(a, g_created);
}

}  // namespace

// The work area is the caller's schedule extension, which the line does not use.
int PoCreateLine(PO_CREATE_LINE_PARAMETERS)
{
    // The request is filled by position, so the arguments must keep the order of the fields in
    // PoLineRequest; PoWriteOrAmendLine repeats the same list.
    PoLineRequest a{line_mode, order_no, due_date, stock, supplier, header, order_unit, qty_stock,
               qty_decimals, qty_order, qty_order_decimals, unit_factor, unit_operator, po_dir,
               pricing, value_decimals, purchase_unit_mode, sales_unit_mode, reserved,
               nl_category, po_cost_type, st_cost_type, price, base_price, podet_handle, form,
               screen_flag, pricing_option, ref_code, line_type, source_line_key, stock_ext,
               source_conversion, source_discount, source_text, group_flag, comment};
    int result = create_line(a);
    // Some failures leave no negative status. One is set here, so that a caller who checks the
    // status instead of the result sees the failure too.
    if (result < 0 && *Geterrcode() >= 0) Seterrcode(ERROR);
    return result;
}

// Gives out no number and writes no order line, so lines can be built ahead and written later.
// PoWriteLine reads the request again, so its header, supplier and stock must still be valid then.
void PoBuildLine(const PoLineRequest *request, PoLineDraft *draft) { build_line(*request, *draft); }

int PoWriteLine(const PoLineRequest *request, PoLineDraft *draft)
{
    const int result = write_line(*request, *draft);
    if (result < 0 && *Geterrcode() >= 0) Seterrcode(ERROR);
    return result;
}

}  // extern "C"

// ---- lines of the sales-order routes: a new line, or one amended ----

namespace {

// A second line record, so that a route's line outlives the engine's own.
PodetRec g_route_line;
PodetX g_route_ext;


// Two quantities the same to within the tolerance quantities are kept to.
bool same_quantity(double a, double b) { return a + 5e-11 - b <= 1e-8 && b + 5e-11 - a <= 1e-8; }

int decimals_of(const char *text) { return text ? std::atoi(text) : 0; }

bool read_line_locked(const char *line_key, PodetRec &line, PodetX &ext)
{
    char key[FILE_KEY_LEN + 1];
    const LockWait wait = {TABLE_PODET, line_key, LOCK_RETRY_ON_KEY, "pd_locked", line_key, nullptr};
    // The block may run several times while another user holds the row, so each attempt clears
    // both records, builds the key and selects the extensions afresh. On success the row stays
    // locked until the caller unlocks PODET.
    return FileWaitForRow(wait, [&] {
        std::memset(&line, 0, sizeof line);
        std::memset(&ext, 0, sizeof ext);
        std::snprintf(key, sizeof key, "%.14s", line_key);
        SelectExtensions(TABLE_PODET, TABLE_PODDRW);
        SelectExtensions(TABLE_PODET, TABLE_PODETPG);
        FileReadX(TABLE_PODET, 2, -1, 'D', 1, key, 1, &line, &ext, 0, sizeof line, sizeof ext);
        return *Geterrcode();
    }) >= 0;
}

bool rewrite_line(const PodetRec &line, const PodetX &ext)
{
    // The same two extension groups as in read_line_locked, so what was read with the row goes
    // back with it.
    SelectExtensions(TABLE_PODET, TABLE_PODDRW);
    SelectExtensions(TABLE_PODET, TABLE_PODETPG);
    return FileRewriteX(TABLE_PODET, 2, -1, &line, &ext, nullptr, sizeof line, sizeof ext) != 0;
}

bool erase_line(const std::string &key)
{
    char k[FILE_KEY_LEN + 1];
    std::snprintf(k, sizeof k, "%s", key.c_str());
    SelectExtensions(TABLE_PODET, -1);
    if (!FileEraseX(TABLE_PODET, 2, -1, k, 1)) return false;
    // Runs only after the row is gone, so a failed erase leaves the record of the line here as
    // well.
    LpDeleteRec(1, key.c_str(), LP_PO_LINE);
    return true;
}

// Leaves the order header locked on success; both callers release it with FileUnlock once they
// have written or erased it.
bool read_header_locked(const char *order_no, PoheadRec &header)
{
    char key[FILE_KEY_LEN + 1];
    std::string number = fmsg("pop_number", 0);
    const LockWait wait = {TABLE_POHEAD, order_no, LOCK_RETRY_ON_KEY, "b2b_locked", number.c_str(), order_no};
    return FileWaitForRow(wait, [&] {
        header_key(key, order_no);
        FileReadRow(TABLE_POHEAD, 2, 'D', 1, key, 1, header);
        return *Geterrcode();
    }) >= 0;
}

// An order left without an open line is marked deleted, or goes with the
// lines it still has.
bool remove_emptied_order(const std::string &order)
{
    PoheadRec header;
    // A header that is no longer there counts as done. Any other failure to lock it stops the
    // removal.
    if (!read_header_locked(order.c_str(), header)) return *Geterrcode() == MISSING;
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%s", order.c_str());
    FileFindKey(TABLE_PODET, 2, 'D', 1, key);
    PodetRec line;
    bool ok = true;
    while (ok && FileReadRow(TABLE_PODET, 2, 'N', 1, key, 0, line) && std::memcmp(line.order_no, order.data(), 10) == 0) {
        // Taken before PoCancelLine changes the record, since it is needed for the erase and for
        // finding the place again.
        const std::string line_key = line_key_of(line);
        if (line.line_type[0] != 'C') ok = PoCancelLine(0, &line) == 0;
        ok = ok && erase_line(line_key);
        // The position is set again at the key just erased, so that the next N read goes on with
        // the line after it.
        std::snprintf(key, sizeof key, "%s", line_key.c_str());
        FileFindKey(TABLE_PODET, 2, 'D', 1, key);
    }
    // The lines are gone by now in either case. POMARKDEL decides whether the header stays with
    // status 9 or is erased together with its extension groups.
    if (ok && IsSysKeyYes("POMARKDEL", "00")) {
        std::strcpy(header.order_status, "9");
        ok = FileRewriteRow(TABLE_POHEAD, 2, header) != 0;
    } else if (ok) {
        std::snprintf(key, sizeof key, "%s", order.c_str());
        for (int group : {TABLE_POHDPJ, TABLE_POHEADEU, TABLE_POHEADEDI}) SelectExtensions(TABLE_POHEAD, group);
        ok = FileEraseX(TABLE_POHEAD, 2, -1, key, 1) != 0;
    }
    // Holds the status of the work above through the unlock, so the caller sees the real cause of
    // a failure.
    KeepStatus keep;
    FileUnlock(TABLE_POHEAD, 2);
    return ok;
}

bool mark_order_closed(const std::string &order)
{
    PoheadRec header;
    if (!read_header_locked(order.c_str(), header)) return *Geterrcode() == MISSING;
    std::strcpy(header.order_status, "9");
    bool ok = FileRewriteRow(TABLE_POHEAD, 2, header) != 0;
    KeepStatus keep;
    FileUnlock(TABLE_POHEAD, 2);
    return ok;
}

// A line amended to nothing is cancelled; an order not yet sent loses it,
// a printed one keeps it closed unless OPPOKEEPPP says keep it as it is.
bool cancel_amended_line(PodetRec &line, PodetX &ext, const PoheadRec &header)
{
    const std::string key = line_key_of(line);
    const std::string order = key.substr(0, 10);
    if (PoCancelLine(0, &line) < 0) return false;
    if (header.order_status[0] == ' ' || header.order_status[0] == '\0') {
        // The row goes before the open lines are counted, as it would otherwise still count
        // itself. Without any open line left the whole order is removed.
        if (!erase_line(key)) return false;
        return PoCountOpenLines(order.c_str()) > 0 || remove_emptied_order(order);
    }
    if (header.order_status[0] == 'P' && !IsSysKeyYes("OPPOKEEPPP", "00")) {
        // PoCancelLine has already made the type D, so after the rewrite the line no longer counts
        // as open, and the order is closed if it was the last one.
        std::strcpy(line.line_status, "C");
        if (!rewrite_line(line, ext)) return false;
        return PoCountOpenLines(order.c_str()) > 0 || mark_order_closed(order);
    }
    return true;
}

// The amended quantities: what the sales side wants now plus what has
// already come in.
void amend_quantities(PodetRec &line, const PoLineRequest &a)
{
    std::strcpy(line.flag_4, "Y");
    // With 6 still wanted and 4 received the line becomes one of 10. The result is 0 only when
    // nothing is wanted and nothing has come in, and amend_line takes that as a cancellation.
    line.qty_outstanding = voskround(a.qty_stock + line.qty_received, decimals_of(a.qty_decimals));
    line.qty_ordered = line.qty_outstanding;
    if (own_order_unit(line, a))
        line.qty_outstand_ou = voskround(a.qty_order + line.qty_3, decimals_of(a.qty_order_decimals));
    else
        line.qty_outstand_ou = line.qty_outstanding;
    line.qty_ordered_ou = line.qty_outstand_ou;
    // A line that has received all it now asks for gets status R, or C when qty_4 has reached the
    // same figure. In other cases the status stays as it was.
    if (line.qty_outstand_ou > 0 && same_quantity(line.qty_outstand_ou, line.qty_3))
        std::strcpy(line.line_status, same_quantity(line.qty_outstand_ou, line.qty_4) ? "C" : "R");
}

// Prices of an amended line follow OPPOBCKCST: looked up again when it is
// empty, "ALWAYS" or "ZERO" (then only for a line without a base price).
void reprice_amended(PodetRec &line, const PoLineRequest &a)
{
    if (is_type_b(line.line_type)) return;
    const std::string rule = trimmed(GetSysKey("OPPOBCKCST", "00"), 31);
    // Any other rule leaves the prices of the line alone. The three accepted ones are applied in
    // PoSalesRoutePrices, so they make a difference only in mode S; other modes take the caller's
    // prices.
    if (!rule.empty() && rule != "ALWAYS" && rule != "ZERO") return;
    PoLinePricing(&line, a.header, a.supplier, a.stock, a.value_decimals, a.qty_decimals,
                  a.purchase_unit_mode, a.sales_unit_mode, a.pricing, a.order_unit, a.po_cost_type,
                  a.st_cost_type, a.reserved, a.mode, a.base_price, a.price, a.pricing_option, 0,
                  rule.c_str());
}

// What hangs on an amended line follows its new value.
bool update_companions(PodetRec &line, const PoLineRequest &a, const PodetX &ext)
{
    // Quantity and price are both per order unit, as in write_line, so their product needs no
    // factor. 2 boxes at 30 give 60.
    double value = line.qty_outstand_ou * line.order_price_ou;
    const std::string key = line_key_of(line);
    if (IsDa0361WithDa0370()) {
        char vat_code[4];
        std::snprintf(vat_code, sizeof vat_code, "%.3s", line.vat_code);
        double nonrec = PoNonRecoverableVat(vat_code, value, nullptr);
        if (PoWriteLineVatExtension(key.c_str(), line.vat_code, value, nonrec,
                                    CurrDecimals(a.header->currency)) != 0)
            return false;
    }
    if (!write_line_code(line, a, value)) return false;
    if (IsDa0403Or0533Or0534() && !write_history(line, a, ext, true)) return false;
    if (IsDA0269InUse()) {
        Seterrcode(NOERROR);
        PoRecordLinePrice(a.po_dir, &line, PoSupplierCurrencyDecimals(a.header->company, a.header->supplier));
        if (status_failed()) return false;
    }
    return write_ec_details(line, a);
}

const PodetRec *amend_line(const char *line_key, const PoLineRequest &a)
{
    PodetRec &line = g_route_line;
    PodetX &ext = g_route_ext;
    // The stored row is the starting point, and it stays locked until the unlock on either way out
    // below, whether the work succeeded or not.
    if (!read_line_locked(line_key, line, ext)) return nullptr;
    if (a.mode == 'M' && a.screen_flag == 0 && a.form && a.form[0]) {
        putfield(a.form, "detail", line_key);
        scrflush(0);
    }
    amend_quantities(line, a);
    if (line.qty_outstanding == 0) {
        bool ok = cancel_amended_line(line, ext, *a.header);
        KeepStatus keep;
        FileUnlock(TABLE_PODET, 2);
        // A cancelled line is a success too, and comes back with type D and its amounts cleared;
        // null is kept for failure.
        return ok ? &line : nullptr;
    }
    reprice_amended(line, a);
    if (IsDa0534Installed() && !record_empty(a.source_conversion)) {
        apply_source_discount(line, ext, a);
        if (has_source_line(a)) copy_source_codes(line, a);
    }
    // The dependants are updated only after the row is rewritten, because PoWriteLineVatExtension
    // reads the line back from file.
    bool ok = rewrite_line(line, ext) && update_companions(line, a, ext);
    KeepStatus keep;
    FileUnlock(TABLE_PODET, 2);
    return ok ? &line : nullptr;
}

}  // namespace

extern "C" {

const PodetRec *PoWriteOrAmendLine(PO_WRITE_OR_AMEND_LINE_PARAMETERS)
{
    (void)work_area;
    // The length tells the two uses apart: up to 10 characters are an order number and ask for a
    // new line, while a line key, with its four further characters, asks for that line to be
    // amended.
    const bool amend = order_or_line_key && std::strlen(order_or_line_key) > 10;
    // A new line has both descriptions from the stock item, never a comment.
    PoLineRequest a{line_mode, order_or_line_key, due_date, stock, supplier, header, order_unit, qty_stock,
               qty_decimals, qty_order, qty_order_decimals, unit_factor, unit_operator, po_dir,
               pricing, value_decimals, purchase_unit_mode, sales_unit_mode, reserved,
               nl_category, po_cost_type, st_cost_type, price, base_price, podet_handle, form,
               screen_flag, pricing_option, ref_code, line_type, source_line_key, stock_ext,
               source_conversion, source_discount, source_text, group_flag, ""};
    const PodetRec *result = nullptr;
    if (amend) {
        result = amend_line(order_or_line_key, a);
    } else if (create_line(a) == 0) {
        // Copied so that the returned pointer survives a later PoCreateLine, which refills
        // g_created. The next call of this function overwrites it.
        g_route_line = g_created.line;
        g_route_ext = g_created.ext;
        result = &g_route_line;
    }
    if (!result && *Geterrcode() >= 0) Seterrcode(ERROR);
    return result;
}

}  // extern "C"

// ---- cancelling a line and removing what hangs on it ----

namespace {
namespace cancel {



// Erases the line's price row, waiting for another user's lock without a
// message. The row's commitment marker (byte 19) is handed back; "" when
// there was no row.
int erase_price_row(const std::string &key, std::string *marker)
{
    // Emptied at once, so the caller gets no old marker when the file cannot be opened or the row
    // is missing.
    marker->clear();
    std::string path = evalpath(GetSysKey("POFILESDD", "00"), "podetc.m");
    int h = -1;
    if (AOpen(path.c_str(), nullptr, DBI_MODE_UPDATE, 0, &h, 1, 0) < 0 || h < 0) return -1;
    PodetcRec row;
    const LockWait wait = {TABLE_PODETC, key.c_str(), LOCK_WAIT_SECONDS, nullptr, nullptr, nullptr};
    // The read asks for a lock and is repeated while another user holds the row. The row is
    // cleared on each attempt.
    int status = FileWaitForRow(wait, [&] {
        char k[FILE_KEY_LEN + 1];
        std::snprintf(k, sizeof k, "%s", key.c_str());
        std::memset(&row, 0, sizeof row);
        return AReadRow(h, DBI_READ_D, k, 1, 1, row);
    });
    if (status >= 0) {
        // The marker is read from the fifth character of the requisition link
        // the row keeps in its filler, to the first NUL.
        constexpr size_t kMarkerAt = offsetof(PodetcRec, filler_1) + 4;
        const char *bytes = reinterpret_cast<const char *>(&row) + kMarkerAt;
        *marker = trimmed(bytes, sizeof row - kMarkerAt);
        // Comes after the marker has been taken from the row. The erase names only the handle, so
        // it depends on the row read just before.
        status = AErase(h);
    } else if (status == MISSING) {
        status = NOERROR;
    }
    // The file is closed before the status is set, so closing cannot overwrite the outcome. A
    // missing row has been turned into NOERROR by now.
    dbi_close(h, 0);
    Seterrcode(status);
    return status < 0 ? -1 : 0;
}

// The price row and, under commitment accounting, the order's commitments.
int remove_price_row_and_commitments(const PodetRec *line)
{
    const std::string key = line_key_of(*line);
    const bool committing = PoCommitmentMode() != 0;
    const bool by_order = IsDa0585Installed() &&
                          trimmed(GetSysKey("POCOMMST", "00")) == "PORDER" &&
                          PoCommitmentMode() == 6;
    std::string marker;
    if (erase_price_row(key, &marker) < 0) return -1;
    PoheadRec header;
    std::memset(&header, 0, sizeof header);
    char k[FILE_KEY_LEN + 1];
    header_key(k, key.c_str());
    FileReadRow(TABLE_POHEAD, 1, 'D', 1, k, 0, header);
    // Commitments are deleted when commitment accounting is on and the erased price row carried a
    // marker, or when they are kept per order, in which case no marker is needed.
    if (((committing && !marker.empty()) || by_order) && PoDeleteOrderCommitments(&header, key.c_str(), nullptr) < 0)
        return -1;
    return 0;
}

}  // namespace cancel
}  // namespace

using namespace cancel;

extern "C" {

// The order and line numbers stay, so the key can still be formed afterwards, and so does
// qty_ordered, which PoCancelLine passes on to the budget. With type D the line is no longer one
// that PoCountOpenLines counts.
void PoClearCancelledLine(PodetRec *line)
{
    line->line_type[0] = 'D';
    line->line_type[1] = '\0';
    // By name: the record is packed, and a pointer to its amounts is misaligned.
    line->qty_outstanding = line->qty_received = line->quantity = line->base_price = 0.0;
    line->amount_1 = line->amount_2 = line->order_price = line->amount_3 = 0.0;
    line->amount_4 = line->amount_5 = line->amount_6 = line->qty_outstand_ou = 0.0;
    line->qty_ordered_ou = line->qty_3 = line->qty_4 = line->base_price_ou = 0.0;
    line->order_price_ou = line->disc_pct_copy = line->price_su_copy = line->price_ou_copy_1 = 0.0;
    line->price_ou_copy_2 = line->price_ou_copy_3 = line->disc_pct_copy_2 = line->amount_11 = 0.0;
    line->amount_12 = 0.0;
    std::snprintf(line->flag_6, sizeof line->flag_6, " ");
    line->stock_code[0] = '\0';
    line->order_unit_2[0] = '\0';
    std::snprintf(line->unit_operator_2, sizeof line->unit_operator_2, "*");
    line->unit_factor_3 = 1.0;
    line->due_date[0] = '\0';
    line->trans_code_1[0] = '\0';
    line->trans_code_2[0] = '\0';
    line->trans_code_3[0] = '\0';
}

// Changes the record in memory and removes what is stored under its key; the line's own row is
// left for the caller to rewrite or erase. It returns 0, or -1 at the first failure it checks, and
// the steps after that one are then not taken.
int PoCancelLine(int unused, PodetRec *line)
{
    (void)unused;
    PoClearCancelledLine(line);
    const std::string key = line_key_of(*line);

    // The value is now 0, so is its non-recoverable VAT: only the code is due.
    if (IsDa0361WithDa0370() && blank(line->vat_code))
        fieldtext::pad(line->vat_code, GetSysKey("POVATCODE", "00"), sizeof line->vat_code - 1);

    if (IsDa0403Or0533Or0534() && PoDeleteLineHistory(line) < 0) return -1;
    if (B2bLinkExists(key.c_str(), 2)) B2bLinkDelete(key.c_str(), 2);
    // The cross-reference's purchase side is the order number alone.
    const std::string order_no = key.substr(0, 10);
    if (OpXrefExists(OpFilesDir(), 2, order_no.c_str())) OpXrefDelete(OpFilesDir(), order_no.c_str(), 2);
    if (IsEcTradeInUse()) EcDeleteExtRecord(key.c_str(), EC_PO_LINE, -1, 0, "");
    if (IsSysKeyYes("MR_INSTAL", "00"))
        MrpTextDelete(GetSysKey("MRFILESDD", "00"), key.c_str(), "P");
    PoNlDeleteLineCodes(key.c_str(), 'O', 0, nullptr);
    if (IsDaSwitchOn("DA0269", 0) && remove_price_row_and_commitments(line) < 0) return -1;
    if (IsDa0552Installed()) {
        // The budget line no longer carries the line's quantity as committed.
        char document_line[32];
        std::snprintf(document_line, sizeof document_line, "%s", key.c_str());
        // Still the quantity first ordered, as clearing the line leaves this field alone.
        double quantity = line->qty_ordered;
        // A false answer alone is not a failure; it becomes one only with a negative status.
        if (!PbUpdateOrderBudget("P", document_line, &quantity, PB_DROP_LINK) && *Geterrcode() < 0) return -1;
    }
    return 0;
}

}  // extern "C"
