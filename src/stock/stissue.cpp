// Issue selection: a quantity leaves stock from the item's layers in their
// order of preference (the order line's allocations, the project's
// reservations, then the queue), each take valued at its layer's cost with a
// memo and a history row. An issue is one transaction; a layer or record
// another process holds rolls it back and is waited for outside it, so that
// two processes never both take the same free quantity.
#include "stengine.h"

#include <algorithm>
#include <cstddef>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "cbbrowse.h"
#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filelock.h"
#include "general.h"
#include "korel.h"
#include "oprecs.h"
#include "predicates.h"
#include "runstate.h"
#include "scopes.h"
#include "stkopts.h"
#include "stbinsel.h"
#include "stkresrv.h"
#include "stmemo.h"
#include "strsitem.h"
#include "stocklist.h"
#include "stpallet.h"
#include "sthist.h"
#include "stqueue.h"
#include "stselect.h"
#include "stsettings.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"

namespace {

using fieldtext::trimmed;
using namespace stengine;

constexpr const char *kNone = nullptr;
constexpr int kHeldTries = 60;   // waits for a held layer or record, a second apart

StockSettings &settings() { return *StockSettingsBlock(); }
StIssueState g_state;
bool g_held = false;           // the issue met a row another process holds
int g_read_failure = NOERROR;  // a read that failed for another cause than a missing row
bool g_abandon_asked = false;
// The layers the receiving half of the current 'N' transfer made (date-coded
// layers can sort after the issuing one): not drawn again.
bool g_used_live = false;
std::vector<std::string> g_used_layers;
bool g_bin_issue = true;       // the bin choice may steer issues (PcSetBinIssue)

void forget()
{
    g_bin_issue = true;
    g_used_layers.clear();
    g_used_live = false;
    g_state = StIssueState{};
    g_held = false;
    g_read_failure = NOERROR;
}
[[maybe_unused]] const int kRegistered = RegisterRunState(forget);

bool named(const char *text, const char *name) { return text && std::strcmp(text, name) == 0; }

// A layer read by mode, with its companion: 1, or 0 with the read's status.
int read_layer_by(int mode, int handle, char *key, int lock, StqueRec *layer, PcLayerCompanion *companion)
{
    if (AReadRow(handle, mode, key, 1, lock, *layer) < 0) return 0;
    const int status = *Geterrcode();
    PcReadLayerCompanion(LayerKey(*layer).c_str(), companion);
    Seterrcode(status);
    return status == 0 ? 1 : 0;
}

// Only a missing row or the end of the rows is an answer: any other failed
// read undoes the issue rather than pass rows over as if they were gone.
void note_read_failure(int status)
{
    if (status == LOCKED) g_held = true;
    else if (status != MISSING && status != ENDFILE && g_read_failure == NOERROR) g_read_failure = status;
}

// The issue stops here: a row held elsewhere, or a read that failed.
bool stopped() { return g_held || g_read_failure != NOERROR; }

// A write of the issue failed: the issue is undone with the write's status,
// never kept as an issue of nothing with its memos and history written.
bool write_failed(StIssueRequest &r)
{
    if (r.abandoned == 0) r.abandoned = 1;
    return false;
}

// The keys (of keylen) on index that begin with prefix, in index order: an
// issue reads them first, then each row again under lock, since rows are
// erased and rewritten as it goes.
template <class Rec>
std::vector<std::string> keys_from(int handle, int index, const std::string &prefix, size_t keylen)
{
    std::vector<std::string> keys;
    char key[FILE_KEY_LEN + 1];
    fieldtext::copy(key, prefix.c_str());
    Rec row;
    for (int mode = DBI_READ_D;; mode = DBI_READ_N) {
        if (AReadRow(handle, mode, key, index, 0, row) < 0) {
            // A missed direct read leaves the position before the next key.
            if (mode == DBI_READ_D && *Geterrcode() == MISSING) continue;
            note_read_failure(*Geterrcode());
            break;
        }
        if (std::string(key, prefix.size()) != prefix) break;
        keys.push_back(std::string(key, keylen));
    }
    return keys;
}

// A question in a pop-up list with F1 and F9: true for F9.
bool ask_f9(const std::string &line, const char *legend)
{
    allowkey(1, 9, 0);
    const bool yes = poplist(line.c_str(), fmsg(legend, kNone), kNone) == 9;
    allowkey(0);
    return yes;
}

// An expired layer is taken only when the operator says so.
bool take_expired(const char *message, const char *legend, const StqueRec &layer)
{
    return g_state.interaction < 2 && FileLockCanAsk() &&
           ask_f9(fmsg(message, trimmed(layer.batch).c_str(), kNone), legend);
}

bool held_flag(const char *flag) { return flag[0] == 'y' || flag[0] == 'Y'; }

// Reads a row by key with lock; another process's lock is remembered for the
// wait outside the transaction.
template <class Rec>
bool read_locked(int handle, const std::string &key, Rec &row)
{
    char k[FILE_KEY_LEN + 1];
    fieldtext::copy(k, key.c_str());
    if (handle >= 0 && AReadRow(handle, DBI_READ_D, k, 1, 1, row) >= 0) return true;
    if (handle >= 0) note_read_failure(*Geterrcode());
    return false;
}

bool read_stock(int handle, StockRec &stock, bool lock)
{
    const int h = handle >= 0 ? handle : FileHandle(TABLE_STOCK, 2);
    char k[FILE_KEY_LEN + 1];
    fieldtext::copy(k, StockKey(stock).c_str());
    if (h >= 0 && AReadRow(h, DBI_READ_D, k, 1, lock ? 1 : 0, stock) >= 0) return true;
    if (*Geterrcode() == LOCKED) g_held = true;
    return false;
}

// A period's slot lies p amounts past the year's first (the record is
// packed: the slots are copied in and out at their offsets).
size_t period_qty_at(int p) { return offsetof(StockRec, period_qty_00) + static_cast<size_t>(p) * sizeof(double); }
size_t period_value_at(int p) { return offsetof(StockRec, period_value_00) + static_cast<size_t>(p) * sizeof(double); }
void add_to_period_slot(StockRec &s, size_t at, double amount, int decimals)
{
    typedrow::set_amount_at(s, at, voskround(typedrow::amount_at(s, at) + amount, decimals));
}

// One issue in hand.
struct Issue {
    StIssueRequest &r;
    StockRec &stock;
    char movement;
    const char *context;
    int qd;
    int vd;
    bool abandon_option = false;
    int pass = 1;
    bool uninspected_seen = false;
    double issued = 0, uninspected = 0, reserved = 0;
    double values[4] = {0, 0, 0, 0};
    std::string stock_key, dest_key, to_text, from_text;
    int queue = -1;

    Issue(StIssueRequest &req, StockRec &s, char m, const char *c, int q, int v)
        : r(req), stock(s), movement(m), context(c), qd(q), vd(v)
    {
    }

