// The transaction enquiry: the posted transactions of one transaction group,
// one reference or one ledger document, a page at a time, in base, reporting
// or transaction currency; amounts of accounts the user may not enquire on
// are blank.
#include "nlenquiry.h"

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "nominalupcalls.h"
#include "currency_services.h"
#include "cwin.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "korel.h"
#include "korprint.h"
#include "narrative.h"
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
#include "typedrow.h"

namespace {

using fieldtext::printed;
using fieldtext::trimmed;

// The file slot of the reads made here. A loop that steps with 'N' depends on its position in this
// slot, so code added inside such a loop must not read the same table through it.
constexpr int kSlot = 3;
// The page size assumed when a form cannot tell its array limits, and the upper limit of a page
// while projects are linked.
constexpr int kMostRows = 10;
// A typed null pointer to end the variable argument lists. A bare 0 could be passed as an int,
// which need not have the size of a pointer.
const char *const nul = nullptr;
const char *const kReportId = "7c1e2f40-6b3a-4d59-9a1e-2b8f5d0c4e71";   // the spooler's report definition

// Shared by the whole program: show() sets it for the page on display and reversal_offered() reads
// it, both through NlEnquiryReversalAllowed. forget() is registered during static initialisation,
// so that the flag can be cleared with the other run state.
int reversal_allowed = 0;

void forget() { reversal_allowed = 0; }
const int registered = RegisterRunState(forget);

std::string message(const char *id) { return fmsg(id, nul); }

bool documents_linked() { return IsNlDa1169InUse() != 0; }
bool projects_linked() { return IsNlPrDa1170InUse() != 0; }
bool links_in_use() { return documents_linked() || projects_linked(); }

// What one enquiry shows: a group and/or a reference, or a ledger document.
struct Criteria {
    std::string group, reference, company, number;
    // A group or a reference takes precedence over a document number, in the same order as
    // selection(). With none of the three given this is false and the selection is empty.
    bool document() const { return group.empty() && reference.empty() && !number.empty(); }
};

// A transaction with the document block of its link (blank without one).
struct Row {
    NltranRec tran;
    NltranX x;
    // False when no link was loaded, which includes the case where links are not in use; x is then
    // just value-initialised.
    bool linked;
};

// width characters of a document key from position at (from 0), trimmed.
std::string key_part(const char *key, size_t at, size_t width)
{
    // Padding to the full key length keeps substr from throwing on a short key. With company AB
    // and number 10045, position 0 for 8 gives "AB", position 8 for 15 gives "10045" and position
    // 23 for 4 gives the suffix.
    std::string padded(key);
    padded.resize(NL_DOC_KEY, ' ');
    return trimmed(padded.substr(at, width).c_str());
}
std::string doc_company(const NltranX &x) { return key_part(x.link_key, 0, 8); }
std::string doc_number(const NltranX &x) { return key_part(x.link_key, 8, 15); }
std::string doc_suffix(const NltranX &x) { return key_part(x.link_key, 23, 4); }

Row row_of(const NltranRec &tran)
{
    Row row{tran, NltranX{}, false};
    if (links_in_use()) row.linked = nominal_up::NlTranLinkLoad(&tran, &row.x) != 0;
    return row;
}

// Under document or project links a row is kept only when it meets every
// criterion given, its document's company and number among them.
bool wanted(const Criteria &c, const Row &row)
{
    if (!c.group.empty() && trimmed(row.tran.transaction_group, 10) != c.group) return false;
    if (!c.reference.empty() && trimmed(row.tran.transaction, 10) != c.reference) return false;
    // The company counts only together with a number; given alone it filters nothing. When links
    // are not in use the document is not tested here, which lets document_rows keep the rows it
    // found by their links.
    if (!links_in_use() || c.number.empty()) return true;
    return row.linked && doc_company(row.x) == c.company && doc_number(row.x) == c.number;
}

// The rows of a group (index 3) or of a reference alone (index 2).
void group_rows(const Criteria &c, std::vector<Row> &rows)
{
    // When both a group and a reference are given, the group drives the read and wanted() drops
    // the rows with another reference.
    const bool by_group = !c.group.empty();
    char key[FILE_KEY_LEN + 1];
    if (by_group) NltranRecKey3(key, c.group.c_str());
    else NltranRecKey2(key, c.reference.c_str());
    NltranRec tran;
    for (char mode = 'D'; FileReadRow(TABLE_NLTRAN, kSlot, mode, by_group ? 3 : 2, key, 0, tran); mode = 'N') {
        const std::string own = trimmed(by_group ? tran.transaction_group : tran.transaction, 10);
        // The index keeps equal keys together, so the first row of another group or reference ends
        // the read. Rows refused by wanted() are passed over and do not end it.
        if (own != (by_group ? c.group : c.reference)) break;
        const Row row = row_of(tran);
        if (wanted(c, row)) rows.push_back(row);
    }
}

// The transactions of a document's link rows, in link order: the links of
// its lines lie together on the link key, from the blank line on.
void document_rows(const Criteria &c, std::vector<Row> &rows)
{
    char key[FILE_KEY_LEN + 1];
    nominal_up::NlDocLineKey(c.company.c_str(), c.number.c_str(), "", key);
    NltranlkRec link;
    // The start key names the blank line, which need not have a row of its own. If the direct read
    // finds nothing, the next row in key order is taken, and the test in the loop decides whether
    // it still belongs to the document.
    bool more = FileReadRow(TABLE_NLTRANLK, kSlot, 'D', 2, key, 0, link) ||
                FileReadRow(TABLE_NLTRANLK, kSlot, 'N', 2, key, 0, link);
    for (; more; more = FileReadRow(TABLE_NLTRANLK, kSlot, 'N', 2, key, 0, link)) {
        if (key_part(link.link_key, 0, 8) != c.company || key_part(link.link_key, 8, 15) != c.number) break;
        char tran_key[FILE_KEY_LEN + 1];
        // The link keeps the transaction's whole key.
        static_assert(sizeof link.key_text == NLTRAN_M_KEY1_LEN + 1, "a link holds the transaction key");
        fieldtext::pad(tran_key, link.key_text, NLTRAN_M_KEY1_LEN);
        NltranRec tran;
        // A link whose transaction cannot be read is skipped, and the remaining links are still
        // followed.
        if (!FileReadRow(TABLE_NLTRAN, kSlot, 'D', 1, tran_key, 0, tran)) continue;
        Row row = row_of(tran);
        if (!row.linked) {   // read by its link though the links are not in use now
            nominal_up::NlTranLinkLoad(&tran, &row.x);
            row.linked = true;
        }
        if (wanted(c, row)) rows.push_back(row);
    }
}

std::vector<Row> selection(const Criteria &c)
{
    std::vector<Row> rows;
    if (!c.group.empty() || !c.reference.empty()) group_rows(c, rows);
    else if (c.document()) document_rows(c, rows);
    return rows;
}

// A link names a project transaction once its sequence is neither blank nor
// provisional ('T').
bool names_project_transaction(const Row &row) { return row.linked && nominal_up::IsPrRefAssigned(row.x.pr_sequence_number); }

// Turns three special periods into letters for the screen: "00" into O, "19" into A and "20" into
// B, while "07" stays "07". The report uses period_printed instead, where "20" stays as it is.
std::string period_shown(const char *period)
{
    const std::string p = trimmed(period, 2);
    return p == "00" ? "O" : p == "20" ? "B" : p == "19" ? "A" : p;
}

// The source account and first item of a document, from its header.
struct DocumentSource {
    std::string account, item;
};
// Rebuilds the header's key from the company and number in the link and reads the header. An empty
// key or a header that cannot be read gives an empty account and item, so callers can show the
// result without a test.
DocumentSource document_source(const NltranX &x)
{
    DocumentSource source;
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%s", nominal_up::NlDocKey(doc_company(x).c_str(), doc_number(x).c_str()));
    NldochRec header;
    if (key[0] && FileReadRow(TABLE_NLDOCH, kSlot, 'D', 1, key, 0, header)) {
        source.account = trimmed(header.source_account);
        source.item = trimmed(header.source_item);
    }
    return source;
}

// The print marks the opening period and the adjustments period only.
std::string period_printed(const char *period)
{
    const std::string p = trimmed(period, 2);
    return p == "00" ? "O" : p == "19" ? "A" : p;
}

// The state of one open enquiry. NlEnquiryOpen fills the rows and the list of forms, then run()
// repeats show(), keys() and act() until F1. The rows are not read again in between, so paging,
// changing form or currency and printing work on the same selection.
struct Enquiry {
    Criteria criteria;
    std::string base_currency;
    // A negative handle means that amounts get two decimals. The mode is one of the three NL_ENQ
    // values and F11 steps through them.
    int currency_handle = -1, currency_mode = NL_ENQ_BASE, reversal = 0, detail = 0;
    std::vector<Row> rows;
    std::vector<std::string> forms;
    // form is an index into forms and must stay within it, because current_form() does not check.
    size_t form = 0;
    // page and selected count from 1. selected is set by keys() and used by act() for the same key
    // press; 0 means that no line was picked.
    int per_page = kMostRows, page = 1, selected = 0;

