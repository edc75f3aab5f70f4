// Project reservations of stock layers. One change keeps four tables in step
// (the layer's free quantity, the reservation row, the item's reserved total
// and the audit); they are written in one transaction, so a failure half way
// leaves none of them changed. Locked rows are refused at once, never waited
// for while the transaction is open.
#include <cmath>
#include <cstring>
#include <string>

#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "korel.h"
#include "scopes.h"
#include "stkeys.h"
#include "stkresrv.h"
#include "strecs.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"

namespace {

constexpr int kStockKey = STOCK_M_KEY1_LEN;   // warehouse 2, product 20
constexpr int kLayerKey = STQUE_M_KEY1_LEN;   // stock key, sequence 6
constexpr int kProject = 20;
constexpr double kTiny = 1e-9;

StrsWriteHook g_write_hook = nullptr;

// The write answered by status, told to the hook when it went through.
int written(const char *table, int status)
{
    if (status >= 0 && g_write_hook) g_write_hook(table);
    return status;
}

// A layer key split into the parts the key builders take.
struct LayerKey {
    std::string warehouse, product, sequence;
};

LayerKey split_layer_key(const char *layer_key)
{
    const stkeys::LayerParts at = stkeys::layer_parts(layer_key ? layer_key : "");
    return {at.warehouse, at.product, at.sequence};
}

std::string stock_key_of(const LayerKey &k) { return k.warehouse + k.product; }

std::string padded(const char *text, size_t width)
{
    std::string s(text ? text : "", text ? strnlen(text, width) : 0);
    s.resize(width, ' ');
    return s;
}

// A table of the stock data directory (system key STFILESDD), by descriptor.
std::string stock_dir_path(const char *descriptor)
{
    const std::string dir = fieldtext::stripped(GetSysKeyText("STFILESDD"));
    return dir.empty() ? std::string(descriptor) : std::string(evalpath(dir.c_str(), descriptor));
}

// A table opened for the operation and closed at its end; a handle the
// caller lent is only unlocked.
struct OpenTable {
    int handle = -1;
    bool own = false;
    OpenTable() = default;
    OpenTable(const OpenTable &) = delete;
    OpenTable &operator=(const OpenTable &) = delete;
    bool open(const char *descriptor, int mode)
    {
        KeepStatus keep;
        own = true;
        AOpen(stock_dir_path(descriptor).c_str(), nullptr, mode, 0, &handle, 1, 0);
        return handle >= 0;
    }
    void lend(int caller_handle) { handle = caller_handle; }
    ~OpenTable()
    {
        if (handle < 0) return;
        KeepStatus keep;
        if (own) dbi_close(handle, 0);
        else dbi_unlock(handle, 0);
    }
};

bool batch_information_off(const LayerKey &k)
{
    char key[FILE_KEY_LEN + 1];
    StockRecKey1(key, k.warehouse.c_str(), k.product.c_str());
    StockRec stock;
    std::memset(&stock, 0, sizeof stock);
    KeepStatus keep;
    return FileReadRow(TABLE_STOCK, 1, 'D', 1, key, 0, stock) && stock.batch_control[0] == 'N';
}

// Where the change stands once the reservation row is settled.
struct Change {
    double amount = 0;   // new quantity less the old
    bool written = false;
};

// The calling program, for the audit row.
struct Caller {
    std::string application, program;
};

Caller calling_program()
{
    char saved[APPCTX_SIZE];
    saveapp(saved);
    restapp(saved);
    return {fieldtext::trimmed(saved, 16), getprog()};
}

// Step one: the reservation row set to quantity. 0 or the result code.
int settle_reservation(int handle, const LayerKey &k, const char *project, double quantity, double free,
                       Change &change)
{
    char key[FILE_KEY_LEN + 1];
    StresrvRecKey1(key, k.warehouse.c_str(), k.product.c_str(), k.sequence.c_str(), project);
    StresrvRec row;
    std::memset(&row, 0, sizeof row);
    const int found = AReadRow(handle, DBI_READ_D, key, 1, 0, row);
    if (found == MISSING) {
        if (quantity == 0) return STRS_DELETE_NO_RESERVATION;
        if (quantity > free + kTiny) return STRS_INSUFFICIENT_FREE;
        fieldtext::fill(row.warehouse, k.warehouse.c_str());
        fieldtext::fill(row.product, k.product.c_str());
        fieldtext::fill(row.sequence_number, k.sequence.c_str());
        fieldtext::pad(row.project_code, project);
        row.reserved_qty = quantity;
        row.change_date = datchk(Getsysdate());
        fieldtext::copy(row.change_time, Getsystime());
        change = {quantity, true};
        return written("stresrv.m", AWriteRow(handle, row)) < 0 ? STRS_RESERVATION_FILE_BUSY : STRS_OK;
    }
    if (found < 0 || AReadRow(handle, DBI_READ_D, key, 1, 1, row) < 0) return STRS_RESERVATION_FILE_BUSY;
    change.amount = quantity - row.reserved_qty;
    if (quantity == 0) {
        change.written = true;
        return written("stresrv.m", AErase(handle)) < 0 ? STRS_RESERVATION_FILE_BUSY : STRS_OK;
    }
    if (std::fabs(change.amount) <= kTiny) return STRS_OK;   // nothing to change, nothing written
    if (change.amount > free + kTiny) return STRS_INSUFFICIENT_FREE;
    row.reserved_qty = quantity;
    row.change_date = datchk(Getsysdate());
    fieldtext::copy(row.change_time, Getsystime());
    change.written = true;
    return written("stresrv.m", ARewriteRow(handle, row, 1)) < 0 ? STRS_RESERVATION_FILE_BUSY : STRS_OK;
}

// The item's reserved total moves with the change; a first reservation makes it.
bool update_reserved_total(const LayerKey &k, double change, double quantity)
{
    OpenTable t;
    if (!t.open("stockrv.m", DBI_MODE_UPDATE)) return false;
    char key[FILE_KEY_LEN + 1];
    StockrvRecKey1(key, stock_key_of(k).c_str());
    StockrvRec row;
    std::memset(&row, 0, sizeof row);
    const int found = AReadRow(t.handle, DBI_READ_D, key, 1, 1, row);
    if (found >= 0) {
        row.proj_res_qty += change;
        return written("stockrv.m", ARewriteRow(t.handle, row, 1)) >= 0;
    }
    if (found != MISSING) return false;
    fieldtext::copy(row.key_text, stock_key_of(k).c_str());
    row.proj_res_qty = quantity;
    fieldtext::copy(row.po_review, "N");
    fieldtext::copy(row.so_review, "N");
    fieldtext::copy(row.wo_review, "N");
    return written("stockrv.m", AWriteRow(t.handle, row)) >= 0;
}

// One audit row per change; a second change within the same second updates it.
bool write_audit(const LayerKey &k, const char *project, const StqueRec &layer, double change, double quantity,
                 const Caller &caller)
{
    OpenTable t;
    if (!t.open("strsvaud.m", DBI_MODE_UPDATE)) return false;
    const std::string audit_key = padded(project, kProject) + stock_key_of(k) + k.sequence +
                                  fieldtext::trimmed(Getsysdate()) + fieldtext::trimmed(Getsystime());
    char key[FILE_KEY_LEN + 1];
    StrsvaudRecKey1(key, audit_key.c_str());
    StrsvaudRec row;
    std::memset(&row, 0, sizeof row);
    const int found = AReadRow(t.handle, DBI_READ_D, key, 1, 1, row);
    if (found >= 0) {
        row.qty_after = quantity;
        return written("strsvaud.m", ARewriteRow(t.handle, row, 1)) >= 0;
    }
    if (found != MISSING) return false;
    fieldtext::pad(row.audit_key, audit_key.c_str());
    fieldtext::pad(row.batch, fieldtext::trimmed(layer.batch, sizeof layer.batch).c_str());
    row.qty_after = quantity;
    row.qty_before = quantity - change;
    fieldtext::copy(row.user_name, ch_getuser());
    fieldtext::copy(row.reason, caller.application.c_str());
    fieldtext::pad(row.order_ref, "");
    fieldtext::pad(row.taken_by, "");
    fieldtext::copy(row.program, caller.program.c_str());
    row.spare = 0;
    return written("strsvaud.m", AWriteRow(t.handle, row)) >= 0;
}

// The layer, the reserved total and the audit follow the reservation row.
int follow_change(int layer_handle, StqueRec &layer, const LayerKey &k, const char *project, const Change &change,
                  double quantity, const Caller &caller)
{
    layer.quantity_free -= change.amount;
    if (written("stque.m", ARewriteRow(layer_handle, layer, 1)) < 0) return STRS_STOCK_FILE_BUSY;
    if (!update_reserved_total(k, change.amount, quantity)) return STRS_RESERVATION_FILE_BUSY;
    if (!write_audit(k, project, layer, change.amount, quantity, caller)) return STRS_RESERVATION_FILE_BUSY;
    return STRS_OK;
}

// Everything from the layer's read to the last write, inside tx.
int reserve_in(TransactionScope &tx, int caller_handle, const LayerKey &k, const char *project, double quantity,
               const Caller &caller, Change &change)
{
    OpenTable layers;
    if (caller_handle >= 0) layers.lend(caller_handle);
    else if (!layers.open("stque.m", DBI_MODE_UPDATE)) return STRS_STOCK_FILE_BUSY;
    char key[FILE_KEY_LEN + 1];
    StqueRecKey1(key, k.warehouse.c_str(), k.product.c_str(), k.sequence.c_str());
    StqueRec layer;
    std::memset(&layer, 0, sizeof layer);
    const int found = AReadRow(layers.handle, DBI_READ_D, key, 1, 0, layer);
    if (found == MISSING) return STRS_BATCH_NOT_FOUND;
    tx.begin();
    if (found < 0 || AReadRow(layers.handle, DBI_READ_D, key, 1, 1, layer) < 0) return STRS_STOCK_FILE_BUSY;
    OpenTable reservations;
    if (!reservations.open("stresrv.m", DBI_MODE_UPDATE)) return STRS_RESERVATION_FILE_BUSY;
    int result = settle_reservation(reservations.handle, k, project, quantity, layer.quantity_free, change);
    if (result != STRS_OK || !change.written) return result;
    return follow_change(layers.handle, layer, k, project, change, quantity, caller);
}

// The change kept whole or not at all. A refusal before any write ends the
// transaction as a commit of nothing: inside a caller's transaction an abort
// would spoil the caller's own writes.
int finish(TransactionScope &tx, int result, bool wrote)
{
    if (!tx.open) return result;
    if (result != STRS_OK && wrote) {
        tx.end(false);
        return result;
    }
    tx.open = false;
    KeepStatus keep;
    if (dbi_commitx() >= 0) return result;
    return wrote ? STRS_RESERVATION_FILE_BUSY : result;
}

// A value longer than its field is refused rather than cut to another key.
bool fits(const char *text, size_t width) { return fieldtext::trimmed(text).size() <= width; }

// Sum of reserved quantities of the rows whose key begins with prefix; with a
// project, only that project's rows.
double sum_reserved(const std::string &prefix, const char *project)
{
    OpenTable t;
    if (!t.open("stresrv.m", DBI_MODE_ENQUIRY)) return 0;
    const std::string wanted = project ? padded(project, kProject) : std::string();
    char key[FILE_KEY_LEN + 1];
    fieldtext::copy(key, prefix.c_str());
    StresrvRec row;
    double sum = 0;
    KeepStatus keep;
    int status = AReadRow(t.handle, DBI_READ_D, key, 1, 0, row);
    if (status == MISSING) status = AReadRow(t.handle, DBI_READ_N, key, 1, 0, row);
    for (; status >= 0; status = AReadRow(t.handle, DBI_READ_N, key, 1, 0, row)) {
        const std::string row_key = padded(row.warehouse, 2) + padded(row.product, 20) + padded(row.sequence_number, 6);
        if (row_key.compare(0, prefix.size(), prefix) != 0) break;
        if (project && !fieldtext::same_padded(row.project_code, wanted.c_str(), kProject)) continue;
        sum += row.reserved_qty;
    }
    return sum;
}

struct MessageOf {
    int code;
    const char *id;
};

constexpr MessageOf kMessages[] = {
    {STRS_OK, "strs_reservationok"},
    {STRS_STOCK_FILE_READ, "strs_stockfileread"},
    {STRS_BAD_PROJECT, "strs_badproject"},
    {STRS_BAD_STOCK_ITEM, "strs_badstockitem"},
    {STRS_INVALID_QTY, "strs_invalidqty"},
    {STRS_NO_BATCH_TRACK, "strs_nobatchtrack"},
    {STRS_NO_ITEM_TRACK, "strs_noitemtrack"},
    {STRS_USER_CANCEL, "strs_usercancel"},
    {STRS_BAD_KEYPRESS, "strs_badkeypress"},
    {STRS_NO_LIFO_FIFO, "strs_nolifofifo"},
    {STRS_NOT_ENOUGH_FREE, "strs_notenoughfree"},
    {STRS_DELETE_NO_RESERVATION, "strs_del_nores"},
    {STRS_NOT_ENOUGH_GOOD, "strs_notenoughgood"},
    {STRS_NO_INSPECT, "strs_noinspect"},
    {STRS_INSUFFICIENT_FREE, "strs_insuff_free"},
    {STRS_STOCK_FILE_BUSY, "strs_stock_file_busy"},
    {STRS_BATCH_NOT_FOUND, "strs_batch_not_found"},
    {STRS_RESERVATION_FILE_BUSY, "strs_resrv_file_busy"},
    {STRS_PROJECT_NOT_AUTHORISED, "strs_proj_not_auth"},
    {STRS_PROJECT_NOT_INSTALLED, "proj_not_installed"},
};

}  // namespace

