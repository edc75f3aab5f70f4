// The invoice side of the ledger sources: an invoice's analysis records and
// vote extensions read and kept, a payment or value change split over its
// votes, and the purchase invoice batch posted invoice by invoice and
// balanced on the control account.
#include <cmath>
#include <cstring>
#include <map>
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
#include "nlcohis.h"
#include "numbered.h"
#include "plrecs.h"
#include "slrecs.h"
#include "tables.h"
#include "typedrow.h"
#include "vlapportion.h"
#include "vlledgersrc.h"
#include "vlmanual.h"
#include "vlrecs.h"
#include "vlsettings.h"

namespace {

using fieldtext::trimmed;

constexpr int kUpdateSlot = 2;
constexpr const char *kControlSentinel = "#@%^&!*()~:/><?=";

// Whether the last failed write of an apportionment met a row another
// process holds: the posting is then rolled back and tried again.
bool g_held = false;

// A lock on the row and a lock on the whole file both count as held.
bool held_status(int status) { return status == LOCKED || status == FLOCKED; }

// One analysis record of either ledger, by the roles the split reads.
struct Analysis {
    std::string key;     // the 24-character invoice key
    std::string text;
    double total = 0;
    char status = ' ';
    std::string posting_date, tran_date;
    VlInvoiceLine lines[10];
};

// The length comes from the array type, so a fixed-width field without a terminator is never read
// past its end.
template <size_t N>
std::string field(const char (&f)[N])
{
    return trimmed(f, N);
}

// The ten lines of an analysis record: both ledgers name them alike.
template <class Rec>
void fill_lines(const Rec &r, Analysis &a)
{
    for (int l = 0; l < 10; ++l) {
        VlInvoiceLine &line = a.lines[l];
        line.invoice_key = a.key;
        line.text = a.text;
        line.line_index = l;
        line.nominal = trimmed(numbered::text(r, &Rec::nl_code_0, l), sizeof r.nl_code_0);
        line.job = trimmed(numbered::text(r, &Rec::job_code_0, l), sizeof r.job_code_0);
        line.expense = trimmed(numbered::text(r, &Rec::expense_code_0, l), sizeof r.expense_code_0);
        line.vat_code = trimmed(numbered::text(r, &Rec::vat_code_0, l), sizeof r.vat_code_0);
        // An indicator that was never filled in is stored as a zero byte and becomes a blank, so
        // it matches neither G nor V.
        const char indicator = numbered::text(r, &Rec::goods_vat_0, l)[0];
        line.indicator = indicator ? indicator : ' ';
        line.amount = numbered::number(r, &Rec::foreign_value_0, l);
    }
}

Analysis analysis_of(const PlinvRec &r)
{
    Analysis a;
    // Six characters of batch, eight of supplier and ten of invoice number make up the 24 by which
    // the vote extensions are keyed too.
    a.key = std::string(r.batch_no, 6) + std::string(r.supplier, 8) + std::string(r.invoice_no, 10);
    a.text = field(r.record_text);
    a.total = r.invoice_total;
    a.status = r.posting_ind[0];
    a.posting_date = field(r.invoice_date);
    a.tran_date = field(r.tran_date);
    fill_lines(r, a);
    return a;
}

Analysis analysis_of(const SlinvRec &r)
{
    // The customer takes the supplier's place in the key, the text is the customer's name, and the
    // total is the foreign amount.
    Analysis a;
    a.key = std::string(r.batch_no, 6) + std::string(r.customer, 8) + std::string(r.invoice_no, 10);
    a.text = field(r.cust_name);
    a.total = r.foreign_amount;
    a.status = r.posting_ind[0];
    a.posting_date = field(r.invoice_date);
    a.tran_date = field(r.eff_date);
    fill_lines(r, a);
    return a;
}

// The records of the reference whose account matches, every row read.
template <class Rec, class AccountOf>
std::vector<Rec> records_by_scan(int table, const std::string &account, const std::string &ref, AccountOf account_of)
{
    std::vector<Rec> out;
    char key[FILE_KEY_LEN + 1] = "";
    Rec row{};
    const std::string wanted = fieldtext::printed("%-8.8s", account.c_str());
    for (char mode = 'F'; FileReadRow(table, kUpdateSlot, mode, 1, key, 0, row) && *Geterrcode() >= 0; mode = 'N')
        if (std::strncmp(row.invoice_no, ref.c_str(), 10) == 0 && std::strncmp(account_of(row), wanted.c_str(), 8) == 0)
            out.push_back(row);
    return out;
}

// The records of the reference whose account matches, through the
// reference's index, in key order.
template <class Rec, class AccountOf>
std::vector<Rec> records_by_reference(int table, const std::string &account, const std::string &reference,
                                      AccountOf account_of)
{
    std::vector<Rec> out;
    if (FileHandle(table, kUpdateSlot) < 0) FileOpenSlot(table, kUpdateSlot, 0);
    const std::string ref = fieldtext::printed("%-10.10s", reference.c_str());
    char key[FILE_KEY_LEN + 1];
    fieldtext::copy(key, ref.c_str());
    Rec row{};
    for (char mode = 'D';; mode = 'N') {
        // The first read positions at the first row of the reference.
        if (mode == 'D') {
            FileReadRow(table, kUpdateSlot, 'D', 2, key, 0, row);
            if (*Geterrcode() == MISSING) {
                // The key is set again before the next-row read, so it starts from the reference
                // and not from what the failed read left in the buffer.
                fieldtext::copy(key, ref.c_str());
                FileReadRow(table, kUpdateSlot, 'N', 2, key, 0, row);
            }
        } else {
            FileReadRow(table, kUpdateSlot, 'N', 2, key, 0, row);
        }
        const int status = *Geterrcode();
        if (mode == 'D' && status < 0 && status != MISSING && status != ENDFILE) {
            // A table made before it had the reference's index: every row
            // is read by the primary key instead.
            return records_by_scan<Rec>(table, account, ref, account_of);
        }
        // The rows come in order of reference, so the first one with another number ends the
        // search. A row of another account does not end it, since rows of the wanted account may
        // follow.
        if (status < 0 || std::strncmp(row.invoice_no, ref.c_str(), 10) != 0) break;
        if (std::strncmp(account_of(row), fieldtext::printed("%-8.8s", account.c_str()).c_str(), 8) == 0)
            out.push_back(row);
    }
    return out;
}

// Gives the records in the common shape and, when asked, the raw rows in the same order. Only
// VlApportionInvoice asks for them, as it needs them to mark the records posted.
std::vector<Analysis> invoice_records(bool sales, const std::string &account, const std::string &reference,
                                      std::vector<PlinvRec> *pl = nullptr, std::vector<SlinvRec> *sl = nullptr)
{
    std::vector<Analysis> out;
    if (sales) {
        std::vector<SlinvRec> rows =
            records_by_reference<SlinvRec>(TABLE_SLINV, account, reference, [](const SlinvRec &r) { return r.customer; });
        for (const SlinvRec &r : rows) out.push_back(analysis_of(r));
        if (sl) *sl = rows;
    } else {
        std::vector<PlinvRec> rows =
            records_by_reference<PlinvRec>(TABLE_PLINV, account, reference, [](const PlinvRec &r) { return r.supplier; });
        for (const PlinvRec &r : rows) out.push_back(analysis_of(r));
        if (pl) *pl = rows;
    }
    return out;
}

// A vote extension: what of an analysis record is posted to votes.
using Extension = VlPostedAmounts;

template <class Ext>
Extension read_extension_as(int table, const std::string &key)
{
    Extension e;
    if (FileHandle(table, kUpdateSlot) < 0) FileOpenSlot(table, kUpdateSlot, 0);
    char k[FILE_KEY_LEN + 1];
    fieldtext::copy(k, key.c_str());
    Ext row{};
    // The found flag is set only by a successful read. Callers use it to tell an invoice with
    // nothing posted yet from one without an extension.
    if (FileReadRow(table, kUpdateSlot, 'D', 1, k, 0, row) && *Geterrcode() >= 0) {
        e.found = true;
        e.total = row.posted_total;
        for (int l = 0; l < 10; ++l) e.line[l] = numbered::number(row, &Ext::posted_0, l);
    }
    return e;
}

// A reading pass before the batch's transaction sees what it would have
// written itself.
Extension read_extension(const VlLedgerRun &run, const std::string &key)
{
    if (run.manual && run.manual->asking) {
        const auto kept = run.manual->posted.find(key);
        if (kept != run.manual->posted.end()) return kept->second;
    }
    return run.sales ? read_extension_as<SlVlexRec>(TABLE_SLVLEX, key)
                     : read_extension_as<PlVlexRec>(TABLE_PLVLEX, key);
}

// Writes (or rewrites) an extension; false when the table refused it.
template <class Ext>
bool store_extension_as(int table, const std::string &key, const Extension &e)
{
    if (FileHandle(table, kUpdateSlot) < 0) FileOpenSlot(table, kUpdateSlot, 0);
    char k[FILE_KEY_LEN + 1];
    fieldtext::copy(k, key.c_str());
    Ext row{};
    const bool exists = FileReadRow(table, kUpdateSlot, 'D', 1, k, 1, row) && *Geterrcode() >= 0;
    // A held row also fails the read but does exist. Without this test it would be taken for
    // absent and written as new.
    if (!exists && held_status(*Geterrcode())) {
        g_held = true;
        return false;
    }
    std::memset(&row, 0, sizeof row);
    fieldtext::copy(row.invoice_key, key.c_str());
    row.posted_total = e.total;
    for (int l = 0; l < 10; ++l) numbered::set_number(row, &Ext::posted_0, l, e.line[l]);
    const int status = exists ? FileRewriteRow(table, kUpdateSlot, row) : FileWriteRow(table, kUpdateSlot, row);
    if (status >= 0 && *Geterrcode() >= 0) return true;
    g_held = held_status(*Geterrcode());
    return false;
}

bool store_extension(const VlLedgerRun &run, const std::string &key, const Extension &e)
{
    if (run.manual && run.manual->asking) {
        Extension &kept = run.manual->posted[key];
        kept = e;
        // The caller may pass a fresh extension whose flag is still unset; once stored it has to
        // read back as found, as a row in the table would.
        kept.found = true;
        return true;
    }
    return run.sales ? store_extension_as<SlVlexRec>(TABLE_SLVLEX, key, e)
                     : store_extension_as<PlVlexRec>(TABLE_PLVLEX, key, e);
}

// The posting letters of a settled invoice's records: "Y" becomes "P" and
// "H" becomes "F".
template <class Rec, class StatusOf>
bool mark_posted_as(int table, const std::vector<Rec> &rows, StatusOf status_of)
{
    for (const Rec &r : rows) {
        Rec current{};
        char k[FILE_KEY_LEN + 1];
        // Twenty-four characters from the batch number on take in the supplier or customer and the
        // invoice number, which must follow it directly in the record.
        const std::string key(r.batch_no, 24);
        fieldtext::copy(k, key.c_str());
        if (!FileReadRow(table, kUpdateSlot, 'D', 1, k, 1, current) || *Geterrcode() < 0) {
            g_held = held_status(*Geterrcode());
            return false;
        }
        char &status = status_of(current)[0];
        if (status != 'Y' && status != 'H') continue;
        status = status == 'Y' ? 'P' : 'F';
        if (FileRewriteRow(table, kUpdateSlot, current) < 0 || *Geterrcode() < 0) {
            g_held = held_status(*Geterrcode());
            return false;
        }
    }
    return true;
}

bool is_receipt_or_return(const std::string &source) { return source == "PR" || source == "SR"; }

// Tells a held row from a real failure and clears the flag, so that a lock met in one attempt does
// not colour the outcome of the next.
VlSourceOutcome failed_outcome()
{
    const bool held = g_held;
    g_held = false;
    return held ? VlSourceOutcome::Held : VlSourceOutcome::Failed;
}

}  // namespace

