// Raising the commitments of a requisition or order line: one 'C' entry per
// nominal-code split in every history in use (and the vote ledger's copy),
// and the project commitment of a split that carries a project, with the
// project's summaries; the whole line in one transaction.
#include <algorithm>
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
#include "filex.h"
#include "general.h"
#include "korel.h"
#include "linkedlist.h"
#include "nlcohis.h"
#include "pblinks.h"
#include "poline.h"
#include "ponlcom.h"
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

// The project tables are written through the slot their keys are numbered in.
constexpr int kSplitSlot = 2, kProjectSlot = 2;

using Split = SplitRow;

std::string split_key(char entry_kind, const CommitDocument &header, const CommitLine &line, int order_line_no)
{
    if (entry_kind == 'O' && header.kind == 'R')   // an order line being raised from the requisition
        return printed("O%-22.22s", printed("%-10.10s%4d", header.order_no, order_line_no).c_str());
    return printed("%c%-22.22s", entry_kind == 'R' ? 'R' : 'O', line.document);
}

// The buffer holds the current posting period before PoCommitmentPeriod is given it, so that call
// starts from a filled value and not from an empty one.
std::string entry_period(char entry_kind, const CommitDocument &header)
{
    char period[8] = "";
    PrPostingPeriod(LoadPoReqKeys(), period);
    if (header.kind == 'O') {
        // Only the order number is filled in this record; its other fields stay zero.
        PoheadRec order{};
        fieldtext::copy(order.order_no, header.number);
        PoCommitmentPeriod('O', &order, nullptr, period);
    } else {
        PoCommitmentPeriod(entry_kind == 'R' ? 'R' : 'O', nullptr, const_cast<char *>(header.number), period);
    }
    return period;
}

// The conversion of the entry's currency into the nominal base currency,
// under dual currencies only.
CurrConversion *prepared_conversion(const NlcohisRec &entry)
{
    // A null result means that no conversion applies, either because dual currencies are off or
    // because CurrPrepare failed. Callers carry on with null, so a failed preparation does not
    // stop the entry from being written.
    if (!IsDa0659Installed()) return nullptr;
    const PoReqKeys *keys = LoadPoReqKeys();
    // An entry without a currency of its own is taken to be in the BASECURR system currency.
    const std::string source = fieldtext::blank(entry.currency) ? fieldtext::trimmed(GetSysKey("BASECURR", "00"))
                                                                 : fieldtext::trimmed(entry.currency);
    const std::string year = printed("%d", keys->po_year), period = printed("%d", keys->po_period);
    if (CurrPrepare(fieldtext::trimmed(keys->base_currency).c_str(), source.c_str(),
                    fieldtext::trimmed(GetSysKey("PLCURRTYPE", "00")).c_str(), year.c_str(), period.c_str(),
                    Getsysdate(), nullptr, 0, 0) != 0)
        return nullptr;
    return CurrSharedConversion();
}

// What stays the same for every split of one line. The header and line are references and the
// links are plain pointers, so the struct must not outlive the call that supplied them.
struct LineWrite {
    char entry_kind;
    const CommitDocument &header;
    const CommitLine &line;
    const char *requisition_link;
    std::string period;
    int decimals;
    int releasing;
    LinkedList *project_list;
};

// The vote ledger's copy: the same entry under the mapped nominal code.
bool write_vote_ledger_copy(const LineWrite &w, NlcohisRec entry, int vl_handle, const NlcohisX &extension)
{
    // The first 16 characters of the main key are the nominal code and the next 27 are kept as
    // they are, so the copy differs from its source in the code alone. The entry came in by value,
    // which leaves the caller's key unmapped.
    const std::string code = printed("%-16.16s", MainKey(entry));
    const std::string key = printed("%-16.16s%-27.27s", VlMapCode(code.c_str()), MainKey(entry) + 16);
    std::snprintf(MainKey(entry), NLCOHIS_KEY_LEN + 1, "%s", key.c_str());
    // The alternate keys are built again after the main key has changed, because the entry still
    // carries those made for the unmapped code.
    NlcohisBuildAltKeys(w.entry_kind, &w.line, w.requisition_link, &entry, &entry, "C");
    return WriteEntry(vl_handle, entry, extension);
}

