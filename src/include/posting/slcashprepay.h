/* The prepayment phases of a sales-ledger receipts batch (DA1236): a
 * receipt left unallocated that names a VAT code becomes a prepayment whose
 * VAT is accounted for when the money arrives, and reversed in proportion
 * as the prepaid item is later matched by an allocation. Each phase adds its
 * control, VAT and prepayment lines to the run's posting totals, inside the
 * run's transaction. */
#ifndef POSTING_SLCASHPREPAY_H
#define POSTING_SLCASHPREPAY_H

#include "posting_services.h"
#include "prepayrecs.h"
#include "slrecs.h"
#include "xstructs.h"

struct LinkedList;

#ifdef __cplusplus
extern "C" {
#endif

/* What the posting totals key a prepayment line by: by the run's detail
 * mode the posting reference, the customer and the date are the
 * transaction's or blank. */
typedef struct SlCashPrepayKeys {
    const char *year, *period, *date, *reference, *customer;
    const char *analysis[3];
    /* the lines' link to a ledger document: number, line counter, document
     * type, transaction code, side letter (null: none) */
    const char *link[5] = {};
} SlCashPrepayKeys;

/* The register of a prepaid cash item: the customer's VAT register, or the
 * register that one names when it exists and is not of type "N" (4 bytes
 * out). */
void SlCashPrepaymentRegister(const char *customer, char *out);

/* The three lines of a prepayment just recorded (the cash item, its row):
 * control minus the item's value, VAT the row's, prepayment the rest. */
void PrepaymentPostings(struct LinkedList *totals, const SlitemRec *cash_item, const SlitempreRec *row,
                              const char *currency, double rate, const SlCashPrepayKeys *keys);

/* The reversal of the prepayment of an allocated item just reduced (before
 * and after its allocation) by the receipt or journal line; a dual-currency
 * item (DA0814) reverses its VAT in its second currency: 1 reversed, 0 nothing to
 * reverse (no prepayment, no VAT code, nothing moved, or the reversal row
 * refused: the row and the totals then untouched), -1 the prepayment row is
 * held by another process or cannot be rewritten (the status word says
 * which; the caller's transaction rolls back and no one waits inside it),
 * or its reversal has no protocol number and the question waits
 * (PrepaymentProtocolQuestionWaiting). */
int PrepaymentReversals(struct LinkedList *totals, const SlcashRec *line, const SlitemRec *before,
                             const SlitemX *before_ext, const SlitemRec *after, const SlitemX *after_ext,
                             const SlCashPrepayKeys *keys, int home_decimals);

#ifdef __cplusplus
}
#endif
#endif
