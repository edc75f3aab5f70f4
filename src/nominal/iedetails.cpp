// The inter-company details of a journal: their screen, their checks (the
// companies known and no pseudo companies, the source being this company,
// the settings section known, the period inside its window, the phantom
// settings consistent, a route found) and the small questions about a
// journal's transaction settings.
#include "iedetails.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "calendar.h"
#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filelock.h"
#include "general.h"
#include "iecompany.h"
#include "iefiles.h"
#include "korel.h"
#include "nljrnread.h"
#include "predicates.h"
#include "screenitems.h"
#include "scopes.h"
#include "syskeys.h"
#include "tables.h"
#include "transini.h"
#include "typedrow.h"

namespace {

using fieldtext::blank;
using fieldtext::trimmed;

constexpr int kCompanySlot = 4;   // the register's slot, as the company checks read it
constexpr int kJournalSlot = 2;
const char *const nul = nullptr;

// Field where the last interactive check failed. It is cleared at the start of each run and stays
// empty in batch mode.
std::string g_failed_field;
// Kept at file level because the browse asks it which field the cursor is in, while the screen
// loop fills it.
NlScreenItems g_items;

std::string upper(const char *text)
{
    std::string s = trimmed(text);
    for (char &c : s) c = (char)std::toupper((unsigned char)c);
    return s;
}

// The row is cleared first, so a blank or unknown code leaves zeros in it and not an earlier
// company's data.
bool read_company(const std::string &code, IecodetRec *row)
{
    std::memset(row, 0, sizeof *row);
    if (code.empty()) return false;
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%s", code.c_str());
    KeepStatus keep;
    return FileReadRow(TABLE_IECODET, kCompanySlot, 'D', 1, key, 0, *row) != 0;
}

bool is_pseudo(const IecodetRec &row) { return std::toupper((unsigned char)row.pseudo_co_ind[0]) == 'Y'; }

// ---- the checks ----

struct Checks {
    const NlJournalPage &page;
    NljrnX &ext;
    bool batch;
    // Filled by companies() and used again by account_type(); the flags tell whether each row was
    // really read.
    IecodetRec target_row{}, source_row{};
    bool target_read = false, source_read = false;

    // Returns false in both modes, so a check can end with it directly. In batch the message goes
    // to the log; on the screen it pops up and the field is kept so that the cursor can be moved
    // there.
    bool fail(const char *field, const char *id, const char *a1 = nullptr, const char *a2 = nullptr,
              const char *a3 = nullptr)
    {
        if (batch) {
            printlog(fmsg(id, a1, a2, a3, nul), nul);
        } else {
            fpopmsg(id, a1, a2, a3, nul);
            g_failed_field = field;
        }
        return false;
    }

    // A company that must be in the register and no pseudo company.
    bool real_company(const std::string &code, const char *field, IecodetRec *row, bool *read)
    {
        *read = read_company(code, row);
        if (!*read) return fail(field, "ie_invalid_comp", code.c_str());
        if (is_pseudo(*row)) return fail(field, "ie_musnt_be_pseudo", code.c_str());
        return true;
    }

    // Fills in the source only for a journal of status 'S' that has a target but no source yet. It
    // writes into the caller's extension, so the value stays there even if a later check fails.
    bool default_source()
    {
        if (ext.ie_status[0] != 'S' || !blank(ext.orig_source_co) || blank(ext.orig_target_co)) return true;
        char company[8] = "";
        if (IeDefaultSourceCompany(company)) {
            fieldtext::copy(ext.orig_source_co, trimmed(company).c_str());
            return true;
        }
        return fail("orig_source_co", "ie_no_def_source", directory_name().c_str());
    }

    // The last part of the working directory's path: both "/data/co1" and "/data/co1/" give "co1".
    // A path without a slash is returned whole.
    static std::string directory_name()
    {
        std::string path = trimmed(Get_wdname());
        while (path.size() > 1 && path.back() == '/') path.pop_back();
        const size_t slash = path.rfind('/');
        return slash == std::string::npos ? path : path.substr(slash + 1);
    }

    bool companies()
    {
        const std::string target = trimmed(ext.orig_target_co), source = trimmed(ext.orig_source_co);
        // An opening balance journal may not have a target company at all.
        if (page.journal_kind[0] == 'O' && !target.empty()) return fail("orig_target_co", "ie_opening_bal");
        if (!target.empty() && !real_company(target, "orig_target_co", &target_row, &target_read)) return false;
        // A target makes the source compulsory: a blank source then fails as an invalid company. A
        // source given alone is checked too.
        if (!target.empty() || !source.empty()) {
            if (!real_company(source, "orig_source_co", &source_row, &source_read)) return false;
            // A journal that starts here must name as its source the company whose register row
            // points to this directory.
            if (ext.ie_status[0] == 'S' && trimmed(source_row.wd_co) != directory_name())
                return fail("orig_source_co", "ie_source_not_in_c2", source.c_str());
        }
        const std::string clearing = trimmed(ext.iec_co);
        IecodetRec row;
        bool read = false;
        return clearing.empty() || real_company(clearing, "iec_co", &row, &read);
    }