namespace {

// Whether amount leaves the invoice of its first analysis record open: by
// its total without a vote extension, else by what the extension has not
// yet posted.
bool invoice_open(const Analysis &first, const Extension &e, double amount, int decimals)
{
    auto R = [decimals](double v) { return voskround(v, decimals); };
    return e.found ? R(first.total - e.total) > R(amount) : R(amount) != R(first.total);
}

// The posted amounts of the invoice's extensions: each goods row on its
// line, the VAT rows' amounts by method over the VAT lines of that method
// up to their open amounts; every extension then holds the new posted
// total. False when one could not be written.
bool VlAddPostedToExtension(const VlLedgerRun &run, const std::vector<Analysis> &records,
                            std::vector<Extension> &extensions, const std::vector<VlWorkRow> &rows, double new_total)
{
    const char side = run.source.size() > 1 ? run.source[1] : 'P';
    std::map<int, double> buckets;
    for (const VlWorkRow &row : rows) {
        // Rows of method 0 name their own invoice line and go straight to it. The others carry VAT
        // added up for a method, so they are pooled by method and shared out below.
        if (row.method != 0) {
            buckets[row.method] += row.amount;
            continue;
        }
        for (size_t i = 0; i < records.size(); ++i)
            if (records[i].key == row.invoice_key) extensions[i].line[row.line_index] += row.amount;
    }
    for (size_t i = 0; i < records.size(); ++i) {
        for (const VlInvoiceLine &l : records[i].lines) {
            if (fieldtext::blank(l.nominal.c_str()) || l.indicator != 'V') continue;
            // The method is the key to the pools, so it has to be found for the same side as the
            // rows' own methods.
            const int method =
                side == 'P' ? VlPaymentVatMethod(l.vat_code.c_str()) : VlOtherVatMethod(l.vat_code.c_str());
            double &bucket = buckets[method];
            double &posted = extensions[i].line[l.line_index];
            const double open = l.amount - posted;
            // A pool of 15 over two VAT lines with 10 and 8 open fills the first with 10 and
            // leaves 5 for the second, after which the pool is empty.
            if (bucket > open) {
                bucket -= open;
                posted = l.amount;
            } else {
                posted += bucket;
                bucket = 0;
            }
        }
        // Each record of the invoice stores the same total, because later calls read it from the
        // first record's extension alone.
        extensions[i].total = new_total;
        if (!store_extension(run, records[i].key, extensions[i])) return false;
    }
    return true;
}

}  // namespace

