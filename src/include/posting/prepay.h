/* Prepayments of the sales ("R") and purchase ("P") ledgers: the VAT held in
 * a cash line paid before its invoice, the prepayment row beside the posted
 * item ("slitempre.m", "plitempre.m") and the reversal rows written as the
 * item is matched, their VAT-register lines, and the three nominal lines of
 * each (control, VAT, prepayment). */
#ifndef PREPAY_H
#define PREPAY_H

#include "posting_services.h"
#include "prepayrecs.h"
#include "sumcurr.h"
#include "vatrecs.h"

struct LinkedList;

#ifdef __cplusplus
extern "C" {
#endif

/* One cash line as the calculation sees it: where its prepayment fields lie
 * in the caller's records (which it does not own), the currency (BASECURR
 * when the line's is blank) and the VAT-code ledger letters allowed. */
typedef struct PrepaymentLink {
    char ledgers[3];          /* "R" sales, " P" purchase */
    char *vat_code;           /* 4 bytes */
    char currency[4];
    char *control_account, *vat_account, *prepayment_account;   /* 17 bytes each */
    char *vat_tran, *vat_base;        /* doubles, at any alignment */
    char *gross_tran;                 /* double */
    char *exchange_rate;              /* double */
    char *rate1, *op1, *rate2, *op2;  /* double, 2 bytes, double, 2 bytes */
    char *rate_date;                  /* 9 bytes */
} PrepaymentLink;

/* The outcome of one calculation. */
typedef struct PrepaymentCalc {
    char percentage[22];
    char description[32];
    char vat_base_text[22], vat_tran_text[22];
    char prepayment_base_text[22], prepayment_tran_text[22];
    char control_base_text[22], control_tran_text[22];
    double rate, vat_base, vat_tran, prepayment_base, prepayment_tran, control_base, control_tran;
} PrepaymentCalc;

/* 1 when the VAT code may carry prepayments (all three accounts, no
 * supplementary code, a ledger among ledgers under DA1233 with DA0370), else
 * 0 after a pop-up naming the code. The code's record and extension are
 * copied out (either may be null) whatever the answer. */
int PrepaymentCheckVatCode(const char *code, const char *ledgers, CevatRec *record, CevatX *x);

/* Fills the line's accounts and VAT amounts from its VAT code and gross
 * amount; a blank code clears them. 1 done, 0 refused by the code check
 * (nothing changed). result may be null. ledger "R" or "P". */
int PrepaymentCalculate(PrepaymentCalc *result, PrepaymentLink *link, const char *ledger);

/* The sign of a ledger's prepayment postings: -1 for sales under SLPREPAYCT
 * "DEBIT" and purchases under PLPREPAYCT "CREDIT", else +1. Each ledger's
 * answer is its own; the status word is left as it was. */
int PrepaymentSign(const char *ledger);

/* "" without DA0370; else CEVATROUND when "BASE" or "TRANSACTION", else "NONE". */
const char *VatRoundingMode(void);

void SlPrepaymentLink(PrepaymentLink *link, SlcashRec *line, SlcashX *ext);
void PlPrepaymentLink(PrepaymentLink *link, PlcashRec *line, PlcashX *ext);

/* Recalculates a line without asking anything: 1, or 0 with both records as
 * they were. A line of 0 or less carries no prepayment. */
int SlPrepaymentRecalc(SlcashRec *line, SlcashX *ext);
int PlPrepaymentRecalc(PlcashRec *line, PlcashX *ext);

/* Erases every prepayment row of the item (18-character key), copying each
 * into the work table first when copy is set. The number erased, or -1 when
 * a row could not be erased or copied (the status word says why). Runs in
 * the caller's transaction; a row held elsewhere is waited for only while
 * the transaction holds no write lock. */
int SlPrepaymentRemove(const char *item_key, int copy);
int PlPrepaymentRemove(const char *item_key, int copy);

/* The work tables of removed rows (DA1236): mode 1 open at path, 2 close,
 * 4 set the kept handle to value, -9 create when it cannot be opened, then
 * open; any other mode answers the kept handle (-1 while closed). report -1
 * shows "cannot_open" with the path on failure. */
enum { PREPAY_WORK_OPEN = 1, PREPAY_WORK_CLOSE = 2, PREPAY_WORK_SET = 4, PREPAY_WORK_CREATE = -9 };
int SlPrepayWorkTable(const char *path, int mode, int value, int report);
int PlPrepayWorkTable(const char *path, int mode, int value, int report);

/* ---- postings ---- */
/* The prepayment row of a posted receipt (refund: opposite sign) with its
 * VAT-register line: 1 written, 0 not (no protocol number and skipped, the
 * register refused, or the write failed: the status word says which; LOCKED
 * when another process held the protocol counter, for the caller to roll
 * back and try again). Without a protocol number the operator chooses:
 * write without it, skip the row, or stop the run. The row is copied to out
 * when given. */
int SlPrepaymentWrite(SlitempreRec *out, const SlitemRec *item, const SlitemX *item_ext, const SlcashRec *line,
                      const SlcashX *line_ext, int refund);
int PlPrepaymentWrite(PlitempreRec *out, const PlitemRec *item, const PlitemX *item_ext, const PlcashRec *line,
                      const PlcashX *line_ext);

/* A row written inside an open transaction with no protocol number to give
 * it does not ask there: it is not written (the status word NOERROR) and the
 * question waits. The caller rolls back, asks it with
 * PrepaymentProtocolAskWaiting (1 asked; 0 none waiting, or asked before)
 * and runs again, when the answer holds for that row. A run forgets the
 * answers of an earlier one with PrepaymentProtocolAnswersForget. */
int PrepaymentProtocolQuestionWaiting(void);
int PrepaymentProtocolAskWaiting(void);
void PrepaymentProtocolAnswersForget(void);

/* A reversal of prepayment against the matched item (after and before the
 * allocation) with the four amounts given: 1 written, 0 not. */
int SlReversalWrite(const SlcashRec *line, const SlitemRec *after, const SlitemX *after_ext,
                    const SlitemRec *before, const SlitemX *before_ext, const SlitempreRec *prepayment,
                    double vat_base, double vat_tran, double gross_base, double gross_tran);
int PlReversalWrite(const PlcashRec *line, const PlitemRec *after, const PlitemX *after_ext,
                    const PlitemRec *before, const PlitemX *before_ext, const PlitempreRec *prepayment,
                    double vat_base, double vat_tran, double gross_base, double gross_tran);

/* What a posting passes for the three nominal lines of one prepayment. */
typedef struct PrepaymentPostingEntry {
    double base[3];           /* control, VAT, prepayment */
    double tran[3];
    double exchange_rate;
    const char *currency;
    const char *posting_date;
    const char *reference;
    const char *accounts[3];  /* control, VAT, prepayment */
    const char *last_text;    /* kept with the VAT and prepayment lines only */
    SumCurrTexts texts;
} PrepaymentPostingEntry;

void PrepaymentPostingLines(const char *ledger, struct LinkedList *totals, const PrepaymentPostingEntry *entry);

#ifdef __cplusplus
}

#include <cstring>
namespace prepay {
// Amounts at any alignment inside a caller's record.
inline double get(const char *at)
{
    double v;
    std::memcpy(&v, at, sizeof v);
    return v;
}
inline void put(char *at, double v) { std::memcpy(at, &v, sizeof v); }
} // namespace prepay
#endif
#endif
