/* Purchase-ledger letters: a purchase invoice's letters raised term by term
 * into "cmpllet.m", each with its own item in "plitem.m" (key supplier, "CP"
 * and the letter number), its audit row and the cross-references between
 * that item and the invoice's; the look-ups that relate a purchase item, its
 * supplier and payee to a letter. */
#ifndef LETTERS_PLLETTERS_H
#define LETTERS_PLLETTERS_H

#include "cmrecs.h"
#include "letterdates.h"
#include "letters_services.h"
#include "linkedlist.h"
#include "plrecs.h"
#include "xstructs.h"

#ifdef __cplusplus
extern "C" {
#endif

/* What the purchase posting knows of one invoice whose supplier pays by
 * letters. Texts may be null (blank). */
typedef struct PlLetterInvoice {
    const char *ledger;            /* "PL", or "PO" for an invoice of purchase orders */
    const char *supplier;          /* 8 */
    const char *invoice_no;        /* 10: the invoice's item reference */
    const char *reference;         /* the invoice's own reference; blank: the number */
    const char *invoice_date;
    const char *currency;          /* blank or the base currency: base */
    double exchange_rate;
    double amount;                 /* paid by the letters, in the invoice currency */
    double base_amount;            /* the same in base currency */
    double exrate1, exrate2;       /* the invoice's rates (euro mode) */
    const char *exop1, *exop2;
    int decimals;
    const char *pay_category;
    const char *payment_method;
    const char *posting_group;
    const char *analysis[4];       /* the item's source code, VAT date, period and year */
    const char *item_codes[3];     /* the invoice's three analysis codes */
    const char *payee;             /* the supplier paid instead (DA1174) */
    const char *document_kind;     /* "017" pays the supplier itself; "D..." a debit note */
    const char *pres_bank;         /* the company's presenting bank (2) */
    const char *state;             /* the state of new letters; blank: their payment type's */
    const char *supplier_ref;
    const char *default_account;   /* when the matrix gives no payable account */
    const char *matrix_code;       /* the supplier's first code for the matrix's words */
    const LetterPaymentDays *pay_days;
    const char *calendar;          /* the supplier's forbidden-dates calendar */
    LinkedList *print_list;        /* may be null: AddPlLetterToPrintList records */
} PlLetterInvoice;

/* The running state of one invoice's letters. */
typedef struct PlLetterTotals {
    double covered;                /* the letters' amounts so far */
    double base_sum;               /* their base values so far */
    int series;                    /* the last number in the invoice's series */
    int terms_left;                /* the terms still to come (the last takes the base rest) */
    int letters;                   /* letters written */
} PlLetterTotals;

/* A print-list record, keyed by supplier and letter number; the payee
 * when another supplier is paid (DA1174). */
#pragma pack(push, 1)
typedef struct PlPrintEntry {
    char supplier[8];
    char letter_no[6];
    char spare;
    char payee[9];
} PlPrintEntry;
#pragma pack(pop)
enum { PL_PRINT_RECORD = sizeof(PlPrintEntry), PL_PRINT_KEY = 14 };

/* Raises an invoice's letters by its terms ("PO" rows of "polttrm.m" under
 * the supplier and invoice, else its category's), all of them with their
 * items, audit rows and cross-references, or none: the number of letters,
 * or -1 (nothing written; the run log names the cause, the status word
 * keeps it). */
int PlLettersByTerms(const PlLetterInvoice *invoice);

/* One term: its payment type read, then RaisePlLetters. Inside the
 * caller's transaction. The letters written, or -1. */
int PlLetterFromTermRow(const PlLetterInvoice *invoice, const PolttrmRec *term, const char *status, double balance,
                        PlLetterTotals *totals);

/* The letters of one term, split at the payment type's maximum per letter,
 * numbered on from totals->series; each written with its extension, added
 * to the print list and given its item. Inside the caller's transaction.
 * The letters written, or -1. */
int RaisePlLetters(const PolttrmRec *term, const CmPayTypeRec *limits, const PlLetterInvoice *invoice, double balance,
                   PlLetterTotals *totals);

/* The letter's item, its audit row (payment details in use) and the
 * cross-references to the invoice: 1 written, 0 not (status word). */
int CreatePlLetterItem(const PlLetterRec *letter, const CmplletX *ext, const PlLetterInvoice *invoice);

int ReadPlItem(const char *key, int index, int lock, PlitemRec *row);
/* A supplier with every extension group that is present: 1 found. */
int ReadPlSupplier(const char *code, PlsuppRec *row, PlsuppX *ext);
/* The supplier the letter pays: the payee under DA1174 for a document kind
 * other than "017" when it is on file and differs, else the supplier. */
void PlLetterPayee(PlsuppRec *out, PlsuppX *out_ext, const PlsuppRec *supplier, const PlsuppX *supplier_ext,
                   const char *payee, const char *document_kind);
/* The payee kept on the letter's item (9 bytes), blank when none or the
 * supplier itself. */
void PlLetterItemPayee(char *out, const PlLetterRec *letter);
/* The payment category of a purchase invoice that raises letters into
 * category_out (5 bytes): 1, or 0 when it raises none. ledger "PO" takes
 * the category of the purchase invoice header; otherwise the given code
 * when on file, else the supplier's default (its first four characters).
 * no_letters_flag: the supplier's mark that it takes no letters. */
int PlLetterCategory(const char *ledger, const char *supplier, const char *invoice_no, const char *given,
                     const char *supplier_default, const char *no_letters_flag, char *category_out);
/* -1 when the rate of the currency is set up (the base currency: its
 * decimals and the identity conversion), else 0. */
int PlLetterRateSetup(const char *currency);

/* The pair of purchase cross-references between a letter's item and the
 * document (supplier 8, number 10): 1 written, 0 not. */
int PlLetterXref(const PlLetterRec *letter, const char *document_key, const char *item_type, double amount);
/* The same pair, row 1's amount the document item's (else the letter's
 * currency value), row 2's the letter's currency value. */
int PlLetterXrefFromItem(const PlLetterRec *letter, const char *document_key, const char *item_type);
/* Row 1 under the document (the given date, type "INV"), row 2 under the
 * letter's item (its due date, type "COP"), without reading the item. */
int PlLetterXrefPair(const PlLetterRec *letter, const char *date, double amount, const char *document_no);

/* The state of a "COP" item's purchase letter (2 bytes), else empty. */
void PlItemLetterState(char *out, const PlitemRec *item);
/* Erases the terms of a purchase document (supplier 8, reference 10): the
 * rows erased, or -1 when one could not be. */
int DeletePlLetterTerms(const char *document_key);
/* Adds the letter to the print list: -1 added, 0 not (already there). */
int AddPlLetterToPrintList(LinkedList *list, const char *supplier, const PlLetterRec *letter, const char *payee);
/* Creates a print list of PL_PRINT_RECORD byte records keyed by supplier
 * and letter. */
void CreatePlLetterPrintList(LinkedList *list);

/* The next purchase-letter number from CMPLLETTNO, passing over numbers on
 * file, into number (7 bytes), stored back as the key's value (created when
 * missing). 1, or 0: the key held by another process (LOCKED; asked or
 * waited for outside a transaction) or not written. */
int CmNextPlLetterNumber(char *number);
/* Writes the letter image as a new letter under number with the state and
 * posting group, locked: 1 written (the image then holds them), else 0. */
int CmWriteNewPlLetter(const char *number, const char *posting_group, char state, PlLetterRec *letter,
                       CmplletX *ext);

/* Writes a purchase audit row through its handle (opened for the call
 * when closed): 1 written. */
int CmWritePlLetterAuditRow(LetterAuditRec *row);

#ifdef __cplusplus
}
#endif
#endif
