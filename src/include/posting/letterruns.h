/* What the sales invoice posting hands the letters library: the runs that
 * turn an invoice into letters, letter items and instalments, and the
 * results they answer. Posting owns these types; letters fills them in. */
#ifndef POSTING_LETTERRUNS_H
#define POSTING_LETTERRUNS_H

#include "cmrecs.h"
#include "slrecs.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Three payment days of the month ("05", "20", "F " for the end of the
 * month), each a text of up to 3 characters; blank texts are no days. */
typedef char LetterPaymentDays[3][4];

/* The customer's bank as copied into each letter. Texts may be null. */
typedef struct LetterBank {
    const char *account_no;
    const char *bank_name;
    const char *address[4];
    const char *bank_code;
    const char *branch_code;
    const char *control_digit;
} LetterBank;

/* One VAT code of the document: what its letters share out. */
typedef struct LetterRunVat {
    char vat_code[4];
    double goods;
    double vat;
} LetterRunVat;

/* What the invoice posting hands a run. Texts may be null (blank). */
typedef struct LetterRunCall {
    double amount;                 /* the document amount */
    const char *customer;          /* 8 */
    const LetterPaymentDays *pay_days;
    const char *source_code;       /* the order's 3-character code, into the letter */
    const char *vat_date;          /* the order's date, into the letter */
    const char *term_document;     /* the order whose terms ("oplttrm.m") are read */
    const char *letter_document;   /* 10: the letters' and pending-VAT rows' document */
    const char *base_date;         /* "dd/mm/yy", start of the due dates */
    const char *issue_date;        /* "dd/mm/yy", today as the caller sees it */
    int decimals;
    double customer_minimum;       /* the customer's minimum letter amount */
    double customer_maximum;       /* its maximum per letter (0: none) */
    const char *calendar;          /* the customer's forbidden-dates calendar */
    const char *account_reference; /* into the extension column bankcode */
    const LetterBank *bank;
    const char *currency;          /* blank when the base currency */
    const char *kind;              /* "FUNC1", "FUNC2" or "SI" */
    const SlinvRec *invoice;       /* the sales-ledger invoice of kind "SI" */
    const char *bank_code;         /* 2; blank: system key SLBANK */
    const char *pay_category;      /* suffix of CMSPOOL, due-date rule, into the letter */
    const LetterRunVat *vat;       /* may be null */
    int vat_count;
    char letter_mode;              /* 'M': see MinimumLetterAmount */
    const char *order_reference;   /* 20 */
    /* Without payment details (DA0417 off): the sales-ledger payment
     * category of the letters, its code for the due-date rule. */
    const SlPayMethodRec *sl_category;
    const char *sl_category_code;
} LetterRunCall;

/* Outcome of a run beside its letter count, for the caller and the tests. */
typedef struct LetterRunResult {
    int letters;
    int unspooled;                 /* letters above every amount band */
    double charges;                /* the run's charge total */
    char spool_name[32];           /* the spool work file of the letters */
    char first_letter[11];
    char last_letter[11];
} LetterRunResult;

/* What the invoice posting hands over for the items of one invoice's
 * letters. Texts may be null (blank). */
typedef struct LetterItemsCall {
    const char *customer;          /* 8 */
    const char *invoice_no;        /* the letters' document and the items' reference */
    const char *currency;          /* the invoice currency; the base currency counts as blank */
    int decimals;                  /* of the letter amounts */
    const char *letter_code;       /* the invoice's letter code: every other character into the item */
    const char *analysis[3];       /* three analysis codes of the invoice */
    const char *direct_debit;      /* one character */
    const char *holder_codes[2];   /* the invoice's two codes the letter matrix words take */
    const char *matrix_argument;   /* the letter code the matrix words take */
    const char *default_account;   /* the account when the matrix gives none */
    const char *vat_protocol[3];   /* register, type and protocol (DA0370) */
    const char *pay_category;      /* the invoice's payment category */
    const char *doc_source;        /* the invoice's source letter: its documents' transaction type */
    const char *doc_batch;         /* the invoice's batch (6): its documents' batch */
} LetterItemsCall;

enum {
    LETTER_ITEMS_DONE = 0,
    LETTER_ITEMS_DUPLICATE = 1,
    LETTER_ITEMS_WRITE_FAILED = 2,
    LETTER_ITEMS_NO_LETTERS = 3,
    LETTER_ITEMS_NO_RATE = 4       /* account-currency mode: a rate is not set up (run log) */
};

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

#ifdef __cplusplus
}
#endif
#endif
