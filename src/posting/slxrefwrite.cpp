// The cross-references a posted sales cash, refund or journal transaction
// leaves: one row per allocation slot, and with euro amounts (DA0814) one
// currency row beside it. All of a transaction's rows are kept or none.
#include <cstring>
#include <string>

#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filex.h"
#include "general.h"
#include "korel.h"
#include "ledgerxref.h"
#include "predicates.h"
#include "rowlayouts.h"
#include "scopes.h"
#include "slcashrecs.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"

namespace {

constexpr int kWriteSlot = 2;
constexpr int kItemCurrencyGroup = 992;   // "slitemmc.m"
constexpr int kSlots = SLCASH_SLOTS;
constexpr size_t kTransactionKey = 24;    // batch, account, reference: one transaction
constexpr size_t kBatchWidth = 6, kAccountWidth = 8, kReferenceWidth = 10;

// The key is padded with blanks to 24 characters before it is cut, so a short key gives blank
// parts instead of making substr throw. From "SJ0042" alone the account comes out as eight blanks.
std::string key_part(const char *key, size_t at, size_t width)
{
    const std::string k = fieldtext::printed("%-*.*s", (int)kTransactionKey, (int)kTransactionKey, key);
    return k.substr(at, width);
}

// Reads the transaction's row by its key (refund: from the refunds table);
// true when found.
bool read_row(int handle, const char *row_key, int lock, SlcashRec &row, SlcashX &ext, int refund)
{
    char key[FILE_KEY_LEN + 1];
    fieldtext::copy(key, row_key);
    SlcashSqlReadEqual(handle, key, lock, &row, &ext, refund);
    return *Geterrcode() >= 0;
}

// The page number lies behind these 24 characters and is left out of the comparison, so further
// pages of the transaction still match.
bool same_transaction(const SlcashRec &row, const char *row_key)
{
    return std::strncmp(row.batch_key, row_key, kTransactionKey) == 0;
}

// One row of a slot, into the numbered table (sequence > 0) or the plain one.
bool write_xref(const SlxrefRec &row, int sequence)
{
    // Sequence 0 stands for "not numbered" and selects the plain table; the numbered row is built
    // from the same plain row.
    if (sequence > 0) {
        SlxrefrRec numbered{};
        SlXrefBuildRow(&row, &numbered, sequence);
        return FileWriteRow(TABLE_SLXREFR, kWriteSlot, numbered, 1) != 0;
    }
    return FileWriteRow(TABLE_SLXREF, kWriteSlot, row, 1) != 0;
}

} // namespace

