/* Ledger documents of journals: the document of a posted nominal-ledger
 * journal and whether a journal posts to projects (called from below:
 * browse_services.h), and the marks of ledger 806 that name a journal's
 * document on its records, its transactions and its audit link row.
 * Marking rewrites one record at a time without a transaction of its own:
 * a caller that needs the header and the marks together keeps them in its
 * transaction. */
#ifndef BROWSE_DOCCREATE_H
#define BROWSE_DOCCREATE_H

#include "browse_services.h"
#include "nlrecs.h"
#include "xstructs.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One journal record's extension in memory names document number, line
 * "0001", of the working company on ledger 806, with the journal type and
 * the transaction type and code; it has no original journal. */
void NlJrnSetDocBlock(NljrnX *x, const char *number, const char *journal_type, const char *type, const char *code);
/* Every record of the journal (read on slot) marked as NlJrnSetDocBlock
 * does, its project status blanked (its original journal kept). 1 when
 * all were written (none when the journal cannot be read), 0 when one
 * could not be. */
int NlJrnSetDocLink(int slot, const char *journal, const char *number, const char *journal_type, const char *type,
                    const char *code);
/* The document number and line taken off every record of the journal. */
int NlJrnClearDocLink(int slot, const char *journal);
/* A journal transaction's link in memory: line "0001" of the working
 * company's document number on ledger 806, no project or expense, and
 * provisional project references from its sequence number. */
void NlTranSetJrnDocLink(const NltranRec *tran, NltranX *link, const char *number, const char *type,
                         const char *code, const char *posting_type);
/* Inserts the journal-audit link row of ledger 806's document number:
 * audit_key (15) and journal_part (14: the journal type in its first 3
 * characters, the original journal from its 5th) as its key. 1 written. */
int NlJrnAuditLinkWrite(const char *audit_key, const char *journal_part, const char *number, const char *type,
                        const char *code);

#ifdef __cplusplus
}
#endif
#endif
