/* The sales invoice batch posting: the unposted invoices of a batch of
 * "slinv.m" become sales-ledger items with their customers' totals, nominal
 * transfer lines with the customers' control totals, job-cost lines, and a
 * totals report. A run (or each block of a block posting) is one
 * transaction: the items, the pages marked posted, the customers and the
 * nominal postings of its transfer files are kept together or not at all. */
#ifndef POSTING_SLPOST_H
#define POSTING_SLPOST_H

#include <stddef.h>

#include "posting_services.h"
#include "slrecs.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    SL_TOTAL_TEXT = 21,
    SL_INVOICE_KEY = 24,       /* batch (6), customer (8), invoice (10) */
    SL_NL_DETAIL_WIDTH = 247,  /* columns of a nominal detail line */
    SL_NL_LINE_SIZE = 512
};

/* What a run or one of its blocks counted. */
typedef struct SlPostingTotals {
    int errors;           /* invoices skipped by a counted check */
    int invoices;         /* invoices that went on to be posted */
    int nl_lines;         /* distribution lines with an account */
    int accounts_missing; /* customers not found at the end */
    double total_amount;  /* gross, base currency */
    double total_vat;
    double total_tax;     /* withholding tax */
    char errors_text[SL_TOTAL_TEXT], invoices_text[SL_TOTAL_TEXT], nl_lines_text[SL_TOTAL_TEXT],
        missing_text[SL_TOTAL_TEXT], amount_text[SL_TOTAL_TEXT], vat_text[SL_TOTAL_TEXT], net_text[SL_TOTAL_TEXT],
        tax_text[SL_TOTAL_TEXT];
    char first_key[SL_INVOICE_KEY + 1], last_key[SL_INVOICE_KEY + 1];
    int nl_failed, pr_failed, pr_done, pr_checks_passed;
    int block;            /* block number, or the number of blocks in the run totals */
} SlPostingTotals;

/* Clears the totals; the project flags start at -1. count below 0: the
 * block number (block_counter + 1, or 1 in the first block); else count. */
void SlPostingTotalsReset(SlPostingTotals *totals, int count, int first_block, int block_counter);
/* Adds a block's counts and amounts to the run's. */
void SlPostingTotalsAdd(SlPostingTotals *run, const SlPostingTotals *block);
/* The formatted values; the net amount excludes the withholding tax when
 * with_tax is set. */
void SlPostingTotalsFormat(SlPostingTotals *totals, int with_tax);
/* The totals on the form "post_batch". */
void SlPostingTotalsShow(const SlPostingTotals *totals);
/* The batch totals report on "sys_form2"; a blank first and last key print
 * the heading of the whole batch. */
void SlPostingTotalsPrint(const SlPostingTotals *totals, const char *batch, const char *first_key,
                          const char *last_key);

/* ---- the posting ---- */
/* The posting job: mode 0 the whole batch, -1 the invoice reference; context
 * "sl" the sales-ledger screen, any other value without the start prompt;
 * quiet: no form and no final prompt; handle: the caller's open handle of
 * "slinv.m" or -1; block_size above 0 limits the run to that many invoices.
 * 0 when the run (or block) was kept, -1 when it posted nothing: refused at
 * the start, abandoned, or rolled back (then nothing of it is kept). */
int SlPostInvoiceBatch(const char *batch, const char *reference, int mode, const char *context, int quiet, int handle,
                       int block_size, int blocks);
int SlPostChargeInvoices(const char *batch, const char *reference, int mode, const char *context, int quiet);
int SlPostSingleInvoice(const char *batch, const char *reference, const char *customer, const char *context,
                        int quiet);
/* Block posting by SLCOMMINV: each block one transaction. The caller's
 * table (descriptor name) is opened again into its handle variable after
 * each block. -1. */
int SlPostInvoiceBlocks(const char *batch, const char *reference, int mode, const char *context,
                        const char *descriptor, int *handle_var);
void SlPostingNotice(const char *context, int block_size, const SlPostingTotals *block, const SlPostingTotals *run);

/* 1 when the line amounts (invoice currency) of every page of the invoice
 * add up, at the currency's decimals, to the first page's gross amount. */
int SlInvoiceIsBalanced(int handle, const char *invoice_key);
/* Every unposted invoice of the batch (in mode -1 the one reference)
 * balanced: 1; else the run is ended with "bad_invoice". */
int SlCheckBatchBalances(int sql_table, int single_invoice, int handle, const char *reference, const char *batch);

/* ---- lines of the transfer files ---- */
/* One nominal line as the run fills it. */
typedef struct SlNlLine {
    char account[18], reference[11], date[9], text[21];
    double base_amount, currency_amount;
    char period[3], year[5], posting_date[9], currency[4];
    double rate;
    char currency_text[2], line_code[4], analysis[3][11], project[21], expense[21];
    int summary;
} SlNlLine;

/* The HEADER line of a file kind ('T' the nominal year, 'N' another); link:
 * the LINK marker with its company and ledger. */
void SlNlHeaderLine(char *out, size_t size, const char *batch, const char *today, const char *text, char kind,
                    const char *group, int link, const char *company);
/* The 247-column detail line and its newline. nl_period: the nominal
 * ledger's current period; currency_type: SLCURRTYPE. */
void SlNlDetailLine(char *out, size_t size, const SlNlLine *line, const char *nl_period,
                    const char *currency_type);
/* A line of the job-cost transfer file. */
void SlJobCostLine(char *out, size_t size, const char *job, const char *cost_code, const char *date,
                   const char *text, double amount, const char *customer, const char *invoice);

/* Share k of a line split by a short code's percentages: the share of
 * percentage of the line's amounts at their decimals, the last share (the
 * running percentage reaching 100) taking what is left. state is cleared by
 * the first share (first set). */
typedef struct SlSplitState {
    double percent, currency_given, base_given, currency_amount, base_amount;
} SlSplitState;
void SlSplitShare(SlSplitState *state, int first, double line_currency, double line_base, double percent,
                  int currency_decimals, int base_decimals, double *share_currency, double *share_base);

/* ---- not built yet (slpost_pending.cpp): each ends the run naming itself
 * and the setting that reached it, before the run writes anything ---- */
void SlProjectPostingPending(void);      /* PR_INSTAL "YES" */
void SlLetterPostingPending(void);       /* CM_INSTAL "YES" */
void SlMultiCurrencyPostingPending(void);/* DA0814 with DA0918 */
void SlEmuPostingPending(void);          /* DA0659 */
void SlAdvancePostingPending(void);      /* DA0688, OPCONINV not "YES" */
void SlFixedAssetPostingPending(void);   /* DA0476 with FA_INSTAL "YES" */
void SlGroupAccountControlPending(void); /* DA1159 with SLGRPCTRL "FULL" or "VALUE" */
void SlNlDocumentPostingPending(void);   /* NL documents for "SL", or DA1170 */

#ifdef __cplusplus
}
#endif
#endif
