// An order line's commitment released by a goods receipt or an invoice, from
// the line's own figures: every split's first entry takes its share of the
// line's new outstanding, a release entry takes its share of the movement
// (the last split what rounding left of both), the vote-ledger copy, the
// project commitments, costing and budget link following. One order line is
// posted whole or not at all; a held row is waited for outside the
// transaction, and a missing commitment is shown once the work is over.
#include <cmath>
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
#include "filex.h"
#include "general.h"
#include "keyformats.h"
#include "korel.h"
#include "nlcohis.h"
#include "pblinks.h"
#include "poline.h"
#include "ponlcom.h"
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

constexpr int kSplitSlot = 3, kProjectSlot = 2;

// First entries found missing while a transaction was open, shown after it.
std::vector<std::pair<NlcohisRec, bool>> g_missing;

// Does nothing while a transaction is open, so the list survives until the outermost caller gets
// here with its work finished. The list is emptied once shown, and an entry is not shown again.
void show_missing_entries()
{
    if (dbi_in_transaction() != 0) return;
    for (const auto &[entry, gross] : g_missing) NlcohisShowMissing(&entry, gross ? 1 : 0);
    g_missing.clear();
}

bool current_history_in_use() { return !IsDa0585Installed() || IsSysKeyYes("NLCOMMCURR", "00"); }
// Without DA0585 there is no interim mode; with it, every POPLPOST setting other than DIRECT
// selects it.
bool interim_mode() { return IsDa0585Installed() && fieldtext::trimmed(GetSysKey("POPLPOST", "00")) != "DIRECT"; }

// What the posting of one order line is given.
struct Posting {
    // The members down to reference are given by position in the braces of invoice_posting and
    // PoPostReceiptCommitment, so their order matters; fill_posting and run_posting supply the
    // rest. The line is held by reference and must outlive the posting. A receipt has no invoice
    // pointers, and an invoice has no previous line.
    bool invoice, gross;
    const PodetRec &line;
    const PodetRec *previous;
    const PodetcRec *link;
    const CommitInvoice *invoice_header;
    const PoinvdRec *invoice_line;
    const PoVatRates *rates;
    int decimals;
    std::string reference;
    CommitDocument header;
    CommitLine cline;
    std::string line_key, requisition, period, period_key;
    int base_decimals = 2;
    bool interim = false;
    // One posting works on one history, so this is either the current or the gross handle. The
    // vote ledger handle stays negative where no copy is kept.
    int handle = -1, vl_handle = -1;
    char source[7] = "";
};

// What the walk over the splits carries from one split to the next.
struct Walk {
    // The movement is normally negative, since a receipt or an invoice lowers the commitment. The
    // total divides each split's value to give its ratio and so is never left at zero.
    double movement = 0, total = 1;      // D and T
    double out = 0, out_left = 0;        // the line's new outstanding, and what the splits left of it
    double movement_left = 0;
    // selected says that a new outstanding was set for the line. While it is false, the first
    // entries keep their amounts and no project side is posted.
    bool selected = false, first_split = true, processed = false, missing = false;
    bool remainder_off = false;          // a reduction kept a first entry: no outstanding remainder
    int closed_indicator = 0;
    // The last split posted.
    PonlcodeRec split{};
    std::string release_key;
    bool has_conversion = false;
    CurrConversion conversion{};
    bool on_project = false;
    PrCommitmentParts parts{};
    std::string twin_key;
};

// The factor that adds VAT which cannot be reclaimed: a rate of 20 with 50 per cent
// non-recoverable gives 1.1. Without rates, or with the option off, it is 1 and the amounts are
// left alone.
double vat_uplift(const Posting &p)
{
    if (!p.rates || !IsDa0361WithDa0370()) return 1;
    return 1 + p.rates->rate / 100 * (p.rates->non_recoverable / 100);
}

