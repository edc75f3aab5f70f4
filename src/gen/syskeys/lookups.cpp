// Checks of a list's rows on a handle the caller holds (whether the list has
// rows, whether this run can hold its first row alone) and the read filters
// of a range on such a handle.
#include "general.h"

#include <cstdio>
#include <cstring>

#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filelock.h"
#include "korel.h"

namespace {

constexpr int kListRow = 150;

struct FirstRowRead {
    int handle;
    const char *code;
    int lock;
    char *row;
};

// The first row at or after the list's code: the row with the code itself
// as key, else the next one.
int read_first(void *context)
{
    auto *r = static_cast<FirstRowRead *>(context);
    char key[DBI_KEY_SIZE] = {};
    std::snprintf(key, sizeof key, "%-3.3s", r->code ? r->code : "");
    const int found = dbi_read(r->handle, DBI_READ_D, key, 1, r->lock, r->row, kListRow);
    if (found != MISSING) return found;
    return dbi_read(r->handle, DBI_READ_N, key, 1, r->lock, r->row, kListRow);
}

bool same_list(const char *row, const char *code)
{
    char want[4];
    std::snprintf(want, sizeof want, "%-3.3s", code ? code : "");
    return std::strncmp(row, want, 3) == 0;
}

} // namespace

extern "C" {

int ListHasRows(const char *code, int handle)
{
    char row[kListRow] = {};
    FirstRowRead read = {handle, code, 0, row};
    return read_first(&read) >= 0 && same_list(row, code) ? -1 : 0;
}

int CheckListExclusive(const char *code, int handle, int fatal)
{
    char row[kListRow] = {};
    // A row held elsewhere is the answer itself: no wait.
    LockWait wait = {-1, code, LOCK_GIVE_UP, nullptr, nullptr, nullptr};
    FirstRowRead read = {handle, code, 1, row};
    const bool got = FileWaitForRow(&wait, read_first, &read) >= 0;
    if (got && same_list(row, code)) return -1;
    // The read may have reached and locked the first row of another list;
    // that row is not this check's to keep.
    dbi_unlock(handle, 0);
    if (fatal) {
        printlog(fmsg("not_exclusive", code, 0), nullptr);
        aborterr(fmsg("list_not_locked", 0));
    }
    fpopmsg("not_exclusive", code, (const char *)nullptr);
    return 0;
}

int SetReadFilters(int handle, int index, const char *from, const char *to)
{
    if (!fieldtext::blank(from)) dbi_deffltr(handle, index, DBI_FLT_GE, from);
    // A "to" of the highest characters bounds nothing.
    if (!fieldtext::blank(to) && std::strcmp(to, HighChar(int(std::strlen(to)))) != 0)
        dbi_deffltr(handle, index, DBI_FLT_LE, to);
    return 0;
}

} // extern "C"
