// Links between sales-order lines bought back to back and the purchase-order
// lines that buy them. Index 1 runs from the sales line, index 2 from the
// purchase-order line (several sales lines may share one).
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "cbbrowse.h"
#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filelock.h"
#include "korel.h"
#include "oprecs.h"
#include "pokeys.h"
#include "porecs.h"
#include "purchase.h"
#include "purchaseupcalls.h"
#include "strecs.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"

namespace {

using fieldtext::blank;

// Lookups go through slot 1. Slot 2 carries the changes: the locked read, the rewrite or erase
// that acts on the row just read, and the unlock must all name the same slot.
constexpr int kReadSlot = 1;
constexpr int kChangeSlot = 2;
constexpr char kOrderAuditHeader = ',';
constexpr size_t kDateChars = 8;   // the column holds a ninth byte the date leaves as it was

// Set by B2bLinkBrowse to 1 (links of a sales order) or 2 (links of a purchase order) and read by
// the column functions; it is 0 until a browse has been set up and keeps its last value
// afterwards.
int g_browse_mode = 0;

using fieldtext::trimmed;

// The side of a row an index keys on, and the other one.
const char *keyed_side(const OptopoRec &row, int index) { return index == 1 ? row.so_key : row.po_key; }
const char *other_side(const OptopoRec &row, int index) { return index == 1 ? row.po_key : row.so_key; }

// The side is padded with blanks to the key's length before the comparison, so a side stored as
// PO12 still matches the key PO12 followed by six blanks.
bool side_begins_with(const char *side, const std::string &key)
{
    std::string text(side, strnlen(side, 14));
    text.resize(std::max(text.size(), key.size()), ' ');
    return text.compare(0, key.size(), key) == 0;
}

// The buffer must have FILE_KEY_LEN + 1 bytes; a longer key is cut and a null one becomes empty.
void set_key(char *buffer, const char *key) { std::snprintf(buffer, FILE_KEY_LEN + 1, "%s", key ? key : ""); }

// The row with the key or, failing that, the next one on the index.
bool read_at_or_after(int slot, int index, const std::string &key, OptopoRec &row)
{
    char buffer[FILE_KEY_LEN + 1];
    set_key(buffer, key.c_str());
    if (FileReadRow(TABLE_OPTOPO, slot, 'D', index, buffer, 0, row)) return true;
    // A part key such as a bare order number misses the exact read and lands on the first row past
    // it. That row may belong to another key, which the callers test with side_begins_with.
    return FileReadRow(TABLE_OPTOPO, slot, 'N', index, buffer, 0, row) != 0;
}

// Reads a row by key for a change; while another process holds it, the
// message naming the row and a new attempt.
bool read_for_change(int file, int index, const char *key, void *row, const char *message_id,
                     const char *shown_1, const char *shown_2)
{
    char buffer[FILE_KEY_LEN + 1];
    const LockWait wait = {file, key, LOCK_RETRY_ON_KEY, message_id, shown_1, shown_2};
    return FileWaitForRow(wait, [&] {
        // The key is copied afresh for each attempt, so a retry asks for the same row whatever the
        // last read did to the buffer.
        set_key(buffer, key);
        FileRead(file, kChangeSlot, 'D', index, buffer, 1, row, 0);
        // A negative final status comes back as false; B2bLinkWrite then looks at Geterrcode to
        // tell a held row from a missing one.
        return *Geterrcode();
    }) >= 0;
}

bool read_locked(int index, const char *key, OptopoRec &row, const char *shown_1, const char *shown_2)
{
    return read_for_change(TABLE_OPTOPO, index, key, &row, "b2b_locked", shown_1, shown_2);
}

// Acts on the row read_locked has just read on the change slot, so it must follow a successful
// call of that. The status of the erase is put back after the unlock, which could otherwise
// replace it.
void erase_locked_row()
{
    FileErase(TABLE_OPTOPO, kChangeSlot);
    int status = *Geterrcode();
    FileUnlock(TABLE_OPTOPO, kChangeSlot);
    Seterrcode(status);
}

// ---- browse ----
struct ShownRow {
    std::string link;           // so_key + po_key of the row shown
    bool has_po_header = false;
    bool has_po_line = false;
    bool has_so_header = false;
    bool has_so_line = false;
    PoheadRec po_header{};
    PodetRec po_line{};
    OpheadRec so_header{};
    OpdetRec so_line{};
};
ShownRow g_shown;

// Gives the orders and lines behind a browse row, reading them only when the row differs from the
// last one asked for, since several columns ask in turn. The reference is to g_shown, so its
// contents change with the next different row.
const ShownRow &shown(const char *row_bytes)
{
    const OptopoRec *row = reinterpret_cast<const OptopoRec *>(row_bytes);
    std::string link = std::string(row->so_key, strnlen(row->so_key, 14)) + "|" +
                       std::string(row->po_key, strnlen(row->po_key, 14));
    // The link text holds at least the divider, so it cannot equal the empty link of a freshly
    // reset g_shown, and the first row is always read.
    if (link == g_shown.link) return g_shown;
    g_shown = ShownRow();
    g_shown.link = link;
    char key[FILE_KEY_LEN + 1];
    if (!blank(row->po_key, 14)) {
        PoOrderHeaderKey(key, row->po_key);
        g_shown.has_po_header = FileReadRow(TABLE_POHEAD, kReadSlot, 'D', 1, key, 0, g_shown.po_header) != 0;
        PoOrderLineKey(key, row->po_key);
        g_shown.has_po_line = FileReadRow(TABLE_PODET, kReadSlot, 'D', 1, key, 0, g_shown.po_line) != 0;
    }
    // The columns of mode 1 take nothing from the sales order, so the two reads are made in mode 2
    // only.
    if (g_browse_mode == 2 && !blank(row->so_key, 14)) {
        OpheadRecKey1(key, row->so_key);
        g_shown.has_so_header = FileReadRow(TABLE_OPHEAD, kReadSlot, 'D', 1, key, 0, g_shown.so_header) != 0;
        OpdetRecKey1(key, row->so_key, PoKeyPartAt(row->so_key, offsetof(OpdetRec, line_no)));
        g_shown.has_so_line = FileReadRow(TABLE_OPDET, kReadSlot, 'D', 1, key, 0, g_shown.so_line) != 0;
    }
    return g_shown;
}

void fill_po_number(char *target, const char *row_bytes)
{
    const OptopoRec *row = reinterpret_cast<const OptopoRec *>(row_bytes);
    if (blank(row->po_key, 14)) std::snprintf(target, 32, "%s", fmsg("not_raised", 0));
    else std::snprintf(target, 32, "%.10s", row->po_key);
}

// The first ten characters of a link key are the order number; the four after them, the line, are
// not shown.
void fill_so_number(char *target, const char *row_bytes)
{
    std::snprintf(target, 32, "%.10s", reinterpret_cast<const OptopoRec *>(row_bytes)->so_key);
}

// A hold on the order itself wins and spares the despatch check. Otherwise a hold context is
// opened, asked about this order and account, and closed again for this one row. With no sales
// header the cell is left untouched.
void fill_held(char *target, const char *row_bytes)
{
    const ShownRow &s = shown(row_bytes);
    if (!s.has_so_header) return;
    if (s.so_header.hold_flag[0] == 'H') {
        std::snprintf(target, 32, "%s", fmsg("sop_held", 0));
        return;
    }
    DespHoldContext context;
    purchase_up::DespHoldOpen(&context, 0, 0, -1);
    const int held = purchase_up::DespHoldCheck(s.so_header.order_no, s.so_header.account, &context, 1);
    purchase_up::DespHoldClose(&context);
    if (held) std::snprintf(target, 32, "%s", fmsg("sop_desp_held", 0));
}

// Mode 1 shows the supplier of the purchase order, mode 2 the account of the sales order. If the
// header was not found, the target keeps what it held.
void fill_account(char *target, const char *row_bytes)
{
    const ShownRow &s = shown(row_bytes);
    if (g_browse_mode == 1 && s.has_po_header) std::snprintf(target, 16, "%.8s", s.po_header.supplier);
    if (g_browse_mode == 2 && s.has_so_header) std::snprintf(target, 16, "%.8s", s.so_header.account);
}

void fill_wh_product(char *target, const char *row_bytes)
{
    const ShownRow &s = shown(row_bytes);
    if (g_browse_mode == 1 && s.has_po_line)
        StockRecKey1(target, s.po_line.warehouse, s.po_line.product);
    if (g_browse_mode == 2 && s.has_so_line)
        StockRecKey1(target, s.so_line.warehouse, s.so_line.product);
}

// The quantity columns come from the purchase line in both modes, which is why shown() reads that
// line whatever the mode.
template <int Column>
constexpr auto po_line_column =
    PoLineColumnOfRow<ShownRow, shown, &ShownRow::has_po_line, &ShownRow::po_line, Column>;

}  // namespace

