/* Services over the data dictionary and table descriptions: column values by
 * dictionary type (display text, comparison, entry checks, conversion, row
 * differences), columns and keys of a description, the lookup of a table's
 * dictionary row, name checks with optional pop-ups, browse windows over the
 * dictionary and the reporting of SQL statuses. */
#ifndef DBFUNCS_H
#define DBFUNCS_H

#include "dbihdr.h"
#include "ddict.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- dictionary types ---- */
char DictTypeClass(int type);                 /* 'S' 'Y' 'N' 'M' 'D' */
int  DictDisplayWidth(int type, int width);
char DictFillChar(int type, char fill);

/* ---- values by dictionary type ----
 * Stored values are raw column bytes (texts need not be NUL-terminated). */
/* outsize: bytes of out, NUL included. -1 when the type is handled, else 0. */
int  DbValToString(char *out, const void *value, int type, int width, const char *decimals,
                   int outsize);
/* unit_flag 1: a period-unit column. -1 or 1 when a text was made, else 0;
 * with unknown_flag a 0 leaves the "unknown_value" text in out. */
int  DbValToExternal(char *out, const void *value, int type, int unit_flag, int width,
                     const char *decimals, int outsize, int unknown_flag);
#define DBFMT_SIZE 201  /* FormatDbValue writes at most 200 characters */
int  FormatDbValue(const ColumnDescription *col, char *out, const void *value, int decimals);
/* case_flag 0 ignores letter case. Types other than texts (1, 8), integers
 * (3, 7, 9, 52), doubles (5) and date texts (53) compare equal. */
int  CompareDbValues(const ColumnDescription *col, const void *a, const void *b, int decimals,
                     int case_flag);
/* A total order for sorts: CompareDbValues; the types it leaves equal ordered
 * by value; ties broken by the stored bytes, so only identical values compare
 * equal. */
int  DbSortCompare(const ColumnDescription *col, const void *a, const void *b, int decimals,
                   int case_flag);
int  ValidateDbEntry(const ColumnDescription *col, const char *text, int pop);
/* direction 'I': entered text -> stored text; any other letter: stored text ->
 * displayed text. outsize: bytes of out. -1 converted, 0 refused. */
int  ConvertDbValue(char *out, const char *in, int type, char direction, int outsize);
int  ColumnValuesDiffer(const ColumnDescription *col, const void *a, const void *b);
/* column < 0: the whole rows. 0 when equal. */
int  DbCompareRows(const TableDescription *desc, int column, const void *a, const void *b);
char *DaySlashDate(char *out, int day);       /* out: 9 bytes */

/* ---- columns and keys of a description ---- */
int  FindColumn(const TableDescription *desc, const char *name, ColumnDescription **col,
                int *index);
int  CheckColumnType(const TableDescription *desc, const char *name, char usage, int pop,
                     ColumnDescription **col, int *index);
int  FindColumnAnyType(const TableDescription *desc, const char *name, int pop,
                       ColumnDescription **col);
ColumnDescription *ColumnOrAbort(const TableDescription *desc, const char *name);
/* suffix: at least 3 bytes. */
void FirstNumberedColumn(char *suffix, const TableDescription *desc, const char *base);
int  NextNumberedColumn(char *suffix, const TableDescription *desc, const char *base);
/* name (optional): RT_NAME_LEN + 1 bytes. */
int  LongestColumnName(const TableDescription *desc, char *name);
KeyDescription *FindPrimaryKey(const TableDescription *desc, const char *caller);
/* Answers the key length. */
int  PrimaryKeyProperties(const TableDescription *desc, int *offset, int *length, int *parts);
char *PrimaryKeyText(const TableDescription *desc, const void *row);   /* static buffer */
/* The key text of a row as the storage keys it (and dbi_read hands it back):
 * each part's value as text, blank-padded or cut to the part's length, the
 * parts joined in key order wherever they lie in the row. out: size bytes,
 * always NUL-terminated; answers the characters written. */
int  KeyTextOfRow(const KeyDescription *key, const void *row, char *out, int size);
/* Characters in that text: the key length for keys of texts; number and date
 * parts take their text widths. */
int  KeyTextLength(const KeyDescription *key);
int  KeyHasColumn(const char *column, const KeyDescription *key);
int  IsRbUnitColumn(const char *table, const char *column);

/* ---- descriptions, dictionary rows and dictionary tables ---- */
TableDescription *DescribeTable(const char *table, const char *caller);
TableDescription *DescribeTableNamed(const char *table);   /* caller not named */
char *TableTitle(const char *table);                       /* static buffer */
/* row: DD_TABLE_ROW bytes; qualifier may be NULL. Answers 0 or 1. */
int  FindTableDefinition(int handle, const char *descriptor, const char *qualifier, char *row);
int  OpenDictTable(int which, int mode);                   /* 1 tables .. 4 joins */
int  SqlAvailable(void);
void SqlBindColumn(DBStmt stmt, int number, const TableDescription *desc, const char *column,
                   void *buffer);
void SqlCheck(int status);
void SqlAbort(int status);

/* ---- name checks; non-zero when accepted ---- */
int  ValidateTable(const char *table, const char *letters, int pop, TableDescription **desc);
int  ValidateTableName(const char *table, const char *letters, int pop, int blank_value);
int  ValidateColumn(const char *column, const char *table, char usage, const char *letters,
                    int pop, int blank_value);
int  ValidateKeyNumber(const char *keyno, const char *table, const char *letters, int pop);
int  TableTypeAllowed(int type, const char *letters);
int  ColumnTypeFits(int type, char usage);

/* ---- screens and browses ---- */
typedef char KeyColumnText[21];
int  ScreenKeyColumns(KeyColumnText *texts, int *item, const KeyDescription *key, int range);
void FormKeyColumns(const char *form, KeyColumnText *texts, const KeyDescription *key, int range);
/* table: RT_NAME_LEN + 1 bytes; column: RT_NAME_LEN + 1; keyno: 2 bytes. */
int  BrowseTables(char *table, const char *letters);
int  BrowseColumns(char *column, const char *table);
int  BrowseKeysTitled(char *keyno, const char *table, const char *title);
int  BrowseKeys(char *keyno, const char *table);

#ifdef __cplusplus
}
#endif
#endif
