// Goods into stock: a receipt becomes a new layer (or goes back into the
// layers a return was issued from), a history row and its share of the stock
// record's quantities and costs. A receipt is one transaction: a record
// another process holds makes it roll back and wait outside the transaction
// (asking, or a bounded wait when nobody can answer), never inside it.
#include "stengine.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filelock.h"
#include "general.h"
#include "korel.h"
#include "oprecs.h"
#include "orgunit.h"
#include "predicates.h"
#include "runstate.h"
#include "scopes.h"
#include "stkcheck.h"
#include "stkopts.h"
#include "stlabels.h"
#include "stlot.h"
#include "stmemo.h"
#include "stocklist.h"
#include "stpallet.h"
#include "sthist.h"
#include "stserial.h"
#include "stpost.h"
#include "stqueue.h"
#include "ststatus.h"
#include "stsettings.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"

namespace {

using fieldtext::trimmed;
using namespace stengine;

constexpr const char *kNone = nullptr;
// Waits for a stock record or layer another process holds before a receipt
// gives up (unattended), a second apart.
constexpr int kHeldTries = 60;

// Both accessors return references into the one shared settings block, so a value written through
// area() is at once visible to the other stock routines. The receipt's values travel this way
// instead of as arguments.
StockSettings &settings() { return *StockSettingsBlock(); }
StMovementArea &area() { return settings().movement; }

bool is(const char *text, const char *name) { return text && std::strcmp(text, name) == 0; }

// Where this is false a receipt writes no layer: receive marks it passed with 'Y', takes in the
// rounded quantity, and changes just the history and the stock record. The lot, pallet, serial and
// batch-return questions all depend on it too.
bool layers_costed() { return settings().queue_method == 'L' || settings().queue_method == 'F'; }

// Four amounts in a fixed order: whole value, labour, overhead, subcontract. The first includes
// the other three, and material is what remains after subtracting them. The unit_cost fields of a
// layer and g.returned use the same order, so loops can index them in parallel.
struct Values {
    double v[4];
};

Values receipt_values()
{
    return {{area().value, area().value_labour, area().value_overhead, area().value_subcontract}};
}

// StStockUpdateIn and StStockCostsIn take no value argument and read these fields, so they must
// hold the value of exactly the quantity being booked before either is called.
void set_receipt_values(const Values &v)
{
    area().value = v.v[0];
    area().value_labour = v.v[1];
    area().value_overhead = v.v[2];
    area().value_subcontract = v.v[3];
}

// Run state: the uplift percentage a caller set, the last uplift amount,
// the return-value accumulators and whether they are asked for.
struct GoodsInState {
    // Set by StSetTransferUplift and kept until it is set again or the run state is forgotten. It
    // is applied to movement 'T' alone.
    double uplift_percent = 0;
    double uplift_amount = 0;
    // Sums of quantity times a layer's own unit costs, in the order of Values. They are added to
    // while ask_returned is set, and a batch return starts them from zero.
    double returned[4] = {0, 0, 0, 0};
    int ask_returned = 0;
    // Cached answer of StSetsCurrentCosts for purchase receipts: -1 means the system keys have not
    // been read yet, then 0 or 1 until the run state is forgotten.
    int sets_current = -1;
    bool held_elsewhere = false;   // the receipt met a row another process holds
    bool ou_mode = false;          // the receipt came from the organisational-unit interface
    bool wo_receipt_form = false;  // a works-order receipt shows its batch details
    // The new layer as its batch details and inspection left it, asked before
    // the receipt's transaction (set: result is StLayerPrepare's).
    struct {
        bool set = false;
        int result = 0;
        StqueRec layer{};
    } prepared;
    // The receipt's pallets: spread over the work table (on), and whether
    // the table is the receipt's to drop at its end (palletable).
    struct {
        bool on = false;
        bool palletable = false;
    } pallets;
    // The layers the receipt in hand wrote (key, quantity), the last as written.
    std::vector<std::pair<std::string, double>> written;
    // Kept for the labels, which are offered after the transaction, when the layer that receive
    // worked on no longer exists.
    StqueRec last_layer{};
};
GoodsInState g;

void forget() { g = GoodsInState{}; }
// The variable exists for its initialiser, which registers forget when the program's statics are
// set up. A reset of the run state then clears the pallets, the prepared layer and the cached key
// answer together.
[[maybe_unused]] const int kRegistered = RegisterRunState(forget);

// Reads the stock record by its key with lock (or without). Another
// process's lock marks the receipt to be waited for outside its transaction.
bool read_stock(int handle, StockRec &stock, bool lock)
{
    char key[FILE_KEY_LEN + 1];
    fieldtext::copy(key, StockKey(stock).c_str());
    // A negative handle means the caller has none open, and the routine fetches its own for the
    // stock table.
    const int h = handle >= 0 ? handle : FileHandle(TABLE_STOCK, 2);
    if (h < 0) return false;
    if (AReadRow(h, DBI_READ_D, key, 1, lock ? 1 : 0, stock) >= 0) return true;
    // Only a lock sets the mark. A missing row or another error just answers false, and
    // wait_for_stock then refuses to try again, since waiting would not help.
    if (*Geterrcode() == LOCKED) g.held_elsewhere = true;
    return false;
}

// After the rewrite the row is read back under lock, so the caller's copy equals what the table
// holds and the lock stays with the transaction. A failed read back counts as a failed write.
bool write_stock(int handle, StockRec &stock)
{
    const int h = handle >= 0 ? handle : FileHandle(TABLE_STOCK, 2);
    return h >= 0 && ARewriteRow(h, stock, 1) >= 0 && read_stock(h, stock, true);
}


// Folds a negative material element into the first other element that stays
// positive with it. The elements are the caller's copies: the stock row is
// packed, and its doubles are read and written by name.
void fold_material(double &material, double parts[3], int vd)
{
    // With material -2 and parts 1, 5, 0, the first part would become -1 and is passed over, the
    // second becomes 3, and material ends at 0, so the sum stays 4. A part that would land on
    // exactly zero is passed over too. If no part is large enough, the negative amount is dropped
    // and the elements no longer add up to the total.
    if (material >= 0) return;
    for (int i = 0; i < 3; ++i)
        if (parts[i] + material > 0) {
            parts[i] = voskround(parts[i] + material, vd);
            break;
        }
    material = 0;
}

// A receipt that met a record another process holds: asks (STINLCKASK YES
// at a terminal) or waits a second, bounded; false gives up.
bool wait_for_stock(const std::string &key, const char *context, int &tries)
{
    // A receipt that failed for any reason other than a lock gives up at once, without a question
    // or a pause.
    if (!g.held_elsewhere) return false;
    std::string mode = trimmed(GetSysKeyText("STINLCKASK"));
    // MAYBE counts as YES except in context "ei", which takes the timed wait below.
    if (mode == "MAYBE" && !is(context, "ei")) mode = "YES";
    if (mode == "YES" && FileLockCanAsk()) {
        allowkey(1, 9, 0);
        const std::string line = fmsg("stock_locked", trimmed(key.c_str()).c_str(), kNone);
        const std::string f9 = fmsg("f9_retry", kNone), f1 = fmsg("f1_abandon", kNone);
        const int k = poplist(line.c_str(), f9.c_str(), f1.c_str(), kNone);
        allowkey(0);
        // Key 9 tries the receipt again, and the other answer abandons it. The tries counter is
        // not touched on this path, so an operator may retry without limit.
        return k == 9;
    }
    // Logged on the first wait alone, so a long wait leaves one line and not one for each second.
    if (tries == 0) printlog("goods in:", fmsg("stock_locked", trimmed(key.c_str()).c_str(), kNone), kNone);
    // The counter belongs to the whole receipt, not to one record. With kHeldTries at 60 the first
    // sixty calls pause and answer true, and the sixty-first logs that it gave up and answers
    // false.
    if (++tries > kHeldTries) {
        printlog("goods in:", fmsg("stock_wait_gave_up", trimmed(key.c_str()).c_str(), kNone), kNone);
        return false;
    }
    FileLockPause(1);
    return true;
}

// Both are needed: the ledger installed and a nonblank list of movement types. Otherwise receive
// skips the postings, and their absence is not an error.
bool posts_movements() { return IsNlInstalled() && !trimmed(GetSysKeyText("STNLMOVTYP")).empty(); }

// Cuts or pads the text to exactly n characters, as "AB" with n 4 gives "AB" and two blanks. Keys
// are compared as whole strings, so both sides must have the same width. A null text gives n
// blanks.
std::string memo_key(const char *text, size_t n)
{
    std::string s(text ? text : "", text ? strnlen(text, n) : 0);
    s.resize(n, ' ');
    return s;
}

// Null gives an empty field, and longer text is cut to size - 1 so the terminator fits. The text
// passes through a string of its own first, so from may overlap to.
void copy_field(char *to, size_t size, const char *from)
{
    std::string s = from ? std::string(from, strnlen(from, size - 1)) : std::string();
    std::snprintf(to, size, "%s", s.c_str());
}

// The new layer of a receipt as its caller describes it.
void build_layer(const StReceipt &r, bool ai, int qd, StqueRec &layer)
{
    const char m = r.movement;
    // Fields the receipt does not describe, the unit costs among them, start at zero. receive
    // works the costs out afterwards.
    std::memset(&layer, 0, sizeof layer);
    copy_field(layer.batch, sizeof layer.batch, r.batch);
    copy_field(layer.date_received, sizeof layer.date_received, r.date);
    const StTransferSource &source = area().transfer_source;
    // A transfer in keeps the date its source layer was received, not the date of the transfer,
    // provided the caller filled in the source. With the extra option installed the source's time
    // goes into the shared receipt area as well.
    if ((m == 'N' || m == 'T') && source.set) {
        fieldtext::copy(layer.date_received, source.date_received);
        if (IsDa0526Installed()) fieldtext::copy(area().receipt.txntime, source.txntime);
    }
    // A new batch name replaces the one given where the system key allows it, outside context
    // "ai". A blank new name leaves the batch as it is.
    if (IsSysKeyYes("STBATCHTRN", "00") && !ai && r.new_batch && !fieldtext::blank(r.new_batch))
        copy_field(layer.batch, sizeof layer.batch, r.new_batch);
    copy_field(layer.bin, sizeof layer.bin, r.bin);
    copy_field(layer.lotno, sizeof layer.lotno, r.lotno);
    copy_field(layer.expiry_date, sizeof layer.expiry_date, r.expiry_date);
    copy_field(layer.passed_inspection, sizeof layer.passed_inspection, r.passed_inspection);
    copy_field(layer.inspector, sizeof layer.inspector, r.inspector);
    copy_field(layer.inspection_date, sizeof layer.inspection_date, r.inspection_date);
    copy_field(layer.source, sizeof layer.source, r.source);
    copy_field(layer.conformity, sizeof layer.conformity, r.conformity);
    copy_field(layer.best_before, sizeof layer.best_before, r.best_before);
    copy_field(layer.sell_by, sizeof layer.sell_by, r.sell_by);
    // Rounded to the item's decimals here. The quantity may still change later, when the operator
    // spreads the goods over pallets or edits the details.
    layer.total_quantity = voskround(r.quantity, qd);
}

// A purchase or works-order receipt names its lot.
bool lot_at_receipt(const StReceipt &r, const StockRec &stock, const char *context)
{
    const char m = r.movement;
    return IsDa0405Installed() && layers_costed() && IsSysKeyYes("STLOTINFO", "00") &&
           stock.batch_control[0] != 'N' && !is(context, "ai") &&
           ((m == 'G' && is(r.module, "po")) || ((m == 'F' || m == 'K') && is(r.module, "bm")));
}

// Receipts whose layers may be spread over pallets.
bool pallets_at_receipt(const char *module, char m, const StockRec &stock)
{
    // Movement 'F' qualifies from any module, 'G' from any but "st", and 'K' from "bm" alone.
    // Asking for pallets and writing them both use this test, so a change here moves both
    // together.
    return IsDa0405Installed() && layers_costed() && IsSysKeyYes("STPALINFO", "00") &&
           stock.batch_control[0] != 'N' &&
           (m == 'F' || (m == 'G' && !is(module, "st")) || (m == 'K' && is(module, "bm")));
}

// The lot and the pallets of a normal receipt, asked with its details: false
// when no lot was chosen (nothing is received). Pallets left without any
// quantity on them receive the whole quantity as one layer.
bool ask_lot_and_pallets(const StReceipt &r, StqueRec &layer, const char *context, int qd)
{
    const StockRec &stock = *r.stock;
    if (lot_at_receipt(r, stock, context)) {
        // The lot already on the layer is offered to the choice, and the chosen one replaces it
        // before the lot record is maintained and the pallets are browsed, since both take it from
        // layer.lotno.
        char lot[ST_LOT_LEN + 1] = "";
        if (!StChooseLot(StockKey(stock).c_str(), layer.lotno, lot)) return false;
        copy_field(layer.lotno, sizeof layer.lotno, trimmed(lot).c_str());
        StLotMaintain(&stock, "0", layer.lotno);
    }
    g.pallets.on = false;
    g.pallets.palletable = pallets_at_receipt(r.module, r.movement, stock);
    if (!g.pallets.palletable || is(context, "ai")) return true;
    StPalletWorkFile(2, 0);
    const bool own_lot = r.movement == 'K' && is(r.module, "bm");
    const double palletised = StPalletBrowse(layer.total_quantity, layer.lotno, &stock, qd, own_lot);
    if (palletised > 0) {
        g.pallets.on = true;
        // The quantity placed on pallets takes over from the quantity asked for. The inspection
        // that follows then judges what is really on the pallets, while the layers themselves take
        // their quantities from the work table's rows.
        layer.total_quantity = palletised;
    }
    return true;
}

void note_written(const StqueRec &layer)
{
    // The unary plus makes a temporary double. emplace_back takes its arguments by reference, and
    // a reference cannot be bound to a field of a packed record.
    g.written.emplace_back(LayerKey(layer), +layer.total_quantity);   // the packed row's value
    g.last_layer = layer;
    // Indexing from unit_cost relies on the four unit fields lying next to each other in the
    // record, in the order of Values. Inserting a field between them would put wrong amounts into
    // the sums.
    if (g.ask_returned)
        for (int i = 0; i < 4; ++i) g.returned[i] += layer.total_quantity * (&layer.unit_cost)[i];
}

// A return of goods issued from known layers goes back into them.
bool is_batch_return(const StReceipt &r, const StockRec &stock, const char *context, bool rest)
{
    // rest is true for the part of a return that found no layer to go back into. Answering false
    // for it sends that part down the normal path and stops receive from searching the same memos
    // again.
    const char m = r.movement;
    return !rest && !is(context, "ai") && IsSysKeyYes("STBATCHRET", "00") &&
           (m == 'K' || ((m == 'R' || m == 'V') && is(r.module, "op"))) && layers_costed() &&
           stock.batch_control[0] != 'N';
}

// A serial-tracked item received through the serial entry: one layer a number.
bool takes_serial_entry(const StReceipt &r, const StockRec &stock, const char *context)
{
    // A transfer normally brings the number of the layer it was issued from, so 'N' is excluded,
    // and 'T' is let in just for context "aw" when the caller asked for serial entry.
    const char m = r.movement;
    return stock.stock_flag[0] == 'S' && layers_costed() &&
           ((m != 'N' && m != 'T') || (m == 'T' && is(context, "aw") && r.serial_entry));
}

// The key part of a normal receipt's layer: the item, no sequence yet, the
// serial number given (blank where the serial entry numbers the units).
void normal_layer_key(StqueRec &layer, const StReceipt &r, const StockRec &stock, const char *context, bool ou_mode)
{
    char warehouse[3], product[21];
    StockRecSplitKey1(StockKey(stock).c_str(), warehouse, product);
    fieldtext::fill(layer.warehouse, warehouse);
    fieldtext::fill(layer.product, product);
    layer.sequence_number[0] = '\0';
    layer.serial_number[0] = '\0';
    if (stock.stock_flag[0] == 'S') copy_field(layer.serial_number, sizeof layer.serial_number, r.serial_number);
    // Where the units are numbered one by one, a number given for the whole receipt is cleared.
    // Context "ai" and the organisational-unit interface keep the number they passed.
    if (takes_serial_entry(r, stock, context) && !is(context, "ai") && !ou_mode) layer.serial_number[0] = '\0';
}

// The batch details and the inspection decision of a normal receipt in its
// own transaction are asked before that begins: an operator's answer never
// holds the database, and a receipt tried again neither asks nor counts its
// inspection again. Refusals are left to the receipt itself.
void prepare_before(const StReceipt &r, const char *context)
{
    g.prepared.set = false;
    const char m = r.movement;
    const StockRec &stock = *r.stock;
    // Inside a caller's transaction nothing can be asked ahead, so receive does the asking itself.
    // The test for '\0' is needed because strchr also finds the terminator of the list and would
    // accept an empty movement type.
    if (is(context, "ai") || dbi_in_transaction() != 0 || !layers_costed() || m == '\0' ||
        !std::strchr("FGJKPRVTN", m))
        return;
    // The same serial-number test as in receive, but silent here: receive meets the condition
    // again and reports it, so the operator sees one message.
    if ((m == 'N' || m == 'T') && stock.stock_flag[0] == 'S' &&
        fieldtext::blank(r.serial_number ? r.serial_number : "") && !(m == 'T' && is(context, "aw") && r.serial_entry))
        return;
    const int qd = QtyDecimals(stock);
    // A batch return takes its layers from the memos and needs no new-layer details, and a
    // quantity that rounds to zero or less brings nothing in.
    if (is_batch_return(r, stock, context, false) || voskround(r.quantity, qd) <= 0) return;
    const bool ou_mode = OuInstalled() && is(r.module, "ou");
    // Must be set before StLayerPrepare, which reads it to decide whether anyone can be asked.
    g.ou_mode = ou_mode;
    StqueRec &layer = g.prepared.layer;
    build_layer(r, false, qd, layer);
    normal_layer_key(layer, r, stock, context, ou_mode);
    // Set before the questions, so that a refusal is remembered as well. receive then finds set
    // with result 0, does not ask for the lot again, and receives nothing.
    g.prepared.set = true;
    if (!ask_lot_and_pallets(r, layer, context, qd)) {
        g.prepared.result = 0;
        return;
    }
    // The module is passed as "st" for the organisational-unit interface because r.module itself
    // is not changed until receive runs. The layer's unit costs are still zero at this point, and
    // receive fills them in at each try.
    g.prepared.result = StLayerPrepare(m, ou_mode ? "st" : r.module, r.stock, &layer, r.plan_code, r.po_plan, r.wo,
                                       r.inspection_memo, context);
}

// The receipt itself, inside its transaction. Answers the quantity received;
// stock_gone set tells the caller to undo the transaction.
double receive(StReceipt &r, const char *context, bool rest)
{
    // Checks the receipt, works out unit costs, then either puts goods back into known layers or
    // writes new ones with their history and updates the stock record. A return of 0 with
    // stock_gone clear is a refusal that may be committed. With stock_gone set the work done so
    // far must be rolled back.
    StockRec &stock = *r.stock;
    const char m = r.movement;
    const int vd = settings().value_decimals;
    r.stock_gone = 0;
    auto zero_values = [] { set_receipt_values(Values{{0, 0, 0, 0}}); };
    const bool ai = is(context, "ai");
    const bool ou_mode = OuInstalled() && is(r.module, "ou");
    g.ou_mode = ou_mode;
    if (ou_mode) std::snprintf(r.module, sizeof r.module, "st");
    // Movement type, the uplift and the serial number of a transfer in.
    if (!std::strchr("FGJKPRVTN", m) || m == '\0') {
        if (ai) StGoodsInError(context, 18, &stock, "");
        else fpopmsg("bad_movement_type", trimmed(StockKey(stock).c_str()).c_str(), kNone);
        zero_values();
        return 0;
    }
    // With 5 percent on a value of 200.00 the uplift is 10.00 and the receipt is costed at 210.00.
    // StGoodsInCtx puts the entry values back before each try, so a repeated try starts from
    // 200.00 again and the uplift is not added twice.
    g.uplift_amount = 0;
    if (m == 'T' && g.uplift_percent != 0) {
        g.uplift_amount = voskround(g.uplift_percent / 100.0 * area().value, vd);
        area().value += g.uplift_amount;
    }
    const bool serial = stock.stock_flag[0] == 'S';
    if ((m == 'N' || m == 'T') && serial && fieldtext::blank(r.serial_number ? r.serial_number : "") &&
        !(m == 'T' && is(context, "aw") && r.serial_entry)) {
        if (ai) StGoodsInError(context, 17, &stock, "");
        else fpopmsg("bad_serial_number", trimmed(StockKey(stock).c_str()).c_str(), kNone);
        zero_values();
        return 0;
    }
    const bool batch_return = is_batch_return(r, stock, context, rest);
    // Taken before the next line cuts the batch to ten characters for 'R' and 'V', because the
    // memos are looked up by all fourteen.
    const std::string issue_ref = memo_key(r.batch, 14);
    if (batch_return && (m == 'R' || m == 'V')) r.batch[10] = '\0';
    const int qd = QtyDecimals(stock);
    // Tested after rounding, so 0.004 at two decimals counts as nothing and is let go without a
    // message, while a negative quantity is reported. The divisions by r.quantity below depend on
    // this check.
    if (voskround(r.quantity, qd) <= 0) {
        if (r.quantity < 0) {
            if (ai) StGoodsInError(context, STQ_BAD_QUANTITY, &stock, "");
            else fpopmsg("bad_queue_qty", trimmed(StockKey(stock).c_str()).c_str(), kNone);
        }
        zero_values();
        return 0;
    }
    StqueRec layer;
    build_layer(r, ai, qd, layer);
    const Values entry = receipt_values();
    layer.unit_cost = voskround(entry.v[0] / r.quantity, vd);
    layer.unit_labour = voskround(entry.v[1] / r.quantity, vd);
    layer.unit_overhead = voskround(entry.v[2] / r.quantity, vd);
    layer.unit_subcontract = voskround(entry.v[3] / r.quantity, vd);
    // Receipt values as unrounded unit values, for the values taken in.
    double unit[4];
    // A value of 100.00 for 3 units gives a layer cost of 33.33 at two decimals. Three times that
    // is 99.99, while the unrounded unit times 3 rounds to 100.00, so the totals booked to the
    // stock record are worked from these.
    for (int i = 0; i < 4; ++i) unit[i] = entry.v[i] / r.quantity;

    double received = 0;
    if (batch_return) {
        // Cleared inside receive, so a try that is repeated after a rollback does not add its
        // amounts to those of the try before.
        for (double &v : g.returned) v = 0;
        double returned = 0;
        const std::string order = trimmed(r.source ? r.source : "");
        // An 'R' return searches twice: first by the exact reference, then below through all lines
        // of the order for what is still missing. Asking for the narrow match first sends goods
        // back to the layers of their own line where it can.
        if (m == 'R') {
            // First the layers the issue reference names, as for 'V'.
            returned = StBatchReturn('V', r.module, r.description, r.time, r.date, r.transaction_type, &layer,
                                     &stock, r.stock_handle, issue_ref.c_str(), "", r.quantity, qd, &r.stock_gone,
                                     context);
            if (r.stock_gone) return 0;
        }
        if (d_compare(returned, r.quantity, qd) != 0) {
            // Bounded by what is still to return: the two passes together
            // never put back more than the receipt.
            const double rest = voskround(r.quantity - returned, qd);
            returned += StBatchReturn(m, r.module, r.description, r.time, r.date, r.transaction_type, &layer, &stock,
                                      r.stock_handle, issue_ref.c_str(), order.c_str(), rest, qd, &r.stock_gone,
                                      context);
            returned = voskround(returned, qd);
            if (r.stock_gone) return 0;
        }
        received = returned;
        // Movement 'K' stops here: what finds no layer is not received, and the caller sees a
        // smaller quantity. For 'R' and 'V' the remainder becomes a new layer, so 10 returned with
        // 7 placed leaves a receipt of 3.
        if (d_compare(returned, r.quantity, qd) != 0 && m != 'K') {
            const double rest = voskround(r.quantity - returned, qd);
            // The rest comes in as a new layer at the receipt's unit values.
            StReceipt more = r;
            more.quantity = rest;
            // The nested call divides the area's values by its own quantity, so they are scaled to
            // the remainder first. It then arrives at the same unit costs as the whole receipt.
            set_receipt_values(Values{{unit[0] * rest, unit[1] * rest, unit[2] * rest, unit[3] * rest}});
            const int saved_ask = g.ask_returned;
            double accumulated[4];
            std::memcpy(accumulated, g.returned, sizeof accumulated);
            more.batch[0] = '\0';
            copy_field(more.batch, sizeof more.batch, r.batch);
            const double normal = receive(more, context, true);
            g.ask_returned = saved_ask;
            std::memcpy(g.returned, accumulated, sizeof accumulated);
            r.stock_gone = more.stock_gone;
            if (r.stock_gone) return 0;
            received = voskround(returned + normal, qd);
        }
        // The area must end up with the value of what came in, because the postings at the end use
        // it and the caller may read it. With ask_returned on, it carries the layers' own costs,
        // otherwise the receipt's unit values times the quantity received.
        if (received == 0) set_receipt_values(Values{{0, 0, 0, 0}});
        else if (g.ask_returned) set_receipt_values(Values{{voskround(g.returned[0], vd), voskround(g.returned[1], vd),
                                                             voskround(g.returned[2], vd), voskround(g.returned[3], vd)}});
        else set_receipt_values(Values{{voskround(unit[0] * received, vd), voskround(unit[1] * received, vd),
                                         voskround(unit[2] * received, vd), voskround(unit[3] * received, vd)}});
    } else {
        // Normal receipt.
        normal_layer_key(layer, r, stock, context, ou_mode);
        // Asked here only if prepare_before did not run to that point, as inside a caller's
        // transaction. A remainder is not asked about again.
        if (!g.prepared.set && !rest && !ask_lot_and_pallets(r, layer, context, qd)) {
            zero_values();
            return 0;
        }
        const auto prepared = [&] {
            // Without prepared details, or for a remainder, the batch details and inspection are
            // settled now, on the layer built in this call.
            if (!g.prepared.set || rest)
                return StLayerPrepare(m, r.module, &stock, &layer, r.plan_code, r.po_plan, r.wo, r.inspection_memo,
                                      context) != 0;
            // Asked before the transaction: the details, at this try's costs.
            const double costs[4] = {layer.unit_cost, layer.unit_labour, layer.unit_overhead, layer.unit_subcontract};
            // The prepared layer replaces this one whole, which would also bring its zero unit
            // costs. They are therefore saved first and copied back over the four neighbouring
            // fields.
            layer = g.prepared.layer;
            std::memcpy(&layer.unit_cost, costs, sizeof costs);
            return g.prepared.result != 0;
        };
        // A serial-tracked item comes in one layer (and history row) a serial
        // number; a transfer brings the one number of its issuing layer.
        const bool serial_entry = takes_serial_entry(r, stock, context);
        // The branches are tried in order: a layer for each serial number, a layer for each
        // pallet, one plain layer, or none where stock is not kept in layers. A serial-tracked
        // item therefore does not reach the pallet branch.
        if (serial_entry) {
            const bool po_receipt = m == 'G' && is(r.module, "po");
            const int unattended = ou_mode ? -1 : (po_receipt || korel_clauto_enabled()) ? settings().run_mode : 0;
            received = !prepared() ? 0
                                   : StSerialGoodsIn(r.module, m, &stock, &layer, r.date, r.batch, r.transaction_type,
                                                     r.description, unattended, r.time, qd,
                                                     r.project ? r.project : "", context);
        } else if (layers_costed() && g.pallets.on && !rest) {
            received = !prepared() ? 0
                                   : StQueueWritePallets(r.module, m, -1, &stock, &layer, r.date, r.time, qd,
                                                         r.project ? r.project : "", context, 0, r.batch,
                                                         r.transaction_type, r.description);
            // A negative answer means a layer was written but its history row was not, so the
            // whole receipt is undone, including pallets already finished.
            if (received < 0) {
                r.stock_gone = 1;
                return 0;
            }
        } else if (layers_costed()) {
            const bool written = prepared() && StQueueWriteLayer(r.module, m, -1, &stock, &layer, r.date, r.time, qd,
                                                                 r.project ? r.project : "", context, 0) != 0;
            // The quantity is read back from the layer because the pallets or the batch details
            // may have changed it from r.quantity. A refused or unwritten layer counts as nothing
            // received.
            received = written ? layer.total_quantity : 0;
            if (written) note_written(layer);
        } else {
            // No layer is kept to await inspection, so the goods count as passed and do not add to
            // the stock record's uninspected quantity.
            fieldtext::copy(layer.passed_inspection, "Y");
            received = voskround(r.quantity, qd);
        }
        // Under standard costing by weighted mode 2 the history carries the
        // standard costs.
        const StqueRec shown = HistoryCosts(layer, stock);
        // Covers the ways of receiving that noted no layer, so the labels still have one to print
        // from.
        if (received > 0 && g.written.empty()) g.last_layer = layer;
        // StQueueWritePallets has already written a history row for each pallet. Another row here
        // would enter the same goods twice.
        const bool own_history = g.pallets.on && !rest;
        if (received > 0 && !serial_entry && !own_history) {
            const std::string key = StockKey(stock);
            StHistoryEntry h{key.c_str(), r.date, r.batch, r.transaction_type, r.description, received, &shown, m,
                             &stock, r.time, area().receipt.pallet_number, r.project, "", context};
            // A receipt without its history row is not kept.
            if (!StHistoryWrite(&h)) {
                r.stock_gone = 1;
                return 0;
            }
        }
        // Scaled to what was really received before the stock record is touched, because
        // StStockCostsIn takes the value from the area. If 10 units worth 50.00 were asked for and
        // 4 came in, the area holds 20.00.
        set_receipt_values(Values{{voskround(unit[0] * received, vd), voskround(unit[1] * received, vd),
                                   voskround(unit[2] * received, vd), voskround(unit[3] * received, vd)}});
        if (received == 0) {
            // Nothing came in, but the caller's record is still refreshed from the table. While a
            // stock list is open for "op" it is read without a lock.
            if (!ai && !read_stock(r.stock_handle, stock, !(is(r.module, "op") && StockListIsOpen())))
                r.stock_gone = 1;
        } else {
            const char held = area().receipt.stock_held_flag[0];
            const bool tracked_by_status = IsDa0545Installed() && (held == 'y');
            // Goods not yet passed raise the record's uninspected quantity, unless the status
            // codes already hold them. Counting both would keep the same goods back twice.
            const double uninspected = layer.passed_inspection[0] == 'N' && !tracked_by_status ? received : 0;
            if (!StStockUpdateIn(m, r.stock_handle, &stock, received, uninspected, r.module, &r.stock_gone, r.date,
                                 context))
                return 0;
            if (IsDa0545Installed() && layers_costed() && stock.batch_control[0] != 'N') {
                // Each layer of the receipt is a new layer under its codes.
                std::vector<std::pair<std::string, double>> layers = g.written;
                // Where no layer was noted, or the serial entry wrote them, one key is built from
                // the item key and the six-character sequence number, the same layout LayerKey
                // gives.
                if (layers.empty() || serial_entry) {
                    char key[STQUE_M_KEY1_LEN + 1];
                    std::snprintf(key, sizeof key, "%s", StockKey(stock).c_str());
                    layers = {{std::string(key) + std::string(layer.sequence_number, 6), received}};
                }
                // A failure at any layer undoes the receipt, so no layer is kept without its
                // status.
                for (const auto &[layer_key, quantity] : layers)
                    if (!StStatusCodeUpdate(StockKey(stock).c_str(), held ? held : 'n', quantity, layer_key.c_str(),
                                            layer.lotno, area().receipt.status_code, area().receipt.held_reason_code,
                                            nullptr, 0, 1, 1)) {
                        r.stock_gone = 1;
                        return 0;
                    }
            }
        }
    }
    // The nested call for a remainder stops here. The outer call copies the details back, posts,
    // and runs the integrity check once for the whole receipt.
    if (rest) return received;
    // Finishing: the layer's details back to the caller.
    copy_field(r.bin, sizeof r.bin, layer.bin);
    copy_field(r.lotno, sizeof r.lotno, layer.lotno);
    copy_field(r.passed_inspection, sizeof r.passed_inspection, layer.passed_inspection);
    copy_field(r.inspector, sizeof r.inspector, layer.inspector);
    copy_field(r.inspection_date, sizeof r.inspection_date, layer.inspection_date);
    copy_field(r.expiry_date, sizeof r.expiry_date, layer.expiry_date);
    copy_field(r.conformity, sizeof r.conformity, layer.conformity);
    // Context "ai" has nobody to tell, so a shortfall is reported as error 19.
    // StReceiptReducedWarn is the matching message for an operator.
    if (d_compare(received, r.quantity, qd) < 0 && ai) StGoodsInError(context, 19, &stock, "");
    // The receipt's postings are kept with it or not at all.
    if (voskround(received, 9) != 0 && posts_movements() &&
        !StPostMovementRows(m, r.module, &stock, r.batch, r.description, r.date, 0, &settings(), "", g.uplift_amount)) {
        r.stock_gone = 1;
        return 0;
    }
    // Taken out after the postings, which need it included. In the example of 5 percent on 200.00
    // a full receipt hands the caller 200.00 back, with the 10.00 available from
    // StTransferUpliftAmount.
    if (m == 'T' && g.uplift_amount != 0 && received == voskround(r.quantity, qd))
        area().value -= g.uplift_amount;
    if (!ai) StIntegrityCheck(StockKey(stock).c_str(), m);
    return received;
}


// ---- batch returns ----

int memo_table(char movement) { return movement == 'K' ? TABLE_BMMEM : TABLE_OPMEM; }

// The layer a memo key names, and its item.
std::string memo_layer(const std::string &memo_key)
{
    // A memo key starts with warehouse, product and sequence, the parts of a layer key, followed
    // by its reference. The part not needed is passed as null.
    char warehouse[3], product[21], sequence[7], key[STQUE_M_KEY1_LEN + 1];
    StmemRecSplitKey1(memo_key.c_str(), warehouse, product, sequence, nullptr);
    return StqueRecKey1(key, warehouse, product, sequence);
}

std::string memo_item(const std::string &memo_key)
{
    char warehouse[3], product[21], key[STOCK_M_KEY1_LEN + 1];
    StmemRecSplitKey1(memo_key.c_str(), warehouse, product, nullptr, nullptr);
    return StockRecKey1(key, warehouse, product);
}

// The order number of an order line's reference (order and line).
std::string order_of(const std::string &reference)
{
    char order[11];
    OpdetRecSplitKey1(reference.c_str(), order, nullptr);
    return order;
}

// The keys of the memos of a reference (14 characters), or of every line
// of an order (its first 10), in key order.
std::vector<std::string> memo_keys(char movement, const std::string &reference, bool whole_order)
{
    // The keys are collected first and the memos read one by one afterwards.
    // StBatchReturnReduceMemo rewrites memos while it walks this list, which would otherwise
    // disturb the scan. If the table cannot be opened or filtered, the list is empty, just as when
    // there are no memos.
    std::vector<std::string> keys;
    const int h = FileHandle(memo_table(movement), 3);
    if (h < 0) return keys;
    // Both sides of the comparison lose their trailing blanks, since the wanted text may be padded
    // to its full width. The text is put into SQL form before it is joined into the condition.
    const std::string wanted = trimmed(whole_order ? order_of(reference).c_str() : reference.c_str());
    const std::string where = whole_order
                                  ? "rtrim(substr(reference, 1, 10)) = '" + std::string(DBStringToSQL(wanted.c_str(), 0)) + "'"
                                  : "rtrim(reference) = '" + std::string(DBStringToSQL(wanted.c_str(), 0)) + "'";
    if (DBFilter(h, where.c_str()) < 0) return keys;
    char key[FILE_KEY_LEN + 1] = "";
    StmemRec memo;
    for (int mode = DBI_READ_F; ARead(h, mode, key, 1, 0, &memo, sizeof memo) >= 0; mode = DBI_READ_N)
        keys.push_back(std::string(key, STMEM_M_KEY1_LEN));
    DBFilter(h, "");
    return keys;
}

bool read_memo(char movement, const std::string &key, StmemRec &memo, int lock)
{
    const int h = FileHandle(memo_table(movement), lock ? 2 : 3);
    char k[FILE_KEY_LEN + 1];
    fieldtext::copy(k, key.c_str());
    if (h >= 0 && ARead(h, DBI_READ_D, k, 1, lock, &memo, sizeof memo) >= 0) return true;
    // The mark is the only sign of a lock that survives StBatchReturnReduceMemo, which returns
    // nothing. StBatchReturnApply tests it after that call.
    if (*Geterrcode() == LOCKED) g.held_elsewhere = true;
    return false;
}

// Adds the memos of reference (or of every line of an order) of the item to
// the returnable rows; answers how many layers were new.
int collect_memos(StReturnWork &work, char movement, const std::string &reference, bool whole_order,
                  const std::string &stock_key, double &total, int &warning, int qd)
{
    std::vector<StReturnRow> &rows = work.rows;
    int added = 0;
    for (const std::string &key : memo_keys(movement, reference, whole_order)) {
        // The memos of an order or reference may cover other items as well, and these are passed
        // over.
        if (memo_item(key) != stock_key) continue;
        StmemRec memo;
        // A memo with nothing left on it has been returned in full and offers no row.
        if (!read_memo(movement, key, memo, 0) || voskround(memo.quantity, qd) <= 0) continue;
        char lk[FILE_KEY_LEN + 1];
        fieldtext::copy(lk, memo_layer(key).c_str());
        StqueRec layer;
        const int h = FileHandle(TABLE_STQUE, 3);
        // A layer that can no longer be read has nothing to put goods back into, so its memo is
        // left out of the total.
        if (h < 0 || AReadRow(h, DBI_READ_D, lk, 1, 0, layer) < 0) continue;
        StReturnRow *row = nullptr;
        // Several memos may name one layer. Memos of 3 and 2 for the same layer give one row with
        // 5 returnable and raise the count by one, so the operator is asked about layers and not
        // about memos.
        for (StReturnRow &r : rows)
            if (LayerKey(r.layer) == memo_layer(key)) row = &r;
        if (!row) {
            rows.push_back(StReturnRow{layer, 0, 0});
            // Taken after push_back, because adding a row may move the whole vector and leave an
            // earlier pointer dangling.
            row = &rows.back();
            ++added;
        }
        row->returnable = voskround(row->returnable + memo.quantity, qd);
        total = voskround(total + memo.quantity, qd);
        // A memo marked 'Z' makes StBatchReturn show a warning and ask for the layers even when
        // one alone would do.
        if (memo.spare_text[0] == 'Z') warning = 1;
    }
    return added;
}

// Labels of a receipt once it is kept, so that no label is printed for
// goods that never came in.
void offer_labels(const StReceipt &r, const char *context, double received)
{
    // No labels in context "ai", nor for a transfer in context "aw".
    if (!IsDa1272Installed() || is(context, "ai") || (r.movement == 'T' && is(context, "aw"))) return;
    StGoodsInLabels(r.module, r.movement, 1, StockKey(*r.stock).c_str(), received, &g.last_layer, &area().receipt);
}

}  // namespace

