// Browse windows of stock items and services with their EC data beside the
// base record's own columns. The EC columns of a row come from the item's EC
// row, read once per item shown and kept until another item's row is asked.
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

#include "cbbrowse.h"
#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "ecbrowse.h"
#include "fieldtext.h"
#include "filea.h"
#include "korel.h"
#include "porecs.h"
#include "runstate.h"
#include "strecs.h"
#include "tables.h"

namespace {

using fieldtext::copy;

// Runs browse windows over the stock table or a service table, with extra columns computed by
// callbacks. browse_stock and browse_services first call open_cache to choose the EC table, then
// set up the columns and call browse with a row buffer. A callback receives just a target and the
// base row, so the window kind, the EC handle and the last EC row reach it through g_cache. That
// makes the state good for one window at a time, and open_cache must run before a column is
// filled. When a row is chosen, its key goes back into the caller's buffers.
enum Window { kStock, kSalesService, kPurchaseService };

constexpr int kBrowseSlot = 1;
constexpr int kNumberWidth = 13;

// The EC row of the last item asked for, and the table it comes from.
struct RowCache {
    EcItemExtRec row;
    int found = 0;
    int handle = -1;
    Window window = kStock;
};
RowCache g_cache;

void forget_run() { g_cache = RowCache{}; }
[[maybe_unused]] const int kRunStateKept = RegisterRunState(forget_run);

void open_cache(Window window)
{
    // Clearing the row also clears its item_key. A row kept from an earlier window, perhaps from
    // another table, therefore cannot match the first item shown in this one.
    std::memset(&g_cache.row, 0, sizeof g_cache.row);
    g_cache.found = 0;
    g_cache.window = window;
    const int kind = window == kStock ? EC_STOCK : window == kSalesService ? EC_OP_SERVICE : EC_PO_SERVICE;
    g_cache.handle = FileHandle(EcKindTable(kind), kBrowseSlot);
}

// The item key of a base row: warehouse and product, or the service code.
std::string item_key(const char *row)
{
    char key[FILE_KEY_LEN + 1];
    if (g_cache.window == kStock) {
        const StockRec *s = reinterpret_cast<const StockRec *>(row);
        StockRecKey1(key, s->warehouse, s->product);
    } else {
        // The service code stands first in both kinds of service row, so the key can be taken from
        // the start of the row without knowing the ledger.
        std::snprintf(key, sizeof key, "%.21s", row);
    }
    return key;
}

// The weight the base record holds, for items without an EC row.
double base_weight(const char *row)
{
    if (g_cache.window == kStock) return reinterpret_cast<const StockRec *>(row)->weight;
    if (g_cache.window == kSalesService) return reinterpret_cast<const OpservRec *>(row)->weight;
    return 0;
}

void number(char *target, int decimals, double value)
{
    // The target must have 32 bytes. With two decimals 12.5 becomes "12.50" behind eight spaces,
    // 13 characters in all; a longer number widens the text rather than losing digits at the
    // column width.
    std::snprintf(target, 32, "%*.*f", kNumberWidth, decimals, value);
}

void column_key(char *target, const char *row) { copy(target, 32, item_key(row).c_str()); }

void column_commodity(char *target, const char *row)
{
    // The column asks for the EC row itself and does not count on another column having run first.
    // For an item without an EC row the cleared cache row gives empty text. The size 13 is the
    // column width of 12 and a terminator.
    EcBrowseItemRow(row);
    copy(target, 13, g_cache.row.ec_commodity);
}

void column_state(char *target, const char *row)
{
    if (g_cache.window != kStock) {
        EcBrowseItemRow(row);
        copy(target, 4, g_cache.row.ec_our_ssd_state);
        return;
    }
    // For stock the state belongs to the warehouse, not the item, so it is read by the first two
    // bytes of the base row and bypasses the item cache.
    EcWarehouseExtRec wh;
    EcReadWarehouseExt(std::string(row, 2).c_str(), &wh);
    copy(target, 4, wh.ec_our_ssd_state);
}

void column_weight(char *target, const char *row)
{
    double weight = 0;
    // An EC row decides the weight when there is one, even if it holds 0. A purchase service uses
    // the cache row even when nothing was found, which shows 0. For the other windows the base
    // weight stands in, provided IsStEcWeight allows it.
    if (EcBrowseItemRow(row) || g_cache.window == kPurchaseService) weight = g_cache.row.ec_weight;
    else if (IsStEcWeight()) weight = base_weight(row);
    number(target, EcWeightDecimals(), weight);
}

void column_units(char *target, const char *row)
{
    EcBrowseItemRow(row);
    number(target, EcUnitsDecimals(), g_cache.row.ec_sup_unit_scalor);
}

void column_country(char *target, const char *row)
{
    EcBrowseItemRow(row);
    copy(target, 4, g_cache.row.ec_country_origin);
}

void computed(int column, const char *caption, int width, BrFieldFn fill)
{
    // The column gets no field address; brfmtfld ties it to the function that fills it, so both
    // calls must name the same column.
    BrFormat(column, fmsg(caption, static_cast<const char *>(nullptr)), 'S', width, 0, nullptr, 0);
    brfmtfld(column, fill);
}

// The EC columns after the base columns, from column `first`.
void ec_columns(int first, const char *state_caption)
{
    // Takes five columns in a row from first. The column counts passed to browse, 8 for stock and
    // 7 for services, include them and must change with them.
    computed(first, "commodity_code", 12, column_commodity);
    computed(first + 1, state_caption, 3, column_state);
    computed(first + 2, "weight_in_kg", kNumberWidth, column_weight);
    computed(first + 3, "supplementary_units", kNumberWidth, column_units);
    computed(first + 4, "country_of_origin", 3, column_country);
}

const char *state_caption(int kind, int purchase)
{
    return kind == EC_OP_LINE && !purchase ? "despatch_state" : "arrival_state";
}

// A stock window by index 1 (product) or 3 (alpha code).
int browse_stock(char *warehouse, char *product, int kind, int purchase, int index)
{
    open_cache(kStock);
    // BrFormat is given addresses inside this row and browse uses it as its buffer, so it must
    // stay in place until browse returns.
    StockRec row;
    std::memset(&row, 0, sizeof row);
    const bool by_alpha = index == 3;
    if (by_alpha) {
        BrFormat(1, fmsg("alpha", static_cast<const char *>(nullptr)), 'S', 11, 0, row.alpha, 0);
        computed(2, "wh_product", 23, column_key);
    } else {
        computed(1, "wh_product", 23, column_key);
        BrFormat(2, fmsg("alpha", static_cast<const char *>(nullptr)), 'S', 11, 0, row.alpha, 0);
    }
    BrFormat(3, fmsg("description", static_cast<const char *>(nullptr)), 'S', 21, 0, row.description, 0);
    ec_columns(4, state_caption(kind, purchase));
    char start[FILE_KEY_LEN + 1];
    if (by_alpha) std::snprintf(start, sizeof start, "%s", "");
    else StockRecKey1(start, warehouse, product);
    // Eight columns are three of the base row and five EC ones. The product window passes a key
    // length of 22 for the start key built from warehouse and product, the alpha window a length
    // of 0.
    const int key = browse(8, FileHandle(TABLE_STOCK, kBrowseSlot), start, by_alpha ? 0 : 22, index,
                           reinterpret_cast<char *>(&row), sizeof row);
    // Any other key leaves the caller's warehouse and product as they were.
    if (key != 9) return 0;
    // Exactly two bytes are taken, so the warehouse field needs no terminator. The caller's
    // buffers need 3 bytes for the warehouse and 21 for the product.
    copy(warehouse, 3, std::string(row.warehouse, 2).c_str());
    copy(product, 21, row.product);
    return -1;
}

// A service of either ledger: both rows begin with the code and its description.
union ServiceRow {
    // One buffer serves both tables, and browse is told the size of the member in use.
    OpservRec sales;
    PoservRec purchase;
};
static_assert(offsetof(OpservRec, service_code) == offsetof(PoservRec, service_code) &&
                  offsetof(OpservRec, description) == offsetof(PoservRec, desc_1),
              "the browse shows either ledger's services through the same columns");

int browse_services(char *warehouse, char *service, Window window, const char *caption)
{
    open_cache(window);
    const bool sales = window == kSalesService;
    const int table = sales ? TABLE_OPSERV : TABLE_POSERV;
    ServiceRow row;
    std::memset(&row, 0, sizeof row);
    // The columns point into the purchase member even for sales services. The assertion above
    // keeps the two offsets equal; without that, sales rows would show the wrong bytes.
    BrFormat(1, fmsg("service", static_cast<const char *>(nullptr)), 'S', 21, 0, row.purchase.service_code, 0);
    BrFormat(2, fmsg("description", static_cast<const char *>(nullptr)), 'S', 21, 0, row.purchase.desc_1, 0);
    ec_columns(3, caption);
    char start[FILE_KEY_LEN + 1];
    copy(start, service);
    const int key = browse(7, FileHandle(table, kBrowseSlot), start, 21, 1, reinterpret_cast<char *>(&row),
                           static_cast<int>(sales ? sizeof row.sales : sizeof row.purchase));
    if (key != 9) return 0;
    // A service has no warehouse, so a choice empties it. Without a choice both buffers stay
    // unchanged.
    warehouse[0] = '\0';
    copy(service, 21, row.purchase.service_code);
    return -1;
}

} // namespace

