/* The twelve amount bands that group a run's letters by amount (system keys
 * CMBREAK01 to CMBREAK12, each "from to to", say "0 to 3.000"). */
#ifndef LETTERS_LETTERBANDS_H
#define LETTERS_LETTERBANDS_H

#include "letters_services.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { LETTER_BANDS = 12 };

/* A range "from to to": 0 and the two bounds in whole units; -1 when it is
 * malformed (no " to ", a full stop not followed by exactly three digits,
 * from above to, a negative bound), or numchk's status for a number it
 * refuses. A full stop separates thousands. */
int ParseAmountRange(const char *text, double *from, double *to);

/* The upper bounds of the twelve bands (and a thirteenth 0), read once a run
 * and again whenever the first bound is 0. A key missing or malformed, or a
 * band from the third on starting below the end of the one before, ends the
 * run naming the key. */
const double *CmBreakTable(void);

#ifdef __cplusplus
}
#endif
#endif
