/* Audit key, value and note records, the key builders and row movers of the
 * audit tables, and the rules that fit a table's primary key to an audit key
 * table. The records are the callers' view; the rows of the audit tables
 * begin with the key text the builders make. */
#ifndef AUDITKEYS_H
#define AUDITKEYS_H

#include "coreuprecs.h"   /* the records core passes up */

#ifdef __cplusplus
extern "C" {
#endif

struct TableDescription;
struct KeyDescription;

/* Key builders: mode 'I' splits the key text in row into rec; any other
 * mode builds it and answers the key of the index (0, 1 the whole key,
 * 2 the audit reference alone). */
char *KeysCEAUK1(char *row, char *rec, char mode, int index);
char *KeysCEAUK2(char *row, char *rec, char mode, int index);
char *KeysCEAUK3(char *row, char *rec, char mode, int index);
char *KeysCEAUK4(char *row, char *rec, char mode, int index);
char *KeysCEAUK5(char *row, char *rec, char mode, int index);
char *KeysCEAUK6(char *row, char *rec, char mode, int index);
char *KeysCEAUK7(char *row, char *rec, char mode, int index);
char *KeysCEAUK8(char *row, char *rec, char mode, int index);
char *KeysCEAUV(char *row, char *rec, char mode, int index);
char *AudRefColNameKey(char *key, char *reference, char *column, char mode, int index);
/* The archive passes of "cearc.m": mode 'I' splits the key fields at the
 * row's start into the record (a CearcRec); any other mode builds them and
 * answers the key of the index: 0, 1 the sequence, 2 the first three fields,
 * 3 table and day, 4 the super reference, 5 the archive file. */
char *KeysCEAH(char *row, char *rec, char mode, int index);

/* The key builder of an audit key table (165..172), null for another table. */
typedef char *(*AuditKeyBuilder)(char *, char *, char, int);
AuditKeyBuilder AuditKeyBuilderOf(int key_table);

/* Row movers: direction 'I' row -> record, otherwise record -> row. */
void XferCEAUK7(char *row, char *rec, char direction);
void XferCEAUK8(char *row, char *rec, char direction);
void XferCEAUVF(char *row, char *rec, char direction);
void XferCEAUVM(char *row, char *rec, char direction);
void XferCEAUVC(char *row, char *rec, char direction);
void XferCEAUVO(char *row, char *rec, char direction);

/* The 40-character control key of a table and column; static buffer. */
const char *AudTableColumnKey(const char *table, const char *column);

/* -1 when the indicator ('0' mapped by the key's part count) names a key
 * table; *fits 1 when every part of the key is within that table's widths. */
int AuditKeyTableFits(char indicator, const struct KeyDescription *key, int *fits);
/* The parts of a primary-key text, each at most AUDIT_PART_LEN characters. */
void AudExtractPrimaryKey(const struct TableDescription *desc, AuditKeyRec *rec,
                          const char *keytext);

/* The table's primary-key text made from the record's parts, each at its
 * column's width; desc null: the table the record names. */
void AudEncodePrimaryKey(const struct TableDescription *desc, const AuditKeyRec *rec, char *keytext);

/* The table and column names of a control row of table 160, in static
 * buffers; another table gives a pop-up and the buffer unchanged. */
const char *ExtractAuditTableName(const char *row, int table);
const char *ExtractAuditColumnName(const char *row, int table);

/* 1 when the name is a listed auditable table (a marked entry only with
 * include_marked), its number in *table; pop -1 shows why not. */
int CheckAuditableTable(const char *name, int include_marked, int *table, int pop);

/* The value table of a column for saved values (173..176), 0 when its
 * values cannot be kept apart from the row; *size the bytes it counts. */
int AuditValueTableOf(int type, int width, int *size);

#ifdef __cplusplus
}
#endif
#endif
