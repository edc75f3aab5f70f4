/* Picking by pick list: the per-run work tables of the pick-list runs, the
 * gathering of a pick list's or a transfer order's lines into them, the
 * pick-list browse, the allocation and confirmation of picked lines, and
 * the pick and despatch exception reports.
 *
 * Confirmation keeps each order or transfer order whole: its lines, their
 * allocation rows, stock and customer rows, comment lines and audit in one
 * transaction; a row another process holds rolls it back and is waited for
 * outside it. Lines already confirmed are passed over, so a run stopped part
 * way is run again as it stands. */
#ifndef SORDERS_PICKING_H
#define SORDERS_PICKING_H

#include "oprecs.h"
#include "picklistrecs.h"
#include "slrecs.h"
#include "strecs.h"
#include "vatrecs.h"
#include "xstructs.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- work tables ("%stoall%d.t", "%stost%d.t", "%stopk%d.t",
 * "%stoce%d.t" in the work directory) ---- */
enum { PICK_WORK_CURRENT = 0, PICK_WORK_DROP = 2, PICK_WORK_CREATE = 4 };
/* The table's handle: the current one, created and opened anew
 * (PICK_WORK_CREATE), or closed and dropped (PICK_WORK_DROP, -1). */
int AllocOrderTable(int type);
int SortGroupTable(int type);
int PickDetailTable(int type);
int ConfirmExceptionTable(int type);

/* One row of the allocation-order table: the STALLCORD values of the
 * priority, order number and date ("dd/mm/yy") and the order or transfer
 * order number. 1 written, 0 not. */
int AllocOrderAdd(const char *number, const char *priority, const char *order_no, const char *date);

/* The five sort values of the letters (each as wide as its letter), the
 * warehouse and the product: out at least 83 bytes. */
char *SortGroupKey(char *out, const char *const values[5], const char *warehouse, const char *product,
                   const char *letters);
/* The sort group key, the STALLCORD values of priority, order and the date
 * (its day number) at widths 8, 10 and 1 for D, O, P, and the line key:
 * out at least 116 bytes. */
char *PickDetailKey(char *out, const char *const values[5], const char *warehouse, const char *product,
                    const char *priority, const char *order_no, const char *date, const char *line_key,
                    const char *letters);
/* The value of a sort letter for a line of an order of a customer, bin
 * (may be null) giving the bin letters J to M: each value as wide as its
 * letter. */
void SortFieldValues(const char *letters, const SlcustX *customer, const OpheadRec *header, const OpdetRec *line,
                     const StkbinRec *bin, char values[5][21]);
/* The value of the index-th (0 to 4) sort letter, as wide as its letter, in
 * one static buffer (blank for no letter). */
const char *SortFieldValue(int index, const char *letters, const SlcustX *customer, const OpheadRec *header,
                           const OpdetRec *line, const StkbinRec *bin);
/* The caption of each of the five sort letters (the message of its caption
 * id; blank for no letter), each in a slot of 79 bytes. */
void SortFieldCaptions(char out[5][79], const char *letters);

/* ---- gathering a pick list's lines (work tables above) ---- */
/* -1 when the customer and the order lie in the pick list's ranges, else 0. */
int OrderMatchesPickList(const TransferPickListRec *pick_list, const SlcustX *customer, const OpheadRec *header);
/* -1 when the bin lies in the options' ranges, else 0. */
int BinMatchesRanges(const PickOptions *options, const StkbinRec *bin);
/* True when a sort letter is a bin letter (J to M) or a bin range is set. */
int NeedsBinBreakdown(const char *letters, const PickOptions *options);
/* 0 when a picking-detail row with the key and bin exists, else -1. */
int PickDetailIsNew(const PickDetailRow *row, const char *bin);
/* Adds one line to the sort-group and picking-detail tables. */
void AddLineToPickWork(const OpdetRec *line, const SlcustX *customer, const OpheadRec *header, const char *letters,
                       const PickOptions *options, int flag);
/* The lines of the transfer order (its 13-character key), matched against
 * the pick list when one is given: the number added. */
int CollectTransferOrderLines(const char *transfer_key, const char *letters, const TransferPickListRec *pick_list,
                              const PickOptions *options, int flag);
/* The lines of the pick list's orders that are on no transfer order: the
 * number added; -1 when the pick list is empty and done ("empty_plist"). */
int CollectPickListLines(const TransferPickListRec *pick_list, int with_confirmed);

/* The pick-list browse over "sttopl.m" of the warehouse and statuses: 1
 * chosen (pick_list and row set), 0 not. filter: which rows show (null:
 * PickListRowFilter). */