extern "C" {

// Writes a receipt's layers with their history rows: one for each row of the pallet work table, or
// a single one where pallets do not apply. The same layer record is reused each time with a new
// quantity. Answers the total written, or -1 when a history row failed and the caller must undo
// everything.
double StQueueWritePallets(const char *module, char movement, int handle, const StockRec *stock, StqueRec *layer,
                           const char *date, const char *time, int qd, const char *project, const char *context,
                           int aq_return, const char *reference, const char *transaction_type,
                           const char *description)
{
    // One layer and its history row: its quantity, 0 refused, -1 history lost.
    auto write_one = [&](double quantity, const char *pallet) -> double {
        // Both quantities are set each time because the record still carries those of the pallet
        // before. A new layer is wholly free.
        layer->total_quantity = layer->quantity_free = quantity;
        if (!StQueueWriteLayer(module, movement, handle, stock, layer, date, time, qd, project, context, aq_return))
            return 0;
        note_written(*layer);
        if (layer->total_quantity <= 0) return 0;
        const std::string key = StockKey(*stock);
        // The history shows the costs HistoryCosts chooses, on a copy. The layer keeps its own
        // costs for the next pallet.
        const StqueRec shown = HistoryCosts(*layer, *stock);
        StHistoryEntry h{key.c_str(), date,    reference, transaction_type, description, layer->total_quantity,
                         &shown,      movement, stock,    time,            pallet,      project,
                         "",          context};
        return StHistoryWrite(&h) ? layer->total_quantity : -1;
    };
    const bool pallets = pallets_at_receipt(module, movement, *stock) && !(movement == 'F' && is(context, "ai"));
    if (!pallets) return write_one(layer->total_quantity, area().receipt.pallet_number);
    // The work table is read to its end before the first layer is written. A handle below zero
    // leaves the list empty, and the answer is then 0.
    std::vector<PalletWorkRow> rows;
    const int h = StPalletWorkFile(0, 0);
    char key[FILE_KEY_LEN + 1] = "";
    PalletWorkRow row;
    for (int mode = DBI_READ_F; h >= 0 && ARead(h, mode, key, 1, 0, &row, sizeof row) >= 0; mode = DBI_READ_N)
        rows.push_back(row);
    // The pallet number in the shared area changes with each row, so the caller's is kept and put
    // back after the loop, also when the loop stops early.
    char kept_pallet[sizeof area().receipt.pallet_number];
    fieldtext::copy(kept_pallet, area().receipt.pallet_number);
    double total = 0;
    for (const PalletWorkRow &p : rows) {
        fieldtext::copy(area().receipt.pallet_number, trimmed(p.pallet_number).c_str());
        const double written = write_one(voskround(p.quantity, qd), area().receipt.pallet_number);
        // Replaces the total, so a receipt with one lost history row cannot pass as partly
        // received.
        if (written < 0) {
            total = -1;
            break;
        }
        // A refused pallet ends the loop but keeps what was written before it. Pallets of 40, 40
        // and 20 with the last refused give 80.
        if (written == 0) break;
        total = voskround(total + written, qd);
    }
    fieldtext::copy(area().receipt.pallet_number, kept_pallet);
    return total;
}

// Runs one receipt from question to label: details are asked first, then receive works inside a
// transaction that StRunMovement repeats while records are held, and labels follow once it is
// kept. On failure stock_gone is set and 0 returned, so a caller must check stock_gone to tell
// failure from an empty receipt.
double StGoodsInCtx(StReceipt *r)
{
    const char *context = r->context ? r->context : r->module;
    std::unique_ptr<AppContextScope> scope;
    if (!is(context, "ai")) scope = std::make_unique<AppContextScope>("st", "lifo_fifo");
    if (korel_clauto_enabled()) settings().run_mode = 1;
    // receive overwrites the area's values as it goes, so each try needs the original ones.
    const Values entry = receipt_values();
    g.pallets = {};
    prepare_before(*r, context);
    // Copied after prepare_before, so that whatever the questions left in the area, such as the
    // cleared status codes, is still there when a failed try is put back.
    const StockSettings saved_area = settings();
    double received = 0;
    int tries = 0;
    const std::string key = StockKey(*r->stock);
    const bool own = dbi_in_transaction() == 0;
    const bool kept = StRunMovement(
        [&] {
            // A repeated try must not see marks or layers of the one before: a stale held mark
            // would fail a batch return, and stale layer keys would get status codes although
            // their rows were rolled back.
            g.held_elsewhere = false;
            g.written.clear();
            set_receipt_values(entry);
            // A busy database is found before anything is written.
            if (own && dbi_write_lock(r->stock_handle >= 0 ? r->stock_handle : FileHandle(TABLE_STOCK, 2)) == LOCKED) {
                g.held_elsewhere = true;
                r->stock_gone = 1;
                return false;
            }
            received = receive(*r, context, false);
            // Test hook (tests only): a non-empty ORDFEED_TEST_KILL_IN_RECEIPT
            // kills the process with the receipt written and not yet kept.
            if (const char *at = std::getenv("ORDFEED_TEST_KILL_IN_RECEIPT"); at && *at && !r->stock_gone)
                raise(SIGKILL);
            return r->stock_gone == 0;
        },
        [&] {
            // Undone: the work area as it was, then wait outside.
            const StAiContext ai = area().ai;
            settings().movement = saved_area.movement;
            settings().movement.ai = ai;
            return wait_for_stock(key, context, tries);
        },
        g.held_elsewhere);
    // The answers belong to this receipt alone. Left set, they would be taken for the next one
    // that skips prepare_before.
    g.prepared.set = false;
    if (kept && received > 0) offer_labels(*r, context, received);
    // The pallets were the receipt's alone: the next one starts a new table.
    if (g.pallets.palletable) StPalletWorkFile(3, 0);
    g.pallets = {};
    if (!kept) {
        // Nothing of the receipt was kept (in the caller's transaction: the
        // caller undoes it).
        r->stock_gone = 1;
        // In a caller's transaction the values are left as they are, since the caller decides how
        // to undo the whole.
        if (own) set_receipt_values(Values{{0, 0, 0, 0}});
        return 0;
    }
    return received;
}

// For callers that use none of the extended fields: the context follows the module, and serial
// entry and the inspection memo are switched off, whatever the structure held before the call.
double StGoodsIn(StReceipt *r)
{
    r->context = r->module;
    r->serial_entry = 0;
    r->inspection_memo = 0;
    return StGoodsInCtx(r);
}

void StReceiptReducedWarn(const StockRec *stock, double asked, double received)
{
    // Silent unless less came in than was asked. Both figures are then printed with the item's own
    // number of decimals.
    if (asked <= received) return;
    AppContextScope scope("st", "lifo_fifo");
    const int d = QtyDecimals(*stock);
    const std::string key = trimmed(StockKey(*stock).c_str());
    const std::string title = fmsg("receipt_reduced", key.c_str(), kNone);
    const std::string line = fmsg("received_only", fieldtext::printed("%.*f", d, received).c_str(),
                                  fieldtext::printed("%.*f", d, asked).c_str(), kNone);
    const std::string label = fmsg("press_label", getlabel(31), kNone);
    allowkey(9, 1, 31, 0);
    poplist(title.c_str(), line.c_str(), label.c_str(), kNone);
    allowkey(0);
}

// Settles a new layer's batch details and inspection result before it is written. Answers 0 when
// the receipt is refused, and nonzero to go on, with -1 where nothing had to be asked. It also
// counts the receipt towards sample plans, so it has to run once for a receipt and not once for
// each try.
int StLayerPrepare(char m, const char *module, StockRec *stock, StqueRec *layer, const char *plan_code,
                   StPoSamplePlan *po_plan, StWoSample *wo, int memo, const char *context)
{
    const StockSettings &s = settings();
    const bool ai = is(context, "ai");
    const char control = stock->batch_control[0];
    layer->quantity_free = layer->total_quantity;
    layer->extra_amount_1 = layer->extra_amount_2 = layer->extra_amount_3 = layer->extra_amount_4 = 0;
    fieldtext::pad(layer->extra_ref, "", sizeof layer->extra_ref - 1);
    fieldtext::pad(layer->extra_ref_line, "", sizeof layer->extra_ref_line - 1);
    // The status fields are shared by successive receipts and are cleared here so that one
    // receipt's codes do not reach the next. Transfers are left out and keep what their caller put
    // there.
    if (IsDa0545Installed() && layers_costed() && control != 'N' && !ai && m != 'T' && m != 'N') {
        area().receipt.status_code[0] = '\0';
        fieldtext::copy(area().receipt.stock_held_flag, "n");
        area().receipt.held_reason_code[0] = '\0';
    }
    auto inspect = [&](int hide, int unattended) {
        return StBatchInspect(hide, layer, unattended, stock, plan_code ? plan_code : "", po_plan, wo, m, module,
                              memo, context);
    };
    // These two interfaces skip the sampling rules and go directly to the batch inspection with
    // the current run mode.
    if (g.ou_mode || korel_clauto_enabled()) return inspect(-1, s.run_mode);
    const bool plan_given = plan_code && !fieldtext::blank(plan_code);
    // The plan's running quantity and number of receipts must include this one before the sampling
    // decision below is made.
    if (!ai && IsDa0199Installed() && s.inspection != 'N' && control == 'F') {
        if (m == 'F' && is(module, "bm") && wo) {
            wo->quantity += layer->total_quantity;
            wo->receipts += 1;
        } else if (m == 'G' && is(module, "po") && plan_given && po_plan) {
            po_plan->quantity += layer->total_quantity;
            po_plan->receipts += 1;
        }
    }
    // Without inspection the goods count as passed at once. What follows only decides whether
    // batch details are shown.
    if (s.inspection == 'N' || control != 'F') {
        fieldtext::copy(layer->passed_inspection, "Y");
        if (control == 'N') {
            // Only the bin of a transfer is asked for.
            const bool bin_asked = m == 'N' || (m == 'T' && IsSysKeyYes("STBINTRACK", "00") &&
                                                !(is(context, "aw") && IsSysKeyYes("AWRECSKIPB", "00")));
            return bin_asked ? inspect(-1, 0) : -1;
        }
        const bool details = is(module, "po") || is(module, "op") || is(module, "bm") || std::strchr("TNGJ", m);
        // The second test is needed because strchr above also matches the terminator, so an empty
        // movement type would look like one with details.
        if (!details || m == '\0') return -1;
        if (ai) return inspect(-1, 0);
        if (m == 'F' && !g.wo_receipt_form) return -1;
        return inspect(-1, s.run_mode);
    }
    // A decision the caller already made stands and no sampling rule is applied. Otherwise the
    // sample plan decides for purchase receipts that have one in force, and the frequency rule for
    // the rest.
    const char given = layer->passed_inspection[0];
    if (given != 'Y' && given != 'N') {
        if (m != 'F') {
            if (IsDa0199Installed() && m == 'G' && is(module, "po") && plan_given && po_plan &&
                po_plan->frequency != -1)
                return StInspectBySamplePlan(plan_code, po_plan, layer, m, module, stock, wo, memo, context);
            return StInspectByFrequency(module, stock, wo, layer, m, memo, context);
        }
        if (!ai && g.wo_receipt_form) return StInspectByFrequency(module, stock, wo, layer, m, memo, context);
        // A works-order receipt without its form cannot be inspected now. It is marked 'N', which
        // makes receive count the quantity as uninspected.
        fieldtext::copy(layer->passed_inspection, "N");
        return ai ? inspect(-1, 0) : -1;
    }
    if (m == 'T' || m == 'N') return inspect(0, 0);
    if (m == 'K') return inspect(-1, 0);
    if (m == 'G' && is(module, "po")) return inspect(-1, s.run_mode);
    return -1;
}

void StSetWoReceiptForm(int on) { g.wo_receipt_form = on != 0; }

void StSetTransferUplift(double percent) { g.uplift_percent = percent; }
double StTransferUpliftAmount(void) { return g.uplift_amount; }
void StAskReturnValues(int on) { g.ask_returned = on; }
const double *StReturnValues(void) { return g.returned; }

int StSetsCurrentCosts(char movement, const char *module)
{
    // Only purchase receipts can be kept from changing the current costs: when they are valued at
    // STANDARD and POUPDCUR is on. Others answer 1 before the cache is looked at.
    if (movement != 'G' || !is(module, "po")) return 1;
    if (g.sets_current < 0)
        g.sets_current = !(trimmed(GetSysKeyText("POGRNVAL")) == "STANDARD" && IsSysKeyYes("POUPDCUR", "00"));
    return g.sets_current;
}

// Adds a receipt to the stock record: movement totals, then costs, then quantities. The value must
// already be in the shared area. Answers 0 with stock_gone set when the record cannot be read or
// written.
int StStockUpdateIn(char m, int handle, StockRec *stock_in, double quantity, double uninspected, const char *module,
                    int *stock_gone, const char *date, const char *context)
{
    StockRec &stock = *stock_in;
    const bool ai = is(context, "ai");
    // While a stock list is open for "op" the change is handed to the list instead of being
    // written here, so the record is read without a lock.
    const bool listed = is(module, "op") && StockListIsOpen() && !ai;
    if (!ai) {
        // Inspection may have advanced the counter in the caller's copy. Reading the row again
        // would overwrite it, so it is carried across and saved with the record.
        const int counter = stock.inspect_counter;
        if (!read_stock(handle, stock, !listed)) {
            *stock_gone = 1;
            return 0;
        }
        stock.inspect_counter = counter;
    }
    if (listed) StockListGetCosts(&stock);
    const int d = QtyDecimals(stock);
    const double q = quantity;
    int list_bucket = -1;
    double list_change = 0;
    switch (m) {
    case 'F': {
        double on_order = voskround(stock.on_order_qty - q, d);
        // An over-receipt drives the on-order quantity below zero: 5 on order with 8 received
        // gives -3. Context "ai" reports this as error 16 and stores 0, while elsewhere the
        // negative figure stays.
        if (on_order < 0 && ai) {
            StGoodsInError(context, 16, &stock, "");
            on_order = 0;
        }
        stock.on_order_qty = on_order;
        AddMovementSlot(stock, 6, q, d);
        break;
    }
    case 'G': AddMovementSlot(stock, 3, q, d); break;
    case 'J':
        // 'J' and 'V' take the quantity off a slot where the other movements add to one, yet all
        // of them raise the quantity in stock below.
        AddMovementSlot(stock, 1, -q, d);
        AdvanceIssueDate(stock, date);
        break;
    case 'K':
        StAllocQtyAdd(&stock, q, d);
        AddMovementSlot(stock, 9, q, d);
        break;
    case 'N': break;
    case 'P': AddMovementSlot(stock, 6, q, d); break;
    case 'R':
        AddMovementSlot(stock, 7, q, d);
        list_bucket = 7;
        list_change = q;
        break;
    case 'T':
        AddMovementSlot(stock, is(context, "aw") && trimmed(GetSysKeyText("AWTRANSFLD")) == "1" ? 9 : 4, q, d);
        break;
    case 'V':
        AddMovementSlot(stock, 0, -q, d);
        list_bucket = 0;
        list_change = -q;
        break;
    default: break;
    }
    // Costs.
    const std::string moves = trimmed(GetSysKeyText("STWTMOVTYP"));
    const bool no_cost_type = std::strchr("KRNJV", m) != nullptr;
    bool costs;
    // By default K, R, N, J and V leave the costs alone, except that OPCNWTCOST lets R and J
    // change them. If STWTMOVTYP lists movement letters, that list decides for these five instead.
    // The remaining movements change costs either way.
    if (ai || (m == 'T' && is(context, "aw")) || moves.empty())
        costs = !no_cost_type || ((m == 'R' || m == 'J') && IsSysKeyYes("OPCNWTCOST", "00"));
    else
        costs = !no_cost_type || moves.find(StNlMovementLetter(m, module, 0)) != std::string::npos;
    // Must come before qty_in_stock is raised, because the weighted average uses the quantity from
    // before the receipt.
    if (costs) StStockCostsIn(&stock, q, m, module, context);
    if (listed) {
        StockListAddDemand(&stock, uninspected, q, list_bucket < 0 ? 0 : list_bucket, list_change, 0, 0, 0, 0,
                           settings().value_decimals);
        return 1;
    }
    stock.qty_in_stock = voskround(stock.qty_in_stock + q, d);
    stock.inspect_qty = voskround(stock.inspect_qty + uninspected, d);
    if (!write_stock(handle, stock)) {
        *stock_gone = 1;
        return 0;
    }
    return 1;
}

// Works the receipt's value from the shared area into the record's current costs and, with
// weighted averages on, its standard costs. It changes the caller's copy, and StStockUpdateIn does
// the writing.
void StStockCostsIn(StockRec *stock, double q, char movement, const char *module, const char *context)
{
    const int vd = settings().value_decimals;
    const Values v = receipt_values();
    // In this mode the cost adjustment is taken off the whole value but not off its elements, so
    // it comes out of material. A value that rounds to zero is left alone.
    const bool legal = LegalPaperMode() && voskround(v.v[0], 6) != 0;
    const double value = legal ? v.v[0] - area().cost_adjustment : v.v[0];
    if (q == 0) return;
    if (StSetsCurrentCosts(movement, module)) {
        stock->current_cost = voskround(value / q, vd);
        stock->current_labour = voskround(v.v[1] / q, vd);
        stock->current_overhead = voskround(v.v[2] / q, vd);
        stock->current_subcontrac = voskround(v.v[3] / q, vd);
        // Material is not received as a value of its own: it is the remainder after the other
        // three. Rounding or an adjustment can push it below zero, and fold_material then settles
        // it.
        double material = voskround(stock->current_cost - stock->current_labour - stock->current_overhead -
                                        stock->current_subcontrac,
                                    vd);
        double parts[3] = {stock->current_labour, stock->current_overhead, stock->current_subcontrac};
        fold_material(material, parts, vd);
        stock->current_labour = parts[0];
        stock->current_overhead = parts[1];
        stock->current_subcontrac = parts[2];
        stock->current_material = material;
    }
    if (settings().weighted_average == 'Y') {
        const double s = stock->qty_in_stock;
        // With 10 in stock at 5.00 and 5 received worth 40.00, the new cost is (50 + 40) / 15 =
        // 6.00. With no stock or negative stock there is nothing to average with, and the
        // receipt's own unit cost of 8.00 is taken.
        if (s > 0) {
            stock->standard_cost = voskround((stock->standard_cost * s + value) / (s + q), vd);
            stock->std_labour = voskround((stock->std_labour * s + v.v[1]) / (s + q), vd);
            stock->std_overhead = voskround((stock->std_overhead * s + v.v[2]) / (s + q), vd);
            stock->std_subcontract = voskround((stock->std_subcontract * s + v.v[3]) / (s + q), vd);
        } else {
            stock->standard_cost = voskround(value / q, vd);
            stock->std_labour = voskround(v.v[1] / q, vd);
            stock->std_overhead = voskround(v.v[2] / q, vd);
            stock->std_subcontract = voskround(v.v[3] / q, vd);
        }
        double material =
            voskround(stock->standard_cost - stock->std_labour - stock->std_overhead - stock->std_subcontract, vd);
        double parts[3] = {stock->std_labour, stock->std_overhead, stock->std_subcontract};
        fold_material(material, parts, vd);
        stock->std_labour = parts[0];
        stock->std_overhead = parts[1];
        stock->std_subcontract = parts[2];
        stock->std_material = material;
        // An open stock list holds costs of its own, which StStockUpdateIn reads back for the next
        // receipt, so the new averages must go there too.
        if (!is(context, "aq") && !is(context, "ai") && is(module, "op") && StockListIsOpen())
            StockListSetCosts(stock, stock->standard_cost, stock->std_material, stock->std_labour,
                              stock->std_overhead, stock->std_subcontract, vd, 1);
    }
}


int StBatchReturnCollect(StReturnWork *work, int memo_file, const char *reference, const char *stock_key,
                         double *total, int *warning, int qd)
{
    // The letter serves to pick the memo table again: 'V' here stands for every movement that is
    // not 'K'.
    const char movement = memo_file == TABLE_BMMEM ? 'K' : 'V';
    return collect_memos(*work, movement, memo_key(reference, 14), false, memo_key(stock_key, STOCK_M_KEY1_LEN),
                         *total, *warning, qd);
}

int StBatchReturnCollectOrder(StReturnWork *work, const char *order_number, const StockRec *stock, int memo_file,
                              double *total, int *warning, int qd)
{
    const char movement = memo_file == TABLE_BMMEM ? 'K' : 'R';
    return collect_memos(*work, movement, memo_key(order_number, 10), true, StockKey(*stock), *total, *warning, qd);
}

// Puts goods back into the collected layers in row order until the quantity is used up, with a
// history row for each layer, and lowers the memos by the same amounts. The stock record is
// updated once, at the end, with the sum.
double StBatchReturnApply(StReturnWork *work, int, char m, const char *module, StockRec *stock, int stock_handle,
                          const char *description, const char *time, const char *date, const char *transaction_type,
                          const char *reference_text, int qd, int take_all, double quantity, int *stock_gone,
                          const char *context)
{
    std::vector<StReturnRow> &rows = work->rows;
    const std::string reference = reference_text ? reference_text : "";
    const Values kept = receipt_values();
    const int vd = settings().value_decimals;
    double returned = 0, uninspected = 0;
    const int h = FileHandle(TABLE_STQUE, 2);
    for (const StReturnRow &row : rows) {
        if (!(quantity > returned)) break;
        // Either all that a row can take back or what the operator chose for it. The next line
        // caps it at what is still to be returned, so the last layer may get less.
        double take = take_all ? +row.returnable : +row.chosen;
        take = std::min(take, voskround(quantity - returned, qd));
        const std::string key = LayerKey(row.layer);
        if (take > 0) {
            char k[FILE_KEY_LEN + 1];
            fieldtext::copy(k, key.c_str());
            StqueRec layer;
            if (h >= 0 && AReadRow(h, DBI_READ_D, k, 1, 1, layer) >= 0) {
                returned = voskround(returned + take, qd);
                layer.total_quantity = voskround(layer.total_quantity + take, qd);
                layer.quantity_free = voskround(layer.quantity_free + take, qd);
                if (ARewriteRow(h, layer, 1) < 0) {
                    *stock_gone = 1;
                    return 0;
                }
                // Valued at the layer's own unit costs, not at those of the return.
                if (g.ask_returned)
                    for (int i = 0; i < 4; ++i) g.returned[i] += take * (&layer.unit_cost)[i];
                const StqueRec shown = HistoryCosts(layer, *stock);
                StqueaRec companion;
                // Cleared before the read, so a layer without a companion row shows a blank pallet
                // and no hold.
                std::memset(&companion, 0, sizeof companion);
                StqueaRead(key.c_str(), &companion, 3);
                const std::string stock_key = StockKey(*stock);
                const std::string pallet = trimmed(companion.pallet_number, sizeof companion.pallet_number);
                StHistoryEntry hist{stock_key.c_str(), date, reference.c_str(), transaction_type, description, take,
                                    &shown, m, stock, time, pallet.c_str(), "", "", context};
                if (!StHistoryWrite(&hist)) {
                    *stock_gone = 1;
                    return 0;
                }
                const bool held = companion.stock_held_flag[0] == 'y' || companion.stock_held_flag[0] == 'Y';
                // Goods going back into a layer that has not passed inspection are uninspected
                // again, unless the layer is held by status.
                if (layer.passed_inspection[0] == 'N' && !held) uninspected += take;
                dbi_unlock(h, 0);
            } else if (*Geterrcode() == LOCKED) {
                // Waited for outside the transaction, then the whole receipt again.
                g.held_elsewhere = true;
                *stock_gone = 1;
                return 0;
            }
            StBatchReturnReduceMemo(-1, m, key.c_str(), reference.c_str(), take, qd);
            if (g.held_elsewhere) {
                *stock_gone = 1;
                return 0;
            }
        }
    }
    if (returned > 0) {
        // The area holds the value of the whole return and must show just the returned part while
        // the stock record is updated. For 9 of 12 units worth 120.00 the share is 0.75 and the
        // value 90.00. The full values are restored afterwards, because receive may still have a
        // second pass to make.
        const double share = returned / quantity;
        set_receipt_values(Values{{voskround(kept.v[0] * share, vd), voskround(kept.v[1] * share, vd),
                                   voskround(kept.v[2] * share, vd), voskround(kept.v[3] * share, vd)}});
        if (!StStockUpdateIn(m, stock_handle, stock, returned, voskround(uninspected, qd), module, stock_gone, date,
                             context))
            returned = 0;
    }
    set_receipt_values(kept);
    return returned;
}


double StBatchReturn(char m, const char *module, const char *description, const char *time, const char *date,
                     const char *transaction_type, StqueRec *, StockRec *stock, int stock_handle,
                     const char *reference, const char *order_number, double quantity, int qd, int *stock_gone,
                     const char *context)
{
    StReturnWork work;
    double total = 0;
    int warning = 0;
    const std::string ref = memo_key(reference, 14);
    const std::string order = memo_key(order_number, 10);
    const int memo_file = memo_table(m);
    int count = 0;
    // 'R' searches by order number and the others by the full reference. With a blank order number
    // nothing is searched, and the answer is 0.
    if (m == 'R') {
        if (!fieldtext::blank(order.c_str()))
            count = StBatchReturnCollectOrder(&work, order.c_str(), stock, memo_file, &total, &warning, qd);
    } else {
        count = StBatchReturnCollect(&work, memo_file, ref.c_str(), StockKey(*stock).c_str(), &total, &warning, qd);
    }
    // No layer to go back into is not an error. For 'R' and 'V' receive then brings the goods in
    // as a new layer.
    if (count == 0 || voskround(total, qd) <= 0) return 0;
    const std::string used_ref = m == 'R' ? order : ref;
    auto apply = [&](bool take_all) {
        return StBatchReturnApply(&work, memo_file, m, module, stock, stock_handle, description, time, date,
                                  transaction_type, used_ref.c_str(), qd, take_all, quantity, stock_gone, context);
    };
    // Asks only when the choice matters. Layers with 4 and 6 returnable are both filled for a
    // return of 10, but a return of 7 could be split in several ways. A single layer without a
    // warning is used unasked, up to what it can take.
    if (warning || (count > 1 && d_compare(total, quantity, qd) != 0)) {
        if (warning) fpopmsg("batch_select_warn", trimmed(StockKey(*stock).c_str()).c_str(), kNone);
        const std::string title = fieldtext::printed("%c%-14.14s", m == 'K' ? 'W' : 'O', used_ref.c_str());
        const int key = StAllocateWithRetry(work.rows.data(), static_cast<int>(work.rows.size()), title.c_str(),
                                            stock, quantity);
        bool chosen = false;
        for (const StReturnRow &r : work.rows) chosen = chosen || r.chosen != 0;
        // Key 4 takes the rows in order, and key 9 takes the chosen quantities if there are any.
        // Any other answer puts nothing back here.
        if (key == 4) return apply(true);
        if (key == 9 && chosen) return apply(false);
        return 0;
    }
    return apply(true);
}

// Lowers what can still be returned, so the same goods are not taken back twice. For a return of 5
// against memos of 3 and 4 on one layer, the first drops to 0 and the second to 2. 'R' goes
// through all lines of the order.
void StBatchReturnReduceMemo(int, char m, const char *layer_key, const char *reference, double quantity, int qd)
{
    const std::string layer = memo_key(layer_key, STQUE_M_KEY1_LEN);
    double taken = 0;
    const int h = FileHandle(memo_table(m), 2);
    if (h < 0) return;
    for (const std::string &key : memo_keys(m, memo_key(reference, 14), m == 'R')) {
        if (!(taken < quantity)) break;
        if (memo_layer(key) != layer) continue;
        StmemRec memo;
        // The caller learns of a lock from g.held_elsewhere, which read_memo sets.
        if (!read_memo(m, key, memo, 1)) return;
        const double t = std::min(voskround(quantity - taken, qd), +memo.quantity);   // the packed row's value
        // The memo was used up already, so its lock is released and the next one is tried.
        if (t <= 0) {
            dbi_unlock(h, 0);
            continue;
        }
        memo.quantity = voskround(memo.quantity - t, qd);
        taken = voskround(taken + t, qd);
        if (ARewrite(h, &memo, sizeof memo, 1) < 0) return;
        dbi_unlock(h, 0);
    }
}

}  // extern "C"

