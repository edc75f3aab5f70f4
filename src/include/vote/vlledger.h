/* Vote posting from the ledgers: a purchase, sales or cash-book batch or a
 * nominal journal, posted in its own ledger, posted again onto votes of the
 * vote-ledger company through a vote transfer file. */
#ifndef VL_LEDGER_H
#define VL_LEDGER_H

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "cbrecs.h"
#include "currency_services.h"
#include "vote_services.h"
#include "xstructs.h"

/* VlPostFromLedger, the entry, is in vote_services.h. */

/* What an invoice's vote extension holds of one analysis record: the
 * invoice's posted total and each line's posted amount. */
struct VlPostedAmounts {
    bool found = false;
    double total = 0, line[10] = {};
};

/* The manual apportionment of a ledger batch. The screen is offered in a
 * reading pass before the batch's transaction (asking): nothing is written
 * then, and what the pass would have posted to the vote extensions is kept
 * here for its later invoices. Each split settled at the screen is kept in
 * the order asked and taken again, without asking, by the posting inside
 * the transaction, so that nobody is waited for while rows are held. */
struct VlManualSplits {
    struct Split {
        std::string invoice_key;
        std::vector<double> offered, chosen;   /* the rows' amounts as shown and as settled */
    };
    bool asking = false;
    bool stopped = false;   /* Escape at the screen: the batch is not posted */
    bool stale = false;     /* inside: a split other than the one asked about */
    std::vector<Split> splits;
    size_t next = 0;        /* the next split the posting takes */
    std::map<std::string, VlPostedAmounts> posted;
};

/* The pieces of a posting the collectors share, opened by VlOpenLedgerFiles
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
    /* source "PX"'s table of invoices (-1 for none) */
    int invoice_table = -1;
    /* the batch's manual apportionment; null: the system's split, unasked */
    VlManualSplits *manual = nullptr;
};

/* Reads the ledger's settings for the source into run (its period kept);
 * false, nothing changed, for a source of no known ledger. */
bool VlOpenLedgerFiles(VlLedgerRun &run, const char *source, const char *period);
/* Closes the tables of the source's ledger that the collectors opened. */
void VlCloseLedgerFiles(const char *source);
/* The bank code of a cash batch ("PP", "PR", "SP", "SR": its first cash
 * line's bank; "CP", "CR": the "CBBANK" key of its bank account): false,
 * with "bank_not_found", when the batch has no line or its bank no vote. */
bool VlBatchBankCheck(const char *source, const char *batch, std::string &bank_code);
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

struct VlWorkRow;
/* One line of the job-vote file: the row's job and expense (purchase) or
 * revenue (sales) code, date, the row's text, amount, and the account and
 * reference parts of its invoice key. */
void VlWriteJobVoteLine(VlLedgerRun &run, const VlWorkRow &row, const char *date, double amount);
/* 1 when the job or the expense or revenue code is on "jcmast.m" /
 * "jcexps.m" of the job-costing directory (the vote ledger's JCFILESDD once
 * a posting has read it, else the company's). */
int JcJobExists(const char *job);
int JcExpenseExists(const char *expense);

/* The ledger control account of a supplier (purchase sources) or customer
 * (sales sources) into account (17 bytes): the control-account row of the
 * holder's two control codes (its first code and its currency) and
 * third_code. A holder or row not on file leaves account as it was. */
void VlControlAccount(const char *source, char *account, const char *holder, const char *third_code);
/* The vote of that control account: the sentinel of a missing one mapped
 * to the vote map's fallback. */
std::string VlControlVote(const VlLedgerRun &run, const char *holder, const char *third_code);

/* Returned cash of account posted to votes: its control account's vote
 * takes amount and the bank's vote (the payment side for a sales source)
 * the negated amount, text "A/P Returned Cash" or "A/R Returned Cash".
 * The bank's vote account, or null when the bank has none or the amount is
 * zero (nothing posted then). */
const char *VlPostReturnedCash(const char *bank_code, const char *date, const char *reference, const char *source,
                               double amount, const char *account, const char *control_code, const char *period,
                               const char *tran_date);

/* The lines of nominal journal number onto votes: a line with a VAT code as
 * its VAT line then its net line. */
void VlPostJournal(VlLedgerRun &run, const char *journal_number);

