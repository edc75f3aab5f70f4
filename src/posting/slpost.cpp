// The sales invoice batch posting. A run, or each block of a block posting,
// is one transaction: the items written, the pages marked posted, the
// customers' totals and the nominal postings of the run's transfer files are
// kept together or rolled back together, so that a run that fails or is
// killed leaves every invoice unposted for the next run, and a run that
// finishes leaves no invoice to post twice. Invoice rows are read with their
// lock; an invoice another process holds is passed over, not waited for.
#include "slpost.h"

#include <signal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "assets_services.h"
#include "cerecords.h"
#include "currency.h"
#include "controlaccounts.h"
#include "currency_services.h"
#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "docheader.h"
#include "docledger.h"
#include "browse_services.h"
#include "fieldtext.h"
#include "filea.h"
#include "filelock.h"
#include "filex.h"
#include "general.h"
#include "invoicehistory.h"
#include "jcpost.h"
#include "jcrecs.h"
#include "korel.h"
#include "korprint.h"
#include "counters.h"
#include "postingupcalls.h"
#include "linkedlist.h"
#include "nlrecs.h"
#include "nominal_services.h"
#include "numbered.h"
#include "oprecs.h"
#include "fxrecs.h"
#include "ponl.h"
#include "postingfiles.h"
#include "prpost.h"
#include "prrecs.h"
#include "predicates.h"
#include "scopes.h"
#include "slsettings.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"
#include "vatreg.h"

namespace {

constexpr int kSlot = 2;        // update slot of every table the run writes
constexpr int kLines = 10;      // distribution and job-costing lines of a page
constexpr int kMaxPages = 999;
constexpr int kBlockTries = 5;  // a block rolled back by a busy database is run again
constexpr int kKeyF1 = 1, kKeyF9 = 9;

using fieldtext::trimmed;

std::string key_text(const char *name) { return trimmed(GetSysKey(name, "00")); }
bool key_yes(const char *name) { return key_text(name) == "YES"; }

std::string period_key(const char *name)
{
    char period[8];
    SlPeriodKey(name, period, sizeof period);
    return period;
}

struct Settings {
    std::string sl_period, sl_year, nl_period, nl_year, jc_period, currency_type, base_currency, workdd, cont_post,
        jcr, company, nl_base_currency;
    int local_decimals = 2;
    bool nl_post = false, jc_post = false, jc_exp = false, projects = false, letters = false, multi_company = false,
         vat_register = true, close_zero = false, cred_gen = false, cred_invoice_date = false, orders_count = false,
         commit_same_group = false, project_remap = false, group_control = false, documents = false,
         link = false, advances = false, emu = false, multi_currency = false,
         fixed_assets = false;
    int credit_days = 0;
};

Settings read_settings(const std::string &batch)
{
    Settings s;
    s.sl_period = period_key("SLPERIOD");
    s.sl_year = key_text("SLYEAR");
    s.base_currency = key_text("BASECURR");
    s.currency_type = SlCurrencyType() ? trimmed(SlCurrencyType()) : "";
    s.workdd = key_text("WORKDD");
    const std::string decimals = key_text("LOCALDEC");
    s.local_decimals = decimals.empty() ? 2 : std::atoi(decimals.c_str());
    s.nl_post = key_yes("NL_INSTAL") && key_yes("SLNLPOST");
    s.nl_period = period_key("NLPERIOD");
    s.nl_year = key_text("NLYEAR");
    s.cont_post = key_text("SLCONTPOST");
    if (s.cont_post == "BATCH" && IsNlDocumentKeyOn("SL")) s.cont_post = "ITEM";
    s.jc_post = key_yes("JC_INSTAL") && key_yes("SLJCPOST");
    s.jc_exp = key_yes("SLJCEXP");
    s.jc_period = period_key("JCPERIOD");
    s.jcr = key_text("JCR");
    s.projects = key_yes("PR_INSTAL");
    s.project_remap = s.projects && key_yes("SLPRREMAP");
    s.nl_base_currency = key_text("NLBASECURR");
    s.letters = key_yes("CM_INSTAL");
    s.multi_company = key_text("SLMULTCOMP") == "Y" || key_text("SLMULTCOMP") == "YES";
    const char *vatreg = std::getenv("VATREG");
    s.vat_register = !(vatreg && std::strcmp(vatreg, "NO") == 0);
    s.close_zero = key_yes("SLCLOSZERO");
    s.cred_gen = key_yes("SLCREDGEN") || (IsDa0799Installed() && IsDa0417Installed());
    s.cred_invoice_date = key_text("SLCRCHECK") == "I";
    s.credit_days = GetSysKeyInt("SLCREDDAYS", "00");
    s.orders_count = key_yes("OP_INSTAL") && key_yes("OPOUTORD");
    s.commit_same_group = key_text("SLCOMMITG") == "SAME";
    s.documents = s.nl_post && IsNlDocumentKeyOn("SL");
    s.advances = IsDa0688Installed() && !key_yes("OPCONINV");
    s.emu = IsDa0659Installed();
    s.multi_currency = IsDa0814Installed() && IsDa0918Installed();
    s.fixed_assets = IsDa0476Installed() && key_yes("FA_INSTAL");
    s.link = s.documents || (s.nl_post && IsNlPrDa1170InUse());
    s.group_control = IsDa1159Installed() && (key_text("SLGRPCTRL") == "FULL" || key_text("SLGRPCTRL") == "VALUE");
    s.company = batch.size() > 2 ? batch.substr(2, 1) : "";
    return s;
}

// Statics that outlive one call: the customer filter, the last key posted
// and the block flags of a block posting.
struct BlockState {
    std::string customer_filter, last_key, first_group;
    bool more_blocks = false, first_block = true;
    int block_counter = 0;
    int group_popup_shown = 0;  // group account control's pop-up, once a run
    SlPostingTotals run{}, block{};
} g_state;

struct Page {
    SlinvRec base;
};

// A customer's amount and latest invoice date, added to its record at the end.
struct CustomerEntry {
    double amount = 0;
    std::string date;
};

// A control total: the customer's control account per reference, period,
// year, currency (and with "ITEM" customer and dates).
struct ControlTotal {
    SlNlLine line{};
    int kind = 1;  // 1 invoice lines; 2 accepted and 3 other letters
};

// A customer's open items as the credit check counts them: their total and
// whether one of them is an invoice past the credit days.
struct OpenItems {
    double total = 0;
    bool overdue = false;
};

struct Run {
    std::string batch, reference, context;
    int mode = 0, quiet = 0, handle = -1, block_size = 0, blocks = 0;
    Settings s;
    std::string group, base_name, header_current, header_other, jc_name, today;
    PostingFileSet files{};
    FILE *jc = nullptr;
    // The project transfer file and the invoices whose projects failed.
    FILE *pr = nullptr;
    std::string pr_name;
    int pr_lines = 0;
    LinkedList remap{};
    bool remap_made = false;
    std::map<std::string, CustomerEntry> customers;
    std::map<std::string, ControlTotal> controls;
    bool letters_settled = false;  // a letter of the run posted to the control totals
    std::string summary_document;  // the run's letter summary document
    double summary_total = 0;
    // Fixed assets: checked at the block's first invoice; while active each
    // posted page's templates are applied to the register.
    bool fa_checked = false, fa_active = false;
    FaIntegrationCtx fa{};
    int fa_templates = -1, fa_count = 0;
    char fa_template[512] = {};
    std::string fa_marker;  // 'N' when the nominal period is ahead of the ledger's
    // The credit check's view of each customer's open items, read once a
    // block and kept up to date by every item the block writes (an item of
    // the run written or changed any other way drops its customer's entry).
    std::map<std::string, OpenItems> open_items;
    std::string last_invoice;
    bool failed = false;       // a write the block cannot go on without
    bool retry = false;        // ... failed on a busy database or a row held elsewhere
    std::string failure;       // why, for the log and the print
    int posted = 0;            // invoices posted in this block
};

void log_line(const std::string &text) { printlog(text.c_str()); }

// A message the operator sees when one can answer, and the run log always.
void notice(const Run &run, const char *id, const char *a = "", const char *b = "")
{
    const std::string text = fmsg(id, a, b, 0);
    log_line(text);
    if (!run.quiet && run.context == "sl" && FileLockCanAsk()) fpopmsg(id, a, b);
}

void print_line(const char *block, const char *f1, const char *v1, const char *f2 = nullptr, const char *v2 = nullptr,
                const char *f3 = nullptr, const char *v3 = nullptr)
{
    KeepStatus keep;
    useprint("sys_form1", 0);
    printfld(block, f1, v1, f2, v2, f3, v3);
}

// A test's crash (test-only, ORDFEED_TEST_KILL_SL_AFTER_INVOICE): the
// process ends without a word once that many invoices are posted in the
// open transaction, or with "nominal" after the transfer files are posted.
void test_kill_point(const std::string &point)
{
    const char *at = std::getenv("ORDFEED_TEST_KILL_SL_AFTER_INVOICE");
    if (at && point == at) raise(SIGKILL);
}

std::string invoice_key(const SlinvRec &p)
{
    char key[FILE_KEY_LEN + 1];
    SlinvRecKey1(key, p.batch_no, p.customer, p.invoice_no, "");
    return std::string(key, SL_INVOICE_KEY);
}

std::string page_key(const std::string &invoice, const char *page)
{
    char key[FILE_KEY_LEN + 1];
    SlinvRecKey1(key, invoice.substr(0, 6).c_str(), invoice.substr(6, 8).c_str(), invoice.substr(14, 10).c_str(),
                 page);
    return key;
}

std::string page_number(int page)
{
    return fieldtext::printed("/%03d", page);
}

// The first row at or after key (a key no row has, such as an invoice's
// "/999", positions before the row that follows it): 1 read, 0 at the end,
// -1 unreadable.
int read_after(std::string &key, int lock, SlinvRec &row)
{
    char k[FILE_KEY_LEN + 1];
    std::snprintf(k, sizeof k, "%s", key.c_str());
    if (FileReadRow(TABLE_SLINV, kSlot, 'D', 1, k, lock, row)) return 1;
    if (*Geterrcode() != MISSING) return -1;
    if (FileReadRow(TABLE_SLINV, kSlot, 'N', 1, k, lock, row)) {
        key = k;
        return 1;
    }
    const int st = *Geterrcode();
    return st == ENDFILE || st == MISSING ? 0 : -1;
}

// The pages of an invoice from "/001", read with their lock: false when a
// page is held by another process (nothing of the invoice is then posted).
bool read_pages(const std::string &invoice, int lock, std::vector<Page> &pages)
{
    pages.clear();
    for (int n = 1; n <= kMaxPages; ++n) {
        char k[FILE_KEY_LEN + 1];
        std::snprintf(k, sizeof k, "%s", page_key(invoice, page_number(n).c_str()).c_str());
        Page p;
        if (!FileReadRow(TABLE_SLINV, kSlot, 'D', 1, k, lock, p.base)) {
            if (*Geterrcode() == LOCKED) return false;
            break;
        }
        pages.push_back(p);
    }
    return true;
}

double line_base(const SlinvRec &p, int i) { return numbered::number(p, &SlinvRec::value_0, i); }
double line_currency(const SlinvRec &p, int i) { return numbered::number(p, &SlinvRec::foreign_value_0, i); }
std::string line_account(const SlinvRec &p, int i) { return trimmed(numbered::text(p, &SlinvRec::nl_code_0, i)); }

int currency_decimals(const Settings &s, const std::string &currency)
{
    if (currency.empty() || currency == s.base_currency) return s.local_decimals;
    KeepStatus keep;
    const int d = CeCurrencyDecimals(FileHandle(TABLE_CENCUR, 1), currency.c_str());
    return d >= 0 ? d : s.local_decimals;
}

bool is_credit(const SlinvRec &first)
{
    if (first.foreign_amount < 0) return true;
    return IsDa0432Installed() && first.foreign_amount == 0 && std::strncmp(first.reference, "CN", 2) == 0;
}

// ---- checks before the run ----

}  // namespace

