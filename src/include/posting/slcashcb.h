/* The cash-book transfer line of the sales-ledger cash and refund posting:
 * 205 columns and a newline, the single line of a batch posted to the cash
 * book as one amount, or the line of one cash or refund transaction. */
#ifndef POSTING_SLCASHCB_H
#define POSTING_SLCASHCB_H

#include <stdio.h>

#include "currency_services.h"
#include "posting_services.h"
#include "slcashpgrecs.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { SLCASH_CB_LINE_WIDTH = 205, SLCASH_CB_EMU_LINE_WIDTH = 33 };

/* What one line is made of; texts may be null (blank). */
typedef struct SlCashCbCall {
    const SlcashRec *row;          /* the transaction's row (transaction mode) */
    const char *bank_key, *year, *period, *batch, *date, *group, *reference, *account;
    const char *kind;              /* "R" refunds, else receipts */
    double total_home, total_tran; /* batch mode */
    int decimals;                  /* home decimals without a conversion record */
    int batch_flag;                /* the cash book takes the batch as one amount */
    const SlcashX *ext;            /* or null */
    const CurrConversion *conversion;
    const char *document;          /* NL document number */
    /* Customers in their own currencies (transaction mode): the line carries
     * the extension's amount in its euro currency and is followed by the
     * currency line of what the bank took, in the bank's currency. */
    int euro;
} SlCashCbCall;

/* The first line of a transfer file whose lines carry currency lines. */
#define SLCASH_CB_EMU_HEADER " EMUHEADER\n"

/* The line into out (at least SLCASH_CB_LINE_WIDTH + 2 bytes, and room for
 * the currency line SLCASH_CB_EMU_LINE_WIDTH + 1 more when euro): 1 made, 0
 * nothing to write (a transaction of zero amount), -1 refused: an amount
 * does not fit its 20 columns (the run log names it). */
int SlCashCbLineText(const SlCashCbCall *call, char *out, size_t size);

/* Writes the line into the open transfer file: 1 written or nothing to
 * write, 0 refused or not written (the file could not take it: the caller's
 * run is to fail rather than post a cash book that misses the line). */
int SlCashWriteCbLine(const SlCashCbCall *call, FILE *file);

#ifdef __cplusplus
}
#endif
#endif