    // Blank names pass. On the screen a missing section adds no message here, only the failed
    // field; in batch the error is logged through fail().
    bool short_names()
    {
        const struct {
            const char *text, *field;
        } names[] = {{ext.short_name, "short_name"}, {ext.target_tsn, "target_tsn"}};
        for (const auto &n : names) {
            if (blank(n.text)) continue;
            if (IeTransIniHasSection(trimmed(n.text).c_str(), "IE", batch ? 0 : 1)) continue;
            if (batch) return fail(n.field, "ie_tsn_error", trimmed(n.text).c_str());
            g_failed_field = n.field;
            return false;
        }
        return true;
    }

    bool period_window()
    {
        if (!IsDa0582Installed() || blank(ext.orig_target_co)) return true;
        const int end = IePeriodEnd(page.journal_kind, page.head.posting_period);
        // A zero end means there is no date to test, so the journal passes.
        if (end == 0) return true;
        if (IePeriodInWindow(ext.orig_source_co, ext.orig_target_co, ext.short_name, ext.ie_status[0], end))
            return true;
        return fail("short_name", "invalid_period");
    }

    // The phantom indicator and company are held in approval_ind and approver. 'Y' needs a target
    // and no clearing company, and 'N' allows no phantom company. With a blank indicator an
    // unknown company passes, but a known one still may not be a pseudo company.
    bool phantom()
    {
        const std::string indicator = upper(ext.approval_ind);
        const std::string company = trimmed(ext.approver, 3), clearing = trimmed(ext.iec_co);
        if (indicator == "Y" && blank(ext.orig_target_co)) return fail("phantom_ind", "ie_only_phantom");
        if (indicator == "Y" && !clearing.empty()) return fail("iec_co", "phantom_ind_Y", clearing.c_str());
        if (indicator == "N" && !company.empty()) return fail("phantom_co", "phantom_ind_N");
        if (company.empty()) return true;
        IecodetRec row;
        const bool read = read_company(company, &row);
        if (indicator == "Y" && !read) return fail("phantom_co", "ie_invalid_comp", company.c_str());
        if (read && is_pseudo(row)) return fail("phantom_co", "ie_musnt_be_pseudo", company.c_str());
        return true;
    }

    bool route()
    {
        if (blank(ext.orig_target_co)) return true;
        const char status[2] = {ext.ie_status[0], '\0'};
        // At a clearing company the target's short name is used even when blank; elsewhere it is
        // used only when filled, and otherwise the journal's own short name.
        const bool target_name = status[0] == 'C' || !blank(ext.target_tsn);
        if (IeResolveRoute(status, target_name ? ext.target_tsn : ext.short_name, ext.orig_source_co,
                           ext.orig_target_co, ext.iec_co, ext.mapping_co, ext.account_map, ext.period_map,
                           ext.expense_map, ext.iec_short_name, kCompanySlot, kCompanySlot))
            return true;
        // For statuses 'T' and 'R' the message names the target company first, then the source.
        const bool inbound = status[0] == 'T' || status[0] == 'R';
        return fail("orig_target_co", "ie_co_to_co_error", inbound ? ext.orig_target_co : ext.orig_source_co,
                    inbound ? ext.orig_source_co : ext.orig_target_co, ext.iec_co);
    }

    void same_company_warning()
    {
        if (batch || ext.ie_status[0] != 'S' || blank(ext.orig_source_co)) return;
        if (trimmed(ext.orig_source_co) == trimmed(ext.orig_target_co)) fpopmsg("ie_same_source_targ", nul);
    }

    // Statuses 'S' and 'R' take the account type from the target company, the others from the
    // source. A company that was not read leaves it blank.
    void account_type()
    {
        const bool of_target = ext.ie_status[0] == 'S' || ext.ie_status[0] == 'R';
        const bool read = of_target ? target_read : source_read;
        fieldtext::copy(ext.account_type, read ? (of_target ? target_row : source_row).account_type : "");
    }

