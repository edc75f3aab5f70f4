// An amount split over an invoice's lines onto votes, its VAT and discount
// spread by cumulative rounding so that the rows add up to the amount.
#include "vlapportion.h"

#include <cmath>
#include <cstring>
#include <map>

#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "korel.h"
#include "nlcohis.h"
#include "nlrecs.h"
#include "general.h"
#include "scopes.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"
#include "vlsettings.h"

namespace {

// Splits an amount over the lines of one invoice and turns the result into lines for the vote
// ledger. VlApportion totals goods and VAT by VAT code, takes this invoice's part of the remainder
// out of VlRunning, then builds goods, VAT and discount rows; VlApportionedLines converts those
// rows to base currency and merges some pairs. VlRunning changes with each call, so a batch's
// invoices have to go through one after another with the same object.
struct VatTotal {
    int method = 0;
    double vat_total = 0, goods_total = 0, cumulative_share = 0, cumulative_goods = 0;
};

bool is_zero(double v, int decimals) { return voskround(v, decimals) == 0.0; }

// a × part / whole, or fallback when the whole rounds to nothing.
double proportion(double a, double part, double whole, double fallback, int decimals)
{
    if (is_zero(whole, decimals)) return voskround(fallback, decimals);
    return voskround(a * part / whole, decimals);
}

}  // namespace

// A code found in TABLE_NLCODE is its own vote and comes back as given; any other goes through
// VlMapCode and is trimmed. The key takes ten characters of the code, padded or cut.
std::string VlVoteOfCode(const std::string &nominal)
{
    KeepStatus keep;
    NlcodeRec row{};
    char key[FILE_KEY_LEN + 1];
    NlcodeRecKey1(key, fieldtext::printed("%-10.10s", nominal.c_str()).c_str(), "   1");
    if (FileReadRow(TABLE_NLCODE, 1, 'D', 1, key, 0, row) && *Geterrcode() >= 0) return nominal;
    return fieldtext::trimmed(VlMapCode(nominal.c_str()));
}

// A conversion in emu takes precedence over rate, and is passed on as a copy so that the caller's
// stays as it was. Otherwise the amount is divided: 150 at a rate of 1.5 gives 100. A zero rate
// leaves the amount as it is, unrounded.
double VlLineToBase(double amount, bool has_currency, double rate, const CurrConversion *emu, int decimals)
{
    if (!has_currency) return amount;
    if (emu) {
        CurrConversion conversion = *emu;
        return CurrConvert(amount, &conversion, decimals);
    }
    return rate != 0 ? voskround(amount / rate, decimals) : amount;
}

double VlLineFromBase(double amount, bool has_currency, double rate, const CurrConversion *emu, int decimals)
{
    if (!has_currency) return amount;
    if (emu) return CurrConvertBack(amount, emu, decimals);
    return voskround(amount * rate, decimals);
}

// Returns true, with out filled, only for a currency other than the base and a positive rate1 with
// * or / as its operator. A zero rate2 needs no operator, a positive one does.
bool VlEmuConversion(const std::string &currency, double rate1, const char *op1, double rate2, const char *op2,
                     const char *date, CurrConversion &out)
{
    auto is_operator = [](const char *op) { return op && (op[0] == '*' || op[0] == '/'); };
    const std::string base = fieldtext::trimmed(BaseCurrency(), 3);
    if (!IsDa0659Installed() || currency.empty() || currency == base) return false;
    if (!(rate1 > 0) || !is_operator(op1) || rate2 < 0 || (rate2 > 0 && !is_operator(op2))) return false;
    KeepStatus keep;
    // The preparation works on the shared conversion, so that is saved here, copied to out
    // afterwards and then put back; restoring it before the copy would return the old rates.
    const CurrConversion shared = *CurrSharedConversion();
    // A failed preparation still leaves a conversion at the given rates,
    // rounded to the local decimals: the rates are what matter here.
    CurrPrepareWithRates(base.c_str(), currency.c_str(), rate1, fieldtext::printed("%.1s", op1).c_str(), rate2,
                         rate2 > 0 ? fieldtext::printed("%.1s", op2).c_str() : "", date ? date : "", "", 0, 0);
    out = *CurrSharedConversion();
    *CurrSharedConversion() = shared;
    return true;
}

