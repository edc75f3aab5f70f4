// Cross-references of ledger items, read by the item key.
#include <cstdlib>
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
    // The key's parts run on without terminators: a reference of all ten
    // characters keeps its last one.
    fieldtext::fill(out.customer, fieldtext::trimmed(r.customer, sizeof r.customer).c_str());
    fieldtext::fill(out.batch_item_no, fieldtext::trimmed(r.batch_item_no, sizeof r.batch_item_no).c_str());
    fieldtext::copy(out.other_ref, r.other_ref);
    fieldtext::copy(out.tran_date, r.tran_date);
    out.amount = r.amount;
    fieldtext::copy(out.second_ref, r.second_ref);
    fieldtext::copy(out.item_type, r.item_type);
    fieldtext::copy(out.currency, r.currency);
    fieldtext::copy(out.written_date, r.written_date);
}

// The sequence text of a numbered row: five digits, the row's place among
// its item's rows.
std::string sequence_text(int sequence)
{
    return fieldtext::printed("%05d", sequence);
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

int SlXrefLastSequence(const char *customer, const char *reference)
{
    char item_key[SLXREF_M_KEY1_LEN + 1];
    SlxrefRecKey1(item_key, customer, reference);
    int first = 1, last = 0;
    SlxrefrRec r{};
    while (next_of_item(TABLE_SLXREFR, &first, 1, item_key, r, true))
        last = std::atoi(fieldtext::trimmed(r.sequence, sizeof r.sequence).c_str());
    return last;
}

void SlXrefBuildRow(const SlxrefRec *source, SlxrefrRec *target, int sequence)
{
    numbered_from(*source, *target);
    fieldtext::copy(target->sequence, sequence_text(sequence).c_str());
    // The second key finds the rows by the other item: its reference and the
    // day number of the date.
    char date[sizeof source->tran_date];
    fieldtext::copy(date, source->tran_date);
    const std::string second =
        std::string(LedgerItemKey(source->customer, source->other_ref)) + fieldtext::printed("%8d", datchk(date));
    fieldtext::copy(target->second_key, second.c_str());
}

int SlXrefReadNext(const char *item_key, SlxrefrRec *row, int slot, int lock)
{
    char key[FILE_KEY_LEN + 1];
    fieldtext::copy(key, item_key);
    FileFindKey(TABLE_SLXREFR, slot, 'D', 1, key);
    SlxrefrRec r{};
    if (!FileReadRow(TABLE_SLXREFR, slot, 'N', 1, key, lock, r)) return 0;
    *row = r;
    const std::string wanted = fieldtext::printed("%-*.*s", SLXREF_M_KEY1_LEN, SLXREF_M_KEY1_LEN, item_key);
    return same_item(r.customer, r.batch_item_no, wanted.c_str());
}

} // extern "C"