// Fills, keys and writes one split's entry in one history, then its vote ledger copy. The steps
// depend on each other: the conversion is chosen by the currency in the entry, the amounts need
// the conversion, and the alternate keys are built once the main key is in place. On failure it
// returns false and leaves the caller's written record untouched.
bool write_history_entry(const LineWrite &w, const Split &s, const char *flavour, int handle, int vl_handle,
                         double released, NlcohisRec &written)
{
    NlcohisRec e{};
    NlcohisSetEntryFields(1, &w.header, &w.line, &e, w.period.c_str(), &e, flavour);
    // This must follow the field setting: on the zeroed entry the currency would still be blank
    // and the BASECURR currency would be chosen instead.
    CurrConversion *conversion = prepared_conversion(e);
    NlcohisSetAmounts(&s.row, &e, w.decimals, &s.extension, conversion, &e, flavour, released, w.releasing);
    std::snprintf(MainKey(e), NLCOHIS_KEY_LEN + 1, "%s", NlcohisNextKey(w.entry_kind, handle, s.row.post_code, &s.row));
    NlcohisBuildAltKeys(w.entry_kind, &w.line, w.requisition_link, &e, &e, flavour);
    const NlcohisX extension = ExtensionOf(conversion);
    if (!WriteEntry(handle, e, extension)) return false;
    // Gross entries have no vote ledger copy, and a negative handle means that there is no vote
    // ledger to write to.
    if (flavour[0] != 'G' && vl_handle >= 0 && !write_vote_ledger_copy(w, e, vl_handle, extension)) return false;
    written = e;
    return true;
}

// The project period: the requisition's own commitment period where it names one.
std::string project_period_key(const LineWrite &w)
{
    // Each buffer takes two characters and the terminator; year "24" and period "05" are joined to
    // "2405" before the key is made.
    char year[3] = "", period[3] = "";
    if (IsDa0585Installed() && w.header.kind == 'R' && RequisitionCommitmentPeriod(w.header.number, year, period))
        return YearPeriodKey(printed("%s%s", year, period).c_str());
    return YearPeriodKey(w.period.c_str());
}

// Writes the project side of one split, gross or current, and then tells the costing. The key
// parts are handed back through written, for the release adjustments that follow in
// PoWriteLineCommitments.
bool write_project_commitment(const LineWrite &w, const Split &s, const PonlextRec &project, bool gross,
                              double released, PrCommitmentParts &written)
{
    const int table = gross ? TABLE_PRCOG : TABLE_PRCO;
    const std::string period_key = project_period_key(w);
    const std::string document = SplitDocumentOf(s.row);
    PrcoEntry p{};
    PrBuildCommitmentKey(table, w.entry_kind, project.project, project.exprev, period_key.c_str(), document.c_str(),
                         &p);
    // A requisition's own commitment is cross-referenced to itself, an order's to the requisition
    // it came from, if there is one.
    const char *requisition = w.entry_kind == 'R' ? w.line.document : w.requisition_link;
    PrBuildCommitmentAltKeys(&p, requisition);
    if (gross) {
        PrcogSetEntryFields(1, &w.header, &w.line, &s.row, &p, w.period.c_str());
        PrcoSetAmounts(&s.row, &p, w.decimals, nullptr, released, w.releasing);
    } else {
        PrSetCommitmentFields(1, &w.header, &w.line, &s.row, &p, w.period.c_str());
        PrSetCommitmentAmounts(&s.row, &s.extension, &p, w.decimals, nullptr, released, w.releasing);
        // An unchanged commitment of a line written again keeps its period.
        PrcoEntry listed;
        // Both calls answer -1 for a match. The comparison runs only after a successful find,
        // since listed is not filled before that.
        if (PrListFindCommitment(w.project_list, &p, &listed) == -1 && PrCommitmentsEqual(&p, &listed) == -1)
            PrCopyCommitmentKeys(&p, &listed);
    }
    SelectExtensions(table, -1);
    if (!FileWriteRow(table, kProjectSlot, p.row)) return false;
    PrCommitmentParts parts;
    // The parts are taken from the key as written, after a listed commitment may have replaced it,
    // so the costing is posted to the same period as the row.
    PrCommitmentSplitKey(&p, &parts);
    PrcoCopyKeyParts(&written, &parts);
    if (PrPostCommitment(parts.project, parts.expense, parts.period, PR_COMMIT_OUTSTANDING, p.row.basevalue,
                         gross ? -1 : 0) < 0)
        return false;
    if (!gross && IsDa0552Installed() && !w.releasing) PbAddOrderActual(document.c_str(), p.row.basevalue);
    return true;
}

}  // namespace

