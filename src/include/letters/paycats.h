/* Payment categories (or methods), payment-terms sets and payment types:
 * their handles, readers and choose lists. The sales-ledger tables serve
 * while payment details (DA0417) are off, the CM tables while they are on;
 * the choice is made when a handle's path is built. */
#ifndef LETTERS_PAYCATS_H
#define LETTERS_PAYCATS_H

#include "cmrecs.h"
#include "letters_services.h"

#ifdef __cplusplus
extern "C" {
#endif

/* What PaymentTypeInfo gives of a payment type. */
typedef struct PayTypeInfo {
    char x_text[12];
    char acceptance[2];
    char r_flag[2];
    char y_flag[2];
    double max_amount;
    char debit_credit[2];
} PayTypeInfo;

int PayTermsTableHandle(int operation, int value);
int PaymentTypeHandle(int operation, int value);


/* The first row of a terms set (key: method, class, sales type; 14
 * characters, or 12 without payment details); the next row of the set. */
int PayTermsFind(const char *key, int lock, CmPayTermsRec *row);
int SlPayTermsFind(const char *key, int lock, SlPayTermsRec *row);
int PayTermsNext(const char *key, int lock, CmPayTermsRec *row);
int SlPayTermsNext(const char *key, int lock, SlPayTermsRec *row);

int ReadPaymentType(const char *code, int lock, CmPayTypeRec *row);
/* 1 when the next row was read and is another type than code. */
int PaymentTypeNext(const char *code, int lock, CmPayTypeRec *row);
/* 1 found; 0 with blank texts, 0 and debit or credit "D" when not. */
int PaymentTypeInfo(const char *code, PayTypeInfo *info);
/* -1 when the type may serve the ledger (text 1): not on file, without a
 * ledger, or of that ledger; else 0. */
int PaymentTypeLedgerOk(const char *code, const char *ledger);
/* -1 when every term of the set (count rows from its key) has a payment type
 * the ledger may use; else pop-up "invalid_term_ledger" and 0. */
int CheckTermsLedger(const char *ledger, const char *method, const char *pay_class, const char *sales_type,
                     int terms);

/* Choose lists over an open handle: 1 when the operator chose with F9 (the
 * caller's fields then take the choice), else 0 and nothing changed. */
int ChoosePaymentMethod(int handle, char *method);
int ChoosePaymentTerms(int handle, char *method, char *pay_class, char *sales_type);
int ChoosePaymentType(int handle, char *pay_type, char *description);

/* The ledger and payment group of a payment type (out: 2 bytes), blank
 * without its "cmptypex.m" or "cmptypex2.m" row. */
void PayTypeLedger(char *out, const char *pay_type);
void PayTypeGroup(char *out, const char *pay_type);
/* The risk days of a payment type ("cmptypex.m"), 0 without its row. */
int PayTypeRiskDays(const char *pay_type);
/* -1 when the payment type closes its letters on presentation: its flag in
 * "cmptypex.m" is 'y', or blank (or the row missing) while CMCLOSE is
 * "PRESENTED"; else 0. */
int PayTypeClosesOnPresentation(const char *pay_type);
/* -1 when the payment category (4 bytes in/out; blank: the account's own,
 * written back: a customer's whole code, a supplier's first three
 * characters) produces payment letters, else 0. ledger "AR" names a
 * customer; any other a supplier. */
int CmAccountUsesLetters(char *category, const char *account, const char *ledger);
/* The default payment type of the supplier's payment group (the first type
 * of the group, in code order, marked "y"), in a buffer shared by every
 * call; blank when the supplier is missing or its group has none. */
const char *SupplierDefaultPayType(const char *account);

#ifdef __cplusplus
}
#endif
#endif
