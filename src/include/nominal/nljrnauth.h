/* The authorisation of a journal held for it: the checks every line must
 * pass, disputed lines, the release itself and its log, the reasons shown
 * for a refusal. */
#ifndef NLJRNAUTH_H
#define NLJRNAUTH_H

#include "journalpage.h"
#include "ponl.h"
#include "xstructs.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Answers of the line checks and of the authorisation; NlAuthoriseReason
 * gives the text of each. */
enum {
    NLA_AUTHORISED = 0,
    NLA_NOT_FOUND = 1,
    NLA_NOT_AWAITING = 2,
    NLA_NOT_ALLOWED = 3,
    NLA_NOT_BALANCED = 4,
    NLA_LINES_IN_ERROR = 5,
    NLA_INVALID_ACCOUNT = 6,
    NLA_INVALID_PROJECT = 7,
    NLA_HIDDEN_PROJECT = 8,
    NLA_INVALID_EXPENSE = 9,
    NLA_HIDDEN_EXPENSE = 10,
    NLA_INVALID_COST_CENTRE = 11,
    NLA_NO_RATE = 12,
    NLA_NO_PROJECT_POSTING_CODE = 13,
    NLA_DISPUTED = 21,
    NLA_EXPORT_FAILED = 22,
    NLA_NO_VALUE = 24,
    NLA_CLEARED = 98,
    NLA_UNKNOWN = 99
};

/* -1 when the journal names an authoriser and nobody has authorised it yet;
 * else 0 (also when it is not on file). */
int NlJournalAwaitingAuth(const char *journal_number);
/* -1 when a text of the journal, or of the line in slot of the page whose
 * key is given, carries a dispute (only with journal-line texts in use). */
int NlJournalDisputed(const char *journal_number);
int NlLineDisputed(const char *page_key, int slot);

/* Every line of every page of the journal: 0 valid, else the first
 * refusal (5 to 12), 99 for a journal not on file. Mode "E" looks only at
 * the lines' error flags. */
int NlCheckJournalLines(const char *journal_number, NlValCtx *ctx, const char *mode);
/* One slot of the page named by page->head.journal_key, read into page and
 * ext: 0 valid (the line's account may then be the posting code of its
 * project, its account currency that of its cost centre), else 6 to 13, 99. */
int NlCheckJournalLine(NlJournalPage *page, NljrnX *ext, int slot);

/* Authorises the journal for the user: 0 done, else a refusal above, shown
 * to the user with its reason. */
int NlAuthoriseJournal(const char *user, const char *journal_number, NlValCtx *ctx);
/* The same with a line on the system log ("auth_log"): -1 when the journal
 * was authorised or was not awaiting authorisation, else 0. */
int NlAuthoriseJournalLogged(const char *user, const char *journal_number);
/* The reason text of an answer (static buffer; empty for 0). */
const char *NlAuthoriseReason(int code);

/* The inter-company export of a journal that names a target company, made
 * as it is authorised: 1 done, 0 failed; and the two-digit posting year of
 * a journal kind (static buffer). Built with the export. */
int IeExportOnAuthorise(const char *journal_number, NlValCtx *ctx, const char *posting_year,
                        const char *posting_period, int batch);
const char *IePostingYear(const char *journal_kind, const char *nl_year);

#ifdef __cplusplus
}
#endif
#endif
