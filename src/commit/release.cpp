// Releasing an order line's commitment on a goods receipt, requisition line
// by requisition line: what each requisition line received, at the
// commitment price, shared over its splits and written as negative 'G'
// entries beside the order line's commitments; the line's outstanding
// amounts recomputed after, all in one transaction.
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "commitrows.h"
#include "currency.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "general.h"
#include "korel.h"
#include "nlcohis.h"
#include "poline.h"
#include "ponlcom.h"
#include "porecs.h"
#include "posettings.h"
#include "predicates.h"
#include "scopes.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"

namespace {

using fieldtext::printed;
using namespace commitrows;

// Reads of the cross-reference, receipt and invoice rows share one slot; the requisition's splits
// and the closing of history entries have slots of their own, so the three jobs are kept apart.
constexpr int kXrefSlot = 1, kSplitSlot = 2, kMarkSlot = 4;

// The cross-reference rows of the order line: read at the line exactly,
// else from the row after it.
std::vector<PolocrosRec> xrefs_of(const std::string &order_line)
{
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%s", order_line.c_str());
    std::vector<PolocrosRec> out;
    PolocrosRec row;
    // The search below runs only when this exact read finds no row. It starts from a freshly
    // filled key because this read was handed the same buffer.
    bool read = FileReadRow(TABLE_POLOCROS, kXrefSlot, 'D', 2, key, 0, row) != 0;
    if (!read) {
        std::snprintf(key, sizeof key, "%s", order_line.c_str());
        FileFindKey(TABLE_POLOCROS, kXrefSlot, 'D', 2, key);
        read = FileReadRow(TABLE_POLOCROS, kXrefSlot, 'N', 2, key, 0, row) != 0;
    }
    // An order line is 14 characters, ten of order number and four of line number. The walk stops
    // at the first row of another line, so an order line without cross-references gives an empty
    // vector.
    for (; read && std::strncmp(row.order_line, order_line.c_str(), 14) == 0;
         read = FileReadRow(TABLE_POLOCROS, kXrefSlot, 'N', 2, key, 0, row) != 0)
        out.push_back(row);
    return out;
}

// State of one release, handed by reference down to each split. A null invoice means a goods
// receipt, and invoice_line is read only when invoice is set. The entry points fill it by
// position, so a new or moved field among the first ten changes what they set.
struct Release {
    const PodetRec &order_line;
    // May be null; requisition_of then gives an empty string, and the calls that take a pointer
    // get null instead.
    const PodetcRec *link;
    CommitDocument header;
    CommitLine line;
    std::string reference, period;
    int decimals, base_decimals;
    // A negative handle means that history or the vote ledger is not in use; run_release turns the
    // matching flag off, and the vote ledger copy is skipped.
    int c_handle, vl_handle, g_handle = -1;
    // An invoice: its header and line, and the histories its releases go to.
    const CommitInvoice *invoice = nullptr;
    const PoinvdRec *invoice_line = nullptr;
    // The defaults are those of a receipt, which releases in the current history only and writes
    // straight to it. An invoice sets all three from the settings.
    bool current = true, gross = false, interim = false;
    char source[7] = "";
};

// Missing first entries, shown once the release's transaction is over.
std::vector<std::pair<NlcohisRec, bool>> g_missing;

// The split's first commitment: the release is written only beside one.
// A receipt takes the first entry of the order line under the code, an
// invoice the split's own first entry. A missing one is noted for its
// pop-up after the transaction.
bool first_commitment(const Release &r, const PonlcodeRec &split, bool gross, NlcohisRec &first, NlcohisX &x)
{
    const int handle = gross ? r.g_handle : r.c_handle;
    std::memset(&first, 0, sizeof first);
    // The key is 16 characters of post code, the digit 2, 14 of document, then line and sequence
    // in six each, 43 in all; the last 1 asks for the first sequence.
    std::snprintf(MainKey(first), NLCOHIS_KEY_LEN + 1, "%-16.16s2%-14.14s%6d%6d", split.post_code,
                  SplitDocumentOf(split).c_str(), SplitLineOf(split), 1);
    if (!r.invoice) {
        // A receipt compares only the first 31 characters, post code, 2 and document, so the entry
        // may stand under any line number. With no such entry the key stays at this bare prefix,
        // which is what the missing note then carries.
        const std::string prefix = printed("%-16.16s2%-14.14s", split.post_code, r.line.document);
        char key[FILE_KEY_LEN + 1];
        std::snprintf(key, sizeof key, "%s", prefix.c_str());
        HistoryFind(handle, 1, key);
        NlcohisRec next;
        if (HistoryRead(handle, 'N', 1, key, 0, &next, nullptr) && std::strncmp(MainKey(next), prefix.c_str(), 31) == 0)
            first = next;
        else
            std::snprintf(MainKey(first), NLCOHIS_KEY_LEN + 1, "%s", prefix.c_str());
    }
    // Copied before the locked read, which is given first to fill, so the note of a missing entry
    // still holds the key that was looked for.
    const NlcohisRec wanted = first;
    const int read = gross ? NlcohisgReadLocked(&first, handle, &x, 0) : NlcohisReadLocked(&first, handle, &x, 0);
    // A held row is not a missing one: it is left out of the list, and release_split tells the two
    // apart by the same error code.
    if (read != 1 && *Geterrcode() != LOCKED) g_missing.emplace_back(wanted, gross);
    return read == 1;
}

std::string requisition_of(const Release &r) { return r.link ? printed("%.14s", r.link->filler_1) : ""; }

// The entry is taken by value, so the vote ledger key put into it does not reach the caller's
// entry. With no vote ledger open this counts as success.
bool write_vote_ledger_copy(const Release &r, NlcohisRec e)
{
    if (r.vl_handle < 0) return true;
    std::snprintf(MainKey(e), NLCOHIS_KEY_LEN + 1, "%s", VoteLedgerKey(e).c_str());
    return WriteEntry(r.vl_handle, e, NlcohisX{});
}

// Puts a finished entry where it belongs: an invoice in interim mode adds a waiting release,
// everything else writes the history, then the project side, then closes the split. False at any
// step ends the whole release.
bool write_release(Release &r, const NlcohisRec &e, const NlcohisX &x, const PonlcodeRec &split, bool gross)
{
    const char *flavour = gross ? "G" : "C";
    const std::string link = requisition_of(r);
    PonlextRec project;
    const bool on_project = IsSysKeyYes("PR_INSTAL", "00") && PoSplitHasProject(&split, &project);
    const char *period_key = YearPeriodKey(r.period.c_str());
    if (r.invoice && r.interim) {
        // One waiting release serves every history in use (its project side too).
        NlintcomAddEntry(r.source, printed("%-22.22s", reinterpret_cast<const char *>(r.invoice_line)).c_str(), &e,
                         &x, &e, &x, on_project ? project.project : "", on_project ? project.exprev : "",
                         on_project ? period_key : "", link.c_str(), r.decimals, flavour);
    } else {
        if (!WriteEntry(gross ? r.g_handle : r.c_handle, e, x)) return false;
        // A receipt has no value flag and passes a blank; an invoice passes the flag that also
        // decides whether quantities or values are read from its rows.
        const char by_quantity = r.invoice ? r.invoice_line->value_flag[0] : ' ';
        if (on_project && PoPostReleaseToProject(&split, &project, period_key, MainKey(e), &r.order_line,
                                                 r.link ? link.c_str() : nullptr, flavour, e.commit_type[0],
                                                 by_quantity) < 0)
            return false;
        // When the release closes the line, the split's earlier entries are closed too. The entry
        // just written already carries 'y', so the marking passes over it.
        if (IsDa0585Installed() && e.closed[0] == 'y' && NlcohisMarkClosed(&e, flavour) < 0) return false;
    }
    // The vote ledger copies the current entry, or the gross one when no current history is in use.
    return gross && r.current ? true : write_vote_ledger_copy(r, e);
}

// A receipt goes by the order line's status, closed as soon as it is not blank. An invoice closes
// the line when it is fully released or when the invoice line itself is flagged complete.
bool line_closed(const Release &r)
{
    if (!r.invoice) return !fieldtext::blank(r.order_line.line_status);
    return PoLineFullyReleased(&r.order_line, r.decimals) || r.invoice_line->complete_flag[0] == 'y';
}

// The release entry of one split in the flavour's history, beside its first commitment.
bool release_split(Release &r, const PonlcodeRec &split, double amount, bool last, double remainder, bool gross)
{
    NlcohisRec first;
    NlcohisX x;
    const bool raised = first_commitment(r, split, gross, first, x);
    const int handle = gross ? r.g_handle : r.c_handle;
    {
        // The unlock stands between the locked read and the test of its error code below, so the
        // status has to be kept across it; otherwise a held row could pass for a split without a
        // commitment.
        KeepStatus keep;
        dbi_unlock(handle, 0);
    }
    if (!raised) return *Geterrcode() != LOCKED;   // nothing was committed on this split: nothing to release
    CurrConversion own;
    // The conversion comes from the first commitment, so the release is valued in base currency
    // the same way. The pointer refers to own, which must live until the entry is written.
    const CurrConversion *conversion = EntryConversion(first, x, own) ? &own : nullptr;
    NlcohisRec e{};
    NlcohisSetEntryFields(r.invoice ? 3 : 2, &r.header, &r.line, &e, r.period.c_str(), &e, gross ? "G" : "C");
    // Replaces the rate set from the order with the invoice's, zero counting as 1. It must come
    // before the base amount, which is worked out from this rate.
    if (r.invoice) e.rate = r.invoice->rate == 0 ? 1 : r.invoice->rate;
    fieldtext::pad(e.doc_reference, r.reference.c_str());
    fieldtext::copy(e.closed, line_closed(r) ? "y" : "n");
    // Amounts arrive already negative. The last split adds the remainder still open after its own
    // share and is rounded again.
    e.amount = last ? voskround(amount + remainder, r.decimals) : amount;
    e.base_amount = BaseValueOf(e.amount, e.rate, conversion, r.base_decimals);
    std::snprintf(MainKey(e), NLCOHIS_KEY_LEN + 1, "%s", NlcohisNextKey('O', handle, split.post_code, &split));
    const std::string link = requisition_of(r);
    NlcohisBuildAltKeys('O', &r.line, r.link ? link.c_str() : nullptr, &e, &e, gross ? "G" : "C");
    return write_release(r, e, ExtensionOf(conversion), split, gross);
}

// One requisition line's receipt or invoice spread over its splits; the
// last split takes what rounding left, so the entries add up to the amount
// released.
bool release_requisition_line(Release &r, const PolocrosRec &xref, double released)
{
    // Splits are keyed by owner: 'R' with requisition number and line padded to 22 here, 'O' with
    // the order line's document further down.
    const std::string requisition = printed("R%-22.22s", printed("%.10s%.4s", xref.requisition_no,
                                                                  xref.requisition_line).c_str());
    const std::vector<SplitRow> splits = SplitsOf(requisition, kSplitSlot);
    if (splits.empty()) return true;
    double total = 0;
    for (const SplitRow &s : splits) total += s.row.value;
    // Starts at the full negative release and loses each share in turn. Releasing 100 over three
    // equal splits gives shares of -33.33 and leaves -0.01, so the last entry becomes -33.34 and
    // the three make -100.
    double remainder = -released;
    for (size_t j = 0; j < splits.size(); ++j) {
        PonlcodeRec split = splits[j].row;
        // The proportions come from the requisition's splits, but the entry is written for the
        // order line, so its split of the same post code is looked up. The share below still uses
        // the requisition row's value.
        PonlcodeFindByCode(&split, printed("O%s", r.line.document).c_str(), splits[j].row.post_code);
        // Splits that add up to nothing give no shares: the last split takes the whole release.
        const double share = total == 0 ? 0 : voskround(splits[j].row.value / total * released * -1, r.decimals);
        remainder -= share;
        const bool last = j + 1 == splits.size();
        if (r.current && !release_split(r, split, share, last, remainder, false)) return false;
        // In the interim mode the one waiting release (the current one when there is one) serves both histories.
        const bool gross_now = r.gross && !(r.interim && r.current);
        if (gross_now && !release_split(r, split, share, last, remainder, true)) return false;
    }
    return true;
}

// Adds the part of the VAT that cannot be recovered: 100 at a rate of 20, half of it
// non-recoverable, becomes 110. Without rates, or without the option, the value is returned as it
// came.
double vat_uplifted(double value, const PoVatRates *rates, int decimals)
{
    if (!rates || !IsDa0361WithDa0370()) return value;
    return voskround(value * (1 + rates->rate / 100 * (rates->non_recoverable / 100)), decimals);
}

// What the receipt or invoice released of the cross-reference's requisition line: false when nothing.
bool released_of(const Release &r, const PolocrosRec &xref, double price, double &released)
{
    double amount = 0;
    // Receipt rows hold a quantity, which is always priced at the commitment price: 3 received at
    // 12.50 release 37.50.
    if (!r.invoice) {
        if (!PoXrefReceivedQty(r.reference.c_str(), &xref, &amount)) return false;
        released = voskround(amount * price, r.decimals);
        return true;
    }
    const char by_quantity = r.invoice_line->value_flag[0];
    if (!PoXrefInvoicedAmount(r.invoice->key, by_quantity, &xref, &amount)) return false;
    // An invoice matched by quantity is priced like a receipt; otherwise the invoiced value is
    // released as it stands, without the commitment price or rounding here.
    released = by_quantity == 'Y' ? voskround(amount * price, r.decimals) : amount;
    return true;
}

// Runs inside the transaction and may be run again from the start, so it keeps nothing between
// runs. Cross-references with nothing received or invoiced are passed over, and the first failing
// one ends the line.
bool release_line(Release &r, const PoVatRates *rates)
{
    const double price = PoCommitmentUnitPrice(&r.order_line, r.link);
    for (const PolocrosRec &xref : xrefs_of(r.line.document)) {
        double released = 0;
        if (!released_of(r, xref, price, released)) continue;
        if (!release_requisition_line(r, xref, vat_uplifted(released, rates, r.decimals))) return false;
    }
    if (r.invoice && r.interim) return true;   // the outstanding changes when the releases are posted
    // The outstanding amounts are recomputed once, after every requisition line has written its
    // entries, since they depend on all of them.
    if (r.current)
        NlcohisRecomputeDocument(r.c_handle, r.vl_handle, r.line.document, r.decimals, r.base_decimals, nullptr);
    if (r.gross)
        NlcohisRecomputeDocumentCurr(r.g_handle, r.vl_handle, r.line.document, r.decimals, r.base_decimals, nullptr);
    // A row held by another user during the recomputation fails the line, so the entries already
    // written are not kept without their outstanding amounts.
    return *Geterrcode() != LOCKED;
}

// Must run before run_release, which opens the histories from the header filled here and reads
// cross-references by the document built here.
void fill_release(Release &r, const PoheadRec &header)
{
    CommitDocumentOfOrder(&header, &r.header);
    r.line.kind = 'O';
    // Ten characters of order number and four of line number, the same 14 that xrefs_of compares
    // and the history keys carry.
    std::snprintf(r.line.document, sizeof r.line.document, "%.10s%.4s", r.order_line.order_no,
                  r.order_line.line_no);
    fieldtext::copy(r.line.description, r.order_line.desc_2);
    // The field holds a digit as a character, so '3' becomes 3.
    r.line.rate_decimals = r.order_line.unit_qty_decimals[0] - '0';
    char period[8] = "";
    PrPostingPeriod(LoadPoReqKeys(), period);
    // PoCommitmentPeriod takes a pointer it could write through, so it is given a copy and the
    // caller's header stays as it was. The posting period goes in first as its starting value.
    PoheadRec order = header;
    PoCommitmentPeriod('O', &order, nullptr, period);
    r.period = period;
    r.base_decimals = BaseDecimals();
}

// The whole release in one transaction over the histories it needs.
bool run_release(Release &r, const PoVatRates *rates)
{
    int gross = -1;
    // The gross history is asked for only when wanted. A history that did not open drops out
    // below, and with neither left nothing is written and the result is still true.
    PoOpenCommitmentFiles(&r.header, &r.c_handle, &r.vl_handle, r.gross ? &gross : nullptr);
    r.g_handle = gross;
    if (r.current && r.c_handle < 0) r.current = false;
    if (r.gross && r.g_handle < 0) r.gross = false;
    bool ok = true;
    if (r.current || r.gross)
        ok = RunWholeOrWait(
            [&] {
                // Each attempt starts with an empty list; otherwise a repeat after a held row
                // would show the same missing entry twice.
                g_missing.clear();
                return release_line(r, rates);
            },
            WaitAfterHeldRow);
    PoCloseCommitmentFiles(r.c_handle, r.vl_handle, r.g_handle);
    for (const auto &[entry, in_gross] : g_missing) NlcohisShowMissing(&entry, in_gross ? 1 : 0);
    g_missing.clear();
    return ok;
}

}  // namespace