// The signed amount by which this posting changes the commitment, negative for goods or invoice
// value coming in. A correction that lowers the quantity therefore gives a positive movement.
double movement_of(const Posting &p)
{
    if (!p.invoice) {
        // Only what was added since the previous state of the line counts; with no previous line
        // the whole quantity does.
        const double before = p.previous ? p.previous->qty_3 : 0;
        // A quantity going from 4 to 10 at 2.50 gives -15.00, and with an uplift of 1.1 it becomes
        // -16.50. Rounding is done before the uplift and again after it.
        double d = -voskround((p.line.qty_3 - before) * PoCommitmentUnitPrice(&p.line, p.link), p.decimals);
        if (vat_uplift(p) != 1) d = voskround(vat_uplift(p) * d, p.decimals);
        return d;
    }
    const PoinvdRec &i = *p.invoice_line;
    // A 'Y' flag values the invoice line as quantity times price; otherwise its stated value is
    // used.
    double value = i.value_flag[0] == 'Y' ? voskround(i.quantity * i.price, p.decimals) : voskround(i.value, p.decimals);
    if (vat_uplift(p) != 1) value = voskround(vat_uplift(p) * value, p.decimals);
    return -value;
}

double line_value(const Posting &p)
{
    const PoLineFigures f = PoLineFiguresOf(&p.line);
    const double t = voskround(f.ordered * f.unit_price, p.decimals);
    // The value is a divisor in post_split, so a line worth nothing counts as 1.
    return t == 0 ? 1 : t;
}

// Builds the 43-character key of a split's first entry: 16 of nominal code, the kind digit, 14 of
// order line, 6 of split line and 6 of sequence, which is 1. Its first 37 characters identify the
// split without the sequence.
std::string first_key(const Posting &p, const PonlcodeRec &split, char kind_digit = '2')
{
    return printed("%-16.16s%c%-14.14s%6d%6d", split.post_code, kind_digit, p.line_key.c_str(), SplitLineOf(split), 1);
}

// The line's new outstanding, asked on the first split, and whether it is set.
void select_outstanding(const Posting &p, const NlcohisRec &first, Walk &w)
{
    double out = 0;
    // An invoice is judged by the entry's amount and outstanding, a receipt by the outstanding and
    // the previous line. Only an answer of 1 counts as selected.
    const int selected =
        p.invoice ? PoInvoiceOutstanding(first.amount, first.outstanding, &out, p.invoice_line, &p.line, p.link,
                                         p.decimals, p.rates, p.gross ? "G" : "C", 0)
                  : PoReceiptOutstanding(first.outstanding, &out, &p.line, p.link, p.previous, p.decimals, p.rates);
    if (p.gross && IsDa0585Installed() && out != 0) {
        // The companion entry (kind 4) of the first entry counts as well, never across zero.
        char key[FILE_KEY_LEN + 1];
        // The companion's key is the same except for its 17th character, where the kind digit
        // becomes 4.
        std::snprintf(key, sizeof key, "%s", printed("%.16s4%s", MainKey(first), MainKey(first) + 17).c_str());
        NlcohisRec companion;
        if (HistoryRead(p.handle, 'D', 1, key, 0, &companion, nullptr)) {
            const double with = out + companion.amount;
            // An outstanding of 50 with a companion of -30 gives 20; with one of -70 the sum would
            // be -20, so the result is held at 0.
            out = (with < 0) != (out < 0) && with != 0 ? 0 : with;
        }
    }
    w.selected = selected == 1;
    w.out = w.out_left = out;
}

double base_of(double amount, double rate, const Walk &w, int base_decimals)
{
    return BaseValueOf(amount, rate, w.has_conversion ? &w.conversion : nullptr, base_decimals);
}

