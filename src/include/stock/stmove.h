/* Stock movement rows of projects ("stprtr.m"), the two posting lists that
 * gather a movement's values by project, expense account and line, and the
 * split of a value into its cost elements. */
#ifndef STMOVE_H
#define STMOVE_H

#include "linkedlist.h"
#include "stock_services.h"

#ifdef __cplusplus
extern "C" {
#endif

#define STM_LIST_KEY 56          /* project 20, expense account 20, line reference 16 */
#define STM_LIST_ENTRY 66

/* What a movement posting hands the rows (the fields they copy). */
typedef struct StMovementPosting {
    char account[17];            /* first reference of the rows */
    char reference[11];
    char description[61];
    char date[9];
    char project_ledger[2];
    char pb_reference[21];       /* the project bill-of-materials posting's */
    double amount;
} StMovementPosting;

/* One entry of a posting list. */
typedef struct StPostingEntry {
    char project[21];
    char account[21];
    char line_ref[17];
    double amount;
} StPostingEntry;

/* Clears row and fills it from the posting, numbered under its account and
 * reference. */
void StMovementInit(char movement, const StMovementPosting *posting, StprtrRec *row);
/* The next sequence under the two references: 0 when they have no row;
 * -1 when the table cannot be read. */
long StMovementNextSeq(const char *first_ref, const char *second_ref);
/* Writes row, taking the next sequence of its references while another
 * process took the one it has (a bounded number of times): 1 written, 0 not. */
int  StMovementWrite(StprtrRec *row);
/* One row per entry of the list whose amount is not zero (negated unless
 * direction is 1): 1 when all were written, 0 at the first that was not. */
int  StMovementsFromList(int direction, char movement, LinkedList *list,
                         const StMovementPosting *posting);

/* The project bill-of-materials posting of a written row, under document. */
void StMovementBudgetLink(const StprtrRec *row, const char *document);

void StMovePostListsCreate(void);
void StMovePostListsFree(void);
LinkedList *StMoveProjPostings(void);
LinkedList *StLineProjPostings(void);
/* Adds amount (rounded to local decimals; nothing when that is 0) to the
 * list's entry of project, account and line reference. */
void StPostingListAdd(LinkedList *list, const char *project, const char *account,
                      const char *line_ref, double amount);
/* Reads entry n (0 first) of the list in key order: 1, or 0 past the end. */
int  StPostingListEntry(LinkedList *list, int n, StPostingEntry *entry);
/* Adds the settings' current movement value to both lists. */
void StMovementSplitValue(StqueprRec *layer_project, StockSettings *settings);
/* Fills blank expense accounts (22 bytes each) from the system keys. */
void StPrExpenseAccounts(char *material, char *overhead, char *labour, char *subcontract);
/* The project expense category of an item, static buffer: a "P" stock
 * item's from its stock row, an "S" sub-assembly's from the BOM material
 * row of its product; empty for other types and when the row is missing. */
const char *StItemExpenseCategory(const char *item_type, const char *stock_key);
/* value rounded to LOCALDEC decimals. */
double StRoundLocalDec(double value);
void StRoundLocalDecReset(void);

/* The movement rows' table by slot (1 done, 0 not; the status word says
 * why). StprtrHandle answers the slot's handle for mode 3, else -1. */
int  StprtrHandle(int mode, int slot);
int  StprtrDelete(int slot);
int  StprtrFindKey(char *key, int slot, char mode, int index);
int  StprtrRead(StprtrRec *row, int lock, int slot, char mode, int index, char *key);
int  StprtrRewrite(const StprtrRec *row, int slot);
int  StprtrUnlock(int slot);
int  StprtrWrite(const StprtrRec *row, int slot, int lock);

#ifdef __cplusplus
}
#endif
#endif
