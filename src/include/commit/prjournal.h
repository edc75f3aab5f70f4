/* The project side of nominal-ledger journals: the project and expense code
 * of each line slot of a journal page ("prjx.m"), the accruals of journal
 * lines ("praccr.m"), and the posting of a journal's project lines. */
#ifndef PRJOURNAL_H
#define PRJOURNAL_H

#include "pbrecs.h"

#ifdef __cplusplus
extern "C" {
#endif

#define PR_JOURNAL_SLOTS 31

#pragma pack(push, 1)
/* One journal page's project codes over the row of "prjx.m": the page key,
 * then a project and an expense code for each of the page's line slots. */
typedef struct PrjxPage {
    union {
        PrjxRec row;
        struct {
            char page_key[15];
            char project[PR_JOURNAL_SLOTS][21];
            char expense_code[PR_JOURNAL_SLOTS][21];
        };
    };
} PrjxPage;
#pragma pack(pop)

struct NlJournalPage;
struct NljrnX;
struct LinkedList;

/* 1 when the slot's line goes to projects: not a deleted line, a project or
 * an expense code on it, and not a VAT line while NLVATLINES is "YES". */
int NlprojKeepLine(const struct NlJournalPage *page, const struct NljrnX *ext, const PrjxPage *codes, int slot);

/* Reads the page's codes into record, inserting an empty row first when
 * there is none; a row that still cannot be read ends the run
 * ("error_jrn_ext"). */
void PrCreateJournalExt(const char *journal, int page, PrjxPage *record);
/* Rewrites the row of the record's key, or inserts it; then reads it again
 * with lock: that read's result (nonzero when it holds). */
int PrEnsureJournalExt(PrjxPage *record);
/* 1 when "praccr.m" holds accruals of the journal, else 0. */
int PrAccrualExists(const char *journal);

/* Brings the accruals of a journal's lines ("praccr.m", second key beginning
 * with prefix, 15 characters) in line with the page's project codes after the
 * journal was posted under new_reference; a prefix beginning with 'R' is a
 * reversal, which also marks the accrual it reverses. Each accrual kept goes
 * to its project's commitments. 1 done, 0 nothing of it kept. */
int PrUpdateJournalAccruals(const char *prefix, const char *new_reference, const struct NlJournalPage *page,
                            const PrjxPage *codes);

/* Posts the project lines of a journal through a project transfer file in
 * work_dir ("<work_dir>prp<n>.t"): 1 nothing done (the journal has
 * accruals), -1 no project line or all posted, 0 the posting failed (nothing
 * of it kept). default_period and default_year stand in for a journal that
 * names no posting period. split_mode nonzero takes the line details from
 * "prsx.m" and collects the file's project and expense pairs into pairs. */
int NlProjectPostings(const char *journal, const char *work_dir, const char *default_period,
                      const char *default_year, int split_mode, struct LinkedList *pairs);

/* The project's description ("prpj.m") on "lindet" and/or "prexploded":
 * 1 shown, 0 not on file (description blanked), -1 no access. */
int PrShowProjectDesc(void *record, const char *code, int show_on_lindet, int show_on_prexploded);

/* A posting selection: the three integers -1, the flag -1 unless value is
 * -1 (then 0). */
typedef struct PrPostSelection {
    int first;
    int second;
    int third;
    int flag;
} PrPostSelection;
PrPostSelection *PrInitPostSelection(PrPostSelection *selection, int value);

#ifdef __cplusplus
}
static_assert(sizeof(PrjxPage) == sizeof(PrjxRec), "the codes fill the row");
#endif
#endif
