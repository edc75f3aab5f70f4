/* What the contract-billing and service-billing charge runs read and write:
 * the payment terms of their charge documents ("rbacchp.m" under RBFILESDD,
 * "sbacchgp.m" under SBFILESDD) through handles kept for the run, and their
 * spool work files in the same two directories. */
#ifndef LETTERS_CHARGERUNS_H
#define LETTERS_CHARGERUNS_H

#include "cmrecs.h"
#include "letters_services.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The handle of the charge documents' terms (LETTER_HANDLE_*; value the
 * open mode, or the handle to set). */
int RbAccChargeHandle(int operation, int value);
int SbAccChargeHandle(int operation, int value);

/* The next term of the document doc_key (78 / 104 characters) after row
 * (a row with a blank key: the document's first): 1 while it belongs to
 * the document, else 0. At the end of the file the table is put back at
 * its start and ENDFILE stays in the status word. */
int RbAccChargeRead(const char *doc_key, int lock, RbacchpRec *row);
int SbAccChargeRead(const char *doc_key, int lock, SbacchgpRec *row);
/* The term before row the same way (a blank row: the document's last); at
 * the start of the file the table is put at its end. */
int RbAccChargeReadPrev(const char *doc_key, int lock, RbacchpRec *row);

/* The spool work files of the two runs, one family each: create makes the
 * file name (0 or the status) and names it for the handle; the handle opens
 * that file with value as open mode; write by mode '1' insert, '2' rewrite
 * only when the stored row differs, '3' erase (1 done, else 0); read by the
 * 12-character key of job and letter number (1 found); the next row of a
 * job after row (a blank row: the job's first), 1 while it is the job's;
 * drop closes the handle on the file and drops it (0 or the status). */
int RbSpoolCreate(const char *name);
int RbSpoolHandle(int operation, int value);
int RbSpoolWrite(const LetterSpoolRec *row, char mode);
int RbSpoolRead(const char *key, int lock, LetterSpoolRec *row);
int RbSpoolReadNext(const char *job, LetterSpoolRec *row);
int RbSpoolDrop(const char *name);

int SbSpoolCreate(const char *name);
int SbSpoolHandle(int operation, int value);
int SbSpoolWrite(const LetterSpoolRec *row, char mode);
int SbSpoolRead(const char *key, int lock, LetterSpoolRec *row);
int SbSpoolReadNext(const char *job, LetterSpoolRec *row);
int SbSpoolDrop(const char *name);

#ifdef __cplusplus
}
#endif
#endif
