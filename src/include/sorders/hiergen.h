/* Other-company checks of sales-order processing. The rebate VAT tables'
 * set-up lives beside them (declared in sorders.h). */
#ifndef HIERGEN_H
#define HIERGEN_H

#ifdef __cplusplus
extern "C" {
#endif

/* 1 when STMULTCOMP and OPTRCOST are "YES" and OPAMENDCST is not; else 0,
 * with the pop-up "invalid_combination" when report is -1. */
int  IsMultiCompanyTransferCost(int report);
/* Forget that the rebate tables were made sure of (test harnesses). */
void ResetRebateTableFlags(void);

#ifdef __cplusplus
}
#endif
#endif
