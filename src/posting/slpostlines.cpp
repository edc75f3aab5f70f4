// The lines a sales invoice posting writes (nominal HEADER and detail lines,
// job-cost lines), the split of a line over a short code's shares, and the
// run's totals with their report.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "defs.h"
#include "fieldtext.h"
#include "korel.h"
#include "korprint.h"
#include "nlpostfile.h"
#include "cwin.h"
#include "general.h"
#include "scopes.h"
#include "slpost.h"

namespace {

double rounded(double value, int decimals) { return voskround(value, decimals); }

// The customer or invoice part of an invoice key, its trailing blanks dropped.
std::string key_part(const char *key, size_t from, size_t width)
{
    const std::string k = key ? key : "";
    // A key that ends at or before the part's start gives empty text; without this test, substr
    // would throw for a key shorter than the start position.
    if (k.size() <= from) return "";
    return fieldtext::trimmed(k.substr(from, width).c_str());
}

}  // namespace

extern "C" {

// Fills a transfer header and has NlFormatHeaderLine lay it out in the caller's buffer. The result
// is 0 when the formatter returns 0, and -1 for anything else it returns.
int SlNlHeaderLine(char *out, size_t size, const char *batch, const char *today, const char *text, char kind,
                   const char *group, int link, const char *company)
{
    char cut[21];   // the text's first twenty bytes, cut between characters
    fieldtext::copy(cut, text);
    NlTransferHeader h{};
    h.batch_reference = batch;
    h.posting_date = today;
    h.batch_text = cut;
    h.summarise = 'Y';
    // Only 'N' passes through as the kind; every other character goes out as a blank.
    h.kind = kind == 'N' ? 'N' : ' ';
    h.error_journal = 'Y';
    h.early_period = ' ';
    h.group = group;
    h.linked = link;
    h.link_company = company;
    h.link_ledger = "814";
    char field[32];
    return NlFormatHeaderLine(&h, out, size, field) == 0 ? 0 : -1;
}

// Maps one posting line to a transfer detail and formats it, with the same 0 or -1 result as
// SlNlHeaderLine. The line's currency_text goes out as the rate operator and its line_code as the
// VAT code, so a change to either field's meaning shows up here.
int SlNlDetailLine(char *out, size_t size, const SlNlLine *l, const char *nl_period, const char *currency_type)
{
    char account[17];   // 17 characters kept, 16 written: a cut falls between characters
    fieldtext::copy(account, l->account);
    NlTransferDetail d{};
    d.code = account;
    d.reference = l->reference;
    d.date = l->date;
    d.description = l->text;
    d.base = l->base_amount;
    d.direct = "N";
    d.ledger = "SI";
    d.period = l->period;
    d.from_period = nl_period;
    d.transaction = l->currency_amount;
    d.journal_date = l->posting_date;
    d.currency = l->currency;
    d.currency_type = currency_type;
    d.rate = l->rate;
    d.revalue_status = "O";
    d.rate_operator = l->currency_text;
    d.vat_code = l->line_code;
    d.long_form = 1;
    d.analysis1 = l->analysis[0];
    d.analysis2 = l->analysis[1];
    d.analysis3 = l->analysis[2];
    // A summary line leaves out the project and expense codes; only a distribution line carries
    // them.
    d.project = l->summary ? "" : l->project;
    d.expense = l->summary ? "" : l->expense;
    char field[32];
    return NlFormatDetailLine(&d, out, size, field) == 0 ? 0 : -1;
}

// Writes the two rates and two operators held in the line; the four values after them go out as
// zeros and empty text.
int SlNlEmuLine(char *out, size_t size, const SlNlLine *l)
{
    char field[32];
    return NlFormatEmuLine(out, size, l->emu_rate1, l->emu_rate2, l->emu_op1, l->emu_op2, 0.0, 0.0, "", "", field) == 0
               ? 0
               : -1;
}

// A distribution line carries its expense group and its sequence, the sequence in both the second
// and the fourth reference, and no kind. A summary line does the reverse: five empty references,
// with its kind filled in.
int SlNlLinkLine(char *out, size_t size, const SlNlLine *l)
{
    const bool distribution = !l->summary;
    const char *const references[5] = {distribution ? l->expense_group : "", distribution ? l->sequence : "", "",
                                       distribution ? l->sequence : "", ""};
    char field[32];
    return NlFormatLinkLine(out, size, l->document, l->doc_line, l->doc_type, l->doc_code, references,
                            distribution ? "" : l->kind, field) == 0
               ? 0
               : -1;
}

// Writes one fixed-width line of 109 characters and a newline, so the buffer needs at least 111
// bytes to keep the newline and terminator. Only the text, the blank column and the amount are cut
// to width. A longer job, cost code, date, customer or invoice would push the later columns to the
// right.
void SlJobCostLine(char *out, size_t size, const char *job, const char *cost_code, const char *date,
                   const char *text, double amount, const char *customer, const char *invoice)
{
    char value[32];
    // The amount is printed first and then placed as text, so the column stays 20 wide: 150
    // becomes eleven blanks and "150.00000". Above 14 whole digits it is the last decimals that
    // get cut.
    std::snprintf(value, sizeof value, "%20.5f", amount);
    std::snprintf(out, size, "%-10s%-10s%-8s%-20.20s%1s%20.20s%20.20s%-10s%-10s\n", job, cost_code, date, text, "R", "",
                  value, customer, invoice);
}

// Works out one share per call and keeps the line's amounts, the percentage reached and the
// amounts given in the state between calls. For example, 100.00 at two decimals over 33.333,
// 33.333 and 33.334 percent gives 33.33, 33.33 and then 100.00 - 66.66 = 33.34, where the last
// percentage alone would give 33.33.
void SlSplitShare(SlSplitState *s, int first, double line_currency, double line_base, double percent,
                  int currency_decimals, int base_decimals, double *share_currency, double *share_base)
{
    // The line's amounts are taken only on the first share; on later calls those two arguments are
    // ignored.
    if (first) {
        *s = SlSplitState{};
        s->currency_amount = line_currency;
        s->base_amount = line_base;
    }
    // The current share is added before the test below, so the share that brings the sum to 100 is
    // the one that takes the remainder. If the percentages never reach 100, each share is simply
    // rounded and no remainder is given out.
    s->percent += percent;
    // The last share takes what is left, so that the shares add up exactly.
    if (std::fabs(s->percent - 100.0) < 1e-9) {
        *share_currency = rounded(s->currency_amount - s->currency_given, currency_decimals);
        *share_base = rounded(s->base_amount - s->base_given, base_decimals);
    } else {
        *share_currency = rounded(percent / 100.0 * s->currency_amount, currency_decimals);
        *share_base = rounded(percent / 100.0 * s->base_amount, base_decimals);
    }
    // The rounded amounts are summed, not the exact ones, so that the last share also absorbs the
    // rounding differences. Currency and base are tracked apart because they may round to
    // different decimals.
    s->currency_given += *share_currency;
    s->base_given += *share_base;
}

// Starts a block's totals and picks its number. A count of zero or more is used as it is; a
// negative one means 1 for the first block and otherwise the counter plus one, so a counter of 4
// gives block 5.
void SlPostingTotalsReset(SlPostingTotals *t, int count, int first_block, int block_counter)
{
    // This empties the printable texts too, so SlPostingTotalsFormat has to run before the totals
    // are shown or printed.
    std::memset(t, 0, sizeof *t);
    t->pr_done = -1;
    t->pr_checks_passed = -1;
    t->block = count < 0 ? (first_block ? 1 : block_counter + 1) : count;
}

// Adds only the counts and amounts. The run's block number, flags and texts stay as they were, so
// the run must be formatted again after the last block is added.
void SlPostingTotalsAdd(SlPostingTotals *run, const SlPostingTotals *block)
{
    run->errors += block->errors;
    run->invoices += block->invoices;
    run->nl_lines += block->nl_lines;
    run->accounts_missing += block->accounts_missing;
    run->total_amount += block->total_amount;
    run->total_vat += block->total_vat;
    run->total_tax += block->total_tax;
}

void SlPostingTotalsFormat(SlPostingTotals *t, int with_tax)
{
    std::snprintf(t->errors_text, SL_TOTAL_TEXT, "%10d", t->errors);
    std::snprintf(t->invoices_text, SL_TOTAL_TEXT, "%10d", t->invoices);
    std::snprintf(t->nl_lines_text, SL_TOTAL_TEXT, "%10d", t->nl_lines);
    std::snprintf(t->missing_text, SL_TOTAL_TEXT, "%10d", t->accounts_missing);
    std::snprintf(t->amount_text, SL_TOTAL_TEXT, "%20.5f", t->total_amount);
    std::snprintf(t->vat_text, SL_TOTAL_TEXT, "%20.5f", t->total_vat);
    // The net is derived here, not accumulated: a total of 120 with VAT of 20 and tax of 5 gives
    // 95 with tax and 100 without. The tax text below is filled in either case.
    const double net = t->total_amount - t->total_vat - (with_tax ? t->total_tax : 0.0);
    std::snprintf(t->net_text, SL_TOTAL_TEXT, "%20.5f", net);
    std::snprintf(t->tax_text, SL_TOTAL_TEXT, "%20.5f", t->total_tax);
}

void SlPostingTotalsShow(const SlPostingTotals *t)
{
    KeepStatus keep;
    putfield("post_batch", "no_of_records", t->invoices_text);
    putfield("post_batch", "total_inv_amount", t->net_text);
    putfield("post_batch", "total_vat", t->vat_text);
    putfield("post_batch", "total_amount", t->amount_text);
    putfield("post_batch", "nl_dist_lines", t->nl_lines_text);
    putfield("post_batch", "total_tax", t->tax_text);
    // Without errors or missing accounts these two fields are not written at all, so whatever they
    // already show stays there.
    if (t->errors || t->accounts_missing) {
        putfield("post_batch", "no_of_errors", t->errors_text);
        putfield("post_batch", "accounts_missing", t->missing_text);
    }
    scrflush(0);
}

void SlPostingTotalsPrint(const SlPostingTotals *t, const char *batch, const char *first_key, const char *last_key)
{
    KeepStatus keep;
    gettime();
    const std::string now = Getsystime();
    std::string heading;
    // One non-empty key is enough for the range heading; the parts of an absent key then come out
    // empty. With neither key, the heading names only the batch.
    if ((first_key && first_key[0]) || (last_key && last_key[0]))
        heading = fmsg("invoice_range", batch, key_part(first_key, 6, 8).c_str(), key_part(first_key, 14, 10).c_str(),
                       key_part(last_key, 6, 8).c_str(), key_part(last_key, 14, 10).c_str(), 0);
    else
        heading = fmsg("invoice_batch_totals", batch, 0);
    const std::string pr_failed = t->pr_failed ? fmsg("pr_posting_failed", 0) : "";
    const std::string nl_failed = t->nl_failed ? fmsg("nl_posting_failed", 0) : "";
    sysopen();
    useprint("sys_form2", 0);
    printfld("totals", "invoice_range", heading.c_str(), "no_of_records", t->invoices_text, "total_inv_amount",
             t->net_text, "total_vat", t->vat_text, "total_amount", t->amount_text, "nl_dist_lines", t->nl_lines_text,
             "no_of_errors", t->errors_text, "accounts_missing", t->missing_text, "time_posted", now.c_str(),
             "total_tax", t->tax_text, "nl_posting_failed", nl_failed.c_str(), "pr_posting_failed", pr_failed.c_str());
    endprint("sys_form2");
    sysclose();
}

}  // extern "C"