extern "C" {

// For the order number 12345/12 the slash is at position 5, the text after it up to the tenth
// character is trimmed to 12, and the digits give 1 * 10 + 2 = 12. No slash, nothing after it, or
// something other than digits gives 0.
int B2bSoKeySuffix(const char *so_key)
{
    char key[OPDET_M_KEY1_LEN + 1];
    fieldtext::pad(key, so_key);
    int slash = -1;
    // Searching backwards finds the last slash. It starts at 8 because the order number ends at
    // position 9, where a slash would have no digit behind it; a slash at position 0 does not
    // count.
    for (int i = 8; i >= 1 && slash < 0; --i)
        if (key[i] == '/') slash = i;
    if (slash < 0) return 0;
    std::string suffix(key + slash + 1, key + 10);
    while (!suffix.empty() && suffix.back() == ' ') suffix.pop_back();
    int value = 0;
    for (char c : suffix) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return 0;
        value = value * 10 + (c - '0');
    }
    return value;
}

int B2bBrowseMode(void) { return g_browse_mode; }

// An exact read without a lock. The row goes through a local copy, so row_out is untouched on
// failure and may be null when just the answer matters.
int B2bLinkReadRow(const char *key, int index, OptopoRec *row_out)
{
    OptopoRec row;
    char buffer[FILE_KEY_LEN + 1];
    set_key(buffer, key);
    if (!FileReadRow(TABLE_OPTOPO, kReadSlot, 'D', index, buffer, 0, row)) return 0;
    if (row_out) *row_out = row;
    return -1;
}