    double remaining() const { return voskround(r.quantity - issued, qd); }
    bool ai() const { return named(context, "ai"); }
    bool transfer() const { return movement == 'T' || movement == 'N'; }
    bool issue_batch_set() const
    {
        return movement == 'B' && named(context, "ei") && r.issue_batch && !fieldtext::blank(r.issue_batch);
    }
    bool inspection_free() const { return std::strchr("KTXNB", movement) != nullptr; }
};

// The inspection rule of every phase: pass 1 leaves uninspected layers
// (remembered), pass 2 takes only them.
bool inspection_skips(Issue &is, const StqueRec &layer)
{
    const char flag = layer.passed_inspection[0];
    if (is.pass == 2) return flag == 'Y';
    if (is.inspection_free()) return false;
    if (flag == 'N' || flag == 'n') {
        is.uninspected_seen = true;
        return true;
    }
    return false;
}

bool expired(const Issue &is, const StqueRec &layer)
{
    if (settings().movement.expiry_control != 'Y') return false;
    const int day = datchk(layer.expiry_date);
    return day > 0 && day < datchk(is.r.transaction_date ? is.r.transaction_date : "");
}

// A table of the second stock set has the first set's layout under its own
// name; the first use there makes it.
int second_set_table(int file, int first_file, int slot)
{
    const int handle = FileHandle(file, slot);
    if (handle >= 0) return handle;
    const int first = FileHandle(first_file, slot);
    const RtTableLayout *layout = nullptr;
    if (first < 0 || dbi_layout_of(first, &layout) < 0 || !layout) return -1;
    const std::string path = std::string(FilePrefix(file)) + FileName(file);
    if (dbi_create_layout(path.c_str(), layout) < 0) return -1;
    return FileHandle(file, slot);
}

// The layer's pallet-information row, from the stock set in use.
bool read_layer_info(const std::string &key, StqueaRec &row)
{
    std::memset(&row, 0, sizeof row);
    if (!settings().second_stock_set) return StqueaRead(key.c_str(), &row, 1) != 0;
    KeepStatus keep;
    const int handle = StStockSetTable(TABLE_STQUEA, TABLE_SCQUEA, 1);
    if (handle < 0) return false;
    char k[FILE_KEY_LEN + 1];
    fieldtext::pad(k, key.c_str(), STQUE_M_KEY1_LEN);
    return AReadRow(handle, DBI_READ_D, k, 1, 0, row) >= 0;
}

bool layer_held(const std::string &key)
{
    if (!IsDa0405Installed() && !IsDa0545Installed() && !IsDa0526Installed()) return false;
    StqueaRec row;
    if (!read_layer_info(key, row)) return false;
    return held_flag(row.stock_held_flag);
}

const AutoIssuePreset &preset() { return g_state.preset; }
bool preset_layer(const Issue &is) { return is.ai() && preset().preset_layer; }
// A set override replaces the layer's value.
void override_if_set(char *to, size_t size, const char *value)
{
    if (!fieldtext::blank(value)) std::snprintf(to, size, "%s", trimmed(value).c_str());
}

// In context "ai" the preset's overrides replace the attributes the
// receiving half of a transfer takes from the layer, and the layer's costs
// are handed back in the preset.
void apply_preset_to_receipt(const StqueRec &layer, StReceipt &in, StReceiptExt &ext)
{
    AutoIssuePreset &p = g_state.preset;
    override_if_set(in.bin, sizeof in.bin, p.to_bin);
    override_if_set(in.lotno, sizeof in.lotno, p.to_lotno);
    override_if_set(in.expiry_date, sizeof in.expiry_date, p.to_expiry_date);
    override_if_set(in.passed_inspection, sizeof in.passed_inspection, p.to_passed_inspection);
    override_if_set(in.inspector, sizeof in.inspector, p.to_inspector);
    override_if_set(in.inspection_date, sizeof in.inspection_date, p.to_inspection_date);
    override_if_set(in.conformity, sizeof in.conformity, p.to_conformity);
    if (!fieldtext::blank(p.to_sell_by)) in.sell_by = p.to_sell_by;
    if (!fieldtext::blank(p.to_best_before)) in.best_before = p.to_best_before;
    override_if_set(ext.pallet_number, sizeof ext.pallet_number, p.to_pallet_number);
    override_if_set(ext.status_code, sizeof ext.status_code, p.to_status_code);
    override_if_set(ext.held_reason_code, sizeof ext.held_reason_code, p.to_held_reason_code);
    override_if_set(ext.stock_held_flag, sizeof ext.stock_held_flag, p.to_held_flag);
    p.unit_costs[0] = layer.unit_cost;
    p.unit_costs[1] = layer.unit_labour;
    p.unit_costs[2] = layer.unit_overhead;
    p.unit_costs[3] = layer.unit_subcontract;
}

// One take of q from a locked layer: its value, the receiving half of a
// transfer, the memo and history row, the layer's total lowered. The
// quantity taken, 0 or less when nothing could be.
double PcIssueFromLayer(Issue &is, StqueRec &layer, double q)
{
    StockSettings &s = settings();
    const double saved[4] = {layer.unit_cost, layer.unit_labour, layer.unit_overhead, layer.unit_subcontract};
    if (s.weighted_cost_mode != 0) {
        layer.unit_cost = is.stock.standard_cost;
        layer.unit_labour = is.stock.std_labour;
        layer.unit_overhead = is.stock.std_overhead;
        layer.unit_subcontract = is.stock.std_subcontract;
    }
    auto restore = [&] { std::memcpy(&layer.unit_cost, saved, sizeof saved); };
    if (is.transfer()) {
        StockRec dest;
        std::memset(&dest, 0, sizeof dest);
        char warehouse[3], product[21];
        StockRecSplitKey1(is.dest_key.c_str(), warehouse, product);
        fieldtext::fill(dest.warehouse, warehouse);
        fieldtext::copy(dest.product, trimmed(product).c_str());
        if (!read_stock(-1, dest, false)) {
            if (is.ai()) StGoodsInError(is.context, 20, &is.stock, "");
            else if (!g_held) fpopmsg("stock_gone", trimmed(is.dest_key.c_str()).c_str(), kNone);
            restore();
            if (!read_stock(is.r.stock_handle, is.stock, true)) is.r.abandoned = 1;
            return 0;
        }
        StMovementArea &area = s.movement;
        const StMovementArea kept = area;
        area.value = voskround(layer.unit_cost * q, is.vd);
        area.value_labour = voskround(layer.unit_labour * q, is.vd);
        area.value_overhead = voskround(layer.unit_overhead * q, is.vd);
        area.value_subcontract = voskround(layer.unit_subcontract * q, is.vd);
        area.transfer_source.set = 1;
        fieldtext::copy(area.transfer_source.sequence_number, std::string(layer.sequence_number, 6).c_str());
        fieldtext::copy(area.transfer_source.date_received, layer.date_received);
        StReceipt in{};
        in.movement = is.movement;
        std::snprintf(in.module, sizeof in.module, "%s", is.r.module);
        in.stock_handle = -1;
        in.stock = &dest;
        in.quantity = q;
        in.date = is.r.transaction_date;
        fieldtext::copy(in.batch, layer.batch);
        in.transaction_type = is.r.transaction_type;
        in.description = is.from_text.c_str();
        fieldtext::copy(in.bin, trimmed(dest.default_bin, sizeof dest.default_bin).c_str());
        fieldtext::copy(in.lotno, layer.lotno);
        fieldtext::copy(in.expiry_date, layer.expiry_date);
        fieldtext::copy(in.passed_inspection, layer.passed_inspection);
        fieldtext::copy(in.inspector, layer.inspector);
        fieldtext::copy(in.inspection_date, layer.inspection_date);
        fieldtext::copy(in.conformity, layer.conformity);
        in.source = layer.source;
        in.best_before = layer.best_before;
        in.sell_by = layer.sell_by;
        in.serial_number = layer.serial_number;
        in.time = is.r.transaction_time;
        in.project = is.r.project;
        in.context = is.context;
        if (is.ai()) apply_preset_to_receipt(layer, in, area.receipt);
        const double got = StGoodsInCtx(&in);
        const StAiContext ai = area.ai;
        area = kept;
        area.ai = ai;
        if (in.stock_gone) g_held = g_held || *Geterrcode() == LOCKED;
        if (got <= 0 || in.stock_gone) {
            restore();
            if (!read_stock(is.r.stock_handle, is.stock, true)) is.r.abandoned = 1;
            if (in.stock_gone) is.r.abandoned = 1;
            return 0;
        }
        q = got;
    }
    const double take_values[4] = {voskround(layer.unit_cost * q, is.vd), voskround(layer.unit_labour * q, is.vd),
                                   voskround(layer.unit_overhead * q, is.vd),
                                   voskround(layer.unit_subcontract * q, is.vd)};
    std::memcpy(g_state.last_value, take_values, sizeof take_values);
    for (int i = 0; i < 4; ++i) is.values[i] += take_values[i];
    StIssueMemo memo{is.r.module, &layer, q, is.r.transaction_date, is.r.account_ref, is.r.reference,
                     is.r.required_batch, is.r.further_ref, layer.serial_number, layer.lotno,
                     is.r.second_reference, is.r.transaction_time, is.movement, is.context};
    const bool serial_memos = IsSysKeyYes("STPSERIAL", "00") && is.stock.stock_flag[0] == 'P' &&
                              (is.r.module[0] == 'o' && is.r.module[1] == 'p' ? true : is.ai());
    if ((serial_memos ? PcWriteSerialMemos(&memo) : PcWriteIssueMemo(&memo)) != 0) {
        restore();
        is.r.abandoned = 1;
        return 0;
    }
    StqueaRec companion;
    read_layer_info(LayerKey(layer), companion);
    const std::string pallet = trimmed(companion.pallet_number, sizeof companion.pallet_number);
    StHistoryEntry h{is.stock_key.c_str(), is.r.transaction_date, is.r.reference, is.r.transaction_type,
                     is.to_text.c_str(), -q, &layer, is.movement, &is.stock, is.r.transaction_time, pallet.c_str(),
                     is.r.project, is.r.user ? is.r.user : "", is.context};
    if (!StHistoryWrite(&h)) {
        restore();
        is.r.abandoned = 1;
        return 0;
    }
    layer.total_quantity = voskround(layer.total_quantity - q, is.qd);
    is.issued = voskround(is.issued + q, is.qd);
    if (layer.passed_inspection[0] == 'N' && !(IsDa0545Installed() && held_flag(companion.stock_held_flag)))
        is.uninspected = voskround(is.uninspected + q, is.qd);
    restore();
    return q;
}

// A rewrite changes the row the handle stands on. Since the layer was read
// under its lock, the receiving half of a transfer has looked for the
// destination's sequence through the same handle and left it on a
// neighbouring row: the layer is found again (its lock is ours) first.
bool rewrite_layer(int handle, StqueRec &layer, int qd)
{
    layer.total_quantity = voskround(layer.total_quantity, qd);
    layer.quantity_free = voskround(layer.quantity_free, qd);
    StqueRec on_file;
    if (!read_locked(handle, LayerKey(layer), on_file)) return false;
    return ARewriteRow(handle, layer, 1) >= 0;
}

// The order line an 'S' or 'W' issues against: order 10 and line 4 of its reference.
void order_line_of(const Issue &is, char *order, char *line_no)
{
    OpdetRecSplitKey1(fieldtext::printed("%-14.14s", is.r.reference ? is.r.reference : "").c_str(), order, line_no);
}

// The order line's allocations first.
bool allocation_phase(Issue &is)
{
    if (!(is.movement == 'S' || is.movement == 'W')) return true;
    const int ah = PcOpenAllocTable();
    if (ah < 0) return true;
    char order[11], line_no[5], ref_key[STALLOC_M_KEY2_LEN + 1];
    order_line_of(is, order, line_no);
    const std::string ref = StallocRecKey2(ref_key, std::string(1, is.movement).c_str(), order, line_no);
    // The keys first: allocations are erased as they are used.
    std::vector<std::string> keys;
    {
        char key[FILE_KEY_LEN + 1];
        fieldtext::copy(key, ref.c_str());
        StallocRec row;
        for (int mode = DBI_READ_D;; mode = DBI_READ_N) {
            if (AReadRow(ah, mode, key, 2, 0, row) < 0) {
                if (mode == DBI_READ_D && *Geterrcode() == MISSING) continue;
                note_read_failure(*Geterrcode());
                if (stopped()) return false;
                break;
            }
            if (std::string(key, STALLOC_M_KEY2_LEN) != ref) break;
            char alloc_key[STALLOC_M_KEY1_LEN + 1];
            keys.push_back(StallocRecKey1(alloc_key, std::string(row.warehouse, sizeof row.warehouse).c_str(),
                                          std::string(row.product, sizeof row.product).c_str(),
                                          std::string(row.sequence_number, sizeof row.sequence_number).c_str(),
                                          std::string(1, is.movement).c_str(), order, line_no));
        }
    }
    for (const std::string &k : keys) {
        if (is.remaining() <= 0) break;
        StallocRec alloc;
        if (!read_locked(ah, k, alloc)) {
            if (stopped()) return false;
            continue;
        }
        char warehouse[3], product[21], sequence[7], layer_text[STQUE_M_KEY1_LEN + 1];
        StallocRecSplitKey1(k.c_str(), warehouse, product, sequence, nullptr, nullptr, nullptr);
        const std::string layer_key = StqueRecKey1(layer_text, warehouse, product, sequence);
        if (alloc.qty_allocated <= 0 || LayerStockKey(layer_key) != is.stock_key) {
            dbi_unlock(ah, 0);
            continue;
        }
        StqueRec layer;
        if (!read_locked(is.queue, layer_key, layer)) {
            if (stopped()) return false;
            if (is.ai()) StGoodsInError(is.context, 21, &is.stock, "");
            else fpopmsg("queue_gone", layer_key.c_str(), kNone);
            continue;
        }
        if (layer_held(layer_key) && !is.ai() && !std::strchr("TXN", is.movement)) continue;
        if (inspection_skips(is, layer)) continue;
        if (!is.ai() && expired(is, layer) && !take_expired("expired_msg", "list_19_lf", layer)) continue;
        double take = std::min(is.remaining(), +alloc.qty_allocated);
        if (layer.total_quantity < take) {
            fpopmsg("bad_que_qty", layer_key.c_str(), kNone);
            take = layer.total_quantity;
        }
        if (voskround(take, is.qd) <= 0) continue;
        const double got = PcIssueFromLayer(is, layer, take);
        if (is.r.abandoned) return false;
        if (got > 0) {
            alloc.qty_allocated = voskround(alloc.qty_allocated - got, is.qd);
            if ((alloc.qty_allocated > 0 ? ARewriteRow(ah, alloc, 1) : AErase(ah)) < 0) return write_failed(is.r);
            if (!rewrite_layer(is.queue, layer, is.qd)) return write_failed(is.r);
        }
    }
    return true;
}

// The project's reservations of the item, under the project given.
// Whether the reservation's layer may be issued now: -1 with the layer read
// into layer and held locked, 0 not (gone, held, uninspected in this pass,
// or expired and not taken).
int PcCheckReservedLayer(Issue &is, const std::string &layer_key, StqueRec &layer)
{
    if (!read_locked(is.queue, layer_key, layer)) {
        if (!stopped()) fpopmsg("queue_gone", layer_key.c_str(), kNone);
        return 0;
    }
    if (layer_held(layer_key) && !std::strchr("TXN", is.movement)) return 0;
    if (inspection_skips(is, layer)) return 0;
    if (expired(is, layer) && !take_expired("use_expired", "list_19", layer)) return 0;
    return -1;
}

// Lowers the locked reservation by what was issued from its layer (erased
// when used up) and writes its audit row: false when it could not be kept.
bool PcConsumeReservation(StresrvRec &res, const StqueRec &layer, const std::string &project,
                          const std::string &source_project, int handle, double quantity, int qd)
{
    gettime();
    const std::string audit =
        fieldtext::printed("%-20.20s%s%s%s", project.c_str(), LayerKey(layer).c_str(), Getsysdate(), Getsystime());
    const double before = res.reserved_qty;
    res.reserved_qty = voskround(res.reserved_qty - quantity, qd);
    PcWriteReservationAudit(audit.c_str(), layer.batch, source_project.c_str(), res.reserved_qty, before,
                            g_state.audit_module, g_state.audit_order, "FIFO_OUT");
    return (res.reserved_qty > 0 ? ARewriteRow(handle, res, 1) : AErase(handle)) >= 0;
}

bool reservation_rows(Issue &is, const std::string &project, const std::string &source_project, bool stealing,
                      bool &used)
{
    const int rh = FileHandle(TABLE_STRESRV, 2);
    if (rh < 0) {
        fpopmsg("strs_no_res_file", kNone);
        return true;
    }
    const std::vector<std::string> keys = keys_from<StresrvRec>(rh, 1, is.stock_key, STRESRV_M_KEY1_LEN);
    for (const std::string &k : keys) {
        if (is.remaining() <= 0) break;
        char warehouse[3], product[21], sequence[7], reserved_for[21], layer_text[STQUE_M_KEY1_LEN + 1];
        StresrvRecSplitKey1(k.c_str(), warehouse, product, sequence, reserved_for);
        if (trimmed(reserved_for) != project) continue;
        StresrvRec res;
        if (!read_locked(rh, k, res)) {
            if (stopped()) return false;
            continue;
        }
        if (res.reserved_qty <= 0) {
            dbi_unlock(rh, 0);
            continue;
        }
        const std::string layer_key = StqueRecKey1(layer_text, warehouse, product, sequence);
        StqueRec layer;
        if (!PcCheckReservedLayer(is, layer_key, layer)) {
            if (stopped()) return false;
            continue;
        }
        // A reservation never gives more than its layer holds.
        const double take = voskround(std::min({is.remaining(), res.reserved_qty, layer.total_quantity}), is.qd);
        if (take <= 0) continue;
        const double got = PcIssueFromLayer(is, layer, take);
        if (is.r.abandoned) return false;
        if (got <= 0) continue;
        is.reserved = voskround(is.reserved + got, is.qd);
        used = true;
        if (!PcConsumeReservation(res, layer, project, stealing ? source_project : "", rh, got, is.qd) ||
            !rewrite_layer(is.queue, layer, is.qd))
            return write_failed(is.r);
    }
    return true;
}

bool reservation_phase(Issue &is)
{
    const std::string project = trimmed(is.r.project);
    if (!IsPrDa0558InUse() || project.empty() || PcProjectAuthorised(project.c_str()) != -1) return true;
    bool used = false;
    if (!reservation_rows(is, project, "", false, used)) return false;
    if (used) PcReduceProjectRequirement(project.c_str(), &is.stock);
    return true;
}

// The queue in sequence order.
bool queue_phase(Issue &is)
{
    const bool project_bin = is.movement == 'J' && IsSysKeyYes("PR_INSTAL", "00");
    const std::string issue_bin = project_bin ? trimmed(StProjectIssueBin()) : std::string();
    // An unattended issue with a preset layer takes that layer alone.
    const bool one_layer = preset_layer(is);
    const std::vector<std::string> keys =
        one_layer ? std::vector<std::string>{std::string(preset().layer_key, strnlen(preset().layer_key, 28))}
                  : keys_from<StqueRec>(is.queue, 1, is.stock_key, STQUE_M_KEY1_LEN);
    for (const std::string &k : keys) {
        if (is.remaining() <= 0) break;
        if (LayerStockKey(k) != is.stock_key) break;
        StqueRec layer;
        if (!read_locked(is.queue, k, layer)) {
            if (stopped()) return false;
            if (is.ai()) StGoodsInError(is.context, 21, &is.stock, "");
            else fpopmsg("queue_gone", k.c_str(), kNone);
            continue;
        }
        // Read again under lock: a layer another issue emptied is passed
        // over, not taken for the end of the stock.
        if (voskround(layer.quantity_free, is.qd) <= 0) continue;
        if (is.movement == 'N' && PcUsedLayerList(2, k.c_str()) == -1) continue;
        if (!issue_bin.empty() && trimmed(layer.bin) != issue_bin) continue;
        if (is.ai() && PcLayerFailsPreset(&layer) == -1) continue;
        if (!one_layer && (expired(is, layer) || inspection_skips(is, layer))) continue;
        if (is.issue_batch_set() && trimmed(layer.batch) != trimmed(is.r.issue_batch)) continue;
        if (is.ai() ? PcLayerFailsPresetStatus(&layer, is.context) == -1
                    : layer_held(k) && !std::strchr("TXN", is.movement))
            continue;
        const double take = std::min(is.remaining(), +layer.quantity_free);
        const double got = PcIssueFromLayer(is, layer, take);
        if (is.r.abandoned) return false;
        if (got <= 0) break;
        layer.quantity_free -= got;
        if (!rewrite_layer(is.queue, layer, is.qd)) return write_failed(is.r);
    }
    return true;
}

// Stock reserved for other projects, at the user's word.
bool steal_phase(Issue &is)
{
    const std::string own = trimmed(is.r.project);
    if (!IsPrDa0558InUse() || own.empty()) return true;
    while (is.remaining() > 0 && g_state.interaction < 2 && FileLockCanAsk()) {
        if (!ask_f9(fmsg("ask_to_steal", fieldtext::printed("%10.2f", is.remaining()).c_str(), kNone), "list_19"))
            break;
        char chosen[21] = "";
        if (!PcChooseProjectToSteal(chosen, &is.stock, is.qd)) continue;
        const std::string project = trimmed(chosen);
        bool used = false;
        is.pass = 1;
        is.uninspected_seen = false;
        if (!reservation_rows(is, project, own, true, used)) return false;
        if (is.remaining() > 0 && is.uninspected_seen && settings().inspection == 'W') {
            if (ask_f9(fmsg("take_uninspected", trimmed(is.stock_key.c_str()).c_str(), kNone), "list_19")) {
                is.pass = 2;
                if (!reservation_rows(is, project, own, true, used)) return false;
            }
        }
        if (used) PcReduceProjectRequirement(project.c_str(), &is.stock);
    }
    return true;
}

// The history texts of the issue and, for a transfer, its destination.
void describe(Issue &is)
{
    StIssueRequest &r = is.r;
    if (is.transfer()) {
        is.dest_key = std::string(r.description ? r.description : "", r.description ? strnlen(r.description, 22) : 0);
        is.dest_key.resize(22, ' ');
        if (!fieldtext::blank(g_state.transfer_narrative)) {
            is.to_text = is.from_text = trimmed(g_state.transfer_narrative);
        } else {
            char to[3], from[3];
            StockRecSplitKey1(is.dest_key.c_str(), to, nullptr);
            StockRecSplitKey1(is.stock_key.c_str(), from, nullptr);
            is.to_text = fmsg("to_warehouse", to, kNone);
            is.from_text = fmsg("from_warehouse", from, kNone);
        }
    } else {
        is.to_text = trimmed(r.description ? r.description : "", 60);
    }
}

// An unattended issue takes uninspected stock only as its preset says.
bool ai_second_pass()
{
    const bool inspected_state = !fieldtext::blank(preset().passed_inspection);
    return (settings().inspection == 'W' || inspected_state) && (preset().take_uninspected || inspected_state);
}

double run_issue(Issue &is)
{
    StIssueRequest &r = is.r;
    is.queue = PcOpenQueueTable(0);
    if (is.queue < 0) {
        r.abandoned = 1;
        return 0;
    }
    const bool traced = is.stock.batch_control[0] != 'N';
    PcOpenQueueInfoTable(IsDa0405Installed() && IsSysKeyYes("STPALINFO", "00") && traced && is.transfer());
    describe(is);
    std::memcpy(is.values, g_state.last_value, sizeof is.values);
    // The bin choice steers the issue only where goods out turned it on.
    if (IsDa0771Installed() && IsSysKeyYes("STBINISS", "00") && g_state.bin_issue && g_bin_issue &&
        !(is.movement == 'B' && is.ai())) {
        LinkedList bins;
        std::memset(&bins, 0, sizeof bins);
        char bin[11];
        double chosen = 0;
        const int done = StSelectBatchesForMove(is.movement, nullptr, nullptr, is.queue, &is.stock, r.quantity,
                                                is.qd, &bins, FileLockCanAsk(), bin, &chosen);
        if (bins.created == LIST_CREATED) ListDestroy(&bins);
        if (!done) return 0;
    }
    for (is.pass = 1; is.pass <= 2; ++is.pass) {
        is.uninspected_seen = false;
        if (!allocation_phase(is) || !reservation_phase(is) || !queue_phase(is)) return 0;
        if (is.remaining() <= 0 || !is.uninspected_seen || is.pass == 2) break;
        if (is.ai()) {
            if (!ai_second_pass()) break;
            continue;
        }
        if (settings().inspection != 'W') break;
        if (korel_clauto_enabled()) {
            aborterr(fmsg("shortfal_uninspected", trimmed(is.stock_key.c_str()).c_str(), kNone));
            return 0;
        }
        if (g_state.interaction >= 2) break;
        if (!ask_f9(fmsg("take_uninspected", trimmed(is.stock_key.c_str()).c_str(), kNone), "list_19")) break;
    }
    if (!steal_phase(is)) return 0;
    for (int i = 0; i < 4; ++i) g_state.last_value[i] = voskround(is.values[i], is.vd);
    if (is.issued > 0) {
        if (PcUpdateStockForMovement(is.movement, r.stock_handle, &is.stock, r.transaction_date, -is.issued, r.module,
                                     &r.abandoned, is.uninspected, r.project, is.reserved, is.context) != 0)
            return 0;
    } else if (!is.ai()) {
        if (!read_stock(r.stock_handle, is.stock, !(named(r.module, "op") && StockListIsOpen()))) r.abandoned = 1;
    }
    if (is.ai() && d_compare(is.issued, r.quantity, is.qd) < 0) StGoodsInError(is.context, 19, &is.stock, "");
    return is.issued;
}

// What a chosen layer holds for this issue besides its free stock: the
// order line's allocation and, when the operator chose it, the project's
// reservation, each read under its lock.
struct HeldForIssue {
    int alloc_handle = -1, res_handle = -1;
    std::string alloc_key, res_key;
    StallocRec alloc{};
    StresrvRec res{};
    double allocated = 0, reserved = 0;
};

// false when the issue stops (a row held elsewhere, a failed read); skip
// when the layer is passed over (its chosen reservation is gone).
bool read_held_for_issue(Issue &is, const std::string &layer_key, bool reservation_chosen, HeldForIssue &h,
                         bool &skip)
{
    skip = false;
    char warehouse[3], product[21], sequence[7], key[FILE_KEY_LEN + 1];
    StqueRecSplitKey1(layer_key.c_str(), warehouse, product, sequence);
    if (is.movement == 'S' || is.movement == 'W') {
        h.alloc_handle = PcOpenAllocTable();
        char order[11], line_no[5];
        order_line_of(is, order, line_no);
        h.alloc_key = StallocRecKey1(key, warehouse, product, sequence, std::string(1, is.movement).c_str(), order,
                                     line_no);
        // The row is packed: the quantity is copied out before std::max binds it.
        if (read_locked(h.alloc_handle, h.alloc_key, h.alloc)) h.allocated = std::max(0.0, +h.alloc.qty_allocated);
        else if (stopped()) return false;
    }
    const std::string project = trimmed(is.r.project);
    if (!reservation_chosen || !IsPrDa0558InUse() || project.empty()) return true;
    h.res_handle = FileHandle(TABLE_STRESRV, 2);
    h.res_key = StresrvRecKey1(key, warehouse, product, sequence, project.c_str());
    if (!read_locked(h.res_handle, h.res_key, h.res)) {
        if (stopped()) return false;
        fpopmsg("bad_res_rec", trimmed(h.res_key.c_str()).c_str(), kNone);
        skip = true;
        return true;
    }
    h.reserved = std::max(0.0, +h.res.reserved_qty);
    return true;
}

// A row read under our lock, found again before its rewrite (the issue's
// other reads may have moved the handle) and rewritten, or erased when
// nothing is left on it.
template <class Rec>
bool keep_or_erase(int handle, const std::string &key, const Rec &row, bool keep)
{
    Rec on_file;
    if (!read_locked(handle, key, on_file)) return false;
    return (keep ? ARewriteRow(handle, row, 1) : AErase(handle)) >= 0;
}

// What was issued from a chosen layer comes off the line's allocation
// first, then the chosen reservation, then the layer's free stock; the
// layer is put right where its quantities disagree, then rewritten.
bool consume_chosen(Issue &is, StqueRec &layer, HeldForIssue &h, double got)
{
    const double from_alloc = std::min(got, h.allocated);
    const double from_res = std::min(voskround(got - from_alloc, is.qd), h.reserved);
    const double from_free = voskround(got - from_alloc - from_res, is.qd);
    if (h.allocated > 0) {
        h.alloc.qty_allocated = voskround(h.alloc.qty_allocated - from_alloc, is.qd);
        if (!keep_or_erase(h.alloc_handle, h.alloc_key, h.alloc, h.alloc.qty_allocated > 0)) return false;
    }
    if (from_res > 0) {
        StresrvRec on_file;
        if (!read_locked(h.res_handle, h.res_key, on_file) ||
            !PcConsumeReservation(h.res, layer, trimmed(is.r.project), "", h.res_handle, from_res, is.qd))
            return false;
        is.reserved = voskround(is.reserved + from_res, is.qd);
    }
    layer.quantity_free = voskround(layer.quantity_free - from_free, is.qd);
    const std::string key = LayerKey(layer);
    if (layer.quantity_free > layer.total_quantity) {
        fpopmsg("free_qty_error", key.c_str(), kNone);
        layer.quantity_free = layer.total_quantity;
    }
    if (layer.total_quantity < 0) {
        fpopmsg("que_qty_error", key.c_str(), kNone);
        layer.total_quantity = layer.quantity_free = 0;
    }
    return rewrite_layer(is.queue, layer, is.qd);
}

struct AfterIssue {
    StAfterIssueFn fn = nullptr;
    void *data = nullptr;
};
AfterIssue g_after;

// Runs the issue in its own transaction (or the caller's), waiting outside
// for rows another process holds.
template <class Work>
double whole(StIssueRequest &r, Work work)
{
    double result = 0;
    int tries = 0;
    const std::string key = StockKey(*r.stock);
    const StockRec entry = *r.stock;
    const bool own = dbi_in_transaction() == 0;
    int undone_status = NOERROR;
    const bool kept = StRunMovement(
        [&] {
            g_held = false;
            g_read_failure = NOERROR;
            r.abandoned = 0;
            *r.stock = entry;
            if (own) {
                const int sh = r.stock_handle >= 0 ? r.stock_handle : FileHandle(TABLE_STOCK, 2);
                if (dbi_write_lock(sh) == LOCKED) {
                    g_held = true;
                    r.abandoned = 1;
                    return false;
                }
            }
            result = work();
            if (g_read_failure != NOERROR && r.abandoned == 0) {
                r.abandoned = 1;
                Seterrcode(g_read_failure);
            }
            // The caller's work of the same issue (goods out's postings) is
            // kept with it or undone with it.
            if (r.abandoned == 0 && !g_held && g_after.fn && voskround(result, 9) != 0 &&
                !g_after.fn(result, g_after.data))
                r.abandoned = 1;
            if (r.abandoned > 0 && !g_held) {
                undone_status = *Geterrcode();
                // A busy table or a number another process took meanwhile
                // passes: undone and tried again like a held row.
                if (undone_status == LOCKED || undone_status == DUPLICATE) g_held = true;
            }
            // Test hook (tests only): a non-empty ORDFEED_TEST_KILL_IN_ISSUE
            // kills the process with the issue written and not yet kept.
            if (const char *at = std::getenv("ORDFEED_TEST_KILL_IN_ISSUE"); at && *at && r.abandoned == 0)
                raise(SIGKILL);
            // A row another process holds: undone, and waited for outside.
            return r.abandoned == 0 && !g_held;
        },
        [&] {
            if (!g_held) return false;
            if (tries == 0) printlog("issue:", fmsg("queue_locked", trimmed(key.c_str()).c_str(), kNone), kNone);
            if (g_abandon_asked && FileLockCanAsk()) {
                if (!ask_f9(fmsg("queue_locked", trimmed(key.c_str()).c_str(), kNone), "list_19_ql")) {
                    r.abandoned = -16;
                    return false;
                }
                return true;
            }
            if (++tries > kHeldTries) {
                printlog("issue:", fmsg("stock_wait_gave_up", trimmed(key.c_str()).c_str(), kNone), kNone);
                return false;
            }
            FileLockPause(1);
            return true;
        },
        g_held);
    if (!kept && r.abandoned == 0) r.abandoned = 1;
    // Not a row held elsewhere, nor the operator's choice: the cause goes
    // in the run log, as the screen may have nobody before it.
    if (r.abandoned > 0 && !g_held)
        printlog("issue:",
                 fmsg("issue_undone", trimmed(key.c_str()).c_str(), std::to_string(undone_status).c_str(), kNone),
                 kNone);
    if (r.abandoned != 0) {
        if (own) *r.stock = entry;
        return 0;
    }
    return result;
}

}  // namespace

