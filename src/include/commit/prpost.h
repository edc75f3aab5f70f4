/* Project transfer files: the fixed-width lines every ledger that charges
 * projects writes, and their posting into project transactions ("prtr.m")
 * and the summaries of the project and every project above it. */
#ifndef PRPOST_H
#define PRPOST_H

#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One line of a project transfer file (451 characters and a line feed). */
typedef struct PrTransferLine {
    char project[21];
    char expense_code[21];     /* expense type, '-', sub-code */
    char period[5];            /* "YYPP" */
    char group_ref[11];        /* journal postings: the journal's group number */
    char account[17];
    char document[11];
    char second_ref[11];
    char resource[11];
    char narrative[41];
    char line_narrative[21];
    char ledger[3];            /* "NL", "RL", "ST", "PL", ... */
    char analysis[3][11];
    char date[9];
    char further_ref[11];
    char unit[11];
    double quantity;
    double rate;
    double value;              /* base currency, debit positive */
    char mark_c[2];            /* 'C' or blank */
    char mark_y[2];            /* 'y' or blank */
    char doc_type[4];
    char doc_ref[9];
    char source_account[21];
    char source_narrative[41];
    char text_key[31];
    char budget_line[10];      /* after posting: the budget line the actuals went to */
    char budget_parent[10];
    double stock_qty;
    char further_code[11];
    char expense_group[11];
    char sequence[11];
} PrTransferLine;

enum { PR_TRANSFER_LINE_LEN = 451 };

/* Writes one line; EOF (nothing written) when an amount does not fit its
 * column, after a log line naming the field. */
int PrWriteTransferLine(FILE *file, const PrTransferLine *line);
/* Cuts a line (line feed removed) into its fields: -1 done, 0 when it is
 * too short or an amount column holds no number (name_out, when given,
 * receives the field's name). */
int PrReadTransferLine(const char *text, PrTransferLine *line, const char **name_out);

/* Posts the whole file: every line's transaction and the summaries, or
 * nothing. -1 posted (the file is deleted), 0 nothing posted (the file is
 * kept for the run to be made again). */
int PrPostProjectTransactions(const char *file_name);
/* The next project sequence number (10 characters) from PRSEQNUM. On
 * failure mode -1 shows "error_prseqnum", mode 1 ends the run. Nonzero done. */
int PrNextSeqNumber(char *number, int mode);
/* The next number and the expense group (10) of the code's expense type
 * (blank when the type is not on file): -1, or 0 when no number was taken. */
int PrPostingSeqAndGroup(const char *expense_code, char *group, char *number, int mode);

struct LinkedList;
/* One record per distinct project (1) and expense code (2) of the file's
 * lines, key "%-20.20s%-20.20s", into the unique list; lines marked 'C'
 * (mark 21) are passed over. The file is not deleted. -1 read, 0 when it
 * cannot be. */
int PrCollectTransferPairs(const char *file_name, struct LinkedList *list);
/* The key of a journal page's project extension: "%-10.10s" of the
 * journal number, then "/%03d" of the page when it is above 0 (15 bytes);
 * empty for a page beyond 999. */
void PrJournalExtKey(const char *journal, int page, char *key);
/* The text without trailing blanks, at most 255 characters, each '*' a '%'
 * (a static buffer). */
const char *WildcardToSqlLike(const char *text);

/* Stores the transaction's sequence number in the general text of the
 * source line (key "NL001 " and the line's text key): nonzero done. */
int PrStoreTextSequence(const char *text_key, const char *sequence);

#ifdef __cplusplus
}
#endif
#endif