    int run()
    {
        g_failed_field.clear();
        // The order matters: the source default must be in place before companies() demands a
        // source, and the rows read there serve account_type(). The first failure ends the run, so
        // one message at most is raised for it.
        if (!default_source() || !companies() || !short_names() || !period_window() || !phantom() || !route())
            return 0;
        same_company_warning();
        account_type();
        return 1;
    }
};

// ---- the period window ----

std::string two_digits(int year)
{
    char text[3];
    // The remainder of a negative year is negative in C++, so a hundred is added before the second
    // remainder: -1 gives 99 and 100 gives 00.
    std::snprintf(text, sizeof text, "%02d", ((year % 100) + 100) % 100);
    return text;
}

// The day before the start of the period after the one given; 0 unknown.
int period_end_day(const std::string &period, const std::string &year, const std::string &calendar)
{
    char next_year[8] = "", next_period[8] = "", start[16] = "";
    if (!CalendarNextPeriodOf(period.c_str(), year.c_str(), next_year, next_period, calendar.c_str())) return 0;
    if (!CalendarPeriodStartDateOf(next_period, next_year, start, calendar.c_str())) return 0;
    const int day = datchk(start);
    return day > 0 ? day - 1 : 0;
}

// The adjustment period belongs to the year being closed while it is still
// open after the year end.
bool adjustments_of_last_year()
{
    return IsDa0829Installed() && trimmed(GetSysKey("LASTPERIOD", "00")) != trimmed(GetSysKey("NLPERIOD", "00")) &&
           IsSysKeyYes("NLADJOPEN", "00");
}

// ---- the screen ----

void put(const char *field, const char *text) { putfield("ie_details", field, text ? text : "", nul); }

// Ties the form's fields to the buffers of x itself, so x must outlive the input. A journal of any
// status but 'S' can have only its short name changed.
void declare_items(NljrnX &x)
{
    g_items.clear();
    if (x.ie_status[0] == 'S') {
        g_items.declare("orig_target_co", x.orig_target_co, "U3");
        g_items.declare("orig_source_co", x.orig_source_co, "U3");
        g_items.declare("iec_co", x.iec_co, "U3");
        if (IsDa0582Installed()) {
            g_items.declare("target_tsn", x.target_tsn, "U3");
            g_items.declare("phantom_ind", x.approval_ind, "Y1");
            g_items.declare("phantom_co", x.approver, "U3");
        }
    }
    g_items.declare("short_name", x.short_name, "U3");
}

// The journal's description naming the two companies.
void describe(NlJournalPage &p, const NljrnX &x, const char *calling_form)
{
    // Only the first twelve characters are kept, so accepting the screen again replaces the
    // companies and does not append them. Twelve, three and three characters with two spaces make
    // the twenty of the field: "Rent" becomes "Rent         C02 C01", target before source.
    std::string first = trimmed(p.head.description, 12);
    if (first.empty()) first = fmsg("ie_journal", nul);
    char text[64];
    std::snprintf(text, sizeof text, "%-12.12s %-3.3s %-3.3s", first.c_str(), x.orig_target_co, x.orig_source_co);
    fieldtext::copy(p.head.description, text, 20);
    putfield(calling_form, "journal_desc", p.head.description, nul);
}

bool page_differs(const NlJournalPage &page, const std::string &kind, const std::string &period)
{
    return trimmed(page.journal_kind) != kind || trimmed(page.head.posting_period) != period;
}

}  // namespace