    bool document_mode() const { return criteria.document(); }
    const char *current_form() const { return forms[form].c_str(); }
    // Rounds up: 23 rows at 10 a page give (23 + 9) / 10 = 3 pages. An empty selection still has
    // one page, so page 1 is valid in every case.
    int pages() const { return rows.empty() ? 1 : ((int)rows.size() + per_page - 1) / per_page; }

    // Takes the page size from the array on the current form, so it has to run again after a form
    // is opened. Limits 1 to 18 give 18 lines, or 10 while projects are linked.
    void measure()
    {
        int lower = 1, upper = kMostRows;
        // A form without the account code, as the descriptions form may be, is measured by its
        // description column instead.
        const char *field = fieldenq(current_form(), "posting_code") ? "posting_code" : "posting_code_desc";
        if (arraylim(current_form(), field, &lower, &upper) != 0) upper = lower + kMostRows - 1;
        per_page = upper - lower + 1;
        // At least one line, since pages() divides by this value.
        if (per_page < 1) per_page = 1;
        if (projects_linked() && per_page > kMostRows) per_page = kMostRows;
    }

    // Closes the form on display and opens another one. The page size may change with the form, so
    // the page number can end up past the last page; run() corrects that before it draws again.
    void open_form(size_t which)
    {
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

    // Compares the rows from first up to, but not including, last with the group of the
    // selection's first row. One different group on the page gives the "various" text; an empty
    // selection shows the group asked for.
    std::string group_shown(int first, int last) const
    {
        std::string shown = rows.empty() ? criteria.group : trimmed(rows.front().tran.transaction_group, 10);
        for (int i = first; i < last; ++i)
            if (trimmed(rows[i].tran.transaction_group, 10) != shown) return message("various");
        return shown;
    }

    void header(int first, int last)
    {
        put("page", printed("%5.5d", page));
        put("total_pages", printed("%5.5d", pages()));
        put("nitems", printed("%6.6d", (int)rows.size()));
        put("currency", message(currency_mode == NL_ENQ_BASE ? "base"
                                : currency_mode == NL_ENQ_REPORTING ? "reporting" : "transaction"));
        put("group", group_shown(first, last));
        gettime();
        put("username", ch_getuser());
        put("system_date", Getsysdate());
        // print() makes the same call with null in place of the form name.
        if (document_mode())
            NlDocumentHeaderFields(criteria.company.c_str(), criteria.number.c_str(), currency_mode, currency_handle,
                                   base_currency.c_str(), (int)rows.size(), current_form());
    }

    // Fills line at, counted from 1, of the current form from one row. The row's own place in the
    // selection is worked out by the caller.
    void line(int at, const Row &row)
    {
        const NltranRec &r = row.tran;
        // A hidden row loses its amounts, account codes and elements but keeps its line on the
        // page, so the line numbers still agree with the rows when one is picked.
        const bool hidden = NlEnquiryRowHidden(&r) != 0;
        char side[8] = "";
        const std::string amount = NlEnquiryAmount(currency_mode, &r, currency_handle, base_currency.c_str(), side);
        const std::string blank;
        // NlEnquiryAmount returns the amount without its sign and names the side separately. An
        // amount of -125.50 therefore puts 125.50 in the credit column and leaves the debit column
        // blank.
        put_row("debit", at, !hidden && std::strcmp(side, "DEBIT") == 0 ? amount : blank);
        put_row("credit", at, !hidden && std::strcmp(side, "CREDIT") == 0 ? amount : blank);
        put_row("posting_code", at, hidden ? blank : trimmed(r.posting_code, 16));
        put_row("posting_code_desc", at, NlAccountDescription(trimmed(r.posting_code, 16).c_str()));
        put_row("account_code", at, hidden ? blank : trimmed(r.account_code, 16));
        const char *elements[5] = {r.element1, r.element2, r.element3, r.element4, r.element5};
        // The elements differ in width and the pointers above no longer carry it, so the widths
        // are taken from the record's own arrays, in the same order.
        const size_t widths[5] = {sizeof r.element1, sizeof r.element2, sizeof r.element3, sizeof r.element4,
                                  sizeof r.element5};
        for (int e = 0; e < 5; ++e)
            put_row(printed("element%d", e + 1).c_str(), at, hidden ? blank : trimmed(elements[e], widths[e]));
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
        put_row("currency_type", at, trimmed(r.currency_type, 2));
        put_row("revalue_status", at, trimmed(r.revalue_status, 1));
        put_row("analysis_code1", at, trimmed(r.analysis1, 10));
        put_row("analysis_code2", at, trimmed(r.analysis2, 10));
        put_row("analysis_code3", at, trimmed(r.analysis3, 10));
        put_row("source1", at, trimmed(r.source1, 24));
        put_row("source2", at, trimmed(r.source2, 24));
        put_row("multidiv", at, trimmed(r.rate_operator, 1));
        put_row("transaction_group", at, trimmed(r.transaction_group, 10));
        put_row("batch_reference", at, trimmed(r.batch_reference, 10));
        put_row("exchange_rate", at, printed("%7.3f", r.exchange_rate));
        put_row("currency_amount", at, hidden ? blank : printed("%20.3f", r.transaction_amount));
        put_row("report_amount", at, hidden ? blank : printed("%20.3f", r.reporting_amount));
        put_row("pre_base_amt", at, hidden ? blank : printed("%20.3f", r.prev_base_amount));
        put_row("pre_rept_amt", at, hidden ? blank : printed("%20.3f", r.prev_rep_amount));
        if (documents_linked()) document_columns(at, row);
        if (projects_linked()) project_columns(at, row);
    }

    // The ledger document the line belongs to.
    void document_columns(int at, const Row &row)
    {
        const NltranX &x = row.x;
        // The header is read once for each linked line drawn. A line without a link skips the read
        // and shows an empty source.
        const DocumentSource source = row.linked ? document_source(x) : DocumentSource{};
        const std::string ledger = trimmed(x.source_ledger);
        put_row("source_company", at, doc_company(x));
        put_row("document_number", at, doc_number(x));
        put_row("document_suffix", at, doc_suffix(x));
        put_row("source_account", at, source.account);
        put_row("source_item1", at, source.item);
        put_row("source_ledger", at, ledger);
        put_row("source_ledger_sdesc", at, nominal_up::LedgerDescription(ledger.c_str()));
        // The ledger code is looked up only when there is one; a blank ledger gets a blank
        // description.
        put_row("source_ledger_ldesc", at, ledger.empty() ? "" : NarrativeCodeDescription("086", ledger.c_str()));
        put_row("transaction_type", at, trimmed(x.transaction_type));
        put_row("posting_type", at, trimmed(x.posting_type));
    }

    // The project of the line's link, shown when the link names a project
    // transaction.
    void project_columns(int at, const Row &row)
    {
        // The three columns are written in either case, blank when the link has no assigned
        // project transaction.
        const bool shown = names_project_transaction(row);
        put_row("project", at, shown ? trimmed(row.x.project_code) : std::string());
        put_row("expense_code", at, shown ? trimmed(row.x.expense_code) : std::string());
        put_row("pr_trans_status", at, shown ? trimmed(row.x.pr_trans_status) : std::string());
    }

    // Draws the page from the rows in memory and, as a side effect, decides whether it may be
    // reversed. That is why it has to run after a change of page or form, and before keys() builds
    // its legend.
    void show()
    {
        clearsub(current_form(), nullptr);
        // Rows first up to, but not including, last are on the page. Page 3 at 10 a page with 23
        // rows gives first = 20 and last = 23, so three lines are drawn.
        const int first = (page - 1) * per_page;
        const int last = std::min((int)rows.size(), first + per_page);
        header(first, last);
        if (rows.empty()) {
            put_row("posting_code", 1, ".");
            put_row("posting_code", 1, " ");
        }
        // Starts true only for an enquiry opened for reversal with at least one row on the page.
        // Each row must then have origin "NJ", the reference of the page's first row and the year
        // in NLYEAR; a single row that fails settles it for the page.
        bool reversible = reversal != 0 && first < last;
        const std::string year = trimmed(GetSysKey("NLYEAR", "00"), 2);
        for (int i = first; i < last; ++i) {
            const NltranRec &r = rows[i].tran;
            line(i - first + 1, rows[i]);
            reversible = reversible && trimmed(r.origin, 2) == "NJ" &&
                         std::strncmp(r.transaction, rows[first].tran.transaction, 10) == 0 &&
                         trimmed(r.tran_year, 2) == year;
        }
        // Stored on each draw, also when the answer is no, so that the answer of the page shown
        // before does not linger.
        NlEnquiryReversalAllowed(1, reversible ? 1 : 0);
        scrflush(0);
    }

    // F7: a page asked for on its own form; F1 keeps the page.
    void go_to_page()
    {
        openform("get_page");
        for (;;) {
            // Filled with the current page on each pass, so after a refused entry the field starts
            // again from the page on display.
            char typed[8] = "";
            std::snprintf(typed, sizeof typed, "%d", page);
            allowkey(1, 9, SK_RETURN, 0);
            const int key = getfield("page", "N5", typed);
            allowkey(0);
            if (key == 1) break;
            // atoi gives 0 for text that is not a number, which the range test refuses because
            // pages start at 1.
            const int wanted_page = std::atoi(typed);
            if (wanted_page >= 1 && wanted_page <= pages()) {
                page = wanted_page;
                break;
            }
            fpopmsg("invalid_page", nul);
        }
        closform("get_page");
        // The enquiry's form stayed open underneath, so it only has to be made current again.
        useform(current_form());
    }

    // F12: the page on the descriptions form until F1 or F12.
    void descriptions()
    {
        // The descriptions form joins the list just for this call. It has to be taken off again,
        // because F5 steps through the list and is offered when it holds more than one form.
        const size_t kept = form;
        forms.push_back("journal_desc");
        open_form(forms.size() - 1);
        show();
        fkeys(message("f1").c_str(), "");
        allowkey(1, 12, 0);
        // getkey is called once a pass; the second test looks at the key that call has just
        // returned.
        while (getkey(0) != 1 && *Getgotkey() != 12) {
        }
        allowkey(0);
        closform("journal_desc");
        forms.pop_back();
        // The index is put back right after the pop, since it would otherwise point past the end
        // of the list. The form is opened directly and not with open_form, which would first close
        // the form the index names. The caller draws the page.
        form = kept;
        openform(current_form());
        measure();
    }

    // The project of a printed row whose link names a project transaction,
    // with the descriptions of the project and the expense code.
    static void print_project(const Row &row)
    {
        if (!names_project_transaction(row)) return;
        const NltranX &x = row.x;
        std::vector<char> record;
        // Zeroed first, so that a project code that is not found prints an empty description. The
        // expense record below is handled in the same way.
        PrpjRec project{};
        // Both reads share the record buffer, so the project is copied out before the expense code
        // is read.
        if (postrun::ReadByCode(TABLE_PRPJ_339, 20, x.project_code, record))
            std::memcpy(&project, record.data(), sizeof project);
        PrerRec expense{};
        if (postrun::ReadByCode(TABLE_PRER, 20, x.expense_code, record))
            std::memcpy(&expense, record.data(), sizeof expense);
        printfld("project", "project", trimmed(x.project_code).c_str(), "project_desc",
                 trimmed(project.description).c_str(), "expense_code", trimmed(x.expense_code).c_str(),
                 "expense_code_desc", trimmed(expense.description).c_str(), "pr_trans_status",
                 trimmed(x.pr_trans_status).c_str(), nul);
    }

    // The document of a printed row that has a link.
    static void print_document(const Row &row)
    {
        if (!row.linked) return;
        const NltranX &x = row.x;
        const DocumentSource source = document_source(x);
        const std::string ledger = trimmed(x.source_ledger);
        // Carries the fields of document_columns except the long ledger description.
        printfld("link", "source_company", doc_company(x).c_str(), "document_number", doc_number(x).c_str(),
                 "document_suffix", doc_suffix(x).c_str(), "source_account", source.account.c_str(), "source_item1",
                 source.item.c_str(), "source_ledger", ledger.c_str(), "source_ledger_sdesc",
                 nominal_up::LedgerDescription(ledger.c_str()), "transaction_type", trimmed(x.transaction_type).c_str(),
                 "posting_type", trimmed(x.posting_type).c_str(), nul);
    }

    // Prints the detail line first, then the document and project lines that belong to it, each
    // only while its feature is in use and the row has such a link.
    void print_row(const Row &row)
    {
        const NltranRec &r = row.tran;
        const bool hidden = NlEnquiryRowHidden(&r) != 0;
        char side[8] = "";
        const std::string amount = NlEnquiryAmount(currency_mode, &r, currency_handle, base_currency.c_str(), side);
        // Blanks a value when the row is hidden. New amounts or account codes on the report have
        // to pass through it, as the values below do.
        const auto shown = [hidden](const std::string &text) { return hidden ? std::string() : text; };
        const bool debit = std::strcmp(side, "DEBIT") == 0;
        // Names and values alternate up to the closing nul, so a field must be added as a pair.
        // The strings built in the argument list live until the call has ended, which keeps their
        // c_str() pointers valid.
        printfld("detail", "posting_code", shown(trimmed(r.posting_code, 16)).c_str(), "posting_code_desc",
                 NlAccountDescription(trimmed(r.posting_code, 16).c_str()), "origin", trimmed(r.origin, 2).c_str(),
                 "transaction", trimmed(r.transaction, 10).c_str(), "debit", shown(debit ? amount : "").c_str(),
                 "credit", shown(debit ? "" : amount).c_str(), "tran_period", period_printed(r.tran_period).c_str(),
                 "tran_year", trimmed(r.tran_year, 2).c_str(), "account_code",
                 shown(trimmed(r.account_code, 16)).c_str(), "description", trimmed(r.description, 20).c_str(),
                 "journal_date", trimmed(r.journal_date, 8).c_str(), "currency_code",
                 trimmed(r.currency_code, 3).c_str(), "transaction_amount",
                 shown(printed("%20.3f", r.transaction_amount)).c_str(), "reporting_amount",
                 shown(printed("%20.3f", r.reporting_amount)).c_str(), "transaction_group",
                 trimmed(r.transaction_group, 10).c_str(), "element1", shown(trimmed(r.element1, 16)).c_str(),
                 "element2", shown(trimmed(r.element2, 14)).c_str(), "element3", shown(trimmed(r.element3, 12)).c_str(),
                 "element4", shown(trimmed(r.element4, 10)).c_str(), "element5", shown(trimmed(r.element5, 8)).c_str(),
                 "sequence", trimmed(r.sequence, 10).c_str(), "posted_date", trimmed(r.posted_date, 8).c_str(),
                 "nl_contra", trimmed(r.nl_contra, 16).c_str(), "vat_code", trimmed(r.vat_code, 3).c_str(),
                 "from_period", trimmed(r.from_period, 2).c_str(), "history_reference",
                 trimmed(r.history_reference, 13).c_str(), "transaction_date", trimmed(r.transaction_date, 8).c_str(),
                 "currency_type", trimmed(r.currency_type, 2).c_str(), "revalue_status",
                 trimmed(r.revalue_status, 1).c_str(), "analysis1", trimmed(r.analysis1, 10).c_str(), "analysis2",
                 trimmed(r.analysis2, 10).c_str(), "analysis3", trimmed(r.analysis3, 10).c_str(), "source1",
                 trimmed(r.source1, 24).c_str(), "source2", trimmed(r.source2, 24).c_str(), "operator",
                 trimmed(r.rate_operator, 1).c_str(), "exchange_rate", printed("%7.3f", r.exchange_rate).c_str(),
                 "prev_base_amount", shown(printed("%20.3f", r.prev_base_amount)).c_str(), "prev_rep_amount",
                 shown(printed("%20.3f", r.prev_rep_amount)).c_str(), "batch_reference",
                 trimmed(r.batch_reference, 10).c_str(), nul);
        if (documents_linked()) print_document(row);
        if (projects_linked()) print_project(row);
    }

    // F10: every row of the selection on the spooled report, hidden rows
    // without their amounts and codes as on the screen; a document's report
    // carries its header.
    void print()
    {
        // Prints the whole selection whatever page is shown, in the currency mode chosen on the
        // screen.
        const bool document = document_mode();
        const std::string title = document ? message("document_enquiry") : "Transaction Group Enquiry";
        const char *print_form = document ? "document_print" : "group_print";
        int channel = 0, spool = 0;
        // If the spooler does not open, nothing is printed and there is nothing to close.
        if (spoolopn(0, title.c_str(), &channel, &spool, kReportId) != 0) return;
        useprint(print_form, channel);
        gettime();
        // A report by reference is headed with the group of its first row. With no rows the
        // heading is the group asked for, which may be empty.
        const std::string subject = document ? criteria.number
                                    : rows.empty() ? criteria.group : trimmed(rows.front().tran.transaction_group, 10);
        printfld("header", "date", Getsysdate(), "time", Getsystime(), "dtgroup", subject.c_str(), "number_trans",
                 printed("%6d", (int)rows.size()).c_str(), "username", ch_getuser(), nul);
        if (document)
            NlDocumentHeaderFields(criteria.company.c_str(), criteria.number.c_str(), currency_mode, currency_handle,
                                   base_currency.c_str(), (int)rows.size(), nullptr);
        for (const Row &row : rows) print_row(row);
        // The print form is ended before its spool channel is closed.
        endprint(print_form);
        spoolcl(channel, spool);
    }

    // One switch governs F8 and F9 alike: their legend, the allowed keys and the check in act().
    bool texts_in_use() const { return IsDaSwitchOn("DA0583", 0) != 0; }

    // The line picked on the page (1-based, 0 none); the key that ended the
    // choice in *Getgotkey().
    int select_line()
    {
        const int first = (page - 1) * per_page;
        const int shown = std::min((int)rows.size(), first + per_page) - first;
        // With no line to pick, it still waits for a key, because keys() goes on to read that key
        // from Getgotkey().
        if (shown <= 0) {
            getkey(0);
            return 0;
        }
        // Sized once before the loop, so the buffers handed to AccessScreen keep their addresses
        // while menu() runs. Each has room for the 16 characters of an account code and the
        // terminator.
        std::vector<std::array<char, 17>> codes((size_t)shown);
        AccessClear();
        for (int i = 0; i < shown; ++i) {
            const NltranRec &r = rows[(size_t)(first + i)].tran;
            // A hidden row can be picked like the others, but its code is left empty here too.
            std::snprintf(codes[i].data(), 17, "%.16s", NlEnquiryRowHidden(&r) ? "" : r.posting_code);
            AccessScreen(i + 1, "posting_code", SA_CAPTION, codes[i].data(), "S16");
        }
        const int at = menu(shown, 1, 0);
        // Clears the entries before codes goes out of scope and its buffers with it.
        AccessClear();
        return at;
    }

    // The row of the line picked on the page; null (with a bell) for none.
    const Row *picked(int line) const
    {
        const int at = (page - 1) * per_page + line - 1;
        if (line < 1 || at >= (int)rows.size()) {
            bell();
            return nullptr;
        }
        return &rows[(size_t)at];
    }

    // F8 and F9: the text or the dispute of the line, on journal lines the
    // user may see.
    void line_notes(int key, int line)
    {
        const Row *row = picked(line);
        if (!row) return;
        const NltranRec &r = row->tran;
        // The origin is tested before the security, so a hidden row of another origin gets the
        // "not available" message and not the "denied" one.
        if (trimmed(r.origin, 2) != "NJ") {
            fpopmsg("option_not_available", nul);
            return;
        }
        if (NlEnquiryRowHidden(&r)) {
            fpopmsg("enquiry_denied", nul);
            return;
        }
        // Builds a key of 46 characters: 6 for the prefix, 10 for the transaction and 30 for the
        // sequence. Width and precision are equal, so short values are filled with blanks and long
        // ones are cut, and the parts stay in place.
        const std::string key_text = printed("%-6.6s%-10.10s%-30.30s", "NL001", trimmed(r.transaction, 10).c_str(),
                                             trimmed(r.sequence, 10).c_str());
        // act() passes 8 or 9 only, so the other branch is F9.
        if (key == 8) NlTransactionTextEntry(key_text.c_str(), 1, 0);
        else NlDisputeEntry(key_text.c_str(), 1, "nl", "transaction_enquiry", IsSysKeyYes("NLENQDISP", "00") ? 1 : 0);
        useform(current_form());
    }

    // F14: the project transaction history of the line, by its link's
    // project reference.
    void project_history(int line)
    {
        const Row *row = picked(line);
        if (!row) return;
        // A link with a blank or provisional sequence has no history to open, so it gets a
        // message, as a line without a link does.
        if (!names_project_transaction(*row)) {
            fpopmsg("no_pr_tran_reference", nul);
            return;
        }
        const NltranX &x = row->x;
        // The five parts take 20, 10, 20, 6 and 10 characters, 66 in all. The precision also
        // limits how much is read from each field, so a field filled to its full width needs no
        // terminator.
        const std::string project_key = printed("%-20.20s%-10.10s%-20.20s%-6.6s%-10.10s", x.project_code,
                                                x.expense_group, x.expense_code, x.pr_period, x.pr_sequence_number);
        PrTransHistoryEnquiry(project_key.c_str());
        useform(current_form());
    }

    // F13: the enquiry of the document the line belongs to.
    void line_document(int line)
    {
        const Row *row = picked(line);
        if (!row) return;
        // A line without a link passes an empty company and number. The detail flag, currency mode
        // and currency handle of this enquiry are handed on to the next one.
        const std::string company = row->linked ? doc_company(row->x) : std::string();
        const std::string number = row->linked ? doc_number(row->x) : std::string();
        NlDocumentEnquiry(company.c_str(), number.c_str(), detail, currency_mode, currency_handle);
        useform(current_form());
    }

    // F2: the ledger document itself.
    void document_detail()
    {
        nominal_up::DocEnquiry(criteria.company.c_str(), criteria.number.c_str());
        useform(current_form());
    }

    // The journal of the page shown: the reference of its first row.
    std::string page_journal() const
    {
        // Gives an empty string when the page has no rows. For a page that may be reversed the
        // first row speaks for the others, since show() has checked that they share its reference.
        const size_t first = (size_t)(page - 1) * (size_t)per_page;
        return first < rows.size() ? trimmed(rows[first].tran.transaction, 10) : std::string();
    }
    // F4 is offered to an enquiry opened for reversal, with the register's
    // reversal marks (DA1176), while the page shown may be reversed.
    bool reversal_offered() const
    {
        return reversal != 0 && IsDa1176Installed() && NlEnquiryReversalAllowed(0, 0) != 0;
    }
    void reverse_journal()
    {
        NlReverseJournalMenu(page_journal().c_str(), 0);
        useform(current_form());
    }

    // The legend, the allowed keys and act() all ask these same predicates. A condition changed
    // here changes the three together; one tested separately could offer a key that act() then
    // refuses.
    bool detail_offered() const { return document_mode() && detail != 0; }
    bool documents_offered() const { return !document_mode() && documents_linked(); }
    // The functions that work on one line are F8, F9, F13 and F14. When neither texts nor links
    // are in use, keys() waits for a plain key and no line is picked.
    bool lines_picked() const { return texts_in_use() || links_in_use(); }

    int keys()
    {
        // Comes before the legend and the key list, both of which depend on reversal_offered().
        if (reversal != 0 && IsDa1176Installed()) NlCheckJournalReversible(page_journal().c_str());
        std::string legend = message("f1");
        if (detail_offered()) legend += " " + message("f2_document_detail");
        legend += " " + message("3") + " " + message("6") + " " + message("f7_goto") + " " + message("10");
        if (reversal_offered()) legend += " " + message("f4_reverse");
        std::string second = message("f11_toggle") + " " + message("f12_toggle");
        if (forms.size() > 1) legend += " " + message("f5_other");
        if (texts_in_use()) second += " " + message("f8_text") + " " + message("f9_dispute");
        if (documents_offered()) second += " " + message("f13_document");
        if (projects_linked()) second += " " + message("f14_pr_history");
        fkeys(legend.c_str(), second.c_str());
        // A key that is not offered is replaced by 1, which is already in the list. A 0 would not
        // do, because 0 closes the list.
        const int two = detail_offered() ? 2 : 1, five = forms.size() > 1 ? 5 : 1;
        const int eight = texts_in_use() ? 8 : 1, nine = texts_in_use() ? 9 : 1;
        const int thirteen = documents_offered() ? 13 : 1, fourteen = projects_linked() ? 14 : 1;
        const int four = reversal_offered() ? 4 : 1;
        allowkey(1, two, 3, four, five, 6, 7, eight, nine, 10, 11, 12, thirteen, fourteen, 0);
        selected = 0;
        // The comma operator runs select_line() first and then reads the key that ended the
        // choice. Reading the key earlier would give the one before it.
        const int key = lines_picked() ? (selected = select_line(), *Getgotkey()) : getkey(0);
        allowkey(0);
        return key;
    }

    // The action of a key; false when the key is not offered (a bell).
    bool act(int key)
    {
        // Tests the optional keys again, although keys() has already restricted them. A true
        // result makes run() draw the page again, even if the action only showed a message.
        switch (key) {
        case 2:
            if (!detail_offered()) return false;
            document_detail();
            break;
        case 3: page = 1; break;
        case 4:
            if (!reversal_offered()) return false;
            reverse_journal();
            break;
        // Goes round the forms: with three of them, index 2 is followed by 0.
        case 5: open_form((form + 1) % forms.size()); break;
        case 6:
            if (page >= pages()) fpopmsg("last_page", nul);
            else ++page;
            break;
        case 7: go_to_page(); break;
        case 8:
        case 9:
            if (!texts_in_use()) return false;
            line_notes(key, selected);
            break;
        case 10: print(); break;
        // Relies on the three currency modes having the values 0, 1 and 2. The amounts change with
        // the next draw, without a new read.
        case 11: currency_mode = (currency_mode + 1) % 3; break;
        case 12: descriptions(); break;
        case 13:
            if (!documents_offered()) return false;
            line_document(selected);
            break;
        case 14:
            if (!projects_linked()) return false;
            project_history(selected);
            break;
        default: return false;
        }
        return true;
    }

    void run()
    {
        open_form(0);
        show();
        // keys() is called anew on each round, so legend and allowed keys follow the page just
        // drawn. A refused key rings the bell and leaves the screen as it is.
        for (int key = keys(); key != 1; key = keys()) {
            if (!act(key)) {
                bell();
                continue;
            }
            // Another form may hold more lines. With 25 rows, page 5 at 5 a page becomes page 3
            // when the new form shows 10.
            if (page > pages()) page = pages();
            show();
        }
        closform(current_form());
    }
};

}  // namespace

extern "C" {

// Reads and writes the flag through one function: a nonzero set stores value first, a zero set
// ignores it. The flag as it then stands is returned.
int NlEnquiryReversalAllowed(int set, int value)
{
    if (set) reversal_allowed = value;
    return reversal_allowed;
}

// Returns -1 for a row to be hidden and 0 for one that may be seen. With SECURITY off, nothing is
// hidden and no account is read.
int NlEnquiryRowHidden(const NltranRec *row)
{
    if (!IsSysKeyYes("SECURITY", "00")) return 0;
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%.16s", row->posting_code);
    NlmastRec master;
    // Cleared so that an account not on file goes on to the level check with an empty record and
    // not with leftover memory.
    std::memset(&master, 0, sizeof master);
    // An account that is not on file has the blank security code; one that
    // cannot be read shows nothing.
    if (FileHandle(TABLE_NLMAST, kSlot) < 0) return -1;
    // The error code is looked at directly after the failed read, before another call can change
    // it. Any error other than MISSING hides the row.
    if (!FileReadRow(TABLE_NLMAST, kSlot, 'D', 1, key, 0, master) && *Geterrcode() != MISSING) return -1;
    if (SecAccessCode(0, 0) == 0) return -1;
    const int level = NlUserSecurityLevel(master.security);
    // Levels 0 and 3 hide the row; the other levels show it.
    return level == 0 || level == 3 ? -1 : 0;
}

// The text returned is in a static buffer that the next call overwrites, so callers copy it at
// once. side_out must have room for 7 characters, "CREDIT" and its terminator.
const char *NlEnquiryAmount(int currency_mode, const NltranRec *row, int currency_handle, const char *base_currency,
                            char *side_out)
{
    static char text[32];
    double amount = row->base_amount;
    std::string currency = trimmed(base_currency ? base_currency : "", 3);
    if (currency_mode == NL_ENQ_REPORTING) {
        amount = row->reporting_amount;
        char key[FILE_KEY_LEN + 1];
        std::snprintf(key, sizeof key, "%.16s", row->posting_code);
        NlmastRec master;
        // In reporting mode the account's currency decides the number of decimals. If the account
        // cannot be read, the base currency is used for that; the amount remains the reporting
        // amount.
        if (FileReadRow(TABLE_NLMAST, kSlot, 'D', 1, key, 0, master)) currency = trimmed(master.currency, 3);
    } else if (currency_mode == NL_ENQ_TRANSACTION) {
        amount = row->transaction_amount;
        currency = trimmed(row->currency_code, 3);
    }
    const int decimals = NlEnquiryDecimals(currency_handle, currency.c_str());
    // With two decimals, -1234.5 gives "CREDIT" and "1234.50". Zero counts as a debit.
    std::snprintf(side_out, 7, "%s", amount < 0 ? "CREDIT" : "DEBIT");
    std::snprintf(text, sizeof text, "%.*f", decimals, amount < 0 ? -amount : amount);
    return text;
}

// Falls back to 2 without a currency handle or when the lookup gives a negative number. An answer
// of 0 is kept, for currencies without decimals.
int NlEnquiryDecimals(int currency_handle, const char *currency)
{
    const int decimals = currency_handle >= 0 ? CeCurrencyDecimals(currency_handle, currency) : 2;
    return decimals < 0 ? 2 : decimals;
}

int NlCountEnquiryTransactions(const char *group, const char *reference, int *count_out, char *first_group_out,
                               const char *company, const char *number)
{
    // Null arguments count as empty, here and in NlEnquiryOpen.
    Criteria c{trimmed(group ? group : ""), trimmed(reference ? reference : ""), trimmed(company ? company : ""),
               trimmed(number ? number : "")};
    // The current company is filled in only when a number is given, since the company has no
    // effect without one.
    if (!c.number.empty() && c.company.empty()) c.company = nominal_up::NlDocCurrentCompany();
    // Counting makes the full selection, links included, so the count follows the same rules as
    // the enquiry that may come after it.
    const std::vector<Row> rows = selection(c);
    if (count_out) *count_out = (int)rows.size();
    // The caller's buffer needs 11 characters: 10 for the group and the terminator. An empty
    // selection gives an empty string.
    if (first_group_out)
        std::snprintf(first_group_out, 11, "%.10s", rows.empty() ? "" : rows.front().tran.transaction_group);
    return (int)rows.size();
}

void NlEnquiryOpen(const char *group, const char *first_group, const char *reference, int count,
                   int currency_handle, const char *base_currency, int currency_mode, const char *company,
                   const char *number, int document_detail, int reversal)
{
    (void)first_group;
    (void)count;   // counted again with the rows themselves
    // The application context is saved here and restored after run(), so the caller continues
    // under its own.
    char app[APPCTX_SIZE];
    saveapp(app);
    setapp("nl", "transaction_enquiry", 0);
    Enquiry e;
    e.criteria = Criteria{trimmed(group ? group : ""), trimmed(reference ? reference : ""),
                          trimmed(company ? company : ""), trimmed(number ? number : "")};
    if (!e.criteria.number.empty() && e.criteria.company.empty()) e.criteria.company = nominal_up::NlDocCurrentCompany();
    e.base_currency = trimmed(base_currency ? base_currency : "");
    e.currency_handle = currency_handle;
    e.currency_mode = currency_mode;
    e.reversal = reversal;
    e.detail = document_detail;
    // An empty selection does not stop the enquiry; it opens with one empty page. A caller that
    // does not want this has to count first, as NlTransactionGroupEnquiry does.
    e.rows = selection(e.criteria);
    if (e.document_mode()) {
        // The first form in the list is the one opened, and F5 goes through the rest in this
        // order. With no link feature in use there is a single form and F5 is not offered.
        e.forms.push_back("document_enquiry");
        if (projects_linked()) e.forms.push_back("document_project");
    } else {
        e.forms.push_back(IsDa0659Installed() ? "group_enquiry_emu" : "group_enquiry");
        if (documents_linked()) e.forms.push_back("group_document");
        if (projects_linked()) e.forms.push_back("group_project");
    }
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
    // Counted first, so that a group without transactions gets a message and no form is opened.
    NlCountEnquiryTransactions(group, "", &count, first_group, "", "");
    if (count == 0) {
        fpopmsg("no_trans_for_gr", group ? group : "", nul);
    } else {
        char base[8];
        std::snprintf(base, sizeof base, "%.3s", GetSysKey("NLBASECURR", "01"));
        // Starts in base currency and without reversal. The detail flag has no effect on a group
        // enquiry itself; it is handed on by F13, where a document enquiry can offer F2.
        NlEnquiryOpen(group, first_group, "", count, currency_handle, base, NL_ENQ_BASE, "", "",
                      documents_linked() ? 1 : 0, 0);
    }
    restapp(app);
}

}  // extern "C"