// The first entry takes its share of the new outstanding: false when a row
// could not be written.
bool set_first_outstanding(const Posting &p, Walk &w, NlcohisRec &first, const NlcohisX &x, double ratio)
{
    // Kept so that a covered reduction below can put the entry back exactly as it was read.
    const NlcohisRec before = first;
    // With a new outstanding of 90 for the line, a split worth 40 out of 100 takes 36.
    first.outstanding = voskround(ratio * w.out, p.decimals);
    first.base_outstanding = base_of(first.outstanding, first.rate, w, p.base_decimals);
    // An entry closed earlier is opened again if the invoice leaves the line neither fully
    // released nor marked complete.
    if (p.invoice && IsPoCommReoOn() && first.closed[0] == 'y' && !PoLineFullyReleased(&p.line, p.decimals) &&
        p.invoice_line->complete_flag[0] != 'y')
        fieldtext::copy(first.closed, "n");
    // Tested after the reopening above, so only an entry still closed sets the indicator.
    // PoPostInvoiceCommitment passes it on to reopen_splits.
    if (p.gross && first.closed[0] == 'y') w.closed_indicator = -1;
    // What the split's gross reduction still covers leaves its first entry as it is.
    double unused = 0;
    if (p.gross && IsDa0585Installed() &&
        NlcohisReductionCovered(printed("%.37s", MainKey(first)).c_str(), &unused,
                                voskround(ratio * w.movement, p.decimals), 0) == 0) {
        // The caller's entry is restored too, because the release entry copies its outstanding
        // from it. Clearing out_left and setting remainder_off keeps the later splits from
        // building up a remainder that would then be posted.
        first = before;
        w.out_left = 0;
        w.remainder_off = true;
        return true;
    }
    if (!RewriteEntry(p.handle, first, &x)) return false;
    if (!w.remainder_off) w.out_left -= first.outstanding;
    return p.vl_handle < 0 || NlcohisMirrorToVl(&first, p.vl_handle) == 0;
}

std::string project_period_key(const Posting &p, const PonlextRec &project)
{
    // The project commitment lies either under the order's period or under the one stored with the
    // split's project; the wrong choice would look for a key that does not exist.
    if (IsPoCommitmentByHeaderPeriod()) return p.period_key;
    return YearPeriodKey(printed("%.4s", project.period).c_str());
}

PrCommitmentParts parts_of(const Posting &p, const PonlextRec &project)
{
    PrCommitmentParts parts{};
    fieldtext::copy(parts.project, project.project);
    fieldtext::copy(parts.expense, project.exprev);
    fieldtext::copy(parts.period, project_period_key(p, project).c_str());
    // The same kind digit as in first_key, so the parts name the project's first commitment and
    // not a release.
    parts.kind[0] = '2';
    OrderLineKeyParts line{};
    OrderLineKeySplit(p.line_key.c_str(), &line);
    fieldtext::copy(parts.document, line.part1, 10);
    fieldtext::copy(parts.line, line.part2, 4);
    return parts;
}

int project_table(const Posting &p) { return p.gross ? TABLE_PRCOG : TABLE_PRCO; }

// The change of a project's first commitment told to the budget link and the costing.
bool post_project_change(const Posting &p, const PrCommitmentParts &parts, double change)
{
    if (!p.gross && IsDa0552Installed() && PbAddOrderActual(p.line_key.c_str(), change) < 0) return false;
    return PrPostCommitment(parts.project, parts.expense, parts.period, PR_COMMIT_OUTSTANDING, change,
                            p.gross ? -1 : 0) >= 0;
}

// The project's first commitment takes the first entry's outstanding amounts.
bool follow_first_on_project(const Posting &p, Walk &w, const NlcohisRec &first)
{
    PrcoEntry c;
    const int found = FirstProjectLocked(project_table(p), kProjectSlot, w.parts, c);
    // Zero means that the commitment was passed over, and clearing on_project also stops the
    // release twin and the project remainders. A negative answer fails the whole posting.
    if (found <= 0) {
        w.on_project = false;
        return found == 0;   // a commitment that cannot be read is passed over
    }
    // Worked out before the row is overwritten, as the costing is told the difference: an
    // outstanding going from 60 to 36 posts -24.
    const double change = first.base_outstanding - c.row.osbasevalue;
    c.row.ostransvalue = first.outstanding;
    c.row.osbasevalue = first.base_outstanding;
    return RewriteProject(project_table(p), kProjectSlot, c) && post_project_change(p, w.parts, change);
}

