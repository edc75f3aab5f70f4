// A customer's own warehouses: the list on its extension row, the walk over
// it, the warehouse filter and browse, and an order quantity split across
// the listed warehouses by free stock, each share in the order's pack rules.
#include "custwh.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cbbrowse.h"
#include "cwin.h"
#include "fieldtext.h"
#include "freestock.h"
#include "filea.h"
#include "filex.h"
#include "korel.h"
#include "runstate.h"
#include "pcunits.h"
#include "predicates.h"
#include "scopes.h"
#include "slrecs.h"
#include "sorders.h"
#include "tables.h"
#include "typedrow.h"
#include "xstructs.h"

namespace {

// Keeps one customer's warehouse list in memory and answers questions from it: membership, first
// entry, a walk, a row filter for browsing and a split of an order quantity. The list, filter,
// warning hook, rounding and split all live in globals, so calls depend on the ones before them. A
// walk needs OP_CUST_WH_START before OP_CUST_WH_NEXT, and the filter must be set before rows are
// tested. The split works out all shares on its first call, through the walk, the stock check and
// the free quantity, then hands them out one per call.
const char *const kNone = nullptr;
constexpr int kListed = 10;
constexpr int kCode = 3;   // a code of 2 in 3 bytes
constexpr int kSlot = 3;

// The one list shared by all calls. Loading another customer replaces it and restarts the walk.
struct CustomerList {
    char block[OP_CUST_WH_BLOCK] = {};
    std::string customer;
    bool read = false;
    int walk = 0;
    std::string last;
} g_list;

std::string code_at(const char *block, int i) { return fieldtext::trimmed(block + i * kCode, 2); }

// Reads at most width bytes, so text needs no terminator; null gives all blanks.
std::string padded(const char *text, size_t width)
{
    std::string s(text ? text : "", text ? strnlen(text, width) : 0);
    s.resize(width, ' ');
    return s;
}

bool read_list(const std::string &customer)
{
    // Cleared before anything can fail, so after an empty customer or a failed read every entry
    // reads as an empty code.
    std::memset(g_list.block, 0, sizeof g_list.block);
    g_list.customer = customer;
    g_list.read = true;
    g_list.walk = 0;
    if (customer.empty()) return false;
    KeepStatus keep;
    char key[FILE_KEY_LEN + 1];
    SlcustRecKey1(key, customer.c_str());
    SlcustRec row;
    SlcustX x;
    std::memset(&x, 0, sizeof x);
    SelectExtensions(TABLE_SLCUST, TABLE_SLCUSTSC);
    if (!FileReadX(TABLE_SLCUST, kSlot, -1, 'D', 1, key, 0, &row, &x, 0, sizeof row, sizeof x)) return false;
    std::memcpy(g_list.block, x.warehouse, kListed * kCode);
    // The flag byte sits right behind the ten 3-byte codes, at offset 30, and a zero closes it at
    // 31.
    g_list.block[kListed * kCode] = x.edi_wh_err_flag[0];
    g_list.block[kListed * kCode + 1] = 0;
    // Each code is kept in 3 bytes: its third byte ends it.
    for (int i = 0; i < kListed; ++i) g_list.block[i * kCode + 2] = 0;
    return true;
}

std::string key_of(const char *warehouse, const char *product)
{
    // Both parts are blank-padded to fixed width, 2 + 20 = 22 characters, so "1" and "BOLT" give
    // "1 BOLT" and 16 blanks.
    return fieldtext::printed("%-2.2s%-20.20s", warehouse ? warehouse : "", product ? product : "");
}

// The stock record of a key, with its not-stocked flag.
bool read_stock(const std::string &stock_key, StockRec &stock, StockX &x)
{
    KeepStatus keep;
    char key[FILE_KEY_LEN + 1];
    fieldtext::copy(key, stock_key.c_str());
    // Zeroed first, so a not-stocked flag that the read does not fill counts as stocked.
    std::memset(&x, 0, sizeof x);
    SelectExtensions(TABLE_STOCK, TABLE_STOCKNS);
    return FileReadX(TABLE_STOCK, kSlot, -1, 'D', 1, key, 0, &stock, &x, 0, sizeof stock, sizeof x) != 0;
}

// An empty member switches its own test off; with both empty every warehouse passes.
struct Filter {
    std::string customer, product;
} g_filter;

struct Hook {
    bool on = false;
    OpSplitWarningFn fn = nullptr;
} g_hook;

// The values apply only while on is set; otherwise OpSplitFreeQty returns plain free stock.
struct Rounding {
    bool on = false;
    OpSplitRoundingValues values{};
} g_rounding;

// Lives across calls of OpSplitQtyByWarehouse: codes and shares run in parallel, next is the pair
// to hand out, and first means the shares must be worked out anew.
struct Split {
    std::vector<std::string> codes;
    std::vector<double> shares;
    size_t next = 0;
    bool first = true;
} g_split;

// The stock record of the latest check with index 0, against which later warehouses compare their
// units.
StockRec g_reference;

// A warning to the hook when one is on, else as a pop-up.
void warn(const char *id, const char *a, const char *b = nullptr, const char *c = nullptr, const char *d = nullptr)
{
    if (g_hook.on && g_hook.fn) g_hook.fn(fmsg(id, a, b, c, d, kNone));
    else fpopmsg(id, a, b, c, d, kNone);
}

std::string unit_of(const char *field, size_t width) { return fieldtext::trimmed(field, width); }

// A share is never rounded up past the stock that is free: cut towards zero
// at the decimals (a hair's tolerance for the binary form of the value).
double towards_zero(double value, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    const double scaled = value * scale;
    // 1.15 * 100 is held as 114.99999999999999 and would be cut to 114; the tolerance makes it
    // 115. A true 114.9 still becomes 114.
    return std::trunc(scaled + (scaled >= 0 ? 1e-7 : -1e-7)) / scale;
}

}  // namespace

