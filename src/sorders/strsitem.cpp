// A project's reservation of a stock item as a whole: set to a total by
// walking the item's layers, or released; and the sums and checks the
// reservation screens share. Every single change goes through
// StrsReserveStock, which keeps the layer, the reservation, the item's total
// and the audit in step; a shortfall leaves what was reserved in place and
// says how much that is.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "korel.h"
#include "predicates.h"
#include "projauth.h"
#include "scopes.h"
#include "stalloc.h"
#include "stkresrv.h"
#include "stkeys.h"
#include "strsenq.h"
#include "strsitem.h"
#include "stsettings.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"

namespace {

using fieldtext::trimmed;

const char *const kNone = nullptr;
constexpr int kStockKey = STOCK_M_KEY1_LEN;
constexpr int kLayerKey = STQUE_M_KEY1_LEN;

// Kept for one reservation: the expiry rule and the stock each pass skipped.
struct Expiry {
    bool on = false;
    int today = 0;
    int warn_days = 0;
} g_expiry;

struct Shortfall {
    double held = 0, expiring = 0, uninspected = 0;
} g_short;

// The operator's answer about uninspected stock, given before the caller's
// transaction opened (0: none yet), and whether one was wanted inside it.
int g_uninspected_answer = 0;
bool g_uninspected_needed = false;

using stkeys::padded;

bool ask(const char *id, const char *arg, const char *legend, int *key)
{
    allowkey(1, 9, 0);
    *key = poplist(fmsg(id, arg, kNone), fmsg(legend, kNone), kNone);
    allowkey(0);
    return *key == 9;
}

// Sum of the allocated quantities of the rows whose key begins with prefix.
double allocated_from(const std::string &prefix)
{
    double sum = 0;
    stkeys::each_row_from<StallocRec>(FileHandle(TABLE_STALLOC, 3), 1, prefix, [&](const StallocRec &row) {
        sum += row.qty_allocated;
        return true;
    });
    return sum;
}

bool layer_held(const std::string &key) { return StQueuePalletInfo(key.c_str())[0] == 'y'; }

bool expiring(const StqueRec &layer)
{
    if (!g_expiry.on) return false;
    const int day = datchk(trimmed(layer.expiry_date, 8).c_str());
    return day > 0 && day - g_expiry.warn_days <= g_expiry.today;
}

// A code longer than its field is refused, never cut to another one's key.
bool fits(const char *text, size_t width) { return trimmed(text ? text : "").size() <= width; }

// STRS_OK, or why the project or the stock key cannot be used.
int check_codes(const char *project, const char *stock_key)
{
    if (!project || fieldtext::blank(project) || !fits(project, 20)) return STRS_BAD_PROJECT;
    if (!stock_key || fieldtext::blank(stock_key) || !fits(stock_key, kStockKey)) return STRS_BAD_STOCK_ITEM;
    return STRS_OK;
}

}  // namespace

