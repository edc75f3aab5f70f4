// The deletion of a stock item. The checks read only; the deletion of the
// item and every row that hangs on it is one transaction, so a kill or a
// failed erase leaves the item whole rather than half deleted. Quantities
// count as none only when they round to zero at the item's own quantity
// decimals: a fraction of a unit in stock keeps the item.
#include "stdelete.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cwin.h"
#include "dbihdr.h"
#include "fieldtext.h"
#include "filea.h"
#include "korel.h"
#include "predicates.h"
#include "scopes.h"
#include "sorders.h"
#include "stkopts.h"
#include "stsettings.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"
#include "unitrecs.h"
#include "worksrecs.h"

namespace {

using fieldtext::trimmed;

constexpr const char *kNone = nullptr;

bool yes(const char *key) { return IsSysKeyYes(key, "00") != 0; }

std::string prefix_of(const char *key, size_t n)
{
    std::string s(key, strnlen(key, n));
    s.append(n - s.size(), ' ');
    return s;
}

// A row of any stock table, read whole.
constexpr size_t kRowRoom = 4096;

bool delete_item(const StockRec &stock, const std::string &stock_key)
{
    TransactionScope tx;
    tx.begin();
    char key[FILE_KEY_LEN + 1];
    StockRecKey1(key, std::string(stock.warehouse, 2).c_str(), trimmed(stock.product).c_str());
    StockRec held;
    if (!FileReadRow(TABLE_STOCK, 2, 'D', 1, key, 1, held) || !FileErase(TABLE_STOCK, 2)) return false;
    if (IsDa1302Installed() && !StErasePrefix(TABLE_STCOSTSET, stock_key.c_str())) return false;
    const char method = StockSettingsBlock()->queue_method;
    if ((method == 'L' || method == 'F') && !StErasePrefix(TABLE_STQUE, stock_key.c_str())) return false;
    if (yes("STALTUNIT") && !StErasePrefix(TABLE_STUNITP, stock_key.c_str())) return false;
    if (StHasPrefix(TABLE_STFDESC, 1, stock_key.c_str())) StForDescDeleteAll(stock_key.c_str());
    // Test hook (tests only): a non-empty ORDFEED_TEST_KILL_IN_ITEM_DELETE
    // kills the process with the item's rows erased and nothing kept yet.
    if (const char *at = std::getenv("ORDFEED_TEST_KILL_IN_ITEM_DELETE"); at && *at) raise(SIGKILL);
    return tx.end(true);
}

}  // namespace

extern "C" {

int StHasPrefix(int table, int index, const char *prefix)
{
    const size_t n = std::strlen(prefix);
    char key[FILE_KEY_LEN + 1];
    fieldtext::copy(key, sizeof key, prefix);
    std::vector<char> row(kRowRoom);
    if (FileRead(table, 3, 'D', index, key, 0, row.data(), 0)) return 1;
    return FileRead(table, 3, 'N', index, key, 0, row.data(), 0) && std::strncmp(key, prefix, n) == 0 ? 1 : 0;
}

int StErasePrefix(int table, const char *prefix)
{
    const size_t n = std::strlen(prefix);
    char key[FILE_KEY_LEN + 1];
    std::vector<char> row(kRowRoom);
    for (;;) {
        fieldtext::copy(key, sizeof key, prefix);
        bool found = FileRead(table, 2, 'D', 1, key, 1, row.data(), 0);
        if (!found) {
            fieldtext::copy(key, sizeof key, prefix);
            found = FileRead(table, 2, 'N', 1, key, 1, row.data(), 0) && std::strncmp(key, prefix, n) == 0;
            if (!found) {
                const bool locked = *Geterrcode() == LOCKED;
                FileUnlock(table, 2);
                return locked ? 0 : 1;
            }
        }
        if (!FileErase(table, 2)) return 0;
    }
}

void StDeleteReport(const StockRec *stock, const char *caller, const char *message_id)
{
    const bool clear_down = IsDa1299Installed() && caller && std::strcmp(caller, "SY") == 0;
    if (!clear_down) {
        fpopmsg(message_id, kNone);
        return;
    }
    printlog("bom_cleardown:",
             (trimmed(stock->description) + " N " + trimmed(fmsg(message_id, kNone)).substr(0, 20)).c_str(), kNone);
}

int StDeleteStockItem(const char *stock_key_in, const char *caller, int check_only)
{
    AppContextScope scope("st", "st_stock_maint");
    const std::string stock_key = prefix_of(stock_key_in ? stock_key_in : "", 22);
    const bool st = caller && std::strcmp(caller, "ST") == 0;
    char key[FILE_KEY_LEN + 1];
    StockRecKey1(key, stock_key.substr(0, 2).c_str(), trimmed(stock_key.substr(2).c_str()).c_str());
    StockRec stock;
    if (!FileReadRow(TABLE_STOCK, 3, 'D', 1, key, 0, stock)) {
        fpopmsg("stock_not_found", trimmed(stock_key.c_str()).c_str(), kNone);
        return 0;
    }
    auto refuse = [&](const char *message, const char *checking) {
        StDeleteReport(&stock, caller, check_only && checking ? checking : message);
        return 0;
    };
    if (!yes("STDELIGHST") && !check_only && StHasPrefix(TABLE_STKHST, 1, stock_key.c_str()))
        return refuse("transactions_in_hs", nullptr);
    if (yes("BM_INSTAL")) {
        if (!check_only && StHasPrefix(TABLE_BMASSH, 1, stock_key.c_str())) return refuse("product_exists", nullptr);
        if (!check_only && StHasPrefix(TABLE_BMASSD, 2, stock_key.c_str())) return refuse("assembly_exists", nullptr);
        if (!check_only && IsDa0492Installed() && StHasPrefix(TABLE_BMALTD, 2, stock_key.c_str()))
            return refuse("assembly_exists", nullptr);
    }
    if (yes("WS_INSTAL") && StHasPrefix(TABLE_WSROUTH, 1, stock_key.c_str()))
        return refuse("route_exists", "u_route_exists");
    const int decimals = StockSettingsBlock()->qty_decimals;
    const double quantities[] = {stock.qty_in_stock, StTotalAllocated(&stock), stock.back_order_qty,
                                 stock.forward_order_qty, stock.on_order_qty};
    for (double q : quantities)
        if (voskround(q, decimals) != 0) return refuse("delete_not_allowed", "u_delete_not_allowed");
    if (check_only) return -1;
    if (st) {
        allowkey(1, 5, 0);
        const int answer = poplist(fmsg("confirm_delete", kNone), kNone);
        allowkey(0);
        if (answer == 1) return 0;
    }
    if (!delete_item(stock, stock_key)) {
        fpopmsg("delete_failed", trimmed(stock_key.c_str()).c_str(), kNone);
        return 0;
    }
    if (IsDa1299Installed() && !st)
        printlog("bom_cleardown:", (trimmed(stock.description) + " Y " + trimmed(fmsg("deleted", kNone))).c_str(), kNone);
    printlog("stock_no:", (trimmed(stock_key.c_str()) + " " + trimmed(fmsg("deleted", kNone))).c_str(), kNone);
    return -1;
}

}