NlcohisRec release_entry(const Posting &p, Walk &w, const PonlcodeRec &split, const NlcohisRec &first, double ratio)
{
    NlcohisRec e{};
    // The leading number tells the stage of the entry: 1 when a commitment is raised, 2 for a
    // receipt and 3 for an invoice.
    NlcohisSetEntryFields(p.invoice ? 3 : 2, &p.header, &p.cline, &e, p.period.c_str(), &e, p.gross ? "G" : "C");
    // A zero rate on the invoice counts as 1.
    if (p.invoice) e.rate = p.invoice_header->rate == 0 ? 1 : p.invoice_header->rate;
    fieldtext::copy(e.doc_reference, printed("%-10.10s", p.reference.c_str()).c_str());
    const bool closed = p.invoice ? PoLineFullyReleased(&p.line, p.decimals) || p.invoice_line->complete_flag[0] == 'y'
                                  : !fieldtext::blank(p.line.line_status);
    fieldtext::copy(e.closed, closed ? "y" : "n");
    e.amount = voskround(ratio * w.movement, p.decimals);
    e.base_amount = base_of(e.amount, e.rate, w, p.base_decimals);
    // Copied from the first entry after it took its share, which is why set_first_outstanding has
    // to run before this.
    e.outstanding = first.outstanding;
    e.base_outstanding = first.base_outstanding;
    std::snprintf(MainKey(e), NLCOHIS_KEY_LEN + 1, "%s", NlcohisNextKey('O', p.handle, split.post_code, &split));
    NlcohisBuildAltKeys('O', &p.cline, p.requisition.empty() ? nullptr : p.requisition.c_str(), &e, &e,
                        p.gross ? "G" : "C");
    // What remains after the last split is the rounding difference: -10.00 over three equal splits
    // takes -3.33 each and leaves -0.01.
    w.movement_left -= e.amount;
    return e;
}

bool write_vote_ledger_copy(const Posting &p, NlcohisRec e)
{
    if (p.vl_handle < 0) return true;
    std::snprintf(MainKey(e), NLCOHIS_KEY_LEN + 1, "%s", VoteLedgerKey(e).c_str());
    return WriteEntry(p.vl_handle, e, NlcohisX{});
}

bool write_release(Posting &p, const NlcohisRec &e, const NlcohisX &x, const PonlextRec *project, const Walk &w)
{
    // The waiting release is filed under the invoice source and the first 22 characters of the
    // invoice line record. post_movement_remainder has to build the same key to find it, so both
    // places must change together.
    if (p.invoice && p.interim) {
        // The invoice's release waits for the run that posts it.
        NlintcomAddEntry(p.source, printed("%-22.22s", reinterpret_cast<const char *>(p.invoice_line)).c_str(), &e,
                         &x, &e, &x, project ? project->project : "", project ? project->exprev : "",
                         project ? w.parts.period : "", p.requisition.c_str(), p.decimals, p.gross ? "G" : "C");
    } else {
        if (p.gross) NlcohisgReduceReserved(MainKey(e), e.amount, e.base_amount);
        if (!WriteEntry(p.handle, e, x)) return false;
        // A closing release marks the split's entries in the same history as closed.
        if (IsDa0585Installed() && e.closed[0] == 'y' && NlcohisMarkClosed(&e, p.gross ? "G" : "C") < 0) return false;
    }
    // The vote ledger copy is written at once in both modes, even when the release itself is
    // waiting.
    return write_vote_ledger_copy(p, e);
}

// The release's project twin, its costing and budget link told.
bool write_project_twin(const Posting &p, Walk &w, const NlcohisRec &e, const NlcohisX &x)
{
    const int table = project_table(p);
    PrcoEntry q{};
    PrMirrorEntry(&q, &e, &x, e.commit_type[0]);
    // The key comes from the project parts of the first commitment, so the twin stands under the
    // same project, expense code and period.
    PrBuildCommitmentKey(table, 'O', w.parts.project, w.parts.expense, w.parts.period, p.line_key.c_str(), &q);
    const char *requisition = p.requisition.empty() ? nullptr : p.requisition.c_str();
    if (p.gross) PrcogBuildAltKeys(&q, requisition);
    else PrBuildCommitmentAltKeys(&q, requisition);
    if (p.gross) PrcogReduceReserved(&w.parts, q.row.transvalue, q.row.basevalue);
    SelectExtensions(table, -1);
    if (!FileWriteRow(table, kProjectSlot, q.row)) return false;
    // Kept for post_movement_remainder, which finds this row again by it.
    w.twin_key = printed("%.67s", q.row.prcokey_string);
    const bool close_key = !p.gross && (!p.invoice || IsDa0585Installed());
    if (close_key && e.closed[0] == 'y' && PrcoMarkClosed(&w.parts, p.gross ? "G" : "C") < 0) return false;
    // A receipt stops here. Only an invoice tells the budget link and the costing of a release,
    // with the sign turned because the twin's value is negative.
    if (!p.invoice) return true;
    if (!p.gross && IsDa0552Installed() && PbAddOrderActual(p.line_key.c_str(), -q.row.basevalue) < 0) return false;
    return PrPostCommitment(w.parts.project, w.parts.expense, w.parts.period, PR_COMMIT_RELEASE, -q.row.basevalue,
                            p.gross ? -1 : 0) >= 0;
}

