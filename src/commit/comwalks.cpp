// The histories a document's commitments go to, and walks over a split's
// or a document's entries that others start: the vote-ledger copy kept in
// step, an invoice's releases taken back off an order line, and a
// document's commitments moved to the company it passed to.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "commitrows.h"
#include "company.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "nlcohis.h"
#include "predicates.h"
#include "ponlcom.h"
#include "scopes.h"
#include "syskeys.h"
#include "tables.h"

namespace {

using fieldtext::printed;
using namespace commitrows;

constexpr int kSplitSlot = 3;
constexpr size_t kSplitGroupWidth = 36;   // document 14, nominal code 16, split line 6 of index 2

// The first entry of the vote-ledger copy under the same document: the key
// as far as the reference.
std::string vote_ledger_document(const NlcohisRec &record)
{
    return VoteLedgerKey(record).substr(0, sizeof record.post_code + sizeof record.source + sizeof record.reference);
}

int mirror_outstanding(NlcohisRec &copy, int vl_handle, const NlcohisRec &record)
{
    copy.outstanding = record.outstanding;
    copy.base_outstanding = record.base_outstanding;
    const bool ok = RewriteEntry(vl_handle, copy);
    KeepStatus keep;
    dbi_unlock(vl_handle, 0);
    return ok ? 0 : -1;
}

std::vector<NlcohisRec> entries_from(int handle, int index, const std::string &prefix)
{
    std::vector<NlcohisRec> out;
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%s", prefix.c_str());
    HistoryFind(handle, index, key);
    NlcohisRec entry;
    while (HistoryRead(handle, 'N', index, key, 0, &entry, nullptr) &&
           std::strncmp(IndexedText(entry, index), prefix.c_str(), prefix.size()) == 0)
        out.push_back(entry);
    return out;
}

// Running totals of one split's entries as an invoice's releases are taken off.
struct SplitTotals {
    double c = 0, a = 0, g = 0, base_c = 0, base_a = 0, base_g = 0;
    void add(const NlcohisRec &e)
    {
        switch (e.commit_type[0]) {
        case 'C': c = e.amount, base_c = e.base_amount; break;
        case 'A':
            // A closing invoice releases all that was raised.
            if (e.closed[0] == 'y') a = -c, base_a = -base_c;
            else a += e.amount, base_a += e.base_amount;
            break;
        case 'G': g += e.amount, base_g += e.base_amount; break;
        default: break;
        }
    }
    double outstanding() const { return c < 0 ? 0 : c + std::min(a, g); }
    double base_outstanding() const { return c < 0 ? 0 : base_c + std::min(base_a, base_g); }
};

bool rewrite_outstanding(int handle, NlcohisRec entry, double outstanding, double base_outstanding)
{
    NlcohisX extension;
    if (ReadEntryLocked(handle, &entry, &extension) < 0) return false;
    entry.outstanding = outstanding;
    entry.base_outstanding = base_outstanding;
    return RewriteEntry(handle, entry, IsVoteLedgerHandle(handle) ? nullptr : &extension);
}

// One split: the invoice's releases erased, then every entry left carries
// the outstanding as it ran, and the first entry the split's last.
bool remove_split_release(int handle, const PonlcodeRec &split, const std::string &document,
                          const std::string &invoice)
{
    const std::string code = printed("%-16.16s", split.post_code);
    const std::string prefix =
        printed("%-14.14s%s%6d", document.c_str(), code.c_str(), SplitLineOf(split)).substr(0, kSplitGroupWidth);
    std::vector<NlcohisRec> entries = entries_from(handle, 2, prefix);
    bool erased = false;
    for (auto it = entries.begin(); it != entries.end();) {
        if (it->commit_type[0] != 'A' || !fieldtext::same_padded(it->doc_reference, invoice.c_str(), 10)) {
            ++it;
            continue;
        }
        NlcohisRec held = *it;
        if (!NlcohisReadLocked(&held, handle, nullptr, 1) || !EraseEntry(handle)) return false;
        erased = true;
        it = entries.erase(it);
    }
    if (!erased || entries.empty()) return true;
    SplitTotals totals;
    double last = 0, base_last = 0;
    for (const NlcohisRec &e : entries) {
        totals.add(e);
        last = totals.outstanding();
        base_last = totals.base_outstanding();
        if (!rewrite_outstanding(handle, e, last, base_last)) return false;
    }
    NlcohisRec first;
    std::memset(&first, 0, sizeof first);
    std::snprintf(MainKey(first), NLCOHIS_KEY_LEN + 1, "%s2%-14.14s%6d%6d", code.c_str(), document.c_str(),
                  SplitLineOf(split), 1);
    return rewrite_outstanding(handle, first, last, base_last);
}

// "nlcohis.m" of a company, opened by name; -1 when it cannot be.
int open_company_history(const char *company)
{
    int handle = -1;
    if (AOpenCompany(company, nullptr, "nlcohis.m", DBI_MODE_UPDATE, &handle, 0, 0) < 0) return -1;
    return handle;
}

// A document's entries in "nlcohis.m" of the company it came from go to
// the history of its own company, unless that history already has some.
int move_document(char kind, const char *document, const char *own_company, const char *from_company)
{
    const int own = open_company_history(own_company);
    if (own < 0) return 0;
    int moved = 0;
    if (!PoDocumentInHistory(kind, document, own)) {
        const int from = open_company_history(from_company);
        if (from >= 0) {
            moved = NlcohisMoveDocument(kind, document, own, from) == 0 ? 1 : 0;
            KeepStatus keep;
            dbi_close(from, 0);
        }
    }
    KeepStatus keep;
    dbi_close(own, 0);
    return moved;
}

int history_handle(bool multi_company, const CommitDocument &document, int table, const char *name)
{
    if (!multi_company) return FileHandle(table, 2);
    int handle = -1;
    AOpenCompany(document.company, nullptr, name, DBI_MODE_UPDATE, &handle, 0, 0);
    return handle;
}

// Handles of the table layer stay open; those opened by name are closed.
void close_named(int handle, int table)
{
    if (handle < 0 || handle == FileHandle(table, 2)) return;
    KeepStatus keep;
    dbi_close(handle, 0);
}

}  // namespace

