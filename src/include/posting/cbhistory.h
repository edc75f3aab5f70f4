/* The history of a cash-book transaction ("cbtranh.m"), kept while CBTRHIST
 * is "YES": the row under the bank, the year and month of the transaction's
 * period and the next free five-character history sequence. */
#ifndef POSTING_CBHISTORY_H
#define POSTING_CBHISTORY_H

#include "cbrecs.h"
#include "posting_services.h"
#include "xstructs.h"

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
 * entry or a cheque leaves beside its history (posting_pending.cpp). */
void CbHistoryFollowUpRows(const CbtranhRec *history, const char *batch, const char *batch_reference,
                           char letter);

#ifdef __cplusplus
}
#endif
#endif
