// Print of a batch of sales invoices on a spooled report: a line per
// invoice and a line per analysis line.
#include "general.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

#include "coreupcalls.h"
#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "korel.h"
#include "korprint.h"
#include "slrecs.h"
#include "typedrow.h"

// Calls into the libraries above go through their registered tables.
using namespace core_up;

namespace {

// Prints the rows of one invoice batch through a spooled form, reading in key order from the batch
// number until another number turns up. SlInvBatchPrint saves the application context, opens spool
// and form, drives the read loop and closes down again. Each row goes to one BatchPrint object,
// which remembers the invoice number and currency of the row before, so rows must reach it in
// reading order. From these it decides whether an invoice line is due and how many decimals the
// foreign amounts take.
constexpr const char *kReportId = "b4ab0adc-0b50-4417-9468-cbe9097406b1";
constexpr int kSlots = 10;

// The ten slots of an analysis field lie one after another; slot i of the
// text field whose first slot is `first`.
template <size_t N>
const char *slot(const char (&first)[N], int i)
{
    return first + N * i;
}

// Slot i of the amounts from the one at `first` (an offset into the row).
double amount_slot(const SlinvRec &row, size_t first, int i)
{
    return typedrow::amount_at(row, first + i * sizeof(double));
}
// slot() and amount_slot() step by the size of one slot, so anything placed between two slots of
// these fields would shift what they read; the build stops here instead.
static_assert(offsetof(SlinvRec, nl_code_1) - offsetof(SlinvRec, nl_code_0) == sizeof(SlinvRec::nl_code_0),
              "analysis slots lie one after another");
static_assert(offsetof(SlinvRec, value_9) - offsetof(SlinvRec, value_0) == 9 * sizeof(double),
              "analysis slots lie one after another");

// A field filled to its full width need not hold a terminator, so the length is capped at the
// width.
std::string text(const char *field, size_t width) { return std::string(field, strnlen(field, width)); }

// Left-justified in at least 15 places: 12.5 with two decimals gives "12.50" and ten blanks.
std::string amount(double value, int decimals) { return fieldtext::printed("%-15.*f", decimals, value); }

struct BatchPrint {
    BatchPrint(int currency_handle_, int base_decimals_)
        : currency_handle(currency_handle_), base_decimals(base_decimals_)
    {
    }
    int currency_handle;
    int base_decimals;
    int decimals = 0;
    std::string currency = "\x01";   // no row's currency: the first row looks its decimals up
    std::string invoice;
    // Makes the first row print its invoice line even when its number is blank and so equals the
    // still empty `invoice`.
    bool first = true;

    void take_decimals(const SlinvRec &row)
    {
        // A blank currency means the base currency's decimals. The lookup runs only when the code
        // differs from the row before; after a blank row `currency` is empty, so the next coded
        // row looks its decimals up afresh instead of keeping the base ones.
        const std::string code = fieldtext::trimmed(row.currency, sizeof row.currency);
        if (code.empty())
            decimals = base_decimals;
        else if (code != currency)
            decimals = CeCurrencyDecimals(currency_handle, code.c_str());
        currency = code;
    }

    // Every field's text stays alive until the block is printed.
    void invoice_line(const SlinvRec &row)
    {
        // Values and names are paired by position, so both lists and the count given to print()
        // must change together.
        const std::string f[] = {
            fieldtext::printed("%-8.8s", text(row.customer, sizeof row.customer).c_str()),
            fieldtext::printed("%-10.10s", text(row.invoice_no, sizeof row.invoice_no).c_str()),
            text(row.reference, sizeof row.reference),
            text(row.invoice_date, sizeof row.invoice_date),
            text(row.due_date, sizeof row.due_date),
            amount(row.amount, base_decimals),
            amount(row.discount, decimals),
            text(row.sett_disc_date, sizeof row.sett_disc_date),
            text(row.currency, sizeof row.currency),
            text(row.cust_name, sizeof row.cust_name),
            amount(row.foreign_amount, decimals),
        };
        static const char *const names[] = {"customer_no", "invoice_no",     "ref_no",   "invoice_date",
                                            "due_date",    "amount",         "discount", "sett_disc_date",
                                            "currency",    "cust_name",      "foreign_amount"};
        print("detail_line1", names, f, 11);
    }

    void analysis_lines(const SlinvRec &row)
    {
        for (int i = 0; i < kSlots; ++i) {
            const char *code = slot(row.nl_code_0, i);
            if (fieldtext::blank(code, sizeof row.nl_code_0)) continue;
            const std::string vat = text(slot(row.vat_code_0, i), sizeof row.vat_code_0);
            const std::string f[] = {
                text(slot(row.goods_vat_0, i), sizeof row.goods_vat_0),
                vat,
                vat,
                text(code, sizeof row.nl_code_0),
                text(slot(row.nl_desc_0, i), sizeof row.nl_desc_0),
                amount(amount_slot(row, offsetof(SlinvRec, value_0), i), base_decimals),
                amount(amount_slot(row, offsetof(SlinvRec, foreign_value_0), i), decimals),
                text(slot(row.expense_code_0, i), sizeof row.expense_code_0),
                text(slot(row.job_code_0, i), sizeof row.job_code_0),
            };
            static const char *const names[] = {"goods_vat", "vat_code",      "vat_code",
                                                "nl_code",   "nl_desc",       "value",
                                                "foreign_value", "expense_code", "job_code"};
            print("detail_line2", names, f, 9);
        }
    }

    static void print(const char *block, const char *const *names, const std::string *values, int count)
    {
        for (int n = 0; n < count; ++n) usefield(n + 1, names[n], 1, values[n].c_str(), "");
        printout(block, count);
    }

    void row(const SlinvRec &r)
    {
        // The decimals must be settled first, because both kinds of line format foreign amounts
        // with them. Consecutive rows with the same invoice number share one invoice line.
        take_decimals(r);
        const std::string number = text(r.invoice_no, sizeof r.invoice_no);
        if (first || number != invoice) invoice_line(r);
        first = false;
        invoice = number;
        analysis_lines(r);
    }
};

} // namespace

extern "C" {

void SlInvBatchPrint(int handle, int currency_handle, const char *batch, int base_decimals)
{
    char app[APPCTX_SIZE];
    saveapp(app);
    setapp("sl", "sl_inv_batch_print", 0);
    int channel = -1, spool_id = -1;
    spoolopn(4, getprog(), &channel, &spool_id, kReportId);
    useprint("batch_print", channel);
    char number[7];
    // Pads to six places, so "42" becomes "42" and four blanks; a null batch becomes six blanks.
    std::snprintf(number, sizeof number, "%-6.6s", batch ? batch : "");
    printfld("header_1", "batch_no", number);

    char key[DBI_KEY_SIZE] = {};
    std::snprintf(key, sizeof key, "%s", number);
    // This read takes no row and its status is not looked at; it sets the place from which the
    // loop reads on.
    ARead(handle, DBI_READ_D, key, 1, 0, nullptr, 0);
    BatchPrint print(currency_handle, base_decimals);
    SlinvRec row;
    for (;;) {
        std::memset(&row, 0, sizeof row);
        if (ARead(handle, DBI_READ_N, key, 1, 0, &row, sizeof row) < 0) break;
        // The rows of a batch stand together in key order, so the first row of another batch ends
        // the print.
        if (std::strncmp(row.batch_no, number, 6) != 0) break;
        print.row(row);
    }
    // The form ends before the spool closes, so its last output reaches the
    // report.
    endprint("batch_print");
    spoolcl(channel, spool_id);
    restapp(app);
}

} // extern "C"
