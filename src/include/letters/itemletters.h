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

/* What the invoice posting knows of one posted invoice that pays by letters:
 * the item just written, the invoice's currency, rates and payment terms,
 * and the customer's payment days and calendar. Texts may be null (blank). */
typedef struct SplitByTermsCall {
    const char *ledger;            /* "R" */
    int decimals;                  /* of the invoice currency */
    const char *account;           /* the item's account (8) */
    const char *reference;         /* the item's reference (10) */
    const char *item_date;         /* "dd/mm/yy" */
    const char *short_name;        /* the item's short name */
    const char *currency;          /* the invoice's currency */
    double total;                  /* the invoice amount in its currency */
    double base_total;             /* the item's amount in base currency */
    double exrate1, exrate2;       /* the rates stored on the invoice */
    const char *exop1, *exop2;
    const char *pay_category;      /* the invoice's payment category */
    const char *pay_class;         /* the item's class */
    const char *sales_type;        /* the invoice's sales type */
    char origin;                   /* 'o' order, 'r' contract, 'b' service, else none */
    const char *order_no;          /* the item's order reference (10) */
    const LetterPaymentDays *pay_days;
    const char *calendar;          /* the customer's forbidden-dates calendar */
    const char *customer_currency; /* the customer's own (account) currency */
} SplitByTermsCall;

/* Results of CmSplitAmountByTerms; the status word keeps the failure. */
enum {
    SPLIT_DONE = 0,
    SPLIT_NO_CATEGORY = 1,         /* the payment category is not on file */
    SPLIT_PAYMENT_TYPE_MISSING = 2,/* a term's payment type is not on file */
    SPLIT_WRITE_FAILED = 3,        /* a row could not be stored (run log) */
    SPLIT_DUPLICATE = 4,           /* the item has instalments already */
    SPLIT_NO_RATE = 5              /* account-currency mode: a rate is not set up (run log) */
};

/* Writes one instalment per term of the invoice, all of them or none: a
 * term whose payment type is missing shows "payment_type_missing" and
 * writes nothing. rows_out (may be null) gets the rows written, at most
 * max_rows of them; count_out their number. In account-currency mode
 * (DA0814 with DA0918 under the euro switches) the rates are the sales
 * ledger's of its year and period, and each row also carries the
 * customer's currency and the instalment in it. */
int CmSplitAmountByTerms(const SplitByTermsCall *call, ItemLetterRec *rows_out, int max_rows, int *count_out);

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
