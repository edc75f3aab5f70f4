// The operator's choice of batches for an order line: layers to allocate
// from ("allocate_batches", or quantities picked from a work table of layer
// rows) and allocation rows to give back ("deallocate_batches"). The choice
// is made with nothing locked; what was chosen is applied in one
// transaction, each layer and row read again under its lock first: one gone
// meanwhile is passed over (and not counted), and a layer never gives more
// than it has free.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "cbbrowse.h"
#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filelock.h"
#include "fxrecs.h"
#include "generic.h"
#include "korel.h"
#include "narrative.h"
#include "predicates.h"
#include "scopes.h"
#include "stalloc.h"
#include "stallocent.h"
#include "stallocwait.h"
#include "stkeys.h"
#include "stkresrv.h"
#include "sordersupcalls.h"
#include "strsitem.h"
#include "stsettings.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"

// One chosen layer (allocation) or allocation row (release).
struct StSelectionEntry {
    std::string layer_key;
    // Filled for a release only. An allocation entry leaves it empty, because StApplySelection
    // builds the allocation row's key itself from the layer key and the order reference.
    std::string alloc_key;
    double alloc_qty = 0;     // to allocate
    double dealloc_qty = 0;   // to release
    // For an allocation this is the ceiling limit_of hands back: the layer's free quantity, or the
    // project's reserved quantity when the operator takes that instead. For a release it is only
    // the starting value, since limit_of reads the row again.
    double offered = 0;       // the most it may be
    double unit_cost = 0;
    // Also serves as the switch between two routes: when it rounds above zero, StApplySelection
    // takes the whole of the entry from the reservation and leaves the free quantity out of the
    // sum.
    double reserved = 0;      // part of alloc_qty taken from the project's reservation

    // Gives a reference, so amend_page can store what was typed without knowing which of the two
    // screens it serves.
    double &quantity(bool release) { return release ? dealloc_qty : alloc_qty; }
    double quantity(bool release) const { return release ? dealloc_qty : alloc_qty; }
};

// What both screens share: the form, the list and its pages.
struct StBatchSelection {
    bool release = false;
    // The layers then come from a work table whose handle the caller supplies. No allocation rows
    // are written, and neither project nor reservations are used.
    bool pick = false;
    const StockRec *stock = nullptr;
    // Warehouse and product as one key. It is also the front part of every layer key of this item,
    // which is what the browse ranges and same_item_filter compare against.
    std::string item;
    // Order source, number and line, padded to full key width, because StRowOfCurrentOrder
    // compares it for equality with a key built from the row.
    std::string ref;
    double required = 0;
    int qd = 0;
    std::string picture, qty_format, value_format;
    std::string form;
    int rows = 10;          // rows a page
    // Set when StockMaxBatch gives 0. The number of layers is then limited to one page of rows, so
    // the paging keys are not offered.
    bool one_page = false;
    int most = 230;         // layers that may be chosen
    int queue = -1, allocs = -1;
    std::string project;    // blank: none
    bool reservations = false;
    bool pallets = false;   // pallet information shown
    bool held = false;      // held-stock control: held layers hidden, status shown
    bool serial = false;    // a serial-numbered item
    std::vector<StSelectionEntry> list;
    int page = 1;

    // Rounds up and never goes below one page: with 10 rows a page, 23 entries give (23 + 9) / 10
    // = 3 pages, and an empty list gives 0, raised to 1.
    int pages() const { return std::max<int>(1, (static_cast<int>(list.size()) + rows - 1) / rows); }
    double total() const
    {
        double t = 0, v = 0;
        StSumSelection(release ? 'D' : 'A', &t, &v, this);
        return t;
    }
    std::string qty(double q) const
    {
        return fieldtext::trimmed(fieldtext::printed(qty_format.c_str(), q).c_str());
    }
};

