/* Archive sets and the archive enquiry: where an archiving program writes a
 * table's archive, and the archived rows of an archive file browsed or
 * printed from the location recorded or from another one. Archive rows of
 * "cearc.m" are held as CearcRec. */
#ifndef AUDITARCH_H
#define AUDITARCH_H

#include "aurecs.h"

#ifdef __cplusplus
extern "C" {
#endif

struct TableDescription;

/* -1 without change when ARCHGEN is not "YES"; otherwise non-zero to go
 * ahead, with the location and set chosen copied out. */
int  GetArchiveSet(const char *module, const char *table_name, char *location, char *set);
/* 1 when accepted with F9, 0 when left with F1. */
int  ArchiveSetEntry(const char *table_name, char *location, char *set);
/* 1 when both are valid or both blank; else *field the form field to correct. */
int  CheckArchiveLocation(const char *location, const char *set, int *field, int pop);
/* -1 when valid (cut to 3 characters). */
int  IsValidArchiveSet(const char *set, int pop, int allow_blank);
/* 1 when an archive was chosen; order 0 lets the operator choose it. */
int  PickArchive(CearcRec *archive, int order, const char *table_name);
void ShowArchiveHistory(const CearcRec *archive);
/* 1 when the archive file was opened; pop -1 shows why not. */
int  OpenArchiveFile(const struct TableDescription *desc, const char *location, const char *file, int mode,
                     int *handle, int pop);
/* The archive file's path: the location, '/', the file name; empty when the
 * location or the file would lead outside the archive directory. */
int  ArchiveFilePath(const char *location, const char *file, char *path, int size);

#ifdef __cplusplus
}
#endif
#endif
