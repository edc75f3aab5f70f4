// The transaction enquiry: the posted transactions of one transaction group
// or one reference, a page at a time, in base, reporting or transaction
// currency; amounts of accounts the user may not enquire on are blank.
#include "nlenquiry.h"

#include <cstdio>
#include <cstdlib>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "currency_services.h"
#include "cwin.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "korel.h"
#include "korprint.h"
#include "nlgeneral.h"
#include "fxrecs.h"
#include "nlrecs.h"
#include "nlrevjrn.h"
#include "nltext.h"
#include "postrun.h"
#include "predicates.h"
#include "prrecs.h"
#include "prtrnhst.h"
#include "runstate.h"
#include "syskeys.h"
#include "tables.h"

namespace {

using fieldtext::printed;
using fieldtext::trimmed;

constexpr int kSlot = 3;
// Page size when the form's array limits cannot be read, and the upper bound of the page while the
// project columns are in use.
constexpr int kMostRows = 10;
const char *const nul = nullptr;
const char *const kReportId = "7c1e2f40-6b3a-4d59-9a1e-2b8f5d0c4e71";   // the spooler's report definition

// Whether the page last shown may be reversed: show() stores it through NlEnquiryReversalAllowed
// and reversal_offered() reads it back before F4 is offered.
int reversal_allowed = 0;

void forget() { reversal_allowed = 0; }
// The initialiser is there for its side effect: it registers forget() during static
// initialisation, so the flag can be cleared with the other run state.
const int registered = RegisterRunState(forget);

std::string message(const char *id) { return fmsg(id, nul); }

// The rows of the selection, in the order of the index read.
std::vector<NltranRec> selection(const std::string &group, const std::string &reference)
{
    std::vector<NltranRec> rows;
    // The group decides the index when both values are given; the reference then only filters the
    // group's rows.
    const bool by_group = !group.empty();
    const std::string wanted = by_group ? group : reference;
    // With neither value there is nothing to look up, and the result stays empty instead of
    // starting a read on a blank key.
    if (wanted.empty()) return rows;
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%-10.10s", wanted.c_str());
    const int index = by_group ? 3 : 2;
    NltranRec row;
    // The first pass reads by key with 'D' and later passes step on with 'N'. The loop ends on a
    // failed read or on the first row with another value, which relies on equal keys lying
    // together in the index.
    for (char mode = 'D'; FileRead(TABLE_NLTRAN, kSlot, mode, index, key, 0, &row, 0); mode = 'N') {
        const std::string own = trimmed(by_group ? row.transaction_group : row.transaction, 10);
        if (own != wanted) break;
        // This skips instead of stopping, because rows of the wanted reference may still follow
        // within the same group.
        if (by_group && !reference.empty() && trimmed(row.transaction, 10) != reference) continue;
        rows.push_back(row);
    }
    return rows;
}

// The document link of a transaction row (read by the row's own key).
bool link_of(const NltranRec &r, NltranlkRec &link)
{
    char key[FILE_KEY_LEN + 1];
    // The key has 40 characters: 20 for year, posting code and period together, 10 for the group
    // and 10 for the sequence. The precisions keep each read within its column, and the padding
    // keeps the later parts in place when an earlier one is short.
    std::snprintf(key, sizeof key, "%-20.20s%-10.10s%-10.10s",
                  printed("%.2s%.16s%.2s", r.tran_year, r.posting_code, r.tran_period).c_str(),
                  printed("%.10s", r.transaction_group).c_str(), printed("%.10s", r.sequence).c_str());
    return FileRead(TABLE_NLTRANLK, kSlot, 'D', 1, key, 0, &link, 0) != 0;
}

// A link names a project transaction once its sequence is neither blank nor
// provisional ('T').
bool names_project_transaction(const NltranlkRec &link)
{
    // A blank sequence is tested first; a link such as "T000012" is provisional and is treated as
    // having no project transaction.
    return !fieldtext::blank(link.pr_sequence_number) && link.pr_sequence_number[0] != 'T';
}

// Three period numbers are shown as letters: "00" as O, "19" as A and "20" as B. Others pass
// through, so "07" stays "07".
std::string period_shown(const char *period)
{
    const std::string p = trimmed(period, 2);
    return p == "00" ? "O" : p == "20" ? "B" : p == "19" ? "A" : p;
}

// State of one open enquiry. The rows are read once before run() and then only paged through;
// run() alternates between keys(), which waits for a choice, and show(), which redraws from page,
// per_page and currency_mode. Changing the form changes per_page, so the page number has to be
// checked again afterwards.
struct Enquiry {
    std::string group, reference, base_currency;
    int currency_handle = -1, currency_mode = NL_ENQ_BASE, reversal = 0;
    std::vector<NltranRec> rows;
    std::vector<std::string> forms;
    // Index into forms; it must be valid whenever current_form() is called.
    size_t form = 0;
    // The page and the selected line count from 1, and a selected value of 0 means that no line
    // was picked.
    int per_page = kMostRows, page = 1, selected = 0;

