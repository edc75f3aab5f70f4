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

#define NL_AMOUNT_FIELD 20        /* characters of an amount field */
#define NL_AMOUNT_POINT_WITHIN 15 /* its decimal point falls within these */

/* 1 when the line is an EMU line (begins " EMU"). */
int IsEmuLine(const char *line);
/* width characters of line from column (from 1) into out (width + 1
 * bytes), blank where the line is shorter. */
void NlLineColumn(const char *line, int column, int width, char *out);
/* 1 when the line is a document-link line (begins " LINK"). */
int IsLinkLine(const char *line);
/* 0 when the detail line's three amount fields (columns 55, 100 and 120)
 * are blank or have their decimal point within their first 15 characters;
 * else -1 with the first bad field in field_out (21 bytes) and, with log
 * set, the run-log line "nl_amount_overrun<n>" (first_argument, the
 * account, the field). */
int NlCheckAmountFields(const char *line, char *field_out, int log, const char *first_argument);
/* The next line of the file into line (NL_POSTING_LINE + 1 bytes), without
 * its newline and cut at its kind's width: 1, or 0 at the end. The rest of
 * a line longer than that is passed over. */
int NlReadPostingLine(FILE *file, char *line);

#ifdef __cplusplus
}
#endif
#endif
