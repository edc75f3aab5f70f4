// Reversal of a posted journal: the reversing journal built from the
// archived pages or from the posted transactions, registered with the pair
// marked, in one transaction; posted at once when asked and balanced.
#include "nlrevjrn.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "analysis.h"
#include "calendar.h"
#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filelock.h"
#include "fxrecs.h"
#include "korel.h"
#include "korprint.h"
#include "currency.h"
#include "nlcrjrn.h"
#include "nljpst.h"
#include "nljreg.h"
#include "nljrnread.h"
#include "nlrecs.h"
#include "predicates.h"
#include "scopes.h"
#include "syskeys.h"
#include "tables.h"

namespace {

// Makes a reversing journal in two stages: the pages are built and written, then posted if that
// was asked for. NlReverseJournalMenu puts the choice to the user and calls NlReverseJournal,
// which runs build_reversal through RunWholeOrWait. That step takes a new number, gets its pages
// from reverse_audit_page or from FromTransactions, both headed by NlReversalHeader, writes them,
// and marks the pair when DA1176 is on. The old number travels as 10 characters padded with
// blanks, because the key comparisons look at that width.
constexpr int kSlot = 2;

std::string key_text(const char *name) { return fieldtext::trimmed(GetSysKey(name, "00")); }

// Decimals of the local currency from LOCALDEC, or 2 when the key cannot be read. A value that
// does not start with a number gives 0, as atoi does.
int local_decimals()
{
    char value[64] = "";
    return ReadSysKey("LOCALDEC", value) ? std::atoi(value) : 2;
}

// A line without a currency is rounded like a local amount, to the fallback decimals.
int decimals_of(const char *currency, int fallback)
{
    return fieldtext::blank(currency) ? fallback : CeCurrencyDecimals(-1, currency);
}

double negated(double amount, int decimals) { return -voskround(amount, decimals); }

// Compares the 10-character number part only, so page keys of one journal all match. The number
// must already be padded: a bare "123" does not match a key that starts with "123" and blanks.
bool same_number(const char *key, const std::string &number) { return std::strncmp(key, number.c_str(), 10) == 0; }

// Reads with 'D' for the first page and 'N' for the following ones, and stops at the first page of
// another journal. The result is empty when the archive has nothing under the number, which sends
// build_reversal to the posted transactions.
std::vector<NlJournalPage> audit_pages(const std::string &number)
{
    std::vector<NlJournalPage> pages;
    char key[16];
    NlJournalPageKey(key, number.c_str(), 0);
    NlJournalPage page;
    for (char mode = 'D'; NljaudRead(&page, 0, 3, mode, 1, key) && same_number(page.head.journal_key, number);
         mode = 'N')
        pages.push_back(page);
    return pages;
}

// A new page from one archived page: the same page part of the key, every
// amount opposite.
NlJournalPage reverse_audit_page(const NlJournalPage &old, const std::string &new_number, int decimals)
{
    NlJournalPage page;
    NlJournalClearPage(&page);
    // The first 10 characters are the new number, padded with blanks; the 4 after them come from
    // the old key, so pages keep their order.
    std::snprintf(page.head.journal_key, sizeof page.head.journal_key, "%-10.10s%4.4s", new_number.c_str(),
                  old.head.journal_key + 10);
    // Must run before the slots are filled, since each narrative below is a copy of the
    // description set here. The whole old page key may be passed as the number because only its
    // first 10 characters are used.
    NlReversalHeader(&page, old.head.journal_key, old.head.posting_period, old.journal_kind);
    page.head.debit_total = old.head.debit_total;
    page.head.credit_total = old.head.credit_total;
    std::memcpy(page.head.line_count, old.head.line_count, sizeof page.head.line_count);
    std::memcpy(page.head.journal_lines, old.head.journal_lines, sizeof page.head.journal_lines);
    page.interco_lines = old.interco_lines;
    const NlJournalSlots range = NlJournalSlotRange();
    for (int slot = range.first; slot <= range.last; ++slot) {
        std::memcpy(page.account[slot], old.account[slot], sizeof page.account[slot]);
        std::memcpy(page.vat_code[slot], old.vat_code[slot], sizeof page.vat_code[slot]);
        std::memcpy(page.narrative[slot], page.head.description, sizeof page.narrative[slot]);
        page.amount[slot] = negated(old.amount[slot], decimals);
        // Only the sign changes here, whereas the other amounts are rounded as well: the base
        // amount to local decimals, the transaction and account amounts to those of their own
        // currency.
        page.vat_amount[slot] = -old.vat_amount[slot];
        page.txn_amount[slot] = negated(old.txn_amount[slot], decimals_of(old.currency[slot], decimals));
        page.account_amount[slot] = negated(old.account_amount[slot], decimals_of(old.account_currency[slot], decimals));
        page.exchange_rate[slot] = old.exchange_rate[slot];
        std::memcpy(page.account_currency[slot], old.account_currency[slot], sizeof page.account_currency[slot]);
        std::memcpy(page.currency[slot], old.currency[slot], sizeof page.currency[slot]);
        std::memcpy(page.currency_type[slot], old.currency_type[slot], sizeof page.currency_type[slot]);
        std::memcpy(page.line_flag[slot], old.line_flag[slot], sizeof page.line_flag[slot]);
        std::memcpy(page.rate_operator[slot], old.rate_operator[slot], sizeof page.rate_operator[slot]);
        std::memcpy(page.rate_flag[slot], old.rate_flag[slot], sizeof page.rate_flag[slot]);
        std::strcpy(page.line_status[slot], "B");
    }
    std::memcpy(page.line_seq, old.line_seq, sizeof page.line_seq);
    std::memcpy(page.origin_text, old.origin_text, sizeof page.origin_text);
    std::memcpy(page.interco_flag, old.interco_flag, sizeof page.interco_flag);
    std::memcpy(page.new_group, old.new_group, sizeof page.new_group);
    page.reserved_int = old.reserved_int;
    return page;
}

// The reversing journal built line by line from the posted transactions.
struct FromTransactions {
    std::string new_number;
    int decimals = 2;
    // When set, add also writes the analysis codes of each line under the new journal number.
    bool analysis = false;
    NlJournalSlots range = NlJournalSlotRange();
    std::vector<NlJournalPage> pages;
    // slot is the next free slot on the last page; lines counts over the whole journal and does
    // not start again with a new page.
    int slot = 0, lines = 0;

