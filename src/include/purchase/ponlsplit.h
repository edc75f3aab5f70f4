/* The split of a purchase document line over several nominal codes: the
 * entry screen, its checks, the non-recoverable VAT of the shares, and the
 * posting-code budget browse its code browse offers. The module must have
 * been opened for the document with PoNlCodesOpen (ponl.h). */
#ifndef PONLSPLIT_H
#define PONLSPLIT_H

#include "ponl.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One row of a split, in screen order. */
typedef struct SplitLine {
    char code[17];
    char project[21];
    char exprev[21];
    char job[11];
    char expense[11];
    char vat_code[4];
    char vat_inc[2];          /* "y": the VAT code's amounts include VAT */
    double amount;            /* a value, or a percentage while the split works by percent */
    double nonrec_vat;
    struct SplitLine *next;
    struct SplitLine *prev;
} SplitLine;

/* The line handed to the split screen. analysis and fill_text both null:
 * the split is only shown. */
typedef struct PoNlLineRecord {
    char product[21];
    char line_key[23];
    const char *analysis;      /* three analysis codes of 11 bytes */
    const char *fill_text;
    double line_value;
    int decimals;
    char type;                 /* 'O', 'R', 'I', 'S', 'T' */
    char category[4];
    double fiscal_amount;
    const char *project_context;
    char *vat_code;            /* the line's VAT code buffer, 3 + NUL */
    double *nonrec_change;     /* receives the change of the line's non-recoverable VAT; may be null */
    char default_exprev[21];
    char source_type[8];       /* "P", or a type beginning with 'S' */
} PoNlLineRecord;

enum { SPLIT_BY_PERCENT = 1, SPLIT_BY_VALUE = 2 };

/* The screen's state while a split is open. */
typedef struct PoNlSplitState {
    int rows;                  /* rows a page */
    int cols;                  /* input fields a row: 2, 4 or 6 */
    int decimals;
    int page_changed;          /* a short code was expanded on the page */
    int calc_type;             /* SPLIT_BY_PERCENT or SPLIT_BY_VALUE */
    SplitLine *head;
    SplitLine *page_start;
} PoNlSplitState;
PoNlSplitState *PoNlSplitScreen(void);

/* ---- the screen ---- */
/* -1 when accepted with F9 (the split then written, unless only shown), else 0. */
int  PoNlLineCodeEntry(PoNlLineRecord line);
/* The code browses for one code field of another screen (17 characters in,
 * the chosen code out). */
void PoNlCodeBrowse(char *code_io);

/* ---- the list ---- */
/* The split of a line (type + 22-character key) from its shares, or one row
 * of the default code and the whole value; kept as the screen's head. */
SplitLine *PoNlLoadSplit(const char *line_id, const char *category, const char *analysis,
                         const char *fill_text, double line_value);
SplitLine *PoNlAddSplitLine(SplitLine **head);
SplitLine *PoNlInsertSplitLine(SplitLine **head, SplitLine *before);
void PoNlDeleteSplitLine(SplitLine **head, SplitLine *line);
void PoNlFreeSplit(SplitLine **head);
/* The line n rows (from 0) after start, the list extended with blank rows. */
SplitLine *PoNlSplitLineAt(SplitLine **head, SplitLine *start, int n);
/* Converts the amounts between values and percentages of the line value;
 * the rounding's difference goes to the last filled row. 0 when the line
 * value is 0 ("no_toggle"), else 1. */
int  PoNlToggleSplitType(SplitLine *head, int new_type, double line_value);
/* Writes the split as the line's shares, all or nothing; 1 when written. */
int  PoNlSaveSplit(const char *line_id, SplitLine *head, char *vat_code);
/* The VAT code and its flag for a line's split rows. */
void PoNlLineVatCode(const char *line_id, char *vat_code_out, char *vat_inc_out);

/* ---- checks ---- */
int  PoNlCheckPage(SplitLine **page_start_io, SplitLine **head, const char *analysis,
                   const char *fill_text, const char *project_context, const char *source_type,
                   double line_value);
SplitLine *PoNlCheckSplit(SplitLine *head, double line_value, int calc_type,
                          const char *project_context, int show);
int  PoNlCheckJobCodes(const char *job, const char *expense);
int  PoNlIsShortCode(const char *code);
int  PoNlExplodeShortCode(SplitLine **page_start_io, SplitLine *line, SplitLine **head_io,
                          const char *code, int row);
int  PoNlValidateProject(const char *project, const char *exprev, char *code_out,
                         const char *project_context, int flag);
int  PoNlCheckLineCodes(char *code_io, const char *project, const char *exprev,
                        const char *line_key, const char *analysis, const char *fill_text,
                        double line_value, int decimals, char type, const char *category,
                        const char *project_context);

/* ---- non-recoverable VAT of a split ---- */
void   PoNlSpreadNonRecVat(int calc_type, double line_value, char *vat_code, SplitLine *page_start,
                           int decimals, char type);
double PoNlSplitNonRecVat(SplitLine *line);
double PoNlLineNonRecVat(const char *line_id);
void   PoNlApportionScreen(SplitLine *page_start, const char *type_text, int decimals);
void   PoNlVatGlCodes(char *vat_code, SplitLine *line, int decimals, const char *line_id, int mode);
/* The VAT columns of the shares about to be stored: per row its
 * non-recoverable and recoverable parts, adding up to those of the whole. */
typedef struct SplitVatParts {
    double value;
    double non_recov_vat;
    double recovvat;
} SplitVatParts;
void   PoNlSplitVatParts(SplitLine *head, char *vat_code, char type, int decimals, SplitVatParts *out,
                         int count);

/* ---- posting-code budget browse ---- */
/* code_io: at least 1,192 bytes, the start code in, the chosen posting-code
 * row out. Answers the last key (9 after a choice), or 1 when the
 * commitment setting is invalid. */
int    PostingCodeBudgetBrowse(NlValCtx *ctx, char *code_io);
double NlBudgetTotal(const char *code);
double NlCommitmentTotal(const char *code);
double NlCommitmentHistoryTotal(const char *code);
double NlYearMovement(const char *row);
void   BudgetColumnBudget(char *target, const char *row);
void   BudgetColumnCommitted(char *target, const char *row);
void   BudgetColumnMovement(char *target, const char *row);
void   BudgetColumnAvailable(char *target, const char *row);
int    BudgetBrowseFilter(const char *row);

#ifdef __cplusplus
}
#endif
#endif