/* The EMU line that follows a journal line of slot under DA0659 (empty
 * without the switch): the line's two EMU rates and operators from the
 * journal's extension, the reporting pair 0, 0, blank, blank. */
std::string VlJournalEmuPiece(const NljrnX &ext, int slot);

/* The VAT and net parts of a gross amount at rate percent, each rounded to
 * decimals. */
struct VlVatSplit {
    double vat = 0, net = 0;
};
VlVatSplit VlSplitGross(double gross, double rate, int decimals);

/* A journal line split by the rate of its VAT code ("cevat.m"): the VAT
 * account, the VAT and net parts of its amount (local decimals) and of its
 * transaction amount (its currency's decimals). False, split untouched,
 * for a line without a VAT code or one the VAT table does not hold. */
struct NlJournalPage;
struct VlJournalVatSplit {
    std::string vat_account;
    VlVatSplit amount, currency;
};
bool VlSplitJournalVat(const VlLedgerRun &run, const NlJournalPage &page, int i, VlJournalVatSplit &split);
/* Journal line i on vote with amount (its transaction amount its own), and
 * its EMU piece under DA0659. */
void VlWriteJournalLine(VlLedgerRun &run, const NlJournalPage &page, const NljrnX &ext, const char *vote,
                        const char *journal_number, double amount, int i);
/* Journal line i split: its VAT line on the VAT account's vote ("V"), then
 * its net line on the vote of its code ("G"). */
void VlWriteJournalVatLines(VlLedgerRun &run, const NlJournalPage &page, const NljrnX &ext,
                            const VlJournalVatSplit &split, const char *journal_number, int i);

/* A cash-book batch ("CP", "CR") onto votes. */
/* The conversion of a bank's amounts into the base currency: none for a bank
 * in the base currency. */
struct VlCashBookConversion {
    bool has_currency = false;
    std::string currency;
    CurrConversion conversion{};
    int decimals = 2;   /* of the bank's currency, else the local decimals */
    /* Reads the bank and prepares its rate: under EMU by the rates of the
     * batch's extension (emu_rates, its first row's), else at date by the
     * cash book's currency type; false when the bank's currency has no
     * usable rate. */
    bool prepare(const char *bank_account, const char *date, int local_decimals,
                 const CbbatchX *emu_rates = nullptr);
    /* amount in base, rounded to local_decimals; unchanged without a
     * currency. */
    double to_base(double amount, int local_decimals) const;
};

/* A line of a cash-book entry, and a vote line it gives. */
struct VlCashBookLine {
    std::string code, text, indicator, vat_code;
    double amount = 0;
};
struct VlCashBookVoteLine {
    std::string vote, text, indicator, vat_code;
    double amount = 0;
};
/* The company's answers the split asks: the vote of a code, the VAT method
 * of a VAT code by the entry's letter, the VAT control vote of a code. */
struct VlCashBookRules {
    std::function<std::string(const std::string &)> vote_of;
    std::function<int(const std::string &, char)> vat_method;
    std::function<std::string(const std::string &)> vat_control;
};
/* An entry's lines onto votes in the entry's currency: the VAT of each VAT
 * code spread over its goods lines by cumulative rounding; method 1 one "G"
 * line of goods and VAT, methods 2 and 3 a "G" line and a "V" line (on the
 * VAT control vote under 3). An entry without goods lines posts each line's
 * own amount. */
std::vector<VlCashBookVoteLine> VlCashBookEntryLines(const std::vector<VlCashBookLine> &lines, char letter,
                                                     int decimals, const VlCashBookRules &rules);
/* The entry that begins at rec, its rows read on (key is the read's key);
 * more false when no row of the batch follows it. */
bool VlApportionCashBookEntry(VlLedgerRun &run, CbbatchRec &rec, char *key, bool &more, const std::string &batch,
                              char letter, const VlCashBookConversion &conversion);
/* The first row of a cash-book batch: false when the table holds none. */
bool VlFirstCashBookRecord(const char *batch, CbbatchRec &rec);
/* The batch's entries then the bank's line of the batch total (written for
 * a total of zero too); false, nothing to post, when the bank's currency has
 * no rate. letter: the source's second letter. */
bool VlPostCashBookBatch(VlLedgerRun &run, const char *batch, const char *bank_code, char letter);

#endif