extern "C" int SlInvoiceIsBalanced(int handle, const char *invoice_key)
{
    (void)handle;
    std::vector<Page> pages;
    const std::string invoice(invoice_key, strnlen(invoice_key, SL_INVOICE_KEY));
    if (!read_pages(invoice, 0, pages) || pages.empty()) return 1;
    const std::string currency = trimmed(pages[0].base.currency);
    const Settings s = read_settings("");
    const int decimals = currency_decimals(s, currency);
    double sum = 0;
    for (const Page &p : pages)
        for (int i = 0; i < kLines; ++i) sum = voskround(sum + line_currency(p.base, i), decimals);
    return d_compare(sum, voskround(pages[0].base.foreign_amount, decimals), decimals) == 0 ? 1 : 0;
}

extern "C" int SlCheckBatchBalances(int sql_table, int single_invoice, int handle, const char *reference,
                                    const char *batch)
{
    (void)sql_table;
    std::string key = batch;
    SlinvRec row;
    while (read_after(key, 0, row) == 1 && trimmed(row.batch_no, sizeof row.batch_no) == trimmed(batch)) {
        const std::string invoice = invoice_key(row);
        const bool wanted = !single_invoice || trimmed(row.invoice_no, sizeof row.invoice_no) == trimmed(reference);
        if (wanted && std::toupper(static_cast<unsigned char>(row.posting_ind[0])) == 'N' &&
            !SlInvoiceIsBalanced(handle, invoice.c_str())) {
            const std::string number = fieldtext::printed("%-10.10s", row.invoice_no);
            aborterr(fmsg("bad_invoice", batch, number.c_str(), 0));
            return 0;
        }
        key = page_key(invoice, "/999");
    }
    return 1;
}

namespace {

// Group account control: the log line of a breach naming the invoice, and
// the pop-up the first time in the run.
void group_control_breach(const char *id, const char *popup_id, const char *invoice_key, int *popup_shown)
{
    char batch[7], customer[9], number[11];
    SlinvRecSplitKey1(invoice_key, batch, customer, number, nullptr);
    printlog(fmsg(id, trimmed(batch).c_str(), trimmed(customer).c_str(), trimmed(number).c_str(), 0));
    if (popup_shown && !*popup_shown) {
        *popup_shown = 1;
        if (FileLockCanAsk()) fpopmsg(popup_id);
    }
}

}  // namespace

// The lines of every page add up, on group accounts, to what the control
// account takes of them: a line on a group account (or a short code's share
// of one) is what must balance, and under "FULL" no line and no control
// account may be a group account at all. The balance is asked of the whole
// invoice, so that one page's lines may balance another's.
extern "C" int SlGroupAccountControl(const char *control_account, const char *invoice_key, int *popup_shown)
{
    const bool full = trimmed(GetSysKey("SLGRPCTRL", "00")) == "FULL";
    KeepStatus keep;
    const bool control_group = NlIsGroupAccount(control_account) != 0;
    const std::string invoice(invoice_key, strnlen(invoice_key, SL_INVOICE_KEY));
    double total = 0;
    bool present = false;
    int decimals = 2;
    for (int n = 1; n <= kMaxPages && !present; ++n) {
        SlinvRec p;
        if (!SlReadInvoicePage(kSlot, &p, nullptr, 0, 0, page_key(invoice, page_number(n).c_str()).c_str())) break;
        const std::string currency = trimmed(p.currency), date = trimmed(p.invoice_date);
        decimals = CurrDecimals(currency.c_str());
        for (int i = 0; i < kLines && !present; ++i) {
            const std::string account = line_account(p, i);
            if (account.empty()) continue;
            const double amount = line_currency(p, i);
            double share = 0;
            if (NlShortCodeExists(account.c_str())) {
                if (NlShortCodeGroupShare(account.c_str(), date.c_str(), "", "", currency.c_str(), amount, &share) &&
                    full)
                    present = true;
            } else if (NlIsGroupAccount(account.c_str())) {
                if (full) present = true;
                share = amount;
            }
            total += share;
            if (control_group) total -= amount;
        }
    }
    int result = 0;
    if (full && control_group) {
        group_control_breach("grp_acc_control_err", "grp_acc_no_post", invoice_key, popup_shown);
        result = -1;
    }
    if (present) {
        group_control_breach("grp_acc_present_err", "grp_acc_no_post", invoice_key, popup_shown);
        result = -1;
    } else if (voskround(total, decimals < 0 ? 2 : decimals) != 0) {
        group_control_breach("grp_acc_total_err", "non_zero_no_post", invoice_key, popup_shown);
        result = -1;
    }
    return result;
}

// ---- ledger documents ----

extern "C" void SlDocumentTypeCodes(NldochRec *header, const SlinvRec *page)
{
    const char origin = page->source[0], marker = page->credit_marker[0];
    const bool credit = marker == 'C';
    fieldtext::copy(header->actual_ledger, DocTransactionType("814", origin));
    const char *code;
    switch (origin) {
    case 'b': code = credit ? "172" : "171"; break;
    case 'o': code = credit ? "071" : marker == 'R' ? "073" : "072"; break;
    case 'r': code = credit ? "123" : "122"; break;
    case 't': code = credit ? "182" : "181"; break;
    default: code = is_credit(*page) ? "142" : "146"; break;
    }
    fieldtext::copy(header->transaction_code, code);
}

extern "C" int SlWriteDocumentHeader(NldochRec *header, const SlinvRec *page, const char *number, int projects)
{
    const std::string key = NlDocKey(NlDocCurrentCompany(), number);
    if (key.size() < sizeof header->company) return 0;
    fieldtext::fill(header->company, key.substr(0, sizeof header->company).c_str());
    fieldtext::copy(header->document_number, key.substr(sizeof header->company).c_str());
    fieldtext::copy(header->line_counter, "0001");
    fieldtext::copy(header->source_account, trimmed(page->customer, sizeof page->customer).c_str());
    fieldtext::copy(header->source_item, trimmed(page->invoice_no, sizeof page->invoice_no).c_str());
    fieldtext::copy(header->source_ledger, "814");
    fieldtext::copy(header->source_batch, trimmed(page->batch_no, sizeof page->batch_no).c_str());
    fieldtext::copy(header->currency, trimmed(page->currency).c_str());
    fieldtext::copy(header->project_flag, projects ? "Y" : "N");
    fieldtext::copy(header->date_1, trimmed(page->eff_date).c_str());
    fieldtext::copy(header->status, "L");
    fieldtext::copy(header->transaction_type, is_credit(*page) ? "CRN" : "INV");
    SlDocumentTypeCodes(header, page);
    char out[NL_DOC_NUMBER + 1] = "";
    return NlDocWriteHeader(header, out) ? 1 : 0;
}

