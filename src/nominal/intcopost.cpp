// Inter-company postings: a batch of one company may post to accounts of
// others, and each company must still balance. A line posted to company L in
// a batch of company J gets a "from" line of the same amount on J's
// inter-company account and a "to" line of the opposite amount on L's.
#include "intcopost.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "codestruct.h"
#include "dbihdr.h"
#include "fieldtext.h"
#include "filea.h"
#include "iegcmap.h"
#include "korel.h"
#include "nlpostfile.h"
#include "nlrecs.h"
#include "sorders_services.h"
#include "syskeys.h"
#include "tables.h"

namespace {

using fieldtext::trimmed;

constexpr size_t kPairCache = 100;
constexpr int kTargets = 10;

// The fields of a detail line as the reader splits them; a line it refuses
// keeps its texts, its amounts read as zero.
NlTransferFields fields_of(const std::string &line)
{
    NlTransferFields f;
    char field[32];
    NlReadDetailLine(line.c_str(), &f, field);
    return f;
}

int company_width()
{
    int segments[5] = {0};
    ParseCodeStructure(GetSysKeyText("NLCCSTR"), segments);
    return segments[0] > 0 ? segments[0] : 16;
}

std::string company_of(const char *code, int width) { return trimmed(code, (size_t)width); }

std::string company_of(const NlPostingEntry &e, int width) { return company_of(fields_of(e.detail).code, width); }

int open_table(int table)
{
    std::string path = std::string(FilePrefix(table)) + FileName(table);
    return dbi_open(path.c_str(), DBI_MODE_ENQUIRY, 0, 1);
}

using Pair = NlIntercoPair;

std::string account_currency(int master_handle, const std::string &account)
{
    NlmastRec row;
    char key[DBI_KEY_SIZE + 1];
    NlmastRecKey1(key, account.c_str());
    if (master_handle < 0 || dbi_read(master_handle, DBI_READ_D, key, 1, 0, &row, sizeof row) < 0) return "";
    return trimmed(row.currency);
}

Pair read_pair(int handle, int master_handle, const std::string &batch, const std::string &line)
{
    Pair p;
    NlintcoRec row;
    char key[DBI_KEY_SIZE + 1];
    NlintcoRecKey1(key, batch.c_str(), line.c_str());
    if (dbi_read(handle, DBI_READ_D, key, 1, 0, &row, sizeof row) >= 0) {
        p = {true, trimmed(row.first_account), trimmed(row.second_account), "", ""};
    } else {
        NlintcoRecKey1(key, line.c_str(), batch.c_str());
        if (dbi_read(handle, DBI_READ_D, key, 1, 0, &row, sizeof row) >= 0)
            p = {true, trimmed(row.second_account), trimmed(row.first_account), "", ""};
    }
    if (!p.found) return p;
    p.from_currency = account_currency(master_handle, p.from_account);
    p.to_currency = account_currency(master_handle, p.to_account);
    return p;
}

// A target account of a short code and its share in percent.
struct Target {
    std::string account;
    double percent;
};

// The targets of the short code that the code's first characters name, as
// many as a short code has; none when it is no short code.
std::vector<Target> short_code_targets(int codes_handle, const char *code)
{
    char short_code[sizeof(NlcodeRec::short_code) + 1];
    fieldtext::pad(short_code, code);
    std::vector<Target> targets;
    if (fieldtext::blank(short_code) || codes_handle < 0) return targets;
    char key[DBI_KEY_SIZE + 1];
    std::snprintf(key, sizeof key, "%s", short_code);
    NlcodeRec row;
    for (int found = NlReadAtOrAfter(codes_handle, key, &row, sizeof row); found >= 0;
         found = dbi_read(codes_handle, DBI_READ_N, key, 1, 0, &row, sizeof row)) {
        if (std::strncmp(row.short_code, short_code, sizeof row.short_code) != 0) break;
        const char *accounts[kTargets] = {row.account_0, row.account_1, row.account_2, row.account_3, row.account_4,
                                          row.account_5, row.account_6, row.account_7, row.account_8, row.account_9};
        const double percents[kTargets] = {row.percent_0, row.percent_1, row.percent_2, row.percent_3, row.percent_4,
                                           row.percent_5, row.percent_6, row.percent_7, row.percent_8, row.percent_9};
        for (int i = 0; i < kTargets; ++i)
            if (!fieldtext::blank(accounts[i])) targets.push_back({trimmed(accounts[i]), percents[i]});
    }
    return targets;
}

// A line made by the detail writer, without its newline: false with the
// refused field named in field_out.
bool format_detail(const NlTransferDetail &d, std::string &line, char *field_out)
{
    char text[NL_POSTING_LINE + 2];
    if (NlFormatDetailLine(&d, text, sizeof text, field_out) != 0) return false;
    line.assign(text, std::strcspn(text, "\n"));
    return true;
}

// One of our labels in the description column, cut to the column.
std::string label(const char *message_id)
{
    const char *text = fmsg(message_id, 0);
    return text ? std::string(text, fieldtext::fitting_bytes(text, sizeof(NlTransferFields::description) - 1)) : "";
}

// An inter-company account of a paired line kept in the other line's
// currency takes the other line's amount: the "from" side as the line
// posts, so negated, the "to" side as it is.
void take_paired_amount(NlTransferDetail &d, const NlPostingEntry &e, const NlTransferFields &line,
                        const std::string &account_currency, int sign)
{
    if (!e.paired || account_currency.empty() || account_currency == trimmed(line.currency) ||
        account_currency != trimmed(e.paired_currency.c_str()))
        return;
    d.reporting = sign * e.paired_amount;
}

// The entry's companion lines as their writers make them, in the file's
// order: false with the refused field named in field_out.
bool companion_lines(const NlPostingEntry &e, std::string &text, char *field_out)
{
    char line[NL_POSTING_LINE + 2];
    NlEmuFields emu;
    if (NlReadEmuLine(e.emu.c_str(), &emu)) {
        if (NlFormatEmuLine(line, sizeof line, emu.rate1, emu.rate2, emu.op1, emu.op2, emu.reporting_rate1,
                            emu.reporting_rate2, emu.reporting_op1, emu.reporting_op2, field_out) != 0)
            return false;
        text += line;
    }
    Nl0838Fields invoice;
    if (NlRead0838Line(e.line0838.c_str(), &invoice)) {
        if (NlFormat0838Line(line, sizeof line, invoice.reference, invoice.date, field_out) != 0) return false;
        text += line;
    }
    NlLinkFields link;
    if (NlReadLinkLine(e.link.c_str(), &link)) {
        const char *const references[5] = {link.references[0], link.references[1], link.references[2],
                                           link.references[3], link.references[4]};
        if (NlFormatLinkLine(line, sizeof line, link.document, link.suffix, link.type, link.code, references,
                             link.posting_type, field_out) != 0)
            return false;
        text += line;
    }
    return true;
}

// The entry's line as it stands, then its companion lines; nothing written
// and false with the field named when a companion line is refused.
bool write_entry(FILE *out, const NlPostingEntry &e, char *field_out)
{
    std::string text = e.detail + "\n";
    if (!companion_lines(e, text, field_out)) return false;
    std::fputs(text.c_str(), out);
    return true;
}

// The "from" line (the batch company's account, the line's amounts) and the
// "to" line (the other company's, the amounts negated), each with the
// line's companion lines; nothing written when a field is refused.
bool write_pair_lines(FILE *out, const NlPostingEntry &e, const Pair &pair, char *field_out)
{
    NlTransferFields line;
    if (NlReadDetailLine(e.detail.c_str(), &line, field_out) != 0) return false;
    const std::string from_text = label("from_intercompany"), to_text = label("to_intercompany");
    NlTransferDetail from, to;
    NlDetailOfFields(&line, &from);
    from.code = pair.from_account.c_str();
    from.description = from_text.c_str();
    take_paired_amount(from, e, line, pair.from_currency, -1);
    NlDetailOfFields(&line, &to);
    to.code = pair.to_account.c_str();
    to.description = to_text.c_str();
    to.base = -line.base;
    to.transaction = -line.transaction;
    to.reporting = -line.reporting;
    take_paired_amount(to, e, line, pair.to_currency, 1);
    NlPostingEntry from_entry = e, to_entry = e;
    std::string text;
    if (!format_detail(from, from_entry.detail, field_out) || !format_detail(to, to_entry.detail, field_out) ||
        !companion_lines(e, text, field_out))
        return false;
    text = from_entry.detail + "\n" + text + to_entry.detail + "\n" + text;
    std::fputs(text.c_str(), out);
    return true;
}

struct Run {
    NlIntercoHandles h;
    bool opened[3] = {false, false, false};
};

void open_missing(Run &run)
{
    int *handles[3] = {&run.h.intco, &run.h.master, &run.h.codes};
    const int tables[3] = {TABLE_NLINTCO, TABLE_NLMAST, TABLE_NLCODE};
    for (int i = 0; i < 3; ++i)
        if (*handles[i] < 0) {
            *handles[i] = open_table(tables[i]);
            run.opened[i] = *handles[i] >= 0;
        }
}

void close_opened(Run &run)
{
    int handles[3] = {run.h.intco, run.h.master, run.h.codes};
    for (int i = 0; i < 3; ++i)
        if (run.opened[i]) dbi_close(handles[i], 0);
}

// A pair is the same whichever of its companies posts: both orientations
// are kept once one is read.
std::string cache_key(const std::string &batch, const std::string &line) { return batch + "|" + line; }

Pair cached_pair(NlIntercoPairCache &cache, const NlIntercoHandles &h, const std::string &batch,
                 const std::string &line)
{
    const auto hit = cache.find(cache_key(batch, line));
    if (hit != cache.end()) return hit->second;
    const Pair pair = read_pair(h.intco, h.master, batch, line);
    if (cache.size() + 2 <= kPairCache) {
        cache[cache_key(batch, line)] = pair;
        Pair other = pair;
        std::swap(other.from_account, other.to_account);
        std::swap(other.from_currency, other.to_currency);
        cache[cache_key(line, batch)] = other;
    }
    return pair;
}

// Where a refused field is named: the caller's buffer, else one of ours.
struct FieldOut {
    char own[32] = "";
    char *at;
    explicit FieldOut(char *given) : at(given ? given : own) { at[0] = '\0'; }
};

int expand_short_code(std::vector<NlPostingEntry> &entries, size_t at, int codes_handle, char *field_out)
{
    const NlPostingEntry e = entries[at];
    NlTransferFields line;
    char field[32] = "";
    const bool well_formed = NlReadDetailLine(e.detail.c_str(), &line, field) == 0;
    const std::vector<Target> targets = short_code_targets(codes_handle, line.code);
    if (targets.empty()) return 0;
    if (!well_formed) {
        std::snprintf(field_out, 32, "%s", field);
        return -2;
    }
    double base_left = line.base, txn_left = line.transaction;
    std::vector<NlPostingEntry> lines;
    for (size_t i = 0; i < targets.size(); ++i) {
        const bool last = i + 1 == targets.size();
        const double b = last ? base_left : targets[i].percent / 100.0 * line.base;
        const double t = last ? txn_left : targets[i].percent / 100.0 * line.transaction;
        base_left -= b;
        txn_left -= t;
        NlTransferDetail d;
        NlDetailOfFields(&line, &d);
        d.code = targets[i].account.c_str();
        d.base = b;
        d.transaction = t;
        d.reporting = 0;
        NlPostingEntry spread = e;
        if (!format_detail(d, spread.detail, field_out)) return -2;
        lines.push_back(spread);
    }
    entries.erase(entries.begin() + (long)at);
    entries.insert(entries.begin() + (long)at, lines.begin(), lines.end());
    return -1;
}

int line_pair(const NlPostingEntry &entry, NlIntercoHandles handles, const char *batch_company, FILE *out,
              int cc_length, int write, NlIntercoPairCache &cache, char *field_out)
{
    if (write && !write_entry(out, entry, field_out)) return -2;
    const std::string batch = trimmed(batch_company ? batch_company : ""), company = company_of(entry, cc_length);
    if (company == batch) return -1;
    Run run;
    run.h = handles;
    open_missing(run);
    const Pair pair = cached_pair(cache, run.h, batch, company);
    close_opened(run);
    if (!pair.found) return 0;
    if (write && !write_pair_lines(out, entry, pair, field_out)) return -2;
    return 1;
}

}  // namespace

