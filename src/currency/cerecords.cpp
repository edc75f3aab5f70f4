// Currency records for the ledgers, in the old table's 112-byte layout from
// whichever generation of currency tables is in use; pick lists, the
// currency work table, other companies' currencies and the ledgers'
// currency settings.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cbbrowse.h"
#include "cerecords.h"
#include "company.h"
#include "currency.h"
#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filex.h"
#include "generic.h"
#include "korel.h"
#include "predicates.h"
#include "runstate.h"
#include "syskeys.h"
#include "sysrecs.h"
#include "tables.h"

namespace {

using fieldtext::blank;
using fieldtext::copy;
using fieldtext::printed;
using fieldtext::trimmed;

constexpr size_t kSysValueSize = 32;   // a system key's value and its terminator

// Filled on first use and kept until forget_run_state drops it, so a changed BASECURR is not seen
// before then.
ReadOncePerRun<std::string> g_base_currency;

const std::string &base_currency()
{
    return *g_base_currency.get([](std::string *v) { *v = trimmed(GetSysKey("BASECURR", "11")); });
}

// A shared handle of a table in the CEFILESDD directory and its path.
struct SharedHandle {
    // A handle of -1 means closed. The path is worked out only in that state and then reused while
    // the table stays open.
    const char *table;
    int handle = -1;
    std::string path;
};
SharedHandle g_currency_handle{"cencur.m", -1, {}}, g_rate_handle{"cerate.m", -1, {}};

// Applies the mode to one shared handle and returns the handle as it then stands. For
// CE_HANDLE_OPEN the value is the open mode passed to AOpen, and for CE_HANDLE_SET it is the
// handle to store. Any mode outside the three cases just reports the current handle.
int shared_handle(SharedHandle &h, int mode, int value)
{
    if (h.handle == -1) {
        const std::string dir = trimmed(GetSysKey("CEFILESDD", "11"));
        h.path = evalpath(dir.c_str(), h.table);
    }
    switch (mode) {
    case CE_HANDLE_OPEN:
        AOpen(h.path.c_str(), nullptr, value, 0, &h.handle, 0, 0);
        if (h.handle < 0) h.handle = -1;   // closed: the next call builds the path again
        break;
    case CE_HANDLE_CLOSE:
        if (h.handle >= 0) dbi_close(h.handle, 0);
        h.handle = -1;
        break;
    case CE_HANDLE_SET: h.handle = value; break;
    default: break;
    }
    return h.handle;
}

// Reads one old-layout row by key. The callers use index 2 for a currency and index 3 for a
// currency type, with keys padded by currency_key or type_key. A negative ARead result counts as
// not found.
bool read_by(int handle, int index, const std::string &key, CencurRow *record)
{
    char k[FILE_KEY_LEN + 1];
    std::snprintf(k, sizeof k, "%s", key.c_str());
    return ARead(handle, DBI_READ_D, k, index, 0, record, sizeof *record) >= 0;
}

bool read_table(int file, const std::string &key, void *row)
{
    char k[FILE_KEY_LEN + 1];
    std::snprintf(k, sizeof k, "%s", key.c_str());
    return FileRead(file, 1, 'D', 1, k, 0, row, 0) == 1;
}

// Keys are padded to ten characters: "GBP" becomes "GBP" and seven spaces, and a type "AB" becomes
// "AB" and eight spaces. The precision cuts longer codes, and a null pointer gives ten spaces.
std::string currency_key(const char *code) { return printed("%-3.3s%-7.7s", code ? code : "", ""); }
std::string type_key(const char *type) { return printed("%-2.2s%-8.8s", type ? type : "", ""); }

// ---- pick lists ----

const char *g_type_filter = "";

int frequency_in_filter(const char *row)
{
    const CecutypRec *t = reinterpret_cast<const CecutypRec *>(row);
    // The test for an empty frequency must come first, because strchr also finds the terminating
    // zero and would let such a row through any filter.
    return t->frequency[0] != '\0' && std::strchr(g_type_filter, t->frequency[0]) != nullptr;
}

// A row chosen with F9 is read again; one that is gone counts as leaving the list.
template <typename Row>
void confirm_choice(int file, const std::string &key, Row *row)
{
    // Keys other than 9 pass through untouched. When the second read fails, the function key
    // becomes 1, so a caller that tests for 9 afterwards sees no choice and copies no code out.
    if (*Getfnkey() != 9) return;
    SelectExtensions(file, -1);
    if (!read_table(file, key, row)) *Getfnkey() = *Getgotkey() = 1;
}

// Rows of the old table without a code of the kind listed (a type row in a
// list of currencies) are not offered.
int g_code_at = 0, g_code_width = 0;
// The browser hands this callback only the row, so old_table_select leaves the field's offset and
// width in the two globals before browsing. The explicit length matters because the field need not
// end in a zero byte.
int has_code(const char *row) { return !blank(std::string(row + g_code_at, static_cast<size_t>(g_code_width)).c_str()); }

// Browses the old table for either kind of code. The code_at argument is a byte offset into the
// row: 5 with width 3 for a currency, 8 with width 2 for a type. The result_size argument counts
// the terminator, so it is 4 or 3. Returns 1 with the code copied out and the row left in record;
// otherwise it clears the record and the function key and returns 0.
int old_table_select(int handle, char *code, int code_at, int width, CencurRow *record,
                     const std::string &start, int index, const char *caption, int result_size)
{
    std::memset(record, 0, sizeof *record);
    g_code_at = code_at;
    g_code_width = width;
    char *row = reinterpret_cast<char *>(record);
    brformat(1, "S", row + code_at, width, fmsg(caption, 0), nullptr);
    // Offset 8 marks a list of types, which has its own description field in the same row.
    brformat(2, "S", code_at == 8 ? record->type_description : record->description, 31, fmsg("description", 0),
             nullptr);
    // The index begins with the code: each code is offered once.
    BrSelrec(has_code, nullptr);
    BrNodupl(width);
    browse(2, handle, start.c_str(), 11, index, row, sizeof *record);
    if (*Getfnkey() == 9) {
        // A currency fills offsets 5 to 7 and the type starts at 8, so without the width the copy
        // could run on into the type.
        copy(code, static_cast<size_t>(result_size), std::string(row + code_at, static_cast<size_t>(width)).c_str());
        return 1;
    }
    std::memset(record, 0, sizeof *record);
    *Getfnkey() = 0;
    return 0;
}

// ---- the work table ----

int g_work_handle = -1;
// An empty name means there is no work table to drop.
std::string g_work_name;

// ---- other companies ----

template <typename Answer>
struct CompanyCache {
    // Starts true so that the empty company and code of a new cache are not taken for a stored
    // answer. Only the last question is remembered, so a different company or code replaces it.
    bool reload = true;
    std::string company, code;
    bool found = false;
    Answer record{};
    bool answers(const std::string &c, const std::string &k) const { return !reload && c == company && k == code; }
    // The cached answer, or a new one read by fill (a failure is remembered too).
    template <typename Fill>
    int answer(const std::string &c, const std::string &k, Answer *out, Fill fill)
    {
        if (!answers(c, k)) {
            found = fill(&record);
            reload = false;
            company = c;
            code = k;
        }
        // On a failure, fresh or remembered, the caller's record is left as it was and only the 0
        // result tells.
        if (found) *out = record;
        return found ? 1 : 0;
    }
};
// Kept apart so that looking up a type does not push out the currency last asked for, and the
// other way round.
CompanyCache<CencurRow> g_company_currency, g_company_type;

bool company_key(const char *company, const char *name, std::string *value)
{
    char text[32];
    if (!ReadCompanySysKey(company, name, text, 0)) return false;
    *value = text;
    return true;
}

// Another company's row: the new table by its code, or "cencur.m" on an index.
template <typename NewRow>
bool read_company_row(const std::string &company, int new_file, const std::string &new_key,
                      void (*convert)(CencurRow *, const NewRow *), int index, const std::string &old_key,
                      CencurRow *out)
{
    // Cleared first, so each early return for a table that will not open leaves a zeroed row.
    std::memset(out, 0, sizeof *out);
    if (IsDa0848Active()) {
        // The same 2 goes to the open, the read and the close, whereas read_table passes 1 for its
        // reads. All three must stay in step.
        if (FileOpenCompany(company.c_str(), new_file, 2, 0) < 0) return false;
        NewRow row;
        std::memset(&row, 0, sizeof row);
        char k[FILE_KEY_LEN + 1];
        std::snprintf(k, sizeof k, "%s", new_key.c_str());
        const bool found = FileRead(new_file, 2, 'D', 1, k, 0, &row, 0) == 1;
        // Closed before the result is tested, so a missing row does not leave the file open. The
        // conversion needs only the local copy.
        FileClose(new_file, 2);
        if (found) convert(out, &row);
        return found;
    }
    int handle = -1;
    if (AOpenCompany(company.c_str(), nullptr, "cencur.m", 0, &handle, 0, 0) < 0 || handle < 0) return false;
    const bool found = read_by(handle, index, old_key, out);
    dbi_close(handle, 0);
    // A failed read may have put something in the row, so it is wiped to match the result.
    if (!found) std::memset(out, 0, sizeof *out);
    return found;
}

// A read through the working company's "cencur.m", opened for it (with the
// old tables), into a local record copied out only when found.
template <typename Read>
int on_current_currency_table(CencurRow *record, Read read)
{
    CencurRow local;
    std::memset(&local, 0, sizeof local);
    int found = 0;
    if (IsDa0848Active()) {
        // There is no old table to open here. The -1 does no harm because the two functions called
        // through read ignore their handle when the new tables are active.
        found = read(-1, &local);
    } else {
        const std::string path = evalpath(trimmed(GetSysKey("CEFILESDD", "00")).c_str(), "cencur.m");
        int handle = -1;
        // This handle is opened and closed within the call and is separate from g_currency_handle,
        // so a caller's shared handle is not disturbed.
        AOpen(path.c_str(), nullptr, DBI_MODE_ENQUIRY, 0, &handle, 0, 0);
        if (handle >= 0) {
            found = read(handle, &local);
            dbi_close(handle, 0);
        }
    }
    if (found) *record = local;
    return found ? 1 : 0;
}

// Drops the base currency and marks both company caches for reloading, so the next lookups read
// the tables and keys again.
void forget_run_state()
{
    g_base_currency.forget();
    CompanyCurrencyReload();
}
// The variable exists only so that its initialiser registers the function when the program's
// static objects are set up.
[[maybe_unused]] const int kRunStateKept = RegisterRunState(forget_run_state);

// Each of the three output buffers must hold at least kSysValueSize, 32 bytes. All three values
// are read before any check; then the type is checked, then the base currency, and a bad one goes
// to aborterr. The year is not checked.
void read_ledger_defaults(int handle, const char *year_key, const char *type_key_name, char *year, char *type,
                          char *base)
{
    SysdirKeyText(handle, year_key, year, kSysValueSize);
    SysdirKeyText(handle, type_key_name, type, kSysValueSize);
    SysdirKeyText(handle, "BASECURR", base, kSysValueSize);
    if (!IsValidCurrencyType(type)) aborterr(fmsg("curr_type_invalid", 0));
    if (!IsValidCurrency(base)) aborterr(fmsg("base_curr_invalid", 0));
}

}  // namespace

