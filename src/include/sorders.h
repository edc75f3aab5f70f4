/* Sales orders, stock allocation and reservations: the calls other parts of
 * the library make before that subsystem is built. */
#ifndef SORDERS_H
#define SORDERS_H

#ifdef __cplusplus
extern "C" {
#endif

/* Create the rebate tables of the VAT store once per run. */
void RbEnsureActualChargeTable(void);
void RbEnsureInvVatTable(void);

#ifdef __cplusplus
}
#endif
#endif