namespace {

using fieldtext::trimmed;
using stkeys::padded;

constexpr int kStockKey = STOCK_M_KEY1_LEN;
constexpr int kLayerKey = STQUE_M_KEY1_LEN;
// Browsing and the pallet and status lookups use handles from this slot, apart from the
// update-slot handles through which the apply steps lock and rewrite rows.
constexpr int kWalkSlot = 3;
// Size of the entry buffer in amend_page. set_up caps the rows of a page at this number, so a form
// with a longer array must not raise one without the other.
constexpr int kMaxPageRows = 20;
constexpr size_t kPalletText = sizeof(StqueaRec::pallet_number);
const char *const kNone = nullptr;

StockSettings &settings() { return *StockSettingsBlock(); }

double rounded(double value, int decimals) { return voskround(value, decimals); }

// Any negative status gives false, so callers see a missing row and a failed read alike. The
// callers here pass lock 0: these reads serve display and checking, while the apply steps do their
// own locking reads and look at the status in detail.
bool read_row(int handle, const std::string &key, void *row, int size, int lock)
{
    char k[FILE_KEY_LEN + 1];
    fieldtext::copy(k, key.c_str());
    KeepStatus keep;
    return dbi_read(handle, DBI_READ_D, k, 1, lock, row, size) >= 0;
}

bool read_layer(const StBatchSelection &s, const std::string &key, StqueRec &layer)
{
    std::memset(&layer, 0, sizeof layer);
    return read_row(s.queue, key, &layer, sizeof layer, 0);
}

// Sums the whole list and not just the page shown, so the totals stay right while the operator
// pages. It must be called again after each change to the list or the page number.
void show_totals(const StBatchSelection &s)
{
    double total = 0, value = 0;
    StSumSelection(s.release ? 'D' : 'A', &total, &value, &s);
    putfield(s.form.c_str(), "total_quantity", s.qty(total).c_str(), kNone);
    putfield(s.form.c_str(), "total_value", fieldtext::printed(s.value_format.c_str(), value).c_str(), kNone);
    putfield(s.form.c_str(), "page_count",
             fmsg("page_count", std::to_string(s.page).c_str(), std::to_string(s.pages()).c_str(), kNone), kNone);
}

std::string pallet_of(const StBatchSelection &s, const StqueRec &layer)
{
    // Starts blank, so a screen without pallet information simply shows an empty column and no
    // lookup is made.
    char pallet[kPalletText] = "";
    if (s.pallets) StPalletNumberColumn(pallet, reinterpret_cast<const char *>(&layer));
    return pallet;
}

// The layer's columns of one page row, quantity the one given.
void put_layer_row(const StBatchSelection &s, const StqueRec &layer, int row, double quantity, const char *pallet)
{
    const char *f = s.form.c_str();
    putarray(f, "serial_number", row, trimmed(layer.serial_number, sizeof layer.serial_number).c_str(), kNone);
    putarray(f, "batch", row, trimmed(layer.batch, sizeof layer.batch).c_str(), kNone);
    putarray(f, "bin", row, trimmed(layer.bin, sizeof layer.bin).c_str(), kNone);
    putarray(f, "lotno", row, trimmed(layer.lotno, sizeof layer.lotno).c_str(), kNone);
    putarray(f, "expiry_date", row, trimmed(layer.expiry_date, 8).c_str(), kNone);
    putarray(f, "inspected", row, trimmed(layer.passed_inspection, 1).c_str(), kNone);
    putarray(f, "inspector", row, trimmed(layer.inspector, sizeof layer.inspector).c_str(), kNone);
    putarray(f, "inspection_date", row, trimmed(layer.inspection_date, 8).c_str(), kNone);
    putarray(f, "source", row, trimmed(layer.source, sizeof layer.source).c_str(), kNone);
    putarray(f, "conformity", row, trimmed(layer.conformity, sizeof layer.conformity).c_str(), kNone);
    putarray(f, "pallet_number", row, pallet, kNone);
    // The column is written only for an uninspected layer. A row that is not cleared beforehand
    // would keep the mark of the layer shown there earlier, which is why both page routines call
    // clearsub first.
    if (settings().inspection != 'N' && layer.passed_inspection[0] == 'N')
        putarray(f, "status", row, fmsg("uninspected", kNone), kNone);
    putarray(f, "quantity", row, s.qty(quantity).c_str(), kNone);
    putarray(f, "cost", row, fieldtext::printed(s.value_format.c_str(), layer.unit_cost).c_str(), kNone);
}

// The most a row may hold now: the layer's offer, or the allocation row's
// quantity read again. -1 when the row has gone.
double limit_of(const StBatchSelection &s, const StSelectionEntry &e)
{
    // The layer is read only to learn whether it still exists. Its present free quantity is not
    // compared here: if 10 was offered and 4 is left, 10 still passes, and StApplySelection cuts
    // it to 4 under the lock.
    if (!s.release) {
        StqueRec layer;
        return read_layer(s, e.layer_key, layer) ? e.offered : -1;
    }
    StallocRec row;
    std::memset(&row, 0, sizeof row);
    return read_row(s.allocs, e.alloc_key, &row, sizeof row, 0) ? row.qty_allocated : -1;
}

// The quantities of one page entered, each against its limit: the key that
// ended the entry.
int amend_page(StBatchSelection &s)
{
    // Index of the page's first entry. Page 3 with 10 rows starts at entry 20, and with 23 entries
    // in the list the count below comes to 3.
    const int first = (s.page - 1) * s.rows;
    const int count = std::min(s.rows, static_cast<int>(s.list.size()) - first);
    // Entry goes into this buffer and reaches the list only after the whole page has passed its
    // checks. Leaving with key 1 therefore keeps the quantities that were there before.
    double values[kMaxPageRows];
    double old_sum = 0;
    AccessClear();
    for (int i = 0; i < count; ++i) {
        values[i] = s.list[first + i].quantity(s.release);
        old_sum += values[i];
        AccessScreenNumber(i + 1, fieldtext::printed("quantity[%d]", i + 1).c_str(), 0, &values[i],
                           s.picture.c_str());
    }
    if (s.one_page) {
        allowkey(1, 8, 9, 0);
        fkeys(fmsg("list_189", kNone), "");
    } else {
        // Beyond leave (1), show the sum (8) and finish (9), these are the paging keys that
        // edit_and_confirm acts on: 3 first, 4 page by number, 6 next, 7 previous, 11 last.
        allowkey(1, 3, 4, 6, 7, 8, 9, 11, 0);
        fkeys(fmsg("amend_batch_options", kNone), fmsg("f3_f6_f7", kNone));
    }
    *Getfieldnum() = 1;
    for (;;) {
        WRecordSourceLocation("GET", "pc/fifo_all", s.release ? 1820 : 1653);
        const int key = newget();
        // Tested before the limits, so the operator can leave even when a quantity on the page is
        // not acceptable.
        if (key == 1) {
            AccessClear();
            return key;
        }
        // Holds the number of the first refused row, counted from 1 because it becomes the field
        // number the cursor returns to. The loop stops there, so one message appears at a time.
        int bad = 0;
        for (int i = 0; i < count && !bad; ++i) {
            // Both sides are rounded to the item's decimals before they are compared: with two
            // decimals, 5.004 passes against a limit of 5. A result of -1 means the row has gone
            // and is refused whatever was typed.
            const double limit = limit_of(s, s.list[first + i]);
            if (values[i] < 0 || limit < 0) {
                fpopmsg("que_qty_bad", kNone);
                bad = i + 1;
            } else if (rounded(values[i], s.qd) > rounded(limit, s.qd)) {
                fpopmsg("que_qty_bad2", s.qty(limit).c_str(), kNone);
                bad = i + 1;
            }
        }
        if (bad) {
            *Getfieldnum() = bad;
            continue;
        }
        // Shows what the total would become without storing it: with 50 in the whole list, 20 of
        // it on this page before entry and 25 typed now, the message says 55.
        if (key == 8) {
            double sum = 0;
            for (int i = 0; i < count; ++i) sum += values[i];
            fpopmsg("batch_qty_is", s.qty(s.total() - old_sum + sum).c_str(), kNone);
            continue;
        }
        for (int i = 0; i < count; ++i) {
            StSelectionEntry &e = s.list[first + i];
            e.quantity(s.release) = values[i];
            // An entry drawn from the reservation is drawn from it entirely, so the reserved part
            // follows the new quantity: 8 amended to 5 makes both 5. An entry from free stock
            // stays at 0.
            if (!s.release) e.reserved = e.reserved > 0 && s.reservations && !s.project.empty() ? values[i] : 0;
        }
        AccessClear();
        allowkey(0);
        return key;
    }
}

void show_page(const StBatchSelection &s)
{
    if (s.release) StShowReleasePage(&s);
    else StShowSelectionPage(&s);
}

}  // namespace

// Kind 'A' adds the quantities to allocate, and any other kind those to release. Value is quantity
// times the unit cost noted when the list was built: 5 at 2.00 and 3 at 4.00 give 8 and 22.00.
// Both outputs are reset first, so an empty list gives zeros.
void StSumSelection(char kind, double *total, double *value, const StBatchSelection *list)
{
    *total = *value = 0;
    for (const StSelectionEntry &e : list->list) {
        const double q = kind == 'A' ? e.alloc_qty : e.dealloc_qty;
        *total += q;
        *value += q * e.unit_cost;
    }
}

// Has the shape of a browse column formatter and is called directly by the pages too. The row must
// be a whole StqueRec, and the output needs room for kPalletText characters. A layer without a
// companion row in the pallet table gives a blank.
void StPalletNumberColumn(char *out, const char *row)
{
    const StqueRec &layer = *reinterpret_cast<const StqueRec *>(row);
    char key[FILE_KEY_LEN + 1];
    StqueaRecKey1(key, stkeys::layer_key(layer).c_str());
    StqueaRec info;
    std::memset(&info, 0, sizeof info);
    KeepStatus keep;
    const int h = FileHandle(TABLE_STQUEA, kWalkSlot);
    if (h < 0 || AReadRow(h, DBI_READ_D, key, 1, 0, info) < 0) fieldtext::copy(out, kPalletText, "");
    else fieldtext::copy(out, kPalletText, trimmed(info.pallet_number, sizeof info.pallet_number).c_str());
}

