// The sales-order header's own audit trail: the columns named in
// "opaudd.m" are audited for creation, amendment and deletion of the order
// header (table 44) and its EC extension (table 37), one "opaud.m" row per
// changed column and, where the column demands it, one "opaudr.m" reason.
// The entry points are declared in sorders_services.h; this header adds what
// tests need. A run with nobody to answer the reason a column demands
// (automatic, or headless with its scripted keys used up) records that none
// was given.
#ifndef SORDERS_OPAUDIT_H
#define SORDERS_OPAUDIT_H

#include "ddict.h"
#include "picklistrecs.h"
#include "sorders_services.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The next audit sequence number (13 bytes: 12 characters): from system key
 * CEAUSEQNO stepped under its row lock, or the runtime's when the key is
 * missing or holds "SEQNO". 1 given, 0 not. */
int OpAuditNextSequence(char *out);

/* The reason of one audit row asked at a terminal: reason code and two
 * lines of notes into reason (an OpAuditReasonRec) for the audit row (an
 * OpAuditRec) of a column of the type, old value null but for amendments. */
/* One audited column: its "opaudd.m" row and where it lies in the record. */
typedef struct OpAuditEntry {
    OpAuditDictRec dict;
    ColumnDescription column;
} OpAuditEntry;
/* The audited columns of both tables, by table name and column name. */
typedef struct OpAuditColumns OpAuditColumns;

/* The list, built on the first call; null when the tables' descriptions
 * are not to be had. */
const OpAuditColumns *OpAuditColumnList(void);
/* 1 when the entry audits the event ('C', 'A' or 'D'). */
int OpAuditEventWanted(const OpAuditEntry *entry, char event);
/* The rows of one event for one table's record: amendments only for the
 * columns whose value changed (old_record null for creations). */
void OpAuditWriteTable(const char *table_name, const char *old_record, const char *new_record,
                       const char *key_record, char event);
/* One audit row of the column, and its reason row when the column demands
 * one; values point at the column in the records (old null: none). */
void OpAuditWriteRow(const char *table_name, const char *key_record, char event, const char *column_name,
                     const OpAuditEntry *entry, const char *old_value, const char *new_value);
/* The reason of the change asked on its form; with nobody to ask, the
 * reason records that none was given. */
void OpAuditReasonInput(const OpAuditEntry *entry, OpAuditReasonRec *reason, const OpAuditRec *audit_row,
                        const char *old_value, const char *new_value);

/* Forgets the column list, the table descriptions and the before-images. */
void OpAuditReset(void);

#ifdef __cplusplus
}
#endif
#endif