    const char *current_form() const { return forms[form].c_str(); }
    // Rounds up: 25 rows at 10 a page give (25 + 9) / 10 = 3. An empty selection still has one
    // page, which keeps page 1 valid.
    int pages() const { return rows.empty() ? 1 : ((int)rows.size() + per_page - 1) / per_page; }

    // Takes the page size from the array limits of a column on the current form, so the form must
    // already be open. A form without posting_code is measured by its description column.
    void measure()
    {
        int lower = 1, upper = kMostRows;
        const char *field = fieldenq(current_form(), "posting_code") ? "posting_code" : "posting_code_desc";
        // When the limits cannot be had, the assumed range covers ten rows; lower 1 gives upper 10
        // and a page of 10.
        if (arraylim(current_form(), field, &lower, &upper) != 0) upper = lower + kMostRows - 1;
        per_page = upper - lower + 1;
        // pages() divides by this value, so it must not fall below 1.
        if (per_page < 1) per_page = 1;
        if (IsNlPrDa1170InUse() && per_page > kMostRows) per_page = kMostRows;
    }

    void open_form(size_t which)
    {
        // The form being left is found through the old index, so it has to be closed before the
        // index changes.
        if (!forms.empty()) closform(current_form());
        form = which;
        openform(current_form());
        measure();
    }

    void put(const char *field, const std::string &text) { putfield(current_form(), field, text.c_str(), nul); }
    void put_row(const char *field, int line, const std::string &text)
    {
        putarray(current_form(), field, line, text.c_str(), nul);
    }

    void header(int first, int last)
    {
        // The page, page total and row count are padded with zeros, so page 3 appears as 00003.
        put("page", printed("%5.5d", page));
        put("total_pages", printed("%5.5d", pages()));
        put("nitems", printed("%6.6d", (int)rows.size()));
        put("currency", message(currency_mode == NL_ENQ_BASE ? "base"
                                : currency_mode == NL_ENQ_REPORTING ? "reporting" : "transaction"));
        // The comparison starts from the first row of the whole selection, not of the page. A page
        // whose rows all share another group therefore also shows the "various" text.
        std::string shown = rows.empty() ? group : trimmed(rows.front().transaction_group, 10);
        for (int i = first; i < last; ++i)
            if (trimmed(rows[i].transaction_group, 10) != shown) shown = message("various");
        put("group", shown);
        gettime();
        put("username", ch_getuser());
        put("system_date", Getsysdate());
    }

