/* Project commitments ("prco.m", gross twin "prcog.m") and the commitment
 * amounts of the project summaries by project, expense group, expense type
 * and expense code (their gross twins for the gross history). */
#ifndef PRCOMMIT_H
#define PRCOMMIT_H

#include "nlcohis.h"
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

/* The seven parts of a project commitment's first key, each terminated. */
typedef struct PrCommitmentParts {
    char project[21];
    char expense[21];
    char period[7];
    char kind[2];       /* '1' requisition, '2' order */
    char document[11];
    char line[5];
    char sequence[7];
} PrCommitmentParts;

void PrCommitmentSplitKey(const PrcoEntry *record, PrCommitmentParts *parts);
/* The first key of the parts; a null sequence gives the sequence part blank. */
void PrCommitmentBuildKey(const PrCommitmentParts *parts, char *key);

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

/* The first key of a new commitment of the split's project and expense
 * code (document and line: 14 characters) in the period: its sequence one
 * past the line's last in the table ("prco.m" or "prcog.m"), else 1. */
void PrBuildCommitmentKey(int table, char entry_kind, const char *project, const char *expense,
                          const char *period_key, const char *document_line, PrcoEntry *record);
/* The other three keys from the first; requisition_line (14) is the
 * requisition line the commitment's order line was raised from, or null. */
void PrBuildCommitmentAltKeys(PrcoEntry *record, const char *requisition_line);
/* The fourth key: a requisition line of 14 characters (null: blank) and the sequence. */
void PrCommitmentRequisitionKey(PrcoEntry *record, const char *requisition_line, const char *sequence);
/* -1 when the list holds the record's commitment (its key without the
 * period); found then gets the listed one with its own period put back. */
int PrListFindCommitment(struct LinkedList *project_list, const PrcoEntry *record, PrcoEntry *found);
/* -1 when the two agree in everything but their period, date and sequence. */
int PrCommitmentsEqual(const PrcoEntry *a, const PrcoEntry *b);
/* The four keys, the period and the date of from given to to. */
void PrCopyCommitmentKeys(PrcoEntry *to, const PrcoEntry *from);
/* From sequence 1 on, the invoiced ('A') and received ('G') amounts of the
 * commitment's project, expense code, period, document and line. */
void PrSumProjectReleases(const PrCommitmentParts *parts, double *invoiced, double *received);
/* A release taken off the split's gross reduction commitment ('R' in
 * "prcog.m", the first six parts equal): lowered when smaller, else deleted. */
void PrcogReduceReserved(const PrCommitmentParts *parts, double amount, double base_amount);

/* Kind, source, nominal code, date, period ("YYPP"; a raising entry of the
 * single history moves by the header's year flag), description, currency
 * and rate (1 when blank or 0); the gross twin is the same. */
void PrSetCommitmentFields(int entry_type, const CommitDocument *header, const CommitLine *line,
                           const PonlcodeRec *split, PrcoEntry *record, const char *period);
void PrcogSetEntryFields(int entry_type, const CommitDocument *header, const CommitLine *line,
                         const PonlcodeRec *split, PrcoEntry *record, const char *period);
/* Amounts as NlcohisSetAmounts by the record's own rate; PrcoSetAmounts
 * leaves out the split's non-recoverable tax (requisition splits). */
void PrSetCommitmentAmounts(const PonlcodeRec *split, const PonlcodeX *split_extension, PrcoEntry *record,
                            int decimals, struct CurrConversion *conversion, double released, int releasing);
void PrcoSetAmounts(const PonlcodeRec *split, PrcoEntry *record, int decimals, struct CurrConversion *conversion,
                    double released, int releasing);
/* The first project commitment of the key: "C" its outstanding becomes
 * its amount less released, the change posted; else (gross) lowered by
 * the two amounts, the second posted. 0 done or missing, -1 held or not
 * written (status word). */
int PrAdjustFirstCommitment(const PrCommitmentParts *parts, double first, double second, double released,
                            const char *flavour);
/* The commitment's kind, texts, date (today), rate, four amounts and
 * dual-currency legs taken from a history entry and its extension row. */
