// Reading a posting file line by line. A line longer than its kind allows
// is cut there and the rest passed over, so the next read starts on the
// next line rather than inside this one.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fieldtext.h"
#include "korel.h"
#include "nlpostfile.h"
#include "postsupport.h"
#include "predicates.h"

namespace {

// One text to check: name is what the caller gets back on refusal, width the number of columns the
// value may take.
struct Text {
    const char *name;
    const char *value;
    size_t width;
};

// Every text fits its column; else the first that does not is named. The
// blanks a fixed-width field trails are padding, not part of its value.
bool texts_fit(std::initializer_list<Text> texts, char *field_out)
{
    for (const Text &t : texts) {
        // A null value counts as fitting, since text() later prints it as blanks. The length is
        // taken after trimming, so a ten-character buffer holding "AB" and eight trailing blanks
        // still fits a width of 2.
        if (t.value && fieldtext::trimmed(t.value).size() > t.width) {
            // field_out must have room for 32 bytes. The same size is assumed wherever a field is
            // named.
            std::snprintf(field_out, 32, "%s", t.name);
            return false;
        }
    }
    return true;
}

// Lets the formatters pass optional texts straight to snprintf: a null becomes an empty string,
// which a format such as "%-10.10s" fills out to ten blanks.
const char *text(const char *value) { return value ? value : ""; }

// An amount as written left-justified or right-justified in its twenty
// characters fits when the reader will find its decimal point.
bool amount_fits(const char *format, double amount, const char *name, char *field_out)
{
    // A huge amount is cut at 63 characters here, which is still too long for the field and so
    // refused. An infinite one has no decimal point and is refused for that.
    char written[64];
    std::snprintf(written, sizeof written, format, amount);
    const char *point = std::strchr(written, '.');
    // Both tests matter. A twenty-character width in the format is only a minimum, so a large
    // amount would push the later columns along. Right-justified with five decimals, an amount
    // that fits has its point at index 14; left-justified, 12.5 has it at index 2.
    if (std::strlen(written) <= NL_AMOUNT_FIELD && point && point - written < NL_AMOUNT_POINT_WITHIN) return true;
    std::snprintf(field_out, 32, "%s", name);
    return false;
}

// A detail line's field: its name, first column and width.
struct Column {
    const char *name;
    int from, width;
};

void refuse(const Column &c, char *field_out)
{
    // The columns are named inclusively: from 55 with width 20 gives "base 55-74".
    std::snprintf(field_out, 32, "%s %d-%d", c.name, c.from, c.from + c.width - 1);
}

// A blank field is zero; anything else must be a whole number.
bool read_number(const char *line, const Column &c, double *value, char *field_out)
{
    // Holds at most NL_AMOUNT_FIELD characters, so no Column passed in may be wider than that.
    char text[NL_AMOUNT_FIELD + 1];
    NlLineColumn(line, c.from, c.width, text);
    *value = 0;
    if (fieldtext::blank(text)) return true;
    char *end = nullptr;
    const double read = std::strtod(text, &end);
    // Three refusals: nothing could be read as a number, something other than blanks follows it
    // ("12x"), or the result is infinite or not a number, as with "inf" or an exponent out of
    // range. The value stays 0 when refused.
    if (end == text || !fieldtext::blank(end) || !std::isfinite(read)) {
        refuse(c, field_out);
        return false;
    }
    *value = read == 0.0 ? 0.0 : read;   // "-0.00000" counts as zero
    return true;
}

// A period is blank or digits.
bool period_fits(const char *text, const Column &c, char *field_out)
{
    for (const char *at = text; *at; ++at) {
        // Blanks and digits may mix, so "1 ", " 1" and "01" all pass. The cast is needed because
        // isdigit is undefined for a negative char.
        if (*at == ' ' || std::isdigit((unsigned char)*at)) continue;
        refuse(c, field_out);
        return false;
    }
    return true;
}

int put_line(FILE *file, const std::string &line) { return std::fputs(line.c_str(), file) < 0 ? -2 : 0; }

// A made line into the caller's buffer, or -2 naming "line" when it does
// not fit there.
int hand_out(const char *line, char *out, size_t out_size, char *field_out)
{
    // The extra byte is for the terminator. The formatters empty the caller's buffer before they
    // start, so a refusal here leaves an empty string rather than half a line.
    if (std::strlen(line) + 1 > out_size) {
        std::snprintf(field_out, 32, "%s", "line");
        return -2;
    }
    std::snprintf(out, out_size, "%s", line);
    return 0;
}

// Writes a line that a formatter made into a buffer of Size bytes.
template <size_t Size, typename Format>
int write_formatted(FILE *file, Format format)
{
    // Size equals the formatter's own line buffer, so a finished line always fits here.
    char line[Size];
    // Every formatter failure becomes -1, which keeps -2 for a failed write. Callers of the write
    // functions can therefore tell a refused field, named in field_out, from a file error.
    if (format(line, sizeof line) != 0) return -1;
    return put_line(file, line);
}

double rate_at(const char *line, int from)
{
    char text[NL_AMOUNT_FIELD + 1];
    NlLineColumn(line, from, NL_AMOUNT_FIELD, text);
    // Unlike read_number, this refuses nothing: a blank or unreadable rate comes back as 0.
    const double value = std::atof(text);
    return value == 0.0 ? 0.0 : value;   // "-0.000000000" counts as zero
}

}  // namespace