    void line(int at, const NltranRec &r)
    {
        const bool hidden = NlEnquiryRowHidden(&r) != 0;
        char side[8] = "";
        // The amount is copied into a string because NlEnquiryAmount returns a static buffer,
        // which the next row overwrites. The same call fills side, which picks the column below.
        const std::string amount = NlEnquiryAmount(currency_mode, &r, currency_handle, base_currency.c_str(), side);
        const std::string blank;
        put_row("debit", at, !hidden && std::strcmp(side, "DEBIT") == 0 ? amount : blank);
        put_row("credit", at, !hidden && std::strcmp(side, "CREDIT") == 0 ? amount : blank);
        put_row("posting_code", at, hidden ? blank : trimmed(r.posting_code, 16));
        // The description is shown on hidden rows too; the codes, elements and amounts are what
        // gets blanked.
        put_row("posting_code_desc", at, NlAccountDescription(trimmed(r.posting_code, 16).c_str()));
        put_row("account_code", at, hidden ? blank : trimmed(r.account_code, 16));
        const char *elements[5] = {r.element1, r.element2, r.element3, r.element4, r.element5};
        // The screen fields are numbered from 1 and the array from 0, so elements[0] goes to
        // "element1".
        for (int e = 0; e < 5; ++e) put_row(printed("element%d", e + 1).c_str(), at, hidden ? blank : trimmed(elements[e]));
        put_row("origin", at, trimmed(r.origin, 2));
        put_row("transaction", at, trimmed(r.transaction, 10));
        put_row("sequence", at, trimmed(r.sequence, 10));
        put_row("currency_code", at, trimmed(r.currency_code, 3));
        put_row("tran_period", at, period_shown(r.tran_period));
        put_row("tran_year", at, trimmed(r.tran_year, 2));
        put_row("journal_date", at, trimmed(r.journal_date, 8));
        put_row("journal_desc", at, trimmed(r.description, 20));
        put_row("post_date", at, trimmed(r.posted_date, 8));
        put_row("nl_contra", at, trimmed(r.nl_contra, 16));
        put_row("vat_code", at, trimmed(r.vat_code, 3));
        put_row("from_period", at, trimmed(r.from_period, 2));
        put_row("history_ref", at, trimmed(r.history_reference, 13));
        put_row("transaction_date", at, trimmed(r.transaction_date, 8));
        put_row("transaction_group", at, trimmed(r.transaction_group, 10));
        put_row("batch_reference", at, trimmed(r.batch_reference, 10));
        put_row("exchange_rate", at, printed("%7.3f", r.exchange_rate));
        put_row("currency_amount", at, hidden ? blank : printed("%20.3f", r.transaction_amount));
        put_row("report_amount", at, hidden ? blank : printed("%20.3f", r.reporting_amount));
        put_row("pre_base_amt", at, hidden ? blank : printed("%20.3f", r.prev_base_amount));
        put_row("pre_rept_amt", at, hidden ? blank : printed("%20.3f", r.prev_rep_amount));
        if (IsNlPrDa1170InUse()) project_columns(at, r);
    }

    // The project of the line's link, shown when the link names a project
    // transaction.
    void project_columns(int at, const NltranRec &r)
    {
        NltranlkRec link;
        // The link is examined only after a successful read; until then its contents are not set.
        // When shown is false the three columns are written as empty text and the link is not
        // touched.
        const bool shown = link_of(r, link) && names_project_transaction(link);
        put_row("project", at, shown ? trimmed(link.project_code) : std::string());
        put_row("expense_code", at, shown ? trimmed(link.expense_code) : std::string());
        put_row("pr_trans_status", at, shown ? trimmed(link.pr_trans_status) : std::string());
    }

