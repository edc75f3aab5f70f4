/* Cancelling a purchase-order line: the line keeps its key, product and
 * texts but loses every quantity, amount and price, and everything that hangs
 * on it (history, back-to-back links, cross-references, EC row, MRP text,
 * nominal codes, price row and commitments) is removed. */
#ifndef PCPOCANCEL_H
#define PCPOCANCEL_H

#include "porecs.h"

#ifdef __cplusplus
extern "C" {
#endif

#define PODETC_FILE 739   /* podetc.m: price rows of order lines */

/* Clears the caller's line (type "D") and removes its companions. The line
 * itself is not rewritten: that is the caller's. 0 done, -1 when a companion
 * could not be removed (status word says why; the caller's transaction
 * undoes the rest). unused is kept for the callers' sake. */
int  PoCancelLine(int unused, PodetRec *line);

/* Only the line fields: what PoCancelLine does to the record itself. */
void PoClearCancelledLine(PodetRec *line);

#ifdef __cplusplus
}
#endif
#endif
