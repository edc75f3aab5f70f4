/* Purchase commitments, projects and the resource ledger: the calls the
 * purchase and nominal code routines make while projects are in use. */
#ifndef PONLCOM_H
#define PONLCOM_H

#include "recnames.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 1 to 5 (the integration group that gave the code) when the project and
 * expense/revenue code may take a posting in the "YYPP" period, with the
 * posting code (17 bytes) mapped from them; 0 when no group gave a code; a
 * negative code otherwise. The findings go to the log and/or a pop-up as the
 * flags ask (prvalid.h); date ("dd/mm/yy" or null) chooses the project status. */
int PrValidateProjectExpense(const char *project, const char *exprev, char *posting_code_out,
                             int log, int popup, const char *period, const char *date);
/* The purchase posting period "ppyy"-style text of the purchase keys. */
void PrPostingPeriod(const struct PoReqKeys *po_req_keys, char *period_out);
/* The commitment period of an order ('O', the header's number) or a
 * requisition ('R', its number first) where commitments go by the header's
 * period and the header has one; else period_io is left as it is. */
void PoCommitmentPeriod(char type, PoheadRec *order_header, void *requisition, char *period_io);

/* Commitment mode from POCOMMST: 4 "NLCODE", 5 "FINAL", 6 "PORDER"; 0 when
 * off or when the nominal ledger is not installed. */
int  PoCommitmentMode(void);
/* The same from POCOMMST alone: 4, 5, else 0 ("PORDER" included). */
int  PoCommitmentStatusMode(void);
/* 1 when a change between the two status digits enters or leaves the
 * commitment range, else 0. */
int  PoStatusCrossesCommitment(char status_a, char status_b);
int  IsPoCommitmentByHeaderPeriod(void);
int  IsPoCommReoOn(void);
/* Start date ("dd/mm/yy", 12 bytes) of a "YYPP" period: 1 found, 0 not. */
int  PrPeriodStartDate(const char *period, char *date);
int  PrDateDiff(const char *date_a, const char *date_b);
const char *PrLaterPeriod(const char *period_a, const char *period_b);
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

/* Project browses: F9 leaves the chosen code in the buffer. */
int  PrBrowseProjects(char *project, const char *type_filter);
int  PrBrowseExpRev(char *code);
int  PrBrowseProjectExpRev(const char *project, char *code, int kind);   /* 0 expenses, 1 revenues, 2 all */
char PrExpRevTypeFilter(int set, char type);   /* 'E', 'R' or 'B' */
int  PrExpRevLevelFilter(int set, int level);  /* 0 all, 1 types (no '-'), 2 details */

/* 1 the project expense code exists and the user may use it, -1 it exists
 * without access, 0 it does not exist. */
int PrShowExpenseDesc(void *record, const char *code, int show_on_lindet, int show_on_prexploded);

#ifdef __cplusplus
}
#endif
#endif