    void show()
    {
        clearsub(current_form(), nullptr);
        // Rows are indexed from 0 and the end is exclusive. With 25 rows at 10 a page, page 3
        // covers indexes 20 up to but not including 25.
        const int first = (page - 1) * per_page;
        const int last = std::min((int)rows.size(), first + per_page);
        header(first, last);
        if (rows.empty()) {
            put_row("posting_code", 1, ".");
            put_row("posting_code", 1, " ");
        }
        // Reversal needs an enquiry opened for it, a page with rows, and on each row of that page
        // the origin "NJ", the same transaction as the page's first row and the year held in
        // NLYEAR. One row that differs rules out the whole page.
        bool reversible = reversal != 0 && first < last;
        const std::string year = trimmed(GetSysKey("NLYEAR", "00"), 2);
        for (int i = first; i < last; ++i) {
            line(i - first + 1, rows[i]);
            reversible = reversible && trimmed(rows[i].origin, 2) == "NJ" &&
                         std::strncmp(rows[i].transaction, rows[first].transaction, 10) == 0 &&
                         trimmed(rows[i].tran_year, 2) == year;
        }
        // The result is stored even when it is 0, so that a flag left by an earlier page cannot
        // keep F4 on offer. keys() therefore has to run after show().
        NlEnquiryReversalAllowed(1, reversible ? 1 : 0);
        scrflush(0);
    }

    // F7: a page asked for on its own form; F1 keeps the page.
    void go_to_page()
    {
        // The small form stays open until a valid page is typed or F1 is pressed.
        openform("get_page");
        for (;;) {
            char typed[8] = "";
            // The field starts with the current page, so Return on an unchanged field keeps it.
            std::snprintf(typed, sizeof typed, "%d", page);
            allowkey(1, 9, SK_RETURN, 0);
            const int key = getfield("page", "N5", typed);
            allowkey(0);
            if (key == 1) break;
            const int wanted = std::atoi(typed);
            // Text without a leading number becomes 0 through atoi and is refused like a page
            // beyond the last; the loop then asks again.
            if (wanted >= 1 && wanted <= pages()) {
                page = wanted;
                break;
            }
            fpopmsg("invalid_page", nul);
        }
        closform("get_page");
        // Makes the enquiry's form current again before show() writes to it.
        useform(current_form());
    }

    // F12: the page on the descriptions form until F1 or F12.
    void descriptions()
    {
        const size_t kept = form;
        // The descriptions form joins the list only while it is shown, which lets open_form,
        // measure and show work on it unchanged. It is removed again below so that F5 cannot cycle
        // to it.
        forms.push_back("journal_desc");
        open_form(forms.size() - 1);
        show();
        fkeys(message("f1").c_str(), "");
        allowkey(1, 12, 0);
        // Any other key is swallowed. F1 is seen in the result of getkey and F12 through
        // Getgotkey.
        while (getkey(0) != 1 && *Getgotkey() != 12) {
        }
        allowkey(0);
        closform("journal_desc");
        forms.pop_back();
        form = kept;
        // open_form closed this form on the way in, so it is opened again, and per_page is set
        // back from the descriptions form's size to its own.
        openform(current_form());
        measure();
    }

    // The project of a printed row whose link names a project transaction,
    // with the descriptions of the project and the expense code.
    static void print_project(const NltranRec &r)
    {
        NltranlkRec link;
        if (!link_of(r, link) || !names_project_transaction(link)) return;
        std::vector<char> record;
        // Starting from a zeroed record leaves the description empty when the project cannot be
        // read; the codes from the link are still printed. The expense code below is handled the
        // same way.
        PrpjRec project{};
        if (postrun::ReadByCode(TABLE_PRPJ_339, 20, link.project_code, record))
            std::memcpy(&project, record.data(), sizeof project);
        PrerRec expense{};
        if (postrun::ReadByCode(TABLE_PRER, 20, link.expense_code, record))
            std::memcpy(&expense, record.data(), sizeof expense);
        printfld("project", "project", trimmed(link.project_code).c_str(), "project_desc",
                 trimmed(project.description).c_str(), "expense_code", trimmed(link.expense_code).c_str(),
                 "expense_code_desc", trimmed(expense.description).c_str(), "pr_trans_status",
                 trimmed(link.pr_trans_status).c_str(), nul);
    }

