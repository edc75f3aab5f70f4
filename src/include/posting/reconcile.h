/* Invoice-level services of both ledgers: the base-currency amounts of an
 * invoice made to add up to its converted currency total, and the screen of
 * an invoice's extra fields. */
#ifndef POSTING_RECONCILE_H
#define POSTING_RECONCILE_H

#include "currency_services.h"
#include "posting_services.h"
#include "slrefrecs.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Makes the base amounts of the invoice's lines add up to its currency total
 * converted with conversion: the difference goes to the goods line of the
 * largest base amount (else the largest line of any type), and every page's
 * base total becomes the converted total, all pages in one transaction.
 * handle: an open handle of the invoice table, or -1 for the catalogue's
 * (slot 4). popup / log: report each page rewritten ("reconcile_invoice").
 * 1 corrected, 0 already right (or no such invoice), -1 not corrected: the
 * conversion gives nothing for a non-zero currency total, or a page could
 * not be locked or stored ("reconcile_failed"; nothing is changed). */
int SlReconcileInvoice(int handle, CurrConversion *conversion, const char *batch, const char *account,
                       const char *reference, int popup, int log);
int PlReconcileInvoice(int handle, CurrConversion *conversion, const char *batch, const char *account,
                       const char *reference, int popup, int log);

/* The extra fields of an invoice on form "extra_header"; F9 copies the
 * edited fields back into row, F1 leaves it as it was. decimals: of the five
 * numbers. display_only: shown, a key awaited, nothing edited. The purchase
 * twin shows the payment reference without editing it while PLPAYREF is
 * "YES", and with no_dates neither shows nor edits the received date and
 * the five dates. Both answer the key that ended the screen (1 or 9). */
int SlExtraFieldsScreen(SlExtraFieldsRec *row, int unused1, int unused2, int decimals, int display_only);
int PlExtraFieldsScreen(PlExtraFieldsRec *row, int unused1, int unused2, int decimals, int no_dates,
                        int display_only);

#ifdef __cplusplus
}
#endif
#endif
