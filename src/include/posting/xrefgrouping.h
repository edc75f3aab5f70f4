/* Cross-reference grouping of an account's ledger items: payments, journals,
 * refunds, discounts and exchange differences put under the invoices they
 * settle before the items are shown or printed. */
#ifndef POSTING_XREFGROUPING_H
#define POSTING_XREFGROUPING_H

#include "posting_services.h"
#include "slrefrecs.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The document text an item's rows begin with in the item work table (the
 * first 16 characters of its cross-reference text): the item's date as
 * "yyyymmdd" and its document type, blank-padded; out takes 17 bytes. The
 * grouping puts the rows it folds under an item by this text. */
char *LedgerDocumentText(char *out, const char *item_date, const char *doc_type);

/* Groups the items of the item work table (handle, rows LedgerItemWorkRec,
 * made by CreateLedgerItemWorkTable) through the group work table (handle,
 * rows LedgerGroupWorkRec) for ledger "PL" or "SL" under the layout letters
 * q ('a' or 'n') and r ('a', 's', 'i' or 't'; sales only), amounts rounded
 * to decimals. The discount rows' total goes to discount_total and the
 * number of item keys left is added to account_count. Every change to both
 * work tables is made in one transaction: a failed write leaves them as
 * they were. Answers the status word of the last read, or of the write
 * that failed. */
int LedgerXrefGrouping(int item_handle, int group_handle, const char *ledger, char q, int decimals, char r,
                       double *discount_total, int *account_count);

#ifdef __cplusplus
}
#endif
#endif
