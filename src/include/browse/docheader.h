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

#ifdef __cplusplus
}
#endif
#endif
