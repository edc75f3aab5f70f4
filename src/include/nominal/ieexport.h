/* The inter-company side of an authorised journal: its transaction header
 * ("ieauhdr.m") and the journal's header and lines in the staging tables
 * ("iegljhd.m"/"iegljdt.m", with the extended functions "ieglphd.m"/
 * "ieglpdt.m"), from which the transfer between companies sends it on; the
 * numbers of inter-company transactions. */
#ifndef IEEXPORT_H
#define IEEXPORT_H

#include "nlrecs.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Writes the staging records of a journal in one transaction: the
 * transaction header under the next number of IESEQNUM, then, for a
 * clearing company's journal ('C'), the received header and lines again
 * under that number, else the journal's header and every line; the
 * journal's page 0 records the number (to_trans_seqno, and orig_trans_seqno
 * at the source). A held row or a busy database rolls it all back and tries
 * again a bounded number of times. 1 done; 0 failed after its message,
 * nothing written. slot: the table layer's slot of "nljrn.m" (-1: the
 * shared one). */
int IeUpdateTransaction(const char *journal_number, int slot);

/* The next value of IESEQNUM, right-trimmed and zero-filled on the left to
 * 10 characters (11 bytes). -1 done; 0 when no value was taken or it is
 * longer than 10. */
int IeNextTransactionNumber(char *number_out);

/* The key of a staging line of the transaction: its number (10) and a
 * running number of 10 digits that starts at 1 whenever the number differs
 * from the last call's (static buffer). */
const char *IeLineKey(const IeauhdrRec *header);

/* The posting year of a journal in two digits from NLYEAR: kind 'A' the
 * year before, a kind other than blank and 'O' the year after (both wrapping
 * at 100), else the year itself (static buffer). */
const char *IePostingYear(const char *journal_kind, const char *nl_year);

/* The number of a journal the inter-company transfer creates (11 bytes):
 * the next of the sequence NLLASTJNIE under the picture NLFORMJNIE when
 * ie_journal_flag is set, failing that of NLLASTJN<nn>/NLFORMJN<nn> of the
 * company number, failing that of NLLASTJRN; numbers that already have a
 * journal or a register row are passed over a bounded number of times. The
 * number is registered ('G' with register_as_group, else 'U') in one
 * transaction with the counter it took. 1 done; 0 failed after its message,
 * nothing taken. The slots are those of the table layer's shared handles
 * (the arguments are kept for callers that name their own). */
int IeNextJournalNumber(char *number_out, int company_number, int ie_journal_flag, int register_as_group,
                        int journal_slot, int register_slot);
/* The same, the number blank-padded to ten characters ("%-10.10s"). */
int IeNextJournalNumberText(char *number_out, int company_number, int ie_journal_flag, int register_as_group,
                            int journal_slot, int register_slot);

#ifdef __cplusplus
}
#endif
#endif
