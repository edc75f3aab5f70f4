// Releasing an order line's commitment on a goods receipt, requisition line
// by requisition line: what each requisition line received, at the
// commitment price, shared over its splits and written as negative 'G'
// entries beside the order line's commitments; the line's outstanding
// amounts recomputed after, all in one transaction.
#include <cstdio>
#include <cstring>
#include <string>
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

namespace {

using fieldtext::printed;
using namespace commitrows;

// Turns one goods receipt into negative commitment entries. PoReleaseCommitmentOnReceipt fills a
// Release with everything the run needs, opens the commitment files and hands release_on_receipt
// to RunWholeOrWait. That function values each cross-reference row's received quantity and passes
// it to release_requisition_line, which shares it over the splits and writes through
// write_release. A false result travels back up through all of these and ends as a return of 0.
// The handles in Release are shared by every step, so they must be open before the run starts and
// are closed only after it.
constexpr int kXrefSlot = 1, kSplitSlot = 2, kMarkSlot = 4;

// The cross-reference rows of the order line: read at the line exactly,
// else from the row after it.
std::vector<PolocrosRec> xrefs_of(const std::string &order_line)
{
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%s", order_line.c_str());
    std::vector<PolocrosRec> out;
    PolocrosRec row;
    bool read = FileRead(TABLE_POLOCROS, kXrefSlot, 'D', 2, key, 0, &row, 0) != 0;
    if (!read) {
        // FileRead takes the key buffer as writable, so it is filled again before positioning.
        std::snprintf(key, sizeof key, "%s", order_line.c_str());
        FileFindKey(TABLE_POLOCROS, kXrefSlot, 'D', 2, key);
        read = FileRead(TABLE_POLOCROS, kXrefSlot, 'N', 2, key, 0, &row, 0) != 0;
    }
    // Fourteen characters are the order number (10) and line number (4). All rows are gathered
    // before any is processed, so the writes that follow do not run in the middle of this scan.
    for (; read && std::strncmp(row.order_line, order_line.c_str(), 14) == 0;
         read = FileRead(TABLE_POLOCROS, kXrefSlot, 'N', 2, key, 0, &row, 0) != 0)
        out.push_back(row);
    return out;
}

// Filled by position in PoReleaseCommitmentOnReceipt, so the order of the members matters.
// order_line and link refer to the caller's records and must outlive the run; link may be null. A
// vl_handle below 0 means there is no second file to write.
struct Release {
    const PodetRec &order_line;
    const PodetcRec *link;
    CommitDocument header;
    CommitLine line;
    std::string reference, period;
    int decimals, base_decimals;
    int c_handle, vl_handle;
};

// A zero rate counts as 1. An amount of -33.34 at rate 1.25 gives -26.672, which is -26.67 with
// two decimals.
double base_of(double amount, double rate, int base_decimals)
{
    return voskround(amount / (rate == 0 ? 1 : rate), base_decimals);
}

// The split's first commitment: the release is written only beside one.
bool first_commitment(const Release &r, const PonlcodeRec &split, NlcohisRec &first)
{
    // The prefix is 31 characters: the post code padded to 16, the character 2, and the
    // 14-character document.
    const std::string prefix = printed("%-16.16s2%-14.14s", split.post_code, r.line.document);
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%s", prefix.c_str());
    HistoryFind(r.c_handle, 1, key);
    return NlcohisReadLockedByKey(&first, r.c_handle, prefix.c_str(), nullptr) == 1;
}

// The entry is written before the split's older ones are closed; as it already carries 'y' itself,
// NlcohisMarkClosed passes over it. The second file gets the same entry with only the first 16
// characters of the key, the post code, mapped to another code.
bool write_release(const Release &r, NlcohisRec &e)
{
    if (!WriteEntry(r.c_handle, e, NlcohisX{})) return false;
    if (IsDa0585Installed() && e.closed[0] == 'y' && NlcohisMarkClosed(&e, "C") < 0) return false;
    if (r.vl_handle < 0) return true;
    NlcohisRec copy = e;
    const std::string code = printed("%-16.16s", MainKey(e));
    std::snprintf(MainKey(copy), NLCOHIS_KEY_LEN + 1, "%-16.16s%-27.27s", VlMapCode(code.c_str()), MainKey(e) + 16);
    return WriteEntry(r.vl_handle, copy, NlcohisX{});
}

// One requisition line's receipt spread over its splits; the last split
// takes what rounding left, so the entries add up to the amount released.
bool release_requisition_line(const Release &r, const PolocrosRec &xref, double released)
{
    const std::string requisition = printed("R%-22.22s", printed("%.10s%.4s", xref.requisition_no,
                                                                  xref.requisition_line).c_str());
    const std::vector<SplitRow> splits = SplitsOf(requisition, kSplitSlot);
    if (splits.empty()) return true;
    double total = 0;
    for (const SplitRow &s : splits) total += s.row.value;
    double remainder = -released;
    for (size_t j = 0; j < splits.size(); ++j) {
        PonlcodeRec split = splits[j].row;
        // The split is looked up under the order line's own key with the same post code, while the
        // shares below still come from the requisition's split values.
        PonlcodeFindByCode(&split, printed("O%s", r.line.document).c_str(), splits[j].row.post_code);
        // Splits that add up to nothing give no shares: the last split takes the whole release.
        const double share = total == 0 ? 0 : voskround(splits[j].row.value / total * released * -1, r.decimals);
        // Releasing 100.00 over three equal splits gives -33.33 each; the remainder goes from -100
        // to -0.01, and the last entry becomes -33.34. The share is taken off before the
        // commitment check, so the part of a skipped split is not moved to the last one.
        remainder -= share;
        NlcohisRec first;
        const bool raised = first_commitment(r, split, first);
        {
            // The inner scope ends the status guard before the LOCKED test below, which has to see
            // the outcome of the read and not that of the unlock.
            KeepStatus keep;
            dbi_unlock(r.c_handle, 0);
        }
        if (!raised) {
            // A held row fails the whole release, whereas a missing commitment skips just this
            // split.
            if (*Geterrcode() == LOCKED) return false;
            continue;   // nothing was committed on this split: nothing to release
        }
        NlcohisRec e{};
        NlcohisSetEntryFields(2, &r.header, &r.line, &e, r.period.c_str(), &e, "C");
        std::snprintf(e.doc_reference, sizeof e.doc_reference, "%-10.10s", r.reference.c_str());
        // Any non-blank line status closes the entry, which in turn makes write_release close the
        // split's earlier entries when DA0585 is installed.
        fieldtext::copy(e.closed, fieldtext::blank(r.order_line.line_status) ? "n" : "y");
        e.amount = share;
        if (j + 1 == splits.size()) e.amount = voskround(e.amount + remainder, r.decimals);
        // Worked out after the remainder is added, so that the base amount agrees with the final
        // amount.
        e.base_amount = base_of(e.amount, e.rate, r.base_decimals);
        // The main key has to be in place before write_release and the project posting, which both
        // use it.
        std::snprintf(MainKey(e), NLCOHIS_KEY_LEN + 1, "%s", NlcohisNextKey('O', r.c_handle, split.post_code, &split));
        const std::string link = r.link ? printed("%.14s", r.link->filler_1) : "";
        NlcohisBuildAltKeys('O', &r.line, r.link ? link.c_str() : nullptr, &e, &e, "C");
        if (!write_release(r, e)) return false;
        PonlextRec project;
        // PoSplitHasProject fills project, so it must come before the posting in this condition.
        if (IsSysKeyYes("PR_INSTAL", "00") && PoSplitHasProject(&split, &project) &&
            PoPostReleaseToProject(&split, &project, YearPeriodKey(r.period.c_str()), MainKey(e), &r.order_line,
                                   r.link ? link.c_str() : nullptr, "C", 'G', ' ') < 0)
            return false;
    }
    return true;
}

bool release_on_receipt(const Release &r, const PoVatRates *rates)
{
    const double price = PoCommitmentUnitPrice(&r.order_line, r.link);
    for (const PolocrosRec &xref : xrefs_of(r.line.document)) {
        double quantity = 0;
            // A cross-reference row without a matching receipt row releases nothing.
            if (!PoXrefReceivedQty(r.reference.c_str(), &xref, &quantity)) continue;
        double released = voskround(quantity * price, r.decimals);
        // The part of the tax that cannot be recovered is added to the release: 100.00 at a rate
        // of 20 with 50 percent non-recoverable becomes 100 * (1 + 0.2 * 0.5) = 110.00.
        if (rates && IsDa0361WithDa0370())
            released = voskround(released * (1 + rates->rate / 100 * (rates->non_recoverable / 100)), r.decimals);
        if (!release_requisition_line(r, xref, released)) return false;
    }
    // Runs once, after all entries are written, because the totals depend on them. A row held here
    // also fails the release.
    NlcohisRecomputeDocument(r.c_handle, r.vl_handle, r.line.document, r.decimals, r.base_decimals, nullptr);
    return *Geterrcode() != LOCKED;
}

}  // namespace

