// Stock options and the allocation fields of a stock record. Goods in, goods
// out, layer selection, the order allocation and the delete checks all go
// through these helpers, so that works-order allocations kept apart are
// treated alike everywhere.
#include "stkopts.h"

#include <cstddef>
#include <cstring>
#include <string>

#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "korel.h"
#include "runstate.h"
#include "scopes.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"

namespace {

int g_special_alloc = -1;
int g_back_order_off = -1;
int g_wo_negative = -1;

void forget_options()
{
    g_special_alloc = g_back_order_off = g_wo_negative = -1;
}

[[maybe_unused]] const int kRunStateKept = RegisterRunState(forget_options);

// The key's value without trailing blanks; missing keys say so.
bool read_key(const char *name, std::string *value)
{
    char buffer[40] = "";
    if (!ReadSysKey(name, buffer)) return false;
    *value = fieldtext::trimmed(buffer);
    return true;
}

// The works-order field is written as eight blanks by programs that never
// set it; those bytes are no number.
bool all_blank(const void *field)
{
    const auto *bytes = static_cast<const unsigned char *>(field);
    for (size_t i = 0; i < sizeof(double); ++i)
        if (bytes[i] != ' ') return false;
    return true;
}

// The record is packed: its doubles are reached by their bytes.
void *field_at(StockRec *stock, size_t offset) { return reinterpret_cast<char *>(stock) + offset; }
const void *field_at(const StockRec *stock, size_t offset)
{
    return reinterpret_cast<const char *>(stock) + offset;
}
template <class Stock>
auto order_field(Stock *stock) { return field_at(stock, offsetof(StockRec, allocated_qty)); }
template <class Stock>
auto worder_field(Stock *stock) { return field_at(stock, offsetof(StockRec, worder_allocations)); }

double get(const void *field)
{
    double value;
    std::memcpy(&value, field, sizeof value);
    return value;
}

void put(void *field, double value) { std::memcpy(field, &value, sizeof value); }

bool kept_apart() { return IsSpecialAllocInUse() != 0; }

}  // namespace

extern "C" {

int IsSpecialAllocInUse(void)
{
    if (g_special_alloc < 0) {
        KeepStatus keep;
        std::string value;
        g_special_alloc = read_key("BMSPALLOCS", &value) && value == "YES" ? 1 : 0;
    }
    return g_special_alloc;
}

int IsBackOrderingOff(void)
{
    if (g_back_order_off < 0) {
        std::string value;
        g_back_order_off = !read_key("OPBACKORD", &value) || value == "NO" ? 1 : 0;
    }
    return g_back_order_off;
}

int IsWoNegativeStockAllowed(void)
{
    if (g_wo_negative < 0) {
        g_wo_negative = SysKeyIsBlank("STLIFOFIFO", "10") && !IsSysKeyYes("OPBACKORD", "10") &&
                                SysKeyIs("BMWOBOMODE", "10", "NEGATIVE")
                            ? 1
                            : 0;
    }
    return g_wo_negative;
}

void ResetStockOptions(void) { forget_options(); }

double StReadBlankableQty(const void *field) { return all_blank(field) ? 0.0 : get(field); }

void *StAllocQtyField(StockRec *stock)
{
    if (!kept_apart()) return order_field(stock);
    put(worder_field(stock), StReadBlankableQty(worder_field(stock)));
    return worder_field(stock);
}

double StAllocQtyAdd(StockRec *stock, double quantity, int decimals)
{
    void *field = StAllocQtyField(stock);
    const double value = voskround(get(field) + quantity, decimals);
    put(field, value);
    return value;
}

double StWorderAllocations(const StockRec *stock) { return StReadBlankableQty(worder_field(stock)); }

double StTotalAllocated(const StockRec *stock)
{
    const double order = get(order_field(stock));
    return kept_apart() ? order + StWorderAllocations(stock) : order;
}

double StBackOrderAllocated(const StockRec *stock)
{
    return kept_apart() && !IsBackOrderingOff() ? get(order_field(stock)) : 0.0;
}

int StAllocFieldsDiffer(double order_alloc, double worder_alloc, const StockRec *stock, int decimals)
{
    const double held_order = voskround(get(order_field(stock)), decimals);
    if (!kept_apart()) return voskround(order_alloc + worder_alloc, decimals) == held_order ? 0 : 1;
    const bool same = voskround(order_alloc, decimals) == held_order &&
                      voskround(worder_alloc, decimals) == voskround(StWorderAllocations(stock), decimals);
    return same ? 0 : 1;
}

void StSetAllocFields(double order_alloc, double worder_alloc, StockRec *stock, int decimals)
{
    if (kept_apart()) {
        put(order_field(stock), voskround(order_alloc, decimals));
        put(worder_field(stock), voskround(worder_alloc, decimals));
    } else {
        put(order_field(stock), voskround(order_alloc + worder_alloc, decimals));
        put(worder_field(stock), 0.0);
    }
}

double StBmwoboQtyTotal(const char *stock_key)
{
    KeepStatus keep;
    char prefix[STOCK_M_KEY1_LEN + 1], warehouse[3], product[21];
    StockRecSplitKey1(stock_key ? stock_key : "", warehouse, product);
    StockRecKey1(prefix, warehouse, product);
    char key[FILE_KEY_LEN + 1];
    std::memcpy(key, prefix, sizeof prefix);
    BmwoboRec row;
    double total = 0.0;
    // A 'D' read of the bare stock key finds no row (the index key is longer)
    // but places the following reads on the item's first row.
    auto mine = [&] { return std::strncmp(key, prefix, STOCK_M_KEY1_LEN) == 0; };
    if (FileReadRow(TABLE_BMWOBO, 1, 'D', 2, key, 0, row)) {
        if (mine()) total += row.quantity;
    } else if (*Geterrcode() != MISSING) {
        return 0.0;
    }
    while (FileReadRow(TABLE_BMWOBO, 1, 'N', 2, key, 0, row) && mine()) total += row.quantity;
    return total;
}

}  // extern "C"
