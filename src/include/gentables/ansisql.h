/* The access functions of the wide tables: each converts between the record
 * its caller holds and the compact stored row while the database keeps
 * compact rows (Ansisql), and passes the record straight through otherwise.
 * Every function returns the status word the table layer left. */
#ifndef ANSISQL_H
#define ANSISQL_H

#include "rowlayouts.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The access functions of the nominal-ledger journal ("nljrn.m"; the
 * by-handle functions serve the journal audit table "nljaud.m" too, which has
 * the same record), of the sales cash tables ("slcash.m", refunds "slrefd.m",
 * the cash journal "sljrn.m") and of the purchase cash tables ("plcash.m",
 * "pljrn.m") are generated: rowlayouts.h. Reads by handle, index 1 or the
 * given one; with an extension part the extension files the function names
 * are selected. A write or rewrite of a cash batch's first page keeps its
 * summary row ("slcashh.m", "plcashh.m" or "pljrnh.m") only when the record
 * was stored, in the same transaction. */

/* Request 3: the sales cash journal switch (non-zero: the sales cash
 * functions that take a refund flag work on "sljrn.m"); request 4 sets it to
 * value. Every other request, and every request while DA1168 is off, answers
 * 0. Kept for the run. */
int SlcashJournalSwitch(int request, int value);

/* The summary row of a cash record's batch, kept (written or rewritten) or
 * removed on its own: 1 when done or when the record keeps none (not the
 * first page, or the company keeps no summaries), else 0 with the status
 * word of the failing call. */
int SlcashHeaderUpdate(const void *record);
int SlcashHeaderErase(const void *record);
int PlcashHeaderUpdate(const void *record);   /* "plcashh.m" for 'C' second in the key, else "pljrnh.m" */
int PlcashHeaderErase(const void *record);    /* "plcashh.m" */
int PljrnHeaderErase(const void *record);     /* "pljrnh.m" */

#ifdef __cplusplus
}
#endif

#endif
