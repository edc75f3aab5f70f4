/* The prepayment window of a cash line (the VAT code of a receipt or payment
 * with its VAT, net and gross amounts), the enquiry of a ledger item's
 * prepayment and reversal rows, and the printing of those rows on a posting
 * report with their six running totals. Sales ("R", context "sl") and
 * purchase ("P", context "pl") alike, under the program name "prepayment". */
#ifndef POSTING_PREPAYENTRY_H
#define POSTING_PREPAYENTRY_H

#include "prepay.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- the prepayment window ---- */
/* Runs the window over one cash line; on F1 both records are put back as
 * they were. 1 accepted (F9), 0 abandoned. The runtime's last-key and
 * function-key words are cleared before it returns. */
int SlPrepaymentEntry(SlcashRec *line, SlcashX *ext, int view_only);
int PlPrepaymentEntry(PlcashRec *line, PlcashX *ext, int view_only);

/* The window on a link: 1 accepted (F9), 0 abandoned (F1). In view-only
 * mode the VAT code is shown, not entered, and F2 is not allowed. A VAT code
 * the check refuses keeps the window open. */
int PrepaymentEntryScreen(PrepaymentLink *link, int view_only, const char *ledger);
/* Calculates the line and puts every display field of the window's form;
 * nothing is shown when the VAT code is refused. */
void PrepaymentShow(PrepaymentLink *link, const char *ledger);
/* F2: the VAT code browse from the current code; the code chosen with F9
 * replaces the link's. */
void PrepaymentVatCodeBrowse(PrepaymentLink *link);

/* ---- the enquiry of an item's rows ---- */
/* The prepayment and reversal rows of the item (18-character key) read
 * through handle (-1: nothing happens): none, a pop-up; one, its form; more,
 * a browse in which F9 shows the row under the cursor, until F1. */
void SlPrepaymentEnquiry(const char *item_key, int handle);
void PlPrepaymentEnquiry(const char *item_key, int handle);
/* Shows one row and waits for a key. */
void SlPrepaymentEnquiryForm(const SlitempreRec *row);
void PlPrepaymentEnquiryForm(const PlitempreRec *row);

/* ---- printing on a posting report ---- */
enum { PREPAY_TOTALS = 6 };
/* index 0 clears the six totals (answers 0); 1..6 adds value to that total
 * and answers it; any other index answers 0. Totals: 1 prepayment gross,
 * 2 prepayment net, 3 prepayment VAT, 4..6 the same of reversals (base
 * currency). */
double PrepaymentTotal(int index, double value);
/* The message text of total 1..6 ("" for any other). */
const char *PrepaymentTotalText(int index);

/* Each print answers 1 printed, 0 nothing to print, -1 the report refused
 * the line (the status word says why; nothing added to the totals). They
 * print on the current print channel with the form "prepayment". */
/* The item's prepayment row (28-character key) when the cash line's VAT
 * code is not blank. */
int SlPrepaymentPrint(const SlcashX *ext, const char *row_key, const char *vat_register);
int PlPrepaymentPrint(const PlcashX *ext, const char *row_key, const char *vat_register);
/* The reversal row of allocation slot 1..30 of a cash or journal line, with
 * the register of the allocated item (nothing when the item is missing). */
int SlReversalPrint(const SlcashRec *line, int slot);
int PlReversalPrint(const PlcashRec *line, int slot);
/* One row of kind "P" or "R", added to its kind's totals. */
int SlPrepaymentPrintRow(const SlitempreRec *row, const char *vat_register, const char *kind);
int PlPrepaymentPrintRow(const PlitempreRec *row, const char *vat_register, const char *kind);
/* The totals block on "pp_totals": kind "P" totals 1..3, "R" 4..6, any
 * other all six. 1 printed, -1 the report refused a line. */
int PrepaymentPrintTotals(const char *kind);

#ifdef __cplusplus
}
#endif
#endif
