/* The stock-queue engine: goods into stock (new layers, or back into the
 * layers a return was issued from), the issue of a quantity from an item's
 * layers in their order of preference, and the project reservations that an
 * issue uses up or takes over. Every receipt and every issue is one
 * transaction: kept whole, or undone whole. */
#ifndef STENGINE_H
#define STENGINE_H

#include "stinspect.h"
#include "stallocent.h"
#include "stock_services.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- goods into stock ---- */

/* What goods in is given, in the order of its arguments. Text fields the
 * receipt may change (bin to conformity) are its own buffers, copied back
 * from the layer at the end. */
typedef struct StReceipt {
    char movement;               /* F G J K N P R T V */
    char module[3];              /* "po" "bm" "op" "st" "ou" ("ou" becomes "st" under organisational units) */
    int  stock_handle;           /* an open "stock.m", or -1 */
    StockRec *stock;             /* read again, updated and rewritten */
    double quantity;
    const char *date;            /* receipt date */
    const char *source;          /* for 'R' from "op": the sales order number */
    char batch[15];              /* for a batch return: the issue reference (14) */
    const char *transaction_type;
    const char *description;
    char bin[11];
    char lotno[11];
    char expiry_date[9];
    char passed_inspection[2];   /* blank: passed */
    char inspector[5];
    char inspection_date[9];
    const char *plan_code;
    StPoSamplePlan *po_plan;
    StWoSample *wo;
    char conformity[21];
    const char *best_before;
    const char *sell_by;
    const char *serial_number;
    const char *time;            /* receipt time */
    int  stock_gone;             /* out: 1 when the stock record could not be read again */
    const char *project;
    const char *new_batch;       /* a transfer's new batch (STBATCHTRN) */
    const char *context;         /* null: the module */
    int  serial_entry;           /* "aw" transfers of serial-tracked items */
    int  inspection_memo;
} StReceipt;

/* Takes the receipt into stock: the quantity received, 0 when nothing was.
 * The receipt values of the stock settings' work area (value, labour,
 * overhead, subcontract) are the receipt's on entry and what was taken in on
 * return. */
double StGoodsInCtx(StReceipt *receipt);
/* The same with the module as the caller context. */
double StGoodsIn(StReceipt *receipt);

/* Readies a new layer (its free quantity, blank extra amounts and, for a
 * receipt that is not a transfer, no held status) and decides whether and how
 * it is inspected: the batch-details form, inspection of every n-th receipt
 * or by the sample plan. Non-zero when the layer may be written. */
int  StLayerPrepare(char movement, const char *module, StockRec *stock, StqueRec *layer, const char *plan_code,
                    StPoSamplePlan *po_plan, StWoSample *wo, int inspection_memo, const char *context);
/* One layer a pallet of the receipt's pallet work table (with pallet
 * information on for the movement), each with its history row under its
 * pallet number; else the one layer and its history. The quantity written,
 * or -1 when a history row could not be written (the receipt must be undone). */
double StQueueWritePallets(const char *module, char movement, int handle, const StockRec *stock, StqueRec *layer,
                           const char *date, const char *time, int qty_decimals, const char *project,
                           const char *context, int aq_return, const char *reference, const char *transaction_type,
                           const char *description);
/* Whether a works-order receipt ('F') shows its batch details (off unless a
 * works-order program turns it on). */
void StSetWoReceiptForm(int on);
/* Less received than asked: the "receipt_reduced" pop-up list. */
void StReceiptReducedWarn(const StockRec *stock, double asked, double received);
/* The percentage a transfer in adds to its receipt value (0: none). */
void StSetTransferUplift(double percent);
/* The uplift amount of the last 'T' receipt. */
double StTransferUpliftAmount(void);
/* Asks goods in to add the values of the layers it writes or returns into
 * to its return-value accumulators; they are read by StReturnValues. */
void StAskReturnValues(int on);
const double *StReturnValues(void);

/* The receipt's share of the stock record's quantities and costs (part of
 * goods in): rounded to the quantity decimals; 1 done, 0 when the stock
 * record could not be read again (stock_gone set). */
