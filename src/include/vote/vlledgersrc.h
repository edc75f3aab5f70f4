/* The purchase and sales ledger sources of vote posting from the ledgers: a
 * purchase invoice batch (or the invoices a table lists) posted over each
 * invoice's votes and balanced on the control account, and a purchase or
 * sales cash or refund batch whose allocations are apportioned over the
 * votes of the invoices they settle, the rest on the control account and
 * the batch total on the bank's vote. Each adds its lines to the run's vote
 * transfer file; the ledger rows it changes (the invoices' vote extensions
 * and posting letters) are written in the caller's transaction. */
#ifndef VL_LEDGER_SOURCES_H
#define VL_LEDGER_SOURCES_H

#include <string>
#include <vector>

#include "plrecs.h"
#include "vlapportion.h"

#include "vlledger.h"

/* What a source's collection came to: Posted (lines added, rows written),
 * Refused (a value that cannot be posted, the run log says which; nothing
 * is to be kept), Failed (a ledger row could not be read or written, or was
 * held by another process: Held). */
enum class VlSourceOutcome { Posted, Refused, Failed, Held };

/* The analysis records of an invoice: 1 when one of the reference's records
 * belongs to account. With sum set, each such record's line amounts with a
 * nominal code are added to goods (indicator "G") or vat (any other). */
int VlFindMatchedInvoice(const VlLedgerRun &run, const char *account, const char *reference, double *goods,
                         double *vat, int sum);

/* The running totals of a cash batch handed to the apportionment, and the
 * batch-wide flag of settled invoices without goods lines. */
struct VlCashTotals {
    double remainder = 0, goods_total = 0;
    bool no_goods = false;
};

/* amount (and discount) paid against the invoice of account and reference,
 * split over its lines onto votes and written as vote lines; the invoice's
 * vote extension and posting letters kept. Currency amounts become base by
 * emu (the line's EMU conversion) when given, else by the rate; refused for
 * an invoice whose currency has a zero rate and no EMU conversion. */
VlSourceOutcome VlApportionInvoice(VlLedgerRun &run, const char *reference, double amount, double discount,
                                   const char *account, const char *posting_date, VlCashTotals &totals,
                                   const char *tran_date, const char *currency, double rate,
                                   const CurrConversion *emu = nullptr);

/* The vote lines of a split's rows (goods and method-1 VAT rows as one
 * line; base by emu when given, else by the rate; negated for "PR" and
 * "SR") and, with job votes, each row's job-vote line: a job not on file
 * takes the default job, a code not on file the default expense (purchase)
 * or revenue (sales) code. */
void VlWriteApportionedLines(VlLedgerRun &run, const std::vector<VlWorkRow> &rows, const char *posting_date,
                             const char *tran_date, bool has_currency, double rate, int decimals,
                             const CurrConversion *emu = nullptr);

/* A split of the invoice of invoice_key that leaves it open with a line
 * only partly covered. While run.manual is asking: offered at the manual
 * apportionment screen and kept as settled; false when the user left it
 * with Escape (run.manual->stopped). Otherwise: the split kept in this
 * place taken into rows; false (stale, logged) when the system's split is
 * no longer the one offered. */
bool VlManualSplit(VlLedgerRun &run, const std::string &invoice_key, std::vector<VlWorkRow> &rows);

/* 1 when one of the invoice's analysis records has a vote extension. */
int VlInvoiceHasVoteExtension(const VlLedgerRun &run, const char *account, const char *reference);
/* 1 when amount does not settle the invoice (its first analysis record):
 * without a vote extension when it differs from the invoice total, with one
 * when the total less what is posted exceeds it; 0 for an invoice not on
 * file. Rounded to decimals. */
int VlInvoiceStillOpen(const VlLedgerRun &run, const char *account, const char *reference, double amount,
                       int decimals);

/* The next analysis record of an invoice batch into rec (first: the call
 * positions at the batch's start, then is cleared); in invoice-table mode
 * the next row of the table, batch taken from its key. False at the end. */
bool VlNextInvoiceRecord(VlLedgerRun &run, bool &first, std::string &batch, PlinvRec &rec);

/* The invoice batch (run.batch; in invoice-table mode the rows of the table
 * open as run.invoice_table) of source "PI". */
VlSourceOutcome VlPostInvoiceBatch(VlLedgerRun &run);
/* The remainder of an invoice batch on the control account of account
 * (the supplier), its item's control code the third code. */
void VlPostInvoiceRemainder(VlLedgerRun &run, double amount, const char *account, const char *control_code,
                            const char *posting_date, const char *tran_date);

/* The cash or refund batch run.batch of bank bank_code; the allocation list
 * is named from WORKDD and the batch. */
VlSourceOutcome VlPostCashBatch(VlLedgerRun &run, const char *bank_code);
/* The totals of the batch's cash lines that the allocation list (an open
 * handle) holds. Refused when a line's currency has a zero rate. */
VlSourceOutcome VlCashBatchTotals(VlLedgerRun &run, int allocation_list, VlCashTotals &totals);
/* An allocation to an invoice not on file: on the control account of the
 * cash line's account. */
void VlPostUnmatchedAllocation(VlLedgerRun &run, double amount, const char *reference, const char *account,
                               const char *control_code, const char *posting_date,
                               const char *tran_date);

/* The bank code of the batch's first cash line ("" when it has none). */
std::string VlCashBatchBank(const VlLedgerRun &run);

#endif
