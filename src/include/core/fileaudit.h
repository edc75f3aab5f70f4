/* Audit hooks of the table layer: a table's audit control, its audit key and
 * row tables, batch (super) audits, and the audit rows of one operation. */
#ifndef FILEAUDIT_H
#define FILEAUDIT_H

#ifdef __cplusplus
extern "C" {
#endif

#pragma pack(push, 1)
/* A row of "ceauctl.m" and what the layer keeps beside it. */
typedef struct AuditControlRow {
    char key[41];          /* table name (20) and column name (20) */
    char codes[4][2];      /* save codes: add, change, delete, batch deletion */
    char notes[4][4];      /* notes narrative types, same order */
    int applies;           /* the row applies to the event being audited */
    int column;            /* index in the table description, -1 for "ALL" */
} AuditControlRow;
#pragma pack(pop)

const AuditControlRow *LoadedAuditControl(int file, int *count);
int  HasAuditControl(int file);
/* '1'..'8', or 0 when the table has no audit key table. */
char AuditKeyTableInd(int file);
int  AuditKeyFile(int file);
/* how -1: pop-up, 1: end of the run, on an indicator that names no table. */
int  AuditKeyTableFile(char indicator, int how);
int  AuditRowHandle(int file, const char *message);
void CloseAuditRowHandle(int file);

/* Batch audits; file -1 is the global block. */
void SetSuperAuditRef(int file, const char *reference);
const char *SuperAuditRef(int file);
void SetSubAuditNotes(int file, int flag);
int  SubAuditNotes(int file);
void EndSuperAudit(int file);

/* Tables the audit set-up may offer, built on first request: first entry of
 * each dictionary name, keys 1 and 2 its first 17 and 20 characters. */
struct LinkedList *AuditableTables(void);
void ForgetAuditableTables(void);
/* The listed table of that name (marked entries only with include_marked),
 * -1 when none. */
int  AuditableTableOf(const char *name, int include_marked);
/* -1 and *file when the table is listed and its primary key fits its audit
 * key table; else 0, with the pop-up "table_not_auditable" when pop is -1. */
int  ReallyAuditableTable(const char *name, int include_marked, int *file, int pop);
/* An audit table, an audit row table, or excluded by name. */
int  NeverAuditedTable(int file);

/* The handle is an SQL table none of whose changes is audited: its rows may
 * be changed by one SQL statement. */
int  IsSqlUpdatable(int handle);
int  IsSqlDeletable(int handle);
int  IsSqlInsertable(int handle);
/* Deleting all rows of the table must go row by row: its batch deletion (or
 * one of its active extension files') is audited. */
int  BatchDeleteAudited(int file, int with_special);
/* Discrete transactions, with the audit tables closed first. */
int  DiscreteBegin(void);
int  DiscreteCommit(void);

/* A special event (a row of "ceaucts.m" whose save code is not 'N'), asked
 * once a run: 1 when on, its control row in *control (may be null). */
int  SpecialEventOn(const char *event, AuditControlRow *control);
/* Audits a special event of the sales order header with its row: 0 done or
 * not audited, -1 when its audit rows could not be written. */
int  FileAuditSpecial(const char *event, const void *record);

void SuspendAudit(void);
void ResumeAudit(void);
/* The operation would be audited: its audit rows then go in its transaction. */
int  FileAuditWanted(int file, int handle);
/* Before the transaction of a change begins: shows the notes screens its
 * audit asks for and keeps the notes for it. 0 when notes are required and
 * none could be had (the change must not be made), else -1. */
int  AuditNotesFirst(int file, int handle, char letter, const void *record);
/* Drops notes kept for a change that was not audited after all. */
void AuditNotesForget(void);
/* AUFORCENOT: an audited change that asks for notes must have them. */
int  AuditNotesForced(void);
/* Writes the audit rows of one operation: -1 written or nothing to write,
 * 0 when an audit row could not be written. */
int  DoFileAudit(const char *event, char letter, int batch, int file, const void *newrow,
                 const void *oldrow, AuditControlRow *rows, int count);
/* The pieces of one operation's audit, as DoFileAudit uses them. event: its
 * row in "ceaueve.m" with the letter and save kind set; a reference already
 * in it (taken when notes were asked for) is kept. -1 when written. */
struct CeaueveRec;
int  WriteAuditEvent(const char *event_name, int batch, int file, int value_size, struct CeaueveRec *event);
/* One saved value of column (index in the table's description); -1 when written. */
int  WriteValueRow(int file, const struct CeaueveRec *event, const void *newrow, const void *oldrow,
                   int column);
/* The value table (173..176) of the column, its flag set in the event and
 * its counted size added to *size_sum; 0 when the column's values cannot be
 * kept apart, the event's save kind then 'R'. */
int  AuditValueTable(int file, int column, int *size_sum, struct CeaueveRec *event);

/* What a special event is about: its description (message "auddesc_" and
 * the name) and, for an event of a table, the table and its two flags. */
typedef struct AuditEventDescription {
    char description[51];
    char table_name[21];
    char flag_1[2];
    char row_flag[2];
} AuditEventDescription;
void AuditEventDesc(const char *event_name, AuditEventDescription *out);

/* HasAuditControl of the table of a registered handle. */
int  HandleHasAuditControl(int handle);
/* The audit key table of the catalogue table of that dictionary name; -1
 * when no catalogue entry has the name. */
int  AuditKeyFileByName(const char *table_name);

/* Forgets what was loaded (after the control rows or switches change). */
void ResetAuditState(void);

#ifdef __cplusplus
}
#endif
#endif
