// The split the manual apportionment tests show: goods of 60 and 40, 50 paid
// (rows 30 and 20, each only partly covered).
#ifndef VOTE_MANUAL_SPLIT_H
#define VOTE_MANUAL_SPLIT_H

#include <string>
#include <vector>

#include "vlapportion.h"

namespace vote_test {

inline std::vector<VlWorkRow> partly_paid_split()
{
    VlInvoice invoice;
    for (auto [nominal, amount] : {std::pair<const char *, double>{"4000-100", 60}, {"4000-200", 40}}) {
        VlInvoiceLine l;
        l.invoice_key = "000001SUPP0001INV0000001";
        l.nominal = nominal;
        l.amount = amount;
        l.vat_code.assign(1, 'S');   // GCC 12 misreads the literal's copy as overlapping
        invoice.lines.push_back(l);
        invoice.total += amount;
    }
    VlApportionArgs args;
    args.amount = 50;
    args.vote_of = [](const std::string &code) { return "V" + code; };
    args.vat_method = [](const std::string &) { return 2; };
    args.vat_control = [](const std::string &) { return std::string(); };
    VlRunning running;
    return VlApportion(invoice, args, running).rows;
}

inline std::string amounts_text(const std::vector<VlWorkRow> &rows)
{
    std::string text;
    for (const VlWorkRow &r : rows)
        text.append(text.empty() ? "" : " ").append(std::to_string((int)(r.amount * 100 + 0.5) / 100));
    return text;
}

}  // namespace vote_test

#endif
