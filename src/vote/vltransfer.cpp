// The vote transfer file's lines, in the columns the posting engine reads.
#include "vltransfer.h"

#include "fieldtext.h"

std::string VlHeaderLine(const VlTransferHeader &h)
{
    return fieldtext::printed("%-6.6s%-10.10s%-8.8s%-20.20s%c%c%c%c%-10.10s\n", "HEADER", h.reference.c_str(),
                              h.date.c_str(), h.text.c_str(), h.summarise, h.kind, h.journal, h.next_year,
                              h.group.c_str());
}

std::string VlDetailLine(const VlTransferLine &l)
{
    return fieldtext::printed("%-16.16s%-10.10s%-8.8s%-20.20s%-20.5f%-16.16s%-2.2s", l.vote.c_str(),
                              l.reference.c_str(), l.date.c_str(), l.text.c_str(), l.amount, "", "") +
           fieldtext::printed("%c%-2.2s%-2.2s%-2.2s%20.5f%20.5f%-8.8s%-3.3s%-2.2s", l.ledger_flag, l.ledger.c_str(),
                              l.period.c_str(), l.period_from.c_str(), l.currency_amount, 0.0, l.tran_date.c_str(),
                              l.currency.c_str(), l.currency_type.c_str()) +
           fieldtext::printed("%20.6f%c%c%-3.3s%-10.10s%-10.10s%-10.10s%-20.20s%-20.20s\n", l.rate, l.rate_flag,
                              l.rate_operator, l.vat_code.c_str(), l.field1.c_str(), l.field2.c_str(),
                              l.field3.c_str(), "", "");
}