extern "C" {

int EcBrowseItemRow(const char *row)
{
    const std::string key = item_key(row);
    // The same key gives the kept answer, whether it was found or not, so the several columns of
    // one row cost a single read.
    if (key == g_cache.row.item_key) return g_cache.found;
    std::memset(&g_cache.row, 0, sizeof g_cache.row);
    char k[FILE_KEY_LEN + 1];
    copy(k, key.c_str());
    g_cache.found = 0;
    // A failed read clears the row once more, so that nothing half read is shown as EC data.
    if (g_cache.handle >= 0 && ARead(g_cache.handle, DBI_READ_D, k, 1, 0, &g_cache.row, sizeof g_cache.row) >= 0)
        g_cache.found = -1;
    else std::memset(&g_cache.row, 0, sizeof g_cache.row);
    // The key asked for is stored after the read, found or not. Without it a miss would leave an
    // empty key, and each column would read the missing row again.
    copy(g_cache.row.item_key, key.c_str());
    return g_cache.found;
}

int EcBrowseStockByProduct(char *warehouse, char *product, int kind, int purchase)
{
    return browse_stock(warehouse, product, kind, purchase, 1);
}

int EcBrowseStockByAlpha(char *warehouse, char *product, int kind, int purchase)
{
    return browse_stock(warehouse, product, kind, purchase, 3);
}

int EcBrowseSalesServices(char *warehouse, char *service, int purchase)
{
    // purchase changes the caption of the state column and nothing else; the rows still come from
    // the sales services.
    return browse_services(warehouse, service, kSalesService, purchase ? "arrival_state" : "despatch_state");
}

int EcBrowsePurchaseServices(char *warehouse, char *service)
{
    return browse_services(warehouse, service, kPurchaseService, "arrival_state");
}

}
