/* The sales invoice batch posting: the unposted invoices of a batch of
 * "slinv.m" become sales-ledger items with their customers' totals, nominal
 * transfer lines with the customers' control totals, job-cost lines, and a
 * totals report. A run (or each block of a block posting) is one
 * transaction: the items, the pages marked posted, the customers and the
 * nominal postings of its transfer files are kept together or not at all. */
#ifndef POSTING_SLPOST_H
#define POSTING_SLPOST_H

#include <stddef.h>
#include <stdio.h>

#include "posting_services.h"
#include "recnames.h"
#include "slrecs.h"
#include "xstructs.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    SL_TOTAL_TEXT = 21,
    SL_INVOICE_KEY = 24,       /* batch (6), customer (8), invoice (10) */
    SL_NL_DETAIL_WIDTH = 247,  /* columns of a nominal detail line */
    SL_NL_LINE_SIZE = 512,
    SL_REMAP_ENTRY = 25        /* an invoice key and its terminator */
};

struct LinkedList;
struct CurrConversion;
struct PeriodRateRec;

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
    /* the ledger document of the line (its LINK line): number, line number
     * text, item type, document type code, the project posting's expense
     * group and sequence number, and the kind character ('C' control) */
    char document[16], doc_line[5], doc_type[4], doc_code[4], expense_group[11], sequence[11], kind[2];
    /* under EMU: the invoice's two rates and operators (its EMU line) */
    int emu;
    double emu_rate1, emu_rate2;
    char emu_op1[2], emu_op2[2];
} SlNlLine;

/* The HEADER line of a file kind ('T' the nominal year, 'N' another); link:
 * the LINK marker with its company and ledger. The text is cut to 20
 * characters. 0; -1 with out empty when a value does not fit its column. */
int SlNlHeaderLine(char *out, size_t size, const char *batch, const char *today, const char *text, char kind,
                    const char *group, int link, const char *company);
/* The 247-column detail line and its newline. nl_period: the nominal
 * ledger's current period; currency_type: SLCURRTYPE. 0 written; -1 with
 * out empty when a value does not fit its column. */
int SlNlDetailLine(char *out, size_t size, const SlNlLine *line, const char *nl_period,
                    const char *currency_type);
/* The EMU line that follows a detail line under EMU, and its newline; 0
 * or -1 as above. */
int SlNlEmuLine(char *out, size_t size, const SlNlLine *line);
/* The LINK line that follows a detail line under ledger documents (or
 * linked nominal and project postings), and its newline; 0 or -1 as
 * above. */
int SlNlLinkLine(char *out, size_t size, const SlNlLine *line);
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

/* -1 when the invoice breaks group account control (SLGRPCTRL "FULL" or
 * "VALUE"), logged with its batch, customer and number; else 0. The first
 * breach of a run pops up once (popup_shown set). */
int SlGroupAccountControl(const char *control_account, const char *invoice_key, int *popup_shown);

/* ---- ledger documents ---- */
/* The header's transaction type of the invoice's origin kind (actual
 * ledger) and its document type code (by origin kind and credit marker). */
void SlDocumentTypeCodes(NldochRec *header, const SlinvRec *page);
/* Fills and inserts the ledger document header of the invoice of page under
 * number (current company): 1 inserted, 0 not. */
int SlWriteDocumentHeader(NldochRec *header, const SlinvRec *page, const char *number, int projects);

/* ---- projects ---- */
/* The page of key read through the slot of "slinv.m" (with its lock when
 * lock is set) and, with projects, the projects of its lines ("prsi.m"; a
 * page without a row gets an empty one with its key). 1 read, 0 not (the
 * status word says why). */
int SlReadInvoicePage(int slot, SlinvRec *page, PrsiRec *project, int projects, int lock, const char *key);
/* Adds the base amounts of the VAT lines ('V') of the invoice's pages from
 * first_page ("/001" ...) on to vat_total and, with withholding tax (DA0460),
 * of its tax lines ('T') to tax_total; the number of pages read. */
int SlInvoiceVatTotals(const char *invoice_key, int slot, const char *first_page, double *vat_total,
                       double *tax_total);
/* The invoices whose projects do not validate. Mode 1 creates the list and
 * answers -1; mode 2 validates the invoice of page once (each line's account
 * becomes the one its project and expense code map to, every page rewritten;
 * an invoice that fails is listed) and answers -1 while every invoice
 * passed, 0 once one failed, -2 when its pages cannot be rewritten; mode 3
 * destroys the list and answers the same. */
int SlProjectRemap(int mode, int slot, const SlinvRec *page, struct LinkedList *list);
/* 1 when the invoice is on the remap list. */
int SlInvoiceRemapFailed(struct LinkedList *list, const char *invoice_key);
/* Makes line of the page copy share number share of the short code's row:
 * its amounts the share's (the last share taking what is left), its account
 * the share's (mapped from the share's project and expense code when it has
 * a project, which the project copy then carries). first starts a line. */
void SlSplitLineByShortCode(int first, SlinvRec *copy, PrsiRec *project, int line, const NlcodeRec *code,
                            const NlcodeprRec *split, int share, int currency_decimals, int base_decimals);
/* The project transfer line of a line with a project or expense code: its
 * base amount with the sign reversed in the nominal ledger's base currency
 * (through emu when given, else by the period rate). When nominal and
 * project postings are linked the line takes a project sequence number and
 * its expense group (also into the two outs, 11 bytes each). 1 written, 0
 * nothing to write, -1 the file refused it, -2 no sequence number. */
int SlWriteProjectLine(SlinvRec *page, const PrsiRec *project, int line, const char *group, const char *reference,
                       const char *text, const char analysis[3][11], const struct PeriodRateRec *rate, FILE *file,
                       struct CurrConversion *emu, char *expense_group, char *sequence);

/* ---- payment letters ---- */
enum { SL_LETTER_VAT_KEY = 4 };  /* a line code (3) and its terminator */
/* One line code's goods and VAT of an invoice for its letters: the
 * currency amount twice and the base amount of each. */
typedef struct SlLetterVatEntry {
    char line_code[SL_LETTER_VAT_KEY];
    double goods_currency, goods_currency_2, goods_base;
    double vat_currency, vat_currency_2, vat_base;
} SlLetterVatEntry;

/* 1 when the invoice (key: batch 6, customer 8, number 10) has an agreement
 * row ("slinvag.m"), else 0. */
int SlInvoiceHasAgreement(const char *invoice_key);
/* -1 when the invoice has a standing-agreement row ("slinvsag.m"), else 0. */
int SlInvoiceHasStandingAgreement(const char *invoice_key);
/* Adds the invoice's goods ('G') and VAT ('V') lines of every page into the
 * list, one entry per line code (the list is created when it is not): the
 * number of pages read. */
int SlLetterVatByCode(const char *invoice_key, struct LinkedList *list);
/* The letter result of an invoice at or above its customer's letter
 * threshold: 0 none, 1 settled by a letter, 2 split over its payment terms.
 * The page's category, terms text and (with payment details) the
 * extension's category may change; letter_ref (9 bytes) gets the invoice's
 * letter reference where a source gives one. vat_list: the letter VAT list
 * (used with VAT protocols and payment details). */
int SlLetterDecision(SlinvRec *page, const char *customer_code, char *letter_ref, SlinvX *ext,
                     const SlcustRec *customer, const SlcustX *customer_ext, const char *context,
                     struct LinkedList *vat_list);

#ifdef __cplusplus
}
#endif
#endif
