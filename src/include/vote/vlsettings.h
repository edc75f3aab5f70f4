/* The vote ledger's company settings: the vote account of a cash-book bank,
 * the vote-ledger VAT method of a VAT code, the VAT control vote and the
 * bank of a bank account. The vote a nominal code maps to is VlMapCode
 * (src/include/commit/nlcohis.h), which the commitments share. */
#ifndef VL_SETTINGS_H
#define VL_SETTINGS_H

#include "vote_services.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The vote account of a cash-book bank (system key "VLBANK" + the bank's
 * two characters), in a buffer the next call overwrites; null for a null or
 * empty bank code or a missing key. */
const char *VlBankAccount(const char *bank_code);
/* The bank's vote account for its payments ("VLSPBANK" + bank) or receipts
 * ("VLSRBANK" + bank), else VlBankAccount of the bank. */
const char *VlCashBankAccount(const char *bank_code, int payment_side);

/* A VAT code's vote-ledger VAT method letter: which 0 the payment letter,
 * 1 the letter of every other posting; a code without a "vlvat.m" row takes
 * the company's VLVATMETH letters. The two below answer the method as a
 * number (1, 2 or 3). */
char VlVatMethod(int which, const char *vat_code);
int VlPaymentVatMethod(const char *vat_code);
int VlOtherVatMethod(const char *vat_code);

/* The vote-ledger company's system directory opened in mode (the caller
 * closes it), or -1 when the company has none. */
int VlSysDirOpen(int mode);
/* The VAT control vote of a code: "VLVATCONT" + the code's first character,
 * else "VLVATCONT", else empty; read in the vote-ledger company. */
const char *VlVatControlAccount(const char *code);
/* 1 and the bank's two characters in bank_out (3 bytes) when a "CBBANK"
 * key holds account; 0 with bank_out untouched otherwise. */
int CbBankCodeForAccount(const char *account, char *bank_out);

/* Forgets the settings kept for the run. */
void VlResetSettings(void);

#ifdef __cplusplus
}
#endif

#endif