bool projects_in_use() { return IsSysKeyYes("PR_INSTAL", "00"); }

// One split: its first entry, its release entry and their project side.
bool post_split(Posting &p, Walk &w, const SplitRow &s)
{
    const PonlcodeRec &split = s.row;
    const double ratio = split.value / w.total;
    NlcohisRec first{};
    std::snprintf(MainKey(first), NLCOHIS_KEY_LEN + 1, "%s", first_key(p, split).c_str());
    // Copied before the read, so the key that was asked for is what gets shown if the entry is
    // missing.
    const NlcohisRec wanted = first;
    NlcohisX x;
    const int read = p.gross ? NlcohisgReadLocked(&first, p.handle, &x, 0) : NlcohisReadLocked(&first, p.handle, &x, 0);
    if (read != 1) {
        // A held row is not a missing one: the failure lets RunWholeOrWait wait and run the line
        // again.
        if (*Geterrcode() == LOCKED) return false;
        g_missing.emplace_back(wanted, p.gross);
        w.missing = true;
        return true;
    }
    w.processed = true;
    w.split = split;
    w.has_conversion = EntryConversion(first, x, w.conversion);
    // An invoice in the interim mode leaves the first entries and the project as they are. Nothing
    // is selected, and only the release is put aside.
    const bool releases_now = !(p.invoice && p.interim);
    // The new outstanding belongs to the whole line, so it is asked once and then shared by ratio.
    // Asking again for a later split would reset out and out_left.
    if (w.first_split && releases_now) select_outstanding(p, first, w);
    if (w.selected && !set_first_outstanding(p, w, first, x, ratio)) return false;
    PonlextRec project;
    const bool has_project = projects_in_use() && PoSplitHasProject(&split, &project);
    // The parts are set even if the project is not posted now, because a waiting release still
    // needs the period.
    if (has_project) w.parts = parts_of(p, project);
    w.on_project = has_project && w.selected && releases_now;
    if (w.on_project && !follow_first_on_project(p, w, first)) return false;
    const NlcohisRec e = release_entry(p, w, split, first, ratio);
    const NlcohisX ex = ExtensionOf(w.has_conversion ? &w.conversion : nullptr);
    if (!write_release(p, e, ex, has_project ? &project : nullptr, w)) return false;
    w.release_key = printed("%.43s", MainKey(e));
    w.first_split = false;
    {
        KeepStatus keep;
        dbi_unlock(p.handle, 0);
    }
    return !w.on_project || write_project_twin(p, w, e, ex);
}

// What the splits' rounded shares left of the line's new outstanding goes to the last split.
bool post_outstanding_remainder(const Posting &p, Walk &w)
{
    NlcohisRec first{};
    std::snprintf(MainKey(first), NLCOHIS_KEY_LEN + 1, "%s", first_key(p, w.split).c_str());
    NlcohisX x;
    // Only a held row is a failure here; another read error passes over the remainder.
    if (ReadEntryLocked(p.handle, &first, &x) < 0) return *Geterrcode() != LOCKED;
    // An outstanding of 100.00 over three equal splits leaves 0.01, so the last first entry goes
    // from 33.33 to 33.34.
    first.outstanding = voskround(first.outstanding + w.out_left, p.decimals);
    first.base_outstanding = base_of(first.outstanding, first.rate, w, p.base_decimals);
    const bool ok = RewriteEntry(p.handle, first, &x);
    {
        KeepStatus keep;
        dbi_unlock(p.handle, 0);
    }
    if (!ok || (p.vl_handle >= 0 && NlcohisMirrorToVl(&first, p.vl_handle) < 0)) return false;
    if (!w.on_project) return true;
    PrcoEntry c;
    const int found = FirstProjectLocked(project_table(p), kProjectSlot, w.parts, c);
    if (found <= 0) return found == 0;
    const double before = c.row.osbasevalue;
    c.row.ostransvalue = voskround(c.row.ostransvalue + w.out_left, p.decimals);
    // The base value is derived again from the corrected transaction value, and only its change is
    // posted to the costing.
    c.row.osbasevalue = base_of(c.row.ostransvalue, c.row.exrate, w, p.base_decimals);
    return RewriteProject(project_table(p), kProjectSlot, c) &&
           post_project_change(p, w.parts, c.row.osbasevalue - before);
}

