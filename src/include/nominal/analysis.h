/* The three analysis codes of a journal line, kept apart from the journal in
 * the nominal analysis table ("nlanal.m"). */
#ifndef NOMINAL_ANALYSIS_H
#define NOMINAL_ANALYSIS_H

#include "nominal_services.h"

#ifdef __cplusplus
extern "C" {
#endif

/* mode '2' writes the row or rewrites it, '3' erases it when there: -1 done,
 * 0 a table error or a key refused. */
int WriteAnalysisCodes(const char *key, const char *code1, const char *code2, const char *code3, int mode);
/* Every analysis row of a journal (all its pages): -1 done, 0 failed. */
int NlDeleteJournalAnalysis(const char *journal_number);
/* Every analysis row of a journal moved to another journal number (the
 * standing or reversing copy a posting leaves): -1 done, 0 failed. */
int NlJournalRenameRows(const char *journal_number, const char *new_number);

/* ---- the three ledgers' tables, their screens and lists ----
 * Read and write above work on the current ledger's table: the nominal
 * ledger's until another is named. */

/* Names the current ledger by the first letter of ledger ('s' sales, 'p'
 * purchase, any other the nominal ledger; empty keeps the one named
 * before). Mode 2 closes its table (answering -1), 99 answers the ledger's
 * index (0 nominal, 1 sales, 2 purchase); the others answer its handle,
 * opening it (-1 when it cannot be). */
int AnalysisFileHandle(const char *ledger, int mode, int arg);
/* Every row of a document of the current ledger (journal and page part;
 * customer or supplier and invoice): -1 done, 0 failed. */
int DeleteAnalysisRows(const char *part1, const char *part2);
/* The sales rows whose customer and invoice no longer name a sales item:
 * -1 done, 0 failed. */
int DeleteOrphanSalesAnalysis(void);

/* The narrative types the three codes are checked against: the current
 * ledger's form fields ("052".."054"), sales ("011".."013"), purchase
 * (the form's types, or "009" for all three with its_009 set), the six
 * codes of a document ("052".."057") and the nominal ledger's ("082".."084",
 * each only while NLANALCO and its letter 'A'..'C' is "YES"). Each check
 * answers 0 when every code is valid, else the number (from 1) of the first
 * that is not (its pop-up given when popup is set). */
int AnalysisFieldsValidate(const char *codes[3], int popup);
int AnalysisSalesValidate(const char *codes[3], int popup);
int AnalysisPurchaseValidate(const char *codes[3], int its_009, int popup);
int AnalysisSixCodesValidate(const char *codes[6], int popup);
int NlAnalysisCodesValidate(const char *codes[3], int popup);
/* Which of the nominal ledger's codes are checked (NLANALCOA..C "YES"):
 * checked[i] 1 or 0; answers how many are. */
int NlAnalysisSettings(int checked[3]);
/* The browse of code number which (1..3) of the nominal ledger: -1 and the
 * code (11 bytes) when one was chosen; 0 when none was, or the code has no
 * browse ("no_browse_specd"). */
int NlAnalysisCodesBrowse(int which, char *code);
/* The same for the six codes of a document (which 1..6). */
int AnalysisSixCodesBrowse(int which, char *code);

/* The browse of the purchase-ledger form's analysis field under the
 * cursor ("gl_analysis1".."gl_analysis3": narrative types "052".."054"): -1
 * and the code (11 bytes) when one was chosen, else 0 (another field rings
 * the bell). */
int AnalysisFieldBrowse(const char *field, char *code);

/* The codes of a purchase invoice's lines ("poinvd.m", kept in the lines'
 * extension while POINVABC or the purchase ledger's analysis asks for it)
 * and the purchase ledger's analysis rows (supplier, invoice, line):
 * action 'L' puts each line's row codes (blank without a row) into the
 * line; 'S' writes each line's codes into its row, erasing the row of a line
 * without codes or of one marked cleared (whose mark it then takes away);
 * 'C' marks line line_no's codes cleared, for the next 'S'. -1 done, 0 when
 * the lines keep no codes or one could not be read or stored. */
#define ANALYSIS_CLEARED " |!_&&*|"
int AnalysisInvoiceLines(char action, const char *supplier, const char *invoice, int line_no);

/* A document's ten lines of codes on a form. */
#define ANALYSIS_LINES 10
typedef struct AnalysisLines {
    char code[ANALYSIS_LINES][3][11];
} AnalysisLines;
/* 1 when the form has the field "gl_analysis1" (2, 3), cached per form;
 * IsGlAnalysisOnForm any of the three. */
int IsGlAnalysis1OnForm(const char *form);
int IsGlAnalysis2OnForm(const char *form);
int IsGlAnalysis3OnForm(const char *form);
int IsGlAnalysisOnForm(const char *form);
/* One line's codes into the form's "gl_analysis" fields (row line, from 1),
 * or every line's. */
void AnalysisFieldsPut(const char *form, const AnalysisLines *lines, int line);
void AnalysisFieldsShow(const char *form, const AnalysisLines *lines);
/* The codes of a document's lines read into lines (blank where a line has
 * no row), and written back: a row for every line with a code, none for a
 * line without. -1 done, 0 failed. */
int AnalysisListLoad(const char *part1, const char *part2, AnalysisLines *lines);
int AnalysisListSave(const char *part1, const char *part2, const AnalysisLines *lines);
/* One line's three codes (line from 1) copied into the lines (direction
 * 'I', from codes) or out of them ('O', into codes). 1 done; 0 for a line
 * out of range, another direction, or a code in without its terminating NUL
 * (nothing copied). */
int AnalysisListCopy(AnalysisLines *lines, int line, char direction, char codes[3][11]);
/* The codes of the lines edited on the form "analysis_codes" (fields
 * "analysis1".."analysis3", a row a line): F2 browses the field's codes,
 * F9 checks them all and accepts, F1 leaves with lines unchanged. -1
 * accepted, 0 left. */
int AnalysisCodesEdit(AnalysisLines *lines);

#ifdef __cplusplus
}

// The nominal ledger's analysis table current while it lives, the ledger
// named before again after: journal work never reads another ledger's codes.
struct NominalAnalysisScope {
    int saved;
    NominalAnalysisScope() : saved(AnalysisFileHandle("", 99, 0)) { AnalysisFileHandle("n", 99, 0); }
    ~NominalAnalysisScope() { AnalysisFileHandle(saved == 1 ? "s" : saved == 2 ? "p" : "n", 99, 0); }
    NominalAnalysisScope(const NominalAnalysisScope &) = delete;
    NominalAnalysisScope &operator=(const NominalAnalysisScope &) = delete;
};
#endif
#endif
