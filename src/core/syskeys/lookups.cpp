// Small lookups on ledger and list rows: whether a list has rows and whether
// this run can hold its first row alone, the read filters of a range and the
// walk over a table's extension groups, totals
// of an account's invoices and credit notes, the short codes of a document's
// analysis, the latest version of a purchase register row and an option of
// an invoice's document group.
#include "general.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "cerecs.h"
#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filelock.h"
#include "filex.h"
#include "korel.h"
#include "nlrecs.h"
#include "plrecs.h"
#include "runstate.h"
#include "slrecs.h"
#include "tables.h"
#include "typedrow.h"

namespace {

// A row of the caller's list table: any table whose key is the 3-character
// code its rows begin with, read to the length of the widest of them.
struct ListRow {
    char code[3];
    char rest[147];
};

struct FirstRowRead {
    int handle;
    const char *code;
    int lock;
    ListRow *row;
};

// The first row at or after the list's code: the row with the code itself
// as key, else the next one.
int read_first(void *context)
{
    auto *r = static_cast<FirstRowRead *>(context);
    char key[DBI_KEY_SIZE] = {};
    fieldtext::pad(key, r->code, sizeof r->row->code);
    const int found = dbi_read(r->handle, DBI_READ_D, key, 1, r->lock, r->row, sizeof *r->row);
    if (found != MISSING) return found;
    return dbi_read(r->handle, DBI_READ_N, key, 1, r->lock, r->row, sizeof *r->row);
}

bool same_list(const ListRow &row, const char *code)
{
    return fieldtext::same_padded(row.code, code, sizeof row.code);
}

} // namespace