extern "C" {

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

// Rows are matched on a 16-character key, 6 from the receipt reference and 10 from the link code,
// then on requisition number and line with a blank receipt_field. Without a match the result is 0
// and quantity is left untouched.
int PoXrefReceivedQty(const char *receipt_ref, const PolocrosRec *xref, double *quantity)
{
    const std::string wanted = printed("%-6.6s%-10.10s", receipt_ref ? receipt_ref : "", xref->link_code);
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%s", wanted.c_str());
    FileFindKey(TABLE_POLOCREC, kXrefSlot, 'D', 1, key);
    PolocrecRec row;
    int found = 0;
    while (FileRead(TABLE_POLOCREC, kXrefSlot, 'N', 1, key, 0, &row, 0) &&
           std::strncmp(row.receipt_key, wanted.c_str(), 16) == 0) {
        if (!fieldtext::same_padded(row.requisition_no, xref->requisition_no, 10) ||
            !fieldtext::same_padded(row.requisition_line, xref->requisition_line, 4) || !fieldtext::blank(row.receipt_field))
            continue;
        *quantity = row.received_qty;
        found = 1;
    }
    return found;
}

// Stops at the first row of the invoice that matches the requisition line. by_quantity 'Y' yields
// the invoiced quantity, anything else the value; amount is untouched when 0 is returned.
int PoXrefInvoicedAmount(const char *invoice_key, char by_quantity, const PolocrosRec *xref, double *amount)
{
    const std::string wanted = printed("%-16.16s", invoice_key ? invoice_key : "");
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%s", wanted.c_str());
    FileFindKey(TABLE_POLOCINV, kXrefSlot, 'D', 1, key);
    PolocinvRec row;
    while (FileRead(TABLE_POLOCINV, kXrefSlot, 'N', 1, key, 0, &row, 0) &&
           std::strncmp(row.invoice_key, wanted.c_str(), 16) == 0) {
        if (!fieldtext::same_padded(row.requisition_no, xref->requisition_no, 10) ||
            !fieldtext::same_padded(row.requisition_line, xref->requisition_line, 4))
            continue;
        *amount = by_quantity == 'Y' ? row.invoiced_qty : row.invoiced_value;
        return 1;
    }
    return 0;
}

// Works in two passes: open entries sharing the first 37 key characters are collected without
// locks, then each is read again under lock and rewritten. Rewriting therefore cannot disturb the
// scan. It returns -1 at the first failure and does not reopen entries it has already closed.
int NlcohisMarkClosed(const NlcohisRec *entry, const char *flavour)
{
    const int table = flavour && flavour[0] == 'G' ? TABLE_NLCOHISG : TABLE_NLCOHIS;
    const int handle = FileHandle(table, kMarkSlot);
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
        if (ReadEntryLocked(handle, &o, &x) < 0) return -1;
        fieldtext::copy(o.closed, "y");
        const bool ok = RewriteEntry(handle, o, &x);
        KeepStatus keep;
        dbi_unlock(handle, 0);
        if (!ok) return -1;
    }
    return 0;
}

