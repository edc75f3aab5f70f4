// What an order line still commits after a receipt or an invoice: valued at
// the commitment unit price, the smaller of its ordered and commitment
// quantity less what was received or invoiced, whichever went further.
#include "poline.h"

#include <algorithm>
#include <string>

#include "fieldtext.h"
#include "korel.h"
#include "ponlcom.h"
#include "porecs.h"
#include "predicates.h"
#include "runstate.h"
#include "syskeys.h"

namespace {

int g_comm_inva = -1;   // POCOMMINVA, asked once per run

// A null flavour counts as not gross, and only a capital G in first place counts.
bool gross(const char *flavour) { return flavour && flavour[0] == 'G'; }

// Q: what the line commits, never more than was ordered.
double commit_qty(const PoLineFigures &f) { return std::min(f.ordered, f.committed); }

// A blank or an empty status is open; every other letter closes the line.
bool open_line(const PoLineFigures &f) { return f.complete == ' ' || f.complete == '\0'; }

// The factor that adds the non-recoverable part of the VAT: a rate of 20 with 50 non-recoverable
// gives 1 + 0.2 * 0.5 = 1.1. It is exactly 1 without rates or with the switch off, which
// PoLineUnreceivedValue tests for.
double vat_uplift(const PoVatRates *rates)
{
    if (!rates || !IsDa0361WithDa0370()) return 1;
    return 1 + rates->rate / 100 * (rates->non_recoverable / 100);
}

}  // namespace