extern "C" {

// The pointer is into the shared string, so copy the text before the next check changes it.
const char *IeDetailsFailedField(void) { return g_failed_field.c_str(); }

// The page is only read, but ext may be changed: the source can be defaulted and the account type
// is set on success.
int IeCheckDetails(const NlJournalPage *page, NljrnX *ext, int batch)
{
    NlJournalMessages messages("ie_details");
    Checks checks{*page, *ext, batch != 0};
    return checks.run();
}

// Gives the day number on which the journal's period ends, or 0 when it is unknown or later than
// the end of the current period. IeCheckDetails skips its window check on 0.
int IePeriodEnd(const char *journal_kind, const char *posting_period)
{
    const int nl_year = std::atoi(trimmed(GetSysKey("NLYEAR", "00"), 4).c_str());
    const std::string current = trimmed(GetSysKey("NLPERIOD", "00"));
    const std::string calendar = trimmed(GetSysKey("FINPERCAL", "00"));
    const char kind = journal_kind ? journal_kind[0] : ' ';
    std::string year = two_digits(nl_year), period = trimmed(posting_period);
    std::string current_year = two_digits(nl_year);
    // The kind moves the period asked about. With ledger year 05, 'A' means period 19 of year 04,
    // 'O' means period 00 of year 05, and a kind not listed means the given period of year 06.
    switch (kind) {
    case ' ': case '\0': break;
    case 'O': period = "00"; break;
    case 'A': year = two_digits(nl_year - 1); period = "19"; break;
    case 'B':
        period = "20";
        // Both years move back together, so the current period is also measured in the year being
        // closed. Year 00 goes back to 99.
        if (adjustments_of_last_year()) year = current_year = two_digits(nl_year == 0 ? 99 : nl_year - 1);
        break;
    default: year = two_digits(nl_year + 1); break;
    }
    if (period.empty()) period = current;
    char padded[3];
    std::snprintf(padded, sizeof padded, "%02d", std::atoi(period.c_str()));
    const int end = period_end_day(padded, year, calendar);
    const int current_end = period_end_day(current, current_year, calendar);
    // A period ending after the current one gives 0, as does a current period whose end is
    // unknown.
    return current_end < end ? 0 : end;
}

void IeShowDetails(const NljrnX *x)
{
    put("ie_status", IeStatusText(x->ie_status[0]));
    const struct {
        const char *field, *text;
    } plain[] = {
        {"short_name", x->short_name},         {"orig_target_co", x->orig_target_co},
        {"orig_source_co", x->orig_source_co}, {"iec_co", x->iec_co},
        {"mapping_co", x->mapping_co},         {"account_type", x->account_type},
        {"iec_short_name", x->iec_short_name}, {"period_map", x->period_map},
        {"account_map", x->account_map},       {"source_journal", x->source_journal},
        {"original_journal", x->original_journal}, {"orig_trans_seqno", x->orig_trans_seqno},
        {"to_trans_seqno", x->to_trans_seqno}, {"from_trans_seqno", x->from_trans_seqno},
        {"src_create_per", x->src_create_per}, {"src_post_per", x->src_post_per},
    };
    for (const auto &f : plain) put(f.field, f.text);
    if (!IsDa0582Installed()) return;
    // The captions of the extended fields are sent from here too, after the installed check, so
    // they are not put on the form without the extension.
    for (const char *id : {"target_tsn_msg", "expense_map_msg", "phantom_ind_msg", "phantom_co_msg"})
        put(id, fmsg(id, nul));
    put("colon", fmsg("colon_msg", nul));
    put("target_tsn", x->target_tsn);
    put("expense_map", x->expense_map);
    put("phantom_ind", x->approval_ind);
    const std::string phantom = trimmed(x->approver, 3);
    put("phantom_co", phantom.c_str());
}

// Works on a copy of the code and writes it back only when the browse reports a choice. The
// browses signal that differently: 9, any non-zero value, or 1.
void IeDetailsBrowse(NljrnX *x)
{
    const std::string field = g_items.under_cursor();
    char code[16] = "";
    if (field == "orig_target_co" || field == "iec_co" || field == "phantom_co") {
        char *target = field == "orig_target_co" ? x->orig_target_co : field == "iec_co" ? x->iec_co : x->approver;
        std::snprintf(code, 4, "%.3s", target);
        if (IeBrowseCompanies(code) == 9) std::snprintf(target, 4, "%.3s", code);
    } else if (field == "orig_source_co") {
        std::snprintf(code, 4, "%.3s", x->orig_source_co);
        if (IeBrowseCompaniesOfDir(kCompanySlot, code, "")) fieldtext::copy(x->orig_source_co, code, 3);
    } else if (field == "short_name" || field == "target_tsn") {
        char *target = field == "short_name" ? x->short_name : x->target_tsn;
        std::snprintf(code, 4, "%.3s", target);
        if (IeBrowseTransIni(code) == 1) std::snprintf(target, 4, "%.3s", code);
    } else {
        fpopmsg("no_browse", nul);
    }
}

// Edits copies of the page and extension, so leaving with key 1 returns 0 and the caller's journal
// is untouched. Key 8 checks and stays; key 9 checks and leaves only when the details are valid.
int IeDetailsScreen(const char *calling_form, const char *journal_number, NlJournalPage *page, NljrnX *ext)
{
    NlJournalMessages messages("ie_details");
    NlJournalPage p = *page;
    NljrnX x = *ext;
    openform("ie_details");
    useform("ie_details");
    if (blank(x.original_journal)) fieldtext::pad(x.original_journal, journal_number);
    const bool fresh = blank(x.ie_status);
    if (fresh) {
        std::strcpy(x.ie_status, "S");
        if (!IsDa0582Installed()) std::strcpy(x.approval_ind, "N");
    }
    // Declared once before the loop because item_of below needs the items to find the first field.
    declare_items(x);
    *Getfieldnum() = fresh ? g_items.item_of("orig_target_co") : 1;
    int key = 0;
    for (;;) {
        allowkey(1, 2, 8, 9, 0);
        fkeys(FnKeyLegend("1", "2", "ie_f8_check", "9", nul), "");
        IeShowDetails(&x);
        declare_items(x);
        WRecordSourceLocation("NEWGET", "nliefunc", 219);
        key = newget();
        if (key == 1) break;
        if (key == 2) IeDetailsBrowse(&x);
        if (key != 8 && key != 9) continue;
        // The check may fill fields of x, which the next pass of the loop shows.
        const bool valid = IeCheckDetails(&p, &x, 0) != 0;
        if (!valid) g_items.move_to(g_failed_field);
        if (valid && key == 9) break;
    }
    fkeys("", "");
    allowkey(0);
    closform("ie_details");
    useform(calling_form);
    if (key == 1) return 0;
    // Runs after the caller's form is made current again, since the new description is put on that
    // form.
    if (!blank(x.orig_target_co)) describe(p, x, calling_form);
    *page = p;
    *ext = x;
    return 1;
}

// Returns 1 to go on and 0 to go back. A line without an indicator, or a system without
// inter-company use, goes on without a question.
int IeControlLineWarning(const char *indicator)
{
    if (blank(indicator) || !IsSysKeyYes("IE_INSTAL", "00")) return 1;
    NlJournalMessages messages("ie_details");
    const std::string text = fmsg("ie_control_acc_line", nul);
    const std::string legend = FnKeyLegend("ie_f1_cont_ac", "ie_f9_cont_ac", nul);
    allowkey(1, 9, 0);
    const int key = poplist(text.c_str(), legend.c_str(), nul);
    allowkey(0);
    return key == 9 ? 1 : 0;
}

// Gives every page of the journal the same kind and period in one run. Returns 1 only when no page
// needed changing, and 0 when pages were rewritten or the run failed.
int IeSetJournalPeriod(const char *journal_number, const char *journal_kind, const char *posting_period)
{
    char number[11];
    // Padded to ten characters, because the loop compares exactly ten with the page keys.
    std::snprintf(number, sizeof number, "%-10.10s", journal_number ? journal_number : "");
    const std::string kind = trimmed(journal_kind), period = trimmed(posting_period);
    if (FileHandle(TABLE_NLJRN, kJournalSlot) < 0) FileOpenSlot(TABLE_NLJRN, kJournalSlot, 0);
    int changed = 0;
    bool held = false;
    int tries = 0;
    const bool written = RunWholeOrWait(
        [&] {
            // Reset on each run, so pages counted in a run that was given up are not counted
            // again.
            changed = 0;
            char key[16];
            NlJournalPageKey(key, number, 0);
            NlJournalPage page;
            for (char mode = 'D'; NljrnRead(&page, 1, kJournalSlot, mode, 1, key); mode = 'N') {
                // Reading on from the last page reaches the next journal, which must not be
                // touched.
                if (std::strncmp(page.head.journal_key, number, 10) != 0) break;
                if (!page_differs(page, kind, period)) continue;
                fieldtext::copy(page.journal_kind, kind.c_str());
                fieldtext::copy(page.head.posting_period, period.c_str());
                if (!NljrnRewrite(&page, kJournalSlot)) return false;
                ++changed;
            }
            // The loop also ends when a read fails, so the status tells a locked page from the end
            // of the pages. A locked page makes the run fail, and it is tried again after a
            // second, up to the wait limit.
            held = *Geterrcode() == LOCKED;
            return !held;
        },
        [&] { return held && ++tries < FileLockWaitLimit() && SleepSeconds(1) == 0; });
    return written && changed == 0 ? 1 : 0;
}

// Only a journal of status 'T' can be closed to amendment, and only by a setting beginning with
// 'n' in either case; a blank setting leaves it open.
int IeJournalNoAmend(const NljrnX *ext)
{
    if (ext->ie_status[0] != 'T') return 0;
    IeTransSettings settings;
    IeReadTransIni(&settings, trimmed(ext->short_name).c_str());
    return std::tolower((unsigned char)settings.journal_amend[0]) == 'n' ? 1 : 0;
}

// The opposite default from the amendment question: target projects need an explicit 'y', so a
// blank setting refuses them.
int IeTargetProjectAllowed(const NljrnX *ext)
{
    IeTransSettings settings;
    IeTransactionSettings(&settings, trimmed(ext->short_name).c_str(), ext->orig_source_co, ext->orig_target_co);
    return std::tolower((unsigned char)settings.target_projects[0]) == 'y' ? 1 : 0;
}

}  // extern "C"
