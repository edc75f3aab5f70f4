// Resource-ledger set-up checks. A code is only known to be free when every
// table that may hold it was searched: for the kinds whose fields in the
// timesheets, resources, types and rates are not known here, a use in the
// integration details is a true answer, but its absence is not.
#include "rlchecks.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "fieldtext.h"
#include "filea.h"
#include "korel.h"
#include "cwin.h"
#include "commitupcalls.h"
#include "levelcodes.h"
#include "rlrecs.h"
#include "scopes.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"

namespace {

constexpr int kSlot = 3;            // enquiry
constexpr size_t kValueWidth = 20;  // each value of an integration detail's key
constexpr long kCounterLast = 2147483647L;

// The tables a kind's code may be held in besides the integration details,
// by their name messages; none for a kind the checks do not know.
std::string unsearchable_tables(int kind)
{
    if (kind != 3 && kind != 5 && kind != 6 && kind != 8) return "";
    std::string names;
    const auto add = [&names](const char *id) {
        if (!names.empty()) names += ", ";
        names += fmsg(id, (const char *)nullptr);
    };
    add("rlth_filename");
    if (kind != 6) add("rltd_filename");
    add("rlrs_filename");
    if (kind != 5) add("rlrt_filename");
    if (kind == 6 || kind == 8) add("rlrr_filename");
    return names;
}

struct ProgressPopup {
    explicit ProgressPopup(const char *table_message)
    {
        const std::string name = fmsg(table_message, (const char *)nullptr);
        popup("progress", name.c_str());
    }
    ~ProgressPopup() { popdown(); }
};

// Whether a detail whose key begins with prefix satisfies hit (given the
// key padded to its width: a row may hold it without its trailing blanks).
// A key shorter than the index's is padded with blanks, so the row it names
// exactly is read directly before those that follow it.
template <typename Hit>
bool any_detail(const std::string &prefix, Hit &&hit)
{
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%s", prefix.c_str());
    RlidRec row;
    std::memset(&row, 0, sizeof row);
    bool have = FileReadRow(TABLE_RLID, kSlot, 'D', 1, key, 0, row) != 0 ||
                FileReadRow(TABLE_RLID, kSlot, 'N', 1, key, 0, row) != 0;
    for (; have; have = FileReadRow(TABLE_RLID, kSlot, 'N', 1, key, 0, row) != 0) {
        const std::string detail = fieldtext::printed("%-45.45s", row.rlidkey_string);
        if (detail.compare(0, prefix.size(), prefix) != 0) break;
        if (hit(detail)) return true;
    }
    return false;
}

// Whether the group's details hold the code at the level the kind takes.
// The first value of a level is the one whose digit comes first in the
// joined codes; a level may hold a second value, so the first value's details
// are read by their leading part, not by a key with a blank second value.
bool group_uses(const RligRec &group, const std::string &code, int kind)
{
    char levels[RL_LEVEL_CODES + 1];
    JoinLevelCodes(&group, levels);
    const char digit = levels[kind - 1];
    if (digit < '1' || digit > '9') return false;
    const std::string group_level = fieldtext::printed("%-4.4s%c", group.group_code, digit);
    if (std::memchr(levels, digit, size_t(kind - 1)))
        return any_detail(group_level, [&code](const std::string &detail) {
            return detail.compare(5 + kValueWidth, kValueWidth, code) == 0;
        });
    return any_detail(group_level + code, [](const std::string &) { return true; });
}

// The first integration group whose details use the code, shown; false when
// none does.
bool integration_use(const char *code, int kind)
{
    if (kind < 1 || kind > RL_LEVEL_CODES) return false;
    // A code wider than a detail's value cannot be held in one.
    if (fieldtext::trimmed(code).size() > kValueWidth) return false;
    const std::string padded = fieldtext::printed("%-20.20s", code);
    ProgressPopup progress("rlid_filename");
    char key[FILE_KEY_LEN + 1] = "";
    RligRec group;
    std::memset(&group, 0, sizeof group);
    for (char mode = 'F'; FileReadRow(TABLE_RLIG, kSlot, mode, 1, key, 0, group); mode = 'N') {
        if (!group_uses(group, padded, kind)) continue;
        const std::string table = fmsg("rlid_filename", (const char *)nullptr);
        const std::string group_key = fieldtext::trimmed(group.group_code);
        fpopmsg("code_exists", table.c_str(), group_key.c_str());
        return true;
    }
    return false;
}

// The first or last day of a calendar period; 0 when it is not on file or
// its day is no date.
int period_day(const char *calendar, const char *period, bool last)
{
    if (fieldtext::trimmed(calendar).size() > 10 || fieldtext::trimmed(period).size() > 5) return 0;
    char key[FILE_KEY_LEN + 1];
    RlclRecKey1(key, calendar, period);
    RlclRec row;
    std::memset(&row, 0, sizeof row);
    if (!FileReadRow(TABLE_RLCL, kSlot, 'D', 1, key, 0, row)) return 0;
    const int day = datchk(last ? row.to_date : row.from_date);
    return day > 0 ? day : 0;
}

bool range_holds(const char *calendar, int day, const RlPeriodRange &r)
{
    if (!fieldtext::blank(r.from_period)) {
        const int first = period_day(calendar, r.from_period, false);
        if (first == 0 || first > day) return false;
    }
    if (!fieldtext::blank(r.to_period)) {
        const int last = period_day(calendar, r.to_period, true);
        if (last == 0 || last < day) return false;
    }
    return true;
}

}  // namespace