extern "C" {

int ListHasRows(const char *code, int handle)
{
    ListRow row = {};
    FirstRowRead read = {handle, code, 0, &row};
    return read_first(&read) >= 0 && same_list(row, code) ? -1 : 0;
}

int CheckListExclusive(const char *code, int handle, int fatal)
{
    ListRow row = {};
    // A row held elsewhere is the answer itself: no wait.
    LockWait wait = {-1, code, LOCK_GIVE_UP, nullptr, nullptr, nullptr};
    FirstRowRead read = {handle, code, 1, &row};
    const bool got = FileWaitForRow(&wait, read_first, &read) >= 0;
    if (got && same_list(row, code)) return -1;
    // The read may have reached and locked the first row of another list;
    // that row is not this check's to keep.
    dbi_unlock(handle, 0);
    if (fatal) {
        printlog(fmsg("not_exclusive", code, 0));
        aborterr(fmsg("list_not_locked", 0));
    }
    fpopmsg("not_exclusive", code);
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

namespace {

// The purchase register history's extension groups as read with it.
constexpr int kRegisterX = 983;
// The version character of a register key: its own column of the history key.
constexpr size_t kVersionChar = offsetof(PlreghstRec, version);

// The first row at or after a key on index 1 (its first part the code whose
// rows are walked, the rest blank), the exact key included.
template <class Rec>
int read_first_of(int handle, char *key, Rec &row)
{
    const int found = dbi_read(handle, DBI_READ_D, key, 1, 0, &row, sizeof row);
    if (found != MISSING) return found;
    return dbi_read(handle, DBI_READ_N, key, 1, 0, &row, sizeof row);
}

template <class Rec>
int read_next_of(int handle, Rec &row)
{
    char key[DBI_KEY_SIZE] = {};
    return dbi_read(handle, DBI_READ_N, key, 1, 0, &row, sizeof row);
}

int read_register(char *key, void *record, void *xstruct, int handle)
{
    SelectExtensions(TABLE_PLREGHST, TABLE_PLREGHSG);
    SelectExtensions(TABLE_PLREGHST, TABLE_PLREGHSE);
    return FileReadX(TABLE_PLREGHST, 0, handle, 'D', 1, key, 0, record, xstruct, 0, sizeof(PlreghstRec), kRegisterX);
}

template <class Rec>
int read_row(int table, const char *key, Rec *row)
{
    char buffer[FILE_KEY_LEN + 1];
    std::snprintf(buffer, sizeof buffer, "%s", key);
    return FileReadRow(table, 1, 'D', 1, buffer, 0, *row);
}

// The document group of an invoice's extension row of its ledger; false
// when it has none.
template <class Rec>
bool invoice_group_of(int table, const char *invoice_key, char *group, size_t size)
{
    Rec invoice = {};
    if (!read_row(table, invoice_key, &invoice)) return false;
    fieldtext::copy(group, size, invoice.doc_group, sizeof invoice.doc_group);
    return true;
}

bool invoice_group(bool sales, const char *invoice_key, char *group, size_t size)
{
    return sales ? invoice_group_of<SlinvxRec>(TABLE_SLINVX, invoice_key, group, size)
                 : invoice_group_of<PlinvxRec>(TABLE_PLINVX, invoice_key, group, size);
}

} // namespace

extern "C" {

void SumInvoicesAndCredits(const char *account, int handle, double *invoices, double *credits, int decimals)
{
    SlitemRec row = {};
    char key[DBI_KEY_SIZE] = {};
    SlitemRecKey1(key, account, "");
    for (int got = read_first_of(handle, key, row);
         got >= 0 && fieldtext::same_padded(row.account, account, sizeof row.account); got = read_next_of(handle, row)) {
        if (row.status[0] == 'C') continue;
        const double value = voskround(row.value, decimals);
        if (std::strncmp(row.doc_type, "INV", 3) == 0) *invoices += value;
        else if (std::strncmp(row.doc_type, "CRN", 3) == 0) *credits += value;
    }
}

int IsGroupShortCode(const char *context, const char *code, int flag)
{
    (void)context;
    (void)code;
    (void)flag;
    return 0;
}

int CheckAnalysisShortCodes(int handle, const char *context, const char *document, int messages)
{
    NlcodeRec row = {};
    char key[DBI_KEY_SIZE] = {};
    NlcodeRecKey1(key, document, "");
    for (int got = read_first_of(handle, key, row);
         got >= 0 && fieldtext::same_padded(row.short_code, document, sizeof row.short_code);
         got = read_next_of(handle, row)) {
        const char *codes[] = {row.account_0, row.account_1, row.account_2, row.account_3, row.account_4,
                               row.account_5, row.account_6, row.account_7, row.account_8, row.account_9};
        for (const char *account : codes) {
            char code[sizeof row.account_0 + 1];
            std::snprintf(code, sizeof code, "%.*s", int(sizeof row.account_0), account);
            if (fieldtext::blank(code) || !IsGroupShortCode(context, code, 0)) continue;
            if (messages) fpopmsg("short_is_g", document);
            return -1;
        }
    }
    return 0;
}

int PlRegisterLatestVersion(const char *key, void *record, void *xstruct, int handle)
{
    // The version character stands in its place of a key at least that long.
    char versioned[FILE_KEY_LEN + 1];
    std::snprintf(versioned, sizeof versioned, "%-*s", int(kVersionChar + 1), key ? key : "");
    versioned[kVersionChar] = '0';
    if (!read_register(versioned, record, xstruct, handle)) {
        char plain[FILE_KEY_LEN + 1];
        std::snprintf(plain, sizeof plain, "%s", key ? key : "");
        return read_register(plain, record, xstruct, handle) ? 1 : 0;
    }
    // The highest character is the last version there can be: the walk stops
    // there rather than wrap round to the lowest.
    const unsigned char highest = (unsigned char)HighChar(1)[0];
    unsigned char last = '0';
    while (last < highest) {
        versioned[kVersionChar] = char(last + 1);
        if (!read_register(versioned, record, xstruct, handle)) break;
        ++last;
    }
    versioned[kVersionChar] = char(last);
    read_register(versioned, record, xstruct, handle);
    return last == highest ? 2 : 1;
}

int IsInvoiceGroupOptionOn(const char *ledger, const char *invoice_key, int option)
{
    const bool sales = ledger && std::strncmp(ledger, "SL", 2) == 0;
    const char *doc_type = sales ? "007" : "008";

    char key[FILE_KEY_LEN + 1], group[sizeof(SlinvxRec::doc_group) + 1];
    if (!invoice_group(sales, invoice_key ? invoice_key : "", group, sizeof group)) return -1;
    CedglkRec link = {};
    if (!read_row(TABLE_CEDGLK, CedglkRecKey1(key, doc_type, group), &link)) return -1;
    char code[sizeof link.group_code + 1], number[8];
    fieldtext::copy(code, link.group_code, sizeof link.group_code);
    std::snprintf(number, sizeof number, "%02d", option);
    CedgdRec detail = {};
    if (!read_row(TABLE_CEDGD, CedgdRecKey1(key, doc_type, code, number), &detail)) return 0;
    return detail.option_flag[0] == 'y' ? 1 : 0;
}

} // extern "C"

namespace {

// The walk over one table's extension groups.
struct ExtensionWalk {
    int table = -1;
    int group = 0;
};

ExtensionWalk g_extension_walk;

void forget_extension_walk() { g_extension_walk = ExtensionWalk{}; }

[[maybe_unused]] const int kExtensionWalkKept = RegisterRunState(forget_extension_walk);

} // namespace

extern "C" {

int NextExtensionTable(char mode, int table)
{
    if (mode != 'F' && mode != 'N') return -1;
    ExtensionWalk &walk = g_extension_walk;
    if (mode == 'F' || table != walk.table) {
        walk = ExtensionWalk{};
        if (!DBIsTablefd(FileHandle(table, 1)) || ExtensionFileCount(table) <= 0) return -1;
        walk.table = table;
    }
    const FXContext *fx = FXContextIfAny(walk.table);
    if (!fx || walk.group >= fx->ngroups) return -1;
    const FXGroup &group = fx->groups[walk.group++];
    return group.present && !group.special ? group.table : 0;
}

} // extern "C"
