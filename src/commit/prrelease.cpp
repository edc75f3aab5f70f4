// The project side of a release: a project twin of the release entry, and
// the outstanding of the first project commitment of the key lowered by
// what receipts or invoices released, the change posted to the summaries.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "commitrows.h"
#include "currency.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filex.h"
#include "korel.h"
#include "nlcohis.h"
#include "pblinks.h"
#include "poline.h"
#include "porecs.h"
#include "posettings.h"
#include "prcommit.h"
#include "predicates.h"
#include "scopes.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"

namespace {

using fieldtext::printed;
using namespace commitrows;

constexpr int kEntrySlot = 3, kProjectSlot = 2;

// Decimals follow the base currency held in the order settings, so every amount this file rounds
// ends on the same precision.
int base_decimals() { return CurrDecimals(fieldtext::trimmed(LoadPoReqKeys()->base_currency).c_str()); }

// What receipts (VG) and invoices (VA) released of the line, at its price.
void line_releases(const PodetRec &line, char kind, char by_quantity, double &invoiced, double &received)
{
    // With a price of 2.50, 6 invoiced and 4 received, a receipt gives invoiced 15.00 and received
    // 10.00. For an invoice not matched by quantity, the value actually invoiced replaces the
    // 15.00, so price differences count.
    const PoLineFigures f = PoLineFiguresOf(&line);
    const int d = base_decimals();
    invoiced = kind == 'A' && by_quantity != 'Y' ? f.invoiced_value : voskround(f.invoiced_qty * f.unit_price, d);
    invoiced = voskround(invoiced, d);
    received = voskround(f.received * f.unit_price, d);
}

}  // namespace

