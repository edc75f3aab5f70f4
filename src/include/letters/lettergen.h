/* Letter generation runs: one document amount turned into payment letters by
 * the document's payment terms, each term split at the letter maximum, every
 * letter numbered from CMLASTLETT, dated, charged, queued for printing and
 * given its share of the document's pending VAT. A document's letters are one
 * unit: the whole run is worked out first, then written in one transaction
 * (letters, CMLASTLETT, CMLETTPOST, spool rows, pending-VAT rows), so a run
 * that cannot continue or is killed leaves no letter, and a rerun writes each
 * letter once. */
#ifndef LETTERS_LETTERGEN_H
#define LETTERS_LETTERGEN_H

#include "cmrecs.h"
#include "letterdates.h"
#include "letters_services.h"
#include "slrecs.h"
#include "sysrecs.h"

#ifdef __cplusplus
extern "C" {
#endif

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

/* The letters of one document. Without payment details (DA0417 off) the
 * letters go to "sllett.m": only percentage terms make letters, each its
 * share (a share below the minimum skipped), without charges, maxima or
 * splitting; status, spooling and the pending-VAT prefix come from the
 * sales-ledger payment category. The number of letters written, or 0: a term
 * below the minimum with another payment type than the first skipped
 * ("cant_continue"), a payment type missing ("payment_type_missing"), more
 * than 999 letters, what a series numbers ("too_many_letters"), the
 * document's letters already on file ("letters_exist"), or a write that
 * failed (the run log names it); none of them leaves a letter. result may
 * be null. */
int CmLettersFromInvoices(const LetterRunCall *call, LetterRunResult *result);

/* The minimum amount of a letter: amount, or 0 when it is negative; 0 also
 * under payment details with mode 'M' while SLCPREMNEW is "YES". */
double MinimumLetterAmount(double amount, char mode);

/* Empties a letter but its number, and its extension row. */
void ClearLetterBuffers(LetterRec *letter, CmlettsX *ext);

/* The letter amounts of a gross amount split at maximum (whole units),
 * the last not below minimum: their count (at most max_out written to out;
 * out may be null with max_out 0, to count them first). */
long SplitLetterAmounts(double gross, double maximum, double minimum, int decimals, double *out, int max_out);

/* The letter number after last (six digits and four blanks, 11 bytes):
 * 999999 is followed by 000001. */
void NextLetterNumberText(long last, char *out);
/* The first letter number after last that no letter of the letters file
 * has, into out (11 bytes); its value. */
long NextFreeLetterNumber(long last, char *out);
/* Stores number as CMLASTLETT's value in its row read with lock (written
 * when the key was missing) and lets the row go: the status word. */
int StoreLastLetterNumber(SysdirRec *row, int missing, const char *number);

/* The charges the order's payment terms would bring, worked out as a run
 * works them out (no letter, number or spool row is made) into the caller's
 * work table (charges may be null); when there are any they become lines of
 * the order (ChargesToOrderLines). 1 done; 0 a term that cannot be lettered
 * or a payment type missing (shown), or the lines not written. */
int PreviewTermCharges(const LetterRunCall *call, int work_handle, double *charges);
/* The same in a work table of its own (dropped after): the total of every
 * slot of every charge row into total. 1 done, else 0. */
int TermChargesTotal(const LetterRunCall *call, double *total);

#ifdef __cplusplus
}
#endif
#endif