    // F10: every row of the selection on the spooled report, hidden rows
    // without their amounts and codes as on the screen.
    void print()
    {
        int channel = 0, spool = 0;
        // A nonzero result means that no spool channel was opened, so there is nothing to print or
        // close.
        if (spoolopn(0, "Transaction Group Enquiry", &channel, &spool, kReportId) != 0) return;
        useprint("group_print", channel);
        gettime();
        printfld("header", "date", Getsysdate(), "time", Getsystime(), "dtgroup",
                 (rows.empty() ? group : trimmed(rows.front().transaction_group, 10)).c_str(), "number_trans",
                 printed("%6d", (int)rows.size()).c_str(), "username", ch_getuser(), nul);
        // The loop runs over the whole selection and not just the page on the screen, in the
        // currency mode chosen at that moment.
        for (const NltranRec &r : rows) {
            const bool hidden = NlEnquiryRowHidden(&r) != 0;
            char side[8] = "";
            const std::string amount = NlEnquiryAmount(currency_mode, &r, currency_handle, base_currency.c_str(), side);
            // Blanks a text on hidden rows; fields printed without it, such as the description and
            // the transaction, appear for all rows.
            const auto shown = [hidden](const std::string &text) { return hidden ? std::string() : text; };
            const bool debit = std::strcmp(side, "DEBIT") == 0;
            printfld("detail", "posting_code", shown(trimmed(r.posting_code, 16)).c_str(), "posting_code_desc",
                     NlAccountDescription(trimmed(r.posting_code, 16).c_str()), "origin", trimmed(r.origin, 2).c_str(),
                     "transaction", trimmed(r.transaction, 10).c_str(), "debit", shown(debit ? amount : "").c_str(),
                     "credit", shown(debit ? "" : amount).c_str(), "tran_period", period_shown(r.tran_period).c_str(),
                     "tran_year", trimmed(r.tran_year, 2).c_str(), "account_code",
                     shown(trimmed(r.account_code, 16)).c_str(), "description", trimmed(r.description, 20).c_str(),
                     "journal_date", trimmed(r.journal_date, 8).c_str(), "currency_code",
                     trimmed(r.currency_code, 3).c_str(), "transaction_amount",
                     shown(printed("%20.3f", r.transaction_amount)).c_str(), "reporting_amount",
                     shown(printed("%20.3f", r.reporting_amount)).c_str(), "transaction_group",
                     trimmed(r.transaction_group, 10).c_str(), nul);
            if (IsNlPrDa1170InUse()) print_project(r);
        }
        endprint("group_print");
        spoolcl(channel, spool);
    }

    bool texts_in_use() const { return IsDaSwitchOn("DA0583", 0) != 0; }

    // The line picked on the page (1-based, 0 none); the key that ended the
    // choice in *Getgotkey().
    int select_line()
    {
        const int first = (page - 1) * per_page;
        // Number of lines on this page: page 3 of 25 rows at 10 a page gives 25 - 20 = 5.
        const int shown = std::min((int)rows.size(), first + per_page) - first;
        // With no lines to pick, a key is still awaited, because keys() takes the pressed key from
        // *Getgotkey() afterwards.
        if (shown <= 0) {
            getkey(0);
            return 0;
        }
        // Sized once before the loop, so the addresses handed to AccessScreen stay valid until the
        // menu has ended and AccessClear has run.
        std::vector<std::array<char, 17>> codes((size_t)shown);
        AccessClear();
        for (int i = 0; i < shown; ++i) {
            const NltranRec &r = rows[(size_t)(first + i)];
            // Hidden rows can be picked but carry an empty caption, so the menu does not reveal
            // their posting code.
            std::snprintf(codes[i].data(), 17, "%.16s", NlEnquiryRowHidden(&r) ? "" : r.posting_code);
            AccessScreen(i + 1, "posting_code", SA_CAPTION, codes[i].data(), "S16");
        }
        const int at = menu(shown, 1, 0);
        AccessClear();
        return at;
    }

