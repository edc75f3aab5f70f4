/* The access functions of the wide tables: each converts between the record
 * its caller holds and the compact stored row while the database keeps
 * compact rows (Ansisql), and passes the record straight through otherwise.
 * Every function returns the status word the table layer left. */
#ifndef ANSISQL_H
#define ANSISQL_H

#include "rowconvert.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Nominal-ledger journal ("nljrn.m"; the by-handle functions serve the
 * journal audit table "nljaud.m" too, which has the same record). By handle,
 * index 1 or the given index; the File variants with the extension part,
 * every extension file of the journal selected. */
int NljrnSqlReadEqual(int handle, char *key, int lock, void *record);
int NljrnSqlReadNext(int handle, char *key, int lock, void *record);
int NljrnSqlReadPrev(int handle, char *key, int lock, void *record);
int NljrnSqlReadFirst(int handle, char *key, int lock, void *record);
int NljrnSqlReadLast(int handle, char *key, int lock, void *record);
int NljrnSqlReadEqualIdx(int handle, char *key, int index, int lock, void *record);
int NljrnSqlReadNextIdx(int handle, char *key, int index, int lock, void *record);
int NljrnSqlReadPrevIdx(int handle, char *key, int index, int lock, void *record);
int NljrnSqlReadFirstIdx(int handle, char *key, int index, int lock, void *record);
int NljrnSqlReadLastIdx(int handle, char *key, int index, int lock, void *record);
int NljrnSqlFileReadEqual(int handle, char *key, int lock, void *record, void *ext);
int NljrnSqlFileReadNext(int handle, char *key, int lock, void *record, void *ext);
int NljrnSqlFileReadPrev(int handle, char *key, int lock, void *record, void *ext);
int NljrnSqlFileReadEqualIdx(int handle, char *key, int index, int lock, void *record, void *ext);
int NljrnSqlFileReadNextIdx(int handle, char *key, int index, int lock, void *record, void *ext);
int NljrnSqlFileReadPrevIdx(int handle, char *key, int index, int lock, void *record, void *ext);
int NljrnSqlFileReadFirstIdx(int handle, char *key, int index, int lock, void *record, void *ext);
int NljrnSqlFileReadLastIdx(int handle, char *key, int index, int lock, void *record, void *ext);
int NljrnSqlWrite(int handle, const void *record);        /* lock flag 1 */
int NljrnSqlWriteFlag0(int handle, const void *record);   /* lock flag 0 */
int NljrnSqlFileWrite(int handle, const void *record, const void *ext);
int NljrnSqlFileWriteFlag0(int handle, const void *record, const void *ext);
int NljrnSqlRewrite(int handle, const void *record);
int NljrnSqlFileRewrite(int handle, const void *record, const void *ext);

#ifdef __cplusplus
}
#endif

#endif
