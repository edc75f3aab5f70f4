// Allocation of stock layers to order lines. An allocation row and the
// layer's free quantity move together, and so do a reservation taken and the
// item's reserved total: one call's takes are written in one transaction,
// so a kill or a failure leaves all of them or none. Rows another process
// holds are waited for outside the transaction and the takes are worked out
// again from the rows as they are then, so two processes never allocate the
// same free quantity twice.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filelock.h"
#include "fxrecs.h"
#include "korel.h"
#include "opgen.h"
#include "predicates.h"
#include "scopes.h"
#include "stalloc.h"
#include "stallocwait.h"
#include "stbinsel.h"
#include "stkeys.h"
#include "stkresrv.h"
#include "sordersupcalls.h"
#include "strsitem.h"
#include "stsettings.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"

namespace {

using fieldtext::trimmed;
using stwait::Held;
using stwait::note_held;
using stwait::notice;
using stwait::show_notices;
using stwait::wait_for;

constexpr int kStockKey = STOCK_M_KEY1_LEN;
constexpr int kLayerKey = STQUE_M_KEY1_LEN;
constexpr int kOrderRef = 15;
constexpr int kProject = 20;
const char *const kNone = nullptr;

// Table slots of this module: enquiry walks on 3, locked reads and writes on 4.
constexpr int kWalkSlot = 3;
constexpr int kUpdateSlot = stwait::kUpdateSlot;

StockSettings &settings() { return *StockSettingsBlock(); }

using stkeys::layer_key;
using stkeys::padded;
using stkeys::stock_key;

bool same_item(const StqueRec &layer, const std::string &item) { return layer_key(layer).compare(0, kStockKey, item) == 0; }

using stwait::quantity_decimals;

bool named(const char *text, const char *name) { return text && trimmed(text) == name; }

bool held(const char *flag) { return flag[0] == 'y'; }

// Reads the row of key with a lock: the status (LOCKED: held elsewhere).
template <class Rec>
int read_locked(int handle, const std::string &key, Rec &row)
{
    char k[FILE_KEY_LEN + 1];
    fieldtext::copy(k, key.c_str());
    return AReadRow(handle, DBI_READ_D, k, 1, 1, row);
}

// ---- the bin-priority work table ----

// A layer whose bin has no record comes after all others: a leading class
// byte says so, since the highest character does not sort last in every
// database's collation.
#pragma pack(push, 1)
struct BinPriorityRow {
    char no_record;   // '0' the bin has a record, '1' not
    char priority[4];
    char layer_key[kLayerKey];
    char end;
};
#pragma pack(pop)
static_assert(sizeof(BinPriorityRow) == 34, "bin-priority row");
constexpr int kPriorityKey = 33;

int g_priority_table = -1;
bool g_priority_rewound = false;   // the next read is the table's first

// The bin's class and priority, five characters: '1' and blanks when it has no record.
std::string bin_priority(const std::string &warehouse, const char *bin)
{
    char key[FILE_KEY_LEN + 1];
    StkbinRecKey1(key, warehouse.c_str(), padded(bin, 10).c_str());
    StkbinRec row;
    std::memset(&row, 0, sizeof row);
    KeepStatus keep;
    if (!FileReadRow(TABLE_STKBIN, 1, 'D', 1, key, 0, row)) return "1    ";
    std::string priority = "0";
    return priority.append(padded(row.status_priority + 1, 4));
}

bool build_priority_table(int handle, int index, const StockRec &stock)
{
    if (g_priority_table >= 0) wk_remove(g_priority_table);
    g_priority_table = wk_create(sizeof(BinPriorityRow), 0, kPriorityKey);
    if (g_priority_table < 0) return false;
    const std::string item = stock_key(stock);
    const std::string warehouse = stkeys::stock_parts(item).warehouse;
    bool written = true;
    stkeys::each_row_from<StqueRec>(handle, index, item, [&](const StqueRec &layer) {
        BinPriorityRow row;
        std::memset(&row, 0, sizeof row);
        const std::string priority = bin_priority(warehouse, layer.bin);
        row.no_record = priority[0];
        std::memcpy(row.priority, priority.data() + 1, sizeof row.priority);
        std::memcpy(row.layer_key, layer_key(layer).data(), sizeof row.layer_key);
        written = dbi_write(g_priority_table, &row, sizeof row, 0) >= 0;
        return written;
    });
    if (!written) return false;
    return true;
}

// ---- one allocation call ----

struct ChosenBin {
    std::string bin;
    double left;
};

// What a call has taken so far; copied before an attempt and put back when
// the attempt's transaction is rolled back.
struct Taken {
    double total = 0;
    double cost[4] = {0, 0, 0, 0};
    bool reserved_used = false;
    size_t bin_at = 0;
    std::vector<ChosenBin> bins;
    bool using_bins = false;
};

struct Call {
    std::string order_ref;    // 15
    std::string item;         // 22
    const StockRec *stock = nullptr;
    double required = 0;
    int qd = 0;
    int vd = 0;
    int index = 1;
    bool expiry = false;
    int required_day = 0;
    int warn_days = 0;
    bool held_check = false;
    bool priority = false;
    bool zones = false;
    std::string layer_filter;  // the automatic transfer's batch
    bool filter_batch = false;
    std::string project;       // the project whose reservations are taken
    std::string receiving;     // the order's own project when taking over another's
    bool steal = false;
    int queue = -1;            // locked reads and writes
    int walk = -1;             // the walk's own handle
    int allocs = -1;
    Held held;
    std::string failed;   // a table that refused a read or a write, and why
    Taken t;
};

// A refusal other than a row held elsewhere: the call stops, naming it.
void note_failed(Call &c, const char *table, int status)
{
    if (status == LOCKED) return;   // busy: tried again
    if (c.failed.empty()) c.failed = std::string(table) + " (" + ErrcodeName(status) + ")";
}

double rounded(double value, int decimals) { return voskround(value, decimals); }

bool below(const Call &c, double a, double b) { return rounded(a, c.qd) < rounded(b, c.qd); }

// Step 9's reasons to pass a layer over, the quantity to take aside.
bool skipped_for_expiry(const Call &c, const StqueRec &layer)
{
    if (!c.expiry) return false;
    const int e = datchk(trimmed(layer.expiry_date, 8).c_str());
    if (e == 0) return false;
    if (e < c.required_day) return true;
    return c.warn_days != 0 && (c.required_day == e || (c.required_day < e && c.required_day > e - c.warn_days));
}

bool skipped(const Call &c, const StqueRec &layer, bool first_pass)
{
    if (c.filter_batch && trimmed(layer.batch) != c.layer_filter) return true;
    if (skipped_for_expiry(c, layer)) return true;
    const char inspection = settings().inspection;
    if (layer.passed_inspection[0] == 'N' && ((inspection == 'W' && first_pass) || inspection == 'F')) return true;
    if (c.held_check && held(StQueuePalletInfo(layer_key(layer).c_str()))) return true;
    return false;
}

// The chosen bins in use: the next bin with something left when the walk
// ends; none left stops using bins.
bool next_bin(Call &c)
{
    if (!c.t.using_bins) return false;
    if (++c.t.bin_at < c.t.bins.size()) return true;
    c.t.using_bins = false;
    return true;
}

bool bin_skips(const Call &c, const StqueRec &layer)
{
    if (!c.t.using_bins) return false;
    const ChosenBin &b = c.t.bins[c.t.bin_at];
    return trimmed(layer.bin) != b.bin || !(rounded(b.left, c.qd) > 0);
}

// The allocation row of the layer and order line: a new one, or the take
// added to the line's row. The status (LOCKED noted as held).
int write_allocation(Call &c, const std::string &layer, double quantity, bool batch_text)
{
    char key[FILE_KEY_LEN + 1];
    const stkeys::LayerParts at = stkeys::layer_parts(layer);
    const stkeys::OrderRefParts ref = stkeys::order_ref_parts(c.order_ref);
    StallocRecKey1(key, at.warehouse.c_str(), at.product.c_str(), at.sequence.c_str(), ref.source.c_str(),
                   ref.order_no.c_str(), ref.line.c_str());
    StallocRec row;
    std::memset(&row, 0, sizeof row);
    const std::string full = key;
    int status = AReadRow(c.allocs, DBI_READ_D, key, 1, 1, row);
    if (status == LOCKED) {
        note_held(c.held, TABLE_STALLOC, full, "allocation_locked");
        return status;
    }
    if (status == MISSING) {
        std::memset(&row, 0, sizeof row);
        fieldtext::fill(row.warehouse, at.warehouse.c_str());
        fieldtext::fill(row.product, at.product.c_str());
        fieldtext::fill(row.sequence_number, at.sequence.c_str());
        fieldtext::fill(row.source, ref.source.c_str());
        fieldtext::fill(row.order_no, ref.order_no.c_str());
        fieldtext::copy(row.line_number, ref.line.c_str());
        row.qty_allocated = quantity;
        if (batch_text) fieldtext::copy(row.batch_alloc_text, std::string(49, ' ').c_str());
        status = AWriteRow(c.allocs, row);
    } else if (status >= 0) {
        row.qty_allocated += quantity;
        status = ARewriteRow(c.allocs, row, 0);
    }
    if (status >= 0) stwait::wrote(layer);
    return status;
}

enum class Step { taken, passed, failed };

// Step 10: the take from one layer read again under its lock.
Step take_from(Call &c, const StqueRec &walked, bool reserved_pass)
{
    const std::string key = layer_key(walked);
    StqueRec layer;
    const int status = read_locked(c.queue, key, layer);
    if (status == LOCKED) {
        note_held(c.held, TABLE_STQUE, key, "queue_locked");
        return Step::failed;
    }
    if (status == MISSING) {
        notice("queue_gone", trimmed(key.c_str()));
        return Step::passed;
    }
    if (status < 0) {
        note_failed(c, "stque.m", status);
        return Step::failed;
    }
    Taken &t = c.t;
    double free_take = 0, reserved_take = 0;
    const double open = c.required - t.total;
    if (reserved_pass) {
        int s = 0;
        reserved_take = std::min(open, StrsReservedForProject(c.project.c_str(), key.c_str(), &s));
    } else {
        double can = layer.quantity_free;
        ChosenBin *bin = t.using_bins ? &t.bins[t.bin_at] : nullptr;
        if (bin && bin->left < can) can = bin->left;
        free_take = std::min(open, can);
        if (c.zones) free_take = rounded(free_take, c.qd);
        if (bin) bin->left -= free_take;
    }
    if (!(rounded(free_take + reserved_take, c.qd) > 0)) {
        dbi_unlock(c.queue, 0);
        return Step::passed;
    }
    // A reservation that cannot be lowered leaves the layer as it was, and
    // nothing of it is counted as taken.
    if (rounded(reserved_take, c.qd) > 0) {
        const int took = StTakeFromReservation(c.project.c_str(), c.receiving.c_str(), &layer, reserved_take, c.qd,
                                               c.steal ? 1 : 0);
        if (!took) {
            const int status = *Geterrcode();
            if (status == LOCKED) {
                char rk[FILE_KEY_LEN + 1];
                const stkeys::LayerParts at = stkeys::layer_parts(key);
                StresrvRecKey1(rk, at.warehouse.c_str(), at.product.c_str(), at.sequence.c_str(), c.project.c_str());
                note_held(c.held, TABLE_STRESRV, rk, "res_rec_locked");
                return Step::failed;
            }
            if (status != MISSING) {   // written in part: the attempt is not kept
                note_failed(c, "stresrv.m", status);
                return Step::failed;
            }
            dbi_unlock(c.queue, 0);
            return Step::passed;
        }
    }
    const int wrote = write_allocation(c, key, free_take + reserved_take, false);
    if (wrote < 0) {
        if (!c.held.set) note_failed(c, "stalloc.m", wrote);
        return Step::failed;
    }
    layer.quantity_free = rounded(layer.quantity_free - free_take, 10);
    layer.total_quantity = rounded(layer.total_quantity, 10);
    const int rewritten = ARewriteRow(c.queue, layer, 0);
    if (rewritten < 0) {
        note_failed(c, "stque.m", rewritten);
        return Step::failed;
    }
    const double unit[4] = {layer.unit_cost, layer.unit_labour, layer.unit_overhead, layer.unit_subcontract};
    for (int i = 0; i < 4; ++i) {
        const double value = rounded(unit[i] * free_take, c.vd);
        settings().alloc_cost[i] = value;
        t.cost[i] += value;
    }
    t.total += free_take + reserved_take;
    if (rounded(reserved_take, c.qd) > 0) t.reserved_used = true;
    return Step::taken;
}

// One walk over the item's layers; false when the attempt must be rolled back.
bool pass(Call &c, bool reserved_pass, bool first_pass)
{
    if (reserved_pass && trimmed(c.project.c_str()).empty()) return true;
    for (;;) {
        int first = 1;
        StqueRec layer;
        while (below(c, c.t.total, c.required) &&
               StNextLayer(c.priority ? 1 : 0, &first, c.walk, c.index, c.stock, &layer)) {
            if (bin_skips(c, layer) || skipped(c, layer, first_pass)) continue;
            if (!reserved_pass && !(rounded(layer.quantity_free, c.qd) > 0)) continue;
            if (reserved_pass) {
                int s = 0;
                if (!(rounded(StrsReservedForProject(c.project.c_str(), layer_key(layer).c_str(), &s), c.qd) > 0))
                    continue;
            }
            if (take_from(c, layer, reserved_pass) == Step::failed) return false;
        }
        if (!below(c, c.t.total, c.required) || !next_bin(c)) return true;
    }
}

// Step 8's passes, in one transaction with their writes.
bool passes(Call &c, bool reserved_first)
{
    for (int n = 0; n < 2; ++n) {
        for (bool reserved : {true, false}) {
            if (reserved && !reserved_first) continue;
            if (!below(c, c.t.total, c.required)) return true;
            if (!pass(c, reserved, n == 0)) return false;
        }
    }
    return true;
}

// The passes kept whole: rolled back and run again from fresh rows after a
// wait for a row another process holds. False when they were not kept.
bool run_passes(Call &c, bool reserved_first)
{
    const Taken before = c.t;
    int busy_tries = 0;
    struct Shown {
        ~Shown() { show_notices(); }
    } shown;
    const bool kept = RunWholeOrWait(
        [&] {
            c.held = Held{};
            c.t = before;
            stwait::drop_notices();   // an attempt rolled back says nothing
            if (passes(c, reserved_first) && dbi_txn_failure() == NOERROR) return true;
            c.t = before;
            return false;
        },
        [&] { return wait_for(c.held, busy_tries, c.failed); });
    if (!kept && !c.failed.empty()) stwait::notice_later("allocation_failed", c.failed);
    return kept;
}

bool ask_f9(const std::string &line, const char *legend)
{
    if (!FileLockCanAsk()) return false;
    allowkey(1, 9, 0);
    const bool yes = poplist(line.c_str(), fmsg(legend, kNone), kNone) == 9;
    allowkey(0);
    return yes;
}

// Step 6: the operator's bins, in the order they are to be used.
bool choose_bins(Call &c)
{
    LinkedList list;
    std::memset(&list, 0, sizeof list);
    char bin[11] = "";
    double quantity = 0;
    const int done = StSelectBatchesForMove(' ', nullptr, nullptr, c.walk, c.stock, c.required, c.qd, &list,
                                            FileLockCanAsk(), bin, &quantity);
    if (done) {
        for (int more = !fieldtext::blank(bin); more; more = StAllocListNextPositive(&list, bin, &quantity))
            c.t.bins.push_back({trimmed(bin), quantity});
        c.t.using_bins = !c.t.bins.empty();
    }
    if (list.created == LIST_CREATED) ListDestroy(&list);
    return done != 0;
}

struct CallTables {
    int queue, allocs;
};

CallTables open_tables(int layer_handle, int alloc_handle)
{
    const int q = layer_handle >= 0 ? layer_handle : FileHandle(TABLE_STQUE, kUpdateSlot);
    const int a = alloc_handle >= 0 ? alloc_handle : FileHandle(TABLE_STALLOC, kUpdateSlot);
    return {q, a};
}

}  // namespace

