/* Customer credit control: the credit check of an order or invoice, the
 * customer's credit profile, the outstanding sales-order total, and the
 * look-ups, validations, browses and change history of the credit-control
 * module (application "ck"). */
#ifndef ASSETS_CREDIT_H
#define ASSETS_CREDIT_H

#include "assets_services.h"
#include "ckrecs.h"
#include "dbihdr.h"
#include "slrecs.h"
#include "xstructs.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- the credit check ---- */
/* Standard mode: 0 within limits, 1 over the credit limit, 2 overdue items,
 * -1 a credit limit of -1, 99 customer missing. Credit-control mode (DA1308):
 * 0 or the sum of 1 account held, 2 over the limit, 4 overdue; 0 at once for
 * an unlimited account; 99 customer missing. balance may be null. */
int SlCreditCheck(const char *customer, const char *statement_customer, double value, double *balance,
                  double already_counted, int all_items, int credit_days, const char *order_status);
/* Mode 0 empties the memory, 1 copies it out, 2 keeps the given item when the
 * memory is empty or the day is earlier. reference: 11 bytes. */
void KeepLowestRef(int mode, long *day, char *reference);
double CreditLimitToCustomerCurrency(double limit, const char *currency);
/* -1 the item counts towards the customer's credit, 0 it is left out. */
int SlItemCountsForCredit(int all_items, const SlitemRec *item);
/* Puts the filter of the credit check's item scan on the open handle. */
void SlItemCreditFilter(int handle, const char *customer);
/* The credit-days override the last credit check stored (negative: none). */
int CreditDaysOverride(void);

/* ---- the customer's credit profile ---- */
#define CREDIT_OPEN_INVOICES 12
typedef struct CreditOpenInvoice {
    char item[11];
    char date[11];
    double outstanding;
} CreditOpenInvoice;

typedef struct CreditProfile {
    SlcustRec customer;
    SlcustX extension;
    int item_count;
    double items_total;
    double cash_total;
    double unallocated_curr_total;   /* "unall_curr_amount" of the items' extension rows */
    double age[5];          /* not yet due, 1-30, 31-60, 61-90, over 90 days */
    double last_invoice_amount;
    char last_invoice_date[12];
    double last_cash_amount;
    char last_cash_date[12];
    int open_invoice_count;
    CreditOpenInvoice open_invoices[CREDIT_OPEN_INVOICES];
    double vat_share;
    double balance;
    double open_item_vat;
    double open_credit_notes;
    double overdue_total;
    double unposted_total;
    double unposted_v_total;
} CreditProfile;

void CustomerCreditProfile(const char *customer, CreditProfile *profile, int use_cache, int all_items,
                           int last_documents);
/* The customer's unallocated totals, home and own currency, from the item
 * extension rows: 1. The statement is written by BuildUnallocatedSql (0, or
 * -1 when it does not fit or names an order customer, which no column holds)
 * and run by PrepareUnallocatedSql; any failure ends the run. */
int UnallocatedTotals(const char *customer, const char *order_customer, double *unallocated,
                      double *unallocated_currency);
int BuildUnallocatedSql(char *buffer, int size, const char *customer, const char *order_customer);
void PrepareUnallocatedSql(DBStmt *stmt, const char *customer, const char *order_customer, double *unallocated,
                           double *unallocated_currency);
/* The latest invoice and cash items the filter lets through, into the
 * profile; the answer of clearing the filter on the handle. */
int LastInvoiceAndCash(int handle, const char *filter, const char *customer, CreditProfile *profile);
/* The bucket of an item due days_past days ago (0 not yet due .. 4 over 90). */
int CreditAgeBucket(long days_past);

/* ---- outstanding sales orders ---- */
double OutstandingOrderTotal(const char *customer, int flag, double *total, int use_cache);
void OrderTotalsCached(const char *first, const char *second, double *value, double *vat, int use_cache);
/* The statement of the order totals (accounts bound as parameters); 0, or
 * -1 when it does not fit the buffer. */
int BuildOrderTotalSql(char *buffer, int size, const char *first, const char *second);
/* Allocates, prepares, binds and executes it: each row's order number (12
 * bytes), value and VAT, their null indicators in indicators[3]. */
