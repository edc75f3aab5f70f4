// The journal posting's work tables: its own table of the expense group and
// project sequence number the check took for each project line, read back by
// the project postings of the same journal; and the three tables in which it
// assembles the inter-company pages of a journal before they join it.
#include "nljwork.h"

#include <cstdio>
#include <cstddef>
#include <cstring>
#include <string>

#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "journalpage.h"
#include "korel.h"
#include "predicates.h"
#include "runstate.h"
#include "xstructs.h"
#include "syskeys.h"

namespace {

// Both the table's key length and the cut Put makes to the page key before looking it up; the two
// have to agree or an existing row would not be found.
constexpr int kKeyLength = 14;
constexpr int kPageKeyLength = NLJRN_M_KEY1_LEN;
std::string g_name;
// Negative while no table is open: NlJournalWorkTable then makes one, and NlJournalWorkLineCodes
// then finds nothing.
int g_handle = -1;

// The company's work directory (WORKDD, under the company when it is not a
// full path).
std::string work_dir()
{
    std::string dir = fieldtext::trimmed(GetSysKey("WORKDD", "00"));
    // Callers put the file name straight after this text, so the setting itself has to end in a
    // slash: "tmp/" becomes the working directory, "/tmp/" and then the name.
    if (dir.empty() || dir[0] != '/') dir = std::string(Get_wdname()) + "/" + dir;
    return dir;
}

// Resets both name and handle, so a second call does nothing.
void drop()
{
    if (g_handle >= 0) dbi_close(g_handle, 0);
    if (!g_name.empty()) dbi_drop(g_name.c_str(), 0, 1);
    g_name.clear();
    g_handle = -1;
}

// ---- the inter-company pages' tables ----

// The three names of one run of the posting and the second extension
// table's handle, which callers do not hold.
std::string g_base_name, g_ext1_name, g_ext2_name;
// Negative when the second extension is not in use or not open; writing and reading then pass over
// it.
int g_ext2_handle = -1;

// Splits NljrnX at journal_type: the bytes before it go to the first extension table, the rest to
// the second. The assertions below make the two parts cover the structure exactly, so the copies
// in Write and ReadNext neither overlap nor leave a gap.
constexpr size_t kExt1Part = offsetof(NljrnX, journal_type);
static_assert(sizeof(NlJournalWorkExt1Row::ext) == kExt1Part, "first extension row");
static_assert(sizeof(NlJournalWorkExt2Row::ext) == sizeof(NljrnX) - kExt1Part, "second extension row");

// The document and project link columns, and the second references, are
// only kept while their extension files are.
bool second_extension_in_use()
{
    return IsNlDa1169InUse() || IsNlPrDa1170InUse() || IsDa0838OrDa0789Flag();
}

bool create_table(const std::string &name, int row_length, int key_length = kPageKeyLength)
{
    return dbi_create(name.c_str(), 0, row_length, -1, 0, 0, key_length, 0, 0) >= 0;
}

int open_table(const std::string &name)
{
    int handle = -1;
    if (AOpen(name.c_str(), nullptr, DBI_MODE_UPDATE, 0, &handle, 0, 0) < 0) return -1;
    return handle;
}

// Takes the handle by reference and sets it to -1, so closing it again has no effect.
void close_handle(int &handle)
{
    if (handle >= 0) dbi_close(handle, 0);
    handle = -1;
}

// Closes only the handle kept here. The base and first extension handles are the callers', so
// NlJournalWorkClose comes before NlJournalWorkDrop, as in the failure path of
// NlJournalWorkCreate.
void drop_pages()
{
    close_handle(g_ext2_handle);
    for (std::string *name : {&g_base_name, &g_ext1_name, &g_ext2_name}) {
        if (!name->empty()) dbi_drop(name->c_str(), 0, 1);
        name->clear();
    }
}

// A key as the tables hold it: the journal's page key.
void table_key(char *key, const char *from) { NljrnRecKey1(key, from ? from : ""); }

// Where the next read starts: the key Find was given, or after the last
// row read.
std::string g_from;
// True only between Find and the next read, which may then return the row at g_from itself;
// otherwise reading goes on after g_from.
bool g_positioned = false;

void forget()
{
    drop();
    drop_pages();
    g_positioned = false;
}
const int registered = RegisterRunState(forget);

int create()
{
    g_name = fieldtext::printed("%snj%d.t", work_dir().c_str(), uniqueno());
    // Keyed by the page key's fourteen characters.
    if (!create_table(g_name, (int)sizeof(NlJournalWorkRow), kKeyLength) || (g_handle = open_table(g_name)) < 0) {
        // Logged before drop(), which clears the name the message needs and sets the handle to the
        // -1 returned below.
        printlog(fmsg("nl_work_table_error", g_name.c_str(), 0));
        drop();
    }
    return g_handle;
}

}  // namespace

