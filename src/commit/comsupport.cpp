// Support of the commitment postings: the outstanding amounts of a
// document line's entries recomputed from its history, a release taken off
// a gross reduction entry, a line's split by nominal code and document
// references of a number and a line.
#include <cmath>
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
#include "keyformats.h"
#include "korel.h"
#include "nlcohis.h"
#include "ponlcom.h"
#include "predicates.h"
#include "scopes.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"
#include "vatrecs.h"

namespace {

using namespace commitrows;

constexpr int kGroupWidth = 30;   // document 14 and nominal code 16 of index 2

// Holds what the conversions of one run share: decimals rounds the outstanding amounts,
// base_decimals the base amounts divided out of them by rate.
struct Recompute {
    int decimals, base_decimals;
    CurrConversion *conversion;
    double base_of(double value, double rate) const
    {
        if (IsDa0659Installed() && conversion) return CurrConvert(value, conversion, -1);
        return voskround(value / (rate == 0 ? 1 : rate), base_decimals);
    }
};

// Sets both outstanding amounts of the entry, read again with lock.
bool set_outstanding(int handle, const NlcohisRec &entry, double outstanding, const Recompute &r)
{
    // The entry from the earlier walk serves to find the row. The locked read refreshes this copy,
    // so the rewrite changes just the two outstanding fields and converts with the rate now
    // stored.
    NlcohisRec current = entry;
    NlcohisX extension;
    if (ReadEntryLocked(handle, &current, &extension) < 0) return false;
    current.outstanding = outstanding;
    current.base_outstanding = r.base_of(outstanding, current.rate);
    const bool ok = RewriteEntry(handle, current, IsVoteLedgerHandle(handle) ? nullptr : &extension);
    KeepStatus keep;
    dbi_unlock(handle, 0);
    return ok;
}

// The entries of one document line in index 2 order (document, nominal code, split line, sequence).
std::vector<NlcohisRec> entries_of(int handle, const std::string &document)
{
    // The entries are all collected before the first rewrite, because set_outstanding reads and
    // writes through the same handle and could disturb a walk still under way.
    std::vector<NlcohisRec> out;
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%s", document.c_str());
    HistoryFind(handle, 2, key);
    NlcohisRec entry;
    while (HistoryRead(handle, 'N', 2, key, 0, &entry, nullptr) &&
           std::strncmp(IndexedText(entry, 2), document.c_str(), document.size()) == 0)
        out.push_back(entry);
    return out;
}

// One group: the entries of a document line under one nominal code. Every
// release carries the running outstanding; the first and last entries end
// with the group's.
bool recompute_group(int handle, int vl_handle, const std::vector<NlcohisRec> &group, const Recompute &r)
{
    // Releases carry negative amounts, so the lower total is the larger release. With 100 raised,
    // then -60 received and -80 invoiced, the 'G' entry gets 40 and the 'A' entry 20, and the
    // first and last entries end with 20. Receipts and invoices are not added together, as both
    // release the same commitment.
    double raised = 0, received = 0, invoiced = 0;
    for (const NlcohisRec &e : group) {
        const char kind = e.commit_type[0];
        if (kind == 'C') raised = e.amount;
        if (kind != 'G' && kind != 'A') continue;
        double &total = kind == 'G' ? received : invoiced;
        total += e.amount;
        // A total larger than the raised amount, such as -120 against 100, gives 0 and not a
        // negative outstanding.
        const double outstanding =
            std::fabs(total) > raised ? 0 : voskround(raised + std::min(received, invoiced), r.decimals);
        if (!set_outstanding(handle, e, outstanding, r)) return false;
    }
    const NlcohisRec &first = group.front();
    double outstanding;
    // The larger release decides the closing figure; its limit here is the first entry's amount,
    // not raised.
    if (invoiced > received)
        outstanding = std::fabs(received) > first.amount ? 0 : voskround(raised + received, r.decimals);
    else
        outstanding = std::fabs(invoiced) > first.amount ? 0 : voskround(raised + invoiced, r.decimals);
    // The first entry can be set only now, as its figure depends on the releases that come after
    // it.
    if (!set_outstanding(handle, first, outstanding, r)) return false;
    if (group.size() > 1 && !set_outstanding(handle, group.back(), outstanding, r)) return false;
    // The group's copies still hold the outstanding read before the rewrites, so the new figures
    // are put on the last one before it is mirrored. A negative vl_handle skips the vote-ledger
    // copy.
    if (vl_handle >= 0) {
        NlcohisRec last = group.back();
        last.outstanding = outstanding;
        last.base_outstanding = r.base_of(outstanding, last.rate);
        if (NlcohisMirrorFirstToVl(&last, vl_handle) < 0) return false;
    }
    return true;
}

// Stops at the first group that fails: groups before it stay rewritten, later ones keep their old
// figures, and the caller gets no result that tells so.
void recompute_document(int handle, int vl_handle, const char *document, const Recompute &r)
{
    const std::string line = fieldtext::printed("%-14.14s", document ? document : "");
    const std::vector<NlcohisRec> entries = entries_of(handle, line);
    for (size_t at = 0; at < entries.size();) {
        size_t end = at + 1;
        // Index 2 order puts the entries of one nominal code side by side, so the group ends at
        // the first entry that differs in these 30 characters.
        while (end < entries.size() &&
               std::strncmp(IndexedText(entries[end], 2), IndexedText(entries[at], 2), kGroupWidth) == 0)
            ++end;
        const std::vector<NlcohisRec> group(entries.begin() + at, entries.begin() + end);
        if (!recompute_group(handle, vl_handle, group, r)) return;
        at = end;
    }
}

}  // namespace