    void new_page(const NltranRec &t)
    {
        NlJournalPage page;
        NlJournalClearPage(&page);
        // Page numbers start at 0: the size is taken before the page is added, so the first page
        // gets 0 and the second 1.
        NlJournalPageKey(page.head.journal_key, new_number.c_str(), (int)pages.size());
        char number[11], period[3], year[3];
        // The precision limits how much is read from each record field, so the copies end properly
        // even where a field fills its full width.
        std::snprintf(number, sizeof number, "%.10s", t.transaction);
        std::snprintf(period, sizeof period, "%.2s", t.tran_period);
        std::snprintf(year, sizeof year, "%.2s", t.tran_year);
        NlReversalHeader(&page, number, period, year);
        // The totals run on over the pages: the last page holds the journal's.
        if (!pages.empty()) {
            page.head.debit_total = pages.back().head.debit_total;
            page.head.credit_total = pages.back().head.credit_total;
        }
        pages.push_back(page);
        slot = range.first;
    }

    // Adds one posted transaction as the next line, with opposite amounts. False means only that
    // its analysis codes could not be written, and from_transactions then gives up the whole
    // build.
    bool add(const NltranRec &t)
    {
        // A page is opened when there is none yet or when slot has run past the last one; new_page
        // sets slot back to the first.
        if (pages.empty() || slot > range.last) new_page(t);
        NlJournalPage &page = pages.back();
        const int page_number = (int)pages.size() - 1;
        ++lines;
        // Lines on this page so far, counting from 1: the third slot gives 3. The field after it
        // holds the running count for the journal.
        std::snprintf(page.head.line_count, sizeof page.head.line_count, "%3d", slot - range.first + 1);
        std::snprintf(page.head.journal_lines, sizeof page.head.journal_lines, "%3d", lines);
        page.interco_lines = lines;
        NlJournalSetLineSeq(&page, page_number, slot);
        std::snprintf(page.account[slot], sizeof page.account[slot], "%.16s", t.posting_code);
        // The account's own currency comes from its master record; an account without one takes
        // the currency in NLFORCURR.
        std::string currency = NlMasterCurrency(page.account[slot]);
        if (fieldtext::trimmed(currency.c_str()).empty()) currency = key_text("NLFORCURR");
        std::snprintf(page.account_currency[slot], sizeof page.account_currency[slot], "%s", currency.c_str());
        std::memcpy(page.narrative[slot], page.head.description, sizeof page.narrative[slot]);
        std::snprintf(page.currency[slot], sizeof page.currency[slot], "%.3s", t.currency_code);
        page.amount[slot] = negated(t.base_amount, decimals);
        page.txn_amount[slot] = negated(t.transaction_amount, decimals_of(page.currency[slot], decimals));
        page.account_amount[slot] = negated(t.reporting_amount, decimals_of(page.account_currency[slot], decimals));
        // The sign after reversal picks the side, and both totals are kept positive. A posted
        // 100.00 becomes -100.00 and adds 100.00 to credit; a posted -100.00 becomes 100.00 and
        // adds to debit. A zero amount changes neither.
        if (page.amount[slot] > 0) page.head.debit_total = voskround(page.head.debit_total + page.amount[slot], decimals);
        else page.head.credit_total = voskround(page.head.credit_total - page.amount[slot], decimals);
        page.exchange_rate[slot] = t.exchange_rate;
        std::snprintf(page.vat_code[slot], sizeof page.vat_code[slot], "%.3s", t.vat_code);
        std::snprintf(page.currency_type[slot], sizeof page.currency_type[slot], "%.2s", t.currency_type);
        std::strcpy(page.rate_operator[slot], "*");
        std::snprintf(page.rate_flag[slot], sizeof page.rate_flag[slot], "%.1s", t.revalue_status);
        std::strcpy(page.line_status[slot], "B");
        // Taken before slot moves on, because the analysis key below needs the number of the line
        // just filled.
        const int line = NlJournalLineNumber(page_number, slot);
        ++slot;
        if (!analysis) return true;
        char part[5], c1[11], c2[11], c3[11];
        NlJournalPagePart(page.head.journal_key, part);
        std::snprintf(c1, sizeof c1, "%.10s", t.analysis1);
        std::snprintf(c2, sizeof c2, "%.10s", t.analysis2);
        std::snprintf(c3, sizeof c3, "%.10s", t.analysis3);
        return WriteAnalysisCodes(AnalysisKey(new_number.c_str(), part, line), c1, c2, c3, '2') != 0;
    }

