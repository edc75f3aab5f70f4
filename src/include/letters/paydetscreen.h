/* The payment details and terms screen of a document: its payment method
 * (or category), class, sales type, description and charge, the terms a
 * change of them brings from the terms set, and the terms grid; the copies
 * of payment details between a customer, a sales-order header and a
 * document's details. */
#ifndef LETTERS_PAYDETSCREEN_H
#define LETTERS_PAYDETSCREEN_H

#include "linkedlist.h"
#include "oprecs.h"
#include "paydetails.h"
#include "slrecs.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The screen over the terms of document in the table file (catalogue
 * number). state: 0 for the contract, service and sales documents; for a
 * sales order 0 not on file, 1 on file for this customer, 2 for another
 * (its terms are then taken afresh). date: of the conversion of the terms'
 * amounts. enquiry: shows, never writes, and gives details back unchanged.
 * warn: the grid warns once when a term shown is changed. 1 when the user
 * left with F9 (details then hold what was accepted), else 0 (details as
 * they came). */
int PaymentDetailsScreen(int file, const char *document, int state, PayDetailsRec *details,
                         const SlcustRec *customer, const SlcustX *customer_ext, const char *date, int enquiry,
                         int warn);
/* Shows the details and page (from 1) of the document's terms on the
 * current form: -1 when the page's last row holds a term, else 0. */
int ShowPaymentTermsPage(int file, const char *document, const PayDetailsRec *details, int page);
/* The application context of a member's terms: ("op", "order_terms") for
 * the sales-order members (order terms and order headers' details), else
 * ("cm", "payment_terms"). The screen and its grid keep the latter's forms
 * and messages for every member. */
void PayDetSetApp(int file);

/* The header fields of the details on the screen's form, with the
 * category's description under DA0417 and the charge when in use. */
void ShowPayDetails(const PayDetailsRec *details, const char *category_description);

/* A document's terms kept aside in a keyed list of PayTermRec (by term
 * number) while a terms set replaces them, and put back (replacing what the
 * document has then, all or nothing) when the grid is abandoned. Save: the
 * number of terms kept; restore: 1 done, 0 not (status word). */
void CreateTermsList(LinkedList *list);
int SaveTermsToList(int file, const char *document, LinkedList *list);
int RestoreTermsFromList(int file, const char *document, const PayDetailsRec *details, LinkedList *list);

/* The order headers' handle ("ophead.m" under OPFILESDD): LETTER_HANDLE_*. */
int OpHeaderHandle(int operation, int value);
/* Renames the table in directory to "oplttrm.m" there (flag 1): 1. */
int OpPayTermsRename(const char *directory, const char *table);
/* 1. Without DA0417 the method's number of terms "%3.3d" (blank when zero)
 * into count_text (4 bytes; may be null) for the caller to show. */
int OpShowTermCount(const SlPayMethodRec *method, char *count_text);
/* One page of an order's terms with the details of its header. */
int OpShowTermsPage(const char *order, const OpheadRec *header, int page, const OpheadX *header_ext);
/* -1 valid; 0 with the message shown and *field the header field to
 * restart at (1 method, 5 charge). The rows read are given back when the
 * pointers are not null. */
int ValidatePayDetails(const PayDetailsRec *details, int *field, SlPayMethodRec *method_row,
                       CmPayCategoryRec *category_row);
/* The number of header fields: 5 with the charge (no payment details and
 * CMCHARGE on), else 4. */
int DefinePayDetFields(PayDetailsRec *details);
void BlankPayDetails(PayDetailsRec *details);
/* 1 when the pop-up "confirm_default" is left with F9. */
int ConfirmDefaultTerms(void);
/* The one term "001" of terms "1" (nothing else) that keeps a document's
 * details on its row: 1 written, 0 not. */
int WriteSingleTerm(int file, const char *document, const PayDetailsRec *details);

/* From the customer: with all, the method (the extension's category with
 * payment details), class and sales type; always the smallest letter
 * amount, the payment days, the charge (without payment details and with
 * CMCHARGE, else blank) and the description of the terms set. */
void PayDetailsFromCustomer(PayDetailsRec *details, const SlcustRec *customer, const SlcustX *customer_ext,
                            int all);
/* A sales order's header and its details, both ways. */
void OpHeaderToPayDetails(PayDetailsRec *details, const OpheadRec *header, const OpheadX *header_ext, int all);
void OpPayDetailsToHeader(OpheadRec *header, OpheadX *header_ext, const PayDetailsRec *details, int key_fields,
                          int charge);
/* 0 the order is not on file, 1 it is for this customer, 2 for another. */
int OpHeaderCheck(const char *order, const SlcustRec *customer);
/* The screen over a sales order's terms; with F9 its details are put back
 * into the header and extension (the caller saves the header). */
int OpPaymentDetails(const char *order, OpheadRec *header, const SlcustRec *customer, OpheadX *header_ext,
                     const SlcustX *customer_ext);
/* The screen over a contract, service or sales document (their rows keep
 * the details). */
int RbPaymentDetails(const char *document, const SlcustRec *customer, const SlcustX *customer_ext, int enquiry);
int SbPaymentDetails(const char *document, const SlcustRec *customer, const SlcustX *customer_ext, int enquiry);
int SoPaymentDetails(const char *document, const SlcustRec *customer, const SlcustX *customer_ext, int enquiry);

#ifdef __cplusplus
}
#endif
#endif
