/* Tables known by their dictionary name and description rather than by a
 * catalogue number: opening (through the catalogue when the table has an
 * entry), row buffers, columns and keys in a row by name, reads and writes by
 * mode letter, and creating a table from its description.
 * Key buffers handed to reads hold FILE_KEY_LEN + 1 bytes (filea.h). */
#ifndef DDTABLES_H
#define DDTABLES_H

#include "ddict.h"

#ifdef __cplusplus
extern "C" {
#endif

/* While on (the default), a table opened without a path is taken from the
 * catalogue when it has a catalogue number; such handles stay open on close. */
void EDBSetCatalogue(int flag);

char *EDBRowAlloc(const TableDescription *desc);                  /* free() it */
char *EDBColAlloc(const TableDescription *desc, const char *column); /* text columns only */
ColumnDescription *FindDescColumn(const TableDescription *desc, const char *column);
int   EDBColOffset(const TableDescription *desc, const char *column);   /* -1 when missing */
int   EDBTextColWidth(const TableDescription *desc, const char *column);
char *EDBColStart(char *row, const char *column, const TableDescription *desc);
char *EDBKeyStart(char *row, int keyno, const TableDescription *desc);  /* keys from 1 */
char *EDBKeyText(const char *row, int keyno, const TableDescription *desc); /* static buffer */
int   EDBKeyIsPrimary(const TableDescription *desc, int keyno);
int   EDBKeyNotPrimary(const TableDescription *desc, int keyno);

/* path: the table's file; NULL or blank for its place in the company. */
int   EDBOpen(const char *table, int mode, int slot, const char *path);
void  EDBClose(const char *table, int handle, int force, const char *path);
int   EDBOpenWithRow(const char *table, char **row, TableDescription **desc, int mode, int slot,
                     const char *path);
void  EDBCloseWithRow(int handle, TableDescription *desc, char *row, const char *path);

/* mode letters 'D' 'N' 'P' 'F' 'L'; 1 when the status is 0 or more. */
int   EDBRead(int handle, char mode, int index, char *key, int lock, char *row,
              const TableDescription *desc);
int   EDBReadForUpdate(int handle, char *key, char *row, const TableDescription *desc);
int   EDBWrite(int handle, const char *row, const TableDescription *desc, int lock);
int   EDBRewrite(int handle, const char *row, const TableDescription *desc);
int   EDBPosition(int handle, char mode, int index, char *key);
/* Creates the table at location (a file path) with every key of the
 * description. 1 when created, else 0. */
int   EDBCreate(const TableDescription *desc, const char *location);

#ifdef __cplusplus
}
#endif
#endif
