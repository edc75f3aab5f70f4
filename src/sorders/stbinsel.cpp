// Stock by bin: an item's layers gathered into one entry per bin, for an
// enquiry or for the choice of bins a movement takes its quantity from; and
// the inspection bin last entered on a goods receipt.
#include <cstdio>
#include <cstring>
#include <string>

#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "general.h"
#include "korel.h"
#include "linkbrow.h"
#include "predicates.h"
#include "scopes.h"
#include "sorders.h"
#include "stalloc.h"
#include "stbinsel.h"
#include "stkeys.h"
#include "stsettings.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"

namespace {

using fieldtext::trimmed;

const char *const kNone = nullptr;
// Width of a bin code without its terminator. Keys are padded to it, and a buffer that receives a
// bin must hold kBinWidth + 1 bytes, that is 11.
constexpr int kBinWidth = 10;

static_assert(sizeof(BinListEntry) == 87, "bin list entry");

// The window's state: what is still open, what is chosen, the decimals.
struct Selection {
    // open starts as the required quantity and total as zero. Whatever moves a quantity takes from
    // one what it adds to the other, so open + total stays equal to the requirement throughout a
    // selection.
    double open = 0;
    double total = 0;
    int precision = 2;
    char movement = ' ';
    LinkedList *list = nullptr;
    // Caller's buffer for one entry, shared by the list reads, the window's columns and the key
    // handlers. Each read overwrites it, so changes must go back through ListRewrite first.
    BinListEntry *row = nullptr;
    LinkBrowState *window = nullptr;
} g_sel;

// Shared result buffer of StBinKeyText; the next blank bin formatted overwrites it.
char g_key_text[64];

using stkeys::padded;

bool zones_in_use() { return IsSysKeyYes("STBINZONE", "00") != 0; }

// The layers of the item, in key order, each handed to add.
template <typename Add>
void each_layer(int queue_handle, const StockRec &stock, Add add)
{
    // A negative handle means the caller has no queue file open, so one is fetched here.
    const int h = queue_handle >= 0 ? queue_handle : FileHandle(TABLE_STQUE, 3);
    stkeys::each_row_from<StqueRec>(h, 1, stkeys::stock_key(stock), [&](const StqueRec &layer) {
        add(layer);
        return true;
    });
}

const char *key_column(const void *value, void *) { return StBinKeyText(value, kBinWidth); }
const char *qty_column(const void *value, void *) { return StBinQtyText(value); }

void add_columns(LinkBrowState &w, BinListEntry &row, bool enquiry)
{
    // The "key" and quantity columns go through formatters: a blank bin needs a visible text, and
    // quantities need the current number of decimals.
    LinkBrowAddColumn(&w, row.bin, "key", key_column, nullptr);
    LinkBrowAdd(&w, row.description, "desc");
    LinkBrowAdd(&w, row.zone, "zone");
    LinkBrowAdd(&w, row.priority, "priority");
    LinkBrowAddColumn(&w, &row.free_qty, "qty", qty_column, nullptr);
    // second_qty has two meanings: the layers' total quantity in an enquiry, the quantity chosen
    // so far in a selection.
    LinkBrowAddColumn(&w, &row.second_qty, enquiry ? "physical" : "selected", qty_column, nullptr);
    for (int slot : {2, 10, int(SK_LEFT), int(SK_RIGHT)}) LinkBrowClearKey(&w, slot);
}

void show_heading(const LinkBrowState &w, const StockRec &stock)
{
    putfield(w.current_form, "warehouse", trimmed(stock.warehouse, 2).c_str(), kNone);
    putfield(w.current_form, "product", trimmed(stock.product, 20).c_str(), kNone);
    putfield(w.current_form, "stdesc", trimmed(stock.description).c_str(), kNone);
}

void show_totals(const char *form, double required, double selected)
{
    const int p = g_sel.precision;
    putfield(form, "required", fieldtext::printed("%10.*f", p, required).c_str(), kNone);
    putfield(form, "selqty", fieldtext::printed("%10.*f", p, selected).c_str(), kNone);
    putfield(form, "diff", fieldtext::printed("%10.*f", p, required - selected).c_str(), kNone);
}

// The requirement is rebuilt from open + total. With 6 open and 4 chosen the form shows 10
// required, 4 selected and a difference of 6.
void show_totals() { show_totals(g_sel.window->current_form, g_sel.open + g_sel.total, g_sel.total); }

// The entry under the cursor, read into the row buffer: false on an empty page.
bool current_entry()
{
    if (!g_sel.window->rows_shown) return false;
    LinkBrowAccept(g_sel.window);
    return ListCurrentData(g_sel.list) != nullptr;
}

void rewrite_current()
{
    ListRewrite(g_sel.list, g_sel.row);
    LinkBrowRedraw(g_sel.window);
}

int take_key(LinkBrowState *)
{
    // Nothing is taken once the requirement is met, or when no entry is under the cursor.
    if (!(g_sel.open > 0) || !current_entry()) return 0;
    BinListEntry &e = *g_sel.row;
    // Takes the smaller of the two quantities. With 5 open and 3 free it takes 3, leaving 2 open;
    // with 2 open and 3 free it takes 2 and leaves 1 free in the bin.
    const double take = g_sel.open >= e.free_qty ? e.free_qty : g_sel.open;
    e.free_qty -= take;
    e.second_qty += take;
    g_sel.open -= take;
    g_sel.total += take;
    rewrite_current();
    return 0;
}

int give_back_key(LinkBrowState *)
{
    if (!current_entry()) return 0;
    BinListEntry &e = *g_sel.row;
    // Undoes the entry's whole selection, however many steps built it up. second_qty must be
    // cleared last, since the three lines above still use it.
    e.free_qty += e.second_qty;
    g_sel.open += e.second_qty;
    g_sel.total -= e.second_qty;
    e.second_qty = 0;
    rewrite_current();
    return 0;
}

bool ask_f9(const char *id)
{
    allowkey(1, 9, 0);
    const int key = poplist(fmsg(id, kNone), fmsg("list_19", kNone), kNone);
    allowkey(0);
    // Only key 9 confirms; whatever else poplist returns counts as a no.
    return key == 9;
}

// The operator's choice: false when abandoned.
bool choose_interactively(const StockRec &stock)
{
    LinkBrowState w;
    StBinWindowSetup(0, &w, g_sel.row, g_sel.list, &stock, g_sel.open + g_sel.total, g_sel.total);
    // Slots 4 and 5 do no work of their own; the loop below acts on the slot number that is
    // returned. Slots 8 and 9 change the quantities in their handlers, and the loop then only
    // refreshes the totals.
    LinkBrowSetKey(&w, 4, LinkBrowNoAction, nullptr);
    LinkBrowSetKey(&w, 5, LinkBrowNoAction, nullptr);
    LinkBrowSetKey(&w, 8, give_back_key, nullptr);
    LinkBrowSetKey(&w, 9, take_key, nullptr);
    // The handlers reach the window through g_sel, so this must be set before the first key is
    // dispatched. It is cleared again at the end because w is local.
    g_sel.window = &w;
    bool abandoned = false;
    for (bool finished = false; !finished;) {
        const int slot = LinkBrowDispatchKey(&w);
        // Slot 4 accepts at once, even with a quantity still open; fill_open then takes the
        // remainder from the bins.
        if (slot == 4) {
            finished = true;
        } else if (slot == 1) {
            // Slot 1 leaves directly only when nothing is open. Otherwise movement 'S' gets a
            // message and stays in the window, while other movements may confirm with key 9, which
            // abandons the selection.
            if (!(g_sel.open > 0)) {
                finished = true;
            } else if (g_sel.movement == 'S') {
                fpopmsg("unallocated_remainS", kNone);
            } else {
                fpopmsg("unallocated_remain", kNone);
                if (!ask_f9("partial_alloc")) finished = abandoned = true;
            }
        } else if (slot == 5) {
            // Movement 'S' cannot be abandoned here either. For the others only key 1 abandons,
            // unlike the question above, where key 9 does.
            if (g_sel.movement == 'S') fpopmsg("abandon_binselS", kNone);
            else {
                allowkey(1, 9, 0);
                const int key = poplist(fmsg("abandon_binsel", kNone), fmsg("list_19", kNone), kNone);
                allowkey(0);
                if (key == 1) finished = abandoned = true;
            }
        }
        if (!finished) show_totals();
    }
    LinkBrowClose(&w);
    g_sel.window = nullptr;
    return !abandoned;
}

// What the choice left open, from the bins in list order.
void fill_open()
{
    BinListEntry &e = *g_sel.row;
    // Reads by key 0, the sort key, so bins are used up by zone, priority and bin. Without the
    // window this makes the whole selection; after it, only what is still open is added.
    for (int ok = ListRead(g_sel.list, 'F', 0, nullptr, &e); ok && g_sel.open > 0;
         ok = ListRead(g_sel.list, 'N', 0, nullptr, &e)) {
        if (!(e.free_qty > 0)) continue;
        const double take = e.free_qty < g_sel.open ? e.free_qty : g_sel.open;
        // Added to what the operator chose in this bin, not put in its place. With 4 open and bins
        // of 3 and 5 free, the first gives 3 and the second 1.
        e.second_qty += take;
        e.free_qty -= take;
        g_sel.open -= take;
        g_sel.total += take;
        ListRewrite(g_sel.list, &e);
    }
}

// The next entry in key order with something chosen, from the list's position.
int hand_out(LinkedList *bins, char mode, char *bin_out, double *qty_out)
{
    BinListEntry e;
    for (int ok = ListRead(bins, mode, 0, nullptr, &e); ok; ok = ListRead(bins, 'N', 0, nullptr, &e)) {
        // Entries with nothing chosen are passed over. The list itself remembers the position, so
        // a caller stepping on with 'N' must not read the list in between.
        if (e.second_qty > 0) {
            fieldtext::copy(bin_out, kBinWidth + 1, e.bin);
            *qty_out = e.second_qty;
            return 1;
        }
    }
    return 0;
}

// The inspection bin last entered, by its two keys.
struct InspectionMemo {
    std::string first_key, product, bin;
} g_memo;

bool memo_on() { return IsSysKeyYes("STBININSPA", "00") != 0; }

}  // namespace