int NlExpandShortCode(std::vector<NlPostingEntry> &entries, size_t at, int codes_handle, char *field_out)
{
    FieldOut field(field_out);
    return expand_short_code(entries, at, codes_handle, field.at);
}

int NlIntercoPostings(std::vector<NlPostingEntry> &entries, NlIntercoPairCache &cache, FILE *out, int write,
                      const char *batch_company, NlIntercoHandles handles, char *field_out)
{
    FieldOut field(field_out);
    Run run;
    run.h = handles;
    open_missing(run);
    const int width = company_width();
    int result = 0;
    // A spread line carries a target account; the walk goes on after it.
    for (size_t i = 0; i < entries.size() && result == 0; ++i)
        if (expand_short_code(entries, i, run.h.codes, field.at) == -2) result = (int)i + 1;
    for (size_t i = 0; i < entries.size() && result == 0; ++i) {
        const int paired = line_pair(entries[i], run.h, batch_company, out, width, write, cache, field.at);
        if (paired == 0 || paired == -2) result = (int)i + 1;
    }
    close_opened(run);
    return result;
}

int NlIntercoPostingsEx(std::vector<NlPostingEntry> &entries, FILE *out, int write, const char *batch_company,
                        NlIntercoHandles handles, char *field_out)
{
    NlIntercoPairCache cache;
    return NlIntercoPostings(entries, cache, out, write, batch_company, handles, field_out);
}

