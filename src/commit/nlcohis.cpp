// The commitment history: sequence numbers of a split's entries, the
// outstanding amount of its raising entry from the releases, and the
// deletion of a document's entries.
#include "nlcohis.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "commitrows.h"
#include "currency.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "korel.h"
#include "nlrecs.h"
#include "predicates.h"
#include "prcommit.h"
#include "scopes.h"
#include "syskeys.h"
#include "tables.h"

namespace {

using fieldtext::printed;
using namespace commitrows;

// Walks the commitment entries through an index: HistoryFind places the handle on a padded prefix,
// 'N' reads step on, and the walk ends when the indexed text leaves the prefix. The two recompute
// functions total a split's entries, then lock its raising entry (type 'C') and store the
// outstanding there. Deleting, moving and looking up work by document or line. Recomputing asks
// for slot 4, the order and requisition functions for slot 2.
constexpr int kRecomputeSlot = 4;

// Sums of one split's entries by kind, in document and base currency.
struct KindTotals {
    double c = 0, g = 0, a = 0, j = 0;
    double base_c = 0, base_g = 0, base_a = 0, base_j = 0;
    void add(const NlcohisRec &e)
    {
        switch (e.commit_type[0]) {
        case 'C': c += e.amount, base_c += e.base_amount; break;
        case 'G': g += e.amount, base_g += e.base_amount; break;
        case 'A': a += e.amount, base_a += e.base_amount; break;
        case 'J': j += e.amount, base_j += e.base_amount; break;
        default: break;
        }
    }
};

// Releases are negative: a line both received and invoiced is released
// once, by the release that went further (for a negative commitment, the
// one that went less far).
double counted_release(double c, double g, double a) { return c >= 0 ? std::min(g, a) : std::max(g, a); }

// An outstanding never crosses to the other side of what was raised.
void zero_against_sign(double c, double &outstanding, double &base)
{
    // With 100 raised and releases of -120 the outstanding is -20, so both figures become 0. One
    // figure on the wrong side clears both; a raised total of 0 changes nothing.
    if ((c > 0 && (outstanding < 0 || base < 0)) || (c < 0 && (outstanding > 0 || base > 0))) outstanding = base = 0;
}

// Nor does it exceed the amount raised.
void bound_by_amount(const NlcohisRec &entry, double &outstanding, double &base)
{
    // The document figure alone decides: 130 outstanding on an entry of 100 goes back to 100 and
    // takes the entry's base amount along. For negative entries the test turns round.
    const bool beyond = entry.amount >= 0 ? outstanding > entry.amount : outstanding < entry.amount;
    if (!beyond) return;
    outstanding = entry.amount;
    base = entry.base_amount;
}

bool erase_entries_of(int handle, int index, const std::string &document, char kind, bool keep_journal)
{
    const size_t width = document.size();
    for (;;) {
        char key[FILE_KEY_LEN + 1];
        std::snprintf(key, sizeof key, "%s", document.c_str());
        // Every pass starts at the document's first entry again, so the walk does not depend on
        // where the locked read and the deletion left the handle.
        HistoryFind(handle, index, key);
        NlcohisRec entry;
        bool erased = false;
        while (HistoryRead(handle, 'N', index, key, 0, &entry, nullptr)) {
            const char *indexed = IndexedText(entry, index);
            if (std::strncmp(indexed, document.c_str(), width) != 0) break;
            if (kind == 'R' && entry.source[0] != '1') continue;   // an order raised from it
            if (keep_journal && entry.commit_type[0] == 'J') continue;
            // If the entry cannot be locked, false goes back with the entries of earlier passes
            // already erased; undoing those is up to the caller.
            if (ReadEntryLocked(handle, &entry, nullptr) < 0) return false;
            if (!EraseEntry(handle)) return false;
            erased = true;
            break;   // the scan starts again from the document
        }
        if (!erased) return true;
    }
}

}  // namespace

