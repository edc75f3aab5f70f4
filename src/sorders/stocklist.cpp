// The batched stock-update list and its apply: a run gathers its stock
// changes in memory and touches each stock row once, at the end, either by
// reading it for update and rewriting it or by one SQL UPDATE.
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fileaudit.h"
#include "fieldtext.h"
#include "filea.h"
#include "filex.h"
#include "filelock.h"
#include "korel.h"
#include "korprint.h"
#include "linkedlist.h"
#include "predicates.h"
#include "runstate.h"
#include "scopes.h"
#include "stkeys.h"
#include "stocklist.h"
#include "syskeys.h"
#include "sysrecs.h"
#include "tables.h"
#include "typedrow.h"
#include "xstructs.h"

namespace {

// Length of key 1 without the terminating zero; the buffers that hold a key add one byte for it.
constexpr int kKeyLength = STOCK_M_KEY1_LEN;

// One list serves the whole process, so only one run at a time can gather changes. Whether it is
// open is read from its created member, not from a flag of its own.
LinkedList g_list;
bool g_prompt = false;
// Day number of the current date, kept once read; 0 means not read yet.
int g_today = 0;

// The date is fetched on the first call and then kept, so a run that passes midnight goes on
// judging delivery days against the day it started with. reset_list_state() clears it.
int today()
{
    if (g_today == 0) {
        gettime();
        g_today = datchk(Getsysdate());
    }
    return g_today;
}

// The row's key as the list and the stock table know it: key 1 of the stock table.
char *row_key(const StockRec *row, char (&key)[kKeyLength + 1])
{
    return StockRecKey1(key, row->warehouse, row->product);
}

// The abort() after aborterr() keeps the promise of [[noreturn]]: callers such as get_entry()
// carry on as if the entry were valid, so control must not come back to them.
[[noreturn]] void list_failed()
{
    aborterr(fmsg("list_build_error", 0));
    std::abort();
}

// The entry of the row, read into entry; created (and read back) when new.
// The caller changes it and writes it back with put().
void get_entry(const StockRec *row, int decimals, StockUpdateEntry *entry)
{
    char search[kKeyLength + 1];
    row_key(row, search);
    // An entry that exists comes back as it stands, and the decimals argument is then ignored: the
    // first call for a row fixes the decimals at which its changes will be applied.
    if (ListRead(&g_list, 'D', 0, search, entry)) return;
    // The adders use += on these members, so a new entry has to start from zero. Zero also means
    // "none" for the delivery day, the movement day and the demand period.
    std::memset(entry, 0, sizeof *entry);
    fieldtext::copy(entry->stock_key, search);
    entry->decimals = decimals;
    if (!ListWrite(&g_list, entry) || !ListRead(&g_list, 'D', 0, search, entry)) list_failed();
}

// The second half of the pair begun by get_entry(). The adders call it with the same local entry
// and make no other list call in between; a change made to the copy but not put back is lost.
void put(const StockUpdateEntry *entry)
{
    if (!ListRewrite(&g_list, entry)) list_failed();
}

// The item's own setting wins when its first character is a digit: '3' gives 3. A blank or other
// character falls back on the system key.
int row_decimals(const StockRec *row)
{
    const char d = row->qty_decimals[0];
    if (d >= '0' && d <= '9') return d - '0';
    return GetSysKeyInt("STQTYDEC", "10");
}

// An announced delivery day replaces the reference day (the entry's, else
// the row's delivery date) when it is earlier, or when the reference has
// already passed.
int delivery_after(int held, const StockRec *row, int day)
{
    // A day of 0 or less means that no delivery was announced, so what the entry holds stays.
    if (day <= 0) return held;
    // strnlen() stops at nine characters, so the date field need not end in a zero byte.
    int reference = held > 0 ? held : datchk(std::string(row->delivery_date, strnlen(row->delivery_date, 9)).c_str());
    // With today at 100 and a reference of 110, day 105 is taken and day 120 is not. With a
    // reference of 90, already past, day 120 is taken too. When the row's own date wins, held is
    // still 0, and the apply then leaves the date column alone.
    if (reference < today() || day < reference) return day;
    return held;
}

// Decides where alloc_change goes: to worder_allocations when the key says yes, otherwise to
// allocated_qty. Both order applies ask here, so they agree on the column.
bool special_allocations() { return IsSysKeyYes("BMSPALLOCS", "00") != 0; }

// Amounts of the row by their offset: runs of them (by period, by movement
// kind) lie one after another in the dictionary's layout.
double amount(const StockRec &row, size_t offset)
{
    double value;
    // Copying the bytes reads a double at a computed offset without treating the record as an
    // array of doubles.
    std::memcpy(&value, reinterpret_cast<const char *>(&row) + offset, sizeof value);
    return value;
}

// Rounds the sum, not the change: 10 plus 0.126 at 2 decimals is stored as 10.13. A change of zero
// therefore still rounds the amount that was in the row.
void add_rounded(StockRec &row, size_t offset, double change, int decimals)
{
    const double value = voskround(amount(row, offset) + change, decimals);
    std::memcpy(reinterpret_cast<char *>(&row) + offset, &value, sizeof value);
}

constexpr size_t kDouble = sizeof(double);

// The demand column of a period (1 upward); 0 for none.
size_t demand_offset(int period)
{
    // Periods count from 1 here, so period 1 gives the first demand column and period 3 the one
    // two doubles further on. Callers test the result for 0 before they use it, which skips the
    // demand change when the period is out of range.
    if (period < 1 || period > 13) return 0;
    return offsetof(StockRec, period_demand01) + kDouble * static_cast<size_t>(period - 1);
}

// Sums of doubles can leave a residue, as 0.1 + 0.2 - 0.3 does, so the test is made at the entry's
// decimals instead of against an exact zero.
bool changed(double change, int decimals) { return d_compare(change, 0.0, decimals) != 0; }

// Reading for update, rewriting, unlocking and the SQL update all use this slot, so that the lock
// is released on the handle that took it. reserved_qty() reads on slot 3 and leaves this one
// undisturbed.
int stock_handle() { return FileHandle(TABLE_STOCK, 2); }

// Reads the entry's stock row for update: 0, -1 locked, -108 unreadable.
int read_for_update(const StockUpdateEntry *entry, StockRec *row)
{
    char key[FILE_KEY_LEN + 1];
    fieldtext::pad(key, entry->stock_key, kKeyLength);   // the list keeps key 1 whole
    const int status = AReadRow(stock_handle(), DBI_READ_D, key, 1, 1, *row);
    // Tested before the general failure, so that a lock is reported as a lock and apply_entries()
    // can offer to try again.
    if (status == LOCKED) return STOCK_ROW_LOCKED;
    return status < 0 ? STOCK_APPLY_FAILED : STOCK_APPLIED;
}

// The quantity reserved against the entry's stock row ("stockrs.m"): not
// free to allocate. Read beside the locked row, on a slot of its own; no
// extension row reserves nothing.
double reserved_qty(const StockUpdateEntry *entry)
{
    char key[FILE_KEY_LEN + 1];
    fieldtext::pad(key, entry->stock_key, kKeyLength);
    StockRec row;
    StockX x;
    // The extension record starts from zero, and its quantity is used only when the read succeeds.
    // The stock record read along with it is dropped.
    std::memset(&x, 0, sizeof x);
    // The extension has to be chosen before FileReadX(), which is handed only the stock table.
    SelectExtensions(TABLE_STOCK, TABLE_STOCKRS);
    return FileReadX(TABLE_STOCK, 3, -1, 'D', 1, key, 0, &row, &x, 0, sizeof row, sizeof x) ? x.reserved_qty : 0.0;
}

int rewrite_row(const StockRec *row)
{
    const int handle = stock_handle();
    const int status = ARewriteRow(handle, *row, 1);
    // The row is unlocked whether or not the rewrite worked, so a failed entry does not leave it
    // locked behind it.
    dbi_unlock(handle, 0);
    return status < 0 ? STOCK_APPLY_FAILED : STOCK_APPLIED;
}

void append(std::string &set, const char *part)
{
    // The comma goes in front of every part but the first, so the callers need not know which of
    // the optional columns came before.
    if (!set.empty()) set += ", ";
    set += part;
}

// The amount is rounded as the keyed path rounds it: "%.*f" alone rounds a
// half to even and the two paths would part (0.5 at 0 decimals: 0 or 1).
void add_part(std::string &set, const char *column, double change, int decimals)
{
    // The column is changed relative to itself, so the database adds to the value it holds at that
    // moment and no earlier read is needed. A change of 2.5 at 2 decimals gives "allocated_qty =
    // allocated_qty + 2.50"; a negative one gives "+ -3.00", which is valid SQL.
    char part[128];
    std::snprintf(part, sizeof part, "%s = %s + %.*f", column, column, decimals, voskround(change, decimals));
    append(set, part);
}

// Asks the operator whether to try a locked row again; never while this
// process holds the database's write lock, and not when nobody can answer.
bool retry_wanted(const StockUpdateEntry *entry)
{
    if (!FileLockCanAsk() || dbi_holds_write_lock()) return false;
    // Only keys 1 and 9 are let through while the question stands; allowkey(0) after it ends that
    // limit.
    allowkey(1, 9, 0);
    poplist(fmsg("stock_retry", entry->stock_key, 0));
    allowkey(0);
    // Key 1 gives up, any other key asks for another attempt.
    return *Getgotkey() != 1;
}

// Where the on-order change goes under system key AWONORDFLD of a system
// table: '0' the quantity on order, '1' the works-order reorder field, any
// other value (or no key) nowhere.
const char *on_order_column_of(int sys_handle)
{
    char key[FILE_KEY_LEN + 1];
    SysdirRecKey1(key, "AWONORDFLD");
    SysdirRec record;
    // A missing record and a value that names no column both end in nullptr, and both applies then
    // drop the on-order change while writing the rest of the entry.
    if (AReadRow(sys_handle, DBI_READ_D, key, 1, 0, record) < 0) return nullptr;
    const char *value = record.key_value;
    while (*value == ' ') ++value;
    if (*value == '0') return "on_order_qty";
    if (*value == '1') return "mrp_reorder_roundi";
    return nullptr;
}

// Turns the column name that the SQL path writes into its place in the record. Any name but
// on_order_qty is taken for the reorder field, so a further column in on_order_column_of() needs
// its own case here.
size_t column_offset(const char *column)
{
    if (!column) return 0;
    return std::strcmp(column, "on_order_qty") == 0 ? offsetof(StockRec, on_order_qty)
                                                    : offsetof(StockRec, mrp_reorder_roundi);
}

// The keyed path: lock the row, change the copy in memory, write it back once. A failed read
// returns before anything is changed, so the same entry can be applied again without being counted
// twice.
int apply_isam(const StockUpdateEntry *entry, int costs, const char *on_order_column)
{
    StockRec row;
    const int read = read_for_update(entry, &row);
    if (read != STOCK_APPLIED) return read;
    const int d = entry->decimals;
    if (entry->delivery_day > 0) datconv(row.delivery_date, entry->delivery_day);
    if (size_t on_order = column_offset(on_order_column)) add_rounded(row, on_order, entry->on_order_change, d);
    add_rounded(row, offsetof(StockRec, forward_order_qty), entry->forward_order_change, d);
    add_rounded(row, offsetof(StockRec, back_order_qty), entry->back_order_change, d);
    if (size_t demand = demand_offset(entry->demand_period)) add_rounded(row, demand, entry->period_demand_change, d);
    // Without special allocations alloc_change and allocated_change both land in allocated_qty,
    // one after the other.
    const size_t allocation =
        special_allocations() ? offsetof(StockRec, worder_allocations) : offsetof(StockRec, allocated_qty);
    add_rounded(row, allocation, entry->alloc_change, d);
    add_rounded(row, offsetof(StockRec, allocated_qty), entry->allocated_change, d);
    // Costs replace what the row holds instead of being added to it. They go to the current costs;
    // the movement apply writes the standard ones.
    if (costs) {
        row.current_cost = voskround(entry->costs[0], d);
        row.current_material = voskround(entry->costs[1], d);
        row.current_labour = voskround(entry->costs[2], d);
        row.current_overhead = voskround(entry->costs[3], d);
        row.current_subcontrac = voskround(entry->costs[4], d);
    }
    return rewrite_row(&row);
}

// sys_handle < 0: the on-order change goes to the quantity on order;
// otherwise where that system table's AWONORDFLD says.
std::string set_list(const StockUpdateEntry *entry, int costs, int sys_handle)
{
    // Builds only the SET part and collects just the columns that change, so an entry whose
    // changes cancel out gives an empty string and apply_sql() sends nothing.
    std::string set;
    const int d = entry->decimals;
    if (costs) {
        char part[400];
        std::snprintf(part, sizeof part,
                      "current_cost = %.*f, current_material = %.*f, current_labour = %.*f, "
                      "current_overhead = %.*f, current_subcontrac = %.*f",
                      d, voskround(entry->costs[0], d), d, voskround(entry->costs[1], d), d,
                      voskround(entry->costs[2], d), d, voskround(entry->costs[3], d), d, voskround(entry->costs[4], d));
        append(set, part);
    }
    // The two allocation changes are summed first because SQL does not accept the same column
    // twice in one SET list. Changes of 5 and -2 give a single part that adds 3.
    double allocated = entry->allocated_change;
    if (special_allocations()) {
        if (changed(entry->alloc_change, d)) add_part(set, "worder_allocations", entry->alloc_change, d);
    } else {
        allocated += entry->alloc_change;
    }
    if (changed(allocated, d)) add_part(set, "allocated_qty", allocated, d);
    // The system table is read only when there is an on-order change to place.
    if (changed(entry->on_order_change, d)) {
        const char *column = sys_handle < 0 ? "on_order_qty" : on_order_column_of(sys_handle);
        if (column) add_part(set, column, entry->on_order_change, d);
    }
    if (entry->delivery_day > 0) {
        DBDate date;
        // A day that cannot be turned into a date leaves the delivery date out; the other parts
        // still go.
        if (DBDateFromLong(entry->delivery_day, &date) == 0) {
            append(set, "delivery_date = ");
            set += DBDateToSQL(&date);
        }
    }
    if (changed(entry->forward_order_change, d)) add_part(set, "forward_order_qty", entry->forward_order_change, d);
    if (changed(entry->back_order_change, d)) add_part(set, "back_order_qty", entry->back_order_change, d);
    // The period is checked before the name is built from it, so that only columns 01 to 13 can be
    // named: period 3 gives period_demand03.
    if (changed(entry->period_demand_change, d) && demand_offset(entry->demand_period)) {
        char column[32];
        std::snprintf(column, sizeof column, "period_demand%02d", entry->demand_period);
        add_part(set, column, entry->period_demand_change, d);
    }
    return set;
}

int apply_sql(const StockUpdateEntry *entry, const std::string &set)
{
    // An UPDATE without assignments would be a syntax error, and with nothing to change the entry
    // counts as done.
    if (set.empty()) return STOCK_APPLIED;
    // Key columns are compared without trailing blanks: however the row was
    // written, its key is found.
    const stkeys::StockParts at = stkeys::stock_parts(entry->stock_key);
    std::string warehouse = at.warehouse, product = at.product;
    // For a value of blanks only, find_last_not_of() returns npos, and npos + 1 wraps to 0, so the
    // whole string is erased. "AB  " is cut from position 2.
    warehouse.erase(warehouse.find_last_not_of(' ') + 1);
    product.erase(product.find_last_not_of(' ') + 1);
    std::string condition = "(rtrim(warehouse)='";
    condition += DBStringToSQL(warehouse.c_str(), 0);
    condition += "') and (rtrim(product)='";
    condition += DBStringToSQL(product.c_str(), 0);
    condition += "')";
    const int result = DBUpdate(stock_handle(), 0, set.c_str(), condition.c_str());
    if (result >= 0) return STOCK_APPLIED;
    if (result == LOCKED) return STOCK_ROW_LOCKED;
    // Only a lock goes back to the caller. Any other failure ends the program here, so this path
    // does not return STOCK_APPLY_FAILED as the keyed one can.
    const char *id = result == DUPLICATE ? "integrity_violation" : result == MISSING ? "syntax_error" : "unknown_error";
    aborterr(fmsg(id, 0));
    std::abort();
}

// Every entry in key order; sys_handle as for set_list.
int apply_entries(bool prompt, int sys_handle)
{
    // The path is chosen once for the whole run, by whether the stock table can be updated through
    // SQL.
    const bool sql = IsSqlUpdatable(stock_handle()) != 0;
    char key[kKeyLength + 1] = "";
    StockUpdateEntry e;
    // This read only sets the position from which the 'N' reads step forward, so its result is not
    // looked at.
    ListRead(&g_list, 'D', 0, key, &e);
    while (ListRead(&g_list, 'N', 0, key, &e)) {
        int result;
        // The same entry is applied again until it succeeds or the operator gives up. Costs are
        // passed as 0, so costs held in an entry are not written by this loop.
        while ((result = sys_handle < 0 ? (sql ? StockApplyEntrySql(&e, 0) : StockApplyEntryIsam(&e, 0))
                                        : (sql ? StockApplyEntrySqlSys(sys_handle, &e, 0)
                                               : StockApplyEntryIsamSys(sys_handle, &e, 0))) != STOCK_APPLIED) {
            if (!prompt || !retry_wanted(&e)) {
                PqPrintStockError(&e, result);
                // The precise code goes only to the printed message; the caller sees
                // STOCK_APPLY_FAILED for a lock as well. Entries before this one have already been
                // written.
                return STOCK_APPLY_FAILED;
            }
        }
    }
    // The list keeps its entries after the apply. Applying it a second time would add the changes
    // again, so the caller ends it with StockListEnd().
    return STOCK_APPLIED;
}

void reset_list_state()
{
    // The list is destroyed before the structure is cleared, because clearing it first would lose
    // what ListDestroy() needs to find.
    if (g_list.created == LIST_CREATED) ListDestroy(&g_list);
    std::memset(&g_list, 0, sizeof g_list);
    g_prompt = false;
    g_today = 0;
}

} // namespace

