// The control lines of an inter-company journal. Everything that reads
// accounts, rates and control rows, and every message, comes before the
// transaction; the old control lines go and the new ones come in one
// transaction, so a journal never keeps half of its control lines, and no
// message waits while the write lock is held.
#include "iecontrol.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "currency_services.h"
#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filex.h"
#include "korel.h"
#include "linkedlist.h"
#include "nljrnauth.h"
#include "nljrnread.h"
#include "nlpost.h"
#include "nlrecs.h"
#include "nominalupcalls.h"
#include "predicates.h"
#include "scopes.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"

namespace {

using fieldtext::blank;
using fieldtext::trimmed;

constexpr int kJournalSlot = 4;
constexpr int kRunAttempts = 5;   // whole runs after a held row or a journal changed meanwhile
constexpr int kLastPage = 999;
// Kinds, signs and the accounts from IeControlAccounts share one index. A line of 100 gives -100
// on the B account, +100 on the C account and -100 on the D account.
constexpr char kKinds[3] = {'B', 'C', 'D'};
constexpr int kSigns[3] = {-1, 1, -1};

// A null value is stored as empty text.
template <size_t N>
void put(char (&field)[N], const char *value)
{
    fieldtext::copy(field, value ? value : "");
}

// A count of lines, "%3d"; a journal's counts stay within its 999 pages.
template <size_t N>
void put_count(char (&field)[N], int value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%3d", value);
    fieldtext::copy(field, text);
}

// Looks at the error of the last table call, so it must be asked straight after the call that
// failed, before another one replaces the code.
bool held_status()
{
    const int status = *Geterrcode();
    return status == LOCKED || status == FLOCKED;
}

// A message as a pop-up, or on the run log in batch (or where a pop-up
// would keep every other writer waiting).
void tell(int batch, const char *id, const char *a = nullptr, const char *b = nullptr, const char *c = nullptr,
          const char *d = nullptr)
{
    if (batch || dbi_holds_write_lock()) printlog(fmsg(id, a, b, c, d, (const char *)nullptr));
    else fpopmsg(id, a, b, c, d);
}

// Both the option and the system key must be on before project pages are read, rewritten or erased
// along with the journal.
bool prj_extension_in_use() { return IsDa0582Installed() && IsSysKeyYes("PR_INSTAL", "00"); }

// The extension is zeroed before the read, so a failed read does not leave the previous page's
// values in it. Lock is 1 for the reads inside a transaction and 0 for those that only collect.
bool read_page(const char *number, int page_number, NlJournalPage *page, NljrnX *ext, int lock, int slot)
{
    char key[DBI_KEY_SIZE + 1];
    if (NlJournalPageKey(key, number, page_number) != 0) return false;
    std::memset(ext, 0, sizeof *ext);
    return NljrnReadX(page, ext, lock, slot, 'D', 1, key) != 0;
}

// IePutControlLine writes the kind letter into this indicator, and any text in it marks the slot
// as a control line.
bool control_line(const NljrnX &ext, int slot) { return !blank(ext.ie_indicator[slot]); }

// A line that takes part: not a control line, neither blank nor deleted.
bool journal_line(const NlJournalPage &page, const NljrnX &ext, int slot)
{
    return !control_line(ext, slot) && !NlJournalLineSkipped(&page, slot);
}

// The debit and credit sums of a journal's lines other than its control
// lines: what the transaction checks to know the journal was not changed
// since its control postings were worked out.
struct Sums {
    double debit = 0, credit = 0;
    int lines = 0;
    // Credits are summed as positive figures: 100 and -30 give debit 100, credit 30 and two lines.
    // A zero amount changes the line count alone.
    void add(double amount)
    {
        if (amount > 0) debit += amount;
        else credit -= amount;
        ++lines;
    }
    // The differences are rounded before the test, so the noise of adding doubles in another order
    // does not count as a change. The line count shows up an added zero line, which the sums would
    // miss.
    bool same(const Sums &o, int decimals) const
    {
        return lines == o.lines && voskround(debit - o.debit, decimals) == 0 &&
               voskround(credit - o.credit, decimals) == 0;
    }
};

// Lifts one slot out of the page arrays, with the second set of rates and operators taken from the
// extension. The result does not depend on the page buffers, which the next read overwrites.
IeControlLine line_of(const NlJournalPage &p, const NljrnX &x, int slot)
{
    IeControlLine l;
    std::memset(&l, 0, sizeof l);
    std::snprintf(l.account, sizeof l.account, "%.16s", p.account[slot]);
    put(l.narrative, p.narrative[slot]);
    put(l.currency, p.currency[slot]);
    put(l.currency_type, p.currency_type[slot]);
    put(l.line_status, p.line_status[slot]);
    put(l.rate_flag, p.rate_flag[slot]);
    put(l.rate_operator, p.rate_operator[slot]);
    put(l.line_flag, p.line_flag[slot]);
    put(l.account_currency, p.account_currency[slot]);
    l.amount = p.amount[slot];
    l.vat_amount = p.vat_amount[slot];
    l.txn_amount = p.txn_amount[slot];
    l.account_amount = p.account_amount[slot];
    l.exchange_rate = p.exchange_rate[slot];
    l.txn_rate1 = x.txn_rate1[slot];
    l.txn_rate2 = x.txn_rate2[slot];
    l.rep_rate1 = x.rep_rate1[slot];
    l.rep_rate2 = x.rep_rate2[slot];
    put(l.txn_op1, x.txn_op1[slot]);
    put(l.txn_op2, x.txn_op2[slot]);
    put(l.rep_op1, x.rep_op1[slot]);
    put(l.rep_op2, x.rep_op2[slot]);
    return l;
}

// Postings with equal keys are added into one control line. The sign is that of the journal line,
// not of the posting, so debits and credits stay apart; a zero amount goes with the credits.
void aggregation_key(char kind, const IeControlLine &l, const char *control_account, char *key)
{
    char text[160];
    // Fixed widths keep neighbouring fields from running together. The rate has six decimals, so
    // rates that differ only beyond the sixth share a key.
    std::snprintf(text, sizeof text, "%-1.1s%-3.3s%-3.3s%-1.1s%-1.1s%19f%c%-1.1s%-16.16s", std::string(1, kind).c_str(),
                  l.currency, l.currency_type, l.line_status, l.rate_flag, l.exchange_rate, l.amount > 0 ? '+' : '-',
                  l.rate_operator, control_account);
    // The key is filled with spaces to its full length and has no terminator; a caller that needs
    // a string must add one.
    std::memset(key, ' ', IE_CONTROL_KEY);
    std::memcpy(key, text, std::min(std::strlen(text), (size_t)IE_CONTROL_KEY));
}

void create_list(LinkedList *list)
{
    std::memset(list, 0, sizeof *list);
    ListCreateUnique(list, sizeof(IeControlEntry), IE_CONTROL_KEY);
}

// ---- the postings of every line, outside any transaction ----

struct Collected {
    // False once a line's postings could not be worked out. The user has been told by then, and
    // the sums cover only part of the journal.
    bool ok = true;
    Sums sums;
    int last_line = 0;   // the number of the journal's last line that stays
};

// Walks the pages without locks up to the first one that cannot be read, and stops at the first
// line that fails. It sums the same lines as strip does, which is what lets run_once compare the
// two.
Collected collect(const IeControlJournal &j, LinkedList *list)
{
    Collected c;
    const NlJournalSlots slots = NlJournalSlotRange();
    NlJournalPage page;
    NljrnX ext;
    bool more = read_page(j.number, 0, &page, &ext, 0, kJournalSlot);
    while (more && c.ok) {
        for (int slot = slots.first; slot <= slots.last && c.ok; ++slot) {
            if (!journal_line(page, ext, slot)) continue;
            const IeControlLine line = line_of(page, ext, slot);
            c.sums.add(line.amount);
            // Overwritten for each line that takes part, so it ends at the last of them. Control
            // lines and deleted lines behind it do not count, as strip gives up their places.
            c.last_line = NlJournalLineNumber(NlJournalPageOfKey(page.head.journal_key), slot);
            c.ok = IeControlPostings(&j, &line, list) != 0;
        }
        more = IeNextJournalPage(&page, &ext, kJournalSlot) != 0;
    }
    return c;
}

// The number is set even when page 0 cannot be read, so the caller can name the journal in its
// message; found must be checked before the rest is used. The context is kept as a pointer and
// must outlive the result.
IeControlJournal journal_of(const char *number, NlValCtx *ctx, const char *year, const char *period, int decimals,
                            int batch, bool *found)
{
    IeControlJournal j;
    std::memset(&j, 0, sizeof j);
    std::snprintf(j.number, sizeof j.number, "%.10s", trimmed(number ? number : "").c_str());
    NlJournalPage page;
    NljrnX ext;
    *found = read_page(j.number, 0, &page, &ext, 0, kJournalSlot);
    put(j.account_type, ext.account_type);
    put(j.short_name, ext.short_name);
    put(j.journal_date, page.head.journal_date);
    put(j.year, year);
    // A journal without its own posting period is posted in the current one.
    put(j.period, blank(period) ? trimmed(GetSysKey("NLPERIOD", "00")).c_str() : period);
    j.decimals = decimals;
    j.batch = batch;
    j.ctx = ctx;
    return j;
}

// ---- the journal's old control lines removed, inside the transaction ----

struct StoredPage {
    // A journal page with its extension and project page, held in memory so that strip can edit
    // the whole journal before it writes anything.
    NlJournalPage page;
    NljrnX ext;
    PrjxPage project;
};

// The result of strip: held tells a failure on a locked row, which is worth another run, from
// other failures. The sums are those of the lines that stay.
struct Stripped {
    bool ok = false;
    bool held = false;
    Sums sums;
};

bool read_pages_locked(const char *number, std::vector<StoredPage> &pages, bool with_project)
{
    for (int p = 0; p <= kLastPage; ++p) {
        StoredPage sp;
        std::memset(&sp.project, 0, sizeof sp.project);
        // The first missing page is the normal end of the journal. A missing page 0, or any other
        // error such as a held row, is a failure.
        if (!read_page(number, p, &sp.page, &sp.ext, 1, kJournalSlot)) return p > 0 && *Geterrcode() == MISSING;
        if (with_project) PrCreateJournalExt(number, p, &sp.project);
        pages.push_back(sp);
    }
    // All pages from 0 to 999 are there, so no missing page marked the end.
    return true;
}

// Erasing takes the slot's current row: the page is read again first.
bool erase_page(const StoredPage &sp, bool with_project)
{
    char key[DBI_KEY_SIZE + 1];
    std::snprintf(key, sizeof key, "%.14s", sp.page.head.journal_key);
    NlJournalPage current;
    if (!NljrnRead(&current, 1, kJournalSlot, 'D', 1, key)) return false;
    if (!FileEraseX(TABLE_NLJRN, kJournalSlot, -1, key, 1)) return false;
    if (!with_project) return true;
    PrjxRec row;
    std::snprintf(key, sizeof key, "%.15s", sp.project.page_key);
    // A journal page need not have a project row, so a missing one counts as erased; any other
    // error fails.
    if (!FileReadRow(TABLE_PRJX, kJournalSlot, 'D', 1, key, 1, row)) return *Geterrcode() == MISSING;
    return FileErase(TABLE_PRJX, kJournalSlot) != 0;
}

bool rewrite_page(StoredPage &sp, bool with_project)
{
    char key[DBI_KEY_SIZE + 1];
    std::snprintf(key, sizeof key, "%.14s", sp.page.head.journal_key);
    // Read only to lock the row and make it the slot's current one, which the rewrite then
    // replaces. Its contents are ignored in favour of the edited copy.
    NlJournalPage current;
    NljrnX current_ext;
    if (!NljrnReadX(&current, &current_ext, 1, kJournalSlot, 'D', 1, key)) return false;
    if (!NljrnRewriteX(&sp.page, &sp.ext, kJournalSlot)) return false;
    return !with_project || PrEnsureJournalExt(&sp.project) != 0;
}

// Must run inside the caller's transaction: a failure partway leaves some pages already rewritten
// or erased, and only a rollback restores them.
Stripped strip(const char *number, int decimals)
{
    Stripped s;
    const bool with_project = prj_extension_in_use();
    std::vector<StoredPage> pages;
    if (!read_pages_locked(number, pages, with_project)) {
        s.held = held_status();
        return s;
    }
    const NlJournalSlots slots = NlJournalSlotRange();
    int last_page = 0, last_count = 0;
    bool last_found = false;
    // Going backwards from the last slot of the last page, the first line found that stays is the
    // journal's last line.
    for (int p = (int)pages.size() - 1; p >= 0; --p) {
        StoredPage &sp = pages[p];
        for (int slot = slots.last; slot >= slots.first; --slot) {
            if (control_line(sp.ext, slot)) {
                // The slot is cleared where it is and nothing moves up, so the other lines keep
                // their numbers.
                IeClearLine(slot, &sp.page, &sp.ext, with_project ? &sp.project : nullptr);
            } else if (!NlJournalLineSkipped(&sp.page, slot)) {
                s.sums.add(sp.page.amount[slot]);
                if (!last_found) {
                    last_found = true;
                    last_page = p;
                    last_count = slot - slots.first + 1;
                }
            }
        }
    }
    // If no line stays, both values are still 0: page 0 is kept with zero counts and totals, and
    // the other pages are erased.
    StoredPage &last = pages[last_page];
    put_count(last.page.head.line_count, last_count);
    // With 10 slots to a page, a last line in the third slot of page 2 gives 2 * 10 + 3 = 23.
    // IeAppendControlLines goes on from this number.
    const int lines = last_page * slots.count + last_count;
    put_count(pages[0].page.head.journal_lines, lines);
    pages[0].page.head.debit_total = voskround(s.sums.debit, decimals);
    pages[0].page.head.credit_total = voskround(s.sums.credit, decimals);
    for (int p = 0; p < (int)pages.size(); ++p) {
        // Pages behind the last line that stays hold nothing but cleared, blank or deleted slots,
        // so they are erased instead of rewritten.
        const bool kept = p <= last_page ? rewrite_page(pages[p], with_project) : erase_page(pages[p], with_project);
        if (!kept) {
            s.held = held_status();
            return s;
        }
    }
    s.ok = true;
    return s;
}

// ---- one run: the postings worked out, then stripped and appended whole ----

enum class Outcome { done, refused, failed, retry };

// The control lines must fit on the pages a journal can have.
bool room_for(const Collected &c, const LinkedList &list, int batch)
{
    const int last_page = (c.last_line + list.count - 1) / NlJournalSlotRange().count;
    if (last_page <= kLastPage) return true;
    tell(batch, "ie_too_many_pages", std::to_string(last_page).c_str());
    return false;
}

// Collects without locks, then strips and appends in one transaction. The list is built afresh on
// each run, so a retry works from the journal as it is by then.
Outcome run_once(const IeControlJournal &j, bool strip_first)
{
    LinkedList list;
    create_list(&list);
    const Collected c = collect(j, &list);
    if (!c.ok || !room_for(c, list, j.batch)) {
        // The reason has already been shown, and another run would meet the same one, so this
        // outcome is not retried.
        ListDestroy(&list);
        return Outcome::refused;
    }
    bool held = false, changed = false;
    bool ok;
    {
        TransactionScope tx;
        tx.begin();
        ok = true;
        if (strip_first) {
            const Stripped s = strip(j.number, j.decimals);
            ok = s.ok;
            held = s.held;
            // The journal was read without locks, so its lines may have changed before strip
            // locked them. If the sums differ, the postings in the list no longer fit and the
            // transaction must not be kept.
            changed = ok && !s.sums.same(c.sums, j.decimals);
            ok = ok && !changed;
        }
        if (ok) {
            ok = IeAppendControlLines(j.number, &list, j.decimals) != 0;
            // Taken before the transaction ends, as ending it may replace the error code.
            held = !ok && held_status();
        }
        // Ends the transaction either way. Its result replaces ok, so a commit that fails is not
        // reported as done.
        ok = tx.end(ok);
    }
    ListDestroy(&list);
    if (ok) return Outcome::done;
    // A retry makes sense only when no outer transaction is still open; otherwise the locks and
    // the rollback belong to the caller and a new run could not start clean.
    return (held || changed) && dbi_in_transaction() == 0 ? Outcome::retry : Outcome::failed;
}

// Makes up to five runs, a second apart. A refusal returns 0 without a further message because its
// cause has been told; a failure, or a fifth run without success, reports ie_control_failed.
int control_lines(const IeControlJournal &j, bool strip_first)
{
    for (int attempt = 0; attempt < kRunAttempts; ++attempt) {
        const Outcome o = run_once(j, strip_first);
        if (o == Outcome::done) return 1;
        if (o == Outcome::refused) return 0;
        if (o == Outcome::failed) break;
        sleep(1);
    }
    tell(j.batch, "ie_control_failed", j.number);
    return 0;
}

// Page 1000 would be beyond the key's three digits.
bool page_refused(int page_number)
{
    if (page_number <= kLastPage) return false;
    NlJournalTell("ie_too_many_pages", std::to_string(page_number).c_str());
    return true;
}

// Returns 4 to make the control lines and 9 to leave them out. Batch runs and the NLFORCEIEC key
// skip the question, and any answer other than 9 counts as 4.
int choose_control_lines(int batch)
{
    if (batch || IsSysKeyYes("NLFORCEIEC", "00")) return 4;
    const std::string question = fmsg("ie_control_accts", (const char *)nullptr);
    const std::string f4 = fmsg("ie_f4_cont", (const char *)nullptr);
    const std::string f9 = fmsg("ie_f9_cont", (const char *)nullptr);
    // Only keys 4 and 9 are accepted while the question is up; the call with 0 afterwards lifts
    // the limit.
    allowkey(4, 9, 0);
    const int key = poplist(question.c_str(), f4.c_str(), f9.c_str());
    allowkey(0);
    return key == 9 ? 9 : 4;
}

// A blank setting means 2 decimals, while "0" really means none.
int local_decimals()
{
    const std::string text = trimmed(GetSysKey("LOCALDEC", "00"));
    return text.empty() ? 2 : std::atoi(text.c_str());
}

}  // namespace

