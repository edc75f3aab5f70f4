/* EC supplies of posted sales invoices: whether an invoice is a supply to a
 * customer registered for VAT in another member state, and its EC
 * transactions ("ectran.m", one per goods line), with the named settings of
 * their reporting ("eccont.m").
 * Answers: -1 found, done or true; 0 missing, refused or false, unless said. */
#ifndef ECINVOICE_H
#define ECINVOICE_H

#include "ectrade.h"
#include "slrecs.h"
#include "vatrecs.h"
#include "xstructs.h"

#ifdef __cplusplus
extern "C" {
#endif

#define EC_INVOICE_KEY_LEN 24
#define EC_INVOICE_LINES 10

/* 1 when at least one EC transaction was written for the invoice (24-char
 * key), else 0. Needs ECCENTRAL "YES". The invoice's rows are marked done
 * (source letter upper-cased) whether or not it was an EC supply; the
 * transactions, the service lines' EC rows and the marks are kept together
 * or not at all (0 with the status word negative when a write failed). */
int  EcRecordSlInvoice(const char *key);
/* -1 when the invoice is an EC supply; head receives its EC header row, read
 * or built from the customer's EC row for service invoices. */
int  EcSlInvoiceState(const char *key, const SlinvRec *row, EcHeadExtRec *head);
void EcSelectInvoiceExtensions(void);
/* Walks the invoice from its first row and writes the transactions of its
 * goods lines, sequence numbers from 00001; 1 when any was written, 0 when
 * none, -1 when a write failed. */
int  EcRecordInvoiceLines(const char *key, const SlinvRec *row, const SlinvX *x, const EcHeadExtRec *head);
/* -1 when sub-line `line` (0..9) of the row is to be recorded; buffer gets its
 * EC line row. `dated` is the row whose dates judge a service line. */
int  EcPrepareInvoiceLine(EcLineExtRec *buffer, const SlinvRec *row, const SlinvRec *dated, int line);
/* 1 when the transaction row was written. */
int  EcStoreTransaction(const char *key, const SlinvRec *row, const SlinvX *x, const EcHeadExtRec *head,
                        const EcLineExtRec *line_row, int sequence, int line);
/* "rb", "sb", "op", "at" or "sl" by the row's source letter (any case). */
void EcTransactionSource(const SlinvRec *row, char *out);
int  IsEcServiceVatCode(const char *vat_code);
void EcMarkInvoiceDone(const char *key);
void EctranCreate(void);
void EccontCreate(void);
/* key1: 45 bytes; key2: 66 bytes. */
void EctranKey1(char *key, const char *first, const char *second, const char *company, const char *ledger,
                const char *part1, const char *part2, const char *part3, int sequence);
void EctranKey2(char *key, const char *blank4, const char *blank1, const char *blank2, const char *vat_state,
                const char *vat_regno, const char *process_ind, const char *part1, const char *part2,
                const char *part3);
/* 1; value (51 bytes) the setting without trailing blanks, the row made with
 * its default first when missing. */
int  EccontGet(const char *name, char *value);
int  EccontWriteDefault(const char *name);
/* Day number of the first day from which supplied services are recorded. */
int  EcServicesStartDate(void);
/* 1 when invoices are reported by their effective date, 0 by invoice date. */
int  IsEcReportDateEffective(void);

#ifdef __cplusplus
}
#endif
#endif