void PrMirrorEntry(PrcoEntry *record, const NlcohisRec *entry, const NlcohisX *extension, char kind);
/* The gross twin of PrBuildCommitmentAltKeys. */
void PrcogBuildAltKeys(PrcoEntry *record, const char *requisition_line);

/* ---- the gross history's own operations (grosscommit.cpp) ---- */
/* A gross reduction commitment's amounts given back to the first gross
 * project commitment of its key, the change posted: 0 done or missing,
 * -1 held or not written. */
int PrcogUndoEntry(const PrcoEntry *record);

/* ---- line adjustment entries (lineadjust.cpp) ---- */
void PrcoCopyKeyParts(PrCommitmentParts *out, const PrCommitmentParts *parts);
/* The parts with the sequence one further ("%6d"). */
void PrcoNextKeyParts(PrCommitmentParts *out, const PrCommitmentParts *parts);
/* The record of the flavour's other keys from its first; the requisition
 * line is the reference with the commitment's line as "%04d" (none when
 * the reference is blank). */
void PrcoSetAltKeys(PrcoEntry *c_record, PrcoEntry *g_record, const char *flavour, const char *requisition_ref);
/* The released values of one split of an order line written again, each
 * recorded beside the entry of its key (c_key "nlcohis.m", g_key
 * "nlcohisg.m") as an entry of its own: 'A' named by the line's one invoice
 * (else "CONV"), or 'G' by the reference (blank: set to "CONV"); the
 * project twins beside the commitments of the parts. 0 done, -1 a row not
 * written (status word). */
int PoWriteLineAdjustments(double released_c, double released_g, const CommitDocument *header,
                           const PodetRec *order_line, const char *c_key, const char *g_key,
                           const PrCommitmentParts *c_parts, const PrCommitmentParts *g_parts, char *reference);
/* One released value recorded beside the current-history entry of key
 * ("nlcohis.m"): kind 'A' (the second period-adjustment value reaches the
 * first) named by the line's one invoice, else 'G' named by the reference;
 * its project twin beside the commitment of the parts. period is "YYPP".
 * 0 done (or no entry to adjust), -1 a row not written. */
int PoWriteLineAdjustment(double value, const char *key, const PrCommitmentParts *parts, const CommitDocument *header,
                          const PodetRec *order_line, const char *period, int base_decimals, char *reference);
/* The same beside the gross-history entry ("nlcohisg.m", "prcog.m"): kind
 * always 'A', closed when the read entry has nothing outstanding. */
int PoWriteLineAdjustmentGross(double value, const char *key, const PrCommitmentParts *parts,
                               const CommitDocument *header, const PodetRec *order_line, const char *period,
                               int base_decimals, char *reference);
/* What the releases left over (above 0) given back to the entry of each
 * key and its project twin, never beyond the amount the entry raised;
 * conversion may be null (the entry's own stored rates then). 0 done, -1 a
 * held or unwritten row. */
int PoRestoreOutstanding(double remaining_c, double remaining_g, struct CurrConversion *conversion, int decimals,
                         const char *c_key, const char *g_key, const PrCommitmentParts *c_parts,
                         const PrCommitmentParts *g_parts);

/* ---- project commitments of posted interim releases (interimpost.cpp) ---- */
/* The four keys of the next commitment of the waiting row's project,
 * expense code, period and order line in the flavour's table ("C" current,
 * else gross); its requisition key the row's requisition line. parts may
 * be null. */
void PrNextCommitmentKey(const char *flavour, const NlintcomRec *record, PrcoEntry *out, PrCommitmentParts *parts);
/* -1 when project, expense code, period, kind, document and line agree, else 0. */
int PrcoSameKeyParts(const PrCommitmentParts *a, const PrCommitmentParts *b);
/* Every commitment of the parts' key (all sequences) in the flavour's
 * table closed ("y"): 0 done, -1 a held or unwritten row. */
int PrcoMarkClosed(const PrCommitmentParts *parts, const char *flavour);

#ifdef __cplusplus
}
#endif
#endif
