/* The printing of a run's sales letters: the spool work file that a letter
 * run fills with one row per letter (its job, number and payment-type
 * indicator), and the pass that prints each job's letters on the job's print
 * form into a spool of its own; the operator's choice for a charge invoice. */
#ifndef LETTERS_LETTERPRINT_H
#define LETTERS_LETTERPRINT_H

#include "cmrecs.h"
#include "letters_services.h"
#include "linkedlist.h"
#include "oprecs.h"
#include "slrecs.h"
#include "spoolfiles.h"
#include "vatrecs.h"
#include "xstructs.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { LETTER_JOBS = 15 };

/* The print form of a job: "print_letter0" for "00", "print_letter2" for
 * "13", "print_letter3" for "14", "print_letter1" for every other. */
const char *LetterFormOfJob(const char *job);

/* Prints the letters of the spool work file name job by job, each job on
 * its own spool (or, with payment details, a caller's channel above 0 and
 * CMSEPLETT "NO", all on the caller's channel), and drops the file. -1 when
 * the file was printed; 0 when no name was given, the file could not be
 * opened, or a spool could not be written whole (the file is then kept for
 * a rerun and the run log names the spool). type 'I' marks invoice letters. */
int CmSpoolLetters(const char *name, char type, int channel);

enum { LETTER_FORM_NAME_SIZE = 32 };

/* Opens the job's form and its continuation form on channel, the form's
 * name into form_out (LETTER_FORM_NAME_SIZE bytes; may be null), and prints
 * the page header "header_details" once a run, before the first letter. */
void OpenLetterForm(const char *job, int channel, char *form_out);
/* Ends the job's form and its continuation form. */
void CloseLetterForm(const char *job);

/* The texts of a sales letter's print that its rows do not hold. The print
 * reads them when the block prints: the area outlives the printout. */
typedef struct LetterPrintArea {
    char city[33];                 /* CMLCSRCLOC */
    char company[5][33];           /* COMPADDR1 .. COMPADDR5 */
    char letter_value[21];         /* "%20.*f" in the customer's decimals */
    char line1[101], line2[101];   /* the amount in words */
    char charges[81];              /* "gastos": who bears the charges */
} LetterPrintArea;

/* The order and fiscal records of an invoice letter (empty when not read). */
typedef struct LetterLegalPaper {
    OpheadRec order;
    OpheadX order_ext;
    OpheadlRec header;
    SlcustlRec customer;
    CeopcodRec operation;
} LetterLegalPaper;

/* Numbers the letter's print fields from 1 in the form's order: the
 * number of the last. Texts it makes stay until its next call. */
int FillLetterFields(const LetterSpoolRec *spool, const LetterPrintArea *area, const LetterRec *letter,
                     const SlcustRec *customer, const LetterLegalPaper *legal, const SlcustX *cust_ext,
                     const CmlettsX *ext);

/* One letter of a spool row on its job's form: -1 printed, 0 the letter
 * (or an invoice letter's order) not found. letters_open: the caller keeps
 * the letters file open. */
int PrintLetter(const char *job, char type, const LetterSpoolRec *row, int channel, int letters_open);

/* A purchase letter's payment details: when bank_account is not blank its
 * bank, payment method and presenting bank replace the supplier's and the
 * letter's. Texts may be null. */
typedef struct PlLetterPayDetails {
    const char *bank_name, *bank_account, *bank_code, *bank_branch, *bank_control, *bank_country;
    const char *payment_method, *pres_bank;
} PlLetterPayDetails;

/* Prints every purchase letter of the print list (PlPrintEntry records) on
 * form "letter_form": on channel when above 0, else on a spool of its own.
 * A letter or a supplier that cannot be read is passed over. details may
 * be null. */
void PrintPlLetters(LinkedList *list, int channel, const PlLetterPayDetails *details);

/* The operator's choice for a charge invoice of batch: 1 F1, 2 F4 (print
 * and post), 3 F9, 0 anything else. */
int AskChargeInvoice(const char *batch);

#ifdef __cplusplus
}
#endif
#endif
