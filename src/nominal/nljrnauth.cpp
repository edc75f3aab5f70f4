// The authorisation of a held journal. Everything that may ask the user
// (the checks' pop-ups, a dispute warning, the export) happens before the
// journal's first page is read again with its lock inside one transaction,
// which checks the totals and marks the page authorised; a refusal found
// there is shown only after that transaction has ended.
#include "nljrnauth.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "cerecs.h"
#include "currency.h"
#include "cwin.h"
#include "dbihdr.h"
#include "fxrecs.h"
#include "defs.h"
#include "fieldtext.h"
#include "iegcmap.h"
#include "filea.h"
#include "filelock.h"
#include "korel.h"
#include "korprint.h"
#include "nljrnread.h"
#include "nlrecs.h"
#include "nluactfns.h"
#include "postsupport.h"
#include "ponlcom.h"
#include "predicates.h"
#include "prjournal.h"
#include "prpost.h"
#include "prrecs.h"
#include "scopes.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"

namespace {

using fieldtext::blank;
using fieldtext::trimmed;

constexpr int kSlot = 2;    // the journal's update slot
constexpr int kTextSlot = 1;
constexpr int kCostCentreMax = 19;

// Pairs a result code with the id of its text in the "journal_authorise" messages. A code without
// an entry, such as NLA_UNKNOWN, gets the "unknown_error" text with its number from
// NlAuthoriseReason.
struct Reason {
    int code;
    const char *id;
};
const Reason kReasons[] = {
    {NLA_NOT_FOUND, "not_found"},           {NLA_NOT_AWAITING, "not_awaiting"},
    {NLA_NOT_ALLOWED, "not_auth"},          {NLA_NOT_BALANCED, "not_balanced"},
    {NLA_LINES_IN_ERROR, "lines_in_error"}, {NLA_INVALID_ACCOUNT, "invalid_gl_code"},
    {NLA_INVALID_PROJECT, "invalid_pr_code"}, {NLA_HIDDEN_PROJECT, "inaccess_pr_code"},
    {NLA_INVALID_EXPENSE, "invalid_er_code"}, {NLA_HIDDEN_EXPENSE, "inaccess_er_code"},
    {NLA_INVALID_COST_CENTRE, "invalid_cost"}, {NLA_NO_RATE, "invalid_curr"},
    {NLA_NO_PROJECT_POSTING_CODE, "inv_pr_map"}, {NLA_DISPUTED, "dispute_forbid"},
    {NLA_EXPORT_FAILED, "ie_create_failed"}, {NLA_NO_VALUE, "no_value"},
    {NLA_CLEARED, "cleared"},
};

// Always gives exactly ten characters, blank-padded, as same_journal and the text key prefix need.
// A full page key may be passed as well, since what follows the number is cut off; null gives ten
// blanks.
std::string number_of(const char *journal_number)
{
    char number[11];
    std::snprintf(number, sizeof number, "%-10.10s", journal_number ? journal_number : "");
    return number;
}

// A table slot opened for the work and closed again when it was not open before.
struct SlotOpen {
    int file, slot;
    // Set only when this object did the opening, so the destructor leaves alone a slot that a
    // caller already had open.
    bool opened = false;
    SlotOpen(int f, int s) : file(f), slot(s)
    {
        if (FileHandle(file, slot) < 0) opened = FileOpenSlot(file, slot, 0) != 0;
    }
    bool ok() const { return FileHandle(file, slot) >= 0; }
    ~SlotOpen()
    {
        if (opened) FileCloseSlot(file, slot);
    }
};

// Tells where a journal ends: reading on by key runs into the next journal's pages, and the
// ten-character number is what shows it.
bool same_journal(const NlJournalPage &page, const std::string &number)
{
    return std::strncmp(page.head.journal_key, number.c_str(), 10) == 0;
}

// The journal's first page with its extension, without a lock.
bool read_first(const std::string &number, NlJournalPage *page, NljrnX *ext, int slot)
{
    char key[16];
    NlJournalPageKey(key, number.c_str(), 0);
    // Cleared before the read so that no marks of an earlier page stay behind in the extension.
    std::memset(ext, 0, sizeof *ext);
    return NljrnReadX(page, ext, 0, slot, 'D', 1, key) && same_journal(*page, number);
}

// ---- disputes ----

// A journal-line text is disputed once its dispute is dated.
bool text_disputed(const CegtextRow &row) { return !blank(row.dispute_date, sizeof row.dispute_date); }

std::string line_text_key(const std::string &number, const char *page_key, int line)
{
    char part[5];
    NlJournalPagePart(page_key, part);
    char key[CEGTEXT_M_KEY1_LEN + 1];
    return NlJournalLineTextKey(key, number.c_str(), part, fieldtext::printed("%4d", line).c_str());
}

// ---- line checks ----

struct LineSettings {
    std::string base, year, period;
    std::string posting_period;   // "YYPP" of NLYEAR and NLPERIOD, section "00"
    // Zero means that cost centres are not checked at all; it stays so when NLCCSTR is blank.
    int cost_centre_width = 0;
    bool projects = false;
};

// Read once per check and passed down, so all lines of a journal are judged by the same settings.
// Base currency, year and period for the rates come from section "11", while the posting period
// for the project mapping comes from section "00": year "24" and period "03" give "2403". That one
// stays empty when projects are not installed.
LineSettings line_settings()
{
    LineSettings s;
    s.base = trimmed(GetSysKey("NLBASECURR", "11"));
    s.year = trimmed(GetSysKey("NLYEAR", "11"));
    s.period = trimmed(GetSysKey("NLPERIOD", "11"));
    if (!blank(GetSysKey("NLCCSTR", "00"))) {
        s.cost_centre_width = NlCostCentreWidth();
        if (s.cost_centre_width > kCostCentreMax) s.cost_centre_width = kCostCentreMax;
    }
    s.projects = IsSysKeyYes("PR_INSTAL", "00") != 0;
    if (s.projects)
        s.posting_period = fieldtext::printed("%-2.2s%-2.2s", trimmed(GetSysKey("NLYEAR", "00")).c_str(),
                                              trimmed(GetSysKey("NLPERIOD", "00")).c_str());
    return s;
}

// As the journal posting's selection sets it: posting codes looked up,
// postings only to direct accounts, every message shown, creation allowed.
void posting_selection(NlValCtx *ctx)
{
    ctx->short_codes = 1;
    ctx->direct_post_check = 1;
    ctx->popups = 1;
    ctx->no_create = 0;
}

// The line's cost centre on file (its currency into currency when asked).
bool cost_centre_found(const LineSettings &s, const char *account, char *currency)
{
    char key[FILE_KEY_LEN + 1];
    // The cost centre is the leading part of the account: with a width of 3, account "ABC1000" has
    // centre "ABC". strnlen keeps the copy inside an account shorter than the width.
    const std::string centre(account, strnlen(account, (size_t)s.cost_centre_width));
    // A centre wider than the table's key names no row, as the read would say.
    if (!fieldtext::blank(centre.c_str() + std::min(centre.size(), (size_t)NLCOST_M_KEY1_LEN))) {
        Seterrcode(MISSING);
        return false;
    }
    NlcostRecKey1(key, centre.c_str());
    NlcostRec row;
    std::memset(&row, 0, sizeof row);
    if (!FileReadRow(TABLE_NLCOST, 1, 'D', 1, key, 0, row)) return false;
    // The caller's buffer needs four bytes. It is left untouched when the centre is not found.
    if (currency) std::snprintf(currency, 4, "%.3s", row.currency);
    return true;
}

bool rate_found(const LineSettings &s, const NlJournalPage &page, int slot)
{
    // A line without a currency needs no rate.
    if (blank(page.currency[slot])) return true;
    if (IsDa0659Installed())
        return CurrPrepare(s.base.c_str(), page.currency[slot], page.currency_type[slot], s.year.c_str(),
                           s.period.c_str(), page.journal_date2, "", 0, -1) == 0;
    const int found = CeRateForPeriod(s.base.c_str(), s.year.c_str(), page.currency[slot], page.currency_type[slot],
                                      s.period.c_str(), page.journal_date2, "");
    // Only -1 and -3 count as no rate; the other results of the look-up let the line pass.
    return found != -1 && found != -3;
}

// Cost centre and rate of a line (0 valid); currency gets the cost centre's.
int cost_and_rate(const LineSettings &s, const NlJournalPage &page, int slot, char *currency)
{
    // The cost centre comes first, and a refusal here skips the rate. So NLA_NO_RATE tells the
    // caller that the centre was found and its currency filled in, which NlCheckJournalLine relies
    // on.
    if (s.cost_centre_width > 0 && !cost_centre_found(s, page.account[slot], currency)) return NLA_INVALID_COST_CENTRE;
    return rate_found(s, page, slot) ? 0 : NLA_NO_RATE;
}

// Validates a copy of the account, so the page keeps the code as entered even if the validation
// changes its argument.
int account_valid(NlJournalPage &page, int slot, NlValCtx *ctx, const char *project)
{
    NlmastRec master;
    char code[sizeof page.account[slot]];
    std::snprintf(code, sizeof code, "%s", page.account[slot]);
    return NlValidateCode(code, &master, ctx, project) == 0 ? 0 : NLA_INVALID_ACCOUNT;
}

// ---- project and expense codes of the lines ----

// The project codes of one page ("prjx.m"); all blank when it has none.
void read_project_codes(const LineSettings &s, const char *page_key, PrjxPage *codes)
{
    // Cleared first, so a page without a row, or a company without projects, leaves blank codes
    // that project_codes_valid lets through.
    std::memset(codes, 0, sizeof *codes);
    if (!s.projects) return;
    char key[FILE_KEY_LEN + 1];
    PrJournalExtKey(number_of(page_key).c_str(), NlJournalPageOfKey(page_key), key);
    KeepStatus keep;
    FileReadRow(TABLE_PRJX, 1, 'D', 1, key, 0, codes->row);
}

// A line's project and expense code on file and visible (0), else the reason.
int project_codes_valid(const char *project, const char *expense)
{
    if (!blank(project)) {
        PrpjRec row;
        const int shown = PrShowProjectDesc(&row, project, 0, 0);
        if (shown == 0) return NLA_INVALID_PROJECT;
        if (shown < 0) return NLA_HIDDEN_PROJECT;
    }
    if (!blank(expense)) {
        PrerRec row;
        const int shown = PrShowExpenseDesc(&row, expense, 0, 0);
        if (shown == 0) return NLA_INVALID_EXPENSE;
        if (shown < 0) return NLA_HIDDEN_EXPENSE;
    }
    return 0;
}

// The posting code the project and expense code map to, silently; it takes
// the line's account when the mapping gives one.
int project_posting_code(const LineSettings &s, NlJournalPage &page, int slot, const char *project,
                         const char *expense)
{
    // The mapping works on a copy that starts as the line's account. The page takes the result
    // only after the mapping has succeeded and if it is not blank, so a refused line keeps its
    // account.
    char code[sizeof page.account[slot]];
    std::snprintf(code, sizeof code, "%s", page.account[slot]);
    const std::string date = trimmed(page.journal_date2, sizeof page.journal_date2);
    const int mapped = PrValidateProjectExpense(project, expense, code, 0, 0, s.posting_period.c_str(),
                                                date.empty() ? nullptr : date.c_str());
    if (mapped < 1) return NLA_NO_PROJECT_POSTING_CODE;
    if (!blank(code)) fieldtext::copy(page.account[slot], code);
    return 0;
}

// Checks one page and stops at the first refusal, so the reason returned belongs to the lowest
// failing slot.
int page_lines(NlJournalPage &page, const NljrnX &ext, NlValCtx *ctx, bool errors_only, const LineSettings &s)
{
    PrjxPage codes;
    read_project_codes(s, page.head.journal_key, &codes);
    const NlJournalSlots range = NlJournalSlotRange();
    for (int slot = range.first; slot <= range.last; ++slot) {
        // Tested before the skip below, so an error flag refuses the journal even on a line that
        // would otherwise be passed over. With errors_only this is the one test made.
        if (ext.error_flag[slot][0] == 'E') return NLA_LINES_IN_ERROR;
        if (errors_only) continue;
        // Set again for each line, so that no change made to the context while validating one line
        // carries over to the next.
        posting_selection(ctx);
        if (NlJournalLineSkipped(&page, slot)) continue;
        if (const int refused = project_codes_valid(codes.project[slot], codes.expense_code[slot])) return refused;
        if (const int refused = account_valid(page, slot, ctx, codes.project[slot])) return refused;
        if (const int refused = cost_and_rate(s, page, slot, nullptr)) return refused;
    }
    return 0;
}

// ---- the authorisation ----

void show_refusal(const std::string &number, int code)
{
    // Copied into a string because NlAuthoriseReason calls fmsg again before the pop-up is shown.
    const std::string head = fmsg("cannot_auth", number.c_str(), 0);
    const std::string reason = NlAuthoriseReason(code);
    poplist(head.c_str(), reason.c_str());
}

// Picks the results that get a pop-up from NlAuthoriseJournal. The middle test is a numeric range,
// so it depends on the order of the codes: one placed between NLA_LINES_IN_ERROR and NLA_NO_RATE
// is shown too.
bool shown_with_reason(int code)
{
    return code == NLA_NOT_ALLOWED || code == NLA_NOT_BALANCED ||
           (code >= NLA_LINES_IN_ERROR && code <= NLA_NO_RATE) || code == NLA_DISPUTED ||
           code == NLA_EXPORT_FAILED || code == NLA_NO_VALUE;
}

// A journal with a disputed line, as NLDISPACT asks: 0 go on, else 21.
int dispute_rule(const std::string &number)
{
    const std::string action = trimmed(GetSysKey("NLDISPACT", "00"));
    // Any other setting ends here, before the journal's texts are searched.
    if (action != "PREVENT" && action != "WARN") return 0;
    if (!NlJournalDisputed(number.c_str())) return 0;
    if (action == "PREVENT") return NLA_DISPUTED;
    allowkey(1, 9, 0);
    const int key = fpopmsg("dispute_warn", number.c_str());
    allowkey(0);
    // Only key 9 accepts the dispute; any other answer refuses the journal just as "PREVENT" does.
    return key == 9 ? 0 : NLA_DISPUTED;
}

// Does nothing unless the IE_INSTAL key is on and the journal names a target company. It runs
// before release, so a failed export leaves the journal on hold.
int inter_company_export(const std::string &number, const NlJournalPage &page, const NljrnX &ext, NlValCtx *ctx)
{
    if (!IsSysKeyYes("IE_INSTAL", "00") || blank(ext.orig_target_co)) return 0;
    const char *year = IePostingYear(page.journal_kind, trimmed(GetSysKey("NLYEAR", "00")).c_str());
    return IeExportOnAuthorise(number.c_str(), ctx, year, page.head.posting_period, 0) ? 0 : NLA_EXPORT_FAILED;
}

// The first page read again with its lock, its totals checked and the page
// marked authorised, in the caller's transaction. held is set when another
// process holds the page.
int mark_authorised(const std::string &number, const char *user, bool *held)
{
    char key[16];
    NlJournalPageKey(key, number.c_str(), 0);
    NlJournalPage page;
    NljrnX ext;
    std::memset(&ext, 0, sizeof ext);
    const bool found = NljrnReadX(&page, &ext, 1, kSlot, 'D', 1, key) != 0;
    *held = *Geterrcode() == LOCKED;
    // A held page is no verdict on the journal: the flag lets release wait and try again, and the
    // code is a placeholder until then.
    if (*held) return NLA_UNKNOWN;
    if (!found || !same_journal(page, number)) return NLA_NOT_FOUND;
    // Read again under the lock: another user may have released it meanwhile.
    if (blank(ext.authoriser) || trimmed(page.head.hold_indicator) != "H") return NLA_NOT_AWAITING;
    // The totals must be exactly equal, with no tolerance. The next test can then look at the
    // credit side alone, as both are zero together.
    if (page.head.debit_total != page.head.credit_total) return NLA_NOT_BALANCED;
    if (page.head.credit_total == 0) return NLA_NO_VALUE;
    gettime();
    // Clearing the hold is what releases the journal. A second attempt no longer finds "H" and
    // ends in NLA_NOT_AWAITING, so one journal is not authorised twice.
    std::memset(page.head.hold_indicator, 0, sizeof page.head.hold_indicator);
    fieldtext::copy(ext.authorised_by, trimmed(user).c_str());
    fieldtext::copy(ext.authorised_name, NlUserName(user));
    fieldtext::copy(ext.auth_date, Getsysdate());
    // Success is reported only after the rewrite, because release takes NLA_AUTHORISED as the sign
    // that the work in the transaction is complete.
    return NljrnRewriteX(&page, &ext, kSlot) ? NLA_AUTHORISED : NLA_UNKNOWN;
}

// A page held elsewhere is waited for outside the transaction: with the
// user told and asked each time, or, with nobody to ask, for a bounded time.
bool wait_for_page(const std::string &number, int *tries)
{
    if (FileLockCanAsk()) {
        fpopmsg("locked", number.c_str());
        return true;
    }
    SleepSeconds(1);
    return ++*tries < FileLockWaitLimit();
}

int release(const std::string &number, const char *user)
{
    int result = NLA_UNKNOWN, tries = 0;
    bool held = false;
    // The first function does the locked work and reports whether it succeeded; the second decides
    // on another attempt. A refusal such as unequal totals leaves held false, so it is not retried
    // and its code stays in result.
    RunWholeOrWait([&] { return (result = mark_authorised(number, user, &held)) == NLA_AUTHORISED; },
                   [&] { return held && wait_for_page(number, &tries); });
    if (held) result = NLA_UNKNOWN;
    return result;
}

// Runs the tests that need no further reading first, then the line checks, the dispute question
// and the export, and takes the lock last. The first refusal ends the work. The page read here is
// unlocked, so mark_authorised repeats the hold test on a fresh copy.
int authorise(const char *user, const std::string &number, NlValCtx *ctx)
{
    NlJournalPage page;
    NljrnX ext;
    if (!read_first(number, &page, &ext, kSlot)) {
        fpopmsg("not_found", number.c_str());
        return NLA_NOT_FOUND;
    }
    if (blank(ext.authoriser) || trimmed(page.head.hold_indicator) != "H") return NLA_NOT_AWAITING;
    // The user's right depends on the amount as well as on the named authoriser, here the credit
    // total of the first page.
    if (!NlUserMayAuthorise(user, ext.authoriser, page.head.credit_total)) return NLA_NOT_ALLOWED;
    // Mode "A" asks for the full line checks; a mode starting with "E" would look at the error
    // flags alone.
    if (const int refused = NlCheckJournalLines(number.c_str(), ctx, "A")) return refused;
    if (const int refused = dispute_rule(number)) return refused;
    if (const int refused = inter_company_export(number, page, ext, ctx)) return refused;
    return release(number, user);
}

// A validation context of its own, from the company's system keys.
bool open_context(NlValCtx *ctx)
{
    std::memset(ctx, 0, sizeof *ctx);
    int sysdir = -1;
    AOpen("sysdir.m", "sysdir.m", DBI_MODE_ENQUIRY, 0, &sysdir, 0, 0);
    const bool opened = NlValOpen(sysdir, ctx, 0) == 0;
    if (sysdir >= 0) dbi_close(sysdir, 0);
    return opened;
}

void print_log_line(const char *block, const char *f1, const char *v1, const char *f2, const char *v2,
                    const char *f3, const char *v3)
{
    printfld(block, f1, v1, f2, v2, f3, v3);
}

}  // namespace

