/* Sales orders, stock allocation and reservations: the calls other parts of
 * the library make before that subsystem is built. */
#ifndef SORDERS_H
#define SORDERS_H

#include "recnames.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Create the rebate tables of the VAT store once per run. */
void RbEnsureActualChargeTable(void);
void RbEnsureInvVatTable(void);

/* Sales-order audit of the header's EC extension row (mark '%'). */
void OpAuditSaveImage(int slot, char mark, const void *row);
void OpAuditCreate(char mark, const void *row);
void OpAuditAmend(int slot, char mark, const void *row);
void OpAuditDelete(int slot, char mark);

/* The reference of the price applied to a sales-order line (its price
 * extension in "opdetpr.m", line key of 14 characters); blank unless price
 * references are in use (DA0558 with projects) or without a row. Static. */
const char *OpDetPriceRef(const char *line_key);

/* A system key of another company (blank: the working one), its value
 * trimmed into value (32 bytes): -1 read, 0 not; with report -1 the cause
 * pops up ("company_key_missing" or "file_missing_from_co"). */
int  ReadCompanySysKey(const char *company, const char *name, char *value, int report);

/* Despatch-hold check of a sales order's delivery and invoice customers:
 * open the context, non-zero when either is held, close it. */
int  DespHoldOpen(void *context);
int  DespHoldCheck(void *context, const OpheadRec *ophead);
void DespHoldClose(void *context);


#ifdef __cplusplus
}
#endif
#endif
