// Keys of project commitments, their sequence numbers, the list that lets a
// rewritten order line keep the period of unchanged commitments, and the
// reduction commitments of the gross table.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filelock.h"
#include "filex.h"
#include "keyformats.h"
#include "korel.h"
#include "linkedlist.h"
#include "prcommit.h"
#include "predicates.h"
#include "scopes.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"

namespace {

using fieldtext::printed;

// One slot serves the searches, reads, rewrites and erases below, so a walk in one function moves
// the position that another left behind.
constexpr int kSlot = 2;
// The first key up to its sequence: project, expense code, period, kind,
// document and line.
constexpr size_t kSplitLen = PRCOKEY1_LEN - (sizeof(PrcoKey1Parts::part7) - 1);

// A key that ends before the part starts gives an empty part instead of a read past its end.
void part(char *to, size_t size, const char *key, size_t at, size_t width)
{
    std::snprintf(to, size, "%.*s", (int)width, std::strlen(key) > at ? key + at : "");
}

// Takes at most the key's 67 characters, so the field need not end in a zero.
std::string key_text(const PrcoEntry &e) { return std::string(e.row.prcokey_string, strnlen(e.row.prcokey_string, 67)); }

// The parts of a first or second key (the two differ in which of project
// and expense code leads).
template <class Parts>
Parts key_parts(const char *lead, const char *next, const PrCommitmentParts &p)
{
    // Lead and next are the only difference between the two keys: project then expense code for
    // the first, the reverse for the second.
    Parts k{};
    fieldtext::copy(k.part1, lead);
    fieldtext::copy(k.part2, next);
    fieldtext::copy(k.part3, p.period);
    fieldtext::copy(k.part4, p.kind);
    fieldtext::copy(k.part5, p.document);
    fieldtext::copy(k.part6, p.line);
    fieldtext::copy(k.part7, p.sequence);
    return k;
}

// Document, line and sequence: the third and fourth keys.
template <class Parts>
void line_key(char *key, const char *document, const char *line, const char *sequence, int (*build)(char *, const void *))
{
    // The builder is passed in because the third and fourth keys share these parts but have their
    // own layouts.
    Parts k{};
    fieldtext::copy(k.part1, document);
    fieldtext::copy(k.part2, line);
    fieldtext::copy(k.part3, sequence);
    build(key, &k);
}

bool read_entry(int table, char mode, int index, char *key, int lock, PrcoEntry &entry)
{
    // The read fills only the row, so the extension fields beside it, such as the emu rates, stay
    // zero.
    std::memset(&entry, 0, sizeof entry);
    SelectExtensions(table, -1);
    return FileReadRow(table, kSlot, mode, index, key, lock, entry.row) != 0;
}

// Same project, expense code, period, kind, document and line.
bool same_split(const PrcoEntry &e, const std::string &six_parts)
{
    // Compares the first 61 characters: 20 project, 20 expense code, 6 period, 1 kind and 14
    // document and line. The sequence takes the remaining 6.
    return std::strncmp(e.row.prcokey_string, six_parts.c_str(), kSplitLen) == 0;
}

PrcoKey1Parts first_key_parts(const char *key)
{
    PrcoKey1Parts k;
    PrcoKey1Split(key, &k);
    return k;
}

}  // namespace

