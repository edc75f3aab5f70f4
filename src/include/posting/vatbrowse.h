/* The VAT code browse of the posting screens. */
#ifndef POSTING_VATBROWSE_H
#define POSTING_VATBROWSE_H

#ifdef __cplusplus
extern "C" {
#endif

/* Lets the operator choose a code of "cevat.m" (handle) whose ledger
 * indicator is among ledgers (empty: any); -1 when one was chosen with key 9
 * (code, 4 bytes, takes it). */
int BrowseVatCode(int handle, char *code, const char *ledgers);

#ifdef __cplusplus
}
#endif
#endif
