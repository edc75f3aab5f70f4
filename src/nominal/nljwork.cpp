// The journal posting's work table: the expense group and project sequence
// number the posting's check took for each project line, read back by the
// project postings of the same journal.
#include "nljwork.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "journalpage.h"
#include "korel.h"
#include "runstate.h"
#include "syskeys.h"

namespace {

constexpr int kKeyLength = 14;
std::string g_name;
int g_handle = -1;

// The company's work directory (WORKDD, under the company when it is not a
// full path).
std::string work_dir()
{
    std::string dir = fieldtext::trimmed(GetSysKey("WORKDD", "00"));
    if (dir.empty() || dir[0] != '/') dir = std::string(Get_wdname()) + "/" + dir;
    return dir;
}

void drop()
{
    if (g_handle >= 0) dbi_close(g_handle, 0);
    if (!g_name.empty()) dbi_drop(g_name.c_str(), 0, 1);
    g_name.clear();
    g_handle = -1;
}

void forget() { drop(); }
const int registered = RegisterRunState(forget);

int create()
{
    g_name = fieldtext::printed("%snj%d.t", work_dir().c_str(), uniqueno());
    // Keyed by the page key's fourteen characters.
    if (dbi_create(g_name.c_str(), 0, (int)sizeof(NlJournalWorkRow), -1, 0, 0, kKeyLength, 0, 0) < 0 ||
        AOpen(g_name.c_str(), nullptr, DBI_MODE_UPDATE, 0, &g_handle, 0, 0) < 0 || g_handle < 0) {
        printlog(fmsg("nl_work_table_error", g_name.c_str(), 0));
        drop();
    }
    return g_handle;
}

}  // namespace

extern "C" {

int NlJournalWorkTable(int mode)
{
    (void)registered;
    if (mode == 'D' || mode == 'C') drop();
    if (mode == 'D') return -1;
    return g_handle >= 0 ? g_handle : create();
}

int NlJournalWorkHandle(void) { return NlJournalWorkTable('R'); }
int NlJournalWorkRecreate(void) { return NlJournalWorkTable('C'); }

int NlJournalWorkPut(const NlJournalWorkRow *row)
{
    const int handle = NlJournalWorkHandle();
    if (handle < 0) return 0;
    char key[sizeof row->page_key];
    std::snprintf(key, sizeof key, "%.*s", kKeyLength, row->page_key);
    NlJournalWorkRow old;
    if (ARead(handle, ModeNumber('D'), key, 1, 1, &old, sizeof old) >= 0)
        return ARewrite(handle, row, sizeof *row, 0) >= 0 ? 1 : 0;
    return AWrite(handle, row, sizeof *row, 0) >= 0 ? 1 : 0;
}

int NlJournalWorkLineCodes(const char *journal, int line, char *expense_group, char *sequence)
{
    expense_group[0] = sequence[0] = '\0';
    const NlJournalSlots range = NlJournalSlotRange();
    if (line < 1 || g_handle < 0) return 0;
    const int page = (line - 1) / range.count, slot = range.first + (line - 1) % range.count;
    char key[sizeof(NlJournalWorkRow::page_key)];
    if (NlJournalPageKey(key, journal, page) != 0) return 0;
    NlJournalWorkRow row;
    if (ARead(g_handle, ModeNumber('D'), key, 1, 0, &row, sizeof row) < 0) return 0;
    if (fieldtext::blank(row.slot[slot].sequence)) return 0;
    std::snprintf(expense_group, 11, "%.10s", row.slot[slot].expense_group);
    std::snprintf(sequence, 11, "%.10s", row.slot[slot].sequence);
    return 1;
}

}  // extern "C"
