// The cash-book transfer line of the sales-ledger cash and refund posting.
// Every line is exactly 205 columns: text is cut to its field, and an
// amount too large for its 20 columns refuses the line rather than shift
// every column after it.
#include "keyformats.h"
#include "slcashcb.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "defs.h"
#include "fieldtext.h"
#include "korel.h"
#include "predicates.h"
#include "syskeys.h"
#include "typedrow.h"

namespace {

constexpr int kAmountWidth = 20;

const char *text(const char *t) { return t ? t : ""; }

bool amount_fits(double amount)
{
    return fieldtext::printed("%20.5f", amount).size() <= static_cast<size_t>(kAmountWidth);
}

// The currency line after a transaction's line: what the bank took, in the
// bank's currency (blank: the base currency), the currency the cash book
// keeps; a row without a bank amount gives its euro amount instead.
void append_currency_line(const SlcashX &ext, double sign, char *out, size_t size)
{
    const bool bank = ext.bank_amount != 0;
    std::string currency = fieldtext::trimmed(bank ? ext.bank_currency : ext.trn_currency, 3);
    if (currency.empty()) currency = fieldtext::trimmed(BaseCurrency());
    const double amount = (bank ? +ext.bank_amount : +ext.trn_amount) * sign;
    const size_t used = std::strlen(out);
    std::snprintf(out + used, size - used, " EMUDETAIL%-3.3s%20.6f\n", currency.c_str(), amount);
}

}  // namespace

extern "C" {

int SlCashCbLineText(const SlCashCbCall *c, char *out, size_t size)
{
    const bool refund = fieldtext::trimmed(text(c->kind)) == "R";
    const char *fmt = "%-16.16s%-4.4s%-10.10s%-8.8s%-3.3s%-8.8s%20.5f%20.5f%-10.10s%-10.10s%-10.10s%-*.*s%-32.32s"
                      "%-*.*s%-*.*s%c%-10.10s%-15.15s\n";
    if (c->batch_flag && !refund && c->total_home != 0 && c->total_tran != 0) {
        if (!amount_fits(c->total_home) || !amount_fits(c->total_tran)) {
            printlog(fmsg("cb_line_refused", "batch total", text(c->batch), 0));
            return -1;
        }
        const std::string year_period = std::string(text(c->year)) + text(c->period);
        std::snprintf(out, size, fmt, text(c->bank_key), year_period.c_str(), text(c->batch), text(c->date), "S/L",
                      "", c->total_home, c->total_tran, "", "", "", 10, 10, text(c->group), "", 8, 8, "", 10, 10, "",
                      ' ', "", "");
        return 1;
    }
    const SlCashBookView row = typedrow::record_of<SlCashBookView>(c->row);
    const bool euro = c->euro && c->ext;
    if (!euro && row.currency_amount == 0) return 0;
    const double sign = refund ? -1.0 : 1.0;
    double home = 0;
    if (euro) {
        // The cash book converts from the currency line.
    } else if (IsDa0659Installed()) {
        std::memcpy(CurrSharedConversion(), c->conversion, sizeof(CurrConversion));
        home = CurrConvert(row.currency_amount, CurrSharedConversion(), -1);
    } else {
        home = voskround(row.exchange_rate == 0 ? +row.currency_amount : row.currency_amount / row.exchange_rate,
                         c->decimals);
    }
    if (!euro) home *= sign;
    const double tran = (euro ? c->ext->trn_amount : row.currency_amount) * sign;
    const std::string key(row.batch_key, sizeof row.batch_key);
    if (!amount_fits(home) || !amount_fits(tran)) {
        printlog(fmsg("cb_line_refused", "amount", key.c_str(), 0));
        return -1;
    }
    const std::string year = fieldtext::trimmed(row.year);
    const std::string year_period =
        (year.size() >= 2 ? year.substr(year.size() - 2) : year) + fieldtext::trimmed(row.period);
    const char mark = refund && (row.payment_method[0] == 'C' || row.payment_method[0] == 'P') ? 'C' : ' ';
    const std::string ext_text = c->ext ? std::string(c->ext->receipt_type, strnlen(c->ext->receipt_type, 10)) : "";
    const std::string document = IsNlDocumentKeyOn("SL") && !c->batch_flag ? text(c->document) : "";
    SlCashBatchKeyParts parts{};
    SlCashBatchKeySplit(key.c_str(), &parts);
    const std::string own_reference = parts.part3;
    std::snprintf(out, size, fmt, text(c->bank_key), year_period.c_str(), text(c->reference), row.effective_date,
                  "S/L", text(c->account), home, tran, row.analysis_1, row.analysis_2, row.analysis_3, 10, 10,
                  text(c->group), "", 8, 8, text(c->batch), 10, 10, own_reference.c_str(), mark, ext_text.c_str(),
                  document.c_str());
    if (euro) append_currency_line(*c->ext, sign, out, size);
    return 1;
}

int SlCashWriteCbLine(const SlCashCbCall *call, FILE *file)
{
    char line[SLCASH_CB_LINE_WIDTH + SLCASH_CB_EMU_LINE_WIDTH + 64];
    const int made = SlCashCbLineText(call, line, sizeof line);
    if (made <= 0) return made == 0 ? 1 : 0;
    return file && std::fputs(line, file) >= 0 ? 1 : 0;
}

}  // extern "C"
