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

// Whether table holds a row whose key on index starts with prefix.
template <class Rec>
bool has_prefix(int table, int index, const std::string &prefix)
{
    char key[FILE_KEY_LEN + 1];
    fieldtext::copy(key, sizeof key, prefix.c_str());
    Rec row;
    if (FileReadRow(table, 3, 'D', index, key, 0, row)) return true;
    return FileReadRow(table, 3, 'N', index, key, 0, row) && std::strncmp(key, prefix.c_str(), prefix.size()) == 0;
}

// Erases, under their row locks, every row whose primary key starts with
// prefix: false when one could not be erased (the transaction is dropped).
template <class Rec>
bool erase_prefix(int table, const std::string &prefix)
{
    char key[FILE_KEY_LEN + 1];
    for (;;) {
        fieldtext::copy(key, sizeof key, prefix.c_str());
        Rec row;
        bool found = FileReadRow(table, 2, 'D', 1, key, 1, row);
        if (!found) {
            fieldtext::copy(key, sizeof key, prefix.c_str());
            found = FileReadRow(table, 2, 'N', 1, key, 1, row) &&
                    std::strncmp(key, prefix.c_str(), prefix.size()) == 0;
            if (!found) {
                FileUnlock(table, 2);
                return *Geterrcode() != LOCKED;
            }
        }
        if (!FileErase(table, 2)) return false;
    }
}

bool delete_item(const StockRec &stock, const std::string &stock_key)
{
    TransactionScope tx;
    tx.begin();
    char key[FILE_KEY_LEN + 1];
    StockRecKey1(key, std::string(stock.warehouse, 2).c_str(), trimmed(stock.product).c_str());
    StockRec held;
    if (!FileReadRow(TABLE_STOCK, 2, 'D', 1, key, 1, held) || !FileErase(TABLE_STOCK, 2)) return false;
    if (IsDa1302Installed() && !erase_prefix<StcostsetRec>(TABLE_STCOSTSET, stock_key)) return false;
    const char method = StockSettingsBlock()->queue_method;
    if ((method == 'L' || method == 'F') && !erase_prefix<StqueRec>(TABLE_STQUE, stock_key)) return false;
    if (yes("STALTUNIT") && !erase_prefix<StunitpRow>(TABLE_STUNITP, stock_key)) return false;
    if (has_prefix<StfdescRec>(TABLE_STFDESC, 1, stock_key)) StForDescDeleteAll(stock_key.c_str());
    // Test hook (tests only): a non-empty ORDFEED_TEST_KILL_IN_ITEM_DELETE
    // kills the process with the item's rows erased and nothing kept yet.
    if (const char *at = std::getenv("ORDFEED_TEST_KILL_IN_ITEM_DELETE"); at && *at) raise(SIGKILL);
    return tx.end(true);
}

}  // namespace

extern "C" {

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
    if (!yes("STDELIGHST") && !check_only && has_prefix<StkhstRec>(TABLE_STKHST, 1, stock_key))
        return refuse("transactions_in_hs", nullptr);
    if (yes("BM_INSTAL")) {
        if (!check_only && has_prefix<BmasshRec>(TABLE_BMASSH, 1, stock_key)) return refuse("product_exists", nullptr);
        if (!check_only && has_prefix<BmassdRec>(TABLE_BMASSD, 2, stock_key)) return refuse("assembly_exists", nullptr);
    }
    if (yes("WS_INSTAL") && has_prefix<WsrouthRec>(TABLE_WSROUTH, 1, stock_key))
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
