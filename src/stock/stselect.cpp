// Choosing layers by hand: the filters that decide which layers a selection
// offers, the selection list, and the paged array form on which the
// operator enters how much to take from each layer. A quantity is checked
// against the layer as it stands when entered (read under its lock), so two
// operators choosing at once cannot both take the same stock.
#include "stselect.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cbbrowse.h"
#include "cwin.h"
#include "fxrecs.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "generic.h"
#include "korel.h"
#include "predicates.h"
#include "runstate.h"
#include "scopes.h"
#include "stalloc.h"
#include "stkeys.h"
#include "stengine.h"
#include "stpallet.h"
#include "stsettings.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"

namespace {

using fieldtext::trimmed;

constexpr const char *kNone = nullptr;

// Shared by the filters, the searches and the outside callers that get it from StSelectStateGet.
// The filters read the project, allocation reference and restrictions from it and write
// current_key back.
StSelectState g_state{};
// A one-time signal: PcBrowseNextOrder sets it, and PcBrowseOrderNext reads and clears it.
bool g_next_order = false;

void forget()
{
    g_state = StSelectState{};
    g_next_order = false;
}
// The variable is there for its initialiser, which registers forget. Removing it as unused would
// leave the selection state out of the registered resets.
[[maybe_unused]] const int kRegistered = RegisterRunState(forget);

double reservation_for(const StqueRec &layer)
{
    const std::string project = trimmed(g_state.project);
    // A project the user is not authorised for counts as having no reservation, so its quantity
    // neither shows nor makes a layer selectable.
    if (project.empty() || !PcProjectAuthorised(project.c_str())) return 0;
    return PcProjectReservedQty(&layer, project.c_str());
}

bool reservations_in_use() { return IsPrDa0558InUse() && !trimmed(g_state.project).empty(); }

// A layer read under lock for checking an entered quantity.
bool read_layer(int queue, const char *key, StqueRec &layer, int lock)
{
    // The read gets a copy, so the caller's key stays unchanged. With lock set, releasing it is up
    // to the caller, as PcAmendPageQuantities does; a queue that is not open reads as not found.
    char k[FILE_KEY_LEN + 1];
    fieldtext::copy(k, key);
    return queue >= 0 && ARead(queue, DBI_READ_D, k, 1, lock, &layer, sizeof layer) >= 0;
}

std::string amount_text(const char *format, double value) { return fieldtext::printed(format, value); }

// Browse rows arrive as raw bytes. The pointer must lead to a complete layer row.
const StqueRec &layer_row(const char *row) { return *reinterpret_cast<const StqueRec *>(row); }

// The day number that ends a date index (stock key and a six-digit day),
// shown as a date; blank for none.
void index_date(char *out, const char *index, size_t size)
{
    const std::string text(index, strnlen(index, size));
    // Only the last six characters are the day: an index ending in 045231 is shown as the date of
    // day 45231. Text shorter than that counts as no date.
    const std::string day = text.size() >= 6 ? text.substr(text.size() - 6) : std::string();
    if (day.empty() || day == "000000") {
        out[0] = '\0';
        return;
    }
    datform(out, std::atoi(day.c_str()));
}

}  // namespace

extern "C" {

// Hands out the live state, not a copy, so what a caller sets takes effect at the next filter
// call.
StSelectState *StSelectStateGet(void) { return &g_state; }

void PcBrowseBatchColumn(char *out, const char *row)
{
    // The copy is not given a size: out must have room for the whole batch field and a terminator.
    std::strcpy(out, trimmed(layer_row(row).batch, sizeof layer_row(row).batch).c_str());
}

void PcBrowseSerialColumn(char *out, const char *row)
{
    std::strcpy(out, trimmed(layer_row(row).serial_number, sizeof layer_row(row).serial_number).c_str());
}

void PcBrowseExpiryColumn(char *out, const char *row)
{
    // The three date columns are read from the index fields, not from the date text of the layer.
    index_date(out, layer_row(row).expiry_index, sizeof layer_row(row).expiry_index);
}

void PcBrowseSellByColumn(char *out, const char *row)
{
    index_date(out, layer_row(row).sell_by_index, sizeof layer_row(row).sell_by_index);
}

void PcBrowseBestBeforeColumn(char *out, const char *row)
{
    index_date(out, layer_row(row).best_before_index, sizeof layer_row(row).best_before_index);
}

int PcBrowseNextOrder(char *)
{
    // Tells the browse to go on and leaves the flag for the code that started it.
    BrEnsue(1);
    g_next_order = true;
    return 0;
}

int PcBrowseOrderNext(void)
{
    const bool next = g_next_order;
    // Cleared on reading, so one key press moves on by one order only.
    g_next_order = false;
    return next ? 1 : 0;
}

}  // extern "C"