extern "C" {

// Writes or replaces the currency row of one slot, counted from 1. For a journal, side one is the
// base currency and side two is worked out here or taken from converted. For the other kinds both
// amounts come ready from the line's extension. The answer is 1 when the row is stored, 0 when
// not.
int SlXrefWriteCurrencyRow(int sequenced, int journal, int sequence, const SlcashRec *line, const SlcashX *line_ext,
                           int slot, const char *account, const char *reference, const SlitemRec *item,
                           const SlitemX *item_ext, double converted)
{
    const SlCashLine cash = typedrow::record_of<SlCashLine>(line);
    const SlCashSlot allocation = SlCashLineSlot(&cash, slot);
    SlxrefmcRec row{};
    fieldtext::fill(row.account, fieldtext::trimmed(account, kAccountWidth).c_str());
    fieldtext::fill(row.reference, fieldtext::trimmed(reference, kReferenceWidth).c_str());
    // Sequence 7 becomes 00007; without numbering the field is blank, and the key built from it
    // further down is blank there too.
    fieldtext::fill(row.sequence, sequenced ? fieldtext::printed("%05d", sequence).c_str() : "");
    fieldtext::copy(row.alloc_ref, allocation.item_ref, kReferenceWidth);
    fieldtext::copy(row.mc_flag, "Y");
    const bool dual = item_ext->mc_extension[0] == 'Y';
    if (journal) {
        fieldtext::copy(row.currency_1, fieldtext::trimmed(GetSysKey("BASECURR", "00")).c_str());
        row.amount_1 = allocation.amount;
        if (dual) {
            fieldtext::copy(row.currency_2, item_ext->trn_currency);
            // The allocation's share of the item is applied to the item's transaction amount: 50
            // of a base value of 200, with a transaction amount of 300, gives 75. A base value of
            // zero cannot be divided by, so the amount is then carried over unchanged, as it is
            // for the base currency.
            if (IsBaseCurrency(item_ext->trn_currency) || item->base_value == 0.0)
                row.amount_2 = allocation.amount;
            else
                row.amount_2 = voskround(item_ext->trn_amount * allocation.amount / item->base_value,
                                         CurrDecimals(item_ext->trn_currency));
        } else {
            fieldtext::copy(row.currency_2, cash.currency);
            row.amount_2 = converted;
        }
    } else {
        fieldtext::copy(row.currency_1, line_ext->trn_currency);
        row.amount_1 = line_ext->alloc_trn[slot - 1];
        fieldtext::copy(row.currency_2, dual ? item_ext->trn_currency : item->currency);
        row.amount_2 = line_ext->alloc_orig[slot - 1];
    }
    if (FileWriteRow(TABLE_SLXREFMC, kWriteSlot, row, 0)) return 1;
    // The allocation's currency row exists already: this one replaces it.
    char key[FILE_KEY_LEN + 1];
    SlxrefmcRecKey1(key, row.account, row.reference, row.sequence, row.alloc_ref);
    // If no row has this key, the write failed for a reason other than a duplicate, and that is
    // reported as a failure.
    if (!FileFindKey(TABLE_SLXREFMC, kWriteSlot, 'D', 1, key)) return 0;
    return FileRewriteRow(TABLE_SLXREFMC, kWriteSlot, row) ? 1 : 0;
}

// Walks the pages of the transaction that row_key names and writes references for their filled
// slots. The first write that fails, or a locked page, ends the walk, and the scope is closed with
// that result. If row_key has no row, nothing is written and the answer is 1.
int SlXrefWriteAllocations(int cash_handle, const char *row_key, int item_handle)
{
    // The rows join the caller's transaction; a row that cannot be written
    // fails it, so that no transaction is posted with part of its references.
    TransactionScope scope;
    scope.begin();
    const bool sequenced = IsDa0167Installed() != 0;
    // The first two characters of the batch select the special treatment further down: SJ, SC or
    // SR.
    const std::string kind = key_part(row_key, 0, 2);
    const std::string account = key_part(row_key, kBatchWidth, kAccountWidth);
    const std::string reference = key_part(row_key, kBatchWidth + kAccountWidth, kReferenceWidth);
    SlcashRec row{};
    SlcashX ext{};
    bool ok = true;
    // This read only supplies the fields shared by the transaction's references; the walk reads
    // its first page again below, with the lock and the table that suit the kind.
    if (read_row(cash_handle, row_key, 0, row, ext, 0)) {
        SlCashLine cash = typedrow::record_of<SlCashLine>(&row);
        SlxrefRec xref{};
        fieldtext::fill(xref.customer, fieldtext::trimmed(account.c_str()).c_str());
        fieldtext::copy(xref.batch_item_no, fieldtext::printed("%-*s", (int)kReferenceWidth,
                                                               fieldtext::trimmed(reference.c_str()).c_str())
                                                .c_str());
        fieldtext::copy(xref.tran_date, cash.tran_date);
        fieldtext::copy(xref.second_ref, cash.second_ref);
        gettime();
        fieldtext::copy(xref.written_date, Getsysdate());
        // A zero currency amount leaves the currency of the reference blank; for journals it is
        // set again at each slot.
        const std::string currency = cash.currency_amount == 0.0 ? "" : fieldtext::trimmed(cash.currency, 3);
        // Numbering goes on from the last sequence on file for this account and reference, so
        // earlier references keep their numbers.
        int sequence = sequenced ? SlXrefLastSequence(account.c_str(), reference.c_str()) : 0;
        const bool journal = IsDa0814Installed() && kind == "SJ";
        const bool consolidated = IsDa0688Installed() && kind == "SC";
        const int refunds = !consolidated && IsDa0814Installed() && kind == "SR" ? 1 : 0;
        // A consolidated page is read with a lock because its slot marks may be rewritten after
        // its slots are done.
        bool found = read_row(cash_handle, row_key, consolidated ? 1 : 0, row, ext, refunds);
        // A page another process holds is no end of the transaction: its
        // slots would go without references while the posting went on.
        if (!found && *Geterrcode() == LOCKED) ok = false;
        while (ok && found && same_transaction(row, row_key)) {
            cash = typedrow::record_of<SlCashLine>(&row);
            bool marked = false;
            for (int slot = 1; ok && slot <= kSlots; ++slot) {
                const SlCashSlot allocation = SlCashLineSlot(&cash, slot);
                // An empty slot is passed over rather than taken as the end, so filled slots
                // behind a gap still get their references.
                if (fieldtext::blank(allocation.item_ref, sizeof allocation.item_ref)) continue;
                const char *payer = SlCashExtSlotPayer(&ext, slot);
                // A slot that names another payer than this account gets no reference here and is
                // not marked; a blank payer counts as this account.
                if (IsDa1308Installed() && kind == "SC" && !fieldtext::blank(payer, SLCASH_PAYER_WIDTH) &&
                    fieldtext::trimmed(payer, SLCASH_PAYER_WIDTH) != fieldtext::trimmed(account.c_str()))
                    continue;
                if (consolidated) {
                    char *mark = SlCashExtSlotMark(&ext, slot);
                    // The mark says that this slot's references have been written, which keeps a
                    // second run from writing them again. It is set in memory only and reaches the
                    // file with the page's rewrite, after the writes have succeeded.
                    if (mark[0] == 'Y') continue;
                    mark[0] = 'Y';
                    mark[1] = '\0';
                    marked = true;
                }
                SlitemRec item{};
                SlitemX item_ext{};
                char key[FILE_KEY_LEN + 1];
                fieldtext::copy(key, LedgerItemKey(account.c_str(), allocation.item_ref));
                SelectExtensions(TABLE_SLITEM, kItemCurrencyGroup);
                const bool item_found = FileReadX(TABLE_SLITEM, -1, item_handle, 'D', 1, key, 0, &item, &item_ext,
                                                  0, sizeof item, sizeof item_ext) != 0;
                // A missing item is logged but does not stop the posting: the reference is still
                // written, with an empty item type. The cleared base value of zero also makes a
                // journal's amount pass through unconverted.
                if (!item_found) {
                    // Nothing of another item may be carried into the row.
                    item = SlitemRec{};
                    item_ext = SlitemX{};
                    printlog(fmsg("xref_item_missing", account.c_str(), fieldtext::trimmed(allocation.item_ref).c_str(),
                                  reference.c_str(), (const char *)nullptr));
                }
                fieldtext::copy(xref.item_type, item.doc_type);
                fieldtext::copy(xref.currency, currency.c_str());
                double converted = 0.0;
                xref.amount = allocation.amount;
                if (journal) {
                    // The allocation is turned into the journal's currency at the item's own
                    // ratio: 50 on an item with document value 300 and base value 200 becomes 75.
                    // The test for zero comes first because the base value is the divisor.
                    if (IsBaseCurrency(cash.currency) || item.base_value == 0.0)
                        converted = allocation.amount;
                    else
                        converted = voskround(allocation.amount * item.doc_value / item.base_value,
                                              CurrDecimals(cash.currency));
                    xref.amount = converted;
                    fieldtext::copy(xref.currency, fieldtext::trimmed(cash.currency, 3).c_str());
                }
                fieldtext::copy(xref.other_ref, allocation.item_ref);
                // Only slots that get a reference use up a number. The currency row below receives
                // the same number, which ties the two together.
                if (sequenced) ++sequence;
                ok = write_xref(xref, sequenced ? sequence : 0);
                if (ok && IsDa0814Installed())
                    ok = SlXrefWriteCurrencyRow(sequenced, journal, sequence, &row, &ext, slot, account.c_str(),
                                                reference.c_str(), &item, &item_ext, converted) != 0;
            }
            // Leaving before the rewrite keeps the marks of a page whose references failed off the
            // file.
            if (!ok) break;
            char key[FILE_KEY_LEN + 1];
            // The copy runs from batch_key on into page, so the two fields must stay next to each
            // other in the record. The key is taken now because the next read overwrites the row.
            fieldtext::copy(key, row.batch_key, sizeof row.batch_key + sizeof row.page - 1);
            if (consolidated && marked) {
                // The marks must be stored before the next page is read into the same row and
                // extension.
                if (SlcashSqlRewrite(cash_handle, &row, &ext, 0) < 0 || *Geterrcode() < 0) {
                    ok = false;
                    break;
                }
                SlcashSqlReadNext(cash_handle, key, 1, &row, &ext, 0);
            } else {
                SlcashSqlReadNext(cash_handle, key, 0, &row, &ext, refunds);
            }
            found = *Geterrcode() >= 0;
            // As with the first page, a lock is not the end of the transaction and fails the whole
            // write.
            if (!found && *Geterrcode() == LOCKED) ok = false;
        }
        if (!ok)
            printlog(fmsg("xref_not_written", account.c_str(), reference.c_str(), (const char *)nullptr));
    }
    SlcashRec again{};
    SlcashX again_ext{};
    {
        KeepStatus keep;
        // The loop has moved the caller's handle along the pages, so the starting row is read
        // through it once more. The values read are not used.
        read_row(cash_handle, row_key, 0, again, again_ext, 0);
    }
    return scope.end(ok) ? 1 : 0;
}

} // extern "C"
