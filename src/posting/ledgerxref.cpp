// Cross-references of ledger items, read by the item key.
#include <cstring>
#include <string>

#include "fieldtext.h"
#include "filea.h"
#include "korel.h"
#include "ledgerxref.h"
#include "predicates.h"
#include "tables.h"
#include "typedrow.h"

namespace {

// Both ledgers key their cross-references by account and item alike.
static_assert(SLXREF_M_KEY1_LEN == PLXREF_M_KEY1_LEN, "one item key for both ledgers");
constexpr size_t kAccount = sizeof(SlxrefRec::customer), kReference = SLXREF_M_KEY1_LEN - kAccount;

// Rows keep texts terminated rather than padded: compare part by part.
bool same_item(const char *account, const char *reference, const char *item_key)
{
    const std::string key = fieldtext::printed("%-*.*s", SLXREF_M_KEY1_LEN, SLXREF_M_KEY1_LEN, item_key);
    return fieldtext::trimmed(account, kAccount) == fieldtext::trimmed(key.substr(0, kAccount).c_str()) &&
           fieldtext::trimmed(reference, kReference) == fieldtext::trimmed(key.substr(kAccount).c_str());
}

// The first or next row of the item. Where the item key is the whole key
// the first row is read by it; where a sequence follows, the key positions
// the walk before the item's first row.
template <typename Row>
bool next_of_item(int table, int *first, int slot, const char *item_key, Row &row, bool sequenced)
{
    char key[FILE_KEY_LEN + 1];
    fieldtext::copy(key, item_key);
    char mode = 'N';
    if (*first) {
        *first = 0;
        if (sequenced) FileFindKey(table, slot, 'D', 1, key);
        else mode = 'D';
    }
    if (!FileReadRow(table, slot, mode, 1, key, 0, row)) return false;
    return same_item(row.customer, row.batch_item_no, item_key);
}

void numbered_from(const SlxrefRec &r, SlxrefrRec &out)
{
    std::memset(&out, 0, sizeof out);
    std::memcpy(out.customer, r.customer, sizeof out.customer);
    fieldtext::copy(out.batch_item_no, sizeof out.batch_item_no, fieldtext::trimmed(r.batch_item_no).c_str());
    fieldtext::copy(out.other_ref, r.other_ref);
    fieldtext::copy(out.tran_date, r.tran_date);
    out.amount = r.amount;
    fieldtext::copy(out.second_ref, r.second_ref);
    fieldtext::copy(out.item_type, r.item_type);
    fieldtext::copy(out.currency, r.currency);
    fieldtext::copy(out.written_date, r.written_date);
}

} // namespace

extern "C" {

const char *LedgerItemKey(const char *account, const char *reference)
{
    static char key[SLXREF_M_KEY1_LEN + 1];
    return SlxrefRecKey1(key, account, reference);
}

int SlXrefNext(int *first, int slot, const char *item_key, SlxrefrRec *row)
{
    if (IsDa0167Installed()) {
        SlxrefrRec r{};
        if (!next_of_item(TABLE_SLXREFR, first, slot, item_key, r, true)) return 0;
        *row = r;
        return 1;
    }
    SlxrefRec r{};
    if (!next_of_item(TABLE_SLXREF, first, slot, item_key, r, false)) return 0;
    numbered_from(r, *row);
    return 1;
}

int PlXrefNext(int *first, int slot, const char *item_key, PlxrefRec *row)
{
    PlxrefRec r{};
    if (!next_of_item(TABLE_PLXREF, first, slot, item_key, r, false)) return 0;
    *row = r;
    return 1;
}

} // extern "C"