namespace {

// The item's layer keys in key order.
std::vector<std::string> item_layer_keys(int queue, const std::string &stock_key)
{
    // Only the keys are collected; the search reads each row again, so it compares the layer as it
    // is at that moment.
    std::vector<std::string> keys;
    stkeys::each_row_from<StqueRec>(queue, 1, stock_key, [&](const StqueRec &layer) {
        keys.push_back(stkeys::layer_key(layer));
        return true;
    });
    return keys;
}

// The layer offered by the active filter (a copy, as a filter may change
// the quantities it shows).
bool offered(const StqueRec &layer)
{
    // Without a filter every layer is offered. The copy shields the row alone: IsLayerSelectable,
    // when it is the filter, still sets g_state.current_key.
    StqueRec shown = layer;
    return !g_state.active_filter || g_state.active_filter(&shown);
}

}  // namespace

extern "C" {

// Returns 0 on every path; the outcome lies in browse_row, which is overwritten by the layer found
// and stays as it was if there is none. Kind B searches batches, any other kind serial numbers.
int PcSearchLayerByCode(const char *form, char kind, char *browse_row)
{
    AppContextScope scope("st", "lifo_fifo");
    if (openform(form) != NOERROR) return 0;
    putfield(form, "prompt", fmsg(kind == 'B' ? "batch_prompt" : "serial_prompt", kNone), kNone);
    // One buffer serves both kinds: ten characters for a batch, twenty for a serial number, and
    // the terminator.
    char code[21] = "";
    AccessClear();
    AccessScreen(1, "code", SA_NORMAL, code, kind == 'B' ? "S10" : "S20");
    setkeys(1, 9, 0);
    fkeys(fmsg("list_19", kNone), "");
    *Getfieldnum() = 1;
    const int key = newget();
    closform(form);
    // Only key 9 starts the search; any other key leaves the browse where it is.
    if (key != 9) return 0;
    StqueRec &current = *reinterpret_cast<StqueRec *>(browse_row);
    // The search starts at the row the browse stands on. If that row is blank, the last layer a
    // filter accepted takes its place.
    std::string from = stkeys::layer_key(current);
    if (fieldtext::blank(from.c_str())) from = g_state.current_key;
    const int queue = StStockSetTable(TABLE_STQUE, TABLE_SCQUE, 3);
    // The first 22 characters are the warehouse (2) and product (20), so the search stays within
    // one item.
    if (queue < 0 || from.size() < 22) return 0;
    const std::vector<std::string> keys = item_layer_keys(queue, from.substr(0, 22));
    if (keys.empty()) return 0;
    const std::string wanted = trimmed(code);
    StqueRec layer;
    if (wanted.empty()) {
        // A blank code goes back to the item's first layer.
        if (read_layer(queue, keys.front().c_str(), layer, 0)) current = layer;
        BrEnsue(1);
        return 0;
    }
    // Forward from the layer after the current one, round to it again.
    size_t start = 0;
    while (start < keys.size() && keys[start] <= from) ++start;
    for (size_t n = 0; n < keys.size(); ++n) {
        const std::string &k = keys[(start + n) % keys.size()];
        // A layer that has gone since the keys were collected is passed over.
        if (!read_layer(queue, k.c_str(), layer, 0)) continue;
        const std::string have = kind == 'B' ? trimmed(layer.batch, sizeof layer.batch)
                                             : trimmed(layer.serial_number, sizeof layer.serial_number);
        // A layer with the right code that the active filter would not show is no match, so the
        // browse cannot land on a hidden row.
        if (have == wanted && offered(layer)) {
            current = layer;
            break;
        }
    }
    BrEnsue(1);
    return 0;
}

// Returns 0, 1 or 2, where 2 stands for more than one. The first match goes to both row buffers,
// either of which may be null.
int PcSearchPallet(char *browse_row, char *found_row)
{
    AppContextScope scope("st", "lifo_fifo");
    // An earlier restriction is lifted first, as IsLayerIssuable would otherwise apply the old lot
    // and pallet to the layers tested below.
    g_state.pallet_restricted = 0;
    const char *form = "pallet_search";
    if (openform(form) != NOERROR) return 0;
    char lot[11] = "", pallet[21] = "";
    AccessClear();
    AccessScreen(1, "lot_number", SA_NORMAL, lot, "S10");
    AccessScreen(2, "pallet_number", SA_NORMAL, pallet, "S20");
    setkeys(1, 9, 0);
    *Getfieldnum() = 1;
    const int key = newget();
    closform(form);
    if (key != 9) return 0;
    const int info = StStockSetTable(TABLE_STQUEA, TABLE_SCQUEA, 3),
              queue = StStockSetTable(TABLE_STQUE, TABLE_SCQUE, 3);
    if (info < 0 || queue < 0) return 0;
    // The typed lot and pallet are escaped into the filter, never pasted.
    const std::string where = "rtrim(lotno) = '" + std::string(DBStringToSQL(trimmed(lot).c_str(), 0)) +
                              "' and rtrim(pallet_number) = '" +
                              std::string(DBStringToSQL(trimmed(pallet).c_str(), 0)) + "'";
    if (DBFilter(info, where.c_str()) < 0) return 0;
    int count = 0;
    char k[FILE_KEY_LEN + 1] = "";
    StqueaRec row;
    // Two matches are enough to know the pallet is not unique, so reading stops there.
    for (int mode = DBI_READ_F; count < 2 && AReadRow(info, mode, k, 1, 0, row) >= 0; mode = DBI_READ_N) {
        StqueRec layer;
        // The pallet row carries the 28-character layer key; a row whose layer can no longer be
        // read does not count.
        if (!read_layer(queue, std::string(row.key_text, strnlen(row.key_text, 28)).c_str(), layer, 0)) continue;
        if (!offered(layer)) continue;
        if (count++ == 0) {
            if (found_row) std::memcpy(found_row, &layer, sizeof layer);
            if (browse_row) std::memcpy(browse_row, &layer, sizeof layer);
        }
    }
    // The filter is taken off again, or later reads of this table would still see only this lot
    // and pallet.
    DBFilter(info, "");
    if (count == 0) {
        fpopmsg("pallet_not_found", trimmed(lot).c_str(), trimmed(pallet).c_str(), kNone);
    } else if (count > 1) {
        fpopmsg("more_than_one_pallet", trimmed(lot).c_str(), trimmed(pallet).c_str(), kNone);
        // With several layers on the pallet the choice is left to the operator: IsLayerIssuable
        // now lets through only layers of this lot and pallet.
        g_state.pallet_restricted = 1;
        fieldtext::copy(g_state.pallet_lot, trimmed(lot).c_str());
        fieldtext::copy(g_state.pallet_number, trimmed(pallet).c_str());
    }
    // The browse is told to go on only when a row was found; otherwise it stays as it is.
    if (count > 0) BrEnsue(1);
    return count;
}

}  // extern "C"

