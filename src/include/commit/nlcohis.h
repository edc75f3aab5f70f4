/* The commitment history: entries that raise ('C') and release ('G' goods,
 * 'A' invoices) the commitment of each nominal-code split of a requisition
 * or order line, in "nlcohis.m", its gross twin "nlcohisg.m" and the
 * vote-ledger copy. Handles are the table layer's (FileHandle) or opened by
 * name on one of those tables. */
#ifndef NLCOHIS_H
#define NLCOHIS_H

#include "commit_services.h"

#include "recnames.h"
#include "xstructs.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Drops the commitments of one order line (order number 10, line 4) from
 * every history in use and its project commitments, noted in project_list
 * when one is given. 0 done, -1 failed (status word). */
int PoDeleteOrderCommitments(const PoheadRec *header, const char *order_line_key, struct LinkedList *project_list);

struct CurrConversion;
struct LinkedList;

/* A requisition or order header as the commitment records take it. */
typedef struct CommitDocument {
    char kind;              /* 'R' requisition, 'O' order */
    char number[11];        /* requisition or order number */
    char requisition[11];   /* the requisition whose commitment period counts (a requisition: itself) */
    char company[9];
    char currency[4];
    double rate;            /* exchange rate of the document */
    char year_flag[2];      /* 'N' the following year, 'P' the previous one */
    char order_no[11];      /* the order a requisition becomes */
    int stamped_day;        /* day a requisition was committed on (0: today) */
    char stamped_by[9];     /* and by whom */
} CommitDocument;

/* A requisition or order line as the commitment records take it. */
typedef struct CommitLine {
    char kind;              /* 'R' or 'O' */
    char document[15];      /* document number 10 + line 4 */
    char description[41];
    int rate_decimals;      /* digits the document rate is rounded to */
} CommitLine;

/* One split of the gross history as NlcohisgRecomputeOutstanding takes it. */
typedef struct CommitGroup {
    char prefix[38];        /* nominal code, kind digit, document, split line */
    int decimals;
} CommitGroup;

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

/* The histories in use for the document's commitments (a null argument is
 * not opened; a history not in use is -1): the vote ledger's copy when it
 * is installed, "nlcohis.m" and "nlcohisg.m" of the document's own company
 * under POPLMULTI, else the table layer's; the project commitment tables
 * made ready under PR_INSTAL. PoCloseCommitmentFiles closes those opened
 * by name. */
void PoOpenCommitmentFiles(const CommitDocument *document, int *c_handle, int *vl_handle, int *g_handle);
void PoCloseCommitmentFiles(int c_handle, int vl_handle, int g_handle);

/* Interim releases ("nlintcom.m"): a row of the invoice line and release
 * entry (that of the flavour, 'C' or else the gross one), written only
 * when none is waiting; an empty source becomes "PIINST" in the caller's
 * buffer (7 bytes). */
void NlintcomAddEntry(char *source, const char *invoice_line, const NlcohisRec *c_entry, const NlcohisX *c_extension,
                      const NlcohisRec *g_entry, const NlcohisX *g_extension, const char *project,
                      const char *expense_code, const char *project_period, const char *requisition_line,
                      int decimals, const char *flavour);
/* The waiting row's amount raised by amount (rounded); nothing without one. */
void NlintcomAddAmount(char *source, const char *invoice_line, const char *commit_key, double amount, int decimals);
/* -1 when a waiting row's key begins with the prefix (its first length
 * characters), else 0. */
int NlintcomHasPrefix(const char *prefix, int length);

/* Takes an invoice's releases ('A' entries whose reference is the invoice
 * number, at the 9th character of invoice_line) off the order line (14 at
 * its 25th): the entries left of each split carry the outstanding again.
 * 0 done, -1 an entry could not be read or written (status word). */
int PoRemoveInvoiceRelease(int c_handle, const char *invoice_line);
/* A document that passed from company to its own: its entries in
 * "nlcohis.m" there moved to its own company's history, unless that
 * already has some (after the pop-up saying so). 1 moved, else 0. */
