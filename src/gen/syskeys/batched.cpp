// Updates gathered during a run and applied in one pass (supplier totals,
// stock quantities), and small helpers shared by the ledger programs.
#include <cstdio>
#include <cstring>
#include <string>

#include "batched.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filelock.h"
#include "general.h"
#include "korel.h"
#include "korprint.h"
#include "linkedlist.h"
#include "plrecs.h"
#include "predicates.h"
#include "sorders_services.h"
#include "tables.h"

namespace {

constexpr int kSlots = 45;
constexpr int kSlotName = 20;
constexpr int kPostingTextEnd = 264;

std::string g_stash;

// Reads the supplier's row for update, waiting (bounded when unattended)
// while another user holds it.
int read_supplier(int handle, const char *supplier, PlsuppRec *row)
{
    const LockWait wait = {TABLE_PLSUPP, supplier, LOCK_WAIT_BOUNDED, nullptr, nullptr, nullptr};
    return FileWaitForRow(wait, [&] {
        char key[FILE_KEY_LEN + 1];
        std::snprintf(key, sizeof key, "%s", supplier);
        return ARead(handle, DBI_READ_D, key, 1, 1, row, sizeof *row);
    });
}

// The row is read again under lock just before the change, so the amount is added to its current
// totals. Returns false if the row can't be read or rewritten.
bool apply_total(int handle, const PlSupplierTotal &entry)
{
    PlsuppRec row;
    if (read_supplier(handle, entry.supplier, &row) < 0) return false;
    row.total_1 += entry.amount;
    row.total_2 += entry.amount;
    // The length is bounded by the field because last_date may fill it without a terminator.
    const std::string held(row.last_date, strnlen(row.last_date, sizeof row.last_date));
    // The date only moves forward: an entry older than the one held adds its amount but leaves the
    // date.
    if (CompareDates(held.c_str(), entry.date) < 0) fieldtext::copy(row.last_date, sizeof row.last_date, entry.date);
    const bool ok = ARewrite(handle, &row, sizeof row, 1) >= 0;
    // The lock is released even when the rewrite failed, so other users are not kept waiting on
    // the row.
    dbi_unlock(handle, 0);
    return ok;
}

} // namespace

extern "C" {

// Keeps one entry per supplier. Adding 100 and then 50 for the same supplier leaves a single entry
// of 150, still with the date, our_ref and invoice of the first call.
int PlSupplierTotalAdd(const char *supplier, double amount, const char *date, const char *our_ref,
                       const char *invoice, LinkedList *list)
{
    PlSupplierTotal entry;
    std::memset(&entry, 0, sizeof entry);
    fieldtext::copy(entry.supplier, sizeof entry.supplier, supplier);
    char key[sizeof entry.supplier];
    // The key is taken from the entry's own field, so a long supplier code is cut the same way for
    // the lookup as for storing.
    std::memcpy(key, entry.supplier, sizeof key);
    if (ListRead(list, 'D', 0, key, &entry)) {
        entry.amount += amount;
        return ListRewrite(list, &entry);
    }
    entry.amount = amount;
    fieldtext::copy(entry.date, sizeof entry.date, date);
    fieldtext::copy(entry.our_ref, sizeof entry.our_ref, our_ref);
    fieldtext::copy(entry.invoice, sizeof entry.invoice, invoice);
    return ListWrite(list, &entry);
}

int PlSupplierTotalsApply(LinkedList *list, int supplier_handle)
{
    dbi_unlock(supplier_handle, 0);
    int errors = 0;
    char key[sizeof(PlSupplierTotal::supplier)] = "";
    PlSupplierTotal entry;
    // This read only positions the list; its result is ignored and the loop steps on from there.
    ListRead(list, 'D', 0, key, &entry);
    while (ListRead(list, 'N', 0, key, &entry)) {
        // A failed supplier is printed and counted, and the pass goes on with the rest.
        if (apply_total(supplier_handle, entry)) continue;
        printfld("supplier_error", "supplier_no_error", entry.supplier, "invoice_no_error", entry.invoice,
                 "ourref_no_error", entry.our_ref, 0);
        ++errors;
    }
    return errors;
}

int ApplyStockUpdateList(void)
{
    if (!StockListIsOpen()) return STOCK_APPLY_FAILED;
    // The order apply's pass, never asking: its callers run unattended.
    return StockListApplyEntries(0) == STOCK_APPLIED ? 0 : STOCK_APPLY_FAILED;
}

// The record needs at least 265 bytes, since a terminator is written at offset 264. After adding,
// only its first four bytes are cleared; the rest carries over to the next use.
void ListAppendReset(LinkedList *list, char *record)
{
    record[kPostingTextEnd] = '\0';
    ListAdd(list, record);
    std::memset(record, 0, 4);
}

// Mode 0 keeps a copy but hands back the caller's own pointer. Mode 1 returns the copy, valid
// until the next mode 0 call.
const char *StashText(const char *text, int mode)
{
    if (mode == 0) {
        g_stash = text ? text : "";
        return text;
    }
    return mode == 1 ? g_stash.c_str() : nullptr;
}

// A match returns its index, 0 to 44, even if a free slot comes earlier. Without one, mode 1
// returns 1000 plus the first free index, or 999 when the table is full; other modes return -1. If
// only slots 0 and 1 are taken, a new name gives 1002.
int FindOrFreeSlot(int mode, int by_name, const int *ids, const char (*names)[kSlotName], const char *name, int id)
{
    int free_slot = -1;
    for (int i = 0; i < kSlots; ++i) {
        if (mode == 1 && free_slot < 0 && ids[i] == 0) free_slot = i;
        const bool match = by_name ? std::strncmp(names[i], name ? name : "", kSlotName) == 0 : ids[i] == id;
        if (match) return i;
    }
    if (mode != 1) return -1;
    return free_slot < 0 ? 999 : free_slot + 1000;
}

int UseDiscreteUpdates(void) { return IsDiscreteTransactionOn(); }

} // extern "C"