// The last release entry (and its copy) takes what rounding left of the movement.
bool adjust_release(const Posting &p, const Walk &w, int handle, const std::string &key, const NlcohisRec &first)
{
    NlcohisRec e{};
    std::snprintf(MainKey(e), NLCOHIS_KEY_LEN + 1, "%s", key.c_str());
    NlcohisX x;
    if (ReadEntryLocked(handle, &e, &x) < 0) return *Geterrcode() != LOCKED;
    e.amount = voskround(e.amount + w.movement_left, p.decimals);
    e.base_amount = base_of(e.amount, e.rate, w, p.base_decimals);
    // If the first entry took an outstanding remainder, the release repeats its new figures so
    // that the two still agree.
    if (w.selected && w.out_left != 0) {
        e.outstanding = first.outstanding;
        e.base_outstanding = first.base_outstanding;
    }
    // The vote ledger copy was written with an empty extension, so the one read here is not passed
    // for it.
    const bool ok = RewriteEntry(handle, e, handle == p.vl_handle ? nullptr : &x);
    KeepStatus keep;
    dbi_unlock(handle, 0);
    return ok;
}

bool post_movement_remainder(Posting &p, const Walk &w)
{
    NlcohisRec first{};
    std::snprintf(MainKey(first), NLCOHIS_KEY_LEN + 1, "%s", first_key(p, w.split).c_str());
    char k[FILE_KEY_LEN + 1];
    std::snprintf(k, sizeof k, "%s", MainKey(first));
    // Read again, since post_outstanding_remainder may have changed its outstanding after the
    // release was written.
    HistoryRead(p.handle, 'D', 1, k, 0, &first, nullptr);
    if (p.invoice && p.interim) {
        NlintcomAddAmount(p.source, printed("%-22.22s", reinterpret_cast<const char *>(p.invoice_line)).c_str(),
                          w.release_key.c_str(), w.movement_left, p.decimals);
    } else if (!adjust_release(p, w, p.handle, w.release_key, first)) {
        return false;
    }
    if (p.vl_handle >= 0) {
        NlcohisRec copy{};
        std::snprintf(MainKey(copy), NLCOHIS_KEY_LEN + 1, "%s", w.release_key.c_str());
        if (!adjust_release(p, w, p.vl_handle, VoteLedgerKey(copy), first)) return false;
    }
    // Without a twin there is no project row to correct, as when the project was passed over or
    // nothing was selected.
    if (!w.on_project || w.twin_key.empty()) return true;
    PrcoEntry q;
    const int found = ProjectLocked(project_table(p), kProjectSlot, w.twin_key, q);
    if (found <= 0) return found == 0;
    q.row.transvalue = voskround(q.row.transvalue + w.movement_left, p.decimals);
    q.row.basevalue = base_of(q.row.transvalue, q.row.exrate, w, p.base_decimals);
    if (w.selected && w.out_left != 0) {
        q.row.ostransvalue = first.outstanding;
        q.row.osbasevalue = first.base_outstanding;
    }
    return RewriteProject(project_table(p), kProjectSlot, q);
}

