// Browses of the inter-company transactions waiting to be exported. The
// output files are offered once per name, so they are gathered from the
// headers and browsed where they are held; the transactions are browsed
// on the header table itself, with several of them chosen at once.
#include "ieexpbrowse.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "cbbrowse.h"
#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "iebrowse.h"
#include "korel.h"
#include "korprint.h"
#include "predicates.h"
#include "tables.h"
#include "typedrow.h"

namespace {

using fieldtext::blank;
using fieldtext::trimmed;

constexpr int kOwnSlot = 4;
constexpr int kFileKey = 12;   // output files are told apart by these characters

// The work done in the application context ("ie", context); the caller's
// context is given back after it.
template <typename Work>
auto in_context(const char *context, Work work)
{
    // The result is worked out before the context is put back, so messages fetched by work still
    // use "ie". The work must return a value, and text it returns should be a copy.
    char saved[APPCTX_SIZE];
    saveapp(saved);
    setapp("ie", context, 0);
    auto result = work();
    restapp(saved);
    return result;
}

// One output file as the browse shows it, its short name first (the key).
struct FileRow {
    // Must stay the first member: the browse is given these rows as raw bytes and told only the
    // key's length, not its position.
    char key[kFileKey + 1];
    char shown[IE_EXPORT_FILE_NAME + 1];
    char date[9];
};

// Every header of "ieauhdr.m" in number order, given to visit.
template <typename Visit>
void each_header(Visit visit)
{
    // A table that is not open in this slot gives no headers and no error, so the browse is simply
    // empty.
    const int handle = FileHandle(TABLE_IEAUHDR, kOwnSlot);
    if (handle < 0) return;
    IeauhdrRec h;
    char key[FILE_KEY_LEN + 1] = "";
    for (int found = dbi_read(handle, DBI_READ_F, key, 1, 0, &h, sizeof h); found >= 0;
         found = dbi_read(handle, DBI_READ_N, key, 1, 0, &h, sizeof h))
        visit(h);
}

// The name a file goes by: its long name with the extended functions.
std::string file_name(const IeauhdrRec &h)
{
    if (IsIeDa0582InUse() && !blank(h.out_ascii_ext, sizeof h.out_ascii_ext))
        return trimmed(h.out_ascii_ext, sizeof h.out_ascii_ext);
    return trimmed(h.out_ascii_file, sizeof h.out_ascii_file);
}

std::vector<FileRow> export_files()
{
    std::map<std::string, FileRow> by_key;
    each_header([&](const IeauhdrRec &h) {
        // Only headers of status 'P' count. The short name is tested even where the long one will
        // be shown, because the rows are keyed by it.
        if (h.trans_status[0] != 'P' || blank(h.out_ascii_file, sizeof h.out_ascii_file)) return;
        FileRow row;
        std::memset(&row, 0, sizeof row);
        // Padded in the same way as the start key in browse_files, so that the two can be compared
        // over the full width.
        fieldtext::pad(row.key, h.out_ascii_file);
        std::snprintf(row.shown, sizeof row.shown, "%s", file_name(h).c_str());
        std::snprintf(row.date, sizeof row.date, "%.8s", h.out_ascii_date);
        by_key.emplace(row.key, row);   // the first header of a name gives its row
    });
    // The map is ordered by key, so the rows come out sorted by short name.
    std::vector<FileRow> rows;
    for (const auto &entry : by_key) rows.push_back(entry.second);
    return rows;
}

// Adapts the test to the browse, which hands over the row as plain characters.
int exportable_row(const char *row) { return IeTransactionExportable(reinterpret_cast<const IeauhdrRec *>(row)); }

const char *const nul = nullptr;

// The columns of a header in their order, each printed at its width.
struct HeaderColumn {
    const char *name;
    size_t offset;
    int width;
};
#define IE_COLUMN(name, width) {#name, offsetof(IeauhdrRec, name), width}
// The order here fixes the field numbers given out by IeTransactionFields, so a column put in the
// middle shifts those after it.
const HeaderColumn kHeaderColumns[] = {
    IE_COLUMN(trans_seqno, 10),        IE_COLUMN(trans_type, 3),        IE_COLUMN(trans_key, 32),
    IE_COLUMN(sent_from_seqno, 10),    IE_COLUMN(orig_create_date, 8),  IE_COLUMN(orig_source_co, 3),
    IE_COLUMN(curr_source_co, 3),      IE_COLUMN(curr_target_co, 3),    IE_COLUMN(final_dest_co, 3),
    IE_COLUMN(sent_from_co, 3),        IE_COLUMN(mapping_co, 3),        IE_COLUMN(iec_ref_co, 3),
    IE_COLUMN(mapped_indicator, 1),    IE_COLUMN(period_map, 2),        IE_COLUMN(account_map, 4),
    IE_COLUMN(trans_status, 1),        IE_COLUMN(route_status, 1),      IE_COLUMN(trans_type_2, 3),
    IE_COLUMN(fail_status, 4),         IE_COLUMN(auto_approval_date, 8), IE_COLUMN(in_ascii_file, 12),
    IE_COLUMN(create_date, 8),         IE_COLUMN(out_ascii_file, 12),   IE_COLUMN(out_ascii_date, 8),
    IE_COLUMN(orig_trans_seqno, 10),   IE_COLUMN(short_name, 3),        IE_COLUMN(gen_trans_key, 32),
    IE_COLUMN(expense_map, 4),         IE_COLUMN(in_ascii_ext, 17),     IE_COLUMN(out_ascii_ext, 17),
};
#undef IE_COLUMN

// Print formats live as long as the fields that use them.
const std::vector<std::string> &column_formats()
{
    static const std::vector<std::string> formats = [] {
        std::vector<std::string> f;
        // The width is a precision: 10 gives "%.10s", which stops printing at the column's end
        // even where no terminator follows.
        for (const HeaderColumn &c : kHeaderColumns) f.push_back("%." + std::to_string(c.width) + "s");
        return f;
    }();
    return formats;
}

// The name is both the starting point and the result. Returns -1 when a file was chosen and 0
// otherwise; the buffer must hold IE_EXPORT_FILE_NAME characters and a terminator.
int browse_files(char *name)
{
    const std::vector<FileRow> rows = export_files();
    // The column formats point into this one row, and the browse gets the same row as its buffer,
    // so it must live until the browse ends.
    FileRow row;
    std::memset(&row, 0, sizeof row);
    const int width = IsIeDa0582InUse() ? IE_EXPORT_FILE_NAME : kFileKey;
    BrFormat(1, fmsg("out_ascii_file", nul), 'S', width, 0, row.shown, 0);
    BrFormat(2, fmsg("out_ascii_date", nul), 'S', 8, 0, row.date, 0);
    BrTitle(fmsg("ie_exp_ascii_br", nul));
    char start[kFileKey + 1];
    fieldtext::pad(start, name);
    const int key = IeBrowseHeldRows(reinterpret_cast<const char *>(rows.data()), (int)rows.size(), sizeof(FileRow),
                                     kFileKey, 2, start, reinterpret_cast<char *>(&row));
    // With no rows the buffer is still all zeros, so accepting an empty list must not count as a
    // choice.
    if (key != 9 || rows.empty()) return 0;
    // The caller gets the name as shown, which may be the long one, and not the key.
    if (name) std::snprintf(name, IE_EXPORT_FILE_NAME + 1, "%s", trimmed(row.shown).c_str());
    return -1;
}

int browse_transactions(char selection[IE_EXPORT_SELECTIONS][11])
{
    IeauhdrRec row;
    std::memset(&row, 0, sizeof row);
    int column = 0;
    BrFormat(++column, fmsg("trans_seqno", nul), 'S', 10, 0, row.trans_seqno, 0);
    BrFormat(++column, fmsg("trans_key", nul), 'S', 32, 0, row.trans_key, 0);
    BrFormat(++column, fmsg("trans_type", nul), 'S', 3, 0, row.trans_type, 0);
    BrFormat(++column, fmsg("route_status", nul), 'S', 1, 0, row.route_status, 0);
    BrFormat(++column, fmsg("create_date", nul), 'S', 8, 0, row.create_date, 0);
    BrFormat(++column, fmsg("out_ascii_file", nul), 'S', 12, 0, row.out_ascii_file, 0);
    BrFormat(++column, fmsg("out_ascii_date", nul), 'S', 8, 0, row.out_ascii_date, 0);
    BrTitle(fmsg("ie_exp_tran_br", nul));
    // Limits the header table to the rows that IeTransactionExportable accepts.
    BrSelrec(exportable_row, 0);
    BrSelect(1, IE_EXPORT_SELECTIONS, 0, 0);
    const int key = browse(column, FileHandle(TABLE_IEAUHDR, kOwnSlot), "", 10, 1, reinterpret_cast<char *>(&row),
                           sizeof row);
    if (key != 9) return 0;
    // Every entry of the caller's array is written. Places without a choice become ten blanks, so
    // with two transactions chosen the third entry and those after it are blank.
    for (int n = 1; n <= IE_EXPORT_SELECTIONS; ++n) {
        const char *chosen = brselkey(n);
        std::snprintf(selection[n - 1], 11, "%-10.10s", chosen ? chosen : "");
    }
    return -1;
}

}  // namespace

