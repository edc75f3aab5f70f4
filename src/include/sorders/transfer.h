// Transfer orders of sales orders: the settings their runs check, the
// company-wide transfer-order number and the audit row of each status change.
#ifndef SORDERS_TRANSFER_H
#define SORDERS_TRANSFER_H

#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

struct TransferOrderRec;

/* System key STALLCORD: one to three of the letters D (date), O (order) and
 * P (priority), each once. 1 valid with the value in value_out (4 bytes),
 * else 0 after the pop-up naming the fault. */
int CheckAllocOrderKey(char *value_out);
/* -1 when STLASTTORD is set, else 0 with the pop-up "STLASTTORD_invalid". */
int CheckLastTransferNumber(void);
/* The next transfer-order number (out: 11 bytes, ten digits) that no order
 * line carries, stored back in STLASTTORD under the key's row lock. 1 given,
 * 0 not (the key held too long or not stored). */
int NextTransferNumber(char *out);
/* 1 when an order line carries the number as its transfer order (index 3 of
 * the line table), else 0. */
int TransferNumberOnLine(const char *number);
/* The next audit row ("sttoaud.m") of the transfer order: sequences 000 to
 * 999. 1 written; 0 when the trail is full (pop-up "to_audit_full", nothing
 * written) or the write failed. */
int TransferAuditWrite(const struct TransferOrderRec *order);


/* Brings the transfer orders of one sales order up to date: one per transfer
 * warehouse of its stock lines (created, or reopened as 'N'), each line linked
 * to its own, those no line refers to marked 'D', every status change with its
 * audit row. The whole order in one transaction, run again after a wait
 * outside it when another process holds one of its rows; the log lines
 * ("to_created", "to_recreated", "to_deleted") go to the run log and to log
 * (each " %s\n") only once kept. 1 kept, 0 not. */
int TransferOrderCreation(const char *order_no, int interactive, FILE *log);
/* The first transfer order of the order of the type whose warehouse is
 * warehouse (blank: any) and whose status is not in statuses (blank: any);
 * -1 found (copied to row), 0 not. */
int FindTransferOrder(char type, const char *warehouse, const char *order_no, const char *statuses,
                      struct TransferOrderRec *row);

/* Keys of transfer orders (type, warehouse 2, number 10), their audit rows
 * (and a sequence of 3), pick lists (warehouse, pick list 6), the orders of
 * a pick list (and the order 10) and a stock line (warehouse, product 20,
 * line key 14): out holds the key and its NUL. A split fills each output
 * given (a null one is skipped) with its part as the key holds it. */
char *TransferOrderKey(char *out, char type, const char *warehouse, const char *number);
void TransferOrderSplitKey(const char *key, char *type, char *warehouse, char *number);
char *TransferAuditKey(char *out, char type, const char *warehouse, const char *number, const char *sequence);
void TransferAuditSplitKey(const char *key, char *type, char *warehouse, char *number, char *sequence);
char *PickListKey(char *out, const char *warehouse, const char *pick_list);
void PickListSplitKey(const char *key, char *warehouse, char *pick_list);
char *PickBranchKey(char *out, const char *warehouse, const char *pick_list, const char *order_no);
void PickBranchSplitKey(const char *key, char *warehouse, char *pick_list, char *order_no);
char *StockLineKey(char *out, const char *warehouse, const char *product, const char *line_key);
void StockLineSplitKey(const char *key, char *warehouse, char *product, char *line_key);

#ifdef __cplusplus
}
#endif

/* ---- pick lists ---- */
#ifdef __cplusplus
extern "C" {
#endif

struct TransferPickListRec;

/* 3 when the pick list of the warehouse does not exist; 0 when it exists and
 * statuses is blank or holds its status; 2 otherwise. row (may be null)
 * takes the pick list. */
int PickListState(const char *warehouse, const char *pick_list, const char *statuses,
                  struct TransferPickListRec *row);
/* The warehouse and statuses the pick-list browse shows (blank: any). */
void PickListSetFilter(const char *warehouse, const char *statuses);
/* 1 when the row passes the browse's warehouse and statuses, else 0. */
int PickListRowFilter(const struct TransferPickListRec *row);
/* 1 when the row passes PickListRowFilter and one of its transfer orders
 * waits for its next step ('S', or 'T' unless STTOSNREQD is YES). */
int PickListTransferReady(const struct TransferPickListRec *row);
/* -1 when a confirmed line of the pick list exists, on a transfer order
 * (on_transfer non-zero) or not; else 0. */
int PickListHasConfirmedLines(const char *pick_list, int on_transfer);
/* Sets the pick list 'C' once every transfer order on it is 'C' or 'D'.
 * 1 done or not yet due, 0 the pick list missing ("pick_list_missing") or
 * not stored. */
int ConfirmPickListIfDone(const char *pick_list);
/* -1 when no stock line of the pick list is left unconfirmed off a transfer
 * order, its order rows ("oppickbr.m") then marked 'C'; else 0. */
int PickBranchDone(const char *warehouse, const char *pick_list);

/* Sort letters of a pick list: the width of a letter's value (0 for none). */
int SortFieldWidth(char letter);
/* fields: fourteen 2-character positions, for the letters 'A' to 'N'; out
 * (6 bytes) the five letters in position order. -1 valid, else 0 after the
 * pop-up, error_field the field at fault. */
int SortLettersFromEntry(const char fields[14][3], char *out, int *error_field, int sorts_allowed);
/* The positions of letters back into the fourteen fields. */
void SortLettersToEntry(char fields[14][3], const char *letters);

#ifdef __cplusplus
}
#endif
#ifdef __cplusplus
#include <functional>
#include <string>
/* One run of TransferOrderCreation: the rows another process held, the keys
 * of the transfer orders created or reopened, and the log lines shown once
 * the order is kept. The steps below answer false when the order's
 * transaction is to be rolled back (a held row noted, a write refused). */
struct TransferOrderRun;
/* The status set (for 'N' with a blank pick list) and the row written
 * (dated today, its pick list blank) or rewritten, with its audit row. */
bool SetTransferOrderStatus(TransferOrderRun &run, char status, TransferOrderRec &row);
/* A new transfer order 'N' of the type, warehouse and sales order under the
 * next transfer-order number. */
bool CreateTransferOrder(TransferOrderRun &run, char type, const char *warehouse, const char *order_no,
                         TransferOrderRec &row);
/* Every line of the order off its transfer order. */
bool ClearLineTransferLinks(TransferOrderRun &run, const char *order_no);
/* The line (its 14-character key) on the transfer order; a missing line is
 * left alone. */
bool LinkLineToTransferOrder(TransferOrderRun &run, const TransferOrderRec &to, const char *line_key);
/* The order's transfer orders that no line carries marked 'D' ("to_deleted");
 * those carried but not created or reopened in this run logged
 * "to_recreated". */
bool TidyTransferOrders(TransferOrderRun &run, const char *order_no);
/* Kind 1 "to_recreated", 2 "to_created", 3 "to_deleted", else "to_unknown":
 * kept for the log; kinds 1 and 2 list the transfer order for the run. */
void TransferOrderLog(TransferOrderRun &run, int kind, const TransferOrderRec &row);
/* A counter held in a system key: its row read with lock in a discrete
 * transaction, step given the stored value (trailing blanks removed) to make
 * the next (false: none), stored and put in given. False when the key was
 * held too long, missing, not stepped or not stored. */
bool StepSysKeyCounter(const char *name, const std::function<bool(const std::string &, std::string &)> &step,
                       std::string &given);
#endif
#endif
