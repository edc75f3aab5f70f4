// The posting routine: one transfer file read, checked, converted and
// balanced line by line, then posted whole or not at all. Every transaction
// of the file, its sequence numbers and the balances of every level of its
// codes are written in one database transaction, so a failure (or a kill)
// at any point leaves nothing of the file behind.
//
// The steps that handle one posting are plain functions handed the run's
// state; a nesting count keeps the depth limit the steps have always had.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "coreupcalls.h"
#include "counters.h"
#include "cerecords.h"
#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filelock.h"
#include "filex.h"
#include "keyformats.h"
#include "korel.h"
#include "listreg.h"
#include "numbered.h"
#include "korprint.h"
#include "linkedlist.h"
#include "nominalupcalls.h"
#include "nlgeneral.h"
#include "nlcrjrn.h"
#include "nldoclink.h"
#include "nlpost.h"
#include "intcopost.h"
#include "nlpostfile.h"
#include "nlvotesteps.h"
#include "nlrecs.h"
#include "vlrecs.h"
#include "ponl.h"
#include "postchecks.h"
#include "postsupport.h"
#include "predicates.h"
#include "scopes.h"
#include "sorders_services.h"
#include "syskeys.h"
#include "tables.h"
#include "xstructs.h"
#include "typedrow.h"

