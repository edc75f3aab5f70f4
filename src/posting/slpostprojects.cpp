// The project side of the sales invoice posting: an invoice page read with
// the projects of its lines, the validation (and remap of nominal accounts)
// of an invoice's projects, a line split over a short code's shares, and the
// project transfer line of one distribution line.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "commit_services.h"
#include "currency_services.h"
#include "defs.h"
#include "families.h"
#include "fieldtext.h"
#include "filea.h"
#include "filelock.h"
#include "general.h"
#include "korel.h"
#include "linkedlist.h"
#include "nlrecs.h"
#include "oprecs.h"
#include "numbered.h"
#include "predicates.h"
#include "prpost.h"
#include "prrecs.h"
#include "prvalid.h"
#include "scopes.h"
#include "slpost.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"

namespace {

constexpr int kLines = 10;
// The page part of a key is printed with three digits, so "/999" is the last page that fits its
// width.
constexpr int kMaxPages = 999;

using fieldtext::trimmed;

// Validation results kept between calls of a run: the last invoice validated
// and whether every invoice so far passed (-1) or some failed (0).
struct RemapState {
    std::string last_key;
    int result = -1;
} g_remap;

// The split of the line being shared out over a short code.
SlSplitState g_split{};

std::string page_key_of(const SlinvRec &p)
{
    char key[FILE_KEY_LEN + 1];
    SlinvRecKey1(key, p.batch_no, p.customer, p.invoice_no, p.page_no);
    return key;
}

// The "YYPP" period of a page: the last two characters of its year and its period.
std::string period_key_of(const SlinvRec &p)
{
    const std::string year = trimmed(p.year), period = trimmed(p.period);
    // A year of "2024" becomes "24", and with period "03" the result is "2403". A year of one or
    // two characters is used whole, and short parts are padded with blanks on the right.
    const std::string yy = year.size() > 2 ? year.substr(year.size() - 2) : year;
    return fieldtext::printed("%-2.2s%-2.2s", yy.c_str(), period.c_str());
}

// Makes a record whose lines all read as having no project or expense code but which still carries
// the page's key.
void empty_projects(PrsiRec &project, const std::string &key)
{
    std::memset(&project, 0, sizeof project);
    fieldtext::copy(project.page_key, key.c_str());
}

// An entry of the remap list: the invoice key, blank-padded to its width.
void remap_entry(char (&entry)[SL_REMAP_ENTRY], const char *invoice)
{
    fieldtext::pad(entry, invoice);
}

void add_to_remap_list(LinkedList *list, const std::string &invoice)
{
    char entry[SL_REMAP_ENTRY] = {};
    remap_entry(entry, invoice.c_str());
    ListTryWrite(list, entry);
    // The 0 stays until mode 1 of SlProjectRemap starts a new run, so the results for later
    // invoices are 0 as well even if they validate. SlInvoiceRemapFailed is what tells the
    // invoices apart.
    g_remap.result = 0;
}

// The nominal account of each line with a project or expense code becomes
// the one their posting rules give; false when a line does not validate.
bool remap_page(SlinvRec &page, const PrsiRec &project)
{
    // A failing line marks the page but does not end the loop, so the lines after it are still
    // validated and remapped.
    bool valid = true;
    const std::string period = period_key_of(page), date = trimmed(page.invoice_date);
    const int ask = FileLockCanAsk() ? 1 : 0;
    for (int i = 0; i < kLines; ++i) {
        const std::string code = trimmed(numbered::text(project, &PrsiRec::project_0, i)),
                          expense = trimmed(numbered::text(project, &PrsiRec::expense_0, i)),
                          account = trimmed(numbered::text(page, &SlinvRec::nl_code_0, i));
        if (!code.empty() || !expense.empty()) {
            char mapped[18] = "";
            if (PrValidateProjectExpense(code.c_str(), expense.c_str(), mapped, 1, ask, period.c_str(),
                                         date.c_str()) < 1) {
                // The line keeps the account it had, because the mapped one is copied only after
                // validation has passed.
                valid = false;
                continue;
            }
            fieldtext::copy(numbered::text(page, &SlinvRec::nl_code_0, i), sizeof page.nl_code_0,
                            trimmed(mapped).c_str());
        } else if (!account.empty() && IsPrDa1171InUse()) {
            // A line with an account but no project or expense code is only checked here; its
            // account is left alone.
            if (NlValidateShortCodeProjects(account.c_str(), date.c_str(), trimmed(page.period).c_str(),
                                            trimmed(page.year).c_str(), "", 1, ask, "", 0) == 0)
                valid = false;
        }
    }
    return valid;
}

// The pages of an invoice from "/001", each remapped and rewritten: false
// when the pages could not be read or rewritten.
bool remap_invoice(int slot, const std::string &invoice, LinkedList *list)
{
    for (int n = 1; n <= kMaxPages; ++n) {
        const std::string key = invoice + fieldtext::printed("/%03d", n);
        SlinvRec page;
        PrsiRec project;
        // Running out of pages is the normal end of the loop, so MISSING counts as success, even
        // for the first page; any other read error gives false. The page is read with a lock
        // because it is rewritten below.
        if (!SlReadInvoicePage(slot, &page, &project, 1, 1, key.c_str())) return *Geterrcode() == MISSING;
        if (!remap_page(page, project)) add_to_remap_list(list, invoice);
        // The page is rewritten even when some of its lines failed, since the others may have
        // received new accounts.
        if (!FileRewriteRow(TABLE_SLINV, slot, page)) return false;
    }
    return true;
}

}  // namespace

