// Asking for a ledger document: a typed number checked and zero-filled, or
// one picked from a window over the headers of one company or of all, in
// the live table or in an archive of it.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "cbbrowse.h"
#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "docbrowse.h"
#include "docheader.h"
#include "fieldtext.h"
#include "filea.h"
#include "korel.h"
#include "nlrecs.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"

namespace {

// Turns what the user typed, or picks in a window, into a zero-filled document number, and opens
// the archives such documents may sit in. NlDocBrowse drives the rest: it normalises the number,
// chooses the live table or an archive, limits the window to one company if one is given, and
// writes the picked row back to the caller. The window calls back into the small row functions,
// which receive raw bytes and read them as a header record. The company filter among them depends
// on g_browsed_company, which has to be set before the window runs.
constexpr int kLiveSlot = 1;
constexpr int kCompanyWidth = sizeof(NldochRec::company);
// The one flag value that makes report show a message; with any other, callers learn of a failure
// from the results alone.
constexpr int kReportFlag = -1;
// The first value with 16 digits, so 999999999999999 is the largest number accepted.
constexpr double kNumberLimit = 1e15;
constexpr size_t kCellRoom = 64;   // a window cell's text, at the least

// The company whose headers the one-company window shows.
std::string g_browsed_company;

// What open_archive needs to treat headers and links alike: the ending of the table name, the
// dictionary table describing its layout, the live table to fall back on, and the messages for a
// blank name, a locked table and a missing one.
struct ArchiveKind {
    const char *suffix, *dicttable;
    int live_table;
    const char *blank_id, *locked_id, *missing_id;
};

constexpr ArchiveKind kHeaderArchive = {"Ad", "nl_doc_header", TABLE_NLDOCH, "doc_arc_blank", "doc_arc_locked",
                                        "doc_arc_missing"};
constexpr ArchiveKind kLinkArchive = {"At", "nl_transactions_lk", TABLE_NLTRANLK, "nltranlk_arc_blank",
                                      "nltranlk_arc_locked", "nltranlk_arc_missing"};

// An archive's name comes from what the user typed: it may only name a
// table, never reach another directory or file.
bool safe_table_name(const std::string &name)
{
    // A dot, a slash or a blank inside the name fails here. The cast matters because isalnum is
    // undefined for negative values, which a plain char above 127 can have.
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
    return true;
}

void report(int flag, const char *id, const char *arg = nullptr)
{
    if (flag == kReportFlag) fpopmsg(id, arg ? arg : "");
}

// Returns a usable handle or -1. The live table's handle is returned but not put in handle_store,
// which stays -1, so the store only ever holds an archive opened here.
int open_archive(const ArchiveKind &kind, int *handle_store, const char *name1, const char *name2, int flag,
                 int live, int *locked_out, int *failed_out)
{
    *handle_store = -1;
    *locked_out = *failed_out = 0;
    const std::string first = fieldtext::stripped(name1), second = fieldtext::stripped(name2);
    // Both names blank means the live table, but only if the caller permits it through live.
    if (first.empty() && second.empty() && live) return FileHandle(kind.live_table, kLiveSlot);
    // The second name is required, while the first may be blank: "AB" and "24" with the suffix
    // "Ad" give AB24Ad, and "24" alone gives 24Ad.
    if (second.empty()) {
        report(flag, kind.blank_id);
        *failed_out = 1;
        return -1;
    }
    const std::string table = first + second + kind.suffix;
    if (!safe_table_name(table)) {
        report(flag, kind.missing_id, table.c_str());
        *failed_out = 1;
        return -1;
    }
    const std::string path = evalpath(GetSysKey("NLFILESDD", "00"), table.c_str());
    int handle = -1;
    AOpen(path.c_str(), kind.dicttable, DBI_MODE_ENQUIRY, 0, &handle, 0, 0);
    // Either sign of failure counts, the error code or a handle left at -1. Code -6 selects the
    // locked message, any other the missing one.
    if (*Geterrcode() < 0 || handle < 0) {
        report(flag, *Geterrcode() == -6 ? kind.locked_id : kind.missing_id, table.c_str());
        *locked_out = *failed_out = 1;
        return -1;
    }
    *handle_store = handle;
    return handle;
}

int g_header_archive = -1, g_link_archive = -1;

// 1 when company has a header at or after the start of its keys.
bool company_has_documents(int handle, const std::string &company)
{
    // The company is padded to eight places to match the start of the header key.
    char key[FILE_KEY_LEN + 1];
    fieldtext::copy(key, fieldtext::printed("%-8.8s", company.c_str()).c_str());
    NldochRec row;
    if (AReadRow(handle, 1, key, 1, 0, row) < 0) {
        // Nothing on or after the company's first key: look at what follows.
        if (AReadRow(handle, 2, key, 1, 0, row) < 0) return false;
    }
    // The row found may belong to the next company: looking for "AB" can land on "ABC", which the
    // trimmed comparison rejects.
    return fieldtext::trimmed(row.company, kCompanyWidth) == company;
}

// Binds the window's columns to the fields of row, so row must be the same record that is later
// passed to browse. The company column appears only when all companies are shown and shifts those
// after it by one.
void set_up_columns(NldochRec &row, bool all_companies, bool number_given)
{
    int column = 1;
    BrFormat(column, "document_number", 'S', NL_DOC_NUMBER, 0, row.document_number, 0);
    if (!all_companies && number_given) brfmtfld(column, NlDocBrowseNumber);
    ++column;
    if (all_companies) BrFormat(column++, "source_company", 'S', kCompanyWidth, 0, row.company, 0);
    BrFormat(column, "source_ledger", 'S', 3, 0, row.source_ledger, 0);
    brfmtfld(column++, NlDocBrowseLedger);
    BrFormat(column++, "transaction_type", 'S', 3, 0, row.transaction_type, 0);
    BrFormat(column++, "source_account", 'S', 20, 0, row.source_account, 0);
    BrFormat(column++, "source_item1", 'S', 20, 0, row.source_item, 0);
    BrFormat(column++, "total_db_base", 'N', 15, 2, &row.base_debit, 0);
    BrFormat(column, "total_cr_base", 'N', 15, 2, &row.base_credit, 0);
}

}  // namespace

