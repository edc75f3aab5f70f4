/* Ledger document headers ("nldoch.m"): the key of a document, and the
 * totals the postings of its lines write back. A document's company is its
 * company directory's name; a blank company is the working company. */
#ifndef BROWSE_DOCHEADER_H
#define BROWSE_DOCHEADER_H

#include "browse_services.h"
#include "nlrecs.h"

#ifdef __cplusplus
extern "C" {
#endif

#define NL_DOC_HEADER_KEY 23   /* company 8, document number 15 */

/* Document numbers and headers written. */
#define NL_DOC_NUMBER 15
/* The user's name in the nominal ledger's user file, else the user code
 * itself (a buffer the next call overwrites). */
const char *NlUserNameOrCode(const char *user);
/* The next document number of company from the counter NLLASTDOC: 15
 * characters, right-aligned and zero-filled, not yet the number of a header
 * of the company. 1 with it in number_out (NL_DOC_NUMBER + 1 bytes), else 0
 * with number_out blank: the counter is missing, holds nothing to count, is
 * held by another process (the status word LOCKED; never waited for while
 * this process holds the database's write lock), or every number it can
 * give has a header. */
int NlDocNextNumber(const char *company, char *number_out);
/* Stamps the header (its creator and poster, when blank, the current user
 * today; the names of the users given) and inserts it with its reporting
 * period (under DA1169). Its company and number come from its key; a blank
 * number takes the next one, and the next again while another process's
 * header has taken it. 1 with the number in number_out (NL_DOC_NUMBER + 1
 * bytes), else 0 with number_out blank. */
int NlDocWriteHeader(NldochRec *header, char *number_out);

/* The parts of a document key or line key (23 or 27 characters): company
 * (8), number (15) and line (4), blank-padded; buffers of their own that
 * the next call of the same function overwrites. */
const char *NlDocKeyCompany(const char *key);
const char *NlDocKeyNumber(const char *key);
const char *NlDocKeySuffix(const char *key);
/* The line key (NL_DOC_KEY + 1 bytes) rebuilt in place with another number
 * or another company, its other parts kept. */
void NlDocKeyWithNumber(char *line_key, const char *number);
void NlDocKeyWithCompany(char *line_key, const char *company);

/* The transaction type ("ACP", "INV", ..., 4 bytes) and code ("010", 4
 * bytes) of a payment letter's document of kind on ledger; any kind not
 * known is a copy ("COP", "022"). */
void DocTypeForKind(const char *ledger, char kind, char *type_out, char *code_out);
/* The actual ledger of a sales ("814") or purchase ("808") item of origin
 * letter (case matters); any other is the ledger itself. A buffer the next
 * call overwrites. */
const char *DocTransactionType(const char *ledger, char letter);

/* The header of number filed under company (blank: the working one), else
 * under whichever company filed it: 1 with it and the key it is filed
 * under (FILE_KEY_LEN + 1 bytes), 0 when no company has it. */
int NlDocFindHeader(const char *company, const char *number, NldochRec *header, char *key_out);
/* The lock policy of a header read for update: the operator asked while
 * another process holds it, a bounded, logged wait in unattended work. */
int NlDocLockPolicy(void);

/* Header updates of a document (a blank company: the working one), read
 * for update by NlDocLockPolicy (never waited for inside this process's
 * transaction) and unlocked whatever happens; only the fields named
 * change. 1 written, 0 not (also for a missing header). Base totals are
 * rounded to the local decimals, transaction ones to the header's
 * currency's. */
int NlDocSetTotals(const char *number, double base_debit, double base_credit);
int NlJrnDocSetTotals(const char *number, double base_debit, double base_credit);
int NlDocSetAllTotals(const char *number, double base_debit, double base_credit, double transaction_debit,
                      double transaction_credit);
/* The first letter of status ("L", "M", "D", "A"). */
int NlDocSetStatus(const char *company, const char *number, const char *status);
/* Characters 18-22 of the caller's old and new records: reference 1 that
 * equals the old one takes the new one, else reference 3 that does; the
 * header is written either way. Nothing for a blank number. */
int NlDocReplaceReference(const char *company, const char *number, const char *old_record, const char *new_record);

/* Takes the next line of company's document number (found by number alone
 * when not filed under company, whose company it then takes): the header,
 * read for update (the operator asked while another process holds it;
 * unattended, a bounded wait; never inside this process's write
 * transaction), gets its counter raised and, when date is after its
 * effective date, that date; with NLDOCSXON the line's user is recorded.
 * 1 with the updated header in header_out; 0 when there is no such header,
 * it could not be had or written, or its counter is at 9999 (the header
 * unchanged). Nothing stays locked. */
int NlDocNextLine(const char *company, const char *number, NldochRec *header_out, const char *date);
int NlDocNextLineUndated(const char *company, const char *number, NldochRec *header_out);
/* Records the current user as who took line of header ("nldocsx.m"): 1
 * written, 0 not. */
int NlDocCrossRefWrite(const NldochRec *header, int line);
/* The user who took the document line of line_key (9 bytes into user_out):
 * blank when none is recorded. A repeated key is answered from memory. */
void NlDocCrossRefUser(const char *line_key, char *user_out);

#ifdef __cplusplus
}
#endif
#endif
