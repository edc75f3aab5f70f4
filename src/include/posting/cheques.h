/* Cheque numbers: their text with or without a check digit, the check of a
 * typed number, the duplicate-cheque question of CBDUPCHEQ, and numbers
 * reserved or taken in the cheque register "cbchq.m" of a bank. */
#ifndef POSTING_CHEQUES_H
#define POSTING_CHEQUES_H

#include "cbrecs.h"
#include "linkedlist.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Decisions of the duplicate-cheque question. */
enum {
    CHEQUE_ASK_AGAIN = 0,
    CHEQUE_USE = 1,        /* F9: use the number again */
    CHEQUE_ALLOWED = 2,    /* CBDUPCHEQ "YES" */
    CHEQUE_SKIP = 3,
    CHEQUE_SKIP_ALL = 4,
    CHEQUE_REFUSED = 5
};

/* The number (truncated) in CECHEQNUM digits; a kind beginning with 'P' adds
 * its check digit. A static buffer the next call overwrites. */
const char *FormatChequeNumber(double number, const char *kind);

/* -1 when text is a number of zero to ten digits (stored in *number when
 * given); else pop-up "invalid_cheque_no" and 0. */
int ValidateChequeNumber(const char *text, double *number);

/* What to do with a number the register holds, by CBDUPCHEQ: a CHEQUE_*. */
int CbDuplicateChequeAction(const char *cheque);

/* -1 when the bank's register lacks the number or a duplicate may be used;
 * 0 refused (also when the row stays held by another process). */
int CbChequeNumberUsable(const char *cheque, const char *bank);

/* From *number on, the first number the register lacks, or one it holds that
 * the duplicate decision lets be used: -1 with *number that number; 0
 * refused, *number the refused one. allow_all and skip_all (may be null) carry
 * "use every duplicate" and "skip every duplicate" from call to call. A
 * number another run has taken (status 'R') is passed over without asking. */
int CbReserveChequeNumber(double *number, const char *bank, const char *kind, int *allow_all, int *skip_all);

/* CbReserveChequeNumber that also takes the number: a register row of status
 * 'R' written under the unique key, so that no other process takes it. A
 * number written meanwhile by another process is passed over. -1 taken (or a
 * duplicate accepted, which writes nothing), 0 refused or not written. */
int CbTakeChequeNumber(double *number, const char *bank, const char *kind, int *allow_all, int *skip_all);

/* The register keys of skipped numbers (27-byte records, unique on the whole
 * 26-character key): 1 creates it anew, 2 destroys it, 3 answers it,
 * created when needed. */
LinkedList *CbSkippedChequeList(int operation);

/* Checks a number for every payee of a payment run: the run's rows (handle,
 * rows CbChequeRunRow) from the current position to the end, one number per
 * run of rows of one supplier, items closed, on hold ('R' or 'H') or (when
 * currency_check is -1 and the bank has a currency) of another currency
 * passed over; a run of kind "B" needs none. 1 every payee has a number, 0 a
 * number was refused. The numbers are not taken. */
int CbReserveRunChequeNumbers(double next, const char *bank, int run_handle, double amount_limit,
                              const char *run_kind, const CbbankRec *bank_record, int currency_check);

#ifdef __cplusplus
}
#endif
#endif