extern "C" {

int StrsReserveStock(int layer_handle, const char *layer_key, const char *project, double quantity)
{
    if (!fits(project, kProject)) return STRS_BAD_PROJECT;
    if (!fits(layer_key, kLayerKey)) return STRS_BATCH_NOT_FOUND;
    const LayerKey k = split_layer_key(layer_key);
    if (batch_information_off(k)) return STRS_NO_ITEM_TRACK;
    const Caller caller = calling_program();
    if (quantity < 0) return STRS_INVALID_QTY;
    gettime();
    Change change;
    int result;
    {
        TransactionScope tx;
        result = reserve_in(tx, layer_handle, k, project, quantity, caller, change);
        result = finish(tx, result, change.written);
    }
    if (result == STRS_OK && change.written && change.amount < 0) {
        int status = 0;
        const std::string stock_key = stock_key_of(k);
        PbTrimCommittedLines(project, stock_key.c_str(), StrsSumReserved(stock_key.c_str(), project, &status));
    }
    return result;
}

int StrsReleaseReservation(int layer_handle, const char *layer_key, const char *project)
{
    return StrsReserveStock(layer_handle, layer_key, project, 0.0);
}

double StrsReservedForProject(const char *project, const char *layer_key, int *status)
{
    if (status) *status = 0;
    const LayerKey k = split_layer_key(layer_key);
    return sum_reserved(stock_key_of(k) + k.sequence, project);
}

double StrsSumReserved(const char *stock_key, const char *project, int *status)
{
    if (status) *status = 0;
    return sum_reserved(padded(stock_key, kStockKey), project);
}

double StrsSumReservedOnLayer(const char *layer_key, int *status)
{
    if (status) *status = 0;
    return sum_reserved(padded(layer_key, kLayerKey), nullptr);
}

double StrsSumReservedOnItem(const char *stock_key, int *status)
{
    if (status) *status = 0;
    return sum_reserved(padded(stock_key, kStockKey), nullptr);
}

void StrsSetWriteHook(StrsWriteHook hook) { g_write_hook = hook; }

const char *StrsMessageId(int code)
{
    for (const MessageOf &m : kMessages)
        if (m.code == code) return m.id;
    return nullptr;
}

void StrsShowMessage(int code)
{
    char saved[APPCTX_SIZE];
    saveapp(saved);
    setapp("st", "st_reserve_stock", 6);
    const char *id = StrsMessageId(code);
    if (id) fpopmsg(id);
    else fpopmsg("strs_nomessage");
    restapp(saved);
}

}
