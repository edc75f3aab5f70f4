/* VAT codes ("cevat.m", table 3): validation, rate, accounts, substitute
 * codes and the VAT held in VAT-inclusive amounts.
 * Answers: -1 valid or true, 0 invalid or false, unless a function says 1. */
#ifndef VAT_H
#define VAT_H

#include "vatrecs.h"

#ifdef __cplusplus
extern "C" {
#endif

#define CEVAT_SLOT 1
#define CEVAT_X_SIZE 172
#define VAT_CODE_LEN 3
#define VAT_ACCOUNT_SIZE 18   /* out account buffers hold at least this */

/* How a failed validation is reported. */
enum {
    VAT_SILENT = 0,
    VAT_POPUP = -1,       /* pop-up, the run goes on */
    VAT_ABORT = 1,        /* ends the run */
    VAT_ABORT_DEFAULT = 2 /* ends the run: the default code of a setting */
};

/* The extension columns of a VAT code, side by side as the table layer
 * moves them; each group is present only while its switch is on. */
#pragma pack(push, 1)
typedef struct CevatXRec {
    char round_rule[4];
    char line_code[4];
    char ledger[1];             /* 'R' sales, 'P' purchases, blank/NUL both */
    char pending_account[17];
    char contra_account[17];
    double non_recov_rate;
    char podebit[17];
    char pocredit[17];
    char vat_type[1];
    double custom_perc;
    char gl_customs_acc[17];
    char inclusive[2];          /* 'Y' or 'y': amounts include VAT */
    char sett_disc_account[17];
    char prepayment_control[17];
    char prepayment_account[17];
    double dbtolerance;
} CevatXRec;
#pragma pack(pop)

int CeValidateVatCode(const char *code, CevatRec *record, int mode, int blank_ok,
                      const char *ledgers, CevatXRec *x);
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

/* The VAT held in a gross amount under an inclusive code, else 0. Unrounded. */
double VatFromGross(double gross, const char *code);
/* The amount with VAT added under an inclusive code, else the amount. */
double VatGrossFromNet(double net, const char *code);
/* Net total of a document's lines; only requisitions ("R") are kept. */
double PoReqNetTotal(const char *type, const char *number);

#ifdef __cplusplus
}
#endif
#endif
