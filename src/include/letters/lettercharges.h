/* The charges of payment letters: the charge of a payment type ("cmcharge.m",
 * up to ten lines of percentages or fixed values with their nominal accounts
 * and VAT codes) worked out for every amount a run charges and gathered per
 * payment type in a work table of twenty slots; and the charge invoice that
 * bills the gathered charges ("slinv.m" pages numbered from OPLASTINV or
 * OPLASTORD). */
#ifndef LETTERS_LETTERCHARGES_H
#define LETTERS_LETTERCHARGES_H

#include "cmrecs.h"
#include "letters_services.h"
#include "linkedlist.h"
#include "slrecs.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { CHARGE_LINES = 10, CHARGE_SLOTS = 20, CHARGE_INVOICE_LINES = 10 };

/* The reference-number range that numbers charge invoices (DA0687): the
 * row of "cestype.m" of the code OPLASTINV names and kind "SOP". -1 when
 * the range can give a number today (range and kind then held for the
 * invoice), else 0. */
int ChargeInvoiceRangeCheck(void);

/* The shared handle of "cmcharge.m" (LETTER_HANDLE_* operations). */
int ChargeHandle(int operation, int value);
/* A browse over the charges on handle, from code (3 bytes in/out): F9
 * copies the chosen code back and answers 1, any other key 0. */
int ChargeBrowse(int handle, char *code);
/* The work table's charges as lines of the sales order after its last
 * (line_handle, or the catalogue's "opdet.m" when below zero): a service
 * line per charge slot, each VAT slot merged into the line before it. An
 * order without lines takes none. Inside the caller's transaction: 1 done,
 * 0 a line not written (status word). */
int ChargesToOrderLines(int work_handle, const char *order_no, int line_handle, int decimals);

/* The slots a reader takes: those before the first whose account is blank or
 * whose amount is not above zero. */
int ChargeSlotsInUse(const LetterChargeWorkRec *row);

/* The work table of a run's charges at path: created when missing, opened
 * for update; the handle, or a negative status. */
int LetterChargeWorkOpen(const char *path);

/* A charge row by code: 1 found, else 0 (status word kept). */
int ReadCharge(const char *code, int lock, CmChargeRec *row);

/* The VAT of a run's charges kept per VAT code: the entry of a code, keyed
 * ten blanks and the code, sums its VAT and the charges it is due on. */
enum { CHARGE_VAT_KEY = 13 };
typedef struct ChargeVatEntry {
    char key[CHARGE_VAT_KEY + 1];
    double vat;
    double charge;
} ChargeVatEntry;
/* Creates the (empty) list of ChargeVatEntry records. */
void CreateChargeVatList(LinkedList *list);

/* Fills the work row with the charges of amount and answers them with their
 * VAT. A line whose VAT code is not on file takes no VAT and leaves no slot
 * (the run log names charge and code), so later lines still count. With
 * DA0370 and a vat_list (may be null) each line's VAT and charge are also
 * added into the entry of its VAT code. */
double ComputeChargeLines(double amount, int decimals, const CmChargeRec *charge, LetterChargeWorkRec *work,
                          LinkedList *vat_list, const char *currency);

/* Adds the charges of amount (a term's, a document's or a rounding
 * difference) under the payment type's charge code to the work row of the
 * payment type in the work table; *charge_out grows by them. 1 done, 0
 * nothing charged: no charge code, the charge or a table missing (pop-up
 * naming it), or the work row not written (status word). */
int AddLetterCharges(double amount, const CmPayTypeRec *pay_type, int work_handle, int decimals,
                     double *charge_out, const char *currency);
/* The same for a charge code given directly (work row key: its first two
 * characters). */
int AddChargeByCode(double amount, int decimals, const char *charge_code, int work_handle, double *charge_out,
                    const char *currency);

/* Appends the gathered charges of every work row to an unposted sales
 * invoice (its first page's row): each page's totals grow by the charge
 * total, the lines fill the last page's free slots and new pages after it.
 * All of it or nothing: 1 done, 0 not (pop-up "couldnt_open_slinv" when the
 * table cannot be opened; the status word). */
int ChargesToSlInvoice(int work_handle, double charge_total, const SlinvRec *invoice);

/* The next charge invoice number from OPLASTINV (OPLASTORD while it is
 * blank), "OP/I" and six digits, taken under the key's row lock and stored
 * back in the caller's transaction; 999999 is followed by 000001. 1 and the
 * number in number (11 bytes), else 0 (status word). */
int NextChargeInvoiceNumber(char *number);

/* What RaiseChargeInvoice builds the invoice from. */
typedef struct ChargeInvoiceCall {
    int work_handle;
    const SlcustRec *customer;
    const char *base_date;          /* "dd/mm/yy" */
    const char *pay_category;
    double charge_total;
    const char *letter_document;
    const char *pay_type_filter;    /* blank: every work row */
    const char *due_date;
} ChargeInvoiceCall;

/* Writes the charge invoice's pages ("slinv.m", ten lines a page) under the
 * next number, with the batch of OPIBATCH, all of them or none. 1 and the
 * number (11 bytes), the page count and the charges the letters already
 * carry (every slot of the rows whose payment type includes them), else 0
 * (status word; the run log names the failure). */
int WriteChargeInvoice(const ChargeInvoiceCall *call, char *number, int *pages, double *included);

/* The posted charge invoice's item (customer 8, invoice number 10) read with
 * lock and, unless closed, reduced by the charges its letters carry (closed
 * at zero); it takes the letter document, the due date and the payment
 * category. 1 rewritten, 0 not found or not written (status word). */
int ReduceChargeInvoiceItem(const char *customer, const char *invoice_no, double included,
                            const char *letter_document, const char *due_date, const char *pay_category);

/* Prints one page of a charge invoice (the batch, customer and number of
 * page) with its lines on the spooled form "print_form" of "sl"
 * "invoice_entry". 0 printed, -1 the spool could not be written whole. */
int PrintChargeInvoice(const SlinvRec *page);

/* The charge invoice of the gathered charges: written (WriteChargeInvoice),
 * with ask the operator's answer (AskChargeInvoice; other than 2 it stays
 * unposted in its batch, copied to batch_out), printed, posted and its item
 * reduced. -1 no invoice made; the answer 1 or 3; 2 printed and posted (the
 * caller's work handle then 0). */
int RaiseChargeInvoice(ChargeInvoiceCall *call, int ask, char *batch_out);

#ifdef __cplusplus
}
#endif
#endif
