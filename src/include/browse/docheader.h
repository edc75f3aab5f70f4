/* Ledger document headers ("nldoch.m"): the key of a document, and the
 * totals the postings of its lines write back. A document's company is its
 * company directory's name; a blank company is the working company. */
#ifndef BROWSE_DOCHEADER_H
#define BROWSE_DOCHEADER_H

#ifdef __cplusplus
extern "C" {
#endif

#define NL_DOC_HEADER_KEY 23   /* company 8, document number 15 */

/* The key of the header of number under company ("%-8.8s%-15.15s"), in a
 * buffer of its own that the next call overwrites; "" when the company's
 * name is longer than its 8 characters. */
const char *NlDocKey(const char *company, const char *number);
/* The working company as documents name it: its directory's name. */
const char *NlDocCurrentCompany(void);

/* Document enquiries: what a ledger's code says, the document itself. */
/* The text of the message "ledger_" + the code in the current context; ""
 * for a blank code or one without a message. */
const char *LedgerDescription(const char *ledger);
/* The ledger document enquiry of company's document number. */
void DocEnquiry(const char *company, const char *number);

#ifdef __cplusplus
}
#endif
#endif
