// Updates gathered during a run and applied in one pass (supplier totals,
// stock quantities), and small helpers shared by the ledger programs.
#include <cstdio>
#include <cstring>
#include <string>

#include "batched.h"
#include "coreupcalls.h"
#include "cwin.h"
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
#include "tables.h"

// Calls into the libraries above go through their registered tables.
using namespace core_up;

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

bool apply_total(int handle, const PlSupplierTotal &entry)
{
    PlsuppRec row;
    if (read_supplier(handle, entry.supplier, &row) < 0) return false;
    row.total_1 += entry.amount;
    row.total_2 += entry.amount;
    const std::string held(row.last_date, strnlen(row.last_date, sizeof row.last_date));
    if (CompareDates(held.c_str(), entry.date) < 0) fieldtext::copy(row.last_date, sizeof row.last_date, entry.date);
    const bool ok = ARewrite(handle, &row, sizeof row, 1) >= 0;
    dbi_unlock(handle, 0);
    return ok;
}

// The nominal-ledger list row has no layout in the dictionary: its amounts
// (8-byte floats) are read at their byte positions.
namespace nllist {
constexpr size_t kAmounts = 19;   // five in a row
constexpr int kAmountCount = 5;
constexpr size_t kAmount = 635;
constexpr size_t kPair = 643;     // two in a row
constexpr int kMoveRows = 6;      // each table: six rows of three amounts
constexpr size_t kMoveRowBytes = 24;
struct MoveTable {
    const char *label;
    size_t offset;
};
constexpr MoveTable kMoveTables[] = {{"nlfumov_for", 59}, {"nlfumove", 203}, {"nlmove", 347}, {"nlmove_for", 491}};
} // namespace nllist

std::string amount_text(const char *record, size_t at)
{
    double value;
    std::memcpy(&value, record + at, sizeof value);
    return std::to_string(value);   // "%f", however wide
}

} // namespace

extern "C" {

int PlSupplierTotalAdd(const char *supplier, double amount, const char *date, const char *our_ref,
                       const char *invoice, LinkedList *list)
{
    PlSupplierTotal entry;
    std::memset(&entry, 0, sizeof entry);
    fieldtext::copy(entry.supplier, sizeof entry.supplier, supplier);
    char key[sizeof entry.supplier];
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
    ListRead(list, 'D', 0, key, &entry);
    while (ListRead(list, 'N', 0, key, &entry)) {
        if (apply_total(supplier_handle, entry)) continue;
        printfld("supplier_error", "supplier_no_error", entry.supplier, "invoice_no_error", entry.invoice,
                 "ourref_no_error", entry.our_ref);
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

void ListAppendReset(LinkedList *list, char *record)
{
    record[kPostingTextEnd] = '\0';
    ListAdd(list, record);
    std::memset(record, 0, 4);
}

const char *StashText(const char *text, int mode)
{
    if (mode == 0) {
        g_stash = text ? text : "";
        return text;
    }
    return mode == 1 ? g_stash.c_str() : nullptr;
}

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

void NlListCheckPopups(const char *record, const char *title)
{
    // A pop-up waits for a key: only where someone answers, and never while
    // this process keeps others from the database.
    if (!record || !FileLockCanAsk() || dbi_holds_write_lock()) return;
    const char *t = title ? title : "";
    std::string amounts[nllist::kAmountCount];
    for (int i = 0; i < nllist::kAmountCount; ++i)
        amounts[i] = amount_text(record, nllist::kAmounts + static_cast<size_t>(i) * sizeof(double));
    const std::string amount = amount_text(record, nllist::kAmount);
    const std::string pair = amount_text(record, nllist::kPair) + " " + amount_text(record, nllist::kPair + sizeof(double));
    poplist("nl list check", t, amounts[0].c_str(), amounts[1].c_str(), amounts[2].c_str(), amounts[3].c_str(),
            amounts[4].c_str(), amount.c_str(), pair.c_str());
    for (const nllist::MoveTable &table : nllist::kMoveTables) {
        std::string rows[nllist::kMoveRows];
        for (int r = 0; r < nllist::kMoveRows; ++r) {
            const size_t at = table.offset + static_cast<size_t>(r) * nllist::kMoveRowBytes;
            for (int c = 0; c < 3; ++c) rows[r] += amount_text(record, at + static_cast<size_t>(c) * sizeof(double)) + " ";
        }
        poplist(table.label, t, rows[0].c_str(), rows[1].c_str(), rows[2].c_str(), rows[3].c_str(), rows[4].c_str(),
                rows[5].c_str());
    }
}

} // extern "C"
