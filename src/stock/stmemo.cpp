// Issue memos: what each take from a layer issued, numbered downwards under
// the layer so that its newest memo is read first; and the history writer's
// currency values, error line and end-of-run notice.
#include "stmemo.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cwin.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filex.h"
#include "korel.h"
#include "korprint.h"
#include "oprecs.h"
#include "predicates.h"
#include "scopes.h"
#include "sorders.h"
#include "stqueue.h"
#include "stsettings.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"
#include "xstructs.h"

namespace {

// How often a memo is written again after another process took its number.
constexpr int kWriteTakes = 50;
// A layer's first memo takes this number and later ones count down from it, so a forward read in
// key order meets the newest memo first.
constexpr long kFirstMemo = 999999;

// Rows for the three modules are built and written through StmemRec and StmemX alone, so a size
// difference has to stop the build. Only sizes are compared here, not the places of the fields.
static_assert(sizeof(StmemRec) == sizeof(OpmemRec) && sizeof(StmemRec) == sizeof(BmmemRec), "memo layouts");
static_assert(sizeof(StmemX) == sizeof(OpmemX) && sizeof(StmemX) == sizeof(BmmemX), "memo extensions");

struct MemoTables {
    int memo, extension;
};

// Expects the name in lower case already. A name other than "bm" or "op" falls through to the
// stock tables.
MemoTables tables_of(const std::string &module)
{
    if (module == "bm") return {TABLE_BMMEM, TABLE_BMMEMT};
    if (module == "op") return {TABLE_OPMEM, TABLE_OPMEMT};
    return {TABLE_STMEM, TABLE_STMEMT};
}

std::string lower(const char *text)
{
    std::string s(text ? text : "");
    for (char &c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string layer_key_of(const StqueRec &layer)
{
    char key[STQUE_M_KEY1_LEN + 1];
    const std::string wh(layer.warehouse, sizeof layer.warehouse), product(layer.product, sizeof layer.product);
    return StqueRecKey1(key, wh.c_str(), product.c_str(), layer.sequence_number);
}

bool in_ai(const StIssueMemo &m) { return std::strcmp(m.context ? m.context : m.module, "ai") == 0; }

const char *context_of(const StIssueMemo &m) { return m.context ? m.context : m.module; }

// The blank-padded text of a memo field (none is blanks).
std::string field(const char *text, int width) { return fieldtext::printed("%-*.*s", width, width, text ? text : ""); }

// Touches the four key fields only, so PcWriteMemo can renumber a finished memo without building
// it again.
void set_key(StmemRec &rec, const std::string &layer_key, long sequence)
{
    char warehouse[3], product[21], layer_sequence[7];
    StqueRecSplitKey1(layer_key.c_str(), warehouse, product, layer_sequence);
    fieldtext::fill(rec.warehouse, warehouse);
    fieldtext::fill(rec.product, product);
    fieldtext::fill(rec.layer_sequence, layer_sequence);
    // The leading zeros keep text order equal to number order: 42 is stored as "000042".
    fieldtext::copy(rec.memo_sequence, fieldtext::printed("%06ld", sequence).c_str());
}

void build_memo(const StIssueMemo &m, const std::string &layer_key, long sequence, const char *serial,
                double quantity, StmemRec &rec, StmemX &ext)
{
    std::memset(&rec, 0, sizeof rec);
    std::memset(&ext, 0, sizeof ext);
    set_key(rec, layer_key, sequence);
    // field() pads or cuts to the given width, and a null pointer becomes blanks: "AB" in eight
    // places is AB and six blanks.
    fieldtext::copy(rec.transaction_date, field(m.transaction_date, 8).c_str());
    fieldtext::copy(rec.account_ref, field(m.account_ref, 10).c_str());
    fieldtext::copy(rec.reference, field(m.reference, 14).c_str());
    fieldtext::copy(rec.further_ref, field(m.further_ref, 10).c_str());
    fieldtext::copy(rec.required_batch, field(m.required_batch, 8).c_str());
    fieldtext::copy(rec.lotno, field(m.lot, 10).c_str());
    fieldtext::copy(rec.serial_number, field(serial, 20).c_str());
    fieldtext::copy(rec.spare_code, "   ");
    rec.quantity = quantity;
    fieldtext::fill(rec.spare_text, "");
    fieldtext::copy(rec.second_reference, field(m.second_reference, 11).c_str());
    if (IsDa0526Installed()) fieldtext::copy(ext.txntime, m.transaction_time ? m.transaction_time : "");
}

// One memo of quantity with the serial number: 0, or -1 refused.
int issue_one(const StIssueMemo &m, const char *serial, double quantity)
{
    const char *context = context_of(m);
    if (quantity <= 0) {
        // Errors of an "ai" context go to StGoodsInError with a code, while other contexts get a
        // message box. Both paths return -1.
        if (in_ai(m)) StGoodsInError(context, STQ_MEMO_QUANTITY, nullptr, "");
        else fpopmsg("bad_memo_qty");
        return -1;
    }
    const std::string module = lower(m.module);
    const int handle = PcOpenMemoTable(module.c_str());
    if (handle < 0) {
        if (in_ai(m)) StGoodsInError(context, STQ_MEMO_OPEN, nullptr, "");
        return -1;
    }
    const std::string layer_key = layer_key_of(*m.layer);
    // The number is only looked up here, not reserved. Another process may take it before the
    // write, which PcWriteMemo answers by numbering again.
    const long sequence = PcNextMemoSequence(handle, layer_key.c_str());
    // Number 0 can still be used. A layer whose newest memo is 000000 gives -1 and takes no more.
    if (sequence < 0) {
        if (in_ai(m)) StGoodsInError(context, STQ_NO_MORE_MEMO, nullptr, "");
        else fpopmsg("no_more_queue", layer_key.c_str());
        return -1;
    }
    StmemRec rec;
    StmemX ext;
    build_memo(m, layer_key, sequence, serial, quantity, rec, ext);
    const MemoTables t = tables_of(module);
    return PcWriteMemo(handle, t.memo, t.extension, &rec, &ext, layer_key.c_str()) == 0 ? 0 : -1;
}

std::string g_memo_module;

}  // namespace

extern "C" {

int PcOpenMemoTable(const char *module)
{
    const std::string name = lower(module);
    const int handle = FileHandle(tables_of(name).memo, 2);
    if (handle >= 0) g_memo_module = name;
    return handle;
}

// Finds the layer's newest memo and returns one less. With memos 999999 and 999998 on file, the
// first row after the blank number is 999998, so the result is 999997.
long PcNextMemoSequence(int handle, const char *layer_key)
{
    KeepStatus keep;
    char key[FILE_KEY_LEN + 1];
    char warehouse[3], product[21], sequence[7];
    // Padding to full key width first lets the split find each part at its fixed place, even when
    // the caller's key lost its trailing blanks.
    StqueRecSplitKey1(field(layer_key, STQUE_M_KEY1_LEN).c_str(), warehouse, product, sequence);
    StmemRecKey1(key, warehouse, product, sequence, "");
    StmemRec row;
    // The result is ignored on purpose: this read, with a blank memo number, only sets the place
    // from which the next read moves forward.
    AReadRow(handle, DBI_READ_D, key, 1, 0, row);
    if (AReadRow(handle, DBI_READ_N, key, 1, 0, row) < 0) return kFirstMemo;
    char found[3][21], memo_sequence[7];
    StmemRecSplitKey1(key, found[0], found[1], found[2], memo_sequence);
    // The forward read does not stop at the end of the layer. A row of another layer means this
    // one has no memos yet.
    if (std::strcmp(found[0], warehouse) || std::strcmp(found[1], product) || std::strcmp(found[2], sequence))
        return kFirstMemo;
    return std::atol(memo_sequence) - 1;
}

// Returns 0 when written, STQ_NO_MORE_MEMO when the layer's numbers run out, or -1. The caller's
// record may come back with a different memo number than it went in with.
int PcWriteMemo(int handle, int memo_table, int extension_table, StmemRec *rec, StmemX *ext, const char *layer_key)
{
    for (int take = 0; take < kWriteTakes; ++take) {
        ResetSelections(memo_table);
        SelectExtensions(memo_table, extension_table);
        if (FileWriteX(memo_table, -1, handle, rec, ext, 0, sizeof *rec, sizeof *ext)) return 0;
        // Only a duplicate key is worth another take. Other errors leave the loop at once and end
        // in aborterr, as do fifty duplicates in a row.
        if (*Geterrcode() != DUPLICATE) break;
        const long sequence = PcNextMemoSequence(handle, layer_key);
        if (sequence < 0) {
            fpopmsg("no_more_queue", layer_key);
            return STQ_NO_MORE_MEMO;
        }
        set_key(*rec, layer_key, sequence);
    }
    aborterr(fmsg("memo_write_error", layer_key, 0));
    return -1;
}

int PcWriteIssueMemo(const StIssueMemo *memo) { return issue_one(*memo, memo->serial_number, memo->quantity); }

int PcWriteIssueMemoForModule(const StIssueMemo *memo)
{
    // Works on a copy because the caller's memo is const. With the context set to the module, a
    // memo of module "op" called from "ai" reports its errors as "op" does.
    StIssueMemo as_module = *memo;
    as_module.context = memo->module;
    return PcWriteIssueMemo(&as_module);
}

int PcWriteSerialMemosForModule(const StIssueMemo *memo)
{
    StIssueMemo as_module = *memo;
    as_module.context = memo->module;
    return PcWriteSerialMemos(&as_module);
}

// Writes a memo of quantity 1 for each serial row of the order line, erasing the row, and one memo
// without a serial for what is left. Quantity 5 with two serial rows gives memos of 1, 1 and 3.
int PcWriteSerialMemos(const StIssueMemo *memo)
{
    const StIssueMemo &m = *memo;
    const std::string reference = field(m.reference, 14);
    double remaining = m.quantity;
    TransactionScope tx;   // a serial row is used up only with its memo
    tx.begin();
    // The padded reference splits into ten characters of order and four of line number, which
    // together lead the serial rows' key.
    char key[FILE_KEY_LEN + 1], order[11], line_no[5];
    OpdetRecSplitKey1(reference.c_str(), order, line_no);
    OpserialRecKey1(key, order, line_no, "");
    OpserialRec row;
    FileReadRow(TABLE_OPSERIAL, 2, 'D', 1, key, 0, row);
    // Looks at the key brought back by the last read, since the forward read can run on into the
    // next order line.
    auto of_line = [&] {
        char found_order[11], found_line[5];
        OpserialRecSplitKey1(key, found_order, found_line, nullptr);
        return std::strcmp(found_order, order) == 0 && std::strcmp(found_line, line_no) == 0;
    };
    while (remaining > 0 && FileReadRow(TABLE_OPSERIAL, 2, 'N', 1, key, 0, row) && of_line()) {
        const std::string serial = fieldtext::trimmed(row.serial_number);
        // This return, like the others before tx.end(true), leaves the transaction unconfirmed.
        if (issue_one(m, serial.c_str(), 1) != 0) return -1;
        remaining -= 1;
        if (!FileErase(TABLE_OPSERIAL, 2)) return -1;
        // The key still names the erased row. Reading at it again restores the place, so that the
        // next forward read goes on to the following serial.
        FileReadRow(TABLE_OPSERIAL, 2, 'D', 1, key, 0, row);
    }
    if (remaining > 0) {
        if (issue_one(m, "", remaining) != 0) return -1;
        printlog(fmsg("no_more_serial_p", fieldtext::trimmed(reference.c_str()).c_str(), 0));
    }
    tx.end(true);
    // The || binds before the ?:. While an outer transaction is still open the answer is 0;
    // otherwise the status left by the end of this one decides.
    return dbi_in_transaction() != 0 || *Geterrcode() >= 0 ? 0 : -1;
}

// One block shared by the whole process. It must hold the current issue's values before
// PcHistoryCurrencyValues is called, which reads it without clearing it.
StCostOfSales *StCostOfSalesContext(void)
{
    static StCostOfSales context;
    return &context;
}

void PcHistoryCurrencyValues(double quantity, double unit_cost, const StockRec *stock, StkhstX *values)
{
    const StCostOfSales &c = *StCostOfSalesContext();
    fieldtext::copy(values->company, c.company);
    fieldtext::copy(values->currency, c.base_currency);
    fieldtext::copy(values->invoice_status, "N");
    // A quantity that is zero to six places leaves both transfer prices untouched; company,
    // currency and invoice status are already set by then.
    if (voskround(quantity, 6) == 0) return;
    const int decimals = StockSettingsBlock()->value_decimals;
    double base, order;
    // Without a cost the order currency value is found first and converted to base. With a cost
    // the base value comes first and the order value is derived from it.
    if (!c.has_cost) {
        if (c.order_cost != 0) {
            order = voskround(c.order_cost, decimals);
        } else {
            // The standard cost is used only when the system key says yes and a stock row was
            // passed; otherwise the caller's unit cost is taken.
            const double unit = IsSysKeyYes("OPWTCOST", "00") && stock ? stock->standard_cost : unit_cost;
            order = OpApplyPercent(nullptr, unit, c.percent, 1, 0, 1, decimals);
        }
        base = OpConvertUnitPrice(nullptr, order, 0, 0, 1, decimals, nullptr);
    } else {
        // A blank order currency counts as the base currency, so the cost is only rounded.
        const bool local = fieldtext::blank(c.order_currency) ||
                           fieldtext::same_padded(c.order_currency, c.base_currency, 3);
        base = local ? voskround(c.cost, decimals) : OpConvertUnitPrice(nullptr, c.cost, 0, 0, 1, decimals, nullptr);
        order = OpConvertUnitPrice(nullptr, base, 1, 0, 1, decimals, nullptr);
    }
    // Mind the pairing: transfer_price takes the base currency value and transfer_price_loc the
    // order currency value.
    values->transfer_price = base;
    values->transfer_price_loc = order;
}

void PcPrintHistoryError(const char *stock_key, int open_failed)
{
    KeepStatus keep;
    AppContextScope app("st", "stock_history");
    const std::string key = fieldtext::trimmed(stock_key ? stock_key : "");
    const std::string message = fmsg(open_failed ? "hist_open_error" : "hist_write_error", key.c_str(), 0);
    sysopen();
    useprint("sys_form", 0);
    printfld("sys_line", "error", message.c_str());
    endprint("sys_form");
    sysclose();
}

void PcFinishNotice(void) { fpopmsg("onfinish_mesg"); }

}  // extern "C"
