/* Trade statistics rows of goods crossing an EC border: purchase lines
 * ("PO"), sales-order lines ("OP") and stock transfers ("IN"), written to
 * "isstat.m", or numbered and written to "isstatu.m" under ISUK2001; the
 * order-level summaries of EC lines and the additional-services rules.
 * Answers: -1 written or true; 0 not declared, refused or false. */
#ifndef ECSTATS_H
#define ECSTATS_H

#include "ectrade.h"
#include "vatrecs.h"

#ifdef __cplusplus
extern "C" {
#endif

#define EC_STAT_KEY_SIZE 30   /* line keys handed back by the summaries */

/* The statistics row of one order line (type "PO" or "OP"). The order-line
 * key is the sales-order line's for "OP" and the purchase-order line's for
 * "PO"; the purchase-invoice line key finds a "PO" line's EC row. -1 when a
 * row was written, 0 when the line is not declared or nothing could be kept
 * (the status word then says why). */
int  EcRecordOrderLineStats(const char *type, double quantity, const char *warehouse, const char *product,
                            const char *order_line_key, const char *pinv_line_key, char flow, const char *reference,
                            const char *doc_date, int value_decimals, int base_decimals, double price_or_value,
                            double exchange_rate, const char *currency, const char *reference_2, char marker,
                            double weight, const char *unused, const char *decl_date, double additional_value,
                            const char *value_marker);
/* The row of one stock transfer line between two warehouses; raises the
 * caller's despatch and movement flags (each only while still 0). 0. */
int  EcRecordTransferStats(const char *line_key, const char *from_warehouse, const char *to_warehouse,
                           const char *product, int value_decimals, const char *reference, const char *doc_date,
                           double quantity, double value, int *despatch, int *movement, double weight);
/* Gives the row its sequence number and declaration keys, moving the
 * ISUNIQUENO counter (or range) on and setting ISSUMMRUN "NO". Only inside
 * an open transaction, whose rollback takes all of it back: -1 numbered, 0
 * refused (nothing moved). */
int  EcUniqueStatNumber(IsstatuRec *row);
/* Numbers the row and writes it to "isstatu.m" in one transaction: the
 * number is used by the row written or by nothing. -1 written. */
int  EcWriteUniqueStat(IsstatuRec *row);
int  IsEcAddServInUse(void);
/* 2 when ISEXTRAVAL is "STATISTICAL", else 1. */
int  EcExtraValueMode(void);
/* 1 additional-service line, 2 an EC line whose state differs from the
 * state given, 0 neither. */
int  EcLineStatKind(EcLineExtRec *row, const char *type, const char *state, int check_state,
                    const char *warehouse, const char *product);
double EcProRataValue(double value, double total, double discount);
void EcAccumulateLine(int kind, const char *line_key, double value, double *largest, double *smallest,
                      double *positive, double *negative, char *largest_key, char *smallest_key);
void EcSalesOrderLineTotals(const char *order_no, double total, double discount, double *positive,
                            double *negative, char *largest_key, char *smallest_key);
void EcPurchaseInvoiceLineTotals(const char *invoice_key, const char *company_prefix, int value_decimals,
                                 double *positive, double *negative, char *largest_key, char *smallest_key);
void EcCreditNatureOfTransaction(const char *type, IsstatRec *row);

#ifdef __cplusplus
}
#endif
#endif