extern "C" {

PoLineFigures PoLineFiguresOf(const PodetRec *line)
{
    // A null line yields all zeros, and its zero status reads as open.
    PoLineFigures f{};
    if (!line) return f;
    f.ordered = line->qty_ordered_ou;
    f.committed = line->qty_outstand_ou;
    // The received quantity is qty_3. The field called qty_received goes to adjust_a and plays no
    // part in the valuations below.
    f.received = line->qty_3;
    f.invoiced_qty = PoLineInvoicedQty(line);
    f.invoiced_value = PoLineInvoicedAmount(line);
    f.unit_price = line->order_price_ou;
    f.adjust_a = line->qty_received;
    f.adjust_b = line->quantity;
    f.complete = line->line_status[0];
    f.valuation = line->flag_3[0];
    return f;
}

int IsPoCommInvaOn(void)
{
    // -1 means not asked yet, so the key is read on the first call and the answer kept until
    // ResetPoCommInva.
    if (g_comm_inva < 0) g_comm_inva = IsSysKeyYes("POCOMMINVA", "00") ? 1 : 0;
    return g_comm_inva;
}

void ResetPoCommInva(void) { g_comm_inva = -1; }

// POCOMMINVA picks the pair of invoiced figures: amount_10 with amount_8 when on, qty_4 with
// amount_9 when off. Quantity and amount must switch together, or valuations by quantity and by
// value would read different sources. The line must not be null here.
double PoLineInvoicedQty(const PodetRec *line) { return IsPoCommInvaOn() ? line->amount_10 : line->qty_4; }

double PoLineInvoicedAmount(const PodetRec *line) { return IsPoCommInvaOn() ? line->amount_8 : line->amount_9; }

// Reads amount_9 whatever POCOMMINVA says, and caps it at the order value: 120 invoiced on 10
// ordered at 10 gives 100.
double PoLineInvoicedValue(const PodetRec *line, int decimals)
{
    const double invoiced = line->amount_9;   // copied out: std::min takes references, the row is packed
    return std::min(invoiced, voskround(line->qty_ordered_ou * line->order_price_ou, decimals));
}

// The order price serves when there is no link row, or when DA0585 is installed and commitments
// start at PORDER; otherwise the link's own price does.
double PoCommitmentUnitPrice(const PodetRec *line, const PodetcRec *link)
{
    const bool by_order = IsDa0585Installed() && fieldtext::trimmed(GetSysKey("POCOMMST", "00")) == "PORDER";
    if (by_order || !link) return line->order_price_ou;
    return link->unit_price;
}

// With 10 ordered, 8 committed, 3 received and a price of 2 the value is (8 - 3) * 2 = 10, or 11
// with an uplift of 1.1. The difference is not floored at zero here.
double PoLineUnreceivedValue(const PodetRec *line, const PodetcRec *link, int decimals, const PoVatRates *rates)
{
    const PoLineFigures f = PoLineFiguresOf(line);
    const double value = voskround((commit_qty(f) - f.received) * PoCommitmentUnitPrice(line, link), decimals);
    const double uplift = vat_uplift(rates);
    return uplift == 1 ? value : voskround(value * uplift, decimals);
}

// Valuation 'Y' compares quantities, anything else compares values. With 10 to commit at 5, 4
// received and 30 invoiced, the receipt is worth only 20, so 50 - 30 = 20 stays open; with 15
// invoiced the receipt leads and (10 - 4) * 5 = 30 stays open.
double PoLineOpenValue(const PodetRec *line, const PodetcRec *link, int decimals)
{
    const PoLineFigures f = PoLineFiguresOf(line);
    const double price = PoCommitmentUnitPrice(line, link), q = commit_qty(f), r = f.received;
    double value;
    if (f.valuation == 'Y') value = (q - std::max(r, f.invoiced_qty)) * price;
    else if (voskround(r * price, decimals) >= f.invoiced_value) value = (q - r) * price;
    else value = q * price - f.invoiced_value;
    return voskround(value, decimals);
}

// A result of 1 means *out is the new outstanding, even when it is zero; 0 means the present
// outstanding is to be left alone, and *out is then zero too.
int PoReceiptOutstanding(double current, double *out, const PodetRec *line, const PodetcRec *link,
                         const PodetRec *previous, int decimals, const PoVatRates *rates)
{
    *out = 0;
    // An unchanged received quantity takes the decrease path.
    if (line->qty_3 > previous->qty_3)
        return current > 0 ? PoReceiptOutstandingOnIncrease(out, line, link, decimals, rates) : 0;
    return PoReceiptOutstandingOnDecrease(current, out, line, link, previous, decimals);
}

int PoReceiptOutstandingOnIncrease(double *out, const PodetRec *line, const PodetcRec *link, int decimals,
                                   const PoVatRates *rates)
{
    *out = 0;
    const PoLineFigures f = PoLineFiguresOf(line);
    // Closed or fully received: 1 with *out still zero clears the outstanding.
    if (!open_line(f) || f.received >= f.committed || f.received == f.ordered) return 1;
    // A tie does not count as further, so the invoice keeps its hold when both have reached the
    // same point.
    const bool further = f.valuation == 'Y'
                             ? f.received > f.invoiced_qty
                             : voskround(f.received * PoCommitmentUnitPrice(line, link), decimals) > f.invoiced_value;
    if (!further) return 0;   // the invoice went further: its outstanding stands
    *out = PoLineUnreceivedValue(line, link, decimals, rates);
    return 1;
}

int PoReceiptOutstandingOnDecrease(double current, double *out, const PodetRec *line, const PodetcRec *link,
                                   const PodetRec *previous, int decimals)
{
    *out = 0;
    const PoLineFigures f = PoLineFiguresOf(line), before = PoLineFiguresOf(previous);
    if (current > 0 && !open_line(f)) return 1;
    const double price = PoCommitmentUnitPrice(line, link);
    // With nothing outstanding now, a line that is closed, still received in full or covered by
    // invoices has nothing to reopen.
    const bool done = !open_line(f) || f.received >= f.committed;
    if (f.valuation == 'Y') {
        if (current == 0 && (done || f.invoiced_qty >= f.committed)) return 0;
        // Before the decrease the invoices already went as far as the receipts, so they set the
        // outstanding and taking receipts back does not change it. A negative current passes both
        // tests and is valued afresh.
        if (current > 0 && before.received <= before.invoiced_qty) return 0;
    } else {
        if (current == 0 && (done || f.invoiced_value >= voskround(f.committed * price, decimals))) return 0;
        if (current > 0 && before.invoiced_value >= voskround(before.received * price, decimals)) return 0;
    }
    *out = PoLineOpenValue(line, link, decimals);
    return 1;
}

int PoInvoiceOutstanding(double raised, double current, double *out, const PoinvdRec *invoice_line,
                         const PodetRec *line, const PodetcRec *link, int decimals, const PoVatRates *rates,
                         const char *flavour, int reopen)
{
    *out = 0;
    // The invoice line's own flag chooses the method here, not the order line's valuation.
    const bool by_quantity = invoice_line->value_flag[0] == 'Y';
    const double invoiced =
        by_quantity ? voskround(invoice_line->quantity * invoice_line->price, decimals) : invoice_line->value_base;
    int result;
    if ((raised > 0 && current < 0) || (raised < 0 && current > 0)) {
        result = 1;   // the first entry crossed to the other side: nothing is outstanding
    } else {
        result = 0;
        // A positive outstanding, a negative invoice or a permitted reopening leads to a new
        // valuation; otherwise the result stays 0.
        if (current > 0 || invoiced < 0 || (reopen && IsPoCommReoOn())) {
            result = by_quantity ? PoInvoiceOutstandingByQty(out, line, link, flavour, decimals)
                                 : PoInvoiceOutstandingByValue(out, invoice_line, line, link, decimals, flavour,
                                                               reopen);
            // Outside a reopening the new figure may not change side: 100 raised and -5 worked out
            // becomes 0.
            if (result == 1 && !reopen && ((raised > 0 && *out < 0) || (raised < 0 && *out > 0))) *out = 0;
        }
    }
    *out *= vat_uplift(rates);
    // The by-quantity product arrives unrounded, so it is rounded once, after the uplift.
    if (result == 1) *out = voskround(*out, decimals);
    return result;
}

int PoInvoiceOutstandingByQty(double *out, const PodetRec *line, const PodetcRec *link, const char *flavour,
                              int decimals)
{
    *out = 0;
    if (PoLineFullyReleased(line, decimals)) return 1;
    const PoLineFigures f = PoLineFiguresOf(line);
    // Receipts beyond the invoices govern the outstanding, so it stands, except for the gross
    // flavour under DA0585, which goes by invoices alone.
    if (f.received > f.invoiced_qty && !(gross(flavour) && IsDa0585Installed())) return 0;
    *out = (commit_qty(f) - f.invoiced_qty) * PoCommitmentUnitPrice(line, link);
    return 1;
}

int PoInvoiceOutstandingByValue(double *out, const PoinvdRec *invoice_line, const PodetRec *line,
                                const PodetcRec *link, int decimals, const char *flavour, int reopen)
{
    *out = 0;
    const PoLineFigures f = PoLineFiguresOf(line);
    const double price = PoCommitmentUnitPrice(line, link);
    const double committed = voskround((gross(flavour) ? f.ordered : f.committed) * price, decimals);
    const double ordered = voskround(f.ordered * price, decimals);
    const double v = f.invoiced_value;
    // Any one of the three ends the commitment: the invoice's complete flag, or invoices reaching
    // the committed or the ordered value.
    if (invoice_line->complete_flag[0] == 'y' || v >= committed || v >= ordered) return 1;
    // At a price of 10 with 10 ordered and committed, 6 received and 80 invoiced leave 100 - 80 =
    // 20. With only 40 invoiced the receipts lead, and a reopening leaves 100 - 60 = 40.
    const double received = voskround(f.received * price, decimals);
    if (v >= received || gross(flavour)) {
        const double q = gross(flavour) && IsDa0585Installed() ? f.ordered : commit_qty(f);
        *out = q * price - v;
        return 1;
    }
    // More received than invoiced: only an invoice taken back reopens it.
    if (!reopen || f.ordered <= f.received) return 0;
    *out = std::max(f.received * price > v ? ordered - f.received * price : ordered - v, 0.0);
    return 1;
}

int PoLineFullyReleased(const PodetRec *line, int decimals)
{
    const PoLineFigures f = PoLineFiguresOf(line);
    if (f.complete == 'C') return 1;
    if (IsDa0585Installed() && f.valuation == 'N') {
        // Both limits use the order price, not PoCommitmentUnitPrice, so a link's price has no say
        // in whether the line is released.
        const double by_commitment = voskround(f.committed * f.unit_price, decimals);
        const double by_order = voskround(f.ordered * f.unit_price, decimals);
        const double v = f.invoiced_value;
        // A negative line is released once the invoices have come down to it.
        if (by_order >= 0) return v >= by_commitment || v >= by_order ? 1 : 0;
        return by_commitment >= v || by_order >= v ? 1 : 0;
    }
    // Reaching the smaller quantity is enough: with 10 ordered and 8 committed, 8 invoiced
    // releases the line.
    return f.invoiced_qty >= f.committed || f.invoiced_qty >= f.ordered ? 1 : 0;
}

}  // extern "C"

namespace {
// Defined only for its initialiser, which registers the reset so that the next run asks for the
// key again.
[[maybe_unused]] const int kRunStateKept = RegisterRunState(ResetPoCommInva);
}