extern "C" {

// Reads one invoice page and, on request, the projects of its lines; returns 1 when the page was
// read and 0 otherwise. The project record is cleared first, so it holds nothing from an earlier
// page if the read fails. The lock applies to the page only; the project row is read without one.
int SlReadInvoicePage(int slot, SlinvRec *page, PrsiRec *project, int projects, int lock, const char *key)
{
    if (project) std::memset(project, 0, sizeof *project);
    char k[FILE_KEY_LEN + 1];
    std::snprintf(k, sizeof k, "%s", key ? key : "");
    if (!FileReadRow(TABLE_SLINV, slot, 'D', 1, k, lock, *page)) return 0;
    if (projects && project) {
        KeepStatus keep;
        char pk[FILE_KEY_LEN + 1];
        PrsiRecKey1(pk, page_key_of(*page).c_str());
        // Having no project row is not a failure: the page still counts as read, and its lines
        // simply have no projects.
        if (!FileReadRow(TABLE_PRSI, 1, 'D', 1, pk, 0, *project)) empty_projects(*project, page_key_of(*page));
    }
    return 1;
}

// Adds the VAT and tax lines of an invoice, from the given page on, to the caller's totals. The
// totals are not zeroed here, so the caller must set them first. The result is the number of pages
// read, 0 if the starting page could not be read.
int SlInvoiceVatTotals(const char *invoice_key, int slot, const char *first_page, double *vat_total,
                       double *tax_total)
{
    // Only the invoice part of the key is used, so a full page key may be passed as well.
    const std::string invoice(invoice_key, strnlen(invoice_key, SL_INVOICE_KEY));
    // "/003" starts at page 3, while null, empty or text without a slash starts at page 1. A slash
    // with no number after it gives 0, and the loop then reads nothing.
    int n = std::atoi(first_page && first_page[0] == '/' ? first_page + 1 : "1");
    int pages = 0;
    for (; n >= 1 && n <= kMaxPages; ++n) {
        SlinvRec page;
        if (!SlReadInvoicePage(slot, &page, nullptr, 0, 0, (invoice + fieldtext::printed("/%03d", n)).c_str()))
            break;
        ++pages;
        for (int i = 0; i < kLines; ++i) {
            const char type = numbered::text(page, &SlinvRec::goods_vat_0, i)[0];
            const double base = numbered::number(page, &SlinvRec::value_0, i);
            if (type == 'V') *vat_total += base;
            // Tax lines count only while the switch is on; with it off they are left out of both
            // totals.
            if (type == 'T' && IsDaSwitchOn("DA0460", 0)) *tax_total += base;
        }
    }
    return pages;
}

// Runs the remap in steps: mode 1 creates the list and resets the state, mode 2 handles the
// invoice a page belongs to, and mode 3 destroys the list. The result is -1 while every invoice
// has passed, 0 once one has failed, and -2 when pages could not be read or rewritten. Any other
// mode just returns the current result.
int SlProjectRemap(int mode, int slot, const SlinvRec *page, LinkedList *list)
{
    switch (mode) {
    case 1:
        std::memset(list, 0, sizeof *list);
        ListCreateUnique(list, SL_REMAP_ENTRY, SL_INVOICE_KEY);
        g_remap = RemapState{};
        return g_remap.result;
    case 2: {
        char key[FILE_KEY_LEN + 1];
        // The key is built with an empty page number and then cut to the invoice part, so all
        // pages of one invoice give the same text.
        SlinvRecKey1(key, page->batch_no, page->customer, page->invoice_no, "");
        const std::string invoice(key, SL_INVOICE_KEY);
        // The first page of an invoice remaps all its pages, so the following ones return at once.
        // This relies on an invoice's pages arriving together: one met again after another invoice
        // is processed a second time.
        if (invoice == g_remap.last_key) return g_remap.result;
        if (!remap_invoice(slot, invoice, list)) return -2;
        // Remembered only after the whole invoice went through, so that a call after a -2 tries
        // the invoice again.
        g_remap.last_key = invoice;
        return g_remap.result;
    }
    case 3:
        ListDestroy(list);
        return g_remap.result;
    default:
        return g_remap.result;
    }
}

// Returns 1 when the invoice is on the list of failed ones. The key is padded the same way as when
// it was written, or the lookup would not match. It must be called before mode 3 of SlProjectRemap
// destroys the list.
int SlInvoiceRemapFailed(LinkedList *list, const char *invoice_key)
{
    char wanted[SL_REMAP_ENTRY] = {};
    remap_entry(wanted, invoice_key);
    char entry[SL_REMAP_ENTRY];
    KeepStatus keep;
    return ListRead(list, 'D', 0, wanted, entry) == -1 ? 1 : 0;
}

// Turns the working copy of a line into one share of a short code: its amounts, its account and
// its project codes. The split state is shared by the whole file, so the shares of one line must
// be requested in order, starting with the first flag set, before another line is begun.
void SlSplitLineByShortCode(int first, SlinvRec *copy, PrsiRec *project, int line, const NlcodeRec *code,
                            const NlcodeprRec *split, int share, int currency_decimals, int base_decimals)
{
    double currency = 0, base = 0;
    SlSplitShare(&g_split, first, numbered::number(*copy, &SlinvRec::foreign_value_0, line),
                 numbered::number(*copy, &SlinvRec::value_0, line), numbered::number(*code, &NlcodeRec::percent_0, share),
                 currency_decimals, base_decimals, &currency, &base);
    // Only the first share takes the line's amounts: later ones find the
    // share before them in the copy, and the state keeps the line's.
    numbered::set_number(*copy, &SlinvRec::foreign_value_0, line, currency);
    numbered::set_number(*copy, &SlinvRec::value_0, line, base);
    char *account = numbered::text(*copy, &SlinvRec::nl_code_0, line);
    char *line_project = numbered::text(*project, &PrsiRec::project_0, line);
    char *line_expense = numbered::text(*project, &PrsiRec::expense_0, line);
    // Without a split record the share has no project, and the account then comes from the short
    // code itself.
    const std::string share_project = split ? trimmed(numbered::text(*split, &NlcodeprRec::project_0, share)) : "";
    if (!share_project.empty()) {
        const std::string share_expense = trimmed(numbered::text(*split, &NlcodeprRec::expense_0, share));
        fieldtext::copy(line_project, sizeof project->project_0, share_project.c_str());
        fieldtext::copy(line_expense, sizeof project->expense_0, share_expense.c_str());
        char mapped[18] = "";
        PrValidateProjectExpense(share_project.c_str(), share_expense.c_str(), mapped, 0, 0,
                                 period_key_of(*copy).c_str(), trimmed(copy->invoice_date).c_str());
        fieldtext::copy(account, sizeof copy->nl_code_0, trimmed(mapped).c_str());
    } else {
        fieldtext::copy(account, sizeof copy->nl_code_0, trimmed(numbered::text(*code, &NlcodeRec::account_0, share)).c_str());
        // The copy may still hold the project of the share before this one, which must not carry
        // over to a share without a project.
        line_project[0] = '\0';
        line_expense[0] = '\0';
    }
}

// Writes the transfer line for one invoice line: 1 when written, 0 when the line has neither
// project nor expense code, -1 when the write fails and -2 when no sequence could be obtained. The
// last two arguments may be null; otherwise each needs 11 bytes, and they are filled only when
// IsNlPrDa1170InUse holds.
int SlWriteProjectLine(SlinvRec *page, const PrsiRec *project, int line, const char *group, const char *reference,
                       const char *text, const char analysis[3][11], const PeriodRateRec *rate, FILE *file,
                       CurrConversion *emu, char *expense_group, char *sequence)
{
    const std::string code = trimmed(numbered::text(*project, &PrsiRec::project_0, line)),
                      expense = trimmed(numbered::text(*project, &PrsiRec::expense_0, line));
    if (code.empty() && expense.empty()) return 0;
    // The sign is turned round for the project side: an invoice value of 100 goes out as -100.
    double amount = -numbered::number(*page, &SlinvRec::value_0, line);
    // The emu conversion takes precedence over a period rate; with neither, the base value goes
    // out unconverted.
    if (emu) {
        amount = CurrConvert(amount, emu, -1);
    } else if (rate) {
        // A rate that rounds to zero at nine decimals is taken as 1, which avoids a division by
        // zero. With a rate of 1.25, -100 becomes -125 under "*" and -80 under any other operator.
        const double r = voskround(rate->rate, 9) == 0 ? 1.0 : rate->rate;
        amount = trimmed(rate->oper) == "*" ? amount * r : amount / r;
    }
    PrTransferLine out;
    std::memset(&out, 0, sizeof out);
    fieldtext::copy(out.project, code.c_str());
    fieldtext::copy(out.expense_code, expense.c_str());
    fieldtext::copy(out.period, period_key_of(*page).c_str());
    fieldtext::copy(out.group_ref, group);
    fieldtext::copy(out.account, trimmed(numbered::text(*page, &SlinvRec::nl_code_0, line)).c_str());
    fieldtext::copy(out.document, reference);
    fieldtext::copy(out.second_ref, trimmed(page->reference).c_str());
    fieldtext::copy(out.resource, trimmed(page->customer, sizeof page->customer).c_str());
    fieldtext::copy(out.narrative, text);
    // This has to be copied before the description is emptied further down.
    fieldtext::copy(out.line_narrative, trimmed(numbered::text(*page, &SlinvRec::nl_desc_0, line)).c_str());
    fieldtext::copy(out.ledger, "SL");
    for (int c = 0; c < 3; ++c) fieldtext::copy(out.analysis[c], analysis[c]);
    fieldtext::copy(out.date, trimmed(page->invoice_date).c_str());
    out.value = amount;
    if (IsDaSwitchOn("DA0589", 0)) {
        // The line's text holds the key of the sales-order line it came from.
        const bool credit = page->foreign_amount < 0 ||
                            (IsDa0432Installed() && page->foreign_amount == 0 &&
                             std::strncmp(page->reference, "CN", 2) == 0);
        // A negative amount makes a credit note. A zero amount does so only if IsDa0432Installed
        // holds and the reference begins with "CN"; everything else is an invoice.
        fieldtext::copy(out.doc_type, credit ? "CRN" : "INV");
        char k[FILE_KEY_LEN + 1];
        std::snprintf(k, sizeof k, "%s", numbered::text(*page, &SlinvRec::nl_desc_0, line));
        OpdetRec order_line;
        KeepStatus keep;
        // If the order line is not found, both source fields stay empty from the clearing above,
        // and the transfer line is still written.
        if (FileReadRow(TABLE_OPDET, 1, 'D', 1, k, 0, order_line)) {
            fieldtext::copy(out.source_account, trimmed(order_line.line_kind).c_str());
            fieldtext::copy(out.source_narrative, trimmed(order_line.warehouse).c_str());
        }
        // Emptied only after it has served as the key. The caller's page is changed, so whatever
        // uses this line afterwards sees no description.
        numbered::text(*page, &SlinvRec::nl_desc_0, line)[0] = '\0';
    }
    if (IsNlPrDa1170InUse()) {
        char group_out[11] = "", number[11] = "";
        // A failure here returns before anything has been written to the transfer file.
        if (!PrPostingSeqAndGroup(expense.c_str(), group_out, number, -1)) return -2;
        fieldtext::copy(out.expense_group, group_out);
        fieldtext::copy(out.sequence, number);
        if (expense_group) std::snprintf(expense_group, 11, "%s", group_out);
        if (sequence) std::snprintf(sequence, 11, "%s", number);
    }
    return PrWriteTransferLine(file, &out) == EOF ? -1 : 1;
}

}  // extern "C"
