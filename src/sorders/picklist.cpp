// Pick lists of transfer orders: their state, the browse's row filter, the
// steps that mark a pick list and its orders done, and the sort letters
// chosen for a pick list.
#include <cstdio>
#include <cstdlib>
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
#include "picklistrecs.h"
#include "scopes.h"
#include "stallocwait.h"
#include "syskeys.h"
#include "tables.h"
#include "transfer.h"
#include "typedrow.h"

namespace {

using fieldtext::trimmed;

// Reads that take a lock go through this slot, while the unlocked walks use slot 1.
constexpr int kSlot = 2;
constexpr int kLetters = 14;
constexpr int kSorts = 5;

// An empty member sets no restriction. The statuses are a set of one-letter codes, not a single
// value.
struct Filter {
    std::string warehouse, statuses;
};
// One filter for the whole process: PickListSetFilter replaces it, and PickListRowFilter and
// PickListTransferReady read it.
Filter &filter()
{
    static Filter f;
    return f;
}

// A value of a clause compared with the column rtrim'd.
std::string sql_text(const std::string &value) { return DBStringToSQL(trimmed(value.c_str()).c_str(), 0); }

// Answers -1 when the file has no handle, so a caller must tell that apart from 0 rows.
long count_rows(int file, const std::string &where)
{
    const int handle = FileHandle(file, 1);
    if (handle < 0) return -1;
    KeepStatus keep;
    return DBCountRows(handle, where.c_str());
}

// The pick list's transfer orders, whose statuses decide its state.
std::vector<char> transfer_statuses(const std::string &pick_list)
{
    std::vector<char> out;
    TransferOrderRec r;
    char key[DBI_KEY_SIZE];
    TransferOrderRecKey3(key, pick_list.c_str());
    // The key holds only the pick list, so the exact read may find nothing; MISSING then steps to
    // the next row in key order, the first one of this pick list if it has any.
    for (bool st = FileReadRow(TABLE_STTORD, 1, 'D', 3, key, 0, r) ||
                       (*Geterrcode() == MISSING && FileReadRow(TABLE_STTORD, 1, 'N', 3, key, 0, r));
         st;
         st = FileReadRow(TABLE_STTORD, 1, 'N', 3, key, 0, r)) {
        // Rows of one pick list lie together on key 3, so the first row of another ends the walk.
        // The argument must already be trimmed to match.
        if (trimmed(r.pick_list, 6) != pick_list) break;
        out.push_back(r.status[0]);
    }
    // The walk normally ends on a failed read; its status is cleared so that callers don't take it
    // for an error of their own.
    Seterrcode(NOERROR);
    return out;
}

}  // namespace