// Returns 0 without a header or order line, or when the release fails. It returns 1 on success and
// also when no commitment file was opened, as there is nothing to post.
int PoReleaseCommitmentOnReceipt(const char *receipt_ref, const PoheadRec *header, const PodetRec *order_line,
                                 const PodetcRec *link, int decimals, const PoVatRates *rates)
{
    if (!header || !order_line) return 0;
    char app[APPCTX_SIZE];
    // Paired with restapp at the end; a return added in between would leave the application
    // context changed.
    saveapp(app);
    setapp("po", "commitment_posting", 0);
    Release r{*order_line, link, {}, {}, receipt_ref ? receipt_ref : "", "", decimals, 0, -1, -1};
    CommitDocumentOfOrder(header, &r.header);
    r.line.kind = 'O';
    std::snprintf(r.line.document, sizeof r.line.document, "%.10s%.4s", order_line->order_no, order_line->line_no);
    fieldtext::copy(r.line.description, order_line->desc_2);
    // Turns the digit character into its number, '3' into 3.
    r.line.rate_decimals = order_line->unit_qty_decimals[0] - '0';
    char period[8] = "";
    PrPostingPeriod(LoadPoReqKeys(), period);
    // PoCommitmentPeriod takes a writable header, so it gets a copy. The posting period is set
    // first and stands unless that call replaces it.
    PoheadRec order = *header;
    PoCommitmentPeriod('O', &order, nullptr, period);
    r.period = period;
    r.base_decimals = CurrDecimals(fieldtext::trimmed(LoadPoReqKeys()->base_currency).c_str());
    int gross = -1;
    PoOpenCommitmentFiles(&r.header, &r.c_handle, &r.vl_handle, &gross);
    bool ok = true;
    if (r.c_handle >= 0)
        ok = RunWholeOrWait([&] { return release_on_receipt(r, rates); }, WaitAfterHeldRow);
    PoCloseCommitmentFiles(r.c_handle, r.vl_handle, gross);
    restapp(app);
    return ok ? 1 : 0;
}

}  // extern "C"
