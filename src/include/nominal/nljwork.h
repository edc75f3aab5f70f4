/* The journal posting's own work table: per journal line, the expense group
 * and the project sequence number the posting took for it. */
#ifndef NOMINAL_NLJWORK_H
#define NOMINAL_NLJWORK_H

#include "nominal_services.h"

#ifdef __cplusplus
extern "C" {
#endif

#define NL_JOURNAL_WORK_SLOTS 31

#pragma pack(push, 1)
/* One journal page's row (698 bytes): the page key, then for each line
 * slot its expense group and its project sequence number. */
typedef struct NlJournalWorkRow {
    char page_key[16];
    struct {
        char expense_group[11];
        char sequence[11];
    } slot[NL_JOURNAL_WORK_SLOTS];
} NlJournalWorkRow;
#pragma pack(pop)

/* The table "nj<n>.t" in the company's work directory: mode 'R' its handle,
 * created empty on first use; 'C' a new empty table in place of the one
 * there was; 'D' dropped (also when the run state is reset). The handle, or
 * -1 when the table cannot be made. */
int NlJournalWorkTable(int mode);
int NlJournalWorkHandle(void);
int NlJournalWorkRecreate(void);
/* Writes the page's row, or writes it again: 1 done, 0 not. */
int NlJournalWorkPut(const NlJournalWorkRow *row);

#ifdef __cplusplus
}
static_assert(sizeof(NlJournalWorkRow) == 698, "journal work row");
#endif
#endif
