/* Letter generation runs: one document amount turned into payment letters by
 * the document's payment terms, each term split at the letter maximum, every
 * letter numbered from CMLASTLETT, dated, charged, queued for printing and
 * given its share of the document's pending VAT. A document's letters are one
 * unit: the whole run is worked out first, then written in one transaction
 * (letters, CMLASTLETT, CMLETTPOST, spool rows, pending-VAT rows), so a run
 * that cannot continue or is killed leaves no letter, and a rerun writes each
 * letter once. */
#ifndef LETTERS_LETTERGEN_H
#define LETTERS_LETTERGEN_H

#include "cmrecs.h"
#include "letterdates.h"
#include "letters_services.h"
#include "slrecs.h"
#include "sysrecs.h"

#ifdef __cplusplus
extern "C" {
#endif



/* The minimum amount of a letter: amount, or 0 when it is negative; 0 also
 * under payment details with mode 'M' while SLCPREMNEW is "YES". */
double MinimumLetterAmount(double amount, char mode);

/* Empties a letter but its number, and its extension row. */
void ClearLetterBuffers(LetterRec *letter, CmlettsX *ext);

/* The letter amounts of a gross amount split at maximum (whole units),
 * the last not below minimum: their count (at most max_out written to out;
 * out may be null with max_out 0, to count them first). */
long SplitLetterAmounts(double gross, double maximum, double minimum, int decimals, double *out, int max_out);

/* The letter number after last (six digits and four blanks, 11 bytes):
 * 999999 is followed by 000001. */
void NextLetterNumberText(long last, char *out);
/* The first letter number after last that no letter of the letters file
 * has, into out (11 bytes); its value. */
long NextFreeLetterNumber(long last, char *out);
/* Stores number as CMLASTLETT's value in its row read with lock (written
 * when the key was missing) and lets the row go: the status word. */
int StoreLastLetterNumber(SysdirRec *row, int missing, const char *number);

/* The charges the order's payment terms would bring, worked out as a run
 * works them out (no letter, number or spool row is made) into the caller's
 * work table (charges may be null); when there are any they become lines of
 * the order (ChargesToOrderLines). 1 done; 0 a term that cannot be lettered
 * or a payment type missing (shown), or the lines not written. */
int PreviewTermCharges(const LetterRunCall *call, int work_handle, double *charges);
/* The same in a work table of its own (dropped after): the total of every
 * slot of every charge row into total. 1 done, else 0. */
int TermChargesTotal(const LetterRunCall *call, double *total);

#ifdef __cplusplus
}
#endif
#endif
