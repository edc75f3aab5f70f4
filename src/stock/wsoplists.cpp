// The operation lists of a route ("wsscrd.m" beside the route details,
// "wsscrx.m" beside the M route lines) and the copy of a whole route under a
// new key. Every change that moves or copies several rows is one
// transaction: a run that dies half way leaves the tables as they were, and
// running it again does the whole work once.
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bmalts.h"
#include "dbihdr.h"
#include "fieldtext.h"
#include "filea.h"
#include "itemkey.h"
#include "korel.h"
#include "predicates.h"
#include "scopes.h"
#include "stdelete.h"
#include "tables.h"
#include "typedrow.h"
#include "worksrecs.h"
#include "wsroutes.h"

namespace {

constexpr int kRoute = 22;
constexpr int kDetailKey = 29;   // a route detail's key, and a "wsscrd.m" key
constexpr int kLineKey = 31;     // a route line's key, and a "wsscrx.m" key
constexpr int kRowRoom = 2048;   // above the longest row copied here

using bmkeys::part;

// The stored key of a list row: its key text without trailing blanks, as
// the table layer keeps it.
std::string stored(const std::string &key) { return fieldtext::trimmed(key.c_str()); }

// Each list is used through slot 2; a list that cannot be opened is left
// alone.
bool list_open(int table) { return FileHandle(table, 2) >= 0; }

template <class Rec>
bool read_locked(int table, const std::string &key, Rec &row)
{
    char k[FILE_KEY_LEN + 1];
    fieldtext::copy(k, stored(key).c_str());
    return FileReadRow(table, 2, 'D', 1, k, 1, row) != 0;
}

// The rows whose key begins with prefix, read without a lock.
template <class Rec>
std::vector<Rec> rows_from(int table, int slot, const std::string &prefix)
{
    std::vector<Rec> rows;
    char k[FILE_KEY_LEN + 1];
    fieldtext::copy(k, prefix.c_str());
    Rec row;
    bool found = FileReadRow(table, slot, 'D', 1, k, 0, row);
    if (!found) {
        fieldtext::copy(k, prefix.c_str());
        found = FileReadRow(table, slot, 'N', 1, k, 0, row);
    }
    for (; found && std::strncmp(k, prefix.c_str(), prefix.size()) == 0;
         found = FileReadRow(table, slot, 'N', 1, k, 0, row))
        rows.push_back(row);
    return rows;
}

// Erases the row of the key (read with its lock first): true when it is
// gone or was never there.
template <class Rec>
bool erase_key(int table, const std::string &key)
{
    Rec row;
    if (!read_locked(table, key, row)) return *Geterrcode() != LOCKED;
    return FileErase(table, 2) != 0;
}

// Writes row under a new key: the first width characters of its key set
// from new_key (the old row stays).
template <class Rec>
bool write_under(int table, Rec row, const std::string &new_key, size_t width)
{
    const std::string key = part(new_key.c_str(), width);
    std::string whole = part(row.list_key, sizeof row.list_key - 1);
    whole.replace(0, width, key);
    fieldtext::copy(row.list_key, stored(whole).c_str());
    return FileWriteRow(table, 2, row, 0) != 0;
}

template <class Rec>
int copy_key(int table, const char *old_key, const char *new_key, size_t width)
{
    if (!list_open(table)) return 0;
    Rec row;
    if (!read_locked(table, part(old_key, width), row)) return 0;
    FileUnlock(table, 2);
    return write_under(table, row, part(new_key, width), width) ? -1 : 0;
}

// The rows of a route in one of its tables, as raw rows of that table.
std::vector<std::vector<char>> route_rows(int table, const std::string &route)
{
    std::vector<std::vector<char>> rows;
    char k[FILE_KEY_LEN + 1];
    fieldtext::copy(k, route.c_str());
    std::vector<char> row(kRowRoom);
    bool found = FileRead(table, 3, 'D', 1, k, 0, row.data(), 0);
    if (!found) {
        fieldtext::copy(k, route.c_str());
        found = FileRead(table, 3, 'N', 1, k, 0, row.data(), 0);
    }
    for (; found && std::strncmp(k, route.c_str(), route.size()) == 0;
         found = FileRead(table, 3, 'N', 1, k, 0, row.data(), 0))
        rows.push_back(row);
    return rows;
}

// One kind of a route's rows copied under the new route: the target's rows
// of the new route go first. With a list, each copied row's list row
// follows it (the list's rows of the new route cleared first).
bool copy_kind(int source, int target, const std::string &from, const std::string &to, int list, size_t key_width)
{
    const auto rows = route_rows(source, from);
    if (!StErasePrefix(target, to.c_str())) return false;
    if (list >= 0 && !StErasePrefix(list, to.c_str())) return false;
    for (std::vector<char> row : rows) {
        const std::string old_key = part(row.data(), key_width);
        std::memcpy(row.data(), to.data(), kRoute);
        if (!FileWrite(target, 2, row.data(), 0)) return false;
        if (list < 0) continue;
        const std::string new_key = part(row.data(), key_width);
        const bool copied = list == TABLE_WSSCRD ? WsScrdCopy(old_key.c_str(), new_key.c_str()) != 0
                                                 : WsScrxCopy(old_key.c_str(), new_key.c_str()) != 0;
        // A row without a list row has nothing to carry over.
        if (!copied && *Geterrcode() != MISSING && *Geterrcode() != ENDFILE) return false;
    }
    return true;
}

}  // namespace

