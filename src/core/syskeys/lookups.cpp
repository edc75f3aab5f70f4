// Small lookups on ledger and list rows: whether a list has rows and whether
// this run can hold its first row alone, the read filters of a range and the
// walk over a table's extension groups, totals
// of an account's invoices and credit notes, the short codes of a document's
// analysis, the latest version of a purchase register row and an option of
// an invoice's document group.
#include "general.h"

#include <algorithm>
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
#include "plrecs.h"
#include "runstate.h"
#include "slrecs.h"
#include "tables.h"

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

namespace {

// A ledger item row as far as the totals read it.
constexpr int kItemRow = 443, kAccountWidth = 8;
constexpr int kItemTypeAt = 52, kItemValueAt = 72, kItemStatusAt = 96;

// A document's analysis row: ten short codes after the key.
constexpr int kAnalysisRow = 340, kDocumentWidth = 10;
constexpr int kCodesAt = 40, kCodeSize = 18, kCodes = 10;

// The purchase register history and the groups it is read with.
constexpr int kRegisterRow = 1393, kRegisterX = 983, kVersionAt = 24;

// Invoice extension, document-group link and detail rows.
constexpr int kInvoiceGroupAt = 20, kLinkCodeAt = 6, kOptionFlagAt = 8;
constexpr size_t kInvoiceRow = std::max(sizeof(SlinvxRec), sizeof(PlinvxRec));

struct PrefixRead {
    int handle;
    const char *prefix;
    int width;
    char *row;
    int length;
};

// The first row whose key begins with the prefix, the exact key included.
int read_first_of(PrefixRead &r)
{
    char key[DBI_KEY_SIZE] = {};
    std::snprintf(key, sizeof key, "%-*.*s", r.width, r.width, r.prefix ? r.prefix : "");
    const int found = dbi_read(r.handle, DBI_READ_D, key, 1, 0, r.row, r.length);
    if (found != MISSING) return found;
    return dbi_read(r.handle, DBI_READ_N, key, 1, 0, r.row, r.length);
}

int read_next_of(PrefixRead &r)
{
    char key[DBI_KEY_SIZE] = {};
    return dbi_read(r.handle, DBI_READ_N, key, 1, 0, r.row, r.length);
}

bool row_has_prefix(const PrefixRead &r)
{
    char want[DBI_KEY_SIZE] = {};
    std::snprintf(want, sizeof want, "%-*.*s", r.width, r.width, r.prefix ? r.prefix : "");
    return std::strncmp(r.row, want, size_t(r.width)) == 0;
}

double item_value(const char *row)
{
    double value;
    std::memcpy(&value, row + kItemValueAt, sizeof value);
    return value;
}

int read_register(char *key, void *record, void *xstruct, int handle)
{
    SelectExtensions(TABLE_PLREGHST, TABLE_PLREGHSG);
    SelectExtensions(TABLE_PLREGHST, TABLE_PLREGHSE);
    return FileReadX(TABLE_PLREGHST, 0, handle, 'D', 1, key, 0, record, xstruct, 0, kRegisterRow, kRegisterX);
}

int read_row(int table, const char *key, void *row)
{
    char buffer[FILE_KEY_LEN + 1];
    std::snprintf(buffer, sizeof buffer, "%s", key);
    return FileRead(table, 1, 'D', 1, buffer, 0, row, 0);
}

} // namespace

extern "C" {

void SumInvoicesAndCredits(const char *account, int handle, double *invoices, double *credits, int decimals)
{
    char row[kItemRow] = {};
    PrefixRead read = {handle, account, kAccountWidth, row, kItemRow};
    for (int got = read_first_of(read); got >= 0 && row_has_prefix(read); got = read_next_of(read)) {
        if (row[kItemStatusAt] == 'C') continue;
        const double value = voskround(item_value(row), decimals);
        if (std::strncmp(row + kItemTypeAt, "INV", 3) == 0) *invoices += value;
        else if (std::strncmp(row + kItemTypeAt, "CRN", 3) == 0) *credits += value;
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
    char row[kAnalysisRow] = {};
    PrefixRead read = {handle, document, kDocumentWidth, row, kAnalysisRow};
    for (int got = read_first_of(read); got >= 0 && row_has_prefix(read); got = read_next_of(read)) {
        for (int i = 0; i < kCodes; ++i) {
            char code[kCodeSize + 1];
            std::snprintf(code, sizeof code, "%.*s", kCodeSize, row + kCodesAt + i * kCodeSize);
            if (fieldtext::blank(code) || !IsGroupShortCode(context, code, 0)) continue;
            if (messages) fpopmsg("short_is_g", document, (const char *)nullptr);
            return -1;
        }
    }
    return 0;
}

int PlRegisterLatestVersion(const char *key, void *record, void *xstruct, int handle)
{
    // The version character stands at the 25th place of a key at least that long.
    char versioned[FILE_KEY_LEN + 1];
    std::snprintf(versioned, sizeof versioned, "%-*s", kVersionAt + 1, key ? key : "");
    versioned[kVersionAt] = '0';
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
        versioned[kVersionAt] = char(last + 1);
        if (!read_register(versioned, record, xstruct, handle)) break;
        ++last;
    }
    versioned[kVersionAt] = char(last);
    read_register(versioned, record, xstruct, handle);
    return last == highest ? 2 : 1;
}

int IsInvoiceGroupOptionOn(const char *ledger, const char *invoice_key, int option)
{
    const bool sales = ledger && std::strncmp(ledger, "SL", 2) == 0;
    const int table = sales ? TABLE_SLINVX : TABLE_PLINVX;
    const char *doc_type = sales ? "007" : "008";

    char invoice[kInvoiceRow] = {};
    if (!read_row(table, invoice_key ? invoice_key : "", invoice)) return -1;
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%-3.3s%-2.2s", doc_type, invoice + kInvoiceGroupAt);
    char link[sizeof(CedglkRec)] = {};
    if (!read_row(TABLE_CEDGLK, key, link)) return -1;
    std::snprintf(key, sizeof key, "%-3.3s%-2.2s%02d", doc_type, link + kLinkCodeAt, option);
    char detail[sizeof(CedgdRec)] = {};
    if (!read_row(TABLE_CEDGD, key, detail)) return 0;
    return detail[kOptionFlagAt] == 'y' ? 1 : 0;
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