int NlIntercoLinePair(const NlPostingEntry &entry, NlIntercoHandles handles, const char *batch_company, FILE *out,
                      int cc_length, int write, NlIntercoPairCache &cache, char *field_out)
{
    FieldOut field(field_out);
    return line_pair(entry, handles, batch_company, out, cc_length, write, cache, field.at);
}

int NlWriteIntercoPair(FILE *out, const NlPostingEntry &entry, const NlIntercoPair &pair, const char *batch_company,
                       int cc_length, char *field_out)
{
    FieldOut field(field_out);
    if (company_of(entry, cc_length) == trimmed(batch_company ? batch_company : "")) return 0;
    return write_pair_lines(out, entry, pair, field.at) ? 0 : -1;
}

namespace {

void attach(NlPostingEntry &e, const char *line)
{
    switch (NlTransferLineKind(line)) {
    case NL_LINE_EMU: e.emu = line; break;
    case NL_LINE_LINK: e.link = line; break;
    default: e.line0838 = line; break;
    }
}

bool nominal_ledger(const NlTransferFields &f) { return f.ledger[0] == 'N'; }

// The posting company: of the last line when its ledger is not a nominal
// one, else of the first nominal-ledger line.
std::string batch_company(const std::vector<NlPostingEntry> &entries, int width)
{
    if (entries.empty()) return "";
    const NlTransferFields last = fields_of(entries.back().detail);
    if (!nominal_ledger(last)) return company_of(last.code, width);
    for (const NlPostingEntry &e : entries) {
        const NlTransferFields f = fields_of(e.detail);
        if (nominal_ledger(f)) return company_of(f.code, width);
    }
    return "";
}

bool cash_book(const NlTransferFields &f) { return std::strcmp(f.ledger, "CB") == 0; }

// A file of exactly two detail lines, the first two cash-book lines if
// either is one: each line gets the other's currency and transaction
// amount (blank and zero from a line of another ledger). A cash-book line
// further on leaves the file unpaired.
void pair_cash_book_lines(std::vector<NlPostingEntry> &entries)
{
    for (size_t i = 2; i < entries.size(); ++i)
        if (cash_book(fields_of(entries[i].detail))) return;
    if (entries.size() != 2) return;
    for (size_t i = 0; i < 2; ++i) {
        const NlTransferFields other = fields_of(entries[1 - i].detail);
        entries[i].paired = true;
        entries[i].paired_currency = cash_book(other) ? other.currency : "";
        entries[i].paired_amount = cash_book(other) ? other.transaction : 0;
    }
}

}  // namespace

