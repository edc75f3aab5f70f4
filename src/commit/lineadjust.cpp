// Adjustment entries of an order line written again after receipts or
// invoices: the released part recorded beside each new commitment entry as
// an entry of its own ('A' invoiced, 'G' received), named by the invoice,
// the receipt or "CONV", with its project twin; and what the releases left
// over given back to the line's last entries.
#include <algorithm>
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
#include "filex.h"
#include "general.h"
#include "keyformats.h"
#include "korel.h"
#include "nlcohis.h"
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

constexpr int kReadSlot = 1, kWriteSlot = 2, kRestoreSlot = 4, kInvoiceSlot = 3;
constexpr const char *kMixed = "CONV";

// The sequence is the fifth part of the main key. It is read as a number, so leading blanks do not
// matter.
int sequence_of(const char *key)
{
    return std::atoi(commitrows::MainKeyParts(key).part5);
}

// The invoice all of the order line's invoice lines belong to, else "CONV".
std::string common_invoice(const std::string &order_line)
{
    // The key is the ten-character order number followed by the four-character line number. With
    // no invoice line at all the answer is also "CONV".
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%s", order_line.c_str());
    PoinvdRec row;
    SelectExtensions(TABLE_POINVD, -1);
    if (!FileReadRow(TABLE_POINVD, kInvoiceSlot, 'D', 2, key, 0, row)) return kMixed;
    const std::string invoice = printed("%.10s", row.invoice_no);
    // The keyed read gave the invoice to compare with. The key is built afresh and the index
    // positioned again before the walk, which ends at the first row of another order or line.
    std::snprintf(key, sizeof key, "%s", order_line.c_str());
    FileFindKey(TABLE_POINVD, kInvoiceSlot, 'D', 2, key);
    while (FileReadRow(TABLE_POINVD, kInvoiceSlot, 'N', 2, key, 0, row) &&
           std::strncmp(row.order_no, order_line.c_str(), 10) == 0 &&
           fieldtext::same_padded(row.order_line, order_line.c_str() + 10, 4))
        if (printed("%.10s", row.invoice_no) != invoice) return kMixed;
    return invoice;
}

// What the helpers need for one adjustment. Header and line are references, so they must outlive
// this object. The reference points to the caller's own buffer, may be null, and can be written
// to.
struct Adjustment {
    const CommitDocument &header;
    const PodetRec &line;
    std::string period;
    int base_decimals;
    char *reference;
};

// The rate falls back to 1 without a currency, with a zero rate, or with one that vanishes at the
// line's quantity decimals: 0.004 at two decimals rounds to 0 and gives 1. Otherwise the rate is
// returned unrounded.
double order_rate(const Adjustment &a)
{
    if (fieldtext::blank(a.header.currency) || a.header.rate == 0) return 1;
    return voskround(a.header.rate, a.line.unit_qty_decimals[0] - '0') == 0 ? 1 : a.header.rate;
}

// 'A' when the second period-adjustment value reaches the first, else 'G'.
char adjustment_kind(const Adjustment &a)
{
    // Both values are rounded before they are compared, so a difference below the base decimals
    // counts as equal and gives 'A'. At a unit price of 2.50, quantities of 4 and 3 give 10.00
    // against 7.50, hence 'G'.
    const PoLineFigures f = PoLineFiguresOf(&a.line);
    const double first = voskround(f.adjust_a * f.unit_price, a.base_decimals);
    const double second = voskround(f.adjust_b * f.unit_price, a.base_decimals);
    return second >= first ? 'A' : 'G';
}

// For 'A' the caller's reference is ignored and the invoice lines decide. For 'G' a blank buffer
// is filled with "CONV" in place, so the caller sees the name that was used; a null one yields
// "CONV" without being written.
std::string adjustment_reference(const Adjustment &a, char kind)
{
    if (kind == 'A') return common_invoice(printed("%.10s%.4s", a.line.order_no, a.line.line_no));
    if (a.reference && fieldtext::blank(a.reference)) fieldtext::pad(a.reference, kMixed, 8);
    return a.reference ? a.reference : kMixed;
}

// The project commitment of those key fields, read with lock: 1 read, 0 missing,
// -1 held by another process.
int project_locked(int table, int slot, const PrCommitmentParts &parts, PrcoEntry &p)
{
    char key[FILE_KEY_LEN + 1];
    PrCommitmentBuildKey(&parts, key);
    SelectExtensions(table, -1);
    if (FileReadRow(table, slot, 'D', 1, key, 1, p.row)) return 1;
    return *Geterrcode() == LOCKED ? -1 : 0;
}

