// Which purchase order was raised for a sales-order line on the
// one-order-per-line route. Each call opens the table in the directory it is
// given and closes it before it returns.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "cbbrowse.h"
#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "korel.h"
#include "oprecs.h"
#include "pokeys.h"
#include "porecs.h"
#include "purchase.h"
#include "strecs.h"
#include "tables.h"
#include "typedrow.h"

namespace {


using fieldtext::trimmed;

// Gives the handle of opxref.m in the directory, or a negative value that the callers must test
// before reading. A null directory counts as an empty one.
int open_xref(const char *directory, int mode)
{
    char path[512];
    s_joinstr(path, sizeof path, directory ? directory : "", "opxref.m");
    int h = -1;
    AOpen(path, nullptr, mode, 0, &h, 1, 0);
    return h;
}

// The row's key on the index.
const char *side_key(const OpxrefRec &row, int index) { return index == 1 ? row.so_key : row.po_no; }

// The side the index does not key on, without trailing blanks.
std::string other_side(const OpxrefRec &row, int index)
{
    return index == 1 ? trimmed(row.po_no, sizeof row.po_no) : trimmed(row.so_key, sizeof row.so_key);
}

// Compares just as many characters as the key has, so an order number matches each of its lines.
bool begins_with(const OpxrefRec &row, int index, const std::string &key)
{
    const char *side = side_key(row, index);
    size_t width = index == 1 ? sizeof row.so_key : sizeof row.po_no;
    std::string text(side, strnlen(side, width));
    // Stored texts are blank-padded; a key longer than the text matches blanks.
    text.resize(std::max(text.size(), key.size()), ' ');
    return text.compare(0, key.size(), key) == 0;
}

// Reads the row with the exact key or, failing that, the next one.
int read_at_or_after(int h, int index, const std::string &key, OpxrefRec &row)
{
    char buffer[FILE_KEY_LEN + 1];
    std::snprintf(buffer, sizeof buffer, "%s", key.c_str());
    // After a miss the next read goes on from the place where the key would stand. The row found
    // may lie past the wanted key, which the callers test with begins_with.
    if (AReadRow(h, DBI_READ_D, buffer, index, 0, row) >= 0) return NOERROR;
    return AReadRow(h, DBI_READ_N, buffer, index, 0, row);
}

int read_next(int h, int index, OpxrefRec &row)
{
    // The empty buffer is not a search key: the read goes on from the position left by the last
    // one on this handle, so a positioning read must have come first.
    char buffer[FILE_KEY_LEN + 1] = "";
    return AReadRow(h, DBI_READ_N, buffer, index, 0, row);
}

// ---- browse: the purchase order and its line 1 of the row under display ----
struct BrowseLine {
    std::string po_number;
    bool has_header = false;
    bool has_line = false;
    PoheadRec header{};
    PodetRec line{};
};
BrowseLine g_shown;

// Reads the header and first line of the row's purchase order unless they are the ones already
// held, so neighbouring rows of one order share the lookup. A row without an order number gives
// empty records with both flags false.
const BrowseLine &line_of(const char *row)
{
    const OpxrefRec *x = reinterpret_cast<const OpxrefRec *>(row);
    std::string number = trimmed(x->po_no, sizeof x->po_no);
    if (number == g_shown.po_number && !number.empty()) return g_shown;
    g_shown = BrowseLine();
    g_shown.po_number = number;
    if (number.empty()) return g_shown;
    char key[FILE_KEY_LEN + 1];
    PoOrderHeaderKey(key, number.c_str());
    g_shown.has_header = FileReadRow(TABLE_POHEAD, 1, 'D', 1, key, 0, g_shown.header) != 0;
    PodetRecKey1(key, number.c_str(), "   1");   // its first line, numbered right-aligned
    g_shown.has_line = FileReadRow(TABLE_PODET, 1, 'D', 1, key, 0, g_shown.line) != 0;
    return g_shown;
}

void fill_supplier(char *target, const char *row)
{
    const BrowseLine &b = line_of(row);
    std::snprintf(target, 16, "%.8s", b.has_header ? b.header.supplier : "");
}

// Makes a plain column function out of line_of, the found flag and a column number, in the form
// the column table in OpXrefBrowse needs.
template <int Column>
constexpr auto line_column = PoLineColumnOfRow<BrowseLine, line_of, &BrowseLine::has_line, &BrowseLine::line, Column>;

}  // namespace