typedef int (*PickListFilterFn)(const TransferPickListRec *row);
int PickListBrowse(const char *warehouse, const char *statuses, char *pick_list, TransferPickListRec *row,
                   PickListFilterFn filter);

/* ---- allocation and confirmation by pick list ---- */
/* Every order (sales_mode set) or transfer order of the allocation-order
 * table: 1 when each was done without a failure, else 0. */
int AllocateByAllocOrder(const char *warehouse, int pick_list_given, const TransferPickListRec *pick_list,
                         const ConfirmDetails *details, int sales_mode);
/* The lines of one transfer order (its row), or of one order that are on no
 * transfer order: 1 or 0; *reduced set -1 when a line was cut down. */
int AllocateTransferOrder(const TransferOrderRec *transfer, int pick_list_given, int *reduced,
                          const TransferPickListRec *pick_list, const ConfirmDetails *details);
int AllocateSalesOrder(const OpheadRec *header, int *reduced, const TransferPickListRec *pick_list,
                       const ConfirmDetails *details);
/* The quantity of the allocation rows of the reference ("S" + line key). */
double AllocatedQuantity(const char *order_ref);

/* The line set to the confirmed quantity (its allocated and selling
 * quantities; with flag 'D' its order quantity, value and tax in the
 * currency too, else the rest left on back order) and rewritten with its
 * extension columns; a failed rewrite leaves the status word negative. */
void ReduceLineQuantity(const OpheadlRec *order_fiscal, OpdetRec *line, OpdetX *x, OpdetlRec *line_fiscal,
                        double quantity, char flag, const char *currency);

/* ---- pick and despatch exception reports ---- */
enum { EXC_ADD = 0, EXC_RESTART = 1, EXC_NEXT = 2, EXC_EXISTS = 3, EXC_DESTROY = 4 };
int OpExceptionList(int operation, int type, const OpheadRec *header, const OpdetRec *line, PickExceptionRec *out);
int OpDespatchOrderList(int operation, char *order_no);
int OpListedOrderList(int operation, const OpheadRec *header, ListedOrderRec *out);
int OpTransferOrderList(int operation, const TransferOrderRec *row, TransferListRec *out);
/* Fills the record of the exception of the type for the line. */
void OpFillExceptionRec(PickExceptionRec *out, int type, const OpheadRec *header, const OpdetRec *line);
void OpCollectPickExceptions(const OpheadRec *header);
int OpCheckDespatchExceptions(const OpheadRec *header);
/* The report of the listed exceptions (pick non-zero: the pick report):
 * its spool id, or -1 when it could not be written whole. */
int OpPrintExceptionReport(int pick);
/* One order despatched without exception, or (header null) the report
 * closed: its spool id then, 0 before, -1 when not written whole. */
int OpPrintDespatchSuccess(const OpheadRec *header, const SlcustRec *customer);
/* The despatch run over the despatch order list. */
void OpDespatchRun(void);

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
#include <string>
/* One document (an order or a transfer order) of a confirmation run: the
 * rows another process held, the failure, and the notices, log lines and
 * exception rows shown only once the document is kept. */
struct PickConfirmDoc;
/* A line done, failed (the document goes on without it), or to be tried
 * again after a wait outside the document's transaction. */
enum class PickStep { done, failed, retry };
/* One picked line allocated and, with confirm, confirmed: cut down to the
 * picked quantity when less was picked, the customer's order total lowered
 * under its order-cut flag 'D', the comment line and exception row then
 * added. customer and customer_x take the customer as rewritten. */
PickStep AllocateOrderLine(PickConfirmDoc &doc, OpdetRec &line, OpdetX &x, OpdetlRec &line_fiscal,
                           const OpheadRec &header, OpheadlRec &order_fiscal, SlcustRec &customer,
                           SlcustX &customer_x, const ConfirmDetails *details, bool confirm);
/* The comment line after the order's last that says the line's quantity was
 * cut (flag 'D': the order quantity, else the allocation); false when it
 * was not written (the document is tried again) or no line number is left. */
bool AddQuantityReducedComment(PickConfirmDoc &doc, const OpdetRec &line, char flag, const std::string &old_qty,
                               const std::string &new_qty, const StockRec &stock);
/* The line's confirmation-exception row, written to its work table once the
 * document is kept. */
void WriteConfirmException(PickConfirmDoc &doc, const OpheadRec &header, const OpdetRec &line,
                           const SlcustRec &customer, const SlcustX &customer_x, const StockRec &stock, int decimals);
#endif
#endif
