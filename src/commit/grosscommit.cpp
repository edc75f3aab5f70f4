// The gross history's own operations: part of a line's gross commitment
// reserved by a reduction entry ('R'), an order line's gross commitments
// closed ('X'), entries that belong to the nominal code rather than the
// document kept under a document-less key, and purged reductions given
// back. Each is one transaction with its project side.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "commitrows.h"
#include "currency.h"
#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filelock.h"
#include "filex.h"
#include "general.h"
#include "korel.h"
#include "nlcohis.h"
#include "pblinks.h"
#include "ponlcom.h"
#include "porecs.h"
#include "posettings.h"
#include "prcommit.h"
#include "predicates.h"
#include "scopes.h"
#include "syskeys.h"
#include "tables.h"
#include "vatrecs.h"
#include "typedrow.h"

namespace {

using fieldtext::printed;
using namespace commitrows;

// Works on the first entry (sequence 1) of a nominal split, which carries the split's outstanding
// amount. A reduction or closing gathers document, split and period up front, then passes one unit
// of work to RunWholeOrWait: lock the first entry, rewrite its outstanding, write a new entry
// beside it, and repeat the change on the project commitments. Helpers return false to fail the
// whole unit; a missing first entry counts as nothing to do, a row held by another process as
// failure. Undoing reverses the arithmetic of writing, so the signs on both sides must stay
// matched.
constexpr int kGrossSlot = 4, kCompanionSlot = 2, kProjectSlot = 2, kDocumentSlot = 4, kSplitSlot = 3;
constexpr size_t kReferenceWidth = 10;

// The document-less key of a detached entry: nominal code, kind 5, twenty
// blanks and the sequence.
std::string detached_key(const std::string &code, const std::string &sequence)
{
    return printed("%-16.16s5%-20.20s%-6.6s", code.c_str(), "", sequence.c_str());
}

bool key_on_file(int handle, const std::string &key)
{
    char k[FILE_KEY_LEN + 1];
    std::snprintf(k, sizeof k, "%s", key.c_str());
    NlcohisRec other;
    KeepStatus keep;
    return HistoryRead(handle, 'D', 1, k, 0, &other, nullptr);
}

// Detached entries of one code from different documents may share a
// sequence: the entry then takes the next sequence free under its code, so
// that none is lost to a key already on file.
std::string free_detached_key(int handle, const NlcohisRec &e)
{
    const CommitMainKeyParts main = MainKeyParts(MainKey(e));
    NlcohisKey3Parts by_code;
    NlcohisKey3Split(e.code_req_key, &by_code);
    // The code and sequence come from code_req_key when its code part is filled, otherwise from
    // the main key. This runs before detach overwrites the main key, which it still needs here.
    const bool by_code_key = !fieldtext::blank(e.code_req_key, 16);
    const std::string code = by_code_key ? std::string(e.code_req_key, 16) : main.part1;
    const std::string sequence = by_code_key ? printed("%6d", by_code.part2) : main.part5;
    std::string key = detached_key(code, sequence);
    // With sequences 3 and 4 taken, an entry numbered 3 ends up with 5. The number only climbs, so
    // gaps below the original are not reused.
    for (int next = std::atoi(sequence.c_str()) + 1; key_on_file(handle, key); ++next)
        key = detached_key(code, printed("%6d", next));
    return key;
}

bool detach(int handle, NlcohisRec e)
{
    NlcohisX x;
    // The entry is read again under lock, so what moves is the row as it now stands, not the
    // caller's copy. The old row is erased because the main key itself changes and a rewrite in
    // place would not do.
    if (ReadEntryLocked(handle, &e, &x) < 0 || !EraseEntry(handle)) return false;
    const std::string key = free_detached_key(handle, e);
    std::snprintf(MainKey(e), NLCOHIS_KEY_LEN + 1, "%s", key.c_str());
    // Off its document the entry stands for itself: its full amount is outstanding again, and the
    // order, requisition and closing marks go. code_req_key is left as it was.
    e.outstanding = e.amount;
    e.base_outstanding = e.base_amount;
    std::memset(e.order_key, 0, sizeof e.order_key);
    std::memset(e.req_code_key, 0, sizeof e.req_code_key);
    std::memset(e.description, 0, sizeof e.description);
    std::memset(e.doc_reference, 0, sizeof e.doc_reference);
    std::memset(e.closed, 0, sizeof e.closed);
    return WriteEntry(handle, e, x);
}

// The first entry (sequence 1) of the 37-character split prefix, read with
// lock: 1 read, 0 missing, -1 held by another process.
int first_entry_locked(int handle, const char *prefix, NlcohisRec &first, NlcohisX &x)
{
    std::memset(&first, 0, sizeof first);
    std::snprintf(MainKey(first), NLCOHIS_KEY_LEN + 1, "%-37.37s%6d", prefix, 1);
    if (ReadEntryLocked(handle, &first, &x) >= 0) return 1;
    // The code left by the failed read tells a held row from an absent one. Callers treat the two
    // oppositely: absent ends as success, held as failure.
    return *Geterrcode() == LOCKED ? -1 : 0;
}

int first_project_locked(int table, const PrCommitmentParts &parts, PrcoEntry &p)
{
    return FirstProjectLocked(table, kProjectSlot, parts, p);
}

bool rewrite_project(int table, const PrcoEntry &p) { return RewriteProject(table, kProjectSlot, p); }

PrCommitmentParts parts_of(const std::string &project, const std::string &expense, const std::string &period_key,
                           char kind_digit, const std::string &document_line)
{
    PrCommitmentParts parts{};
    fieldtext::copy(parts.project, project.c_str());
    fieldtext::copy(parts.expense, expense.c_str());
    fieldtext::copy(parts.period, period_key.c_str());
    parts.kind[0] = kind_digit;
    fieldtext::copy(parts.document, document_line.c_str(), 10);
    fieldtext::copy(parts.line, document_line.size() > 10 ? document_line.c_str() + 10 : "", 4);
    return parts;
}

// A reference longer than the entries' field is refused, never cut.
bool reference_fits(const char *reference)
{
    // Trimmed before it is measured, so padding does not count: 10 characters pass and 11 are
    // refused with a message and the error code set.
    const std::string given = fieldtext::trimmed(reference);
    if (given.size() <= kReferenceWidth) return true;
    fpopmsg("column_value_too_long", "doc_reference", given.c_str(), std::to_string(kReferenceWidth).c_str());
    Seterrcode(ERROR);
    return false;
}

// The document a reduction names, as the commitment records take it.
struct Document {
    char kind;                  // 'R' requisition, 'O' order
    std::string line_key;       // number 10 + line 4
    CommitDocument header;
    CommitLine line;
    std::string requisition_link;   // an order line's requisition line, else empty
    bool no_commitments = false;    // a line of kind 'V'
};

template <typename Row>
bool read_row(int table, const std::string &key, Row &row)
{
    return ReadRowByKey(table, kDocumentSlot, key, row);
}

bool read_requisition(const std::string &number, const std::string &line_key, Document &d)
{
    PoreqRec header;
    PoreqdRec line;
    // Both rows must be read before anything is copied, so a failed lookup leaves the kind and
    // header unset.
    if (!read_row(TABLE_POREQ, printed("%-10.10s", number.c_str()), header) ||
        !read_row(TABLE_POREQD, line_key, line))
        return false;
    d.kind = 'R';
    d.header.kind = 'R';
    fieldtext::copy(d.header.number, header.req_no, 10);
    fieldtext::copy(d.header.requisition, header.req_no, 10);
    fieldtext::copy(d.header.currency, header.currency);
    d.header.rate = header.exch_rate;
    d.line.kind = 'R';
    fieldtext::copy(d.line.description, line.desc_2);
    d.line.rate_decimals = 6;
    d.no_commitments = line.line_kind[0] == 'V';
    return true;
}

bool read_order(const std::string &number, const std::string &line_key, Document &d)
{
    PoheadRec header;
    PodetRec line;
    if (!read_row(TABLE_POHEAD, printed("%-10.10s", number.c_str()), header) || !read_row(TABLE_PODET, line_key, line))
        return false;
    d.kind = 'O';
    CommitDocumentOfOrder(&header, &d.header);
    d.line.kind = 'O';
    fieldtext::copy(d.line.description, line.desc_2);
    // The decimals are held as a digit character: '3' becomes 3. Requisition lines have no such
    // digit read and use a fixed 6.
    d.line.rate_decimals = line.unit_qty_decimals[0] - '0';
    // The line's kind ('V': no commitments) sits in the flag at byte 498.
    d.no_commitments = line.flag_5[0] == 'V';
    PodetcRec link;
    // The link row is optional. Without it requisition_link stays empty, and the key builders are
    // then given a null pointer.
    if (read_row(TABLE_PODETC, line_key, link)) d.requisition_link = printed("%.14s", link.filler_1);
    return true;
}

bool read_document(const char *reference, Document &d)
{
    char number[11] = "", key[15] = "";
    PoParseDocumentRef(number, key, reference);
    // Padded to exactly 14 characters, because the main keys and parts_of rely on the fixed
    // positions within it.
    d.line_key = printed("%-14.14s", key);
    fieldtext::copy(d.line.document, d.line_key.c_str());
    // Only a number starting with 'R' is looked up as a requisition; any other start is taken as
    // an order.
    return number[0] == 'R' ? read_requisition(number, d.line_key, d) : read_order(number, d.line_key, d);
}

// What one reduction needs, worked out before the transaction starts. The code is padded to 16
// characters while the other texts are trimmed, and a positive amount lowers the commitment.
struct Reduction {
    std::string reference, code, project, expense;
    double amount;
    std::string period, period_key;
    int base_decimals;
};

// The project side of a reduction: the first project gross record takes
// the entry's outstanding amounts, then a reduction record of its own.
bool reduce_project(const Reduction &r, const Document &d, const PonlcodeRec &split, const NlcohisRec &first,
                    const NlcohisRec &entry, const CurrConversion *conversion)
{
    PrcoEntry p;
    const char digit = d.kind == 'R' ? '1' : '2';
    const int found = first_project_locked(TABLE_PRCOG, parts_of(r.project, r.expense, r.period_key, digit, d.line_key), p);
    // Without a project record there is nothing to follow, which is success; a held one (-1) fails
    // the whole reduction.
    if (found <= 0) return found == 0;
    // Taken before the row is overwritten: a project outstanding of 500 against an entry now at
    // 380 gives a change of -120 for the costing.
    const double change = first.base_outstanding - p.row.osbasevalue;
    p.row.ostransvalue = first.outstanding;
    p.row.osbasevalue = first.base_outstanding;
    if (!rewrite_project(TABLE_PRCOG, p)) return false;
    if (PrPostCommitment(r.project.c_str(), r.expense.c_str(), r.period_key.c_str(), PR_COMMIT_OUTSTANDING, change,
                         -1) < 0)
        return false;
    PrcoEntry q{};
    PrcogSetEntryFields(4, &d.header, &d.line, &split, &q, r.period.c_str());
    // A header without a rate counts as rate 1, so that the record never carries a zero rate from
    // it.
    q.row.exrate = d.header.rate == 0 ? 1 : d.header.rate;
    fieldtext::copy(q.row.grninvno, printed("%-10.10s", r.reference.c_str()).c_str());
    q.row.transvalue = entry.amount;
    q.row.basevalue = entry.base_amount;
    q.row.ostransvalue = first.outstanding;
    q.row.osbasevalue = first.base_outstanding;
    PrBuildCommitmentKey(TABLE_PRCOG, d.kind, r.project.c_str(), r.expense.c_str(), r.period_key.c_str(),
                         d.line_key.c_str(), &q);
    PrcogBuildAltKeys(&q, d.requisition_link.empty() ? nullptr : d.requisition_link.c_str());
    const NlcohisX x = ExtensionOf(conversion);
    q.emu_rate1 = x.exrate1;
    q.emu_rate2 = x.exrate2;
    fieldtext::copy(q.emu_op1, x.exop1);
    fieldtext::copy(q.emu_op2, x.exop2);
    SelectExtensions(TABLE_PRCOG, -1);
    if (!FileWriteRow(TABLE_PRCOG, kProjectSlot, q.row)) return false;
    // The reduction's base value is negative, so it is negated here: an entry of -120 is posted to
    // the costing as 120.
    return PrPostCommitment(r.project.c_str(), r.expense.c_str(), r.period_key.c_str(), PR_COMMIT_REDUCTION,
                            -q.row.basevalue, -1) >= 0;
}

bool reduce(const Reduction &r, const Document &d, const PonlcodeRec &split)
{
    const int handle = FileHandle(TABLE_NLCOHISG, kGrossSlot);
    const char digit = d.kind == 'R' ? '1' : '2';
    NlcohisRec first;
    NlcohisX x;
    std::memset(&first, 0, sizeof first);
    std::snprintf(MainKey(first), NLCOHIS_KEY_LEN + 1, "%-16.16s%c%-14.14s%6d%6d", r.code.c_str(), digit,
                  d.line_key.c_str(), SplitLineOf(split), 1);
    if (NlcohisgReadLocked(&first, handle, &x, 1) != 1) return *Geterrcode() != LOCKED;   // nothing raised
    CurrConversion own;
    const CurrConversion *conversion = EntryConversion(first, x, own) ? &own : nullptr;
    first.outstanding -= r.amount;
    // Recomputed from the new outstanding instead of subtracting a converted reduction, so
    // rounding differences do not pile up over several reductions.
    first.base_outstanding = BaseValueOf(first.outstanding, first.rate, conversion, r.base_decimals);
    if (!RewriteEntry(handle, first, &x)) return false;
    PonlextRec project;
    // The project side needs the setting, both codes from the caller and a project on the split
    // itself; if one is missing, only the history is written.
    const bool on_project = IsSysKeyYes("PR_INSTAL", "00") && !fieldtext::blank(r.project.c_str()) &&
                            !fieldtext::blank(r.expense.c_str()) && PoSplitHasProject(&split, &project);
    NlcohisRec e{};
    NlcohisSetEntryFields(4, &d.header, &d.line, &e, r.period.c_str(), &e, "G");
    fieldtext::copy(e.doc_reference, printed("%-10.10s", r.reference.c_str()).c_str());
    // Reducing 120 from an outstanding 500 leaves the first entry at 380 and writes this entry
    // with amount -120. NlcohisUndoGrossEntry depends on that negative sign.
    e.amount = -r.amount;
    e.base_amount = BaseValueOf(e.amount, first.rate, conversion, r.base_decimals);
    // The new entry repeats the first entry's outstanding as it stands after the reduction, not an
    // outstanding of its own.
    e.outstanding = first.outstanding;
    e.base_outstanding = first.base_outstanding;
    std::snprintf(MainKey(e), NLCOHIS_KEY_LEN + 1, "%s", NlcohisNextKey(d.kind, handle, r.code.c_str(), &split));
    NlcohisBuildAltKeys(d.kind, &d.line, d.requisition_link.empty() ? nullptr : d.requisition_link.c_str(), &e, &e,
                        "G");
    if (!WriteEntry(handle, e, ExtensionOf(conversion))) return false;
    // The project comes last because it copies the final amounts of both the first entry and the
    // new one.
    if (on_project && !reduce_project(r, d, split, first, e, conversion)) return false;
    KeepStatus keep;
    dbi_unlock(handle, 0);
    return true;
}

// Entries of the gross history are only written while it is in use.
bool gross_history_in_use() { return IsDa0585Installed() && IsSysKeyYes("NLCOMMGRS", "00"); }

// The line's split of the nominal code; false when it has none.
bool split_of_code(const Document &d, const std::string &code, PonlcodeRec &split)
{
    // Kind letter plus the 14-character line key make the 15-character prefix under which
    // PonlcodeFindLineSplit looks for splits.
    const std::string prefix = printed("%c%s", d.kind, d.line_key.c_str());
    return PonlcodeFindLineSplit(prefix.c_str(), code.c_str(), &split) == 1;
}

// Header, line and requisition link are borrowed from the caller of PoCloseGrossCommitments, so a
// Closing must not outlive that call.
struct Closing {
    std::string reference;
    const PoheadRec &header;
    const PodetRec &line;
    const char *requisition_link;
    std::string period, period_key;
};

// The companion entry (kind '4') of the split's first entry goes off the document.
bool detach_companion(const NlcohisRec &first)
{
    const int handle = FileHandle(TABLE_NLCOHISG, kCompanionSlot);
    NlcohisRec companion = first;
    // Position 16, just after the nominal code, holds the kind digit. Changing '2' to '4' there
    // keeps document, split line and sequence, and so addresses the companion.
    MainKey(companion)[16] = '4';
    NlcohisX x;
    // Many splits may have no companion, so a missing one is accepted; only a held row stops the
    // closing.
    if (ReadEntryLocked(handle, &companion, &x) < 0) return *Geterrcode() != LOCKED;
    return NlcohisDetachEntry(handle, &companion) == 0;
}

bool close_project(const Closing &c, const PonlcodeRec &split, const PonlextRec &project, const char *close_key)
{
    // The project record is looked for under the closing's own period key or, when commitments do
    // not go by header period, under one made from the first four characters of the split's
    // project period.
    const std::string period_key = IsPoCommitmentByHeaderPeriod() ? c.period_key
                                                                   : YearPeriodKey(printed("%.4s", project.period).c_str());
    const std::string line_key = SplitDocumentOf(split);
    PrcoEntry p;
    const int found = first_project_locked(TABLE_PRCOG, parts_of(project.project, project.exprev, period_key, '2',
                                                                  line_key), p);
    if (found <= 0) return found == 0;
    // The whole remaining base value is given back: an outstanding of 250 becomes a change of
    // -250. It has to be read before the row is zeroed below.
    const double change = 0 - p.row.osbasevalue;
    p.row.ostransvalue = 0;
    p.row.osbasevalue = 0;
    if (!rewrite_project(TABLE_PRCOG, p)) return false;
    if (IsDa0552Installed() && PbAddOrderActual(line_key.c_str(), change) < 0) return false;
    if (PrPostCommitment(project.project, project.exprev, period_key.c_str(), PR_COMMIT_OUTSTANDING, change, -1) < 0)
        return false;
    // The project release refers to the history's close entry through close_key, so that entry
    // must already have been written.
    return PoPostReleaseToProject(&split, &project, period_key.c_str(), close_key, &c.line, c.requisition_link, "G",
                                  'X', ' ') >= 0;
}

bool close_split(const Closing &c, const PonlcodeRec &split)
{
    const int handle = FileHandle(TABLE_NLCOHISG, kGrossSlot);
    NlcohisRec first;
    NlcohisX x;
    std::memset(&first, 0, sizeof first);
    std::snprintf(MainKey(first), NLCOHIS_KEY_LEN + 1, "%-16.16s2%-14.14s%6d%6d", split.post_code,
                  SplitDocumentOf(split).c_str(), SplitLineOf(split), 1);
    if (NlcohisgReadLocked(&first, handle, &x, 1) != 1) return *Geterrcode() != LOCKED;   // nothing raised
    // Only the outstanding amounts go to zero; the original amount stays on the first entry, and
    // the separate 'X' entry records the closing.
    first.outstanding = 0;
    first.base_outstanding = 0;
    const bool rewritten = RewriteEntry(handle, first, &x);
    {
        KeepStatus keep;
        // The lock is released whether or not the rewrite worked; its result is checked only
        // afterwards.
        dbi_unlock(handle, 0);
    }
    char close_key[NLCOHIS_KEY_LEN + 1];
    // Evaluated from left to right: the close entry is written only after a good rewrite, and the
    // companion is detached only after the close entry.
    if (!rewritten ||
        NlcohisWriteCloseEntry(c.reference.c_str(), close_key, c.period.c_str(), &split, &c.line, &c.header,
                               c.requisition_link) < 0 ||
        !detach_companion(first))
        return false;
    PonlextRec project;
    // PoSplitHasProject also fills project, which close_project needs, so the test cannot be
    // skipped before that call.
    if (!IsSysKeyYes("PR_INSTAL", "00") || !PoSplitHasProject(&split, &project)) return true;
    return close_project(c, split, project, close_key);
}

bool purge_history_reductions()
{
    const int handle = FileHandle(TABLE_NLCOHISG, kGrossSlot);
    char key[FILE_KEY_LEN + 1] = "";
    HistoryFind(handle, 1, key);
    // The reductions are collected before any is touched, because undoing and erasing use the same
    // handle and would move the position of the walk.
    std::vector<NlcohisRec> reductions;
    NlcohisRec e;
    while (HistoryRead(handle, 'N', 1, key, 0, &e, nullptr))
        if (e.commit_type[0] == 'R') reductions.push_back(e);
    for (NlcohisRec &r : reductions) {
        // Undone while the entry still exists: taking off its amount of -120 raises the first
        // entry from 380 back to 500.
        if (NlcohisUndoGrossEntry(&r) < 0) return false;
        NlcohisX x;
        // The undo left the handle on the first entry. EraseEntry takes no key, so the reduction
        // must be read again, with lock, immediately before it.
        if (ReadEntryLocked(handle, &r, &x) < 0 || !EraseEntry(handle)) return false;
    }
    return true;
}

bool purge_project_reductions()
{
    char key[FILE_KEY_LEN + 1] = "";
    FileFindKey(TABLE_PRCOG, kProjectSlot, 'D', 1, key);
    // Collected first for the same reason as the history's reductions: the undo reads and rewrites
    // through the same table and slot.
    std::vector<PrcoEntry> reductions;
    PrcoEntry p;
    SelectExtensions(TABLE_PRCOG, -1);
    while (FileReadRow(TABLE_PRCOG, kProjectSlot, 'N', 1, key, 0, p.row))
        if (p.row.transtype[0] == 'R') reductions.push_back(p);
    for (const PrcoEntry &r : reductions) {
        if (PrcogUndoEntry(&r) < 0) return false;
        char k[FILE_KEY_LEN + 1];
        // The record is found again by its full 67-character key and locked before the erase,
        // since PrcogUndoEntry has moved to the split's first record.
        std::snprintf(k, sizeof k, "%.67s", r.row.prcokey_string);
        SelectExtensions(TABLE_PRCOG, -1);
        if (!FileReadRow(TABLE_PRCOG, kProjectSlot, 'D', 1, k, 1, p.row) || !FileErase(TABLE_PRCOG, kProjectSlot))
            return false;
    }
    return true;
}

}  // namespace