extern "C" {

// Finds a currency's row, taking a blank code to mean the base currency. In that case the base
// code is written back into code, which must therefore be a writable buffer of at least four
// bytes. The handle matters only with the old table. When nothing is found the record is zeroed.
int CeBaseCurrencyRec(int handle, char *code, CencurRow *record)
{
    const std::string &base = base_currency();
    if (blank(code)) copy(code, 4, base.c_str());
    bool found;
    if (IsDa0848Active()) {
        CecucodRec row;
        std::memset(&row, 0, sizeof row);
        found = read_table(TABLE_CECUCOD, printed("%-3.3s", code), &row);
        if (found) {
            CeCurrencyFromCode(record, &row);
            // The default stands when CurrencyOperatorOf finds no row, since it then leaves its
            // output alone.
            char oper[2] = "*";
            CurrencyOperatorOf(code, oper);
            copy(record->currconv, oper);
        }
        Seterrcode(found ? NOERROR : MISSING);
    } else {
        found = read_by(handle, 2, currency_key(code), record);
    }
    if (!found) std::memset(record, 0, sizeof *record);
    return found ? 1 : 0;
}

// Looks for the code in second_currency by walking the table from its first row, so the cost grows
// with the table. The first match wins. Without one it returns 0 and does not touch oper, which
// must have room for two bytes.
int CurrencyOperatorOf(const char *code, char *oper)
{
    char key[FILE_KEY_LEN + 1] = "";
    CecuopRec row;
    // The first pass reads with 'F' and later ones with 'N'. The key buffer lives outside the loop
    // so that it carries over from one read to the next.
    for (char mode = 'F'; FileRead(TABLE_CECUOP, 1, mode, 1, key, 0, &row, 0) == 1; mode = 'N') {
        if (_scomp(row.second_currency, code) == 0) {
            copy(oper, 2, row.currconv);
            return 1;
        }
    }
    return 0;
}

// Unlike a currency code, a blank type has no default: the record is cleared and 0 returned before
// any read.
int CeCurrencyTypeRec(int handle, const char *type, CencurRow *record)
{
    std::memset(record, 0, sizeof *record);
    if (blank(type)) return 0;
    bool found;
    if (IsDa0848Active()) {
        CecutypRec row;
        std::memset(&row, 0, sizeof row);
        found = read_table(TABLE_CECUTYP, printed("%-2.2s", type), &row);
        if (found) CeCurrencyTypeFromCode(record, &row);
        Seterrcode(found ? NOERROR : MISSING);
    } else {
        found = read_by(handle, 3, type_key(type), record);
    }
    if (!found) std::memset(record, 0, sizeof *record);
    return found ? 1 : 0;
}

// The middle argument is accepted but plays no part in the result.
int CeCurrencyDecimalsEx(int handle, const char *, const char *code) { return CeCurrencyDecimals(handle, code); }

int CurrDecimalsOf(const char *code) { return CurrDecimals(code); }

// Returns a static buffer that the next call overwrites, so a caller who needs two operators must
// copy the first. An unknown currency or a blank operator gives "*".
const char *CeCurrencyOperator(int handle, const char *code)
{
    static char oper[2];
    char wanted[4];
    // CeBaseCurrencyRec may write the base code into its argument, so it gets a local copy instead
    // of the caller's constant string.
    copy(wanted, code ? code : "");
    CencurRow record;
    if (CeBaseCurrencyRec(handle, wanted, &record))
        copy(oper, blank(record.currconv) ? "*" : record.currconv);
    else
        copy(oper, "*");
    return oper;
}

// Valid is -1 and invalid is 0, so callers should test for non-zero and not compare with 1.
int IsValidCurrency(const char *code) { return LoadCurrencyCache(code ? code : "") ? -1 : 0; }
int IsValidCurrencyType(const char *type) { return LoadCurrencyTypeCache(type ? type : "") ? -1 : 0; }

// With the new tables the mode and value are ignored and the stored handle is returned as it is.
// CeRateHandle has no such exception.
int CeCurrencyHandle(int mode, int value)
{
    if (IsDa0848Active()) return g_currency_handle.handle;
    return shared_handle(g_currency_handle, mode, value);
}

int CeRateHandle(int mode, int value) { return shared_handle(g_rate_handle, mode, value); }

// Lets the user pick a currency type and returns 1 only if the choice was made with F9 and the row
// could be read again. The row doubles as the browser's column buffer, so it is overwritten
// whatever the outcome. A null type starts at the beginning and gets nothing back; otherwise it
// needs three bytes.
int CurrencyTypeBrowse(char *type, CecutypRec *row, const char *filter)
{
    std::memset(row, 0, sizeof *row);
    copy(row->currency_type, type ? type : "");
    BrFormat(1, ColumnCaption("currency_type"), 'S', 2, 0, row->currency_type, 0);
    BrFormat(2, ColumnCaption("description"), 'S', 31, 0, row->description, 0);
    BrFormat(3, ColumnCaption("frequency"), 'S', 1, 0, row->frequency, 0);
    // Only the pointer is kept, so the caller's filter string must stay alive while the list is on
    // screen.
    g_type_filter = filter ? filter : "";
    // With a blank filter no selection function is set, because frequency_in_filter would match
    // nothing and leave the list empty.
    if (!blank(g_type_filter)) BrSelrec(frequency_in_filter, nullptr);
    char start[4];
    copy(start, row->currency_type);
    browse(3, FileHandle(TABLE_CECUTYP, 1), start, 3, 1, reinterpret_cast<char *>(row), sizeof *row);
    const std::string chosen = printed("%-2.2s", row->currency_type);
    confirm_choice(TABLE_CECUTYP, chosen, row);
    // Tested after confirm_choice, which may have turned the 9 into a 1.
    if (*Getfnkey() == 9 && type) copy(type, 3, trimmed(row->currency_type).c_str());
    return *Getfnkey() == 9;
}

int CurrencyTypeBrowseAll(char *type, CecutypRec *row) { return CurrencyTypeBrowse(type, row, ""); }

// Wraps CurrencyTypeBrowse for callers that work with the old layout. Leaving the list clears the
// record and resets the function key to 0, which CurrencyTypeBrowse itself does not do.
int CeCurrencyTypePick(char *type, CencurRow *record, const char *filter)
{
    CecutypRec row;
    if (CurrencyTypeBrowse(type, &row, filter)) {
        CeCurrencyTypeFromCode(record, &row);
        return 1;
    }
    std::memset(record, 0, sizeof *record);
    *Getfnkey() = 0;
    return 0;
}

int CurrencyCodeBrowse(char *code, CecucodRec *row)
{
    std::memset(row, 0, sizeof *row);
    copy(row->currency_code, code ? code : "");
    BrFormat(1, ColumnCaption("currency_code"), 'S', 3, 0, row->currency_code, 0);
    BrFormat(2, ColumnCaption("description"), 'S', 31, 0, row->description, 0);
    int columns = 2;
    // The increment happens before the call, so the extra column is number 3 and the browse below
    // is told of three columns instead of two.
    if (IsDa0659Installed()) BrFormat(++columns, ColumnCaption("obsolete_indicator"), 'S', 1, 0, row->obsolete_indicator, 0);
    char start[5];
    copy(start, row->currency_code);
    browse(columns, FileHandle(TABLE_CECUCOD, 1), start, 4, 1, reinterpret_cast<char *>(row), sizeof *row);
    const std::string chosen = printed("%-3.3s", row->currency_code);
    confirm_choice(TABLE_CECUCOD, chosen, row);
    if (*Getfnkey() == 9 && code) copy(code, 4, trimmed(row->currency_code).c_str());
    return *Getfnkey() == 9;
}

int CeCurrencyTypeSelect(int handle, char *type, CencurRow *record)
{
    if (IsDa0848Active()) return CeCurrencyTypePick(type, record, "");
    return old_table_select(handle, type, 8, 2, record, type_key(type), 3, "currency_type", 3);
}

int CeCurrencyCodeSelect(int handle, char *code, CencurRow *record)
{
    if (IsDa0848Active()) {
        CecucodRec row;
        if (CurrencyCodeBrowse(code, &row)) {
            CeCurrencyFromCode(record, &row);
            return 1;
        }
        std::memset(record, 0, sizeof *record);
        *Getfnkey() = 0;
        return 0;
    }
    // The currency index begins with the currency itself.
    return old_table_select(handle, code, 5, 3, record, currency_key(code), 2, "currency_code", 4);
}

// ---- the currency work table ----

const char *CurrencyWorkTableName(void) { return g_work_name.c_str(); }

// 'C' creates and opens the table, 'D' closes and drops it, and any other mode only returns the
// current handle. 'C' does not remove an earlier table itself, which is why BuildCurrencyWorkTable
// calls 'D' first.
int CurrencyWorkTable(char mode)
{
    if (mode == 'C') {
        const std::string dir = trimmed(GetSysKey("WORKDD", "00"));
        // The format puts nothing between directory and name: "/tmp/" and the number 42 give
        // "/tmp/cu42.t".
        g_work_name = printed("%-scu%d.t", dir.c_str(), uniqueno());
        dbi_create(g_work_name.c_str(), 0, sizeof(CurrencyWorkRow), -1, 0, 0, 3, 0, 0);
        AOpen(g_work_name.c_str(), nullptr, DBI_MODE_UPDATE, 0, &g_work_handle, 0, 0);
    } else if (mode == 'D') {
        if (g_work_handle >= 0) dbi_close(g_work_handle, 0);
        if (!g_work_name.empty()) dbi_drop(g_work_name.c_str(), 0, 1);
        // Clearing the name and handle makes a repeated 'D' a call that does nothing but return
        // -1.
        g_work_name.clear();
        g_work_handle = -1;
    }
    return g_work_handle;
}

// Replaces any earlier work table with one row per currency code and returns the number of rows
// written. The new handle comes back through handle. Mode -1 shows a message during the work.
int BuildCurrencyWorkTable(int *handle, int mode)
{
    if (mode == -1) popup("creating_temp");
    CurrencyWorkTable('D');
    *handle = CurrencyWorkTable('C');
    int written = 0;
    std::string last;
    const bool new_tables = IsDa0848Active() != 0;
    const int file = new_tables ? TABLE_CECUCOD : TABLE_CENCUR;
    // The old table is read on index 2, which begins with the currency, so that equal codes come
    // one after another.
    const int index = new_tables ? 1 : 2;
    // Not an empty key: a row-key table builds an empty one from a record.
    char key[FILE_KEY_LEN + 1] = " ";
    // One buffer serves both layouts, so it takes the size of the larger.
    char buffer[sizeof(CencurRow) > sizeof(CecucodRec) ? sizeof(CencurRow) : sizeof(CecucodRec)];
    for (char m = 'F'; FileRead(file, 1, m, index, key, 0, buffer, 0) == 1; m = 'N') {
        CencurRow record;
        if (new_tables)
            CeCurrencyFromCode(&record, reinterpret_cast<const CecucodRec *>(buffer));
        else
            std::memcpy(&record, buffer, sizeof record);
        const std::string code = trimmed(std::string(record.second_currency, 3).c_str());
        // Comparing with the last code alone is enough because equal codes are adjacent: EUR, EUR,
        // GBP gives two rows. Rows without a currency, such as type rows of the old table, are
        // dropped here too.
        if (code.empty() || code == last) continue;
        last = code;
        CurrencyWorkRow row;
        std::memset(&row, 0, sizeof row);
        copy(row.code, code.c_str());
        copy(row.description, record.description);
        // A row that cannot be written is not counted, and the loop goes on with the next
        // currency.
        if (*handle >= 0 && AWrite(*handle, &row, sizeof row, 0) >= 0) ++written;
    }
    if (mode == -1) popdown();
    return written;
}

int DropCurrencyWorkTable(void) { return CurrencyWorkTable('D'); }

// Lets the user mark up to most rows of the work table and returns how many were marked. The marks
// stay in the table as "Y" in selected. Returning early, for a limit of 0 or when the list is
// left, does not change code.
int CurrencyMultiSelect(int handle, int most, char *code)
{
    if (most == 0) return 0;
    CurrencyWorkRow row;
    std::memset(&row, 0, sizeof row);
    copy(row.code, code ? code : "");
    BrFormat(1, fmsg("currency_code", 0), 'S', 3, 0, row.code, 0);
    BrFormat(2, fmsg("description", 0), 'S', 31, 0, row.description, 0);
    BrSelect(1, most, 0, 0);
    char start[4];
    copy(start, row.code);
    browse(2, handle, start, 3, 1, reinterpret_cast<char *>(&row), sizeof row);
    if (*Getgotkey() == 1) return 0;
    int selected = 0;
    std::string only;
    for (int n = 1; n <= most; ++n) {
        const char *key = brselkey(n);
        if (blank(key)) break;
        char k[FILE_KEY_LEN + 1];
        std::snprintf(k, sizeof k, "%s", key);
        // A chosen row that can no longer be read is skipped and left out of the count.
        if (ARead(handle, DBI_READ_D, k, 1, 1, &row, sizeof row) < 0) continue;
        copy(row.selected, "Y");
        ARewrite(handle, &row, sizeof row, 0);
        ++selected;
        only = trimmed(row.code);
    }
    // One code can stand only for one choice: picking just GBP returns "GBP", while picking GBP
    // and EUR returns an empty code and a result of 2.
    if (code) copy(code, 4, selected == 1 ? only.c_str() : "");
    return selected;
}

// ---- other companies ----

void CompanyCurrencyReload(void)
{
    // Only the flags are set. The old answers stay in memory but are not used again, since the
    // next lookup reads afresh.
    g_company_currency.reload = true;
    g_company_type.reload = true;
}

// A blank company means the working one, whose table is read on each call without the cache. For a
// named company the answer comes from g_company_currency or is read into it.
int CompanyCurrencyRec(const char *company, const char *code, CencurRow *record)
{
    const std::string who = trimmed(company);
    if (who.empty()) {
        // A blank code means the base currency here too.
        char wanted[4];
        copy(wanted, code ? code : "");
        return on_current_currency_table(record, [&](int handle, CencurRow *r) {
            return CeBaseCurrencyRec(handle, wanted, r);
        });
    }
    // A blank code is resolved before the cache is asked, so asking for the base currency by blank
    // or by name shares one entry. If the company has no BASECURR the cache is not consulted.
    std::string wanted = trimmed(code);
    if (wanted.empty() && !company_key(who.c_str(), "BASECURR", &wanted)) return 0;
    return g_company_currency.answer(who, wanted, record, [&](CencurRow *row) {
        return read_company_row<CecucodRec>(who, TABLE_CECUCOD, printed("%-3.3s", wanted.c_str()), CeCurrencyFromCode,
                                            2, currency_key(wanted.c_str()), row);
    });
}

// For a named company, a blank code gives its LOCALDEC setting and a known currency gives its own
// decimals. An unknown currency falls back to LOCALDEC: with a setting of "2" the answer is 2, and
// with no setting it is 0.
int CompanyCurrencyDecimals(const char *company, const char *code)
{
    if (blank(company)) return CurrDecimals(code ? code : "");
    std::string local;
    const bool have_local = company_key(company, "LOCALDEC", &local);
    if (blank(code)) return have_local ? std::atoi(local.c_str()) : 0;
    CencurRow record;
    if (CompanyCurrencyRec(company, code, &record)) return record.decimals;
    return have_local ? std::atoi(local.c_str()) : 0;
}

// Follows the same path as CompanyCurrencyRec but with the type cache, index 3 and type keys, and
// a blank type is not replaced by a default.
int CompanyCurrencyTypeRec(const char *company, const char *type, CencurRow *record)
{
    const std::string who = trimmed(company);
    if (who.empty())
        return on_current_currency_table(record, [&](int handle, CencurRow *r) {
            return CeCurrencyTypeRec(handle, type, r);
        });
    const std::string wanted = trimmed(type);
    return g_company_type.answer(who, wanted, record, [&](CencurRow *row) {
        return read_company_row<CecutypRec>(who, TABLE_CECUTYP, printed("%-2.2s", wanted.c_str()),
                                            CeCurrencyTypeFromCode, 3, type_key(wanted.c_str()), row);
    });
}

// ---- the ledgers' settings ----

void PlCurrencyDefaults(int handle, char *year, char *type, char *base)
{
    read_ledger_defaults(handle, "PLYEAR", "PLCURRTYPE", year, type, base);
}

void SlCurrencyDefaults(int handle, char *year, char *type, char *base)
{
    // The base is read last of the three values, so it is made an empty string before the others
    // are fetched.
    base[0] = '\0';
    read_ledger_defaults(handle, "SLYEAR", "SLCURRTYPE", year, type, base);
}

}  // extern "C"
