/* The organisational-unit interface: changes to suppliers, stock items,
 * stock taken out and a few other records written as numbered rows of the interface
 * tables (OUFILESDD), which a process outside the system reads in order. */
#ifndef STOCK_ORGUNIT_H
#define STOCK_ORGUNIT_H

#ifdef __cplusplus
extern "C" {
#endif

/* -1 when OU_INSTAL is "YES", else 0; asked on every call. */
int OuInstalled(void);
/* The remembered selection codes: set -1 stores text first (the first code
 * keeps 11 characters, the second 23); any other set only reads. */
const char *OuCurrentCode(int set, const char *text);
const char *OuCurrentCode2(int set, const char *text);
/* -1 when the warehouse is in the interface (blank bin), or when bin is its
 * interface bin; else 0. */
int OuWarehouseAllowed(const char *warehouse, const char *bin);
/* Records one interface row of table (953 to 960) when its trigger rule
 * holds; before is the record as it was (tables 953, 954, 956 to 958; none
 * counts as changed). The caller's status word is left as it was. */
int *OuChangeLog(int table, const void *new_record, const void *before, int update);
/* set -1: value -1 suspends recording, 0 resumes it; answers the flag. */
int OuLogSwitch(int set, int value);
/* The next sequence number ("%010d") of the table, its last row left locked
 * through slot 2; "" when that row stayed held past the lock wait. */
const char *OuNextSequence(int table, int row_length);
/* Builds and writes the interface row of table from source (953 to 960). */
void OuWriteChange(int table, const void *source, int update);
const char *OuActionCode(int update);

#ifdef __cplusplus
}
#endif
#endif
