// Project commitment records: a line's or a document's project commitments
// deleted, the costing of each raised one reversed.
#include "prcommit.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filelock.h"
#include "filex.h"
#include "fxrecs.h"
#include "korel.h"
#include "linkedlist.h"
#include "pblinks.h"
#include "predicates.h"
#include "scopes.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"

namespace {

using fieldtext::printed;

// The search, the locked read, the erase and the unlock below share this slot, so they work on the
// same handle.
constexpr int kDeleteSlot = 4;

// Reads the row again by its own first key, this time with a lock, and so refreshes entry with
// what is stored now. A negative result means that the caller must not go on to delete it.
int read_locked(int table, PrcoEntry &entry)
{
    // The key is copied before the reads, because each of them overwrites entry.row; the length
    // limit covers a field filled without a closing null.
    const std::string key(entry.row.prcokey_string, strnlen(entry.row.prcokey_string, 67));
    PrCommitmentParts p;
    PrCommitmentSplitKey(&entry, &p);
    const std::string document = std::string(p.document) + p.line;
    const LockWait wait = {table, key.c_str(), LOCK_RETRY_ON_KEY, "proj_commit_locked", p.project,
                           document.c_str()};
    return FileWaitForRow(wait, [&] {
        char k[FILE_KEY_LEN + 1];
        std::snprintf(k, sizeof k, "%s", key.c_str());
        SelectExtensions(table, -1);
        FileReadRow(table, kDeleteSlot, 'D', 1, k, 1, entry.row);
        return *Geterrcode();
    });
}

// A raised commitment that goes takes its value off the budget line and the
// project's costing.
int reverse(const PrcoEntry &entry, bool gross)
{
    // Rows of another transaction type are deleted without any reversal.
    if (entry.row.transtype[0] != 'C') return 0;
    PrCommitmentParts p;
    PrCommitmentSplitKey(&entry, &p);
    // A commitment of 250.00 is posted as -250.00, which cancels what its raising added.
    const double value = -entry.row.basevalue;
    if (IsDa0552Installed()) {
        // The budget line is addressed by 10 characters of document and 4 of line. Failure shows
        // in the error code, which is therefore tested before the costing is touched.
        PbAddOrderActual(printed("%-10.10s%-4.4s", p.document, p.line).c_str(), value);
        if (*Geterrcode() < 0) return -1;
    }
    return PrPostCommitment(p.project, p.expense, p.period, PR_COMMIT_OUTSTANDING, value, gross ? -1 : 0);
}

// Deletes every commitment of the table whose document key begins with prefix.
int delete_from(int table, const std::string &prefix, bool gross, LinkedList *project_list)
{
    // Each pass searches afresh from the prefix, since the row found by the last one has been
    // erased. The loop ends at the first row outside the prefix.
    for (;;) {
        char key[FILE_KEY_LEN + 1];
        std::snprintf(key, sizeof key, "%s", prefix.c_str());
        FileFindKey(table, kDeleteSlot, 'D', 3, key);
        PrcoEntry entry;
        std::memset(&entry, 0, sizeof entry);
        SelectExtensions(table, -1);
        if (!FileReadRow(table, kDeleteSlot, 'N', 3, key, 0, entry.row) ||
            std::strncmp(entry.row.prcokey3_string, prefix.c_str(), prefix.size()) != 0) {
            // Running out of matching rows is the normal end, so the status left by that last read
            // is cleared.
            Seterrcode(NOERROR);
            return 0;
        }
        // The lock comes before the row is remembered, erased and reversed, so all three use the
        // values read under it.
        if (read_locked(table, entry) < 0) return -1;
        if (project_list && table == TABLE_PRCO) PrListRememberCommitment(project_list, &entry);
        SelectExtensions(table, -1);
        const bool erased = FileErase(table, kDeleteSlot) != 0;
        {
            KeepStatus keep;
            FileUnlock(table, kDeleteSlot);
        }
        // The reversal works from the copy in entry, as the row itself is already gone. A failure
        // stops the loop, and deletions made in earlier passes are not undone here.
        if (!erased || reverse(entry, gross) < 0) return -1;
    }
}

// Without DA0585 just the plain table is worked. With it, NLCOMMGRS switches the gross table and
// NLCOMMCURR the plain one, so both, one or neither may be worked. The list is filled from the
// plain table alone.
int delete_commitments(const std::string &prefix, LinkedList *project_list)
{
    const bool extended = IsDa0585Installed() != 0;
    if (extended && IsSysKeyYes("NLCOMMGRS", "00") && delete_from(TABLE_PRCOG, prefix, true, nullptr) < 0) return -1;
    if ((!extended || IsSysKeyYes("NLCOMMCURR", "00")) &&
        delete_from(TABLE_PRCO, prefix, false, project_list) < 0)
        return -1;
    return 0;
}

}  // namespace

extern "C" {

// The prefix is document and line, 10 + 4 characters. A null key counts as blanks.
int PrDeleteLineCommitments(const char *order_line_key, LinkedList *project_list)
{
    return delete_commitments(printed("%-14.14s", order_line_key ? order_line_key : ""), project_list);
}

// Ten characters match every line of the document. The padding keeps "PO1" from matching "PO12".
int PrDeleteDocumentCommitments(const char *document)
{
    return delete_commitments(printed("%-10.10s", document ? document : ""), nullptr);
}

void PrListRememberCommitment(LinkedList *project_list, const PrcoEntry *record)
{
    // Keyed by the commitment without its period, which rides in the description.
    PrcoEntry copy = *record;
    PrCommitmentParts parts;
    PrCommitmentSplitKey(record, &parts);
    // The period must be saved before the next line blanks it. With it gone from the key,
    // commitments that differ in period alone get the same key.
    fieldtext::copy(copy.row.description, parts.period);
    fieldtext::pad(parts.period, "");
    PrCommitmentBuildKey(&parts, copy.row.prcokey_string);
    ListWrite(project_list, &copy);
}

}  // extern "C"