// The adjustment's project twin beside the commitment of those key fields.
bool write_project_adjustment(const Adjustment &a, const NlcohisRec &e, const PrCommitmentParts &parts, bool gross,
                              const CurrConversion *conversion)
{
    // A blank project means there is no twin to write, which counts as success.
    if (fieldtext::blank(parts.project)) return true;
    const int table = gross ? TABLE_PRCOG : TABLE_PRCO;
    PrcoEntry listed;
    const int found = project_locked(table, kReadSlot, parts, listed);
    {
        KeepStatus keep;
        FileUnlock(table, kReadSlot);
    }
    // A missing commitment needs no twin and is a success; one held by another process is a
    // failure.
    if (found <= 0) return found == 0;
    PrcoEntry p{};
    const NlcohisX x = ExtensionOf(conversion);
    PrMirrorEntry(&p, &e, &x, e.commit_type[0]);
    fieldtext::copy(p.row.gl_code, listed.row.gl_code);
    p.row.exrate = fieldtext::blank(a.header.currency) || a.header.rate == 0 ? 1 : a.header.rate;
    fieldtext::copy(p.row.fulfilled, "n");
    // The twin takes the key of the commitment with its sequence raised by one. This key must be
    // built before PrcoSetAltKeys, which splits it again to get the line.
    PrCommitmentParts next;
    PrcoNextKeyParts(&next, &parts);
    PrCommitmentBuildKey(&next, p.row.prcokey_string);
    PrcoSetAltKeys(&p, &p, gross ? "G" : "C", a.header.requisition);
    SelectExtensions(table, -1);
    if (!FileWriteRow(table, kWriteSlot, p.row)) return false;
    // The twin's base value is also posted to the project's outstanding commitments, and a
    // negative result fails the whole adjustment.
    return PrPostCommitment(parts.project, parts.expense, parts.period, PR_COMMIT_OUTSTANDING, p.row.basevalue,
                            gross ? -1 : 0) >= 0;
}

// Reads the entry of key, then writes a new one under the next sequence with the released value
// negated. The entry read is not changed here; it supplies the outstanding figures, the conversion
// and the sources of the alternate keys.
bool write_adjustment(const Adjustment &a, double value, const char *key, const PrCommitmentParts &parts, bool gross)
{
    const int table = gross ? TABLE_NLCOHISG : TABLE_NLCOHIS;
    const int handle = FileHandle(table, kReadSlot);
    char k[FILE_KEY_LEN + 1];
    std::snprintf(k, sizeof k, "%s", key ? key : "");
    NlcohisRec read;
    NlcohisX read_x;
    if (!HistoryRead(handle, 'D', 1, k, 0, &read, &read_x)) return true;   // nothing written to adjust
    const char kind = gross ? 'A' : adjustment_kind(a);
    NlcohisRec e{};
    e.commit_type[0] = kind;
    fieldtext::copy(e.entry_source, "PO");
    e.entry_date = rt_today();
    // The period string holds the year in its first two characters and the period after them:
    // "2407" gives year "24" and period "07". A string of two characters or fewer leaves the
    // period blank.
    fieldtext::copy(e.period, printed("%.2s", a.period.size() > 2 ? a.period.c_str() + 2 : "").c_str());
    fieldtext::copy(e.year, printed("%02d", std::atoi(a.period.substr(0, 2).c_str())).c_str());
    fieldtext::copy(e.description, a.line.desc_2);
    fieldtext::copy(e.currency, a.header.currency);
    e.rate = order_rate(a);
    // A release of 250 is recorded as -250, and the base amount below is worked out from that
    // negative amount.
    e.amount = -value;
    fieldtext::copy(e.doc_reference, printed("%-10.10s", adjustment_reference(a, kind).c_str()).c_str());
    // A gross entry is closed when the entry read has nothing outstanding; a current one follows
    // the order line, where a blank status means still open.
    if (gross) fieldtext::copy(e.closed, read.outstanding == 0 ? "y" : " ");
    else fieldtext::copy(e.closed, fieldtext::blank(a.line.line_status) ? "n" : "y");
    CurrConversion own;
    const CurrConversion *conversion = EntryConversion(read, read_x, own) ? &own : nullptr;
    e.base_amount = BaseValueOf(e.amount, e.rate, conversion, a.base_decimals);
    e.outstanding = read.outstanding;
    e.base_outstanding = read.base_outstanding;
    // The main key comes first, because NlcohisSetAltKeys takes the sequence for all three
    // alternate keys from it.
    NlcohisNextInSequence(key, MainKey(e));
    NlcohisSetAltKeys(read.code_req_key, read.req_code_key, &e, &e, gross ? "G" : "C");
    if (!WriteEntry(FileHandle(table, kWriteSlot), e, ExtensionOf(conversion))) return false;
    // The project twin is written only after the history entry has succeeded, and only where
    // PR_INSTAL is on.
    return !IsSysKeyYes("PR_INSTAL", "00") || write_project_adjustment(a, e, parts, gross, conversion);
}