// Works in two modes. While asking, it shows the split to the user and keeps both the offer and
// the answer; later, inside the transaction, it replays the kept answer without a dialog. The
// chosen amounts replace those in rows. On false, either stopped or stale is set to say why.
bool VlManualSplit(VlLedgerRun &run, const std::string &invoice_key, std::vector<VlWorkRow> &rows)
{
    VlManualSplits &manual = *run.manual;
    std::vector<double> offered;
    // The offer is noted before the dialog can change the rows, as it is what the replay compares
    // with.
    for (const VlWorkRow &r : rows) offered.push_back(r.amount);
    if (manual.asking) {
        if (VlManualApportion(rows) == SK_ESCAPE) {
            manual.stopped = true;
            return false;
        }
        VlManualSplits::Split kept{invoice_key, offered, {}};
        for (const VlWorkRow &r : rows) kept.chosen.push_back(r.amount);
        manual.splits.push_back(kept);
        return true;
    }
    // Inside the transaction: the split asked about in this place, when it
    // is still the one the system makes.
    const bool same = manual.next < manual.splits.size() &&
                      manual.splits[manual.next].invoice_key == invoice_key &&
                      manual.splits[manual.next].offered == offered;
    if (!same) {
        manual.stale = true;
        printlog("vote ledger: invoice", invoice_key.c_str(), "changed after its apportionment was asked");
        return false;
    }
    // The place moves on only after a match, and splits are taken in the order they were asked.
    // The posting pass must therefore visit the invoices in the same order as the asking pass.
    const std::vector<double> &chosen = manual.splits[manual.next++].chosen;
    for (size_t i = 0; i < rows.size(); ++i) rows[i].amount = chosen[i];
    return true;
}

