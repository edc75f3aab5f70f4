/* The journal page ("nljrn.m", and its audit copy "nljaud.m") with its line
 * arrays, over the wide record the journal's access functions hand out, and
 * the one rule of which slots of a page hold lines and what line number each
 * slot carries. */
#ifndef NOMINAL_JOURNALPAGE_H
#define NOMINAL_JOURNALPAGE_H

#include "nominal_services.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Sets the slot's line_seq (where the record has an entry for it). */
void NlJournalSetLineSeq(NlJournalPage *page, int page_number, int slot);

/* The text of message "delete" that marks a deleted line's account. */
const char *NlJournalDeleteText(void);
/* Blank page: every text blank-terminated empty, amounts 0. */
void NlJournalClearPage(NlJournalPage *page);
/* Message id with one text argument as a pop-up, or on the run log while
 * this process's transaction holds the database's write lock (a pop-up
 * would keep every other writer waiting). */
void NlJournalTell(const char *id, const char *argument);

#ifdef __cplusplus
}
static_assert(sizeof(NlJournalPage) == sizeof(NljrnRec), "journal page is the journal record");

#include "scopes.h"

// The nominal ledger's messages and forms of a context ("journal_entry"
// unless named) while it lives, the caller's context again after.
struct NlJournalMessages : AppContextScope {
    explicit NlJournalMessages(const char *context = "journal_entry") : AppContextScope("nl", context) {}
};
#endif
#endif
