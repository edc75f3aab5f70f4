// Reading a journal for the project and resource postings of its lines.
#include "journalread.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dbihdr.h"
#include "defs.h"
#include "filea.h"
#include "filelock.h"
#include "nljrnread.h"
#include "scopes.h"
#include "tables.h"
#include "commitupcalls.h"

namespace {

constexpr int kSlot = 4;   // a slot open for update that the journal posting calling us leaves alone

}  // namespace

// The first page is read with the lock flag under FileWaitForRow and the later ones without it.
// Pages are added as long as the first ten characters of their key match the number, and false
// means that the first page could not be had.
bool ReadJournalPages(const std::string &number, std::vector<JournalPageRead> &pages)
{
    char key[16];
    commit_up::NlJournalPageKey(key, number.c_str(), 0);
    JournalPageRead first;
    const LockWait wait = {TABLE_NLJRN, key, LOCK_RETRY_ON_KEY, "journal_locked", number.c_str(), ""};
    const int status = FileWaitForRow(wait, [&] {
        // Each attempt reads through a fresh copy, so a retry starts from the key as built,
        // whatever the read does to its argument.
        char read_key[16];
        std::memcpy(read_key, key, sizeof read_key);
        NljrnRead(&first.page, 1, kSlot, 'D', 1, read_key);
        return *Geterrcode();
    });
    if (status < 0) return false;
    pages.push_back(first);
    JournalPageRead next;
    std::snprintf(key, sizeof key, "%s", first.page.head.journal_key);
    while (NljrnRead(&next.page, 0, kSlot, 'N', 1, key) &&
           std::strncmp(next.page.head.journal_key, number.c_str(), 10) == 0)
        pages.push_back(next);
    for (JournalPageRead &p : pages) {
        KeepStatus keep;
        std::memset(&p.ext, 0, sizeof p.ext);
        // The extension read also returns the page, which goes to scratch so that the page already
        // gathered stays as it was.
        NlJournalPage scratch;
        std::snprintf(key, sizeof key, "%s", p.page.head.journal_key);
        NljrnReadX(&scratch, &p.ext, 0, kSlot, 'D', 1, key);
        p.number = commit_up::NlJournalPageOfKey(p.page.head.journal_key);
    }
    return true;
}

void ReleaseJournalPages()
{
    // Inside a transaction the lock is left in place.
    if (dbi_in_transaction()) return;
    KeepStatus keep;
    FileUnlock(TABLE_NLJRN, kSlot);
}

NlJournalSlots JournalPageSlots(const NlJournalPage &page)
{
    NlJournalSlots range = commit_up::NlJournalSlotRange();
    // With first 0, a line count of 3 gives last 2. A count of 0 gives last below first, an empty
    // range.
    range.last = std::min(range.last, range.first + std::atoi(page.head.line_count) - 1);
    return range;
}