    // Every page carries the journal's final totals and line count.
    void spread_totals()
    {
        // A copy rather than a reference, since the loop writes to the last page too. There must
        // be at least one page; from_transactions checks that before calling.
        const NlJournalPage last = pages.back();
        for (NlJournalPage &page : pages) {
            page.head.debit_total = last.head.debit_total;
            page.head.credit_total = last.head.credit_total;
            std::memcpy(page.head.journal_lines, last.head.journal_lines, sizeof page.head.journal_lines);
            page.interco_lines = last.interco_lines;
        }
    }
};

// Builds the pages in memory and hands them over only on success: out stays untouched when an
// analysis write fails or when no transaction carries the old number.
bool from_transactions(const std::string &old_number, const std::string &new_number, std::vector<NlJournalPage> &out)
{
    FromTransactions build;
    build.new_number = new_number;
    build.decimals = local_decimals();
    build.analysis = NlReverseAnalysisOn() != 0;
    char key[32];
    std::snprintf(key, sizeof key, "%-10.10s", old_number.c_str());
    NltranRec t;
    // The index keeps more than the reference after it: the first row of
    // the reference is the next one after the reference alone.
    bool found = FileRead(TABLE_NLTRAN, 3, 'D', 2, key, 0, &t, 0) || FileRead(TABLE_NLTRAN, 3, 'N', 2, key, 0, &t, 0);
    // The index is read on until the reference changes, so every transaction of the old journal
    // becomes one line, in index order.
    for (; found && same_number(t.transaction, old_number); found = FileRead(TABLE_NLTRAN, 3, 'N', 2, key, 0, &t, 0))
        if (!build.add(t)) return false;
    if (build.pages.empty()) return false;
    build.spread_totals();
    out = build.pages;
    return true;
}

void print_log(const std::string &old_number, const std::string &new_number)
{
    sysopen();
    useprint("rev_log", 0);
    printfld("rev_log", "o_jrnno", old_number.c_str(), "n_jrnno", new_number.c_str(), "user", ch_getuser(), "time",
             Getsystime(), "date", Getsysdate(), 0);
    sysclose();
}

// The reversing journal and its marks; false leaves nothing of it.
bool build_reversal(const std::string &old_number, std::string &new_number, bool *balanced)
{
    char number[11] = "";
    if (!NlNextJournalNumber(number, 0)) return false;
    new_number = number;
    popup("creating_journal", 0);
    std::vector<NlJournalPage> pages;
    // Read before the choice below, because an archived journal is preferred as a source.
    const std::vector<NlJournalPage> audited = audit_pages(old_number);
    const int decimals = local_decimals();
    // reverse_audit_page writes no analysis codes. With NLREVANAL on, the journal is therefore
    // rebuilt from its transactions even when archived pages exist.
    if (!audited.empty() && !NlReverseAnalysisOn()) {
        for (const NlJournalPage &old : audited) pages.push_back(reverse_audit_page(old, new_number, decimals));
    } else if (!from_transactions(old_number, new_number, pages)) {
        popdown();
        return false;
    }
    popdown();
    for (const NlJournalPage &page : pages)
        if (!NljrnWrite(&page, kSlot)) return false;
    *balanced = pages[0].head.debit_total == pages[0].head.credit_total;
    // The marks live in the register's extension, kept under DA1176 only.
    if (IsDa1176Installed() && !NlMarkJournalReversal(new_number.c_str(), 'R', old_number.c_str())) return false;
    // Reached only after the pages and any mark are written, so a failed build prints no log.
    print_log(old_number, new_number);
    return true;
}

// Shows both numbers and waits for a key. The warning about an unbalanced journal comes up while
// the form is open, before that wait.
void show_result(const std::string &new_number, const std::string &old_number, bool balanced)
{
    openform("reversed_journal");
    putfield("reversed_journal", "new_journal", new_number.c_str(), (const char *)nullptr);
    putfield("reversed_journal", "old_journal", old_number.c_str(), (const char *)nullptr);
    if (!balanced) fpopmsg("does_not_balance", new_number.c_str(), 0);
    allowkey(1, 9, 0);
    getkey(0);
    closform("reversed_journal");
}

}  // namespace

