/* Lines of a nominal-ledger posting file: an optional header line, then
 * detail lines, each followed by its companion lines in the order dual
 * currency (" EMU"), purchase invoice ("0838"), document link (" LINK"). */
#ifndef NLPOSTFILE_H
#define NLPOSTFILE_H

#include "nominal_services.h"
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

#define NL_EMU_LINE 89        /* characters of an EMU line */
/* The kind of a line, told by its first characters. */
typedef enum NlLineKind {
    NL_LINE_DETAIL,   /* anything else */
    NL_LINE_HEADER,   /* "HEADER" */
    NL_LINE_EMU,      /* " EMU" */
    NL_LINE_0838,     /* "0838" */
    NL_LINE_LINK      /* " LINK" */
} NlLineKind;
NlLineKind NlTransferLineKind(const char *line);
/* 1 when the line follows a detail line (EMU, "0838" or link line). */
int NlIsCompanionLine(const char *line);


/* The EMU line and its newline into out (size bytes): 0; -1 with the field
 * named in field_out (32 bytes) when an operator is longer than its column
 * or a rate too wide for its twenty; -2 when out is too small ("line"). out
 * is empty unless the line was made. NULL operators are blank. */
int NlFormatEmuLine(char *out, size_t size, double rate1, double rate2, const char *op1, const char *op2,
                    double reporting_rate1, double reporting_rate2, const char *reporting_op1,
                    const char *reporting_op2, char *field_out);

#define NL_AMOUNT_FIELD 20        /* characters of an amount field */
#define NL_AMOUNT_POINT_WITHIN 15 /* its decimal point falls within these */

/* width characters of line from column (from 1) into out (width + 1
 * bytes), blank where the line is shorter. */
void NlLineColumn(const char *line, int column, int width, char *out);
/* 0 when the detail line's three amount fields (columns 55, 100 and 120)
 * are blank or have their decimal point within their first 15 characters;
 * else -1 with the first bad field in field_out (21 bytes) and, with log
 * set, the run-log line "nl_amount_overrun<n>" (first_argument, the
 * account, the field). */
int NlCheckAmountFields(const char *line, char *field_out, int log, const char *first_argument);

/* ---- lines kept in memory ----
 * A writer may leave the file's lines in a cached list (registered under the
 * file's name while CONLINKEDL is "YES"); the posting then reads them from
 * there. The first line when *first is set (it is cleared), else the next,
 * into line (NL_POSTING_LINE + 1 bytes), cut at its first newline, an EMU
 * line (dual currencies on) after column 89 and any other after column 269:
 * 1, or 0 at the end. */
struct LinkedList;
int NlReadPostingListLine(struct LinkedList *list, int *first, char *line);

/* ---- writing a transfer file ----
 * Each writer formats one line and ends it with a newline. A text longer
 * than its column is refused, never cut: the writer answers -1 with the
 * field's name in field_out (32 bytes) and writes nothing (trailing blanks
 * of a text are padding and do not count); an amount whose
 * decimal point would fall beyond column 15 of its field is refused the same
 * way. -2 when the file could not be written; 0 written. NULL texts are
 * blank. */
typedef struct NlTransferHeader {
    const char *batch_reference;   /* 10 */
    const char *posting_date;      /* 8 */
    const char *batch_text;        /* 20 */
    char summarise, kind, error_journal, early_period;
    const char *group;             /* 10 */
    int linked;                    /* "LINK" with company (8) and ledger (3) */
    const char *link_company, *link_ledger;
    int without_link_group;        /* the line ends after the group: no columns 59-73 */
} NlTransferHeader;

typedef struct NlTransferDetail {
    const char *code;              /* 16 */
    const char *reference;         /* 10 */
    const char *date;              /* 8 */
    const char *description;       /* 20 */
    double base;
    const char *contra;            /* 16 */
    const char *indicator;         /* 2 */
    const char *direct;            /* 1 */
    const char *ledger;            /* 2 */
    const char *period, *from_period;   /* 2 each */
    double transaction, reporting;
    const char *journal_date;      /* 8 */
    const char *currency;          /* 3 */
    const char *currency_type;     /* 2 */
    double rate;
    const char *revalue_status, *rate_operator;   /* 1 each */
    const char *vat_code;          /* 3 */
    int long_form;                 /* adds the analysis, project and expense columns */
    const char *analysis1, *analysis2, *analysis3;   /* 10 each */
    const char *project, *expense; /* 20 each */
    const char *text_key;          /* 8, written only when not NULL */
} NlTransferDetail;


/* The writer's form of a detail line the reader split: every field as it
 * was read, the long form's columns and the text key where the line
 * reached them. detail points into fields, which must outlive it. */
void NlDetailOfFields(const NlTransferFields *fields, NlTransferDetail *detail);

int NlWriteHeaderLine(FILE *file, const NlTransferHeader *header, char *field_out);
/* The NlFormat... writers put the line and its newline into out (size
 * bytes) for a writer that keeps its lines in memory: 0; -1 as above; -2
 * when out is too small ("line" in field_out). out is empty unless the line
 * was made. */
int NlFormatHeaderLine(const NlTransferHeader *header, char *out, size_t size, char *field_out);
int NlWriteDetailLine(FILE *file, const NlTransferDetail *detail, char *field_out);
/* The same line and its newline into out (size bytes), for a writer that
 * keeps its lines in memory: 0; -1 as above; -2 when out is too small
 * ("line" in field_out). out is empty unless the line was made. */
int NlFormatDetailLine(const NlTransferDetail *detail, char *out, size_t size, char *field_out);
int NlWriteEmuLine(FILE *file, double rate1, double rate2, const char *op1, const char *op2,
                   double reporting_rate1, double reporting_rate2, const char *reporting_op1,
                   const char *reporting_op2, char *field_out);
int NlWrite0838Line(FILE *file, const char *reference, const char *date, char *field_out);
int NlFormat0838Line(char *out, size_t size, const char *reference, const char *date, char *field_out);
/* references: five texts of 10 (the first, three further, the last). */
int NlWriteLinkLine(FILE *file, const char *document, const char *suffix, const char *type, const char *code,
                    const char *const references[5], const char *posting_type, char *field_out);
int NlFormatLinkLine(char *out, size_t size, const char *document, const char *suffix, const char *type,
                     const char *code, const char *const references[5], const char *posting_type,
                     char *field_out);

/* ---- reading a transfer file ---- */
/* Each reader answers 1 with the line's fields in out, texts blank-padded
 * to their width (blank where the line is shorter), or 0 with out
 * untouched when the line is not of its kind. */
typedef struct NlHeaderFields {
    char batch_reference[11], posting_date[9], batch_text[21];
    char summarise, kind, error_journal, early_period;   /* columns 45 to 48 */
    char group[11];
    int linked;                     /* columns 59-62 read "LINK" */
    char link_company[9], link_ledger[4];   /* blank unless linked */
} NlHeaderFields;
int NlReadHeaderLine(const char *line, NlHeaderFields *out);

typedef struct Nl0838Fields {
    char reference[11], date[9];
} Nl0838Fields;
int NlRead0838Line(const char *line, Nl0838Fields *out);

typedef struct NlLinkFields {
    char document[16], suffix[5], type[4], code[4];
    char references[5][11];
    char posting_type[2];
} NlLinkFields;
int NlReadLinkLine(const char *line, NlLinkFields *out);

#ifdef __cplusplus
}
#endif
#endif