namespace {

using fieldtext::blank;

constexpr int kLine = NL_POSTING_LINE + 1;
constexpr int kShortTargets = 10;
constexpr int kCodeLevels = 5;
constexpr int kAccountLevels = 4;
constexpr size_t kTextKeyPart = 4;   // a line text's page part, then its line number
constexpr int NL_FILE_NAME = 81;

// ---- settings and the header line ----

struct Settings {
    char base_currency[4], currency_type[3], sub_base_currency[4];
    char round_account[17];
    double round_tolerance;
    int local_decimals;
    int short_decimals;
    int code_segments[kCodeLevels], account_segments[kCodeLevels], cc_segments[kCodeLevels];
    int cc_width, ac_width;
    int period;
    char year[3];
    bool adjustments_open, post_zero, discrete_numbers, multi_company, reporting_balance;
    char fa_default[17];
};

using Header = NlHeaderFields;

// One transaction to post, with what the posting phase needs beside it.
struct WorkRow {
    NltranRec tran;
    NltranX x;           // its extension rows: dual-currency rates, 0838 fields
    char summary_key[66];
    char text_key[9];    // the journal line's free text: page part and line, four characters each
    bool group_number;   // numbered from NLSEQGROUP ('G' accounts)
    bool open_summary;   // may take further lines of its summary key
    bool erased;         // netted to zero and dropped
};

// The line being handled and the amounts a subroutine is given.
struct Posting {
    char detail[kLine], emu[kLine], l0838[kLine], link[kLine];
    NlTransferFields line;   // the detail line's fields as written
    char refused[32];        // the field that made it malformed, or ""
    char code[17], ledger[3], currency[4], currency_type[3], period[3], from_period[3];
    char journal_date[9], rate_operator[2], revalue_status[2];
    double base, transaction, reporting, rate;
    double emu_rates[4];   // first and second rate, first and second reporting rate
    char emu_ops[4][2];
    NlmastRec master;
};

// proc_shcode's walk over the records of a posting code.
struct ShortCode {
    NlcodeRec row;
    char key[FILE_KEY_LEN + 1];
    bool have, first;
    int slot, currency_decimals;
    double sum_base, sum_transaction, sum_reporting, percent;
};

struct Run {
    Settings s;
    Header h;
    NlPerformStack perform;
    FILE *file = nullptr;
    LinkedList *cached = nullptr;   // the file's lines as its writer kept them
    int cached_first = 1;
    long cached_read = 0;           // lines read from it so far
    FILE *debug_file = nullptr;     // NL.debug
    char name[NL_FILE_NAME + 1];
    Posting p;
    char last_detail[kLine];
    NlTransferFields last_line;   // its fields
    std::vector<WorkRow> rows;
    NlBalances *balances = nullptr;
    LinkedList reporting{};          // reporting amounts by company and currency
    LinkedList documents{};          // the totals of the documents the file updates
    NlValCtx ctx;
    bool ctx_open = false;
    double base_sum = 0;
    bool lines_failed = false;
    char error[256];
    bool debug = false;
    bool missing_masters = false;
    int normal_count = 0, group_count = 0;   // numbers counted as the lines came
    ShortCode sc;
    // The posting a subroutine is given: its code and amounts.
    char target_code[17];
    double target_base, target_transaction, target_reporting;
    std::string copy;   // the file as the multi-company pre-pass expanded it
    std::string posting_company;   // under NLMULTI: the company the batch is for
    // Run for the vote ledger: its kinds 'P' (prior period) and 'L' (last
    // year) then post balances and keep their rows in the prior-period
    // table; in any other run they post transactions only.
    bool vote = false;
    const NlVoteLedgerSteps *steps = nullptr;   // the vote ledger's own steps
};

// A step entered from another: counted on the run's nesting stack, left
// when it returns.
template <typename Step>
void perform(Run &run, Step step)
{
    NlPerformEnter(&run.perform);
    step(run);
    NlPerformReturn(&run.perform);
}

// ---- small helpers ----

// A link line's fields; all blank when the line is none.
NlLinkFields link_fields(const char *line)
{
    NlLinkFields l{};
    if (!NlReadLinkLine(line, &l)) NlReadLinkLine(" LINK", &l);
    return l;
}

bool zero6(double v) { return std::fabs(voskround(v, 6)) == 0.0; }

int parse_structure(const char *text, int *segments)
{
    int n = 0;
    for (int i = 0; i < kCodeLevels; ++i) segments[i] = 0;
    for (const char *p = text; *p && n < kCodeLevels; ++p)
        if (*p >= '1' && *p <= '9') segments[n++] = *p - '0';
    return n;
}

int structure_width(const int *segments)
{
    int width = 0;
    for (int i = 0; i < kCodeLevels && segments[i] > 0; ++i) width += segments[i] + (i > 0 ? 1 : 0);
    return width;
}

const char *key_text(const char *name) { return GetSysKey(name, "00"); }

void copy_key(char *out, size_t size, const char *name) { fieldtext::copy(out, size, fieldtext::trimmed(key_text(name)).c_str()); }

// ---- the system print form ----

void print_error(const char *text)
{
    useprint("sys_form", 0);
    printfld("err_line", "failed_date", Getsysdate(), "failed_time", Getsystime(), "errmess", text);
}

void print_warning(const char *text)
{
    useprint("sys_form", 0);
    printfld("warn_line", "warn_date", Getsysdate(), "warn_time", Getsystime(), "warmess", text);
}

bool fail(Run &run, const char *text)
{
    fieldtext::copy(run.error, sizeof run.error, text);
    return false;
}

// ---- the lines of the file, from the file or from its cached list ----

bool next_line(Run &run, char *line)
{
    if (!run.cached) return NlReadPostingLine(run.file, line) != 0;
    if (!NlReadPostingListLine(run.cached, &run.cached_first, line)) return false;
    ++run.cached_read;
    return true;
}

long line_position(Run &run) { return run.cached ? run.cached_read : std::ftell(run.file); }

void back_to(Run &run, long position)
{
    if (!run.cached) {
        std::fseek(run.file, position, SEEK_SET);
        return;
    }
    char line[kLine];
    run.cached_first = 1;
    run.cached_read = 0;
    while (run.cached_read < position && next_line(run, line)) {}
}

// ---- settings ----

void read_settings(Settings &s)
{
    copy_key(s.base_currency, sizeof s.base_currency, "NLBASECURR");
    copy_key(s.currency_type, sizeof s.currency_type, "NLCURRTYPE");
    copy_key(s.sub_base_currency, sizeof s.sub_base_currency, "BASECURR");
    if (blank(s.sub_base_currency)) std::strcpy(s.sub_base_currency, s.base_currency);
    copy_key(s.round_account, sizeof s.round_account, "NLROUNDACC");
    s.round_tolerance = std::atof(key_text("NLROUNDTOL"));
    const char *local = key_text("LOCALDEC");
    s.local_decimals = blank(local) ? 2 : std::atoi(local);
    s.short_decimals = 2;
    if (IsDa0243Installed()) {
        int d = std::atoi(key_text("NLSHORTDEC"));
        s.short_decimals = d == 0 ? 2 : d;
    }
    parse_structure(key_text("NLCODESTR"), s.code_segments);
    parse_structure(key_text("NLACSTR"), s.account_segments);
    parse_structure(key_text("NLCCSTR"), s.cc_segments);
    s.cc_width = structure_width(s.cc_segments);
    s.ac_width = structure_width(s.account_segments);
    s.period = std::atoi(key_text("NLPERIOD"));
    std::snprintf(s.year, sizeof s.year, "%.2s", NlYear());
    s.adjustments_open = IsSysKeyYes("NLADJOPEN", "00") != 0;
    s.post_zero = IsSysKeyYes("NLPOSTZERO", "00") != 0;
    s.discrete_numbers = IsSysKeyYes("CONNLDISCR", "00") != 0;
    s.multi_company = IsSysKeyYes("NLMULTI", "00") != 0;
    s.reporting_balance = IsSysKeyYes("NLREPTBAL", "00") != 0;
    copy_key(s.fa_default, sizeof s.fa_default, "FADEFAULT");
}

// ---- the header line ----

bool read_header(Run &run)
{
    Header &h = run.h;
    std::memset(&h, 0, sizeof h);
    std::strcpy(h.posting_date, Getsysdate());
    h.summarise = 'N';
    h.kind = ' ';
    h.error_journal = 'Y';
    h.early_period = 'N';
    char line[kLine];
    long start = line_position(run);
    if (!next_line(run, line) || !NlReadHeaderLine(line, &h)) back_to(run, start);
    return true;
}

// ---- reading a detail line and its companions ----

bool sub_ledger(const char *ledger) { return std::strchr("SPCF", ledger[0]) != nullptr && ledger[0]; }

bool read_companion(Run &run, char *out, bool (*is_kind)(const char *), const char *missing)
{
    long at = line_position(run);
    if (next_line(run, out) && is_kind(out)) return true;
    back_to(run, at);
    return fail(run, fmsg(missing, 0));
}

bool is_emu(const char *l) { return NlTransferLineKind(l) == NL_LINE_EMU; }
bool is_0838(const char *l) { return NlTransferLineKind(l) == NL_LINE_0838; }
bool is_link(const char *l) { return NlTransferLineKind(l) == NL_LINE_LINK; }

bool read_companions(Run &run)
{
    Posting &p = run.p;
    p.emu[0] = p.l0838[0] = p.link[0] = '\0';
    if (IsDa0659Installed() && !read_companion(run, p.emu, is_emu, "emu_line_missing")) return false;
    if (IsDa0838OrDa0789() && std::strcmp(p.line.ledger, "PI") == 0 &&
        !read_companion(run, p.l0838, is_0838, "0838_line_missing"))
        return false;
    if (run.h.linked && !read_companion(run, p.link, is_link, "link_line_missing")) return false;
    return true;
}

// The detail line's fields; a malformed line is refused when its values
// are taken, after its companions have been read.
void read_fields(Posting &p)
{
    p.refused[0] = '\0';
    NlReadDetailLine(p.detail, &p.line, p.refused);
}

// The line's own values, defaulted as the file's layout says.
bool take_line(Run &run)
{
    Posting &p = run.p;
    char field[32];
    if (NlCheckAmountFields(p.detail, field, 1, "posting") != 0)
        return fail(run, fmsg("numeric_str_overrun", field, 0));
    if (p.refused[0]) return fail(run, fmsg("bad_line_field", p.refused, 0));
    const NlTransferFields &f = p.line;
    std::memcpy(p.code, f.code, sizeof p.code);
    std::memcpy(p.ledger, f.ledger, sizeof p.ledger);
    std::memcpy(p.currency, f.currency, sizeof p.currency);
    std::memcpy(p.currency_type, f.currency_type, sizeof p.currency_type);
    std::memcpy(p.journal_date, f.journal_date, sizeof p.journal_date);
    std::memcpy(p.revalue_status, f.revalue_status, sizeof p.revalue_status);
    std::memcpy(p.rate_operator, f.rate_operator, sizeof p.rate_operator);
    std::memcpy(p.period, f.period, sizeof p.period);
    std::memcpy(p.from_period, f.from_period, sizeof p.from_period);
    if (blank(p.period)) std::snprintf(p.period, sizeof p.period, "%02d", run.s.period);
    const bool sub = sub_ledger(p.ledger);
    if (blank(p.currency)) std::strcpy(p.currency, sub ? run.s.sub_base_currency : run.s.base_currency);
    if (blank(p.currency_type)) std::strcpy(p.currency_type, run.s.currency_type);
    p.base = f.base;
    p.transaction = f.transaction;
    p.reporting = f.reporting;
    p.rate = f.rate;
    if (!IsValidCurrency(p.currency)) return fail(run, fmsg("currcode_missing", p.currency, 0));
    if (!IsValidCurrencyType(p.currency_type)) return fail(run, fmsg("currtype_missing", p.currency_type, 0));
    return true;
}

// The ledger year of a posting: NLYEAR moved by the batch's kind and, under
// the early-period rule, into the next year.
int ledger_year(const Run &run, int period)
{
    int year = std::atoi(run.s.year);
    if (run.h.kind == 'A') year += 99;
    if (run.h.kind == 'N') year += 1;
    if (run.h.early_period == 'Y' && period < run.s.period) year += 1;
    return year % 100;
}

// Sub-ledger amounts in the sub-ledger's base currency become amounts in the
// nominal base currency. A currency without a rate posts its amount as base
// at rate 1, and the warning line says so.
void NlConvertLedgerToNlBase(Run &run)
{
    Posting &p = run.p;
    const Settings &s = run.s;
    if (fieldtext::same_padded(p.currency, s.base_currency, 3)) {
        p.base = p.transaction;
        p.rate = 1.0;
        std::strcpy(p.rate_operator, "*");
        return;
    }
    if (fieldtext::same_padded(s.sub_base_currency, s.base_currency, 3)) return;
    char year[3];
    std::snprintf(year, sizeof year, "%02u", static_cast<unsigned>(ledger_year(run, std::atoi(p.period))) % 100);
    int found = CeRateForPeriod(s.base_currency, year, p.currency, p.currency_type, p.period, p.journal_date, "");
    if (found != 0) {
        p.base = p.transaction;
        p.rate = 1.0;
        std::strcpy(p.rate_operator, "*");
        print_warning(fmsg("rate_warning", year, p.currency, p.currency_type, 0));
        return;
    }
    const PeriodRateRec *rate = CurrPeriodRate();
    double r = voskround(rate->rate, 6) == 0.0 ? 1.0 : rate->rate;
    p.base = voskround(rate->oper[0] == '/' ? p.transaction / r : p.transaction * r,
                       CeCurrencyDecimals(-1, s.base_currency));
    p.rate = r;
    std::snprintf(p.rate_operator, sizeof p.rate_operator, "%s", rate->oper[0] == '/' ? "/" : "*");
}

// The vote ledger rebases its ledger lines at its own year and period.
void rebase_ledger_line(Run &run)
{
    if (!run.steps) {
        NlConvertLedgerToNlBase(run);
        return;
    }
    Posting &p = run.p;
    NltranRec row;
    std::memset(&row, ' ', sizeof row);
    fieldtext::fill(row.currency_code, p.currency);
    fieldtext::fill(row.currency_type, p.currency_type);
    row.exchange_rate = p.rate;
    row.rate_operator[0] = p.rate_operator[0] ? p.rate_operator[0] : ' ';
    char period[12];
    std::snprintf(period, sizeof period, "%02d", run.s.period % 100);
    run.steps->rebase_ledger_amount(&row, run.s.base_currency, run.s.sub_base_currency, p.transaction, &p.base,
                                    period, run.s.year);
    p.rate = row.exchange_rate;
    std::snprintf(p.rate_operator, sizeof p.rate_operator, "%.1s", row.rate_operator);
}

// The open summary row of the line's summary key among the rows before it
// (the line's own row is the last), or none.
WorkRow *NlFindSummaryRow(Run &run, const WorkRow &row)
{
    WorkRow *open = nullptr;
    for (size_t i = 0; i + 1 < run.rows.size(); ++i)
        if (run.rows[i].open_summary && std::strcmp(run.rows[i].summary_key, row.summary_key) == 0) open = &run.rows[i];
    return open;
}

bool read_master(const char *code, NlmastRec *master)
{
    std::memset(master, 0, sizeof *master);
    char key[FILE_KEY_LEN + 1];
    NlmastRecKey1(key, code);
    return FileReadRow(TABLE_NLMAST, 1, 'D', 1, key, 0, *master) != 0;
}

// The reporting amount of a posting to code when the line did not bring it.
// Without a rate the base amount stands in, and the warning says so.
double reporting_amount(Run &run, const char *code, double base, double transaction)
{
    Posting &p = run.p;
    double amount = 0;
    char year[3], currency[4] = "";
    std::snprintf(year, sizeof year, "%02u", static_cast<unsigned>(ledger_year(run, std::atoi(p.period))) % 100);
    int r = NlConvertPostingAmount(&amount, transaction, base, p.currency, code, year, p.currency_type,
                                   p.period, p.journal_date, currency);
    if (r == 0) return amount;
    if (r != -1) print_warning(fmsg("rept_warning", code, currency, 0));
    return base;
}

// A code missing from the master may be created from its segments.
void make_missing_master(Run &run, const char *code)
{
    NlmastRec master;
    if (read_master(code, &master)) return;
    char currency[4];
    NlAccountCurrency(code, run.s.cc_width, run.s.ac_width, run.s.code_segments, NlFilesDir(), currency);
}

// ---- the subroutines ----

void build_keys(Run &run)
{
    Posting &p = run.p;
    WorkRow &row = run.rows.back();
    NltranRec &t = row.tran;
    char text[40];
    std::snprintf(text, sizeof text, "%02d%-16.16s%2.2s", ledger_year(run, std::atoi(p.period)), run.target_code,
                  p.period);
    std::memcpy(t.tran_year, text, 20);   // the period key: year, code, period
    char e[5][17];
    NlSplitCode(run.target_code, e[0], e[1], e[2], e[3], e[4]);
    fieldtext::fill(t.element1, e[0]);
    fieldtext::fill(t.element2, e[1]);
    fieldtext::fill(t.element3, e[2]);
    fieldtext::fill(t.element4, e[3]);
    fieldtext::fill(t.element5, e[4]);
    const size_t cc = run.s.cc_width > 0 ? (size_t)run.s.cc_width + 1 : 0;
    fieldtext::fill(t.account_code, std::strlen(run.target_code) > cc ? run.target_code + cc : "");
    if (IsEmuLine(p.emu))
        std::snprintf(row.summary_key, sizeof row.summary_key, "%-16.16s%-3.3s%-2.2s%c%-20.9f%-3.3s%-20.9f",
                      run.target_code, p.currency, p.currency_type, p.revalue_status[0], p.emu_rates[0],
                      t.vat_code, p.emu_rates[1]);
    else
        std::snprintf(row.summary_key, sizeof row.summary_key, "%-16.16s%-3.3s%-2.2s%c%-20.6f%-3.3s%-20.0f",
                      run.target_code, p.currency, p.currency_type, p.revalue_status[0], p.rate, t.vat_code, 0.0);
    }

void write_rec(Run &run)
{
    NltranRec &t = run.rows.back().tran;
    t.base_amount = t.prev_base_amount = run.target_base;
    t.transaction_amount = run.target_transaction;
    t.reporting_amount = t.prev_rep_amount = run.target_reporting;
    }

void fill_row(Run &run, WorkRow &row)
{
    Posting &p = run.p;
    NltranRec &t = row.tran;
    std::memset(&row, 0, sizeof row);
    std::memset(&t, ' ', sizeof t);
    const NlTransferFields &f = p.line;
    fieldtext::fill(t.transaction, f.reference);
    fieldtext::fill(t.journal_date, p.journal_date);
    fieldtext::fill(t.description, f.description);
    fieldtext::fill(t.posted_date, run.h.posting_date);
    fieldtext::fill(t.nl_contra, f.contra);
    fieldtext::fill(t.origin, p.ledger);
    fieldtext::fill(t.vat_code, f.vat_code);
    fieldtext::fill(t.from_period, p.from_period);
    fieldtext::fill(t.currency_code, p.currency);
    const char indicator[2] = {f.indicator[0], '\0'};   // the field's second character is not read
    fieldtext::fill(t.line_indicator, indicator);
    fieldtext::fill(t.transaction_date, f.date);
    fieldtext::fill(t.currency_type, p.currency_type);
    fieldtext::fill(t.revalue_status, p.revalue_status[0] == 'X' ? "O" : p.revalue_status);
    if (f.used_length >= 178) {
        fieldtext::fill(t.analysis1, f.analysis1);
        fieldtext::fill(t.analysis2, f.analysis2);
        fieldtext::fill(t.analysis3, f.analysis3);
    }
    fieldtext::fill(t.rate_operator, p.rate_operator);
    t.exchange_rate = p.rate;
    NltranX &x = row.x;
    if (IsEmuLine(p.emu)) {
        NlEmuSetBaseRates(&x, p.emu_rates[0], p.emu_rates[1], p.emu_ops[0], p.emu_ops[1]);
        NlEmuSetReptRates(&x, p.emu_rates[2], p.emu_rates[3], p.emu_ops[2], p.emu_ops[3]);
    }
    Nl0838Fields invoice;
    if (NlRead0838Line(p.l0838, &invoice)) {
        std::memcpy(x.second_ref, invoice.reference, sizeof invoice.reference);
        std::memcpy(x.account, invoice.date, sizeof invoice.date);
    }
    if (run.h.linked) {
        char number[16], line[5];
        nominal_up::NlTranFillDocLink(&x, p.link, p.detail, run.h.link_company, number, line);
        fieldtext::pad(x.source_ledger, run.h.link_ledger);
    }
    fieldtext::fill(t.transaction_group, run.h.group);
    fieldtext::fill(t.batch_reference, run.h.batch_reference);
    if (IsDaSwitchOn("DA0583", 0) && p.ledger[0] == 'N' && f.used_length >= 249)
        std::memcpy(row.text_key, f.text_key, sizeof row.text_key);
}

// A linked line adds its amounts to its document's totals; the document
// posts to projects when the line names both a project and an expense code.
void add_to_document(Run &run, const char *document)
{
    const Posting &p = run.p;
    const NlLinkFields link = link_fields(p.link);
    const bool projects = IsSysKeyYes("PR_INSTAL", "00") && !blank(p.line.project) && !blank(p.line.expense);
    NlDocLinkAccumulate(&run.documents, run.h.link_ledger, document, link.suffix, link.type, link.code, run.target_base,
                        run.target_transaction, projects ? 1 : 0);
}

// One posting to one code (run.target_code with the target amounts).
void proc_code(Run &run)
{
    if (!run.s.post_zero && zero6(run.target_base) && zero6(run.target_reporting)) return;
    NlmastRec master;
    std::memset(&master, 0, sizeof master);
    int reason = NlValidateCode(run.target_code, &master, &run.ctx, "");
    if (reason != 0 && std::strcmp(run.p.ledger, "FA") == 0 && !blank(run.s.fa_default)) {
        std::snprintf(run.target_code, sizeof run.target_code, "%s", run.s.fa_default);
        reason = NlValidateCode(run.target_code, &master, &run.ctx, "");
    }
    if (reason == NLVAL_GROUP && run.p.ledger[0] == 'N') reason = 0;
    if (reason == NLVAL_GROUP_WARNING) reason = 0;
    if (reason != 0) print_error(blank(run.ctx.message) ? fmsg("invalid_code", run.target_code, 0) : run.ctx.message);
    if (reason != 0 || !NlCheckCodeLevels(run.s.code_segments, run.target_code) ||
        (run.s.cc_width > 0 && !NlCheckAccountLevels(run.s.account_segments, run.target_code, run.s.cc_width + 2,
                                                     run.s.ac_width))) {
        run.lines_failed = true;
        run.base_sum += run.target_base;
        return;
    }
    run.rows.emplace_back();
    WorkRow &row = run.rows.back();
    fill_row(run, row);
    row.group_number = master.post_type[0] == 'G';
    perform(run, build_keys);
    if (row.group_number) ++run.group_count;
    else ++run.normal_count;
    char document[16];
    std::memcpy(document, link_fields(run.p.link).document, sizeof document);
    if (run.documents.created == LIST_CREATED) add_to_document(run, document);
    const char *direct = run.p.line.direct;
    bool summarised = run.h.summarise == 'Y' && master.summary_post[0] == 'Y' &&
                      !NlOverrideSummary(run.h.linked, document, &row.x);
    WorkRow *open = summarised ? NlFindSummaryRow(run, row) : nullptr;
    if (direct[0] == 'Y' && (master.post_type[0] == 'N' || master.post_type[0] == 'n') && !open)
        print_warning(fmsg("dir_warning", run.target_code, 0));
    if (run.reporting.created == LIST_CREATED)
        NlReptListAdd(run.target_reporting, &master, &run.reporting, run.s.multi_company);
    if (!open) {
        row.open_summary = summarised;
        if (summarised) NlClearDocLink(&row.x);   // a summary belongs to no one document
        perform(run, write_rec);
    } else {
        run.rows.pop_back();
        NltranRec &t = open->tran;
        if (std::memcmp(t.transaction, run.p.line.reference, sizeof t.transaction) != 0) {
            char reference[11];
            if (!blank(run.h.batch_reference)) std::snprintf(reference, sizeof reference, "%s", run.h.batch_reference);
            else std::snprintf(reference, sizeof reference, "%.2s%.2s", t.tran_year, t.tran_period);
            fieldtext::fill(t.transaction, reference);
            fieldtext::fill(t.description, run.h.batch_text);
        }
        fieldtext::fill(t.nl_contra, "");
        t.base_amount += run.target_base;
        t.transaction_amount += run.target_transaction;
        t.reporting_amount += run.target_reporting;
        t.prev_base_amount = t.base_amount;
        t.prev_rep_amount = t.reporting_amount;
        open->erased = !run.s.post_zero && zero6(t.base_amount) && zero6(t.reporting_amount);
    }
    run.base_sum += run.target_base;
    }

// A posting code spread over its targets by their percentages; the target
// that completes 100 takes what the earlier shares left, so the shares add
// up exactly to the line.
void proc_shcode(Run &run)
{
    Posting &p = run.p;
    ShortCode &sc = run.sc;
    std::memset(&sc, 0, sizeof sc);
    sc.currency_decimals = CeCurrencyDecimals(-1, p.currency);
    sc.first = true;
    NlCodeLineKey(sc.key, p.code, 1);
    sc.have = FileReadRow(TABLE_NLCODE, 1, 'D', 1, sc.key, 0, sc.row) != 0;
    while (sc.have) {
        for (sc.slot = 0; sc.slot < kShortTargets; ++sc.slot) {
            const char *target = numbered::text(sc.row, &NlcodeRec::account_0, sc.slot);
            const double share = numbered::number(sc.row, &NlcodeRec::percent_0, sc.slot);
            if (blank(target, 16)) continue;
            std::snprintf(run.target_code, sizeof run.target_code, "%.16s", target);
            make_missing_master(run, run.target_code);
            double base = voskround(share / 100.0 * p.base, run.s.local_decimals);
            double transaction = voskround(share / 100.0 * p.transaction, sc.currency_decimals);
            double reporting = reporting_amount(run, run.target_code, base, transaction);
            if (sc.first) {
                p.reporting = reporting_amount(run, run.target_code, p.base, p.transaction);
                sc.first = false;
            }
            sc.percent = voskround(sc.percent + voskround(share, run.s.short_decimals), run.s.short_decimals);
            if (sc.percent == 100.0 && share != 0.0) {
                base = voskround(p.base - sc.sum_base, run.s.local_decimals);
                reporting = p.reporting - sc.sum_reporting;
                transaction = p.transaction - sc.sum_transaction;
            } else {
                sc.sum_base += base;
                sc.sum_reporting += reporting;
                sc.sum_transaction += transaction;
            }
            run.target_base = base;
            run.target_transaction = transaction;
            run.target_reporting = reporting;
            perform(run, proc_code);
        }
        if (sc.percent == 100.0) return;
        sc.have = FileReadRow(TABLE_NLCODE, 1, 'N', 1, sc.key, 0, sc.row) != 0 &&
                  fieldtext::same_padded(sc.row.short_code, p.code, 10);
    }
    fail(run, fmsg("post_code_err", p.code, 0));
    run.lines_failed = true;
    print_error(run.error);
    }

bool is_posting_code(const char *code)
{
    char key[FILE_KEY_LEN + 1];
    NlCodeLineKey(key, code, 1);
    NlcodeRec row;
    return std::strlen(fieldtext::trimmed(code).c_str()) <= 10 && FileReadRow(TABLE_NLCODE, 1, 'D', 1, key, 0, row);
}

// Under dual currencies the EMU line's two rates stand in for the line's
// rate: their combined rate and operator, and the rates kept with the
// transaction.
void take_emu_rates(Run &run)
{
    Posting &p = run.p;
    NlEmuFields e;
    if (!NlReadEmuLine(p.emu, &e)) return;
    const double rates[4] = {e.rate1, e.rate2, e.reporting_rate1, e.reporting_rate2};
    const char *const ops[4] = {e.op1, e.op2, e.reporting_op1, e.reporting_op2};
    for (int i = 0; i < 4; ++i) {
        p.emu_rates[i] = rates[i];
        std::memcpy(p.emu_ops[i], ops[i], 2);
    }
    if (CurrPrepareWithRates(run.s.base_currency, p.currency, p.emu_rates[0], p.emu_ops[0], p.emu_rates[1],
                             p.emu_ops[1], p.journal_date, "", 0, 0) == 0) {
        const CurrConversion *conv = CurrSharedConversion();
        p.rate = CurrEffectiveRate(conv);
        std::snprintf(p.rate_operator, sizeof p.rate_operator, "%.1s", CurrEffectiveOperator(conv));
    }
}

// One detail line with its companions: false ends the file's reading with
// run.error.
bool handle_line(Run &run)
{
    Posting &p = run.p;
    read_fields(p);
    if (!read_companions(run) || !take_line(run)) return false;
    take_emu_rates(run);
    if (sub_ledger(p.ledger)) rebase_ledger_line(run);
    std::snprintf(run.last_detail, sizeof run.last_detail, "%s", p.detail);
    run.last_line = p.line;
    if (is_posting_code(p.code)) {
        perform(run, proc_shcode);
        return true;
    }
    make_missing_master(run, p.code);
    if (p.revalue_status[0] != 'X' && p.reporting == 0.0) p.reporting = reporting_amount(run, p.code, p.base, p.transaction);
    std::snprintf(run.target_code, sizeof run.target_code, "%s", p.code);
    run.target_base = p.base;
    run.target_transaction = p.transaction;
    run.target_reporting = p.reporting;
    perform(run, proc_code);
    if (run.debug_file) std::fprintf(run.debug_file, "base is %20.6f\n", p.base);
    return true;
}

// A rounding line in the file's layout, posted like any other: base and
// transaction amount base, reporting amount reporting, to account, with the
// reference, ledger and periods of the last detail line.
bool post_rounding_line(Run &run, const std::string &account, double base, double reporting,
                        const std::string &description)
{
    const NlTransferFields &last = run.last_line;
    NlTransferDetail d{};
    d.code = account.c_str();
    d.reference = last.reference;
    d.date = d.journal_date = Getsysdate();
    d.description = description.c_str();
    d.base = d.transaction = base;
    d.reporting = reporting;
    d.ledger = last.ledger;
    d.period = last.period;
    d.from_period = last.from_period;
    d.currency = run.s.base_currency;
    d.currency_type = run.s.currency_type;
    d.rate = 1.0;
    d.revalue_status = "O";
    d.rate_operator = "*";
    Posting &p = run.p;
    char field[32];
    if (NlFormatDetailLine(&d, p.detail, sizeof p.detail, field) != 0)
        return fail(run, fmsg("bad_line_field", field, 0));
    p.detail[std::strcspn(p.detail, "\n")] = '\0';
    read_fields(p);
    p.l0838[0] = p.link[0] = p.emu[0] = '\0';
    if (IsDa0659Installed()) {
        NlFormatEmuLine(p.emu, sizeof p.emu, 1.0, 0.0, "*", "", 1.0, 0.0, "*", "", field);   // unit rates always fit
        p.emu[std::strcspn(p.emu, "\n")] = '\0';
    }
    if (!take_line(run)) return false;
    take_emu_rates(run);
    std::snprintf(run.target_code, sizeof run.target_code, "%s", p.code);
    run.target_base = p.base;
    run.target_transaction = p.transaction;
    run.target_reporting = reporting;
    perform(run, proc_code);
    return !run.lines_failed || fail(run, fmsg("accounts_missing", 0));
}

// The rounding line and, when its account lies in another company than the
// batch's, the two inter-company lines that keep each company balanced: the
// batch company's account takes the amounts, the other company's their
// opposite.
bool post_rounding(Run &run, const char *account, const NlintcoRec &pair, double base, double reporting,
                   const char *description, const char *sum_text)
{
    const std::string text = description, where = fieldtext::trimmed(account, 16);
    print_warning(fmsg("round_posted", sum_text, where.c_str(), 0));
    if (!post_rounding_line(run, where, base, reporting, text)) return false;
    if (blank(pair.first_account)) return true;
    const std::string from = fmsg("from_intercompany", 0), to = fmsg("to_intercompany", 0);
    return post_rounding_line(run, fieldtext::trimmed(pair.first_account, 16), base, reporting, from) &&
           post_rounding_line(run, fieldtext::trimmed(pair.second_account, 16), -base, -reporting, to);
}

// The pair a rounding line on account needs under NLMULTI; false (the file
// fails) when the batch's company and the account's are not paired.
bool rounding_pair(Run &run, const char *account, NlintcoRec &pair)
{
    const int multi = run.s.multi_company ? 1 : 0;
    const int found = run.steps ? run.steps->interco_rounding_pair(&pair, account,
                                                                   NlIntercoHandles{-1, run.ctx.h_nlmast, run.ctx.h_nlcode},
                                                                   run.posting_company.c_str(), multi)
                                : NlRoundingInterco(&pair, account, run.posting_company.c_str(), multi);
    if (found) return true;
    // The vote ledger's run names the failed look-up under its own message.
    const char *id = run.vote ? "interco_round_err" : "interco_round_cos";
    return fail(run, fmsg(id, run.posting_company.c_str(), fieldtext::trimmed(account, 16).c_str(), 0));
}

// The rounding line: what the file is out of balance by, within the
// tolerance, goes to the rounding account (under NLMULTI the one of the
// company of the last line's cost centre).
bool balance_file(Run &run)
{
    char text[48], format[16];
    std::snprintf(format, sizeof format, "%%20.%df", run.s.local_decimals);
    std::snprintf(text, sizeof text, format, run.base_sum);
    double sum = std::atof(text);
    if (sum == 0.0) return true;
    char tolerance[32];
    std::snprintf(tolerance, sizeof tolerance, format, run.s.round_tolerance);
    if (std::fabs(sum) > std::atof(tolerance)) return fail(run, fmsg("unbalanced_entries", fieldtext::stripped(text).c_str(), 0));
    char account[17];
    const char *company_account =
        !run.s.multi_company ? run.s.round_account
        : run.steps          ? run.steps->rounding_account(run.last_detail, run.ctx.h_nlcost, run.s.round_account)
                             : NlCompanyRoundingAccount(run.last_detail, run.ctx.h_nlcost, run.s.round_account);
    std::snprintf(account, sizeof account, "%s", company_account);
    NlintcoRec pair;
    if (!rounding_pair(run, account, pair)) return false;
    fpopmsg("diff_to_round");
    return post_rounding(run, account, pair, -sum, 0.0, fmsg("round_diff", 0), fieldtext::stripped(text).c_str());
}

// With NLREPTBAL "YES" the reporting amounts balance per company and
// currency too: a difference within the currency's tolerance goes to its
// reporting rounding account as a line of reporting amount only.
bool balance_reporting(Run &run)
{
    if (run.reporting.created != LIST_CREATED) return true;
    std::vector<NlReptEntry> entries;
    NlReptEntry entry;
    for (int mode = 'F'; ListRead(&run.reporting, mode, 0, nullptr, &entry); mode = 'N') entries.push_back(entry);
    ListDestroy(&run.reporting);
    bool shown = false;
    for (const NlReptEntry &e : entries) {
        NlReptKeyParts key{};
        NlReptKeySplit(e.key, &key);
        const char *company = key.part1, *currency = key.part2;
        const double sum = voskround(e.amount, CeCurrencyDecimals(-1, currency));
        if (sum == 0.0) continue;
        char error[256], account[17], tolerance[12];
        if (!NlReptRoundAccount(currency, error, account, tolerance, company, run.s.multi_company)) return fail(run, error);
        char sum_text[32];
        std::snprintf(sum_text, sizeof sum_text, "%.*f", CeCurrencyDecimals(-1, currency), sum);
        if (std::fabs(sum) > std::atof(tolerance) + 1e-9)
            return fail(run, fmsg("unbal_rept_entries", fieldtext::trimmed(currency).c_str(), sum_text, 0));
        NlintcoRec pair;
        if (!rounding_pair(run, account, pair)) return false;
        if (!shown) fpopmsg("diff_to_rept_round");
        shown = true;
        if (!post_rounding(run, account, pair, 0.0, -sum, fmsg("rept_round_diff", 0), sum_text)) return false;
    }
    return true;
}

// ---- the posting phase ----

// One posting added to the entry of one level by the batch's kind. Only the
// code levels keep the period's opening balance, and only they move a line
// of the early-period rule into the next year. A last-year posting ('L')
// reaches this year's balances only on a balance-sheet account.
void add_to_level(NlBalanceEntry *e, char kind, int p, double base, double rep, bool code_level, bool early,
                  bool before_current, bool balance_sheet)
{
    if (kind == 'L') {
        e->last_year_moveme[p] += base;
        e->last_year_rep[p] += rep;
        if (!balance_sheet) return;
        e->current_balance += base;
        e->current_bal_rep += rep;
        e->opening_year_bal += base;
        e->open_year_bal_rep += rep;
        if (code_level) {
            e->open_per_bal += base;
            e->open_per_bal_rep += rep;
        }
        return;
    }
    if (kind == 'N' || (early && code_level)) {
        e->futr_year_moveme[p] += base;
        e->futr_year_rep[p] += rep;
        return;
    }
    if (kind == 'A') {
        e->prev_year_adj += base;
        e->prev_adj_rep += rep;
        return;
    }
    e->current_balance += base;
    e->current_bal_rep += rep;
    // A prior-period posting ('P') is a movement of its period of this year,
    // brought forward into the current period.
    if (kind == ' ' || kind == 'P') {
        e->period_actual[p] += base;
        e->period_actual_re[p] += rep;
    } else {
        e->opening_year_bal += base;
        e->open_year_bal_rep += rep;
    }
    if (code_level && (kind == 'O' || kind == 'P' || before_current)) {
        e->open_per_bal += base;
        e->open_per_bal_rep += rep;
    }
}

// The prefixes of text at each level of the structure, shortest first,
// ending with the whole text.
std::vector<std::string> levels_of(const std::string &text, const int *segments, int most)
{
    std::vector<std::string> out;
    size_t length = 0;
    for (int level = 0; level < most && segments[level] > 0 && length < text.size(); ++level) {
        length += (size_t)segments[level] + (level > 0 ? 1 : 0);
        out.push_back(text.substr(0, length));
    }
    return out;
}

// The kinds whose postings change balances: the vote ledger's own two only
// in its run.
bool kind_posts_balances(const Run &run, char kind)
{
    if (kind == '\0') return false;
    if (std::strchr(" NAO", kind)) return true;
    return run.vote && (kind == 'P' || kind == 'L');
}

// Whether the code's record marks a balance-sheet account: the master of a
// code level, the account-code record of an account level.
bool balance_sheet_account(char level_kind, const std::string &code)
{
    char key[FILE_KEY_LEN + 1];
    if (level_kind == 'N') {
        NlmastRec master{};
        NlmastRecKey1(key, code.c_str());
        return FileReadRow(TABLE_NLMAST, 1, 'D', 1, key, 0, master) != 0 && master.flag_1[0] == 'B';
    }
    NlaccRec account{};
    NlaccRecKey1(key, code.c_str());
    return FileReadRow(TABLE_NLACC, 1, 'D', 1, key, 0, account) != 0 && account.flag_1[0] == 'B';
}

// The balances of every level of a transaction's code and account.
void add_balances(Run &run, const WorkRow &row)
{
    const NltranRec &t = row.tran;
    const int period = (t.tran_period[0] - '0') * 10 + (t.tran_period[1] - '0');
    const char kind = run.h.kind;
    if (period < 1 || period > NL_PERIODS || !kind_posts_balances(run, kind)) return;
    const bool early = kind == ' ' && run.h.early_period == 'Y' && period < run.s.period;
    const bool before_current = period < run.s.period;
    const std::string code = fieldtext::trimmed(t.posting_code, 16);
    for (const std::string &level : levels_of(code, run.s.code_segments, kCodeLevels))
        add_to_level(NlBalanceEntryFor(run.balances, 'N', level.c_str()), kind, period - 1, t.base_amount,
                     t.reporting_amount, true, early, before_current,
                     kind == 'L' && balance_sheet_account('N', level));
    NlBalancesFlagPeriod(run.balances, period);
    if (run.s.cc_width == 0 || code.size() <= (size_t)run.s.cc_width + 1) return;
    const std::string account = code.substr((size_t)run.s.cc_width + 1, (size_t)run.s.ac_width);
    for (const std::string &level : levels_of(account, run.s.account_segments, kAccountLevels))
        add_to_level(NlBalanceEntryFor(run.balances, 'A', level.c_str()), kind, period - 1, t.base_amount,
                     t.reporting_amount, false, early, before_current,
                     kind == 'L' && balance_sheet_account('A', level));
}

bool flag_keys(Run &run)
{
    bool current_period = false;
    for (const WorkRow &row : run.rows)
        if (!row.erased && (row.tran.tran_period[0] - '0') * 10 + (row.tran.tran_period[1] - '0') == run.s.period)
            current_period = true;
    const char kind = run.h.kind;
    const bool vote_year = run.vote && (kind == 'P' || kind == 'L');
    if ((kind == ' ' || kind == 'O' || vote_year) && SetSysKeyYesNo("NLYDETBAL", 0) < 0 && *Geterrcode() != MISSING) return false;
    if (kind == ' ' && current_period && SetSysKeyYesNo("NLPDETBAL", 0) < 0 && *Geterrcode() != MISSING) return false;
    if (kind == 'A' && SetSysKeyYesNo("NLADETBAL", 0) < 0 && *Geterrcode() != MISSING) return false;
    return SetSysKeyYesNo("NLADJPRINT", 0) >= 0 || *Geterrcode() == MISSING;
}

bool g_held = false;   // the last failure was a row or database held elsewhere

// The extension rows a transaction is written with: its dual-currency
// rates, a purchase invoice's 0838 fields, and its document link once
// completed.
void select_extension_rows(WorkRow &row)
{
    SelectExtensions(TABLE_NLTRAN, 897);
    if (IsDa0838OrDa0789() && std::memcmp(row.tran.origin, "PI", 2) == 0) SelectExtensions(TABLE_NLTRAN, 1028);
    if ((IsNlDa1169InUse() || IsNlPrDa1170InUse()) && nominal_up::NlTranSetDocRefs(&row.x, &row.tran))
        SelectExtensions(TABLE_NLTRAN, 1303);
}

bool note_failure()
{
    g_held = *Geterrcode() == LOCKED || *Geterrcode() == FLOCKED;
    return false;
}

// A journal line's free text learns the transaction it became; the first
// time in a run, the journal's own text learns the journal was posted.
bool link_journal_texts(const WorkRow &row, bool &journal_done)
{
    if (blank(row.text_key)) return true;
    const NltranRec &t = row.tran;
    char key[CEGTEXT_M_KEY1_LEN + 1];
    char reference[11], sequence[11];
    std::snprintf(reference, sizeof reference, "%.10s", t.transaction);
    std::snprintf(sequence, sizeof sequence, "%.10s", t.sequence);
    const std::string page(row.text_key, strnlen(row.text_key, kTextKeyPart));
    NlJournalLineTextKey(key, reference, page.c_str(), row.text_key + kTextKeyPart);
    int status = NlWriteNl001Text(key, reference, sequence);
    if (status < 0 && status != MISSING) return false;
    if (journal_done) return true;
    journal_done = true;
    NlJournalTextKey(key, reference, "");
    status = NlWriteNl001Text(key, reference, "");
    return status >= 0 || status == MISSING;
}

// The vote ledger's prior-period table, "nlpr" and "At" joined in the
// nominal directory (table names are kept in lower case: "nlprat"), open for
// the rows of one posting.
struct PriorTable {
    int handle = -1;
    ~PriorTable()
    {
        if (handle >= 0) dbi_close(handle, 0);
    }
};

bool write_prior_row(PriorTable &table, const NltranRec &tran)
{
    if (table.handle < 0) {
        const std::string path = evalpath(fieldtext::trimmed(NlFilesDir()).c_str(), "nlprat");
        table.handle = dbi_open(path.c_str(), DBI_MODE_UPDATE, 0, 1);
        if (table.handle < 0) return false;
    }
    static_assert(sizeof(NlprAtRec) == sizeof(NltranRec), "the prior-period table keeps transaction rows");
    NlprAtRec row;
    std::memcpy(&row, &tran, sizeof row);
    return AWriteRow(table.handle, row) >= 0;
}

// Every work row as a transaction with the next number of its kind, its
// journal texts linked and its balances gathered; false after the failure
// is printed. In the vote ledger's run a prior-period posting is kept in
// the prior-period table too, a last-year posting there only.
bool NlWriteSequencedTransactions(Run &run, char *next_normal, char *next_group)
{
    bool texts_linked = false;
    const bool prior = run.vote && (run.h.kind == 'P' || run.h.kind == 'L');
    const bool ledger = !(run.vote && run.h.kind == 'L');
    PriorTable prior_table;
    for (WorkRow &row : run.rows) {
        if (row.erased) continue;
        char *number = row.group_number ? next_group : next_normal;
        NlNextSequenceNumber(number);
        fieldtext::fill(row.tran.sequence, number);
        select_extension_rows(row);
        if (ledger && FileWriteX(TABLE_NLTRAN, 2, -1, &row.tran, &row.x, 0, sizeof row.tran, sizeof row.x) <= 0)
            return fail(run, fmsg("nltran_not_found", 0));
        if (prior && !write_prior_row(prior_table, row.tran)) return fail(run, fmsg("nltran_not_found", 0));
        if (!link_journal_texts(row, texts_linked)) return fail(run, fmsg("cegtext_failed", 0));
        add_balances(run, row);
    }
    return true;
}

// Everything of the file in the caller's transaction: the transactions with
// their numbers, the balances, the flag keys. false leaves it to be rolled
// back.
bool post_file(Run &run)
{
    g_held = false;
    run.missing_masters = false;
    int normal = 0, group = 0;
    for (const WorkRow &row : run.rows)
        if (!row.erased) (row.group_number ? group : normal)++;
    if (run.s.discrete_numbers) {   // numbers counted as the lines came, merged ones too
        normal = run.normal_count;
        group = run.group_count;
    }
    char next_normal[12], next_group[12];
    if (!NlReserveSequenceNumbers(next_normal, next_group, group, normal)) {
        fail(run, fmsg("sequence_unreadable", 0));
        return note_failure();
    }
    if (run.balances) NlBalancesDestroy(run.balances);
    run.balances = NlBalancesCreate();
    if (!NlWriteSequencedTransactions(run, next_normal, next_group)) return note_failure();
    int applied = NlApplyBalanceLists(run.balances);
    if (applied == -2) {
        fail(run, fmsg("balances_failed", 0));
        return note_failure();
    }
    run.missing_masters = applied == 0;
    if (!flag_keys(run)) return fail(run, fmsg("balances_failed", 0)), note_failure();
    if (run.documents.created == LIST_CREATED && !NlDocLinkApply(&run.documents))
        return fail(run, fmsg("documents_failed", 0)), note_failure();
    return true;
}

bool wait_for_held()
{
    if (!g_held) return false;
    SleepSeconds(1);
    return true;
}

bool post_whole(Run &run)
{
    int tries = 0;
    return RunWholeOrWait([&] { return post_file(run); },
                          [&] { return ++tries < FileLockWaitLimit() && wait_for_held(); });
}

// With NLCHECKLEV "YES" every level of the code must be on file; the first
// that is not is printed.
template <class Rec>
bool levels_exist(int table, char *(*key_of)(char *, const char *), const char *message, const int *segments,
                  int most, const std::string &code)
{
    if (!IsSysKeyYes("NLCHECKLEV", "00")) return true;
    Rec row;
    for (const std::string &level : levels_of(code, segments, most)) {
        char key[FILE_KEY_LEN + 1];
        key_of(key, level.c_str());
        if (FileReadRow(table, 1, 'D', 1, key, 0, row)) continue;
        print_error(fmsg(message, level.c_str(), 0));
        return false;
    }
    return true;
}

// ---- the run ----

void remove_file(const Run &run, const char *name)
{
    if (run.debug) return;
    std::remove(name);
    if (!run.copy.empty()) std::remove(run.copy.c_str());
}

// The writer's copy of the lines goes with the run (looked at first under
// debug).
void free_cached_lines(Run &run)
{
    if (!run.cached) return;
    if (run.debug) NlWorkListDump(run.cached);
    int active = 0;
    ConLinkedListCache(LISTREG_FORGET, 1, 0, run.cached, run.name, &active);
    run.cached = nullptr;
}

void close_run(Run &run)
{
    if (run.file) std::fclose(run.file);
    run.file = nullptr;
    free_cached_lines(run);
    if (run.ctx_open) NlValClose(&run.ctx);
    run.ctx_open = false;
    if (run.balances) NlBalancesDestroy(run.balances);
    run.balances = nullptr;
    if (run.reporting.created == LIST_CREATED) ListDestroy(&run.reporting);
    if (run.documents.created == LIST_CREATED) ListDestroy(&run.documents);
}

// The lines the distribution lists: the cached ones when the file was
// read from them, else the file again from its start.
struct DistributionLines {
    FILE *file = nullptr;
    LinkedList *cached = nullptr;
    int first = 1;
    bool next(char *line)
    {
        return cached ? NlReadPostingListLine(cached, &first, line) != 0 : NlReadPostingLine(file, line) != 0;
    }
};

void print_distribution(Run &run, const char *name)
{
    DistributionLines lines;
    lines.cached = run.cached;
    if (!lines.cached && !(lines.file = std::fopen(name, "r"))) return;
    useprint("sys_form", 0);
    printfld("dist_heading");
    const char kind[2] = {run.h.kind ? run.h.kind : ' ', '\0'};
    char line[kLine];
    bool first = true;
    while (lines.next(line)) {
        if ((first && NlTransferLineKind(line) == NL_LINE_HEADER) || NlIsCompanionLine(line)) {
            first = false;
            continue;
        }
        first = false;
        // The line as it stands, a malformed one too: the report shows why the file failed.
        NlTransferFields f;
        char field[32];
        NlReadDetailLine(line, &f, field);
        printfld("distribution", "nlcode", f.code, "journal_no", f.reference, "journal_date", f.date, "journal_desc",
                 f.description, "journal_value", f.base_text, "journal_rept", f.reporting_text, "journal_tran",
                 f.transaction_text, "future_period", kind, "origin", f.ledger, "period_to", f.period, "period_from",
                 f.from_period);
    }
    if (lines.file) std::fclose(lines.file);
}

int failed(Run &run, const char *name, bool show_error)
{
    if (show_error && !run.lines_failed) print_error(run.error);
    fpopmsg("nl_posting_failed");
    bool journal_made = false;
    if (run.h.error_journal == 'Y') {
        char journal[11] = "";
        if (NlCreateErrorJournal(name, journal) == 0) {
            journal_made = true;
            fpopmsg("journal_created", journal);
            useprint("sys_form", 0);
            printfld("create_journal", "jrn_message", fmsg("journal_created", journal, 0));
        } else {
            fpopmsg("cannot_create_jrn");
            useprint("sys_form", 0);
            printfld("create_journal", "jrn_message", fmsg("cannot_create_jrn", 0));
        }
    }
    if (!journal_made) print_distribution(run, name);
    close_run(run);
    // Without its error journal the file is all that is left of the postings.
    if (run.h.error_journal != 'Y' || journal_made) remove_file(run, name);
    return -1;
}

bool nominal_ledger_line(const std::string &line) { return line.size() > 93 && line[93] == 'N'; }

// Whether the first detail line is of the nominal ledger itself (its posting
// company is then that line's own); the file is read again from there.
bool first_line_nominal(Run &run)
{
    long start = std::ftell(run.file);
    char line[kLine] = "";
    while (NlReadPostingLine(run.file, line) && blank(line)) {}
    std::fseek(run.file, start, SEEK_SET);
    return nominal_ledger_line(line);
}

// The company a multi-company batch is for: a journal's (first line of the
// nominal ledger) is its first line's; a sub-ledger's is that of its last
// line, or of its first nominal-ledger line when the last is one.
std::string batch_company(Run &run)
{
    long start = std::ftell(run.file);
    char line[kLine];
    std::string first, last, first_nominal;
    while (NlReadPostingLine(run.file, line)) {
        if (blank(line) || NlIsCompanionLine(line)) continue;
        if (first.empty()) first = line;
        if (first_nominal.empty() && nominal_ledger_line(line)) first_nominal = line;
        last = line;
    }
    std::fseek(run.file, start, SEEK_SET);
    std::string chosen = last;
    if (nominal_ledger_line(first)) chosen = first;
    else if (nominal_ledger_line(last)) chosen = first_nominal;
    char code[17], company[17];
    std::snprintf(code, sizeof code, "%.16s", chosen.c_str());
    NlResolvePostingCode(company, code);
    return fieldtext::trimmed(company);
}

// The multi-company pre-pass writes the file's lines with their
// inter-company pairs into a copy in the work directory, posted instead.
// The vote ledger's split: its home company is its first line's.
const char *split_vote_file(Run &run)
{
    FILE *out = std::fopen(run.copy.c_str(), "w");
    if (!out) return fmsg("posting_file_missing", run.copy.c_str(), 0);
    static char error[256];
    char home[17] = "";
    const bool split = run.steps->interco_split_file(run.file, out, error,
                                                     NlIntercoHandles{-1, run.ctx.h_nlmast, run.ctx.h_nlcode}, home) != 0;
    const bool written = std::fflush(out) == 0 && !std::ferror(out);
    std::fclose(out);
    run.posting_company = fieldtext::trimmed(home);
    if (!split) return error;
    return written ? nullptr : fmsg("posting_file_missing", run.copy.c_str(), 0);
}

bool expand_companies(Run &run)
{
    run.copy = fieldtext::printed("%sepst%d.t", fieldtext::trimmed(GetSysKey("WORKDD", "01")).c_str(), uniqueno());
    const char *error = run.steps ? split_vote_file(run) : NlMultiCompanyPrepass(run.file, run.copy.c_str());
    std::fclose(run.file);
    run.file = error ? nullptr : std::fopen(run.copy.c_str(), "r");
    if (error || !run.file) {
        fail(run, error ? error : fmsg("posting_file_missing", run.copy.c_str(), 0));
        std::remove(run.copy.c_str());
        run.copy.clear();
        return false;
    }
    return true;
}

int post(Run &run, const char *name)
{
    std::snprintf(run.error, sizeof run.error, "%s", "");
    read_settings(run.s);
    run.file = name && *name ? std::fopen(name, "r") : nullptr;
    if (!run.file) {
        fail(run, fmsg("posting_file_missing", name ? name : "", 0));
        fpopmsg("posting_file_missing", name ? name : "");
        print_error(run.error);
        return -1;
    }
    fieldtext::copy(run.name, sizeof run.name, name);
    int caching = 0;
    run.cached = ConLinkedListCache(LISTREG_FIND, 1, 0, nullptr, name, &caching);
    if (!caching) run.cached = nullptr;
    int sysdir = dbi_open("sysdir.m", DBI_MODE_ENQUIRY, 0, 1);
    std::memset(&run.ctx, 0, sizeof run.ctx);
    run.ctx_open = sysdir >= 0 && NlValOpen(sysdir, &run.ctx, 0) == 0;
    if (sysdir >= 0) dbi_close(sysdir, 0);
    if (!run.ctx_open || run.ctx.h_nlmast < 0) {
        fail(run, fmsg("nl_not_found", 0));
        close_run(run);
        print_error(run.error);
        remove_file(run, name);
        return -1;
    }
    run.ctx.no_create = 0;
    run.ctx.popups = 0;
    read_header(run);
    if (run.h.kind == 'A' && !run.s.adjustments_open) {
        fpopmsg("cannot_post_adjm");
        fail(run, fmsg("cannot_post_adjm", 0));
        print_error(run.error);
        close_run(run);
        remove_file(run, name);
        return -1;
    }
    if (run.s.reporting_balance) NlReptListCreate(&run.reporting);
    if (IsNlDa1169InUse()) NlDocLinkListCreate(&run.documents);
    // The vote ledger's home company is blank until its file is split.
    if (run.s.multi_company && !run.steps) run.posting_company = batch_company(run);
    // The expanded copy is posted instead of the lines the writer kept.
    if (run.s.multi_company && !first_line_nominal(run)) {
        if (!expand_companies(run)) return failed(run, name, true);
        free_cached_lines(run);
    }
    while (next_line(run, run.p.detail)) {
        if (blank(run.p.detail)) continue;
        if (!handle_line(run)) return failed(run, name, true);
    }
    if (run.lines_failed) {
        fail(run, fmsg("accounts_missing", 0));
        return failed(run, name, false);
    }
    if (!balance_file(run) || !balance_reporting(run)) return failed(run, name, true);
    std::fclose(run.file);
    run.file = nullptr;
    if (!post_whole(run)) return failed(run, name, true);
    close_run(run);
    remove_file(run, name);
    useprint("sys_form", 0);
    printfld("end_post", "time2", Getsystime());
    if (run.missing_masters) fpopmsg("accounts_missing_log");
    return 0;
}

}  // namespace

