/* What commit calls in the libraries above it. Commit links none of them:
 * each fills its table as the program starts (its registrar in src/upcalls/)
 * and commit's sources call the forwarders below, in namespace commit_up. A
 * call that no library registered ends the run naming the library and the
 * function. */
#ifndef COMMITUPCALLS_H
#define COMMITUPCALLS_H

#include "coreupcalls.h" /* core_up::need */

#include "cerecs.h"
#include "nljournalpage.h"
#include "rlrecs.h"

/* calls into nominal */
struct CommitNominalCalls {
    // Each member has the name and signature of a forwarder in commit_up below, so a changed
    // parameter list has to be changed in both places and in the nominal function that fills the
    // slot.
    const char *(*AnalysisKey)(const char *part1, const char *part2, int line);
    int (*NlJournalLineNumber)(int page, int slot);
    int (*NlJournalLineSkipped)(const NlJournalPage *page, int slot);
    // key is the only writable argument and no size travels with it, so the caller's buffer must
    // already have room for the whole key.
    int (*NlJournalPageKey)(char *key, const char *journal_number, int page);
    int (*NlJournalPageOfKey)(const char *key);
    void (*NlJournalPagePart)(const char *key, char *part);
    NlJournalSlots (*NlJournalSlotRange)();
    // Both writable buffers come without a length, so their sizes are a matter between the caller
    // and the nominal library.
    int (*NlJournalWorkLineCodes)(const char *journal, int line, char *expense_group, char *sequence);
    int (*NlWriteNl001Text)(const char *text_key, const char *journal_number, const char *sequence_number);
    int (*ReadAnalysisCodes)(const char *key, char *code1, char *code2, char *code3);
};
// Has to run before the first forwarder below is called, since each of them looks its function up
// in this table.
void commit_register_nominal_calls(const CommitNominalCalls *calls);

namespace commit_up {
// The forwarders ask for the table on each call and keep no pointer of their own.
const CommitNominalCalls &nominal();
// The pointer is handed back as nominal returned it, with no copy made here, so how long the text
// stays valid is decided there. The two strings only name the call when it is unregistered; the
// compiler does not check them against the member, so a rename must change them by hand.
inline const char *AnalysisKey(const char *part1, const char *part2, int line) {
    return core_up::need(commit_up::nominal().AnalysisKey, "nominal", "AnalysisKey")(part1, part2, line);
}
inline int NlJournalLineNumber(int page, int slot) {
    return core_up::need(commit_up::nominal().NlJournalLineNumber, "nominal", "NlJournalLineNumber")(page, slot);
}
inline int NlJournalLineSkipped(const NlJournalPage *page, int slot) {
    return core_up::need(commit_up::nominal().NlJournalLineSkipped, "nominal", "NlJournalLineSkipped")(page, slot);
}
inline int NlJournalPageKey(char *key, const char *journal_number, int page) {
    return core_up::need(commit_up::nominal().NlJournalPageKey, "nominal", "NlJournalPageKey")(key, journal_number,
                                                                                               page);
}
inline int NlJournalPageOfKey(const char *key) {
    return core_up::need(commit_up::nominal().NlJournalPageOfKey, "nominal", "NlJournalPageOfKey")(key);
}
// Nothing is returned, so a caller gets no status and sees only what was left in part.
inline void NlJournalPagePart(const char *key, char *part) {
    core_up::need(commit_up::nominal().NlJournalPagePart, "nominal", "NlJournalPagePart")(key, part);
}
inline NlJournalSlots NlJournalSlotRange() {
    return core_up::need(commit_up::nominal().NlJournalSlotRange, "nominal", "NlJournalSlotRange")();
}
inline int NlJournalWorkLineCodes(const char *journal, int line, char *expense_group, char *sequence) {
    return core_up::need(commit_up::nominal().NlJournalWorkLineCodes, "nominal",
                         "NlJournalWorkLineCodes")(journal, line, expense_group, sequence);
}
inline int NlWriteNl001Text(const char *text_key, const char *journal_number, const char *sequence_number) {
    return core_up::need(commit_up::nominal().NlWriteNl001Text, "nominal", "NlWriteNl001Text")(text_key, journal_number,
                                                                                               sequence_number);
}
inline int ReadAnalysisCodes(const char *key, char *code1, char *code2, char *code3) {
    return core_up::need(commit_up::nominal().ReadAnalysisCodes, "nominal", "ReadAnalysisCodes")(key, code1, code2,
                                                                                                 code3);
}
} // namespace commit_up

#endif
