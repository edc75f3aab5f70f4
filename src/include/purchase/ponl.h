/* Nominal codes of purchase document lines: the validation of posting codes
 * against the nominal ledger, and the code shares of lines ("ponlcode.m")
 * with their project ("ponlext.m") and fiscal ("ponlcol.m") companions. */
#ifndef PONL_H
#define PONL_H

#include "recnames.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Validation context: opened once, its switches set by the caller. */
typedef struct NlValCtx {
    char dir[32];              /* NLFILESDD */
    int short_codes;           /* look a code up as a short code first */
    int direct_post_check;     /* refuse posting type 'N' */
    int no_create;             /* refuse codes missing from "nlmast.m" */
    int popups;                /* show every message */
    int h_nlmast;              /* -2 when opening failed */
    int h_nlcost;
    int h_nlacc;
    int h_nlcode;
    int code_segments[5];
    int cc_segments[5];
    int ac_segments[5];
    int cc_width;              /* 0 without cost centres */
    int ac_width;
    char message[100];         /* text of the last refusal or warning */
} NlValCtx;


/* Reasons of NlValidateCode: 0 valid, 1..15 refusals, 16 a warning only. */
enum {
    NLVAL_STRUCTURE = 1, NLVAL_MISSING = 2, NLVAL_CANNOT_CREATE = 3, NLVAL_NOT_DIRECT = 4,
    NLVAL_NO_COST_CENTRE = 5, NLVAL_NO_ACCOUNT = 6, NLVAL_CC_SUSPENDED = 7,
    NLVAL_AC_SUSPENDED = 8, NLVAL_SUSPENDED = 9, NLVAL_GROUP = 10, NLVAL_DENIED = 11,
    NLVAL_ACCESS_ERROR = 12, NLVAL_NEEDS_PROJECT = 13, NLVAL_NO_PROJECT_ALLOWED = 14,
    NLVAL_SHORT_GROUP = 15, NLVAL_GROUP_WARNING = 16
};

int  NlValOpen(int sysdir_handle, NlValCtx *ctx, int abort_flag);
int  NlValOpenCompany(const char *company, int sysdir_handle, NlValCtx *ctx, int abort_flag);
void NlValClose(NlValCtx *ctx);
int  NlValidateCode(char *code, NlmastRec *row, NlValCtx *ctx, const char *project);
void NlValSetGroupCheck(int mode);
int  NlValGroupCheck(void);
int  NlIsGroupAccount(const char *code);
int  NlShortCodeGroupShare(const char *code, const char *pass_on, const char *expense_stem,
                           const char *ledger_text, const char *currency, double value,
                           double *group_total);
int  NlShortCodeExists(const char *code);
void NlLogGroupPosting(const char *code, const char *source, char type);
void NlValNotify(const char *code, NlValCtx *ctx, int reason);
int  NlValidateParts(const char *code, NlValCtx *ctx, NlmastRec *row, int compose);
void NlFillFromAccount(const NlaccRec *account_row, NlmastRec *row);
/* The account part's flags, texts, suspension and security category, which
 * every master record made from an account part takes. */
void NlCopyAccountFields(const NlaccRec *account_row, NlmastRec *row);

/* ---- code shares of purchase document lines ---- */
void   PoNlCodesOpen(const char *company, double rate);
void   PoNlCodesClose(void);
void   PoNlCodesSetRate(double rate);
int    PoNlWriteLineCode(const char *line_key, const char *code, double value,
                         const char *analysis, const char *fill_text, int decimals, int trusted,
                         char type, double fiscal_amount, const char *project,
                         const char *exprev, const char *vat_code);
/* The line was just written where no line was, and no share copied to it:
 * it has none yet, so the look-ups of its first share before its code is
 * written need not read the table (until the table changes otherwise). */
void   PoNlLineWithoutCodes(char type, const char *line_key);
int    PoNlValidateLineCode(char *code, const char *analysis, const char *fill_text, int trusted,
                            const char *project);
int    PoNlFillAndValidate(char *code, const char *analysis, const char *fill_text,
                           const char *project);
void   FillCodePlaceholders(int segment, char *code, const char *text);
const char *PoNlLineCode(const char *line_key, const char *category, const char *analysis,
                         const char *fill_text, char *code_io, char type, char *project_out,
                         char *exprev_out);
void   PoNlDefaultCode(char *code_io, const char *category, const char *analysis,
                       const char *fill_text);