void PrepareOrderTotalSql(DBStmt *stmt, const char *first, const char *second, char *order, double *value,
                          double *vat, int *indicators);
/* The quoted order statuses that count ("'1', '2', ..."); size >= 40. */
void OrderStatusList(char *buffer, int size);

/* ---- credit-control look-ups and validations ---- */
const char *CkAllText(void);
int CkIsAll(const char *text);
const char *CkControllerOfUser(const char *login);
const char *CkControllerName(const char *controller);
const char *CkControllerLogin(const char *controller);
const char *CkControllerTeam(const char *controller);
int CkUserSeesAll(const char *login);
const char *CkEventName(int event);
int CkNestedRun(int mode);
int CkNestedRunFlag(void);
typedef int (*CkHook1)(int);
typedef int (*CkHook2)(int, int);
int CkHookA(int value, CkHook1 hook);
int CkHookB(int first, int second, CkHook2 hook);
int CkHookC(int value, CkHook1 hook);
int CkIsOwnStatementAccount(const char *customer);
int CkCreditCategoryValid(const char *category);
int CkControllerValid(const char *controller);
int CkNarrative009Valid(const char *code);
int CkNarrative089Valid(const char *code);
int CkNarrative088Valid(const char *code);
int CkDateRangeValid(const char *from, const char *to);
int CkNumberRangeValid(const char *from, const char *to);
int CkTemplateValid(const char *template_code, const char *controller, const char *team, int messages);

/* ---- browses, credit-limit texts and change history ---- */
int CkControllerBrowse(char *controller);
int CkTemplateBrowse(char *template_code, const char *controller, const char *team);
/* user: a "usermast.m" record, replaced when the user accepts one. */
int CkUserBrowse(void *user);
int CkCallHistoryBrowse(const char *customer, CkcallhRec *row);
int CkHasCallHistory(const char *customer, int slot);
/* 1 written; 0 not (the status word says why). */
int CkLogCreditChange(const SlcustRec *old_customer, const SlcustX *old_extension, const SlcustRec *new_customer,
                      const SlcustX *new_extension);
int CkLimitDecimals(const char *currency);
#define CK_LIMIT_TEXT 41
#define CK_LIMIT_CODE 4
void CkCreditLimitTexts(const SlcustRec *customer, const SlcustX *extension, char texts[3][CK_LIMIT_TEXT],
                        char captions[3][CK_LIMIT_TEXT], char codes[3][CK_LIMIT_CODE]);

/* The credit-control list row (at least 418 bytes) and its 218-byte packed
 * record. Unpacking also fills the row's follow-up field and the customer's
 * two unallocated totals from the customer. */
#define CK_PACKED_ROW 218
#define CK_LIST_ROW 418
void CkPackListRow(char *packed, const char *row);
void CkUnpackListRow(char *row, const char *packed);

/* The risk amount of a "COP" item under DA0799 by the customer's risk mode
 * ('n' none, 'd' debits, 'c' credits, any other both): the letters' service,
 * reached through core since credit control does not link the letters. */
double CreditRiskAmount(const SlitemRec *item, char risk_mode);

#ifdef __cplusplus
}

#include <functional>
#include <string>
#include <vector>

// Shared by the credit sources.
namespace credit {
// The account's items in item-key order. filter puts the database filter on
// the item handle (it is cleared after); the database is left to honour it,
// so keep checks each row read against it again.
std::vector<SlitemRec> account_items(const std::string &code, const std::function<void(int handle)> &filter,
                                     const std::function<bool(const SlitemRec &)> &keep);
std::string key(const char *name);          // a system key, trimmed
bool yes(const char *name);                 // a system key reads "YES"
int key_int(const char *name);
// The customer with its credit extensions (when asked), cleared first.
bool read_customer(const char *code, SlcustRec &rec, SlcustX &ext, bool extensions);
long today();                               // refreshes the runtime's date
long test_day(const SlitemRec &item, bool invoice_date);
std::string sql_code(const char *code);     // safe inside quotes, 8 characters
}  // namespace credit
#endif
#endif