extern "C" {

int WsScrdErase(const char *key)
{
    if (!list_open(TABLE_WSSCRD)) return 0;
    return erase_key<WsscrdRec>(TABLE_WSSCRD, part(key, kDetailKey)) ? -1 : 0;
}

int WsScrxErase(const char *key)
{
    if (!list_open(TABLE_WSSCRX)) return 0;
    return erase_key<WsscrxRec>(TABLE_WSSCRX, part(key, kLineKey)) ? -1 : 0;
}

int WsScrdClear(const char *key, int length)
{
    if (!list_open(TABLE_WSSCRD) || length < 1) return 0;
    TransactionScope tx;
    tx.begin();
    return tx.end(StErasePrefix(TABLE_WSSCRD, part(key, length).c_str()) != 0) ? -1 : 0;
}

int WsScrxClear(const char *key, int length, int with_lines)
{
    if (!list_open(TABLE_WSSCRX) || length < 1) return 0;
    const std::string prefix = part(key, length);
    TransactionScope tx;
    tx.begin();
    bool ok = true;
    for (const WsscrxRec &row : rows_from<WsscrxRec>(TABLE_WSSCRX, 2, prefix)) {
        const std::string row_key = part(row.list_key, kLineKey);
        if (!(ok = erase_key<WsscrxRec>(TABLE_WSSCRX, row_key))) break;
        // The row's mark follows its key: "C" or "M" says the M route line
        // of the same key goes with it.
        const char mark = row.content[0];
        if (!with_lines || (mark != 'C' && mark != 'M')) continue;
        char k[FILE_KEY_LEN + 1];
        fieldtext::copy(k, stored(row_key).c_str());
        WsroutmRec line;
        if (WsRouteReadM(k, 1, &line)) ok = WsRouteEraseM() != 0;
        else ok = *Geterrcode() != LOCKED;
        if (!ok) break;
    }
    return tx.end(ok) ? -1 : 0;
}

int WsScrdRekey(const char *old_key, const char *new_key)
{
    if (!list_open(TABLE_WSSCRD)) return 0;
    TransactionScope tx;
    tx.begin();
    WsscrdRec row;
    if (!read_locked(TABLE_WSSCRD, part(old_key, kDetailKey), row)) return 0;
    const bool ok = FileErase(TABLE_WSSCRD, 2) && write_under(TABLE_WSSCRD, row, part(new_key, kDetailKey), kDetailKey);
    return tx.end(ok) ? -1 : 0;
}

int WsScrdCopy(const char *old_key, const char *new_key)
{
    return copy_key<WsscrdRec>(TABLE_WSSCRD, old_key, new_key, kDetailKey);
}

int WsScrxCopy(const char *old_key, const char *new_key)
{
    return copy_key<WsscrxRec>(TABLE_WSSCRX, old_key, new_key, kLineKey);
}

int WsListsCopy(const char *from_route, const char *to_route)
{
    if (!list_open(TABLE_WSSCRD) || !list_open(TABLE_WSSCRX)) return 0;
    const std::string from = part(from_route, kRoute), to = part(to_route, kRoute);
    if (from == to) return -1;   // a route copied onto itself already holds its rows
    // Only the route part of each key changes, so two rows of the route
    // never meet under one key in the copy.
    const auto details = rows_from<WsscrdRec>(TABLE_WSSCRD, 3, from);
    const auto lines = rows_from<WsscrxRec>(TABLE_WSSCRX, 3, from);
    TransactionScope tx;
    tx.begin();
    bool ok = true;
    for (const WsscrdRec &row : details)
        if (ok) ok = write_under(TABLE_WSSCRD, row, to, kRoute);
    for (const WsscrxRec &row : lines)
        if (ok) ok = write_under(TABLE_WSSCRX, row, to, kRoute);
    return tx.end(ok) ? -1 : 0;
}

int WrRouteCopy(const char *new_key, const char *source_key, void *header, const void *source_header, int *exists,
                int header_table, int detail_table, int e_table, int m_table, int t_table, int from_master)
{
    const std::string to = part(new_key, kRoute), from = part(source_key, kRoute);
    const int details = from_master ? TABLE_WSROUTD : TABLE_WSALTRD;
    const int lines[3] = {from_master ? TABLE_WSROUTE : TABLE_WSALTRE, from_master ? TABLE_WSROUTM : TABLE_WSALTRM,
                          from_master ? TABLE_WSROUTT : TABLE_WSALTRT};
    const int targets[3] = {e_table, m_table, t_table};
    // A route copied onto itself: its rows are already there, and clearing
    // the target first would erase the source.
    const bool onto_itself = to == from && details == detail_table && lines[0] == e_table && lines[1] == m_table &&
                             lines[2] == t_table;
    const bool lists = IsDa0553Installed() && list_open(TABLE_WSSCRD) && list_open(TABLE_WSSCRX);
    WsrouthRec row;
    if (source_header) row = typedrow::record_of<WsrouthRec>(source_header);
    else std::memset(&row, 0, sizeof row);
    fieldtext::fill(row.warehouse, SplitItemKey(to.c_str()).warehouse);
    fieldtext::copy(row.product, fieldtext::trimmed(SplitItemKey(to.c_str()).product).c_str());
    TransactionScope tx;
    tx.begin();
    char k[FILE_KEY_LEN + 1];
    WsrouthRecKey1(k, SplitItemKey(to.c_str()).warehouse, fieldtext::trimmed(SplitItemKey(to.c_str()).product).c_str());
    WsrouthRec old;
    bool ok;
    if (FileReadRow(header_table, 2, 'D', 1, k, 1, old)) ok = FileRewriteRow(header_table, 2, row) != 0;
    else ok = *Geterrcode() != LOCKED && FileWriteRow(header_table, 2, row, 0) != 0;
    if (ok && !onto_itself) {
        ok = copy_kind(details, detail_table, from, to, lists ? TABLE_WSSCRD : -1, kDetailKey);
        for (int kind = 0; ok && kind < 3; ++kind)
            ok = copy_kind(lines[kind], targets[kind], from, to, lists && kind == WS_KIND_M ? TABLE_WSSCRX : -1,
                           kLineKey);
    }
    // Test hook (tests only): a non-empty ORDFEED_TEST_KILL_IN_ROUTE_COPY
    // kills the process with every row copied and nothing kept yet.
    if (const char *at = std::getenv("ORDFEED_TEST_KILL_IN_ROUTE_COPY"); ok && at && *at) raise(SIGKILL);
    if (!tx.end(ok)) return 0;
    FileUnlock(header_table, 2);
    WsrouthRecKey1(k, SplitItemKey(to.c_str()).warehouse, fieldtext::trimmed(SplitItemKey(to.c_str()).product).c_str());
    WsrouthRec again;
    if (FileReadRow(header_table, 2, 'D', 1, k, 1, again) && header) std::memcpy(header, &again, sizeof again);
    if (exists) *exists = 1;
    return 1;
}

}  // extern "C"
