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
/* Commitment mode from POCOMMST: 4 "NLCODE", 5 "FINAL", 6 "PORDER"; 0 when
 * off or when the nominal ledger is not installed. */
int  PoCommitmentMode(void);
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

/* ---- budget links of order lines (pblinks.h) ---- */
/* What PbUpdateOrderBudget does to the linked budget line. */
enum {
    PB_ADD_COMMITTED_QTY = 0,
    PB_DROP_LINK = 1,        /* erase the link, take value off the committed quantity */
    PB_REMAINING = 2,        /* *value = budget less committed quantity; nothing written */
    PB_ADD_ACTUAL_VALUE = 3,
    PB_ADD_ACTUAL_QTY = 4,
    PB_LINE_KEY = 5,         /* the budget line key (id and version) into document_line */
    PB_ADD_COMMITTED_VALUE = 9
};

/* link_type: 'P', 'W' or 'R'; document_line: document number (10) then the
 * line number as text (blank reads as 0); at least 13 bytes in mode 5.
 * -1 when the link and its budget line were found (modes 6-8 and above 9
 * change nothing), 0 otherwise. A budget line another process holds, or a
 * failed write, leaves a negative status word (0 returned when held). */
int PbUpdateOrderBudget(const char *link_type, char *document_line, double *value, int mode);

/* ---- the commitment history (nlcohis.h) ---- */
/* Drops the commitments of one order line (order number 10, line 4) from
 * every history in use and its project commitments, noted in project_list
 * when one is given. 0 done, -1 failed (status word). */
int PoDeleteOrderCommitments(const PoheadRec *header, const char *order_line_key, struct LinkedList *project_list);

#ifdef __cplusplus
}
#endif
#endif