// Walks the sales lines that share a purchase line and answers the key with the highest suffix.
// For the orders 500, 500/1 and 500/3 the suffixes are 0, 1 and 3, so the key of 500/3 comes back.
// On equal suffixes the row read first stays. The answer sits in a static buffer that a later call
// overwrites.
const char *B2bLinkLatestSoLine(const char *po_line_key)
{
    static char latest[15];
    std::string wanted = trimmed(po_line_key, 14);
    if (wanted.empty()) return nullptr;
    OptopoRec row;
    char buffer[FILE_KEY_LEN + 1];
    set_key(buffer, po_line_key);
    bool more = FileReadRow(TABLE_OPTOPO, kReadSlot, 'D', 2, buffer, 0, row) != 0;
    // Starting below zero lets a sales order without a suffix, which counts as 0, be taken.
    int best = -1;
    while (more && trimmed(row.po_key, 14) == wanted) {
        int suffix = B2bSoKeySuffix(row.so_key);
        if (suffix > best) {
            best = suffix;
            std::snprintf(latest, sizeof latest, "%.14s", row.so_key);
        }
        more = FileReadRow(TABLE_OPTOPO, kReadSlot, 'N', 2, buffer, 0, row) != 0;
    }
    return best < 0 ? nullptr : latest;
}

// From the sales side the answer is the purchase key, or null if the link is missing or its
// purchase side is blank; from the purchase side it is the latest sales line. Both point into
// static storage, so copy the text before making further link calls.
const char *B2bLinkRead(const char *key, int index)
{
    static OptopoRec row;
    if (index != 1) return B2bLinkLatestSoLine(key);
    if (!B2bLinkReadRow(key, 1, &row) || blank(row.po_key, 14)) return nullptr;
    return row.po_key;
}

int B2bLinkExists(const char *key, int index)
{
    std::string wanted = key ? key : "";
    OptopoRec row;
    bool found;
    // Eleven characters or more reach past the ten of the order number and name a line, so the
    // exact row is wanted. A shorter key stands for an order, and the first row at or after it is
    // taken.
    if (wanted.size() >= 11) {
        char buffer[FILE_KEY_LEN + 1];
        set_key(buffer, wanted.c_str());
        found = FileReadRow(TABLE_OPTOPO, kReadSlot, 'D', index, buffer, 0, row) != 0;
    } else {
        found = read_at_or_after(kReadSlot, index, wanted, row);
    }
    if (!found || !side_begins_with(keyed_side(row, index), wanted)) return 0;
    // A row whose other side is still blank does not count as a link. Yes is -1, no is 0.
    return blank(other_side(row, index), 14) ? 0 : -1;
}

