// One product in every warehouse that stocks it, for sales-order line
// entry: the warehouse's name, free stock, unit, the price one unit from
// that warehouse would get as a line of the caller's order, and the
// standard cost; the title adds up the free stock of the rows listed.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "branches.h"
#include "cbbrowse.h"
#include "currency_services.h"
#include "cwin.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "freestock.h"
#include "gbrowse.h"
#include "korel.h"
#include "opgen.h"
#include "oprecs.h"
#include "predicates.h"
#include "prices.h"
#include "sorders_services.h"
#include "strecs.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"

namespace {

constexpr int kStockSlot = 1;
// Product codes are compared over this width, blanks trimmed; the buffer below has one byte more
// for the terminator.
constexpr size_t kProductWidth = 20;

// The column and filter functions receive only a row, so the order, its line and the product reach
// them through this one shared copy. ProductWarehouseBrowse must fill it before any of them runs.
struct ProductBrowseContext {
    OrderEntryContext context;
    OpdetRec line;
    char product[kProductWidth + 1];
} g_browsed;

std::string product_of(const StockRec &r) { return fieldtext::trimmed(r.product, kProductWidth); }

// Outside branch mode no warehouse is refused. The list filter and the total both ask here, which
// keeps the title in step with the rows.
bool warehouse_refused(const StockRec &r)
{
    return StockBranchMode() && !StWarehouseFilter(std::string(r.warehouse, sizeof r.warehouse).c_str());
}

int product_filter(const char *row)
{
    const StockRec r = typedrow::record_of<StockRec>(row);
    if (warehouse_refused(r)) return 0;
    return product_of(r) == fieldtext::trimmed(g_browsed.product) ? 1 : 0;
}

}  // namespace

void WarehouseCodeText(char *target, const char *row)
{
    const StockRec r = typedrow::record_of<StockRec>(row);
    fieldtext::copy(target, 3, std::string(r.warehouse, sizeof r.warehouse).c_str());
}

namespace {

// A warehouse with no record of its own gets an empty name, and its row is still listed.
void warehouse_name(char *target, const char *row)
{
    const StockRec r = typedrow::record_of<StockRec>(row);
    char key[FILE_KEY_LEN + 1];
    StkwhRecKey1(key, std::string(r.warehouse, sizeof r.warehouse).c_str());
    StkwhRec w;
    std::memset(&w, 0, sizeof w);
    fieldtext::copy(target, 22, FileReadRow(TABLE_STKWH, 1, 'D', 1, key, 0, w) ? w.description : "");
}

void free_stock(char *target, const char *row)
{
    const StockRec r = typedrow::record_of<StockRec>(row);
    OpFreeStockText(target, &r);
}

void standard_cost(char *target, const char *row)
{
    const StockRec r = typedrow::record_of<StockRec>(row);
    // Uses the order's decimals: 12.5 with two decimals prints as "12.50" and ten blanks. With no
    // order context the decimals are 0.
    std::snprintf(target, 22, "%-15.*f", g_browsed.context.currency_decimals, r.standard_cost);
}

}  // namespace