extern "C" {

int NlcohisDetachEntry(int handle, const NlcohisRec *entry)
{
    if (!entry) return -1;
    return RunWholeOrWait([&] { return detach(handle, *entry); }, WaitAfterHeldRow) ? 0 : -1;
}

int NlcohisDetachJournalEntries(const CommitDocument *document)
{
    // Anything but an order has no entries to detach here and is reported as success, a null
    // document included.
    if (!document || document->kind != 'O') return 0;
    const int handle = FileHandle(TABLE_NLCOHISG, kCompanionSlot);
    const std::string order = printed("%-10.10s", document->number);
    return RunWholeOrWait([&] { return DetachJournalEntries(handle, order.c_str()) == 0; }, WaitAfterHeldRow) ? 0
                                                                                                            : -1;
}

int NlcohisUndoGrossEntry(const NlcohisRec *entry)
{
    const int handle = FileHandle(TABLE_NLCOHISG, kGrossSlot);
    NlcohisRec first;
    NlcohisX x;
    // The first 37 characters of the entry's own key name its split, so the entry finds the first
    // entry it once changed. A missing first entry gives 0, which callers take as done.
    const int found = first_entry_locked(handle, MainKey(*entry), first, x);
    if (found <= 0) return found;
    first.outstanding -= entry->amount;
    first.base_outstanding -= entry->base_amount;
    const bool ok = RewriteEntry(handle, first, &x);
    KeepStatus keep;
    dbi_unlock(handle, 0);
    return ok ? 0 : -1;
}

int PrcogUndoEntry(const PrcoEntry *record)
{
    PrCommitmentParts parts;
    PrCommitmentSplitKey(record, &parts);
    PrcoEntry first;
    const int found = first_project_locked(TABLE_PRCOG, parts, first);
    if (found <= 0) return found;
    first.row.ostransvalue -= record->row.transvalue;
    first.row.osbasevalue -= record->row.basevalue;
    if (!rewrite_project(TABLE_PRCOG, first)) return -1;
    // The costing receives the same change as the row: undoing a base value of -120 posts +120 as
    // outstanding.
    return PrPostCommitment(parts.project, parts.expense, parts.period, PR_COMMIT_OUTSTANDING, -record->row.basevalue,
                            -1);
}

int PoPurgeGrossREntries(void)
{
    const bool projects = IsSysKeyYes("PR_INSTAL", "00");
    // History and project reductions are purged in one unit, so a failure on the project side also
    // fails the history side.
    const bool ok = RunWholeOrWait([&] { return purge_history_reductions() && (!projects || purge_project_reductions()); },
                                   WaitAfterHeldRow);
    return ok ? 0 : -1;
}

int PonlcodeFindLineSplit(const char *line_prefix, const char *nominal_code, PonlcodeRec *split_out)
{
    const std::string prefix = printed("%-15.15s", line_prefix ? line_prefix : "");
    for (const SplitRow &s : SplitsOf(prefix, kSplitSlot))
        if (fieldtext::same_padded(s.row.post_code, nominal_code ? nominal_code : "", 16)) {
            *split_out = s.row;
            return 1;
        }
    return 0;
}

int PoReduceGrossCommitment(const char *reference, const char *document_ref, const char *nominal_code,
                            const char *project, const char *expense_code, double amount)
{
    char app[APPCTX_SIZE];
    saveapp(app);
    setapp("po", "commitment_posting", 0);
    bool ok = reference_fits(reference);
    Document d{};
    PonlcodeRec split;
    // The tests run in this order, as each needs the one before: the split is looked up from the
    // document just read. When one of them after the reference check fails, nothing is posted and
    // the result is still 0.
    if (ok && gross_history_in_use() && read_document(document_ref, d) && !d.no_commitments &&
        split_of_code(d, fieldtext::trimmed(nominal_code), split)) {
        char period[8] = "";
        PrPostingPeriod(LoadPoReqKeys(), period);
        // Filled by position, so the values must follow the member order of Reduction; two
        // neighbouring strings swapped would still compile.
        const Reduction r{fieldtext::trimmed(reference), printed("%-16.16s", nominal_code ? nominal_code : ""),
                          fieldtext::trimmed(project), fieldtext::trimmed(expense_code), amount, period,
                          YearPeriodKey(period), BaseDecimals()};
        ok = RunWholeOrWait([&] { return reduce(r, d, split); }, WaitAfterHeldRow);
    }
    // Every path after saveapp comes through here, so the caller's application context is put back
    // on failure too.
    restapp(app);
    return ok ? 0 : -1;
}

int PoCloseGrossCommitments(const char *reference, const PoheadRec *order_header, const PodetRec *order_line,
                            const char *requisition_link)
{
    if (!order_header || !order_line || !reference_fits(reference)) return -1;
    if (!gross_history_in_use()) return 0;
    char period[8] = "";
    PrPostingPeriod(LoadPoReqKeys(), period);
    // PoCommitmentPeriod gets a copy because it takes a header it may write to; the Closing below
    // still refers to the caller's own header.
    PoheadRec header = *order_header;
    PoCommitmentPeriod('O', &header, nullptr, period);
    const Closing c{fieldtext::trimmed(reference), *order_header, *order_line, requisition_link, period,
                    YearPeriodKey(period)};
    const std::string prefix = printed("O%.10s%.4s", order_line->order_no, order_line->line_no);
    const bool ok = RunWholeOrWait(
        [&] {
            // All splits of the line are closed in one unit, so one held row fails the closing of
            // the whole line.
            for (const SplitRow &s : SplitsOf(prefix, kSplitSlot))
                if (!close_split(c, s.row)) return false;
            return true;
        },
        WaitAfterHeldRow);
    return ok ? 0 : -1;
}

int NlcohisWriteCloseEntry(const char *reference, char *out_key, const char *period, const PonlcodeRec *split,
                           const PodetRec *order_line, const PoheadRec *order_header, const char *requisition_link)
{
    CommitDocument header;
    CommitDocumentOfOrder(order_header, &header);
    CommitLine line{};
    line.kind = 'O';
    std::snprintf(line.document, sizeof line.document, "%.10s%.4s", order_line->order_no, order_line->line_no);
    fieldtext::copy(line.description, order_line->desc_2);
    line.rate_decimals = order_line->unit_qty_decimals[0] - '0';
    NlcohisRec e{};
    NlcohisSetEntryFields(2, &header, &line, &e, period, &e, "G");
    fieldtext::copy(e.commit_type, "X");
    fieldtext::copy(e.closed, "y");
    fieldtext::copy(e.doc_reference, fieldtext::trimmed(reference).c_str());
    // Without a currency or with a zero rate the entry is written at rate 1.
    e.rate = fieldtext::blank(header.currency) || header.rate == 0 ? 1 : header.rate;
    // The entry only marks the closing, so it moves no amount; close_split has already cleared the
    // outstanding on the first entry.
    e.amount = e.base_amount = e.outstanding = e.base_outstanding = 0;
    std::snprintf(MainKey(e), NLCOHIS_KEY_LEN + 1, "%s",
                  NlcohisNextKey('O', FileHandle(TABLE_NLCOHISG, 1), split->post_code, split));
    NlcohisBuildAltKeys('O', &line, requisition_link, &e, &e, "G");
    NlcohisX x{};
    x.exrate1 = x.exrate2 = 1;
    if (!WriteEntry(FileHandle(TABLE_NLCOHISG, kGrossSlot), e, x)) return -1;
    // The key is handed out only after a successful write, so a caller that sees a failure must
    // not use out_key.
    if (out_key) NlcohisRecKey1(out_key, e.post_code, e.source, e.reference, e.line_no, e.sequence);
    return 0;
}

}  // extern "C"
