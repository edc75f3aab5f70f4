/* Links of purchase, works-order and requisition lines to project budget
 * lines ("pborder.m"), the values moved onto a budget line through them
 * ("pbldet.m") and the budget posting records ("pbpost.m"). */
#ifndef PBLINKS_H
#define PBLINKS_H

#include "commit_services.h"

#include "recnames.h"

#ifdef __cplusplus
extern "C" {
#endif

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

/* A purchase line posted to the budget of its project. */
typedef struct PbPurchaseLine {
    char project[21];
    char expense_code[21];
    char order_line[15];    /* order number 10 + line as text: its budget link */
    double value;
} PbPurchaseLine;

/* What stock movement posting hands over of a works-order movement: the
 * movement's key, its link flag ('F' a line of the works order, 'Z' the
 * order itself) as the 35th character, its project and expense code. */
typedef struct PbStockPosting {
    char key[33];           /* account 16, document 10, sequence "%06d" */
    char filler[1];
    char link_flag[2];
    char project[21];
    char expense_code[21];
} PbStockPosting;

/* PbStatus after a lookup that found no budget version. */
enum { PB_NO_VERSION = 13 };

/* The budget line's value less its committed quantity, link_type and
 * document_line as for PbUpdateOrderBudget (commit_services.h). */
int PbOrderBudgetRemaining(const char *link_type, char *document_line, double *value);
/* The commitment value of an order line added to its budget line. */
int PbAddOrderActual(const char *document_line, double value);
/* The first requisition link of the requisition becomes a link of the order;
 * 1 moved, 0 none (or a negative status word on failure). */
int PbMoveRequisitionLink(const char *requisition_no, const char *order_no);
/* The document reference of a budget posting from its count: grouped by 30
 * (10 while the database keeps compact rows) beyond the first group. */
int PbSetPostingReference(const char *key, const char *document, int count);
/* The id (9) of the current cost line of the project under the budget code,
 * left as it was when there is none; line_id holds at least 10 bytes. */
void PbFindItemBudgetLine(const char *project, const char *budget_code, char *line_id);
/* The project's last budget version: -1 found (version, 4 bytes, gets its
 * three digits; record, when given, the row), else 0 with version "001"
 * and PbStatus PB_NO_VERSION. */
int PbLatestVersion(char *version, const char *project, PbversRec *record);
int PbStatus(void);
/* A budget posting ("pbpost.m") of a purchase line, keyed
 * "PI%-4.4s%-18.18s/%03d%04d", with the budget line of its order line's
 * link: -1 written; 0 not (blank project or code, no budget version, a
 * code not on file or a revenue code). */
int PbPostOrderLine(const char *source, const char *reference, int number_a, int number_b,
                    const PbPurchaseLine *line);
/* A budget posting of a works-order movement under the movement's key,
 * with the budget lines of the works order's line and header links by the
 * link flag; the same three conditions write nothing. 0. */
int PbPostLineLink(const PbStockPosting *posting, const char *document_no);

#ifdef __cplusplus
}
#endif
#endif