extern "C" {

// Offsets add up from the widths: project at 0, expense code at 20, period at 40, kind at 46,
// document at 47. A short key leaves its later parts empty.
void PrCommitmentSplitKey(const PrcoEntry *record, PrCommitmentParts *p)
{
    // Each part as wide as the first key's format gives it, one after another.
    const struct {
        char *to;
        size_t size, width;
    } parts[] = {
        {p->project, sizeof p->project, sizeof(PrcoKey1Parts::part1) - 1},
        {p->expense, sizeof p->expense, sizeof(PrcoKey1Parts::part2) - 1},
        {p->period, sizeof p->period, sizeof(PrcoKey1Parts::part3) - 1},
        {p->kind, sizeof p->kind, sizeof(PrcoKey1Parts::part4) - 1},
        {p->document, sizeof p->document, sizeof(PrcoKey1Parts::part5) - 1},
        {p->line, sizeof p->line, sizeof(PrcoKey1Parts::part6) - 1},
        {p->sequence, sizeof p->sequence, sizeof(PrcoKey1Parts::part7) - 1},
    };
    const char *k = record->row.prcokey_string;
    size_t at = 0;
    for (const auto &to : parts) {
        part(to.to, to.size, k, at, to.width);
        at += to.width;
    }
}

// The reverse of PrCommitmentSplitKey; the sequence is taken as the parts hold it, not worked out.
void PrCommitmentBuildKey(const PrCommitmentParts *p, char *key)
{
    const PrcoKey1Parts k = key_parts<PrcoKey1Parts>(p->project, p->expense, *p);
    PrcoKey1Build(key, &k);
}

// Fills only the first key. PrBuildCommitmentAltKeys has to come afterwards, since it takes the
// other three from this one.
void PrBuildCommitmentKey(int table, char entry_kind, const char *project, const char *expense,
                          const char *period_key, const char *document_line, PrcoEntry *record)
{
    // Kind 'R' is stored as '1', every other kind as '2'. Null texts become blanks, so the prefix
    // keeps its full width.
    const std::string six = printed("%-20.20s%-20.20s%-6.6s%c%-14.14s", project ? project : "",
                                    expense ? expense : "", period_key ? period_key : "",
                                    entry_kind == 'R' ? '1' : '2', document_line ? document_line : "");
    KeepStatus keep;
    char key[FILE_KEY_LEN + 1];
    // High characters in place of the sequence put the search behind the last commitment of this
    // line, so one step back lands on its highest number. With 1 to 3 on file the new one is 4;
    // with none the neighbour fails same_split and the number stays 1.
    std::snprintf(key, sizeof key, "%s%s", six.c_str(), HighChar(6));
    FileFindKey(table, kSlot, 'D', 1, key);
    PrcoEntry last;
    int sequence = 1;
    // A commitment of the same line in the period before: the next number.
    if (read_entry(table, 'P', 1, key, 0, last) && same_split(last, six))
        sequence = std::atoi(first_key_parts(last.row.prcokey_string).part7) + 1;
    // The number is right-aligned in six places, so the text order of keys follows the numbers: 9
    // sorts before 10.
    std::snprintf(record->row.prcokey_string, sizeof record->row.prcokey_string, "%s%6d", six.c_str(), sequence);
}

void PrBuildCommitmentAltKeys(PrcoEntry *record, const char *requisition_line)
{
    // Everything here is read out of the first key, which must already be complete.
    PrCommitmentParts p;
    PrCommitmentSplitKey(record, &p);
    const PrKey69Parts second = key_parts<PrKey69Parts>(p.expense, p.project, p);
    PrKey69Build(record->row.prcokey2_string, &second);
    line_key<PrcoKey2Parts>(record->row.prcokey3_string, p.document, p.line, p.sequence, PrcoKey2Build);
    // Orders raised straight from a purchase order name no requisition.
    const bool by_order = fieldtext::trimmed(GetSysKey("POCOMMST", "00")) == "PORDER";
    // Kind '1' puts its own document and line in the fourth key. Kind '2' puts the requisition
    // line there, so both can be found under the requisition.
    if (p.kind[0] == '1')
        line_key<PrKey71Parts>(record->row.prcokey4_string, p.document, p.line, p.sequence, PrKey71Build);
    else PrCommitmentRequisitionKey(record, !by_order ? requisition_line : nullptr, p.sequence);
}

void PrCommitmentRequisitionKey(PrcoEntry *record, const char *requisition_line, const char *sequence)
{
    // The requisition line is one text of document and line.
    PrKey71Parts k{};
    const size_t document = sizeof k.part1 - 1;
    // Trimmed first, so a text no longer than the document part leaves the line part blank.
    const std::string line = fieldtext::trimmed(requisition_line, document + sizeof k.part2 - 1);
    fieldtext::copy(k.part1, line.c_str());
    fieldtext::copy(k.part2, line.size() > document ? line.c_str() + document : "");
    fieldtext::copy(k.part3, sequence);
    PrKey71Build(record->row.prcokey4_string, &k);
}

// Returns -1 with the commitment in found, or 0 with found untouched when there is no list or no
// entry.
int PrListFindCommitment(LinkedList *project_list, const PrcoEntry *record, PrcoEntry *found)
{
    if (!project_list) return 0;
    // The list keeps its commitments under a blank period, the period in the
    // description.
    static_assert(PRCOKEY1_SIZE <= LIST_MAX_KEYLEN + 1, "a first key fits a list key");
    // The period is blanked before the look-up, so a commitment is found whichever period the list
    // remembers for it. The sequence stays in the key and has to match.
    PrcoKey1Parts k = first_key_parts(record->row.prcokey_string);
    fieldtext::copy(k.part3, "");
    char key[LIST_MAX_KEYLEN + 1];
    PrcoKey1Build(key, &k);
    PrcoEntry listed;
    if (ListRead(project_list, 'D', 0, key, &listed) != -1) return 0;
    *found = listed;
    // Puts the remembered period back into the first key; the other keys are handed over as
    // listed.
    k = first_key_parts(listed.row.prcokey_string);
    std::snprintf(k.part3, sizeof k.part3, "%.*s", int(sizeof k.part3 - 1), listed.row.description);
    PrcoKey1Build(found->row.prcokey_string, &k);
    return -1;
}

// Period and sequence are split out but not compared, nor are po_period and transdate: a
// commitment that differs only in these counts as unchanged. Amounts and rates must match exactly,
// without tolerance. Returns -1 for equal.
int PrCommitmentsEqual(const PrcoEntry *a, const PrcoEntry *b)
{
    PrCommitmentParts x, y;
    PrCommitmentSplitKey(a, &x);
    PrCommitmentSplitKey(b, &y);
    auto same = [](const char *s, const char *t) { return std::strcmp(s, t) == 0; };
    const PrcoRec &p = a->row, &q = b->row;
    bool equal = same(x.project, y.project) && same(x.expense, y.expense) && same(x.kind, y.kind) &&
                 same(x.document, y.document) && same(x.line, y.line) && same(p.transtype, q.transtype) &&
                 same(p.source, q.source) && same(p.fulfilled, q.fulfilled) && same(p.gl_code, q.gl_code) &&
                 same(p.year, q.year) && same(p.grninvno, q.grninvno) && same(p.currency, q.currency) &&
                 p.exrate == q.exrate && p.transvalue == q.transvalue && p.basevalue == q.basevalue &&
                 p.ostransvalue == q.ostransvalue && p.osbasevalue == q.osbasevalue;
    // The emu fields count only with DA0659, so differences there are ignored on other
    // installations.
    if (equal && IsDa0659Installed())
        equal = a->emu_rate1 == b->emu_rate1 && a->emu_rate2 == b->emu_rate2 && same(a->emu_op1, b->emu_op1) &&
                same(a->emu_op2, b->emu_op2);
    return equal ? -1 : 0;
}

// Carries over just what PrCommitmentsEqual leaves out: the keys with their period and sequence,
// po_period and the date. The amounts in the target stay as they are.
void PrCopyCommitmentKeys(PrcoEntry *to, const PrcoEntry *from)
{
    std::memcpy(to->row.prcokey_string, from->row.prcokey_string, sizeof to->row.prcokey_string);
    std::memcpy(to->row.prcokey2_string, from->row.prcokey2_string, sizeof to->row.prcokey2_string);
    std::memcpy(to->row.prcokey3_string, from->row.prcokey3_string, sizeof to->row.prcokey3_string);
    std::memcpy(to->row.prcokey4_string, from->row.prcokey4_string, sizeof to->row.prcokey4_string);
    std::memcpy(to->row.po_period, from->row.po_period, sizeof to->row.po_period);
    to->row.transdate = from->row.transdate;
}

// Adds up transvalue by type, 'A' as invoiced and 'G' as received, and passes over other types.
// Two 'A' rows of 30 and 20 and a 'G' row of 40 give 50 and 40.
void PrSumProjectReleases(const PrCommitmentParts *parts, double *invoiced, double *received)
{
    *invoiced = *received = 0;
    PrCommitmentParts first = *parts;
    std::snprintf(first.sequence, sizeof first.sequence, "%6d", 1);
    char key[FILE_KEY_LEN + 1];
    PrCommitmentBuildKey(&first, key);
    const std::string six(key, kSplitLen);
    FileFindKey(TABLE_PRCO, kSlot, 'D', 1, key);
    PrcoEntry e;
    while (read_entry(TABLE_PRCO, 'N', 1, key, 0, e) && same_split(e, six)) {
        if (e.row.transtype[0] == 'A') *invoiced += e.row.transvalue;
        if (e.row.transtype[0] == 'G') *received += e.row.transvalue;
    }
    // The walk has moved the slot, so it is set back to the caller's own key, sequence included,
    // for a caller reading through the same table.
    PrCommitmentBuildKey(parts, key);
    KeepStatus keep;
    FileFindKey(TABLE_PRCO, kSlot, 'D', 1, key);
}

// Reduces the first 'R' commitment of the same line in the gross table; without one nothing is
// changed.
void PrcogReduceReserved(const PrCommitmentParts *parts, double amount, double base_amount)
{
    char app[APPCTX_SIZE];
    saveapp(app);
    setapp("po", "commitment_posting", 0);
    PrCommitmentParts first = *parts;
    std::snprintf(first.sequence, sizeof first.sequence, "%6d", 1);
    char key[FILE_KEY_LEN + 1];
    PrCommitmentBuildKey(&first, key);
    const std::string six(key, kSplitLen);
    // Cut off before the sequence, so the search starts ahead of all numbers of this line.
    key[kSplitLen] = '\0';
    FileFindKey(TABLE_PRCOG, kSlot, 'D', 1, key);
    PrcoEntry e;
    bool found = false;
    while (read_entry(TABLE_PRCOG, 'N', 1, key, 0, e) && same_split(e, six))
        if (e.row.transtype[0] == 'R') {
            found = true;
            break;
        }
    if (found) {
        // The key is copied out because each locked read below clears and refills e.
        const std::string reduction = key_text(e);
        const std::string document = printed("%s%s", parts->document, parts->line);
        const LockWait wait = {TABLE_PRCOG, reduction.c_str(), LOCK_RETRY_ON_KEY, "proj_commit_locked",
                               parts->project, document.c_str()};
        // The search took no lock, so the row is read again by its full key with one. The amounts
        // below then come from the locked row, not from the earlier look.
        const int status = FileWaitForRow(wait, [&] {
            char k[FILE_KEY_LEN + 1];
            // A fresh copy for each try, as the read is given a key it can write to.
            std::snprintf(k, sizeof k, "%s", reduction.c_str());
            read_entry(TABLE_PRCOG, 'D', 1, k, 1, e);
            return *Geterrcode();
        });
        if (status >= 0) {
            SelectExtensions(TABLE_PRCOG, -1);
            // Sizes are compared without sign, so negative commitments work alike: 100 less 30
            // leaves 70, and -100 less -30 leaves -70. An amount that reaches the whole value
            // erases the row instead of leaving a zero one.
            if (std::fabs(amount) < std::fabs(e.row.transvalue)) {
                e.row.transvalue -= amount;
                // The outstanding figure rises by the size of the reduction whatever its sign, 30
                // in both cases.
                e.row.ostransvalue += std::fabs(amount);
                e.row.basevalue -= base_amount;
                e.row.osbasevalue += std::fabs(base_amount);
                FileRewriteRow(TABLE_PRCOG, kSlot, e.row);
            } else {
                FileErase(TABLE_PRCOG, kSlot);
            }
        }
    }
    KeepStatus keep;
    // Reached on every path, so the lock and the changed application context do not outlive the
    // call.
    FileUnlock(TABLE_PRCOG, kSlot);
    restapp(app);
}

}  // extern "C"
