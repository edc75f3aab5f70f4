/* The journal posting's own work table: per journal line, the expense group
 * and the project sequence number the posting took for it; and the work
 * tables of the inter-company pages it adds to a journal. */
#ifndef NOMINAL_NLJWORK_H
#define NOMINAL_NLJWORK_H

#include "nominal_services.h"

#ifdef __cplusplus
extern "C" {
#endif

struct NljrnX;

#define NL_JOURNAL_WORK_SLOTS 31
#define NL_JOURNAL_WORK_NAME 1024   /* bytes of a work table's name */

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

/* The extension of a page in the inter-company work tables: the page key,
 * then the extension record up to the link columns (first table) and from
 * them on (second table). */
typedef struct NlJournalWorkExt1Row {
    char journal_no[16];
    char ext[2522];
} NlJournalWorkExt1Row;
typedef struct NlJournalWorkExt2Row {
    char journal_no[16];
    char ext[2641];
} NlJournalWorkExt2Row;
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

/* The inter-company pages' tables ("nlj<n>.t", "nljx1<n>.t" and, while the
 * link or second-reference columns are kept, "nljx2<n>.t", in WORKDD), each
 * keyed by the page key. Create makes them under fresh names, kept for the
 * run, and opens them (1; 0 with nothing left behind); Open opens the kept
 * names again (1 when all opened). The second extension table's handle
 * stays inside. */
int NlJournalWorkCreate(int *base_handle, int *ext1_handle);
int NlJournalWorkOpen(int *base_handle, int *ext1_handle);
/* The page with its extension: 1 written, 0 not (a page already there). */
int NlJournalWorkWrite(int base_handle, int ext1_handle, const NlJournalPage *page, const struct NljrnX *ext);
/* The next ReadNext starts at the key (or the first after it; "" the first). */
void NlJournalWorkFind(int base_handle, int ext1_handle, const char *key);
/* The next page with its extension (zeros where a table does not hold it):
 * 1, or 0 after the last. */
int NlJournalWorkReadNext(int base_handle, int ext1_handle, NlJournalPage *page, struct NljrnX *ext);
void NlJournalWorkClose(int base_handle, int ext1_handle);
/* Drops the tables by their kept names (closed first). */
void NlJournalWorkDrop(void);
/* mode 1 keeps the two names given; mode 2 copies the kept ones out
 * (NL_JOURNAL_WORK_NAME bytes each). */
void NlJournalWorkNames(int mode, char *base_name, char *ext1_name);

#ifdef __cplusplus
}
static_assert(sizeof(NlJournalWorkRow) == 698, "journal work row");
#endif
#endif
