/* The VAT register lines of a sales-ledger cash or refund allocation (VAT
 * protocols, DA0370): the share of an allocated item's pending VAT that the
 * slot pays moves into the normal register under protocol numbers of its
 * own, and the VAT moved becomes a pair of nominal lines (VAT account and
 * pending account) in the run's VAT-protocol list. */
#ifndef POSTING_SLCASHVATREG_H
#define POSTING_SLCASHVATREG_H

#include "posting_services.h"
#include "slrecs.h"
#include "vatanalysis.h"
#include "xstructs.h"

struct LinkedList;

#ifdef __cplusplus
extern "C" {
#endif

/* The VAT protocol settings a run reads once. */
typedef struct SlCashVatParams {
    char mode[5];       /* VATREGPART: "ALL", "PART", "END", else "NONE" */
    char round[12];     /* CEVATROUND: "BASE", "TRANSACTION", else "NONE" */
    int date_order;     /* VATPROTSEQ "YES" */
    char pending[33];   /* CEPENDVAT as it is */
} SlCashVatParams;
void SlCashVatParamsRead(SlCashVatParams *params);

/* One slot of a transaction. */
typedef struct SlCashVatSlot {
    const SlcashRec *row;        /* the transaction's first page */
    const SlitemRec *item;       /* the allocated item, before the allocation */
    const SlitemX *item_ext;
    const char *document;        /* the slot's item reference */
    double amount;               /* the slot's amount */
    int refund;
    int base_decimals, tran_decimals;
    const char *posting_reference;   /* of the nominal lines (10) */
    const char *account_code;        /* of the nominal lines: blank by batch */
    /* A journal's own (each null or 0: a cash row's): the protocol date,
     * the payment reference of the register lines, the register mode; an
     * allocation moves the VAT back to the pending lines (a journal
     * re-posted over a bill); the nominal lines' rate and analysis texts. */
    const char *protocol_date;
    const char *payment_ref;
    const char *mode;
    int allocation;
    double rate;
    VatAnalysisCodes codes;
} SlCashVatSlot;

/* A protocol error of a move (1 no number, 2 a code of another ledger, 3 no
 * pending account) printed on the run's log form with the customer,
 * transaction and item: type 1 counts an error, sets *failure to -1 and
 * answers 0 (the transaction is not posted); any other answers 1. */
int SlCashVatProtocolError(int type, int *errors, int *failure, const char *account, const char *reference,
                           const char *item);

/* The slot's VAT register lines (a journal's too): -1 done or nothing to do (not an item whose VAT
 * waits in a pending register, VAT type "P"), else the answer of SlCashVatProtocolError. *status gets the
 * move's result code; a register row or counter another process holds
 * answers 0 with *status -1 and the status word LOCKED, for the caller to
 * roll back and try again later. */
int SlCashVatRegisterLines(const SlCashVatSlot *slot, const SlCashVatParams *params, int *status, int *errors,
                           int *failure, struct LinkedList *transfers);

#ifdef __cplusplus
}
#endif
#endif
