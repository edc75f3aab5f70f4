/* Stock audit trail: which layout of the audit rows the company uses. */
#ifndef STKAUDIT_H
#define STKAUDIT_H

#ifdef __cplusplus
extern "C" {
#endif

/* 1 when STAUDITNT is "CONVERTED" (rows split into header and supplement),
 * else 0; asked once per run. */
int  IsStAuditConverted(void);
/* Forget the kept answer (test harnesses). */
void ResetStAuditConverted(void);

#ifdef __cplusplus
}
#endif
#endif