// The remaining value given back to the entry of key and to its project twin.
bool restore(double remaining, const char *key, const PrCommitmentParts &parts, bool gross,
             CurrConversion *conversion, int decimals)
{
    const int handle = FileHandle(gross ? TABLE_NLCOHISG : TABLE_NLCOHIS, kRestoreSlot);
    NlcohisRec e{};
    std::snprintf(MainKey(e), NLCOHIS_KEY_LEN + 1, "%s", key ? key : "");
    NlcohisX x;
    // An entry that does not exist has nothing to restore and counts as done; one locked elsewhere
    // is a failure.
    if (ReadEntryLocked(handle, &e, &x) < 0) return *Geterrcode() != LOCKED;
    // Never more outstanding than the entry raised.
    e.outstanding = std::min(voskround(e.outstanding + remaining, decimals), +e.amount);   // packed row: its value
    CurrConversion own;
    // The caller's conversion wins, and the entry's own is used only when none was passed. Either
    // one affects the base value only if Da0659 is installed.
    if (!conversion && EntryConversion(e, x, own)) conversion = &own;
    e.base_outstanding = BaseValueOf(e.outstanding, e.rate, IsDa0659Installed() ? conversion : nullptr, decimals);
    const bool ok = RewriteEntry(handle, e, &x);
    {
        // The lock is released whether or not the rewrite worked, before its result is looked at.
        KeepStatus keep;
        dbi_unlock(handle, 0);
    }
    if (!ok) return false;
    if (fieldtext::blank(parts.project)) return true;
    const int table = gross ? TABLE_PRCOG : TABLE_PRCO;
    PrcoEntry p;
    const int found = project_locked(table, kWriteSlot, parts, p);
    if (found <= 0) return found == 0;
    // The twin gets the entry's new figures as they are, not the remaining value added to its own,
    // so the two agree afterwards.
    p.row.ostransvalue = e.outstanding;
    p.row.osbasevalue = e.base_outstanding;
    SelectExtensions(table, -1);
    const bool rewritten = FileRewriteRow(table, kWriteSlot, p.row) != 0;
    KeepStatus keep;
    FileUnlock(table, kWriteSlot);
    return rewritten;
}

// Without Da0585 the current history is in use whatever its key says, and the gross one is not.
// With it each follows its own key, so both, one or neither can be in use.
bool current_history_in_use() { return !IsDa0585Installed() || IsSysKeyYes("NLCOMMCURR", "00"); }
bool gross_history_in_use() { return IsDa0585Installed() && IsSysKeyYes("NLCOMMGRS", "00"); }

}  // namespace

