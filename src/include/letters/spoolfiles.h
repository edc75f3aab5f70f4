/* The spool work files of the letter runs: one family a directory, each a
 * file of rows "letter_spool_work" (job, letter number, payment-type
 * indicator) that a raising run fills and the letter print consumes. The
 * order run's family lives in the directory of OPFILESDD, the contract
 * charge run's in that of RBFILESDD, the service charge run's in that of
 * SBFILESDD; every member of one family works through one handle kept for
 * the run. */
#ifndef LETTERS_SPOOLFILES_H
#define LETTERS_SPOOLFILES_H

#include "cmrecs.h"
#include "letters_services.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Members of every family:
 * - create makes the file name (0 or the status) and names it for the
 *   family's handle;
 * - handle: LETTER_HANDLE_OPEN opens the file last named with value as
 *   open mode, LETTER_HANDLE_CLOSE closes it while open, _GET returns the
 *   handle, _SET takes value as the handle (-1 while closed);
 * - write by mode '1' insert, '2' rewrite only when the stored row
 *   differs, '3' erase the row of the record's key: 1 done, else 0;
 * - read the row of the 12-character key of job and letter number, under
 *   lock when lock is 1: 1 found;
 * - read next: the next row of job after row's key (a row with a blank
 *   key: the job's first), 1 while it is the job's, else 0;
 * - drop closes the handle on the file name and drops it (0 or status). */
int SpoolCreate(const char *name);
int SpoolFileHandle(int operation, int value);
int SpoolWrite(const LetterSpoolRec *row, char mode);
int SpoolRead(const char *key, int lock, LetterSpoolRec *row);
int SpoolReadNext(const char *job, LetterSpoolRec *row);
int SpoolDrop(const char *name);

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

/* The members of the family of a letter type: 'R' the contract charge
 * run's, 'B' the service charge run's, any other the order run's. */
typedef struct SpoolFamily {
    int (*create)(const char *name);
    int (*handle)(int operation, int value);
    int (*write)(const LetterSpoolRec *row, char mode);
    int (*read)(const char *key, int lock, LetterSpoolRec *row);
    int (*read_next)(const char *job, LetterSpoolRec *row);
    int (*drop)(const char *name);
} SpoolFamily;
const SpoolFamily *SpoolFamilyOfType(char type);

/* Names an existing file of the type's family and opens it as the family's
 * handle (closing one the family held) with mode: the handle, or a negative
 * status (FLOCKED while another process holds it exclusively). */
int SpoolOpenNamed(char type, const char *name, int mode);

#ifdef __cplusplus
}
#endif

#endif