int  StStockUpdateIn(char movement, int stock_handle, StockRec *stock, double quantity, double uninspected,
                     const char *module, int *stock_gone, const char *date, const char *context);
/* The receipt values of the work area into the stock record's costs. */
void StStockCostsIn(StockRec *stock, double quantity, char movement, const char *module, const char *context);
/* Whether a receipt sets the current costs (not 'G' from "po" valued at
 * standard with POUPDCUR). */
int  StSetsCurrentCosts(char movement, const char *module);

/* ---- batch returns into the issuing layers ---- */

/* One returnable layer (StReturnRow) and the operator's choice among them
 * (StAllocateWithRetry): sorders' stallocent.h. */

/* Returns the quantity to the layers the issue memos of reference name (for
 * 'R' every line of the order of this item): the quantity put back. */
double StBatchReturn(char movement, const char *module, const char *description, const char *time, const char *date,
                     const char *transaction_type, StqueRec *layer, StockRec *stock, int stock_handle,
                     const char *reference, const char *order_number, double quantity, int qty_decimals,
                     int *stock_gone, const char *context);
/* The returnable layers of one return, in the order they were collected
 * (the work rows the operator chooses from): defined for C++ below. */
typedef struct StReturnWork StReturnWork;
/* Adds the layers the memos of reference (14: document 10, line 4) in
 * memo_file ("bmmem.m" or "opmem.m") name for the item to work: each layer
 * once, what may go back to it the sum of its memos; adds them to *total and
 * sets *warning for a memo that asks for the operator's choice. Answers how
 * many layers were new. */
int  StBatchReturnCollect(StReturnWork *work, int memo_file, const char *reference, const char *stock_key,
                          double *total, int *warning, int qty_decimals);
/* The same over every line of the sales order of this item. */
int  StBatchReturnCollectOrder(StReturnWork *work, const char *order_number, const StockRec *stock, int memo_file,
                               double *total, int *warning, int qty_decimals);
/* Puts quantity back into the layers of work (what each may take with
 * take_all, else what the operator chose), in work order: the layers, their
 * memos, history and the stock record. Answers the quantity put back. */
double StBatchReturnApply(StReturnWork *work, int memo_file, char movement, const char *module, StockRec *stock,
                          int stock_handle, const char *description, const char *time, const char *date,
                          const char *transaction_type, const char *reference, int qty_decimals, int take_all,
                          double quantity, int *stock_gone, const char *context);
/* Lowers the memos of one layer by quantity. */
void StBatchReturnReduceMemo(int memo_handle, char movement, const char *layer_key, const char *reference,
                             double quantity, int qty_decimals);

/* ---- issue selection ---- */

/* An issue: the arguments of the issue from layers, in order. */
typedef struct StIssueRequest {
    char movement;               /* B D I J K N R S s T V W X */
    char module[3];
    int  stock_handle;
    StockRec *stock;
    double quantity;
    const char *transaction_date;
    const char *account_ref;
    const char *reference;       /* "S"/"W": order 10 + line 4 */
    const char *transaction_type;
    const char *description;     /* "T"/"N": the destination stock key (22) */
    char further_ref[11];        /* out: a layer whose lock wait was abandoned */
    const char *required_batch;
    const char *second_reference;
    const char *transaction_time;
    int  abandoned;              /* out: 0, 1 stock record gone, -16 layer, -32 allocation abandoned */
    char project[21];
    const char *context;         /* null: the module */
    const char *issue_batch;
    const char *user;            /* the issue without layers: the history's user (blank: signed-on) */
} StIssueRequest;

/* What an unattended issue ("ai") asks of the layers it may take and of
 * what the receiving half of its transfer writes. Blank or off: no demand. */