extern "C" {

void NlPerformEnter(NlPerformStack *stack)
{
    if (stack->depth >= NL_PERFORM_DEPTH) aborterr(fmsg("call_nesting", 0));
    ++stack->depth;
}

void NlPerformReturn(NlPerformStack *stack)
{
    if (stack->depth == 0) aborterr(fmsg("call_unnesting", 0));
    --stack->depth;
}

int NlCheckCodeLevels(const int *segments, const char *code)
{
    return levels_exist<NlmastRec>(TABLE_NLMAST, NlmastRecKey1, "missing_gl_code", segments, kCodeLevels, fieldtext::trimmed(code, 16)) ? -1 : 0;
}

int NlCheckAccountLevels(const int *segments, const char *code, int account_start, int account_length)
{
    std::string text = fieldtext::trimmed(code, 16);
    text = text.size() >= (size_t)account_start ? text.substr((size_t)account_start - 1, (size_t)account_length) : "";
    return levels_exist<NlaccRec>(TABLE_NLACC, NlaccRecKey1, "missing_acc_code", segments, kAccountLevels, text) ? -1 : 0;
}

int NlLastPostingHeld(void) { return g_held ? 1 : 0; }

int NlPostTransferFile(const char *file_name, const char *journal_number)
{
    return NlPostingRoutine(file_name, journal_number, "");
}

namespace {

int run_engine(const char *file_name, bool vote, const NlVoteLedgerSteps *steps)
{
    char saved[APPCTX_SIZE];
    saveapp(saved);
    setapp("nl", "posting_routine", 0);
    Run run{};
    run.vote = vote;
    run.steps = steps;
    const char *debug = std::getenv("DEBUG");
    run.debug = debug && (debug[0] == 'Y' || debug[0] == 'y');
    if (run.debug) run.debug_file = std::fopen("NL.debug", "w");
    gettime();
    sysopen();
    useprint("sys_form", 0);
    printfld("integration", "posting_date", Getsysdate(), "posting_time", Getsystime());
    // Callers hand over names from the runtime's shared buffers (rmc,
    // evalpath), which the posting's own path lookups overwrite.
    const std::string name = file_name ? file_name : "";
    int result = post(run, name.c_str());
    close_run(run);
    if (run.debug_file) std::fclose(run.debug_file);
    endprint("sys_form");
    sysclose();
    restapp(saved);
    return result;
}

}  // namespace

int NlPostingRoutine(const char *file_name, const char *journal_number, const char *source_code)
{
    // The vote ledger posts into its own company; the engine below is then
    // run for it on that company's ledger.
    if (source_code && source_code[0] == 'V') {
        char source[4];
        std::snprintf(source, sizeof source, "%.3s", source_code);
        return core_up::VlPostingRoutine(file_name, journal_number, source);
    }
    (void)journal_number;
    return run_engine(file_name, false, nullptr);
}

}  // extern "C"

int NlPostVoteLedgerFile(const char *file_name, const char *journal_number, const NlVoteLedgerSteps *steps)
{
    (void)journal_number;
    return run_engine(file_name, true, steps);
}