extern "C" {

// Both statuses must fit: 'P' for the transaction, and 'S' or 'E' for the route. A transaction at
// its target, 'T', is not exportable.
int IeTransactionExportable(const IeauhdrRec *header)
{
    return header->trans_status[0] == 'P' && (header->route_status[0] == 'S' || header->route_status[0] == 'E');
}

int IeBrowseExportFiles(char *name)
{
    return in_context("ie_exp_ascii_br", [&] { return browse_files(name); });
}

int IeBrowseExportTransactions(char selection[IE_EXPORT_SELECTIONS][11])
{
    return in_context("ie_exp_tran_br", [&] { return browse_transactions(selection); });
}

// The counter is raised before each use, so from 0 the thirty columns take 1 to 30 and the route
// position 31. The fields point into the header, which must stay in place while they are used.
void IeTransactionFields(const IeauhdrRec *header, int *counter)
{
    const char *base = reinterpret_cast<const char *>(header);
    const std::vector<std::string> &formats = column_formats();
    for (size_t i = 0; i < sizeof kHeaderColumns / sizeof kHeaderColumns[0]; ++i)
        usefield(++*counter, kHeaderColumns[i].name, 0, base + kHeaderColumns[i].offset, formats[i].c_str());
    // Static because the field outlives this call; the next call overwrites the text.
    static char position[31];
    const char status = header->route_status[0];
    const char *id = status == 'E' ? "en_route" : status == 'S' ? "source" : status == 'T' ? "target" : nullptr;
    const std::string text = id ? in_context("ie_exp_tran_br", [&] { return std::string(fmsg(id, nul)); }) : "";
    std::snprintf(position, sizeof position, "%s", text.c_str());
    usefield(++*counter, "route_position", 0, position, "");
}

int IeMachineExists(int slot, const char *machine)
{
    char key[FILE_KEY_LEN + 1];
    IemcdetRecKey1(key, machine);
    IemcdetRec row;
    if (FileReadRow(TABLE_IEMCDET, slot, 'D', 1, key, 0, row)) return 1;
    // Only a clear "missing" status means no. Any other failed read, such as a locked row, counts
    // as existing.
    return *Geterrcode() == MISSING ? 0 : 1;
}

}  // extern "C"
