// Stock status codes and held stock. A layer's change of code moves its
// quantity from one total row to another and leaves an audit row: every row
// of one change is written in one transaction, so a failure half way leaves
// the totals as they were. A total row held by another process is waited for
// outside the transaction, a bounded number of times.
#include "ststatus.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cwin.h"
#include "dbihdr.h"
#include "ddict.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filelock.h"
#include "general.h"
#include "korel.h"
#include "narrative.h"
#include "runstate.h"
#include "scopes.h"
#include "stengine.h"
#include "stpallet.h"
#include "stsettings.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"

namespace {

using fieldtext::trimmed;

// Used by the retry step of StStatusCodeUpdate, which pauses once for each try.
constexpr int kHeldTries = 30;   // waits for a total row another process holds

// The statement is bound to the addresses of warehouse, product, sum and indicator, so this block
// must stay where it is while prepared is true.
struct QtyStatement {
    bool prepared = false;
    DBStmt stmt = 0;
    char warehouse[3] = "";
    char product[21] = "";
    double sum = 0;
    int indicator = 0;
    // The table's description, whose column the statement's result is bound by.
    TableDescription *desc = nullptr;
};
QtyStatement g_qty;
// The result of the latest StStatusCodeQty call, whatever item it was for; forget() sets it back
// to 0.
double g_last_qty = 0;
// One block shared by the three layer text functions below. Each of them refills it, so its
// contents belong to the layer asked for last.
StStatusDisplay g_display;

void free_statement()
{
    // Freed only if a statement was allocated. Resetting both members makes the next
    // StStatusCodeQty describe the table and prepare the statement again.
    if (g_qty.prepared) DBFreeResults(g_qty.stmt);
    g_qty.prepared = false;
    db_undescribe(g_qty.desc);
    g_qty.desc = nullptr;
}

void forget()
{
    free_statement();
    g_last_qty = 0;
}

// Nothing reads the variable: its initialiser is there to register forget() while the program's
// statics are being set up.
[[maybe_unused]] const int kRegistered = RegisterRunState(forget);

// The status-code browse's row, and its code column: "HELD" for a held total
// without a reason.
StstcodeRec g_browse_total;

void code_or_held(char *target, const char *row)
{
    // The browse hands over the raw row, read here as the record. The size 11 is the column's 10
    // characters and the terminator.
    const StstcodeRec &total = *reinterpret_cast<const StstcodeRec *>(row);
    std::snprintf(target, 11, "%s", fieldtext::blank(total.code) ? "HELD" : trimmed(total.code).c_str());
}

// Null, empty and blank codes all compare as equal, so going from no code to a blank one does not
// count as a change.
bool same(const char *a, const char *b) { return trimmed(a ? a : "") == trimmed(b ? b : ""); }

// The item's own quantity decimals, else the company's.
int item_decimals(const std::string &stock_key)
{
    KeepStatus keep;
    char key[FILE_KEY_LEN + 1], warehouse[3], product[21];
    StockRecSplitKey1(stock_key.c_str(), warehouse, product);
    StockRecKey1(key, warehouse, product);
    StockRec stock;
    const int h = FileHandle(TABLE_STOCK, 3);
    // The item's setting counts only if it is a digit: '3' gives 3 decimals. A blank one, or an
    // item that cannot be read, falls through to the company's setting and then to the system key.
    if (h >= 0 && AReadRow(h, DBI_READ_D, key, 1, 0, stock) >= 0 && stock.qty_decimals[0] >= '0' &&
        stock.qty_decimals[0] <= '9')
        return stock.qty_decimals[0] - '0';
    const StockSettings &s = *StockSettingsBlock();
    return s.qty_decimals_char ? s.qty_decimals : GetSysKeyInt("STQTYDEC", "00");
}

// Carries what the moves of one change have in common. held_elsewhere separates a failure worth
// trying again from a final one, and StStatusCodeUpdate reads it after each attempt.
struct Change {
    int handle;
    std::string stock_key;
    int decimals;
    bool held_elsewhere = false;

