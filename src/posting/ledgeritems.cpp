// The ledger item tables the postings and ledger screens share: one handle
// per table, the sales-item reads, the item-choice browse and the walk over
// a purchase cash batch.
#include "ledgeritems.h"

#include <cstdlib>
#include <string>

#include "cbbrowse.h"
#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "families.h"
#include "fieldtext.h"
#include "filea.h"
#include "keyformats.h"
#include "korel.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"

namespace {

// The directory is kept as a function and called at each open, so the path is worked out then and
// not at start-up. A handle of -1 means the table is not open.
struct SharedTable {
    int file;
    const char *(*directory)(void);
    int handle;
};

SharedTable g_slitem = {TABLE_SLITEM, SlFilesDir, -1};
SharedTable g_plitem = {TABLE_PLITEM, PlFilesDir, -1};
SharedTable g_oplist = {TABLE_OPLIST, OpFilesDir, -1};

// The result is the handle as it stands after the operation, so an operation other than open,
// close or adopt simply asks for it. The value is passed on to AOpen when opening and is the
// handle itself when adopting.
int shared_handle(SharedTable &t, int operation, int value)
{
    switch (operation) {
    case ITEMS_OPEN:
        AOpen(evalpath(t.directory(), FileName(t.file)), nullptr, value, 0, &t.handle, 0, 0);
        // The error code decides whether the open worked; -1 then makes a later close skip the
        // table.
        if (*Geterrcode() < 0) t.handle = -1;
        break;
    case ITEMS_CLOSE:
        if (t.handle >= 0) dbi_close(t.handle, 0);
        t.handle = -1;
        break;
    case ITEMS_ADOPT:
        // An adopted handle is treated like an opened one from here on: ITEMS_CLOSE closes it too.
        t.handle = value;
        break;
    default:
        break;
    }
    return t.handle;
}

// The remembered cash batch of PlcashBatchNext.
struct CashBatch {
    std::string batch;
    int lock = 0;
    int slot = 1;
};
CashBatch g_cash;

std::string batch_of(const char *key)
{
    PlcashEntryKeyParts parts{};
    PlcashEntryKeySplit(key, &parts);
    return parts.part1;
}

// The choice browse offers open items only.
int open_only(const char *row)
{
    const SlitemRec item = typedrow::record_of<SlitemRec>(row);
    return IsOpenItem(&item);
}

} // namespace

