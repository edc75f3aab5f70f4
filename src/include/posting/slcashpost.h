/* The sales-ledger cash and refund batch posting: the unposted receipts of
 * a batch of "slcash.m" (or refunds of "slrefd.m") become sales-ledger
 * items, the items they are allocated against are reduced, and every
 * nominal and cash-book effect goes through the run's transfer files. A run
 * is one transaction: kept whole or not at all. The checks it relies on:
 * each allocated item, the allocation total of a transaction and of a
 * batch, and the status that ends a run whose settings are incomplete. */
#ifndef POSTING_SLCASHPOST_H
#define POSTING_SLCASHPOST_H

#include <stddef.h>

#include "posting_services.h"
#include "slcashpgrecs.h"
#include "slcashrecs.h"
#include "slrecs.h"
#include "xstructs.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { SLCASH_NL_LINE_SIZE = 320 };

/* One nominal line of the cash posting as NLUPD writes it. */
typedef struct SlCashNlLine {
    char account[17], reference[11], date[9], period[3], customer[9], currency[4], vat_code[4];
    char analysis[3][11];
    double home_amount, currency_amount, second_amount, rate;
    char rate_operator[2];
} SlCashNlLine;

/* The HEADER line of a file kind ('T' the nominal year, 'N' another), its
 * narrative cut to 14 characters; with link_company (not NULL) the LINK
 * marker, that company and ledger "814": 0; -1 with out empty when a value
 * does not fit its column. */
int SlCashNlHeaderLine(char *out, size_t size, const char *batch, const char *today, char kind,
                       const char *narrative, const char *group, const char *link_company);
/* The detail line and its newline: source "SR" for refunds, "SC" for
 * receipts; per_item: the customer in the narrative and the analysis codes
 * and two blank fields after the VAT code. 0 written; -1 with out empty
 * when a value does not fit its column. */
int SlCashNlDetailLine(char *out, size_t size, const SlCashNlLine *line, const char *batch_date,
                        const char *nl_period, const char *currency_type, int refund, int per_item);

/* An allocated item usable by a cash slot: -1 usable (read, locked when
 * asked); 0 held by another process, missing or closed, the "no_open_item"
 * block printed with the reason. */
int SlCashCheckItem(int item_handle, const char *item_key, int lock, SlitemRec *item, SlitemX *item_ext, int slot,
                    const char *account, const char *reference, const char *kind, const SlcashRec *row,
                    const SlcashX *row_ext);
/* 1 when the allocated total agrees with the transaction (amount + discount
 * + the tax withheld - unallocated + the extension's carried amount, to
 * decimals); 0 refused,
 * both figures logged left-justified in 20 columns. */
int SlCashCheckAllocationTotal(double allocated, int used_slots, int decimals, const SlcashRec *row,
                               const SlcashX *row_ext);
/* 1 when every transaction of the batch passes the allocation total. */
int SlCashCheckBatchAllocations(int refund, int handle, const char *batch);
/* The message of a settings status 1..12 (11 only "press_return"): shown
 * in a list at a terminal, the end of the run when unattended. */
void SlCashSettingsAlert(int status, const char *argument);
/* The effective date of a cash-book batch line, asked on the form
 * "confirm_eff_date" (date "dd/mm/yy" in and out, period and year out: 3
 * and 5 bytes): F8 shows the date's period and year, F9 accepts a date of
 * the financial calendar that the user's group may post to (SLPERS and the
 * group, against SLPERIOD and SLYEAR). 1 accepted; 0 when nobody can answer
 * (an automatic run, a headless one whose keys are spent): the date is then
 * left as it was. */
int SlCashConfirmEffectiveDate(char *date, char *period, char *year);
/* The figure of an allocation check: "%-20.<decimals>f". */
void SlCashAllocationFigure(char *out, size_t size, double value, int decimals);

/* Destroys the lists of the batch being posted (also run by the runtime
 * when it ends the process during a posting); nothing between postings. */
void SlCashListsDestroy(void);

#ifdef __cplusplus
}
#endif
#endif