    // F8 and F9: the text or the dispute of the line, on journal lines the
    // user may see.
    void line_notes(int key, int line)
    {
        const int at = (page - 1) * per_page + line - 1;
        if (line < 1 || at >= (int)rows.size()) return bell();
        const NltranRec &r = rows[(size_t)at];
        // The origin is tested before the access right, so a line that is not a journal gets the
        // "not available" message even if it is hidden.
        if (trimmed(r.origin, 2) != "NJ") {
            fpopmsg("option_not_available", nul);
            return;
        }
        if (NlEnquiryRowHidden(&r)) {
            fpopmsg("enquiry_denied", nul);
            return;
        }
        // The key has 46 characters in fixed columns: 6 for the prefix, 10 for the transaction and
        // 30 for the sequence, each padded with blanks.
        const std::string key_text = printed("%-6.6s%-10.10s%-30.30s", "NL001", trimmed(r.transaction, 10).c_str(),
                                             trimmed(r.sequence, 10).c_str());
        if (key == 8) NlTransactionTextEntry(key_text.c_str(), 1, 0);
        else NlDisputeEntry(key_text.c_str(), 1, "nl", "transaction_enquiry", IsSysKeyYes("NLENQDISP", "00") ? 1 : 0);
        useform(current_form());
    }

    // F14: the project transaction history of the line, by its link's
    // project reference.
    void project_history(int line)
    {
        const int at = (page - 1) * per_page + line - 1;
        if (line < 1 || at >= (int)rows.size()) return bell();
        NltranlkRec link;
        // A link that is absent, blank or provisional gives the same message, as none of them
        // leads to a project transaction.
        if (!link_of(rows[(size_t)at], link) || !names_project_transaction(link)) {
            fpopmsg("no_pr_tran_reference", nul);
            return;
        }
        // The fixed widths 20, 10, 20, 6 and 10 make a key of 66 characters, read straight from
        // the link's columns.
        const std::string project_key = printed("%-20.20s%-10.10s%-20.20s%-6.6s%-10.10s", link.project_code,
                                                link.expense_group, link.expense_code, link.pr_period,
                                                link.pr_sequence_number);
        PrTransHistoryEnquiry(project_key.c_str());
        useform(current_form());
    }

    // The journal of the page shown: the reference of its first row.
    std::string page_journal() const
    {
        const size_t first = (size_t)(page - 1) * (size_t)per_page;
        // An empty page has no journal and gives an empty string.
        return first < rows.size() ? trimmed(rows[first].transaction, 10) : std::string();
    }
    // F4 is offered to an enquiry opened for reversal, with the register's
    // reversal marks (DA1176), while the page shown may be reversed.
    bool reversal_offered() const
    {
        // Called with a first argument of 0, NlEnquiryReversalAllowed returns the stored flag and
        // leaves it unchanged.
        return reversal != 0 && IsDa1176Installed() && NlEnquiryReversalAllowed(0, 0) != 0;
    }
    void reverse_journal()
    {
        NlReverseJournalMenu(page_journal().c_str(), 0);
        useform(current_form());
    }

    bool projects_linked() const { return IsNlPrDa1170InUse() != 0; }
    // F8, F9 and F14 act on a line, so if either feature is in use the keys are read through the
    // line menu instead of plain getkey.
    bool lines_picked() const { return texts_in_use() || projects_linked(); }

