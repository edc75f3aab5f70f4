/* Browses over any table from its description alone: its rows by a key, with
 * a search by key and the audit enquiry of the row chosen; and the audit key
 * rows of one audited table, keys of rows that no longer exist among them. */
#ifndef AUDITBROWSE_H
#define AUDITBROWSE_H

#include "auditkeys.h"
#include "cbbrowse.h"

#ifdef __cplusplus
extern "C" {
#endif

struct TableDescription;
struct LinkBrowState;

/* Zeroed before it is filled. */
typedef struct BrowseRowOptions {
    char title[79];                       /* blank: "browse_rows_title" */
    char comment[79];                     /* handed to the audit enquiry */
    const char *decimals;                 /* floating columns (default 2) and the enquiry */
    BrFilterFn select;
    BrEmptyFn empty;
    const char *range_from, *range_to;    /* both blank: rows whose browse key is blank */
    int no_display;                       /* rows may be chosen, not shown */
    struct LinkBrowState *window;         /* caller's window, redrawn after each enquiry */
    const struct TableDescription *caller_desc;
    const void *caller_row;
} BrowseRowOptions;

/* select 0 browses for enquiry, 1 selects a row (F8 then shows it). 1 when
 * the operator ended with F9 in select mode: the key and row copied back. */
int  BrowseTableRows(const struct TableDescription *desc, int handle, int keyno, char *keytext, void *row,
                     int select, const BrowseRowOptions *options);
void BrowseTableByName(const char *table_name);
void BrowseTableWithKey(const char *table_name, const char *keytext, const char *keyno);
/* -1 when a row was chosen: its key split into the record. */
int  PickTableRowKey(const struct TableDescription *desc, AuditKeyRec *key, BrFilterFn select);
/* 1 when an audit key row was chosen with F9: its parts in the record. */
int  BrowseAuditKey(const struct TableDescription *desc, AuditKeyRec *key);

#ifdef __cplusplus
}
#endif
#endif
