/* Linked enquiries: from a row shown in the audit enquiry, the rows of other
 * tables that the dictionary's joins relate to it, in both directions, and
 * the configured enquiries of the row's table. */
#ifndef AUDITJOINS_H
#define AUDITJOINS_H

#include "rwrecs.h"

#ifdef __cplusplus
extern "C" {
#endif

struct TableDescription;
struct LinkBrowState;

/* One line of the joins window. */
typedef struct JoinEntry {
    char sequence[4];          /* "%3d", the list key */
    char join_or_table[21];
    char related_table[21];
    char first_column[21];
    RwjoinsRec join_row;       /* the join's row of the dictionary */
    int direction;             /* 0 forward, -1 reverse */
    int key_number;            /* 0 while none */
    char key[121];
    char upper_key[121];
    char start_key[121];
} JoinEntry;

void ShowRelatedRows(const struct TableDescription *desc, const void *row, int ignored1, int ignored2,
                     const char *comment, struct LinkBrowState *caller, const char *decimals);
/* Non-zero when a key of the related table could be built for the join. */
int  JoinKeyFor(const struct TableDescription *desc, const void *row, JoinEntry *entry);
int  IsOneRowJoin(const JoinEntry *entry);
void ShowCallerAgain(struct LinkBrowState *caller, const struct TableDescription *desc, const void *row,
                     const char *comment);

#ifdef __cplusplus
}
#endif
#endif