namespace {

// ---- nominal lines ----

void write_nl_line(Run &run, SlNlLine &l)
{
    if (fieldtext::blank(l.period)) fieldtext::copy(l.period, run.s.sl_period.c_str());
    if (fieldtext::blank(l.year)) fieldtext::copy(l.year, run.s.sl_year.c_str());
    if (fieldtext::blank(l.posting_date)) fieldtext::copy(l.posting_date, run.today.c_str());
    int index = 0, kind = 0;
    // A header refused for a value too wide is left empty: no file begins
    // without its header.
    if (run.header_current.empty() || run.header_other.empty() ||
        PostingFileSetOpen(&run.files, run.s.nl_year.c_str(), l.year, l.period, run.header_current.c_str(),
                           run.header_other.c_str(), run.base_name.c_str(), &index, &kind) != 0) {
        run.failed = true;
        run.failure = fmsg("nl_file_not_made", run.base_name.c_str(), l.period, 0);
        return;
    }
    char text[2 * SL_NL_LINE_SIZE];
    if (SlNlDetailLine(text, SL_NL_LINE_SIZE, &l, run.s.nl_period.c_str(), run.s.currency_type.c_str()) != 0) {
        run.failed = true;
        run.failure = fmsg("nl_file_not_made", run.base_name.c_str(), l.period, 0);
        return;
    }
    const size_t detail_used = std::strlen(text);
    const bool companions_made = !l.emu || SlNlEmuLine(text + detail_used, sizeof text - detail_used, &l) == 0;
    const size_t used = std::strlen(text);
    if (!companions_made || (run.s.link && SlNlLinkLine(text + used, sizeof text - used, &l) != 0) ||
        PostingFileSetWrite(&run.files, kind, index, text) != 0) {
        run.failed = true;
        run.failure = fmsg("nl_file_not_made", run.base_name.c_str(), l.period, 0);
    }
}

struct Invoice {
    std::string key, customer, number;
    std::vector<Page> pages;
    SlcustRec customer_row{};
    bool customer_found = false;
    std::string control_account;
    double vat_total = 0;
    int decimals = 2;
    // VAT protocols: the first page's register codes and type, and the
    // protocol numbers in the VAT and the normal register.
    SlinvX extension{};
    std::string protocol, normal_protocol;
    std::string document;  // its ledger document's number
    // Payment letters: the letter result (0 none, 1 settled by a letter, 2
    // split over its terms) and the letter reference a source gave.
    int letter = 0;
    std::string letter_ref;
    SlcustX customer_ext{};
    CurrConversion emu{};  // under EMU: base into the invoice's currency
    // Customers with their own currency: base into the customer's currency,
    // and (an invoice in a third currency) the invoice's into the customer's.
    CurrConversion to_customer{}, invoice_to_customer{};
    bool invoice_converted = false;
    // The conversion of its project lines into the nominal ledger's base
    // currency: the period rate, or under EMU a prepared conversion.
    PeriodRateRec pr_rate{};
    CurrConversion pr_emu{};
    bool pr_with_emu = false;
};

// ---- project lines ----

// A write the block cannot go on without: the block is rolled back.
void fail(Run &run, const char *id, const std::string &a, const std::string &b = "")
{
    if (*Geterrcode() == LOCKED || *Geterrcode() == REFUSED) run.retry = true;
    run.failed = true;
    run.failure = fmsg(id, a.c_str(), b.c_str(), 0);
}


void write_project_line(Run &run, const Invoice &inv, SlinvRec page, const PrsiRec &project, int line, SlNlLine &l)
{
    if (!run.pr) return;
    char group[11] = "", sequence[11] = "";
    const int written = SlWriteProjectLine(&page, &project, line, run.group.c_str(), inv.number.c_str(),
                                           trimmed(page.cust_name).c_str(), l.analysis,
                                           inv.pr_with_emu ? nullptr : &inv.pr_rate, run.pr,
                                           inv.pr_with_emu ? const_cast<CurrConversion *>(&inv.pr_emu) : nullptr,
                                           group, sequence);
    if (written == 1) ++run.pr_lines;
    // The LINK line of the nominal line names the project posting it matches.
    fieldtext::copy(l.expense_group, group);
    fieldtext::copy(l.sequence, sequence);
    if (written == -1) fail(run, "pr_file_not_made", run.pr_name);
    if (written == -2) fail(run, "error_prseqnum", inv.key);
}

// A line whose account is a short code with shares: one nominal line (and
// project line) per share, each with the share's account and amounts.
// False when the account has no shares (the line is posted whole).
bool split_line(Run &run, const Invoice &inv, const SlinvRec &p, const PrsiRec &project, int line, SlNlLine &l)
{
    const std::string account = line_account(p, line);
    char k[FILE_KEY_LEN + 1];
    NlcodeRecKey1(k, account.c_str(), "");
    const std::string code = std::string(k, 10);
    SlinvRec copy = p;
    PrsiRec shares_project = project;
    bool first = true;
    KeepStatus keep;
    NlcodeRec row;
    bool found = FileReadRow(TABLE_NLCODE, 1, 'D', 1, k, 0, row) != 0;
    for (;;) {
        if (!found && !FileReadRow(TABLE_NLCODE, 1, 'N', 1, k, 0, row)) break;
        found = false;
        if (std::string(row.short_code, 10) != code) break;
        char pk[FILE_KEY_LEN + 1];
        NlcodeprRecKey1(pk, row.short_code, row.seq_no);
        NlcodeprRec shares;
        if (!FileReadRow(TABLE_NLCODEPR, 1, 'D', 1, pk, 0, shares)) std::memset(&shares, 0, sizeof shares);
        for (int share = 0; share < kLines && !run.failed; ++share) {
            if (numbered::number(row, &NlcodeRec::percent_0, share) == 0) continue;
            SlSplitLineByShortCode(first, &copy, &shares_project, line, &row, &shares, share, inv.decimals,
                                   run.s.local_decimals);
            first = false;
            SlNlLine s = l;
            write_project_line(run, inv, copy, shares_project, line, s);
            fieldtext::copy(s.account, line_account(copy, line).c_str());
            s.base_amount = -line_base(copy, line);
            s.currency_amount = -line_currency(copy, line);
            fieldtext::copy(s.project, trimmed(numbered::text(shares_project, &PrsiRec::project_0, line)).c_str());
            fieldtext::copy(s.expense, trimmed(numbered::text(shares_project, &PrsiRec::expense_0, line)).c_str());
            write_nl_line(run, s);
        }
    }
    return !first;
}

// The ledger document of an invoice's nominal lines, for their LINK lines.
void document_fields(const Run &run, const Invoice &inv, SlNlLine &l)
{
    if (!run.s.link || !run.s.documents) return;
    const SlinvRec &first = inv.pages[0].base;
    NldochRec codes{};
    SlDocumentTypeCodes(&codes, &first);
    fieldtext::copy(l.document, inv.document.c_str());
    fieldtext::copy(l.doc_line, "0001");
    fieldtext::copy(l.doc_type, is_credit(first) ? "CRN" : "INV");
    fieldtext::copy(l.doc_code, trimmed(codes.transaction_code).c_str());
}

// The invoice's EMU rates, for the EMU line that follows each nominal line.
void emu_fields(const Run &run, const Invoice &inv, SlNlLine &l)
{
    if (!run.s.emu) return;
    l.emu = 1;
    l.emu_rate1 = inv.emu.exchange_rate1;
    l.emu_rate2 = inv.emu.exchange_rate2;
    fieldtext::copy(l.emu_op1, trimmed(inv.emu.operator1).c_str());
    fieldtext::copy(l.emu_op2, trimmed(inv.emu.operator2).c_str());
}

// The nominal half of a page: its distribution lines (each with its project
// line), and their amounts added to the customer's control total.
void post_page_lines(Run &run, const Invoice &inv, const SlinvRec &p, const PrsiRec &project, int page_no,
                     SlPostingTotals &block)
{
    const bool batch_totals = run.s.cont_post == "BATCH";
    const std::string currency = trimmed(p.currency);
    std::string currency_text;
    {
        KeepStatus keep;
        currency_text = CeCurrencyOperator(FileHandle(TABLE_CENCUR, 1), currency.c_str());
    }
    for (int i = 0; i < kLines && !run.failed; ++i) {
        const std::string account = line_account(p, i);
        if (account.empty()) continue;
        SlNlLine l{};
        fieldtext::copy(l.account, account.c_str());
        fieldtext::copy(l.reference, inv.number.c_str());
        fieldtext::copy(l.date, trimmed(p.invoice_date).c_str());
        const std::string line_text = trimmed(numbered::text(p, &SlinvRec::nl_desc_0, i));
        fieldtext::copy(l.text, (line_text.empty() ? trimmed(p.cust_name) : line_text).c_str());
        l.base_amount = -line_base(p, i);
        l.currency_amount = -line_currency(p, i);
        fieldtext::copy(l.period, trimmed(p.period).c_str());
        fieldtext::copy(l.year, trimmed(p.year).c_str());
        fieldtext::copy(l.posting_date, trimmed(p.eff_date).c_str());
        fieldtext::copy(l.currency, currency.c_str());
        l.rate = p.exchange_rate;
        fieldtext::copy(l.currency_text, currency_text.c_str());
        fieldtext::copy(l.line_code, trimmed(numbered::text(p, &SlinvRec::vat_code_0, i)).c_str());
        char codes[3][11];
        ReadAnalysisCodes(AnalysisKey(inv.customer.c_str(), inv.number.c_str(), (page_no - 1) * 10 + i), codes[0],
                          codes[1], codes[2]);
        const char *own[3] = {p.analysis_1, p.analysis_2, p.analysis_3};
        for (int c = 0; c < 3; ++c)
            fieldtext::copy(l.analysis[c], (fieldtext::blank(codes[c]) ? trimmed(own[c]) : trimmed(codes[c])).c_str());
        fieldtext::copy(l.project, trimmed(numbered::text(project, &PrsiRec::project_0, i)).c_str());
        fieldtext::copy(l.expense, trimmed(numbered::text(project, &PrsiRec::expense_0, i)).c_str());
        document_fields(run, inv, l);
        emu_fields(run, inv, l);
        const bool split = IsPrDa1171InUse() && split_line(run, inv, p, project, i, l);
        if (!split) {
            if (run.s.projects) write_project_line(run, inv, p, project, i, l);
            write_nl_line(run, l);
        }
        ++block.nl_lines;

        // The control total: the line's amounts with their own sign.
        SlNlLine c{};
        fieldtext::copy(c.account, inv.control_account.c_str());
        fieldtext::copy(c.reference, batch_totals ? run.batch.c_str() : inv.number.c_str());
        fieldtext::copy(c.period, l.period);
        fieldtext::copy(c.year, l.year);
        fieldtext::copy(c.currency, currency.c_str());
        fieldtext::copy(c.currency_text, currency_text.c_str());
        c.rate = l.rate;
        c.summary = 1;
        document_fields(run, inv, c);
        emu_fields(run, inv, c);
        fieldtext::copy(c.kind, "C");
        if (!batch_totals) {
            fieldtext::copy(c.date, l.date);
            fieldtext::copy(c.posting_date, l.posting_date);
            for (int k = 0; k < 3; ++k) fieldtext::copy(c.analysis[k], trimmed(own[k]).c_str());
        } else {
            fieldtext::copy(c.date, run.today.c_str());
        }
        std::string total_key = "1|" + std::string(c.reference) + "|" + c.account + "|" + c.currency + "|" + c.period + "|" +
                                c.year;
        if (!batch_totals) total_key += std::string("|") + inv.customer + "|" + c.date + "|" + c.posting_date;
        ControlTotal &t = run.controls[total_key];
        const double base = t.line.base_amount + line_base(p, i), cur = t.line.currency_amount + line_currency(p, i);
        t.line = c;
        t.line.base_amount = base;
        t.line.currency_amount = cur;
    }
}

// A cost code of expense type reverses the sign of its job-cost line.
bool cost_code_is_expense(const std::string &code)
{
    KeepStatus keep;
    char k[FILE_KEY_LEN + 1];
    JcexpsRecKey1(k, code.c_str());
    JcexpsRec row;
    return FileReadRow(TABLE_JCEXPS, 1, 'D', 1, k, 0, row) && row.kind[0] == 'E';
}

// The job-cost half of a page.
void post_page_jobs(Run &run, const Invoice &inv, const SlinvRec &p)
{
    if (!run.jc) return;
    const bool with_currency = !trimmed(p.currency).empty();
    for (int i = 0; i < kLines; ++i) {
        const std::string job = trimmed(numbered::text(p, &SlinvRec::job_code_0, i));
        if (job.empty()) continue;
        const std::string cost = trimmed(numbered::text(p, &SlinvRec::expense_code_0, i));
        double amount = with_currency ? line_base(p, i) : line_currency(p, i);
        if (run.s.jc_exp && cost_code_is_expense(cost)) amount = -amount;
        const std::string line_text = trimmed(numbered::text(p, &SlinvRec::nl_desc_0, i));
        char line[256];
        SlJobCostLine(line, sizeof line, job.c_str(), cost.c_str(), trimmed(p.invoice_date).c_str(),
                      (line_text.empty() ? trimmed(p.cust_name) : line_text).c_str(), amount, inv.customer.c_str(),
                      inv.number.c_str());
        if (std::fputs(line, run.jc) < 0) {
            run.failed = true;
            run.failure = fmsg("jc_file_not_made", run.jc_name.c_str(), 0);
            return;
        }
    }
}

// The customer and control account of an invoice: false passes it over
// (not counted), with the log line that names it.
bool control_account(Run &run, Invoice &inv, const SlinvRec &first)
{
    if (!inv.customer_found) {
        log_line(fmsg("cust_err", inv.customer.c_str(), 0));
        return false;
    }
    CecontRec row{};
    const std::string code1 = trimmed(inv.customer_row.control_code), code2 = trimmed(first.control_code),
                      currency = trimmed(first.currency);
    {
        KeepStatus keep;
        if (!ReadControlAccountRow('R', code1.c_str(), code2.c_str(), currency.c_str(), &row, nullptr, -1, "")) {
            log_line(fmsg("control_err", code1.c_str(), code2.c_str(), currency.c_str(), 0));
            return false;
        }
    }
    char account[CONTROL_ACCOUNT_SIZE + 1];
    std::snprintf(account, sizeof account, "%s", trimmed(row.control_account).c_str());
    const std::string post = run.s.nl_post ? "YES" : "NO";
    const std::string multi = run.s.multi_company ? "YES" : "NO";
    {
        KeepStatus keep;
        if (!CheckAccountInCompany(FileHandle(TABLE_NLMAST, 1), post.c_str(), account, run.s.company.c_str(),
                                   multi.c_str()))
            return false;
    }
    inv.control_account = trimmed(account);
    return true;
}

// ---- the customer's credit ----

double cutoff_day(const Settings &s) { return rt_today() - s.credit_days; }

void count_open_item(const Settings &s, const SlitemRec &item, OpenItems &open)
{
    if (item.status[0] != 'O') return;
    open.total += item.value;
    if (trimmed(item.doc_type) != "INV" || item.value == 0) return;
    const int day = datchk(trimmed(s.cred_invoice_date ? item.item_date : item.due_date).c_str());
    if (day > 0 && day < cutoff_day(s)) open.overdue = true;
}

OpenItems read_open_items(const Settings &s, const char *account)
{
    OpenItems open;
    char k[FILE_KEY_LEN + 1];
    SlitemRecKey1(k, account, "");
    SlitemRec item;
    KeepStatus keep;
    // Positioned before the customer's first item, then read in key order.
    bool found = FileReadRow(TABLE_SLITEM, 1, 'D', 1, k, 0, item) != 0;
    for (;;) {
        if (!found && !FileReadRow(TABLE_SLITEM, 1, 'N', 1, k, 0, item)) break;
        found = false;
        if (std::strncmp(item.account, account, 8) != 0) break;
        count_open_item(s, item, open);
    }
    return open;
}

// An item the block wrote: counted for its customer once the customer's open
// items are known (read later, they include it).
void note_item_written(Run &run, const SlitemRec &item)
{
    const auto known = run.open_items.find(trimmed(item.account, sizeof item.account));
    if (known != run.open_items.end()) count_open_item(run.s, item, known->second);
}

// 1 over the credit limit, 2 overdue items, 0 otherwise (the customer's
// open items as they stand in this transaction). The items are read at the
// customer's first invoice of the block only, so that a block costs one
// pass over each customer's items however many invoices it posts; the total
// is compared in the ledger's decimals, so the order it was added in cannot
// tip it over the limit.
// The customer's outstanding orders in base currency: kept in its own
// currency, converted back through the conversion the invoice prepared.
double orders_in_base(const Run &run, const SlcustRec &c, const SlinvRec &first, const CurrConversion *to_customer,
                      const CurrConversion *emu)
{
    if (trimmed(c.currency).empty()) return c.order_total;
    if (run.s.multi_currency && to_customer) return CurrConvertBack(c.order_total, to_customer, -1);
    if (run.s.emu && emu && !fieldtext::blank(emu->target_currency)) return CurrConvertBack(c.order_total, emu, -1);
    const double rate = voskround(first.exchange_rate, 9) == 0 ? 1.0 : first.exchange_rate;
    return c.order_total / rate;
}

int check_credit(Run &run, const SlcustRec &c, const SlinvRec &first, const CurrConversion *to_customer,
                 const CurrConversion *emu)
{
    const std::string account = trimmed(c.account, sizeof c.account);
    auto known = run.open_items.find(account);
    if (known == run.open_items.end())
        known = run.open_items.emplace(account, read_open_items(run.s, c.account)).first;
    const OpenItems &open = known->second;
    double total = open.total;
    if (run.s.orders_count) total += orders_in_base(run, c, first, to_customer, emu);
    if (c.credit_limit != 0 && voskround(total, run.s.local_decimals) > c.credit_limit) return 1;
    return open.overdue ? 2 : 0;
}

// Under credit control the check answers with flags (1 account held, 2 over
// the limit, 4 overdue); the report reads one verdict (1 over the limit or
// held, 2 overdue), so a held or over-limit account is not reported as a bad
// debtor.
int standard_verdict(int answer)
{
    if (!IsDa1308Installed() || answer < 0 || answer == 99) return answer;
    if (answer & 3) return 1;
    return (answer & 4) ? 2 : 0;
}

// ---- one invoice ----

// The protocol numbers of an invoice with a VAT register (VAT protocols):
// one number of its register, the same twice when a "C" invoice names the
// register twice, or a number of each of two registers together. False
// when the register refuses one (printed) or, with the status word LOCKED,
// when another process holds a counter.
// The extension of the invoice's first page (its VAT registers, its rates).
void read_extension(Invoice &inv)
{
    const SlinvRec &first = inv.pages[0].base;
    char key[FILE_KEY_LEN + 1];
    SlinvRecKey1(key, first.batch_no, first.customer, first.invoice_no, first.page_no);
    KeepStatus keep;
    SlinvRec page;
    SelectExtensions(TABLE_SLINV, -1);
    if (!FileReadX(TABLE_SLINV, kSlot, -1, 'D', 1, key, 0, &page, &inv.extension, 0, sizeof page,
                   sizeof inv.extension))
        std::memset(&inv.extension, 0, sizeof inv.extension);
}

// The conversion of the base currency into the invoice's under EMU, by the
// invoice's own rates: false when it cannot be prepared. An invoice in the
// base currency clears the shared conversion.
bool prepare_emu(Run &run, Invoice &inv)
{
    const SlinvRec &first = inv.pages[0].base;
    const std::string currency = trimmed(first.currency);
    KeepStatus keep;
    if (currency.empty() || currency == run.s.base_currency) {
        std::memset(CurrSharedConversion(), 0, sizeof(CurrConversion));
    } else if (CurrPrepareWithRates(currency.c_str(), run.s.base_currency.c_str(), inv.extension.exrate1,
                                    inv.extension.exop1, inv.extension.exrate2, inv.extension.exop2,
                                    trimmed(first.eff_date).c_str(), "", 0, 1) != 0) {
        log_line(fmsg("emu_not_prepared", inv.key.c_str(), 0));
        return false;
    }
    inv.emu = *CurrSharedConversion();
    return true;
}

// Customers with their own currency: the conversion of the invoice's year,
// period and posting date between base and the customer's currency (base
// for a customer without one), and, for an invoice in a currency other than
// the customer's, from the invoice's currency into the customer's. False
// when one cannot be prepared (logged).
bool prepare_customer_currency(const Run &run, Invoice &inv)
{
    const SlinvRec &first = inv.pages[0].base;
    if (!inv.customer_found) {
        log_line(fmsg("cust_err", inv.customer.c_str(), 0));
        return false;
    }
    const std::string own = trimmed(inv.customer_row.currency), currency = trimmed(first.currency),
                      year = trimmed(first.year), period = trimmed(first.period), date = trimmed(first.eff_date);
    const std::string yy = year.size() > 2 ? year.substr(year.size() - 2) : year;
    KeepStatus keep;
    if (CurrPrepare((own.empty() ? run.s.base_currency : own).c_str(), run.s.base_currency.c_str(),
                    run.s.currency_type.c_str(), yy.c_str(), period.c_str(), date.c_str(), "", 0, 1) != 0) {
        log_line(fmsg("customer_currency_not_prepared", inv.key.c_str(), 0));
        return false;
    }
    inv.to_customer = *CurrSharedConversion();
    inv.invoice_converted = !currency.empty() && !own.empty() && currency != own;
    if (!inv.invoice_converted) return true;
    if (CurrPrepare(own.c_str(), currency.c_str(), run.s.currency_type.c_str(), yy.c_str(), period.c_str(),
                    date.c_str(), "", 0, 1) != 0) {
        log_line(fmsg("customer_currency_not_prepared", inv.key.c_str(), 0));
        return false;
    }
    inv.invoice_to_customer = *CurrSharedConversion();
    return true;
}

bool take_protocol_numbers(Invoice &inv)
{
    const SlinvRec &first = inv.pages[0].base;
    const std::string reg = trimmed(inv.extension.vat_register), normal = trimmed(inv.extension.normal_register);
    if (reg.empty()) return true;
    const bool both = trimmed(inv.extension.vat_type) == "C";
    const int date_order = key_yes("VATPROTSEQ") ? 1 : 0;
    const std::string date = trimmed(first.eff_date);
    char n1[VAT_PROTNO_LEN + 1] = "", n2[VAT_PROTNO_LEN + 1] = "";
    Seterrcode(NOERROR);
    bool taken;
    if (!both || normal.empty() || normal == reg) {
        taken = CeNextProtocolNumber(n1, reg.c_str(), date.c_str(), date_order) != 0;
        if (taken && both && normal == reg) fieldtext::copy(n2, n1);
    } else {
        taken = CeNextProtocolNumberPair(n1, n2, reg.c_str(), normal.c_str(), date.c_str(), date_order) != 0;
    }
    if (taken) {
        inv.protocol = n1;
        inv.normal_protocol = n2;
        return true;
    }
    if (*Geterrcode() == LOCKED) return false;
    KeepStatus keep;
    useprint("sys_form1", 0);
    printfld("vat_protocol", "vat_register", reg.c_str(), "normal_register",
             both && normal != reg ? normal.c_str() : "", "supplier", inv.customer.c_str(), "invoice",
             inv.number.c_str());
    return false;
}

// An amount of the invoice in its customer's currency: the base amount for
// a customer without one (at the invoice's own rate, the ratio of its two
// gross amounts), converted for a customer in a third currency, else as it
// stands.
double in_customer_currency(const Invoice &inv, const SlinvRec &first, double amount)
{
    if (trimmed(inv.customer_row.currency).empty())
        return first.foreign_amount == 0 ? amount : amount * first.amount / first.foreign_amount;
    if (!inv.invoice_converted) return amount;
    CurrConversion conversion = inv.invoice_to_customer;
    return CurrConvert(amount, &conversion, -1);
}

std::string fixed_mark(const std::string &first, const std::string &second, const std::string &date)
{
    const char *fixed = CurrPairFixedFlag(first.c_str(), second.c_str(), date.c_str());
    return fixed && fixed[0] == 'Y' ? "F" : " ";
}

// A customer with its own currency takes the invoice in that currency; the
// extension keeps the invoice's currency, its amounts as invoiced and
// whether each pair of currencies is fixed.
void customer_currency_amounts(const Run &run, const Invoice &inv, const SlinvRec &first, SlitemRec &item,
                               SlitemX &x)
{
    const std::string currency = trimmed(first.currency), own = trimmed(inv.customer_row.currency),
                      date = trimmed(first.eff_date);
    fieldtext::copy(item.currency, own.c_str());
    if (own.empty()) {
        item.doc_value = item.outstanding = first.amount;
    } else {
        item.doc_value = item.outstanding = in_customer_currency(inv, first, first.foreign_amount);
    }
    item.discount_1 = in_customer_currency(inv, first, first.discount);
    item.discount_2 = in_customer_currency(inv, first, first.further_amount_1);
    item.discount_3 = in_customer_currency(inv, first, first.further_amount_2);
    item.discount_4 = in_customer_currency(inv, first, first.further_amount_3);
    fieldtext::copy(x.mc_extension, "Y");
    fieldtext::copy(x.trn_currency, currency.c_str());
    x.trn_amount = x.trn_uamount = first.foreign_amount;
    x.trn_discount = first.discount;
    x.trn_discval[0] = first.further_amount_1;
    x.trn_discval[1] = first.further_amount_2;
    x.trn_discval[2] = first.further_amount_3;
    fieldtext::copy(x.trn_base_fixedrate, fixed_mark(run.s.base_currency, currency, date).c_str());
    fieldtext::copy(x.trn_acc_fixedrate,
                    fixed_mark(own.empty() ? run.s.base_currency : own, currency, date).c_str());
}

// Builds the item of an invoice.
void build_item(const Run &run, const Invoice &inv, const SlinvRec &first, SlitemRec &item, SlitemX &x)
{
    std::memset(&item, 0, sizeof item);
    std::memset(&x, 0, sizeof x);
    fieldtext::fill(item.account, inv.customer.c_str());
    fieldtext::copy(item.item_ref, inv.number.c_str());
    fieldtext::copy(item.reference, trimmed(first.reference).c_str());
    fieldtext::copy(item.item_date, trimmed(first.invoice_date).c_str());
    fieldtext::copy(item.due_date, trimmed(first.due_date).c_str());
    fieldtext::copy(item.doc_type, is_credit(first) ? "CRN" : "INV");
    item.base_value = first.amount;
    item.doc_value = first.foreign_amount;
    item.value = first.amount;
    item.outstanding = first.foreign_amount;
    item.vat_base = inv.vat_total;
    const bool closed = run.s.close_zero && voskround(first.foreign_amount, 6) == 0;
    fieldtext::copy(item.status, closed ? "C" : "O");
    fieldtext::copy(item.item_status, " ");
    fieldtext::copy(item.currency, trimmed(first.currency).c_str());
    item.discount_1 = first.discount;
    fieldtext::copy(item.discount_date_1, trimmed(first.sett_disc_date).c_str());
    char letter[9] = "";
    posting_up::EveryOtherChar(letter, first.letter_ref);
    fieldtext::copy(item.letter_ref, inv.letter_ref.empty() ? letter : inv.letter_ref.c_str());
    fieldtext::copy(item.analysis_1, trimmed(first.analysis_1).c_str());
    fieldtext::copy(item.analysis_2, trimmed(first.analysis_2).c_str());
    fieldtext::copy(item.analysis_3, trimmed(first.analysis_3).c_str());
    fieldtext::copy(item.pay_category, trimmed(first.pay_category).c_str());
    fieldtext::copy(item.pay_terms, trimmed(first.pay_terms).c_str());
    fieldtext::copy(item.transaction_group, run.group.c_str());
    fieldtext::copy(item.effective_date, trimmed(first.eff_date).c_str());
    fieldtext::copy(item.origin_period, trimmed(first.period).c_str());
    fieldtext::copy(item.origin_year, trimmed(first.year).c_str());
    item.discount_2 = first.further_amount_1;
    item.discount_3 = first.further_amount_2;
    item.discount_4 = first.further_amount_3;
    fieldtext::copy(item.discount_date_2, trimmed(first.further_text_1).c_str());
    fieldtext::copy(item.discount_date_3, trimmed(first.further_text_2).c_str());
    fieldtext::copy(item.discount_date_4, trimmed(first.further_text_3).c_str());
    if (run.s.nl_post) fieldtext::copy(item.control_account, inv.control_account.c_str());
    if (run.s.multi_currency && !trimmed(first.currency).empty()) customer_currency_amounts(run, inv, first, item, x);
    if (run.s.emu) {
        const char *fixed = CurrPairFixedFlag(run.s.base_currency.c_str(), trimmed(first.currency).c_str(),
                                              trimmed(first.eff_date).c_str());
        fieldtext::copy(item.emu_fixed_rate, fixed && fixed[0] == 'Y' ? "F" : " ");
        x.exrate1 = inv.extension.exrate1;
        x.exrate2 = inv.extension.exrate2;
        fieldtext::copy(x.exop1, trimmed(inv.extension.exop1).c_str());
        fieldtext::copy(x.exop2, trimmed(inv.extension.exop2).c_str());
    }
    if (IsDa0417Installed()) fieldtext::copy(x.payment_category, trimmed(inv.extension.payment_category).c_str());
    if (IsDa0370Installed()) {
        fieldtext::copy(x.vat_register, trimmed(inv.extension.vat_register).c_str());
        fieldtext::copy(x.vat_type, trimmed(inv.extension.vat_type).c_str());
        fieldtext::copy(x.vat_protocol, inv.protocol.c_str());
    }
    gettime();
    fieldtext::copy(item.user_name, ch_getuser());
    fieldtext::copy(item.user_date, Getsysdate());
    fieldtext::copy(item.user_time, Getsystime());
}

// The number of the invoice's ledger document, into the item's extension.
bool take_document_number(Run &run, Invoice &inv, SlitemX &x)
{
    char number[NL_DOC_NUMBER + 1] = "";
    if (!NlDocNextNumber(NlDocCurrentCompany(), number)) {
        fail(run, "doc_number_not_taken", inv.key);
        return false;
    }
    inv.document = trimmed(number);
    fieldtext::copy(x.document_number, inv.document.c_str());
    return true;
}

bool write_document_header(Run &run, const Invoice &inv)
{
    NldochRec header{};
    if (IsDa0370Installed()) fieldtext::copy(header.vat_register, trimmed(inv.extension.vat_register).c_str());
    if (!SlWriteDocumentHeader(&header, &inv.pages[0].base, inv.document.c_str(), run.s.projects)) {
        fail(run, "doc_header_not_written", inv.document, inv.key);
        return false;
    }
    return true;
}

// The advance paid on the sales order the invoice was made from, when the
// order's customer is on file and keeps its balance other than by open item
// ("O"); 0 otherwise.
double paid_advance(const SlinvRec &first)
{
    const std::string order = trimmed(first.reference);
    if (order.empty()) return 0;
    KeepStatus keep;
    char k[FILE_KEY_LEN + 1];
    OpheadRec header;
    if (!FileReadRow(TABLE_OPHEAD, 1, 'D', 1, OpheadRecKey1(k, order.c_str()), 0, header)) return 0;
    OphadvRec advance;
    if (!FileReadRow(TABLE_OPHADV, 1, 'D', 1, OphadvRecKey1(k, order.c_str()), 0, advance) ||
        advance.advance_amnt <= 0)
        return 0;
    SlcustRec customer;
    if (!FileReadRow(TABLE_SLCUST, 1, 'D', 1, SlcustRecKey1(k, trimmed(header.account).c_str()), 0, customer))
        return 0;
    return customer.balance_type[0] == 'O' ? 0 : advance.advance_amnt;
}

bool item_exists(const SlitemRec &item)
{
    KeepStatus keep;
    char k[FILE_KEY_LEN + 1];
    SlitemRecKey1(k, item.account, item.item_ref);
    return FileFindKey(TABLE_SLITEM, kSlot, 'D', 1, k) != 0;
}

void skip(SlPostingTotals &block) { ++block.errors; }


// ---- payment letters ----

// The customer's extension under payment details (its category, its
// forbidden dates).
void read_customer_extension(Invoice &inv)
{
    char k[FILE_KEY_LEN + 1];
    SlcustRecKey1(k, inv.customer.c_str());
    KeepStatus keep;
    SlcustRec row;
    SelectExtensions(TABLE_SLCUST, -1);
    if (!FileReadX(TABLE_SLCUST, 1, -1, 'D', 1, k, 0, &row, &inv.customer_ext, 0, sizeof row,
                   sizeof inv.customer_ext))
        std::memset(&inv.customer_ext, 0, sizeof inv.customer_ext);
}

// Whether an invoice at or above its customer's letter threshold is settled
// by a letter or split over its terms; below it, under payment details, its
// letter reference still comes from its own field. The first page in memory
// takes the category, terms text and reference the decision gave it.
void decide_letters(Run &run, Invoice &inv)
{
    if (!inv.customer_found) return;
    SlinvRec &first = inv.pages[0].base;
    if (IsDa0417Installed()) read_customer_extension(inv);
    char reference[9] = "";
    if (std::fabs(first.foreign_amount) >= inv.customer_row.letter_threshold) {
        LinkedList vat{};
        inv.letter = SlLetterDecision(&first, inv.customer.c_str(), reference, &inv.extension, &inv.customer_row,
                                      &inv.customer_ext, run.context.c_str(), &vat);
        if (vat.created == LIST_CREATED) ListDestroy(&vat);
    } else if (IsDa0417Installed()) {
        posting_up::EveryOtherChar(reference, first.letter_ref);
    }
    inv.letter_ref = trimmed(reference);
}

// The letter items that settle an invoice (result 1). Written all or none;
// false leaves the invoice unposted: counted, printed when a duplicate or
// no letter is the reason, the block rolled back when a row is held.
bool post_letter_items(Run &run, Invoice &inv, const SlitemRec &item, const SlitemX &x, SlPostingTotals &block)
{
    const SlinvRec &first = inv.pages[0].base;
    const std::string currency = trimmed(first.currency) == run.s.base_currency ? "" : trimmed(first.currency);
    const std::string code1 = trimmed(inv.customer_row.control_code), code2 = trimmed(first.control_code);
    const std::string analysis[3] = {trimmed(first.analysis_1), trimmed(first.analysis_2), trimmed(first.analysis_3)};
    const std::string category =
        IsDa0417Installed() ? trimmed(inv.extension.payment_category) : trimmed(first.pay_category);
    const std::string source = trimmed(first.source);
    LetterItemsCall call{};
    call.customer = inv.customer.c_str();
    call.invoice_no = inv.number.c_str();
    call.currency = currency.c_str();
    call.decimals = inv.decimals;
    call.letter_code = first.letter_ref;
    for (int i = 0; i < 3; ++i) call.analysis[i] = analysis[i].c_str();
    call.holder_codes[0] = code1.c_str();
    call.holder_codes[1] = code2.c_str();
    call.matrix_argument = inv.letter_ref.c_str();
    call.default_account = inv.control_account.c_str();
    call.vat_protocol[0] = x.vat_register;
    call.vat_protocol[1] = x.vat_type;
    call.vat_protocol[2] = x.vat_protocol;
    call.pay_category = category.c_str();
    call.doc_source = source.c_str();
    call.doc_batch = run.batch.c_str();
    SlitemRec last = item;
    SlitemX last_x = x;
    Seterrcode(NOERROR);
    int result = posting_up::CmPostLetterItems(&call, &last, &last_x);
    // The credit check reads this customer's items afresh, letter items and all.
    run.open_items.erase(inv.customer);
    if (result == LETTER_ITEMS_DONE) return true;
    if (*Geterrcode() == LOCKED || *Geterrcode() == REFUSED) {
        fail(run, "letter_items_failed", inv.key);
        return false;
    }
    if (result == LETTER_ITEMS_NO_LETTERS && voskround(first.foreign_amount, 6) == 0) return true;
    if (result == LETTER_ITEMS_DUPLICATE || result == LETTER_ITEMS_WRITE_FAILED)
        print_line("duplicate", "invoice_duplicate", inv.number.c_str(), "customer_duplicate", inv.customer.c_str());
    else if (result == LETTER_ITEMS_NO_LETTERS)
        print_line("no_letter_error", "customer_no", inv.customer.c_str(), "invoice", inv.number.c_str());
    skip(block);
    return false;
}

// Under payment details an invoice split over its payment terms (result 2)
// gets one instalment per term, in the decimals of the customer's currency;
// written all or none before the item, so a refusal leaves nothing.
bool split_over_terms(Run &run, const Invoice &inv, const SlitemRec &item, SlPostingTotals &block)
{
    const SlinvRec &first = inv.pages[0].base;
    const SlcustRec &c = inv.customer_row;
    const std::string customer_currency = trimmed(c.currency);
    LetterPaymentDays days{};
    fieldtext::copy(days[0], trimmed(c.pay_day_1).c_str());
    fieldtext::copy(days[1], trimmed(c.pay_day_2).c_str());
    fieldtext::copy(days[2], trimmed(c.pay_day_3).c_str());
    const std::string account = trimmed(item.account, sizeof item.account), reference = trimmed(item.item_ref),
                      date = trimmed(item.item_date), name = trimmed(c.name), currency = trimmed(first.currency),
                      category = trimmed(inv.extension.payment_category), pay_class = trimmed(c.pay_class),
                      sales_type = trimmed(c.pay_sales_type), order = trimmed(first.reference),
                      calendar = trimmed(inv.customer_ext.forbid_dates), op1 = trimmed(inv.extension.exop1),
                      op2 = trimmed(inv.extension.exop2);
    SplitByTermsCall call{};
    call.ledger = "R";
    call.decimals = currency_decimals(run.s, customer_currency);
    call.account = account.c_str();
    call.reference = reference.c_str();
    call.item_date = date.c_str();
    call.short_name = name.c_str();
    call.currency = currency.c_str();
    call.total = first.foreign_amount;
    call.base_total = item.base_value;
    call.exrate1 = inv.extension.exrate1;
    call.exrate2 = inv.extension.exrate2;
    call.exop1 = op1.c_str();
    call.exop2 = op2.c_str();
    call.pay_category = category.c_str();
    call.pay_class = pay_class.c_str();
    call.sales_type = sales_type.c_str();
    call.origin = first.source[0];
    call.order_no = order.c_str();
    call.pay_days = &days;
    call.calendar = calendar.c_str();
    call.customer_currency = customer_currency.c_str();
    int count = 0;
    Seterrcode(NOERROR);
    if (posting_up::CmSplitAmountByTerms(&call, nullptr, 0, &count) == SPLIT_DONE) return true;
    if (*Geterrcode() == LOCKED || *Geterrcode() == REFUSED) {
        fail(run, "letters_not_split", inv.key);
        return false;
    }
    log_line(fmsg("letters_not_split", inv.key.c_str(), 0));
    skip(block);
    return false;
}

// One entry of the control totals under its kind (the letters' kinds come
// after the invoices' in key order).
void add_control_total(Run &run, int kind, const SlNlLine &line, const std::string &key_rest)
{
    ControlTotal &t = run.controls[std::to_string(kind) + "|" + key_rest];
    const double base = t.line.base_amount + line.base_amount, cur = t.line.currency_amount + line.currency_amount;
    t.line = line;
    t.line.base_amount = base;
    t.line.currency_amount = cur;
    t.kind = kind;
}

// The ledger document a letter's control postings carry: the letter item's
// own when its change is not posted by the matrix, else the run's summary
// document, made by the first such letter.
bool letter_document(Run &run, const Invoice &inv, const LetterRec &letter, bool flag_off, std::string &document)
{
    KeepStatus keep;
    if (flag_off) {
        char k[FILE_KEY_LEN + 1];
        const std::string number = trimmed(letter.letter_no);
        SlitemRecKey1(k, inv.customer.c_str(), fieldtext::printed("CP%-8.8s", number.c_str()).c_str());
        SlitemRec item;
        SlitemX x{};
        SelectExtensions(TABLE_SLITEM, -1);
        if (FileReadX(TABLE_SLITEM, 1, -1, 'D', 1, k, 0, &item, &x, 0, sizeof item, sizeof x))
            document = trimmed(x.document_number);
        return true;
    }
    if (run.summary_document.empty()) {
        const char *actual = DocTransactionType("814", inv.pages[0].base.source[0]);
        char number[NL_DOC_NUMBER + 1] = "";
        if (!SlDocCreateSummary(actual ? actual : "", number, "019", run.batch.c_str())) {
            fail(run, "doc_number_not_taken", inv.key);
            return false;
        }
        run.summary_document = trimmed(number);
    }
    document = run.summary_document;
    run.summary_total += letter.base_value;
    return true;
}

// The control postings of an invoice settled by letters (payment details,
// nominal posting): per letter its amounts to the invoice's control account
// and, reversed, to the contra account the letter matrix gives for its
// payment type and state (the control account when the matrix gives none).
void post_letter_controls(Run &run, const Invoice &inv)
{
    const SlinvRec &first = inv.pages[0].base;
    const bool batch_totals = run.s.cont_post == "BATCH";
    const std::string currency = trimmed(first.currency);
    std::string currency_text;
    {
        KeepStatus keep;
        currency_text = CeCurrencyOperator(FileHandle(TABLE_CENCUR, 1), currency.c_str());
    }
    const bool opened = posting_up::LetterFileHandle(LETTER_HANDLE_GET, 0) < 0;
    if (opened) posting_up::LetterFileHandle(LETTER_HANDLE_OPEN, DBI_MODE_ENQUIRY);
    const std::string key = fieldtext::printed("%-8.8s%-10.10s", inv.customer.c_str(), inv.number.c_str());
    LetterRec letter;
    CmlettsX ext{};
    for (int first_read = 1; !run.failed && posting_up::ReadLetter(key.c_str(), 0, &letter, &ext, first_read); first_read = 0) {
        const char state = posting_up::LetterState(&letter);
        char contra[LETTER_ACCOUNT_SIZE + 1] = "";
        KeepStatus keep;
        const int found = posting_up::CmMatrixAccounts(ext.pay_type, state, 'R', trimmed(inv.customer_row.control_code).c_str(),
                                           inv.letter_ref.c_str(), trimmed(first.control_code).c_str(),
                                           letter.bank_code, contra);
        if (found != 0 && fieldtext::blank(contra)) continue;  // no matrix row
        if (fieldtext::blank(contra)) fieldtext::copy(contra, inv.control_account.c_str());
        const bool flag_off = posting_up::CmMatrixFlagOff(ext.pay_type, state) == 0;
        std::string document;
        if (run.s.documents && !letter_document(run, inv, letter, flag_off, document)) break;
        const std::string reference = flag_off ? trimmed(letter.letter_no) : batch_totals ? run.batch : inv.number;
        SlNlLine l{};
        fieldtext::copy(l.reference, reference.c_str());
        fieldtext::copy(l.period, trimmed(first.period).c_str());
        fieldtext::copy(l.year, trimmed(first.year).c_str());
        fieldtext::copy(l.currency, currency.c_str());
        fieldtext::copy(l.currency_text, currency_text.c_str());
        l.rate = first.exchange_rate;
        l.summary = 1;
        if (batch_totals) {
            fieldtext::copy(l.date, run.today.c_str());
        } else {
            fieldtext::copy(l.date, trimmed(first.invoice_date).c_str());
            fieldtext::copy(l.posting_date, trimmed(first.eff_date).c_str());
        }
        const char *own[3] = {first.analysis_1, first.analysis_2, first.analysis_3};
        for (int k = 0; k < 3; ++k) fieldtext::copy(l.analysis[k], trimmed(own[k]).c_str());
        if (run.s.documents) {
            fieldtext::copy(l.document, document.c_str());
            fieldtext::copy(l.doc_line, "0001");
            fieldtext::copy(l.doc_type, "COP");
            fieldtext::copy(l.doc_code, "022");
        }
        const int kind = state == 'A' ? 2 : 3;
        const std::string rest = reference + "|" + (batch_totals ? "" : inv.customer) + "|" + l.date + "|" +
                                 currency + "|" + l.period + "|" + l.year + "|" + trimmed(letter.letter_no);
        SlNlLine control = l;
        fieldtext::copy(control.account, inv.control_account.c_str());
        // The letter takes the amount off the customer's control account and
        // puts it on the contra account.
        control.base_amount = -letter.base_value;
        control.currency_amount = -letter.currency_value;
        fieldtext::copy(control.kind, "C");
        add_control_total(run, kind, control, rest + "|C|" + control.account);
        SlNlLine other = l;
        fieldtext::copy(other.account, trimmed(contra).c_str());
        other.base_amount = letter.base_value;
        other.currency_amount = letter.currency_value;
        const char state_text[2] = {state, 0};
        fieldtext::copy(other.kind, state_text);
        fieldtext::copy(other.date, trimmed(letter.invoice_date).c_str());
        add_control_total(run, kind, other, rest + "|" + state_text + "|" + other.account);
        run.letters_settled = true;
    }
    if (opened) posting_up::LetterFileHandle(LETTER_HANDLE_CLOSE, 0);
}

// The projects of an invoice before anything of it is written: with the
// remap its lines' accounts become those their projects map to (an invoice
// whose projects fail stays unposted, not counted), and its project lines'
// conversion into the nominal ledger's base currency is prepared (none
// passes the invoice over). False passes it over.
bool prepare_projects(Run &run, Invoice &inv, SlPostingTotals &block)
{
    if (run.remap_made) {
        if (SlProjectRemap(2, kSlot, &inv.pages[0].base, &run.remap) == -2) {
            fail(run, "page_not_written", inv.key, page_number(1));
            return false;
        }
        // The pages as the remap left them, read into the ones the caller holds.
        std::vector<Page> again;
        if (!read_pages(inv.key, 1, again) || again.size() != inv.pages.size()) {
            fail(run, "page_not_written", inv.key, page_number(1));
            return false;
        }
        for (size_t n = 0; n < again.size(); ++n) inv.pages[n] = again[n];
        if (SlInvoiceRemapFailed(&run.remap, inv.key.c_str())) {
            log_line(fmsg("pr_project_remapped", inv.key.c_str(), 0));
            return false;
        }
    }
    const SlinvRec &first = inv.pages[0].base;
    const std::string year = trimmed(first.year), period = trimmed(first.period);
    const std::string yy = year.size() > 2 ? year.substr(year.size() - 2) : year;
    const std::string target = run.s.nl_base_currency.empty() ? run.s.base_currency : run.s.nl_base_currency;
    bool ready;
    KeepStatus keep;
    if (IsDa0659Installed()) {
        ready = CurrPrepare(target.c_str(), run.s.base_currency.c_str(), run.s.currency_type.c_str(), yy.c_str(),
                            period.c_str(), run.today.c_str(), "", 0, 1) == 0;
        if (ready) inv.pr_emu = *CurrSharedConversion();
        inv.pr_with_emu = true;
    } else if (target == run.s.base_currency) {
        // The nominal ledger keeps the ledger's own currency: one to one.
        fieldtext::copy(inv.pr_rate.oper, "*");
        inv.pr_rate.rate = 1.0;
        ready = true;
    } else {
        const int found = CeRateForPeriod(run.s.base_currency.c_str(), yy.c_str(), target.c_str(),
                                          run.s.currency_type.c_str(), period.c_str(), run.today.c_str(), "");
        ready = found == 0 || found == -2;
        if (ready) inv.pr_rate = *CurrPeriodRate();
    }
    if (!ready) {
        WriteSysLogHeader(fmsg("no_gl_conv_dets", inv.key.c_str(), 0), (const char *)nullptr);
        block.pr_checks_passed = g_state.run.pr_checks_passed = 0;
    }
    return ready;
}

// ---- fixed assets ----

// The integration of the block, unless its first invoice is a credit: the
// templates of its unposted invoices (or of the one invoice) checked and
// brought up to date; without integration for the sales ledger none of them
// may name a template. False stops the block before it posts anything.
bool start_fixed_assets(Run &run, const Invoice &inv)
{
    run.fa_checked = true;
    if (!run.s.fixed_assets || is_credit(inv.pages[0].base)) return true;
    FaLoadIntegrationKeys(&run.fa);
    const std::string nl_period = run.s.nl_period, sl_period = run.s.sl_period;
    run.fa_marker = run.s.nl_post && nl_period > sl_period ? "N" : " ";
    const bool by_invoice = run.mode == -1;
    const std::string start = by_invoice ? inv.key : fieldtext::printed("%-6.6s", run.batch.c_str());
    SlinvRec page = inv.pages[0].base;
    KeepStatus keep;
    const int handle = FileHandle(TABLE_SLINV, 1);
    if (!FaIntegrationEnabled(&run.fa, "sl"))
        return FaScanIntegrationRows(handle, &page, by_invoice, start.c_str()) == 0;
    if (!FaTemplateFileOpen(&run.fa_templates, 1, run.fa.faDir, 1)) return false;
    if (!FaUpdateSlTemplate(handle, &page, by_invoice, start.c_str(), &run.fa)) return false;
    run.fa_active = true;
    return true;
}

// A posted page's templates applied to the register, counted for the run.
void integrate_page(Run &run, const SlinvRec &row)
{
    SlinvRec page = row;
    SlinvX x{};
    KeepStatus keep;
    run.fa_count += FaIntegrateSlInvoice(0, run.fa_templates, 0, &page, &run.fa, run.fa_template,
                                         run.fa_marker.c_str(), run.s.sl_period.c_str(), run.s.sl_year.c_str(), &x);
}

void end_fixed_assets(Run &run)
{
    if (run.fa_templates >= 0) FaCloseHandle(&run.fa_templates);
    run.fa_checked = run.fa_active = false;
}

void post_invoice(Run &run, Invoice &inv, SlPostingTotals &block)
{
    const SlinvRec &first = inv.pages[0].base;
    if (run.context == "op" && run.mode == -1 && inv.number != trimmed(run.reference.c_str())) return;
    {
        KeepStatus keep;
        char k[FILE_KEY_LEN + 1];
        SlcustRecKey1(k, inv.customer.c_str());
        inv.customer_found = FileReadRow(TABLE_SLCUST, 1, 'D', 1, k, 0, inv.customer_row) != 0;
    }
    // The checks that pass an invoice over come before anything of it is
    // written or numbered, so that a passed-over invoice leaves no gap.
    // A customer or control account the nominal ledger cannot take is
    // counted, so that the run ends saying some invoices were not posted.
    if (run.s.nl_post && !control_account(run, inv, first)) {
        skip(block);
        return;
    }
    if (run.s.nl_post && run.s.group_control &&
        SlGroupAccountControl(inv.control_account.c_str(), inv.key.c_str(), &g_state.group_popup_shown) != 0) {
        skip(block);
        return;
    }
    if (run.s.multi_currency && !prepare_customer_currency(run, inv)) {
        skip(block);
        return;
    }
    if (run.s.projects && !prepare_projects(run, inv, block)) return;
    if (IsDa0370Installed() || run.s.emu || run.s.letters) read_extension(inv);
    if (run.s.emu && !prepare_emu(run, inv)) {
        skip(block);
        return;
    }
    if (IsDa0370Installed() && !take_protocol_numbers(inv)) {
        if (*Geterrcode() == LOCKED) {
            fail(run, "vat_protocol_held", inv.key);
            return;
        }
        skip(block);
        return;
    }
    ++block.invoices;
    inv.decimals = currency_decimals(run.s, trimmed(first.currency));
    double vat = 0, tax = 0;
    SlInvoiceVatTotals(inv.key.c_str(), kSlot, page_number(1).c_str(), &vat, &tax);
    inv.vat_total = voskround(vat, run.s.local_decimals);

    if (run.s.letters) decide_letters(run, inv);
    const bool details = IsDa0417Installed() != 0, settled = inv.letter == 1;
    // Settled by letters without payment details, the letters' items are
    // the invoice's only items.
    const bool own_item = !(settled && !details);

    SlitemRec item;
    SlitemX x;
    build_item(run, inv, first, item, x);
    if (run.s.advances) {
        // What the order's advance paid is owed in no currency, the
        // invoice's own included: a payment settles the rest only.
        const double advance = paid_advance(first);
        item.value -= advance;
        item.outstanding -= advance;
        if (x.mc_extension[0] == 'Y') x.trn_uamount -= advance;
    }
    if (details && settled) {
        item.value = item.outstanding = x.trn_uamount = 0;
        fieldtext::copy(item.status, "C");
    }
    if (own_item && item_exists(item)) {
        print_line("duplicate", "invoice_duplicate", inv.number.c_str(), "customer_duplicate", inv.customer.c_str());
        --block.invoices;
        skip(block);
        return;
    }
    // The instalments and letter items come before the invoice's own item,
    // so that one refused leaves nothing of the invoice written.
    if (details && inv.letter == 2 && !split_over_terms(run, inv, item, block)) {
        --block.invoices;
        return;
    }
    if (settled) {
        if (!post_letter_items(run, inv, item, x, block)) {
            --block.invoices;
            return;
        }
        double letter_vat = 0, letter_tax = 0;
        SlInvoiceVatTotals(inv.key.c_str(), kSlot, page_number(1).c_str(), &letter_vat, &letter_tax);
        inv.vat_total = voskround(letter_vat, run.s.local_decimals);
        item.vat_base = details ? letter_vat : inv.vat_total;
    }
    if (own_item) {
        if (run.s.documents && !take_document_number(run, inv, x)) return;
        SelectExtensions(TABLE_SLITEM, -1);
        if (!FileWriteX(TABLE_SLITEM, kSlot, -1, &item, &x, 0, sizeof item, sizeof x)) {
            fail(run, "item_not_written", inv.customer, inv.number);
            return;
        }
        note_item_written(run, item);
        if (run.s.documents && !write_document_header(run, inv)) return;
    }
    // The pages, each marked posted with its VAT total and control account.
    int n = 0;
    for (Page &p : inv.pages) {
        ++n;
        char k[FILE_KEY_LEN + 1];
        std::snprintf(k, sizeof k, "%s", page_key(inv.key, page_number(n).c_str()).c_str());
        SlinvRec row;
        PrsiRec project;
        if (!SlReadInvoicePage(kSlot, &row, &project, run.s.projects, 1, k)) {
            fail(run, "page_not_written", inv.key, page_number(n));
            return;
        }
        if (n == 1 && run.s.letters) {
            // What the letter decision gave the invoice.
            fieldtext::copy(row.reference, trimmed(p.base.reference).c_str());
            fieldtext::copy(row.pay_category, trimmed(p.base.pay_category).c_str());
            fieldtext::copy(row.pay_terms, trimmed(p.base.pay_terms).c_str());
        }
        fieldtext::copy(row.posting_ind, "Y");
        row.vat_total = inv.vat_total;
        if (run.s.nl_post) fieldtext::copy(row.control_account, inv.control_account.c_str());
        if (!FileRewriteRow(TABLE_SLINV, kSlot, row)) {
            fail(run, "page_not_written", inv.key, page_number(n));
            return;
        }
        p.base = row;
        if (n == 1 && IsDa0848Installed() && SlInvoiceHistoryUpdate(&row, 0) < 0) {
            fail(run, "history_not_written", inv.key);
            return;
        }
        if (run.s.nl_post) post_page_lines(run, inv, row, project, n, block);
        post_page_jobs(run, inv, row);
        if (run.failed) return;
        if (run.fa_active) integrate_page(run, row);
    }
    if (run.s.vat_register) {
        const std::string year = trimmed(first.year), period = trimmed(first.period);
        const bool own = !year.empty() && !period.empty();
        const std::string y = own ? year.substr(year.size() >= 2 ? year.size() - 2 : 0) : run.s.sl_year,
                          pd = own ? period : run.s.sl_period;
        KeepStatus keep;
        VatRegisterSlInvoice(inv.key.c_str(), y.c_str(), pd.c_str(), run.s.multi_company ? 1 : 0,
                             FileHandle(TABLE_SLINV, 1), 0, inv.protocol.c_str(), inv.normal_protocol.c_str());
    }
    if (details && settled && run.s.nl_post) post_letter_controls(run, inv);
    if (run.failed) return;
    block.total_amount += item.base_value;
    block.total_vat += item.vat_base;

    // CUSTUPD: the invoice's net amount for the customer's totals at the end.
    CustomerEntry &e = run.customers[inv.customer];
    e.amount = voskround(e.amount + voskround(item.base_value - item.vat_base, run.s.local_decimals),
                         run.s.local_decimals);
    e.date = trimmed(first.invoice_date);
    run.last_invoice = inv.number;

    // The credit checks; the invoice is posted either way.
    if (item.base_value >= 0 && inv.customer_found) {
        const SlcustRec &c = inv.customer_row;
        int result = 0;
        if (c.credit_limit >= 0)
            result = run.s.cred_gen ? standard_verdict(SumCurrPostDefault(c.account, "", 0.0, nullptr, 0.0, ""))
                                    : check_credit(run, c, first, run.s.multi_currency ? &inv.to_customer : nullptr,
                                                   run.s.emu ? &inv.emu : nullptr);
        const std::string batch = fieldtext::printed("%-6.6s", run.batch.c_str());
        if (result == 1 || c.credit_limit == -1)
            print_line("credit_limit", "customer_no", inv.customer.c_str(), "batch_no_limit", batch.c_str(),
                       "invoice_no_limit", inv.number.c_str());
        else if (result == 2)
            print_line("bad_debtor", "customer_no_debtor", inv.customer.c_str(), "batch_no_debtor", batch.c_str(),
                       "invoice_no_debtor", inv.number.c_str());
    }
    ++run.posted;
    test_kill_point(std::to_string(run.posted));
}

// CUSTUPD_FROM_LIST: the customers' running totals and latest invoice dates.
void update_customers(Run &run, SlPostingTotals &block)
{
    for (const auto &[code, entry] : run.customers) {
        char k[FILE_KEY_LEN + 1];
        SlcustRecKey1(k, code.c_str());
        SlcustRec c;
        if (!FileReadForUpdate(TABLE_SLCUST, kSlot, k, &c, nullptr, LOCK_GIVE_UP, 0)) {
            if (*Geterrcode() == LOCKED) {
                run.failed = run.retry = true;
                run.failure = fmsg("customer_not_written", code.c_str(), 0);
                return;
            }
            notice(run, "cust_not_found", code.c_str());
            print_line("customer_error", "customer_no_error", code.c_str(), "invoice_no_error", run.last_invoice.c_str());
            ++block.accounts_missing;
            continue;
        }
        c.sales_total_1 += entry.amount;
        c.sales_total_2 += entry.amount;
        if (fieldtext::blank(c.last_invoice) || CompareDates(c.last_invoice, entry.date.c_str()) < 0)
            fieldtext::copy(c.last_invoice, entry.date.c_str());
        if (!FileRewriteRow(TABLE_SLCUST, kSlot, c)) {
            fail(run, "customer_not_written", code);
            return;
        }
    }
}

// The control lines of the run's control totals.
// The control lines of the run's control totals: the invoices' first, then
// (the keys begin with the kind) the letters' with their own texts.
void write_control_lines(Run &run)
{
    const std::string texts[] = {fmsg("invoice_post", 0), fmsg("letter_accepted", 0), fmsg("letter_unaccepted", 0)};
    for (auto &[key, total] : run.controls) {
        (void)key;
        SlNlLine l = total.line;
        fieldtext::copy(l.text, texts[std::min(total.kind, 3) - 1].substr(0, 20).c_str());
        write_nl_line(run, l);
        if (run.failed) return;
    }
    if (run.summary_document.empty()) return;
    const double total = voskround(std::fabs(run.summary_total), run.s.local_decimals);
    KeepStatus keep;
    if (!NlDocSetTotals(run.summary_document.c_str(), total, total))
        fail(run, "doc_header_not_written", run.summary_document);
}

// The remap list of the block goes; an invoice that failed its project
// checks clears the checks-passed flags still set.
void end_remap(Run &run)
{
    run.remap_made = false;
    if (SlProjectRemap(3, kSlot, nullptr, &run.remap) != 0) return;
    if (g_state.block.pr_checks_passed) g_state.block.pr_checks_passed = 0;
    if (g_state.run.pr_checks_passed) g_state.run.pr_checks_passed = 0;
}

// The project transfer file of the block, in the work directory.
bool open_project_file(Run &run)
{
    if (!run.s.projects || !run.s.nl_post) return true;
    run.pr_lines = 0;
    run.pr_name = run.s.workdd + (run.s.workdd.empty() || run.s.workdd.back() == '/' ? "" : "/") +
                  fieldtext::printed("prs%05d.t", uniqueno() % 100000);
    run.pr = std::fopen(run.pr_name.c_str(), "w");
    if (!run.pr) fail(run, "pr_file_not_made", run.pr_name);
    return run.pr != nullptr;
}

// Posts the block's project lines once its nominal lines are posted; the
// file goes when posted.
bool post_project_file(Run &run, SlPostingTotals &block)
{
    if (!run.pr) return true;
    const bool written = std::fclose(run.pr) == 0;
    run.pr = nullptr;
    if (!written) {
        fail(run, "pr_file_not_made", run.pr_name);
        return false;
    }
    if (run.pr_lines == 0) return true;
    if (PrPostProjectTransactions(run.pr_name.c_str()) != -1) {
        block.pr_failed = g_state.run.pr_failed = 1;
        fail(run, "pr_posting_failed", run.pr_name);
        return false;
    }
    return true;
}

void remove_files(Run &run)
{
    PostingFileSetClose(&run.files);
    for (auto &kind : run.files.names)
        for (auto &name : kind)
            if (name[0]) std::remove(rmc(name));
    if (run.jc) std::fclose(run.jc);
    run.jc = nullptr;
    if (!run.jc_name.empty()) std::remove(rmc(run.jc_name.c_str()));
    if (run.pr) std::fclose(run.pr);
    run.pr = nullptr;
    if (!run.pr_name.empty()) std::remove(run.pr_name.c_str());
    if (run.remap_made) end_remap(run);
}

// One block inside its transaction: true when it is to be kept.
bool post_block(Run &run, SlPostingTotals &block, bool &ended_batch)
{
    run.failed = run.retry = false;
    run.failure.clear();
    run.posted = 0;
    run.customers.clear();
    run.controls.clear();
    run.open_items.clear();
    PostingFileSetClear(&run.files);
    run.base_name = fieldtext::printed("sln%05d", uniqueno() % 100000);
    if (run.s.jc_post) {
        run.jc_name = fieldtext::printed("slj%d.t", uniqueno());
        run.jc = std::fopen(rmc(run.jc_name.c_str()), "w");
        if (!run.jc) {
            fail(run, "jc_file_not_made", run.jc_name);
            return false;
        }
    }
    if (!open_project_file(run)) return false;
    if (run.s.project_remap) {
        SlProjectRemap(1, kSlot, nullptr, &run.remap);
        run.remap_made = true;
    }
    ended_batch = true;
    std::string key = g_state.first_block || g_state.last_key.empty() ? run.batch
                                                                      : page_key(g_state.last_key, "/999");
    const std::string filter = trimmed(g_state.customer_filter.c_str());
    if (run.mode == -1 && !filter.empty()) key = page_key(fieldtext::printed("%-6.6s%-8.8s%-10.10s", run.batch.c_str(),
                                                                            filter.c_str(), run.reference.c_str()),
                                                          "");
    while (!run.failed) {
        if (run.block_size > 0 && block.invoices >= run.block_size) {
            g_state.more_blocks = true;
            ended_batch = false;
            break;
        }
        SlinvRec row;
        const int read = read_after(key, 0, row);
        if (read < 0) {
            fail(run, "batch_file_error", run.batch);
            break;
        }
        if (read == 0 || trimmed(row.batch_no, sizeof row.batch_no) != trimmed(run.batch.c_str())) break;
        const std::string invoice = invoice_key(row);
        key = page_key(invoice, "/999");
        if (run.mode == -1) {
            if (trimmed(row.invoice_no, sizeof row.invoice_no) != trimmed(run.reference.c_str())) continue;
            if (!filter.empty() && trimmed(row.customer, sizeof row.customer) != filter) break;
        }
        if (std::toupper(static_cast<unsigned char>(row.posting_ind[0])) != 'N') continue;
        Invoice inv;
        inv.key = invoice;
        inv.customer = trimmed(row.customer, sizeof row.customer);
        inv.number = trimmed(row.invoice_no, sizeof row.invoice_no);
        // A page another process holds: the invoice is theirs, passed over.
        if (!read_pages(invoice, 1, inv.pages) || inv.pages.empty()) continue;
        if (std::toupper(static_cast<unsigned char>(inv.pages[0].base.posting_ind[0])) != 'N') continue;
        g_state.last_key = invoice;
        fieldtext::copy(block.last_key, invoice.c_str());
        if (!block.first_key[0]) fieldtext::copy(block.first_key, invoice.c_str());
        if (!run.fa_checked && !start_fixed_assets(run, inv)) {
            fail(run, "fa_failure", inv.key);
            break;
        }
        post_invoice(run, inv, block);
        if (run.mode == -1 && filter.empty()) break;
    }
    end_fixed_assets(run);
    if (run.failed) return false;
    if (run.s.nl_post) write_control_lines(run);
    if (run.failed) return false;
    update_customers(run, block);
    if (run.failed) return false;
    PostingFileSetClose(&run.files);
    if (run.jc) {
        const bool written = std::fclose(run.jc) == 0;
        run.jc = nullptr;
        if (!written) {
            fail(run, "jc_file_not_made", run.jc_name);
            return false;
        }
    }
    if (run.s.nl_post) {
        notice(run, "posting_to_nl");
        if (!PostingFileSetPost(&run.files, "")) {
            block.nl_failed = g_state.run.nl_failed = 1;
            fail(run, "posting_to_nl_fail", run.batch);
            return false;
        }
    }
    if (!post_project_file(run, block)) return false;
    test_kill_point("nominal");
    if (run.s.jc_post && run.posted > 0) {
        notice(run, "posting_to_jc");
        if (JcPostSalesTransfer(run.jc_name.c_str()) != 0) {
            fail(run, "jc_posting_failed", run.jc_name);
            return false;
        }
    }
    KeepStatus keep;
    WriteSysKeyValue("SLINVPOST", "YES");
    return true;
}

}  // namespace

