// The allocations or despatches of a sales order, or of one of its lines,
// page by page in two banks of columns. It only reads. The rows of the
// order are read once when the enquiry opens (or starts again from its
// first page); paging moves over them.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "fxrecs.h"
#include "korel.h"
#include "oprecs.h"
#include "predicates.h"
#include "scopes.h"
#include "stallocent.h"
#include "stallocwait.h"
#include "stkeys.h"
#include "stsettings.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"

namespace {

using fieldtext::trimmed;
using stkeys::padded;

const char *const kNone = nullptr;
constexpr int kWalkSlot = 3;

struct Shown {
    std::string layer_key;   // 28
    std::string line;        // 4
    double quantity = 0;
};

// State of one enquiry, shared by loading, drawing and paging. pos is the index of the first row
// on the page and shown the number drawn from there. stock is borrowed from the caller and must be
// set in line mode, because open_bank reads it.
struct Enquiry {
    bool line_mode = false;
    bool despatches = false;
    bool serial = false;
    std::string order, line;
    const StockRec *stock = nullptr;
    std::string bank1, bank2;
    std::string array;   // the counted array of bank 1
    int size = 10;
    int bank = 1;
    std::string qty_format, cost_format;
    bool pallets = false;
    std::vector<Shown> rows;
    size_t pos = 0;
    size_t shown = 0;
    const std::string &form() const { return bank == 1 ? bank1 : bank2; }
};

// Replaces the rows with those whose second key starts with the prefix: the order padded to 10
// and, in line mode, the line padded to 4. Quantities stay fixed until the next load, while
// show_row reads the layer details afresh.
void load(Enquiry &e)
{
    e.rows.clear();
    if (e.despatches) {
        const std::string prefix = padded(e.order.c_str(), 10) + (e.line_mode ? padded(e.line.c_str(), 4) : "");
        stkeys::each_row_from<OpmemRec>(FileHandle(TABLE_OPMEM, kWalkSlot), 2, prefix, [&](const OpmemRec &r) {
            char key[STQUE_M_KEY1_LEN + 1], line[5];
            // The line number is cut out of the reference, which is split like an order line key
            // of 14 characters.
            OpdetRecSplitKey1(padded(r.reference, 14).c_str(), nullptr, line);
            e.rows.push_back({StqueRecKey1(key, r.warehouse, r.product, r.layer_sequence), line, r.quantity});
            return true;
        });
        return;
    }
    // Allocation keys carry a leading S before the order, which the despatch keys do not.
    std::string prefix = "S";
    prefix.append(padded(e.order.c_str(), 10));
    if (e.line_mode) prefix.append(padded(e.line.c_str(), 4));
    stkeys::each_row_from<StallocRec>(FileHandle(TABLE_STALLOC, kWalkSlot), 2, prefix, [&](const StallocRec &r) {
        char key[STQUE_M_KEY1_LEN + 1];
        e.rows.push_back({StqueRecKey1(key, r.warehouse, r.product, r.sequence_number), padded(r.line_number, 4),
                          r.qty_allocated});
        return true;
    });
}

std::string quantity_format(const StockRec &stock)
{
    return fieldtext::printed("%%-20.%df", stwait::quantity_decimals(stock));
}

void blank_rows(const Enquiry &e) { clearsub(e.form().c_str(), nullptr); }

// Draws one row into slot at, counted from 1, by looking up its layer and, where needed, its stock
// and pallet records. A record that cannot be read leaves its own columns blank and the row still
// appears.
void show_row(const Enquiry &e, int at, const Shown &s)
{
    const char *f = e.form().c_str();
    StqueRec layer;
    std::memset(&layer, 0, sizeof layer);
    char k[FILE_KEY_LEN + 1];
    fieldtext::copy(k, s.layer_key.c_str());
    {
        KeepStatus keep;
        // After a failed read the layer is zeroed again in case the read left something behind; an
        // empty warehouse then marks it as not found further down.
        if (dbi_read(FileHandle(TABLE_STQUE, kWalkSlot), DBI_READ_D, k, 1, 0, &layer, sizeof layer) < 0)
            std::memset(&layer, 0, sizeof layer);
    }
    std::string format = e.qty_format;
    std::string unit;
    // An order can mix products, so unit and decimals come from each row's own stock record; a
    // line has one product, whose format was settled at the start.
    if (!e.line_mode) {
        StockRec stock;
        std::memset(&stock, 0, sizeof stock);
        fieldtext::copy(k, stkeys::layer_parts(s.layer_key).stock_key().c_str());
        KeepStatus keep;
        if (dbi_read(FileHandle(TABLE_STOCK, kWalkSlot), DBI_READ_D, k, 1, 0, &stock, sizeof stock) >= 0) {
            format = quantity_format(stock);
            unit = trimmed(stock.stock_unit, sizeof stock.stock_unit);
        }
    }
    putarray(f, "lno", at, trimmed(s.line.c_str()).c_str(), kNone);
    const stkeys::LayerParts parts = stkeys::layer_parts(s.layer_key);
    putarray(f, "warehouse", at, parts.warehouse.c_str(), kNone);
    putarray(f, "product", at, trimmed(parts.product.c_str()).c_str(), kNone);
    putarray(f, "allocated", at, trimmed(fieldtext::printed(format.c_str(), s.quantity).c_str()).c_str(), kNone);
    std::string pallet;
    if (e.pallets && layer.warehouse[0]) {
        StqueaRec extra;
        std::memset(&extra, 0, sizeof extra);
        char ek[FILE_KEY_LEN + 1];
        StqueaRecKey1(ek, s.layer_key.c_str());
        KeepStatus keep;
        if (dbi_read(FileHandle(TABLE_STQUEA, kWalkSlot), DBI_READ_D, ek, 1, 0, &extra, sizeof extra) >= 0)
            pallet = trimmed(extra.pallet_number);
    }
    putarray(f, "pallet_number", at, pallet.c_str(), kNone);
    if (e.bank == 1) {
        putarray(f, "batch", at, trimmed(layer.batch, sizeof layer.batch).c_str(), kNone);
        putarray(f, "lot", at, trimmed(layer.lotno, sizeof layer.lotno).c_str(), kNone);
        putarray(f, "bin", at, trimmed(layer.bin, sizeof layer.bin).c_str(), kNone);
        putarray(f, "expiry_date", at, trimmed(layer.expiry_date, 8).c_str(), kNone);
        putarray(f, "date_received", at, trimmed(layer.date_received, 8).c_str(), kNone);
        if (e.serial) {
            putarray(f, "sno_start", at, fmsg("serial_start", kNone), kNone);
            putarray(f, "sno_end", at, fmsg("serial_end", kNone), kNone);
            putarray(f, "serial_number", at, trimmed(layer.serial_number, sizeof layer.serial_number).c_str(),
                     kNone);
        }
    } else {
        putarray(f, "unit_code", at, unit.c_str(), kNone);
        putarray(f, "c_o_c", at, trimmed(layer.conformity, sizeof layer.conformity).c_str(), kNone);
        // A layer that was not found shows a blank cost instead of a zero.
        putarray(f, "unit_cost", at,
                 layer.warehouse[0] ? trimmed(fieldtext::printed(e.cost_format.c_str(), layer.unit_cost).c_str()).c_str()
                                    : "",
                 kNone);
    }
}

// Shows the rows from pos: false when there were none.
bool show_page(Enquiry &e)
{
    // Clearing first matters on a short page: with 23 rows, size 10 and pos 20 only slots 1 to 3
    // are drawn, and the rest would keep the page before.
    blank_rows(e);
    e.shown = 0;
    for (size_t i = e.pos; i < e.rows.size() && e.shown < static_cast<size_t>(e.size); ++i)
        show_row(e, static_cast<int>(++e.shown), e.rows[i]);
    return e.shown > 0;
}

// Opens the form of the current bank, so e.bank has to be changed before the call. The rows are
// left to show_page.
void open_bank(Enquiry &e)
{
    openform(e.form().c_str());
    const char *f = e.form().c_str();
    const char *text = fmsg(e.despatches ? "Despatched" : "Allocated", kNone);
    const std::string heading(text, fieldtext::fitting_bytes(text, 10));
    putfield(f, "head1", heading.c_str(), kNone);
    putfield(f, "head2", heading.c_str(), kNone);
    putfield(f, "order_number", e.order.c_str(), kNone);
    putfield(f, "line_number", e.line.c_str(), kNone);
    if (e.pallets) putfield(f, "pallet_msg", fmsg("pallet_msg", kNone), kNone);
    if (e.line_mode) {
        const stkeys::StockParts item = stkeys::stock_parts(stkeys::stock_key(*e.stock));
        putfield(f, "h_warehouse", item.warehouse.c_str(), kNone);
        putfield(f, "h_product", trimmed(item.product.c_str()).c_str(), kNone);
        putfield(f, "h_unit_code", trimmed(e.stock->stock_unit, sizeof e.stock->stock_unit).c_str(), kNone);
    }
}

// Runs until an ending key and returns it. 8 and 9 are offered only for the allocations of a line,
// and are passed back for the caller to act on.
int paging_loop(Enquiry &e)
{
    const bool line_keys = e.line_mode && !e.despatches;
    load(e);
    e.pos = 0;
    show_page(e);
    for (;;) {
        fkeys(fmsg("list_1367", kNone), line_keys ? fmsg("list_89", kNone) : "");
        if (line_keys) allowkey(1, 3, 6, 7, 8, 9, 33, 34, 0);
        else allowkey(1, 3, 6, 7, 33, 34, 0);
        WRecordSourceLocation("GETKEY", "pc/opalloc", 252);
        const int key = getkey(0);
        allowkey(0);
        fkeys("", "");
        switch (key) {
        case 1:
        case 8:
        case 9: return key == 8 || key == 9 ? (line_keys ? key : 1) : 1;
        case 3:
            load(e);
            e.pos = 0;
            show_page(e);
            break;
        case 6: {
            const bool had = e.shown > 0;
            // The step is the number shown, so with 23 rows and size 10 the pages start at 0, 10
            // and 20, and then pos is 23 with nothing drawn. Pressing 6 again there moves nothing
            // and gives no message.
            e.pos += e.shown;
            if (!show_page(e) && had) fpopmsg("no_pages", kNone);
            break;
        }
        case 7: {
            const bool had = e.shown > 0;
            const size_t back = static_cast<size_t>(e.size);
            // With size 10, going back from 23 lands on 13, then 3, then 0. The message comes when
            // less than a page lies before pos.
            if (e.pos < back) {
                if (had) fpopmsg("first_page", kNone);
                e.pos = 0;
            } else {
                e.pos -= back;
            }
            show_page(e);
            break;
        }
        case 33:
        case 34:
            if (e.shown > 0) {
                // Bank 1 stays open while bank 2 is used, so going back closes bank 2 and takes
                // bank 1 into use again; pos is untouched and the same rows are drawn.
                if (e.bank == 2) closform(e.bank2.c_str());
                e.bank = e.bank == 1 ? 2 : 1;
                if (e.bank == 2) open_bank(e);
                else useform(e.bank1.c_str());
                show_page(e);
            }
            break;
        default: fpopmsg("invalid_key", kNone); break;
        }
    }
}

}  // namespace