extern "C" {

double StAllocateAuto(const char *order_ref, const char *source_code, const StockRec *stock, int unused,
                      double required, const char *required_date, const char *unused_text, int layer_handle,
                      int alloc_handle, char *project)
{
    return StAllocateAutoMode(order_ref, source_code, stock, unused, required, required_date, unused_text,
                              layer_handle, alloc_handle, project, source_code, "");
}

double StAllocateAutoMode(const char *order_ref, const char *, const StockRec *stock, int, double required,
                          const char *required_date, const char *, int layer_handle, int alloc_handle, char *project,
                          const char *module, const char *mode)
{
    stwait::LifoFifoContext context;

    // A reference or project longer than its field would be cut to another
    // line's or project's key: refused, naming the field.
    if (trimmed(order_ref ? order_ref : "").size() > kOrderRef ||
        (project && trimmed(project).size() > kProject)) {
        fpopmsg("allocation_failed", project && trimmed(project).size() > kProject ? "project" : "order_ref", kNone);
        return 0;
    }
    Call c;
    c.order_ref = padded(order_ref, kOrderRef);
    c.item = stock_key(*stock);
    c.stock = stock;
    c.required = required;
    c.qd = quantity_decimals(*stock);
    c.vd = settings().value_decimals;
    const CallTables tables = open_tables(layer_handle, alloc_handle);
    c.queue = tables.queue;
    c.allocs = tables.allocs;
    c.walk = FileHandle(TABLE_STQUE, kWalkSlot);
    if (c.queue < 0 || c.allocs < 0 || c.walk < 0) {
        fpopmsg("allocation_failed", c.allocs < 0 ? "stalloc.m" : "stque.m", kNone);
        return 0;
    }

    c.expiry = IsSysKeyYes("STEXPIRY", "00") != 0;   // read afresh: the allocation entry may change it
    c.warn_days = std::atoi(trimmed(GetSysKey("STWARNDAYS", "00")).c_str());
    if (c.expiry) {
        c.required_day = required_date ? datchk(trimmed(required_date).c_str()) : 0;
        if (c.required_day < 0) c.required_day = 0;
        if (stock->shelf_life != 0) c.index = 3;
    } else {
        c.warn_days = 0;
    }
    const std::string method = trimmed(GetSysKey("STLIFOFIFO", "00"));
    c.held_check = IsDa0545Installed() && (method == "LIFO" || method == "FIFO") && stock->batch_control[0] != 'N';
    for (double &v : settings().alloc_cost) v = 0;

    if (!(rounded(required, c.qd) > 0)) {
        fpopmsg("auto_return_called", kNone);
        return 0;
    }
    c.zones = IsDa0771Installed() != 0;
    if (c.zones && IsSysKeyYes("STBINISS", "00") && !choose_bins(c)) return 0;
    if (named(module, "aw") && named(mode, "PRIORITY")) {
        c.priority = true;
        c.index = 1;
        if (!build_priority_table(c.walk, 1, *stock)) c.priority = false;
    }
    struct DropTable {
        bool on;
        ~DropTable()
        {
            if (on) StBinPriorityTable(ST_BINPRI_DROP, -1, 0, nullptr, nullptr);
        }
    } drop{c.priority};

    char text[40] = "";
    if (OpAiStockTransferMode(text)) {
        OpAllocLayerFilter(OP_KEEP_GET, text);
        c.layer_filter = trimmed(text);
        c.filter_batch = !c.layer_filter.empty();
    }
    const bool reservations = IsPrDa0558InUse() != 0;
    c.project = project ? padded(project, kProject) : std::string(kProject, ' ');
    c.receiving = c.project;
    bool reserved_first = false;
    if (reservations && !fieldtext::blank(c.project.c_str()) && StrsProjectAuthorised(c.project.c_str()) == -1)
        reserved_first = ask_f9(fmsg("use_res_first", kNone), "list_19");
    if (!reserved_first) c.project = std::string(kProject, ' ');

    run_passes(c, reserved_first);
    if (c.t.reserved_used) sorders_up::PcReduceProjectRequirement(c.project.c_str(), stock);
    // Taking over another project's reservations, while the operator wants to.
    while (reservations && below(c, c.t.total, c.required)) {
        const std::string shortfall = fieldtext::printed("%10.2f", c.t.total - c.required);
        if (!ask_f9(fmsg("ask_to_steal", shortfall.c_str(), kNone), "list_19")) break;
        char other[kProject + 1];
        if (sorders_up::PcChooseProjectToSteal(other, stock, c.qd) != -1) break;
        if (project) fieldtext::copy(project, kProject + 1, other);
        c.project = padded(other, kProject);
        c.steal = true;
        c.t.reserved_used = false;
        if (!run_passes(c, true)) break;
        if (c.t.reserved_used) sorders_up::PcReduceProjectRequirement(c.project.c_str(), stock);
    }
    for (int i = 0; i < 4; ++i) settings().alloc_cost[i] = rounded(c.t.cost[i], c.vd);
    return c.t.total;
}

int StNextLayer(int priority, int *first, int handle, int index, const StockRec *stock, StqueRec *layer)
{
    const std::string item = stock_key(*stock);
    KeepStatus keep;
    if (priority) {
        if (*first) {
            StBinPriorityTable(ST_BINPRI_REWIND, -1, 0, nullptr, nullptr);
            *first = 0;
        }
        char key[kLayerKey + 1];
        while (StBinPriorityTable(ST_BINPRI_NEXT, -1, 0, nullptr, key)) {
            char k[FILE_KEY_LEN + 1];
            fieldtext::copy(k, key);
            if (AReadRow(handle, DBI_READ_D, k, 1, 0, *layer) >= 0) return -1;
        }
        return 0;
    }
    char key[FILE_KEY_LEN + 1];
    static std::string position;   // the walk's last key: one walk at a time
    int status;
    if (*first) {
        *first = 0;
        fieldtext::copy(key, item.c_str());
        status = AReadRow(handle, DBI_READ_D, key, index, 0, *layer);
        if (status == MISSING) status = AReadRow(handle, DBI_READ_N, key, index, 0, *layer);
    } else {
        fieldtext::copy(key, position.c_str());
        status = AReadRow(handle, DBI_READ_N, key, index, 0, *layer);
    }
    if (status < 0 || !same_item(*layer, item)) return 0;
    position = key;
    return -1;
}

int StTakeFromReservation(const char *project, const char *receiving, const StqueRec *layer, double quantity,
                          int decimals, int steal)
{
    if (!(rounded(quantity, decimals) > 0)) return -1;
    const int handle = FileHandle(TABLE_STRESRV, kUpdateSlot);
    if (handle < 0) {
        notice("strs_no_res_file", "");
        return 0;
    }
    const std::string key = layer_key(*layer);
    char k[FILE_KEY_LEN + 1];
    const stkeys::LayerParts at = stkeys::layer_parts(key);
    StresrvRecKey1(k, at.warehouse.c_str(), at.product.c_str(), at.sequence.c_str(), project);
    StresrvRec row;
    if (AReadRow(handle, DBI_READ_D, k, 1, 1, row) < 0) return 0;   // LOCKED stays in the status word
    // The item's reserved total is looked at before anything is written: a
    // take it cannot follow writes nothing (MISSING, or LOCKED to wait for).
    {
        char total_key[FILE_KEY_LEN + 1];
        StockrvRecKey1(total_key, stkeys::layer_parts(key).stock_key().c_str());
        StockrvRec total;
        const int found = FileReadRow(TABLE_STOCKRV, kUpdateSlot, 'D', 1, total_key, 1, total);
        const int status = *Geterrcode();
        FileUnlock(TABLE_STOCKRV, kUpdateSlot);
        if (!found) {
            dbi_unlock(handle, 0);
            Seterrcode(status == LOCKED ? LOCKED : MISSING);
            return 0;
        }
    }
    gettime();
    const std::string audit = padded(project, kProject) + key + trimmed(Getsysdate()) + trimmed(Getsystime());
    const double left = row.reserved_qty - quantity;
    // From here a refusal leaves a write behind: the status word says ERROR
    // (or LOCKED), and the caller's transaction must not keep it.
    auto refused = [&] {
        if (*Geterrcode() >= 0 || *Geterrcode() == MISSING) Seterrcode(ERROR);
        return 0;
    };
    sorders_up::PcWriteReservationAudit(audit.c_str(), padded(layer->batch, 10).c_str(), steal ? receiving : "",
                            left, row.reserved_qty, StockSettingsBlock()->movement.audit_reason,
                            StockSettingsBlock()->movement.audit_order, "FIFO_ALL");
    if (*Geterrcode() < 0) return refused();
    if (!sorders_up::PcReduceStockReserve(stkeys::layer_parts(key).stock_key().c_str(), quantity)) return refused();
    int status;
    if (!(left > 0)) {
        status = AErase(handle);
    } else {
        row.reserved_qty = left;
        status = ARewriteRow(handle, row, 0);
    }
    return status >= 0 ? -1 : refused();
}

const char *StQueuePalletInfo(const char *layer_key)
{
    static char flag[2];
    char key[FILE_KEY_LEN + 1];
    StqueaRecKey1(key, padded(layer_key, kLayerKey).c_str());
    StqueaRec row;
    std::memset(&row, 0, sizeof row);
    KeepStatus keep;
    const int h = FileHandle(TABLE_STQUEA, kWalkSlot);
    if (h < 0 || AReadRow(h, DBI_READ_D, key, 1, 0, row) < 0) {
        fieldtext::copy(flag, "n");
        return flag;
    }
    fieldtext::copy(flag, row.stock_held_flag);
    return flag;
}

int StBinPriorityTable(int operation, int handle, int index, const StockRec *stock, char *layer_key_out)
{
    switch (operation) {
    case ST_BINPRI_DROP:
        if (g_priority_table >= 0) wk_remove(g_priority_table);
        g_priority_table = -1;
        return -1;
    case ST_BINPRI_NEXT: {
        if (g_priority_table < 0) return 0;
        BinPriorityRow row;
        char key[DBI_KEY_SIZE + 1] = "";
        KeepStatus keep;
        const int mode = g_priority_rewound ? DBI_READ_F : DBI_READ_N;
        g_priority_rewound = false;
        if (dbi_read(g_priority_table, mode, key, 1, 0, &row, sizeof row) < 0) return 0;
        std::memcpy(layer_key_out, row.layer_key, kLayerKey);
        layer_key_out[kLayerKey] = '\0';
        return -1;
    }
    case ST_BINPRI_REWIND: {
        if (g_priority_table < 0) return 0;
        g_priority_rewound = true;
        return -1;
    }
    default:
        return build_priority_table(handle, index, *stock) ? -1 : 0;
    }
}

int StWriteAllocationRow(int alloc_handle, const char *layer_key, char source, const char *order_line,
                         double quantity)
{
    if (!(quantity > 0)) return 0;
    Call c;
    c.allocs = alloc_handle;
    c.order_ref = std::string(1, source) + padded(order_line, kOrderRef - 1);
    return write_allocation(c, padded(layer_key, kLayerKey), quantity, true);
}

void StAllocateBatch(const char *batch, const char *order_line, const StockRec *stock, double wanted,
                     double *allocated)
{
    *allocated = 0;
    const int queue = FileHandle(TABLE_STQUE, kUpdateSlot);
    const int walk = FileHandle(TABLE_STQUE, kWalkSlot);
    const int allocs = FileHandle(TABLE_STALLOC, kUpdateSlot);
    if (queue < 0 || walk < 0 || allocs < 0 || !(wanted > 0)) return;
    const std::string item = stock_key(*stock);
    const std::string wanted_batch = trimmed(batch ? batch : "");
    if (wanted_batch.size() > 10 || trimmed(order_line ? order_line : "").size() > kOrderRef - 1) return;
    const bool newest_last = settings().queue_method == 'F';
    const std::string line = std::string("S") + padded(order_line, kOrderRef - 1);
    Held held;
    int busy_tries = 0;
    double done = 0;
    const bool kept = RunWholeOrWait(
        [&] {
            done = 0;
            held = Held{};
            Call c;
            c.allocs = allocs;
            c.order_ref = line;
            char key[FILE_KEY_LEN + 1];
            fieldtext::copy(key, newest_last ? (item + HighChar(6)).c_str() : item.c_str());
            StqueRec layer;
            int status = AReadRow(walk, DBI_READ_D, key, 1, 0, layer);
            const int step = newest_last ? DBI_READ_P : DBI_READ_N;
            if (status >= 0 || status == MISSING) status = AReadRow(walk, step, key, 1, 0, layer);
            for (; status >= 0 && wanted - done > 0 && same_item(layer, item) &&
                   trimmed(layer.batch) == wanted_batch;
                 status = AReadRow(walk, step, key, 1, 0, layer)) {
                if (layer.passed_inspection[0] == 'N' && settings().inspection == 'F') continue;
                const std::string lk = layer_key(layer);
                StqueRec fresh;
                const int read = read_locked(queue, lk, fresh);
                if (read == LOCKED) {
                    note_held(held, TABLE_STQUE, lk, "batch_locked");
                    return false;
                }
                if (read < 0) continue;   // gone since the walk read it
                const double free_now = fresh.quantity_free;   // out of the packed row for std::min
                const double t = std::min(wanted - done, free_now);
                if (t > 0) {
                    const int w = write_allocation(c, lk, t, true);
                    if (w < 0) {
                        held = c.held;
                        return false;
                    }
                    fresh.quantity_free -= t;
                    done += t;
                }
                if (ARewriteRow(queue, fresh, 0) < 0) return false;
                fieldtext::copy(key, lk.c_str());
            }
            return dbi_txn_failure() == NOERROR;
        },
        [&] { return wait_for(held, busy_tries); });
    *allocated = kept ? done : 0;
}


}
