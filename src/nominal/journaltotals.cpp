// Journal totals from the lines, the purge of journals that are done with,
// and the test whether journals still wait for posting.
#include "journaltotals.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "analysis.h"
#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filex.h"
#include "korel.h"
#include "nljrnread.h"
#include "rowlayouts.h"
#include "scopes.h"
#include "syskeys.h"
#include "tables.h"

namespace {

// Adds up a journal's lines over its pages and compares the result with the totals kept on its
// first page. NlUpdateJournalTotals drives this: it reads that page unlocked, has NlJournalTotals
// recompute, asks through NlConfirmTotalsUpdate where wanted, and lets NlRewriteJournalTotals
// store the result under a lock. The purge and the test for waiting journals work on their own.
// Plain reads go through slot 3, locked reads and changes through slot 2.
constexpr int kReadSlot = 3;
constexpr int kUpdateSlot = 2;

int local_decimals()
{
    char value[64] = "";
    return ReadSysKey("LOCALDEC", value) ? std::atoi(value) : 2;
}

bool first_page(const char *journal_number, NlJournalPage *page, int slot, int lock)
{
    char key[16];
    NlJournalPageKey(key, journal_number, 0);
    return NljrnRead(page, lock, slot, 'D', 1, key) != 0;
}

// Page keys start with the number blank-padded to ten, so the number must be padded too: "J1"
// without its blanks would match no page.
bool same_journal(const NlJournalPage &page, const char *number) { return std::strncmp(page.head.journal_key, number, 10) == 0; }

// Hold indicator A or D purges a page whatever its date. Otherwise the expiry date decides, the
// limit day included; a blank date, or one for which datchk gives zero or less, keeps the page.
bool purged(const NlJournalPage &page, int limit_day)
{
    if (page.head.hold_indicator[0] == 'A' || page.head.hold_indicator[0] == 'D') return true;
    if (fieldtext::blank(page.head.expiry_date)) return false;
    const int expiry = datchk(page.head.expiry_date);
    return expiry > 0 && expiry <= limit_day;
}

// The condition that a register row of the number is still unposted.
std::string unposted_condition(const char *number)
{
    char padded[11];
    std::snprintf(padded, sizeof padded, "%-10.10s", number);
    return std::string("journal_number = '") + DBStringToSQL(padded, 10) + "' AND status = 'U'";
}

// Ends in "AND ", so a further condition has to be appended.
const char kWaiting[] = "journal_key NOT like '[RST]%' AND (action_indicator = '   ' OR action_indicator = '') AND ";

}  // namespace

