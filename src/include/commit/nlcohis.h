/* The commitment history: entries that raise ('C') and release ('G' goods,
 * 'A' invoices) the commitment of each nominal-code split of a requisition
 * or order line, in "nlcohis.m", its gross twin "nlcohisg.m" and the
 * vote-ledger copy. Handles are the table layer's (FileHandle) or opened by
 * name on one of those tables. */
#ifndef NLCOHIS_H
#define NLCOHIS_H

#include "recnames.h"
#include "xstructs.h"

#ifdef __cplusplus
extern "C" {
#endif

struct CurrConversion;
struct LinkedList;

/* Main key width of an entry and of the prefix naming one split's entries. */
#define NLCOHIS_KEY_LEN 43
#define NLCOHIS_SPLIT_PREFIX_LEN 37

/* The main key of the next entry of the split: "%-31.31s%6d%6d" of nominal
 * code, kind digit ('1' for kind 'R', else '2'), the split's document and
 * split line, then split line and sequence (one past the split's last
 * entry, or 1). Static text, 44 bytes. */
const char *NlcohisNextKey(char document_kind, int handle, const char *nominal_code, const PonlcodeRec *split);

/* Outstanding of the split's 'C' entry from its releases in "nlcohis.m":
 * prefix is 37 characters of the main key (by_main_key) or 36 of index 2.
 * 1 done (outstanding and base_outstanding set, the 'C' entry rewritten),
 * 0 not (no 'C' entry, a closed one with stop_if_closed, or a held row:
 * then LOCKED is left in the status word). */
int NlcohisRecomputeOutstanding(const char *prefix, int stop_if_closed, int decimals, int by_main_key,
                                double *outstanding, double *base_outstanding);
/* The entry's outstanding amounts set in "nlcohis.m"; 1 done, 0 not. */
int NlcohisSetOutstanding(const NlcohisRec *record, double outstanding, double base_outstanding);

/* Erases every entry of a document from the history of the handle: kind 'R'
 * a requisition's own entries (index 4), else an order's (index 2; a
 * document of ten characters is every line, fourteen one line). Flavour "G"
 * keeps 'J' entries. 0 done, -1 failed (status word; LOCKED when a row is
 * held while this process holds the write lock). */
int NlcohisDeleteDocument(char kind, const char *document, int handle, const char *flavour);

/* Drops the commitments of one order line (order number 10, line 4) from
 * every history in use and its project commitments, noted in project_list
 * when one is given. 0 done, -1 failed (status word). */
int PoDeleteOrderCommitments(const PoheadRec *header, const char *order_line_key, struct LinkedList *project_list);

/* Locked reads by main key (record's key filled): 1 read (the row stays
 * locked for the caller's rewrite), 0 missing (pop-up list when show) or
 * held while the write lock is ours (status LOCKED). */
int NlcohisReadLocked(NlcohisRec *record, int handle, NlcohisX *extension, int show);
int NlcohisgReadLocked(NlcohisRec *record, int handle, NlcohisX *extension, int show);
/* The entry after the handle's position that begins with the 31-character
 * prefix (nominal code, kind, document), read again with lock. */
int NlcohisReadLockedByKey(NlcohisRec *record, int handle, const char *prefix, NlcohisX *extension);

/* 1, after the pop-up "req_in_nlcom_file" or "ord_in_nlcom_file", when the
 * history of the handle already holds entries of the document. */
int PoDocumentInHistory(char kind, const char *document, int handle);
int PoDocumentInGrossHistory(char kind, const char *document, int handle);

/* 1 when the order (or requisition: its own entries) already has
 * commitment entries, after the pop-up saying so; a requisition is looked
 * for in each history in use. */
int PoOrderHasCommitments(const PoheadRec *order_header);
int PoRequisitionHasCommitments(const char *requisition_no);
/* Every entry of a document (kind 'R' a requisition's own, else an
 * order's) copied with its extension row to the other handle's table, then
 * erased where it was: 0 done, -1 failed. */
int NlcohisMoveDocument(char kind, const char *document, int to_handle, int from_handle);
/* -1 when the order line of the invoice line (invoice number at its 9th
 * character, the order line's 14 at its 25th) has a release of that
 * invoice in "nlcohis.m", else 0. */
int PoHasInvoiceRelease(const char *invoice_line);

/* Outstanding amounts of every entry of a document line (14 characters)
 * recomputed from its history, split by split; vl_handle < 0 when there is
 * no vote-ledger copy; conversion used under DA0659 (may be null). */
void NlcohisRecomputeDocument(int handle, int vl_handle, const char *document, int decimals, int base_decimals,
                              struct CurrConversion *conversion);
void NlcohisRecomputeDocumentCurr(int handle, int vl_handle, const char *document, int decimals,
                                  int base_decimals, struct CurrConversion *conversion);

/* A release taken off the split's gross reduction entry ('R'): lowered when
 * smaller, else erased. key: the release entry's main key. */
void NlcohisgReduceReserved(const char *key, double amount, double base_amount);

/* Number (at most 10 before "/") and key "%-10.10s%4.4s" of a reference
 * "number/line"; a number beginning with 'R' has blanks of its line as '0'.
 * number_out 11 bytes, key_out 15. */
void PoParseDocumentRef(char *number_out, char *key_out, const char *reference);
/* The split of the line (kind and the document line as the split key
 * begins) whose nominal code is the given one; split_out left as it was
 * when none is. */
void PonlcodeFindByCode(PonlcodeRec *split_out, const char *line_key, const char *nominal_code);

#ifdef __cplusplus
}
#endif
#endif