typedef struct AutoIssuePreset {
    int  preset_layer;           /* 1: issue from layer_key alone */
    char layer_key[29];
    char bin[11];                /* issuable layers must match each set field */
    char lotno[11];
    char passed_inspection[2];
    char held_flag[2];           /* 'y' held layers only; 'n' or blank unheld only */
    char status_code[11];
    char held_reason_code[11];
    int  take_uninspected;
    /* the receiving half of a transfer: each set field replaces the layer's */
    char to_bin[11];
    char to_lotno[11];
    char to_expiry_date[9];
    char to_passed_inspection[2];
    char to_inspector[5];
    char to_inspection_date[9];
    char to_conformity[21];
    char to_sell_by[9];
    char to_best_before[9];
    char to_pallet_number[21];
    char to_status_code[11];
    char to_held_reason_code[11];
    char to_held_flag[2];
    double unit_costs[4];        /* out: cost, labour, overhead, subcontract of the last layer issued */
} AutoIssuePreset;

/* The state goods out and the stock allocation keep for issues. */
typedef struct StIssueState {
    int  interaction;            /* 0 asks; 2 or more never asks */
    double last_value[4];        /* value, labour, overhead, subcontract of the last issue */
    char transfer_narrative[62];
    char audit_module[17];       /* module and order reference of reservation audit rows */
    char audit_order[17];
    int  bin_issue;              /* goods out turned bin issue on for the movement */
    AutoIssuePreset preset;
} StIssueState;
StIssueState *PcIssueState(void);

/* Issues the request from the item's layers (queue valuation): the quantity
 * issued. */
double PcIssueFromLayers(StIssueRequest *request);
/* Work of the caller done in the issue's transaction once something was
 * issued (goods out's postings): 0 undoes the issue. Null clears it. */
typedef int (*StAfterIssueFn)(double issued, void *data);
void PcSetAfterIssue(StAfterIssueFn fn, void *data);
/* A layer the operator chose, the quantity to take from it and the part of
 * it chosen from the project's reservation (0: none). */
typedef struct StChosenLayer {
    char layer_key[31];
    double quantity;
    double reserved;
} StChosenLayer;
/* Issues the chosen layers in order, each no more than its free stock, the
 * order line's allocation and the chosen reservation on it hold when read
 * under its lock; the allocation is used first, then the reservation, then
 * the free stock: the quantity issued. */
double PcIssueChosenLayers(StIssueRequest *request, const StChosenLayer *rows, int count);
/* Issues from the stock record alone. */
double PcIssueWithoutLayers(StIssueRequest *request);
/* Posts a movement's legs for the nominal ledger (direction 0 in, 1 out, 3
 * out with both legs negative); a leg that cannot be written ends the run
 * (its transaction undone). StPostMovementRows (stpost.h) answers instead. */
void StPostMovement(char movement, const char *module, const StockRec *stock, const char *reference,
                    const char *description, const char *date, int direction, StockSettings *settings,
                    const char *text_reference, double duty);
/* Goods out's bin for project issues ("" none). */
const char *StProjectIssueBin(void);
/* Issues by the company's valuation: layers under LIFO/FIFO, else the record. */
double PcIssue(StIssueRequest *request);
/* The stock record's share of an issue of q (signed = -q): 0, or -1 when the
 * record cannot be read again (abandoned = 1). */
int  PcUpdateStockForMovement(char movement, int stock_handle, StockRec *stock, const char *date, double signed_qty,
                              const char *module, int *abandoned, double uninspected, const char *project,
                              double reserved, const char *context);
/* What a layer's companion rows say of it. */
typedef struct PcLayerCompanion {
    char lotno[11];
    char pallet_number[21];
    char status_code[11];
    char stock_held_flag[2];
    char held_reason_code[11];
    char txntime[11];
} PcLayerCompanion;
/* The issue's tables, of the first stock set or, with the stock settings'
 * second-set flag, of the second: the queue (which 0, or 1 the handle of
 * keyed reads during an expiry-ordered scan), its pallet information (only
 * when wanted) and the allocations. Each answers its handle, -1 when the
 * table cannot be opened. A second-set table not made yet is made with the
 * first set's layout. */
