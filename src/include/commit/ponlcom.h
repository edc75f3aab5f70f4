/* Purchase commitments, projects and the resource ledger: the calls the
 * purchase and nominal code routines make while projects are in use. */
#ifndef PONLCOM_H
#define PONLCOM_H

#include "commit_services.h"

#include "recnames.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Commitment mode from POCOMMST: 4 "NLCODE", 5 "FINAL", 6 "PORDER"; 0 when
 * off or when the nominal ledger is not installed. */
int  PoCommitmentMode(void);

/* PoCommitmentMode (commit_services.h) from POCOMMST alone: 4, 5, else 0
 * ("PORDER" included). */
int  PoCommitmentStatusMode(void);
/* 1 when a change between the two status digits enters or leaves the
 * commitment range, else 0. */
int  PoStatusCrossesCommitment(char status_a, char status_b);
int  IsPoCommitmentByHeaderPeriod(void);
int  IsPoCommReoOn(void);
/* Start date ("dd/mm/yy", 12 bytes) of a "YYPP" period: 1 found, 0 not. */
int  PrPeriodStartDate(const char *period, char *date);
int  PrDateDiff(const char *date_a, const char *date_b);
/* Forget the kept status mode (test harnesses). */
void ResetCommitmentModeCache(void);

/* An entry of the gross history (read again with lock) rewritten under a
 * key of no document, "%-16.16s5%-20.20s%-6.6s" of its nominal code, twenty
 * blanks and its sequence (the next free one of the code when another
 * document's entry holds that key); outstanding = amount, document keys,
 * description, reference and closed flag emptied. 0 done, -1 failed. */
int NlcohisDetachEntry(int gross_handle, const NlcohisRec *entry);
/* The outstanding amounts of the record given to the first vote-ledger
 * entry of its mapped nominal code and document: 0 done, -1 failed. */
int NlcohisMirrorFirstToVl(const NlcohisRec *record, int vl_handle);

#ifdef __cplusplus
}
#endif
#endif
