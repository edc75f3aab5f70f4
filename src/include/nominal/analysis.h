/* The three analysis codes of a journal line, kept apart from the journal in
 * the nominal analysis table ("nlanal.m"). */
#ifndef NOMINAL_ANALYSIS_H
#define NOMINAL_ANALYSIS_H

#ifdef __cplusplus
extern "C" {
#endif

#define NL_ANALYSIS_KEY 24

/* "%-10.10s%-10.10s%4d" of the two key parts and the line number, in a
 * buffer the next call overwrites; "" for a line number that does not fit
 * its four places (outside 0..9999), which every call below refuses. */
const char *AnalysisKey(const char *part1, const char *part2, int line);
/* 1 with the three codes (11 bytes each); 0 with three blank codes when the
 * key has no row. */
int ReadAnalysisCodes(const char *key, char *code1, char *code2, char *code3);
/* mode '2' writes the row or rewrites it, '3' erases it when there: -1 done,
 * 0 a table error or a key refused. */
int WriteAnalysisCodes(const char *key, const char *code1, const char *code2, const char *code3, int mode);
/* Every analysis row of a journal (all its pages): -1 done, 0 failed. */
int NlDeleteJournalAnalysis(const char *journal_number);
/* Every analysis row of a journal moved to another journal number (the
 * standing or reversing copy a posting leaves): -1 done, 0 failed. */
int NlMoveJournalAnalysis(const char *journal_number, const char *new_number);

#ifdef __cplusplus
}
#endif
#endif
