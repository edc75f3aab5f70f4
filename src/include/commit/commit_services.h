/* Services of the commit library: what the libraries below it call. Order
 * commitments and their budget links, and the project services of the
 * purchase code routines (validation, periods, browses).
 * A library below this one calls it only through this header; the rest of
 * the library is in its own headers, which include this one. */
#ifndef COMMIT_SERVICES_H
#define COMMIT_SERVICES_H

#include "recnames.h"

#ifdef __cplusplus
extern "C" {
#endif

struct LinkedList;

/* ---- commitments and projects of purchase and nominal codes (ponlcom.h) ---- */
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
const char *PrLaterPeriod(const char *period_a, const char *period_b);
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
