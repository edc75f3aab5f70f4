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
#include "bmalts.h"
#include "fieldtext.h"
#include "filea.h"
#include "itemkey.h"
#include "korel.h"
#include "predicates.h"
#include "runstate.h"
#include "scopes.h"
#include "sorders.h"
#include "stkopts.h"
#include "stsettings.h"
#include "syskeys.h"
#include "sysrecs.h"
#include "tables.h"
#include "typedrow.h"
#include "unitrecs.h"
#include "worksrecs.h"
#include "wstimes.h"

namespace {

using fieldtext::trimmed;

constexpr const char *kNone = nullptr;

bool yes(const char *key) { return IsSysKeyYes(key, "00") != 0; }

// Keys here compare by fixed widths, so the text is cut or filled with blanks to exactly n: "AB"
// with 4 becomes "AB" and two blanks. It stops at a zero and also takes fields without one.
std::string prefix_of(const char *key, size_t n)
{
    std::string s(key, strnlen(key, n));
    s.append(n - s.size(), ' ');
    return s;
}

// The clear-down run's log key and last line, and whether its first BOM
// change has been stamped.
struct ClearDownRun {
    std::string key;
    int line = 0;
    bool started = false;
    bool stamped = false;
};
ClearDownRun g_run;
void forget_run() { g_run = ClearDownRun{}; }
[[maybe_unused]] const int kRunRegistered = RegisterRunState(forget_run);

// The first row at or after key on the index.
template <class Rec>
bool first_from(int table, int index, char *key, Rec &row)
{
    // The row found may already lie beyond the key wanted, so the callers compare it. The key
    // buffer is then passed on to the 'N' reads that follow.
    return FileReadRow(table, 3, 'D', index, key, 0, row) || FileReadRow(table, 3, 'N', index, key, 0, row);
}

// A row of any stock table, read whole.
constexpr size_t kRowRoom = 4096;

// Each early return leaves before the transaction is ended with true, so none of the erases is
// kept.
bool delete_item(const StockRec &stock, const std::string &stock_key)
{
    TransactionScope tx;
    tx.begin();
    char key[FILE_KEY_LEN + 1];
    StockRecKey1(key, std::string(stock.warehouse, 2).c_str(), trimmed(stock.product).c_str());
    StockRec held;
    // The stock row goes first, under its lock: the caller's copy was read without one, and
    // FileErase works on the row just read.
    if (!FileReadRow(TABLE_STOCK, 2, 'D', 1, key, 1, held) || !FileErase(TABLE_STOCK, 2)) return false;
    if (IsDa1302Installed() && !StErasePrefix(TABLE_STCOSTSET, stock_key.c_str())) return false;
    const char method = StockSettingsBlock()->queue_method;
    if ((method == 'L' || method == 'F') && !StErasePrefix(TABLE_STQUE, stock_key.c_str())) return false;
    if (yes("STALTUNIT") && !StErasePrefix(TABLE_STUNITP, stock_key.c_str())) return false;
    if (StHasPrefix(TABLE_STFDESC, 1, stock_key.c_str()) &&
        !StForDescDeleteAll(SplitItemKey(stock_key.c_str()).warehouse, SplitItemKey(stock_key.c_str()).product, 0))
        return false;
    // Test hook (tests only): a non-empty ORDFEED_TEST_KILL_IN_ITEM_DELETE
    // kills the process with the item's rows erased and nothing kept yet.
    if (const char *at = std::getenv("ORDFEED_TEST_KILL_IN_ITEM_DELETE"); at && *at) raise(SIGKILL);
    return tx.end(true);
}

}  // namespace