// The whole line: 1 done, 0 a split's commitment was missing, -1 a row
// could not be read or written (status word).
int post_line(Posting &p, int *closed_indicator)
{
    Walk w;
    w.movement = w.movement_left = movement_of(p);
    w.total = line_value(p);
    const std::vector<SplitRow> splits = SplitsOf(printed("O%-14.14s", p.line_key.c_str()), kSplitSlot);
    // The walk stops at the first missing commitment, and the remainder steps below are then
    // skipped.
    for (const SplitRow &s : splits) {
        if (!post_split(p, w, s)) return -1;
        if (w.missing) break;
    }
    if (closed_indicator) *closed_indicator = w.closed_indicator;
    // A line without splits counts as done.
    if (!w.processed || w.missing) return w.missing ? 0 : 1;
    if (w.selected && w.out_left != 0 && !post_outstanding_remainder(p, w)) return -1;
    // This runs after the outstanding remainder because it copies the result. It is also needed
    // when the movement came out even but the outstanding did not, since the release entry repeats
    // the outstanding.
    if ((w.movement_left != 0 || (w.selected && w.out_left != 0)) && !post_movement_remainder(p, w)) return -1;
    return 1;
}

// Derives from the order and its line what the braces leave blank. It runs before the files are
// opened, because p.header is used to open them.
void fill_posting(Posting &p, const PoheadRec &header)
{
    CommitDocumentOfOrder(&header, &p.header);
    p.line_key = printed("%-10.10s%-4.4s", p.line.order_no, p.line.line_no);
    p.cline.kind = 'O';
    fieldtext::copy(p.cline.document, p.line_key.c_str());
    fieldtext::copy(p.cline.description, p.line.desc_2);
    p.cline.rate_decimals = p.line.unit_qty_decimals[0] - '0';
    // The first 14 characters of the link's filler name the requisition; if they are blank the
    // order has none, and the alternate keys are built without it.
    if (p.link && !fieldtext::blank(p.link->filler_1, 14)) p.requisition = printed("%-14.14s", p.link->filler_1);
    char period[8] = "";
    PrPostingPeriod(LoadPoReqKeys(), period);
    PoheadRec order = header;
    PoCommitmentPeriod('O', &order, nullptr, period);
    p.period = period;
    p.period_key = YearPeriodKey(period);
    p.base_decimals = BaseDecimals();
    if (p.invoice) {
        p.interim = interim_mode();
        fieldtext::copy(p.source, p.invoice_header->source);
    }
}

// The posting of one line in the flavour's history, whole: 1, 0 or -1 as post_line.
int run_posting(Posting &p, const PoheadRec &header, int *closed_indicator)
{
    fill_posting(p, header);
    int c_handle = -1, vl_handle = -1, g_handle = -1;
    PoOpenCommitmentFiles(&p.header, p.gross ? nullptr : &c_handle, &vl_handle, p.gross ? &g_handle : nullptr);
    p.handle = p.gross ? g_handle : c_handle;
    p.vl_handle = vl_handle;
    int result = 1;
    // Inside a caller's transaction the list of missing entries belongs to that caller. Clearing
    // it here would lose what the gross posting noted before the current one runs.
    const bool nested = dbi_in_transaction() != 0;
    // If the history did not open there is nothing to post, and the result stays 1.
    if (p.handle >= 0) {
        const bool ok = RunWholeOrWait(
            [&] {
                if (!nested) g_missing.clear();
                result = post_line(p, closed_indicator);
                return result >= 0;
            },
            WaitAfterHeldRow);
        if (!ok) result = -1;
    }
    PoCloseCommitmentFiles(c_handle, vl_handle, g_handle);
    show_missing_entries();
    return result;
}

Posting invoice_posting(bool gross, const CommitInvoice *invoice, const PoinvdRec *invoice_line,
                        const PodetRec *order_line, const PodetcRec *link, int decimals, const PoVatRates *rates)
{
    return Posting{true, gross, *order_line, nullptr, link, invoice, invoice_line, rates, decimals,
                   printed("%.10s", invoice_line->invoice_no), {}, {}, "", "", "", ""};
}

