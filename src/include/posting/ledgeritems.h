/* The ledger item tables shared by the postings and the ledger screens: one
 * handle each of "slitem.m", "plitem.m" and "oplist.m", reads of the sales
 * items, the item-choice browse, the purchase cash-entry key and the walk
 * over one cash batch. */
#ifndef POSTING_LEDGERITEMS_H
#define POSTING_LEDGERITEMS_H

#include "plrecs.h"
#include "pricesrecs.h"
#include "slrecs.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Operations of the shared handles. */
enum { ITEMS_OPEN = 1, ITEMS_CLOSE = 2, ITEMS_ADOPT = 4 };

/* ITEMS_OPEN opens the table in its module's directory with open mode value
 * and keeps the handle; ITEMS_CLOSE closes it (-1 after); ITEMS_ADOPT keeps
 * value, a caller's own open, as the handle; anything else answers it. */
int SlItemHandle(int operation, int value);
int PlItemHandle(int operation, int value);
int OpListHandle(int operation, int value);

/* Reads of the shared "slitem.m" handle: 1 read, 0 not (status word). */
int SlItemRead(char *key, int index, int lock, SlitemRec *row);
/* The row after row's key on index 1; at the end (ENDFILE) the table is put
 * back on its start and the status word keeps ENDFILE, so the next call
 * reads the first row. */
int SlItemReadNext(int lock, SlitemRec *row);
int SlItemPosition(char *key, int index);
int OpListRead(char *key, int index, int lock, OplistRow *row);

/* 1 when the item is open (status 'O'). */
int IsOpenItem(const SlitemRec *item);

/* The operator chooses an open item of "slitem.m" (handle) from customer and
 * reference; with a customer given only that customer's items are offered.
 * 1 chosen (F9: customer, 9 bytes, and reference, 11, take the item's
 * key), else 0 and both are left alone. */
int ChooseSalesItem(int handle, char *reference, char *customer);

/* A purchase cash entry's key: batch 6, supplier 8, reference 10, "/" and a
 * three-digit page. */
typedef struct PlcashKeyParts {
    char batch[7];
    char supplier[9];
    char reference[11];
    int page;
} PlcashKeyParts;
void PlcashKeySplit(const char *key, PlcashKeyParts *parts);

/* Positions on key's row in "plcash.m" (slot) and remembers its batch, the
 * lock of the later reads and the slot: -1. */
int PlcashBatchStart(const char *key, int lock, int slot);
/* The next row: 1 while it belongs to the remembered batch, else 0. */
int PlcashBatchNext(PlcashRec *row);

#ifdef __cplusplus
}
#endif
#endif
