/* System keys of the company ("sysdir.m") read by name, and the feature
 * predicates over them and over the installed customisation projects. */
#ifndef SYSKEYS_H
#define SYSKEYS_H

#ifdef __cplusplus
extern "C" {
#endif

/* option: two characters; a first '1' accepts a missing key, a second '1'
 * asks for the value as stored at this moment. */
int  SysKeyFlags(const char *option);
const char *GetSysKey(const char *name, const char *option);
int  IsSysKeyYes(const char *name, const char *option);   /* -1 for exactly "YES" */
int  GetSysKeyInt(const char *name, const char *option);   /* atoi of the value */
double GetSysKeyDouble(const char *name, const char *option);
const char *GetSysKeyText(const char *name);   /* "" for a missing key */
/* -1 and the value in buffer (32 bytes) when the key exists; else 0 and the
 * buffer untouched. */
int  ReadSysKey(const char *name, char *buffer);

/* ---- keys read through a "sysdir.m" handle the caller opened ---- */
/* The row of name read into the system record (Getsyrec); its value text,
 * or null when there is no such row (status word set). */
const char *SysdirRowValue(int handle, const char *name);
/* The key's value as t_rdsys gives it: copied into field (size bytes), as a
 * number, its first character, or 1 when it is exactly text. */
void SysdirKeyText(int handle, const char *name, char *field, int size);
int  SysdirKeyInt(int handle, const char *name);
char SysdirKeyFirstChar(int handle, const char *name);
int  SysdirKeyIs(int handle, const char *name, const char *text);
int  SysKeyExists(const char *name);
/* Names up to NULL; -1 when all exist, else pop-up "no_system_key" and 0. */
int  CheckSysKeysExist(const char *name, ...);
/* 1 when the value equals text (the runtime's comparison), else 0. */
int  SysKeyIs(const char *name, const char *option, const char *text);
int  SysKeyIsBlank(const char *name, const char *option);

/* The reader behind every system-key read; the runtime's syskey unless a
 * test harness puts another in (NULL restores it). Answers the previous one. */
typedef char *(*SysKeyReaderFn)(const char *name, int flags, int section, int *status);
SysKeyReaderFn SetSysKeyReader(SysKeyReaderFn reader);
/* The reader asked with a flag word; never NULL. */
const char *SysKeyRead(const char *name, int flags, int *status);

/* ---- rows of "sysdir.m" ---- */
/* mode 1 open (argument = open mode), 2 close, 4 adopt handle = argument;
 * answers the shared handle (-1 when none). */
int  SysDirTable(int mode, int argument);
/* The key's row read with lock into record (96 bytes), retried one second
 * apart while LOCKED; a missing key gives a new row in memory and *missing 1.
 * Answers the value without trailing blanks (in Get_str). */
char *ReadSysKeyRecord(const char *name, char *record, int *missing, int handle);
/* -1 when the key exists and now holds value (cut to 31 characters), else 0. */
int  WriteSysKeyValue(const char *name, const char *value);

/* ---- counters ---- */
void FindMaskRun(const char *mask, int *position, int *count);
/* Letters-and-digits odometer over count characters from position (from 1);
 * 0 when nothing could advance, 1 when the last change was a lower-case
 * letter, -1 otherwise. A carry out of the run wraps silently. */
int  IncrementAlnum(char *text, int position, int count);

/* ---- kept getters: read until found, then kept for the run ---- */
const char *CbFilesDir(void);
const char *CeFilesDir(void);
const char *NfFilesDir(void);
const char *NlFilesDir(void);
const char *OpFilesDir(void);
const char *PlFilesDir(void);
const char *SlFilesDir(void);
const char *WorkDir(void);
const char *SlPeriod(void);
const char *SlYear(void);
const char *PlPeriod(void);
const char *PlYear(void);
const char *NlYear(void);
const char *NlBaseCurrency(void);
const char *BaseCurrency(void);
const char *SlCurrencyType(void);
const char *PlCurrencyType(void);
const char *NlNfaAccount(void);
int  LocalDecimals(void);
int  IsSlSeqCustomer(void);
int  IsPlSeqSupplier(void);
int  IsSlBroughtForward(void);
int  IsSlMultiCompany(void);
int  IsPlMultiCompany(void);
int  IsSlTurnover(void);
int  IsCountryAus(void);
const char *NlPeriod(void);         /* read at every call */
int  ChequeNumberLength(void);      /* CECHEQNUM, 6 unless 1..10 */

/* ---- predicates read at every call ---- */
int  IsOpInstalled(void);
int  IsCbInstalled(void);
int  NlInstalledFlag(void);
int  IsNlInstalled(void);
int  IsEiOrEoInstalled(void);
int  IsChequeLanguageOn(void);
int  IsPoNrVatOn(void);
int  IsPoBatVatOn(void);
int  IsPlRegVatOn(void);
int  IsSoInstalled(void);
int  IsLifoFifoCosting(void);
int  IsSerialLifoFifo(void);
int  IsLocalBankFormat(void);
int  IsAqOrphanLedger(const char *ledger);

/* ---- value checks ---- */
int  ParseMrFences(const char *caption, char *text, int *first, int *second);
int  CheckMrReqStatus(const char *status, const char *other);
void NoOpHook(int a, int b);
/* Kept getters and cached answers back to their state at load (test harnesses). */
void ResetSysKeyGetters(void);

/* Customisation switches "DAnnnn": the runtime's answer for the project. */
int  IsDaSwitchOn(const char *name, int ignored);
int  IsDa0659Installed(void);
int  IsDa0848Installed(void);
int  IsDa0848Active(void);
int  IsDa0848ActiveFor(const char *text);

/* Switches with their own rules or consistency checks. */
int  IsDa0514Installed(void);
int  IsDa1197Installed(void);
int  IsDa0619Installed(void);
int  IsDa1407Installed(void);
int  IsDa0954Installed(void);
int  IsDa0421WithDa0383(void);
int  IsDa1314Installed(void);
int  IsDa1326Installed(void);
int  IsDa0277Installed(void);
int  IsDa0282Installed(void);
int  IsDa1236Installed(void);
int  IsDa1308Installed(void);
int  IsDa1313Installed(void);
int  IsDa0331InstalledForVl(void);
int  IsDa0460Installed(void);
int  IsSplitSettlementDiscount(void);

/* Options over keys, tables and the environment. */
int  IsPoBudgetCheckInUse(void);
int  ChequeLayoutMode(void);        /* 0, 1 (no CHEQLAYOUT row) or 2 ("YES") */
int  IsChequeLayoutYes(void);
int  LegalPaperMode(void);          /* 1 "INVOICE", 2 "COMMERCIAL", else 0 */
int  StockMaxBatch(void);           /* STMAXBATCH, 230 when missing or outside 0..230 */
int  IsBcAuditNarrative(void);
int  IsNlDocumentKeyOn(const char *kind);
int  IsPlSupplierTotalOn(const char *kind);
int  IsPlFactorTotalOn(const char *kind);
int  IsGmMpsSetOnFile(void);
int  IsOpOrderHoldOn(void);
int  IsSbBillPerformOn(void);
int  IsSlInvLockNewOn(void);
int  IsSlGenFormOn(void);
void EnsurePlSuppCnTable(void);
void EnsureSlCustCnTable(void);
void EnsureCbBatchCnTable(void);
int  PlChequeNameLines(void);
int  SlChequeNameLines(void);
int  CbChequeNameLines(void);
int  OpVatAmendTable(void);
int  IsRbVatStore(void);
int  IsOpNumberSequenceType(void);
int  IsOpInvLockXNo(void);
int  IsOpInvLockOrHold(void);
int  IsMasterDatabase(void);       /* the runtime's ismasterdb, passed on */

/* The next number of a picture-mask counter into out (31 bytes): 1 given,
 * 0 not (see counters.h). */
int  NextSequenceNumber(const char *counter_key, const char *mask_key, const char *class_key, char *out,
                        int check);

/* Every predicate cell back to its marker at load (test harnesses). */
void ResetPredicateCells(void);
void ResetOptionPredicateCells(void);

#ifdef __cplusplus
}
#endif

#include "predicates.h"
#endif