extern "C" {

const char *NlcohisNextKey(char document_kind, int handle, const char *nominal_code, const PonlcodeRec *split)
{
    // One buffer serves every call, so a caller that needs two keys must copy the first before
    // asking for the second.
    static char key[NLCOHIS_KEY_LEN + 1];
    // Split line and sequence are right-justified numbers in their parts.
    const char kind[2] = {document_kind == 'R' ? '1' : '2', '\0'};
    const std::string document = SplitDocumentOf(*split);
    const std::string line = printed("%6d", SplitLineOf(*split));
    NlcohisRecKey1(key, nominal_code, kind, document.c_str(), line.c_str(), "");
    // The key with an empty sequence is cut just before the sequence part, which leaves the prefix
    // the split's entries share; sizeof counts the terminator, hence the 1 taken off.
    const std::string prefix(key, NLCOHIS_M_KEY1_LEN - (sizeof NlcohisRec::sequence - 1));
    const int sequence = NextSequence(handle, prefix);
    return NlcohisRecKey1(key, nominal_code, kind, document.c_str(), line.c_str(), printed("%6d", sequence).c_str());
}

// Returns 1 only after the raising entry was rewritten. On 0 the two result variables are
// untouched, so the caller must not take them for fresh figures.
int NlcohisRecomputeOutstanding(const char *prefix, int stop_if_closed, int decimals, int by_main_key,
                                double *outstanding, double *base_outstanding)
{
    const int handle = FileHandle(TABLE_NLCOHIS, kRecomputeSlot);
    const int index = by_main_key ? 1 : 2;
    // Index 2 carries the split's prefix with one character less. The text is padded or cut to
    // this width, so a short prefix matches only blanks in the rest.
    const size_t width = by_main_key ? NLCOHIS_SPLIT_PREFIX_LEN : NLCOHIS_SPLIT_PREFIX_LEN - 1;
    const std::string wanted = printed("%-*.*s", (int)width, (int)width, prefix ? prefix : "");
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%s", wanted.c_str());
    HistoryFind(handle, index, key);
    KindTotals totals;
    NlcohisRec entry, raised;
    bool have_raised = false;
    while (HistoryRead(handle, 'N', index, key, 0, &entry, nullptr) &&
           std::strncmp(IndexedText(entry, index), wanted.c_str(), width) == 0) {
        if (entry.commit_type[0] == 'C') {
            if (stop_if_closed && entry.closed[0] == 'y') return 0;
            // Where a split has several 'C' entries, the last one read receives the outstanding,
            // while the totals take in all of them.
            raised = entry;
            have_raised = true;
        }
        totals.add(entry);
    }
    // Raised 100, received -60 and invoiced -40 gives 100 + min(-60, -40) = 40, not 0: the smaller
    // release is taken as covered by the larger.
    double value = voskround(totals.c + totals.j + counted_release(totals.c, totals.g, totals.a), decimals);
    // The sign of the document total picks min or max here too, but the base sums are compared
    // among themselves, so the other release may win.
    double base = voskround(totals.base_c + totals.base_j + counted_release(totals.c, totals.base_g, totals.base_a),
                            CurrDecimals(" "));
    zero_against_sign(totals.c, value, base);
    if (!have_raised) return 0;
    NlcohisRec current = raised;
    if (ReadEntryLocked(handle, &current, nullptr) < 0) {
        // A LOCKED status is left for the caller to see; after other failures it is cleared, and 0
        // is the only sign that nothing was stored.
        if (*Geterrcode() != LOCKED) Seterrcode(NOERROR);
        return 0;
    }
    bound_by_amount(current, value, base);
    current.outstanding = value;
    current.base_outstanding = base;
    // An amount still outstanding reopens the entry; a zero leaves the flag as it was, so nothing
    // is closed here.
    if (value != 0) fieldtext::copy(current.closed, "n");
    const bool ok = RewriteEntry(handle, current);
    {
        KeepStatus keep;
        dbi_unlock(handle, 0);
    }
    if (!ok) return 0;
    if (outstanding) *outstanding = value;
    if (base_outstanding) *base_outstanding = base;
    return 1;
}

// Unlike NlcohisRecomputeOutstanding this takes a plain sum: entries of 100, -60 and -40 leave 0
// here, where that function keeps 40 for a receipt and an invoice.
int NlcohisgRecomputeOutstanding(const CommitGroup *group, int stop_if_closed)
{
    if (!group) return 0;
    const int handle = FileHandle(TABLE_NLCOHISG, kRecomputeSlot);
    const std::string wanted = printed("%-37.37s", group->prefix);
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%s", wanted.c_str());
    HistoryFind(handle, 1, key);
    double sum = 0, base_sum = 0, raised_total = 0;
    NlcohisRec entry, raised;
    bool have_raised = false;
    // Every gross entry counts: reductions and closings as well as releases.
    while (HistoryRead(handle, 'N', 1, key, 0, &entry, nullptr) &&
           std::strncmp(MainKey(entry), wanted.c_str(), NLCOHIS_SPLIT_PREFIX_LEN) == 0) {
        if (entry.commit_type[0] == 'C') {
            if (stop_if_closed && entry.closed[0] == 'y') return 0;
            raised = entry;
            have_raised = true;
            raised_total += entry.amount;
        }
        sum += entry.amount;
        base_sum += entry.base_amount;
    }
    if (!have_raised) return 0;
    double value = voskround(sum, group->decimals), base = voskround(base_sum, CurrDecimals(" "));
    zero_against_sign(raised_total, value, base);
    NlcohisRec current = raised;
    NlcohisX extension;
    if (ReadEntryLocked(handle, &current, &extension) < 0) return 0;
    bound_by_amount(current, value, base);
    current.outstanding = value;
    current.base_outstanding = base;
    if (value != 0) fieldtext::copy(current.closed, "n");
    const bool ok = RewriteEntry(handle, current, &extension);
    KeepStatus keep;
    dbi_unlock(handle, 0);
    return ok ? 1 : 0;
}

// Stores the figures as given, without rounding, sign test or cap, and leaves the closed flag
// alone. The other fields come from the row read under lock.
int NlcohisSetOutstanding(const NlcohisRec *record, double outstanding, double base_outstanding)
{
    const int handle = FileHandle(TABLE_NLCOHIS, kRecomputeSlot);
    NlcohisRec current = *record;
    if (ReadEntryLocked(handle, &current, nullptr) < 0) return 0;
    current.outstanding = outstanding;
    current.base_outstanding = base_outstanding;
    const bool ok = RewriteEntry(handle, current);
    KeepStatus keep;
    dbi_unlock(handle, 0);
    return ok ? 1 : 0;
}

int NlcohisDeleteDocument(char kind, const char *document, int handle, const char *flavour)
{
    if (handle < 0) return 0;
    std::string number = document ? document : "";
    // Up to 10 characters name a document; more name one line, 10 for the document and 4 for the
    // line. Padding keeps "PO12" from also matching "PO123".
    const bool one_line = number.size() > 10;
    number = printed(one_line ? "%-14.14s" : "%-10.10s", number.c_str());
    const int index = kind == 'R' ? 4 : 2;
    const bool keep_journal = flavour && flavour[0] == 'G';
    return erase_entries_of(handle, index, number, kind, keep_journal) ? 0 : -1;
}

int PoDeleteOrderCommitments(const PoheadRec *header, const char *order_line_key, LinkedList *project_list)
{
    (void)header;
    const std::string line = printed("%-14.14s", order_line_key ? order_line_key : "");
    const bool extended = IsDa0585Installed() != 0;
    // Without the extension the current history is cleared whatever the key says; with it,
    // NLCOMMCURR and NLCOMMGRS each decide for their own history, and both may apply.
    if (!extended || IsSysKeyYes("NLCOMMCURR", "00")) {
        if (NlcohisDeleteDocument('O', line.c_str(), FileHandle(TABLE_NLCOHIS, 2), "") < 0) return -1;
        const int vote_ledger = OpenVoteLedgerHistory();
        if (vote_ledger >= 0) {
            // The result is held until the ledger is closed, so a failed deletion does not leave
            // it open.
            const int result = NlcohisDeleteDocument('O', line.c_str(), vote_ledger, "");
            CloseVoteLedgerHistory(vote_ledger);
            if (result < 0) return -1;
        }
    }
    if (extended && IsSysKeyYes("NLCOMMGRS", "00")) {
        const int gross = FileHandle(TABLE_NLCOHISG, 2);
        // The "G" flavour spares the 'J' entries; DetachJournalEntries is called for the same line
        // afterwards.
        if (NlcohisDeleteDocument('O', line.c_str(), gross, "G") < 0) return -1;
        if (DetachJournalEntries(gross, line.c_str()) < 0) return -1;
    }
    if (IsSysKeyYes("PR_INSTAL", "00") && PrDeleteLineCommitments(line.c_str(), project_list) < 0) return -1;
    return 0;
}

int PoOrderHasCommitments(const PoheadRec *order_header)
{
    if (!order_header) return 0;
    return PoDocumentInHistory('O', order_header->order_no, FileHandle(TABLE_NLCOHIS, 2));
}

int PoRequisitionHasCommitments(const char *requisition_no)
{
    const bool extended = IsDa0585Installed() != 0;
    if ((!extended || IsSysKeyYes("NLCOMMCURR", "00")) &&
        PoDocumentInHistory('R', requisition_no, FileHandle(TABLE_NLCOHIS, 2)))
        return 1;
    if (extended && IsSysKeyYes("NLCOMMGRS", "00") &&
        PoDocumentInGrossHistory('R', requisition_no, FileHandle(TABLE_NLCOHISG, 2)))
        return 1;
    return 0;
}

int NlcohisMoveDocument(char kind, const char *document, int to_handle, int from_handle)
{
    const std::string number = printed("%-10.10s", document ? document : "");
    const int index = kind == 'R' ? 4 : 2;
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%s", number.c_str());
    HistoryFind(from_handle, index, key);
    NlcohisRec entry;
    NlcohisX extension;
    while (HistoryRead(from_handle, 'N', index, key, 0, &entry, &extension) &&
           std::strncmp(IndexedText(entry, index), number.c_str(), 10) == 0) {
        if (kind == 'R' && entry.source[0] != '1') continue;
        // All entries are copied before the first is deleted. A failed write therefore leaves the
        // source whole, though copies already written stay in the target unless the caller undoes
        // them.
        if (!WriteEntry(to_handle, entry, extension)) return -1;
    }
    return NlcohisDeleteDocument(kind, number.c_str(), from_handle, "");
}

int PoHasInvoiceRelease(const char *invoice_line)
{
    const std::string text = invoice_line ? invoice_line : "";
    // The argument is a fixed layout: the invoice number at offset 8 for 10 characters, the order
    // line at 24 for 14. Text too short for a field yields blanks.
    auto field = [&](size_t at, size_t width) { return text.size() > at ? text.substr(at, width) : std::string(); };
    const std::string invoice = printed("%-10.10s", field(8, 10).c_str());
    const std::string line = printed("%-14.14s", field(24, 14).c_str());
    const int handle = FileHandle(TABLE_NLCOHIS, 2);
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%s", line.c_str());
    HistoryFind(handle, 2, key);
    NlcohisRec entry;
    while (HistoryRead(handle, 'N', 2, key, 0, &entry, nullptr) &&
           std::strncmp(IndexedText(entry, 2), line.c_str(), 14) == 0)
        if (entry.commit_type[0] == 'A' && fieldtext::same_padded(entry.doc_reference, invoice.c_str(), 10))
            return -1;
    return 0;
}

}  // extern "C"