int PoMoveOrderCommitments(const PoheadRec *order_header, const char *company);
int PoMoveRequisitionCommitments(const CommitDocument *requisition, const char *company);

/* 1 when the split's "ponlext.m" row names both a project and an expense code (project gets the row). */
int PoSplitHasProject(const PonlcodeRec *split, PonlextRec *project);
/* The 'C' entries of one line, a split at a time, in every history whose
 * handle is given (the vote ledger's copy under the mapped code), and the
 * project commitments of splits with a project, their costing posted.
 * entry_kind 'R' requisition, 'O' order; a requisition header with entry
 * kind 'O' raises the order line order_line_no of the order it becomes.
 * Releasing (an order line already received or invoiced) takes what was
 * released off the outstanding and, with period-adjustment quantities on
 * the line, records it as adjustment entries (reference: the receipt
 * naming 'G' adjustments, may be null); without them each entry keeps what
 * it raised. last_key (44 bytes) gets the last entry. 0 done, -1 a row
 * could not be written (status word). */
int PoWriteLineCommitments(char entry_kind, const CommitDocument *header, const CommitLine *line,
                           const PodetRec *order_line, int order_line_no, const char *requisition_link, int c_handle,
                           int vl_handle, int g_handle, int releasing, char *last_key, struct LinkedList *project_list,
                           char *reference);
/* One order line's commitments written whole (retried while another
 * process holds a row, outside a caller's transaction): 0 done, -1 not. */
int PoCommitOrderLine(const CommitDocument *order_header, const CommitLine *order_line, const PodetRec *line_record,
                      const char *requisition_link, int releasing, struct LinkedList *project_list, char *reference);

/* Every commitment of the order, or of the requisition (its own), in each
 * history in use and on its projects, in one transaction: 0 done, -1 not. */
int PoDeleteAllOrderCommitments(const PoheadRec *order_header);
int PoDeleteRequisitionCommitments(const char *requisition_no);
/* The order header as the commitment records take it. */
void CommitDocumentOfOrder(const PoheadRec *header, CommitDocument *document);
/* The quantity the receipt (its first 6 characters) brought in for the
 * cross-reference's requisition line: 1 found (the last row that counts),
 * 0 none. */
int PoXrefReceivedQty(const char *receipt_ref, const PolocrosRec *xref, double *quantity);
/* The first invoice row of the invoice (16 characters) for the
 * cross-reference's requisition line: its invoiced quantity when
 * by_quantity is 'Y', else its invoiced value. 1 found, 0 none. */
int PoXrefInvoicedAmount(const char *invoice_key, char by_quantity, const PolocrosRec *xref, double *amount);
/* Every entry of the entry's split in the flavour's history closed ("y"):
 * 0 done, -1 a held or unwritten row (status word). */
int NlcohisMarkClosed(const NlcohisRec *entry, const char *flavour);
/* A goods receipt releases the order line's commitment requisition line by
 * requisition line ('G' entries shared over the splits, the last taking
 * the rounding), the line's outstanding recomputed after; the whole
 * release in one transaction. 1 done, 0 not (status word). */
int PoReleaseCommitmentOnReceipt(const char *receipt_ref, const PoheadRec *header, const PodetRec *order_line,
                                 const PodetcRec *link, int decimals, const struct PoVatRates *rates);
/* The project side of the release entry of entry_key ('G' receipt, 'A'
 * invoice, 'X' closing) of the flavour's history: its project twin written
 * and the first project commitment of the key lowered by the release that
 * went further (gross: by the entry's amounts). 0 done, -1 a held or
 * unwritten row (status word). */
int PoPostReleaseToProject(const PonlcodeRec *split, const PonlextRec *project, const char *period_key,
                           const char *entry_key, const PodetRec *order_line, const char *requisition_link,
                           const char *flavour, char kind, char by_quantity);
/* 1 when the order was raised from a requisition of type 'c'. */
int PoIsTypeCRequisitionOrder(const char *order_no);