// One record with an extension is enough for the answer to be 1.
int VlInvoiceHasVoteExtension(const VlLedgerRun &run, const char *account, const char *reference)
{
    for (const Analysis &a : invoice_records(run.sales, account ? account : "", reference ? reference : ""))
        if (read_extension(run, a.key).found) return 1;
    return 0;
}

int VlInvoiceStillOpen(const VlLedgerRun &run, const char *account, const char *reference, double amount,
                       int decimals)
{
    const std::vector<Analysis> records =
        invoice_records(run.sales, account ? account : "", reference ? reference : "");
    // An invoice with no records on file counts as not open.
    if (records.empty()) return 0;
    return invoice_open(records.front(), read_extension(run, records.front().key), amount, decimals) ? 1 : 0;
}

// With sum set, the line amounts are added to goods and vat, so the caller must pass both pointers
// and start them at zero. Without it neither is touched. Lines without a nominal code are not
// counted, and any indicator other than G goes to VAT.
int VlFindMatchedInvoice(const VlLedgerRun &run, const char *account, const char *reference, double *goods,
                         double *vat, int sum)
{
    const std::vector<Analysis> records = invoice_records(run.sales, account ? account : "", reference ? reference : "");
    if (records.empty()) return 0;
    if (sum)
        for (const Analysis &a : records)
            for (const VlInvoiceLine &l : a.lines) {
                if (fieldtext::blank(l.nominal.c_str())) continue;
                *(l.indicator == 'G' ? goods : vat) += l.amount;
            }
    return 1;
}