    // Builds the legend, allows the matching keys and returns the one pressed, leaving the picked
    // line in selected. The legend and the allowed keys test the same conditions and have to be
    // changed together.
    int keys()
    {
        // The journal check comes before reversal_offered() is asked for the legend and the key
        // list.
        if (reversal != 0 && IsDa1176Installed()) NlCheckJournalReversible(page_journal().c_str());
        std::string legend = message("f1") + " " + message("3") + " " + message("6") + " " + message("f7_goto") +
                             " " + message("10");
        if (reversal_offered()) legend += " " + message("f4_reverse");
        std::string second = message("f11_toggle") + " " + message("f12_toggle");
        if (forms.size() > 1) legend += " " + message("f5_other");
        if (texts_in_use()) second += " " + message("f8_text") + " " + message("f9_dispute");
        if (projects_linked()) second += " " + message("f14_pr_history");
        fkeys(legend.c_str(), second.c_str());
        // A key that is not on offer is replaced by 1, which is allowed anyway. It cannot be
        // replaced by 0, since 0 closes the argument list and the keys after it would be lost.
        const int five = forms.size() > 1 ? 5 : 1, eight = texts_in_use() ? 8 : 1, nine = texts_in_use() ? 9 : 1;
        const int fourteen = projects_linked() ? 14 : 1, four = reversal_offered() ? 4 : 1;
        allowkey(1, 3, four, five, 6, 7, eight, nine, 10, 11, 12, fourteen, 0);
        selected = 0;
        // The comma makes the menu run first, so that *Getgotkey() then gives the key that ended
        // it.
        const int key = lines_picked() ? (selected = select_line(), *Getgotkey()) : getkey(0);
        allowkey(0);
        return key;
    }

    void run()
    {
        open_form(0);
        show();
        // F1 leaves the loop. A break in the switch goes on to the redraw, while continue skips it
        // and asks for the next key with the screen as it is.
        for (int key = keys(); key != 1; key = keys()) {
            switch (key) {
            case 3: page = 1; break;
            case 4:
                // The condition is tested again here, so the action does not depend on the key
                // list alone.
                if (!reversal_offered()) {
                    bell();
                    continue;
                }
                reverse_journal();
                break;
            // Steps through the forms and wraps around from the last to the first.
            case 5: open_form((form + 1) % forms.size()); break;
            case 6:
                // On the last page a message appears and the page number stays as it is.
                if (page >= pages()) fpopmsg("last_page", nul);
                else ++page;
                break;
            case 7: go_to_page(); break;
            case 8:
            case 9:
                if (!texts_in_use()) {
                    bell();
                    continue;
                }
                line_notes(key, selected);
                break;
            case 10: print(); break;
            case 14:
                if (!projects_linked()) {
                    bell();
                    continue;
                }
                project_history(selected);
                break;
            // Cycles through the three currency modes, which relies on their being numbered 0 to
            // 2.
            case 11: currency_mode = (currency_mode + 1) % 3; break;
            case 12: descriptions(); break;
            default: bell(); continue;
            }
            // A change of form can leave fewer pages: 25 rows at 5 a page have 5 pages but at 10
            // only 3, so page 5 becomes page 3.
            if (page > pages()) page = pages();
            show();
        }
        closform(current_form());
    }
};

}  // namespace