extern "C" {

// Normalises number in place, so the buffer needs NL_DOC_NUMBER + 1 characters. It returns 1 for a
// good number or a permitted blank, which stays as it is, and 0 otherwise, with the text
// untouched.
int NlDocNumberCheck(char *number, int flag, int blank_allowed, int offset)
{
    if (fieldtext::blank(number)) {
        if (blank_allowed) return 1;
        report(flag, "document_blank");
        return 0;
    }
    double value = 0;
    // A number of more than 15 digits would not fit: not a document number.
    if (numchk(fieldtext::stripped(number).c_str(), &value, 0) < 0 || value <= 0 || value + offset >= kNumberLimit) {
        report(flag, "document_invalid", number);
        return 0;
    }
    // With offset 1, "42" becomes 43 with leading zeros up to the full width.
    value += offset;
    std::snprintf(number, NL_DOC_NUMBER + 1, "%0*.0f", NL_DOC_NUMBER, value);
    return 1;
}

int NlDocArchiveOpen(const char *name1, const char *name2, int flag, int live, int *locked_out, int *failed_out)
{
    return open_archive(kHeaderArchive, &g_header_archive, name1, name2, flag, live, locked_out, failed_out);
}

int NlTranLinkArchiveOpen(const char *name1, const char *name2, int flag, int live, int *locked_out,
                          int *failed_out)
{
    return open_archive(kLinkArchive, &g_link_archive, name1, name2, flag, live, locked_out, failed_out);
}

void NlDocBrowseNumber(char *target, const char *row)
{
    const NldochRec *header = reinterpret_cast<const NldochRec *>(row);
    std::snprintf(target, NL_DOC_NUMBER + 1, "%s", fieldtext::trimmed(header->document_number, NL_DOC_NUMBER).c_str());
}

void NlDocBrowseLedger(char *target, const char *row)
{
    const NldochRec *header = reinterpret_cast<const NldochRec *>(row);
    fieldtext::copy(target, kCellRoom, LedgerDescription(fieldtext::trimmed(header->source_ledger).c_str()));
}

// Row filter for the one-company window: 1 keeps the row, 0 drops it.
int NlDocBrowseSameCompany(const char *row)
{
    const NldochRec *header = reinterpret_cast<const NldochRec *>(row);
    return fieldtext::trimmed(header->company, kCompanyWidth) == g_browsed_company ? 1 : 0;
}

// Returns 1 when a document was picked and 0 when not, or when there is nothing to show. An empty
// company means all companies, and company is then filled from the picked row, so it needs room
// for kCompanyWidth characters and the end mark.
int NlDocBrowse(char *company, char *number, int archive, const char *name1, const char *name2)
{
    // Silent, with blank allowed: a valid number is zero-filled even if the user then picks
    // nothing, and an invalid one stays as typed.
    NlDocNumberCheck(number, 0, 1, 0);
    int handle = FileHandle(TABLE_NLDOCH, kLiveSlot);
    bool opened = false;
    if (archive) {
        int locked = 0, failed = 0;
        handle = NlDocArchiveOpen(name1, name2, kReportFlag, 1, &locked, &failed);
        // Blank archive names give back the shared live handle, which must not be closed here;
        // only a handle that differs from it is ours to close.
        opened = handle >= 0 && handle != FileHandle(TABLE_NLDOCH, kLiveSlot);
    }
    if (handle < 0) return 0;
    const auto close_archive = [&] {
        if (opened) dbi_close(handle, 0);
    };
    const std::string wanted = fieldtext::stripped(company);
    const bool all_companies = wanted.empty();
    if (!all_companies) {
        if (!company_has_documents(handle, wanted)) {
            fpopmsg("no_documents_for", wanted.c_str());
            close_archive();
            return 0;
        }
        g_browsed_company = wanted;
        // The range runs from the padded company to the same text followed by a high character,
        // taking in the keys that begin with that company.
        const std::string low = fieldtext::printed("%-8.8s", wanted.c_str());
        brrange(low.c_str(), (low + HighChar(1)).c_str());
        BrSelrec(NlDocBrowseSameCompany, nullptr);
    }
    std::string start_number = fieldtext::trimmed(number);
    if (!start_number.empty()) {
        char next[NL_DOC_NUMBER + 1];
        fieldtext::copy(next, number);
        // The window starts from the number after the typed one. If adding 1 fails, as for text
        // that is no number, the typed text itself is the start.
        if (NlDocNumberCheck(next, 0, 1, 1)) start_number = next;
    }
    NldochRec row;
    std::memset(&row, 0, sizeof row);
    set_up_columns(row, all_companies, !start_number.empty());
    BrTitle(fmsg(all_companies ? "all_documents" : "company_documents", wanted.c_str(), (const char *)nullptr));
    brfunc(2, nullptr);
    char start[FILE_KEY_LEN + 1];
    // The start key must be built for the index browse is given below: key 2 begins with the
    // number, key 1 with the company.
    if (all_companies) NldochRecKey2(start, start_number.c_str());
    else NldochRecKey1(start, wanted.c_str(), start_number.c_str());
    // Must agree with the columns set_up_columns defines: seven, and one more for the company.
    const int columns = all_companies ? 8 : 7;
    const int key = browse(columns, handle, start, (int)std::strlen(start), all_companies ? 2 : 1,
                           reinterpret_cast<char *>(&row), sizeof row);
    // Key 9 is the pick; after any other key the row is ignored.
    if (key == 9) {
        std::snprintf(number, NL_DOC_NUMBER + 1, "%s", fieldtext::trimmed(row.document_number, NL_DOC_NUMBER).c_str());
        if (all_companies)
            std::snprintf(company, kCompanyWidth + 1, "%s", fieldtext::trimmed(row.company, kCompanyWidth).c_str());
    }
    close_archive();
    return key == 9 ? 1 : 0;
}

}  // extern "C"