extern "C" {

// Answering 9 returns 1, the same as success, with the journal left untouched. Otherwise the old
// control lines are replaced by new ones.
int IeExportOnAuthorise(const char *journal_number, NlValCtx *ctx, const char *posting_year,
                        const char *posting_period, int batch)
{
    NlJournalMessages context("system");
    if (choose_control_lines(batch) == 9) return 1;
    bool found = false;
    const IeControlJournal j = journal_of(journal_number, ctx, posting_year, posting_period, local_decimals(),
                                          batch, &found);
    if (!found) {
        tell(batch, "journal_access_err", j.number);
        return 0;
    }
    if (!batch) popup("ie_control_gen");
    const int result = control_lines(j, true);
    if (!batch) popdown();
    return result;
}

// Strips in a transaction of its own, with no retry and no message; the caller learns of a
// failure, a held row included, only from the 0.
int IeStripControlLines(const char *journal_number, int decimals)
{
    char number[11];
    std::snprintf(number, sizeof number, "%.10s", trimmed(journal_number ? journal_number : "").c_str());
    TransactionScope tx;
    tx.begin();
    return tx.end(strip(number, decimals).ok) ? 1 : 0;
}

// Only appends. Control lines already in the journal are neither removed nor counted, so they must
// be stripped first or they will stand there twice.
int IeGenerateControlLines(const char *journal_number, NlValCtx *ctx, const char *year, const char *period,
                           int decimals, int batch)
{
    NlJournalMessages context("system");
    bool found = false;
    const IeControlJournal j = journal_of(journal_number, ctx, year, period, decimals, batch, &found);
    if (!found) {
        tell(batch, "journal_access_err", j.number);
        return 0;
    }
    return control_lines(j, false);
}

// Adds one line's postings to the list, up to three of them. On 0 the list may already hold part
// of the line, so the caller has to discard it, as run_once does.
int IeControlPostings(const IeControlJournal *j, const IeControlLine *line, LinkedList *list)
{
    char accounts[3][17];
    if (!IeControlAccounts(j, line, accounts)) return 0;
    for (int k = 0; k < 3; ++k) {
        if (blank(accounts[k])) continue;
        // Each account starts from a fresh copy, because IeControlAmount changes the account
        // currency, the account amount and sometimes the rate operator.
        IeControlLine converted = *line;
        if (!IeControlAmount(j, accounts[k], &converted)) return 0;
        const int sign = kSigns[k];
        IeControlEntry entry;
        std::memset(&entry, 0, sizeof entry);
        // Built from the journal line and not from the converted copy, whose rate operator may
        // have been replaced by that of the account's rate.
        aggregation_key(kKinds[k], *line, accounts[k], entry.key);
        char key[IE_CONTROL_KEY + 1];
        std::memcpy(key, entry.key, IE_CONTROL_KEY);
        key[IE_CONTROL_KEY] = '\0';
        // A hit fills entry with the stored posting, which is added to and written back. Lines of
        // 100 and 50 with the same key end as one B posting of -150 and one C posting of +150.
        if (ListRead(list, 'D', 0, key, &entry)) {
            IeControlLine &sum = entry.line;
            sum.amount = voskround(sum.amount + sign * converted.amount, j->decimals);
            sum.vat_amount += sign * converted.vat_amount;
            sum.txn_amount += sign * converted.txn_amount;
            sum.account_amount += sign * converted.account_amount;
            ListRewrite(list, &entry);
            continue;
        }
        // The first posting with this key: the entry still has the key built above and takes its
        // other fields from the converted line.
        entry.kind = kKinds[k];
        put(entry.control_account, accounts[k]);
        entry.line = converted;
        entry.line.amount = voskround(sign * converted.amount, j->decimals);
        entry.line.vat_amount = sign * converted.vat_amount;
        entry.line.txn_amount = sign * converted.txn_amount;
        entry.line.account_amount = sign * converted.account_amount;
        ListWrite(list, &entry);
    }
    return 1;
}

// Fills the masks of the control record from the journal line's account and validates the results.
// On 0 the message has been given and the accounts may be only partly filled.
int IeControlAccounts(const IeControlJournal *j, const IeControlLine *line, char accounts[3][17])
{
    CecontRec row;
    if (!nominal_up::ReadControlAccounts('I', j->account_type, j->short_name, line->currency, &row, nullptr)) {
        tell(j->batch, "ie_control_rec_err", j->account_type, j->short_name, line->currency);
        return 0;
    }
    // The order must match kKinds and kSigns.
    const char *masks[3] = {row.control_account, row.asd_account, row.usd_account};
    for (int k = 0; k < 3; ++k) {
        std::snprintf(accounts[k], 17, "%.16s", masks[k]);
        IeFillMask(accounts[k], line->account);
        // The second and third accounts are optional, and a blank one makes no posting. The first
        // is validated even when blank, so it cannot be left out.
        if (k > 0 && blank(accounts[k])) continue;
        char code[17];
        std::snprintf(code, sizeof code, "%s", accounts[k]);
        NlmastRec master;
        std::memset(&master, 0, sizeof master);
        if (NlValidateCode(code, &master, j->ctx, "") != 0) {
            tell(j->batch, "ie_nlcode_error", std::string(1, kKinds[k]).c_str(), accounts[k], line->account);
            return 0;
        }
        // What is kept is the code as NlValidateCode leaves it in the buffer, not the filled mask.
        std::snprintf(accounts[k], 17, "%s", trimmed(code).c_str());
    }
    return 1;
}

// The currency is the cost centre's when the context has a cost centre width, otherwise the
// account's own; a blank one means the base currency. currency_out needs four bytes and is empty
// on failure.
int IeAccountCurrency(const char *account, NlValCtx *ctx, char *currency_out, int batch)
{
    currency_out[0] = '\0';
    char key[DBI_KEY_SIZE + 1];
    if (ctx && ctx->cc_width > 0) {
        // The cost centre is the front of the account: with a width of 3, "1204000" gives "120".
        const std::string centre = std::string(account).substr(0, (size_t)ctx->cc_width);
        NlcostRec cost;
        NlcostRecKey1(key, centre.c_str());
        if (!FileReadRow(TABLE_NLCOST, 1, 'D', 1, key, 0, cost)) {
            tell(batch, "ie_cc_error", centre.c_str());
            return 0;
        }
        std::snprintf(currency_out, 4, "%.3s", cost.currency);
    } else {
        NlmastRec master;
        NlmastRecKey1(key, account);
        if (!FileReadRow(TABLE_NLMAST, 1, 'D', 1, key, 0, master)) {
            tell(batch, "ie_nlcode_error", "", account, account);
            return 0;
        }
        std::snprintf(currency_out, 4, "%.3s", master.currency);
    }
    if (blank(currency_out)) std::snprintf(currency_out, 4, "%.3s", NlBaseCurrency());
    return 1;
}

// Sets the account currency and amount for the control account, looking up a rate only when no
// known amount fits. With base GBP and a line of 100 GBP entered as 120 EUR, a EUR account takes
// 120, a GBP account 100, and a USD account needs conversion.
int IeControlAmount(const IeControlJournal *j, const char *control_account, IeControlLine *line)
{
    char currency[4];
    if (!IeAccountCurrency(control_account, j->ctx, currency, j->batch)) return 0;
    const std::string before = trimmed(line->account_currency);
    put(line->account_currency, currency);
    // The control account has the same currency as the journal line's account, so the account
    // amount already stands.
    if (before == currency) return 1;
    if (trimmed(line->currency) == currency) {
        line->account_amount = line->txn_amount;
        return 1;
    }
    if (trimmed(NlBaseCurrency()) == currency) {
        line->account_amount = line->amount;
        return 1;
    }
    bool converted;
    if (IsDa0659Installed()) {
        converted = NlConvertEmuAmount(currency, line->currency, line->currency_type, j->year, j->period,
                                       j->journal_date, line->amount, line->txn_amount, &line->account_amount) == 0;
    } else {
        const int status =
            CeRateForPeriod(NlBaseCurrency(), j->year, currency, line->currency_type, j->period, j->journal_date, "");
        // Only -1 and -3 count as failures; after any other status the conversion goes on with the
        // current rate.
        converted = status != -1 && status != -3;
        if (converted) {
            // Refers to the rate that the CeRateForPeriod call above looked up, so no other rate
            // lookup may come between them.
            const PeriodRateRec *rate = CurrPeriodRate();
            // An operator of '/' multiplies here: 100 at 1.25 gives 125, and with another operator
            // 100 / 1.25 = 80. A zero rate is sent the same way to avoid a division by zero, and
            // gives 0.
            const bool multiply = rate->oper[0] == '/' || rate->rate == 0.0;
            put(line->rate_operator, rate->oper);
            line->account_amount = voskround(multiply ? line->amount * rate->rate : line->amount / rate->rate,
                                             rate->decimals);
        }
    }
    if (converted) return 1;
    if (j->batch) {
        tell(1, "ie_currency_error1", control_account, line->account, currency, line->currency_type);
        tell(1, "ie_currency_error2", control_account, line->account, currency, line->currency_type);
    } else {
        // In dialogue both messages are shown together in one box, so their texts are built first.
        const std::string first = fmsg("ie_currency_error1", control_account, line->account, currency,
                                       line->currency_type, (const char *)nullptr);
        const std::string second = fmsg("ie_currency_error2", control_account, line->account, currency,
                                        line->currency_type, (const char *)nullptr);
        const std::string press = fmsg("press_label", getlabel(1), (const char *)nullptr);
        poplist(first.c_str(), second.c_str(), press.c_str());
    }
    return 0;
}

void IeFillMask(char *mask, const char *account)
{
    const size_t length = std::strlen(account);
    for (size_t i = 0; i < 16 && mask[i]; ++i)
        if (mask[i] == '?' && i < length) mask[i] = account[i];
}

// Turns the slot into a deleted line without freeing it. Project is null when the project
// extension is not in use.
void IeClearLine(int slot, NlJournalPage *page, NljrnX *ext, PrjxPage *project)
{
    put(page->account[slot], NlJournalDeleteText());
    page->amount[slot] = page->vat_amount[slot] = page->txn_amount[slot] = 0;
    page->account_amount[slot] = page->exchange_rate[slot] = 0;
    put(page->vat_code[slot], "");
    put(page->narrative[slot], "");
    put(page->account_currency[slot], "");
    put(page->currency[slot], "");
    put(page->currency_type[slot], "");
    put(page->line_status[slot], "");
    put(page->line_flag[slot], "");
    put(page->rate_operator[slot], "");
    put(page->rate_flag[slot], "");
    // Without this the slot would still count as a control line on the next pass.
    put(ext->ie_indicator[slot], "");
    put(ext->target_project[slot], "");
    if (project) {
        put(project->project[slot], "");
        put(project->expense_code[slot], "");
    }
}

// Needs an open transaction, as pages are written one by one and a failure leaves the earlier ones
// changed. The page buffers hold one page at a time and move forward with the line number.
int IeAppendControlLines(const char *journal_number, LinkedList *list, int decimals)
{
    NlJournalPage page;
    NljrnX ext;
    if (!read_page(journal_number, 0, &page, &ext, 1, kJournalSlot)) return 0;
    // The buffers hold page 0 here even if the next line belongs on a later page; IePutControlLine
    // then changes to that page before it stores anything.
    int line_number = std::atoi(page.head.journal_lines) + 1;
    Sums added;
    IeControlEntry entry;
    for (int found = ListRead(list, 'F', 0, nullptr, &entry); found; found = ListRead(list, 'N', 0, nullptr, &entry)) {
        if (!IePutControlLine(&entry, &page, &ext, &line_number)) return 0;
        added.add(entry.line.amount);
    }
    const int last_line = line_number - 1;
    // The last page gets the journal's line count as well; page 0 receives it below in any case.
    if (NlJournalPageOfKey(page.head.journal_key) != 0)
        put_count(page.head.journal_lines, last_line);
    // The last page filled exists only in the buffers until now, since a page is otherwise written
    // only when the next one is needed.
    if (!NljrnRewriteX(&page, &ext, kJournalSlot)) return 0;
    // The journal's totals are kept on page 0, while the buffers may hold a later page. It is read
    // again after the rewrite, so nothing just written is lost.
    if (!read_page(journal_number, 0, &page, &ext, 1, kJournalSlot)) return 0;
    page.head.debit_total = voskround(page.head.debit_total + added.debit, decimals);
    page.head.credit_total = voskround(page.head.credit_total + added.credit, decimals);
    put_count(page.head.journal_lines, last_line);
    return NljrnRewriteX(&page, &ext, kJournalSlot) ? 1 : 0;
}

// Stores one entry at the given line number and moves the number on. The page stays in the
// buffers, so the caller has to write the last one.
int IePutControlLine(const IeControlEntry *entry, NlJournalPage *page, NljrnX *ext, int *line_number)
{
    const NlJournalSlots slots = NlJournalSlotRange();
    const int n = *line_number;
    const int page_number = (n - 1) / slots.count;
    const int slot = (n - 1) % slots.count + slots.first;
    if (page_number != NlJournalPageOfKey(page->head.journal_key) && !IeNewJournalPage(page, ext, page_number))
        return 0;
    const IeControlLine &l = entry->line;
    put(page->account[slot], entry->control_account);
    put(page->vat_code[slot], "");
    put(page->narrative[slot], l.narrative);
    put(page->account_currency[slot], l.account_currency);
    put(page->currency[slot], l.currency);
    put(page->currency_type[slot], l.currency_type);
    put(page->line_flag[slot], l.line_flag);
    put(page->rate_operator[slot], l.rate_operator);
    put(page->rate_flag[slot], l.rate_flag);
    page->amount[slot] = l.amount;
    page->vat_amount[slot] = l.vat_amount;
    page->txn_amount[slot] = l.txn_amount;
    page->exchange_rate[slot] = l.exchange_rate;
    page->account_amount[slot] = l.account_amount;
    // A status of R or B becomes B, and every other status becomes T.
    put(page->line_status[slot], l.line_status[0] == 'R' || l.line_status[0] == 'B' ? "B" : "T");
    // This letter is how a later strip recognises the line and how collect knows to leave it out.
    ext->ie_indicator[slot][0] = entry->kind;
    ext->ie_indicator[slot][1] = '\0';
    if (IsDa0659Installed()) {
        ext->txn_rate1[slot] = l.txn_rate1;
        ext->txn_rate2[slot] = l.txn_rate2;
        ext->rep_rate1[slot] = l.rep_rate1;
        ext->rep_rate2[slot] = l.rep_rate2;
        put(ext->txn_op1[slot], l.txn_op1);
        put(ext->txn_op2[slot], l.txn_op2);
        put(ext->rep_op1[slot], l.rep_op1);
        put(ext->rep_op2[slot], l.rep_op2);
    }
    NlJournalSetLineSeq(page, page_number, slot);
    // Lines are added in rising order, so the last one placed leaves the right count for the page.
    put_count(page->head.line_count, slot - slots.first + 1);
    *line_number = n + 1;
    return 1;
}

// Writes the page being left, then loads the given page into the same buffers, creating it if
// needed. On 0 the buffers can no longer be relied on to hold either page.
int IeNewJournalPage(NlJournalPage *page, NljrnX *ext, int page_number)
{
    if (page_refused(page_number)) return 0;
    if (!NljrnRewriteX(page, ext, kJournalSlot)) return 0;
    // Copied out first, because the reads below overwrite the page this comes from. The length is
    // limited to ten, as the page number follows in the same field.
    const std::string number(page->head.journal_key, strnlen(page->head.journal_key, 10));
    NlJournalPage fresh;
    NlJournalClearPage(&fresh);
    std::memcpy(fresh.head_block, page->head_block, sizeof fresh.head_block);
    put(fresh.journal_kind, page->journal_kind);
    std::memcpy(fresh.journal_date2, page->journal_date2, sizeof fresh.journal_date2);
    std::memcpy(fresh.origin_text, page->origin_text, sizeof fresh.origin_text);
    std::memcpy(fresh.ledger_code, page->ledger_code, sizeof fresh.ledger_code);
    put(fresh.interco_flag, page->interco_flag);
    put(fresh.group_number, page->group_number);
    put(fresh.new_group, page->new_group);
    fresh.reserved_int = page->reserved_int;
    // Set after the heading was copied, so that the new page has its own key and a count of zero
    // and not those of the page before.
    NlJournalPageKey(fresh.head.journal_key, number.c_str(), page_number);
    put_count(fresh.head.line_count, 0);
    NljrnX clear;
    std::memset(&clear, 0, sizeof clear);
    if (!read_page(number.c_str(), page_number, page, ext, 1, kJournalSlot)) {
        // Only a page that is really missing is created; a held row or another error fails. A page
        // already there is used with its contents.
        if (*Geterrcode() != MISSING || !NljrnWriteX(&fresh, &clear, kJournalSlot)) return 0;
        // Read back with a lock, so that the buffers hold the stored page and it is the slot's
        // current row for the rewrite to come.
        if (!read_page(number.c_str(), page_number, page, ext, 1, kJournalSlot)) return 0;
    }
    return 1;
}

// Reads without a lock, and a negative slot means the journal slot. The end of the journal, page
// 999 passed and a failed read all give 0, so the caller cannot tell them apart.
int IeNextJournalPage(NlJournalPage *page, NljrnX *ext, int slot)
{
    const std::string number(page->head.journal_key, strnlen(page->head.journal_key, 10));
    const int next = NlJournalPageOfKey(page->head.journal_key) + 1;
    if (next > kLastPage) return 0;
    return read_page(number.c_str(), next, page, ext, 0, slot < 0 ? kJournalSlot : slot) ? 1 : 0;
}

}  // extern "C"