extern "C" {

void NlResolvePostingCode(char *result, const char *code)
{
    const int codes = open_table(TABLE_NLCODE);
    const std::vector<Target> targets = short_code_targets(codes, code ? code : "");
    if (codes >= 0) dbi_close(codes, 0);
    const std::string account = targets.empty() ? std::string(code ? code : "") : targets.front().account;
    fieldtext::copy(result, 17, company_of(account.c_str(), company_width()).c_str());
}

const char *NlMultiCompanyPrepass(FILE *file, const char *copy_name)
{
    static std::string error;
    std::vector<NlPostingEntry> entries;
    char line[NL_POSTING_LINE + 1];
    while (NlReadPostingLine(file, line)) {
        if (fieldtext::blank(line)) continue;
        if (NlIsCompanionLine(line) && !entries.empty()) attach(entries.back(), line);
        else entries.push_back(NlPostingEntry{line, "", "", "", false, "", 0});
    }
    FILE *out = std::fopen(copy_name, "w");
    if (!out) {
        error = fmsg("posting_file_missing", copy_name, 0);
        return error.c_str();
    }
    pair_cash_book_lines(entries);
    int width = company_width();
    std::string batch = batch_company(entries, width);
    char field[32];
    int failed = NlIntercoPostingsEx(entries, out, 1, batch.c_str(), NlIntercoHandles{}, field);
    bool written = std::fflush(out) == 0 && !std::ferror(out);
    std::fclose(out);
    if (failed && field[0]) {
        error = fmsg("bad_line_field", field, 0);
        return error.c_str();
    }
    if (failed) {
        error = fmsg("interco_err_cos", batch.c_str(), company_of(entries[(size_t)failed - 1], width).c_str(), 0);
        return error.c_str();
    }
    if (!written) {
        error = fmsg("posting_file_missing", copy_name, 0);
        return error.c_str();
    }
    return nullptr;
}

}  // extern "C"