    std::string key(const char *type, const char *code) const
    {
        char k[FILE_KEY_LEN + 1], warehouse[3], product[21];
        StockRecSplitKey1(stock_key.c_str(), warehouse, product);
        return StstcodeRecKey1(k, warehouse, product, type, code);
    }

    // Adds add and takes off take from the code's total: false when the row
    // could not be changed.
    bool move(const char *type, const char *code, double add, double take, bool create)
    {
        // The read works on a local buffer, filled from the key made of warehouse, product, type
        // and code.
        char k[FILE_KEY_LEN + 1];
        fieldtext::copy(k, key(type, code).c_str());
        StstcodeRec row;
        // The last flag asks for the row to be locked, so the total read here cannot be changed by
        // another process before it is rewritten or erased below.
        const int read = AReadRow(handle, DBI_READ_D, k, 1, 1, row);
        if (read < 0) {
            if (*Geterrcode() == LOCKED) {
                held_elsewhere = true;
                return false;
            }
            if (*Geterrcode() != MISSING) return false;
            // With no row there is nothing to take off, so a move that may not create one counts
            // as done.
            if (!create) return true;
            const double total = voskround(add, decimals);
            // Only totals above zero get a row. A quantity of 0.004 at two decimals rounds to 0
            // and therefore makes none.
            if (total <= 0) return true;
            std::memset(&row, 0, sizeof row);
            char warehouse[3], product[21];
            StockRecSplitKey1(stock_key.c_str(), warehouse, product);
            fieldtext::fill(row.warehouse, warehouse);
            fieldtext::fill(row.product, product);
            fieldtext::fill(row.code_type, type);
            fieldtext::copy(row.code, trimmed(code).c_str());
            row.status_qty = total;
            if (AWriteRow(handle, row, 1) >= 0) return true;
            // Another process made the row first: the change runs again
            // and adds to it.
            if (*Geterrcode() == DUPLICATE || *Geterrcode() == LOCKED) held_elsewhere = true;
            return false;
        }
        // Rounded to the item's decimals after each move, so small binary remainders do not build
        // up and a total that should be zero really reaches it.
        row.status_qty = voskround(row.status_qty + add - take, decimals);
        // A total of zero or less removes the row: 12 held and 12 taken off leaves no row, not a
        // row of 0.
        if (row.status_qty > 0) return ARewriteRow(handle, row, 1) >= 0;
        return AErase(handle) >= 0;
    }
};

std::string audit_key(const char *layer_key, int day, const std::string &time, int attempt)
{
    // The layer key is cut or padded to 28 characters so that day and time start at a fixed place.
    // The first attempt has no suffix, the second ends in "01".
    std::string key = fieldtext::printed("%-28.28s%06d%s", layer_key, day, time.c_str());
    if (attempt > 0) key += fieldtext::printed("%02d", attempt);
    return key;
}

// An audit row under the layer, day and time; a second change of the layer
// within the same second takes a numbered key rather than fail.
template <class Rec, class Fill>
bool write_audit(int table, const char *layer_key, Fill fill)
{
    const int h = FileHandle(table, 2);
    if (h < 0) return false;
    gettime();
    // Day and time are taken once, before the loop, so the attempts differ in the suffix alone.
    const int day = datchk(Getsysdate());
    const std::string time = Getsystime();
    for (int attempt = 0; attempt < 100; ++attempt) {
        Rec row;
        std::memset(&row, 0, sizeof row);
        fieldtext::copy(row.audit_key, audit_key(layer_key, day, time, attempt).c_str());
        fieldtext::copy(row.audit_date, fieldtext::printed("%06d", day).c_str());
        fieldtext::copy(row.user_name, ch_getuser());
        // The caller's own columns are filled after the common ones, into a row cleared for each
        // attempt.
        fill(row);
        if (AWriteRow(h, row, 0) >= 0) return true;
        // A duplicate key is the one failure that leads to another attempt; any other gives up and
        // makes the whole change fail.
        if (*Geterrcode() != DUPLICATE) return false;
    }
    return false;
}

bool update(Change &c, char held_flag, double quantity, const char *layer_key, const char *lotno,
            const char *status_code, const char *held_reason, const StStatusOld &old, bool separate, bool new_layer,
            bool audit)
{
    // True for an ordinary change of an existing layer, where the old values must be taken off. A
    // separate row or a new layer only adds to the totals.
    const bool flags_clear = !separate && !new_layer;
    const bool held = held_flag == 'y' || held_flag == 'Y';
    const bool was_held = old.held_flag == 'y' || old.held_flag == 'Y';
    // If the reason changes from "QC" to "DMG" on 10 held units, 10 are added to "DMG" first and
    // the old 10 then come off "QC" in a second move.
    const bool reason_changed = !same(held_reason, old.held_reason);
    // Held total of the new code.
    if (held) {
        // Held before and after under one reason, the old quantity comes off in the same move:
        // going from 10 to 8 changes the total by 8 - 10 = -2.
        const bool carried = flags_clear && !reason_changed && was_held;
        if (!c.move("063", held_reason, quantity, carried ? old.quantity : 0, true)) return false;
    }
    // Held total of the code the layer leaves.
    if (flags_clear && was_held && (reason_changed || !held))
        if (!c.move("063", old.held_reason, 0, old.quantity, false)) return false;
    // For a new layer the caller's audit argument decides, for a separate row whether it is held.
    // Otherwise a change of flag or reason is needed, so a change of quantity alone leaves no
    // audit row.
    bool held_audit;
    if (new_layer) held_audit = audit;
    else if (separate) held_audit = held;
    else held_audit = reason_changed || (held ? 'y' : 'n') != (was_held ? 'y' : 'n');
    // A failed audit write returns false like a failed move, so the totals changed above are not
    // kept without it.
    if (held_audit && !write_audit<StheldaudRec>(TABLE_STHELDAUD, layer_key, [&](StheldaudRec &row) {
            fieldtext::copy(row.lotno, trimmed(lotno ? lotno : "", 10).c_str());
            fieldtext::copy(row.held_flag, held ? "y" : "n");
            fieldtext::copy(row.held_reason_code, trimmed(held_reason ? held_reason : "").c_str());
        }))
        return false;
    const bool status_blank = fieldtext::blank(status_code);
    const bool status_changed = !same(status_code, old.status_code);
    // Compared at the item's decimals, so a difference smaller than those does not touch the
    // totals.
    const bool quantity_changed = d_compare(quantity, old.quantity, c.decimals) != 0;
    // The status totals are left alone when an existing layer keeps both code and quantity.
    // Clearing the code counts as a change, because the old code's total must still come down.
    const bool totals = separate || (!status_blank && (status_changed || quantity_changed)) ||
                        (status_blank && !fieldtext::blank(old.status_code)) || (new_layer && !status_blank);
    if (!totals) return true;
    if (!status_blank) {
        // With the same code the difference is applied in one move. With a new code the full
        // quantity is added here and the old quantity comes off the old code below.
        const bool carried = flags_clear && !status_changed && quantity_changed;
        if (!c.move("062", status_code, quantity, carried ? old.quantity : 0, true)) return false;
    }
    // Also runs when the new code is blank; nothing was added above in that case, so the quantity
    // just leaves the old code.
    if (flags_clear && status_changed && !fieldtext::blank(old.status_code))
        if (!c.move("062", old.status_code, 0, old.quantity, false)) return false;
    // Follows the pattern of the held audit: the caller decides for a new layer, the presence of a
    // code for a separate row, and a changed code otherwise.
    bool status_audit;
    if (new_layer) status_audit = audit;
    else if (separate) status_audit = !status_blank;
    else status_audit = status_changed;
    if (status_audit && !write_audit<StstataudRec>(TABLE_STSTATAUD, layer_key, [&](StstataudRec &row) {
            fieldtext::copy(row.lotno, trimmed(lotno ? lotno : "", 10).c_str());
            fieldtext::copy(row.status_code, trimmed(status_code ? status_code : "").c_str());
        }))
        return false;
    return true;
}

void fill_display(const char *layer_row)
{
    std::memset(&g_display, 0, sizeof g_display);
    StqueaRec row;
    // A layer without such a row is shown as not held, with all other texts empty from the
    // clearing above.
    if (!StqueaRead(layer_row, &row, 1)) {
        fieldtext::copy(g_display.held_flag, "n");
        return;
    }
    const std::string status = trimmed(row.status_code);
    fieldtext::copy(g_display.status_code, status.c_str());
    // The code is shown even if it is unknown; the description is looked up only for a code that
    // the narrative check accepts.
    if (!status.empty() && CheckNarrativeCode("062", status.c_str(), -1, -1))
        fieldtext::copy(g_display.status_desc, NarrativeCodeDescription("062", status.c_str()));
    const char flag = row.stock_held_flag[0];
    // Anything but a small 'y' or 'n' is shown as "n", so callers can rely on one of these two.
    fieldtext::copy(g_display.held_flag, flag == 'y' || flag == 'n' ? std::string(1, flag).c_str() : "n");
    const std::string reason = trimmed(row.held_reason_code);
    if (flag == 'y' && !reason.empty() && CheckNarrativeCode("063", reason.c_str(), -1, -1)) {
        fieldtext::copy(g_display.held_reason, reason.c_str());
        fieldtext::copy(g_display.held_desc, NarrativeCodeDescription("063", reason.c_str()));
    } else if (flag != 'y') {
        g_display.held_reason[0] = '\0';
    } else {
        // Held under an unknown or blank reason: the text is kept as it stands and the description
        // stays empty.
        fieldtext::copy(g_display.held_reason, reason.c_str());
    }
}

}  // namespace

