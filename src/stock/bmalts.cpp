// BOM and route alternatives. A cross-reference row offers an alternative
// freely (start date 999999) or makes it supersede the master from its
// start date to its end date (blank or 999999: open-ended); the rows of an
// item are read in start-date order, so the earliest valid one wins.
#include "bmalts.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "cwin.h"
#include "dbihdr.h"
#include "fieldtext.h"
#include "filea.h"
#include "itemkey.h"
#include "korel.h"
#include "predicates.h"
#include "runstate.h"
#include "scopes.h"
#include "stdelete.h"
#include "wsroutes.h"
#include "tables.h"
#include "typedrow.h"

namespace {

using fieldtext::trimmed;

constexpr int kItem = 22;
constexpr int kOperationKey = 26;   // route, number, character
constexpr int kRowRoom = 2048;      // above the longest route row read here

std::string item_text(const char *item) { return bmkeys::part(item, kItem); }

// A blank start becomes 0, earlier than any day, and a blank end becomes 999999, later than any
// day, so the range test needs no special cases.
int day_of(const char *text, bool blank_is_open)
{
    const std::string t = trimmed(text);
    if (t.empty()) return blank_is_open ? 999999 : 0;
    return std::atoi(t.c_str());
}

template <class Xref>
std::string row_item(const Xref &row)
{
    // Taken at full width with its blanks, so it equals an item_text only when both have the same
    // padding.
    return std::string(row.item, sizeof row.item);
}

template <class Header, class Xref>
bool read_header(int table, const Xref &row, Header &header)
{
    char key[FILE_KEY_LEN + 1];
    const std::string variant(row.variant, sizeof row.variant);
    // Both header types are keyed by variant and alternative name but have their own key builders;
    // the choice is made at compile time from the header type.
    if constexpr (std::is_same_v<Header, BmalthRec>) BmalthRecKey1(key, variant.c_str(), trimmed(row.alt_name).c_str());
    else WsaltrhRecKey1(key, variant.c_str(), trimmed(row.alt_name).c_str());
    return FileReadRow(table, 3, 'D', 1, key, 0, header);
}

// Finds the first row of the item that is active, covers the day and has a readable header. A day
// of 0 drops the date test, so freely offered alternatives qualify as well.
template <class Header, class Xref>
int for_date(int xref_table, int header_table, const char *item, Header *header, Xref *out, int day)
{
    const std::string wanted = item_text(item);
    char key[FILE_KEY_LEN + 1];
    // Six blanks in place of the start date put the starting point ahead of the item's dated rows,
    // and the 'N' reads then go through them in order.
    fieldtext::copy(key, sizeof key, (wanted + "      ").c_str());
    FileFindKey(xref_table, 3, 'D', 2, key);
    Xref row;
    while (FileReadRow(xref_table, 3, 'N', 2, key, 0, row) && row_item(row) == wanted) {
        // Only an explicit N rules a row out; a blank flag counts as active here, while
        // WrDefaultRouteCheck insists on a Y.
        if (row.active[0] == 'N' || row.active[0] == 'n') continue;
        const int start = day_of(row.start_date, false), end = day_of(row.end_date, true);
        // With day 240615, a row starting 240101 with a blank end qualifies, since 240101 <=
        // 240615 <= 999999. A row starting 999999 is a free alternative and never supersedes on a
        // given day.
        const bool qualifies = day == 0 || (start != 999999 && day >= start && day <= end);
        if (!qualifies) continue;
        Header h;
        // A row whose header cannot be read is passed over and the search goes on to the next one.
        if (!read_header(header_table, row, h)) continue;
        if (header) *header = h;
        if (out) *out = row;
        return 1;
    }
    return 0;
}

// Picks the count-th freely offered alternative, counting from 1. The active flag is not tested,
// so inactive rows take up a number too.
template <class Header, class Xref>
int nth(int xref_table, int header_table, const char *item, Header *header, Xref *out, int count)
{
    const std::string wanted = item_text(item);
    char key[FILE_KEY_LEN + 1];
    fieldtext::copy(key, sizeof key, (wanted + BM_ALT_PLAIN).c_str());
    Xref row;
    int read = 0;
    // The first read goes straight to the item's first plain row and each later one steps on. The
    // count is checked before reading, so row still holds the wanted entry when the loop ends.
    for (char mode = 'D'; read < count && FileReadRow(xref_table, 3, mode, 2, key, 0, row); mode = 'N') {
        if (row_item(row) != wanted || trimmed(row.start_date) != BM_ALT_PLAIN) break;
        ++read;
    }
    // With two alternatives and a count of 3 the loop stops at read = 2, which is a miss; a count
    // below 1 never reads anything and is refused too.
    if (count < 1 || read != count) return 0;
    Header h;
    if (!read_header(header_table, row, h)) return 0;
    if (header) *header = h;
    if (out) *out = row;
    return 1;
}

// The operations to renumber: old and new prefix of 26 characters.
std::vector<std::pair<std::string, std::string>> g_moves;

void forget() { g_moves.clear(); }
// Initialised for its side effect: the registration lets the run state handling clear moves left
// in the list. It stands after g_moves so that the list is constructed first.
[[maybe_unused]] const int kRegistered = RegisterRunState(forget);

std::string operation_prefix(const char *key) { return bmkeys::part(key, kOperationKey); }

}  // namespace

