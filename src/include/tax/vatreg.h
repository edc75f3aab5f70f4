/* VAT registers: register definitions ("ceregs.m"), protocol numbers
 * ("cevprot.m", and the company-wide block key CEPROTBLK), the register line
 * writer ("cevatrg.m", or "cevatreg.m" while DA0370 is off), the register
 * batch with its protocol sample numbers, the rounding rules ("cerrule.m")
 * and the settlement-discount VAT list of a posting run.
 * Answers are as each function says: most register functions answer 1 or
 * -1 for done and 0 for refused. */
#ifndef VATREG_H
#define VATREG_H

#include "linkedlist.h"
#include "listreg.h"
#include "vatrecs.h"
#include "xstructs.h"

#ifdef __cplusplus
extern "C" {
#endif

#define VAT_PROTNO_LEN 10     /* protocol numbers: ten decimal digits */
#define VAT_SAMPLE_LEN 6      /* protocol sample numbers: six digits */

/* ---- registers and protocol numbers ---- */
int CeVatRegisterExists(const char *code, CeregsRec *record);
/* out: 4 bytes, the register's normal register "%-3.3s"; "" when undefined. */
void CeVatRegisterNormal(const char *code, char *out);
int CeVatRegisterAccepts(const char *code, CeregsRec *record, int blank_ok, const char *types);
/* -1 acceptable; 0 after the pop-up "invalid_normal_reg" or "invalid_reg". */
int CeVatRegisterCheck(const char *code, char kind);
int CeVatRegisterIsNormal(const CeregsRec *record);

/* Adds one to the ten-character decimal number in place (non-digits are
 * passed over). 1 when stepped; 0 when the number is all nines: a protocol
 * number never starts again at zero, so the number is left as it was. */
int CeProtocolNumberIncrement(char *number);
/* The register's next protocol number into out (11 bytes, "%-10.10s"),
 * taken under the counter row's lock. date: the protocol date text ("" is
 * no date); date_order: refuse a date before the register's last one.
 * 1 given (or nothing to give: an undefined register, unless it is blank
 * and DA1236 numbers from CEPROTBLK), 0 refused: a missing counter row, an
 * invalid date, numbers used up, or a counter another run holds (waited for
 * a second apart, bounded when unattended, not at all while this process's
 * transaction holds the database's write lock: roll back and try again). */
int CeNextProtocolNumber(char *out, const char *reg, const char *date, int date_order);
/* Numbers of two registers at once: both given or neither. */
int CeNextProtocolNumberPair(char *out1, char *out2, const char *reg1, const char *reg2,
                             const char *date, int date_order);
/* 1 when date is not before the register's last protocol date; else 0 with
 * that date as text in out (9 bytes). */
int CeProtocolDateCheck(int ignored, const char *reg, const char *date, char *out);

/* Entry-time checks of a register choice (CECHKVATRG "YES", DA0370). */
int CeVatCodeRegisterCheck(const char *vatcode, const char *reg, int *first_call, int interactive);
int CeVatRegisterChangeCheck(const char *old_reg, const char *new_reg, int interactive);

/* Browses the registers (all, or for kind 'N' the normal ones); F9 takes the
 * chosen code into code (4 bytes): -1, else 0 with code as it was. */
int CeVatRegisterBrowse(char *code, char kind);

/* ---- the register line writer ---- */
/* -1 written, 0 failed (pop-up "vat_reg_not_updated"). */
int VatRegisterWriteLine(const CevatrgRec *line);
int VatRegisterMergeLine(const CevatrgRec *line);
int VatRegisterStoreLine(const CevatrgRec *line, int merge);
void CevatrgRowToLine(CevatrgRec *line, const CevatrgRow *row, const CevatrgX *x);
void CevatregRowToLine(CevatrgRec *line, const CevatregRow *row);
/* Binds the line's 24 columns to the current form's items 1-24 (fields named
 * as the columns); answers 24. */
int VatRegisterColumns(CevatrgRec *line);

/* ---- protocol sample numbers (system keys <ledger>LASTVP<letter>) ---- */
/* Failure mode: 1 ends the run on a missing counter, -1 pop-up, else silent.
 * -1 done, 0 failed. out: 7 bytes. */
int VatProtSampleNext(char *out, const char *ledger, const char *type, int failure);
int VatProtSampleReset(const char *ledger, int failure);
int VatProtSampleCheck(const char *ledger);
int VatProtSampleCounters(char *out, int operation, const char *ledger, const char *type, int failure);
/* One counter: -1 missing, 0 done. */
int VatProtSampleKey(char *out, int operation, const char *name, int failure);

/* ---- the register batch ---- */
/* The register lines of a posted sales invoice or credit note (invoice: the
 * 24-character key, batch, customer, invoice; handle: of "slinv.m"; the two
 * numbers: the protocol numbers in the VAT and the normal register). The
 * answer of VatRegisterFlush, or 0 when the invoice is not found (no batch
 * is begun). */
int VatRegisterSlInvoice(const char *invoice, const char *year, const char *period, int multi_company, int handle,
                         int always_invoice, const char *vat_number, const char *normal_number);
/* Starts a batch; a batch still holding lines is not begun over (the run
 * ends naming it): its lines must be flushed first. */
void VatRegisterBegin(const CevatrgRec *tmpl, int multi_company);
void VatRegisterAddLine(CevatrgRec *line, const char *account, const char *kind);
/* out: 9 bytes. */
void VatRegisterCompany(char *out, const char *account);
/* The working company's directory name into out (9 bytes); 0 when it is
 * longer than a register line's eight characters. */
int VatWorkingCompany(char *out);
/* -1 every group written, 0 one failed. */
int VatRegisterFlush(void);
/* Makes list a correlation list (entries VatCorrelationEntry, keyed by the
 * pending key). A posting run that updates in discrete transactions keeps it
 * as the second list pointer (KeepListPointer(list, 3)): the batch then
 * numbers its groups from the run's sample counter and enters each group's
 * pending key, and the writer records the key 1 of the row each became. */
void VatCorrelationListCreate(LinkedList *list);
/* 1 while a batch is open. */
int VatRegisterBatchOpen(void);

/* The slot sign list of a posting run: the signed amount of each VAT slot
 * of a sales invoice (document key up to 32 characters), recorded by the
 * VAT calculation. Add answers 1; Find -1 with the amount, else 0. */
int VatSlotSignAdd(const char *document, int slot, double amount);
int VatSlotSignFind(const char *document, int slot, double *amount);
void VatSlotSignFree(void);
int VatSlotSignReset(void);
/* -1 when the VAT's sign contradicts the document's (the recorded slot, or
 * the transaction type when none is recorded), else 0. */
int VatContraSignDiffers(const char *type, const char *document, int slot, double vat);
/* The register fields of one VAT slot of a contra-type invoice: the line is
 * a contra line in the VAT register when its sign contradicts the
 * document, else a normal line in the normal register. */
void VatContraLine(CevatrgRec *line, const char *normal_reg, const char *vat_reg, const char *vat_number,
                   const char *normal_number, const char *document, int slot);

/* ---- rounding rules ---- */
int CeRoundRuleRead(const char *code, CerruleRec *record, int failure, int blank_ok);
int VatCodeRoundRule(const char *vatcode, CerruleRec *record, int blank_ok);
/* Browses the rules on handle; F9 takes the chosen code into code (4 bytes)
 * and the whole record when record is given: -1, else 0. */
int CeRoundRuleBrowse(int handle, char *code, CerruleRec *record);
void VatApplyRoundRule(double *tran, double *base, const char *rule, double rate, int base_decimals,
                       int tran_decimals, const char *method, const char *currency);

/* ---- settlement-discount VAT of a posting run ---- */
enum { VSD_CREATE = 0, VSD_ADD = 1, VSD_SEEK = 2, VSD_NEXT = 3, VSD_DESTROY = 9 };
/* 1, except VSD_NEXT: 1 with the next entry of the sought prefix, 0 at its
 * end. VSD_ADD takes an entry; VSD_SEEK a key text (currency part 3, code 8,
 * reference 10) and fills entry when the key matches one exactly; VSD_NEXT
 * fills it. A VAT code without a settlement-discount account is refused:
 * VSD_ADD of such an entry answers 0 (see VatSettDiscAdd). */
int VatSettDiscList(int operation, VatSettDiscEntry *entry);
/* 1 added (or nothing to add); 0 when the VAT code has no settlement-discount
 * account (pop-up "no_vat_sett_disc"): nothing is added. */
int VatSettDiscAdd(const char *account, const char *reference, const char *currency, const char *vatcode,
                   double net_base, double net, double pay_base, double pay);
/* 1 while the run's list exists. */
int VatSettDiscListOpen(void);
/* A list of such entries: unique, keyed by the entry's 24-character key,
 * created empty. */
void VatSettDiscListInit(LinkedList *list);
/* The entry inserted, or its four amounts added to the entry of the same
 * key (whose account stays). */
void VatSettDiscAccumulate(LinkedList *list, const VatSettDiscEntry *entry);

/* ---- the pending VAT of a purchase document over its payment letters ----
 * Spreads each group of the open batch over the payment letters of the
 * supplier's document in proportion to the letters' amounts (the last letter
 * taking what is left), keeps each letter's share per VAT code in
 * "cecpvat.m", then flushes the batch. -1 when every share and register
 * line was written, else 0. A document without letters only flushes. */
int VatRegisterLetterShares(const char *supplier, const char *document, int base_decimals, int tran_decimals);

#ifdef __cplusplus
}

#include <vector>
/* The groups of the open batch, in key order (none when no batch is open). */
std::vector<VatRegPendingLine> VatRegisterPendingLines();
#endif
#endif