double VlWorkTotal(const std::vector<VlWorkRow> &rows)
{
    double total = 0;
    for (const VlWorkRow &r : rows) total += r.amount;
    return total;
}

// The rows come out line by line, a goods row followed by its VAT row and then its discount row
// where it has them; VlApportionedLines relies on that order. Their sum is args.amount less the
// discount.
VlApportionResult VlApportion(const VlInvoice &invoice, const VlApportionArgs &args, VlRunning &running)
{
    const int d = args.decimals;
    auto R = [d](double v) { return voskround(v, d); };
    auto vote_of = args.vote_of ? args.vote_of : [](const std::string &code) { return VlVoteOfCode(code); };
    auto vat_method = args.vat_method ? args.vat_method : [&args](const std::string &code) {
        return args.side_letter == 'P' ? VlPaymentVatMethod(code.c_str()) : VlOtherVatMethod(code.c_str());
    };
    auto vat_control = args.vat_control ? args.vat_control : [](const std::string &code) {
        return fieldtext::trimmed(VlVatControlAccount(code.c_str()));
    };

    const double invoice_open = invoice.total - invoice.posted;
    double goods_shares = 0, vat_shares = 0;
    bool has_goods = false;
    std::map<std::string, VatTotal> vat;
    for (const VlInvoiceLine &l : invoice.lines) {
        if (fieldtext::blank(l.nominal.c_str())) continue;
        // With 60 to split and 120 open on the invoice, a line with 100 open gets 50. When nothing
        // is open overall, the line's own open amount is used, which avoids a division by zero.
        const double share = proportion(args.amount, l.amount - l.posted, invoice_open, l.amount - l.posted, d);
        auto found = vat.find(l.vat_code);
        if (found == vat.end()) {
            found = vat.emplace(l.vat_code, VatTotal{}).first;
            found->second.method = vat_method(l.vat_code);
        }
        if (l.indicator == 'G') {
            goods_shares += share;
            has_goods = true;
            found->second.goods_total += l.amount;
        } else {
            vat_shares += share;
            found->second.vat_total += l.amount;
        }
    }
    if (args.batch_without_goods) goods_shares = vat_shares;

    // This invoice's part of the batch's remainder, by its goods.
    double discount = args.discount;
    const double goods_base = VlLineToBase(goods_shares, args.has_currency, args.rate, args.emu, d);
    double part = 0;
    // Remainder and goods total shrink together, so the last invoice picks up the rounding. With
    // 10.00 to spread over goods of 100 and 200, the first takes 100/300 of it, 3.33, and the
    // second 200/200 of the 6.67 left.
    if (running.goods_total != 0 && running.remainder != 0) part = R(goods_base / running.goods_total * running.remainder);
    else if (running.goods_total == 0 && running.remainder != 0) part = running.remainder;
    discount += VlLineFromBase(part, args.has_currency, args.rate, args.emu, d);
    running.remainder -= part;
    running.goods_total -= goods_base;

    VlApportionResult result;
    double discount_goods = 0, discount_cumulative = 0;
    const double discount_base = has_goods ? goods_shares : args.amount;
    for (const VlInvoiceLine &l : invoice.lines) {
        if (fieldtext::blank(l.nominal.c_str())) continue;
        // On an invoice with goods, VAT lines give no row of their own; their total is spread
        // below over the goods lines of the same VAT code.
        if (l.indicator == 'V' && has_goods) continue;
        const double open = l.amount - l.posted;
        VlWorkRow goods;
        goods.vote = vote_of(l.nominal);
        goods.nominal = l.nominal;
        goods.job = l.job;
        goods.expense = l.expense;
        goods.invoice_key = l.invoice_key;
        goods.text = l.text;
        goods.vat_code = l.vat_code;
        goods.indicator = std::string(1, l.indicator);
        goods.line_index = l.line_index;
        goods.amount = proportion(args.amount, open, invoice_open, open, d);
        goods.initial = goods.amount;
        // Takes the sign of the row's amount, so that an amount equal in size to what is open
        // doesn't count as partly covered.
        goods.maximum = (open < 0) != (goods.amount < 0) ? -open : open;
        if (!is_zero(goods.amount - goods.maximum, d)) result.partly_covered = true;
        result.rows.push_back(goods);

        auto entry = vat.find(l.vat_code);
        // A VAT code that carries no VAT on the invoice gives no VAT row.
        if (has_goods && entry != vat.end() && !is_zero(entry->second.vat_total, d)) {
            VatTotal &t = entry->second;
            VlWorkRow row = goods;
            row.method = t.method;
            if (t.method == 3) row.vote = vat_control(l.nominal);
            row.amount = 0;
            if (!is_zero(t.goods_total, d)) {
                // The share is worked out on the goods so far, and the row gets the difference
                // from the previous share, so rounding errors don't build up. Three lines of 100
                // with 50.00 VAT, paid in full, reach 16.67, 33.33 and 50.00, giving rows of
                // 16.67, 16.66 and 16.67.
                const double share = R((t.cumulative_goods + goods.amount) / t.goods_total * t.vat_total);
                row.amount = R(share - t.cumulative_share);
                t.cumulative_share = share;
                t.cumulative_goods = R(t.cumulative_goods + goods.amount);
            }
            row.initial = row.amount;
            row.maximum = t.vat_total;
            row.indicator.assign(1, 'V');
            result.rows.push_back(row);
        }
        if (!is_zero(discount, d) && !is_zero(discount_base, d)) {
            const double share = R((discount_goods + goods.amount) / discount_base * discount);
            VlWorkRow row = goods;
            row.job.clear();
            row.expense.clear();
            row.vat_code.clear();
            row.indicator.clear();
            // Neither 0 nor 1, so VlApportionedLines gives the discount a line of its own.
            row.method = -1;
            row.amount = -R(share - discount_cumulative);
            row.initial = row.amount;
            row.maximum = discount;
            discount_cumulative = share;
            discount_goods = R(discount_goods + goods.amount);
            result.rows.push_back(row);
        }
    }
    // What the rounding left over goes to the first row.
    const double left = R(args.amount - discount - VlWorkTotal(result.rows));
    if (!result.rows.empty() && left != 0) {
        // This also takes in VAT under a code that no goods line has, since it got no row above.
        result.rows.front().amount = R(result.rows.front().amount + left);
        result.rows.front().initial = result.rows.front().amount;
    }
    return result;
}