extern "C" {

void NlcohisRecomputeDocument(int handle, int vl_handle, const char *document, int decimals, int base_decimals,
                              CurrConversion *conversion)
{
    recompute_document(handle, vl_handle, document, {decimals, base_decimals, conversion});
}

void NlcohisRecomputeDocumentCurr(int handle, int vl_handle, const char *document, int decimals, int base_decimals,
                                  CurrConversion *conversion)
{
    // The document-currency history keeps its own vote-ledger copy then.
    const int mirrored = IsSysKeyYes("NLCOMMCURR", "00") ? -1 : vl_handle;
    recompute_document(handle, mirrored, document, {decimals, base_decimals, conversion});
}

void NlcohisgReduceReserved(const char *key, double amount, double base_amount)
{
    char app[APPCTX_SIZE];
    saveapp(app);
    setapp("po", "commitment_posting", 0);
    const int handle = FileHandle(TABLE_NLCOHISG, 4);
    const std::string split = fieldtext::printed("%-37.37s", key ? key : "");
    char k[FILE_KEY_LEN + 1];
    std::snprintf(k, sizeof k, "%s", split.c_str());
    HistoryFind(handle, 1, k);
    NlcohisRec entry;
    bool found = false;
    // Takes the first 'R' entry of the split; without one nothing is changed.
    while (HistoryRead(handle, 'N', 1, k, 0, &entry, nullptr) &&
           std::strncmp(MainKey(entry), split.c_str(), NLCOHIS_SPLIT_PREFIX_LEN) == 0)
        if (entry.commit_type[0] == 'R') {
            found = true;
            break;
        }
    NlcohisX extension;
    if (found && ReadEntryLocked(handle, &entry, &extension) >= 0) {
        // For an entry of -100, an amount of -30 leaves -70, and an outstanding of -100 also rises
        // to -70. An amount as large as the entry or larger erases it, so no zero entry stays
        // behind. The base amount takes no part in this choice.
        if (std::fabs(amount) < std::fabs(entry.amount)) {
            entry.amount -= amount;
            entry.outstanding += std::fabs(amount);
            entry.base_amount -= base_amount;
            entry.base_outstanding += std::fabs(base_amount);
            RewriteEntry(handle, entry, &extension);
        } else {
            EraseEntry(handle);
        }
        KeepStatus keep;
        dbi_unlock(handle, 0);
    }
    restapp(app);
}

// number_out needs room for 11 bytes. An empty or null reference gives two empty strings.
void PoParseDocumentRef(char *number_out, char *key_out, const char *reference)
{
    const std::string text = reference ? reference : "";
    const size_t slash = text.find('/');
    // The slash may stand at most after ten characters, the full width of a number: "PO123/4"
    // gives "PO123" and "4". Otherwise the first ten characters are the number and the line stays
    // empty.
    const bool has_line = slash != std::string::npos && slash <= 10;
    const std::string number = text.substr(0, has_line ? slash : std::min<size_t>(text.size(), 10));
    std::string line = has_line ? text.substr(slash + 1, 4) : "";
    // For a line of blanks find_last_not_of gives npos, and adding 1 wraps to 0, so the whole line
    // is erased and gets no zeros below.
    line.erase(line.find_last_not_of(' ') + 1);
    // Requisition lines are numbered with leading zeros.
    if (!number.empty() && number[0] == 'R')
        for (char &c : line) {
            // Leading blanks alone are replaced: "  12" becomes "0012".
            if (c != ' ') break;
            c = '0';
        }
    std::snprintf(number_out, 11, "%.10s", number.c_str());
    if (text.empty()) {
        key_out[0] = '\0';
        return;
    }
    // The line part is right-justified; requisition and order lines key alike.
    constexpr int kLineWidth = sizeof PodetRec::line_no;
    char line_part[kLineWidth + 1];
    std::snprintf(line_part, sizeof line_part, "%*s", kLineWidth, line.c_str());
    if (number[0] == 'R') PoreqdRecKey1(key_out, number.c_str(), line_part);
    else PodetRecKey1(key_out, number.c_str(), line_part);
}

// split_out is left untouched when no split has the code, so the caller must set it beforehand to
// tell the two cases apart. The first match in key order wins, and a null nominal code is compared
// as blanks.
void PonlcodeFindByCode(PonlcodeRec *split_out, const char *line_key, const char *nominal_code)
{
    // The split key: kind, then the document line in 22 characters.
    PonlcodeKeyParts parts{};
    PonlcodeKeySplit(line_key, &parts);
    const std::string line = std::string(parts.part1) + parts.part2;
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%s", line.c_str());
    FileFindKey(TABLE_PONLCODE, 3, 'D', 1, key);
    PonlcodeRec split;
    while (FileReadRow(TABLE_PONLCODE, 3, 'N', 1, key, 0, split) &&
           std::strncmp(split.nl_key, line.c_str(), line.size()) == 0)
        if (fieldtext::same_padded(split.post_code, nominal_code ? nominal_code : "", 16)) {
            *split_out = split;
            return;
        }
}

}  // extern "C"