extern "C" {

// An exact read comes first, for a row whose key is the whole prefix; if there is none, the next
// row counts when its key, which the read puts back in the buffer, begins with the prefix. Takes
// no lock.
int StHasPrefix(int table, int index, const char *prefix)
{
    const size_t n = std::strlen(prefix);
    char key[FILE_KEY_LEN + 1];
    fieldtext::copy(key, sizeof key, prefix);
    std::vector<char> row(kRowRoom);
    if (FileRead(table, 3, 'D', index, key, 0, row.data(), 0)) return 1;
    return FileRead(table, 3, 'N', index, key, 0, row.data(), 0) && std::strncmp(key, prefix, n) == 0 ? 1 : 0;
}

// Erases rows on index 1 until none begins with the prefix. Returns 1 when none is left, also if
// there was none, and 0 for a locked row or a failed erase. It opens no transaction, so rows
// erased before a failure come back only if the caller has one open.
int StErasePrefix(int table, const char *prefix)
{
    const size_t n = std::strlen(prefix);
    char key[FILE_KEY_LEN + 1];
    std::vector<char> row(kRowRoom);
    for (;;) {
        // Each pass starts again from the prefix: the row erased last is gone, so the first one
        // left is found.
        fieldtext::copy(key, sizeof key, prefix);
        bool found = FileRead(table, 2, 'D', 1, key, 1, row.data(), 0);
        if (!found) {
            fieldtext::copy(key, sizeof key, prefix);
            found = FileRead(table, 2, 'N', 1, key, 1, row.data(), 0) && std::strncmp(key, prefix, n) == 0;
            if (!found) {
                // A locked row must not pass for the end of the rows. The code is read before the
                // unlock, which may change it; the unlock releases the row beyond the prefix that
                // the last read may have locked.
                const bool locked = *Geterrcode() == LOCKED;
                FileUnlock(table, 2);
                return locked ? 0 : 1;
            }
        }
        if (!FileErase(table, 2)) return 0;
    }
}

int BmDeleteCostCentreRefs(const char *, const char *line_key, int line_number, int alternative)
{
    if (!IsSysKeyYes("BMCCTREFS", "00")) return 1;
    // The line's part of the key: the line key and its number as six
    // digits; the cost centre left blank and cut off.
    char key[FILE_KEY_LEN + 1];
    const std::string number = fieldtext::printed("%06d", line_number);
    if (alternative) BmaltcRecKey1(key, line_key ? line_key : "", number.c_str(), "");
    else BmasscRecKey1(key, line_key ? line_key : "", number.c_str(), "");
    // Without the blank cost centre the key is a prefix, so one call erases the line's rows for
    // every centre.
    return StErasePrefix(alternative ? TABLE_BMALTC : TABLE_BMASSC, trimmed(key).c_str());
}

// A refusal met by an operator pops up; in a clear-down run, caller "SY", it becomes a log line of
// kind "S" and action "N", so the run does not stop for it.
void StDeleteReport(const StockRec *stock, const char *caller, const char *message_id)
{
    const bool clear_down = IsDa1299Installed() && caller && std::strcmp(caller, "SY") == 0;
    if (!clear_down) {
        fpopmsg(message_id, kNone);
        return;
    }
    AppContextScope scope("bm", "bom_cleardown");
    const std::string stock_key = prefix_of(stock->warehouse, 2) + prefix_of(stock->product, 20);
    BmClearDownLog("S", stock_key.c_str(), "N", fmsg(message_id, kNone), 0, stock->description);
}

int BmClearDownLastSeq(const char *stock_key)
{
    const std::string k = prefix_of(stock_key ? stock_key : "", 22);
    char key[FILE_KEY_LEN + 1];
    BmcleardownRecKey1(key, SplitItemKey(k.c_str()).warehouse, SplitItemKey(k.c_str()).product, "999999");
    BmcleardownRec row;
    if (!FileReadRow(TABLE_BMCLEARDOWN, 2, 'D', 1, key, 0, row) &&
        !FileReadRow(TABLE_BMCLEARDOWN, 2, 'P', 1, key, 0, row))
        return 0;
    // The row before may belong to another item, which means this one has no lines yet.
    if (prefix_of(row.run_warehouse, 2) + prefix_of(row.run_product, 20) != k) return 0;
    return std::atoi(std::string(row.line_no, strnlen(row.line_no, 6)).c_str());
}

// Two items are involved: the run's, under which the line is filed, and stock_key, the one the
// line is about. A first_line of 1 opens a run under stock_key and goes on after its last line.
// Returns the new line number, or 0 if the write failed.
int BmClearDownLog(const char *kind, const char *stock_key, const char *action, const char *message,
                   int first_line, const char *description)
{
    ClearDownRun &run = g_run;
    if (first_line == 1) {
        run.key = prefix_of(stock_key ? stock_key : "", 22);
        run.line = BmClearDownLastSeq(run.key.c_str());
        run.started = true;
    } else if (!run.started) {
        // A run not opened under an item logs under the blank key: it goes
        // on after the lines earlier runs left there rather than over them.
        run.key = std::string(22, ' ');
        run.line = BmClearDownLastSeq(run.key.c_str());
        run.started = true;
    }
    BmcleardownRec row;
    std::memset(&row, 0, sizeof row);
    const std::string line = fieldtext::printed("%6d", run.line + 1);
    char key[FILE_KEY_LEN + 1];
    const ItemKeyParts parts = SplitItemKey(run.key.c_str());
    BmcleardownRecKey1(key, parts.warehouse, parts.product, line.c_str());
    fieldtext::fill(row.run_warehouse, parts.warehouse);
    fieldtext::fill(row.run_product, parts.product);
    fieldtext::copy(row.line_no, line.c_str());
    const std::string object = prefix_of(stock_key ? stock_key : "", 22);
    fieldtext::copy(row.warehouse, trimmed(SplitItemKey(object.c_str()).warehouse).c_str());
    fieldtext::copy(row.product, trimmed(SplitItemKey(object.c_str()).product).c_str());
    fieldtext::copy(row.description, description ? description : "");
    fieldtext::copy(row.kind, kind ? kind : "");
    fieldtext::copy(row.action, action ? action : "");
    fieldtext::copy(row.message, fieldtext::printed("%-20.20s", message ? message : "").c_str());
    char date[16] = "";
    datconv(date, rt_today());
    fieldtext::copy(row.log_date, date);
    if (!FileWriteRow(TABLE_BMCLEARDOWN, 2, row, 0)) {
        fpopmsg("ch_header_lock", kNone);
        return 0;
    }
    // The count moves only after a write, so a failed line's number is used again.
    return ++run.line;
}

// Stamps date and time once per run and returns -1 if that is done, 0 if it failed. A nonzero
// reset only clears the flag, so the next call stamps again.
int BmStampUpdateTime(int reset)
{
    if (reset) {
        g_run.stamped = false;
        return -1;
    }
    if (g_run.stamped) return -1;
    const int handle = FileHandle(TABLE_SYSDIR, 2);
    if (handle < 0) return 0;
    SysdirRec row;
    int missing = 0;
    ReadSysKeyRecord("MRBOMUPD", reinterpret_cast<char *>(&row), &missing, handle);
    if (!missing && *Geterrcode() < 0) return 0;
    char date[16] = "", time[16] = "";
    datconv(date, rt_today());
    PcEffectiveTime(time);
    fieldtext::copy(row.key_value, fieldtext::printed("%-8.8s %-8.8s", date, time).c_str());
    if (missing) {
        fieldtext::copy(row.key_name, "MRBOMUPD");
        row.description[0] = '\0';
        AWrite(handle, &row, sizeof row, 1);
    } else {
        ARewrite(handle, &row, sizeof row, 1);
    }
    // Read before the unlock, which may set a code of its own. After a failure the flag stays
    // false and the next call tries again.
    const int status = *Geterrcode();
    dbi_unlock(handle, 0);
    g_run.stamped = status >= 0;
    return g_run.stamped ? -1 : 0;
}

// Returns -1 when the item was deleted, or with check_only when the checks it makes found nothing
// against it, and 0 otherwise. The caller's code matters: "ST" is asked to confirm, "SY" gets the
// clear-down log.
int StDeleteStockItem(const char *stock_key_in, const char *caller, int check_only)
{
    AppContextScope scope("st", "st_stock_maint");
    const std::string stock_key = prefix_of(stock_key_in ? stock_key_in : "", 22);
    const bool st = caller && std::strcmp(caller, "ST") == 0;
    char key[FILE_KEY_LEN + 1];
    const ItemKeyParts parts = SplitItemKey(stock_key.c_str());
    StockRecKey1(key, parts.warehouse, trimmed(parts.product).c_str());
    StockRec stock;
    if (!FileReadRow(TABLE_STOCK, 3, 'D', 1, key, 0, stock)) {
        fpopmsg("stock_not_found", trimmed(stock_key.c_str()).c_str(), kNone);
        return 0;
    }
    // Returning refuse's 0 lets each check report and leave in one statement. A check-only run
    // gets the second message where there is one.
    auto refuse = [&](const char *message, const char *checking) {
        StDeleteReport(&stock, caller, check_only && checking ? checking : message);
        return 0;
    };
    if (!yes("STDELIGHST") && !check_only && StHasPrefix(TABLE_STKHST, 1, stock_key.c_str()))
        return refuse("transactions_in_hs", nullptr);
    if (yes("BM_INSTAL")) {
        // The first index of the headers says the item is itself an assembly; the second index of
        // the lines says an assembly uses it as a component.
        if (!check_only && StHasPrefix(TABLE_BMASSH, 1, stock_key.c_str())) return refuse("product_exists", nullptr);
        if (!check_only && StHasPrefix(TABLE_BMASSD, 2, stock_key.c_str())) return refuse("assembly_exists", nullptr);
        if (!check_only && IsDa0492Installed() && StHasPrefix(TABLE_BMALTD, 2, stock_key.c_str()))
            return refuse("assembly_exists", nullptr);
    }
    if (yes("WS_INSTAL") && StHasPrefix(TABLE_WSROUTH, 1, stock_key.c_str()))
        return refuse("route_exists", "u_route_exists");
    const int decimals = StockSettingsBlock()->qty_decimals;
    // Each quantity is tested by itself, so 5 in stock and -5 on order do not cancel out. With two
    // decimals 0.004 rounds to zero and passes, 0.01 refuses the deletion.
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
    // Logged after the transaction has ended, so a "Y" line stands for a deletion that was kept.
    if (IsDa1299Installed() && caller && std::strcmp(caller, "SY") == 0) {
        AppContextScope log_scope("bm", "bom_cleardown");
        BmClearDownLog("S", stock_key.c_str(), "Y", fmsg("deleted", kNone), 0, stock.description);
    }
    printlog("stock_no:", (trimmed(stock_key.c_str()) + " " + trimmed(fmsg("deleted", kNone))).c_str(), kNone);
    return -1;
}


// Asks first unless clear_down, then deletes lines and header in one transaction. With the log in
// use it goes on to the components, the route and the item; a main assembly's alternatives come
// last. Returns 0 if the operator declines or the transaction fails, -1 otherwise, whatever became
// of the later steps.
int BmDeleteAssembly(int clear_down, int *done, int alternative, const char *assembly_key, LinkedList *unused)
{
    AppContextScope scope("bm", "bom_cleardown");
    const bool logging = clear_down && IsDa1299Installed();
    if (!clear_down) {
        allowkey(1, 5, 0);
        const int answer = poplist(fmsg("fkeys_7", kNone), kNone);
        allowkey(0);
        if (answer == 1) return 0;
    }
    // Set before any row goes, so it tells that the deletion was begun, not that it succeeded.
    if (done) *done = -1;
    BmStampUpdateTime(0);
    const std::string assembly = prefix_of(assembly_key ? assembly_key : "", 22);
    const int line_table = alternative ? TABLE_BMALTD : TABLE_BMASSD;

    // The components, read before the lines go.
    std::vector<std::string> components;
    std::vector<int> line_numbers;
    {
        char key[FILE_KEY_LEN + 1];
        fieldtext::copy(key, sizeof key, assembly.c_str());
        BmassdRec line;
        for (bool more = first_from(line_table, 1, key, line); more && prefix_of(line.assembly, 22) == assembly;
             more = FileReadRow(line_table, 3, 'N', 1, key, 0, line)) {
            components.push_back(prefix_of(line.component, 22));
            line_numbers.push_back(std::atoi(trimmed(line.line).c_str()));
        }
    }
    std::string description;
    {
        // The lines and the header go together or not at all.
        TransactionScope tx;
        tx.begin();
        for (int number : line_numbers)
            if (!BmDeleteCostCentreRefs(assembly.c_str(), assembly.c_str(), number, alternative)) return 0;
        if (!StErasePrefix(line_table, assembly.c_str())) return 0;
        char key[FILE_KEY_LEN + 1];
        // A missing header is no failure: the lines still go, but no "A" line is logged for this
        // assembly.
        bool found = false;
        if (alternative) {
            BmalthRec header;
            const ItemKeyParts parts = SplitItemKey(assembly.c_str());
            BmalthRecKey1(key, parts.warehouse, trimmed(parts.product).c_str());
            found = FileReadRow(TABLE_BMALTH, 2, 'D', 1, key, 1, header);
            if (found) description = trimmed(header.description);
            if (found && !FileErase(TABLE_BMALTH, 2)) return 0;
        } else {
            BmasshRec header;
            const ItemKeyParts parts = SplitItemKey(assembly.c_str());
            BmasshRecKey1(key, parts.warehouse, trimmed(parts.product).c_str());
            found = FileReadRow(TABLE_BMASSH, 2, 'D', 1, key, 1, header);
            if (found) description = trimmed(header.description);
            if (found && !FileErase(TABLE_BMASSH, 2)) return 0;
        }
        if (!tx.end(true)) return 0;
        if (logging && found) BmClearDownLog("A", assembly.c_str(), "Y", fmsg("AssemblyDeleted", kNone), 0,
                                             description.c_str());
    }
    if (logging) {
        for (const std::string &component : components) {
            // Three cases. A component that is no assembly has its stock item deleted if the
            // checks allow. An assembly still named by another one is only logged; this assembly's
            // own lines are gone by now and do not count. An assembly no line uses goes on the
            // caller's list, if there is one.
            if (!StHasPrefix(TABLE_BMASSH, 1, component.c_str())) {
                if (StHasPrefix(TABLE_STOCK, 1, component.c_str())) StDeleteStockItem(component.c_str(), "SY", 0);
                continue;
            }
            if (StHasPrefix(TABLE_BMASSD, 2, component.c_str()) ||
                (IsDa0492Installed() && StHasPrefix(TABLE_BMALTD, 2, component.c_str()))) {
                BmClearDownLog("A", component.c_str(), "N", fmsg("still_in_use_msg", kNone), 0, "");
            } else if (unused && unused->created == LIST_CREATED) {
                char entry[23];
                fieldtext::copy(entry, component.c_str());
                ListTryWrite(unused, entry);
            }
        }
        // The route goes before the item, because StDeleteStockItem can refuse an item that still
        // has one.
        if (!alternative && StHasPrefix(TABLE_WSROUTH, 1, assembly.c_str())) {
            const bool gone = WsDeleteRoute(assembly.c_str(), 0) == -1;
            BmClearDownLog("R", assembly.c_str(), gone ? "Y" : "N",
                           fmsg(gone ? "RouteDeleted" : "routeNotDeleted", kNone), 0, description.c_str());
        }
        // As "SY", a refusal is logged and the item stays; the assembly is deleted all the same.
        if (!alternative) StDeleteStockItem(assembly.c_str(), "SY", 0);
    }
    if (!alternative && IsDa0492Installed()) {
        // The alternatives offered for this assembly: one no other assembly
        // names any more is offered for deletion.
        std::vector<BmaltxRec> xrefs;
        char key[FILE_KEY_LEN + 1];
        fieldtext::copy(key, sizeof key, assembly.c_str());
        BmaltxRec row;
        for (bool more = first_from(TABLE_BMALTX, 1, key, row); more && prefix_of(row.assembly, 22) == assembly;
             more = FileReadRow(TABLE_BMALTX, 3, 'N', 1, key, 0, row))
            xrefs.push_back(row);
        // The rows are collected first, since they are still needed below. They go whatever the
        // operator answers later, and must go now or the search for other assemblies would find
        // them.
        StErasePrefix(TABLE_BMALTX, assembly.c_str());
        for (const BmaltxRec &x : xrefs) {
            const std::string alt = std::string(x.variant, 2) + prefix_of(x.alt_name, 20);
            BmaltxRecKey3(key, std::string(x.variant, 2).c_str(), trimmed(x.alt_name).c_str());
            BmaltxRec other;
            if (FileReadRow(TABLE_BMALTX, 3, 'D', 3, key, 0, other)) continue;
            allowkey(1, 9, 0);
            const int answer = poplist(fmsg("no_more_master", alt.c_str(), kNone), fmsg("delete_it", kNone),
                                       fmsg("fkeys_1_9", kNone), kNone);
            allowkey(0);
            if (answer != 9) continue;
            const bool gone = BmAltDelete(alt.c_str()) == -1;
            if (logging)
                BmClearDownLog("A", alt.c_str(), gone ? "Y" : "N",
                               fmsg(gone ? "AssemblyDeleted" : "record_locked", kNone), 0, "");
        }
    }
    return -1;
}

}