// Draws the page from fresh reads of the layers, with the quantities taken from the list. Nothing
// is locked here.
void StShowSelectionPage(const StBatchSelection *list)
{
    const StBatchSelection &s = *list;
    clearsub(s.form.c_str(), nullptr);
    const int first = (s.page - 1) * s.rows;
    for (int i = 0; i < s.rows && first + i < static_cast<int>(s.list.size()); ++i) {
        const StSelectionEntry &e = s.list[first + i];
        StqueRec layer;
        // A layer gone by now leaves its screen row blank instead of moving the others up, so
        // screen row and list entry keep the same position. amend_page relies on that match.
        if (!read_layer(s, e.layer_key, layer)) continue;
        put_layer_row(s, layer, i + 1, e.alloc_qty, pallet_of(s, layer).c_str());
    }
    show_totals(s);
}

void StTooMuchSelected(const StBatchSelection *list)
{
    const StBatchSelection &s = *list;
    if (s.one_page) fpopmsg("too_much", kNone);
    else {
        // The message over a paged list also gives the selected and required totals, since they
        // cannot all be seen on one page. The allowed keys are emptied afterwards, so the next
        // screen has to set its own.
        allowkey(1, 9, 0);
        poplist(fmsg("total_selected", s.qty(s.total()).c_str(), s.qty(s.required).c_str(), kNone),
                fmsg("too_much", kNone), kNone);
        allowkey(0);
    }
}

// Shares amend_page with the release screen. The list's release flag decides which quantity is
// edited and how its limit is found.
int StAmendSelectedQuantities(StBatchSelection *list) { return amend_page(*list); }

int StAmendReleaseQuantities(StBatchSelection *list) { return amend_page(*list); }

void StShowReleaseRow(const StBatchSelection *list, const StallocRec *row, const StqueRec *layer, int row_number,
                      double quantity, const char *pallet_number)
{
    // The caller has read both rows already. The quantity is passed separately because the screen
    // shows what is to be released, which may be less than the allocation row holds.
    put_layer_row(*list, *layer, row_number, quantity, pallet_number);
    char ref[STALLOC_M_KEY2_LEN + 1];
    putarray(list->form.c_str(), "allocation", row_number,
             StallocRecKey2(ref, row->source, row->order_no, row->line_number), kNone);
}

void StShowReleasePage(const StBatchSelection *list)
{
    const StBatchSelection &s = *list;
    clearsub(s.form.c_str(), nullptr);
    const int first = (s.page - 1) * s.rows;
    for (int i = 0; i < s.rows && first + i < static_cast<int>(s.list.size()); ++i) {
        const StSelectionEntry &e = s.list[first + i];
        StallocRec row;
        StqueRec layer;
        std::memset(&row, 0, sizeof row);
        // A line needs both the allocation row and its layer. If either has gone the screen row
        // stays empty, and its place is kept for the entry.
        if (!read_row(s.allocs, e.alloc_key, &row, sizeof row, 0) || !read_layer(s, e.layer_key, layer)) continue;
        StShowReleaseRow(&s, &row, &layer, i + 1, e.dealloc_qty, pallet_of(s, layer).c_str());
    }
    show_totals(s);
}

namespace {

// The key list given to allowkey ends at 0, so leaving out the third key closes the list after
// two. A null second text selects the shorter poplist call, as a null among the texts would end
// them.
int pop(const char *first, const char *second, int a, int b, int c = 0)
{
    allowkey(a, b, c, 0);
    const int key = second ? poplist(first, second, kNone) : poplist(first, kNone);
    allowkey(0);
    return key;
}

// The pages of the list edited until the operator confirms (true) or
// leaves (false).
bool edit_and_confirm(StBatchSelection &s)
{
    s.page = 1;
    show_page(s);
    bool confirm = false;
    // An allocation above the required quantity goes straight to amending. Otherwise the operator
    // is asked first whether to amend: here key 1 means no and leads to the confirmation, while
    // key 9 opens the entry.
    if (!s.release && rounded(s.total(), s.qd) > rounded(s.required, s.qd)) {
        StTooMuchSelected(&s);
    } else {
        const std::string ask = fmsg("amend_qtys_alloc", kNone);
        const int key = s.one_page || s.pages() == 1
                            ? pop(ask.c_str(), nullptr, 1, 9)
                            : pop(fmsg("total_selected", s.qty(s.total()).c_str(), s.qty(s.required).c_str(), kNone),
                                  ask.c_str(), 1, 9);
        confirm = key == 1;
    }
    for (;;) {
        if (confirm) {
            const char *id = s.release ? "confirm_deallocation" : s.pick ? "confirm" : "confirm_allocation";
            // In this question key 9 accepts, the reverse of the question before it. Any other key
            // drops back into amending, with the list kept as it stands.
            if (pop(fmsg(id, kNone), nullptr, 1, 9) == 9) return true;
            confirm = false;
        }
        // Drawn again on each turn, because the last key may have changed the page and the entry
        // fields must match the entries amend_page will load.
        show_page(s);
        const int key = s.release ? StAmendReleaseQuantities(&s) : StAmendSelectedQuantities(&s);
        show_totals(s);
        switch (key) {
        case 1: return false;
        case 9:
            // Only an allocation is held to the required quantity, and the check comes again each
            // time entry is finished. A release is bounded row by row through limit_of, not by its
            // total.
            if (!s.release && rounded(s.total(), s.qd) > rounded(s.required, s.qd)) StTooMuchSelected(&s);
            else confirm = true;
            break;
        case 3: s.page = 1; break;
        case 6:
            if (s.page < s.pages()) ++s.page;
            else fpopmsg("last_page", kNone);
            break;
        case 7:
            if (s.page > 1) --s.page;
            else fpopmsg("first_page", kNone);
            break;
        case 11: s.page = s.pages(); break;
        // The answer is forced into the existing pages, since a page number beyond them would give
        // amend_page a start past the end of the list.
        case 4: s.page = std::clamp(RequestPageNumber(s.page, s.pages()), 1, s.pages()); break;
        default: break;
        }
    }
}

// Needs the release and pick flags and the project set beforehand by the caller. The formats must
// be ready before any quantity is shown, because StBatchSelection::qty prints through them.
void set_up(StBatchSelection &s, const char *form, const char *order_ref, const StockRec *stock, double required, int qd)
{
    s.form = form;
    s.stock = stock;
    s.item = stkeys::stock_key(*stock);
    s.ref = padded(order_ref, 15);
    s.required = required;
    s.qd = qd;
    // With two decimals the picture becomes N20.2, and the doubled percent sign below leaves the
    // format %-20.2f, whose padding qty trims off again.
    s.picture = fieldtext::printed("N20.%d", qd);
    s.qty_format = fieldtext::printed("%%-20.%df", qd);
    s.value_format = fieldtext::printed("%%-20.%df", settings().value_decimals);
    openform(form);
    int low = 1, high = 10;
    // The bounds are inclusive, hence the 1 added: a form array from 1 to 10 gives 9 + 1 = 10
    // rows, and one from 1 to 40 is cut to 19 + 1 = 20. If the form cannot tell, the default of 10
    // rows stays.
    if (arraylim(form, "batch", &low, &high) == 0) s.rows = std::min(high - low, kMaxPageRows - 1) + 1;
    s.most = StockMaxBatch();
    if (s.most == 0) {
        s.one_page = true;
        s.most = s.rows;
    }
    // Pallet numbers and held-stock status are looked up only for stock kept in batches under one
    // of these two queue methods. Each then has its own installation check as well.
    const bool layered = (settings().queue_method == 'L' || settings().queue_method == 'F') &&
                         stock->batch_control[0] != 'N';
    s.pallets = layered && IsDa0405Installed() && IsSysKeyYes("STPALINFO", "00");
    s.held = layered && IsDa0545Installed();
    s.serial = stock->stock_flag[0] == 'S';
    // Each buffer is one character longer than its key part. The source, order and line parts take
    // 1 + 10 + 4 = 15 characters, the width the order reference was padded to above.
    char warehouse[3], product[21], source[2], order[11], line_no[5];
    StockRecSplitKey1(s.item.c_str(), warehouse, product);
    StallocRecSplitKey2(s.ref.c_str(), source, order, line_no);
    putfield(form, "warehouse", warehouse, kNone);
    putfield(form, "product", trimmed(product).c_str(), kNone);
    putfield(form, "description", trimmed(stock->description, sizeof stock->description).c_str(), kNone);
    putfield(form, "required_quantity", s.qty(required).c_str(), kNone);
    putfield(form, "order_type", fmsg(s.ref[0] == 'W' ? "works_order" : "sales_order", kNone), kNone);
    putfield(form, "order_number", order, kNone);
    putfield(form, "order_line", line_no, kNone);
}

// ---- the allocation browse ----

StqueRec g_layer;                  // the browse's row
// The browse callbacks receive only a row, so they find the selection through this pointer. It
// refers to a local object of the calling function and must be set before each browse that uses
// these filters or formatters.
const StBatchSelection *g_browsing = nullptr;

}  // namespace

