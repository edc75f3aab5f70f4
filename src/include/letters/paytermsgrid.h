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

/* One row of a page of the grid as the form edits it. */
typedef struct TermsPageRow {
    char term_no[4];
    char month[3], day[3], terms[4];
    char apport[21], amount[21], balance[2], pay_type[5], status[2];
} TermsPageRow;

/* The grid's steps over the terms GetPaymentTerms loaded: one page input
 * from the node first (0 the first), the runtime's last key 1, 3, 6 or 9
 * after it; the first node of the page to show next (*page_offset its page,
 * from 0). */
int InputPaymentTerms(int first, int *page_offset, char terms_type, int warn, int number_of_terms);
/* The check of a page (the grid's rows) for key 3, 6 or 9: -1 accepted, 0
 * refused with its message shown and *field the item to restart at. */
int ValidateTermsPage(TermsPageRow *rows, int *field, int first, int key);
/* The document's terms replaced by the grid's filled ones, all or nothing:
 * 1 saved, 0 not (status word). */
int SavePaymentTerms(int file, const char *document, const PayDetailsRec *details);
/* Lets the grid's terms go. */
void FreeTermsList(void);
/* Terms whose days are not blank. */
int CountFilledTerms(const PayTermRec *nodes, int count);
/* The apportionments rounded and totalled; with payment_details -1 for
 * more than one balance term, -2 for one, or for more than one amount. */
double TotalApportionment(const PayTermRec *nodes, int count, int payment_details);

#ifdef __cplusplus
}
#endif
#endif