extern "C" {

int StBinListCreate(LinkedList *bins)
{
    // Clears the whole header, so a list still in use must be destroyed before it is passed in
    // again.
    std::memset(bins, 0, sizeof *bins);
    bins->datasize = sizeof(BinListEntry);
    bins->kind = 'U';
    bins->keycount = 2;
    // Key 0 orders the entries for display and allocation; key 1 finds a bin's entry when another
    // layer of that bin arrives. Both lengths leave out the terminator.
    bins->keyoffset[0] = offsetof(BinListEntry, sort_key);
    bins->keylength[0] = sizeof(BinListEntry::sort_key) - 1;
    bins->keyoffset[1] = offsetof(BinListEntry, bin);
    bins->keylength[1] = sizeof(BinListEntry::bin) - 1;
    return ListCreate(bins);
}

int StBinListAdd(int with_physical, const StqueRec *layer, BinListEntry *entry, LinkedList *bins)
{
    const std::string bin = padded(layer->bin, kBinWidth);
    char key[kBinWidth + 1];
    fieldtext::copy(key, bin.c_str());
    // One entry per bin: a further layer only adds its quantities. Layers of 3 and 4 free in the
    // same bin give one entry with 7 free, and the bin's master data is read only for the first.
    if (ListRead(bins, 'D', 1, key, entry)) {
        entry->free_qty += layer->quantity_free;
        if (with_physical) entry->second_qty += layer->total_quantity;
        return ListRewrite(bins, entry);
    }
    std::memset(entry, 0, sizeof *entry);
    const std::string warehouse = padded(layer->warehouse, 2);
    char bin_key[FILE_KEY_LEN + 1];
    StkbinRecKey1(bin_key, warehouse.c_str(), bin.c_str());
    StkbinRec row;
    std::memset(&row, 0, sizeof row);
    KeepStatus keep;
    // A bin with no STKBIN row keeps four blanks as its priority and an empty description, but is
    // still listed.
    std::string priority(4, ' '), zone;
    if (FileReadRow(TABLE_STKBIN, 1, 'D', 1, bin_key, 0, row)) {
        fieldtext::copy(entry->description, trimmed(row.description).c_str());
        // The first character of status_priority is skipped; only the four after it take part in
        // the ordering.
        priority = padded(row.status_priority + 1, 4);
    }
    const bool zones = zones_in_use();
    if (zones) {
        StkbinIndexRec z;
        std::memset(&z, 0, sizeof z);
        char zone_key[FILE_KEY_LEN + 1];
        StkbinIndexRecKey1(zone_key, bin_key);
        if (FileReadRow(TABLE_STKBINX1, 1, 'D', 1, zone_key, 0, z)) zone = trimmed(z.zone);
    }
    // The parts have fixed widths so that plain text comparison orders them: 6 for the zone, 4 for
    // the priority, 10 for the bin. That makes 20 characters with zones in use and 14 without.
    const std::string sort = (zones ? padded(zone.c_str(), 6) : std::string()) + priority + bin;
    fieldtext::pad(entry->sort_key, sort.c_str());
    fieldtext::copy(entry->bin, bin.c_str());
    fieldtext::copy(entry->zone, zone.c_str());
    fieldtext::copy(entry->priority, priority.c_str());
    entry->free_qty = layer->quantity_free;
    entry->second_qty = with_physical ? layer->total_quantity : 0;
    return ListWrite(bins, entry);
}

int StBinLayerQualifies(const StqueRec *layer)
{
    // Both quantities must be positive.
    if (!(layer->quantity_free > 0) || !(layer->total_quantity > 0)) return 0;
    // A layer marked 'N' is held back only while the inspection setting is 'F'; under other
    // settings it qualifies.
    if (layer->passed_inspection[0] == 'N' && StockSettingsBlock()->inspection == 'F') return 0;
    if (IsDa0545Installed()) {
        if (StQueuePalletInfo(stkeys::layer_key(*layer).c_str())[0] == 'y') return 0;
    }
    return 1;
}

// A filled bin is returned as a pointer into the entry itself, a blank one as a bracketed text in
// the shared buffer, so use the result before the next call.
const char *StBinKeyText(const void *field, int width)
{
    const char *bin = static_cast<const char *>(field);
    if (!fieldtext::blank(bin)) return bin;
    const std::string text = trimmed(fmsg("no_data", kNone));
    // Leaves room for the two brackets: a width of 10 allows 8 bytes of text.
    const int inside = width > 2 ? width - 2 : 0;
    std::snprintf(g_key_text, sizeof g_key_text, "(%s)", text.substr(0, fieldtext::fitting_bytes(text.c_str(), inside)).c_str());
    return g_key_text;
}

const char *StBinQtyText(const void *field)
{
    double value;
    // Copied bytewise because an entry of 87 bytes cannot keep its doubles aligned from one entry
    // to the next.
    std::memcpy(&value, field, sizeof value);
    return FormatFixed(value, 12, g_sel.precision);
}

// The quantity columns and totals use g_sel.precision, so the caller must set it before this call.
void StBinWindowSetup(int enquiry, LinkBrowState *window, BinListEntry *entry, LinkedList *bins,
                      const StockRec *stock, double required, double selected)
{
    LinkBrowInit(window, bins, entry, enquiry ? "browse_wh_stock_benq" : "browse_wh_stock_bins", "key");
    add_columns(*window, *entry, enquiry != 0);
    LinkBrowShowFrom(window, "", 1);
    show_heading(*window, *stock);
    if (!enquiry) show_totals(window->current_form, required, selected);
}

void StBinEnquiry(int queue_handle, const StockRec *stock, int close_form, int precision)
{
    AppContextScope context("st", "st_stbin_enq");
    g_sel.precision = precision;
    LinkedList list;
    StBinListCreate(&list);
    BinListEntry row;
    // No filter applies here, so layers that a selection would refuse are included in the enquiry.
    each_layer(queue_handle, *stock, [&](const StqueRec &layer) { StBinListAdd(1, &layer, &row, &list); });
    LinkBrowState w;
    StBinWindowSetup(1, &w, &row, &list, stock, 0, 0);
    while (LinkBrowDispatchKey(&w) != 1) {
    }
    if (close_form) LinkBrowClose(&w);
    else if (w.columns.created == LIST_CREATED) ListDestroy(&w.columns);
    ListDestroy(&list);
}

// Returns 0 only when the operator abandons, with bin_out empty and qty_out zero. Otherwise it
// returns 1 and hands out the first chosen bin; bins stays filled so that StAllocListNextPositive
// can deliver the rest.
int StSelectBatchesForMove(char movement, StBinLayerFilter filter, void *filter_data, int queue_handle,
                           const StockRec *stock, double required, int precision, LinkedList *bins,
                           int interactive, char *bin_out, double *qty_out)
{
    AppContextScope context("st", "lifo_fifo");
    BinListEntry row;
    // Drops whatever an earlier selection or enquiry left behind before the new requirement goes
    // into open.
    g_sel = Selection{};
    g_sel.open = required;
    g_sel.precision = precision;
    g_sel.movement = movement;
    g_sel.list = bins;
    g_sel.row = &row;
    fieldtext::copy(bin_out, kBinWidth + 1, "");
    *qty_out = 0;
    StBinListCreate(bins);
    each_layer(queue_handle, *stock, [&](const StqueRec &layer) {
        // A caller's filter replaces the standard test rather than adding to it.
        if (filter ? filter(&layer, filter_data) : StBinLayerQualifies(&layer)) StBinListAdd(0, &layer, &row, bins);
    });
    if (interactive && !choose_interactively(*stock)) return 0;
    fill_open();
    hand_out(bins, 'F', bin_out, qty_out);
    return 1;
}

int StAllocListNextPositive(LinkedList *bins, char *bin_out, double *qty_out)
{
    // Continues from the entry handed out last, and returns 0 with both outputs untouched when no
    // chosen bin is left.
    return hand_out(bins, 'N', bin_out, qty_out);
}

// With recall zero it stores the bin and returns 0; otherwise it returns 1 and fills bin only if
// both keys match the stored ones. Only one pair is held, so storing another replaces it.
int StInspBinMemo(int recall, const char *first_key, const char *product, char *bin)
{
    if (!memo_on()) return 0;
    // Padding to fixed widths on storing and on comparing makes differences in trailing blanks
    // irrelevant.
    const std::string k1 = padded(first_key, 15), k2 = padded(product, 20);
    if (!recall) {
        g_memo = {k1, k2, trimmed(bin)};
        return 0;
    }
    if (g_memo.first_key != k1 || g_memo.product != k2) return 0;
    fieldtext::copy(bin, kBinWidth + 1, g_memo.bin.c_str());
    return 1;
}

// This test also records: a new pair is stored as it is reported, so asking again with the same
// pair returns 0. With the memo switched off the answer is 1 every time.
int StInspBinIsNew(const char *first_key, const char *product)
{
    if (!memo_on()) return 1;
    const std::string k1 = padded(first_key, 15), k2 = padded(product, 20);
    if (g_memo.first_key == k1 && g_memo.product == k2) return 0;
    g_memo.first_key = k1;
    g_memo.product = k2;
    return 1;
}

}