// Besides answering whether the layer may be offered, it leaves the project's reserved quantity in
// the browse row for display. It reads g_browsing, so it can only run once a browse has been
// prepared.
int StLayerSelectable(const char *row)
{
    const StqueRec &layer = *reinterpret_cast<const StqueRec *>(row);
    const StBatchSelection &s = *g_browsing;
    double reserved = 0;
    if (!s.project.empty() && StrsProjectAuthorised(s.project.c_str()) == -1) {
        int status = 0;
        reserved = StrsReservedForProject(s.project.c_str(), stkeys::layer_key(layer).c_str(), &status);
    }
    // This field of the browse's own buffer is borrowed to carry the reserved quantity to its
    // column. It is set for each row tested, also when the project has nothing reserved, so no
    // amount from an earlier row remains.
    g_layer.extra_amount_2 = reserved;
    // A layer needs both free and total quantity above zero at the item's decimals: with two
    // decimals, 0.004 free counts as none. A layer with nothing free still qualifies when the
    // project has a reservation on it.
    if (!(rounded(layer.quantity_free, s.qd) > 0) || !(rounded(layer.total_quantity, s.qd) > 0))
        if (!(s.reservations && !s.project.empty() && rounded(reserved, s.qd) > 0)) return 0;
    if (layer.passed_inspection[0] == 'N' && settings().inspection == 'F') return 0;
    if (IsDa0545Installed() && StQueuePalletInfo(stkeys::layer_key(layer).c_str())[0] == 'y') return 0;
    return 1;
}

