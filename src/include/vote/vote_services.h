/* Services of the vote-ledger library: what the libraries below it call.
 * The nominal ledger's posting engine reaches the vote ledger's posting
 * (source code "V") through core's table of upward calls, filled by the
 * registrar src/upcalls/vote.cpp. A library below this one calls it only
 * through this header; the rest of the library is in its own headers,
 * which include this one. */
#ifndef VOTE_SERVICES_H
#define VOTE_SERVICES_H

#ifdef __cplusplus
extern "C" {
#endif

/* Posts a vote transfer file into the nominal ledger of the vote-ledger
 * company: 0 when the file was posted, -1 when it was not (nothing of it is
 * kept then). A company without a vote-ledger company (VLFILESDD missing,
 * blank or holding no system directory) posts nothing and answers -1:
 * vote postings never go into the company's own ledger instead. */
int VlPostingRoutine(const char *file_name, const char *journal_number, char *source_code);

#ifdef __cplusplus
}
#endif

#endif