// Reads the invoice's records and what was posted before, splits the amount, brings the extensions
// or posting letters up to date, and writes the vote lines last. A refusal or failure on the way
// returns before any line of this invoice is written. The totals are changed in place for the next
// invoice of the batch.
VlSourceOutcome VlApportionInvoice(VlLedgerRun &run, const char *reference, double amount, double discount,
                                   const char *account, const char *posting_date, VlCashTotals &totals,
                                   const char *tran_date, const char *currency, double rate,
                                   const CurrConversion *emu)
{
    std::vector<PlinvRec> pl_rows;
    std::vector<SlinvRec> sl_rows;
    const std::vector<Analysis> records =
        invoice_records(run.sales, account ? account : "", reference ? reference : "", &pl_rows, &sl_rows);
    if (records.empty()) return VlSourceOutcome::Posted;   // no rows, no vote lines
    const std::string cur = trimmed(currency ? currency : "", 3);
    const bool has_currency = !cur.empty();
    // An EMU conversion takes the place of the single rate, so a zero rate is refused only when
    // there is none.
    if (has_currency && rate == 0 && !emu) {
        printlog("vote ledger: invoice", trimmed(reference ? reference : "", 10).c_str(),
                 "has a currency rate of zero; the batch is not posted");
        return VlSourceOutcome::Refused;
    }
    VlInvoice invoice;
    std::vector<Extension> extensions;
    bool has_extension = false;
    for (const Analysis &a : records) {
        const Extension e = read_extension(run, a.key);
        has_extension = has_extension || e.found;
        extensions.push_back(e);
        // The loop works on a copy of each line, to which the amount posted on it before is added;
        // the records themselves keep the figures as read.
        for (VlInvoiceLine line : a.lines) {
            line.posted = e.line[line.line_index];
            invoice.lines.push_back(line);
        }
    }
    // Total and posted total are taken from the first record only, not added over the records,
    // because each extension repeats the total of the whole invoice.
    invoice.total = records.front().total;
    invoice.posted = extensions.front().total;

    VlApportionArgs args;
    args.amount = amount;
    args.discount = discount;
    args.side_letter = run.source.size() > 1 ? run.source[1] : 'P';
    args.decimals = has_currency ? CurrDecimals(cur.c_str()) : run.local_decimals;
    args.has_currency = has_currency;
    args.rate = rate;
    args.emu = emu;
    args.batch_without_goods = totals.no_goods;
    // What is left of the batch's discount remainder and goods total goes in and comes back
    // reduced or unchanged by the split, so the calls of one batch must share the same totals.
    VlRunning running{totals.remainder, totals.goods_total};
    VlApportionResult split = VlApportion(invoice, args, running);
    totals.remainder = running.remainder;
    totals.goods_total = running.goods_total;
    const int d = args.decimals;

    // Settlement: an invoice left open keeps (or gets) its vote extension;
    // a settled one has its records marked posted.
    if (invoice_open(records.front(), extensions.front(), amount, d)) {
        // The user is consulted only when the split covers the invoice in part and the run allows
        // manual splits. A false answer covers both a dialog that was left and an answer gone
        // stale.
        if (split.partly_covered && run.manual && !VlManualSplit(run, records.front().key, split.rows))
            return VlSourceOutcome::Refused;
        // The first part payment creates an extension for each record, empty at first; the call
        // further down then adds this posting to them.
        if (!has_extension) {
            for (size_t i = 0; i < records.size(); ++i) {
                extensions[i] = Extension{};
                if (!store_extension(run, records[i].key, extensions[i])) return failed_outcome();
            }
            has_extension = true;
        }
    } else if (!(run.manual && run.manual->asking)) {
        const bool marked = run.sales ? mark_posted_as(TABLE_SLINV, sl_rows, [](SlinvRec &r) -> char * { return r.posting_ind; })
                                      : mark_posted_as(TABLE_PLINV, pl_rows, [](PlinvRec &r) -> char * { return r.posting_ind; });
        if (!marked) return failed_outcome();
    }
    // A settled invoice that already had extensions is brought up to date as well: 70 posted
    // before and 50 now store 120. One settled in a single payment never gets an extension.
    if (has_extension && !VlAddPostedToExtension(run, records, extensions, split.rows, invoice.posted + amount))
        return failed_outcome();
    VlWriteApportionedLines(run, split.rows, posting_date, tran_date, has_currency, rate, d, emu);
    return VlSourceOutcome::Posted;
}

