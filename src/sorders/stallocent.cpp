// Allocation entry of an order line: the one way an order line gets stock
// allocated or gives it back, the automatic release, the line's sum and its
// allocation screen, and the allocation that follows a sales-order line's
// quantity. A release is one transaction: every row it lowers or erases
// with the layer that gets the quantity back. Rows are read again under
// their lock before they are changed; one that has gone since it was
// counted is passed over and not counted as released.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filelock.h"
#include "korel.h"
#include "oprecs.h"
#include "predicates.h"
#include "scopes.h"
#include "sorders.h"
#include "stalloc.h"
#include "stallocent.h"
#include "stallocwait.h"
#include "stkcheck.h"
#include "stkeys.h"
#include "stsettings.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"

namespace {

using fieldtext::trimmed;
using stkeys::padded;

// An allocation row's key 1 opens with the key of the stock layer it draws on, so the first
// kLayerKey characters of such a key are enough to find the layer.
constexpr int kLayerKey = STQUE_M_KEY1_LEN;
// One character for the source and fourteen for the order line, which are themselves ten of order
// number and four of line number.
constexpr int kOrderRef = 15;
constexpr int kWalkSlot = 3;
const char *const kNone = nullptr;

// Holds fifteen blanks until StAllocateStock first gets past its zero check; a call refused for a
// zero quantity leaves the earlier value standing.
std::string g_order_ref(kOrderRef, ' ');   // the deallocation screen's filter
double g_last_sum = 0;

StockSettings &settings() { return *StockSettingsBlock(); }

double rounded(double value, int decimals) { return voskround(value, decimals); }

std::string item_text(const StockRec &stock) { return trimmed(stkeys::stock_key(stock).c_str()); }

// The question before an allocation of a batch-kept item: the key chosen.
int ask(const char *list, const StockRec &stock, int a, int b, int c = 0)
{
    // Where no question can be put, the answer is 1, which callers take as neither a way of
    // allocating nor a wish to go on, so their loops end.
    if (!FileLockCanAsk()) return 1;
    allowkey(a, b, c, 0);
    const int key = poplist(fmsg(list, item_text(stock).c_str(), kNone), kNone);
    allowkey(0);
    return key;
}

// State of one release, shared by gather and release_row. The walk handle reads the line's rows
// along key 2, while allocs and queue are the handles on which rows are locked and changed by key
// 1. Comparisons round to qd decimals, so a tiny binary remainder doesn't count as quantity still
// open.
struct Release {
    std::string ref;
    double wanted = 0;
    int qd = 0;
    int queue = -1, allocs = -1, walk = -1;
    double released = 0;
};

// The line's rows, last first, until their quantities reach what is wanted.
std::vector<std::string> gather(const Release &r)
{
    // All keys are collected before any row is changed, so erasing rows can't disturb the walk
    // that finds them.
    std::vector<std::pair<std::string, double>> rows;
    stkeys::each_row_from<StallocRec>(r.walk, 2, r.ref, [&](const StallocRec &row) {
        char key[STALLOC_M_KEY1_LEN + 1];
        rows.push_back({StallocRecKey1(key, row.warehouse, row.product, row.sequence_number, row.source,
                                       row.order_no, row.line_number),
                        +row.qty_allocated});   // the packed row's value, not a reference
        return true;
    });
    std::vector<std::string> keys;
    double total = 0;
    // Stops with the row that reaches the wanted quantity, which may overshoot it. With rows of 5,
    // 3 and 4 and 6 wanted, it takes the 4 and then the 3; release_row later gives back the 4
    // whole and only 2 of the 3, leaving 1 allocated.
    for (auto it = rows.rbegin(); it != rows.rend() && rounded(total, r.qd) < rounded(r.wanted, r.qd); ++it) {
        total += it->second;
        keys.push_back(it->first);
    }
    return keys;
}

// One row given back, up to what is still wanted; false when the attempt
// must be rolled back.
bool release_row(Release &r, const std::string &key, stwait::Held &held, std::string &failed)
{
    char k[FILE_KEY_LEN + 1];
    fieldtext::copy(k, key.c_str());
    StallocRec row;
    int status = AReadRow(r.allocs, DBI_READ_D, k, 1, 1, row);
    // LOCKED and MISSING have outcomes of their own, so both are tested before the general check
    // for a negative status.
    if (status == LOCKED) {
        stwait::note_held(held, TABLE_STALLOC, key, "alloc_locked");
        return false;
    }
    if (status == MISSING) return true;   // gone since it was counted: nothing of it is released
    if (status < 0) {
        stwait::refused(failed, "stalloc.m", status);
        return false;
    }
    // Worked out from the row as it stands under the lock, not from the quantity gather saw, since
    // the row may have changed in between.
    const double open = r.wanted - r.released;
    double give = row.qty_allocated;
    // A row holding more than is still open is lowered and kept; one that is used up exactly or
    // holds less is erased. Neither call takes a key, so no other read may be made on this handle
    // between reading the row and changing it.
    if (rounded(row.qty_allocated, r.qd) > rounded(open, r.qd)) {
        give = open;
        row.qty_allocated = rounded(row.qty_allocated - open, 10);
        status = ARewriteRow(r.allocs, row, 0);
    } else {
        status = AErase(r.allocs);
    }
    // Covers the rewrite and the erase alike.
    if (status < 0) {
        stwait::refused(failed, "stalloc.m", status);
        return false;
    }
    stwait::wrote(key.substr(0, kLayerKey));
    StqueRec layer;
    fieldtext::copy(k, key.substr(0, kLayerKey).c_str());
    status = AReadRow(r.queue, DBI_READ_D, k, 1, 1, layer);
    if (status == LOCKED) {
        stwait::note_held(held, TABLE_STQUE, key.substr(0, kLayerKey), "queue_locked");
        return false;
    }
    if (status == MISSING) {
        // The row named a layer no longer on file: it is given up, with
        // nothing to give back to.
        stwait::notice("queue_gone", trimmed(key.substr(0, kLayerKey).c_str()));
        r.released += give;
        return true;
    }
    if (status < 0) {
        stwait::refused(failed, "stque.m", status);
        return false;
    }
    // The free quantity is capped at the layer's total: with 8 free of 10 and 5 given back, it
    // becomes 10 and not 13. The unary plus makes a plain value of the packed field, as std::min
    // takes its arguments by reference.
    layer.quantity_free = rounded(std::min(layer.quantity_free + give, +layer.total_quantity), 10);
    layer.total_quantity = rounded(layer.total_quantity, 10);
    status = ARewriteRow(r.queue, layer, 0);
    if (status < 0) {
        stwait::refused(failed, "stque.m", status);
        return false;
    }
    // Counted only once both the allocation row and its layer have been written.
    r.released += give;
    return true;
}

std::string line_key_text(const char *order_no, int line)
{
    return fieldtext::printed("%-10.10s%4d", order_no ? order_no : "", line);
}

}  // namespace