extern "C" {

// Mode 1 reads the row again; other modes use the list in memory while the customer is the same
// and not blank. A fresh read also sets the walk back to the first entry, so it must not happen in
// the middle of a walk.
int OpCustWarehouseLoad(int mode, char *block, const char *customer)
{
    const std::string c = fieldtext::trimmed(customer ? customer : "", 8);
    bool found = true;
    if (mode == 1 || !g_list.read || c != g_list.customer || c.empty()) found = read_list(c);
    if (block) std::memcpy(block, g_list.block, OP_CUST_WH_BLOCK);
    return found ? 1 : 0;
}

int OpCustWarehouseList(int operation, char *block, const char *customer, char *warehouse)
{
    const std::string wanted = fieldtext::trimmed(warehouse ? warehouse : "", 2);
    switch (operation) {
    case OP_CUST_WH_START: {
        OpCustWarehouseLoad(1, block, customer);
        g_list.walk = 0;
        if (wanted.empty()) return 1;
        for (int i = 0; i < kListed; ++i)
            if (code_at(g_list.block, i) == wanted) {
                // The walk begins at the wanted warehouse itself; entries before it are not
                // visited.
                g_list.walk = i;
                return 1;
            }
        return 0;   // not listed: the walk starts from the first entry
    }
    case OP_CUST_WH_MEMBER: {
        // A blank customer has no members, and block is left unfilled here.
        if (fieldtext::trimmed(customer ? customer : "").empty()) return 0;
        OpCustWarehouseLoad(1, block, customer);
        for (int i = 0; i < kListed; ++i)
            if (!wanted.empty() && code_at(g_list.block, i) == wanted) {
                // A hit also moves the walk, so a following OP_CUST_WH_NEXT returns this same code
                // first.
                g_list.walk = i;
                return 1;
            }
        return 0;
    }
    // Goes through mode 0, so asking again for the same customer leaves the walk where it is.
    case OP_CUST_WH_CURRENT:
        return OpCustWarehouseLoad(0, block, customer);
    // Works on the list in memory and ignores customer and block; it relies on an earlier load.
    case OP_CUST_WH_NEXT:
        for (; g_list.walk < kListed; ++g_list.walk) {
            const std::string code = code_at(g_list.block, g_list.walk);
            // Gaps in the list are skipped, so a blank entry does not end the walk.
            if (code.empty()) continue;
            // Moved on before returning, or the next call would give the same code again.
            ++g_list.walk;
            g_list.last = code;
            if (warehouse) fieldtext::copy(warehouse, kCode, code.c_str());
            return 1;
        }
        return 0;
    default:
        return 0;
    }
}

// Returns a static buffer that the next call overwrites, holding two blanks when nothing is
// listed. The forced reload restarts any walk in progress.
const char *OpCustFirstWarehouse(const char *customer)
{
    static char first[kCode];
    char block[OP_CUST_WH_BLOCK];
    OpCustWarehouseLoad(1, block, customer);
    first[0] = 0;
    for (int i = 0; i < kListed; ++i)
        if (!code_at(block, i).empty()) {
            fieldtext::copy(first, code_at(block, i).c_str());
            break;
        }
    if (!first[0]) fieldtext::copy(first, "  ");
    return first;
}

void OpSetWarehouseFilter(const char *customer, const char *product)
{
    g_filter.customer = fieldtext::trimmed(customer ? customer : "", 8);
    g_filter.product = fieldtext::trimmed(product ? product : "", 20);
}

// Has the row as its only argument because it is handed to BrSelrec as a callback; the customer
// and product therefore come from g_filter. Returns 1 to keep the row.
int OpWarehouseFilter(const char *warehouse_row)
{
    const std::string code = fieldtext::trimmed(warehouse_row, 2);
    if (!g_filter.customer.empty()) {
        char block[OP_CUST_WH_BLOCK];
        // Mode 0 keeps the customer row from being read again for each warehouse tested.
        OpCustWarehouseLoad(0, block, g_filter.customer.c_str());
        bool listed = false;
        for (int i = 0; i < kListed && !listed; ++i) listed = !code.empty() && code_at(block, i) == code;
        if (!listed) return 0;
    }
    if (!g_filter.product.empty()) {
        KeepStatus keep;
        char key[FILE_KEY_LEN + 1];
        fieldtext::copy(key, key_of(code.c_str(), g_filter.product.c_str()).c_str());
        // Only the existence of the stock record counts here; its not-stocked flag is not looked
        // at.
        if (!FileFindKey(TABLE_STOCK, kSlot, 'D', 1, key)) return 0;
    }
    return 1;
}

const char *OpCustWarehouseText(const char *customer)
{
    // Ten codes of 2 and nine commas take 29 characters, which fits. The buffer is overwritten by
    // the next call.
    static char text[32];
    // The filter stays set to this customer after the return. A blank customer filters nothing, so
    // the first ten warehouses of the table are listed.
    OpSetWarehouseFilter(customer, "");
    std::string joined;
    int listed = 0;
    KeepStatus keep;
    char key[FILE_KEY_LEN + 1] = "";
    StkwhRec row;
    // Reads the warehouse table in key order, so the text follows that order and not the order of
    // the customer's list.
    for (int read = FileReadRow(TABLE_STKWH, kSlot, 'F', 1, key, 0, row); read && listed < kListed;
         read = FileReadRow(TABLE_STKWH, kSlot, 'N', 1, key, 0, row)) {
        if (!OpWarehouseFilter(row.warehouse)) continue;
        if (listed++) joined += ",";
        joined += fieldtext::trimmed(row.warehouse, 2);
    }
    fieldtext::copy(text, joined.c_str());
    return text;
}

int OpWarehouseBrowse(char *warehouse, const char *customer, const char *product)
{
    const int handle = FileHandle(TABLE_STKWH, 1);
    if (handle < 0) return 0;
    // Without the installed option the customer is ignored and only the product narrows the
    // browse.
    const bool by_customer = IsDa1282Installed() && !fieldtext::trimmed(customer ? customer : "").empty();
    OpSetWarehouseFilter(by_customer ? customer : "", product);
    // The browse keeps the fields' addresses: the row outlives the call.
    static StkwhRec row;
    std::memset(&row, 0, sizeof row);
    BrFormat(1, fmsg("warehouse", kNone), 'S', 3, 0, row.warehouse, kNone);
    BrFormat(2, fmsg("description", kNone), 'S', 21, 0, row.description, kNone);
    BrSelrec(OpWarehouseFilter, kNone);
    const std::string start = padded(warehouse, 2);
    const int key = browse(2, handle, start.c_str(), 2, 1, reinterpret_cast<char *>(&row), sizeof row);
    // Cleared before the key is tested, so no way out of the browse leaves the filter on for later
    // callers.
    OpSetWarehouseFilter("", "");
    // Only key 9 takes the row; after any other key the caller's warehouse is unchanged.
    if (key != 9) return 0;
    fieldtext::copy(warehouse, kCode, std::string(row.warehouse, 2).c_str());
    return 1;
}

// Operation 1 installs fn, 0 switches the hook off, 5 sends a text through it, and any other value
// just asks. The result is the state afterwards.
int OpSplitWarningHook(int operation, const char *text, OpSplitWarningFn fn)
{
    if (operation == 1) {
        g_hook.fn = fn;
        g_hook.on = true;
    } else if (operation == 0) {
        g_hook.on = false;
    } else if (operation == 5 && g_hook.on && g_hook.fn) {
        g_hook.fn(text ? text : "");
    }
    return g_hook.on ? 1 : 0;
}

int OpSplitRounding(int operation, OpSplitRoundingValues *values)
{
    // Operation 1 without values falls through to the last branch and switches rounding off.
    if (operation == 1 && values) {
        g_rounding.values = *values;
        g_rounding.on = true;
    } else if (operation == 5) {
        if (g_rounding.on && values) *values = g_rounding.values;
    } else {
        g_rounding.on = false;
    }
    return g_rounding.on ? 1 : 0;
}

// A missing stock record counts as not stocked.
int StItemIsStocked(const char *stock_key)
{
    StockRec stock;
    StockX x;
    if (!read_stock(padded(stock_key, 22), stock, x)) return 0;
    return x.non_stocked[0] == 'y' || x.non_stocked[0] == 'Y' ? 0 : 1;
}

// Index 0 sets the reference; a higher index must match its stock and despatch units and not be a
// bundle. The checks form a chain, so one warehouse gives one warning at most. stock_out is filled
// whenever the record exists, even if the result is 0.
int OpSplitCheckWarehouse(const char *warehouse, const char *product, StockRec *stock_out, int index)
{
    StockRec stock;
    StockX x;
    const std::string key = key_of(warehouse, product);
    if (!read_stock(key, stock, x)) return 0;
    int result = 1;
    if (index == 0) {
        // Stored even if the not-stocked flag then rejects it. The split keeps passing index 0
        // until a warehouse is accepted, so the next candidate replaces it.
        g_reference = stock;
    } else {
        const std::string reference = key_of(g_reference.warehouse, g_reference.product);
        const std::string unit = unit_of(stock.stock_unit, sizeof stock.stock_unit);
        const std::string ref_unit = unit_of(g_reference.stock_unit, sizeof g_reference.stock_unit);
        const std::string sell = unit_of(stock.despatch_unit, sizeof stock.despatch_unit);
        const std::string ref_sell = unit_of(g_reference.despatch_unit, sizeof g_reference.despatch_unit);
        if (stock.item_kind[0] == 'B' || stock.item_kind[0] == 'b') {
            warn("sc_bundle_warning", key.c_str());
            result = 0;
        } else if (unit != ref_unit) {
            warn("sc_different_units", key.c_str(), unit.c_str(), ref_unit.c_str(), reference.c_str());
            result = 0;
        } else if (sell != ref_sell) {
            warn("sc_diff_sell_units", key.c_str(), sell.c_str(), ref_sell.c_str(), reference.c_str());
            result = 0;
        }
    }
    // A not-stocked item is refused without a warning of its own.
    if (x.non_stocked[0] == 'y' || x.non_stocked[0] == 'Y') result = 0;
    if (stock_out) *stock_out = stock;
    return result;
}

double OpSplitFreeQty(const StockRec *stock)
{
    char text[OP_QTY_TEXT];
    OpFreeStockText(text, stock);
    double free = std::atof(text);
    if (!g_rounding.on) return free;
    const OpSplitRoundingValues &r = g_rounding.values;
    // The order of steps matters: round in stock units, convert to order units, cut, and only then
    // apply pack and multiple. Cutting before the conversion would lose stock that still makes up
    // an order unit.
    free = voskround(free, r.stock_decimals);
    free = DivideByUnitFactor(free, 9, r.factor, r.oper);
    // A quotient of 2.5 at 0 decimals gives 2, never 3.
    free = towards_zero(free, r.order_decimals);
    if (r.pack != 0 && !IsPackMultiple(&free, r.pack)) free = towards_zero(free, r.order_decimals);
    if (r.multiple > 0) RoundQtyToMultiple(&free, r.multiple, r.order_decimals);
    return free;
}

// Call it repeatedly until it returns 0. Each 1 delivers a warehouse and its share through the
// arguments; the 0 re-arms it for the next order. Stopping early would hand the rest of this split
// to the next order.
int OpSplitQtyByWarehouse(const char *customer, char *warehouse, const char *product, double *quantity)
{
    if (g_split.first) {
        g_split.first = false;
        g_split.codes.clear();
        g_split.shares.clear();
        g_split.next = 0;
        double to_place = *quantity;
        // A copy of its own, because the walk writes each code it finds into this buffer.
        char code[kCode] = "";
        fieldtext::copy(code, warehouse ? fieldtext::trimmed(warehouse, 2).c_str() : "");
        // The result is not needed: an unlisted warehouse just starts the walk at the first entry.
        OpCustWarehouseList(OP_CUST_WH_START, nullptr, customer, code);
        while (g_split.codes.size() < kListed && OpCustWarehouseList(OP_CUST_WH_NEXT, nullptr, customer, code)) {
            StockRec stock;
            // A refused warehouse takes no place, so the index passed for the next one stays the
            // same.
            if (!OpSplitCheckWarehouse(code, product, &stock, static_cast<int>(g_split.codes.size()))) continue;
            const double free = OpSplitFreeQty(&stock);
            double share = 0;
            if (free > 0) {
                share = free >= to_place ? to_place : free;
                to_place -= share;
            }
            // An accepted warehouse without free stock is still listed, with a share of 0.
            g_split.codes.push_back(code);
            g_split.shares.push_back(share);
        }
        // What no warehouse could cover goes to the first one, so the shares add up to the order:
        // 10 wanted with 4, 0 and 3 free gives 7, 0 and 3.
        if (!g_split.shares.empty()) g_split.shares[0] += to_place;
    }
    if (g_split.next < g_split.codes.size()) {
        fieldtext::copy(warehouse, kCode, g_split.codes[g_split.next].c_str());
        *quantity = g_split.shares[g_split.next];
        ++g_split.next;
        return 1;
    }
    g_split.first = true;
    return 0;
}

}

namespace {
void reset_state()
{
    g_list = CustomerList{};
    g_filter = Filter{};
    g_hook = Hook{};
    g_rounding = Rounding{};
    g_split = Split{};
}
// Initialising this constant registers the reset at program start; nothing reads its value.
[[maybe_unused]] const int kRunStateKept = RegisterRunState(reset_state);
}  // namespace