namespace {

int same_item_filter(const char *row)
{
    const StqueRec &layer = *reinterpret_cast<const StqueRec *>(row);
    // The item is compared because the lot order walks the layers of all items. Rows of a work
    // table skip the further tests and are shown even with nothing free.
    return stkeys::layer_key(layer).compare(0, kStockKey, g_browsing->item) == 0 &&
           (g_browsing->pick || StLayerSelectable(row));
}

// The held-stock status of a layer, and its narrative text.
std::string status_of(const char *row)
{
    const StqueRec &layer = *reinterpret_cast<const StqueRec *>(row);
    char key[FILE_KEY_LEN + 1];
    StqueaRecKey1(key, stkeys::layer_key(layer).c_str());
    StqueaRec info;
    std::memset(&info, 0, sizeof info);
    // As this lookup runs while the browse is fetching rows, it uses a handle on another table and
    // leaves the position of the walk alone. No row, or no open table, means no status.
    KeepStatus keep;
    const int h = FileHandle(TABLE_STQUEA, kWalkSlot);
    if (h < 0 || AReadRow(h, DBI_READ_D, key, 1, 0, info) < 0) return "";
    return trimmed(info.status_code, sizeof info.status_code);
}

void layer_status_code(char *out, const char *row)
{
    fieldtext::copy(out, sizeof(StqueaRec::status_code), status_of(row).c_str());
}

void layer_status_text(char *out, const char *row)
{
    const std::string code = status_of(row);
    // The buffer holds 31 characters, so at most 30 of the description are copied. Without a
    // status code the narrative is not looked up at all.
    fieldtext::copy(out, 31, code.empty() ? "" : NarrativeCodeDescription("062", code.c_str()), 30);
}

// The browse in one order: the key it ended with; the chosen layer keys.
int browse_layers(const StBatchSelection &s, char order, int walk, std::vector<std::string> &chosen)
{
    // Set before anything else, because the filter and the formatters registered below use it as
    // soon as the browse reads its first row.
    g_browsing = &s;
    std::memset(&g_layer, 0, sizeof g_layer);
    int column = 0;
    const auto heading = [](const char *id) { return std::string(fmsg(id, kNone)); };
    std::vector<std::string> headings;   // the window reads them while it runs
    // BrFormat is given pointers into these strings. If the vector grew it would move them and the
    // pointers would dangle, so room is reserved ahead: at most 19 columns are added below. Raise
    // the number along with the columns.
    headings.reserve(24);
    const auto add = [&](const char *id, int type, int width, int decimals, void *field) {
        headings.push_back(heading(id));
        BrFormat(++column, headings.back().c_str(), type, width, decimals, field, kNone);
    };
    // Static because the browse is handed their addresses as column fields and the formatters
    // write to them. They hold the values of one row at a time.
    static char pallet[kPalletText], status_code[sizeof(StqueaRec::status_code)], status_desc[31];
    // The date or lot that governs the order is shown as the first column. The later tests leave
    // it out of its usual place, so it does not appear twice.
    if (order == 'E') add("expiry_date", 'S', 10, 0, g_layer.expiry_date);
    if (order == 'S') add("sell_by", 'S', 10, 0, g_layer.sell_by);
    if (order == 'B') add("best_before", 'S', 10, 0, g_layer.best_before);
    if (order == 'l') add("lotno", 'S', 11, 0, g_layer.lotno);
    if (s.serial) add("serial_number", 'S', 20, 0, g_layer.serial_number);
    add("batch", 'S', s.serial ? 11 : 10, 0, g_layer.batch);
    if (order != 'l') add("lotno", 'S', 11, 0, g_layer.lotno);
    if (s.pallets) {
        add("pallet_number", 'S', 20, 0, pallet);
        brfmtfld(column, StPalletNumberColumn);
    }
    add("bin", 'S', 11, 0, g_layer.bin);
    if (!s.serial) add("total_quantity", 'N', 8, s.qd, &g_layer.total_quantity);
    add("br_free_qty", 'N', 8, s.qd, &g_layer.quantity_free);
    if (s.reservations && !s.project.empty()) add("br_res_qty", 'N', 8, s.qd, &g_layer.extra_amount_2);
    add("cost", 'N', 8, settings().value_decimals, &g_layer.unit_cost);
    add("date_received", 'S', 9, 0, g_layer.date_received);
    if (order != 'E') add("expiry_date", 'S', 9, 0, g_layer.expiry_date);
    if (order != 'S') add("sell_by", 'S', 9, 0, g_layer.sell_by);
    if (order != 'B') add("best_before", 'S', 9, 0, g_layer.best_before);
    add("source", 'S', 11, 0, g_layer.source);
    add("conformity", 'S', 21, 0, g_layer.conformity);
    add("inspected", 'S', 1, 0, g_layer.passed_inspection);
    add("inspection_date", 'S', 9, 0, g_layer.inspection_date);
    add("inspector", 'S', 5, 0, g_layer.inspector);
    if (s.held) {
        add("status_code", 'S', 10, 0, status_code);
        brfmtfld(column, layer_status_code);
        add("status_desc", 'S', 30, 0, status_desc);
        brfmtfld(column, layer_status_text);
    }
    BrTitle(fmsg(s.pick ? "select_msg_remove" : "select_msg_allocate", kNone));
    int index = 1;
    // The range starts at the bare item key and ends at the same key followed by high characters,
    // so it takes in every layer of the item and none of the next.
    std::string start = s.item, high = s.item + HighChar(kLayerKey - kStockKey);
    // These index numbers must agree with index_of, which the caller uses to read the chosen keys
    // back. A new order has to be added in both places and in the cycle of orders.
    switch (order) {
    case 'E': index = 3; break;
    case 'S': index = 4; break;
    case 'B': index = 5; break;
    case 'l': index = 7; break;
    default: break;
    }
    if (order == 'l') {
        // By lot over all items: the item's own layers kept by a filter,
        // not by a clause built from its code.
        start = "";
    } else {
        high = s.item + HighChar(index == 1 ? kLayerKey - kStockKey : 6);
        brrange(s.item.c_str(), high.c_str());
    }
    BrSelrec(same_item_filter, kNone);
    brmsg(1, fmsg(order == 'L' ? "new_index_search" : "new_index", kNone));
    BrSelect(1, s.most, 0, 0);
    // Key 4 is made to end the browse so that the caller can start it again in the next order.
    brexit(4);
    char key[FILE_KEY_LEN + 1];
    fieldtext::copy(key, start.c_str());
    const int pressed = browse(column, walk, key, static_cast<int>(start.size()), index,
                               reinterpret_cast<char *>(&g_layer), sizeof g_layer);
    // Emptied for every ending, so only key 9 hands back a choice. The selected keys are copied
    // out as strings, because the caller goes on working with them after the browse has ended.
    chosen.clear();
    if (pressed == 9) {
        // Keys as the index holds them: the layer key is read back from the row.
        for (int n = 1;; ++n) {
            const char *k = brselkey(n);
            if (!k || !*k) break;
            chosen.push_back(k);
        }
    }
    return pressed;
}

// The layer an index-1 key of the layers names.
std::string layer_of_key(const std::string &key)
{
    char warehouse[3], product[21], sequence[7], layer[STQUE_M_KEY1_LEN + 1];
    StqueRecSplitKey1(key.c_str(), warehouse, product, sequence);
    return StqueRecKey1(layer, warehouse, product, sequence);
}

// The layer keys of chosen index keys (indexes 3 to 7 hold other texts).
std::string layer_of(const StBatchSelection &s, int walk, int index, const std::string &index_key)
{
    // An index-1 key already names the layer and only needs to be split and rebuilt, with no read.
    // The keys of the other indexes have to be read through the same index to learn which layer
    // they stand for.
    if (index == 1) return layer_of_key(index_key);
    char k[FILE_KEY_LEN + 1];
    fieldtext::copy(k, index_key.c_str());
    StqueRec layer;
    KeepStatus keep;
    // An empty result tells build_allocation_list that the layer has gone since it was chosen.
    if (AReadRow(walk, DBI_READ_D, k, index, 0, layer) < 0) return "";
    (void)s;
    return stkeys::layer_key(layer);
}

int index_of(char order)
{
    switch (order) {
    case 'E': return 3;
    case 'S': return 4;
    case 'B': return 5;
    case 'l': return 7;
    default: return 1;
    }
}

// The list built from the chosen layers; false when none could be taken.
bool build_allocation_list(StBatchSelection &s, int walk, int index, const std::vector<std::string> &chosen,
                           bool &reserved_used)
{
    // Starts afresh, since the operator may have returned to the browse and chosen differently. A
    // layer that has gone is reported and left out, and the rest are still taken.
    s.list.clear();
    for (const std::string &index_key : chosen) {
        const std::string key = layer_of(s, walk, index, index_key);
        StqueRec layer;
        if (key.empty() || !read_layer(s, key, layer)) {
            fpopmsg("queue_gone", trimmed(index_key.c_str()).c_str(), kNone);
            continue;
        }
        StSelectionEntry e;
        e.layer_key = key;
        e.offered = layer.quantity_free;
        e.unit_cost = layer.unit_cost;
        if (s.reservations && !s.project.empty()) {
            int status = 0;
            const double r = rounded(StrsReservedForProject(s.project.c_str(), key.c_str(), &status), s.qd);
            if (r > 0) {
                // With nothing free the reservation is the only source and is taken without
                // asking. With 4 free and 6 reserved the operator decides: key 9 offers the 6, any
                // other answer the 4. Where nobody can be asked, the free stock is used.
                bool take = !(rounded(layer.quantity_free, s.qd) > 0);
                if (!take && FileLockCanAsk())
                    take = pop(fmsg("ask_free_res", trimmed(key.c_str()).c_str(), kNone), nullptr, 1, 9) == 9;
                if (take) {
                    e.offered = r;
                    e.reserved = r;
                    // Tells the caller that the project's requirement may have to be reduced once
                    // the selection has been applied.
                    reserved_used = true;
                }
            }
        }
        // Each layer is proposed in full, and the operator lowers it on the page if needed.
        e.alloc_qty = e.offered;
        s.list.push_back(e);
    }
    // A single layer leaves no doubt where the required quantity comes from, so it is cut to fit:
    // 50 offered against 12 required becomes 12. Several layers are left in full, and
    // edit_and_confirm makes the operator reduce them.
    if (s.list.size() == 1 && rounded(s.required, s.qd) < rounded(s.list[0].alloc_qty, s.qd)) {
        s.list[0].alloc_qty = s.required;
        if (s.list[0].reserved > 0) s.list[0].reserved = s.required;
    }
    return !s.list.empty();
}

}  // namespace