extern "C" {

// The leading blank is part of the marker. A null line gives 0, so callers need not test for it
// first.
int IsEmuLine(const char *line) { return line && std::strncmp(line, " EMU", 4) == 0 ? 1 : 0; }

// Cuts out a fixed-width field, with columns counted from 1. Columns past the end of the line read
// as blanks, so short lines need no special handling: "ABC" from column 2, width 4, gives "BC" and
// two blanks. The out buffer must hold width + 1 bytes, and line must not be null.
void NlLineColumn(const char *line, int column, int width, char *out)
{
    size_t length = std::strlen(line);
    for (int i = 0; i < width; ++i) {
        size_t at = (size_t)(column - 1 + i);
        out[i] = at < length ? line[at] : ' ';
    }
    out[width] = '\0';
}

int IsLinkLine(const char *line) { return line && std::strncmp(line, " LINK", 5) == 0 ? 1 : 0; }

// Checks the base, transaction and reporting amounts as text, before any conversion. It stops at
// the first bad one and returns -1. Here field_out receives the offending text itself, not a field
// name, so it needs NL_AMOUNT_FIELD + 1 bytes.
int NlCheckAmountFields(const char *line, char *field_out, int log, const char *first_argument)
{
    static const int kColumns[] = {55, 100, 120};
    for (int i = 0; i < 3; ++i) {
        char field[NL_AMOUNT_FIELD + 1];
        NlLineColumn(line, kColumns[i], NL_AMOUNT_FIELD, field);
        if (fieldtext::blank(field)) continue;
        const char *point = std::strchr(field, '.');
        // A field with no point at all is refused too, so "1250" fails here although read_number
        // would accept it.
        if (point && point - field < NL_AMOUNT_POINT_WITHIN) continue;
        std::strcpy(field_out, field);
        if (log) {
            char account[17];
            NlLineColumn(line, 1, 16, account);
            char id[32];
            // The message id carries the position of the amount: a bad transaction amount at
            // column 100 has i = 1 and logs "nl_amount_overrun2".
            std::snprintf(id, sizeof id, "%s%d", "nl_amount_overrun", i + 1);
            printlog(fmsg(id, first_argument ? first_argument : "", account, field, 0));
        }
        return -1;
    }
    return 0;
}

// Returns 1 for a line and 0 at the end of the file or when file is null. The caller's buffer must
// hold NL_POSTING_LINE + 1 bytes.
int NlReadPostingLine(FILE *file, char *line)
{
    line[0] = '\0';
    if (!file) return 0;
    size_t length = 0;
    bool any = false;
    // c stays an int so that EOF can be told from a character with the value 255.
    for (int c; (c = std::fgetc(file)) != EOF;) {
        // Tells an empty line, which returns 1 with an empty string, from the end of the file. A
        // last line without a newline also counts.
        any = true;
        if (c == '\n') break;
        // Characters beyond the limit are still read from the file but not stored, which is what
        // brings the next call to the start of a line.
        if (length < NL_POSTING_LINE) line[length++] = static_cast<char>(c);
    }
    line[length] = '\0';
    if (length > 0 && line[length - 1] == '\r') line[--length] = '\0';
    // The shorter EMU limit can only be applied once the line is in, because the marker at its
    // start decides the kind.
    if (IsEmuLine(line) && length > NL_EMU_LINE) line[NL_EMU_LINE] = '\0';
    return any ? 1 : 0;
}

// List counterpart of NlReadPostingLine. The caller sets *first to nonzero before the first call
// and then leaves it alone. It is cleared here even when nothing is read, so later calls pass mode
// 0.
int NlReadPostingListLine(struct LinkedList *list, int *first, char *line)
{
    line[0] = '\0';
    const int mode = *first ? 1 : 0;
    *first = 0;
    if (!NlWorkListReadLine(mode, line, list)) return 0;
    if (char *end = std::strchr(line, '\n')) *end = '\0';
    // The EMU limit applies here only when IsDa0659Installed says so; the file reader applies it
    // regardless.
    const size_t width = IsDa0659Installed() && IsEmuLine(line) ? NL_EMU_LINE : NL_POSTING_LINE;
    if (std::strlen(line) > width) line[width] = '\0';
    return 1;
}

// Splits a detail line into its fields and returns 0, or -1 with the refused field and its columns
// in field_out. Every text is cut out before anything is checked, so the texts are filled in even
// on failure.
int NlReadDetailLine(const char *line, NlTransferFields *out, char *field_out)
{
    NlTransferFields &f = *out;
    NlLineColumn(line, 1, 16, f.code);
    NlLineColumn(line, 17, 10, f.reference);
    NlLineColumn(line, 27, 8, f.date);
    NlLineColumn(line, 35, 20, f.description);
    NlLineColumn(line, 75, 16, f.contra);
    NlLineColumn(line, 91, 2, f.indicator);
    NlLineColumn(line, 93, 1, f.direct);
    NlLineColumn(line, 94, 2, f.ledger);
    NlLineColumn(line, 140, 8, f.journal_date);
    NlLineColumn(line, 148, 3, f.currency);
    NlLineColumn(line, 151, 2, f.currency_type);
    NlLineColumn(line, 173, 1, f.revalue_status);
    NlLineColumn(line, 174, 1, f.rate_operator);
    NlLineColumn(line, 175, 3, f.vat_code);
    NlLineColumn(line, 178, 10, f.analysis1);
    NlLineColumn(line, 188, 10, f.analysis2);
    NlLineColumn(line, 198, 10, f.analysis3);
    NlLineColumn(line, 208, 20, f.project);
    NlLineColumn(line, 228, 20, f.expense);
    NlLineColumn(line, 248, 8, f.text_key);
    // The amounts are also kept as written. The text still shows whether a zero amount was a blank
    // field or a written zero, which the converted number does not.
    NlLineColumn(line, 55, NL_AMOUNT_FIELD, f.base_text);
    NlLineColumn(line, 100, NL_AMOUNT_FIELD, f.transaction_text);
    NlLineColumn(line, 120, NL_AMOUNT_FIELD, f.reporting_text);
    NlLineColumn(line, 96, 2, f.period);
    NlLineColumn(line, 98, 2, f.from_period);
    // The full length, trailing blanks included. NlDetailOfFields decides from it which optional
    // columns the line had.
    f.length = (int)std::strlen(line);
    f.used_length = (int)fieldtext::trimmed(line).size();
    // The checks below stop at the first failure, so this keeps the amounts not yet reached at 0
    // instead of undefined.
    f.base = f.transaction = f.reporting = f.rate = 0;
    return period_fits(f.period, {"period", 96, 2}, field_out) &&
                   period_fits(f.from_period, {"from_period", 98, 2}, field_out) &&
                   read_number(line, {"base", 55, NL_AMOUNT_FIELD}, &f.base, field_out) &&
                   read_number(line, {"transaction", 100, NL_AMOUNT_FIELD}, &f.transaction, field_out) &&
                   read_number(line, {"reporting", 120, NL_AMOUNT_FIELD}, &f.reporting, field_out) &&
                   read_number(line, {"rate", 153, NL_AMOUNT_FIELD}, &f.rate, field_out)
               ? 0
               : -1;
}

// Turns a line that was read into the input of NlFormatDetailLine. The texts are not copied: d
// points into f, so f must outlive d and must not be refilled for another line while d is in use.
void NlDetailOfFields(const NlTransferFields *f, NlTransferDetail *d)
{
    std::memset(d, 0, sizeof *d);
    d->code = f->code;
    d->reference = f->reference;
    d->date = f->date;
    d->description = f->description;
    d->base = f->base;
    d->contra = f->contra;
    d->indicator = f->indicator;
    d->direct = f->direct;
    d->ledger = f->ledger;
    d->period = f->period;
    d->from_period = f->from_period;
    d->transaction = f->transaction;
    d->reporting = f->reporting;
    d->journal_date = f->journal_date;
    d->currency = f->currency;
    d->currency_type = f->currency_type;
    d->rate = f->rate;
    d->revalue_status = f->revalue_status;
    d->rate_operator = f->rate_operator;
    d->vat_code = f->vat_code;
    // The long form's columns start at 178, the text key at 248.
    d->long_form = f->length >= 178;
    // Set for a short line as well, where they point at blanks; the formatter prints them only
    // when long_form is set.
    d->analysis1 = f->analysis1;
    d->analysis2 = f->analysis2;
    d->analysis3 = f->analysis3;
    d->project = f->project;
    d->expense = f->expense;
    // Null makes the formatter leave the text key's columns off altogether. A 247-character line
    // is thus written back without a key, and a 255-character one with it.
    d->text_key = f->length >= 248 ? f->text_key : nullptr;
}

// Builds a header that NlReadHeaderLine can take apart, so widths here and columns there must
// change together. Returns 0, -1 for a text too wide, or -2 when the line does not fit the
// caller's buffer.
int NlFormatHeaderLine(const NlTransferHeader *h, char *out, size_t out_size, char *field_out)
{
    if (out_size > 0) out[0] = '\0';
    // Checked first because the precisions in the format would otherwise cut a long text silently.
    // The link texts of an unlinked header are passed as null, so leftovers in them cannot cause a
    // refusal.
    if (!texts_fit({{"batch_reference", h->batch_reference, 10},
                    {"posting_date", h->posting_date, 8},
                    {"batch_text", h->batch_text, 20},
                    {"group", h->group, 10},
                    {"link_company", h->linked ? h->link_company : nullptr, 8},
                    {"link_ledger", h->linked ? h->link_ledger : nullptr, 3}},
                   field_out))
        return -1;
    char line[128];
    // A flag left at zero gets its default: N, blank, Y and N in that order. Each is printed by
    // pointing at its place in the array with a precision of one.
    const char flags[5] = {h->summarise ? h->summarise : 'N', h->kind ? h->kind : ' ',
                           h->error_journal ? h->error_journal : 'Y', h->early_period ? h->early_period : 'N', '\0'};
    int n = std::snprintf(line, sizeof line, "%-6.6s%-10.10s%-8.8s%-20.20s%-1.1s%-1.1s%-1.1s%-1.1s%-*.*s", "HEADER",
                          text(h->batch_reference), text(h->posting_date), text(h->batch_text), flags, flags + 1,
                          flags + 2, flags + 3, 10, 10, text(h->group));
    // The first part is 58 characters and this group adds 15. An unlinked header still carries the
    // group as blanks unless without_link_group is set, so its length is 73 or 58 before the
    // newline.
    if (!h->without_link_group)
        n += std::snprintf(line + n, sizeof line - (size_t)n, "%-4.4s%-8.8s%-3.3s", h->linked ? "LINK" : "",
                           h->linked ? text(h->link_company) : "", h->linked ? text(h->link_ledger) : "");
    std::snprintf(line + n, sizeof line - (size_t)n, "\n");
    return hand_out(line, out, out_size, field_out);
}

int NlWriteHeaderLine(FILE *file, const NlTransferHeader *h, char *field_out)
{
    return write_formatted<128>(file, [&](char *line, size_t size) { return NlFormatHeaderLine(h, line, size, field_out); });
}

// Builds a detail line whose columns match NlReadDetailLine. The short form is 177 characters, the
// long form 247, and the text key brings it to 255, each before the newline.
int NlFormatDetailLine(const NlTransferDetail *d, char *out, size_t out_size, char *field_out)
{
    if (out_size > 0) out[0] = '\0';
    if (!texts_fit({{"code", d->code, 16},
                    {"reference", d->reference, 10},
                    {"date", d->date, 8},
                    {"description", d->description, 20},
                    {"contra", d->contra, 16},
                    {"indicator", d->indicator, 2},
                    {"direct", d->direct, 1},
                    {"ledger", d->ledger, 2},
                    {"period", d->period, 2},
                    {"from_period", d->from_period, 2},
                    {"journal_date", d->journal_date, 8},
                    {"currency", d->currency, 3},
                    {"currency_type", d->currency_type, 2},
                    {"revalue_status", d->revalue_status, 1},
                    {"rate_operator", d->rate_operator, 1},
                    {"vat_code", d->vat_code, 3},
                    {"analysis1", d->analysis1, 10},
                    {"analysis2", d->analysis2, 10},
                    {"analysis3", d->analysis3, 10},
                    {"project", d->project, 20},
                    {"expense", d->expense, 20},
                    {"text_key", d->text_key, 8}},
                   field_out) ||
        !amount_fits("%-20.5f", d->base, "base", field_out) ||
        !amount_fits("%20.5f", d->transaction, "transaction", field_out) ||
        !amount_fits("%20.5f", d->reporting, "reporting", field_out))
        return -1;
    // Holds the columns only; the newline is added when the line is copied out.
    char line[NL_POSTING_LINE + 1];
    const size_t size = sizeof line;
    int n = std::snprintf(line, size,
                          "%-16.16s%-10.10s%-8.8s%-20.20s%-20.5f%-16.16s%-2.2s%1.1s%-2.2s%-2.2s%-2.2s%20.5f%20.5f"
                          "%-8.8s%-3.3s%-2.2s%20.6f%1.1s%1.1s%-3.3s",
                          text(d->code), text(d->reference), text(d->date), text(d->description), d->base,
                          text(d->contra), text(d->indicator), text(d->direct), text(d->ledger), text(d->period),
                          text(d->from_period), d->transaction, d->reporting, text(d->journal_date),
                          text(d->currency), text(d->currency_type), d->rate, text(d->revalue_status),
                          text(d->rate_operator), text(d->vat_code));
    if (d->long_form)
        n += std::snprintf(line + n, size - (size_t)n, "%-10.10s%-10.10s%-10.10s%-20.20s%-20.20s",
                           text(d->analysis1), text(d->analysis2), text(d->analysis3), text(d->project),
                           text(d->expense));
    // The key follows the long form's columns, so without long_form it is dropped even when given;
    // otherwise it would land at column 178.
    if (d->long_form && d->text_key) std::snprintf(line + n, size - (size_t)n, "%-8.8s", d->text_key);
    // Two more bytes for the newline and the terminator: a 177-character line needs an out_size of
    // at least 179.
    if (std::strlen(line) + 2 > out_size) {
        std::snprintf(field_out, 32, "%s", "line");
        return -2;
    }
    std::snprintf(out, out_size, "%s\n", line);
    return 0;
}

int NlWriteDetailLine(FILE *file, const NlTransferDetail *d, char *field_out)
{
    // Room for the longest line the formatter can build plus newline and terminator, so only a
    // refused field can fail the next step.
    char line[NL_POSTING_LINE + 2];
    if (NlFormatDetailLine(d, line, sizeof line, field_out) != 0) return -1;
    return put_line(file, line);
}

// Builds the line that NlReadEmuLine reads: the marker, two rates with their operators, then the
// same for the reporting currency.
int NlFormatEmuLine(char *out, size_t out_size, double rate1, double rate2, const char *op1, const char *op2,
                    double reporting_rate1, double reporting_rate2, const char *reporting_op1,
                    const char *reporting_op2, char *field_out)
{
    if (out_size > 0) out[0] = '\0';
    if (!texts_fit({{"op1", op1, 1}, {"op2", op2, 1}, {"reporting_op1", reporting_op1, 1}, {"reporting_op2", reporting_op2, 1}},
                   field_out))
        return -1;
    char line[160];
    std::snprintf(line, sizeof line, " EMU%20.9f%20.9f%1.1s%1.1s%20.9f%20.9f%1.1s%1.1s\n", rate1, rate2, text(op1),
                  text(op2), reporting_rate1, reporting_rate2, text(reporting_op1), text(reporting_op2));
    // Four marker characters, four rates of 20, four operators and the newline make 89. With nine
    // decimals a rate has room for ten digits before the point; an eleventh makes the line longer
    // and is caught here.
    if (std::strlen(line) != NL_EMU_LINE) {   // a rate too wide for its twenty characters
        std::snprintf(field_out, 32, "%s", "rate");
        return -1;
    }
    return hand_out(line, out, out_size, field_out);
}

int NlWriteEmuLine(FILE *file, double rate1, double rate2, const char *op1, const char *op2, double reporting_rate1,
                   double reporting_rate2, const char *reporting_op1, const char *reporting_op2, char *field_out)
{
    return write_formatted<160>(file, [&](char *line, size_t size) {
        return NlFormatEmuLine(line, size, rate1, rate2, op1, op2, reporting_rate1, reporting_rate2, reporting_op1,
                               reporting_op2, field_out);
    });
}

// Marker, ten columns of reference and eight of date: 23 characters with the newline.
// NlRead0838Line expects them at columns 5 and 15.
int NlFormat0838Line(char *out, size_t out_size, const char *reference, const char *date, char *field_out)
{
    if (out_size > 0) out[0] = '\0';
    if (!texts_fit({{"reference", reference, 10}, {"date", date, 8}}, field_out)) return -1;
    char line[32];
    std::snprintf(line, sizeof line, "0838%-10.10s%-8.8s\n", text(reference), text(date));
    return hand_out(line, out, out_size, field_out);
}

int NlWrite0838Line(FILE *file, const char *reference, const char *date, char *field_out)
{
    return write_formatted<32>(file, [&](char *line, size_t size) {
        return NlFormat0838Line(line, size, reference, date, field_out);
    });
}

// The references array itself must have five entries, but each entry may be null and then takes
// ten blanks. The line is 81 characters before the newline, as NlReadLinkLine expects.
int NlFormatLinkLine(char *out, size_t out_size, const char *document, const char *suffix, const char *type,
                     const char *code, const char *const references[5], const char *posting_type, char *field_out)
{
    if (out_size > 0) out[0] = '\0';
    if (!texts_fit({{"document", document, 15},
                    {"suffix", suffix, 4},
                    {"type", type, 3},
                    {"code", code, 3},
                    {"reference1", references[0], 10},
                    {"reference2", references[1], 10},
                    {"reference3", references[2], 10},
                    {"reference4", references[3], 10},
                    {"reference5", references[4], 10},
                    {"posting_type", posting_type, 1}},
                   field_out))
        return -1;
    char line[128];
    std::snprintf(line, sizeof line, " LINK%-15.15s%-4.4s%-3.3s%-3.3s%-10.10s%-10.10s%-10.10s%-10.10s%-10.10s%-1.1s\n",
                  text(document), text(suffix), text(type), text(code), text(references[0]), text(references[1]),
                  text(references[2]), text(references[3]), text(references[4]), text(posting_type));
    return hand_out(line, out, out_size, field_out);
}

int NlWriteLinkLine(FILE *file, const char *document, const char *suffix, const char *type, const char *code,
                    const char *const references[5], const char *posting_type, char *field_out)
{
    return write_formatted<128>(file, [&](char *line, size_t size) {
        return NlFormatLinkLine(line, size, document, suffix, type, code, references, posting_type, field_out);
    });
}

// Tells the kinds apart by how the line starts. No marker is the beginning of another, so the
// order of the tests does not affect the result. Detail lines have no marker: they are whatever is
// left, including a null or empty line.
NlLineKind NlTransferLineKind(const char *line)
{
    if (!line) return NL_LINE_DETAIL;
    if (std::strncmp(line, "HEADER", 6) == 0) return NL_LINE_HEADER;
    if (IsEmuLine(line)) return NL_LINE_EMU;
    if (std::strncmp(line, "0838", 4) == 0) return NL_LINE_0838;
    if (IsLinkLine(line)) return NL_LINE_LINK;
    return NL_LINE_DETAIL;
}

// True for the EMU, 0838 and LINK kinds, that is, for lines that are neither a header nor a
// detail.
int NlIsCompanionLine(const char *line)
{
    const NlLineKind kind = NlTransferLineKind(line);
    return kind == NL_LINE_EMU || kind == NL_LINE_0838 || kind == NL_LINE_LINK ? 1 : 0;
}

// Returns 0 and leaves out untouched when the line is of another kind. A null line counts as a
// detail and so ends here too.
int NlReadHeaderLine(const char *line, NlHeaderFields *out)
{
    if (NlTransferLineKind(line) != NL_LINE_HEADER) return 0;
    NlHeaderFields &h = *out;
    NlLineColumn(line, 7, 10, h.batch_reference);
    NlLineColumn(line, 17, 8, h.posting_date);
    NlLineColumn(line, 25, 20, h.batch_text);
    char flags[5];
    NlLineColumn(line, 45, 4, flags);
    // The flags are taken as they stand. A line too short to reach them gives blanks, not the
    // defaults the formatter fills in.
    h.summarise = flags[0];
    h.kind = flags[1];
    h.error_journal = flags[2];
    h.early_period = flags[3];
    NlLineColumn(line, 49, 10, h.group);
    char marker[5];
    NlLineColumn(line, 59, 4, marker);
    h.linked = std::strcmp(marker, "LINK") == 0 ? 1 : 0;
    // Reading from an empty line fills the field with blanks, so an unlinked header never passes
    // on whatever stands in these columns.
    NlLineColumn(h.linked ? line : "", 63, 8, h.link_company);
    NlLineColumn(h.linked ? line : "", 71, 3, h.link_ledger);
    return 1;
}

int NlReadEmuLine(const char *line, NlEmuFields *out)
{
    if (NlTransferLineKind(line) != NL_LINE_EMU) return 0;
    NlEmuFields &e = *out;
    // Rates are not validated, so the function returns 1 for any EMU line, with 0 for a rate it
    // cannot read.
    e.rate1 = rate_at(line, 5);
    e.rate2 = rate_at(line, 25);
    NlLineColumn(line, 45, 1, e.op1);
    NlLineColumn(line, 46, 1, e.op2);
    e.reporting_rate1 = rate_at(line, 47);
    e.reporting_rate2 = rate_at(line, 67);
    NlLineColumn(line, 87, 1, e.reporting_op1);
    NlLineColumn(line, 88, 1, e.reporting_op2);
    return 1;
}

int NlRead0838Line(const char *line, Nl0838Fields *out)
{
    if (NlTransferLineKind(line) != NL_LINE_0838) return 0;
    NlLineColumn(line, 5, 10, out->reference);
    NlLineColumn(line, 15, 8, out->date);
    return 1;
}

int NlReadLinkLine(const char *line, NlLinkFields *out)
{
    if (NlTransferLineKind(line) != NL_LINE_LINK) return 0;
    NlLinkFields &l = *out;
    NlLineColumn(line, 6, 15, l.document);
    NlLineColumn(line, 21, 4, l.suffix);
    NlLineColumn(line, 25, 3, l.type);
    NlLineColumn(line, 28, 3, l.code);
    // Five references of ten columns each from column 31; the third, i = 2, starts at 51 and the
    // last ends at 80, just before the posting type.
    for (int i = 0; i < 5; ++i) NlLineColumn(line, 31 + 10 * i, 10, l.references[i]);
    NlLineColumn(line, 81, 1, l.posting_type);
    return 1;
}

}  // extern "C"