extern "C" {

int RlCodeDeletable(const char *code, int kind)
{
    if (!IsSysKeyYes("RLCHECKDEL", "00")) return 1;
    return RlCodeInUse(code, kind) == RL_CODE_UNUSED ? 1 : 0;
}

int RlCodeInUse(const char *code, int kind)
{
    AppContextScope context("rl", "check_deletion");
    if (integration_use(code ? code : "", kind)) return RL_CODE_USED;
    const std::string unsearched = unsearchable_tables(kind);
    if (unsearched.empty()) return RL_CODE_UNUSED;
    fpopmsg("cannot_check", unsearched.c_str());
    return RL_CODE_UNCHECKABLE;
}

int RlDateInCalendarRanges(const char *calendar, int day, const RlPeriodRange ranges[RL_CALENDAR_RANGES])
{
    bool any_set = false;
    for (int i = 0; i < RL_CALENDAR_RANGES; ++i) {
        const RlPeriodRange &r = ranges[i];
        if (fieldtext::blank(r.from_period) && fieldtext::blank(r.to_period)) continue;
        any_set = true;
        if (range_holds(calendar ? calendar : "", day, r)) return -1;
    }
    return any_set ? 0 : -1;
}

void RlAnalysisSlots(const char *const markers[RL_ANALYSIS_SLOTS], int *width1, int *width2, int *width3,
                     int *slot1, int *slot2, int *slot3)
{
    int *const widths[3] = {width1, width2, width3};
    int *const slots[3] = {slot1, slot2, slot3};
    for (int e = 0; e < 3; ++e) *widths[e] = *slots[e] = 0;
    for (int slot = 0; slot < RL_ANALYSIS_SLOTS; ++slot) {
        const char mark = markers[slot] ? markers[slot][0] : '\0';
        if (mark < '1' || mark > '3') continue;
        const int e = mark - '1';
        if (*widths[e] != 0) continue;
        *slots[e] = slot;
        *widths[e] = slot == 4 || slot == 6 ? 20 : 10;
    }
}

long RlCounterNext(long current)
{
    return current >= 1 && current < kCounterLast ? current + 1 : 1;
}

const char *RlCounterText(int reset)
{
    static long counter = 0;
    static char text[24];
    counter = reset ? 1 : RlCounterNext(counter);
    std::snprintf(text, sizeof text, "%ld", counter);
    return text;
}

}  // extern "C"
