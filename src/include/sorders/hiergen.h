/* Other-company checks of sales-order processing. The rebate VAT tables'
 * set-up lives beside them (declared in sorders.h). */
#ifndef HIERGEN_H
#define HIERGEN_H

#include "company.h"
#include "sorders_services.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A table of another company that uses the sales ledger: its handle, or -1;
 * with report -1 the cause pops up. */
int  OpenCompanyTable(const char *company, const char *descriptor, int report);

/* 1 when the company takes part (modules flag 'Y'), lists the module (two
 * letters, any case) and its own "sysdir.m" says <MODULE>_INSTAL "YES". A
 * record whose directory is not its company's own is refused. */
int  CompanyHasModule(const CompanyRecord *record, const char *module);
int  CompanyHasOp(const CompanyRecord *record);
int  CompanyHasSl(const CompanyRecord *record);
int  CompanyHasSt(const CompanyRecord *record);
/* A table of another company that uses sales orders (Op) or the sales
 * ledger: its handle, or -1; with report -1 the cause pops up
 * ("invalid_company_sop" / "invalid_company_sl", "file_missing_from_co"). */
int  OpenCompanyTableOp(const char *company, const char *descriptor, int report);

/* 1 when STMULTCOMP and OPTRCOST are "YES" and OPAMENDCST is not; else 0,
 * with the pop-up "invalid_combination" when report is -1. */
int  IsMultiCompanyTransferCost(int report);
/* Forget that the rebate tables were made sure of (test harnesses). */
void ResetRebateTableFlags(void);

#ifdef __cplusplus
}
#endif
#endif
