// Invoice releases that waited in "nlintcom.m" posted into the commitment
// histories: the first entry of each split loses what the invoice released
// (in the gross history only beyond what a reduction reserved), an 'A'
// entry is written beside it with its project twin, the project costing is
// told, and the waiting row goes. One invoice is posted whole or not at all.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "commitrows.h"
#include "currency.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filelock.h"
#include "filex.h"
#include "general.h"
#include "korel.h"
#include "nlcohis.h"
#include "nlrecs.h"
#include "poline.h"
#include "ponlcom.h"
#include "porecs.h"
#include "prcommit.h"
#include "predicates.h"
#include "scopes.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"
#include "keyformats.h"

namespace {

using fieldtext::printed;
using namespace commitrows;

// Works through one invoice's waiting rows: next_waiting locks the first, post_record posts it,
// and erasing it makes the next one first. For each row PoApplyInterimCommitment lowers the first
// entries, current history before gross, and notes the results in InterimApplied; the 'A' entries
// and project twins are then written from those notes. The record's closed flag is shared state:
// lowering an entry can change it, and later steps read it. A false result climbs up to
// RunWholeOrWait and fails the whole invoice.
constexpr int kInterimSlot = 2, kFirstSlot = 4, kWriteSlot = 4, kReductionSlot = 3, kProjectSlot = 2,
              kLineSlot = 3;

bool current_in_use() { return IsSysKeyYes("NLCOMMCURR", "00"); }
bool gross_in_use() { return IsSysKeyYes("NLCOMMGRS", "00"); }

std::string split_prefix(const NlintcomRec &record) { return printed("%-37.37s", record.commit_key); }
std::string order_line_of(const NlintcomRec &record)
{
    return commitrows::MainKeyParts(record.commit_key).part3;
}
bool has_project(const NlintcomRec &record)
{
    return !fieldtext::blank(record.project) && !fieldtext::blank(record.expense_code);
}

PrCommitmentParts project_parts(const NlintcomRec &record)
{
    PrCommitmentParts parts{};
    fieldtext::copy(parts.project, record.project);
    fieldtext::copy(parts.expense, record.expense_code);
    fieldtext::copy(parts.period, record.project_period);
    parts.kind[0] = '2';
    const std::string line = order_line_of(record);
    fieldtext::copy(parts.document, line.c_str(), 10);
    fieldtext::copy(parts.line, line.c_str() + 10, 4);
    return parts;
}

// The order line's records the invoice release is judged by.
struct LineRecords {
    PoinvdRec invoice_line;
    PodetRec order_line;
    PodetcRec link;
};

template <typename Row>
bool read_by_key(int table, const std::string &key, Row &row)
{
    return ReadRowByKey(table, kLineSlot, key, row);
}

// Whether the release still applies to the first entry as the order line now stands.
bool release_applies(const NlintcomRec &record, const NlcohisRec &first, int decimals)
{
    LineRecords r;
    // Without the invoice line or the order line the release cannot be judged, so it is not taken
    // off; the requisition link may be missing and is then passed as null.
    if (!read_by_key(TABLE_POINVD, printed("%-22.22s", record.invoice_line), r.invoice_line) ||
        !read_by_key(TABLE_PODET, printed("%-14.14s", first.order_key), r.order_line))
        return false;
    const bool linked = read_by_key(TABLE_PODETC, printed("%-14.14s", first.order_key), r.link);
    double out = 0;
    return PoInvoiceOutstanding(first.amount, first.outstanding, &out, &r.invoice_line, &r.order_line,
                                linked ? &r.link : nullptr, decimals, nullptr, "C", 0) == 1;
}

// The release taken off the first entry's outstanding, never past zero.
void lower_outstanding(NlcohisRec &first, const NlcohisX &x, const NlintcomRec &record, char &closed, int decimals)
{
    // closed refers to the record's own flag, so a change made here reaches the gross history, the
    // 'A' entry and its project twin.
    if (closed == 'y') {
        first.outstanding = first.base_outstanding = 0;
    } else {
        // The record's amount carries the sign: an outstanding of 300 and an amount of -120 leave
        // 180. The base value is then recomputed from that result, not lowered separately.
        first.outstanding = voskround(first.outstanding + record.amount, decimals);
        CurrConversion own;
        const CurrConversion *conversion = EntryConversion(first, x, own) ? &own : nullptr;
        first.base_outstanding = BaseValueOf(first.outstanding, first.rate, conversion, BaseDecimals());
    }
    // Reaching or crossing zero counts as used up, judged by the sign of the original amount: for
    // a 500 commitment, 100 less 120 gives -20 and is set to 0. A credit of -500 is used up from
    // the other side.
    if ((first.amount > 0 && first.outstanding <= 0) || (first.amount < 0 && first.outstanding >= 0)) {
        first.outstanding = first.base_outstanding = 0;
        if (IsPoCommReoOn()) closed = 'y';
    }
    // The opposite case: a record marked 'n' reopens a first entry that was closed, but only with
    // the same setting on.
    if (IsPoCommReoOn() && first.closed[0] == 'y' && closed == 'n') fieldtext::copy(first.closed, "n");
}

// The first project commitment takes the entry's new outstanding amounts.
bool follow_on_project(const NlintcomRec &record, const NlcohisRec &first, bool gross)
{
    if (!has_project(record)) return true;
    const int table = gross ? TABLE_PRCOG : TABLE_PRCO;
    PrcoEntry p;
    const int found = FirstProjectLocked(table, kProjectSlot, project_parts(record), p);
    if (found <= 0) return found == 0;
    // The difference is taken before the row is overwritten: a project at 300 following an entry
    // now at 180 posts -120.
    const double change = first.base_outstanding - p.row.osbasevalue;
    p.row.ostransvalue = first.outstanding;
    p.row.osbasevalue = first.base_outstanding;
    if (!RewriteProject(table, kProjectSlot, p)) return false;
    return PrPostCommitment(record.project, record.expense_code, record.project_period, PR_COMMIT_OUTSTANDING,
                            change, gross ? -1 : 0) >= 0;
}

// The first entry of the record's split read with lock: 1 read, 0 missing,
// -1 held while this process holds the write lock.
int first_entry(int table, const NlintcomRec &record, NlcohisRec &first, NlcohisX &x)
{
    std::memset(&first, 0, sizeof first);
    std::snprintf(MainKey(first), NLCOHIS_KEY_LEN + 1, "%-37.37s%6d", record.commit_key, 1);
    const int handle = FileHandle(table, kFirstSlot);
    const int read = table == TABLE_NLCOHISG ? NlcohisgReadLocked(&first, handle, &x, 0)
                                             : NlcohisReadLocked(&first, handle, &x, 0);
    if (read == 1) return 1;
    return *Geterrcode() == LOCKED ? -1 : 0;
}

bool rewrite_first(int table, const NlcohisRec &first, const NlcohisX &x)
{
    const int handle = FileHandle(table, kFirstSlot);
    const bool ok = RewriteEntry(handle, first, &x);
    KeepStatus keep;
    dbi_unlock(handle, 0);
    return ok;
}

void unlock_first(int table)
{
    KeepStatus keep;
    dbi_unlock(FileHandle(table, kFirstSlot), 0);
}

// Whether the release is taken off the first entry: in the current history
// as the order line now stands; in the gross history unless the split's
// reduction still covers it (a reduction it reaches goes back on the
// outstanding first).
bool takes_release(const NlintcomRec &record, NlcohisRec &first, bool gross)
{
    if (!gross) return release_applies(record, first, record.decimals);
    // A closing release skips the reduction check, because lower_outstanding clears the
    // outstanding whatever a reduction holds.
    if (record.closed[0] == 'y') return true;
    double outstanding = first.outstanding;   // through an aligned copy: the row is packed
    // -1 means the release reaches the reduction, or there is none, and comes off the first entry.
    // With 380 outstanding, a reduction of 120 and a release of 150, the outstanding first returns
    // to 500 and then falls to 350. A release of 100 gets 0 and leaves 380 alone.
    const bool covered = NlcohisReductionCovered(split_prefix(record).c_str(), &outstanding, record.amount, 1) == -1;
    first.outstanding = outstanding;
    return covered;
}

bool apply_to(NlintcomRec &record, InterimApplied &applied, bool gross)
{
    const int table = gross ? TABLE_NLCOHISG : TABLE_NLCOHIS;
    // The references pick the current or the gross half of applied, so the rest of the method is
    // the same for both histories.
    double &outstanding = gross ? applied.g_outstanding : applied.c_outstanding;
    double &base_outstanding = gross ? applied.g_base_outstanding : applied.c_base_outstanding;
    NlcohisRec first;
    NlcohisX x;
    const int found = first_entry(table, record, first, x);
    // With no first entry the found flag stays 0, the call succeeds, and post_record writes no
    // entry for that history.
    if (found <= 0) return found == 0;
    (gross ? applied.g_found : applied.c_found) = 1;
    // post_record starts stop at -1; a gross first entry that is not closed turns it to 0 for the
    // later recomputation in both histories.
    if (gross && first.closed[0] != 'y') applied.stop = 0;
    // Noted before the decision, so a release that is not taken off still gets its 'A' entry,
    // showing the unchanged outstanding.
    outstanding = first.outstanding;
    base_outstanding = first.base_outstanding;
    if (!takes_release(record, first, gross)) {
        // Only this path has to unlock here; the other one unlocks within rewrite_first.
        unlock_first(table);
        return true;
    }
    lower_outstanding(first, x, record, record.closed[0], record.decimals);
    outstanding = first.outstanding;
    base_outstanding = first.base_outstanding;
    return rewrite_first(table, first, x) && follow_on_project(record, first, gross);
}

// The entry of a waiting release, written beside the split's first entry.
NlcohisRec interim_entry(double outstanding, double base_outstanding, const NlintcomRec &record, const char *flavour)
{
    NlcohisRec e{};
    // The main key comes first, since the alternate keys set next are numbered after it.
    NlcohisNextSequenceKey(MainKey(e), &record, flavour);
    // The record's keys, numbered as the entry now is.
    NlcohisSetAltKeys(record.code_req_key, record.req_code_key, &e, &e, flavour);
    fieldtext::copy(e.commit_type, "A");
    // Field widths differ, so each target travels with its own size, taken by sizeof while the
    // array type is still visible.
    const struct {
        char *to;
        size_t size;
        const char *from;
    } texts[] = {{e.entry_source, sizeof e.entry_source, record.entry_source},
                 {e.closed, sizeof e.closed, record.closed},
                 {e.period, sizeof e.period, record.period},
                 {e.year, sizeof e.year, record.year},
                 {e.doc_reference, sizeof e.doc_reference, record.doc_reference},
                 {e.description, sizeof e.description, record.description},
                 {e.currency, sizeof e.currency, record.currency}};
    for (const auto &t : texts) fieldtext::copy(t.to, t.size, t.from);
    e.entry_date = rt_today();
    e.rate = record.rate;
    e.amount = record.amount;
    e.base_amount = record.base_amount;
    // Either letter case closes the entry, and a closed one shows no outstanding whatever amounts
    // were passed in.
    const bool closed = record.closed[0] == 'y' || record.closed[0] == 'Y';
    e.outstanding = closed ? 0 : outstanding;
    e.base_outstanding = closed ? 0 : base_outstanding;
    return e;
}

NlcohisX interim_extension(const NlintcomRec &record)
{
    NlcohisX x{};
    x.exrate1 = record.exrate1;
    x.exrate2 = record.exrate2;
    fieldtext::copy(x.exop1, record.exop1);
    fieldtext::copy(x.exop2, record.exop2);
    return x;
}

// The entry's project twin, its costing told and, once closed, the key's
// other commitments closed with it.
bool write_project_twin(const NlintcomRec &record, const NlcohisRec &e, const NlcohisX &x, bool gross)
{
    if (!IsSysKeyYes("PR_INSTAL", "00") || !has_project(record)) return true;
    const int table = gross ? TABLE_PRCOG : TABLE_PRCO;
    PrcoEntry p{};
    PrMirrorEntry(&p, &e, &x, 'A');
    fieldtext::copy(p.row.gl_code, fieldtext::trimmed(record.code_req_key, 16).c_str());
    PrCommitmentParts parts;
    // The key needs the twin's fields in place, and the parts it hands back are used for the
    // reservation, the costing and the closing below.
    PrNextCommitmentKey(gross ? "G" : "C", &record, &p, &parts);
    if (gross) PrcogReduceReserved(&parts, p.row.transvalue, p.row.basevalue);
    SelectExtensions(table, -1);
    if (!FileWriteRow(table, kProjectSlot, p.row)) return false;
    // The base value is negated for the costing: a twin of -120 is told as a release of 120.
    if (PrPostCommitment(parts.project, parts.expense, parts.period, PR_COMMIT_RELEASE, -p.row.basevalue,
                         gross ? -1 : 0) < 0)
        return false;
    // Closing spreads to the other records of the same key only after the twin itself has been
    // written, so the twin is among those examined.
    return e.closed[0] != 'y' || PrcoMarkClosed(&parts, gross ? "G" : "C") == 0;
}

int write_interim_entry(double outstanding, double base_outstanding, const NlintcomRec *record, NlcohisRec *written,
                        bool gross)
{
    if (!record) return -1;
    const char *flavour = gross ? "G" : "C";
    const int table = gross ? TABLE_NLCOHISG : TABLE_NLCOHIS;
    const NlcohisRec e = interim_entry(outstanding, base_outstanding, *record, flavour);
    const NlcohisX x = interim_extension(*record);
    // In the gross history the reservation gives way by the released amounts before the entry goes
    // on file.
    if (gross) NlcohisgReduceReserved(MainKey(e), e.amount, e.base_amount);
    if (!WriteEntry(FileHandle(table, kWriteSlot), e, x)) return -1;
    // The caller's copy is filled only once the write has succeeded; post_record needs its key to
    // correct the outstanding afterwards.
    if (written) *written = e;
    if (e.closed[0] == 'y' && NlcohisMarkClosed(&e, flavour) < 0) return -1;
    return write_project_twin(*record, e, x, gross) ? 0 : -1;
}

// One waiting release posted into each history in use.
bool post_record(NlintcomRec record)
{
    InterimApplied applied{};
    applied.stop = -1;
    // Both histories are lowered before either entry is written, because the current history's
    // recomputation uses the stop value that the gross pass sets.
    if (PoApplyInterimCommitment(&record, &applied) < 0) return false;
    const std::string prefix = split_prefix(record);
    if (current_in_use() && applied.c_found) {
        NlcohisRec written;
        if (PoWriteInterimEntry(applied.c_outstanding, applied.c_base_outstanding, &record, &written) < 0)
            return false;
        double out = 0, base = 0;
        // With the setting on, the outstanding is worked out again over the whole split and put on
        // the entry just written, replacing the amount noted earlier.
        if (IsPoCommReoOn() &&
            NlcohisRecomputeOutstanding(prefix.c_str(), applied.stop, record.decimals, 1, &out, &base) == 1 &&
            NlcohisSetOutstanding(&written, out, base) != 1)
            return false;
        // A recomputation that does not return 1 is let pass, unless the cause was a row held by
        // another process.
        if (*Geterrcode() == LOCKED) return false;
    }
    if (gross_in_use() && applied.g_found) {
        if (PoWriteInterimEntryGross(applied.g_outstanding, applied.g_base_outstanding, &record, nullptr) < 0)
            return false;
        CommitGroup group{};
        fieldtext::copy(group.prefix, prefix.c_str());
        group.decimals = record.decimals;
        if (IsPoCommReoOn() && NlcohisgRecomputeOutstanding(&group, applied.stop) != 1 && *Geterrcode() == LOCKED)
            return false;
    }
    return true;
}

// The first waiting row of the invoice, read with lock: 1 read, 0 none
// left, -1 held while this process holds the write lock.
int next_waiting(const std::string &prefix, NlintcomRec &row)
{
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%s", prefix.c_str());
    FileFindKey(TABLE_NLINTCOM, kInterimSlot, 'D', 1, key);
    std::memset(&row, 0, sizeof row);
    // The read returns whatever comes next in key order, so the prefix is compared to keep from
    // running into another invoice.
    if (!FileReadRow(TABLE_NLINTCOM, kInterimSlot, 'N', 1, key, 0, row) ||
        std::strncmp(row.posting_source, prefix.c_str(), prefix.size()) != 0)
        return 0;
    // The full 71-character key is kept, so that the locked read returns exactly the row just
    // found and not merely the first of the prefix.
    const std::string wanted = printed("%.71s", row.posting_source);
    const LockWait wait = {TABLE_NLINTCOM, wanted.c_str(), LOCK_WAIT_SECONDS, nullptr, nullptr, nullptr};
    const int status = FileWaitForRow(wait, [&] {
        // The key buffer is rebuilt for each attempt, because the read takes it as writable.
        char k[FILE_KEY_LEN + 1];
        std::snprintf(k, sizeof k, "%s", wanted.c_str());
        FileReadRow(TABLE_NLINTCOM, kInterimSlot, 'D', 1, k, 1, row);
        return *Geterrcode();
    });
    if (status >= 0) return 1;
    return *Geterrcode() == LOCKED ? -1 : 0;
}

bool post_invoice(const std::string &prefix)
{
    for (;;) {
        NlintcomRec row;
        // No row left ends the loop as success, so an invoice with nothing waiting also succeeds.
        const int found = next_waiting(prefix, row);
        if (found <= 0) return found == 0;
        const bool posted = post_record(row);
        // Erasing the row is what moves the loop on; left in place, it would be found and posted
        // again. On failure the lock is dropped before the false result goes up.
        if (!posted || !FileErase(TABLE_NLINTCOM, kInterimSlot)) {
            KeepStatus keep;
            FileUnlock(TABLE_NLINTCOM, kInterimSlot);
            return false;
        }
    }
}

}  // namespace