extern "C" {

// A blank or null line number makes it an enquiry on the whole order; type D asks for despatches
// and other values for allocations. A line number requires stock. Returns the key that ended the
// paging: 1, 8 or 9.
int OpAllocationEnquiryKey(const char *order_no, char type, const char *line_no, const StockRec *stock)
{
    AppContextScope context("st", "allocation_enquiry");
    Enquiry e;
    e.order = trimmed(order_no ? order_no : "");
    e.line = line_no ? line_no : "";
    e.line_mode = !fieldtext::blank(e.line.c_str());
    e.despatches = type == 'D';
    e.stock = stock;
    e.serial = e.line_mode && stock && stock->stock_flag[0] == 'S';
    e.bank1 = e.line_mode ? (e.serial ? "line_serial_bank1" : "line_bank1") : "order_bank1";
    e.bank2 = e.line_mode ? "line_bank2" : "order_bank2";
    e.array = e.line_mode ? (e.serial ? "serial_number" : "allocated") : "product";
    e.qty_format = stock ? quantity_format(*stock) : fieldtext::printed("%%-20.%df", StockSettingsBlock()->qty_decimals);
    e.cost_format = fieldtext::printed("%%20.%df", StockSettingsBlock()->value_decimals);
    e.pallets = IsDa0405Installed() && IsSysKeyYes("STPALINFO", "00");
    closform(e.bank1.c_str());
    open_bank(e);
    int low = 1, high = 10;
    // Page size comes from bank 1's array, limits 1 to 12 giving 12, and stays 10 if arraylim does
    // not return 0. It serves bank 2 as well, whose arrays need as many slots.
    if (arraylim(e.bank1.c_str(), e.array.c_str(), &low, &high) == 0) e.size = high - low + 1;
    const int key = paging_loop(e);
    closform(e.bank2.c_str());
    closform(e.bank1.c_str());
    return key;
}

// The same enquiry for callers with no use for the ending key: the result is 0 whichever key was
// pressed.
int OpAllocationEnquiry(const char *order_no, char type, const char *line_no, const StockRec *stock)
{
    OpAllocationEnquiryKey(order_no, type, line_no, stock);
    return 0;
}

}