double StApplySelection(StBatchSelection *list)
{
    StBatchSelection &s = *list;
    double applied = 0;
    const bool kept = stwait::run_whole([&](stwait::Held &held, std::string &failed) {
        // Reset inside the work, not only before it, so that a repeated run after a held row does
        // not count the quantities of the run that was given up.
        applied = 0;
        for (const StSelectionEntry &e : s.list) {
            if (rounded(e.alloc_qty, s.qd) == 0) continue;
            char k[FILE_KEY_LEN + 1];
            fieldtext::copy(k, e.layer_key.c_str());
            StqueRec layer;
            int status = AReadRow(s.queue, DBI_READ_D, k, 1, 1, layer);
            // The row is only noted and the work given up by returning false. Waiting happens
            // outside the transaction, so the other layers already changed do not stay locked
            // meanwhile.
            if (status == LOCKED) {
                stwait::note_held(held, TABLE_STQUE, e.layer_key, "queue_locked");
                return false;
            }
            if (status == MISSING) {
                // Inside a transaction this message is queued and not shown at once. Since
                // continue follows, the remaining layers are still allocated.
                stwait::notice("queue_gone", trimmed(e.layer_key.c_str()));
                continue;
            }
            if (status < 0) {
                stwait::refused(failed, "stque.m", status);
                return false;
            }
            const bool from_reservation = s.reservations && !s.project.empty() && rounded(e.reserved, s.qd) > 0;
            // Another process may have taken some of it since it was chosen.
            double take = e.alloc_qty;
            // The packed row's value, not a reference to it, goes to std::max.
            if (!from_reservation && take > layer.quantity_free) take = std::max(0.0, +layer.quantity_free);
            // The quantity has been cut to what is free now: 10 chosen with 4 left takes 4. With
            // nothing left the layer is passed over, and its lock is released because no rewrite
            // follows.
            if (!(rounded(take, s.qd) > 0)) {
                dbi_unlock(s.queue, 0);
                continue;
            }
            if (from_reservation) {
                if (!StTakeFromReservation(s.project.c_str(), s.project.c_str(), &layer, take, s.qd, 0)) {
                    // The refusal is told apart by the error code: a locked reservation is noted
                    // so the work can be tried again, a missing one passes over this layer alone,
                    // and anything else fails the whole selection.
                    if (*Geterrcode() == LOCKED) {
                        stwait::note_held(held, TABLE_STQUE, e.layer_key, "res_rec_locked");
                        return false;
                    }
                    if (*Geterrcode() != MISSING) {
                        failed = "stresrv.m";
                        return false;
                    }
                    dbi_unlock(s.queue, 0);
                    continue;
                }
            } else {
                // Rounding to 10 decimals removes the residue of binary fractions: 0.3 - 0.1 gives
                // 0.19999999999999998 and is stored as 0.2. Without it such remainders would build
                // up over repeated allocations.
                layer.quantity_free = rounded(layer.quantity_free - take, 10);
                if (s.pick) layer.total_quantity += take;   // the work row keeps what was picked
                layer.total_quantity = rounded(layer.total_quantity, 10);
                if ((status = ARewriteRow(s.queue, layer, 0)) < 0) {
                    stwait::refused(failed, "stque.m", status);
                    return false;
                }
            }
            // Allocation rows are keyed by layer and order line together, so one order line has at
            // most one row on a layer. A pick from a work table has no such rows, and its
            // allocation handle is not open.
            if (!s.pick) {
                char ak[FILE_KEY_LEN + 1], warehouse[3], product[21], sequence[7], source[2], order[11], line_no[5];
                StqueRecSplitKey1(e.layer_key.c_str(), warehouse, product, sequence);
                StallocRecSplitKey2(s.ref.c_str(), source, order, line_no);
                StallocRecKey1(ak, warehouse, product, sequence, source, order, line_no);
                StallocRec row;
                const std::string alloc_key = ak;
                status = AReadRow(s.allocs, DBI_READ_D, ak, 1, 1, row);
                if (status == LOCKED) {
                    stwait::note_held(held, TABLE_STALLOC, alloc_key, "allocation_locked");
                    return false;
                }
                // The first allocation of this order line on the layer creates the row. A later
                // one adds to it: 5 already there and 3 taken now leave 8.
                if (status == MISSING) {
                    std::memset(&row, 0, sizeof row);
                    fieldtext::fill(row.warehouse, warehouse);
                    fieldtext::fill(row.product, product);
                    fieldtext::fill(row.sequence_number, sequence);
                    fieldtext::fill(row.source, source);
                    fieldtext::fill(row.order_no, order);
                    fieldtext::copy(row.line_number, line_no);
                    row.qty_allocated = take;
                    status = AWriteRow(s.allocs, row);
                } else if (status >= 0) {
                    row.qty_allocated += take;
                    status = ARewriteRow(s.allocs, row, 0);
                }
                // One test covers three failures: a read that ended in some other error, a failed
                // write of a new row and a failed rewrite, since each leaves its status here.
                if (status < 0) {
                    stwait::refused(failed, "stalloc.m", status);
                    return false;
                }
                // Reports the layer to the hook, if one is set, while the transaction is still
                // open. Work given up later may therefore already have been reported.
                stwait::wrote(e.layer_key);
            }
            applied += take;
        }
        return true;
    });
    // When the transaction was not kept nothing counts as allocated, whatever the last run had
    // added up.
    return kept ? applied : 0;
}

namespace {

// ---- the release browse ----

StallocRec g_alloc;
// Layer belonging to the allocation row being shown. StLoadRowLayer fills it, and most columns of
// the release browse point into it.
StqueRec g_alloc_layer;

char *g_release_pallet = nullptr;      // the browse's pallet column, when shown
char *g_release_reference = nullptr;   // its order-reference column

}  // namespace

// The browse range covers the allocations of the item for all orders, and this filter keeps those
// of the current order line. The built key must match the padded reference in every position,
// blanks included.
int StRowOfCurrentOrder(const char *row)
{
    const StallocRec &r = *reinterpret_cast<const StallocRec *>(row);
    char key[STALLOC_M_KEY2_LEN + 1];
    return g_browsing->ref == StallocRecKey2(key, r.source, r.order_no, r.line_number) ? 1 : 0;
}

// Formats the queue column and, as a side effect, fetches everything else the row shows: the
// layer, the order reference and the pallet number. Without this column the fields the others
// point to would not be refreshed.
void StLoadRowLayer(char *target, const char *row)
{
    const StallocRec &r = *reinterpret_cast<const StallocRec *>(row);
    char key[STQUE_M_KEY1_LEN + 1];
    StqueRecKey1(key, r.warehouse, r.product, r.sequence_number);
    // A layer that cannot be read is blanked, otherwise the columns would show the layer of the
    // row before.
    if (!read_row(g_browsing->queue, key, &g_alloc_layer, sizeof g_alloc_layer, 0))
        std::memset(&g_alloc_layer, 0, sizeof g_alloc_layer);
    std::strcpy(target, trimmed(key).c_str());
    if (g_release_reference) {
        char ref[STALLOC_M_KEY2_LEN + 1];
        std::strcpy(g_release_reference, StallocRecKey2(ref, r.source, r.order_no, r.line_number));
    }
    if (g_release_pallet) StPalletNumberColumn(g_release_pallet, reinterpret_cast<const char *>(&g_alloc_layer));
}

