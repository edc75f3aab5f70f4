// The vote transfer file's lines, in the columns the posting engine reads.
#include "vltransfer.h"

#include <cstdio>

#include "fieldtext.h"
#include "nlpostfile.h"

std::string VlHeaderLine(const VlTransferHeader &h)
{
    char text[21];   // the text's first twenty bytes, cut between characters
    fieldtext::copy(text, h.text.c_str());
    NlTransferHeader line{};
    // The pointers from c_str() hold as long as h does, which covers the NlFormatHeaderLine call
    // below.
    line.batch_reference = h.reference.c_str();
    line.posting_date = h.date.c_str();
    line.batch_text = text;
    line.summarise = h.summarise;
    line.kind = h.kind;
    line.error_journal = h.journal;
    line.early_period = h.next_year;
    line.group = h.group.c_str();
    line.without_link_group = 1;
    char made[128], field[32];
    // A failure gives an empty string; what the formatter put in field is dropped here, unlike in
    // VlDetailLine.
    return NlFormatHeaderLine(&line, made, sizeof made, field) == 0 ? made : "";
}

std::string VlEmuLine(double rate1, double rate2, const char *op1, const char *op2)
{
    char made[NL_EMU_LINE + 1], field[32];
    return NlFormatEmuLine(made, sizeof made, rate1, rate2, op1, op2, 0.0, 0.0, "", "", field) == 0 ? made : "";
}

std::string VlDetailLine(const VlTransferLine &l, char *field_out)
{
    // The one-letter flags become strings for the formatter, and a '\0' flag becomes an empty one.
    // The arrays must last until the format call, so they stand at function level.
    const char direct[2] = {l.ledger_flag, '\0'}, status[2] = {l.rate_flag, '\0'},
               operation[2] = {l.rate_operator, '\0'};
    NlTransferDetail d{};
    d.code = l.vote.c_str();
    d.reference = l.reference.c_str();
    d.date = l.date.c_str();
    d.description = l.text.c_str();
    d.base = l.amount;
    d.direct = direct;
    d.ledger = l.ledger.c_str();
    d.period = l.period.c_str();
    d.from_period = l.period_from.c_str();
    d.transaction = l.currency_amount;
    d.journal_date = l.tran_date.c_str();
    d.currency = l.currency.c_str();
    d.currency_type = l.currency_type.c_str();
    d.rate = l.rate;
    d.revalue_status = status;
    d.rate_operator = operation;
    d.vat_code = l.vat_code.c_str();
    d.long_form = 1;
    d.analysis1 = l.field1.c_str();
    d.analysis2 = l.field2.c_str();
    d.analysis3 = l.field3.c_str();
    char line[NL_POSTING_LINE + 2], field[32] = "";
    const bool made = NlFormatDetailLine(&d, line, sizeof line, field) == 0;
    // field_out may be null; otherwise it must hold 32 bytes. It ends as "" when the line was made
    // and as the formatter's field text when not, which is how a caller tells the two apart.
    if (field_out) std::snprintf(field_out, 32, "%s", made ? "" : field);
    return line;
}
