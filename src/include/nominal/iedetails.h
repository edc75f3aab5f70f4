/* The inter-company details of a journal: the screen "ie_details" on which
 * the route of a journal to another company is entered, the checks those
 * details must pass before the journal is saved, authorised or exported,
 * the period window, and the small questions about a journal's settings.
 * The functions change the caller's copies of the page and its extension
 * only; the caller writes the journal. */
#ifndef IEDETAILS_H
#define IEDETAILS_H

#include "journalpage.h"
#include "xstructs.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The "ie_details" screen over the journal's page and extension: 1 unless
 * left with F1 (the records are then as they were). */
int IeDetailsScreen(const char *calling_form, const char *journal_number, NlJournalPage *page, NljrnX *ext);
/* 1 valid, 0 invalid. In batch every failure goes to the run log instead of
 * a pop-up. The route's maps and the account type are filled when valid. */
int IeCheckDetails(const NlJournalPage *page, NljrnX *ext, int batch);
/* F2 on the "ie_details" screen: the browse of the field under the cursor. */
void IeDetailsBrowse(NljrnX *ext);
/* Every inter-company column on the "ie_details" form. */
void IeShowDetails(const NljrnX *ext);
/* The field IeCheckDetails last placed the cursor on ("" none). */
const char *IeDetailsFailedField(void);

/* The day number of the end of a journal's posting period (kind and
 * period), or 0 when the current period ends before it. */
int IePeriodEnd(const char *journal_kind, const char *posting_period);

/* 1 when a line may stay: its inter-company indicator blank, the ledger
 * without inter-company functions, or F9 on the warning; 0 on F1. */
int IeControlLineWarning(const char *indicator);
/* Every page of the journal given the kind and period: 1 when none had to
 * change, 0 otherwise (also when a page could not be written). */
int IeSetJournalPeriod(const char *journal_number, const char *journal_kind, const char *posting_period);
/* 1 when the journal was received ('T') under settings that forbid its
 * amendment (JOURNAMEND 'n'). */
int IeJournalNoAmend(const NljrnX *ext);
/* 1 when the transaction's settings let target projects be named. */
int IeTargetProjectAllowed(const NljrnX *ext);

/* The route of a transaction and the company browses (built with the
 * routes): see their own header once built. */
int IeResolveRoute(const char *status, const char *short_name, const char *source, const char *target,
                   const char *clearing, char *mapping_co, char *account_map, char *period_map,
                   char *expense_map, char *clearing_short_name, int company_slot, int route_slot);
int IeBrowseCompanies(char *code);
int IeBrowseCompaniesOfDir(int slot, char *code, const char *directory);

#ifdef __cplusplus
}
#endif
#endif
