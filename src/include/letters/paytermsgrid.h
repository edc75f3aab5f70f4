/* The payment terms grid of a document: the terms in memory a page at a
 * time (5 rows with payment details, DA0417, else 10), each page checked on
 * F3, F6 and F9, the terms saved on F9 by replacing the document's own, all
 * of them or none. */
#ifndef LETTERS_PAYTERMSGRID_H
#define LETTERS_PAYTERMSGRID_H

#include "paydetails.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The grid over the document's terms of the table file (catalogue number).
 * terms_type (DA0417): 'D' months and days (stored as month x 32 + day),
 * 'A' zero days, else days. warn: pop-up "consol_warning" once when a term
 * shown is changed. number_of_terms: the payment category's count that F9
 * requires. The last key, also in the runtime's: 9 saved, 1 left (nothing
 * written; also for a document whose terms lack term "001", left as they
 * are). */
int GetPaymentTerms(int file, const char *document, const PayDetailsRec *details, char terms_type, int warn,
                    int number_of_terms);
/* Terms whose days are not blank. */
int CountFilledTerms(const PayTermRec *nodes, int count);
/* The apportionments rounded and totalled; with payment_details -1 for
 * more than one balance term, -2 for one, or for more than one amount. */
double TotalApportionment(const PayTermRec *nodes, int count, int payment_details);

#ifdef __cplusplus
}
#endif
#endif
