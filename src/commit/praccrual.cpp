// The accruals of journal lines charged to projects, brought in line with
// the lines' project codes once the journal is posted; all of one journal's
// accruals and their commitments together, or none.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "commitrows.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "keyformats.h"
#include "commitupcalls.h"
#include "prcommit.h"
#include "prjournal.h"
#include "scopes.h"
#include "tables.h"
#include "typedrow.h"

namespace {

constexpr int kSlot = 2;

using fieldtext::printed;

bool has_codes(const PrjxPage &codes, int slot)
{
    return !fieldtext::blank(codes.project[slot]) || !fieldtext::blank(codes.expense_code[slot]);
}

// The journal line's slot: the last piece of the accrual's second key.
int slot_of(const PraccrRec &row)
{
    PraccrKeyParts line;
    PraccrKeySplit(row.journal_line_key, &line);
    return std::atoi(line.part4);
}

// The period: the third piece of the accrual's third key.
std::string period_of(const PraccrRec &row)
{
    PrKey85Parts project;
    PrKey85Split(row.project_key, &project);
    return project.part3;
}

// The line's project and expense code into the accrual and the keys that
// begin with them, with its state and the line's account.
void take_line(PraccrRec &row, const NlJournalPage &page, const PrjxPage &codes, int slot, char status)
{
    const std::string head = printed("%-20.20s%-20.20s", codes.project[slot], codes.expense_code[slot]);
    std::memcpy(row.project_key, head.data(), head.size());
    std::memcpy(row.code_key, head.data(), head.size());
    fieldtext::pad(row.project_code, codes.project[slot], 20);
    fieldtext::pad(row.expense_code, codes.expense_code[slot], 20);
    row.status[0] = status;
    row.status[1] = '\0';
    gettime();
    fieldtext::pad(row.change_date, Getsysdate(), 8);
    fieldtext::pad(row.change_time, Getsystime(), 8);
    fieldtext::pad(row.account, page.account[slot], 16);
}

bool commit(const PraccrRec &row)
{
    return PrPostCommitment(row.project_code, row.expense_code, period_of(row).c_str(), 5, row.amount, 0) == 0;
}

// Reads the accrual of key (second key) with lock into row.
bool read_locked(const std::string &key, PraccrRec &row)
{
    char k[FILE_KEY_LEN + 1];
    std::snprintf(k, sizeof k, "%s", key.c_str());
    return FileReadRow(TABLE_PRACCR, kSlot, 'D', 2, k, 1, row) != 0;
}

// The accrual a reversal points at: the reversing number without its 'R'.
bool mark_reversed(const PraccrRec &reversal, bool keep)
{
    const std::string own(reversal.journal_line_key, 17);
    const std::string key = own.substr(1, 9) + " " + own.substr(10, 7);
    PraccrRec row;
    if (!read_locked(key, row)) return *Geterrcode() == MISSING;
    if (!keep) return FileErase(TABLE_PRACCR, kSlot) != 0;
    row.status[0] = 'c';
    return FileRewriteRow(TABLE_PRACCR, kSlot, row) != 0;
}

bool update_reversal(PraccrRec &row, const NlJournalPage &page, const PrjxPage &codes, int slot)
{
    const bool keep = has_codes(codes, slot);
    if (!read_locked(std::string(row.journal_line_key, 17), row)) return false;
    if (keep) {
        take_line(row, page, codes, slot, 'c');
        if (!FileRewriteRow(TABLE_PRACCR, kSlot, row) || !commit(row)) return false;
    } else if (!FileErase(TABLE_PRACCR, kSlot)) {
        return false;
    }
    return mark_reversed(row, keep);
}

bool update_posted(PraccrRec &row, const std::string &reference, const NlJournalPage &page, const PrjxPage &codes,
                   int slot)
{
    if (!read_locked(std::string(row.journal_line_key, 17), row)) return false;
    if (!has_codes(codes, slot)) return FileErase(TABLE_PRACCR, kSlot) != 0;
    PraccrRec undo = row;
    // The reversal keeps the accrual's key but for the reversing journal.
    PraccrKey1Parts accrual{};
    PraccrKey1Split(row.accrual_key, &accrual);
    fieldtext::copy(accrual.part4, reference.c_str());
    PraccrKey1Build(undo.accrual_key, &accrual);
    // The journal reference is number, kind and page; the slot is zero-filled.
    PraccrKeyParts line{};
    PraccrKeySplit(reference.c_str(), &line);
    std::snprintf(line.part4, sizeof line.part4, "%0*d", (int)sizeof line.part4 - 1, slot);
    PraccrKeyBuild(undo.journal_line_key, &line);
    take_line(undo, page, codes, slot, 'u');
    undo.amount = -row.amount;
    undo.amount_2 = -row.amount_2;
    take_line(row, page, codes, slot, 'o');
    if (!FileRewriteRow(TABLE_PRACCR, kSlot, row)) return false;
    return FileWriteRow(TABLE_PRACCR, kSlot, undo) && commit(row);
}

bool update_all(const std::string &prefix, const std::string &reference, const NlJournalPage &page,
                const PrjxPage &codes)
{
    // The accruals are taken first: the walk's own inserts and erases would move it.
    std::vector<PraccrRec> rows;
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%s", prefix.c_str());
    PraccrRec row;
    FileFindKey(TABLE_PRACCR, kSlot, 'D', 2, key);
    while (FileReadRow(TABLE_PRACCR, kSlot, 'N', 2, key, 0, row) &&
           std::strncmp(row.journal_line_key, prefix.c_str(), prefix.size()) == 0)
        rows.push_back(row);
    const bool reversal = prefix[0] == 'R';
    for (PraccrRec &r : rows) {
        const int slot = slot_of(r);
        if (slot < 0 || slot >= PR_JOURNAL_SLOTS) return false;
        const bool ok = reversal ? update_reversal(r, page, codes, slot) : update_posted(r, reference, page, codes, slot);
        if (!ok) return false;
    }
    return true;
}

}  // namespace

extern "C" {

int PrUpdateJournalAccruals(const char *prefix, const char *new_reference, const NlJournalPage *page,
                            const PrjxPage *codes)
{
    const std::string p = printed("%-15.15s", prefix ? prefix : "");
    const std::string reference = printed("%-10.10s", new_reference ? new_reference : "");
    return RunWholeOrWait([&] { return update_all(p, reference, *page, *codes); }, commitrows::WaitAfterHeldRow)
               ? 1
               : 0;
}

}  // extern "C"