extern "C" {

// Returns 1 only when the split's extension row names both a project and an expense code. A row
// that cannot be read gives 0, so the split is then treated as having no project. The record is
// cleared first and is therefore zeroed if no row is found.
int PoSplitHasProject(const PonlcodeRec *split, PonlextRec *project)
{
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%.29s", split->nl_key);
    std::memset(project, 0, sizeof *project);
    if (!FileReadRow(TABLE_PONLEXT, 1, 'D', 1, key, 0, *project)) return 0;
    return fieldtext::blank(project->project) || fieldtext::blank(project->exprev) ? 0 : 1;
}

// Writes the entries of each split in the histories whose handles are not negative, and returns 0
// or -1. It opens no transaction: after a failure the splits already written are still there, so
// the caller has to run it inside one, as PoCommitOrderLine does. With a null header or line there
// is nothing to do and the answer is 0.
int PoWriteLineCommitments(char entry_kind, const CommitDocument *header, const CommitLine *line,
                           const PodetRec *order_line, int order_line_no, const char *requisition_link, int c_handle,
                           int vl_handle, int g_handle, int releasing, char *last_key, LinkedList *project_list,
                           char *reference)
{
    if (!header || !line) return 0;
    LineWrite w{entry_kind, *header, *line, requisition_link, entry_period(entry_kind, *header), BaseDecimals(),
                releasing, project_list};
    const bool extended = IsDa0585Installed() != 0;
    // What receipts and invoices already released, shared over the splits by their amounts.
    double total = 1, released_c = 0, released_g = 0;
    if (releasing && entry_kind == 'O' && order_line) {
        const PoLineFigures f = PoLineFiguresOf(order_line);
        const int d = w.decimals;
        total = voskround(f.ordered * f.unit_price, d);
        // A line of no value would divide by zero below; with 1 the ratio becomes the split's own
        // value.
        if (total == 0) total = 1;
        // Valued by quantity, the current history releases the larger of received and invoiced: 4
        // received and 6 invoiced at 5.00 release 30.00. The gross history counts the invoiced
        // quantity alone.
        if (f.valuation == 'Y') {
            released_c = voskround(std::max(f.received, f.invoiced_qty) * f.unit_price, d);
            released_g = f.invoiced_qty > 0 ? voskround(f.invoiced_qty * f.unit_price, d) : 0;
        } else {
            released_c = f.invoiced_qty < f.received ? voskround(f.received * f.unit_price, d)
                                                     : PoLineInvoicedValue(order_line, d);
            released_g = PoLineInvoicedValue(order_line, d);
        }
    }
    // With some quantity received or present on the line, the release is recorded by adjustment
    // entries; otherwise only the outstanding amounts are restored.
    const bool adjusting = releasing && order_line && (order_line->qty_received != 0 || order_line->quantity != 0);
    double remaining_c = released_c, remaining_g = released_g;
    char c_key[NLCOHIS_KEY_LEN + 1] = "", g_key[NLCOHIS_KEY_LEN + 1] = "";
    PrCommitmentParts c_parts{}, g_parts{};
    for (const Split &s : SplitsOf(split_key(entry_kind, *header, *line, order_line_no), kSplitSlot)) {
        const double ratio = s.row.value / total;
        // Each share is rounded by itself, so the shares need not add up to the total. A release
        // of 10.00 over three equal splits gives 3.33 each and leaves 0.01 in the remaining
        // figure.
        const double split_c = voskround(ratio * released_c, w.decimals), split_g = voskround(ratio * released_g, w.decimals);
        NlcohisRec written{};
        // Cleared for each split, so that one without a project does not pass on the project of
        // the split before it.
        c_parts = g_parts = PrCommitmentParts{};
        if (c_handle >= 0) {
            if (!write_history_entry(w, s, "C", c_handle, vl_handle, split_c, written)) return -1;
            std::snprintf(c_key, sizeof c_key, "%s", MainKey(written));
        }
        if (extended && g_handle >= 0) {
            if (!write_history_entry(w, s, "G", g_handle, -1, split_g, written)) return -1;
            std::snprintf(g_key, sizeof g_key, "%s", MainKey(written));
        }
        // The caller's buffer must hold NLCOHIS_KEY_LEN + 1 characters. It ends up with the last
        // split's key, from the current history if that is open and otherwise from the gross one.
        if (releasing && last_key) std::snprintf(last_key, NLCOHIS_KEY_LEN + 1, "%s", c_handle >= 0 ? c_key : g_key);
        PonlextRec project;
        if (IsSysKeyYes("PR_INSTAL", "00") && PoSplitHasProject(&s.row, &project)) {
            if (c_handle >= 0 && !write_project_commitment(w, s, project, false, split_c, c_parts)) return -1;
            if (extended && g_handle >= 0 && !write_project_commitment(w, s, project, true, split_g, g_parts))
                return -1;
        }
        // A plain raising ends here for the split; what follows deals only with amounts already
        // released.
        if (!releasing) continue;
        if (adjusting) {
            if (PoWriteLineAdjustments(split_c, split_g, header, order_line, c_key, g_key, &c_parts, &g_parts,
                                       reference) < 0)
                return -1;
        } else if (PoRestoreOutstanding(split_c, split_g, nullptr, w.decimals, c_key, g_key, &c_parts, &g_parts) < 0) {
            // No entry records this split's release: its outstanding keeps what it raised.
            return -1;
        }
        remaining_c -= split_c;
        remaining_g -= split_g;
    }
    // What the splits' rounded shares left over goes to the last entries.
    if (releasing && (remaining_c > 0 || remaining_g != 0))
        return PoRestoreOutstanding(remaining_c, remaining_g, nullptr, w.decimals, c_key, g_key, &c_parts, &g_parts);
    return 0;
}

// Raises one order line in a transaction of its own. The files are opened before it and closed
// after it, so a repeated attempt uses the same handles. The line number is passed as 0 because
// split_key reads it only under a requisition header.
int PoCommitOrderLine(const CommitDocument *order_header, const CommitLine *order_line, const PodetRec *line_record,
                      const char *requisition_link, int releasing, LinkedList *project_list, char *reference)
{
    int c = -1, vl = -1, g = -1;
    PoOpenCommitmentFiles(order_header, &c, &vl, &g);
    char last_key[NLCOHIS_KEY_LEN + 1] = "";
    const bool ok = RunWholeOrWait(
        [&] {
            return PoWriteLineCommitments('O', order_header, order_line, line_record, 0, requisition_link, c, vl, g,
                                          releasing, last_key, project_list, reference) == 0;
        },
        WaitAfterHeldRow);
    PoCloseCommitmentFiles(c, vl, g);
    return ok ? 0 : -1;
}

}  // extern "C"