extern "C" {

int SlItemHandle(int operation, int value) { return shared_handle(g_slitem, operation, value); }
int PlItemHandle(int operation, int value) { return shared_handle(g_plitem, operation, value); }
int OpListHandle(int operation, int value) { return shared_handle(g_oplist, operation, value); }

int SlItemRead(char *key, int index, int lock, SlitemRec *row)
{
    return AReadRow(g_slitem.handle, ModeNumber('D'), key, index, lock, *row) >= 0 && *Geterrcode() >= 0;
}

// The row is both input and output: its account and item_ref form the key the read moves on from,
// so the caller must leave them intact between calls. At the end or on an error the row keeps its
// old contents.
int SlItemReadNext(int lock, SlitemRec *row)
{
    char key[SLITEM_M_KEY1_LEN + 1];
    SlitemRecKey1(key, row->account, row->item_ref);
    SlitemRec next{};
    AReadRow(g_slitem.handle, ModeNumber('N'), key, 1, lock, next);
    if (*Geterrcode() == ENDFILE) {
        // Back to the start for the next call; the caller still sees the end.
        char start[SLITEM_M_KEY1_LEN + 1] = "";
        dbi_read(g_slitem.handle, DBI_READ_D, start, 1, 0, nullptr, 0);
        // The repositioning read may set its own code, so ENDFILE is put back for the caller.
        Seterrcode(ENDFILE);
        return 0;
    }
    if (*Geterrcode() < 0) return 0;
    *row = next;
    return 1;
}

int SlItemPosition(char *key, int index)
{
    return dbi_read(g_slitem.handle, DBI_READ_D, key, index, 0, nullptr, 0) >= 0;
}

int OpListRead(char *key, int index, int lock, OplistRow *row)
{
    return AReadRow(g_oplist.handle, ModeNumber('D'), key, index, lock, *row) >= 0 && *Geterrcode() >= 0;
}

int IsOpenItem(const SlitemRec *item)
{
    return item->status[0] == 'O';
}

// Returns 1 with the chosen account and reference copied out, or 0 with both left as they were.
// The columns point into the local row, which must therefore also be the buffer given to browse.
int ChooseSalesItem(int handle, char *reference, char *customer)
{
    SlitemRec row{};
    char start[SLITEM_M_KEY1_LEN + 1];
    SlitemRecKey1(start, customer, reference);
    BrTitle(fmsg("choose_item", nullptr));
    BrFormat(1, fmsg("item", nullptr), 'S', 19, 0, row.item_ref, 0);
    BrFormat(2, fmsg("item_date", nullptr), 'D', 9, 0, row.item_date, 0);
    BrFormat(3, fmsg("amount", nullptr), 'N', 14, LocalDecimals(), &row.value, 0);
    std::string low, high;
    if (customer && !fieldtext::blank(customer)) {
        char key[SLITEM_M_KEY1_LEN + 1];
        low = SlitemRecKey1(key, customer, "");
        // Keeping only the account part of the key and adding high characters puts the upper bound
        // after the customer's references.
        high = std::string(SlitemRecKey1(key, customer, "")).substr(0, sizeof row.account) + HighChar(10);
        brrange(low.c_str(), high.c_str());
    }
    BrSelrec(open_only, 0);
    brmsg(1, fmsg("f1_f2", nullptr));
    brmsg(2, fmsg("f3_f6_f7", nullptr));
    brmsg(3, fmsg("f9_f10", nullptr));
    char *buffer = reinterpret_cast<char *>(&row);
    if (browse(3, handle, start, SLITEM_M_KEY1_LEN, 1, buffer, sizeof row) != 9) return 0;
    // The account can fill its field with no terminator, hence the explicit length and the extra
    // byte the caller's buffer must have.
    if (customer) fieldtext::copy(customer, sizeof row.account + 1, fieldtext::trimmed(row.account, sizeof row.account).c_str());
    if (reference) fieldtext::copy(reference, sizeof row.item_ref, fieldtext::trimmed(row.item_ref).c_str());
    return 1;
}

void PlcashKeySplit(const char *key, PlcashKeyParts *parts)
{
    PlcashEntryKeyParts p{};
    PlcashEntryKeySplit(key, &p);
    fieldtext::copy(parts->batch, p.part1);
    fieldtext::copy(parts->supplier, p.part2);
    fieldtext::copy(parts->reference, p.part3);
    parts->page = std::atoi(p.part4);
}

// Must run before PlcashBatchNext, which takes its batch, lock and slot from here. The row read is
// thrown away and its result ignored, as the read only sets the position; the return is -1 in
// every case.
int PlcashBatchStart(const char *key, int lock, int slot)
{
    char k[PLCASH_M_KEY1_LEN + 1];
    fieldtext::copy(k, key);
    PlcashRec discarded{};
    PlcashRead(&discarded, 0, slot, 'D', 1, k);
    g_cash.batch = batch_of(key);
    g_cash.lock = lock;
    g_cash.slot = slot;
    return -1;
}

int PlcashBatchNext(PlcashRec *row)
{
    char k[PLCASH_M_KEY1_LEN + 1] = "";
    PlcashRec next{};
    if (!PlcashRead(&next, g_cash.lock, g_cash.slot, 'N', 1, k)) return 0;
    *row = next;
    // The row is already overwritten when the batch changes: with rows of batches 12, 12 and 13
    // after a start on 12, the calls give 1, 1 and 0, the last with the row of 13 in place. A
    // failed read also gives 0 but leaves the row alone.
    return batch_of(next.batch_key) == g_cash.batch;
}

} // extern "C"
