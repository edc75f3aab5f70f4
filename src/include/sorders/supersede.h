/* Superseded stock items on order lines: the chain of replacements followed
 * from the line's item, each checked (missing, held, obsolete, bundle, the
 * customer's warehouses, not stocked) and accepted by the operator or by
 * itself, the line rewritten with the item finally reached. */
#ifndef SORDERS_SUPERSEDE_H
#define SORDERS_SUPERSEDE_H

#include "oprecs.h"
#include "strecs.h"
#include "xstructs.h"

#ifdef __cplusplus
extern "C" {
#endif

#define OP_SUPER_MESSAGE 132   /* one message of a collecting caller, with its NUL */

typedef struct OpSupersedeCall {
    StockRec *stock;              /* the line's item, updated with the item reached */
    StockX *stock_ext;
    const OpheadRec *header;
    OpdetRec *line;               /* updated: item kind, warehouse and product */
    char *stock_key_out;          /* 23 bytes: warehouse + product reached */
    int stock_handle;             /* the caller's "stock.m" handle, or -1 */
    int screen_row;
    int bundle;
    int interactive;
    int options;                  /* 0x800 or 8: no checks (outside mode "EI") */
    const char *screen_array;     /* the order lines' screen array */
    int product_only;             /* update only the "product" column */
    const char *warehouse_text;
    int start_guard;
    int *message_count;           /* messages that count against the line */
    int *limit_count;             /* lines stopped at the replacement limit */
    char *limit_message;          /* OP_SUPER_MESSAGE bytes */
    char (*messages)[OP_SUPER_MESSAGE];   /* mode "EI": filled from the first empty entry */
    int message_room;             /* entries the array holds */
    int deduct_committed;
    int decimals;
    const char *inspection;
    const char *mode;             /* "EI" collects messages, "AT" the customer's warehouses, else interactive */
} OpSupersedeCall;

/* -1, or 0 when a line in mode "EI" was stopped at the replacement limit.
 * A chain that comes back to an item already passed stops there. */
int OpResolveSupersession(OpSupersedeCall *call);

#ifdef __cplusplus
}
#endif
#endif
