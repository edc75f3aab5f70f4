/* The instalments of a ledger item ("cmilett.m" with its extension files
 * "cmilette.m" and "cmilettmc.m"): the split of a posted invoice into them by
 * its payment terms, and the spreading of an allocated amount over their open
 * amounts. */
#ifndef LETTERS_ITEMLETTERS_H
#define LETTERS_ITEMLETTERS_H

#include <stddef.h>

#include "cmrecs.h"
#include "letterdates.h"
#include "letters_services.h"

#ifdef __cplusplus
extern "C" {
#endif




/* The purchase twin: the item's open amounts (total, base_total) are
 * negated into the letters' amounts; the terms are those stored for the
 * item in "polttrm.m", else the category's (class and sales type blank);
 * customer_currency is the supplier's currency; a term without a state
 * takes its payment type's acceptance. Rows of the caller's ledger letter. */
int PlSplitAmountByTerms(const SplitByTermsCall *call, ItemLetterRec *rows_out, int max_rows, int *count_out);

/* The next payment term of a purchase invoice: source "PO" the rows of
 * "polttrm.m" under order_prefix (the item's supplier 8 and reference 10),
 * else the category terms under category_prefix (14: category, class, sales
 * type) copied into the same shape, their state into status (2 bytes).
 * first starts the walk; 1 when a term of the prefix was read, else 0. */
int PlNextTermRow(const char *source, int first, PolttrmRec *row, const char *order_prefix,
                  const char *category_prefix, char *status);

/* The instalments of one item (18 characters: account 8, reference 10) of
 * a ledger ("R", "P"), in key order, read without lock. */
int CmItemLetters(const char *item_key, const char *ledger, ItemLetterRec *rows, int max_rows);



/* Whether an invoice's payment terms can be split: -1 accepted, 0 refused
 * (pop-up "method_not_on_file" or "terms_not_on_file", or a term whose
 * payment type the sales ledger may not use). class_field: the invoice's
 * class, of which every other character counts; invoice_key: its 24- or
 * more-character key, "CN" at characters 15-16 marking a credit note. */
int CmCheckInvoiceTerms(const char *pay_category, const char *class_field, const char *sales_type,
                        const char *invoice_key);

/* The first up to 8 characters of text into 8 two-byte fields. */
void SpreadCharsToFields(char fields[8][2], const char *text);

#ifdef __cplusplus
}
#endif
#endif
