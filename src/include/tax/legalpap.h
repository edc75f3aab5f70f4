/* Companion records of statutory fiscal documents ("legal paper"): one
 * table per record kind 1..17, read, written, deleted and unlocked by kind.
 * Every operation answers -1 when the status word is exactly 0 afterwards,
 * else 0; with fiscal documents off (system key LEGALPAPER) each does
 * nothing, answers 0 and leaves the status word as it found it.
 * Selector: 0 uses slot 1 of the kind's table, 1 slot 2, 2 slot 0; any
 * other number is the slot itself. */
#ifndef LEGALPAP_H
#define LEGALPAP_H

#include "vatrecs.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    LP_CUSTOMER = 1,        /* "slcustl.m" */
    LP_TAX_OPERATION = 2,   /* "cetaxop.m" */
    LP_OP_SERVICE = 3,      /* "opservl.m" */
    LP_STOCK = 4,           /* "stockl.m" */
    LP_SO_HEADER = 5,       /* "soheadl.m" */
    LP_SO_LINE = 6,         /* "sodetl.m" */
    LP_STATE = 7,           /* "cestate.m" */
    LP_OP_HEADER = 8,       /* "opheadl.m" */
    LP_OP_LINE = 9,         /* "opdetl.m" */
    LP_SUPPLIER = 10,       /* "plsuppl.m" */
    LP_OPERATION_CODE = 11, /* "ceopcod.m" */
    LP_PO_SERVICE = 12,     /* "poservl.m" */
    LP_PO_HEADER = 13,      /* "poheadl.m" */
    LP_PO_LINE = 14,        /* "podetl.m" */
    LP_PO_INV_HEADER = 15,  /* "poinvhl.m" */
    LP_PO_INV_LINE = 16,    /* "poinvdl.m" */
    LP_PO_NL_CODE = 17      /* "ponlcol.m" */
};

enum { LP_INSERT = 4, LP_REPLACE = 5 };

/* Table number, record length and key width of a kind; 0 for a bad kind. */
int LpKindTable(int kind);
int LpKindLength(int kind);
int LpKindKeyWidth(int kind);

/* mode 1 by key, 2 next, 3 previous; lock 1 locks the record read. */
int LpReadRec(int mode, int selector, char *key, int lock, void *record, int kind);
/* op 4 inserts (locked), op 5 replaces the stored record of the buffer's
 * leading key. */
int LpWriteRec(int op, int selector, void *record, int kind);
/* Erases the record of the key; a blank key is refused. */
int LpDeleteRec(int selector, const char *key, int kind);
int LpUnlockRec(int selector, int kind);

#ifdef __cplusplus
}
#endif
#endif