// Writes a ledger line for each vote line and, when the run keeps job votes, a job line for those
// whose work row names a job.
void VlWriteApportionedLines(VlLedgerRun &run, const std::vector<VlWorkRow> &rows, const char *posting_date,
                             const char *tran_date, bool has_currency, double rate, int decimals,
                             const CurrConversion *emu)
{
    for (const VlVoteLine &line : VlApportionedLines(rows, run.source.c_str(), has_currency, rate, decimals, emu)) {
        VlWriteLedgerLine(run, line.vote.c_str(), run.batch.c_str(), posting_date, line.nominal.c_str(), line.amount,
                          line.amount, line.vat_code.c_str(), line.indicator.c_str(), tran_date);
        // The row index leads back to the work row the line came from. An index past the end
        // stands for a line without such a row, which therefore has no job.
        if (!run.job_votes || line.row >= rows.size() || fieldtext::blank(rows[line.row].job.c_str())) continue;
        // A copy, so that the defaults put in below do not reach the caller's rows.
        VlWorkRow row = rows[line.row];
        // An unknown job or expense code is replaced only when a default is set; otherwise the
        // line goes out with the code it has.
        if (!JcJobExists(row.job.c_str()) && !run.job_default.empty()) row.job = run.job_default;
        const std::string &fallback = run.sales ? run.revenue_default : run.expense_default;
        if (!JcExpenseExists(row.expense.c_str()) && !fallback.empty()) row.expense = fallback;
        // The job line carries its own amount from the split, not the amount of the ledger line.
        VlWriteJobVoteLine(run, row, posting_date, line.job_amount);
    }
}