extern "C" {

int PoPostInterimCommitments(const char *prefix)
{
    // posting source 6 + supplier and invoice number 18: one invoice
    const std::string wanted = printed("%-24.24s", prefix ? prefix : "");
    const bool ok = RunWholeOrWait([&] { return post_invoice(wanted); }, WaitAfterHeldRow);
    return ok ? 0 : -1;
}

int PoApplyInterimCommitment(NlintcomRec *record, InterimApplied *applied)
{
    if (!record || !applied) return -1;
    // Cleared here so that a history not in use reads as not found. stop is not touched and must
    // be set by the caller.
    applied->c_found = applied->g_found = 0;
    // The current history goes first: if it uses up the commitment and marks the record closed,
    // the gross pass finds 'y' and clears its own outstanding as well.
    if (current_in_use() && !apply_to(*record, *applied, false)) return -1;
    if (gross_in_use() && !apply_to(*record, *applied, true)) return -1;
    return 0;
}

int PoWriteInterimEntry(double outstanding, double base_outstanding, const NlintcomRec *record, NlcohisRec *written)
{
    return write_interim_entry(outstanding, base_outstanding, record, written, false);
}

int PoWriteInterimEntryGross(double outstanding, double base_outstanding, const NlintcomRec *record,
                             NlcohisRec *written)
{
    return write_interim_entry(outstanding, base_outstanding, record, written, true);
}

void NlcohisNextSequenceKey(char *out_key, const NlintcomRec *record, const char *flavour)
{
    // Only a flavour starting with 'C' selects the current history; anything else, null included,
    // means the gross one.
    const int table = flavour && flavour[0] == 'C' ? TABLE_NLCOHIS : TABLE_NLCOHISG;
    const std::string prefix = split_prefix(*record);
    // The 37-character prefix is followed by the sequence, right-aligned in 6 places: a next
    // sequence of 3 ends the key in five blanks and a 3.
    std::snprintf(out_key, NLCOHIS_KEY_LEN + 1, "%s%6d", prefix.c_str(),
                  NextSequence(FileHandle(table, kReductionSlot), prefix));
}

void PrNextCommitmentKey(const char *flavour, const NlintcomRec *record, PrcoEntry *out, PrCommitmentParts *parts)
{
    const int table = flavour && flavour[0] == 'C' ? TABLE_PRCO : TABLE_PRCOG;
    PrBuildCommitmentKey(table, 'O', record->project, record->expense_code, record->project_period,
                         order_line_of(*record).c_str(), out);
    PrBuildCommitmentAltKeys(out, nullptr);
    PrCommitmentParts p;
    // Split again after building, because the sequence exists only in the finished key and the
    // requisition key below must carry the same one.
    PrCommitmentSplitKey(out, &p);
    // The requisition line the release came through, whatever the commitment status setting.
    PrCommitmentRequisitionKey(out, record->requisition_line, p.sequence);
    if (parts) *parts = p;
}

int PrcoSameKeyParts(const PrCommitmentParts *a, const PrCommitmentParts *b)
{
    const auto same = [](const char *x, const char *y, size_t width) { return fieldtext::same_padded(x, y, width); };
    // Returns -1 for the same key and 0 for a different one. The sequence is left out on purpose
    // of the comparison, so all records of one commitment count as equal.
    return same(a->project, b->project, 20) && same(a->expense, b->expense, 20) && same(a->period, b->period, 6) &&
                   same(a->kind, b->kind, 1) && same(a->document, b->document, 10) && same(a->line, b->line, 4)
               ? -1
               : 0;
}

int PrcoMarkClosed(const PrCommitmentParts *parts, const char *flavour)
{
    const int table = flavour && flavour[0] == 'C' ? TABLE_PRCO : TABLE_PRCOG;
    char key[FILE_KEY_LEN + 1];
    PrCommitmentBuildKey(parts, key);
    // Before the key's first commitment: the key without its sequence.
    key[PRCOKEY1_LEN - (sizeof(PrcoKey1Parts::part7) - 1)] = '\0';
    FileFindKey(table, kProjectSlot, 'D', 1, key);
    // Keys are collected first and the records changed afterwards, as locking and rewriting
    // through the same slot would disturb the walk.
    std::vector<std::string> open;
    PrcoEntry p;
    for (;;) {
        PrCommitmentParts read;
        std::memset(&p, 0, sizeof p);
        SelectExtensions(table, -1);
        if (!FileReadRow(table, kProjectSlot, 'N', 1, key, 0, p.row)) break;
        PrCommitmentSplitKey(&p, &read);
        // Records of one key lie together, so the first one with different parts ends the walk.
        if (PrcoSameKeyParts(&read, parts) != -1) break;
        if (p.row.fulfilled[0] != 'y') open.push_back(printed("%.67s", p.row.prcokey_string));
    }
    for (const std::string &k : open) {
        const int found = ProjectLocked(table, kProjectSlot, k, p);
        if (found < 0) return -1;
        // A record that has gone since the walk needs no closing; a held one fails the call.
        if (found == 0) continue;
        fieldtext::copy(p.row.fulfilled, "y");
        if (!RewriteProject(table, kProjectSlot, p)) return -1;
    }
    return 0;
}

int NlcohisReductionCovered(const char *prefix, double *outstanding, double release, int add)
{
    const int handle = FileHandle(TABLE_NLCOHISG, kReductionSlot);
    const std::string wanted = printed("%-37.37s", prefix ? prefix : "");
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%s", wanted.c_str());
    HistoryFind(handle, 1, key);
    NlcohisRec e;
    while (HistoryRead(handle, 'N', 1, key, 0, &e, nullptr) &&
           std::strncmp(MainKey(e), wanted.c_str(), NLCOHIS_SPLIT_PREFIX_LEN) == 0) {
        // Other kinds of entry are passed over, and the first 'R' entry in key order decides the
        // result.
        if (e.commit_type[0] != 'R') continue;
        // Absolute values are compared, as releases and reductions are both stored as negative
        // amounts. A release of 100 against 120 stays within the reservation; one of exactly 120
        // already reaches it.
        if (std::fabs(release) < std::fabs(e.amount)) return 0;
        // Only a caller that asks with add gets the reservation put back, so the same test can be
        // made without changing the amount.
        if (add && outstanding) *outstanding += std::fabs(e.amount);
        return -1;
    }
    // With no reduction in the split nothing is reserved, so the release comes off in full, the
    // same answer as for a reduction that was reached.
    return -1;
}

}  // extern "C"