extern "C" {

// Fills only the non-key fields of the twin; the caller builds the keys beforehand. The date is
// today's, not the entry's.
void PrMirrorEntry(PrcoEntry *record, const NlcohisRec *entry, const NlcohisX *extension, char kind)
{
    PrcoEntry &p = *record;
    const NlcohisRec &e = *entry;
    const NlcohisX &x = *extension;
    PrcoRec &r = p.row;
    r.transtype[0] = kind;
    r.transtype[1] = '\0';
    const struct {
        char *to;
        size_t size;
        const char *from;
    } texts[] = {{r.source, sizeof r.source, e.entry_source},     {r.fulfilled, sizeof r.fulfilled, e.closed},
                 {r.po_period, sizeof r.po_period, e.period},      {r.year, sizeof r.year, e.year},
                 {r.grninvno, sizeof r.grninvno, e.doc_reference}, {r.description, sizeof r.description, e.description},
                 {r.currency, sizeof r.currency, e.currency}};
    // Each target travels with its own size because a plain pointer in the table no longer carries
    // the array's length.
    for (const auto &t : texts) fieldtext::copy(t.to, t.size, t.from);
    fieldtext::copy(r.gl_code, fieldtext::trimmed(MainKey(e), 16).c_str());
    r.transdate = rt_today();
    r.exrate = e.rate;
    r.transvalue = e.amount;
    r.basevalue = e.base_amount;
    r.ostransvalue = e.outstanding;
    r.osbasevalue = e.base_outstanding;
    p.emu_rate1 = x.exrate1;
    p.emu_rate2 = x.exrate2;
    fieldtext::copy(p.emu_op1, x.exop1);
    fieldtext::copy(p.emu_op2, x.exop2);
}

// Returns 0 when there is no first commitment to lower, -1 when its row is locked or cannot be
// rewritten, otherwise the result of posting the change. A net call uses only released; a gross
// call uses only first and second.
int PrAdjustFirstCommitment(const PrCommitmentParts *parts, double first, double second, double released,
                            const char *flavour)
{
    // A null flavour means net, but anything else not starting with C, even an empty text, selects
    // the gross table.
    const bool gross = flavour && flavour[0] != 'C';
    const int table = gross ? TABLE_PRCOG : TABLE_PRCO;
    PrCommitmentParts one = *parts;
    // The sequence is right-aligned in six places, so the key names the commitment numbered 1
    // whatever sequence the caller's parts held.
    std::snprintf(one.sequence, sizeof one.sequence, "%6d", 1);
    char key[FILE_KEY_LEN + 1];
    PrCommitmentBuildKey(&one, key);
    PrcoEntry p{};
    SelectExtensions(table, -1);
    if (!FileReadRow(table, kProjectSlot, 'D', 1, key, 1, p.row))
        return *Geterrcode() == LOCKED ? -1 : 0;   // held: the caller's release is retried whole
    double change;
    if (!gross) {
        // Released is the running total, not this release's share, so the outstanding is worked
        // afresh from the original value. With 100 committed, 70 outstanding and 45 released in
        // total, it becomes 55 and the change is -15; repeating the same total changes nothing.
        const double outstanding = p.row.transvalue - released;
        change = outstanding - p.row.ostransvalue;
        p.row.ostransvalue = outstanding;
        // A zero rate is treated as 1 to avoid dividing by zero.
        p.row.osbasevalue = voskround(outstanding / (p.row.exrate == 0 ? 1 : p.row.exrate), base_decimals());
    } else {
        // Gross amounts are taken off by size whatever their sign, while the change posted keeps
        // the sign of second.
        p.row.ostransvalue -= std::fabs(first);
        p.row.osbasevalue -= std::fabs(second);
        change = second;
    }
    SelectExtensions(table, -1);
    const bool ok = FileRewriteRow(table, kProjectSlot, p.row) != 0;
    {
        // The row is unlocked before the result is tested, so a failed rewrite does not leave it
        // held.
        KeepStatus keep;
        FileUnlock(table, kProjectSlot);
    }
    if (!ok) return -1;
    if (IsDa0552Installed()) PbAddOrderActual(printed("%-10.10s%-4.4s", one.document, one.line).c_str(), change);
    return PrPostCommitment(one.project, one.expense, one.period, PR_COMMIT_OUTSTANDING, change, gross ? -1 : 0);
}

// The history entry must already be stored, since the twin is copied from it; without it nothing
// is posted and 0 is returned. A failed write of the twin returns -1.
int PoPostReleaseToProject(const PonlcodeRec *split, const PonlextRec *project, const char *period_key,
                           const char *entry_key, const PodetRec *order_line, const char *requisition_link,
                           const char *flavour, char kind, char by_quantity)
{
    const bool gross = flavour && flavour[0] == 'G';
    const int handle = FileHandle(gross ? TABLE_NLCOHISG : TABLE_NLCOHIS, kEntrySlot);
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%s", entry_key ? entry_key : "");
    NlcohisRec e;
    NlcohisX x;
    if (!HistoryRead(handle, 'D', 1, key, 0, &e, &x)) return 0;
    const int table = gross ? TABLE_PRCOG : TABLE_PRCO;
    PrcoEntry p{};
    PrBuildCommitmentKey(table, 'O', project->project, project->exprev, period_key,
                         SplitDocumentOf(*split).c_str(), &p);
    PrBuildCommitmentAltKeys(&p, requisition_link);
    PrMirrorEntry(&p, &e, &x, kind);
    SelectExtensions(table, -1);
    if (!FileWriteRow(table, kProjectSlot, p.row)) return -1;
    // Splitting the twin's own key gives the parts that lead to the first commitment, which
    // differs only in sequence.
    PrCommitmentParts parts;
    PrCommitmentSplitKey(&p, &parts);
    // Gross releases lower the commitment by this entry's amounts, without comparing receipts and
    // invoices.
    if (gross) return PrAdjustFirstCommitment(&parts, p.row.transvalue, p.row.basevalue, 0, "G");
    double invoiced = 0, received = 0;
    if (IsDa0682Installed() && PoIsTypeCRequisitionOrder(order_line->order_no)) {
        PrSumProjectReleases(&parts, &invoiced, &received);
        // The signs are turned so that both branches hand over releases to be compared and
        // subtracted alike.
        invoiced = -invoiced;
        received = -received;
    } else {
        line_releases(*order_line, kind, by_quantity, invoiced, received);
    }
    // The release that went further is what the first commitment no longer holds.
    if (kind == 'A' && invoiced > received) return PrAdjustFirstCommitment(&parts, 0, 0, invoiced, "C");
    // If receipts reach 40 while invoices stand at 60, the commitment is left alone; equal totals
    // leave it alone too.
    if (kind == 'G' && received > invoiced) return PrAdjustFirstCommitment(&parts, 0, 0, received, "C");
    return 0;
}

}  // extern "C"
