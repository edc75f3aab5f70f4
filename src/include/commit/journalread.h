// A nominal-ledger journal as the project and resource postings read it:
// every page in key order with its extension columns, the first page held
// for the reading run.
#ifndef COMMIT_JOURNALREAD_H
#define COMMIT_JOURNALREAD_H

#include <string>
#include <vector>

#include "nljournalpage.h"
#include "xstructs.h"

struct JournalPageRead {
    NlJournalPage page;
    NljrnX ext;
    int number = 0;   // the page number of its key (0 the first)
};

// Every page of the journal (number: 10 characters). The first is read with
// lock; one another process holds is read again after "journal_locked",
// except while this process's transaction holds the database's write lock
// (false at once, status LOCKED). False when the journal cannot be read.
bool ReadJournalPages(const std::string &number, std::vector<JournalPageRead> &pages);
// Lets the first page go when no transaction keeps it locked.
void ReleaseJournalPages();

// The line slots of a page that hold lines: this database's slots, up to the
// page's line count.
NlJournalSlots JournalPageSlots(const NlJournalPage &page);

#endif