extern "C" {

// Yes is -1 here, not 1, so callers must compare with 0.
int NlReverseAnalysisOn(void) { return IsSysKeyYes("NLREVANAL", "00") ? -1 : 0; }

// Gives what follows the first slash, so "12/003" gives "003", and an empty text when there is no
// slash. The result sits in a static buffer that the next call overwrites, and is cut to 7
// characters.
const char *NlJournalPageSuffix(const char *key)
{
    static char suffix[8];
    const char *slash = std::strchr(key, '/');
    std::snprintf(suffix, sizeof suffix, "%s", slash ? slash + 1 : "");
    return suffix;
}

// Fills the header of a reversing page. old_period and kind_text are still read after the page's
// posting period has been cleared, so they must not point into that field of the same page.
void NlReversalHeader(NlJournalPage *page, const char *old_number, const char *old_period, const char *kind_text)
{
    const std::string period = key_text("NLPERIOD"), year = key_text("NLYEAR");
    char today[16], now_period[8] = "", now_year[8] = "", date[16] = "";
    datconv(today, rt_today());
    CalendarPeriodOfDate(today, now_period, now_year);
    // Today is used only if it falls in the ledger's current period and year. With NLPERIOD at 05
    // and today in 06, the journal is dated at the end of period 05; today is the fallback if that
    // date cannot be found.
    if (fieldtext::trimmed(now_period) == period && fieldtext::trimmed(now_year) == year)
        std::snprintf(date, sizeof date, "%s", today);
    else if (CalendarPeriodEndDate(period.c_str(), year.c_str(), date, key_text("FINPERCAL").c_str(), -1) != 0)
        std::snprintf(date, sizeof date, "%s", today);
    std::snprintf(page->head.journal_date, sizeof page->head.journal_date, "%.8s", date);
    std::snprintf(page->journal_date2, sizeof page->journal_date2, "%.8s", date);
    char number[11];
    std::snprintf(number, sizeof number, "%.10s", old_number);
    // Cut to the 20 characters of the description; both page builders copy the result into the
    // line narratives.
    std::snprintf(page->head.description, sizeof page->head.description, "%.20s", fmsg("reverse_txt", number, 0));
    std::strcpy(page->head.hold_indicator, "H");
    page->origin_text[0][0] = 'R';
    std::memset(page->head.posting_period, 0, sizeof page->head.posting_period);
    std::memset(page->head.expiry_date, 0, sizeof page->head.expiry_date);
    // Either sign is enough: kind "O", or period "00" whatever the kind says. The new journal is
    // then an opening journal as well.
    const bool opening = fieldtext::trimmed(kind_text) == "O" || fieldtext::trimmed(old_period) == "00";
    std::snprintf(page->journal_kind, sizeof page->journal_kind, "%s", opening ? "O" : " ");
    std::snprintf(page->head.creation_period, sizeof page->head.creation_period, "%.2s", period.c_str());
    std::strcpy(page->new_group, "N");
}

// Empties the lines but leaves the header alone. Currency type, rate operator, rate flag and line
// flag of each slot also stay as they were, so this is no substitute for NlJournalClearPage.
void NlClearJournalLines(NlJournalPage *page)
{
    const NlJournalSlots range = NlJournalSlotRange();
    for (int slot = range.first; slot <= range.last; ++slot) {
        std::memset(page->account[slot], 0, sizeof page->account[slot]);
        page->amount[slot] = page->vat_amount[slot] = page->txn_amount[slot] = page->account_amount[slot] = 0;
        page->exchange_rate[slot] = 0;
        std::memset(page->vat_code[slot], 0, sizeof page->vat_code[slot]);
        std::memset(page->narrative[slot], 0, sizeof page->narrative[slot]);
        std::memset(page->currency[slot], 0, sizeof page->currency[slot]);
        std::memset(page->account_currency[slot], 0, sizeof page->account_currency[slot]);
        std::memset(page->line_status[slot], 0, sizeof page->line_status[slot]);
    }
}

// A journal without a row in the table counts as not reversed, as does a row whose status is
// anything but 'R'.
int NlJournalReversed(const char *journal_number)
{
    char key[11];
    std::snprintf(key, sizeof key, "%-10.10s", journal_number);
    NljregrvRec row;
    KeepStatus keep;
    return FileRead(TABLE_NLJREGRV, 3, 'D', 1, key, 0, &row, 0) && row.reversed_status[0] == 'R' ? 1 : 0;
}

// Returns 0 when no journal was made, 1 when it was made and, if asked for, posted, and 2 when it
// was made but the posting asked for did not happen. new_number needs 11 bytes and is empty
// whenever 0 is returned.
int NlReverseJournal(const char *old_number, int post, int force, char *new_number)
{
    NlJournalMessages context("transaction_enquiry");
    char old[11];
    std::snprintf(old, sizeof old, "%-10.10s", old_number);
    new_number[0] = '\0';
    // A journal reversed once would have its postings taken back twice.
    if (NlJournalReversed(old) && !force) {
        fpopmsg("already_reversed", old, 0);
        return 0;
    }
    std::string made;
    bool balanced = false;
    // made and balanced are filled inside the call and mean something only when it succeeds.
    const bool built = RunWholeOrWait([&] { return build_reversal(old, made, &balanced); }, [] { return false; });
    if (!built) {
        fpopmsg("reversal_not_made", old, 0);
        return 0;
    }
    std::snprintf(new_number, 11, "%s", made.c_str());
    // An unbalanced journal is not posted even when posting was asked for; it stays as written and
    // show_result tells the user.
    if (post && balanced) {
        NlJournalErrors *errors = NlJournalErrorsNew();
        const bool posted = NlPostHeldJournal(made.c_str(), errors) != 0;
        NlJournalErrorsFree(errors);
        if (posted) {
            fpopmsg("rev_posted", made.c_str(), old, 0);
            return 1;
        }
        fpopmsg("posting_failed", made.c_str(), 0);
    }
    show_result(made, old, balanced);
    // A successful posting has returned already, so post being set here means the journal is still
    // unposted.
    return post ? 2 : 1;
}

// Asks whether to make the reversal only or to post it too. It returns 0 when the user backs out,
// otherwise the result of NlReverseJournal.
int NlReverseJournalMenu(const char *old_number, int force)
{
    NlJournalMessages context("transaction_enquiry");
    char old[11];
    std::snprintf(old, sizeof old, "%-10.10s", old_number);
    if (NlJournalReversed(old)) {
        if (!force) {
            fpopmsg("already_reversed", old, 0);
            return 0;
        }
        // With force, a repeat is allowed once the user confirms with key 9; any other key leaves
        // without a reversal.
        allowkey(1, 9, 0);
        epoplist(fmsg("already_reversed", old, 0), fmsg("reverse_again", 0), (const char *)nullptr);
        if (*Getgotkey() != 9) return 0;
    }
    char texts[3][33];
    const char *entries[3];
    for (int i = 0; i < 3; ++i) {
        const std::string id = "option" + std::to_string(i + 1);
        std::snprintf(texts[i], sizeof texts[i], "%-32.32s", fmsg(id.c_str(), 0));
        entries[i] = texts[i];
    }
    openform("reverse");
    allowkey(1, 9, 0);
    // Choices count from 0: 0 makes the journal, 1 makes and posts it, 2 leaves.
    const int chosen = choose("option", entries, 0, 2, 0);
    const bool selected = *Getgotkey() == 9;
    closform("reverse");
    allowkey(0);
    if (!selected || chosen < 0 || chosen == 2) return 0;
    char made[11];
    // force is 1 because the question about an earlier reversal has been settled above and would
    // otherwise stop the call.
    return NlReverseJournal(old, chosen == 1 ? -1 : 0, 1, made);
}

}  // extern "C"