// The sign rule is the reverse of the one for unmatched allocations: PR and SR keep the sign,
// other sources turn it. An amount that rounds to zero writes nothing.
void VlPostInvoiceRemainder(VlLedgerRun &run, double amount, const char *account, const char *control_code,
                            const char *posting_date, const char *tran_date)
{
    const double value = voskround(is_receipt_or_return(run.source) ? amount : -amount, run.local_decimals);
    if (value == 0) return;
    VlWriteLedgerLine(run, VlControlVote(run, account, control_code).c_str(), run.batch.c_str(), posting_date,
                      run.sales ? "A/R Matched Invoice" : "A/P Matched Invoice", value, value, "", "", tran_date);
}


// The ledger item of an invoice's analysis record with its extension rows
// (the EMU rates among them): false when it is not on file.
static bool read_item(const PlinvRec &invoice, PlitemRec &item, PlitemX &ext)
{
    char k[FILE_KEY_LEN + 1];
    PlitemRecKey1(k, std::string(invoice.supplier, 8).c_str(), std::string(invoice.invoice_no, 10).c_str());
    if (FileHandle(TABLE_PLITEM, 1) < 0) FileOpenSlot(TABLE_PLITEM, 1, 0);
    // The extension rows have to be selected before the read that is to fetch them.
    SelectExtensions(TABLE_PLITEM, -1);
    return FileReadX(TABLE_PLITEM, 1, -1, 'D', 1, k, 0, &item, &ext, 0, sizeof item, sizeof ext) &&
           *Geterrcode() >= 0;
}

// The next analysis record of the batch, or of the invoice table's rows.
bool VlNextInvoiceRecord(VlLedgerRun &run, bool &first, std::string &batch, PlinvRec &rec)
{
    char key[FILE_KEY_LEN + 1];
    if (FileHandle(TABLE_PLINV, kUpdateSlot) < 0) FileOpenSlot(TABLE_PLINV, kUpdateSlot, 0);
    if (run.invoice_table >= 0) {
        VlInvoiceListRow row{};
        std::memset(key, 0, sizeof key);
        const int mode = first ? DBI_READ_F : DBI_READ_N;
        first = false;
        if (AReadRow(run.invoice_table, mode, key, 1, 0, row) < 0 || *Geterrcode() < 0) return false;
        batch = std::string(row.invoice_key, 6);
        fieldtext::copy(key, std::string(row.invoice_key, 24).c_str());
        return FileReadRow(TABLE_PLINV, kUpdateSlot, 'D', 1, key, 0, rec) && *Geterrcode() >= 0;
    }
    if (first) {
        first = false;
        // The batch alone is shorter than a full key, so the exact read may find nothing and the
        // next-row read below then gives the batch's first record.
        fieldtext::copy(key, fieldtext::printed("%-6.6s", batch.c_str()).c_str());
        FileReadRow(TABLE_PLINV, kUpdateSlot, 'D', 1, key, 0, rec);
        if (*Geterrcode() >= 0) return true;
        fieldtext::copy(key, fieldtext::printed("%-6.6s", batch.c_str()).c_str());
    } else {
        // The walk goes on from the key in rec, so the caller must leave the last record there
        // between calls.
        fieldtext::copy(key, std::string(rec.batch_no, 24).c_str());
    }
    return FileReadRow(TABLE_PLINV, kUpdateSlot, 'N', 1, key, 0, rec) && *Geterrcode() >= 0;
}