extern "C" {

// One entry point for the list's life: 1 creates it, 2 hands it out and 3 destroys it. Only 2
// returns a pointer, and any other value ends the program.
LinkedList *StockUpdateList(int type)
{
    switch (type) {
    case 1:
        // An open list must be ended first, since the structure is cleared here without being
        // destroyed.
        std::memset(&g_list, 0, sizeof g_list);
        g_list.datasize = sizeof(StockUpdateEntry);
        g_list.kind = 'U';
        g_list.keycount = 1;
        // The key is taken from the start of the entry, so stock_key has to remain the first
        // member of StockUpdateEntry.
        g_list.keyoffset[0] = 0;
        g_list.keylength[0] = kKeyLength;
        ListCreate(&g_list);
        return nullptr;
    case 2: return &g_list;
    case 3:
        if (g_list.created == LIST_CREATED) ListDestroy(&g_list);
        return nullptr;
    default:
        aborterr(fmsg("internal_list_error", 0));
        std::abort();
    }
}

void StockListBegin(void)
{
    // Each run starts without questions, so a caller that wants them calls StockListPromptOnLock()
    // after this and not before.
    StockListNoPrompt();
    StockUpdateList(1);
}

void StockListEnd(void) { StockUpdateList(3); }
int StockListIsOpen(void) { return g_list.created == LIST_CREATED ? 1 : 0; }
void StockListPromptOnLock(void) { g_prompt = true; }
void StockListNoPrompt(void) { g_prompt = false; }

// The list must be open. Among the functions that work on entries, only StockListAddQuantities()
// and StockListGetCosts() check that themselves.
void StockListAddAllocation(const StockRec *row, double alloc_change, double on_order_change, int delivery_day,
                            int decimals)
{
    StockUpdateEntry e;
    get_entry(row, decimals, &e);
    e.alloc_change += alloc_change;
    e.on_order_change += on_order_change;
    e.delivery_day = delivery_after(e.delivery_day, row, delivery_day);
    put(&e);
}

void StockListAddOrderDemand(const StockRec *row, double forward_change, double back_change, double demand_change,
                             int period, int decimals)
{
    StockUpdateEntry e;
    get_entry(row, decimals, &e);
    e.forward_order_change += forward_change;
    e.back_order_change += back_change;
    e.period_demand_change += demand_change;
    // An entry holds one demand period, while the demand changes are summed. The period of the
    // last call applies to the whole sum, so the calls for one row within a run have to name the
    // same period.
    e.demand_period = period;
    put(&e);
}

void StockListAddQuantities(const StockRec *row, double allocated_change, double back_change, double forward_change)
{
    // Does nothing when no list is open, so code that may run outside a gathering run can call it
    // freely.
    if (!StockListIsOpen()) return;
    StockUpdateEntry e;
    get_entry(row, row_decimals(row), &e);
    e.allocated_change += allocated_change;
    e.back_order_change += back_change;
    e.forward_order_change += forward_change;
    put(&e);
}

// These amounts are written only by StockListApplyMovements(); the order apply does not look at
// them. The row itself is only read here.
void StockListAddDemand(const StockRec *row, double inspection_change, double in_stock_change, int kind,
                        double kind_change, int movement_day, int period, double period_qty_change,
                        double period_value_change, int value_decimals)
{
    StockUpdateEntry e;
    get_entry(row, row_decimals(row), &e);
    e.inspection_change += inspection_change;
    e.in_stock_change += in_stock_change;
    // A kind outside 0 to 9 is left out, but the other changes of the call still count.
    if (kind >= 0 && kind < 10) e.kind_qty_change[kind] += kind_change;
    // Periods count from 0 here, 0 to 12, unlike the demand period of StockListAddOrderDemand(),
    // which runs from 1 to 13.
    if (period >= 0 && period < 13) {
        e.period_qty_change[period] += period_qty_change;
        e.period_value_change[period] += period_value_change;
    }
    e.period_value_decimals = value_decimals;
    const int last = datchk(std::string(row->last_move_date, strnlen(row->last_move_date, 9)).c_str());
    // Keeps the latest day that is also later than the row's own. With 200 in the row, movements
    // on 198, 205 and 203 leave 205; if none is later, the entry stays at 0 and the date is not
    // written.
    if (movement_day > last && movement_day > e.movement_day) e.movement_day = movement_day;
    put(&e);
}

void StockListSetCosts(const StockRec *row, double cost, double material, double labour, double overhead,
                       double subcontract, int decimals, int standard)
{
    StockUpdateEntry e;
    get_entry(row, decimals, &e);
    // The order of these five is fixed: the applies and StockListGetCosts() pick the costs out by
    // index. A second call replaces them instead of adding.
    const double costs[5] = {cost, material, labour, overhead, subcontract};
    std::memcpy(e.costs, costs, sizeof costs);
    e.std_cost_flag = standard;
    put(&e);
}

void StockListStoreCosts(const StockRec *row, double cost, double material, double labour, double overhead,
                         double subcontract, int decimals)
{
    // With the flag at 0 the movement apply leaves the standard costs in the row alone; the values
    // can still be fetched with StockListGetCosts().
    StockListSetCosts(row, cost, material, labour, overhead, subcontract, decimals, 0);
}

// Gives back what the list holds, written into the caller's row. Without an open list or an entry
// for the row it returns nullptr and leaves the row untouched. An entry created by another adder
// gives costs of zero.
StockRec *StockListGetCosts(StockRec *row)
{
    if (!StockListIsOpen()) return nullptr;
    char search[kKeyLength + 1];
    row_key(row, search);
    StockUpdateEntry e;
    if (!ListRead(&g_list, 'D', 0, search, &e)) return nullptr;
    row->standard_cost = e.costs[0];
    row->std_material = e.costs[1];
    row->std_labour = e.costs[2];
    row->std_overhead = e.costs[3];
    row->std_subcontract = e.costs[4];
    // This is the change gathered so far, not the stock on hand, so the row must not be written
    // back to the table afterwards.
    row->qty_in_stock = e.in_stock_change;
    return row;
}

// ---- the order apply ----

int StockApplyEntryIsam(const StockUpdateEntry *entry, int costs) { return apply_isam(entry, costs, "on_order_qty"); }

int StockApplyEntryIsamSys(int sys_handle, const StockUpdateEntry *entry, int costs)
{
    return apply_isam(entry, costs, on_order_column_of(sys_handle));
}

const char *StockEntrySetList(const StockUpdateEntry *entry, int costs)
{
    // The text lives in a static string, so the returned pointer is good only until the next call.
    static std::string set;
    set = set_list(entry, costs, -1);
    return set.c_str();
}

int StockApplyEntrySql(const StockUpdateEntry *entry, int costs) { return apply_sql(entry, set_list(entry, costs, -1)); }

int StockApplyEntrySqlSys(int sys_handle, const StockUpdateEntry *entry, int costs)
{
    return apply_sql(entry, set_list(entry, costs, sys_handle));
}

int StockListApply(void) { return apply_entries(g_prompt, -1); }
int StockListApplyEntries(int prompt) { return apply_entries(prompt != 0, -1); }
// Does not ask about locked rows, whatever StockListPromptOnLock() has set.
int StockListApplyWithSysTable(int sys_handle) { return apply_entries(false, sys_handle); }

// ---- the movement apply ----

int StockListApplyMovements(int flags, int flag)
{
    // This apply works on the keyed path only. It does not use alloc_change or delivery_day, so
    // what StockListAddAllocation() gathers reaches the row here only as the on-order change.
    const bool back_order_control = IsSysKeyYes("OPBACKORD", "00") != 0;
    const std::string on_order_field = GetSysKey("AWONORDFLD", "00");
    char key[kKeyLength + 1] = "";
    StockUpdateEntry e;
    ListRead(&g_list, 'D', 0, key, &e);
    while (ListRead(&g_list, 'N', 0, key, &e)) {
        StockRec row;
        const int read = read_for_update(&e, &row);
        // The code goes straight back, without a question or a printed message. Rows handled
        // earlier in the loop have already been rewritten.
        if (read != STOCK_APPLIED) return read;
        const int d = e.decimals;
        if (back_order_control) {
            // Free stock is counted from the locked row, so it includes what others wrote before
            // the lock. With 100 in stock, 60 allocated and 10 reserved, 30 are free: an
            // allocation of 30 passes and one of 31 is refused.
            double free_stock = row.qty_in_stock - row.allocated_qty;
            if (IsDa0481Installed()) free_stock -= reserved_qty(&e);
            if (GetSysKey("STINSPECT", "00")[0] == 'F') free_stock -= row.inspect_qty;
            if (flag && GetSysKey("ATFREESTK", "00")[0] == 'Y') free_stock -= row.back_order_qty;
            // Only increases can be refused. If free stock is -10, a change of -5 compares as
            // greater, yet it gives stock back and has to pass.
            if (d_compare(e.allocated_change, free_stock, d) > 0 && e.allocated_change > 0) {
                // Refused unchanged; the row is let go at once rather than
                // held locked for the rest of the run.
                dbi_unlock(stock_handle(), 0);
                return STOCK_OVER_FREE;
            }
        }
        // Either of the bits 4 and 8 keeps the allocated quantity as it is; the free stock check
        // above is made all the same.
        if (!(flags & 4) && !(flags & 8)) add_rounded(row, offsetof(StockRec, allocated_qty), e.allocated_change, d);
        add_rounded(row, offsetof(StockRec, forward_order_qty), e.forward_order_change, d);
        add_rounded(row, offsetof(StockRec, back_order_qty), e.back_order_change, d);
        if (size_t demand = demand_offset(e.demand_period)) add_rounded(row, demand, e.period_demand_change, d);
        add_rounded(row, offsetof(StockRec, inspect_qty), e.inspection_change, d);
        add_rounded(row, offsetof(StockRec, qty_in_stock), e.in_stock_change, d);
        // Each kind's change goes into both runs of ten columns, at the same place in each.
        for (size_t k = 0; k < 10; ++k) {
            add_rounded(row, offsetof(StockRec, move_qty_a0) + kDouble * k, e.kind_qty_change[k], d);
            add_rounded(row, offsetof(StockRec, move_qty_b0) + kDouble * k, e.kind_qty_change[k], d);
        }
        for (size_t p = 0; p < 13; ++p) {
            add_rounded(row, offsetof(StockRec, period_qty_00) + kDouble * p, e.period_qty_change[p], d);
            // Values are rounded to their own decimals, because the entry's decimals are those of
            // quantities.
            add_rounded(row, offsetof(StockRec, period_value_00) + kDouble * p, e.period_value_change[p],
                        e.period_value_decimals);
        }
        if (e.movement_day > 0) datconv(row.last_move_date, e.movement_day);
        if (flag && e.on_order_change != 0.0) {
            if (on_order_field[0] == '0') row.on_order_qty += e.on_order_change;
            else row.mrp_reorder_roundi += e.on_order_change;
        }
        if (e.std_cost_flag) {
            row.standard_cost = e.costs[0];
            row.std_material = e.costs[1];
            row.std_labour = e.costs[2];
            row.std_overhead = e.costs[3];
            row.std_subcontract = e.costs[4];
        }
        if (rewrite_row(&row) != STOCK_APPLIED) return STOCK_APPLY_FAILED;
    }
    return STOCK_APPLIED;
}

void PqPrintStockError(const StockUpdateEntry *entry, int code)
{
    KeepStatus keep;
    // Taken before setapp() changes the application, and copied into a string, so that the
    // printout names the program in which the error arose.
    const std::string app = Getc_appid();
    char context[APPCTX_SIZE];
    saveapp(context);
    setapp("pq", "requisition_entry", 0);
    sysopen();
    gettime();
    useprint("sys_form", 0);
    // Any code other than a lock is printed as a read error, including a failed rewrite.
    const std::string message = fmsg(code == STOCK_ROW_LOCKED ? "stock_locked" : "stock_read_error", entry->stock_key, 0);
    printfld("stock_error", "app", app.c_str(), "date", Getsysdate(), "time", Getsystime(), "stock_code",
             entry->stock_key, "error_msg", message.c_str());
    endprint("sys_form");
    sysclose();
    // Undoes setapp() so that the caller continues in its own application context; a return added
    // above would have to do the same.
    restapp(context);
}

} // extern "C"

namespace {
// The variable exists only so that its initialiser runs at program start and registers the reset;
// nothing reads it.
[[maybe_unused]] const int kRunStateKept = RegisterRunState(reset_list_state);
}
