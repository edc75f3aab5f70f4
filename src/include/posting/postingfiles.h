/* The nominal transfer files of one posting run, one per year kind (the
 * nominal ledger's current year or not) and posting period 1 to 18, each
 * made with its header line the first time a line needs it and posted to
 * the nominal ledger at the end; and the multi-company check of an account
 * before it is posted. */
#ifndef POSTING_POSTINGFILES_H
#define POSTING_POSTINGFILES_H

#include <stdio.h>

#include "posting_services.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    POSTING_KINDS = 2,        /* 0 "T": the current nominal year; 1 "N": any other */
    POSTING_PERIODS = 18,
    POSTING_NAME_SIZE = 20
};

/* Owned by the run; cleared before use. A slot that was made keeps its name
 * after its file is closed, so that the posting still finds it. */
typedef struct PostingFileSet {
    FILE *files[POSTING_KINDS][POSTING_PERIODS];
    int made[POSTING_KINDS][POSTING_PERIODS];
    int broken[POSTING_KINDS][POSTING_PERIODS];   /* closed without all its lines */
    char names[POSTING_KINDS][POSTING_PERIODS][POSTING_NAME_SIZE];
} PostingFileSet;

void PostingFileSetClear(PostingFileSet *set);

/* The file of a line: kind by the line's year (its two characters, or the
 * third and fourth of a four-digit year) against the current year, period
 * index 0..17 from the period text "1".."18"; made as "<base>.<T|N><pp>"
 * with the kind's header line when the slot is empty. 0 with the slot;
 * -1, nothing written, when the period is outside 1 to 18, the name does
 * not fit, or the file cannot be made (status word then -1, a log line). */
int PostingFileSetOpen(PostingFileSet *set, const char *current_year, const char *line_year, const char *period,
                       const char *header_current, const char *header_other, const char *base_name,
                       int *period_index, int *kind);

/* Writes a detail line to the slot's file: 0, or -1 when the slot holds no
 * open file (never made, or already closed) or the write failed. */
int PostingFileSetWrite(PostingFileSet *set, int kind, int period_index, const char *line);

/* Closes every open file without posting; they are still posted later. -1
 * when every file holds all its lines, 0 when one does not (a full disk, an
 * I/O error: named in the run log), which is then never posted. */
int PostingFileSetClose(PostingFileSet *set);

/* Closes and posts every file made, kind 0 then 1, periods in order, each
 * whatever became of the one before: -1 all posted, 0 one or more not. */
int PostingFileSetPost(PostingFileSet *set, const char *journal);

/* With both flags "YES": the account takes the company's letter as its first
 * character (changed in place) and must be on "nlmast.m" (read through
 * nl_handle): -1 there, 0 not. -1 at once, nothing changed, otherwise. */
int CompanyAccountExists(int nl_handle, const char *post_to_nominal, char *account, const char *company,
                         const char *multi_company);
/* The same; a missing account also logs "multi_comp_err". */
int CheckAccountInCompany(int nl_handle, const char *post_to_nominal, char *account, const char *company,
                          const char *multi_company);

/* -1 when each of the six codes equals its counterpart, else 0. */
int EqualCodeSets(const char *const a[6], const char *const b[6]);

#ifdef __cplusplus
}
#endif
#endif