// Takes each invoice of the batch or list, puts the change in its base value on its votes, and
// sets the rest against the control account: once for a whole batch, or invoice by invoice for a
// list, whose rows may come from different batches.
VlSourceOutcome VlPostInvoiceBatch(VlLedgerRun &run)
{
    bool first = true;
    std::string batch = run.invoice_table >= 0 ? "" : fieldtext::printed("%-6.6s", run.batch.c_str());
    std::string previous, posting_date, tran_date, account, control;
    double remainder = 0;
    PlinvRec rec{};
    while (VlNextInvoiceRecord(run, first, batch, rec)) {
        if (std::strncmp(rec.batch_no, batch.c_str(), 6) != 0) {
            // In a list the invoices need not belong together, so a mismatch only skips one; in a
            // batch run it marks the end of the batch.
            if (run.invoice_table >= 0) continue;
            break;
        }
        const std::string key(rec.batch_no, 24);
        // Records with the same key are one invoice, and VlApportionInvoice reads all its records
        // itself. Handling a second one would post the invoice twice.
        if (key == previous) continue;
        previous = key;
        const PlinvRec current = rec;
        posting_date = field(current.invoice_date);
        tran_date = field(current.tran_date);
        PlitemRec item{};
        PlitemX item_ext{};
        if (!read_item(current, item, item_ext)) continue;   // no item: skipped
        account = fieldtext::printed("%-8.8s", item.account);
        control = field(item.control);
        // An outstanding amount of 120 against a value of 100 gives 20 for the votes. Equal
        // figures give zero, and the invoice is then not apportioned at all.
        const double vote_amount = item.base_outstanding - item.base_value;
        const std::string cur = field(item.currency);
        double rate = 1;
        // Under EMU the item's own rates convert it; else the rate its
        // values give.
        CurrConversion emu_conversion{};
        const bool emu = VlEmuConversion(cur, item_ext.exrate1, item_ext.exop1, item_ext.exrate2, item_ext.exop2,
                                         posting_date.c_str(), emu_conversion);
        if (!cur.empty() && !emu) {
            // The rate is a quotient with this value below the line, so zero has to be refused
            // before the division.
            if (item.doc_value == 0) {
                printlog("vote ledger: invoice", field(item.item_ref).c_str(),
                         "has no currency value to take its rate from; the batch is not posted");
                return VlSourceOutcome::Refused;
            }
            rate = voskround(item.base_value / item.doc_value, 9);
        }
        if (vote_amount != 0) {
            // Fresh totals for each invoice, as there is no cash discount here to be carried from
            // one to the next.
            VlCashTotals none;
            const std::string saved_batch = run.batch;
            // Ledger lines are written under run.batch, so it is set to the invoice's own batch
            // for the call. It is changed back before the outcome is tested, so the early return
            // does not leave the invoice's batch in a run that had another.
            run.batch = batch;
            const VlSourceOutcome outcome =
                VlApportionInvoice(run, std::string(current.invoice_no, 10).c_str(), vote_amount, 0,
                                   std::string(current.supplier, 8).c_str(), posting_date.c_str(), none,
                                   tran_date.c_str(), cur.c_str(), rate, emu ? &emu_conversion : nullptr);
            run.batch = saved_batch.empty() ? batch : saved_batch;
            if (outcome != VlSourceOutcome::Posted) return outcome;
        }
        const double part = item.outstanding - item.doc_value;
        // The sum is used only by a batch run, after the loop; a list run posts each part at once,
        // under that invoice's batch, account and dates.
        remainder += part;
        if (run.invoice_table >= 0) {
            const std::string saved_batch = run.batch;
            run.batch = batch;
            VlPostInvoiceRemainder(run, part, account.c_str(), control.c_str(), posting_date.c_str(),
                                   tran_date.c_str());
            run.batch = saved_batch;
        }
        // Puts the handled record back as the starting point for the next read.
        rec = current;
    }
    // The single balancing line of a batch takes its account, control code and dates from the last
    // invoice whose item was found. Without any such invoice the sum is zero and nothing is
    // written.
    if (run.invoice_table < 0)
        VlPostInvoiceRemainder(run, remainder, account.c_str(), control.c_str(), posting_date.c_str(),
                               tran_date.c_str());
    return VlSourceOutcome::Posted;
}