extern "C" {

StIssueState *PcIssueState(void) { return &g_state; }

double PcIssueFromLayers(StIssueRequest *request)
{
    StIssueRequest &r = *request;
    const char *context = r.context ? r.context : r.module;
    AppContextScope scope("st", "lifo_fifo");
    char movement = r.movement;
    g_abandon_asked = movement == 's';
    if (movement == 's') movement = 'S';
    r.further_ref[0] = '\0';
    const bool used_list = movement == 'N' && StQueueIsDateCoded();
    if (used_list) PcUsedLayerList(0, "");
    const double issued = whole(r, [&] {
        Issue is{r, *r.stock, movement, context, QtyDecimals(*r.stock), settings().value_decimals};
        is.abandon_option = g_abandon_asked;
        is.stock_key = StockKey(*r.stock);
        return run_issue(is);
    });
    if (used_list) PcUsedLayerList(3, "");
    return issued;
}

void PcSetAfterIssue(StAfterIssueFn fn, void *data)
{
    g_after.fn = fn;
    g_after.data = data;
}

double PcIssueChosenLayers(StIssueRequest *request, const StChosenLayer *rows, int count)
{
    StIssueRequest &r = *request;
    const char *context = r.context ? r.context : r.module;
    AppContextScope scope("st", "lifo_fifo");
    const char movement = r.movement == 's' ? 'S' : r.movement;
    return whole(r, [&]() -> double {
        Issue is{r, *r.stock, movement, context, QtyDecimals(*r.stock), settings().value_decimals};
        is.stock_key = StockKey(*r.stock);
        is.queue = PcOpenQueueTable(0);
        if (is.queue < 0) {
            r.abandoned = 1;
            return 0;
        }
        describe(is);
        for (int i = 0; i < count && is.remaining() > 0; ++i) {
            const std::string key(rows[i].layer_key, strnlen(rows[i].layer_key, STQUE_M_KEY1_LEN));
            if (LayerStockKey(key) != is.stock_key) {
                fpopmsg("que_select_error", key.c_str(), kNone);
                continue;
            }
            StqueRec layer;
            if (!read_locked(is.queue, key, layer)) {
                if (stopped()) return 0.0;
                fpopmsg("queue_gone", key.c_str(), kNone);
                continue;
            }
            HeldForIssue held_for;
            bool skip = false;
            if (!read_held_for_issue(is, key, rows[i].reserved > 0, held_for, skip)) return 0.0;
            if (skip) continue;
            double take = std::min(voskround(rows[i].quantity, is.qd), is.remaining());
            // The layer as it stands now, under its lock: never more than its
            // free stock and what the line and the project hold on it,
            // whatever was chosen from an older look at it.
            const double held = voskround(
                std::min(+layer.total_quantity, std::max(0.0, +layer.quantity_free) + held_for.allocated + held_for.reserved),
                is.qd);
            if (take > held) {
                fpopmsg("que_qty_error", key.c_str(), kNone);
                take = held;
            }
            if (take <= 0) continue;
            const double got = PcIssueFromLayer(is, layer, take);
            if (r.abandoned) return 0.0;
            if (got <= 0) break;
            if (!consume_chosen(is, layer, held_for, got)) {
                if (!stopped()) r.abandoned = 1;
                return 0.0;
            }
        }
        for (int i = 0; i < 4; ++i) g_state.last_value[i] = voskround(is.values[i], is.vd);
        if (is.issued > 0 &&
            PcUpdateStockForMovement(is.movement, r.stock_handle, &is.stock, r.transaction_date, -is.issued, r.module,
                                     &r.abandoned, is.uninspected, r.project, is.reserved, is.context) != 0)
            return 0.0;
        if (is.reserved > 0) PcReduceProjectRequirement(trimmed(r.project).c_str(), &is.stock);
        return is.issued;
    });
}

int PcUsedLayerList(int mode, const char *layer_key)
{
    const std::string key(layer_key ? layer_key : "", layer_key ? strnlen(layer_key, 30) : 0);
    if (mode == 0) {
        g_used_layers.clear();
        g_used_live = true;
        return 0;
    }
    if (!g_used_live) return 0;
    switch (mode) {
    case 1:
        if (std::find(g_used_layers.begin(), g_used_layers.end(), key) == g_used_layers.end())
            g_used_layers.push_back(key);
        return 0;
    case 2: return std::find(g_used_layers.begin(), g_used_layers.end(), key) != g_used_layers.end() ? -1 : 0;
    case 3:
        g_used_layers.clear();
        g_used_live = false;
        return 0;
    default: return 0;
    }
}

double PcIssueWithoutLayers(StIssueRequest *request)
{
    StIssueRequest &r = *request;
    const char *context = r.context ? r.context : r.module;
    AppContextScope scope("st", "lifo_fifo");
    return whole(r, [&]() -> double {
        StockRec &stock = *r.stock;
        if (!read_stock(r.stock_handle, stock, true)) {
            r.abandoned = 1;
            return 0;
        }
        const int qd = QtyDecimals(stock), vd = settings().value_decimals;
        double q = voskround(r.quantity, qd);
        const char m = r.movement == 's' ? 'S' : r.movement;
        if (std::strchr("BDIJX", m) || (m == 'T' && named(context, "ai"))) {
            if (voskround(stock.qty_in_stock - q, qd) < 0) {
                if (named(context, "ai")) StGoodsInError(context, 19, &stock, "");
                else if (FileLockCanAsk()) PcWarnIssueReduced(&stock, q, stock.qty_in_stock);
                q = voskround(stock.qty_in_stock, qd);
                if (q <= 0) return q;
            }
        }
        double unit[4];
        switch (settings().cost_type) {
        case 'E': unit[0] = stock.average_cost, unit[1] = unit[2] = unit[3] = 0; break;
        case 'S':
            unit[0] = stock.standard_cost, unit[1] = stock.std_labour, unit[2] = stock.std_overhead,
            unit[3] = stock.std_subcontract;
            break;
        default:
            unit[0] = stock.current_cost, unit[1] = stock.current_labour, unit[2] = stock.current_overhead,
            unit[3] = stock.current_subcontrac;
            break;
        }
        for (int i = 0; i < 4; ++i) g_state.last_value[i] = voskround(unit[i] * q, vd);
        StqueRec blank;
        std::memset(&blank, 0, sizeof blank);
        blank.unit_cost = unit[0];
        const std::string key = StockKey(stock);
        StHistoryEntry h{key.c_str(), r.transaction_date, r.reference, r.transaction_type, r.description, -q, &blank, m,
                         &stock, r.transaction_time, "", r.project, r.user ? r.user : "", context};
        if (!StHistoryWrite(&h)) {
            r.abandoned = 1;
            return 0;
        }
        if (PcUpdateStockForMovement(m, r.stock_handle, &stock, r.transaction_date, -q, r.module, &r.abandoned, 0,
                                     r.project, 0, context) != 0)
            return 0;
        return q;
    });
}

double PcIssue(StIssueRequest *request)
{
    const char method = settings().queue_method;
    return method == 'L' || method == 'F' ? PcIssueFromLayers(request) : PcIssueWithoutLayers(request);
}

int PcUpdateStockForMovement(char m, int handle, StockRec *stock_in, const char *date, double signed_qty,
                             const char *module, int *abandoned, double uninspected, const char *project,
                             double reserved, const char *context)
{
    StockRec &stock = *stock_in;
    const bool listed = named(module, "op") && StockListIsOpen();
    if (!read_stock(handle, stock, !listed)) {
        *abandoned = 1;
        return -1;
    }
    const int d = QtyDecimals(stock);
    const double q = -signed_qty;
    if (listed) StockListAddDemand(&stock, -uninspected, 0, 0, 0, 0, 0, 0, 0, settings().value_decimals);
    stock.inspect_qty = voskround(stock.inspect_qty - uninspected, d);
    switch (m) {
    case 'B': AddMovementSlot(stock, 2, -q, d); break;
    case 'K':
        stock.on_order_qty = voskround(stock.on_order_qty + q, d);
        AddMovementSlot(stock, 9, q, d);
        break;
    case 'R': AddMovementSlot(stock, 7, -q, d); break;
    case 'S':
        stock.allocated_qty = std::max(0.0, voskround(stock.allocated_qty - q, d));
        if (named(context, "aw")) {
            AddMovementSlot(stock, 4, -q, d);
            AdvanceIssueDate(stock, date);
            break;
        }
        AddMovementSlot(stock, 0, q, d);
        AdvanceIssueDate(stock, date);
        break;
    case 'V':
    case 'D':
        AddMovementSlot(stock, 0, q, d);
        AdvanceIssueDate(stock, date);
        break;
    case 'T': AddMovementSlot(stock, 4, -q, d); break;
    case 'W':
        StAllocQtyAdd(&stock, -q, d);
        AddMovementSlot(stock, 1, q, d);
        AdvanceIssueDate(stock, date);
        break;
    case 'I':
    case 'J':
        AddMovementSlot(stock, 1, q, d);
        AdvanceIssueDate(stock, date);
        break;
    case 'X': AddMovementSlot(stock, 5, q, d); break;
    default: break;
    }
    if (!std::strchr("BKNRTX", m)) {
        const int p = settings().stock_period;
        if (!(named(context, "aw") && trimmed(GetSysKeyText("AWDEMAND")) == "NO") && p >= 0 && p <= 12) {
            add_to_period_slot(stock, period_qty_at(p), q, d);
            add_to_period_slot(stock, period_value_at(p), g_state.last_value[0], settings().value_decimals);
        }
        if (!named(module, "op") && p >= 1 && p <= 13)
            (&stock.period_demand01)[p - 1] = voskround((&stock.period_demand01)[p - 1] + q, d);
    }
    if (listed) {
        StockListAddDemand(&stock, 0, -q, 0, 0, 0, 0, 0, 0, settings().value_decimals);
        return 0;
    }
    stock.qty_in_stock = voskround(stock.qty_in_stock - q, d);
    // An item without a reserved-stock record has no total to lower; one
    // another process holds is waited for with the whole issue.
    if (IsPrDa0558InUse() && project && !fieldtext::blank(project) &&
        !PcReduceStockReserve(StockKey(stock).c_str(), reserved) && g_held) {
        *abandoned = 1;
        return -1;
    }
    const int h = handle >= 0 ? handle : FileHandle(TABLE_STOCK, 2);
    if (h < 0 || ARewriteRow(h, stock, 1) < 0 || !read_stock(h, stock, true)) {
        *abandoned = 1;
        return -1;
    }
    return 0;
}

void PcReadLayerCompanion(const char *layer_key, PcLayerCompanion *companion)
{
    std::memset(companion, 0, sizeof *companion);
    if (!(IsDa0405Installed() || IsDa0545Installed() || IsDa0526Installed())) return;
    KeepStatus keep;
    StqueaRec row;
    if (read_layer_info(layer_key, row)) {
        fieldtext::copy(companion->lotno, trimmed(row.lotno, sizeof row.lotno).c_str());
        fieldtext::copy(companion->pallet_number, row.pallet_number);
        fieldtext::copy(companion->status_code, row.status_code);
        fieldtext::copy(companion->stock_held_flag, row.stock_held_flag);
        fieldtext::copy(companion->held_reason_code, row.held_reason_code);
    }
    PcLayerTime(companion->txntime, layer_key);
}

int StStockSetTable(int first_file, int second_file, int slot)
{
    return settings().second_stock_set ? second_set_table(second_file, first_file, slot) : FileHandle(first_file, slot);
}

int PcOpenQueueTable(int which)
{
    // The second handle serves keyed reads while the first walks an index.
    return StStockSetTable(TABLE_STQUE, TABLE_SCQUE, which == 1 ? 4 : 2);
}

int PcOpenQueueInfoTable(int wanted)
{
    return wanted ? StStockSetTable(TABLE_STQUEA, TABLE_SCQUEA, 2) : -1;
}

int PcOpenAllocTable(void) { return StStockSetTable(TABLE_STALLOC, TABLE_SCALLOC, 2); }

int PcLayerFailsPreset(const StqueRec *layer)
{
    const AutoIssuePreset &p = preset();
    auto differs = [](const char *wanted, const char *has, size_t width) {
        return !fieldtext::blank(wanted) && trimmed(wanted) != trimmed(has, width);
    };
    if (differs(p.bin, layer->bin, sizeof layer->bin) || differs(p.lotno, layer->lotno, sizeof layer->lotno) ||
        differs(p.passed_inspection, layer->passed_inspection, sizeof layer->passed_inspection))
        return -1;
    return 0;
}

int PcLayerFailsPresetStatus(const StqueRec *layer, const char *context)
{
    const AutoIssuePreset &p = preset();
    PcLayerCompanion companion;
    PcReadLayerCompanion(LayerKey(*layer).c_str(), &companion);
    if (!fieldtext::blank(p.status_code) && trimmed(p.status_code) != trimmed(companion.status_code)) return -1;
    if (!fieldtext::blank(p.held_reason_code) && trimmed(p.held_reason_code) != trimmed(companion.held_reason_code))
        return -1;
    if (named(context, "ai") && p.preset_layer) return 0;
    const bool held = held_flag(companion.stock_held_flag);
    const bool wants_held = held_flag(p.held_flag);
    return held != wants_held ? -1 : 0;
}

int PcReadLayer(int handle, char *key, int lock, StqueRec *layer, PcLayerCompanion *companion)
{
    return read_layer_by(DBI_READ_D, handle, key, lock, layer, companion);
}

int PcReadNextLayer(int handle, char *key, int lock, StqueRec *layer, PcLayerCompanion *companion)
{
    return read_layer_by(DBI_READ_N, handle, key, lock, layer, companion);
}

int PcReadPrevLayer(int handle, char *key, int lock, StqueRec *layer, PcLayerCompanion *companion)
{
    return read_layer_by(DBI_READ_P, handle, key, lock, layer, companion);
}

void PcSetBinIssue(int flag)
{
    if (IsDa0771Installed() && IsSysKeyYes("STBINISS", "00")) g_bin_issue = flag != 0;
}

int PcWarnIssueReduced(const StockRec *stock, double requested, double available)
{
    const int qd = QtyDecimals(*stock);
    if (g_state.interaction >= 2 || d_compare(requested, available, qd) <= 0) return 0;
    AppContextScope scope("st", "lifo_fifo");
    const std::string title = fmsg("issue_reduced", trimmed(StockKey(*stock).c_str()).c_str(), kNone);
    const std::string line = fmsg("issued_only", fieldtext::printed("%.*f", qd, available).c_str(),
                                  fieldtext::printed("%.*f", qd, requested).c_str(), kNone);
    const std::string label = fmsg("press_label", getlabel(31), kNone);
    allowkey(9, 1, 31, 0);
    poplist(title.c_str(), line.c_str(), label.c_str(), kNone);
    allowkey(0);
    return 0;
}

const char *PcMovementTextReference(char movement, const char *reference)
{
    // A customer's location text would serve 'V', 'S' and 'R' under DA0432;
    // no layout places it, so those have none.
    static char text[21];
    text[0] = '\0';
    if (movement == 'D' || movement == 'I' || movement == 'J')
        fieldtext::copy(text, trimmed(reference ? reference : "", 20).c_str());
    return text;
}

int PcAskRetryLocked(const char *message_id, const char *key)
{
    if (*Geterrcode() != LOCKED) return 1;
    return ask_f9(fmsg(message_id, key, kNone), "list_19c") ? 0 : -1;
}

double PcProjectReservedQty(const StqueRec *layer, const char *project)
{
    if (!IsPrDa0558InUse() || !project || fieldtext::blank(project)) return 0;
    int status = 0;
    const double q = StrsReservedForProject(project, LayerKey(*layer).c_str(), &status);
    return status != 0 ? 0 : q;
}

int PcProjectAuthorised(const char *project) { return StrsProjectAuthorised(project); }

int PcWriteReservationAudit(const char *audit_text, const char *batch, const char *source_project, double after,
                            double before, const char *module, const char *order_ref, const char *program)
{
    const int h = FileHandle(TABLE_STRSVAUD, 2);
    if (h < 0) return 0;
    StrsvaudRec row;
    std::memset(&row, 0, sizeof row);
    fieldtext::copy(row.audit_key, audit_text);
    fieldtext::copy(row.batch, batch ? batch : "");
    row.qty_after = after;
    row.qty_before = before;
    fieldtext::copy(row.user_name, ch_getuser());
    fieldtext::copy(row.reason, module ? module : "");
    fieldtext::copy(row.order_ref, order_ref ? order_ref : "");
    fieldtext::copy(row.taken_by, source_project ? source_project : "");
    fieldtext::copy(row.program, program ? program : "");
    AWriteRow(h, row, 0);
    return -1;
}

int PcReduceStockReserve(const char *stock_key, double quantity)
{
    if (!(quantity > 0)) return -1;
    const int h = FileHandle(TABLE_STOCKRV, 2);
    if (h < 0) return 0;
    StockrvRec row;
    if (!read_locked(h, std::string(stock_key, strnlen(stock_key, 22)), row)) return 0;
    row.proj_res_qty -= quantity;
    return ARewriteRow(h, row, 1) >= 0 ? -1 : 0;
}

int PcReduceProjectRequirement(const char *project, const StockRec *stock)
{
    if (!IsPrDa0558InUse() || !project || fieldtext::blank(project)) return -1;
    int status = 0;
    const std::string key = StockKey(*stock);
    const double left = StrsSumReserved(key.c_str(), project, &status);
    if (status != 0) {
        StrsShowMessage(status);
        return 0;
    }
    PbTrimCommittedLines(project, key.c_str(), left);
    return -1;
}

int PcChooseProjectToSteal(char *project, const StockRec *stock, int decimals)
{
    fieldtext::copy(project, 21, "");
    // Sums per project of the item's usable reservations, in project order.
    const int rh = FileHandle(TABLE_STRESRV, 3);
    if (rh < 0) return 0;
    const std::string key = StockKey(*stock);
    std::map<std::string, double> sums;
    char k[FILE_KEY_LEN + 1] = "";
    StresrvRec row;
    for (int mode = DBI_READ_F; AReadRow(rh, mode, k, 2, 0, row) >= 0; mode = DBI_READ_N) {
        const std::string p = trimmed(row.project_code);
        if (std::string(row.warehouse, 2) + std::string(row.product, 20) != key || row.reserved_qty <= 0) continue;
        if (PcProjectAuthorised(p.c_str()) != -1) continue;
        sums[p] += row.reserved_qty;
    }
    if (sums.empty()) {
        fpopmsg("no_projects_to_steal", kNone);
        return 0;
    }
    // The work table of the choice, under a name no other run uses.
    struct StealRow {
        char project[21];
        double quantity;
    };
    const int wh = wk_create(sizeof(StealRow), 0, 20);
    if (wh < 0) {
        fpopmsg("bad_work_file", kNone);
        return 0;
    }
    for (const auto &[p, q] : sums) {
        StealRow w{};
        fieldtext::pad(w.project, p.c_str(), 20);
        w.quantity = voskround(q, decimals);
        AWrite(wh, &w, sizeof w, 0);
    }
    StealRow chosen{};
    BrFormat(1, fmsg("br_proj_code", kNone), 'S', 20, 0, chosen.project, kNone);
    BrFormat(2, fmsg("br_res_qty", kNone), 'N', 8, decimals, &chosen.quantity, kNone);
    BrTitle(fmsg("projects_with_res", trimmed(key.c_str()).c_str(), kNone));
    const int pressed = browse(2, wh, "", 20, 1, reinterpret_cast<char *>(&chosen), sizeof chosen);
    wk_remove(wh);
    if (pressed != 9) return 0;
    fieldtext::copy(project, 21, trimmed(chosen.project, 20).c_str());
    return -1;
}

}  // extern "C"
