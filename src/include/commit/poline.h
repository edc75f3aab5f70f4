/* What an order line still commits: its figures as the commitment routines
 * read them, the values neither received nor invoiced, and the new
 * outstanding of a line after a receipt or an invoice. The calculations
 * answer 1 when the caller is to set the new outstanding (out), 0 when it
 * stays as it is; out is cleared first. */
#ifndef POLINE_H
#define POLINE_H

#include "recnames.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The order line's figures the commitments go by. */
typedef struct PoLineFigures {
    double ordered;          /* ordered quantity */
    double committed;        /* commitment quantity: the ordered quantity when the line was written */
    double received;
    double invoiced_qty;     /* the alternative figure under POCOMMINVA */
    double invoiced_value;   /* the same */
    double unit_price;
    double adjust_a, adjust_b;   /* period-adjustment quantities */
    char complete;           /* 'C' once the line is complete */
    char valuation;          /* 'Y' released by quantities, else by values */
} PoLineFigures;

/* The VAT of a line's VAT code: its rate and non-recoverable share (percentages). */
typedef struct PoVatRates {
    double rate;
    double non_recoverable;
} PoVatRates;

PoLineFigures PoLineFiguresOf(const PodetRec *line);
/* POCOMMINVA is "YES" (asked once per run). */
int IsPoCommInvaOn(void);
double PoLineInvoicedQty(const PodetRec *line);
double PoLineInvoicedAmount(const PodetRec *line);
/* The line's invoiced value, never above its ordered value. */
double PoLineInvoicedValue(const PodetRec *line, int decimals);
/* The unit price commitments are valued at: the line's own in the
 * extended mode with POCOMMST "PORDER", else its requisition link's (the
 * line's own when it has none). */
double PoCommitmentUnitPrice(const PodetRec *line, const PodetcRec *link);
/* (the smaller of ordered and commitment quantity - received) x price,
 * with the non-recoverable VAT under DA0361 with DA0370 (rates may be null). */
double PoLineUnreceivedValue(const PodetRec *line, const PodetcRec *link, int decimals, const PoVatRates *rates);
/* What is neither received nor invoiced. */
double PoLineOpenValue(const PodetRec *line, const PodetcRec *link, int decimals);

int PoReceiptOutstanding(double current, double *out, const PodetRec *line, const PodetcRec *link,
                         const PodetRec *previous, int decimals, const PoVatRates *rates);
int PoReceiptOutstandingOnIncrease(double *out, const PodetRec *line, const PodetcRec *link, int decimals,
                                   const PoVatRates *rates);
int PoReceiptOutstandingOnDecrease(double current, double *out, const PodetRec *line, const PodetcRec *link,
                                   const PodetRec *previous, int decimals);
/* raised and current: Amount and Outstanding of the split's first entry;
 * flavour "G" the gross history; reopen: an invoice taken back. */
int PoInvoiceOutstanding(double raised, double current, double *out, const PoinvdRec *invoice_line,
                         const PodetRec *line, const PodetcRec *link, int decimals, const PoVatRates *rates,
                         const char *flavour, int reopen);
int PoInvoiceOutstandingByQty(double *out, const PodetRec *line, const PodetcRec *link, const char *flavour,
                              int decimals);
int PoInvoiceOutstandingByValue(double *out, const PoinvdRec *invoice_line, const PodetRec *line,
                                const PodetcRec *link, int decimals, const char *flavour, int reopen);
/* 1 when nothing of the line is committed any more. */
int PoLineFullyReleased(const PodetRec *line, int decimals);
void ResetPoCommInva(void);

#ifdef __cplusplus
}
#endif
#endif