namespace {

bool build_release_list(StBatchSelection &s, const std::vector<std::string> &chosen)
{
    s.list.clear();
    for (const std::string &key : chosen) {
        StallocRec row;
        std::memset(&row, 0, sizeof row);
        if (!read_row(s.allocs, key, &row, sizeof row, 0)) {
            fpopmsg("alloc_gone", trimmed(key.c_str()).c_str(), kNone);
            continue;
        }
        StqueRec layer;
        char warehouse[3], product[21], sequence[7], layer_text[STQUE_M_KEY1_LEN + 1];
        // The allocation key begins with the parts of the layer key. The order's parts are not
        // needed here and are passed as null.
        StallocRecSplitKey1(key.c_str(), warehouse, product, sequence, nullptr, nullptr, nullptr);
        const std::string layer_key = StqueRecKey1(layer_text, warehouse, product, sequence);
        if (!read_layer(s, layer_key, layer)) {
            fpopmsg("queue_gone", trimmed(layer_key.c_str()).c_str(), kNone);
            continue;
        }
        StSelectionEntry e;
        e.layer_key = layer_key;
        e.alloc_key = key;
        // The whole row is proposed for release. As with allocation, a single row is cut to the
        // required quantity further down, while several stay as they are.
        e.dealloc_qty = e.offered = row.qty_allocated;
        e.unit_cost = layer.unit_cost;
        s.list.push_back(e);
    }
    if (s.list.size() == 1 && rounded(s.required, s.qd) < rounded(s.list[0].dealloc_qty, s.qd))
        s.list[0].dealloc_qty = s.required;
    return !s.list.empty();
}

}  // namespace

double StApplyDeallocation(StBatchSelection *list)
{
    StBatchSelection &s = *list;
    double applied = 0;
    const bool kept = stwait::run_whole([&](stwait::Held &held, std::string &failed) {
        // Starts again with each run of the work, as in StApplySelection.
        applied = 0;
        for (const StSelectionEntry &e : s.list) {
            if (!(rounded(e.dealloc_qty, s.qd) > 0)) continue;
            char k[FILE_KEY_LEN + 1];
            fieldtext::copy(k, e.alloc_key.c_str());
            StallocRec row;
            int status = AReadRow(s.allocs, DBI_READ_D, k, 1, 1, row);
            if (status == LOCKED) {
                stwait::note_held(held, TABLE_STALLOC, e.alloc_key, "alloc_locked");
                return false;
            }
            // The message is queued and the other rows are still released. Nothing is given back
            // to this layer here, as no allocation was found to take it from.
            if (status == MISSING) {   // released elsewhere since it was chosen
                stwait::notice("alloc_gone", trimmed(e.alloc_key.c_str()));
                continue;
            }
            if (status < 0) {
                stwait::refused(failed, "stalloc.m", status);
                return false;
            }
            // Never more than the row holds now: if 10 was chosen and the row has meanwhile gone
            // down to 6, then 6 is released and counted.
            const double give = std::min(e.dealloc_qty, +row.qty_allocated);   // the packed row's value
            // A row with nothing left at the item's decimals is erased instead of kept at zero.
            // With two decimals, 4.999 out of 5 rounds to 5.00 and also removes the row.
            if (!(rounded(give, s.qd) < rounded(row.qty_allocated, s.qd))) {
                status = AErase(s.allocs);
            } else {
                row.qty_allocated = rounded(row.qty_allocated - give, 10);
                status = ARewriteRow(s.allocs, row, 0);
            }
            if (status < 0) {
                stwait::refused(failed, "stalloc.m", status);
                return false;
            }
            // Reported as soon as the allocation row has changed, so a layer found missing below
            // is reported as well.
            stwait::wrote(e.layer_key);
            fieldtext::copy(k, e.layer_key.c_str());
            StqueRec layer;
            status = AReadRow(s.queue, DBI_READ_D, k, 1, 1, layer);
            if (status == LOCKED) {
                stwait::note_held(held, TABLE_STQUE, e.layer_key, "queue_locked");
                return false;
            }
            if (status >= 0) {
                // The free quantity may not pass the total: 8 free plus 5 given back on a layer of
                // 10 stays at 10.
                layer.quantity_free = rounded(std::min(layer.quantity_free + give, +layer.total_quantity), 10);
                layer.total_quantity = rounded(layer.total_quantity, 10);
                if ((status = ARewriteRow(s.queue, layer, 0)) < 0) {
                    stwait::refused(failed, "stque.m", status);
                    return false;
                }
            } else if (status == MISSING) {
                // A missing layer does not undo the release: the allocation row has been reduced
                // or erased, the operator is told, and the quantity still counts as released.
                stwait::notice("queue_gone", trimmed(e.layer_key.c_str()));
            } else {
                stwait::refused(failed, "stque.m", status);
                return false;
            }
            applied += give;
        }
        return true;
    });
    return kept ? applied : 0;
}

namespace {

// Puts the keys and key texts back and closes the form on every way out of the two entry
// functions, which return from several places.
struct FormScope {
    std::string name;
    ~FormScope()
    {
        allowkey(0);
        fkeys("", "");
        closform(name.c_str());
    }
};

}  // namespace

