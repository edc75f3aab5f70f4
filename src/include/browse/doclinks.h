/* Document links of nominal transactions: the block of the transaction's
 * extension that names the ledger document line it belongs to, filled from
 * a transfer file's link line and completed before the transaction is
 * written. */
#ifndef BROWSE_DOCLINKS_H
#define BROWSE_DOCLINKS_H

#include "nlrecs.h"
#include "xstructs.h"

#ifdef __cplusplus
extern "C" {
#endif

#define NL_DOC_KEY 27   /* company 8, document number 15, line 4 */

/* The document line key of company, number and line ("%-8.8s%-15.15s%-4.4s")
 * into key_out (NL_DOC_KEY + 1 bytes). */
void NlDocLineKey(const char *company, const char *number, const char *line, char *key_out);
/* Fills the link block of x from a link line (" LINK", its 81 columns), the
 * detail line's project (columns 208-227) and expense code (228-247) and the
 * header's link company; the document number (16 bytes) and line (5 bytes)
 * read. The source ledger and the transaction status are left alone. */
void NlTranFillDocLink(NltranX *x, const char *link_line, const char *detail_line, const char *company,
                       char *number_out, char *line_out);
/* Completes the link of a transaction about to be written: a period stamp
 * when it names a project, provisional references ("T" and its sequence
 * number) where the document number or project sequences are blank. 1 when
 * the transaction is written with its link row; 0 when it has none (or the
 * links are not in use). */
int NlTranSetDocRefs(NltranX *x, const NltranRec *tran);
/* true when the reference is given and not provisional (begins 'T'). */
int IsPrRefAssigned(const char *reference);

/* The company under which the header of document number is filed when it is
 * not under company (a blank company is the working one): 1 with
 * company_out (9 bytes), 0 when it is filed under company or nowhere. */
int NlDocHeaderCompany(const char *company, const char *number, char *company_out);
/* Sets the totals (the base ones rounded to the local decimals, the others to
 * the header's currency's) and the project flag ("Y"/"N") of the working
 * company's document. 1 when written, or when there is no such header; 0
 * when it is held elsewhere (LOCKED, never waited for inside a transaction)
 * or could not be written. */
int NlDocSetAmounts(const char *number, double base_debit, double base_credit, double transaction_debit,
                    double transaction_credit, int project);
/* The VAT register (4 bytes) and the authoriser (9 bytes) of the header of
 * the company's document number: 1 found, 0 not. */
int NlDocHeaderRegisterAndAuthoriser(const char *company, const char *number, char *vat_register, char *authoriser);

/* Document enquiries: a transaction's link read back, assigned numbers. */
/* true when the document number is given and not provisional (begins 'T'). */
int IsDocNumberAssigned(const char *number);
/* Reads the link row of tran ("nltranlk.m", by the transaction's own key)
 * into the document block of x: 1 found, 0 not (x left alone). */
int NlTranLinkLoad(const NltranRec *tran, NltranX *x);

#ifdef __cplusplus
}
#endif
#endif
