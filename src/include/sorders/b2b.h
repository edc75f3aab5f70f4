/* The back-to-back type of a sales order: its classes, a change of the
 * header's type checked while the order is entered, and an accepted change
 * carried into the order's stock and bundle lines. */
#ifndef SORDERS_B2B_H
#define SORDERS_B2B_H

#include "oprecs.h"

#ifdef __cplusplus
extern "C" {
#endif

/* -1 for the back-to-back types c, w, p, l (either case), else 0. */
int OpIsB2bType(const char *type);
/* 1 for the partial types w, p, l (either case), else 0. */
int OpIsPartialB2bType(const char *type);
/* -1 when the order has a stock ('P') or bundle ('B', 'b') line, else 0. */
int OpOrderHasStockLines(const OpheadRec *header, int opdet_handle);
/* Every stock and bundle line of the order takes the type's first letter
 * and, for type "C", its stock record's supplier (else blanks): 0, or -1
 * when a line could not be rewritten (nothing kept). */
int OpSetLinesB2bType(const OpheadRec *header, const char *type, int opdet_handle);
/* The type just entered in the header, checked: -1 accepted (and, amending,
 * carried into the lines), 0 refused after "disallow_partial_b2b" or
 * "cant_change_partial" (the previous type put back). */
int OpCheckB2bTypeChange(OpheadRec *header, int flag_a, int flag_b, int amend, int opdet_handle,
                         const char *previous);

#ifdef __cplusplus
}
#endif
#endif
