/* The transaction enquiry: the posted nominal transactions of one group, one
 * reference or one ledger document, page by page, in base, reporting or
 * transaction currency. */
#ifndef NLENQUIRY_H
#define NLENQUIRY_H

#include "recnames.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { NL_ENQ_BASE = 0, NL_ENQ_REPORTING = 1, NL_ENQ_TRANSACTION = 2 };

/* The enquiry of a transaction group; "no_trans_for_gr" when it has none. */
void NlTransactionGroupEnquiry(const char *group, int currency_handle);
/* The enquiry of group and/or reference (either may be blank), or, with
 * both blank, of the ledger document number of company (a blank company is
 * the working one). document_detail non-zero offers the document itself
 * (F2) in document mode, and passes on to the documents of lines (F13);
 * reversal non-zero opens it for journal reversal. */
void NlEnquiryOpen(const char *group, const char *first_group, const char *reference, int count,
                   int currency_handle, const char *base_currency, int currency_mode, const char *company,
                   const char *number, int document_detail, int reversal);
/* Rows of the selection (group first, else reference, else the document of
 * company and number); the first row's group into first_group_out (11
 * bytes). */
int NlCountEnquiryTransactions(const char *group, const char *reference, int *count_out, char *first_group_out,
                               const char *company, const char *number);
/* The amount of the row in the mode, formatted; side_out (7 bytes) "DEBIT"
 * or "CREDIT". */
const char *NlEnquiryAmount(int currency_mode, const NltranRec *row, int currency_handle, const char *base_currency,
                            char *side_out);
/* Decimals an enquiry shows a currency's amounts with: the currency table's
 * through the handle, 2 without one. */
int NlEnquiryDecimals(int currency_handle, const char *currency);
/* A row the user may not see: SECURITY "YES" and the account's level 0 or
 * 3, or the row refused by the runtime. */
int NlEnquiryRowHidden(const NltranRec *row);
/* The reversal-allowed flag of the running enquiry: set 1 stores value;
 * always returns the flag (journal reversal clears it). */
int NlEnquiryReversalAllowed(int set, int value);

/* The document enquiry: the transactions of one ledger document with its
 * header. */
/* Opens the tables of a document's enquiry and runs it in base currency. */
void NlDocumentTransactionEnquiry(const char *company, const char *number, int document_detail);
/* "no_document" for a blank or provisional number, "no_info_for_doc" when
 * the document has neither a header nor transactions; else its enquiry. */
void NlDocumentEnquiry(const char *company, const char *number, int document_detail, int currency_mode,
                       int currency_handle);
/* The header of company's document number on the screen form (form given)
 * or on the current print form (form null, block "document"): its sources,
 * ledgers and totals, those of the currency mode in "h_total_db" and
 * "h_total_cr". count is the number of its transactions (printed). 1 when
 * the header exists, 0 when not (nothing shown). */
int NlDocumentHeaderFields(const char *company, const char *number, int currency_mode, int currency_handle,
                           const char *base_currency, int count, const char *form);

#ifdef __cplusplus
}
#endif
#endif