namespace stengine {

// The fields may fill their width without a terminator, so each is copied with a bounded length
// before the key is built.
std::string StockKey(const StockRec &stock)
{
    char key[STOCK_M_KEY1_LEN + 1];
    return StockRecKey1(key, std::string(stock.warehouse, 2).c_str(),
                        std::string(stock.product, strnlen(stock.product, sizeof stock.product)).c_str());
}

std::string LayerKey(const StqueRec &layer)
{
    // Always 28 characters: 2 for the warehouse, 20 for the product, 6 for the sequence. The
    // product is taken at full width, so it has to be filled out in the same way wherever two keys
    // are compared.
    return std::string(layer.warehouse, 2) + std::string(layer.product, 20) + std::string(layer.sequence_number, 6);
}

std::string LayerStockKey(const std::string &layer_key)
{
    char warehouse[3], product[21], key[STOCK_M_KEY1_LEN + 1];
    StqueRecSplitKey1(layer_key.c_str(), warehouse, product, nullptr);
    return StockRecKey1(key, warehouse, product);
}

// Works on a copy, so the layer keeps the costs it was received at, while the history shows the
// item's standard costs in weighted cost mode 2.
StqueRec HistoryCosts(const StqueRec &layer, const StockRec &stock)
{
    StqueRec shown = layer;
    if (settings().weighted_cost_mode == 2) {
        shown.unit_cost = stock.standard_cost;
        shown.unit_labour = stock.std_labour;
        shown.unit_overhead = stock.std_overhead;
        shown.unit_subcontract = stock.std_subcontract;
    }
    return shown;
}

// The item's own digit wins, and anything but '0' to '9' falls back to the general setting. All
// rounding and comparing of one item's quantities should use this figure.
int QtyDecimals(const StockRec &stock)
{
    const char d = stock.qty_decimals[0];
    return d >= '0' && d <= '9' ? d - '0' : settings().qty_decimals;
}

// Two runs of consecutive doubles hold the same movement totals, and slot n is changed in both by
// the same amount. A negative q takes away.
void AddMovementSlot(StockRec &stock, int n, double q, int d)
{
    // The record is packed: the slots are copied, not addressed.
    double a, b;
    std::memcpy(&a, &stock.move_qty_a0 + n, sizeof a);
    std::memcpy(&b, &stock.move_qty_b0 + n, sizeof b);
    a = voskround(a + q, d);
    b = voskround(b + q, d);
    std::memcpy(&stock.move_qty_a0 + n, &a, sizeof a);
    std::memcpy(&stock.move_qty_b0 + n, &b, sizeof b);
}

void AdvanceIssueDate(StockRec &stock, const char *date)
{
    // A missing or invalid date changes nothing, and an earlier one does not move the record's
    // date back.
    if (!date || datchk(date) <= 0) return;
    const std::string last(stock.last_move_date, strnlen(stock.last_move_date, sizeof stock.last_move_date));
    if (datchk(date) > datchk(last.c_str())) fieldtext::copy(stock.last_move_date, trimmed(date, 8).c_str());
}

}  // namespace stengine

// Runs work in a transaction and repeats it while the wait callback allows. work must be able to
// run more than once, so it has to reset its own state at the start. Inside a caller's transaction
// there is one try and no wait, since waiting there would keep the caller's locks.
bool StRunMovement(const std::function<bool()> &work, const std::function<bool()> &wait_for_held, bool &held)
{
    const bool own = dbi_in_transaction() == 0;
    for (;;) {
        bool worked, kept;
        // Marks how far the transfer lines have come, so a failed try drops its own lines and
        // leaves those from before it.
        const size_t lines = StTransferLinesMark();
        {
            TransactionScope tx;
            tx.begin();
            worked = work();
            kept = tx.end(worked);
        }
        // The movement's transfer lines go out with the commit; inside a
        // caller's transaction they wait for the caller's.
        if (own || !kept) StTransferLinesSettle(own && kept, lines);
        if (kept || !own) return kept;
        // The work succeeded but the commit did not. This is treated like a held record, so the
        // wait callback may allow another try instead of giving up at once.
        if (worked) held = true;
        if (!wait_for_held()) return false;
    }
}