// The invoice taken back: each split's current outstanding recomputed from its entries.
bool reopen_splits(const PodetRec &line, int decimals, int stop_if_closed)
{
    const std::string line_key = printed("%-10.10s%-4.4s", line.order_no, line.line_no);
    for (const SplitRow &s : SplitsOf(printed("O%s", line_key.c_str()), kSplitSlot)) {
        // Here the order line comes before the nominal code, unlike in first_key, and there is no
        // kind digit.
        const std::string prefix = printed("%-14.14s%-16.16s%6d", line_key.c_str(), s.row.post_code, SplitLineOf(s.row));
        double out = 0, base = 0;
        // Only a held row fails the step, so that the whole invoice can be tried again; other
        // outcomes leave the split as it is.
        if (NlcohisRecomputeOutstanding(prefix.c_str(), stop_if_closed, decimals, 0, &out, &base) != 1 &&
            *Geterrcode() == LOCKED)
            return false;
    }
    return true;
}

}  // namespace

extern "C" {

// Posts a receipt to the current history only. The answer is 1 when done or when that history is
// not in use, 0 when a commitment is missing and -1 on failure or a null header or line.
int PoPostReceiptCommitment(const char *receipt_ref, const PoheadRec *header, const PodetRec *order_line,
                            const PodetcRec *link, const PodetRec *previous, int decimals, const PoVatRates *rates)
{
    if (!header || !order_line) return -1;
    char app[APPCTX_SIZE];
    saveapp(app);
    setapp("po", "commitment_posting", 0);
    int result = 1;
    if (current_history_in_use()) {
        Posting p{false, false, *order_line, previous, link, nullptr, nullptr, rates, decimals,
                  receipt_ref ? receipt_ref : "", {}, {}, "", "", "", ""};
        result = run_posting(p, *header, nullptr);
    }
    restapp(app);
    return result;
}

// Can be called by itself or from PoPostInvoiceCommitment, in which case its transaction is nested
// and the missing entries are shown by the outer call.
int PoPostInvoiceGrossCommitment(const CommitInvoice *invoice, const PoinvdRec *invoice_line, const PoheadRec *header,
                                 const PodetRec *order_line, const PodetcRec *link, int decimals,
                                 const PoVatRates *rates, int *closed_indicator)
{
    if (!invoice || !invoice_line || !header || !order_line) return -1;
    Posting p = invoice_posting(true, invoice, invoice_line, order_line, link, decimals, rates);
    return run_posting(p, *header, closed_indicator);
}

// Posts the gross history, then the current one, then recomputes the outstanding, all in one
// transaction, so a failure in the second undoes the first. It returns 1 when done, 0 for a
// missing commitment, 2 when the interim gross release stands for both histories, and -1 on
// failure.
int PoPostInvoiceCommitment(const CommitInvoice *invoice, const PoinvdRec *invoice_line, const PoheadRec *header,
                            const PodetRec *order_line, const PodetcRec *link, int decimals, const PoVatRates *rates)
{
    if (!invoice || !invoice_line || !header || !order_line) return -1;
    char app[APPCTX_SIZE];
    saveapp(app);
    setapp("po", "commitment_posting", 0);
    const bool interim = interim_mode();
    const bool current = IsSysKeyYes("NLCOMMCURR", "00");
    int result = 1, closed = 0;
    const bool ok = RunWholeOrWait(
        [&] {
            // The block may run again after a wait, so whatever an earlier attempt left in the
            // list and the results is reset first.
            g_missing.clear();
            result = 1;
            closed = 0;
            if (IsDa0585Installed() && IsSysKeyYes("NLCOMMGRS", "00")) {
                const int gross = PoPostInvoiceGrossCommitment(invoice, invoice_line, header, order_line, link,
                                                               decimals, rates, &closed);
                if (gross < 0) return false;
                // In the interim mode the one waiting release serves both histories.
                if (gross == 0 && !current) return (result = 0, true);
                if (gross != 0 && interim) return (result = 2, true);
            }
            if (!IsDa0585Installed() || current) {
                Posting p = invoice_posting(false, invoice, invoice_line, order_line, link, decimals, rates);
                result = run_posting(p, *header, nullptr);
                if (result < 0) return false;
            }
            // The recomputation reads posted entries, so it is left out in the interim mode, where
            // the release is still waiting.
            return !(current && IsPoCommReoOn() && !interim) || reopen_splits(*order_line, decimals, closed);
        },
        WaitAfterHeldRow);
    show_missing_entries();
    restapp(app);
    return ok ? result : -1;
}

}  // extern "C"