/* Entry kinds by the entry types of the record fillers: 1 'C', 2 'G', 3 'A', else 'R'. */
char CommitEntryKind(int entry_type);
/* The record of the flavour: "G" the gross record (when the gross history
 * is in use), else the other; null when the flavour's history is not used. */
NlcohisRec *NlcohisRecordOfFlavour(NlcohisRec *c_record, NlcohisRec *g_record, const char *flavour);
/* Order key (orders), code-requisition and requisition-code keys from the
 * main key of the flavour's record; requisition_link: the requisition line
 * (14) an order line was raised from, or null. */
void NlcohisBuildAltKeys(char document_kind, const CommitLine *line, const char *requisition_link,
                         NlcohisRec *c_record, NlcohisRec *g_record, const char *flavour);
/* Kind, source, date, period ("YYPP"), description, currency and rate; a
 * raising entry (type 1) takes the requisition's own commitment period
 * (extended mode) or the header's year flag (single history). */
void NlcohisSetEntryFields(int entry_type, const CommitDocument *header, const CommitLine *line,
                           NlcohisRec *c_record, const char *period, NlcohisRec *g_record, const char *flavour);
/* Amount of the split (with its non-recoverable tax under DA0361 with
 * DA0370), its base value and the outstanding amounts; released is taken
 * off when releasing. conversion is used under DA0659 (may be null). */
void NlcohisSetAmounts(const PonlcodeRec *split, NlcohisRec *c_record, int decimals, const PonlcodeX *split_extension,
                       struct CurrConversion *conversion, NlcohisRec *g_record, const char *flavour,
                       double released, int releasing);
/* The gross entries of the group's split summed into the outstanding of
 * its raising entry (rounded, never across zero nor beyond the amount
 * raised). 1 done, 0 not (no raising entry, a closed one with
 * stop_if_closed, or a held row). */
int NlcohisgRecomputeOutstanding(const CommitGroup *group, int stop_if_closed);
/* The record's outstanding amounts given to its vote-ledger copy (the
 * nominal code mapped); 0 done, -1 missing or not rewritten. */
int NlcohisMirrorToVl(const NlcohisRec *record, int vl_handle);
/* The vote-ledger code of a nominal code through the company's map plan
 * (17 characters, static; the last answer is kept). */
const char *VlMapCode(const char *code);
void ResetVlMapCode(void);

/* ---- the gross history's own operations (grosscommit.cpp) ---- */
/* An order's journal entries ('J') in the gross history detached; other
 * documents are left alone. 0 done, -1 not (status word). */
int NlcohisDetachJournalEntries(const CommitDocument *document);
/* A reduction entry's amounts given back to the first gross entry of its
 * split: 0 done or no first entry, -1 held or not written. */
int NlcohisUndoGrossEntry(const NlcohisRec *entry);
/* Every reduction ('R') of the gross history, and under PR_INSTAL of the
 * gross project commitments, given back and erased, in one transaction:
 * 0 done, -1 not. */
int PoPurgeGrossREntries(void);
/* The split of the line (15 characters: kind letter, document 10, line 4)
 * with the nominal code: 1 found (split_out set), 0 none. */
int PonlcodeFindLineSplit(const char *line_prefix, const char *nominal_code, PonlcodeRec *split_out);
/* Reserves amount of the gross commitment of the document line ("number/
 * line", a number beginning with 'R' a requisition) under the nominal code:
 * its first gross entry's outstanding lowered and an 'R' entry of -amount
 * written, the project gross records following. Lines of kind 'V', lines
 * without the code or without a raised entry change nothing. A reference
 * longer than 10 characters is refused. 0 done, -1 not (status word). */
int PoReduceGrossCommitment(const char *reference, const char *document_ref, const char *nominal_code,
                            const char *project, const char *expense_code, double amount);
/* Every split of the order line: its first gross entry's outstanding to 0,
 * a closing entry 'X', its companion (kind '4') detached, the project
 * gross records following; one transaction. 0 done, -1 not. */
