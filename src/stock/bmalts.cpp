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

#include "dbihdr.h"
#include "fieldtext.h"
#include "filea.h"
#include "korel.h"
#include "runstate.h"
#include "scopes.h"
#include "tables.h"
#include "typedrow.h"

namespace {

using fieldtext::trimmed;

constexpr int kItem = 22;
constexpr int kOperationKey = 26;   // route, number, character

std::string item_text(const char *item)
{
    std::string s(item ? item : "", item ? strnlen(item, kItem) : 0);
    s.append(kItem - s.size(), ' ');
    return s;
}

int day_of(const char *text, bool blank_is_open)
{
    const std::string t = trimmed(text);
    if (t.empty()) return blank_is_open ? 999999 : 0;
    return std::atoi(t.c_str());
}

template <class Xref>
std::string row_item(const Xref &row)
{
    return std::string(row.item, sizeof row.item);
}

template <class Header, class Xref>
bool read_header(int table, const Xref &row, Header &header)
{
    char key[FILE_KEY_LEN + 1];
    const std::string variant(row.variant, sizeof row.variant);
    if constexpr (std::is_same_v<Header, BmalthRec>) BmalthRecKey1(key, variant.c_str(), trimmed(row.alt_name).c_str());
    else WsaltrhRecKey1(key, variant.c_str(), trimmed(row.alt_name).c_str());
    return FileReadRow(table, 3, 'D', 1, key, 0, header);
}

template <class Header, class Xref>
int for_date(int xref_table, int header_table, const char *item, Header *header, Xref *out, int day)
{
    const std::string wanted = item_text(item);
    char key[FILE_KEY_LEN + 1];
    fieldtext::copy(key, sizeof key, (wanted + "      ").c_str());
    FileFindKey(xref_table, 3, 'D', 2, key);
    Xref row;
    while (FileReadRow(xref_table, 3, 'N', 2, key, 0, row) && row_item(row) == wanted) {
        if (row.active[0] == 'N' || row.active[0] == 'n') continue;
        const int start = day_of(row.start_date, false), end = day_of(row.end_date, true);
        const bool qualifies = day == 0 || (start != 999999 && day >= start && day <= end);
        if (!qualifies) continue;
        Header h;
        if (!read_header(header_table, row, h)) continue;
        if (header) *header = h;
        if (out) *out = row;
        return 1;
    }
    return 0;
}

template <class Header, class Xref>
int nth(int xref_table, int header_table, const char *item, Header *header, Xref *out, int count)
{
    const std::string wanted = item_text(item);
    char key[FILE_KEY_LEN + 1];
    fieldtext::copy(key, sizeof key, (wanted + BM_ALT_PLAIN).c_str());
    Xref row;
    int read = 0;
    for (char mode = 'D'; read < count && FileReadRow(xref_table, 3, mode, 2, key, 0, row); mode = 'N') {
        if (row_item(row) != wanted || trimmed(row.start_date) != BM_ALT_PLAIN) break;
        ++read;
    }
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
[[maybe_unused]] const int kRegistered = RegisterRunState(forget);

std::string operation_prefix(const char *key)
{
    std::string s(key ? key : "", key ? strnlen(key, kOperationKey) : 0);
    s.append(kOperationKey - s.size(), ' ');
    return s;
}

}  // namespace

extern "C" {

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

void WsRenumberStart(void) { g_moves.clear(); }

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
    for (const auto &[from, to] : g_moves) {
        char key[FILE_KEY_LEN + 1];
        WsscrdRecKey1(key, from.c_str());
        WsscrdRec row;
        bool found = FileReadRow(TABLE_WSSCRD, 2, 'D', 1, key, 1, row);
        for (;;) {
            if (!found) {
                WsscrdRecKey1(key, from.c_str());
                found = FileReadRow(TABLE_WSSCRD, 2, 'N', 1, key, 1, row) &&
                        std::strncmp(row.list_key, from.c_str(), kOperationKey) == 0;
                if (!found) {
                    if (*Geterrcode() == LOCKED) return 0;
                    FileUnlock(TABLE_WSSCRD, 2);
                    break;
                }
            }
            if (!FileErase(TABLE_WSSCRD, 2)) return 0;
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
    return tx.end(true) ? -1 : 0;
}

void WsRenumberEnd(void) { g_moves.clear(); }

}
