/* Lines of a nominal-ledger posting file: detail lines, each followed by
 * its dual-currency (" EMU") line while dual currency is in use. */
#ifndef NLPOSTFILE_H
#define NLPOSTFILE_H

#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

#define NL_POSTING_LINE 269   /* characters of a detail line */
#define NL_EMU_LINE 89        /* characters of an EMU line */

/* 1 when the line is an EMU line (begins " EMU"). */
int IsEmuLine(const char *line);
/* The next line of the file into line (NL_POSTING_LINE + 1 bytes), without
 * its newline and cut at its kind's width: 1, or 0 at the end. The rest of
 * a line longer than that is passed over. */
int NlReadPostingLine(FILE *file, char *line);

#ifdef __cplusplus
}
#endif
#endif