extern "C" {

void SlPostingNotice(const char *context, int block_size, const SlPostingTotals *block, const SlPostingTotals *run)
{
    if (!context || std::strncmp(context, "sl", 2) != 0 || !FileLockCanAsk()) return;
    if (block_size > 0)
        popup("posting_block", fieldtext::printed("%d", block->block).c_str(),
              fieldtext::printed("%d", run->block).c_str());
    else
        popup("run_in_progress");
}

int SlPostInvoiceBatch(const char *batch, const char *reference, int mode, const char *context, int quiet, int handle,
                       int block_size, int blocks)
{
    AppContextScope app("sl", "post_batch");
    Run run;
    run.batch = fieldtext::printed("%-6.6s", batch ? batch : "");
    run.context = fieldtext::printed("%-2.2s", context ? context : "");
    run.mode = mode;
    run.quiet = quiet;
    run.handle = handle;
    run.block_size = block_size > 0 ? block_size : 0;
    run.blocks = blocks;
    if (mode == -1) run.reference = fieldtext::printed("%-10.10s", reference ? reference : "");
    if (mode == 0 || handle != -1) g_state.customer_filter.clear();
    run.s = read_settings(run.batch);
    gettime();
    run.today = Getsysdate();

    // Settings the run cannot post without.
    if (run.s.jc_post && (run.s.jcr.size() < 7 || (run.s.jcr[6] != 'R' && run.s.jcr[6] != 'E'))) {
        notice(run, "invalid_JCR_code", run.s.jcr.c_str());
        return -1;
    }
    if (run.s.nl_post && FileHandle(TABLE_NLMAST, 1) < 0) {
        notice(run, "nlfile_not_available");
        return -1;
    }
    // Work whose Parts are not built yet ends the run naming itself, before
    // anything is written.

    const bool attended = !quiet && run.context == "sl";
    if (attended) {
        openform("post_batch");
        if (run.s.nl_post) putfield("post_batch", "message", fmsg("nlfile_msg", 0));
        if (run.s.nl_post && run.s.nl_period != run.s.sl_period)
            popup("slper_nlper_diff", run.s.nl_period.c_str(), run.s.sl_period.c_str());
    }
    auto close_form = [&] {
        if (attended) closform("post_batch");
    };

    if (IsDa1129Installed()) SlCheckBatchBalances(0, mode == -1, handle, run.reference.c_str(), run.batch.c_str());

    // The batch must have rows; the first is read with its lock (F9 tries
    // again while another process holds it, F1 gives up).
    std::string key = run.batch;
    SlinvRec first;
    int read = read_after(key, 0, first);
    if (read != 1 || trimmed(first.batch_no, sizeof first.batch_no) != trimmed(run.batch.c_str())) {
        notice(run, "batch_file_error", run.batch.c_str());
        close_form();
        return -1;
    }
    {
        char k[FILE_KEY_LEN + 1];
        std::snprintf(k, sizeof k, "%s", key.c_str());
        const LockWait wait = {TABLE_SLINV, key.c_str(), FileLockCanAsk() ? LOCK_ASK : LOCK_WAIT_BOUNDED,
                               "batch_record_locked", run.batch.c_str(), nullptr};
        SlinvRec row;
        const int status = FileWaitForRow(wait, [&] {
            const int got = FileReadRow(TABLE_SLINV, kSlot, 'D', 1, k, 1, row);
            const int st = *Geterrcode();
            if (got) FileUnlock(TABLE_SLINV, kSlot);
            return got ? NOERROR : st;
        });
        if (status == LOCKED) {
            close_form();
            return -1;
        }
        if (status < 0 && status != MISSING) {
            notice(run, "batch_file_error", run.batch.c_str());
            close_form();
            return -1;
        }
    }
    // Invoices of a project bill have their accounts remapped by their projects.
    if (run.s.projects && IsPrDa0554InUse() && first.source[0] == 'b') run.s.project_remap = true;
    // The start key: F9 posts, F1 gives up.
    const bool later_block = run.block_size > 0 && !g_state.first_block;
    if (attended && run.context != "op" && handle == -1 && !later_block) {
        putfield("post_batch", "message", fmsg("key_msg10", 0));
        allowkey(kKeyF9, kKeyF1, 0);
        const int k = getkey(0);
        if (k != kKeyF9) {
            close_form();
            return -1;
        }
    }
    if (g_state.first_block) SlPostingTotalsReset(&g_state.run, run.blocks, 1, g_state.block_counter);
    SlPostingTotals &block = g_state.block;
    if (g_state.first_block || !run.s.commit_same_group || g_state.first_group.empty())
        run.group = trimmed(LedgerPostingGroup("sl"));
    else
        run.group = g_state.first_group;
    if (g_state.first_block) g_state.first_group = run.group;
    const std::string summ = fmsg("summ_post", 0);
    const bool link = run.s.link;
    char header[256];
    const std::string company = link ? trimmed(NlDocCurrentCompany()) : "";
    (void)SlNlHeaderLine(header, sizeof header, run.batch.c_str(), run.today.c_str(), summ.c_str(), 'T',
                         run.group.c_str(), link, company.c_str());
    run.header_current = header;
    (void)SlNlHeaderLine(header, sizeof header, run.batch.c_str(), run.today.c_str(), summ.c_str(), 'N',
                         run.group.c_str(), link, company.c_str());
    run.header_other = header;

    // The block, run again from its start when a busy database or a row
    // another process holds rolled it back.
    bool kept = false, ended_batch = true;
    const std::string start_last_key = g_state.last_key;
    const bool start_more = g_state.more_blocks;
    for (int attempt = 1; attempt <= kBlockTries && !kept; ++attempt) {
        SlPostingTotalsReset(&block, -1, g_state.first_block, g_state.block_counter);
        g_state.last_key = start_last_key;
        g_state.more_blocks = start_more;
        SlPostingNotice(run.context.c_str(), run.block_size, &block, &g_state.run);
        {
            gettime();
            sysopen();
            useprint("sys_form1", 0);
            if (g_state.first_block)
                printfld("posting", "batch_no", run.batch.c_str(), "date", Getsysdate(), "time", Getsystime());
            TransactionScope tx;
            tx.begin();
            const bool done = post_block(run, block, ended_batch);
            kept = tx.end(done);
            if (!kept && done) run.retry = true;  // the commit was refused: busy
            if (!kept && !run.failure.empty()) {
                log_line(fmsg("sl_posting_rolled_back", run.batch.c_str(), run.failure.c_str(), 0));
                print_line("syserror", "errmess", run.failure.c_str());
            }
            endprint("sys_form1");
            sysclose();
        }
        remove_files(run);
        if (kept || !run.retry) break;
        FileLockPause(attempt);
    }
    if (!kept) {
        g_state.last_key = start_last_key;
        g_state.more_blocks = false;
        block.nl_failed = block.nl_failed || g_state.run.nl_failed;
        SlPostingTotalsFormat(&block, 0);
        SlPostingTotalsPrint(&block, run.batch.c_str(), "", "");
        notice(run, block.nl_failed ? "posting_to_nl_fail" : "sl_posting_not_done", run.batch.c_str());
        close_form();
        return -1;
    }
    if (!g_state.first_block || run.block_size > 0) ++g_state.block_counter;
    SlPostingTotalsAdd(&g_state.run, &block);
    if (run.block_size > 0) {
        SlPostingTotalsFormat(&block, 0);
        SlPostingTotalsPrint(&block, run.batch.c_str(), block.first_key, block.last_key);
    }
    if (!g_state.more_blocks) {
        SlPostingTotalsFormat(&g_state.run, 0);
        if (attended) SlPostingTotalsShow(&g_state.run);
        SlPostingTotalsPrint(&g_state.run, run.batch.c_str(), "", "");
        if (g_state.run.errors || g_state.run.accounts_missing) notice(run, "inv_posting_failed");
        if (run.s.projects && (g_state.run.pr_failed == 1 || g_state.run.pr_checks_passed == 0))
            notice(run, "pr_post_errs");
        if (attended && handle == -1 && FileLockCanAsk()) fpopmsg("press_return");
    }
    (void)ended_batch;
    close_form();
    return 0;
}

int SlPostChargeInvoices(const char *batch, const char *reference, int mode, const char *context, int quiet)
{
    g_state.customer_filter.clear();
    g_state.last_key.clear();
    g_state.more_blocks = false;
    g_state.first_block = true;
    g_state.block_counter = 0;
    return SlPostInvoiceBatch(batch, reference, mode, context, quiet, -1, 0, 0);
}

int SlPostSingleInvoice(const char *batch, const char *reference, const char *customer, const char *context,
                        int quiet)
{
    g_state.customer_filter = customer ? customer : "";
    g_state.last_key.clear();
    g_state.more_blocks = false;
    g_state.first_block = true;
    g_state.block_counter = 0;
    return SlPostInvoiceBatch(batch, reference, -1, context, quiet, -1, 0, 0);
}

int SlPostInvoiceBlocks(const char *batch, const char *reference, int mode, const char *context,
                        const char *descriptor, int *handle_var)
{
    int size = GetSysKeyInt("SLCOMMINV", "00");
    if (size < 1) size = 0;
    g_state.customer_filter.clear();
    g_state.last_key.clear();
    g_state.more_blocks = true;
    g_state.first_block = true;
    g_state.block_counter = 0;
    int blocks = 0;
    if (size > 0) {
        // The unposted invoices of the batch, counted by walking its rows.
        const std::string b = fieldtext::printed("%-6.6s", batch ? batch : "");
        std::string key = b;
        SlinvRec row;
        int unposted = 0;
        while (read_after(key, 0, row) == 1 && trimmed(row.batch_no, sizeof row.batch_no) == trimmed(b.c_str())) {
            if (trimmed(row.page_no) == "/001" && std::toupper(static_cast<unsigned char>(row.posting_ind[0])) == 'N')
                ++unposted;
            key = page_key(invoice_key(row), "/999");
        }
        blocks = (unposted + size - 1) / size;
    }
    while (g_state.more_blocks) {
        g_state.more_blocks = false;
        const int result = SlPostInvoiceBatch(batch, reference, mode, context, 0, -1, size, blocks);
        FileCloseAllSlots();
        if (descriptor && handle_var) AOpen(rmc(descriptor), nullptr, 1, 0, handle_var, 1, 1);
        g_state.first_block = false;
        if (result != 0) break;
    }
    return -1;
}

}  // extern "C"
