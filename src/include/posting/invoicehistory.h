/* The history copy of an invoice's header ("slinvh.m", "plinvh.m"), kept
 * when the invoice is posted, keyed by the invoice (batch, account and
 * reference). */
#ifndef POSTING_INVOICEHISTORY_H
#define POSTING_INVOICEHISTORY_H

#include "plrecs.h"
#include "slrecs.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Modes of the update. */
enum { INVOICE_HISTORY_WRITE = 0, INVOICE_HISTORY_ERASE = 1 };

/* Reads the page's history row with lock (slot 2). Missing under
 * INVOICE_HISTORY_WRITE: built from the page and written; any other failure,
 * or missing under another mode: nothing. Found under INVOICE_HISTORY_ERASE:
 * erased; found under any other mode: rebuilt from the page and rewritten.
 * Answers the status word. */
int SlInvoiceHistoryUpdate(const SlinvRec *page, int mode);
int PlInvoiceHistoryUpdate(const PlinvRec *page, int mode);

#ifdef __cplusplus
}
#endif
#endif
