/* The job-costing posting of a transfer file: each line a transaction of
 * the period (and of the year for jobs that keep them) added to the summary
 * of its job and code, the whole file in one transaction. Lines that cannot
 * be posted are logged and kept in a reject file beside the transfer file. */
#ifndef POSTING_JCPOST_H
#define POSTING_JCPOST_H

#include <stddef.h>

#include "posting_services.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Posts the job-cost transfer file and removes it (under DEBUG "Y..." a
 * copy "jcNNNNN.db" is kept in the WORKDD directory). source: first
 * character 'V' the vote ledger (its default job and codes, its own system
 * directory), second 'P' purchases; blank or null the sales ledger.
 * 0 when the file was posted (refused lines, if any, are in the reject file
 * JcRejectFileName names and on the system log); -1 when nothing was posted:
 * an empty name, a file that cannot be read, tables that cannot be opened,
 * a write that failed or a summary row that stayed in use (the file is then
 * kept whole for a later run). Inside a caller's transaction (the sales
 * invoice posting's) the caller's commit keeps the posting and a failure
 * dooms that transaction; the file is then the caller's, removed here as
 * posted, and a caller that rolls back writes it again for its rerun. */
int JcPostTransferFile(const char *file_name, const char *source);
/* The sales ledger's posting of its file: JcPostTransferFile with no source. */
int JcPostSalesTransfer(const char *file_name);

/* The reject file of a transfer file (its mapped name and ".rej"). */
void JcRejectFileName(const char *file_name, char *out, size_t size);

/* The longest line of a transfer file; a longer one is refused whole. */
enum { JC_LINE_LIMIT = 200 };

#ifdef __cplusplus
}
#endif
#endif
