/* The printed audit report: for a range of primary keys of one table, the
 * audit events of each key with their saved values and notes, optionally
 * followed by the row in its present state; or the present rows alone. */
#ifndef AUDITREPORT_H
#define AUDITREPORT_H

#include "auditkeys.h"
#include "aurecs.h"
#include "workdirrecs.h"

#ifdef __cplusplus
extern "C" {
#endif

struct TableDescription;

/* Zeroed before it is filled. Letters are "Y" or "N". */
typedef struct AuditReportSelection {
    int kind;                           /* 'E' or 'R' */
    char table_name[21];
    const struct TableDescription *desc;
    char *row;                          /* a buffer of the table's record length */
    int handle;                         /* the table opened for reading, -1 when none */
    int table;                          /* catalogue number, -1 when not auditable */
    char comment[79];
    char decimals[3];
    int date_from, date_to;             /* to 0: no upper bound */
    char user_from[9], user_to[9];
    char option_from[21], option_to[21];
    char reference_from[13], reference_to[13];
    char event_from[11], event_to[11];
    char add[2], change[2], erase[2], batch_delete[2], special[2];
    char single[2], super[2], sub[2];
    char show_unchanged[2];
    char current[2];
    char report_header[21];
    char background[2];
} AuditReportSelection;

/* include_all 0 keeps only the events of a row's history. */
void SpoolAuditReport(AuditReportSelection *sel, const AuditKeyRec *lower, const AuditKeyRec *upper,
                      int include_all, int spool_kind);
/* The present rows of a key range; handle -1 opens the table here. */
void SpoolAuditRange(const struct TableDescription *desc, int handle, const char *lower, const char *upper,
                     int spool_kind, const char *comment, const char *decimals);
void SpoolRowReport(const struct TableDescription *desc, const void *row, int spool_kind, const char *comment,
                    const char *decimals);
void SpoolRowData(const struct TableDescription *desc, const void *row, const char *decimals, int print_key);
/* first: -1 before the first call. Non-zero while a row in range was read. */
int  ReadNextAuditKey(int key_table, int slot, const AuditKeyRec *lower, const AuditKeyRec *upper,
                      AuditKeyRec *row, int *first);
int  ReadNextMasterRow(const struct TableDescription *desc, int handle, const AuditKeyRec *lower,
                       const AuditKeyRec *upper, void *row, int *first);
/* The selection's numbered print fields; the next field number. */
int  AuditSelectionFields(AuditReportSelection *sel, int field);
/* Browses of the users and options the selection's ranges name; 1 with the
 * row accepted (F9) in the buffer, which gives the starting row too. */
int  BrowseUsers(UsermastRec *user);
int  BrowseOptions(OptionsRec *option);
/* Does the event pass the selection's ranges, kinds and groups. */
int  AuditEventSelected(const AuditReportSelection *sel, const CeaueveRec *event);
/* The selection prints present rows only. */
int  AuditReportCurrentOnly(const AuditReportSelection *sel);

#ifdef __cplusplus
}
#endif
#endif
