/* The documents a posting updates: the totals of each linked document added
 * up over the run's lines and written to its header once, whether a linked
 * line may be summarised, and the link block of a summary transaction. */
#ifndef NOMINAL_NLDOCLINK_H
#define NOMINAL_NLDOCLINK_H

#include "xstructs.h"

#ifdef __cplusplus
extern "C" {
#endif

struct LinkedList;

/* One document's totals: debits and credits of the base and transaction
 * amounts (credits held positive), and whether it posts to projects. */
typedef struct NlDocLinkTotals {
    char document[16];   /* 15, blank-padded: the key */
    double base_debit, base_credit, transaction_debit, transaction_credit;
    int project;
} NlDocLinkTotals;

/* Creates the list in the caller's zero-filled control block: -1, or 0. */
int NlDocLinkListCreate(struct LinkedList *list);
/* Blanks the link block of a transaction's extension. */
void NlClearDocLink(NltranX *x);
/* 1 when a line of a linked batch must not be summarised: its document
 * number is given and NLOVERSUMM is "YES", or its first project reference is
 * given and PROVERSUMM is "YES" (each with its switch in use). */
int NlOverrideSummary(int linked, const char *document, const NltranX *x);
/* 1 when the linked line updates its document: a given number, line "0001",
 * links in use; under NLMULTI "YES" always, else on ledgers "808" and "814"
 * for the types INV, CRN, CSH, REF, PMT, REC and JRN except the codes 083
 * and 145. */
int NlIsDocLinkPosting(const char *link_ledger, const char *document, const char *suffix, const char *type,
                       const char *code);
/* Adds the line to its document's totals when it updates its document: -1,
 * or 0 when the list refused it. */
int NlDocLinkAccumulate(struct LinkedList *list, const char *link_ledger, const char *document, const char *suffix,
                        const char *type, const char *code, double base, double transaction, int project);
/* Writes every document's totals: -1, or 0 when one could not be written. */
int NlDocLinkApply(struct LinkedList *list);

#ifdef __cplusplus
}
#endif
#endif