int PoCloseGrossCommitments(const char *reference, const PoheadRec *order_header, const PodetRec *order_line,
                            const char *requisition_link);
/* The closing entry of the split (all amounts 0, closed); out_key (44
 * bytes) gets its key. 0 written, -1 not. */
int NlcohisWriteCloseEntry(const char *reference, char *out_key, const char *period, const PonlcodeRec *split,
                           const PodetRec *order_line, const PoheadRec *order_header, const char *requisition_link);

/* ---- a requisition's commitments (reqcommit.cpp) ---- */
/* Every product ('P') or service ('S') line of the requisition raises its
 * entries (entry_kind 'R': the requisition's own; 'O': those of the order
 * line it becomes, numbered from first_order_line over the lines that
 * become order lines, comment lines of code "dr" taking no number).
 * PoCommitRequisition opens and closes the histories and writes the whole
 * requisition in one transaction. 0 done, -1 not (status word). */
int PoCommitRequisitionLines(char entry_kind, const CommitDocument *header, int first_order_line, int c_handle,
                             int vl_handle, int g_handle, int releasing);
int PoCommitRequisition(char entry_kind, const CommitDocument *requisition, int first_order_line, int releasing);

/* ---- a requisition's lines in the purchase commitment file (nlpocom.cpp) ---- */
/* One line per split of each product or service line ("nlpocom.m", in the
 * requisition's company under POPLMULTI; and the vote ledger's copy under
 * the mapped code when it is installed), its amounts the split's, negated
 * when sign is 0; each line takes the first free sequence of its key. The
 * whole requisition in one transaction. 0 done, -1 not (status word). */
int PoPostRequisitionCommitments(const CommitDocument *requisition, int sign);
int PoPostRequisitionLineSplits(const CommitDocument *requisition, const PoreqdRec *line, int handle, int sign,
                                int vl_handle);
/* One split's line (and the vote ledger's copy when vl_handle is open), the
 * line dated by the requisition's stamp. 0 done, -1 not. */
int NlpocomWriteSplit(const CommitDocument *requisition, const PoreqdRec *line, int handle, int sign,
                      const PonlcodeRec *split, int vl_handle);
/* Stamps the requisition with today's day number (the system date read
 * afresh) and the user. */
void PoStampRequisitionHeader(CommitDocument *requisition, const char *user);

/* ---- keys of line adjustment entries (lineadjust.cpp) ---- */
/* "%-37.37s%6d": the key's split prefix and its sequence plus 1 (44 bytes). */
void NlcohisNextInSequence(const char *key, char *out_key);
/* The record of the flavour ("G" gross, else current): code and
 * requisition keys "%-36.36s%6d" of the sources' first 36 characters and
 * its own sequence; order key from its main key. */
void NlcohisSetAltKeys(const char *code_source, const char *requisition_source, NlcohisRec *c_record,
                       NlcohisRec *g_record, const char *flavour);

/* ---- invoice releases posted from the interim table (interimpost.cpp) ---- */
/* What applying a waiting release found and left: the outstanding amounts
 * of each history's first entry, whether it was there, and the stop flag
 * the outstanding recalculation takes (set by the caller, cleared when the
 * gross first entry is found open). */
typedef struct InterimApplied {
    double c_outstanding, c_base_outstanding;
    double g_outstanding, g_base_outstanding;
    int c_found, g_found;
    int stop;
} InterimApplied;
/* Every release of one invoice waiting in "nlintcom.m" (prefix: posting
 * source 6 + supplier and invoice number 18) posted into each history in
 * use with its project side, and its row erased; the whole invoice in one
 * transaction. 0 done, -1 not (status word). */
int PoPostInterimCommitments(const char *prefix);
/* The release of the waiting row taken off the first entry of its split in
 * each history in use (the gross one only beyond what a reduction covers),
 * the project's first commitment following. The row's closed flag may be
 * changed. 0 done, -1 a held or unwritten row. */