extern "C" {

int StStatusCodeUpdate(const char *stock_key, char held_flag, double quantity, const char *layer_key,
                       const char *lotno, const char *status_code, const char *held_reason, const StStatusOld *old,
                       int separate_row, int new_layer, int audit)
{
    const bool held = held_flag == 'y' || held_flag == 'Y';
    // A new layer that is neither held nor coded adds to no total, so it succeeds before any table
    // is opened.
    if (new_layer && !held && fieldtext::blank(status_code)) return 1;
    // With no old values the layer counts as free and without a code, so nothing is taken off any
    // total.
    const StStatusOld none_before = {'n', "", "", 0};
    const StStatusOld &before = old ? *old : none_before;
    // The stock key is 2 characters of warehouse and 20 of product. It is cut at 22 and padded
    // below, so a shorter key from the caller still splits at the right places.
    Change change{FileHandle(TABLE_STSTCODE, 2), std::string(stock_key, strnlen(stock_key, 22)), 0};
    change.stock_key.resize(22, ' ');
    if (change.handle < 0) return 0;
    change.decimals = item_decimals(change.stock_key);
    int tries = 0;
    // A commit another process's work refused (a server's serialization
    // failure) is tried again like a held row, not given up.
    const bool kept = StRunMovement(
        [&] {
            // Cleared for each attempt; a mark left from an earlier one would make a final failure
            // look like a held row and be tried again.
            change.held_elsewhere = false;
            const bool done = update(change, held_flag, quantity, layer_key, lotno, status_code, held_reason, before,
                                     separate_row != 0, new_layer != 0, audit != 0);
            // Test hook (tests only): a non-empty ORDFEED_TEST_KILL_IN_STATUS
            // kills the process with the change written and not yet kept.
            if (const char *at = std::getenv("ORDFEED_TEST_KILL_IN_STATUS"); done && at && *at) raise(SIGKILL);
            return done;
        },
        [&] {
            // A failure without a held row ends at once. Otherwise 30 pauses are allowed, and the
            // call after the thirtieth gives up.
            if (!change.held_elsewhere || ++tries > kHeldTries) return false;
            FileLockPause(1);
            return true;
        },
        change.held_elsewhere);
    KeepStatus keep;
    // Releases the lock that the reads in move() took, whether or not the change was kept.
    dbi_unlock(change.handle, 0);
    // Logged only when the tries ran out on a held row; the caller sees the same 0 as for other
    // failures.
    if (!kept && change.held_elsewhere)
        printlog("stock status codes:", fmsg("status_total_held", trimmed(stock_key, 22).c_str(),
                                             static_cast<const char *>(nullptr)));
    return kept ? 1 : 0;
}

int StStatusCodeChange(const char *stock_key, char held_flag, double quantity, const char *layer_key,
                       const char *lotno, const char *status_code, const char *held_reason, const StStatusOld *old)
{
    // The three zeros ask for an ordinary change: old quantities are taken off, and audit rows
    // follow from what changed.
    return StStatusCodeUpdate(stock_key, held_flag, quantity, layer_key, lotno, status_code, held_reason, old, 0, 0,
                              0);
}

int StStatusCodeBrowse(const char *stock_key, const char *code_type)
{
    const char *none = nullptr;
    const int h = FileHandle(TABLE_STSTCODE, 3);
    if (h < 0) return 1;
    char warehouse[3], product[21], low[FILE_KEY_LEN + 1];
    StockRecSplitKey1(stock_key, warehouse, product);
    StstcodeRecKey1(low, warehouse, product, code_type, "");
    // 25 characters are warehouse 2, product 20 and type 3. Used as both ends of the range, they
    // limit the browse to one type of code for one item.
    const std::string prefix(low, 25);
    // A static row, because the column formats below are given the addresses of its fields.
    g_browse_total = StstcodeRec{};
    const bool held = std::strcmp(code_type, "063") == 0;
    const std::string code_caption = fmsg(held ? "held_msg" : "status_msg", none);
    const std::string qty_caption = fmsg("status_qty_msg", none);
    BrFormat(1, code_caption.c_str(), 'S', 10, 0, g_browse_total.code, none);
    brfmtfld(1, code_or_held);
    BrFormat(2, qty_caption.c_str(), 'N', 20, item_decimals(stock_key), &g_browse_total.status_qty, none);
    brrange(prefix.c_str(), prefix.c_str());
    char start[FILE_KEY_LEN + 1];
    fieldtext::copy(start, prefix.c_str());
    const int key = browse(2, h, start, 36, 1, reinterpret_cast<char *>(&g_browse_total), sizeof g_browse_total);
    // The next use opens the table afresh.
    FileClose(TABLE_STSTCODE, 3);
    return key;
}

double StStatusCodeTotal(const char *stock_key, const char *code_type, const char *code)
{
    KeepStatus keep;
    const int h = FileHandle(TABLE_STSTCODE, 3);
    if (h < 0) return 0;
    char key[FILE_KEY_LEN + 1], warehouse[3], product[21];
    StockRecSplitKey1(stock_key, warehouse, product);
    StstcodeRecKey1(key, warehouse, product, code_type, code);
    StstcodeRec row;
    // A missing row means a total of zero, since move() erases rows that reach it; a table that
    // cannot be opened also gives 0.
    return AReadRow(h, DBI_READ_D, key, 1, 0, row) >= 0 ? row.status_qty : 0;
}

double StStatusCodeQty(const StockRec *stock)
{
    // Prepared once and executed again for each item; just the bound buffers change between calls.
    if (!g_qty.prepared) {
        // Registered first: a run that ends while the statement is being made
        // frees what was made of it.
        static bool registered = false;
        // Kept apart from g_qty.prepared, so rebuilding the statement after forget() does not
        // register the handler a second time.
        if (!registered) {
            onfinish(1, free_statement);
            registered = true;
        }
        if (!g_qty.desc) g_qty.desc = db_describe("st_status_code", 0);
        const TableDescription *desc = g_qty.desc;
        if (!desc) aborterr(fmsg("bad_dbtable_name", "st_status_code", static_cast<const char *>(nullptr)));
        AbortOnSqlError(DBAllocStmt(&g_qty.stmt));
        // Set as soon as the statement is allocated and before it is prepared, so that
        // free_statement() also releases one whose preparation failed.
        g_qty.prepared = true;
        const std::string sql = fieldtext::printed(
            "select sum(status_qty) from %s where warehouse = ? and product = ? and code_type = '063'", desc->name);
        AbortOnSqlError(DBPrepare(g_qty.stmt, sql.c_str(), 0));
        if (DBBindParam(g_qty.stmt, 1, 1, g_qty.warehouse, 2) != 0 ||
            DBBindParam(g_qty.stmt, 2, 1, g_qty.product, 20) != 0)
            aborterr(fmsg("sql_syntax_error", static_cast<const char *>(nullptr)));
        const ColumnDescription *col = db_findcol(desc, "status_qty");
        if (!col) aborterr(fmsg("sql_bad_column", static_cast<const char *>(nullptr)));
        RtColumnLayout layout = {col->name, col->type, col->width, 0, 0};
        if (DBBindCol(g_qty.stmt, 1, DBI_BIND_RECORD, &layout, &g_qty.sum, &g_qty.indicator) != 0)
            aborterr(fmsg("sql_bad_column", static_cast<const char *>(nullptr)));
    }
    // The parameters are bound at widths 2 and 20, so both values are padded with blanks to fill
    // them.
    fieldtext::pad(g_qty.warehouse, std::string(stock->warehouse, sizeof stock->warehouse).c_str(), 2);
    fieldtext::pad(g_qty.product, trimmed(stock->product, sizeof stock->product).c_str(), 20);
    g_qty.sum = 0;
    g_qty.indicator = 0;
    AbortOnSqlError(DBExecute(g_qty.stmt));
    double result = 0;
    // A sum over no rows comes back as NULL, shown by a negative indicator; the item then has 0
    // held.
    if (DBFetchResults(g_qty.stmt) == 0 && g_qty.indicator >= 0) result = g_qty.sum;
    g_last_qty = result;
    return result;
}

double StStatusCodeLastQty(void) { return g_last_qty; }

void StLayerHeldFlagText(char *out, const char *layer_row)
{
    fill_display(layer_row);
    fieldtext::copy(out, 2, g_display.held_flag);
}

void StLayerHeldCodeText(char *out, const char *layer_row)
{
    fill_display(layer_row);
    const bool held = g_display.held_flag[0] == 'y';
    // Needs room for 11 characters. "HELD" stands in for a missing reason, in the result alone and
    // not in the shared block.
    fieldtext::copy(out, 11, held && fieldtext::blank(g_display.held_reason) ? "HELD" : g_display.held_reason);
}

void StLayerStatusCodeText(char *out, const char *layer_row)
{
    fill_display(layer_row);
    // Puts "HELD" in the shared block too, so a caller that reads StStatusDisplayBlock() after
    // this function finds it there.
    if (g_display.held_flag[0] == 'y' && fieldtext::blank(g_display.held_reason))
        fieldtext::copy(g_display.held_reason, "HELD");
    fieldtext::copy(out, 11, g_display.status_code);
}

// Points at the shared block and not at a copy: the next layer text call overwrites what the
// caller sees.
const StStatusDisplay *StStatusDisplayBlock(void) { return &g_display; }

}  // extern "C"