extern "C" {

// Reads and writes the flag in one function: the value counts only if set is nonzero, and the flag
// as it then stands is returned.
int NlEnquiryReversalAllowed(int set, int value)
{
    if (set) reversal_allowed = value;
    return reversal_allowed;
}

int NlEnquiryRowHidden(const NltranRec *row)
{
    // Unless the SECURITY key is on, no row is hidden and the account is not read.
    if (!IsSysKeyYes("SECURITY", "00")) return 0;
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%.16s", row->posting_code);
    NlmastRec master;
    // Cleared first, so that an account that cannot be read is judged with an empty security field
    // instead of stray memory.
    std::memset(&master, 0, sizeof master);
    FileRead(TABLE_NLMAST, kSlot, 'D', 1, key, 0, &master, 0);
    if (SecAccessCode(0, 0) == 0) return -1;
    const int level = NlUserSecurityLevel(master.security);
    // Levels 0 and 3 hide the row; other levels show it. Hidden is reported as -1, so callers test
    // for nonzero.
    return level == 0 || level == 3 ? -1 : 0;
}

const char *NlEnquiryAmount(int currency_mode, const NltranRec *row, int currency_handle, const char *base_currency,
                            char *side_out)
{
    // The returned text is overwritten by the next call and has to be copied if it is kept.
    static char text[32];
    double amount = row->base_amount;
    std::string currency = trimmed(base_currency ? base_currency : "", 3);
    if (currency_mode == NL_ENQ_REPORTING) {
        amount = row->reporting_amount;
        char key[FILE_KEY_LEN + 1];
        std::snprintf(key, sizeof key, "%.16s", row->posting_code);
        NlmastRec master;
        // If the account cannot be read, the reporting amount is still returned, formatted with
        // the decimals of the base currency.
        if (FileRead(TABLE_NLMAST, kSlot, 'D', 1, key, 0, &master, 0)) currency = trimmed(master.currency, 3);
    } else if (currency_mode == NL_ENQ_TRANSACTION) {
        amount = row->transaction_amount;
        currency = trimmed(row->currency_code, 3);
    }
    // Without a currency handle two decimals are used, and a negative count from the lookup also
    // falls back to two below.
    const int decimals = currency_handle >= 0 ? CeCurrencyDecimals(currency_handle, currency.c_str()) : 2;
    // The sign moves into the side: -12.5 with two decimals gives "CREDIT" and "12.50", and zero
    // counts as a debit. The caller's buffer needs at least 7 bytes.
    std::snprintf(side_out, 7, "%s", amount < 0 ? "CREDIT" : "DEBIT");
    std::snprintf(text, sizeof text, "%.*f", decimals < 0 ? 2 : decimals, amount < 0 ? -amount : amount);
    return text;
}

int NlCountEnquiryTransactions(const char *group, const char *reference, int *count_out, char *first_group_out)
{
    // Counting reads all matching rows through the same selection the enquiry uses, so the count
    // follows the same rules.
    const std::vector<NltranRec> rows = selection(trimmed(group ? group : ""), trimmed(reference ? reference : ""));
    if (count_out) *count_out = (int)rows.size();
    // The buffer must hold 11 bytes and is emptied when nothing matches; either output pointer may
    // be null.
    if (first_group_out) std::snprintf(first_group_out, 11, "%.10s", rows.empty() ? "" : rows.front().transaction_group);
    return (int)rows.size();
}

void NlEnquiryOpen(const char *group, const char *first_group, const char *reference, int count,
                   int currency_handle, const char *base_currency, int currency_mode, int reversal)
{
    (void)first_group;
    (void)count;   // counted again with the rows themselves
    char app[APPCTX_SIZE];
    // The caller's application context is saved here and restored once run() returns; an early
    // return added in between would have to restore it too.
    saveapp(app);
    setapp("nl", "transaction_enquiry", 0);
    Enquiry e;
    e.group = trimmed(group ? group : "");
    e.reference = trimmed(reference ? reference : "");
    e.base_currency = trimmed(base_currency ? base_currency : "");
    e.currency_handle = currency_handle;
    e.currency_mode = currency_mode;
    e.reversal = reversal;
    e.rows = selection(e.group, e.reference);
    // The list needs at least one form before run() opens index 0. A second form is added only
    // with the project link in use, and F5 is offered only then.
    e.forms.push_back(IsDa0659Installed() ? "group_enquiry_emu" : "group_enquiry");
    if (IsNlPrDa1170InUse()) e.forms.push_back("group_project");
    e.run();
    restapp(app);
}

void NlTransactionGroupEnquiry(const char *group, int currency_handle)
{
    char app[APPCTX_SIZE];
    saveapp(app);
    setapp("nl", "transaction_enquiry", 0);
    int count = 0;
    char first_group[11] = "";
    NlCountEnquiryTransactions(group, "", &count, first_group);
    // A group without transactions gets a message instead of an empty enquiry.
    if (count == 0) {
        fpopmsg("no_trans_for_gr", group ? group : "", nul);
    } else {
        char base[8];
        // Only the first three characters of the key's value are taken as the base currency code.
        std::snprintf(base, sizeof base, "%.3s", GetSysKey("NLBASECURR", "01"));
        NlEnquiryOpen(group, first_group, "", count, currency_handle, base, NL_ENQ_BASE, 0);
    }
    restapp(app);
}

}  // extern "C"
