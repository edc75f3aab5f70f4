/* The printing of a run's sales letters: the spool work file that a letter
 * run fills with one row per letter (its job, number and payment-type
 * indicator), and the pass that prints each job's letters on the job's print
 * form into a spool of its own; the operator's choice for a charge invoice. */
#ifndef LETTERS_LETTERPRINT_H
#define LETTERS_LETTERPRINT_H

#include "cmrecs.h"
#include "letters_services.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { LETTER_JOBS = 15 };

/* The spool work file of a letter type: 'R' in the directory of RBFILESDD,
 * 'B' in that of SBFILESDD, any other in that of OPFILESDD. Create: 0 or
 * the status; open: the handle or a negative status; drop: 0 or status. */
int LetterSpoolCreate(char type, const char *name);
int LetterSpoolOpen(char type, const char *name, int mode);
int LetterSpoolDrop(char type, const char *name);
/* mode '1' insert, '2' rewrite only when the stored row differs, '3' erase
 * the row of the record's key: 1 done, else 0 (status word). */
int LetterSpoolWrite(int handle, const LetterSpoolRec *row, char mode);
/* The next row after row's key (an empty key: the job's first): 1 while it
 * is a row of job, else 0. */
int LetterSpoolReadNext(int handle, const char *job, LetterSpoolRec *row);

/* The print form of a job: "print_letter0" for "00", "print_letter2" for
 * "13", "print_letter3" for "14", "print_letter1" for every other. */
const char *LetterFormOfJob(const char *job);

/* Prints the letters of the spool work file name job by job, each job on
 * its own spool (or, with payment details, a caller's channel above 0 and
 * CMSEPLETT "NO", all on the caller's channel), and drops the file. -1 when
 * the file was printed; 0 when no name was given, the file could not be
 * opened, or a spool could not be written whole (the file is then kept for
 * a rerun and the run log names the spool). type 'I' marks invoice letters. */
int CmSpoolLetters(const char *name, char type, int channel);

/* One letter of a spool row on its job's form: -1 printed, 0 the letter
 * (or an invoice letter's order) not found. letters_open: the caller keeps
 * the letters file open. */
int PrintLetter(const char *job, char type, const LetterSpoolRec *row, int channel, int letters_open);

/* The operator's choice for a charge invoice of batch: 1 F1, 2 F4 (print
 * and post), 3 F9, 0 anything else. */
int AskChargeInvoice(const char *batch);

#ifdef __cplusplus
}
#endif
#endif
