/* Journals made from a nominal-ledger transfer file: every detail line
 * becomes a journal line, the journals wait on hold. */
#ifndef NOMINAL_NLCRJRN_H
#define NOMINAL_NLCRJRN_H

#ifdef __cplusplus
extern "C" {
#endif

/* Creates the journals of the file (several when one reaches NLMAXJRNPG
 * pages), the first number into journal_number (11 bytes); journal_type
 * goes into every page's extension ("ERR" for a failed posting file). All
 * or nothing: 0 made; -1 nothing made (no table, no number, a page that
 * cannot be written, or a line whose amounts overran their columns, which
 * the run log names). */
int NlCreateJournalOfType(const char *file_name, char *journal_number, const char *journal_type);
int NlCreateJournal(const char *file_name, char *journal_number);
/* The error journal ("ERR", on hold) of a failed posting file: 0 with its
 * number (11 bytes), else -1. */
int NlCreateErrorJournal(const char *file_name, char *journal_out);
/* The currency of a nominal account ("" when not on file), in a buffer the
 * next call overwrites. */
const char *NlMasterCurrency(const char *account);
/* The next journal number (11 bytes), registered: 0, or -1 when none can be
 * had (a pop-up said why). */
int NlNewJournalNumber(char *journal_number);

#ifdef __cplusplus
}

#include <string>

#include "journalpage.h"
#include "xstructs.h"

/* What a journal creation reads once from the system keys. */
struct NlJournalCreateSettings {
    std::string period, year, base, ledger_base, currency_type;
    int decimals = 2;
    int max_pages = 999;
    bool vat_lines = false;
};

/* The header fields of a new page, on hold, dated today; header_kind 'O' or
 * 'N' becomes the journal's kind; with the link on, the source company and
 * ledger into the extension. */
void NlJournalHeaderDefaults(NlJournalPage *rec, const char *current_period, const char *header_kind,
                             const char *group_number, NljrnX *ext, int link_on, const char *journal_type,
                             const char *link_company, const char *link_ledger);
/* Fills one slot of the page from a transfer-file detail line and its
 * companion lines (either may be null or empty), adding the amount into the
 * page's totals; 0 when its analysis codes cannot be stored. */
int NlJournalLineFromPosting(NlJournalPage *page, NljrnX *ext, const NlJournalCreateSettings *settings,
                             const char *journal_number, int page_number, int slot, const char *line,
                             const char *emu_line, const char *purchase_line);
/* A sub-ledger line's base amount from its transaction amount: at rate 1 in
 * the nominal base currency, unchanged when both ledgers keep the same base,
 * else converted at today's rate (rate 1 when none is found). */
void NlJournalLineCurrency(NlJournalPage *page, const NlJournalCreateSettings *settings, int slot);
#endif
#endif