extern "C" {

// Sets just the two totals and the line count of the result; its other fields stay as the caller
// had them. A journal without pages gives zeros.
void NlJournalTotals(const char *journal_number, NlJournalPage *result)
{
    const int decimals = local_decimals();
    const NlJournalSlots range = NlJournalSlotRange();
    double debit = 0, credit = 0;
    int lines = 0;
    char number[11];
    std::snprintf(number, sizeof number, "%-10.10s", journal_number);
    char key[16];
    NlJournalPageKey(key, number, 0);
    NlJournalPage page;
    for (char mode = 'D'; NljrnRead(&page, 0, kReadSlot, mode, 1, key) && same_journal(page, number); mode = 'N') {
        for (int slot = range.first; slot <= range.last; ++slot) {
            if (fieldtext::blank(page.account[slot])) continue;
            ++lines;
            // Deleted lines are counted but add no amount: slots with 100, -100 and a deleted line
            // give 3 lines, debit 100 and credit 100.
            if (NlJournalLineSkipped(&page, slot)) continue;
            if (page.amount[slot] > 0) debit = voskround(debit + page.amount[slot], decimals);
            else credit = voskround(credit - page.amount[slot], decimals);
        }
    }
    result->head.debit_total = debit;
    result->head.credit_total = credit;
    fieldtext::copy(result->head.journal_lines, fieldtext::printed("%3d", lines).c_str());
}

// Returns -1 when the totals should be written, 0 when not. The 0 has two meanings, told apart by
// same: -1 for equal totals, 0 for a difference the user declined.
int NlConfirmTotalsUpdate(const NlJournalPage *old_page, const NlJournalPage *new_page, int ask, int *same)
{
    const int decimals = local_decimals();
    *same = -1;
    if (voskround(old_page->head.debit_total, decimals) == voskround(new_page->head.debit_total, decimals) &&
        voskround(old_page->head.credit_total, decimals) == voskround(new_page->head.credit_total, decimals) &&
        std::atoi(old_page->head.journal_lines) == std::atoi(new_page->head.journal_lines))
        return 0;
    *same = 0;
    if (!ask) return -1;
    allowkey(1, 9, 0);
    epoplist(fmsg("different_totals", 0), fmsg("f9_update", 0), fmsg("f1_leave", 0));
    return *Getgotkey() == 9 ? -1 : 0;
}

// Reads the page again under the lock and replaces three fields, so what else changed on it since
// the unlocked read is kept.
int NlRewriteJournalTotals(const char *journal_number, const NlJournalPage *new_page)
{
    NlJournalPage page;
    if (!first_page(journal_number, &page, kUpdateSlot, 1)) return 0;
    page.head.debit_total = new_page->head.debit_total;
    page.head.credit_total = new_page->head.credit_total;
    std::memcpy(page.head.journal_lines, new_page->head.journal_lines, sizeof page.head.journal_lines);
    const int done = NljrnRewrite(&page, kUpdateSlot);
    NljrnUnlock(kUpdateSlot);
    if (done) printlog(fmsg("journal_updated", journal_number, 0));
    return done;
}

// The page passed in may be any page of the journal, but takes the new totals only if it is page
// 0. Returns 0 just for a missing journal; a declined or failed rewrite still gives -1.
int NlUpdateJournalTotals(NlJournalPage *page, int interactive, int ask)
{
    NlJournalMessages messages;
    char number[11];
    std::snprintf(number, sizeof number, "%.10s", page->head.journal_key);
    NlJournalPage first;
    if (!first_page(number, &first, kReadSlot, 0)) {
        if (interactive == -1) fpopmsg("journal_missing", number);
        return 0;
    }
    NlJournalPage totals = first;
    NlJournalTotals(number, &totals);
    int same = 0;
    if (NlConfirmTotalsUpdate(&first, &totals, ask, &same) && NlRewriteJournalTotals(number, &totals) &&
        NlJournalPageOfKey(page->head.journal_key) == 0) {
        page->head.debit_total = totals.head.debit_total;
        page->head.credit_total = totals.head.credit_total;
        std::memcpy(page->head.journal_lines, totals.head.journal_lines, sizeof page->head.journal_lines);
    }
    if (same && interactive == -1) fpopmsg("totals_same");
    return -1;
}

int NlPurgeJournals(int limit_day)
{
    TransactionScope tx;
    tx.begin();
    char key[64] = "";
    NlJournalPage page;
    std::string last_number;
    for (char mode = 'F'; NljrnRead(&page, 1, kUpdateSlot, mode, 1, key); mode = 'N') {
        if (!purged(page, limit_day)) {
            // The page was read with a lock, which has to be released when the page stays.
            NljrnUnlock(kUpdateSlot);
            continue;
        }
        if (!FileEraseX(TABLE_NLJRN, kUpdateSlot, -1, page.head.journal_key, 1)) return 0;
        const std::string number(page.head.journal_key, 10);
        // Pages of one journal follow each other in key order, so remembering the last number
        // deletes its analysis once.
        if (number != last_number && !NlDeleteJournalAnalysis(number.c_str())) return 0;
        last_number = number;
    }
    if (!NlDeleteOrphanAnalysis()) return 0;
    return tx.end(true) ? 1 : 0;
}

int NlDeleteOrphanAnalysis(void)
{
    const int analysis = FileHandle(TABLE_NLANAL, kUpdateSlot);
    const int journals = FileHandle(TABLE_NLJRN, kReadSlot);
    const char *journal_table = journals < 0 ? nullptr : DBTableNamefd(journals);
    if (analysis < 0 || !journal_table) return 0;
    // The analysis row keeps the journal number blank-padded to ten, as the
    // first ten characters of every page key hold it.
    const std::string orphaned = std::string("NOT EXISTS (SELECT 1 FROM ") + journal_table +
                                 " pages WHERE substr(pages.journal_key, 1, 10) = journal)";
    return DBDelete(analysis, orphaned.c_str()) >= 0 ? -1 : 0;
}

// Answers -1 for yes, and also when a table, count or filter fails, so a doubt counts as a waiting
// journal. Journals with hold indicator blank or H count at once; the others count only if the
// register has an unposted row for them.
int NlOpenJournalsExist(void)
{
    const int journals = FileHandle(TABLE_NLJRN, kReadSlot);
    const int register_table = FileHandle(TABLE_NLJREG, kReadSlot);
    if (journals < 0 || register_table < 0) return -1;
    const std::string held = std::string(kWaiting) + "hold_indicator IN ('','H')";
    const long count = DBCountRows(journals, held.c_str());
    if (count != 0) return -1;
    const std::string others = std::string(kWaiting) + "hold_indicator NOT IN ('','H')";
    if (DBFilter(journals, others.c_str()) < 0) return -1;
    int answer = 0;
    char key[64] = "";
    NlJournalPage page;
    for (int status = NljrnSqlReadFirst(journals, key, 0, &page); status >= 0 && !answer;
         status = NljrnSqlReadNext(journals, key, 0, &page)) {
        char number[11];
        std::snprintf(number, sizeof number, "%.10s", page.head.journal_key);
        if (DBCountRows(register_table, unposted_condition(number).c_str()) != 0) answer = -1;
    }
    // The handle belongs to the shared read slot, so the filter must not outlive this loop.
    DBFilter(journals, "");
    return answer;
}

}  // extern "C"
