/* Small services of the sales ledger: the next free invoice, cash and refund
 * batch numbers, whether a batch, an item or an unposted invoice exists, the
 * cash-allocation settings, the sales bank table and the work table of
 * ledger items that the cross-reference grouping (xrefgrouping.h) fills. */
#ifndef POSTING_SLSETTINGS_H
#define POSTING_SLSETTINGS_H

#include "posting_services.h"
#include "slrecs.h"
#include "slrefrecs.h"
#include "sysrecs.h"

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The next invoice batch number of the reference ranges (SLLASTINV, ledger
 * "SL", today) that no line of the invoice-line table (handle) carries yet:
 * -1 with its four characters in number_out (5 bytes), 0 when the ranges
 * give none. */
int SlNextInvoiceBatch(int invoice_handle, char *number_out);

/* The next refund (refund non-zero) or cash batch of its counter, checked
 * against "slrefd.m" or "slcash.m" when use_table_handle is set; the
 * counter's answer, the four characters after "SR" or "SC" in number_out
 * (5 bytes) when one was given. */
int SlNextCashOrRefundBatch(char *number_out, int refund, int use_table_handle, int lock_policy);

/* 1 when the refund or cash batch of the four characters has a row. */
int SlCashOrRefundBatchExists(const char *number, int refund);

/* -1 when the customer has the item, or (also_invoices) an unposted invoice
 * line of that reference; else 0. */
int SlItemOrInvoiceExists(const char *customer, const char *reference, int also_invoices, int slot);

/* The cash-allocation setting SLCASHAUTO, read once a run. */
/* A ledger period system key (SLPERIOD, NLPERIOD, JCPERIOD, ...) as its
 * two characters: a value shorter than two is padded with "0" in front,
 * blank stays blank. Into out (at least 3 bytes). */
void SlPeriodKey(const char *name, char *out, size_t size);

/* A counter key of the postings (PGNEXTSCHD, SLLASTJRN, ...) read with its
 * lock into record, another process's hold read again a bounded number of
 * times and never waited for inside a writing transaction: the status
 * (NOERROR, MISSING, LOCKED, ...); on NOERROR the key stays locked until
 * PostingKeyRewrite or PostingKeyRelease. */
int PostingKeyRead(const char *name, SysdirRec *record);
/* Stores value in the key read and lets it go: 1 stored, 0 not. */
int PostingKeyRewrite(SysdirRec *record, const char *value);
void PostingKeyRelease(void);

int IsSlCashAutoEnhanced(void);   /* "ENHANCED", or reverse */
int IsSlCashAutoReverse(void);    /* "REVERSE" while DA1308 is off */
int IsSlCashAutoItem(void);       /* "ITEM" */

/* The sales bank table's handle: ITEMS_OPEN (1) opens "slbank.m" of the
 * SLFILESDD directory with open mode value, ITEMS_CLOSE (2) closes it,
 * ITEMS_ADOPT (4) takes value as the handle; any other answers it (-1 while
 * closed). */
int SlBankHandle(int operation, int value);
/* Reads the bank code's row through that handle: 1 read, 0 not. */
int SlBankRead(const char *bank_code, int lock, SlbankRec *row);

/* The customer's credit reference (static text): its own, unless it is
 * invoiced through another customer and SLCREDREF (read through sys_handle
 * of "sysdir.m", the shared one when below 0; "DELIVERY" when missing) is
 * "INVOICE": then that customer's, when on file. */
const char *SlCreditReference(int sys_handle, const SlcustRec *customer);
/* -1 when the customer's bank is given and, without DA0417, its account at
 * the bank too, or, with DA0417 and the bank text of a payment-details row
 * (null: none), that text is not blank; else 0, with the pop-up
 * "no_bank_details" naming the customer when report is -1. */
int SlHasBankDetails(const SlcustRec *customer, const char *details_bank, int report);

/* Creates the item work table of the cross-reference grouping under path
 * (LedgerItemWorkRec rows); the status word holds the storage's answer,
 * which is also returned. */
int CreateLedgerItemWorkTable(const char *path);

#ifdef __cplusplus
}
#endif
#endif
