/* The journal posting's own work table: per journal line, the expense group
 * and the project sequence number the posting took for it. */
#ifndef NOMINAL_NLJWORK_H
#define NOMINAL_NLJWORK_H

#ifdef __cplusplus
extern "C" {
#endif

/* The line's expense group (11 bytes) and project sequence number (11
 * bytes) as the journal posting kept them: nonzero when found. */
int NlJournalWorkLineCodes(const char *journal, int line, char *expense_group, char *sequence);

#ifdef __cplusplus
}
#endif
#endif
