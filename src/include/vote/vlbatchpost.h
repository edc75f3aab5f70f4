/* Vote-batch posting: the unposted entries of one batch of "vlbatch.m",
 * one vote transfer file per currency and period with a balancing line on
 * the bank's vote, each posted into the vote-ledger company with its
 * entries marked posted in the same transaction. */
#ifndef VL_BATCH_POST_H
#define VL_BATCH_POST_H

#include "vote_services.h"
#include "vlrecs.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Posts the batch of entry type ("SR", "SP", "PP", "CR" or "CP") and batch
 * paid through bank_code. 1 when every entry of the batch is posted (also
 * when none was left to post); 0 when nothing was touched: the vote ledger
 * is not installed (VL_INSTAL missing or "NO"), the bank has no vote account
 * ("VLBANK" + bank) or "vlbatch.m" cannot be opened; -1 when a group could
 * not be posted: its entries stay unposted, for a later run, and the cause
 * is on the system print form and in the run log. */
int VlPostBatch(const char *entry_type, const char *batch, const char *bank_code);

/* The HEADER's posting type of an entry against the vote ledger's current
 * period: "N" for year flag "NY", "L" for "LY", "P" for an empty year flag
 * and a period before the current one, else blank. */
char VlBatchPostingType(const VlBatchRec *entry, const char *current_period);

#ifdef __cplusplus
}
#endif

#endif
