/* The transaction enquiry: the posted nominal transactions of one group or
 * one reference, page by page, in base, reporting or transaction currency. */
#ifndef NLENQUIRY_H
#define NLENQUIRY_H

#include "recnames.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { NL_ENQ_BASE = 0, NL_ENQ_REPORTING = 1, NL_ENQ_TRANSACTION = 2 };

/* The enquiry of a transaction group; "no_trans_for_gr" when it has none. */
void NlTransactionGroupEnquiry(const char *group, int currency_handle);
/* The enquiry of group and/or reference (either may be blank) over the
 * rows counted before. reversal non-zero opens it for journal reversal. */
void NlEnquiryOpen(const char *group, const char *first_group, const char *reference, int count,
                   int currency_handle, const char *base_currency, int currency_mode, int reversal);
/* Rows of the selection (group first, else reference); the first row's group
 * into first_group_out (11 bytes). */
int NlCountEnquiryTransactions(const char *group, const char *reference, int *count_out, char *first_group_out);
/* The amount of the row in the mode, formatted; side_out (7 bytes) "DEBIT"
 * or "CREDIT". */
const char *NlEnquiryAmount(int currency_mode, const NltranRec *row, int currency_handle, const char *base_currency,
                            char *side_out);
/* A row the user may not see: SECURITY "YES" and the account's level 0 or
 * 3, or the row refused by the runtime. */
int NlEnquiryRowHidden(const NltranRec *row);
/* The reversal-allowed flag of the running enquiry: set 1 stores value;
 * always returns the flag (journal reversal clears it). */
int NlEnquiryReversalAllowed(int set, int value);

#ifdef __cplusplus
}
#endif
#endif