extern "C" {

void PoLineBrowseColumn(char *target, const PodetRec *line, int column)
{
    switch (column) {
    case PO_COLUMN_WH_PRODUCT: StockRecKey1(target, line->warehouse, line->product); break;
    // The required-quantity column prints qty_outstanding, in nine characters with two decimals:
    // 12.5 becomes 12.50 with four blanks before it.
    case PO_COLUMN_REQUIRED_QTY: std::snprintf(target, 32, "%9.2f", line->qty_outstanding); break;
    case PO_COLUMN_RECEIVED_QTY: std::snprintf(target, 32, "%9.2f", line->qty_received); break;
    // A part receipt is enough for the flag: 1 received with 9 still outstanding already shows Y.
    case PO_COLUMN_RECEIVED_FLAG: std::snprintf(target, 4, "%s", line->qty_received > 0 ? "Y" : "N"); break;
    case PO_COLUMN_DUE_DATE: std::snprintf(target, 16, "%.8s", line->due_date); break;
    case PO_COLUMN_SHIP_DATE: std::snprintf(target, 16, "%.8s", line->ship_date); break;
    default: break;
    }
}

// An exact lookup of one side by the other: index 1 takes a sales-line key and gives the purchase
// order, index 2 the reverse. Null means that the table could not be opened or the row was not
// found. The text is copied to a static buffer, as the row is local, and a later successful call
// overwrites it.
const char *OpXrefFind(const char *directory, int index, const char *key)
{
    static char other[15];
    int h = open_xref(directory, DBI_MODE_ENQUIRY);
    if (h < 0) return nullptr;
    OpxrefRec row;
    char buffer[FILE_KEY_LEN + 1];
    std::snprintf(buffer, sizeof buffer, "%s", key ? key : "");
    bool found = AReadRow(h, DBI_READ_D, buffer, index, 0, row) >= 0;
    // Closed before the result is tested, so neither way out leaves the table open.
    dbi_close(h, 0);
    if (!found) return nullptr;
    std::snprintf(other, sizeof other, "%.14s", index == 1 ? row.po_no : row.so_key);
    return other;
}

// Keeps one row for a sales line: if it already has one, that row is rewritten with the new
// purchase order, otherwise a row is added.
void OpXrefWrite(const char *directory, const OpdetRec *sales_line, const char *po_number)
{
    int h = open_xref(directory, DBI_MODE_UPDATE);
    if (h < 0) return;
    OpxrefRec row;
    std::memset(&row, 0, sizeof row);
    static_assert(sizeof row.so_key == OPDET_M_KEY1_LEN + 1, "a cross-reference holds its sales line's key");
    OpdetRecKey1(row.so_key, sales_line->order_no, sales_line->line_no);
    fieldtext::pad(row.po_no, po_number);
    std::snprintf(row.spare, sizeof row.spare, "%39s", "");
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%s", row.so_key);
    OpxrefRec old;
    // The old row is read with the lock flag to learn whether it exists and to put the table on it
    // for the rewrite; its contents are not used.
    if (AReadRow(h, DBI_READ_D, key, 1, 1, old) >= 0) ARewriteRow(h, row, 1);
    else AWriteRow(h, row, 1);
    // The close could replace the status of the write, so that is kept and put back for the
    // caller.
    int status = *Geterrcode();
    dbi_close(h, 0);
    Seterrcode(status);
}

void OpXrefDelete(const char *directory, const char *key, int index)
{
    int h = open_xref(directory, DBI_MODE_UPDATE);
    if (h < 0) return;
    std::string wanted = key ? key : "";
    OpxrefRec row;
    int status = read_at_or_after(h, index, wanted, row);
    // The search starts again from the key after each erase, since the row the index stood on is
    // gone. It ends at the first row that does not begin with the key.
    while (status >= 0 && begins_with(row, index, wanted)) {
        AErase(h);
        status = read_at_or_after(h, index, wanted, row);
    }
    dbi_close(h, 0);
}

int OpXrefExists(const char *directory, int index, const char *key)
{
    int h = open_xref(directory, DBI_MODE_ENQUIRY);
    if (h < 0) return 0;
    std::string wanted = key ? key : "";
    OpxrefRec row;
    int found = 0;
    int status = read_at_or_after(h, index, wanted.substr(0, 14), row);
    while (!found && status >= 0 && begins_with(row, index, wanted)) {
        // A row whose other side is blank is passed over and the next one tried, so one filled row
        // under the key is enough.
        if (!other_side(row, index).empty()) found = 1;
        else status = read_next(h, index, row);
    }
    dbi_close(h, 0);
    return found;
}

void OpXrefBrowse(const char *order_number)
{
    if (korel_clauto_enabled()) return;
    // The handle comes from FileHandle, not from open_xref, and so is not closed here.
    int h = FileHandle(TABLE_OPXREF, 1);
    if (h < 0) return;
    OpxrefRec row;
    std::memset(&row, 0, sizeof row);
    g_shown = BrowseLine();
    char low[FILE_KEY_LEN + 1];
    char high[FILE_KEY_LEN + 1];
    std::snprintf(low, sizeof low, "%-10.10s", order_number ? order_number : "");
    std::snprintf(high, sizeof high, "%-10.10s%-4.4s", order_number ? order_number : "", HighChar(4));
    BrFormat(1, "c_pop_no", 'S', 10, 0, row.po_no, 0);
    // The columns after the order number, worked out for each row shown.
    const struct {
        const char *caption;
        int width;
        BrFieldFn fill;
    } columns[] = {
        {"c_supplier", 8, fill_supplier},
        {"c_wh_product", 22, line_column<PO_COLUMN_WH_PRODUCT>},
        {"c_required_qnty", 12, line_column<PO_COLUMN_REQUIRED_QTY>},
        {"c_received_qty", 12, line_column<PO_COLUMN_RECEIVED_QTY>},
        {"c_pop_received", 2, line_column<PO_COLUMN_RECEIVED_FLAG>},
        {"c_required_date", 10, line_column<PO_COLUMN_DUE_DATE>},
        {"c_ship_date", 10, line_column<PO_COLUMN_SHIP_DATE>},
    };
    int column = 2;
    for (const auto &c : columns) {
        BrFormat(column, c.caption, 'S', c.width, 0, nullptr, 0);
        brfmtfld(column++, c.fill);
    }
    brrange(low, high);
    brmsg(1, fmsg("xref_browse_keys", 0));
    BrTitle(fmsg("op_to_po_op", order_number ? order_number : "", 0));
    // The 8 is the order-number column plus the seven in the table above, and must change with
    // that table. The row buffer is the one column 1 points into.
    browse(8, h, low, 14, 1, (char *)&row, sizeof row);
    g_shown = BrowseLine();
}

}  // extern "C"