extern "C" {

// Answers 3 when there is no such pick list, 2 when its status is not among the letters of
// statuses, and 0 when it is or when statuses is blank. With statuses "AC", a row of status 'B'
// gives 2. The row is handed back for 2 as well as for 0.
int PickListState(const char *warehouse, const char *pick_list, const char *statuses, TransferPickListRec *row)
{
    TransferPickListRec r;
    char key[DBI_KEY_SIZE];
    TransferPickListRecKey1(key, warehouse, pick_list);
    if (!FileReadRow(TABLE_STTOPL, 1, 'D', 1, key, 0, r)) {
        Seterrcode(NOERROR);
        return 3;
    }
    if (row) *row = r;
    const std::string wanted = trimmed(statuses);
    return wanted.empty() || wanted.find(r.status[0]) != std::string::npos ? 0 : 2;
}

void PickListSetFilter(const char *warehouse, const char *statuses)
{
    filter().warehouse = trimmed(warehouse);
    filter().statuses = trimmed(statuses);
}

int PickListRowFilter(const TransferPickListRec *row)
{
    const Filter &f = filter();
    if (!f.warehouse.empty() && trimmed(row->warehouse, 2) != f.warehouse) return 0;
    if (!f.statuses.empty() && f.statuses.find(row->status[0]) == std::string::npos) return 0;
    return 1;
}

// The row filter comes first, so a row the browse hides costs no walk over its orders. One order
// is enough: status 'S' counts in any case, 'T' only while STTOSNREQD is not set to yes.
int PickListTransferReady(const TransferPickListRec *row)
{
    if (!PickListRowFilter(row)) return 0;
    const bool serials_needed = IsSysKeyYes("STTOSNREQD", "01") != 0;
    for (char status : transfer_statuses(trimmed(row->pick_list, 6)))
        if (status == 'S' || (status == 'T' && !serials_needed)) return 1;
    return 0;
}

// Answers -1 for yes and 0 for no; a count that could not be made (-1) also reads as no. The
// coalesce lets a null transfer order and a blank one count alike.
int PickListHasConfirmedLines(const char *pick_list, int on_transfer)
{
    // The pick list comes from the operator's entry: it reaches the clause
    // only escaped.
    const std::string where = "rtrim(pick_list) = '" + sql_text(pick_list) + "' and pick_confirmed = 'C' and " +
                              (on_transfer ? "coalesce(rtrim(transfer_order), '') <> ''"
                                           : "coalesce(rtrim(transfer_order), '') = ''");
    return count_rows(TABLE_OPDET, where) > 0 ? -1 : 0;
}

// Answers 1 both when an order is still open, with nothing written, and when the row was rewritten
// as 'C'. So 1 doesn't prove the pick list is confirmed; 0 means the row could not be read or
// rewritten. A pick list without transfer orders has nothing open and goes on to be marked.
int ConfirmPickListIfDone(const char *pick_list)
{
    const std::string list = trimmed(pick_list);
    for (char status : transfer_statuses(list))
        if (status != 'C' && status != 'D') return 1;
    TransferPickListRec row;
    char key[DBI_KEY_SIZE];
    TransferPickListRecKey2(key, list.c_str());
    // The row lock is waited for with no transaction open; the rewrite is one
    // row and needs none of its own.
    const LockWait wait = {TABLE_STTOPL, list.c_str(), FileLockUnattended() ? LOCK_WAIT_BOUNDED : LOCK_RETRY_ON_KEY,
                           "pick_list_locked", list.c_str(), nullptr};
    bool read = false;
    FileWaitForRow(wait, [&] {
        char k[DBI_KEY_SIZE];
        // Each attempt starts from a fresh copy, because a read can write the found row's key back
        // into its buffer.
        std::memcpy(k, key, sizeof k);
        read = FileReadRow(TABLE_STTOPL, kSlot, 'D', 2, k, 1, row) != 0;
        return *Geterrcode();
    });
    if (!read) {
        // A row still locked gets no message here, since the wait was given its own,
        // "pick_list_locked".
        if (*Geterrcode() != LOCKED)
            fpopmsg("pick_list_missing", list.c_str());
        return 0;
    }
    row.status[0] = 'C';
    const int written = FileRewriteRow(TABLE_STTOPL, kSlot, row);
    FileUnlock(TABLE_STTOPL, kSlot);
    return written != 0 ? 1 : 0;
}

// Answers -1 once the order rows are marked and kept, else 0.
int PickBranchDone(const char *warehouse, const char *pick_list)
{
    const std::string list = trimmed(pick_list);
    const std::string open = "rtrim(pick_list) = '" + sql_text(list) +
                             "' and line_kind = 'P' and coalesce(rtrim(transfer_order), '') = ''"
                             " and coalesce(pick_confirmed, '') <> 'C'";
    const long left = count_rows(TABLE_OPDET, open);
    // Stops for lines still open and also for a count of -1, so a failed count never marks
    // anything done.
    if (left != 0) return 0;
    // Every order row of the pick list marked done together.
    const std::string wh = fieldtext::printed("%-2.2s", warehouse);
    // Both parts are brought to their fixed widths to compare with the row's raw fields: warehouse
    // "1" and list "123" give "1 123   ", eight characters.
    const std::string prefix = wh + fieldtext::printed("%-6.6s", list.c_str());
    stwait::Held held;
    int busy_tries = 0;
    const bool kept = RunWholeOrWait(
        [&] {
            // Each attempt forgets the row the last one was held up by; otherwise the wait could
            // be for a lock that no longer matters.
            held = stwait::Held{};
            // The keys are gathered by an unlocked walk first, and the rows are then read again
            // one by one under lock, so the rewrites don't disturb the walk.
            std::vector<std::string> keys;
            PickBranchRec r;
            char key[DBI_KEY_SIZE];
            PickBranchRecKey1(key, wh.c_str(), list.c_str(), "");
            for (bool st = FileReadRow(TABLE_OPPICKBR, 1, 'D', 1, key, 0, r) ||
                               (*Geterrcode() == MISSING && FileReadRow(TABLE_OPPICKBR, 1, 'N', 1, key, 0, r));
                 st;
                 st = FileReadRow(TABLE_OPPICKBR, 1, 'N', 1, key, 0, r)) {
                if (std::string(r.warehouse, 2) + std::string(r.pick_list, 6) != prefix) break;
                keys.emplace_back(prefix + std::string(r.sales_order, 10));
            }
            Seterrcode(NOERROR);
            for (const std::string &k : keys) {
                char rk[DBI_KEY_SIZE];
                fieldtext::copy(rk, k.c_str());
                if (!FileReadRow(TABLE_OPPICKBR, kSlot, 'D', 1, rk, 1, r)) {
                    // Only a locked row gives up the attempt, so that the whole set is tried again
                    // after the wait. Any other failed read passes the row over, as when it has
                    // gone since the walk.
                    if (*Geterrcode() != LOCKED) continue;
                    stwait::note_held(held, TABLE_OPPICKBR, list, "pick_list_locked");
                    return false;
                }
                r.done[0] = 'C';
                if (!FileRewriteRow(TABLE_OPPICKBR, kSlot, r)) return false;
            }
            return dbi_txn_failure() == NOERROR;
        },
        [&] { return stwait::wait_for(held, busy_tries); });
    return kept ? -1 : 0;
}

// Letters A to N index the table, so 'G' gives 8. Any other character gives 0, which the key
// builders take as no sort at that place.
int SortFieldWidth(char letter)
{
    static const int widths[kLetters] = {20, 10, 1, 6, 6, 6, 8, 10, 10, 10, 10, 10, 10, 1};
    return letter >= 'A' && letter <= 'N' ? widths[letter - 'A'] : 0;
}

// Each of the 14 fields may hold the position its sort is to take, and the result lists the field
// letters by position: "2" in the first field and "1" in the third give "CA" and three blanks.
// Answers -1 when accepted; on 0, out is untouched and error_field, if given, names a field to
// return to. out needs six bytes.
int SortLettersFromEntry(const char fields[14][3], char *out, int *error_field, int sorts_allowed)
{
    char letters[kSorts + 1] = "     ";
    const int n = sorts_allowed < kSorts ? sorts_allowed : kSorts;
    bool any = false;
    for (int i = 0; i < kLetters; ++i) {
        const std::string text = fieldtext::stripped(fields[i], 2);
        if (text.empty()) continue;
        const int p = std::atoi(text.c_str());
        // atoi alone would accept "1x" as 1, so the text must also be digits throughout.
        if (p < 1 || p > n || text.find_first_not_of("0123456789") != std::string::npos) {
            fpopmsg("sort_range_invalid", std::to_string(n).c_str());
            if (error_field) *error_field = i;
            return 0;
        }
        if (letters[p - 1] != ' ') {
            fpopmsg("duplicate_sort");
            if (error_field) *error_field = i;
            return 0;
        }
        letters[p - 1] = static_cast<char>('A' + i);
        any = true;
    }
    if (!any) {
        fpopmsg("enter_one_sort");
        if (error_field) *error_field = 0;
        return 0;
    }
    // Positions must run from 1 without a gap: entries 1 and 3 leave the second place blank before
    // a filled third and are refused.
    for (int p = 1; p < n; ++p) {
        if (letters[p] != ' ' && letters[p - 1] == ' ') {
            fpopmsg("not_sequential");
            if (error_field) *error_field = 0;
            return 0;
        }
    }
    std::memcpy(out, letters, kSorts + 1);
    return -1;
}

// The reverse of SortLettersFromEntry: "CA" puts "2" in the first field and "1" in the third. The
// first blank ends the list, while a letter outside A to N is skipped but still uses up its
// position.
void SortLettersToEntry(char fields[14][3], const char *letters)
{
    for (int i = 0; i < kLetters; ++i) std::memcpy(fields[i], "  ", 3);
    for (int p = 0; p < kSorts && letters[p] && letters[p] != ' '; ++p) {
        const char c = letters[p];
        if (c >= 'A' && c <= 'N') std::snprintf(fields[c - 'A'], 3, "%d", p + 1);
    }
}

}