extern "C" {

// Needs the product already set in g_browsed. It walks the stock records by key 2 from the product
// with a blank warehouse, and writes at most 15 characters and a terminator.
void ProductFreeStockTotal(char *text)
{
    double total = 0;
    const int decimals = GetSysKeyInt("STQTYDEC", "00");
    char key[FILE_KEY_LEN + 1];
    StockRecKey2(key, g_browsed.product, "");
    StockRec r;
    std::memset(&r, 0, sizeof r);
    // The exact read with a blank warehouse may well find nothing. Only the MISSING code then
    // leads to the next record; after any other error the loop is skipped and the total is 0.
    bool found = FileReadRow(TABLE_STOCK, 2, 'D', 2, key, 0, r) ||
                 (*Geterrcode() == MISSING && FileReadRow(TABLE_STOCK, 2, 'N', 2, key, 0, r));
    for (; found; found = FileReadRow(TABLE_STOCK, 2, 'N', 2, key, 0, r)) {
        // Another product ends the walk, whereas a refused warehouse is only passed over, as
        // further ones of this product may follow.
        if (product_of(r) != fieldtext::trimmed(g_browsed.product)) break;
        if (warehouse_refused(r)) continue;
        char quantity[64];
        OpFreeStockText(quantity, &r);
        // Adds the figures as the free stock column prints them, so the title agrees with what the
        // user sees.
        total += std::atof(quantity);
    }
    std::snprintf(text, 16, "%-15.*f", decimals, total);
}

// Prices the row on copies of the stock record and of the caller's line, so nothing set for one
// warehouse carries over to the next.
void SellingPriceText(char *target, const char *row)
{
    StockRec stock = typedrow::record_of<StockRec>(row);
    OrderEntryContext &c = g_browsed.context;
    OpdetRec line = g_browsed.line;
    const int unit_use = c.unit_of_sale > 0 ? 1 : 0;
    StockUnitCode(line.unit, &stock, unit_use);
    fieldtext::copy(line.text_439, "");
    // Factors of 1 with "*" replace whatever conversion the caller's line had, which belonged to
    // that line's unit and not to this row's.
    line.unit_factor = line.factor_475 = line.price_factor = 1.0;
    fieldtext::copy(line.unit_operator, "*");
    fieldtext::copy(line.price_unit_op, "*");
    fieldtext::pad(line.stock_unit, fieldtext::trimmed(stock.stock_unit, 6).c_str(), 6);
    fieldtext::copy(line.text_80, stock.default_bin);
    // All four prices start from the same stock price, and must do so before OpLineConvertPrices
    // works on the line.
    line.net_price = line.list_price = line.list_price_pu = line.net_price_pu = stock.price_658;
    OpLineConvertPrices(&line, c.currency_decimals);
    PriceRequest request;
    std::memset(&request, 0, sizeof request);
    // Pricing by request needs an order header. Without one, the figure printed is the stock price
    // as the conversion left it.
    if (c.header) {
        PriceRequestFromSalesB(&line, c.header, &request, 0.0, 0.0, c.currency_decimals, c.qty_decimals,
                               c.partner_only, c.price_date, unit_use, 0, stock.stock_unit, c.alt_list,
                               c.account_choice, &stock, c.warn_vat, nullptr, nullptr);
        PriceFromRequest(&request);
    }
    std::snprintf(target, 22, "%-15.*f", c.currency_decimals, line.net_price);
}

// The row brings in the product and is browse's record buffer afterwards. Returns 1 only for key
// 9, and 0 for any other key or when the first check turns the user away.
int ProductWarehouseBrowse(char *row, const OrderEntryContext *context, const OpdetRec *line)
{
    if (IsDa0744Installed() && !StUserHasBranches()) return 0;
    // Cleared first, so that a null context or line leaves zeros and not the values of an earlier
    // order.
    std::memset(&g_browsed, 0, sizeof g_browsed);
    if (context) g_browsed.context = *context;
    if (line) g_browsed.line = *line;
    StockRec &r = *reinterpret_cast<StockRec *>(row);
    // Kept apart from the row because browse is given the row to work in, while the filter needs
    // the product throughout.
    fieldtext::copy(g_browsed.product, r.product, kProductWidth);
    char shown[32] = "";
    // Counts the columns as they are declared. The branch column is there only in branch mode, so
    // later ones shift by one; each brfmtfld must directly follow its own BrFormat, and browse
    // gets 6 or 7.
    int col = 0;
    BrFormat(++col, "warehouse", 'S', 23, 0, r.warehouse, 0);
    brfmtfld(col, WarehouseCodeText);
    if (StockBranchMode()) {
        BrFormat(++col, "branch_mc", 'S', 2, 0, r.warehouse, 0);
        brfmtfld(col, StBranchOfKeyB);
    }
    BrFormat(++col, "description", 'S', 21, 0, shown, 0);
    brfmtfld(col, warehouse_name);
    BrFormat(++col, "stock_free", 'S', 11, 0, shown, 0);
    brfmtfld(col, free_stock);
    BrFormat(++col, "units", 'S', 11, 0, r.stock_unit, 0);
    BrFormat(++col, "selling_price", 'S', 21, 0, shown, 0);
    brfmtfld(col, SellingPriceText);
    BrFormat(++col, "standard_cost", 'S', 21, 0, shown, 0);
    brfmtfld(col, standard_cost);
    char total[16];
    // Worked out before the window opens, as the title needs it. It reads through slot 2, while
    // the window uses slot 1.
    ProductFreeStockTotal(total);
    BrSelrec(product_filter, nullptr);
    BrTitle(fmsg("browsed_product", fieldtext::trimmed(g_browsed.product).c_str(), fieldtext::trimmed(total).c_str(),
                 (const char *)nullptr));
    char low[FILE_KEY_LEN + 1];
    StockRecKey2(low, g_browsed.product, "");
    const std::string product = fieldtext::trimmed(g_browsed.product);
    // Both ends of the range are the same product. The filter is still needed to leave out refused
    // warehouses.
    brrange(product.c_str(), product.c_str());
    const int key = browse(col, FileHandle(TABLE_STOCK, kStockSlot), product.c_str(), 22, 2, row, sizeof r);
    return key == 9 ? 1 : 0;
}

}  // extern "C"
