/* A despatch-hold look-up kept open over several orders, and what a check
 * finds. The purchase order screens hold one across their lines; the sales
 * orders library opens, checks and closes it. */
#ifndef PURCHASE_DESPHOLDCONTEXT_H
#define PURCHASE_DESPHOLDCONTEXT_H

typedef struct DespHoldContext {
    int handle;
    int opened;         /* -1 open */
    int show;
    int print;
} DespHoldContext;
enum { DESP_HOLD_NONE = 0, DESP_HOLD_CUSTOMER = 1, DESP_HOLD_INVOICE = 2, DESP_HOLD_CUSTOMER_UNREAD = 3,
       DESP_HOLD_INVOICE_UNREAD = 4 };

#endif