// Updates the link found by the key or creates it. A null argument leaves its column as it is,
// while an empty text blanks it, so the two are not interchangeable.
void B2bLinkWrite(const char *key, int index, const char *so_key, const char *po_key,
                  const char *required_date, const char *ship_date, const char *received)
{
    OptopoRec row;
    std::memset(&row, 0, sizeof row);
    bool exists = read_locked(index, key, row, key, "");
    // Held by another process while this one is inside a transaction: a new
    // row would stand beside the held one.
    if (*Geterrcode() == LOCKED) return;
    if (!exists) {
        // The failed read may have left something in the row, so it is cleared again before the
        // new one is built.
        std::memset(&row, 0, sizeof row);
        // A new row always carries the key it was asked for.
        if (index == 1) OptopoRecKey1(row.so_key, key);
        else OptopoRecKey2(row.po_key, key);
    }
    // Set after the key that was asked for, so a side given here replaces it and gives an existing
    // link a new key.
    if (so_key) OptopoRecKey1(row.so_key, so_key);
    if (po_key) OptopoRecKey2(row.po_key, po_key);
    if (required_date) fieldtext::pad(row.required_date, required_date);
    if (ship_date) fieldtext::pad(row.ship_date, ship_date);
    if (received) fieldtext::pad(row.received, received);
    if (exists) FileRewriteRow(TABLE_OPTOPO, kChangeSlot, row);
    else FileWriteRow(TABLE_OPTOPO, kChangeSlot, row, 1);
    int status = *Geterrcode();
    FileUnlock(TABLE_OPTOPO, kChangeSlot);
    Seterrcode(status);
}

void B2bLinkDelete(const char *key, int index)
{
    std::string wanted = key ? key : "";
    OptopoRec row;
    if (wanted.size() >= 11) {
        // A sales key names one row, so index 1 goes round once. Index 2 keys repeat, so the exact
        // read is made again after each erase until it finds nothing.
        do {
            if (!read_locked(index, wanted.c_str(), row, wanted.c_str(), "")) break;
            erase_locked_row();
        } while (index == 2);
        return;
    }
    // Each pass searches again from the key, since the row found last is gone. This read takes no
    // lock, so the row is read once more, locked, before it is erased.
    while (read_at_or_after(kChangeSlot, index, wanted, row) &&
           side_begins_with(keyed_side(row, index), wanted)) {
        // Index 2 keys repeat: the sales line key names the row itself.
        char so[15];
        char po[15];
        // Copies are needed because read_locked writes into row while it still uses these texts as
        // its key and in its message.
        std::snprintf(so, sizeof so, "%.14s", row.so_key);
        std::snprintf(po, sizeof po, "%.14s", row.po_key);
        if (!read_locked(1, so, row, so, po)) break;
        erase_locked_row();
    }
}

// Carries a ship date to the purchase line, to the link of its latest sales line and, as a changed
// mark, to the sales order. Each step is written before the next begins, so 0 means that a step
// failed, not that nothing was changed.
int B2bSetShipDate(const char *po_line_key, const char *ship_date, int update_sales_order,
                   int update_po_line)
{
    char buffer[FILE_KEY_LEN + 1];
    if (update_po_line) {
        char number[11];
        std::snprintf(number, sizeof number, "%-10.10s", po_line_key ? po_line_key : "");
        PoheadRec header;
        // The header itself is not altered. It is locked before the line and released after it, so
        // it stays held while the line is rewritten.
        if (!read_for_change(TABLE_POHEAD, 1, number, &header, "pohead_locked", number, "")) {
            fpopmsg("pohead_missing", number);
            return 0;
        }
        PodetRec line;
        set_key(buffer, po_line_key);
        if (!FileReadRow(TABLE_PODET, kChangeSlot, 'D', 1, buffer, 1, line)) {
            FileUnlock(TABLE_POHEAD, kChangeSlot);
            fpopmsg("poline_missing", po_line_key ? po_line_key : "");
            return 0;
        }
        fieldtext::pad(line.ship_date, ship_date, kDateChars);
        FileRewriteRow(TABLE_PODET, kChangeSlot, line);
        FileUnlock(TABLE_PODET, kChangeSlot);
        FileUnlock(TABLE_POHEAD, kChangeSlot);
    }
    const char *latest = B2bLinkRead(po_line_key, 2);
    if (!latest) return 0;
    char so_key[15];
    std::snprintf(so_key, sizeof so_key, "%s", latest);
    // Null would tell B2bLinkWrite to leave the date alone, so a missing ship date goes in as an
    // empty text and clears it.
    B2bLinkWrite(so_key, 1, nullptr, nullptr, nullptr, ship_date ? ship_date : "", nullptr);
    if (!update_sales_order) return -1;

    char number[11];
    std::snprintf(number, sizeof number, "%-10.10s", so_key);
    OpheadRec header;
    if (!read_for_change(TABLE_OPHEAD, 1, number, &header, "ophead_locked", number, "")) {
        fpopmsg("ophead_missing", number);
        return 0;
    }
    // The image must be saved while the header is still unchanged; the amendment is recorded once
    // the new header has been written.
    purchase_up::OpAuditSaveImage(2, kOrderAuditHeader, &header);
    std::snprintf(header.changed_flag, sizeof header.changed_flag, "y");
    FileRewriteRow(TABLE_OPHEAD, kChangeSlot, header);
    purchase_up::OpAuditAmend(2, kOrderAuditHeader, &header);
    FileUnlock(TABLE_OPHEAD, kChangeSlot);
    return -1;
}

