/* Vote posting from the ledgers: a purchase, sales or cash-book batch or a
 * nominal journal, posted in its own ledger, posted again onto votes of the
 * vote-ledger company through a vote transfer file. */
#ifndef VL_LEDGER_H
#define VL_LEDGER_H

#include <string>

#include "vote_services.h"

/* VlPostFromLedger, the entry, is in vote_services.h. */

/* The parts of a posting the collectors share, opened by VlOpenLedgerFiles
 * and VlOpenTransferFiles for one source. */
struct VlLedgerRun {
    std::string source, batch, period, nl_period;
    int local_decimals = 2;
    std::string cb_currency_type = "1", work_dir, ledger_dir;
    bool job_votes = false;
    std::string job_default, expense_default, revenue_default, jc_dir;
    bool sales = false;
    int journal_lines = 30;
    std::string file_name, job_file_name;
    std::string text, job_text;   /* the files' lines as written */
    int status = 0;               /* -1 when a file could not be written */
    /* -- ledger sources: source "PX"'s table of invoices (-1 for none) */
    int invoice_table = -1;
};

/* Reads the ledger's settings for the source into run (its period kept);
 * false, nothing changed, for a source of no known ledger. */
bool VlOpenLedgerFiles(VlLedgerRun &run, const char *source, const char *period);
/* Names the transfer files and writes the HEADER line: its posting type
 * "N" when the period is before NLPERIOD of the vote ledger, a journal's
 * own type for source "N". */
void VlOpenTransferFiles(VlLedgerRun &run);
/* The header flag of a ledger or cash-book source (column 46): "N" when
 * the posting period is before NLPERIOD (compared as texts). */
char VlLedgerHeaderFlag(const VlLedgerRun &run);

/* One vote line of a ledger ("PC"/"SC") or of the cash book ("CB": the
 * reference prefixed with "CB"), added to the run's transfer file. */
void VlWriteLedgerLine(VlLedgerRun &run, const char *vote, const char *reference, const char *date,
                       const char *text, double amount, double second, const char *vat_code, const char *indicator,
                       const char *tran_date);
void VlWriteCashBookLine(VlLedgerRun &run, const char *vote, const char *reference, const char *date,
                         const char *text, double amount, double second, const char *vat_code,
                         const char *indicator, const char *tran_date);

/* The lines of nominal journal number onto votes: a line with a VAT code as
 * its VAT line then its net line. */
void VlPostJournal(VlLedgerRun &run, const char *journal_number);

/* The VAT and net parts of a gross amount at rate percent, each rounded to
 * decimals. */
struct VlVatSplit {
    double vat = 0, net = 0;
};
VlVatSplit VlSplitGross(double gross, double rate, int decimals);

#endif