extern "C" {

double StSelectBatchesAllocate(const char *order_ref, const char *reason, const StockRec *stock, int unused,
                               double required, const char *required_date, const char *unused_text, int pick,
                               int handle, const char *project, int *chose_auto)
{
    // Declared before the form's scope and so destroyed after it: the form is closed while this
    // application context is still in force.
    AppContextScope context("st", "lifo_fifo");
    if (chose_auto) *chose_auto = 0;
    StBatchSelection s;
    s.pick = pick != 0;
    // For a pick the caller's handle serves both for browsing and for updating. Otherwise the
    // layers are opened in two slots, so that locked updates and the walk of the browse each have
    // their own handle.
    s.queue = s.pick ? handle : FileHandle(TABLE_STQUE, stwait::kUpdateSlot);
    s.allocs = s.pick ? -1 : FileHandle(TABLE_STALLOC, stwait::kUpdateSlot);
    const int walk = s.pick ? handle : FileHandle(TABLE_STQUE, kWalkSlot);
    if (s.queue < 0 || walk < 0 || (!s.pick && s.allocs < 0)) {
        fpopmsg("allocation_failed", s.queue < 0 || walk < 0 ? "stque.m" : "stalloc.m", kNone);
        return 0;
    }
    // Blank for a pick, which switches off the reservation column, the question about reserved
    // stock and the reservation route in StApplySelection.
    s.project = s.pick ? "" : trimmed(project ? project : "");
    s.reservations = !s.pick && IsPrDa0558InUse() != 0;
    set_up(s, "allocate_batches", order_ref, stock, required, stwait::quantity_decimals(*stock));
    // Must follow set_up, which fills in the form name copied here and opens the form.
    FormScope form{s.form};
    putfield(s.form.c_str(), "select_msg", fmsg(s.pick ? "select_msg_remove" : "select_msg_allocate", kNone), kNone);
    show_totals(s);

    // The browse orders in the sequence key 4 steps through. The same letters are the values
    // accepted from the system key for the starting order.
    static const char kCycle[] = "LESBl";
    const std::string batman = trimmed(GetSysKey("STBATMAN", "00"));
    char order = 'L';
    if (!batman.empty()) {
        // The text is known not to be empty at this point. That matters because strchr would also
        // find the terminating zero and accept it as an order.
        if (std::strchr(kCycle, batman[0])) order = batman[0];
        else fpopmsg("invalid_bat_key", batman.c_str(), kNone);
    }
    for (;;) {
        std::vector<std::string> chosen;
        const int key = browse_layers(s, order, walk, chosen);
        if (key == 4) {
            const char *at = std::strchr(kCycle, order);
            // After the last letter comes the string's terminator, so the cycle returns to 'L': L,
            // E, S, B, l and L again. The search cannot fail, since the order is only ever set
            // from these letters.
            order = at[1] ? at[1] : 'L';
            continue;
        }
        bool accepted = false, reserved_used = false;
        if (key == 9) {
            if (!build_allocation_list(s, walk, index_of(order), chosen, reserved_used)) {
                show_totals(s);
                fpopmsg("nothing_selected", kNone);
                // Goes back to the browse in the same order, since every chosen layer had gone.
                continue;
            }
            accepted = edit_and_confirm(s);
        }
        if (accepted) {
            const double applied = StApplySelection(&s);
            // The requirement is reduced only if something was really applied, since each chosen
            // layer may have been passed over under its lock.
            if (reserved_used && rounded(applied, s.qd) > 0) sorders_up::PcReduceProjectRequirement(s.project.c_str(), stock);
            return applied;
        }
        // Whatever was edited is dropped when the operator leaves, so the totals on the form
        // return to zero before the next question.
        s.list.clear();
        show_totals(s);
        // Key 8 returns to the browse, 4 hands over to automatic allocation and 1 ends with
        // nothing allocated. Where nobody can be asked the answer is taken as 1, so the loop
        // cannot go round without an operator.
        const int next = FileLockCanAsk() ? pop(fmsg("select_batches_alloc", trimmed(s.item.c_str()).c_str(), kNone),
                                                nullptr, 1, 4, 8)
                                          : 1;
        if (next == 8) continue;
        // For a pick the automatic choice is left to the caller: it gets the flag and a quantity
        // of 0, and nothing has been changed here.
        if (next == 4 && s.pick) {
            if (chose_auto) *chose_auto = 1;
            return 0;
        }
        if (next == 4) {
            if (chose_auto) *chose_auto = 1;
            // A copy in a plain character buffer, passed on in place of the string held in the
            // selection.
            char own[21];
            fieldtext::copy(own, s.project.c_str());
            return StAllocateAuto(s.ref.c_str(), reason, stock, unused, required, required_date, unused_text,
                                  s.queue, s.allocs, own);
        }
        return 0;
    }
}

double StSelectBatchesDeallocate(const char *order_ref, const char *reason, const StockRec *stock, int unused,
                                 double quantity, const char *required_date, const char *unused_text, int decimals)
{
    AppContextScope context("st", "lifo_fifo");
    StBatchSelection s;
    s.release = true;
    s.queue = FileHandle(TABLE_STQUE, stwait::kUpdateSlot);
    s.allocs = FileHandle(TABLE_STALLOC, stwait::kUpdateSlot);
    // This browse walks the allocation rows, not the layers. The layers are read one by one
    // through the update-slot handle as each row is formatted.
    const int walk = FileHandle(TABLE_STALLOC, kWalkSlot);
    if (s.queue < 0 || s.allocs < 0 || walk < 0) {
        fpopmsg("allocation_failed", s.queue < 0 ? "stque.m" : "stalloc.m", kNone);
        return 0;
    }
    // The number of decimals comes from the caller here, while the allocation screen works it out
    // from the stock record.
    set_up(s, "deallocate_batches", order_ref, stock, quantity, decimals);
    FormScope form{s.form};
    show_totals(s);
    for (;;) {
        // Set again on every turn, as the row filter takes the order reference from it and
        // StLoadRowLayer the layer handle.
        g_browsing = &s;
        std::memset(&g_alloc, 0, sizeof g_alloc);
        std::vector<std::string> headings;   // the window reads them while it runs
        // As in browse_layers, the window keeps pointers to the heading texts, so the vector must
        // not grow. At most 15 columns are added below.
        headings.reserve(20);
        int column = 0;
        const auto add = [&](const char *id, int type, int width, int decimals, void *field) {
            headings.push_back(fmsg(id, kNone));
            BrFormat(++column, headings.back().c_str(), type, width, decimals, field, kNone);
        };
        static char queue_text[STALLOC_M_KEY1_LEN + 1], pallet[kPalletText], reference[STALLOC_M_KEY2_LEN + 1];
        add("queue", 'S', 22, 0, queue_text);
        // Attached to the first column because its formatter also loads the fields behind the
        // layer, pallet and reference columns that follow.
        brfmtfld(column, StLoadRowLayer);
        if (s.serial) add("serial_number", 'S', 21, 0, g_alloc_layer.serial_number);
        add("batch", 'S', 11, 0, g_alloc_layer.batch);
        add("lotno", 'S', 11, 0, g_alloc_layer.lotno);
        if (s.pallets) add("pallet_number", 'S', 20, 0, pallet);
        add("bin", 'S', 11, 0, g_alloc_layer.bin);
        if (!s.serial) add("quantity", 'N', 8, s.qd, &g_alloc.qty_allocated);
        add("cost", 'N', 8, settings().value_decimals, &g_alloc_layer.unit_cost);
        add("date_received", 'S', 9, 0, g_alloc_layer.date_received);
        add("expiry_date", 'S', 9, 0, g_alloc_layer.expiry_date);
        add("source", 'S', 11, 0, g_alloc_layer.source);
        add("allocation", 'S', 15, 0, reference);
        add("conformity", 'S', 21, 0, g_alloc_layer.conformity);
        add("inspected", 'S', 1, 0, g_alloc_layer.passed_inspection);
        add("inspection_date", 'S', 9, 0, g_alloc_layer.inspection_date);
        add("inspector", 'S', 5, 0, g_alloc_layer.inspector);
        // Both targets must be set before the browse starts. A null pallet pointer spares the
        // pallet lookup for each row when that column is not shown.
        g_release_pallet = s.pallets ? pallet : nullptr;
        g_release_reference = reference;
        const std::string high = s.item + HighChar(STALLOC_M_KEY1_LEN - kStockKey);
        brrange(s.item.c_str(), high.c_str());
        BrSelrec(StRowOfCurrentOrder, kNone);
        BrSelect(1, s.most, 0, 0);
        char key[FILE_KEY_LEN + 1];
        fieldtext::copy(key, s.item.c_str());
        const int pressed =
            browse(column, walk, key, kStockKey, 1, reinterpret_cast<char *>(&g_alloc), sizeof g_alloc);
        bool accepted = false;
        if (pressed == 9) {
            std::vector<std::string> chosen;
            for (int n = 1;; ++n) {
                const char *k = brselkey(n);
                if (!k || !*k) break;
                chosen.push_back(k);
            }
            if (!build_release_list(s, chosen)) {
                show_totals(s);
                fpopmsg("nothing_selected", kNone);
                continue;
            }
            accepted = edit_and_confirm(s);
        }
        // The list is applied only after confirmation, and the quantity returned is what was
        // really released, which can be less than was confirmed.
        if (accepted) return StApplyDeallocation(&s);
        s.list.clear();
        show_totals(s);
        const int next = FileLockCanAsk() ? pop(fmsg("select_batches_alloc", trimmed(s.item.c_str()).c_str(), kNone),
                                                nullptr, 1, 4, 8)
                                          : 1;
        if (next == 8) continue;
        // Automatic release is given the quantity first asked for, not anything typed on the
        // pages, as the list has been emptied by now.
        if (next == 4)
            return StDeallocateAuto(s.ref.c_str(), reason, stock, unused, quantity, required_date, unused_text,
                                    s.queue, s.allocs);
        return 0;
    }
}

}
