/* Resource-ledger helpers of the project postings: the key of a journal
 * line's resource extension, resource-ledger sequence numbers and the
 * decimal places of a resource unit. */
#ifndef RLPOST_H
#define RLPOST_H

#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One line of a resource postings file (657 characters and a line feed). */
typedef struct RlPostingLine {
    char project[21];
    char expense_code[21];     /* expense type, '-', sub-code */
    char rl_period[6];         /* resource-ledger period */
    char project_period[5];    /* "YYPP" */
    char calendar[11];
    char resource_type[11];
    char resource[11];
    char unit[11];
    char reference_1[11];
    char flag[2];
    char reference_2[17];
    char account[17];
    char texts[10][41];
    char further_1[11];
    char further_2[17];
    char further_3[11];
    char group_ref[12];        /* the journal's group number */
    char narrative[11];
    int day;                   /* transaction date as a day number, 0 none */
    double quantity;
    double rate;
    double value;
    char mark_1[2];
    char mark_2[2];
} RlPostingLine;

enum { RL_POSTING_LINE_LEN = 657 };

/* "%-10.10s" of the journal number, "/%03d" of the page when above 0, then
 * "%04d" of the line number (key at least 19 bytes). */
void RlJournalLineKey(const char *journal, int page, int line, char *key);
/* The next resource-ledger sequence number (10 characters and NUL into
 * number) from RLSEQNUM, remembered until asked with reload 1: 1 done, 0
 * when the key cannot be advanced (number is then left empty). */
int RlNextSeqNumber(int reload, char *number);
/* Decimal places of a resource-ledger unit ("rlun.m"), 2 when it is not on
 * file; the last code's answer is kept unless reload is 1. */
int RlUnitDecimals(int reload, const char *unit_code);

/* Writes one line; EOF (nothing written) when an amount does not fit its
 * column, after a log line naming the field. */
int RlWritePostingLine(FILE *file, const RlPostingLine *line);
/* -1 cut into its fields, 0 when a number column holds no number. */
int RlReadPostingLine(const char *text, RlPostingLine *line, const char **name_out);
/* Posts the whole file: each line's resource transaction and its summaries
 * for the line's project and every project above it, or nothing. -1 posted
 * (the file is deleted), 0 nothing posted (the file is kept). */
int RlPostResourceTransactions(const char *file_name);
/* The later of period ("YYPP") and PRPERIOD by their start dates in the
 * FINPERCAL calendar (blank gives PRPERIOD; blank when either date is not
 * found); 5 bytes into out. */
void RlPostingPeriod(const char *period, char *out);

/* The resource lines of a journal ("rljx.m") made into a resource postings
 * file in work_dir ("<work_dir>rlp<n>.t") and posted: -1 nothing to post or
 * all posted, 0 the posting failed (nothing of it kept). */
int RlResourcePostings(const char *journal, const char *work_dir);
struct NlJournalPage;
/* Erases the resource line of the journal line (line above 0), or every
 * resource line of the page (line 0): 1 done, 0 a row could not be erased. */
int RlDeleteJournalExt(const struct NlJournalPage *page, const char *journal, int line);

#ifdef __cplusplus
}
#endif
#endif