void   PoNlDeleteLineCodes(const char *line_key, char type, int want_total, double *total);
void   PoNlDeleteDocumentCodes(const char *document_key, char type);
void   PoNlCopyLineCodes(char from_type, const char *from_key, char to_type, const char *to_key);
void   PoNlCommitmentPeriod(char type, const char *line_key, char *period_io);
double PoNonRecoverableVat(char *vat_code_io, double value, double *recoverable_out);

/* ---- upkeep of a line's shares ---- */
/* VAT rate / 100 x value x the code's non-recoverable rate / 100; 0 when the
 * code is not on file. */
double PoNonRecVatOfValue(double value, const char *vat_code);
/* Blank without a share, the posting code of one share, the text of "many"
 * (16 characters) for several. Static until the next call. */
const char *PoNlLineCodeText(const char *line_key, char type);
/* Total non-recoverable VAT of the invoice shares ('I') of a line. */
double PoNlInvoiceNonRecVat(const char *line_key);
/* Spreads a non-recoverable VAT amount over an invoice line's shares by
 * their net values; the rounding's remainder goes to the last share. */
void   PoNlApportionNonRecVat(const char *line_key, double amount, int decimals);
/* Brings the shares of a line to a new line value in proportion (type 'V':
 * invoice shares without net scaling); the rounding's remainder goes to the
 * last share, so the shares add up to new_value. A line rescaled to 0 keeps
 * its first share at 0 and loses the others. All or nothing; answers 0. */
int    PoNlRescaleLineCodes(char type, const char *line_key, double new_value, double old_value,
                            const char *vat_code, int decimals);
/* The same for an invoice line ("poinvd.m" row) whose value changed. */
int    PoNlRescaleInvoiceLine(const void *invoice_line, double old_value, int decimals);
/* Moves every share of a line to another line of the same type, keeping
 * their share numbers; the target's shares beyond the moved ones go. All or
 * nothing: 1 moved, 0 not (the status word says why). */
int    PoNlMoveLineCodes(const char *from_key, const char *to_key, char type);
/* Keeps the base rows of a line's shares in memory; restoring puts them back
 * in place of the line's shares then (without extension columns and
 * companions), 1 when done, 0 when nothing was saved or a write failed. */
void   PoNlSaveLineCodes(const char *line_key, char type);
int    PoNlRestoreLineCodes(const char *line_key, char type);
void   PoNlDiscardSavedCodes(void);
/* A new first share of a line, its code's segment-1 placeholders filled from
 * fill_text; the table layer's write answer (0 also for a code longer than
 * the share's field, with a message naming it). The second writes retention
 * columns from a 4-byte code followed by an 11-byte type. */
int    PoNlWriteSingleCode(char type, const char *line_key, const char *fill_text, const char *code,
                           double value, double non_recov, int decimals);
int    PoNlWriteCodeRecord(char type, const char *fill_text, const char *code, double value,
                           const char *line_key, const void *retention);
/* Project and expense/revenue code of the first share; blank without one.
 * Static until the next call. */
const char *PoNlLineProject(const char *line_key, char type);
const char *PoNlLineExpRev(const char *line_key, char type);
/* The expense/revenue code of a service; blank when not on file. */
const char *PoServiceNlCode(const char *service_code);
/* "line_group_acc" when a share of the line is coded to a group account. */
void   PoNlCheckGroupAccounts(const char *line_key, char type);
/* Module state, for callers and tests: -1 in use, 0 not. */
int    PoNlInUse(void);
int    PoJcInUse(void);
int    PoPrInUse(void);
NlValCtx *PoNlValContext(void);
/* The base value of a share's value under the open document's rate (or its
 * conversion in dual-currency working). */
double PoNlBaseValue(double value);
/* The job-costing tables opened with the codes ("jcmast.m" 0, "jcexps.m" 1;
 * -1 when job costing is off) and the five segment lengths of its codes. */
int    PoNlJobTable(int which);
const int *PoNlJobSegments(void);
/* Each share of a line (type + 22-character key) in key order with its
 * extension columns; visit answers 0 to stop. Answers the shares visited. */
struct PonlcodeX;
typedef int (*PoNlShareVisit)(const PonlcodeRec *row, const struct PonlcodeX *extension, void *context);
int    PoNlEachShare(const char *line_id, PoNlShareVisit visit, void *context);

#ifdef __cplusplus
}
#endif
#endif
