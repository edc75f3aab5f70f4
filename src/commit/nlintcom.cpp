// Invoice releases posted in the interim mode wait in "nlintcom.m" for the
// run that writes them into the commitment history: one row per invoice
// line and release entry, never two.
#include <cstdio>
#include <cstring>
#include <string>

#include "commitrows.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filelock.h"
#include "keyformats.h"
#include "korel.h"
#include "nlcohis.h"
#include "nlrecs.h"
#include "scopes.h"
#include "tables.h"
#include "typedrow.h"

namespace {

using fieldtext::printed;

// Queues invoice releases under a key made of posting source, invoice line and the commitment
// entry's main key. NlintcomAddEntry puts a row in unless its key is already there,
// NlintcomAddAmount adds to the amount of a waiting row, and NlintcomHasPrefix tells whether rows
// wait under the start of a key. Plain lookups use slot 1; writes, and the locking read before a
// rewrite, use slot 2.
constexpr int kReadSlot = 1, kWriteSlot = 2;

// A blank source is filled in within the caller's own buffer, which must hold at least 7 bytes. A
// null one gives the same text with nothing written back.
std::string source_of(char *source)
{
    // An invoice header without a posting source posts as "PIINST".
    if (source && fieldtext::blank(source)) std::snprintf(source, 7, "PIINST");
    return printed("%-6.6s", source ? source : "PIINST");
}

// The fixed widths 6, 22 and 43 make a key of 71 characters. NlintcomKeySplit takes it apart again
// in fill_row, so the two must agree.
std::string row_key(const std::string &source, const char *invoice_line, const char *commit_key)
{
    return printed("%-6.6s%-22.22s%-43.43s", source.c_str(), invoice_line ? invoice_line : "",
                   commit_key ? commit_key : "");
}

bool read_row(int slot, const std::string &key_text, int lock, NlintcomRec &row)
{
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%s", key_text.c_str());
    std::memset(&row, 0, sizeof row);
    return FileReadRow(TABLE_NLINTCOM, slot, 'D', 1, key, lock, row) != 0;
}

void fill_row(NlintcomRec &row, const std::string &key, const NlcohisRec &entry, const NlcohisX *extension)
{
    std::memset(&row, 0, sizeof row);
    NlintcomKeyParts parts{};
    NlintcomKeySplit(key.c_str(), &parts);
    std::memcpy(row.posting_source, parts.part1, sizeof row.posting_source);
    std::memcpy(row.invoice_line, parts.part2, sizeof row.invoice_line);
    std::memcpy(row.commit_key, parts.part3, sizeof row.commit_key);
    // The order number is not passed in: it is the third part of the entry's main key, cut to 10
    // characters.
    fieldtext::copy(row.order_no, printed("%-10.10s", commitrows::MainKeyParts(commitrows::MainKey(entry)).part3).c_str());
    fieldtext::copy(row.order_key, entry.order_key);
    fieldtext::copy(row.code_req_key, entry.code_req_key);
    fieldtext::copy(row.req_code_key, entry.req_code_key);
    fieldtext::copy(row.entry_source, entry.entry_source);
    fieldtext::copy(row.closed, entry.closed);
    fieldtext::copy(row.period, entry.period);
    fieldtext::copy(row.year, entry.year);
    fieldtext::copy(row.doc_reference, entry.doc_reference);
    fieldtext::copy(row.description, entry.description);
    fieldtext::copy(row.currency, entry.currency);
    row.rate = entry.rate;
    row.amount = entry.amount;
    row.base_amount = entry.base_amount;
    row.outstanding = entry.outstanding;
    row.base_outstanding = entry.base_outstanding;
    // Without an extension the rates stay 0 and the operators empty, from the clearing at the top.
    if (extension) {
        row.exrate1 = extension->exrate1;
        row.exrate2 = extension->exrate2;
        fieldtext::copy(row.exop1, extension->exop1);
        fieldtext::copy(row.exop2, extension->exop2);
    }
}

}  // namespace

extern "C" {

// A flavour starting with 'C' takes the current entry and its extension; anything else, null
// included, takes the gross pair. If the chosen entry is null, nothing is written and the source
// is left as it came.
void NlintcomAddEntry(char *source, const char *invoice_line, const NlcohisRec *c_entry, const NlcohisX *c_extension,
                      const NlcohisRec *g_entry, const NlcohisX *g_extension, const char *project,
                      const char *expense_code, const char *project_period, const char *requisition_line,
                      int decimals, const char *flavour)
{
    const bool current = flavour && flavour[0] == 'C';
    const NlcohisRec *entry = current ? c_entry : g_entry;
    const NlcohisX *extension = current ? c_extension : g_extension;
    if (!entry) return;
    const std::string key = row_key(source_of(source), invoice_line, commitrows::MainKey(*entry));
    NlintcomRec row;
    if (read_row(kReadSlot, key, 0, row)) return;   // the release is waiting already
    fill_row(row, key, *entry, extension);
    fieldtext::copy(row.project, project ? project : "");
    fieldtext::copy(row.expense_code, expense_code ? expense_code : "");
    fieldtext::copy(row.project_period, project_period ? project_period : "");
    fieldtext::copy(row.requisition_line, requisition_line ? requisition_line : "");
    row.decimals = decimals;
    FileWriteRow(TABLE_NLINTCOM, kWriteSlot, row);
}

void NlintcomAddAmount(char *source, const char *invoice_line, const char *commit_key, double amount, int decimals)
{
    const std::string key = row_key(source_of(source), invoice_line, commit_key);
    const LockWait wait = {TABLE_NLINTCOM, key.c_str(), LOCK_WAIT_SECONDS, nullptr, nullptr, nullptr};
    NlintcomRec row;
    // Each try reads the row with a lock in the slot that will rewrite it, and hands the status to
    // FileWaitForRow, which decides from it whether to go on waiting.
    const int status = FileWaitForRow(wait, [&] {
        read_row(kWriteSlot, key, 1, row);
        return *Geterrcode();
    });
    if (status < 0) return;
    // Only the amount moves; base amount and outstanding stay as queued. Rounding each time keeps
    // binary remainders from building up: 0.1 + 0.2 at 2 decimals is stored as 0.3.
    row.amount = voskround(row.amount + amount, decimals);
    FileRewriteRow(TABLE_NLINTCOM, kWriteSlot, row);
    KeepStatus keep;
    FileUnlock(TABLE_NLINTCOM, kWriteSlot);
}

int NlintcomHasPrefix(const char *prefix, int length)
{
    // The prefix need not be terminated within the length given; at most that many characters are
    // read.
    const std::string wanted = prefix ? std::string(prefix, strnlen(prefix, length)) : "";
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%s", wanted.c_str());
    FileFindKey(TABLE_NLINTCOM, kReadSlot, 'D', 1, key);
    NlintcomRec row;
    std::memset(&row, 0, sizeof row);
    if (!FileReadRow(TABLE_NLINTCOM, kReadSlot, 'N', 1, key, 0, row)) return 0;
    // One read is enough, as rows come in key order from the prefix on. An empty prefix compares
    // no characters, so whatever row is found answers -1.
    return std::strncmp(row.posting_source, wanted.c_str(), wanted.size()) == 0 ? -1 : 0;
}

}  // extern "C"