// Answers 0 only if browse comes back with 1; not being able to show the list also gives -1. A
// mode other than 2 is treated as 1.
int B2bLinkBrowse(const char *order_number, int mode, int despatch_keys)
{
    if (korel_clauto_enabled()) return -1;
    int h = FileHandle(TABLE_OPTOPO, kReadSlot);
    if (h < 0) return -1;
    g_browse_mode = mode == 2 ? 2 : 1;
    // Lookups are dropped here and again after the browse, so records changed in between are read
    // anew.
    g_shown = ShownRow();
    OptopoRec row;
    std::memset(&row, 0, sizeof row);
    int column = 1;
    if (g_browse_mode == 1) {
        BrFormat(column, "c_pop_no", 'S', 10, 0, nullptr, 0);
        brfmtfld(column++, fill_po_number);
    } else {
        BrFormat(column, "c_sop_no", 'S', 10, 0, nullptr, 0);
        brfmtfld(column++, fill_so_number);
        BrFormat(column, "c_sop_held_heading", 'S', 15, 0, nullptr, 0);
        brfmtfld(column++, fill_held);
    }
    BrFormat(column, g_browse_mode == 1 ? "c_supplier" : "c_customer", 'S', 8, 0, nullptr, 0);
    brfmtfld(column++, fill_account);
    BrFormat(column, "c_wh_product", 'S', 22, 0, nullptr, 0);
    brfmtfld(column++, fill_wh_product);
    BrFormat(column, "c_required_qnty", 'S', 12, 0, nullptr, 0);
    brfmtfld(column++, po_line_column<PO_COLUMN_REQUIRED_QTY>);
    BrFormat(column, "c_received_qty", 'S', 12, 0, nullptr, 0);
    brfmtfld(column++, po_line_column<PO_COLUMN_RECEIVED_QTY>);
    // This column and the two dates point straight into row, the record buffer handed to browse;
    // the earlier columns are worked out by their functions.
    BrFormat(column++, "c_pop_received", 'S', 1, 0, row.received, 0);
    BrFormat(column++, "c_required_date", 'S', 8, 0, row.required_date, 0);
    // The counter is not moved on after the last column, so it is also the number of columns: 8 in
    // mode 1 and 9 in mode 2.
    BrFormat(column, "c_ship_date", 'S', 8, 0, row.ship_date, 0);
    char low[FILE_KEY_LEN + 1];
    char high[FILE_KEY_LEN + 1];
    // The range covers the lines of one order: its number padded to ten characters, up to the same
    // number with four high characters in the line's place.
    std::snprintf(low, sizeof low, "%-10.10s", order_number ? order_number : "");
    std::snprintf(high, sizeof high, "%-10.10s%-4.4s", order_number ? order_number : "", HighChar(4));
    brrange(low, high);
    brmsg(1, fmsg(despatch_keys ? "xref_desp_keys" : "xref_browse_keys", 0));
    BrTitle(fmsg(g_browse_mode == 1 ? "op_to_po_op" : "op_to_po_po", order_number ? order_number : "", 0));
    // The mode doubles as the index number: a sales order is listed on index 1, a purchase order
    // on index 2.
    int key = browse(column, h, low, 14, g_browse_mode, (char *)&row, sizeof row);
    g_shown = ShownRow();
    return key == 1 ? 0 : -1;
}

const char *PoSupplierFromStock(const StockRec *rec)
{
    static char supplier[9];
    // Eight blanks are the answer for a null record and for a setting that starts with neither L
    // nor P, so the caller gets a full-width text in each case. The buffer is static and the next
    // call overwrites it.
    std::snprintf(supplier, sizeof supplier, "%8s", "");
    if (!rec) return supplier;
    char select = GetSysKey("STSUPPSEL", "00")[0];
    if (select == 'L') std::snprintf(supplier, sizeof supplier, "%-8.8s", rec->supplier_2);
    else if (select == 'P') std::snprintf(supplier, sizeof supplier, "%-8.8s", rec->supplier_1);
    return supplier;
}

}  // extern "C"