extern "C" {

// Either output may be null when the caller just wants to know whether an alternative applies;
// both are written only on a return of 1. The same holds for the three functions that follow.
int BmAltForDate(const char *item, BmalthRec *header, BmaltxRec *row, int day)
{
    return for_date(TABLE_BMALTX, TABLE_BMALTH, item, header, row, day);
}

int WrAltForDate(const char *item, WsaltrhRec *header, WsaltrxRec *row, int day)
{
    return for_date(TABLE_WSALTRX, TABLE_WSALTRH, item, header, row, day);
}

int BmAltNth(const char *item, BmalthRec *header, BmaltxRec *row, int count)
{
    return nth(TABLE_BMALTX, TABLE_BMALTH, item, header, row, count);
}

int WrAltNth(const char *item, WsaltrhRec *header, WsaltrxRec *row, int count)
{
    return nth(TABLE_WSALTRX, TABLE_WSALTRH, item, header, row, count);
}

// Looks for a master route first and an alternative second, so the master wins when both exist
// under one key. On a return of 0 the master flag is left as it was.
int WrRouteHeaderFind(const char *key, int *master)
{
    const std::string k = item_text(key);
    char rkey[FILE_KEY_LEN + 1];
    // A master route needs a warehouse; a key with a blank one goes directly to the alternatives.
    if (std::string(SplitItemKey(k.c_str()).warehouse) != "  ") {
        WsrouthRec route;
        WsrouthRecKey1(rkey, SplitItemKey(k.c_str()).warehouse, trimmed(SplitItemKey(k.c_str()).product).c_str());
        if (FileReadRow(TABLE_WSROUTH, 3, 'D', 1, rkey, 0, route)) {
            if (master) *master = 1;
            return 1;
        }
    }
    WsaltrhRec alternative;
    WsaltrhRecKey1(rkey, SplitItemKey(k.c_str()).warehouse, trimmed(SplitItemKey(k.c_str()).product).c_str());
    if (FileReadRow(TABLE_WSALTRH, 3, 'D', 1, rkey, 0, alternative)) {
        if (master) *master = 0;
        return 1;
    }
    return 0;
}

// Chooses by precedence: the supersession, then the requested alternative, then the item's own
// route. The output must have room for 22 characters and a terminator.
char WrDecideRoute(char *out_key, const char *supersession_key, const char *alternative_key, const char *item)
{
    int master = 0;
    // The supersession key is taken as given, without looking for its header, so the caller must
    // have made sure that the route exists.
    if (supersession_key && !fieldtext::blank(supersession_key)) {
        fieldtext::copy(out_key, kItem + 1, item_text(supersession_key).c_str());
        return 'S';
    }
    // An alternative without any route header is dropped silently and the item's own key is used.
    // If the key turns out to name a master route the answer is M instead of A.
    if (alternative_key && !fieldtext::blank(alternative_key) && WrRouteHeaderFind(alternative_key, &master)) {
        fieldtext::copy(out_key, kItem + 1, item_text(alternative_key).c_str());
        return master ? 'M' : 'A';
    }
    fieldtext::copy(out_key, kItem + 1, item_text(item).c_str());
    return 'N';
}

// Both M and N give 0, so this code does not show whether a master route was asked for or was the
// fallback.
int WrDecisionCode(char answer) { return answer == 'S' ? -3 : answer == 'A' ? -2 : 0; }

namespace {
// Each row of the item counts when its being plain equals the flag asked for. The two public
// counts therefore never overlap and together cover all the item's rows.
int count_routes(const char *item, bool plain)
{
    const std::string wanted = item_text(item);
    char key[FILE_KEY_LEN + 1];
    WsaltrxRecKey1(key, wanted.c_str(), "", "");
    FileFindKey(TABLE_WSALTRX, 3, 'D', 1, key);
    WsaltrxRec row;
    int n = 0;
    while (FileReadRow(TABLE_WSALTRX, 3, 'N', 1, key, 0, row) &&
           std::string(row.route_item, sizeof row.route_item) == wanted)
        n += (trimmed(row.start_date) == BM_ALT_PLAIN) == plain;
    return n;
}
}  // namespace

// Returns -1 when the route may be the default and 0 when it is refused, with the reason shown or
// logged.
int WrDefaultRouteCheck(const char *alternative_key, const char *item, const char *name, int interactive)
{
    // Read up to 22 characters and padded with blanks, so a short or null key still has both its
    // warehouse and product positions when it is split.
    std::string alternative(alternative_key ? alternative_key : "",
                            alternative_key ? strnlen(alternative_key, kItem) : 0);
    alternative.append(kItem - alternative.size(), ' ');
    char key[FILE_KEY_LEN + 1];
    WsaltrxRecKey1(key, item_text(item).c_str(), SplitItemKey(alternative.c_str()).warehouse,
                   trimmed(SplitItemKey(alternative.c_str()).product).c_str());
    WsaltrxRec row;
    // If no cross-reference row can be read for this item and route, there is nothing to object to
    // and the route is accepted.
    if (!FileReadRow(TABLE_WSALTRX, 3, 'D', 1, key, 0, row)) return -1;
    // Unattended, the refusal goes to the run log naming the item and the
    // alternative; at a terminal the operator is told.
    auto refuse = [&](const char *popup, const char *logged) {
        if (interactive) fpopmsg(popup);
        else printlog(fmsg(logged, name ? name : "", alternative.c_str(), nullptr));
        return 0;
    };
    // A route with a real start date supersedes the master for a period, so it cannot also serve
    // as the standing default.
    if (trimmed(row.start_date) != BM_ALT_PLAIN) return refuse("default_no_super", "default_super");
    if (row.active[0] != 'y' && row.active[0] != 'Y') return refuse("default_no_alt_inact", "default_alt_inact");
    return -1;
}

int WrAltCount(const char *item) { return count_routes(item, true); }
int WrSupersessionCount(const char *item) { return count_routes(item, false); }

// Counts the cross-reference rows naming this route as their default, by way of key 4. The rows
// are adjacent in that order, so the first different name ends the count.
int BmDefaultRouteUses(const char *route_key)
{
    const std::string wanted = trimmed(item_text(route_key).c_str());
    char key[FILE_KEY_LEN + 1];
    BmaltxRecKey4(key, wanted.c_str());
    BmaltxRec row;
    int n = 0;
    for (char mode = 'D'; FileReadRow(TABLE_BMALTX, 3, mode, 4, key, 0, row); mode = 'N') {
        if (trimmed(row.default_route) != wanted) break;
        ++n;
    }
    return n;
}

namespace {

// The keys of the table's rows that begin with prefix, read without a lock.
std::vector<std::string> keys_from(int table, const std::string &prefix)
{
    // Gathering the keys before returning lets callers erase rows of the same table without
    // upsetting a scan in progress.
    std::vector<std::string> keys;
    char k[FILE_KEY_LEN + 1];
    fieldtext::copy(k, sizeof k, prefix.c_str());
    std::vector<char> row(kRowRoom);
    bool found = FileRead(table, 3, 'D', 1, k, 0, row.data(), 0);
    if (!found) {
        // The key buffer is also where a read puts the key it found, so it is set back to the
        // prefix before the stepping read starts from it.
        fieldtext::copy(k, sizeof k, prefix.c_str());
        found = FileRead(table, 3, 'N', 1, k, 0, row.data(), 0);
    }
    for (; found && std::strncmp(k, prefix.c_str(), prefix.size()) == 0;
         found = FileRead(table, 3, 'N', 1, k, 0, row.data(), 0))
        keys.emplace_back(k);
    return keys;
}

// The operation-list row of each of the route's rows in table goes first.
bool erase_each(int table, const char *route_key, int (*erase_list_row)(const char *))
{
    for (const std::string &key : keys_from(table, route_key))
        if (!erase_list_row(key.c_str())) return false;
    return true;
}

}  // namespace

// Deletes the header, the cost centre references and the detail lines in one transaction. Each
// early return leaves before tx.end(true), so a failure midway does not confirm the deletions
// already made.
int BmAltDelete(const char *alternative_key)
{
    const std::string k = item_text(alternative_key);
    TransactionScope tx;
    tx.begin();
    char key[FILE_KEY_LEN + 1];
    BmalthRecKey1(key, SplitItemKey(k.c_str()).warehouse, trimmed(SplitItemKey(k.c_str()).product).c_str());
    BmalthRec header;
    // The erase acts on the row read with its lock in slot 2. A header that is missing or held by
    // someone else ends the deletion with 0.
    if (!FileReadRow(TABLE_BMALTH, 2, 'D', 1, key, 1, header)) return 0;
    if (!FileErase(TABLE_BMALTH, 2)) return 0;
    // The references are found through the detail lines, so they must go while those lines are
    // still there.
    for (const std::string &line : keys_from(TABLE_BMALTD, k)) {
        // The line number follows the 22 characters of the item key: a key ending in "0030" after
        // them gives 30, and a key with nothing after them gives 0.
        const int number = line.size() > kItem ? std::atoi(line.c_str() + kItem) : 0;
        if (!BmDeleteCostCentreRefs(k.c_str(), k.c_str(), number, 1)) return 0;
    }
    if (!StErasePrefix(TABLE_BMALTD, k.c_str())) return 0;
    return tx.end(true) ? -1 : 0;
}

// Opens no transaction itself; WsDeleteRoute calls it inside its own, and any other caller needs
// one if a partial deletion must not remain. Success is 1 here, not the -1 of the functions around
// it.
int WsDeleteRouteOperations(const char *route_key, int alternatives)
{
    // Each pair holds the master table first and its alternative counterpart second, so the flag
    // picks the column.
    const int kinds[3][2] = {{TABLE_WSROUTE, TABLE_WSALTRE}, {TABLE_WSROUTM, TABLE_WSALTRM},
                             {TABLE_WSROUTT, TABLE_WSALTRT}};
    const int m_lines = kinds[1][alternatives ? 1 : 0];
    // The list rows are reached through the keys of these rows, so they have to be erased before
    // the loop below removes the rows themselves.
    if (IsDa0553Installed() && !erase_each(m_lines, route_key, WsScrxErase)) return 0;
    for (const auto &kind : kinds)
        if (!StErasePrefix(kind[alternatives ? 1 : 0], route_key)) return 0;
    return 1;
}

int WsDeleteRoute(const char *route_key, int alternatives)
{
    const std::string k = item_text(route_key);
    TransactionScope tx;
    tx.begin();
    const int details = alternatives ? TABLE_WSALTRD : TABLE_WSROUTD;
    // Same order as for the operations: the detail rows supply the keys of their list rows and
    // must outlive them.
    if (IsDa0553Installed() && !erase_each(details, k.c_str(), WsScrdErase)) return 0;
    if (!StErasePrefix(details, k.c_str())) return 0;
    if (!WsDeleteRouteOperations(k.c_str(), alternatives)) return 0;
    char key[FILE_KEY_LEN + 1];
    if (alternatives) {
        WsaltrhRec header;
        WsaltrhRecKey1(key, SplitItemKey(k.c_str()).warehouse, trimmed(SplitItemKey(k.c_str()).product).c_str());
        // A missing header is no failure, so the remains of a route can still be deleted; failing
        // to erase one that was found is.
        if (FileReadRow(TABLE_WSALTRH, 2, 'D', 1, key, 1, header) && !FileErase(TABLE_WSALTRH, 2)) return 0;
    } else {
        WsrouthRec header;
        WsrouthRecKey1(key, SplitItemKey(k.c_str()).warehouse, trimmed(SplitItemKey(k.c_str()).product).c_str());
        if (FileReadRow(TABLE_WSROUTH, 2, 'D', 1, key, 1, header) && !FileErase(TABLE_WSROUTH, 2)) return 0;
    }
    // The header read gives the same false for a missing row and a locked one, and the error code
    // tells them apart: a locked header stops the deletion from being kept.
    if (*Geterrcode() == LOCKED) return 0;
    return tx.end(true) ? -1 : 0;
}

// The moves are collected across calls: start, one add for each operation, apply, then end.
// Starting with a clear keeps moves of an abandoned renumbering out of the next one.
void WsRenumberStart(void) { g_moves.clear(); }

// Both keys are reduced to the operation prefix, so one call moves every list row of that
// operation.
void WsRenumberAdd(const char *old_key, const char *new_key)
{
    g_moves.emplace_back(operation_prefix(old_key), operation_prefix(new_key));
}

int WsRenumberApply(void)
{
    // Every row to move is read and erased first, then written under its
    // new key, all in one transaction: a new number that was an old one is
    // free by the time it is written, and a failure moves nothing.
    TransactionScope tx;
    tx.begin();
    std::vector<WsscrdRec> moved;
    // Nothing is written during this loop, which makes chains work: with 10 to 20 and 20 to 30,
    // the second move finds just the original rows of 20, not those on their way from 10.
    for (const auto &[from, to] : g_moves) {
        char key[FILE_KEY_LEN + 1];
        WsscrdRecKey1(key, from.c_str());
        WsscrdRec row;
        bool found = FileReadRow(TABLE_WSSCRD, 2, 'D', 1, key, 1, row);
        for (;;) {
            if (!found) {
                // Each pass searches again from the bare prefix. The row found before has been
                // erased, so the next one left under the prefix comes up until there are none.
                WsscrdRecKey1(key, from.c_str());
                found = FileReadRow(TABLE_WSSCRD, 2, 'N', 1, key, 1, row) &&
                        std::strncmp(row.list_key, from.c_str(), kOperationKey) == 0;
                if (!found) {
                    // A held row makes the whole renumbering fail, since leaving it behind would
                    // split the operation between two numbers.
                    if (*Geterrcode() == LOCKED) return 0;
                    // The search may have read and locked the first row of another operation,
                    // which is not to be moved, so its lock is given back.
                    FileUnlock(TABLE_WSSCRD, 2);
                    break;
                }
            }
            if (!FileErase(TABLE_WSSCRD, 2)) return 0;
            // Just the first 26 characters are replaced; the rest of the key stays, so the rows
            // keep their order within the operation.
            std::memcpy(row.list_key, to.c_str(), kOperationKey);
            moved.push_back(row);
            found = false;
        }
    }
    for (const WsscrdRec &row : moved)
        if (!FileWriteRow(TABLE_WSSCRD, 2, row, 0)) return 0;
    // Test hook (tests only): a non-empty ORDFEED_TEST_KILL_IN_RENUMBER
    // kills the process with every row moved and nothing kept yet.
    if (const char *at = std::getenv("ORDFEED_TEST_KILL_IN_RENUMBER"); at && *at) raise(SIGKILL);
    // The answer is -1 only when the transaction was really kept. The list of moves is left in
    // place, to be cleared by WsRenumberEnd or the next start.
    return tx.end(true) ? -1 : 0;
}

void WsRenumberEnd(void) { g_moves.clear(); }

}
