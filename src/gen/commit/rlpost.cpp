// Resource-ledger helpers shared by the project and resource postings.
#include "rlpost.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "counters.h"
#include "fieldtext.h"
#include "filea.h"
#include "rlrecs.h"
#include "runstate.h"
#include "tables.h"

namespace {

// Builds journal line keys and answers two lookups from memory: the current sequence number and
// the decimals of the unit asked for last. Both answers live in file-level state until a reload of
// 1 asks afresh or forget_run_state, registered at start-up, clears them.
struct UnitAnswer {
    std::string code;
    int decimals = 2;
    bool known = false;
};
UnitAnswer g_unit;
std::string g_sequence;

void forget_run_state()
{
    g_unit = UnitAnswer();
    g_sequence.clear();
}
[[maybe_unused]] const int registered = RegisterRunState(forget_run_state);

}  // namespace

extern "C" {

void RlJournalLineKey(const char *journal, int page, int line, char *key)
{
    std::string text = fieldtext::printed("%-10.10s", journal ? journal : "");
    if (page > 0) text += fieldtext::printed("/%03d", page);
    text += fieldtext::printed("%04d", line);
    std::memcpy(key, text.c_str(), text.size() + 1);
}

// Needs 11 bytes in number, which is set empty on failure.
int RlNextSeqNumber(int reload, char *number)
{
    if (reload == 1 || g_sequence.empty()) {
        char next[11] = "";
        // A number that cannot be taken is an error, never a text in its place.
        if (!SysKeyIncrement("RLSEQNUM", next, 10)) {
            g_sequence.clear();
            number[0] = '\0';
            return 0;
        }
        g_sequence = next;
    }
    std::snprintf(number, 11, "%s", g_sequence.c_str());
    return 1;
}

int RlUnitDecimals(int reload, const char *unit_code)
{
    const std::string code = fieldtext::printed("%-10.10s", unit_code ? unit_code : "");
    if (reload != 1 && g_unit.known && g_unit.code == code) return g_unit.decimals;
    RlunRec unit;
    std::memset(&unit, 0, sizeof unit);
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%s", code.c_str());
    g_unit.code = code;
    g_unit.known = true;
    // An unknown unit is remembered as 2 decimals too.
    g_unit.decimals = FileRead(TABLE_RLUN, 3, 'D', 1, key, 0, &unit, 0) ? unit.decimals : 2;
    return g_unit.decimals;
}

}  // extern "C"
