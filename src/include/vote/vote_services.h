/* Services of the vote-ledger library: what the libraries below it call.
 * The nominal ledger's posting engine reaches the vote ledger's posting
 * (source code "V"), and the sales cash posting its hand-off of a posted
 * batch, through core's table of upward calls, filled by the registrar
 * src/upcalls/vote.cpp. A library below this one calls it only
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

/* Posts one source to the vote ledger: source "PI", "PX" (batch names the
 * table of invoices), "PP"/"PR", "SP", "SR", "CP"/"CR" or "N" (batch is the
 * journal number); period is the posting period. All outcome is on the
 * screen and in the ledgers. The sales cash posting hands a posted batch
 * over with it under VLDETAIL "ENHANCED". */
void VlPostFromLedger(const char *source, const char *batch, const char *period);

/* Posts the vote batch of entry type ("SR", "SP", "PP", "CR" or "CP") and
 * batch paid through bank_code. 1 when every entry of the batch is posted
 * (also when none was left to post); 0 when nothing was touched: the vote
 * ledger is not installed (VL_INSTAL missing or "NO"), the bank has no vote
 * account ("VLBANK" + bank) or "vlbatch.m" cannot be opened; -1 when a group
 * could not be posted: its entries stay unposted, for a later run, and the
 * cause is on the system print form and in the run log. The sales cash
 * posting hands a posted batch over with it unless VLDETAIL is "ENHANCED". */
int VlPostBatch(const char *entry_type, const char *batch, const char *bank_code);

#ifdef __cplusplus
}
#endif

#endif
