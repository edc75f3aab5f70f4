/* The history of a cash-book transaction ("cbtranh.m"), kept while CBTRHIST
 * is "YES": the row under the bank, the year and month of the transaction's
 * period and the next free five-character history sequence. */
#ifndef POSTING_CBHISTORY_H
#define POSTING_CBHISTORY_H

#include "cbrecs.h"
#include "posting_services.h"
#include "xstructs.h"

struct LinkedList;

#ifdef __cplusplus
extern "C" {
#endif

enum { CB_SEQUENCE_SIZE = 6 };

/* Writes the history of a transaction with the caller's batch, batch
 * reference, payment letter and line code: 1 with its sequence (first the
 * transaction's own, else the one after the highest of its bank and month);
 * 0 when the month's sequences are exhausted ("cb_history_full"); -1 when
 * the row could not be written (status word), sequence then empty. */
int CbHistoryPostLine(const CbtranRec *transaction, const CbtranX *extension, const char *batch,
                      const char *batch_reference, char letter, const char *line_code, char *sequence);

/* The sequence after text (CB_SEQUENCE_SIZE bytes): 1 to 99999 ("%5d"), then
 * A0000 to Z9999, a0000 to z9999. -1 advanced; 0 exhausted, text emptied. */
int NextHistorySequence(char *text);

/* A message of the cash-book posting: a pop-up for an operator, a log line
 * when nobody is there to answer one. */
void CbNotice(const char *id, const char *argument);

/* The history entry letter of a transaction type and payment letter. */
char CbHistoryEntryLetter(const char *type, char letter);

/* The distribution and cheque-register rows a transfer, a cash-book batch
 * entry or a cheque leaves beside its history row: 1 done (a missing
 * transfer distribution or batch entry only told, "dist_missing" and
 * "system_error"; a cheque already in the register kept), 0 when a row could
 * not be stored (status word). */
int CbHistoryFollowUpRows(const CbtranhRec *history, const char *batch, const char *batch_reference, char letter);

/* The transfer distributions the program entering transfers keeps
 * (CbTransferDistRec, found by its first character, the transfer's letter):
 * 1 create it again, 2 destroy it, 3 the list, created when it is not. */
struct LinkedList *CbTransferDistList(int operation);

/* The distribution work table "cbx<n>t" of the work directory (CbDistWorkRec,
 * keyed by CbDistWorkKeyBuild): 1 a new one, open; 3 the open one, made
 * first when none is; 2 closed and dropped (-1). -1 when it cannot be made
 * and for any other operation. */
int CbDistWorkTable(int operation);

#ifdef __cplusplus
}
#endif
#endif
