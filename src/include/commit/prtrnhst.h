/* The project transaction history: the nominal transactions a project
 * transaction came from, through their document links, page by page. */
#ifndef COMMIT_PRTRNHST_H
#define COMMIT_PRTRNHST_H

#ifdef __cplusplus
extern "C" {
#endif

/* The enquiry of the project transaction whose key is project (20), expense
 * group (10), expense code (20), period (6) and sequence number (10), on the
 * form "main" of "pr"/"trans_history_enq", until F1. */
void PrTransHistoryEnquiry(const char *project_key);
/* The number of linked nominal transactions the enquiry lists for the key
 * (0 when none: it then lists the project transaction itself). */
int PrTransHistoryLinkCount(const char *project_key);

#ifdef __cplusplus
}
#endif
#endif
