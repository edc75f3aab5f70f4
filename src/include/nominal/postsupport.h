/* Support of the posting programs: the balances of a posting added up per
 * level of code and account and applied to the masters once, transaction
 * sequence numbers, yes/no flag keys, and the run's small counters. */
#ifndef NOMINAL_POSTSUPPORT_H
#define NOMINAL_POSTSUPPORT_H

#include "nominal_services.h"

#ifdef __cplusplus
extern "C" {
#endif

#define NL_PERIODS 18

/* The balance change of one level of a nominal code (kind 'N', the nominal
 * master "nlmast.m") or of an account (kind 'A', "nlacc.m"). Base amounts go
 * to the plain columns, reporting amounts to the "_rep"/"_re" ones. */
typedef struct NlBalanceEntry {
    char kind;
    char code[19];   /* 18 characters, blank-padded */
    double opening_year_bal, current_balance, prev_year_adj, open_year_bal_rep, current_bal_rep;
    double open_per_bal, open_per_bal_rep, prev_adj_rep;   /* the master only */
    double period_actual[NL_PERIODS], period_actual_re[NL_PERIODS];
    double futr_year_moveme[NL_PERIODS], futr_year_rep[NL_PERIODS];
    /* last year's movements: the vote ledger's postings of kind 'L' */
    double last_year_moveme[NL_PERIODS], last_year_rep[NL_PERIODS];
} NlBalanceEntry;

/* The balance accumulator: entries kept in key order (kind, code) with the
 * flags of the periods touched. */
typedef struct NlBalances NlBalances;

NlBalances *NlBalancesCreate(void);
void NlBalancesDestroy(NlBalances *balances);
/* The entry of (kind, code), added cleared when it is not there yet. */
NlBalanceEntry *NlBalanceEntryFor(NlBalances *balances, char kind, const char *code);
int NlBalancesCount(const NlBalances *balances);
/* Marks period (1-18) as touched. */
void NlBalancesFlagPeriod(NlBalances *balances, int period);

/* Applies every entry to its master row: one SQL update per entry where the
 * table's rows are not audited, else a locked read and rewrite. Runs in the
 * caller's transaction. -1 every row found and changed; 0 when rows were
 * missing (each named on the run log as "missing_gl_code" or
 * "missing_acc_code"; the others are applied); -2 when a change failed or a
 * row was held by another process (the status word says which): the caller
 * rolls back. With NLDBCHECK "YES" each change is logged in "dbcheck.tmp". */
int NlApplyBalanceLists(const NlBalances *balances);

/* Reserves normal_count numbers from NLSEQUENCE and group_count from
 * NLSEQGROUP (10 characters, stepped as an odometer). Each output (11 bytes)
 * holds the counter's value before the reservation, or "unused" when
 * nothing was reserved from it. -1 done; 0 when a counter could not be read
 * or was held (nothing of that counter changed). */
int NlReserveSequenceNumbers(char *normal_out, char *group_out, int group_count, int normal_count);
/* The next number after number (10 characters), in place. */
void NlNextSequenceNumber(char *number);

/* Sets the key to "YES" (1) or "NO" (0) when it holds something else; the
 * status word of the key's read or write (MISSING for a missing key). */
int SetSysKeyYesNo(const char *name, int yes);

/* 0 sets the run's flag; answers the flag (0 until set). */
int SetOnceFlag(int operation);

/* ---- cached line lists ----
 * The lines of a transfer file a writer kept in memory (records of at least
 * one line and its terminator, in the order written). first 1 reads the
 * first line, 0 the next, into line (NL_POSTING_LINE + 1 bytes, the record
 * cut there): 1 with the line; 0 at the end, for another first value or
 * without a list. */
struct LinkedList;
int NlWorkListReadLine(int first, char *line, struct LinkedList *list);
/* Writes every line of the list unchanged to "workll.tmp" in the current
 * directory: 0, or -1 when the file could not be written. */
int NlWorkListDump(struct LinkedList *list);

/* ---- journal texts and VAT register numbers ---- */
/* The free texts' key ("cegtext.m" key 1, key holds 47 bytes): "NL001 ", the
 * journal number in ten characters, then rest as given, blank to the key's
 * width. */
char *NlJournalTextKey(char *key, const char *journal_number, const char *rest);
/* A journal line's: rest is the page part ("/001"; blank on page 0) in ten
 * characters and the line's number text (right-justified by the caller) in four. */
char *NlJournalLineTextKey(char *key, const char *journal_number, const char *page_part, const char *line);

/* A VAT register line by its primary key ("cevatrg.m" under DA0370, else
 * "cevatreg.m"). */
typedef struct NlVatRegisterEntry {
    char key[55];
} NlVatRegisterEntry;
/* Reserves count protocol numbers from the counter key (six characters) and
 * numbers each listed line: its second key's six characters after the first
 * 18 hold its position p within the block, and become the counter's value
 * before the reservation advanced p times; a missing line is passed over.
 * -1 done; 0 when the counter could not be stepped (nothing numbered) or a
 * line was held or could not be written (the caller rolls back). */
int NumberVatRegisters(int count, const NlVatRegisterEntry *entries, int entry_count, const char *counter_key);

#ifdef __cplusplus
}
#endif
#endif