extern "C" {

const char *NlAuthoriseReason(int code)
{
    // One static buffer serves all calls, so a caller that needs the text beyond the next call
    // must copy it.
    static char text[256];
    NlJournalMessages messages("journal_authorise");
    text[0] = '\0';
    if (code == NLA_AUTHORISED) return text;
    for (const Reason &r : kReasons)
        if (r.code == code) {
            fieldtext::copy(text, fmsg(r.id, 0));
            return text;
        }
    char number[16];
    std::snprintf(number, sizeof number, "%d", code);
    fieldtext::copy(text, fmsg("unknown_error", number, 0));
    return text;
}

// Returns -1 when an authoriser is named and nobody has authorised yet, and 0 otherwise, also when
// the journal cannot be read. It goes by the extension alone and does not look at the hold
// indicator.
int NlJournalAwaitingAuth(const char *journal_number)
{
    SlotOpen journals(TABLE_NLJRN, 3);
    NlJournalPage page;
    NljrnX ext;
    KeepStatus keep;
    if (!journals.ok() || !read_first(number_of(journal_number), &page, &ext, 3)) return 0;
    return !blank(ext.authoriser) && blank(ext.authorised_by) ? -1 : 0;
}

int NlLineDisputed(const char *page_key, int slot)
{
    if (!IsDa0583Installed()) return 0;
    SlotOpen texts(TABLE_CEGTEXT, kTextSlot);
    if (!texts.ok()) return 0;
    const std::string number = number_of(page_key);
    // Texts are filed by line number within the journal, so the slot on the page is converted with
    // the page's own number first.
    const int line = NlJournalLineNumber(NlJournalPageOfKey(page_key), slot);
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%s", line_text_key(number, page_key, line).c_str());
    CegtextRow row;
    KeepStatus keep;
    return FileReadRow(TABLE_CEGTEXT, kTextSlot, 'D', 1, key, 0, row) && text_disputed(row) ? -1 : 0;
}

int NlJournalDisputed(const char *journal_number)
{
    if (!IsDa0583Installed()) return 0;
    SlotOpen texts(TABLE_CEGTEXT, kTextSlot);
    if (!texts.ok()) return 0;
    // Ten characters of number are part of the prefix, so journal "12" does not pick up the texts
    // of journal "123".
    const std::string prefix = "NL001 " + number_of(journal_number);
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%s", prefix.c_str());
    CegtextRow row;
    KeepStatus keep;
    const int handle = FileHandle(TABLE_CEGTEXT, kTextSlot);
    // Starts at the first text at or after the prefix and reads on in key order. The first row
    // with another prefix ends the search, because the journal's texts lie together; the first
    // dated dispute settles the answer.
    for (int found = NlReadAtOrAfter(handle, key, &row, sizeof row); found >= 0;
         found = dbi_read(handle, DBI_READ_N, key, 1, 0, &row, sizeof row)) {
        if (std::strncmp(row.key_text, prefix.c_str(), prefix.size()) != 0) break;
        if (text_disputed(row)) return -1;
    }
    return 0;
}

// Returns 0 when all pages pass, otherwise the first reason found. A journal that cannot be read
// is reported to the user here and gives NLA_UNKNOWN, for which NlAuthoriseJournal adds no second
// pop-up.
int NlCheckJournalLines(const char *journal_number, NlValCtx *ctx, const char *mode)
{
    NlJournalMessages messages("journal_authorise");
    SlotOpen journals(TABLE_NLJRN, 3);
    const std::string number = number_of(journal_number);
    NlJournalPage page;
    NljrnX ext;
    if (!journals.ok() || !read_first(number, &page, &ext, 3)) {
        fpopmsg("not_found", number.c_str());
        return NLA_UNKNOWN;
    }
    const bool errors_only = mode && mode[0] == 'E';
    const LineSettings s = line_settings();
    char key[16];
    std::snprintf(key, sizeof key, "%s", page.head.journal_key);
    do {
        if (const int refused = page_lines(page, ext, ctx, errors_only, s)) return refused;
        // Without this, error flags of the page just checked could be taken for those of the next
        // one.
        std::memset(&ext, 0, sizeof ext);
    } while (NljrnReadX(&page, &ext, 0, 3, 'N', 1, key) && same_journal(page, number));
    return 0;
}

// Checks one line and fills in what follows from it: the account may be replaced by the mapped
// posting code, and the account currency is set from the cost centre. The page is read from file
// again by the key in the caller's copy, so unsaved changes there are lost. The results stay in
// that copy; nothing is written back.
int NlCheckJournalLine(NlJournalPage *page, NljrnX *ext, int slot)
{
    NlJournalMessages messages("journal_authorise");
    const NlJournalSlots range = NlJournalSlotRange();
    // Must come first, because slot is used below as an index into the page's arrays.
    if (slot < range.first || slot > range.last) return NLA_UNKNOWN;
    SlotOpen journals(TABLE_NLJRN, 3);
    char key[16];
    std::snprintf(key, sizeof key, "%.15s", page->head.journal_key);
    std::memset(ext, 0, sizeof *ext);
    if (!journals.ok() || !NljrnReadX(page, ext, 0, 3, 'D', 1, key)) return NLA_UNKNOWN;
    if (NlJournalLineSkipped(page, slot)) return 0;
    const LineSettings s = line_settings();
    PrjxPage codes;
    read_project_codes(s, page->head.journal_key, &codes);
    const char *project = codes.project[slot], *expense = codes.expense_code[slot];
    if (const int refused = project_codes_valid(project, expense)) return refused;
    // Only a line with an expense code is mapped. This precedes the cost centre and account checks
    // because it can change the account they look at.
    if (!blank(expense))
        if (const int refused = project_posting_code(s, *page, slot, project, expense)) return refused;
    NlValCtx ctx;
    if (!open_context(&ctx)) return NLA_UNKNOWN;
    posting_selection(&ctx);
    char currency[4] = "";
    // The account is checked after the cost centre and rate here, while page_lines checks it
    // before them, so a line that is wrong in both can get a different reason from each.
    int refused = cost_and_rate(s, *page, slot, s.cost_centre_width > 0 ? currency : nullptr);
    // The currency is known even when only the rate is missing, so it is passed on then too.
    if (s.cost_centre_width > 0 && refused != NLA_INVALID_COST_CENTRE)
        std::snprintf(page->account_currency[slot], sizeof page->account_currency[slot], "%s", currency);
    if (!refused) refused = account_valid(*page, slot, &ctx, project);
    // From the opening of the context to this point there is no early return, so the context is
    // closed once whatever the outcome.
    NlValClose(&ctx);
    return refused;
}

int NlAuthoriseJournal(const char *user, const char *journal_number, NlValCtx *ctx)
{
    NlJournalMessages messages("journal_authorise");
    SlotOpen journals(TABLE_NLJRN, kSlot);
    const std::string number = number_of(journal_number);
    if (!journals.ok()) {
        fpopmsg("not_found", number.c_str());
        return NLA_NOT_FOUND;
    }
    // A null user is treated as an empty name.
    const int result = authorise(user ? user : "", number, ctx);
    if (shown_with_reason(result)) show_refusal(number, result);
    return result;
}

// Authorises with its own validation context and prints a log with a header and one detail line,
// whatever the outcome. The detail says "authorised" or "not_auth" and adds the reason text, which
// is empty on success.
int NlAuthoriseJournalLogged(const char *user, const char *journal_number)
{
    NlJournalMessages messages("journal_authorise");
    NlValCtx ctx;
    const bool ctx_open = open_context(&ctx);
    sysopen();
    useprint("auth_log", 0);
    const std::string title = fmsg("auth_log_title", 0);
    print_log_line("header", "title", title.c_str(), "user", user ? user : "", "date_time", Getsystime());
    const int result = NlAuthoriseJournal(user, journal_number, &ctx);
    const std::string action = fmsg(result == NLA_AUTHORISED ? "authorised" : "not_auth", 0);
    const std::string reason = NlAuthoriseReason(result);
    print_log_line("detail", "journal", number_of(journal_number).c_str(), "action", action.c_str(), "reason",
                   reason.c_str());
    endprint("auth_log");
    sysclose();
    if (ctx_open) NlValClose(&ctx);
    // A journal that is not awaiting authorisation counts as done, so both cases return -1; the
    // other refusals return 0.
    return result == NLA_AUTHORISED || result == NLA_NOT_AWAITING ? -1 : 0;
}

}  // extern "C"
