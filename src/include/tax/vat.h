/* VAT codes ("cevat.m", table 3): validation, rate, accounts, substitute
 * codes and the VAT held in VAT-inclusive amounts.
 * Answers: -1 valid or true, 0 invalid or false, unless a function says 1. */
#ifndef VAT_H
#define VAT_H

#include "tax_services.h"
#include "vatrecs.h"
#include "xstructs.h"

#ifdef __cplusplus
extern "C" {
#endif

#define CEVAT_SLOT 1
#define VAT_CODE_LEN 3
#define VAT_ACCOUNT_SIZE 18   /* out account buffers hold at least this */

/* How a failed validation is reported. */
enum {
    VAT_SILENT = 0,
    VAT_POPUP = -1,       /* pop-up, the run goes on */
    VAT_ABORT = 1,        /* ends the run */
    VAT_ABORT_DEFAULT = 2 /* ends the run: the default code of a setting */
};

int CeValidateVatCode(const char *code, CevatRec *record, int mode, int blank_ok,
                      const char *ledgers, CevatX *x);
int CeVatCodeRate(const char *code, double *rate, int mode);
int CeVatNonRecoverableRate(const char *code, double *rate, int mode, const char *ledgers);
int CeVatAccount(const char *code, char *account, int mode);
int CeVatAccountForLedger(const char *code, char *account, int mode, const char *ledger,
                          const char *fallback);
/* 1 when the code's ledger is among ledgers (empty: every code), else 0. */
int CeVatLedgerAllowed(const char *code, const char *ledgers, int handle);
/* 1 when code (4 bytes, in/out) was replaced by its substitute code; the
 * old code then goes to replaced (4 bytes). */
int CeVatSubstituteCode(char *code, char *replaced, const char *ledgers);
int CeVatHasSubstitute(const char *code);

/* The amount with VAT added under an inclusive code, else the amount. */
double VatGrossFromNet(double net, const char *code);
/* Net total of a document's lines; only requisitions ("R") are kept. */
double PoReqNetTotal(const char *type, const char *number);

#ifdef __cplusplus
}
#endif
#endif