extern "C" {

// The pointer leads into the global string, so it holds good only until StAllocateStock sets the
// next reference; copy the text if it is needed longer.
const char *StCurrentOrderRef(void) { return g_order_ref.c_str(); }

double StLastAllocationSum(void) { return g_last_sum; }

// Adds up the rows whose key 2 starts with the padded reference and keeps the result for
// StLastAllocationSum. The figure is read without locking here, so it can be out of date by the
// time it is acted on.
double StSumAllocations(const char *order_ref)
{
    const std::string ref = padded(order_ref, kOrderRef);
    double sum = 0;
    const int walk = FileHandle(TABLE_STALLOC, kWalkSlot);
    stkeys::each_row_from<StallocRec>(walk, 2, ref, [&](const StallocRec &row) {
        sum += row.qty_allocated;
        return true;
    });
    g_last_sum = sum;
    return sum;
}

double StDeallocateAuto(const char *order_ref, const char *, const StockRec *stock, int, double quantity,
                        const char *, const char *, int layer_handle, int alloc_handle)
{
    stwait::LifoFifoContext context;

    // Written as a negation so that a NaN is refused along with zero and negative quantities.
    if (!(quantity > 0)) {
        fpopmsg("auto_return_called", kNone);
        return 0;
    }
    Release r;
    r.ref = padded(order_ref, kOrderRef);
    r.wanted = quantity;
    r.qd = stwait::quantity_decimals(*stock);
    // Handles passed in by the caller are used as they are; a negative one means that the update
    // slot's own handle is taken.
    r.queue = layer_handle >= 0 ? layer_handle : FileHandle(TABLE_STQUE, stwait::kUpdateSlot);
    r.allocs = alloc_handle >= 0 ? alloc_handle : FileHandle(TABLE_STALLOC, stwait::kUpdateSlot);
    r.walk = FileHandle(TABLE_STALLOC, kWalkSlot);
    if (r.queue < 0 || r.allocs < 0 || r.walk < 0) {
        fpopmsg("allocation_failed", r.queue < 0 ? "stque.m" : "stalloc.m", kNone);
        return 0;
    }
    const bool kept = stwait::run_whole([&](stwait::Held &held, std::string &failed) {
        // The Release lives outside the lambda, so what an attempt that was rolled back had
        // counted must be cleared before the rows are gathered afresh.
        r.released = 0;
        for (const std::string &key : gather(r)) {
            // Needed although gather stopped at the wanted quantity: a row that has grown since
            // may cover the rest by itself, and the remaining keys must then be left alone.
            if (!(rounded(r.released, r.qd) < rounded(r.wanted, r.qd))) break;
            if (!release_row(r, key, held, failed)) return false;
        }
        return true;
    });
    dbi_unlock(r.allocs, 0);
    // A release that was not kept reports 0, whatever its last attempt had counted. A kept one may
    // report less than was asked when the line held less or rows had gone.
    return kept ? std::min(quantity, r.released) : 0;
}

// The sign of the quantity chooses the direction: above zero allocates, below zero gives back. The
// result is the amount moved, counted as a positive number both ways, so a caller can't tell the
// direction from it.
double StAllocateStock(char source, const char *reason, const StockRec *stock, int unused, double quantity,
                       const char *required_date, const char *order_line, const char *unused_text,
                       const char *project)
{
    AppContextScope context("st", "lifo_fifo");
    StMovementArea &area = settings().movement;
    char own_project[21];
    // Copied before the movement area is written, so the text passed on later depends neither on
    // the caller's pointer nor on what becomes of the area.
    fieldtext::copy(own_project, project ? project : "");
    fieldtext::copy(area.current_project, own_project);
    fieldtext::copy(area.audit_order, order_line ? order_line : "");
    fieldtext::copy(area.audit_reason, reason ? reason : "");
    area.expiry_control = IsSysKeyYes("STEXPIRY", "00") ? 'Y' : 'N';
    const int qd = stwait::quantity_decimals(*stock);
    if (rounded(quantity, qd) == 0) {
        fpopmsg("allocate_zero", kNone);
        return 0;
    }
    // The order line is cut or filled to fourteen characters, giving the full fifteen with the
    // source in front, the same form that StSumAllocations and StDeallocateAuto search by.
    const std::string ref = fieldtext::printed("%c%-14.14s", source, order_line ? order_line : "");
    g_order_ref = ref;
    const bool zones = IsDa0771Installed() != 0;

    // 4 is the automatic way and 8 the choice of batches by hand. With another answer neither
    // branch runs and 0 is returned; that includes a batch-kept item when nobody can be asked.
    int way = 4;
    if (settings().batch_info == 'Y' && stock->batch_control[0] != 'N') {
        way = ask("select_batches_alloc", *stock, 1, 4, 8);
        if (zones && quantity > 0 && way == 8 && IsSysKeyYes("STBINISS", "00")) {
            // Chosen bins go with the automatic allocation, which asks for them.
            if (ask("select_batorbins_all", *stock, 1, 6, 7) == 7) way = 4;
        }
    }
    const double wanted = std::fabs(quantity);
    double done = 0;
    if (way == 8) {
        for (;;) {
            // Each round offers only the remainder: with 10 wanted and 6 done, the next one is for
            // 4.
            const double open = wanted - done;
            double got;
            if (quantity > 0) {
                int chose_auto = 0;
                got = StSelectBatchesAllocate(ref.c_str(), reason, stock, unused, open, required_date, unused_text, 0,
                                              -1, own_project, &chose_auto);
            } else {
                got = StSelectBatchesDeallocate(ref.c_str(), reason, stock, unused, open, required_date,
                                                unused_text, qd);
            }
            done += got;
            if (!(rounded(done, qd) < rounded(wanted, qd))) break;
            if (ask("select_more", *stock, 1, 9) != 9) break;
        }
    } else if (way == 4) {
        if (quantity > 0) {
            done = StAllocateAuto(ref.c_str(), reason, stock, unused, wanted, required_date, unused_text, -1, -1,
                                  own_project);
        } else {
            done = StDeallocateAuto(ref.c_str(), reason, stock, unused, wanted, required_date, unused_text, -1, -1);
        }
    }
    allowkey(0);
    fkeys("", "");
    StIntegrityCheck(stkeys::stock_key(*stock).c_str(), 'A');
    return done;
}

// Lets the user pick from the returnable rows and reports how it ended: 9 when at least one row
// has a chosen quantity, 4 when the automatic way was asked for, 1 when nothing was picked or the
// work table failed. No stock file is written directly here; the result lies in the chosen fields.
int StAllocateWithRetry(StReturnRow *rows, int count, const char *order_ref, const StockRec *stock, double quantity)
{
    AppContextScope context("st", "lifo_fifo");
    if (count <= 0) return 1;
    // The candidates as layer rows of a work table: free what may be
    // returned, the quantity picked coming back as the physical quantity.
    const int table = wk_create(sizeof(StqueRec), 0, STQUE_M_KEY1_LEN);
    if (table < 0) {
        fpopmsg("bad_work_file", kNone);
        return 1;
    }
    // Removes the work table on every way out. It is declared after the check on the handle, so it
    // never gets a negative one.
    struct Drop {
        int table;
        ~Drop() { wk_remove(table); }
    } drop{table};
    for (int i = 0; i < count; ++i) {
        StqueRec row = rows[i].layer;
        row.quantity_free = rows[i].returnable;
        // Total starts at 0 because the selection builds up the picked quantity there, and the
        // loop at the end reads it back by layer key.
        row.total_quantity = 0;
        if (dbi_write(table, &row, sizeof row, 0) < 0) {
            fpopmsg("bad_work_file", kNone);
            return 1;
        }
        rows[i].chosen = 0;
    }
    const int qd = stwait::quantity_decimals(*stock);
    double picked = 0;
    for (;;) {
        int chose_auto = 0;
        picked += StSelectBatchesAllocate(order_ref, "", stock, 0, quantity - picked, "", "", 1, table, "",
                                          &chose_auto);
        // Leaves before the read-back, so the chosen fields are all still 0 and the caller has to
        // do the automatic part.
        if (chose_auto) return 4;
        if (!(rounded(picked, qd) < rounded(quantity, qd))) break;
        if (ask("select_more", *stock, 1, 9) != 9) break;
    }
    bool any = false;
    for (int i = 0; i < count; ++i) {
        char key[FILE_KEY_LEN + 1];
        fieldtext::copy(key, stkeys::layer_key(rows[i].layer).c_str());
        StqueRec row;
        if (dbi_read(table, DBI_READ_D, key, 1, 0, &row, sizeof row) >= 0 && row.total_quantity > 0) {
            rows[i].chosen = row.total_quantity;
            any = true;
        }
    }
    return any ? 9 : 1;
}

int StOrderLineAllocations(const StockRec *stock, double required, const char *order_no, const char *line_no,
                           const char *required_date, const char *project)
{
    AppContextScope context("op", "batch_allocations");
    const std::string ref = fieldtext::printed("S%-10.10s%-4.4s", order_no ? order_no : "", line_no ? line_no : "");
    // The leading S is dropped because StAllocateStock puts the source in front itself.
    const std::string order_line = ref.substr(1);
    const int qd = stwait::quantity_decimals(*stock);
    for (;;) {
        // Summed again on each round, so the screen and the next key work from what the last
        // action really achieved. Only key 1 leaves the loop.
        const double allocated = StSumAllocations(ref.c_str());
        const int key = OpAllocationEnquiryKey(order_no, 'A', line_no, stock);
        if (key == 1) return 0;
        if (key == 9) {
            // F9 asks for the missing part only: with 10 required and 4 allocated, 6. Key 8 passes
            // the whole allocated sum as a negative quantity, which gives all of it back.
            if (!(rounded(allocated, qd) < rounded(required, qd))) fpopmsg("fully_allocated", kNone);
            else
                StAllocateStock('S', "", stock, 0, required - allocated, required_date, order_line.c_str(), "",
                                project);
        } else if (key == 8) {
            if (rounded(allocated, qd) == 0) fpopmsg("non_allocated", kNone);
            else
                StAllocateStock('S', "", stock, 0, -allocated, required_date, order_line.c_str(), "", project);
        }
    }
}

// Brings the allocation in step with a line that was entered or amended. Surplus is released
// first; then an item without batch control is topped up automatically, while one with it goes to
// the allocation screen.
void OpLineAllocate(const OpdetRec *line, const StockRec *stock, const char *order_no, int passed, int amended,
                    int line_number, double new_quantity, double previous_quantity, const char *compare_a,
                    const char *compare_b, int)
{
    const std::string line_text = padded(line->order_no, 10) + padded(line->line_no, 4);
    const std::string ref = "S" + line_text;
    const double alloc_qty = line->qty_2;
    double previous = previous_quantity;
    // When the two compared texts differ on an amended line, the whole previous quantity is given
    // back, and previous is set to 0 so that the code below treats the line as holding nothing
    // yet.
    if (amended && previous > 0 && trimmed(compare_a ? compare_a : "") != trimmed(compare_b ? compare_b : "")) {
        StDeallocateAuto(ref.c_str(), "op", stock, passed, previous, "", "", -1, -1);
        previous = 0;
    } else if (previous > alloc_qty) {
        const double allocated = StSumAllocations(ref.c_str());
        // Only what exceeds the new quantity goes back. If the quantity falls to 6 with 8
        // allocated, 2 are released; with 5 allocated, nothing is.
        if (allocated > alloc_qty) StDeallocateAuto(ref.c_str(), "op", stock, passed, allocated - alloc_qty, "", "", -1, -1);
    }
    const bool bundle = !fieldtext::blank(padded(line->b2b_flag, 1).c_str());
    if (stock->batch_control[0] == 'N') {
        double wanted = 0;
        // The line's key normally uses line_number plus one; an amended line with its b2b_flag set
        // uses line_number itself.
        int number = line_number + 1;
        if (!amended || previous == 0) {
            wanted = new_quantity;
            if (amended && bundle) number = line_number;
        } else if (previous > 0 && previous < alloc_qty) {
            wanted = alloc_qty - previous;
            if (bundle) number = line_number;
        }
        if (wanted > 0) {
            const std::string key = line_key_text(order_no, number);
            const std::string price_ref = OpDetPriceRef(key.c_str());
            StAllocateStock('S', "op", stock, passed, wanted, "", key.c_str(), price_ref.c_str(), "");
        }
        return;
    }
    // Ends the work for batch-controlled items when this setting is on; any release made above
    // still stands.
    if (korel_clauto_enabled()) return;
    if (!bundle) {
        // Any key answers; only F9 opens the screen.
        allowkey(0);
        fkeys(fmsg("list_balloc", kNone), "");
        WRecordSourceLocation("GETKEY", "gen/opstfuncs", 155);
        const int key = getkey(0);
        fkeys("", "");
        if (key != 9) return;
    }
    std::string order_text, line_no;
    // A new line's key is built from the arguments, an amended one's from the stored record. Both
    // come out as ten and four characters, so the screen finds the same rows that the allocation
    // writes.
    if (!amended) {
        order_text = order_no ? order_no : "";
        line_no = fieldtext::printed("%4d", line_number + 1);
    } else {
        order_text = line_text.substr(0, 10);
        line_no = line_text.substr(10, 4);
    }
    StOrderLineAllocations(stock, new_quantity, order_text.c_str(), line_no.c_str(), "", "");
}

}
