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

/* VlPostBatch, the entry, is in vote_services.h. */

/* The HEADER's posting type of an entry against the vote ledger's current
 * period: "N" for year flag "NY", "L" for "LY", "P" for an empty year flag
 * and a period before the current one, else blank. */
char VlBatchPostingType(const VlBatchRec *entry, const char *current_period);

#ifdef __cplusplus
}
#endif

#endif