extern "C" {

// The document is cleared first, so fields not copied here are empty rather than left over from an
// earlier use.
void CommitDocumentOfOrder(const PoheadRec *header, CommitDocument *document)
{
    *document = CommitDocument{};
    document->kind = 'O';
    fieldtext::copy(document->number, header->order_no, 10);
    fieldtext::copy(document->requisition, header->req_no, 10);
    fieldtext::copy(document->company, header->company);
    fieldtext::copy(document->currency, header->currency);
    document->rate = header->exch_rate;
}

// Rows are found by a 16-character prefix, six of receipt reference and ten of link code, then
// narrowed to the requisition line; rows whose receipt_field is filled are skipped. When none
// matches it returns 0 and leaves quantity untouched.
int PoXrefReceivedQty(const char *receipt_ref, const PolocrosRec *xref, double *quantity)
{
    const std::string wanted = printed("%-6.6s%-10.10s", receipt_ref ? receipt_ref : "", xref->link_code);
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%s", wanted.c_str());
    FileFindKey(TABLE_POLOCREC, kXrefSlot, 'D', 1, key);
    PolocrecRec row;
    int found = 0;
    while (FileReadRow(TABLE_POLOCREC, kXrefSlot, 'N', 1, key, 0, row) &&
           std::strncmp(row.receipt_key, wanted.c_str(), 16) == 0) {
        if (!fieldtext::same_padded(row.requisition_no, xref->requisition_no, 10) ||
            !fieldtext::same_padded(row.requisition_line, xref->requisition_line, 4) || !fieldtext::blank(row.receipt_field))
            continue;
        *quantity = row.received_qty;
        found = 1;
    }
    return found;
}

// Takes the first row of the invoice that matches the requisition line, giving its quantity for
// 'Y' and its value otherwise. Returns 0 with amount untouched when there is none.
int PoXrefInvoicedAmount(const char *invoice_key, char by_quantity, const PolocrosRec *xref, double *amount)
{
    const std::string wanted = printed("%-16.16s", invoice_key ? invoice_key : "");
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%s", wanted.c_str());
    FileFindKey(TABLE_POLOCINV, kXrefSlot, 'D', 1, key);
    PolocinvRec row;
    while (FileReadRow(TABLE_POLOCINV, kXrefSlot, 'N', 1, key, 0, row) &&
           std::strncmp(row.invoice_key, wanted.c_str(), 16) == 0) {
        if (!fieldtext::same_padded(row.requisition_no, xref->requisition_no, 10) ||
            !fieldtext::same_padded(row.requisition_line, xref->requisition_line, 4))
            continue;
        *amount = by_quantity == 'Y' ? row.invoiced_qty : row.invoiced_value;
        return 1;
    }
    return 0;
}

// Works in two passes: the open entries are gathered first and rewritten after, so the rewriting
// cannot disturb the scan. Returns 0 when nothing was open and -1 at the first entry that cannot
// be locked or rewritten; a null flavour means the current history.
int NlcohisMarkClosed(const NlcohisRec *entry, const char *flavour)
{
    const int table = flavour && flavour[0] == 'G' ? TABLE_NLCOHISG : TABLE_NLCOHIS;
    const int handle = FileHandle(table, kMarkSlot);
    // 37 characters cover post code, the digit 2, document and line number, leaving out the six of
    // the sequence, so all entries of one split match.
    const std::string prefix = printed("%.37s", MainKey(*entry));
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%s", prefix.c_str());   // the split's entries from sequence 1
    HistoryFind(handle, 1, key);
    std::vector<NlcohisRec> open;
    NlcohisRec e;
    while (HistoryRead(handle, 'N', 1, key, 0, &e, nullptr) && std::strncmp(MainKey(e), prefix.c_str(), 37) == 0)
        if (e.closed[0] != 'y') open.push_back(e);
    for (NlcohisRec &o : open) {
        NlcohisX x;
        // The scan read without a lock, so each entry is read again under one, with its extension,
        // before it is changed.
        if (ReadEntryLocked(handle, &o, &x) < 0) return -1;
        fieldtext::copy(o.closed, "y");
        const bool ok = RewriteEntry(handle, o, &x);
        KeepStatus keep;
        dbi_unlock(handle, 0);
        if (!ok) return -1;
    }
    return 0;
}

// Returns 1 when the release went through, also when there was nothing to release, and 0 on
// failure or without a header or order line. The application context is switched for the posting
// and put back on success and failure alike.
int PoReleaseCommitmentOnReceipt(const char *receipt_ref, const PoheadRec *header, const PodetRec *order_line,
                                 const PodetcRec *link, int decimals, const PoVatRates *rates)
{
    if (!header || !order_line) return 0;
    char app[APPCTX_SIZE];
    saveapp(app);
    setapp("po", "commitment_posting", 0);
    Release r{*order_line, link, {}, {}, receipt_ref ? receipt_ref : "", "", decimals, 0, -1, -1};
    fill_release(r, *header);
    const bool ok = run_release(r, rates);
    restapp(app);
    return ok ? 1 : 0;
}

int PoReleaseCommitmentOnInvoice(const CommitInvoice *invoice, const PoinvdRec *invoice_line, const PoheadRec *header,
                                 const PodetRec *order_line, const PodetcRec *link, const PoVatRates *rates,
                                 int decimals)
{
    if (!invoice || !invoice_line || !header || !order_line) return 0;
    char app[APPCTX_SIZE];
    saveapp(app);
    setapp("po", "commitment_posting", 0);
    // The reference written on the entries is the first ten characters of the invoice number,
    // where a receipt uses its own reference.
    Release r{*order_line, link, {}, {}, printed("%.10s", invoice_line->invoice_no), "", decimals, 0, -1, -1};
    r.invoice = invoice;
    r.invoice_line = invoice_line;
    const bool extended = IsDa0585Installed();
    // Without the extension only the current history is used. With it each history has its own
    // switch, and with both off the call succeeds without releasing anything.
    r.current = !extended || IsSysKeyYes("NLCOMMCURR", "00");
    r.gross = extended && IsSysKeyYes("NLCOMMGRS", "00");
    // Any setting other than DIRECT, an empty one included, makes the releases wait instead of
    // being written to the histories.
    r.interim = extended && fieldtext::trimmed(GetSysKey("POPLPOST", "00")) != "DIRECT";
    fieldtext::copy(r.source, invoice->source);
    fill_release(r, *header);
    const bool ok = run_release(r, rates);
    restapp(app);
    return ok ? 1 : 0;
}

}  // extern "C"
