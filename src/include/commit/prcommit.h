/* Project commitments ("prco.m", gross twin "prcog.m") and the commitment
 * amounts of the project summaries by project, expense group, expense type
 * and expense code (their gross twins for the gross history). */
#ifndef PRCOMMIT_H
#define PRCOMMIT_H

#include "prrecs.h"
#include "recnames.h"

#ifdef __cplusplus
extern "C" {
#endif

struct LinkedList;

/* A project commitment as the program holds it: the stored row, then the
 * two legs of its dual-currency conversion (328 bytes). */
#pragma pack(push, 1)
typedef struct PrcoEntry {
    PrcoRec row;
    double emu_rate1;
    double emu_rate2;
    char emu_op1[2];
    char emu_op2[2];
} PrcoEntry;
#pragma pack(pop)

/* Commitment types of PrPostCommitment: only 1 and 5 change summaries. */
enum { PR_COMMIT_OUTSTANDING = 1, PR_COMMIT_RELEASE = 3, PR_COMMIT_REDUCTION = 4, PR_COMMIT_JOURNAL = 5 };

/* Adds amount (base currency) to the commitment summaries of the project
 * and of every project above it; gross nonzero for the gross tables. An
 * expense code not on file ends the run with an error (type 5: logged and
 * the posting goes on). 0 done, -1 a summary row could not be read or
 * written (status word; LOCKED when held while the write lock is ours). */
int PrPostCommitment(const char *project, const char *expense_code, const char *period_key, int type,
                     double amount, int gross);
/* level 1 the project posted to, 2 a project above it. 0 done, -1 failed. */
int PrUpdateProjectCommitSummary(const char *project, const char *period_key, int level, double amount, int gross,
                                 int type);
int PrUpdateGroupCommitSummary(const char *project, const char *expense_group, const char *period_key, int level,
                               double amount, int gross, int type);
int PrUpdateTypeCommitSummary(const char *project, const char *expense_code, const char *period_key, int level,
                              double amount, int gross, int type);
int PrUpdateExpenseCommitSummary(const char *project, const char *expense_code, const char *period_key, int level,
                                 double amount, int gross, int type);
/* expense_type (21 bytes) receives the code before its first "-"; -1 when
 * that is an expense code on file, else 0 after the log line
 * "exp_type_missing". */
int PrExpenseTypeCheck(const char *code, char *expense_type);

/* Deletes the project commitments of one order line (order 10, line 4) or
 * of a whole document (10), reversing the costing of 'C' entries; before a
 * "prco.m" row of a line goes it is remembered in project_list when given.
 * 0 done, -1 failed (status word). */
int PrDeleteLineCommitments(const char *order_line_key, struct LinkedList *project_list);
int PrDeleteDocumentCommitments(const char *document);
/* A copy of the commitment kept in the list under its key without the
 * period, which its description then holds. */
void PrListRememberCommitment(struct LinkedList *project_list, const PrcoEntry *record);

#ifdef __cplusplus
}
#endif
#endif