extern "C" {

void PoOpenCommitmentFiles(const CommitDocument *document, int *c_handle, int *vl_handle, int *g_handle)
{
    for (int *h : {c_handle, vl_handle, g_handle})
        if (h) *h = -1;
    if (vl_handle) *vl_handle = OpenVoteLedgerHistory();
    const CommitDocument none{};
    const CommitDocument &d = document ? *document : none;
    const bool multi = IsSysKeyYes("POPLMULTI", "00");
    const bool extended = IsDa0585Installed() != 0;
    const bool current = !extended || IsSysKeyYes("NLCOMMCURR", "00");
    const bool gross = extended && IsSysKeyYes("NLCOMMGRS", "00");
    if (c_handle && current) *c_handle = history_handle(multi, d, TABLE_NLCOHIS, "nlcohis.m");
    if (g_handle && gross) *g_handle = history_handle(multi, d, TABLE_NLCOHISG, "nlcohisg.m");
    if (IsSysKeyYes("PR_INSTAL", "00")) {
        if (gross) FileHandle(TABLE_PRCOG, 3);
        if (current) FileHandle(TABLE_PRCO, 3);
    }
}

void PoCloseCommitmentFiles(int c_handle, int vl_handle, int g_handle)
{
    close_named(c_handle, TABLE_NLCOHIS);
    close_named(g_handle, TABLE_NLCOHISG);
    CloseVoteLedgerHistory(vl_handle);
}

int NlcohisMirrorToVl(const NlcohisRec *record, int vl_handle)
{
    if (!record || vl_handle < 0) return -1;
    NlcohisRec copy;
    std::memset(&copy, 0, sizeof copy);
    std::snprintf(MainKey(copy), NLCOHIS_KEY_LEN + 1, "%s", VoteLedgerKey(*record).c_str());
    if (!NlcohisReadLocked(&copy, vl_handle, nullptr, 1)) return -1;
    return mirror_outstanding(copy, vl_handle, *record);
}

int NlcohisMirrorFirstToVl(const NlcohisRec *record, int vl_handle)
{
    if (!record || vl_handle < 0) return -1;
    const std::string prefix = vote_ledger_document(*record);
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%s", prefix.c_str());
    HistoryFind(vl_handle, 1, key);
    NlcohisRec copy;
    if (!NlcohisReadLockedByKey(&copy, vl_handle, prefix.c_str(), nullptr)) return -1;
    return mirror_outstanding(copy, vl_handle, *record);
}

int PoRemoveInvoiceRelease(int c_handle, const char *invoice_line)
{
    const std::string text = invoice_line ? invoice_line : "";
    auto field = [&](size_t at, size_t width) { return text.size() > at ? text.substr(at, width) : std::string(); };
    const std::string invoice = printed("%-10.10s", field(8, 10).c_str());
    const std::string document = printed("%-14.14s", field(24, 14).c_str());
    int result = 0;
    for (const SplitRow &split : SplitsOf(printed("O%-22.22s", document.c_str()), kSplitSlot))
        if (!remove_split_release(c_handle, split.row, document, invoice)) {
            result = -1;
            break;
        }
    KeepStatus keep;
    dbi_unlock(c_handle, 0);
    return result;
}

int PoMoveOrderCommitments(const PoheadRec *order_header, const char *company)
{
    if (!order_header) return 0;
    const std::string number = printed("%.10s", order_header->order_no);
    return move_document('O', number.c_str(), order_header->company, company);
}

int PoMoveRequisitionCommitments(const CommitDocument *requisition, const char *company)
{
    if (!requisition) return 0;
    return move_document('R', requisition->number, requisition->company, company);
}

}  // extern "C"