extern "C" {

int StrsReserveItem(const char *project, const char *stock_key, double total, double *reserved, int mode)
{
    StLoadStockSettings(0, nullptr);
    *reserved = 0;
    AppContextScope context("st", "st_reserve_stock");
    if (const int bad = check_codes(project, stock_key)) return bad;
    if (total < 0) return STRS_INVALID_QTY;
    const std::string item = padded(stock_key, kStockKey);
    char key[FILE_KEY_LEN + 1];
    fieldtext::copy(key, item.c_str());
    StockRec stock;
    std::memset(&stock, 0, sizeof stock);
    {
        KeepStatus keep;
        if (!FileReadRow(TABLE_STOCK, 1, 'D', 1, key, 0, stock)) return STRS_STOCK_FILE_READ;
    }
    if (stock.batch_control[0] == 'N') return STRS_NO_ITEM_TRACK;
    g_expiry = Expiry{};
    if (IsSysKeyYes("STEXPIRY", "00")) {
        gettime();
        g_expiry = {true, datchk(Getsysdate()), std::atoi(trimmed(GetSysKey("STWARNDAYS", "00")).c_str())};
    }
    int pressed = 0;
    if (total == 0) {
        if (mode != 1 && !ask("oktodeleteres", nullptr, "list_19", &pressed)) return STRS_USER_CANCEL;
        return StrsReleaseItem(project, item.c_str(), reserved);
    }
    if (mode == 0) return StrsProjectItemSummaryQty(item.c_str(), project, total, reserved, 'U');
    if (mode == 1) return StrsAutoReserve(project, item.c_str(), total, reserved);
    // Every key ends the question: one not offered is answered as such.
    allowkey(0);
    pressed = poplist(fmsg("manual_auto", trimmed(item.c_str()).c_str(), kNone), fmsg("list_148", kNone), kNone);
    if (pressed == 1) return STRS_USER_CANCEL;
    if (pressed == 4) return StrsProjectItemSummaryQty(item.c_str(), project, total, reserved, 'U');
    if (pressed == 8) return StrsAutoReserve(project, item.c_str(), total, reserved);
    return STRS_BAD_KEYPRESS;
}

int StrsAutoReserve(const char *project, const char *stock_key, double total, double *reserved)
{
    *reserved = 0;
    if (const int bad = check_codes(project, stock_key)) return bad;
    int status = 0;
    const double now = StrsSumReserved(stock_key, project, &status);
    if (now == total) {
        *reserved = total;
        return STRS_OK;
    }
    if (now > 0) {
        double left = 0;
        const int released = StrsReleaseItem(project, stock_key, &left);
        if (released != STRS_OK) return released;
    }
    g_short = Shortfall{};
    int result = StrsReserveFromLayers(project, stock_key, total, reserved, 1);
    if (result != STRS_OK) return result;
    if (*reserved == total) return STRS_OK;
    if (g_short.held + g_short.expiring + g_short.uninspected == 0) return STRS_NOT_ENOUGH_FREE;
    if (g_short.uninspected == 0) return STRS_NOT_ENOUGH_GOOD;
    if (g_uninspected_answer == 0 && dbi_in_transaction() > 0) {
        g_uninspected_needed = true;
        return STRS_NOT_ENOUGH_GOOD;
    }
    int pressed = 0;
    const bool use = g_uninspected_answer != 0 ? g_uninspected_answer > 0
                                               : ask("use_uninspected", nullptr, "list_19", &pressed);
    if (!use) return STRS_NOT_ENOUGH_GOOD;
    if (StockSettingsBlock()->inspection != 'W') return STRS_NO_INSPECT;
    g_short = Shortfall{};
    result = StrsReserveFromLayers(project, stock_key, total, reserved, 2);
    if (result != STRS_OK) return result;
    return *reserved == total ? STRS_OK : STRS_NOT_ENOUGH_FREE;
}

void StrsUninspectedAnswer(int answer)
{
    g_uninspected_answer = answer;
    g_uninspected_needed = false;
}

int StrsUninspectedNeeded(void) { return g_uninspected_needed ? 1 : 0; }

int StrsReserveFromLayers(const char *project, const char *stock_key, double target, double *reserved, int pass)
{
    if (const int bad = check_codes(project, stock_key)) return bad;
    const int h = FileHandle(TABLE_STQUE, 3);
    if (h < 0) return STRS_STOCK_FILE_BUSY;
    // The layers first, then their reservations: each reservation is its
    // own change of four tables, made while no walk is open on them.
    std::vector<StqueRec> layers;
    stkeys::each_row_from<StqueRec>(h, 1, padded(stock_key, kStockKey), [&](const StqueRec &layer) {
        layers.push_back(layer);
        return true;
    });
    for (const StqueRec &layer : layers) {
        if (!(*reserved < target)) break;
        if (!(layer.total_quantity > 0) || !(layer.quantity_free > 0)) continue;
        const std::string key = stkeys::layer_key(layer);
        bool skip = false;
        if (layer_held(key)) {
            g_short.held += layer.quantity_free;
            skip = true;
        }
        if (expiring(layer)) {
            g_short.expiring += layer.quantity_free;
            skip = true;
        }
        if (pass == 1 && layer.passed_inspection[0] == 'N') {
            g_short.uninspected += layer.quantity_free;
            skip = true;
        }
        if (skip) continue;
        const double quantity = std::min(+layer.quantity_free, target - *reserved);   // the packed row's value
        const int result = StrsReserveStock(-1, key.c_str(), project, quantity);
        if (result != STRS_OK) return result;
        *reserved += quantity;
    }
    return STRS_OK;
}

int StrsReleaseItem(const char *project, const char *stock_key, double *reserved)
{
    *reserved = 0;
    if (const int bad = check_codes(project, stock_key)) return bad;
    const int h = FileHandle(TABLE_STRESRV, 3);
    if (h < 0) return STRS_RESERVATION_FILE_BUSY;
    const std::string wanted = padded(project, 20);
    // The project's layers first: each release erases a row of the table read.
    std::vector<std::string> layers;
    stkeys::each_row_from<StresrvRec>(h, 1, padded(stock_key, kStockKey), [&](const StresrvRec &row) {
        if (padded(row.project_code, 20) == wanted)
            layers.push_back(padded(row.warehouse, 2) + padded(row.product, 20) + padded(row.sequence_number, 6));
        return true;
    });
    int result = STRS_OK;
    for (const std::string &layer : layers) result = StrsReleaseReservation(-1, layer.c_str(), project);
    return result;
}

double StrsAllocatedOnLayer(const char *layer_key, int *status)
{
    if (status) *status = 0;
    return allocated_from(padded(layer_key, kLayerKey));
}

double StrsAllocatedOnItem(const char *stock_key, int *status)
{
    if (status) *status = 0;
    return allocated_from(padded(stock_key, kStockKey));
}

int StrsItemReservable(const StockRec *stock)
{
    if (stock->batch_control[0] == 'N') return STRS_NO_ITEM_TRACK;
    if (stock->qty_in_stock == 0) return STRS_NOT_ENOUGH_FREE;
    return STRS_OK;
}

int StrsItemSelectable(const StockRec *stock) { return StrsItemReservable(stock) == STRS_OK ? 1 : 0; }

int StrsProjectAuthorised(const char *project)
{
    if (!IsDa0555Installed()) return -1;
    PrLoadProjectAuth(project);
    return (PrProjectAuthBits() & PR_AUTH_TAKE_RESERVED) ? -1 : 0;
}

}
