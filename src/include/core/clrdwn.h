/* Clear-down and archive to disk: removing many rows of a table in one pass
 * (with its extension files, the audit of the batch and of each row, and for
 * the tables with an archive prefix an archive file that receives every row
 * removed, recorded in "cearc.m"), emptying a whole table, and archiving rows
 * without removing them.
 *
 * A caller's pass: FileClrDwn('B', ...); read the table through slot 0 with
 * the pending flag (FileRead(file, 0, mode, 1, key, 0, record, 1)); after each
 * row FileClrDwn('K', ...) to keep it or ('D', ...) to let it go; finally
 * FileClrDwn('E', ...). A row whose archive copy or audit could not be written
 * is kept, logged and counted; no row goes without them. When the archive
 * file lies in the table's database the whole pass is one transaction, so the
 * caller must not wait (for a key or a lock) between 'B' and 'E'. */
#ifndef CLRDWN_H
#define CLRDWN_H

#ifdef __cplusplus
extern "C" {
#endif

/* One step on the table and, up to the first failure, on each extension
 * file; 1 on success. op 'B' begin, 'K' keep, 'D' remove, 'E' end. */
int FileClrDwn(int op, int file, const char *work, int flag, const char *archive_dir,
               const char *archive_name);
/* Empties the table: row by row when it is audited or archived, else by
 * dropping its rows. 1 on success. */
int I_Clear(int file, const char *archive_dir, const char *archive_name);
int FileDrop(int file);
/* Archives without removing: 'B' begin, 'A' the row just read, 'E' end. */
int ArchiveX(int op, int file, int flag, const char *archive_dir, const char *archive_name);

int ClrDwnNeeded(int file, const char *archive_name);
int ClrDwnNeededNoExt(int file, const char *archive_name);

/* The steps on one table. */
int GenBeginClrDwnDisk(int file, const char *work, int flag, const char *archive_dir,
                       const char *archive_name);
int KeepClrDwnDisk(int file, int flag);
int WriteArchiveDisk(int file);
int EndClrDwnDisk(int file, int flag);
int BeginArchiveDisk(int file, const char *archive_dir, const char *archive_name);
int EndArchiveDisk(int file);
int BeginArchiveX(int file, int flag, const char *archive_dir, const char *archive_name);
int EndArchiveX(int file);
void SetPendingClrDwn(int file, int flag);
int PendingClrDwn(int file);

/* The same for another company's table (the company as FileOpenCompany takes
 * it); no archive is written for another company. */
int FileBeginClrDwnCompany(const char *company, int file, const char *work, int flag,
                           const char *archive_dir, const char *archive_name);
int I_ClearCompany(const char *company, int file, const char *archive_dir, const char *archive_name);

#ifdef __cplusplus
}
#endif
#endif