std::vector<VlVoteLine> VlApportionedLines(const std::vector<VlWorkRow> &rows, const char *source,
                                           bool has_currency, double rate, int decimals,
                                           const CurrConversion *emu)
{
    const bool negated = source && (std::strncmp(source, "PR", 2) == 0 || std::strncmp(source, "SR", 2) == 0);
    std::vector<VlVoteLine> lines;
    for (size_t i = 0; i < rows.size(); ++i) {
        const VlWorkRow *row = &rows[i];
        double amount = row->amount;
        // A method 0 row directly followed by a method 1 row becomes one line: 100.00 and 17.50
        // give 117.50. The line takes its other fields, and its row index, from the second row, as
        // i has moved on to it.
        if (row->method == 0 && i + 1 < rows.size() && rows[i + 1].method == 1) {
            amount += rows[i + 1].amount;
            row = &rows[++i];
        }
        amount = VlLineToBase(amount, has_currency, rate, emu, decimals);
        VlVoteLine line;
        line.row = i;
        line.vote = row->vote;
        line.nominal = row->nominal;
        line.vat_code = row->vat_code;
        line.indicator = row->indicator;
        line.job = row->job;
        line.expense = row->expense;
        line.invoice_key = row->invoice_key;
        // Keeps the row's sign, while amount is turned round for a source starting with PR or SR.
        line.job_amount = amount;
        line.amount = negated ? -amount : amount;
        lines.push_back(line);
    }
    return lines;
}