namespace {

// A serial or batch search: with pallet information the operator may look
// for a lot and pallet instead.
int search(char kind, char *browse_row, char *found_row)
{
    // Without pallet information there is no question to ask. Choice 1 leaves without a search,
    // choice 3 searches by pallet, and anything else goes on to the code search.
    if (IsDa0405Installed()) {
        const int choice = pcselbrw(fmsg(kind == 'B' ? "batch_search" : "serial_search", kNone),
                                    fmsg("lot_pallet_search", kNone), kNone);
        if (choice == 1) return 0;
        if (choice == 3) return PcSearchPallet(browse_row, found_row);
    }
    PcSearchLayerByCode("browse_search", kind, browse_row);
    // The row is copied whether or not the code was found, so found_row may just hold the row the
    // browse already stood on. The code search returns 0 either way; only the pallet search gives
    // a count.
    if (found_row) std::memcpy(found_row, browse_row, sizeof(StqueRec));
    return 0;
}

}  // namespace

extern "C" {

int PcSearchSerial(char *browse_row, char *found_row) { return search('S', browse_row, found_row); }

int PcSearchBatch(char *browse_row, char *found_row) { return search('B', browse_row, found_row); }

void PcLayerPalletStatus(char *pallet_number, const char *layer_key) { StPalletInfo(pallet_number, layer_key); }

void PcLayerTime(char *time, const char *layer_key)
{
    // Blanked first, so a missing key, table or row gives an empty time. The buffer must hold 11
    // bytes.
    time[0] = '\0';
    const int h = FileHandle(TABLE_STQUET, 3);
    if (h < 0 || !layer_key) return;
    char key[FILE_KEY_LEN + 1];
    StquetRecKey1(key, std::string(layer_key, strnlen(layer_key, 28)).c_str());
    StquetRec row;
    if (AReadRow(h, DBI_READ_D, key, 1, 0, row) >= 0)
        fieldtext::copy(time, 11, trimmed(row.txntime, sizeof row.txntime).c_str());
}

// How much of the layer is already allocated to the order line in allocation_ref. The filters show
// it, and PcAmendPageQuantities adds it to what may be taken.
double PcLayerAllocatedToLine(const char *layer_key)
{
    const std::string ref = trimmed(g_state.allocation_ref);
    if (ref.empty() || !layer_key) return 0;
    // The second stock set keeps its own allocations.
    const int h = StStockSetTable(TABLE_STALLOC, TABLE_SCALLOC, 3);
    if (h < 0) return 0;
    std::string padded = g_state.allocation_ref;
    // The reference is split by position: one character of source, ten of order and four of line
    // number. Blanks at the end make a short reference fill all fifteen.
    padded.resize(15, ' ');
    char warehouse[3], product[21], sequence[7], source[2], order[11], line_no[5];
    StqueRecSplitKey1(layer_key, warehouse, product, sequence);
    StallocRecSplitKey2(padded.c_str(), source, order, line_no);
    char key[FILE_KEY_LEN + 1];
    StallocRecKey1(key, warehouse, product, sequence, source, order, line_no);
    StallocRec row;
    if (AReadRow(h, DBI_READ_D, key, 1, 0, row) < 0) return 0;
    return row.qty_allocated;
}

// A layer is offered if its free quantity, rounded to the item's decimals, is above zero or the
// project has a reservation on it. On success the row is changed for display: total_quantity
// becomes the quantity allocated to this line and extra_amount_2 the reserved one. Such a row must
// not be written back to the queue.
int IsLayerSelectable(StqueRec *layer)
{
    const double reserved = reservation_for(*layer);
    if (voskround(layer->quantity_free, g_state.decimals) <= 0 && reserved <= 0) return 0;
    const std::string key = stkeys::layer_key(*layer);
    layer->total_quantity = PcLayerAllocatedToLine(key.c_str());
    layer->extra_amount_2 = reserved;
    fieldtext::copy(g_state.current_key, key.c_str());
    return 1;
}

int IsBatchLayerSelectable(StqueRec *layer)
{
    // The basic test runs first and has already changed the row and current_key when the batch
    // turns out not to match. A blank chosen batch accepts every batch.
    if (!IsLayerSelectable(layer)) return 0;
    const std::string batch = trimmed(g_state.chosen_batch);
    return batch.empty() || trimmed(layer->batch, sizeof layer->batch) == batch;
}

// Each test can rule the layer out, and the row is changed only after the last one. Do not run it
// twice on the same copy: a layer of 50 with nothing allocated passes and then shows 0 as its
// total, so a second run would refuse it.
int IsLayerIssuable(StqueRec *layer)
{
    if (voskround(layer->total_quantity, g_state.decimals) <= 0) return 0;
    // With inspection set to F, a layer marked N as not passed cannot be issued.
    if (StockSettingsBlock()->inspection == 'F' && layer->passed_inspection[0] == 'N') return 0;
    const std::string key = stkeys::layer_key(*layer);
    const double allocated = PcLayerAllocatedToLine(key.c_str());
    const double reserved = reservation_for(*layer);
    const bool free = voskround(layer->quantity_free, g_state.decimals) > 0;
    // A layer with nothing free can still be issued from what this line has allocated or what the
    // project has reserved.
    if (!free && allocated <= 0 && !(reservations_in_use() && reserved > 0)) return 0;
    // For movement J with a project bin given, only layers lying in that bin are offered.
    if (g_state.movement == 'J' && IsSysKeyYes("PR_INSTAL", "00") && !trimmed(g_state.project_bin).empty() &&
        trimmed(layer->bin, sizeof layer->bin) != trimmed(g_state.project_bin))
        return 0;
    if (IsDa0545Installed()) {
        const char *held = StQueuePalletInfo(key.c_str());
        // No answer counts as not held.
        if (held && held[0] == 'y') return 0;
    }
    if (g_state.pallet_restricted) {
        StqueaRec row;
        std::memset(&row, 0, sizeof row);
        // Under a pallet restriction a layer without a pallet row is left out, since its lot and
        // pallet cannot be compared.
        if (!StqueaRead(key.c_str(), &row, 3)) return 0;
        if (trimmed(row.lotno, sizeof row.lotno) != trimmed(g_state.pallet_lot) ||
            trimmed(row.pallet_number, sizeof row.pallet_number) != trimmed(g_state.pallet_number))
            return 0;
    }
    layer->total_quantity = allocated;
    layer->extra_amount_2 = reserved;
    fieldtext::copy(g_state.current_key, key.c_str());
    return 1;
}

int PcCreateSelectList(LinkedList *list)
{
    // Zeroed before creation, so no old contents are mistaken for a live list. The 10 matches the
    // ten-character entry number that PcAddSelectEntry writes.
    std::memset(list, 0, sizeof *list);
    return ListCreateUnique(list, sizeof(SelectListEntry), 10);
}

// A list not marked as created is left alone and gives 0, so cleanup code can call this without a
// test.
int PcDeleteList(LinkedList *list) { return list->created == LIST_CREATED ? ListDestroy(list) : 0; }

int PcClearList(LinkedList *list) { return ListClear(list); }

int PcAddSelectEntry(LinkedList *list, const char *layer_key, double selected, double unit_cost, double reserved)
{
    SelectListEntry e;
    std::memset(&e, 0, sizeof e);
    // The list key: the entry number right-aligned in ten characters.
    std::string number = std::to_string(list->count + 1);
    number.insert(0, number.size() < 10 ? 10 - number.size() : 0, ' ');
    fieldtext::copy(e.number, number.c_str());
    fieldtext::copy(e.layer_key, layer_key);
    e.selected = selected;
    // Both start at the same quantity. Amending a page changes selected, while proposed keeps the
    // first suggestion.
    e.proposed = selected;
    e.unit_cost = unit_cost;
    e.reserved = reserved;
    return ListWrite(list, &e);
}

// Adds up the whole list, not one page. Entries of 3 at 2.50 and 4 at 1.25 give a quantity of 7
// and a value of 12.50; an empty list gives zeros.
void PcSumSelectList(double *quantity, double *value, LinkedList *list)
{
    double q = 0, v = 0;
    SelectListEntry e;
    for (int mode = 'F'; ListRead(list, mode, 0, nullptr, &e); mode = 'N') {
        q += e.selected;
        v += e.selected * e.unit_cost;
    }
    *quantity = q;
    *value = v;
}

void PcBlankQueueRow(const char *form, int row)
{
    // These are the columns PcPutQueueRow fills. A column added there must be added here too, or
    // its old text stays on rows a shorter page leaves empty.
    static const char *fields[] = {"serial_number", "lotno",  "bin",       "batch",           "expiry_date",
                                   "inspected",     "quantity", "cost",    "inspector",       "inspection_date",
                                   "status",        "source", "conformity", "pallet_number"};
    for (const char *f : fields) putarray(form, f, row, "", kNone);
}

void PcPutQueueRow(const char *form, const StqueRec *layer, int row, const char *qty_format, const char *cost_format,
                   const char *issue_date, char expiry_flag, const char *pallet_number)
{
    putarray(form, "serial_number", row, trimmed(layer->serial_number, sizeof layer->serial_number).c_str(), kNone);
    putarray(form, "lotno", row, trimmed(layer->lotno, sizeof layer->lotno).c_str(), kNone);
    putarray(form, "bin", row, trimmed(layer->bin, sizeof layer->bin).c_str(), kNone);
    putarray(form, "batch", row, trimmed(layer->batch, sizeof layer->batch).c_str(), kNone);
    putarray(form, "expiry_date", row, trimmed(layer->expiry_date, sizeof layer->expiry_date).c_str(), kNone);
    putarray(form, "inspected", row, trimmed(layer->passed_inspection, sizeof layer->passed_inspection).c_str(), kNone);
    // The quantity column shows quantity_free, which PcShowSelectPage has replaced by the quantity
    // selected.
    putarray(form, "quantity", row, amount_text(qty_format, layer->quantity_free).c_str(), kNone);
    putarray(form, "cost", row, amount_text(cost_format, layer->unit_cost).c_str(), kNone);
    putarray(form, "inspector", row, trimmed(layer->inspector, sizeof layer->inspector).c_str(), kNone);
    putarray(form, "inspection_date", row, trimmed(layer->inspection_date, sizeof layer->inspection_date).c_str(),
             kNone);
    putarray(form, "source", row, trimmed(layer->source, sizeof layer->source).c_str(), kNone);
    putarray(form, "conformity", row, trimmed(layer->conformity, sizeof layer->conformity).c_str(), kNone);
    putarray(form, "pallet_number", row, pallet_number ? pallet_number : "", kNone);
    putarray(form, "status", row, "", kNone);
    // With inspection in use, anything but Y counts as uninspected, a blank included.
    if (StockSettingsBlock()->inspection != 'N' && layer->passed_inspection[0] != 'Y')
        putarray(form, "status", row, fmsg("uninspected", kNone), kNone);
    const int expiry = datchk(layer->expiry_date);
    // A layer is expired from the day after its expiry date; on the day itself it still counts as
    // good. A date that gives no positive day number is not checked. The expired status replaces
    // the uninspected one.
    if (expiry_flag == 'Y' && expiry > 0 && expiry < datchk(issue_date ? issue_date : "")) {
        putarray(form, "inspected", row, fmsg("expired_code", kNone), kNone);
        putarray(form, "status", row, fmsg("expired", kNone), kNone);
        fpopmsg("expired_msg", trimmed(layer->batch, sizeof layer->batch).c_str(), kNone);
    }
}

void PcShowSelectionTotals(const char *form, double quantity, double value, const char *qty_format,
                           const char *value_format)
{
    putfield(form, "total_quantity", amount_text(qty_format, quantity).c_str(), kNone);
    putfield(form, "total_value", amount_text(value_format, value).c_str(), kNone);
}

void PcShowPageCount(const char *form, int page, int pages)
{
    putfield(form, "page_count", fmsg("page_count", std::to_string(page).c_str(), std::to_string(pages).c_str(), kNone),
             kNone);
}

void PcShowSelectPage(LinkedList *list, int rows_less_one, const char *form, const char *issue_date, int queue,
                      const char *qty_format, const char *cost_format, int page, const StockRec *stock)
{
    // The forms count rows from 0, so the parameter is the last row's index and one is added for
    // the number of rows.
    const int rows = rows_less_one + 1;
    // All rows are blanked first, because the last page may have fewer entries than the one shown
    // before it.
    for (int r = 1; r <= rows; ++r) PcBlankQueueRow(form, r);
    // Pallet numbers are looked up only where the stock item can have them; a null stock row means
    // none are shown.
    const bool pallets = IsDa0405Installed() && trimmed(GetSysKeyText("STPALINFO")) == "YES" && stock &&
                         stock->batch_control[0] != 'N';
    for (int r = 1; r <= rows; ++r) {
        SelectListEntry e;
        // Entries are numbered from 1 across the list: with 8 rows, page 2 shows entries 9 to 16.
        if (!ListReadNthRec(list, (page - 1) * rows + r, &e)) break;
        StqueRec layer;
        // A layer that cannot be read leaves its row blank, and the entries behind it keep their
        // places.
        if (!read_layer(queue, e.layer_key, layer, 0)) continue;
        // Changed in the local row only, so that the quantity column shows the choice and not the
        // layer's free stock.
        layer.quantity_free = e.selected;
        char pallet[ST_PALLET_LEN + 1] = "";
        if (pallets) PcLayerPalletStatus(pallet, e.layer_key);
        PcPutQueueRow(form, &layer, r, qty_format, cost_format, issue_date,
                      StockSettingsBlock()->movement.expiry_control, pallet);
    }
}

// Lets the operator edit one page and checks each quantity against its layer. The return value is
// always 0; the caller learns the outcome from the function key. Key 1 leaves the arrays
// untouched, any other accepted key writes the rounded quantities back.
int PcAmendPageQuantities(int queue, int rows, char keys[][31], double *quantities, double *reserved,
                          double required, int decimals, const char *project, int restricted, double total_so_far)
{
    const int width = fieldwidth("batch_select", "quantity");
    // A form that gives no usable width falls back to 20, so two decimals make the picture N20.2.
    const std::string picture = fieldtext::printed("N%d.%d", width > 0 ? width : 20, decimals);
    const std::string qty_format = fieldtext::printed("%%-20.%df", decimals);
    // Edits go into this copy, which is what lets key 1 drop them. The screen fields hold pointers
    // into it, so it must not be resized while the form is active.
    std::vector<double> entered(quantities, quantities + rows);
    double old_sum = 0;
    // Sums every row of the page, so rows without an entry must come in as zero.
    for (int r = 0; r < rows; ++r) old_sum += quantities[r];
    AccessClear();
    int used = 0;
    for (int r = 0; r < rows; ++r) {
        // The first blank key marks the end of the entries; rows behind it get no input field.
        if (!keys[r][0]) break;
        AccessScreenNumber(r + 1, fieldtext::printed("quantity[%d]", r + 1).c_str(), SA_NORMAL, &entered[r],
                           picture.c_str());
        ++used;
    }
    const bool with_reservations = IsPrDa0558InUse() && project && !trimmed(project).empty();
    *Getfieldnum() = 1;
    for (;;) {
        if (restricted) {
            // The restricted form offers no paging keys, only leaving, showing the total and
            // accepting.
            setkeys(1, 8, 9, 0);
            fkeys(fmsg("list_189", kNone), "");
        } else {
            setkeys(1, 3, 4, 6, 7, 8, 9, 11, 0);
            fkeys(fmsg("amend_batch_options", kNone), fmsg("f3_f6_f7", kNone));
        }
        const int key = newget();
        *Getfnkey() = key;
        if (key == 1) return 0;
        bool valid = true;
        // Checking stops at the first bad row and the cursor goes there, so the operator deals
        // with one message at a time.
        for (int r = 0; r < used && valid; ++r) {
            const double q = voskround(entered[r], decimals);
            if (q < 0) {
                fpopmsg("que_qty_bad", kNone);
                valid = false;
            } else {
                StqueRec layer;
                const bool read = read_layer(queue, keys[r], layer, 1);
                double available = 0;
                if (read)
                    available = with_reservations && reserved[r] > 0 ? PcProjectReservedQty(&layer, project)
                                                                     : layer.quantity_free;
                // What this line already has allocated is no longer free but may still be taken: 6
                // free and 4 allocated allow 10.
                const double most = voskround(available + PcLayerAllocatedToLine(keys[r]), decimals);
                // The lock goes before a message comes up, so it is not held while the operator
                // reads. It is released after a failed read as well.
                if (queue >= 0) dbi_unlock(queue, 0);
                if (!read || q > most) {
                    const char *text = fmsg("que_qty_bad2", amount_text(qty_format.c_str(), most).c_str(), kNone);
                    // A text that begins with two percent signs is not shown; the message without
                    // a figure takes its place.
                    if (std::strncmp(text, "%%", 2) == 0) fpopmsg("que_qty_bad", kNone);
                    else fpopmsg("que_qty_bad2", amount_text(qty_format.c_str(), most).c_str(), kNone);
                    valid = false;
                }
            }
            if (!valid) *Getfieldnum() = r + 1;
        }
        if (!valid) continue;
        double new_sum = 0;
        for (int r = 0; r < used; ++r) new_sum += voskround(entered[r], decimals);
        // The running total covers the whole list, so this page's old sum is exchanged for its new
        // one: 30 in all with 12 on the page, now 15, gives 33.
        const double total = voskround(total_so_far - old_sum + new_sum, decimals);
        // Key 8 just shows the total and stays on the page. Key 9 is refused while the total
        // exceeds what is required; the paging keys may pass with too much, so that it can be
        // corrected on another page.
        if (key == 8 || (key == 9 && total > voskround(required, decimals))) {
            fpopmsg("batch_qty_is", amount_text(qty_format.c_str(), total).c_str(), kNone);
            *Getfieldnum() = 1;
            continue;
        }
        for (int r = 0; r < used; ++r) {
            quantities[r] = voskround(entered[r], decimals);
            // A row that drew on a reservation draws its whole new quantity from it; other rows
            // stay without one.
            reserved[r] = with_reservations && reserved[r] > 0 ? quantities[r] : 0;
        }
        *Getfnkey() = key;
        return 0;
    }
}

// Moves one page of the list into arrays, has it amended and writes it back. The result shows in
// the list and the function key, and the unnamed parameters are not used.
void PcAmendSelectPage(int queue, double, double total_value, double required, int decimals, const char *project,
                       LinkedList *list, int page, int rows_less_one, int restricted, const char *, const char *,
                       const char *, const StockRec *)
{
    (void)total_value;
    const int rows = rows_less_one + 1;
    char keys[ST_SELECT_MAX_ROWS][31];
    // Rows past the list stay at zero: the page sums every row it shows.
    double quantities[ST_SELECT_MAX_ROWS] = {}, reserved[ST_SELECT_MAX_ROWS] = {};
    // A blank key marks a row without an entry, for the amendment as well as for the loop that
    // writes back.
    std::memset(keys, 0, sizeof keys);
    double total = 0, value = 0;
    // The total is taken fresh from the list, so it agrees with the quantities just about to be
    // loaded.
    PcSumSelectList(&total, &value, list);
    for (int r = 0; r < rows && r < ST_SELECT_MAX_ROWS; ++r) {
        SelectListEntry e;
        quantities[r] = reserved[r] = 0;
        if (!ListReadNthRec(list, (page - 1) * rows + r + 1, &e)) break;
        fieldtext::copy(keys[r], e.layer_key);
        quantities[r] = e.selected;
        reserved[r] = e.reserved;
    }
    PcAmendPageQuantities(queue, rows, keys, quantities, reserved, required, decimals, project, restricted, total);
    // Leaving with key 1 drops this page's edits; pages accepted earlier are already in the list
    // and stay changed.
    if (*Getfnkey() == 1) return;
    for (int r = 0; r < rows && keys[r][0]; ++r) {
        SelectListEntry e;
        // The entry is read again in full, so the rewrite changes only the selected and reserved
        // quantities and keeps its number, layer key and cost.
        if (!ListReadNthRec(list, (page - 1) * rows + r + 1, &e)) break;
        e.selected = quantities[r];
        e.reserved = reserved[r];
        ListRewrite(list, &e);
    }
}

// Runs the paging loop until key 1 or key 9 ends it. Both return 0, so the caller tells them apart
// by the function key; the two totals are set from the list in either case.
int PcSelectByPages(int queue, double *total_quantity, double *total_value, double required, int decimals,
                    const char *project, LinkedList *list, int pages, int rows_less_one, int restricted,
                    const char *form, const char *issue_date, const char *cost_format, const StockRec *stock)
{
    const std::string qty_format = fieldtext::printed("%%-20.%df", decimals);
    int page = 1;
    // An empty list still gets one blank page to show.
    if (pages < 1) pages = 1;
    for (;;) {
        PcShowPageCount(form, page, pages);
        PcShowSelectPage(list, rows_less_one, form, issue_date, queue, qty_format.c_str(), cost_format, page, stock);
        PcAmendSelectPage(queue, *total_quantity, *total_value, required, decimals, project, list, page,
                          rows_less_one, restricted, form, issue_date, cost_format, stock);
        // Taken at once, because the drawing and messages below could set the function key anew.
        const int key = *Getfnkey();
        // Drawn again so that the rounded quantities appear before the totals are summed from the
        // list.
        PcShowSelectPage(list, rows_less_one, form, issue_date, queue, qty_format.c_str(), cost_format, page, stock);
        PcSumSelectList(total_quantity, total_value, list);
        PcShowSelectionTotals(form, *total_quantity, *total_value, qty_format.c_str(), cost_format);
        switch (key) {
        case 1: return 0;
        case 9:
            // Checked once more against the sum over the whole list. If it is too much, the loop
            // goes on with the same page.
            if (voskround(*total_quantity, decimals) <= voskround(required, decimals)) return 0;
            fpopmsg("batch_qty_is", fieldtext::printed(qty_format.c_str(), *total_quantity).c_str(), kNone);
            break;
        case 3: page = 1; break;
        case 6:
            if (page < pages) ++page;
            else fpopmsg("last_page", kNone);
            break;
        case 7:
            if (page > 1) --page;
            else fpopmsg("first_page", kNone);
            break;
        case 11: page = pages; break;
        case 4: {
            const int n = RequestPageNumber(page, pages);
            // A number outside the range leaves the page as it is.
            if (n >= 1 && n <= pages) page = n;
            break;
        }
        default: break;
        }
    }
}

void PcCopyIfNotBlank(const char *source, char *target, int size)
{
    // A blank source keeps what the target already holds. Null pointers and a size of zero or less
    // are ignored.
    if (source && target && size > 0 && !fieldtext::blank(source)) fieldtext::copy(target, size, source);
}

}  // extern "C"