namespace {

// Every commitment of a requisition ('R': its own) or an order ('O') in each
// history in use, the vote ledger's copy and its projects; the gross
// history's journal entries of an order are detached, not erased.
bool delete_document(char kind, const std::string &number)
{
    // Without the extended mode the current history is cleared whatever the NLCOMMCURR key says;
    // with it, each history is cleared only if its own key is on.
    const bool extended = IsDa0585Installed() != 0;
    if (extended && IsSysKeyYes("NLCOMMGRS", "00")) {
        const int gross = FileHandle(TABLE_NLCOHISG, 2);
        if (NlcohisDeleteDocument(kind, number.c_str(), gross, "G") < 0) return false;
        if (kind == 'O' && DetachJournalEntries(gross, number.c_str()) < 0) return false;
    }
    if (!extended || IsSysKeyYes("NLCOMMCURR", "00")) {
        if (NlcohisDeleteDocument(kind, number.c_str(), FileHandle(TABLE_NLCOHIS, 2), "C") < 0) return false;
        const int vote_ledger = OpenVoteLedgerHistory();
        if (vote_ledger >= 0) {
            const int result = NlcohisDeleteDocument(kind, number.c_str(), vote_ledger, "");
            // Closed before the result is tested, so that a failed delete does not leave the
            // handle open.
            CloseVoteLedgerHistory(vote_ledger);
            if (result < 0) return false;
        }
    }
    return !IsSysKeyYes("PR_INSTAL", "00") || PrDeleteDocumentCommitments(number.c_str()) == 0;
}

int delete_whole(char kind, const char *number)
{
    // The number is cut or padded to the ten characters of the document key; a null number becomes
    // ten blanks.
    const std::string document = printed("%-10.10s", number ? number : "");
    return RunWholeOrWait([&] { return delete_document(kind, document); }, WaitAfterHeldRow) ? 0 : -1;
}

}  // namespace

extern "C" {

int PoDeleteAllOrderCommitments(const PoheadRec *order_header)
{
    return order_header ? delete_whole('O', order_header->order_no) : 0;
}

int PoDeleteRequisitionCommitments(const char *requisition_no) { return delete_whole('R', requisition_no); }

}  // extern "C"