int  PcOpenQueueTable(int which);
/* A table of the stock set in use (slot as FileHandle's), the second set's
 * made on first use. */
int  StStockSetTable(int first_file, int second_file, int slot);
int  PcOpenQueueInfoTable(int wanted);
int  PcOpenAllocTable(void);
/* -1 when the preset names a bin, lot or inspected state the layer has not. */
int  PcLayerFailsPreset(const StqueRec *layer);
/* -1 when the layer's held state or codes are not those the preset asks
 * for; a preset layer in context "ai" is taken whatever its held flag. */
int  PcLayerFailsPresetStatus(const StqueRec *layer, const char *context);
/* Fills companion from the layer's "stquea.m" and "stquet.m" rows (under
 * pallet information, held stock or receipt times); missing rows leave
 * their fields blank. */
void PcReadLayerCompanion(const char *layer_key, PcLayerCompanion *companion);
/* Reads a layer by key ('D'), the next or the previous one through handle
 * with lock (0 or 1), then its companion: 1 read, else 0 (the status word
 * kept from the read). key: in/out, FILE_KEY_LEN + 1 bytes. */
int  PcReadLayer(int handle, char *key, int lock, StqueRec *layer, PcLayerCompanion *companion);
int  PcReadNextLayer(int handle, char *key, int lock, StqueRec *layer, PcLayerCompanion *companion);
int  PcReadPrevLayer(int handle, char *key, int lock, StqueRec *layer, PcLayerCompanion *companion);
/* Under bin zones with STBINISS YES: whether the bin choice may steer
 * issues (on at start). */
void PcSetBinIssue(int flag);
/* The pop-up that less can be issued than requested (below interaction
 * level 2): 0. */
int  PcWarnIssueReduced(const StockRec *stock, double requested, double available);
/* The text reference a movement posts with: the reference for 'D', 'I' and
 * 'J'; else blank. */
const char *PcMovementTextReference(char movement, const char *reference);
/* 1 when the last read was not refused for a lock; else the question: -1
 * abandon (F1), 0 retry (F9). */
int  PcAskRetryLocked(const char *message_id, const char *key);

/* ---- project reservations at issue ---- */

double PcProjectReservedQty(const StqueRec *layer, const char *project);
int  PcProjectAuthorised(const char *project);
/* The reservation audit, the reserved total, the requirement lines and the
 * choice of another project's reservations: stock_services.h. */

/* -- the stock-queue engine's calls into stock work of later issues
 * (stqueue_pending.cpp: each ends the run naming itself) -- */

#ifdef __cplusplus
}

#include <functional>
#include <vector>
struct StReturnWork {
    std::vector<StReturnRow> rows;
};
/* Runs a movement whole: in its own transaction when the caller has none,
 * else in the caller's. A failed commit of its own (busy, a peer's
 * serialization) counts as a held row; while held is set after a failure,
 * wait_for_held waits outside the transaction and answers whether to try
 * again. True when the work was kept (in the caller's transaction: done). */
bool StRunMovement(const std::function<bool()> &work, const std::function<bool()> &wait_for_held, bool &held);

#include <string>
/* What goods in and issue selection share of a stock record and a layer. */
namespace stengine {
std::string StockKey(const StockRec &stock);   /* warehouse 2 + product 20 */
std::string LayerKey(const StqueRec &layer);   /* stock key + sequence 6 */
/* The stock key of a layer key. */
std::string LayerStockKey(const std::string &layer_key);
/* The layer as its history row shows it: under weighted-cost mode 2 at the
 * item's standard costs. */
StqueRec HistoryCosts(const StqueRec &layer, const StockRec &stock);
/* The item's own quantity decimals, else the company's. */
int  QtyDecimals(const StockRec &stock);
/* Adds q to slot n of both movement-total arrays, rounded. */
void AddMovementSlot(StockRec &stock, int n, double q, int decimals);
/* The latest issue date becomes date when that is later. */
void AdvanceIssueDate(StockRec &stock, const char *date);
}  // namespace stengine
#endif
#endif