extern "C" {

// Mode 'D' drops the table and returns -1, 'C' replaces it with an empty one, and any other mode
// returns the open table or creates it.
int NlJournalWorkTable(int mode)
{
    (void)registered;
    if (mode == 'D' || mode == 'C') drop();
    if (mode == 'D') return -1;
    return g_handle >= 0 ? g_handle : create();
}

int NlJournalWorkHandle(void) { return NlJournalWorkTable('R'); }
int NlJournalWorkRecreate(void) { return NlJournalWorkTable('C'); }

// Keeps one row for a page key: a row already there is read first and then rewritten, otherwise a
// new one is added. Returns 1 when stored, 0 on failure.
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

// Finds a line by its number across the whole journal, counted from 1. Returns 1 only when the
// line has a sequence number.
int NlJournalWorkLineCodes(const char *journal, int line, char *expense_group, char *sequence)
{
    // Cleared first, so every return of 0 leaves both texts empty.
    expense_group[0] = sequence[0] = '\0';
    const NlJournalSlots range = NlJournalSlotRange();
    // Tests the handle directly instead of calling NlJournalWorkHandle, so that a look-up does not
    // create an empty table.
    if (line < 1 || g_handle < 0) return 0;
    const int page = (line - 1) / range.count, slot = range.first + (line - 1) % range.count;
    char key[sizeof(NlJournalWorkRow::page_key)];
    if (NlJournalPageKey(key, journal, page) != 0) return 0;
    NlJournalWorkRow row;
    if (ARead(g_handle, ModeNumber('D'), key, 1, 0, &row, sizeof row) < 0) return 0;
    if (fieldtext::blank(row.slot[slot].sequence)) return 0;
    // Both output buffers must hold 11 bytes: ten characters and the terminator.
    std::snprintf(expense_group, 11, "%.10s", row.slot[slot].expense_group);
    std::snprintf(sequence, 11, "%.10s", row.slot[slot].sequence);
    return 1;
}

int NlJournalWorkCreate(int *base_handle, int *ext1_handle)
{
    (void)registered;
    *base_handle = *ext1_handle = -1;
    drop_pages();
    const std::string dir = work_dir();
    g_base_name = fieldtext::printed("%snlj%d.t", dir.c_str(), uniqueno());
    g_ext1_name = fieldtext::printed("%snljx1%d.t", dir.c_str(), uniqueno());
    // An empty name marks the second extension as unused for the rest of the run: it is then
    // neither created nor opened, and Open does not count it as a failure.
    if (second_extension_in_use()) g_ext2_name = fieldtext::printed("%snljx2%d.t", dir.c_str(), uniqueno());
    const bool made = create_table(g_base_name, (int)sizeof(NlJournalPage)) &&
                      create_table(g_ext1_name, (int)sizeof(NlJournalWorkExt1Row)) &&
                      (g_ext2_name.empty() || create_table(g_ext2_name, (int)sizeof(NlJournalWorkExt2Row)));
    if (made && NlJournalWorkOpen(base_handle, ext1_handle)) return 1;
    printlog(fmsg("nl_work_table_error", g_base_name.c_str(), 0));
    // Some of the tables may be open by now; Close skips negative handles, so it serves for a
    // partly opened set before the tables are dropped.
    NlJournalWorkClose(*base_handle, *ext1_handle);
    NlJournalWorkDrop();
    *base_handle = *ext1_handle = -1;
    return 0;
}

int NlJournalWorkOpen(int *base_handle, int *ext1_handle)
{
    *base_handle = open_table(g_base_name);
    *ext1_handle = open_table(g_ext1_name);
    // A handle left from an earlier Open would otherwise be overwritten and stay open.
    close_handle(g_ext2_handle);
    if (!g_ext2_name.empty()) g_ext2_handle = open_table(g_ext2_name);
    g_positioned = false;
    return *base_handle >= 0 && *ext1_handle >= 0 && (g_ext2_name.empty() || g_ext2_handle >= 0) ? 1 : 0;
}

int NlJournalWorkWrite(int base_handle, int ext1_handle, const NlJournalPage *page, const NljrnX *ext)
{
    const char *bytes = reinterpret_cast<const char *>(ext);
    NlJournalWorkExt1Row first;
    std::memset(&first, 0, sizeof first);
    table_key(first.journal_no, page->head.journal_key);
    std::memcpy(first.ext, bytes, sizeof first.ext);
    // The page is copied because its key is put into the tables' form first; the extension rows
    // carry the same key, by which ReadNext joins them again.
    NlJournalPage row = *page;
    table_key(row.head.journal_key, page->head.journal_key);
    if (AWrite(base_handle, &row, sizeof row, 0) < 0 || AWrite(ext1_handle, &first, sizeof first, 0) < 0) return 0;
    if (g_ext2_handle < 0) return 1;
    NlJournalWorkExt2Row second;
    std::memset(&second, 0, sizeof second);
    table_key(second.journal_no, page->head.journal_key);
    std::memcpy(second.ext, bytes + kExt1Part, sizeof second.ext);
    return AWrite(g_ext2_handle, &second, sizeof second, 0) >= 0 ? 1 : 0;
}

// Reads nothing; it only sets where NlJournalWorkReadNext starts. A null key counts as an empty
// one.
void NlJournalWorkFind(int base_handle, int ext1_handle, const char *key)
{
    (void)base_handle;
    (void)ext1_handle;
    char k[kPageKeyLength + 1];
    table_key(k, key);
    g_from = k;
    g_positioned = true;
}

int NlJournalWorkReadNext(int base_handle, int ext1_handle, NlJournalPage *page, NljrnX *ext)
{
    char key[DBI_KEY_SIZE + 1];
    std::snprintf(key, sizeof key, "%s", g_from.c_str());
    int found;
    if (g_positioned) {
        // The first read after Find takes the row at the key, or the next one when there is none:
        // with rows A and C, Find on B returns C, and the call after that returns 0.
        found = ARead(base_handle, ModeNumber('D'), key, 1, 0, page, sizeof *page);
        if (found < 0) found = ARead(base_handle, ModeNumber('N'), key, 1, 0, page, sizeof *page);
    } else {
        found = ARead(base_handle, ModeNumber('N'), key, 1, 0, page, sizeof *page);
    }
    g_positioned = false;
    if (found < 0) return 0;
    table_key(key, page->head.journal_key);
    g_from = key;
    // Cleared so that a page without an extension row gets zeros, not the values of the page read
    // before.
    std::memset(ext, 0, sizeof *ext);
    char *bytes = reinterpret_cast<char *>(ext);
    NlJournalWorkExt1Row first;
    if (ARead(ext1_handle, ModeNumber('D'), key, 1, 0, &first, sizeof first) >= 0)
        std::memcpy(bytes, first.ext, sizeof first.ext);
    NlJournalWorkExt2Row second;
    if (g_ext2_handle >= 0 && ARead(g_ext2_handle, ModeNumber('D'), key, 1, 0, &second, sizeof second) >= 0)
        std::memcpy(bytes + kExt1Part, second.ext, sizeof second.ext);
    return 1;
}

void NlJournalWorkClose(int base_handle, int ext1_handle)
{
    if (base_handle >= 0) dbi_close(base_handle, 0);
    if (ext1_handle >= 0) dbi_close(ext1_handle, 0);
    close_handle(g_ext2_handle);
}

void NlJournalWorkDrop(void) { drop_pages(); }

// Mode 1 takes over the caller's names, null as empty; mode 2 copies the current ones into buffers
// of NL_JOURNAL_WORK_NAME bytes. The second extension's name is not passed either way.
void NlJournalWorkNames(int mode, char *base_name, char *ext1_name)
{
    if (mode == 1) {
        g_base_name = base_name ? base_name : "";
        g_ext1_name = ext1_name ? ext1_name : "";
        return;
    }
    if (mode != 2) return;
    if (base_name) std::snprintf(base_name, NL_JOURNAL_WORK_NAME, "%s", g_base_name.c_str());
    if (ext1_name) std::snprintf(ext1_name, NL_JOURNAL_WORK_NAME, "%s", g_ext1_name.c_str());
}

}  // extern "C"
