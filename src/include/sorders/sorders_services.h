/* Services of the sorders library: what the libraries below it call.
 * The sales-order audit and despatch hold.
 * A library below this one calls it only through this header; the rest of
 * the library is in its own headers, which include this one. */
#ifndef SORDERS_SERVICES_H
#define SORDERS_SERVICES_H

#include "linkedlist.h"
#include "recnames.h"

#include "despholdcontext.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- sales orders (sorders.h) ---- */
/* Sales-order audit of the header's EC extension row (mark '%'). */
void OpAuditSaveImage(int slot, char mark, const void *row);
void OpAuditCreate(char mark, const void *row);
void OpAuditAmend(int slot, char mark, const void *row);
void OpAuditDelete(int slot, char mark);

/* -- despatch hold of a sales order's customer and of the customer it is
 * invoiced through. Open a context (-1, or 0 when the customer table cannot
 * be opened; without the sales ledger it stays closed and every check
 * answers 0), check orders, close it. show pops findings up, print puts
 * them on the print form "despatch_held_error". sysdir: an open
 * "sysdir.m" handle, or -1 to have one opened for the look-up. */

int  DespHoldOpen(DespHoldContext *context, int show, int print, int sysdir);
/* One of DESP_HOLD_*; clear empties the customers kept from the last checks. */
int  DespHoldCheck(const char *order_no, const char *customer, DespHoldContext *context, int clear);
void DespHoldClose(DespHoldContext *context);

#ifdef __cplusplus
}
#endif
#endif