int PoApplyInterimCommitment(NlintcomRec *record, InterimApplied *applied);
/* The 'A' entry of the waiting row, next in its split, with the
 * outstanding given (0 once closed) and its project twin; written may be
 * null. 0 done, -1 not. */
int PoWriteInterimEntry(double outstanding, double base_outstanding, const NlintcomRec *record, NlcohisRec *written);
int PoWriteInterimEntryGross(double outstanding, double base_outstanding, const NlintcomRec *record,
                             NlcohisRec *written);
/* "%-37.37s%6d": the row's split and one past its highest sequence in the
 * flavour's history ("C" current, else gross), 1 when none (44 bytes). */
void NlcohisNextSequenceKey(char *out_key, const NlintcomRec *record, const char *flavour);
/* -1 when the split (37 characters) has no gross reduction ('R') or the
 * release reaches it (its size then added to outstanding when add is set);
 * 0 when the reduction still covers the release. */
int NlcohisReductionCovered(const char *prefix, double *outstanding, double release, int add);

/* ---- an order line's commitment released from its own figures (linepost.cpp) ---- */
/* An invoice as the commitment postings take it. */
typedef struct CommitInvoice {
    char key[17];       /* supplier 8 + invoice number 8: the key of its rows by requisition line */
    double rate;        /* exchange rate; 0 stands for 1 */
    char source[7];     /* posting source; empty posts as "PIINST" */
} CommitInvoice;
/* The receipt's change of the line's received quantity at the commitment
 * price released from every split: the first entries take their shares of
 * the line's new outstanding, 'G' entries their shares of the movement (the
 * last split what rounding left), the vote-ledger copy and projects
 * following; one transaction. 1 done (also when the current history is not
 * in use), 0 a split's commitment was missing (shown after the work; the
 * splits before it stay posted), -1 not written (status word). */
int PoPostReceiptCommitment(const char *receipt_ref, const PoheadRec *header, const PodetRec *order_line,
                            const PodetcRec *link, const PodetRec *previous, int decimals,
                            const struct PoVatRates *rates);
/* The same for the invoice line's value ('A' entries), the gross history
 * first when it is in use. 1 done, 0 a commitment was missing (or the
 * gross one, with no current history in use), 2 the gross release waits
 * in the interim table for both histories, -1 not written. Under the
 * reopen option the current outstanding is recomputed after. */
int PoPostInvoiceCommitment(const CommitInvoice *invoice, const PoinvdRec *invoice_line, const PoheadRec *header,
                            const PodetRec *order_line, const PodetcRec *link, int decimals,
                            const struct PoVatRates *rates);
/* The invoice's release in the gross history; closed_indicator (may be
 * null) -1 when a split's first entry is closed after it. As above. */
int PoPostInvoiceGrossCommitment(const CommitInvoice *invoice, const PoinvdRec *invoice_line, const PoheadRec *header,
                                 const PodetRec *order_line, const PodetcRec *link, int decimals,
                                 const struct PoVatRates *rates, int *closed_indicator);
/* An invoice releases the order line's commitment requisition line by
 * requisition line, as the receipt does: 'A' entries in each history in
 * use (its invoiced quantity at the commitment price when the invoice
 * line's flag at byte 200 is 'Y', else its invoiced value), the line's
 * outstanding recomputed after; in the interim mode one waiting release
 * per split serves every history in use. One transaction. 1 done, 0 not. */
int PoReleaseCommitmentOnInvoice(const CommitInvoice *invoice, const PoinvdRec *invoice_line, const PoheadRec *header,
                                 const PodetRec *order_line, const PodetcRec *link, const struct PoVatRates *rates,
                                 int decimals);
/* The pop-up of a missing commitment entry ("commitment_missing", gross
 * "commitment_missing_g") naming its document and nominal code. */
void NlcohisShowMissing(const NlcohisRec *record, int gross);

#ifdef __cplusplus
}
#endif
#endif
