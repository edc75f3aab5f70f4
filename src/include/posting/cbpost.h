/* The cash-book batch posting: each line of a transfer file written as a
 * transaction of its bank account, with the bank's balance and period
 * totals and the transaction's history, the whole file in one transaction.
 * Lines the cash book cannot take are kept in a reject file beside it. */
#ifndef POSTING_CBPOST_H
#define POSTING_CBPOST_H

#include <stddef.h>

#include "cbrecs.h"
#include "posting_services.h"
#include "xstructs.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Posts a cash-book transfer file into the cash book and deletes it: 0 when
 * every line was posted; -1 when the file or the bank table could not be
 * opened, the run failed (nothing posted, the file kept), or some lines were
 * refused (those lines are left in the reject file CbRejectFileName names). */
int CbBatchPosting(const char *file_name);

/* The longest transfer-file name the posting takes. */
enum { CB_FILE_NAME_MAX = 49 };

/* The five-character transaction sequence of a bank's counter: "%5d" to
 * 99999, a letter and four digits to 619999, two letters and three digits
 * to 3323999 (letters A-Z then a-z); empty above (or below 0). */
void EncodeTransactionSequence(long number, char *text);

/* 'F' a line after the cash book's year or, in its year, after its period;
 * 'P' a line before its year; 'C' otherwise. Years of four digits. */
char CbPeriodFlag(int line_year, int line_period, int cash_book_year, int cash_book_period);

/* The reject file of a transfer file (its mapped name and ".rej"). */
void CbRejectFileName(const char *file_name, char *out, size_t size);

/* User, entry date and entry time of a transaction. */
void SetTransactionEntryStamp(CbtranRec *transaction);

/* Links a transaction (key "%16.16s/%-5.5s") to its nominal-ledger
 * document of the working company: the first free of the header's two
 * cash-book links (the second for a "TFR" transaction only) takes its
 * sequence and, when it has a history reference, its period and history
 * reference. 1 linked, or nothing to link (a blank number, no header, no
 * free link); 0 when the header could not be read or rewritten, the status
 * word saying why (LOCKED: held elsewhere, not waited for inside a
 * transaction). */
int CbDocumentLink(const char *document, const CbtranRec *transaction);

#ifdef __cplusplus
}
#endif
#endif