extern "C" {

void NlcohisNextInSequence(const char *key, char *out_key)
{
    // The first 37 characters are kept, padded if short, and the sequence follows right-aligned in
    // six: 9 becomes "    10".
    fieldtext::copy(out_key, NLCOHIS_KEY_LEN + 1, printed("%-37.37s%6d", key ? key : "", sequence_of(key ? key : "") + 1).c_str());
}

// The flavour picks the record: 'G' the gross one, anything else or null the current one. A null
// record is left alone. The record's main key, reference, post code and line number must be set
// beforehand, as the keys are built from them.
void NlcohisSetAltKeys(const char *code_source, const char *requisition_source, NlcohisRec *c_record,
                       NlcohisRec *g_record, const char *flavour)
{
    NlcohisRec *r = flavour && flavour[0] == 'G' ? g_record : c_record;
    if (!r) return;
    const int sequence = sequence_of(MainKey(*r));
    char key[NLCOHISKEY2_SIZE];
    NlcohisKey3Parts code_req{};
    fieldtext::copy(code_req.part1, code_source);
    code_req.part2 = sequence;
    NlcohisKey3Build(key, &code_req);
    fieldtext::copy(r->code_req_key, key);
    NlcohisKey4Parts req_code{};
    fieldtext::copy(req_code.part1, requisition_source);
    req_code.part2 = sequence;
    NlcohisKey4Build(key, &req_code);
    fieldtext::copy(r->req_code_key, key);
    NlcohisKey2Parts order{};
    fieldtext::copy(order.part1, r->reference);
    fieldtext::copy(order.part2, r->post_code);
    fieldtext::copy(order.part3, r->line_no);
    order.part4 = sequence;
    NlcohisKey2Build(key, &order);
    fieldtext::copy(r->order_key, key);
}

void PrcoCopyKeyParts(PrCommitmentParts *out, const PrCommitmentParts *parts) { *out = *parts; }

void PrcoNextKeyParts(PrCommitmentParts *out, const PrCommitmentParts *parts)
{
    *out = *parts;
    // The new sequence is formatted in full before it is copied, so out and parts may be the same
    // object.
    fieldtext::copy(out->sequence, printed("%6d", std::atoi(parts->sequence) + 1).c_str());
}

void PrcoSetAltKeys(PrcoEntry *c_record, PrcoEntry *g_record, const char *flavour, const char *requisition_ref)
{
    // Only the record the flavour selects is touched, so a caller may pass the same one for both.
    const bool gross = flavour && flavour[0] == 'G';
    PrcoEntry *r = gross ? g_record : c_record;
    if (!r) return;
    PrCommitmentParts parts;
    PrCommitmentSplitKey(r, &parts);
    // The requisition line: the reference with the commitment's line as four digits.
    const std::string requisition = printed("%-10.10s%04d", requisition_ref ? requisition_ref : "", std::atoi(parts.line));
    const char *line = fieldtext::blank(requisition_ref ? requisition_ref : "") ? nullptr : requisition.c_str();
    if (gross) PrcogBuildAltKeys(r, line);
    else PrBuildCommitmentAltKeys(r, line);
}

// Writes the current adjustment and then the gross one, each only if its history is in use.
// Returns 0 on success, also when header or line is null, and -1 on failure.
int PoWriteLineAdjustments(double released_c, double released_g, const CommitDocument *header,
                           const PodetRec *order_line, const char *c_key, const char *g_key,
                           const PrCommitmentParts *c_parts, const PrCommitmentParts *g_parts, char *reference)
{
    if (!header || !order_line) return 0;
    char period[8] = "";
    PrPostingPeriod(LoadPoReqKeys(), period);
    // PoCommitmentPeriod takes an order header, so one is made up with just the order and
    // requisition numbers. It works on the buffer that already holds the posting period.
    PoheadRec order{};
    fieldtext::copy(order.order_no, header->number, 10);
    fieldtext::copy(order.req_no, header->requisition, 10);
    PoCommitmentPeriod('O', &order, nullptr, period);
    const int decimals = BaseDecimals();
    int result = 0;
    if (current_history_in_use())
        result = PoWriteLineAdjustment(released_c, c_key, c_parts, header, order_line, period, decimals, reference);
    // The gross entry is written only if the current one did not fail and the line's second period
    // adjustment is above zero.
    if (result == 0 && gross_history_in_use() && PoLineFiguresOf(order_line).adjust_b > 0)
        result = PoWriteLineAdjustmentGross(released_g, g_key, g_parts, header, order_line, period, decimals, reference);
    return result;
}

int PoWriteLineAdjustment(double value, const char *key, const PrCommitmentParts *parts, const CommitDocument *header,
                          const PodetRec *order_line, const char *period, int base_decimals, char *reference)
{
    // Header, order line and period must not be null here, unlike parts: null parts become empty
    // ones, whose blank project means no twin is written.
    const Adjustment a{*header, *order_line, period, base_decimals, reference};
    const PrCommitmentParts none{};
    return write_adjustment(a, value, key, parts ? *parts : none, false) ? 0 : -1;
}

int PoWriteLineAdjustmentGross(double value, const char *key, const PrCommitmentParts *parts,
                               const CommitDocument *header, const PodetRec *order_line, const char *period,
                               int base_decimals, char *reference)
{
    const Adjustment a{*header, *order_line, period, base_decimals, reference};
    const PrCommitmentParts none{};
    return write_adjustment(a, value, key, parts ? *parts : none, true) ? 0 : -1;
}

// A remaining value of zero or less is skipped. The current history goes first, and if it fails
// the gross one is not touched. A conversion that restore finds in one entry is not carried over
// to the other.
int PoRestoreOutstanding(double remaining_c, double remaining_g, CurrConversion *conversion, int decimals,
                         const char *c_key, const char *g_key, const PrCommitmentParts *c_parts,
                         const PrCommitmentParts *g_parts)
{
    const PrCommitmentParts none{};
    if (current_history_in_use() && remaining_c > 0 &&
        !restore(remaining_c, c_key, c_parts ? *c_parts : none, false, conversion, decimals))
        return -1;
    if (gross_history_in_use() && remaining_g > 0 &&
        !restore(remaining_g, g_key, g_parts ? *g_parts : none, true, conversion, decimals))
        return -1;
    return 0;
}

}  // extern "C"
